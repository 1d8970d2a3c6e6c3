// The chart's numbers without drawing: pressures, views, clipping, saturation tables, point
// styles, frequency grids and the state table.

#include "charts/plot_psychro.h"
#include "charts/psychro_chart.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/psychrometrics.h"
#include "support/arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tavoline::psychro_chart {
namespace {

namespace ps = psychrometrics;
using Eigen::ArrayXd;

using test::arr;

// Station pressures come in Pa and the result is the median in kPa. Values count when they lie
// strictly between 50000 and 120000; with none left, the standard 101.325 is returned.
TEST(PsychroChartPressure, ReferencePressureUsesTheOpenWindowOnly) {
    struct Case {
        std::vector<double> pa;
        double kpa;
    };
    // For the even case the sorted values are 90000, 95000, 99999 and 100000, so the result is
    // (95000 + 99999) / 2 = 97499.5 Pa, or 97.4995 kPa.
    const Case cases[] = {
        {{50000}, 101.325},                  // the window's ends do not count
        {{120000}, 101.325},
        {{50001, 999999, NaN}, 50.001},      // missing codes and NaN are left out
        {{}, 101.325},
        {{90000, 100000, 95000, 99999}, 97.4995},  // even count: mean of the middle two
        {{99000, 98000, 97000}, 98.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(reference_pressure_kpa(c.pa), c.kpa, 1e-9) << c.pa.size();
    // The second argument replaces the standard pressure as the fallback, and it is in kPa
    // although the list is in Pa.
    EXPECT_EQ(reference_pressure_kpa(std::vector<double>{}, 88.0), 88.0);
}

TEST(PsychroChartView, LowEndTakesSevereColdDownToTheEngineLimit) {
    // Above -20 °C, and for values that are not finite, the left end stays at -20.
    EXPECT_EQ(view_t_low(-19.99), -20.0);
    EXPECT_EQ(view_t_low(NaN), -20.0);
    EXPECT_EQ(view_t_low(HUGE_VAL), -20.0);
    // From here down the end is the next multiple of 5 strictly below the value, so a point at
    // exactly -20 or -30 does not sit on the border. At -100 the engine's lowest temperature takes
    // over instead of -105.
    EXPECT_EQ(view_t_low(-20.0), -25.0);
    EXPECT_EQ(view_t_low(-24.9), -25.0);
    EXPECT_EQ(view_t_low(-30.0), -35.0);
    EXPECT_EQ(view_t_low(-99.0), -100.0);
    EXPECT_EQ(view_t_low(-100.0), ps::MIN_T_C);
}

TEST(PsychroChartView, PointsOutsideTheViewAreCounted) {
    // The order is left, right, bottom, top. The three points counted are at -20.5 °C, at 61 °C
    // and at 95 g/kg.
    const plot::View view{-20, 60, 0, 90};
    // Left, right, above, on the edges (inside), and without a humidity (not counted).
    EXPECT_EQ(count_outside(view, arr({-20.5, 61, 30, -20, 60, 25}), arr({0.5, 10, 95, 0, 90, NaN})), 3);
    EXPECT_THROW(count_outside(view, arr({1, 2}), arr({1})), ValueError);
}

TEST(PsychroChartView, TopFollowsThePressureAndStopsAt90) {
    const ArrayXd t = ArrayXd::Constant(3, 30.0);
    const plot::View std_view = compute_view(t, std::nullopt, StandardPressure{}, true);
    const plot::View low = compute_view(t, std::nullopt, ChosenPressureKPa{80.0}, true);
    // The top is the saturation humidity 6 °C above the hottest point, here 30 + 6 = 36 °C. The
    // factor 1000 turns kg/kg into g/kg.
    EXPECT_NEAR(low.y1, ps::sat_humidity_ratio(36.0, 80.0) * 1000.0, 1e-9);
    // Lower pressure lets air hold more water per kilogram, so the same temperatures need a taller
    // view.
    EXPECT_GT(low.y1, std_view.y1);
    EXPECT_EQ(compute_view(ArrayXd::Constant(3, 58.0), std::nullopt, StandardPressure{}, true).y1, 90.0);
}

TEST(PsychroChartInput, ParallelArraysOfDifferentLengthsAreRefused) {
    const ArrayXd three = arr({20, 21, 22}), two = arr({50, 50});
    try {
        compute_view(three, two, StandardPressure{}, true);
        FAIL() << "accepted";
    } catch (const ValueError& e) {
        // The message carries both lengths in argument order, dry bulb first, so swapped arguments
        // in the check would show here.
        EXPECT_EQ(e.message(), QStringLiteral("干球温度与相对湿度的数组长度不一致（3 与 2）"));
    }
    EXPECT_THROW(frequency_grid(three, two, {-20, 60}), ValueError);
    EXPECT_THROW(compute_state_table(three, two), ValueError);
}

// Arguments are the two end points as x, y pairs, then the box as xmin, xmax, ymin, ymax. The
// result is empty when no part of the segment lies in the box.
TEST(PsychroChartClip, LiangBarsky) {
    using detail::clip_seg;
    // Inside: unchanged.
    auto s = clip_seg(1, 1, 2, 2, 0, 10, 0, 10);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->first, QPointF(1, 1));
    EXPECT_EQ(s->second, QPointF(2, 2));
    // Crossing two edges; the first point lies toward the first end.
    s = clip_seg(-5, 5, 15, 5, 0, 10, 0, 10);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->first, QPointF(0, 5));
    EXPECT_EQ(s->second, QPointF(10, 5));
    // This segment lies on x + y = 10, so it enters the box at (10, 0) and leaves at (0, 10). The
    // order of the ends is kept although x falls along the way.
    s = clip_seg(12, -2, -2, 12, 0, 10, 0, 10);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->first.x(), 10, 1e-12);
    EXPECT_NEAR(s->first.y(), 0, 1e-12);
    EXPECT_NEAR(s->second.x(), 0, 1e-12);
    EXPECT_NEAR(s->second.y(), 10, 1e-12);
    // Parallel to an edge and outside it; passing by a corner.
    EXPECT_FALSE(clip_seg(-5, 11, 15, 11, 0, 10, 0, 10));
    EXPECT_FALSE(clip_seg(11, -1, 12, 1, 0, 10, 0, 10));
    // At y = 10 this segment is at x = 8 + 4 × 2 / 3.5 = 10.3, just right of the corner. Each
    // coordinate range overlaps the box, so a test of bounding boxes alone would accept it.
    EXPECT_FALSE(clip_seg(8, 12, 12, 8.5, 0, 10, 0, 10));
}

