// Whole charts: data layers, overlays, marks, styling and legend, checked on the figure model
// and on the rendered image; and the chart of a real year.

#include "charts/plot_psychro.h"

#include "core/comfort_analysis.h"
#include "core/data_quality.h"
#include "core/epw_io.h"
#include "core/errors.h"
#include "charts/plot/export.h"
#include "core/psychrometrics.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace tavoline::psychro_chart {
namespace {

namespace ps = psychrometrics;
using Eigen::ArrayXd;
using plot::Artist;
using plot::Axes;
using plot::Color;
using plot::Figure;

// A plausible year (or any number) of hourly states.
struct Hours {
    ArrayXd tdb, rh;
    explicit Hours(Eigen::Index n) : tdb(n), rh(n) {
        for (Eigen::Index i = 0; i < n; ++i) {
            const double day = double(i) / 24.0;
            tdb[i] = 11 - 14 * std::cos(day / 365.0 * 2 * std::numbers::pi) + 5 * std::sin(double(i % 24) / 24.0 * 2 * std::numbers::pi);
            rh[i] = 62 + 25 * std::sin(double(i) * 0.7);
        }
    }
};

struct Chart {
    std::unique_ptr<Figure> fig = std::make_unique<Figure>(10.0, 7.5, 100.0);
    Axes* ax = fig->add_subplot(1, 1, 1);

    PsychroChartState state;

    const PsychroChartState& plot(const ArrayXd& tdb, PsychroPlotOptions o) {
        if (o.title.isEmpty()) o.title = QStringLiteral("焓湿图");
        state = plot_psychro(*fig, *ax, tdb, o);
        return state;
    }
    const FrequencyGrid* grid() const { return state.frequency ? &*state.frequency : nullptr; }
};

template <class T>
std::vector<const T*> all_of(const Axes& ax) {
    std::vector<const T*> out;
    for (const Artist* a : ax.artists()) {
        if (const auto* t = dynamic_cast<const T*>(a)) out.push_back(t);
    }
    return out;
}

bool skeleton(const Artist& a) { return a.gid() == QString::fromUtf16(SKEL_TAG); }

std::vector<const plot::Patch*> overlay_patches(const Axes& ax) {
    std::vector<const plot::Patch*> out;
    for (const auto* p : all_of<plot::Patch>(ax)) {
        if (!skeleton(*p)) out.push_back(p);
    }
    return out;
}

QStringList legend_labels(const Axes& ax) {
    QStringList out;
    if (ax.current_legend() == nullptr) return out;
    for (const auto& e : ax.current_legend()->entries()) out << e.label;
    return out;
}

TEST(PsychroPlot, PointsOfAYearAndOfADay) {
    const Hours year(8760);
    Chart c;
    c.plot(year.tdb, {.rh = year.rh});
    auto points = all_of<plot::Scatter>(*c.ax);
    ASSERT_EQ(points.size(), 1u);  // one layer, no halo for a year
    const auto& o = points[0]->options();
    EXPECT_EQ(o.s, 5.0);
    EXPECT_EQ(o.alpha, 0.4);
    EXPECT_EQ(o.color, Color(C_PTS));
    EXPECT_TRUE(o.edgecolor.is_none());
    EXPECT_EQ(o.zorder, 3.2);
    for (Eigen::Index i = 0; i < 8760; i += 997) {
        EXPECT_DOUBLE_EQ(points[0]->ydata()[std::size_t(i)],
                         ps::humidity_ratio_from_relative_humidity(year.tdb[i], ps::P_DEFAULT, year.rh[i] / 100.0) * 1000);
    }

    // Coloured by a variable: one step more opaque, and a colour bar under the axes.
    Chart coloured;
    coloured.plot(year.tdb, {.rh = year.rh, .color_var = year.tdb, .color_label = QStringLiteral("干球温度 (°C)")});
    points = all_of<plot::Scatter>(*coloured.ax);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]->options().alpha, 0.52);
    EXPECT_EQ(points[0]->options().c.size(), 8760u);
    ASSERT_EQ(coloured.fig->colorbars().size(), 1u);
    EXPECT_EQ(coloured.fig->colorbars()[0]->orientation(), plot::Orientation::Horizontal);
    EXPECT_EQ(coloured.fig->colorbars()[0]->ax().xaxis().label().text, QStringLiteral("干球温度 (°C)"));

    // A day: bigger points over a dark halo.
    const Hours day(24);
    Chart small;
    small.plot(day.tdb, {.rh = day.rh});
    points = all_of<plot::Scatter>(*small.ax);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->options().s, 38.0 + 24);
    EXPECT_EQ(points[0]->options().color, Color("#173a36"));
    EXPECT_EQ(points[0]->options().alpha, 0.82);
    EXPECT_EQ(points[0]->options().zorder, 3.0);
    EXPECT_EQ(points[1]->options().s, 38.0);
    EXPECT_EQ(points[1]->options().alpha, 0.94);
    EXPECT_EQ(points[1]->options().edgecolor, Color("#f7faf8"));
    EXPECT_EQ(points[1]->options().linewidth, 0.75);
}