// Saturation enthalpy and volume of the dry bulb a table returns.
double sat_h(double t, double p) { return ps::enthalpy_from_humidity_ratio(t, ps::sat_humidity_ratio(t, p)); }
double sat_v(double t, double p) { return ps::spec_volume_from_humidity_ratio(t, ps::sat_humidity_ratio(t, p), p); }

TEST(PsychroChartSaturation, TablesInvertAtEveryPressureIncludingBelowTheBoilingLimit) {
    // Below 47.4 kPa water boils inside the tabulated domain; those samples must not enter.
    for (double p : {107.478, 101.325, 80.0, 47.0, 40.0, 26.436}) {
        SCOPED_TRACE(p);
        const detail::SaturationTable table(p);
        for (int h = 0; h <= 160; h += 10) {
            const auto t = table.t_at_sat_h(h);
            ASSERT_TRUE(t);
            // The check goes back through the enthalpy, so the tolerance is 0.05 kJ/kg and not a
            // temperature difference.
            EXPECT_NEAR(sat_h(*t, p), h, 0.05) << h;
        }
        for (int i = 0; i < 20; ++i) {
            const double v = 0.70 + 0.02 * i;
            const auto t = table.t_at_sat_v(v);
            // Volumes run from 0.70 to 1.08 m³/kg at each pressure, and some may lie outside a
            // given table. A missing answer is therefore allowed here; the loop below demands one
            // for volumes known to be inside.
            if (t) {
                EXPECT_NEAR(sat_v(*t, p), v, 1e-4) << v;
            }
        }
    }
    // Where the hot end of the table has no value, what lies in its valued part is still found.
    for (double p : {40.0, 26.436}) {
        const detail::SaturationTable table(p);
        for (double t : {-30.0, 0.0, 25.0, 50.0}) {
            // Runs the other way round: the volume is computed from a known temperature, so the
            // table has to give that temperature back.
            const auto from_v = table.t_at_sat_v(sat_v(t, p));
            ASSERT_TRUE(from_v) << p << " kPa, " << t << " °C";
            EXPECT_NEAR(*from_v, t, 0.05);
            EXPECT_NEAR(*table.t_at_sat_h(sat_h(t, p)), t, 0.05);
        }
        EXPECT_FALSE(table.t_at_sat_v(1e6));
    }

    // Beyond the table neither has a saturation temperature: a line there would start at a false point.
    const detail::SaturationTable table(ps::P_DEFAULT);
    EXPECT_FALSE(table.t_at_sat_h(-1000));
    EXPECT_FALSE(table.t_at_sat_h(1e6));
    EXPECT_TRUE(table.t_at_sat_h(-30));
    EXPECT_FALSE(table.t_at_sat_v(0.5));
    EXPECT_FALSE(table.t_at_sat_v(5.0));
    EXPECT_TRUE(table.t_at_sat_v(1.08));
    EXPECT_FALSE(table.t_at_sat_h(NaN));
}

TEST(PsychroChartColours, DarkenAddsToEachChannel) {
    EXPECT_EQ(detail::darken(plot::Color(C_RH), -30).hex(), QStringLiteral("#064db0"));
    // The channels are 16, 32 and 48, and taking 55 from each goes below zero. Without the clamp
    // they would wrap or spoil the hex text. The next case reaches 240 + 30 = 270 and stops at
    // 255.
    EXPECT_EQ(detail::darken(plot::Color("#102030"), -55).hex(), QStringLiteral("#000000"));  // clamped at 0
    EXPECT_EQ(detail::darken(plot::Color("#f0f0f0"), 30).hex(), QStringLiteral("#ffffff"));
    EXPECT_EQ(CMAP_FREQ().name(), QStringLiteral("freq"));
    EXPECT_EQ(CMAP_FREQ()(0.0).hex(), QStringLiteral("#ffffff"));
    EXPECT_EQ(CMAP_FREQ()(1.0).hex(), QStringLiteral("#063640"));
}

TEST(PsychroChartPointStyle, ByModeAndCount) {
    struct Case {
        std::int64_t n;
        const char16_t* mode;
        PointStyle style;
    };
    // The steps for "auto" lie at 24, 168 and 744 points, the hours of a day, a week and a month
    // of 31 days. Each limit belongs to the smaller count, so 24 still has a halo and 25 does not.
    const Case cases[] = {
        {0, u"auto", {56, 0.98, 0.9, true}},     {1, u"auto", {56, 0.98, 0.9, true}},
        {24, u"auto", {38, 0.94, 0.75, true}},   {25, u"auto", {22, 0.86, 0.55, false}},
        {168, u"auto", {22, 0.86, 0.55, false}}, {169, u"auto", {10, 0.68, 0.25, false}},
        {744, u"auto", {10, 0.68, 0.25, false}}, {745, u"auto", {5, 0.4, 0.0, false}},
        {-3, u"auto", {56, 0.98, 0.9, true}},    {8760, u"large", {38, 0.92, 0.75, true}},
        {1, u"small", {5, 0.52, 0.0, false}},    {1, u"medium", {18, 0.78, 0.45, false}},
        {8760, u"huge", {5, 0.4, 0.0, false}},   // unknown modes count as "auto"
    };
    for (const Case& c : cases) {
        const PointStyle s = weather_point_style(c.n, c.mode);
        SCOPED_TRACE(testing::Message() << c.n << " " << QString::fromUtf16(c.mode).toStdString());
        EXPECT_EQ(s.size, c.style.size);
        EXPECT_EQ(s.alpha, c.style.alpha);
        EXPECT_EQ(s.linewidth, c.style.linewidth);
        EXPECT_EQ(s.halo, c.style.halo);
    }
}

TEST(PsychroChartFrequency, PresetsResolveByPointCount) {
    struct Case {
        Eigen::Index n;
        const char16_t* precision;
        const char* resolved;
        Eigen::Index nx, ny;
    };
    // Under "auto", 200 and 2000 points each already belong to the finer step. An unknown name is
    // kept in the result but takes the medium size of 52 by 34.
    const Case cases[] = {
        {199, u"auto", "coarse", 34, 22}, {200, u"auto", "medium", 52, 34}, {1999, u"auto", "medium", 52, 34},
        {2000, u"auto", "fine", 74, 48},  {10, u"fine", "fine", 74, 48},    {10, u"grainy", "grainy", 52, 34},
    };
    for (const Case& c : cases) {
        // All points sit at 300 °C, outside the range of -20 to 60, so the grid's size can be
        // checked while total stays 0.
        const FrequencyGrid g = frequency_grid(ArrayXd::Constant(c.n, 300.0), ArrayXd::Constant(c.n, 5.0), {-20, 60},
                                               c.precision);
        EXPECT_EQ(g.precision, QString::fromLatin1(c.resolved));
        EXPECT_EQ(g.counts.rows(), c.nx);
        EXPECT_EQ(g.counts.cols(), c.ny);
        EXPECT_EQ(g.x_edges.size(), c.nx + 1);
        EXPECT_EQ(g.y_edges.size(), c.ny + 1);
        EXPECT_EQ(g.total, 0);  // every point lies beyond the view
    }
}