TEST(PsychroPlot, LegendEntriesFollowTheChart) {
    const Hours h(100);
    const QStringList all = {QStringLiteral("饱和线 RH=100%"), QStringLiteral("等相对湿度线 %"), QStringLiteral("等焓线 kJ/kg"),
                             QStringLiteral("等湿球温度线 °C"), QStringLiteral("等比容线 m³/kg"), QStringLiteral("逐时数据点")};
    struct Case {
        const char* name;
        PsychroPlotOptions options;
        QStringList labels;
    };
    const Case cases[] = {
        {"default", {.rh = h.rh}, all},
        {"empty layer set", {.rh = h.rh, .skeleton = {.layers = QStringList{}}},
         {QStringLiteral("饱和线 RH=100%"), QStringLiteral("逐时数据点")}},
        {"coloured points", {.rh = h.rh, .color_var = h.rh}, all.mid(0, 5)},
        {"overlays", {.rh = h.rh, .show_ashrae = true, .show_givoni = true},
         all + QStringList{QStringLiteral("室内舒适参考区（示意）"), QStringLiteral("Givoni-Milne简化气候策略筛选区")}},
        {"no legend", {.rh = h.rh, .show_legend = false}, {}},
        {"frequency grid", {.rh = h.rh, .mode = ChartMode::Frequency}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        chart.plot(h.tdb, c.options);
        EXPECT_EQ(legend_labels(*chart.ax), c.labels);
    }
    Chart chart;
    chart.plot(h.tdb, {.rh = h.rh});
    const auto& o = chart.ax->current_legend()->options();
    EXPECT_EQ(o.loc, plot::Loc::UpperLeft);
    EXPECT_EQ(o.title, QStringLiteral("图例"));
    EXPECT_EQ(o.fontsize, 7);
}

TEST(PsychroPlot, FrequencyGridReplacesThePoints) {
    const Hours h(8760);
    for (bool normalise : {false, true}) {
        Chart c;
        c.plot(h.tdb, {.rh = h.rh, .mode = ChartMode::Frequency, .fit_range = true, .frequency_normalize = normalise});
        EXPECT_TRUE(all_of<plot::Scatter>(*c.ax).empty());
        ASSERT_EQ(all_of<plot::QuadMesh>(*c.ax).size(), 1u);
        const FrequencyGrid* g = c.grid();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->precision, QStringLiteral("fine"));
        EXPECT_EQ(g->normalized, normalise);
        EXPECT_EQ(g->total, 8760);  // a fitted view holds every point
        const auto* mesh = all_of<plot::QuadMesh>(*c.ax)[0];
        EXPECT_EQ(mesh->alpha(), 0.95);
        EXPECT_EQ(mesh->zorder(), 2);
        // Empty cells are not drawn; the scale runs from the smallest to the largest drawn value.
        double lo = HUGE_VAL, hi = 0;
        int empty = 0;
        for (double v : mesh->values()) {
            if (std::isnan(v)) {
                ++empty;
                continue;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GT(empty, 0);
        EXPECT_EQ(empty, (g->values == 0.0).count());
        EXPECT_EQ(mesh->mapping().norm.vmin(), lo);
        EXPECT_EQ(mesh->mapping().norm.vmax(), hi);
        ASSERT_EQ(c.fig->colorbars().size(), 1u);
        EXPECT_EQ(c.fig->colorbars()[0]->ax().xaxis().label().text,
                  normalise ? QStringLiteral("时段占比 %（深青=最常出现）") : QStringLiteral("出现小时数（深青=最常出现）"));
    }
}

TEST(PsychroPlot, FrequencyCellsOfOneEqualCountTakeTheTopColour) {
    // Three points in three cells: every drawn cell holds 1 hour.
    const ArrayXd t = Eigen::Vector3d(0, 10, 20).array(), rh = ArrayXd::Constant(3, 50.0);
    Chart c;
    c.plot(t, {.rh = rh, .mode = ChartMode::Frequency, .skeleton = {.layers = QStringList{}}});
    const auto* mesh = all_of<plot::QuadMesh>(*c.ax).at(0);
    EXPECT_EQ(mesh->mapping()(1.0).hex(), CMAP_FREQ()(1.0).hex());
    const QImage img = plot::render_image(*c.fig);
    const double w = ps::humidity_ratio_from_relative_humidity(10.0, ps::P_DEFAULT, 0.5) * 1000;
    const FrequencyGrid* g = c.grid();
    const auto cell = [&](const ArrayXd& edges, double v) {
        Eigen::Index i = 0;
        while (edges[i + 1] <= v) ++i;
        return (edges[i] + edges[i + 1]) / 2;
    };
    const QPointF px = c.ax->data_to_pixel({cell(g->x_edges, 10.0), cell(g->y_edges, w)});
    EXPECT_LT(qGray(img.pixel(px.toPoint())), 90) << "the cell is painted in the deep end of the scale";
}

TEST(PsychroPlot, StrategyAndReferenceZones) {
    const Hours h(50);
    struct Case {
        std::optional<QStringList> keys;
        std::size_t zones;
        double alpha, width;
    };
    const Case cases[] = {
        {std::nullopt, 7, 0.1, 1.35},
        {QStringList{}, 7, 0.1, 1.35},
        {QStringList{QStringLiteral("natural_ventilation")}, 1, 0.23, 2.3},
    };
    for (const Case& k : cases) {
        Chart c;
        c.plot(h.tdb, {.rh = h.rh, .show_givoni = true, .givoni_keys = k.keys});
        const auto zones = overlay_patches(*c.ax);
        ASSERT_EQ(zones.size(), k.zones);
        for (const auto* z : zones) {
            EXPECT_EQ(z->options().alpha, k.alpha);
            EXPECT_EQ(z->options().linewidth, k.width);
            EXPECT_EQ(z->options().zorder, 4.2);
            EXPECT_EQ(z->options().linestyle, plot::LineStyle::Solid);
        }
        if (k.zones == 1) {
            EXPECT_EQ(zones[0]->options().facecolor, Color("#3c9b78"));
            EXPECT_EQ(zones[0]->polygons().at(0).size(), 6u);
        }
    }

    // Reference zones at the chart pressure, named in their darkened colour.
    Chart c;
    c.plot(h.tdb, {.rh = h.rh, .pressure_pa = ChosenPressureKPa{50.0}, .show_ashrae = true});
    const auto zones = overlay_patches(*c.ax);
    const auto reference = comfort_analysis::comfort_reference_zones(50.0);
    ASSERT_EQ(zones.size(), reference.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        EXPECT_EQ(zones[i]->options().linestyle, plot::LineStyle::Dashed);
        EXPECT_EQ(zones[i]->options().alpha, 0.19);
        EXPECT_EQ(zones[i]->options().linewidth, 2.0);
        ASSERT_EQ(zones[i]->polygons().at(0).size(), reference[i].vertices.size());
        for (std::size_t k = 0; k < reference[i].vertices.size(); ++k) {
            EXPECT_EQ(zones[i]->polygons()[0][k], QPointF(reference[i].vertices[k].tdb_C, reference[i].vertices[k].W_gkg));
        }
    }
    bool named = false;
    for (const auto* t : all_of<plot::Text>(*c.ax)) {
        if (t->text() != reference[0].name) continue;
        named = true;
        EXPECT_EQ(t->options().color.hex(), detail::darken(Color(reference[0].color), -55).hex());
        EXPECT_EQ(t->options().font.size, 7.4);
        EXPECT_TRUE(t->options().bbox.has_value());
    }
    EXPECT_TRUE(named);
}

TEST(PsychroPlot, ThePressureArgumentReachesEveryLayer) {
    const Hours h(30);
    const auto sat_at_left = [](const Chart& c) {
        for (const auto* l : all_of<plot::Line2D>(*c.ax)) {
            if (l->options().color == Color(C_SAT)) return l->ydata().front();
        }
        return 0.0;
    };
    struct Case {
        ChartPressure pressure;
        double kpa;
    };
    const Case cases[] = {
        {StandardPressure{}, 101.325},
        {ChosenPressureKPa{50.0}, 50.0},
        {StationPressuresPa{ArrayXd::Constant(30, 50000.0)}, 101.325},  // outside the window: standard
        {StationPressuresPa{ArrayXd::Constant(30, 85000.0)}, 85.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kpa);
        Chart c;
        c.plot(h.tdb, {.rh = h.rh, .pressure_pa = k.pressure});
        EXPECT_DOUBLE_EQ(sat_at_left(c), ps::sat_humidity_ratio(-20.0, k.kpa) * 1000);
        const auto* points = all_of<plot::Scatter>(*c.ax).back();
        EXPECT_DOUBLE_EQ(points->ydata()[3], ps::humidity_ratio_from_relative_humidity(h.tdb[3], k.kpa, h.rh[3] / 100) * 1000);
    }
}

TEST(PsychroPlot, MismatchedArraysAreRefusedBeforeTheChartIsTouched) {
    const Hours h(40);
    Chart c;
    c.plot(h.tdb, {.rh = h.rh, .title = QStringLiteral("旧图")});
    const std::size_t before = c.ax->artists().size();
    const plot::View view = c.ax->view();
    const ArrayXd short_rh = h.rh.head(39);
    try {
        c.plot(h.tdb, {.rh = short_rh, .fit_range = true});
        FAIL() << "accepted";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("干球温度与相对湿度的数组长度不一致（40 与 39）"));
    }
    EXPECT_THROW(c.plot(h.tdb, {.rh = h.rh, .color_var = h.rh.head(10)}), ValueError);
    EXPECT_EQ(c.ax->artists().size(), before);
    EXPECT_EQ(c.ax->view(), view);
    EXPECT_EQ(c.ax->title(), QStringLiteral("旧图"));
}

TEST(PsychroPlot, EmptyInputAndRedrawsOfTheSameAxes) {
    Chart c;
    c.plot(ArrayXd(), {.rh = ArrayXd()});
    EXPECT_FALSE(all_of<plot::Line2D>(*c.ax).empty());
    EXPECT_EQ(legend_labels(*c.ax).size(), 6);
    EXPECT_EQ(c.ax->view(), (plot::View{-20, 60, 0, 90}));

    // A chart replaces the previous one on the axes, colour bar and frequency grid included.
    const Hours h(500);
    c.plot(h.tdb, {.rh = h.rh, .mode = ChartMode::Frequency});
    c.plot(h.tdb, {.rh = h.rh, .mode = ChartMode::Frequency});
    EXPECT_EQ(c.fig->colorbars().size(), 1u);
    EXPECT_EQ(c.fig->axes().size(), 2u);
    c.plot(h.tdb, {.rh = h.rh});
    EXPECT_TRUE(c.fig->colorbars().empty());
    EXPECT_EQ(c.fig->axes().size(), 1u);
    EXPECT_EQ(c.grid(), nullptr);
    EXPECT_EQ(c.state.skeleton, SkeletonChoices{});
}

TEST(PsychroPlot, MarkedPointsAndAxesStyle) {
    const Hours h(200);
    Chart c;
    c.plot(h.tdb, {.rh = h.rh, .title = QStringLiteral("全年"), .marked_points = {{20, 8, QStringLiteral("M1")}, {30, 12, QStringLiteral("M2")}}});
    const auto* diamonds = all_of<plot::Scatter>(*c.ax).back();
    EXPECT_EQ(diamonds->options().marker, plot::Marker::Diamond);
    EXPECT_EQ(diamonds->options().s, 90);
    EXPECT_EQ(diamonds->options().zorder, 10);
    EXPECT_EQ(diamonds->xdata(), (std::vector<double>{20, 30}));
    int notes = 0;
    for (const auto* t : all_of<plot::Text>(*c.ax)) {
        if (!t->text().startsWith(u'M')) continue;
        ++notes;
        EXPECT_EQ(t->options().offset, QPointF(7, 7));
        EXPECT_EQ(t->options().font.weight, plot::FontWeight::Bold);
        EXPECT_EQ(t->options().zorder, 11);
    }
    EXPECT_EQ(notes, 2);

    const Axes& ax = *c.ax;
    EXPECT_TRUE(ax.yaxis().label2());
    EXPECT_FALSE(ax.yaxis().label1());
    EXPECT_TRUE(ax.yaxis().label_on_side2());
    EXPECT_FALSE(ax.spine(plot::Side::Left).visible);
    EXPECT_FALSE(ax.spine(plot::Side::Top).visible);
    EXPECT_EQ(ax.spine(plot::Side::Bottom).linewidth, 1.8);
    EXPECT_EQ(ax.xaxis().label().text, QStringLiteral("干球温度 DBT (°C)"));
    EXPECT_EQ(ax.yaxis().label().text, QStringLiteral("含湿量 W (g/kg 干空气)"));
    EXPECT_EQ(ax.title(), QStringLiteral("全年"));
    EXPECT_EQ(ax.title_options().font.size, 12.5);
    EXPECT_EQ(ax.facecolor(), Color("#fcfdfe"));
    EXPECT_FALSE(ax.xaxis().grid(plot::Which::Major).clip_polygon.empty());
    EXPECT_TRUE(ax.xaxis().grid(plot::Which::Minor).clip_polygon.empty());
    EXPECT_TRUE(ax.xaxis().grid(plot::Which::Minor).visible);
}

TEST(PsychroPlot, MajorGridShowsOnlyBelowSaturation) {
    Chart c;
    c.plot(ArrayXd(), {.rh = ArrayXd(), .skeleton = {.layers = QStringList{}}, .show_legend = false});
    const QImage img = plot::render_image(*c.fig);
    // The 10 °C grid line against the background 4 px beside it (minor lines are 1 °C apart).
    const auto contrast = [&](double w) {
        const QPoint on = c.ax->data_to_pixel({10, w}).toPoint();
        int line = 255;
        for (int dx = -1; dx <= 1; ++dx) line = std::min(line, qGray(img.pixel(on + QPoint(dx, 0))));
        return qGray(img.pixel(on + QPoint(4, 0))) - line;
    };
    EXPECT_GT(contrast(4.0), 8);   // below saturation (7.7 g/kg)
    EXPECT_LE(contrast(42.0), 1);  // above it
}

// The real year: every psychrometrically valid hour, as points and as a frequency grid.
TEST(PsychroPlotRealData, ChicagoYearAtStandardPressure) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.epw");
    const EPWData data = epw_io::parse(path);
    const QualityMask mask = data_quality::analysis_quality(data, QStringLiteral("psychrometric"));
    std::vector<double> t, rh;
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        if (!mask.valid[i]) continue;
        t.push_back(data.get("drybulb")[i]);
        rh.push_back(data.get("rh")[i]);
    }
    ASSERT_GT(t.size(), 8000u);
    const ArrayXd tdb = Eigen::Map<const ArrayXd>(t.data(), Eigen::Index(t.size()));
    const ArrayXd rhs = Eigen::Map<const ArrayXd>(rh.data(), Eigen::Index(rh.size()));

    Chart points;
    points.plot(tdb, {.rh = rhs, .fit_range = true, .show_ashrae = true, .show_givoni = true});
    const plot::View v = points.ax->view();
    EXPECT_DOUBLE_EQ(v.x0, std::max(-20.0, tdb.minCoeff() - 5));
    EXPECT_DOUBLE_EQ(v.x1, std::min(60.0, tdb.maxCoeff() + 5));
    Chart grid;
    grid.plot(tdb, {.rh = rhs, .mode = ChartMode::Frequency, .fit_range = true, .show_ashrae = true,
                    .show_givoni = true});
    // The coldest hours lie left of the view's −20 °C and are not counted.
    EXPECT_EQ(grid.grid()->total, (tdb >= -20.0).count());
    EXPECT_LT((tdb >= -20.0).count(), tdb.size());

    for (const Chart* c : {&points, &grid}) {
        const QImage img = plot::render_image(*c->fig);
        EXPECT_EQ(img.size(), QSize(1000, 750));
        int dark = 0;
        for (int y = 0; y < img.height(); y += 2) {
            for (int x = 0; x < img.width(); x += 2) dark += qGray(img.pixel(x, y)) < 100 ? 1 : 0;
        }
        EXPECT_GT(dark, 2000);
    }
}

}  // namespace
}  // namespace tavoline::psychro_chart