TEST(PsychroChartFrequency, EdgesCountsAndNormalising) {
    // Humidity edges from 0 to max(1.15 × largest W, 10).
    EXPECT_DOUBLE_EQ(frequency_grid(arr({10}), arr({5}), {-20, 60}).y_edges.tail(1)(0), 10.0);
    // The largest ratio is 20, and 1.15 × 20 = 23. In the line above 1.15 × 5 = 5.75 is less than
    // the minimum of 10. Empty or NaN input gives 23 as well.
    EXPECT_DOUBLE_EQ(frequency_grid(arr({10}), arr({20}), {-20, 60}).y_edges.tail(1)(0), 23.0);
    EXPECT_DOUBLE_EQ(frequency_grid(ArrayXd(), ArrayXd(), {-20, 60}).y_edges.tail(1)(0), 23.0);
    EXPECT_DOUBLE_EQ(frequency_grid(arr({10}), arr({NaN}), {-20, 60}).y_edges.tail(1)(0), 23.0);

    // The last dry-bulb bin holds its upper edge; points beyond the view or without W are not counted.
    const ArrayXd t = arr({-20, 60, 61, 10, 10});
    const ArrayXd w = arr({0, 4.9, 4.9, NaN, 8});
    const FrequencyGrid g = frequency_grid(t, w, {-20, 60}, u"coarse");
    EXPECT_DOUBLE_EQ(g.x_edges[0], -20.0);
    EXPECT_EQ(g.x_edges[34], 60.0);
    EXPECT_EQ(g.y_edges[22], 10.0);
    EXPECT_EQ(g.total, 3);
    // Dry-bulb bins are 80 / 34 = 2.35 °C wide and humidity bins 10 / 22 = 0.4545 g/kg high. The
    // point at 10 °C and 8 g/kg is at 30 / 2.35 = 12.7 and 8 / 0.4545 = 17.6, so it falls in bin
    // (12, 17).
    EXPECT_EQ(g.counts(0, 0), 1);
    EXPECT_EQ(g.counts(33, 10), 1);
    EXPECT_EQ(g.counts(12, 17), 1);
    EXPECT_FALSE(g.normalized);
    EXPECT_EQ(g.values(12, 17), 1.0);

    const FrequencyGrid n = frequency_grid(t, w, {-20, 60}, u"coarse", true);
    EXPECT_TRUE(n.normalized);
    // Normalised values are percentages of the counted points, here one of three. The counts
    // themselves stay in hours.
    EXPECT_DOUBLE_EQ(n.values(0, 0), 100.0 / 3.0);
    EXPECT_NEAR(n.values.sum(), 100.0, 1e-12);
    EXPECT_EQ(n.counts(0, 0), 1);

    const FrequencyGrid none = frequency_grid(arr({100}), arr({5}), {-20, 60}, u"auto", true);
    EXPECT_EQ(none.total, 0);
    // With total 0 a plain division would fill the grid with NaN, so normalising an empty grid has
    // to leave zeros.
    EXPECT_TRUE((none.values == 0.0).all());
}

TEST(PsychroChartStateTable, PropertyColumns) {
    const ArrayXd t = arr({25, 25, 30, 10, -5, 25});
    // The rows are an ordinary state, two saturated ones, fully dry air, air below freezing and a
    // missing humidity.
    const ArrayXd rh = arr({50, 100, 100, 0, 80, NaN});
    const StateTableColumns c = compute_state_table(t, rh);
    EXPECT_NEAR(c.W_gkg[0], 9.88, 0.005);
    EXPECT_NEAR(c.DPT[0], 13.86, 0.01);
    EXPECT_NEAR(c.H[0], 50.32, 0.01);
    // The table takes humidity in percent while the engine takes a fraction, so 50 becomes 0.5.
    EXPECT_NEAR(c.WBT[0], ps::solve_twb(25.0, ps::P_DEFAULT, "RH", 0.5), 1e-12);
    EXPECT_NEAR(c.Volume[0], ps::spec_volume_from_humidity_ratio(25.0, c.W_gkg[0] / 1000.0, ps::P_DEFAULT), 1e-12);
    for (Eigen::Index i : {1, 2}) {  // saturated: the dew point is the dry bulb, never above it
        // Near saturation, rounding could put the dew point a hair above the dry bulb. The
        // closeness check would let that pass, so the order is checked without a tolerance.
        EXPECT_LE(c.DPT[i], t[i]);
        EXPECT_NEAR(c.DPT[i], t[i], 1e-9);
    }
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        if (std::isnan(rh[i])) {
            EXPECT_TRUE(std::isnan(c.RH[i]));
        } else {
            EXPECT_EQ(c.RH[i], rh[i]);
        }
    }
    EXPECT_EQ(c.W_gkg[3], 0.0);
    EXPECT_TRUE(std::isnan(c.W_gkg[5]));
    EXPECT_TRUE(std::isnan(c.H[5]));

    // A chosen pressure is used as it stands.
    const StateTableColumns low = compute_state_table(t, rh, ChosenPressureKPa{50.0});
    // A station pressure of 50000 Pa would be dropped by the open window and replaced by the
    // standard one. The same value as a chosen pressure has to be used.
    EXPECT_NEAR(low.W_gkg[0], ps::humidity_ratio_from_relative_humidity(25.0, 50.0, 0.5) * 1000.0, 1e-12);
}

}  // namespace
}  // namespace tavoline::psychro_chart
