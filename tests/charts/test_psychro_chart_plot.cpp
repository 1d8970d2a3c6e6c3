// Whole charts: data layers, overlays, marks, styling and legend, checked on the figure model
// and on the rendered image; and the chart of a real year.

#include "charts/plot_psychro.h"

#include "charts/plot/render_context.h"
#include "charts/psychro_overlays.h"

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
    // Fills both arrays from formulas, so each run sees the same values and any count gives a
    // prefix of the same series.
    explicit Hours(Eigen::Index n) : tdb(n), rh(n) {
        for (Eigen::Index i = 0; i < n; ++i) {
            const double day = double(i) / 24.0;
            // The mean of 11 with swings of 14 over the year and 5 over the day keeps values
            // between -8 and 30 °C, inside the unfitted view of -20 to 60.
            tdb[i] = 11 - 14 * std::cos(day / 365.0 * 2 * std::numbers::pi) + 5 * std::sin(double(i % 24) / 24.0 * 2 * std::numbers::pi);
            // Humidity stays between 37 and 87 %, so each point lies below saturation. The factor
            // 0.7 makes it vary out of step with the hours of the day.
            rh[i] = 62 + 25 * std::sin(double(i) * 0.7);
        }
    }
};

// One figure with one axes, plus the state returned by the latest plot. The axes belong to fig,
// which is why fig is declared first.
struct Chart {
    // 10 by 7.5 inches at 100 dots per inch give an image of 1000 by 750 pixels. The pixel checks
    // further down rely on this size.
    std::unique_ptr<Figure> fig = std::make_unique<Figure>(10.0, 7.5, 100.0);
    Axes* ax = fig->add_subplot(1, 1, 1);

    PsychroChartState state;

    // The options are taken by value so that a missing title can be filled in without changing the
    // caller's copy. When plot_psychro throws, state keeps its earlier value.
    const PsychroChartState& plot(const ArrayXd& tdb, PsychroPlotOptions o) {
        if (o.title.isEmpty()) o.title = QStringLiteral("焓湿图");
        state = plot_psychro(*fig, *ax, tdb, o);
        return state;
    }
    // Points into state, so a further call of plot invalidates the result. It is null for a chart
    // drawn as points.
    const FrequencyGrid* grid() const { return state.frequency ? &*state.frequency : nullptr; }
};

// Returns the artists of one type in the order the axes hold them. Tests use that order to take
// the first layer or, with back(), the last one added. The axes keep ownership.
template <class T>
std::vector<const T*> all_of(const Axes& ax) {
    std::vector<const T*> out;
    for (const Artist* a : ax.artists()) {
        if (const auto* t = dynamic_cast<const T*>(a)) out.push_back(t);
    }
    return out;
}

// Tells the lines and areas of the chart's own framework from data and overlays by the tag stored
// in their gid.
bool skeleton(const Artist& a) { return a.gid() == QString::fromUtf16(SKEL_TAG); }

std::vector<const plot::Patch*> overlay_patches(const Axes& ax) {
    std::vector<const plot::Patch*> out;
    for (const auto* p : all_of<plot::Patch>(ax)) {
        if (!skeleton(*p)) out.push_back(p);
    }
    return out;
}

// A chart without a legend gives an empty list, so it can be compared with an expected empty list
// like the other cases.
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
    // Steps of 997 take nine points spread over the year. Since 997 is not a multiple of 24, they
    // also fall at different hours of the day.
    for (Eigen::Index i = 0; i < 8760; i += 997) {
        EXPECT_DOUBLE_EQ(points[0]->ydata()[std::size_t(i)],
                         ps::humidity_ratio_from_relative_humidity(year.tdb[i], ps::P_DEFAULT, year.rh[i] / 100.0) * 1000);
    }

    // Coloured by a variable: one step more opaque, and a colour bar under the axes.
    Chart coloured;
    coloured.plot(year.tdb, {.rh = year.rh, .color_var = year.tdb, .color_label = QStringLiteral("干球温度 (°C)")});
    points = all_of<plot::Scatter>(*coloured.ax);
    ASSERT_EQ(points.size(), 1u);
    // The same year without a colour variable is drawn at alpha 0.4.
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
    // The halo is a second, larger scatter, with 24 added to the point size: 38 + 24 = 62. It
    // comes first in the list, and the points proper follow on top.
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
    // The lists are compared as a whole, so this also fixes the order of the entries. The cases
    // below are built from it by cutting or appending.
    const QStringList all = {QStringLiteral("饱和线 RH=100%"), QStringLiteral("等相对湿度线 %"), QStringLiteral("等焓线 kJ/kg"),
                             QStringLiteral("等湿球温度线 °C"), QStringLiteral("等比容线 m³/kg"), QStringLiteral("逐时数据点")};
    struct Case {
        const char* name;
        PsychroPlotOptions options;
        QStringList labels;
    };
    // The saturation line keeps its entry even when the layer set is empty. Points coloured by a
    // variable lose theirs, the sixth, because a colour bar explains them, and a frequency grid
    // has no legend.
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
    // Both passes use the same hours, so counts and percentages must lead to the same set of drawn
    // cells and differ just in scale and label.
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
        // Empty cells are not drawn; the scale runs from the smallest to the largest drawn value.
        double lo = HUGE_VAL, hi = 0;
        int empty = 0;
        for (double v : mesh->values()) {
            // An empty cell is 0 in the grid but NaN in the mesh, which is what leaves it
            // unpainted. The two must agree in number, as checked after the loop.
            if (std::isnan(v)) {
                ++empty;
                continue;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GT(empty, 0);
        EXPECT_EQ(empty, (g->values == 0.0).count());
        // Taking the limits from the drawn cells keeps the zeros of empty cells from stretching
        // the scale at its lower end.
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
    // With equal counts the smallest and largest values are both 1, so scaling by their difference
    // would divide by zero. The mapping has to send such a value to the top of the scale, not to
    // its white end.
    EXPECT_EQ(mesh->mapping()(1.0).hex(), CMAP_FREQ()(1.0).hex());
    const QImage img = plot::render_image(*c.fig);
    const double w = ps::humidity_ratio_from_relative_humidity(10.0, ps::P_DEFAULT, 0.5) * 1000;
    const FrequencyGrid* g = c.grid();
    // Finds the cell that holds v and returns its middle, which keeps the sampled pixel away from
    // the cell's borders. The search has no end check, so v must lie below the last edge.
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
        // No value and an empty list both mean the full set of seven strategies. Naming one draws
        // it alone, with a stronger fill and a wider outline.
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
        }
    }

    // Reference zones at the chart pressure, named in their darkened colour.
    Chart c;
    c.plot(h.tdb, {.rh = h.rh, .pressure_pa = ChosenPressureKPa{50.0}, .show_ashrae = true});
    const auto zones = overlay_patches(*c.ax);
    // Asks for the zones at the same 50 kPa as the chart, because their humidity ratios depend on
    // pressure. Zones computed at standard pressure would not match the drawn ones.
    const auto reference = comfort_analysis::comfort_reference_zones(50.0);
    ASSERT_EQ(zones.size(), reference.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        EXPECT_EQ(zones[i]->options().linestyle, plot::LineStyle::Dashed);
        EXPECT_EQ(zones[i]->options().alpha, 0.19);
        EXPECT_EQ(zones[i]->options().linewidth, 2.0);
        std::vector<QPointF> given;
        for (const ZoneVertex& v : reference[i].vertices) given.emplace_back(v.tdb_C, v.W_gkg);
        // The drawn outline must equal the clipped source exactly, point by point, so both sides
        // have to go through the same function with the same pressure.
        EXPECT_EQ(zones[i]->polygons().at(0), clip_below_saturation(given, 50.0));
    }
    // The loop passes over texts that are not the zone's name. Without this flag the test would
    // succeed when the name was missing altogether.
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
    // Reads the humidity at the left end of the first line in the saturation colour. If there is
    // no such line it returns 0, which cannot match the expected value.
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
    // The third case gives 50000 Pa as station data, which lies on the window's border and does
    // not count. The second gives the same pressure as a choice, and it is used.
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
        // The range is not fitted here, so the saturation line starts at the default left end of
        // -20 °C.
        EXPECT_DOUBLE_EQ(sat_at_left(c), ps::sat_humidity_ratio(-20.0, k.kpa) * 1000);
        const auto* points = all_of<plot::Scatter>(*c.ax).back();
        // The points must use the pressure of the saturation line. With different ones, valid
        // states could appear above saturation.
        EXPECT_DOUBLE_EQ(points->ydata()[3], ps::humidity_ratio_from_relative_humidity(h.tdb[3], k.kpa, h.rh[3] / 100) * 1000);
    }
}

TEST(PsychroPlot, MismatchedArraysAreRefusedBeforeTheChartIsTouched) {
    const Hours h(40);
    Chart c;
    c.plot(h.tdb, {.rh = h.rh, .title = QStringLiteral("旧图")});
    // The number of artists, the view and the title are taken from a finished chart, so a plot
    // that cleared or rescaled the axes before checking its input would be noticed.
    const std::size_t before = c.ax->artists().size();
    const plot::View view = c.ax->view();
    const ArrayXd short_rh = h.rh.head(39);
    try {
        c.plot(h.tdb, {.rh = short_rh, .fit_range = true});
        FAIL() << "accepted";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("干球温度与相对湿度的数组长度不一致（40 与 39）"));
    }
    // The colour values need one entry per point as well; here there are 10 for 40 points.
    EXPECT_THROW(c.plot(h.tdb, {.rh = h.rh, .color_var = h.rh.head(10)}), ValueError);
    EXPECT_EQ(c.ax->artists().size(), before);
    EXPECT_EQ(c.ax->view(), view);
    EXPECT_EQ(c.ax->title(), QStringLiteral("旧图"));
}

TEST(PsychroPlot, EmptyInputAndRedrawsOfTheSameAxes) {
    Chart c;
    c.plot(ArrayXd(), {.rh = ArrayXd()});
    EXPECT_FALSE(all_of<plot::Line2D>(*c.ax).empty());
    // Without data the legend still has its six entries, the one for the data points included.
    EXPECT_EQ(legend_labels(*c.ax).size(), 6);
    EXPECT_EQ(c.ax->view(), (plot::View{-20, 60, 0, 90}));

    // A chart replaces the previous one on the axes, colour bar and frequency grid included.
    const Hours h(500);
    c.plot(h.tdb, {.rh = h.rh, .mode = ChartMode::Frequency});
    // Drawn twice on purpose: if the first colour bar were left behind, the figure would hold two
    // bars and three axes.
    c.plot(h.tdb, {.rh = h.rh, .mode = ChartMode::Frequency});
    EXPECT_EQ(c.fig->colorbars().size(), 1u);
    EXPECT_EQ(c.fig->axes().size(), 2u);
    c.plot(h.tdb, {.rh = h.rh});
    EXPECT_TRUE(c.fig->colorbars().empty());
    // Going back to points has to remove the colour bar's own axes too, not just the bar.
    // Otherwise an empty frame would stay on the figure.
    EXPECT_EQ(c.fig->axes().size(), 1u);
    EXPECT_EQ(c.grid(), nullptr);
    EXPECT_EQ(c.state.skeleton, SkeletonChoices{});
}

TEST(PsychroPlot, MarkedPointsAndAxesStyle) {
    const Hours h(200);
    Chart c;
    c.plot(h.tdb, {.rh = h.rh, .title = QStringLiteral("全年"), .marked_points = {{20, 8, QStringLiteral("M1")}, {30, 12, QStringLiteral("M2")}}});
    // The marks are the last scatter added, so back() finds them behind the hourly points.
    const auto* diamonds = all_of<plot::Scatter>(*c.ax).back();
    EXPECT_EQ(diamonds->options().marker, plot::Marker::Diamond);
    EXPECT_EQ(diamonds->options().s, 90);
    EXPECT_EQ(diamonds->options().zorder, 10);
    EXPECT_EQ(diamonds->xdata(), (std::vector<double>{20, 30}));
    int notes = 0;
    for (const auto* t : all_of<plot::Text>(*c.ax)) {
        if (!t->text().startsWith(u'M')) continue;
        ++notes;
        // Beside its diamond, clear of it, and inside the axes.
        const QRectF box = plot::text_box_px(*c.ax, t->position(), t->text(), t->options()).boundingRect();
        // The reach is given in points, so it is converted with the figure's resolution before it
        // is compared with pixel boxes.
        const double reach = c.fig->px(psychro_chart::MARK_REACH_PT);
        const QPointF at = c.ax->data_to_pixel(t->position());
        // The label's box may not touch the square of this reach around the mark, while the next
        // check limits how far away it may go. Together they ask for a place close by but clear.
        EXPECT_FALSE(box.intersects(QRectF(at - QPointF(reach, reach), at + QPointF(reach, reach)))) << t->text().toStdString();
        EXPECT_LT(std::hypot(box.center().x() - at.x(), box.center().y() - at.y()), 6.0 * reach);
        EXPECT_TRUE(c.fig->axes_rect_px(*c.ax).contains(box));
        EXPECT_EQ(t->options().font.weight, plot::FontWeight::Bold);
        EXPECT_EQ(t->options().zorder, 11);
    }
    EXPECT_EQ(notes, 2);

    const Axes& ax = *c.ax;
    // The humidity axis stands on the right, so ticks and label are on the second side and the
    // left border is hidden.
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
    // The major grid carries a polygon that cuts it off at saturation. The minor grid has none and
    // is drawn unclipped.
    EXPECT_FALSE(ax.xaxis().grid(plot::Which::Major).clip_polygon.empty());
    EXPECT_TRUE(ax.xaxis().grid(plot::Which::Minor).clip_polygon.empty());
    EXPECT_TRUE(ax.xaxis().grid(plot::Which::Minor).visible);
}

TEST(PsychroPlot, MajorGridShowsOnlyBelowSaturation) {
    Chart c;
    // Data, skeleton layers and legend are all switched off, so that little besides the grid can
    // darken the sampled pixels.
    c.plot(ArrayXd(), {.rh = ArrayXd(), .skeleton = {.layers = QStringList{}}, .show_legend = false});
    const QImage img = plot::render_image(*c.fig);
    // The 10 °C grid line against the background 4 px beside it (minor lines are 1 °C apart).
    const auto contrast = [&](double w) {
        const QPoint on = c.ax->data_to_pixel({10, w}).toPoint();
        int line = 255;
        // The line may land a pixel to either side after rounding, so the darkest of three
        // neighbours is taken.
        for (int dx = -1; dx <= 1; ++dx) line = std::min(line, qGray(img.pixel(on + QPoint(dx, 0))));
        return qGray(img.pixel(on + QPoint(4, 0))) - line;
    };
    EXPECT_GT(contrast(4.0), 8);   // below saturation (7.7 g/kg)
    EXPECT_LE(contrast(42.0), 1);  // above it
}

double sat_w(double t, double p) { return ps::sat_humidity_ratio(t, p) * 1000; }

// Signed area by the shoelace formula.
double area_of(const std::vector<QPointF>& poly) {
    // The index wraps round to join the last vertex to the first. The sign depends on the
    // direction of travel and is dropped at the end.
    double a = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const QPointF u = poly[i], v = poly[(i + 1) % poly.size()];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return std::abs(a) / 2;
}

// Checks the vertices and not the edges between them. An empty polygon fails first, since the loop
// would otherwise pass without having tested anything.
void expect_below_saturation(const std::vector<QPointF>& poly, double p) {
    ASSERT_FALSE(poly.empty());
    for (const QPointF& v : poly) ASSERT_LE(v.y(), sat_w(v.x(), p) + 1e-9) << v.x() << " °C";
}

TEST(PsychroOverlays, PolygonsAreCutAlongTheSaturationCurve) {
    // A box 20..30 °C by 0..26 g/kg: saturation crosses its top at about 29 °C and its left edge.
    const std::vector<QPointF> box{{20, 0}, {30, 0}, {30, 26}, {20, 26}};
    for (double p : {101.325, 80.0}) {
        SCOPED_TRACE(p);
        const auto cut = clip_below_saturation(box, p);
        expect_below_saturation(cut, p);
        double expected = 0;  // ∫ min(Wsat, 26) dt by the midpoint rule
        // 10000 steps of 0.001 °C cover the 10 °C width of the box. The clipped polygon follows
        // the curve with straight pieces, so the areas may differ by 0.2 %.
        for (int i = 0; i < 10000; ++i) expected += std::min(sat_w(20 + (i + 0.5) * 1e-3, p), 26.0) * 1e-3;
        EXPECT_NEAR(area_of(cut), expected, expected * 2e-3);
    }
    const std::vector<QPointF> below{{20, 1}, {30, 1}, {30, 5}, {20, 5}};
    // The box lies wholly below the curve and must come back with its full area of 10 × 4 = 40.
    // The next box lies wholly above it and must vanish.
    EXPECT_NEAR(area_of(clip_below_saturation(below, 101.325)), 40.0, 1e-9);
    EXPECT_TRUE(clip_below_saturation({{-10, 20}, {0, 20}, {0, 30}, {-10, 30}}, 101.325).empty());
    // An edge between two vertices below the curve that bulges above it in between.
    const auto chord = clip_below_saturation({{10, 7.6}, {30, 27.2}, {30, 0}, {10, 0}}, 101.325);
    // Halfway along the edge, at 20 °C, the straight line is at 17.4 g/kg while saturation is near
    // 14.7. Testing just the four given vertices would keep that bulge, so the cut has to add
    // points along the edge.
    expect_below_saturation(chord, 101.325);
}

TEST(PsychroPlot, CellsAndZonesStayBelowSaturation) {
    const Hours h(8760);
    int cut = 0;  // raw zone vertices above saturation: the case is exercised
    for (double p : {101.325, 80.0}) {
        SCOPED_TRACE(p);
        Chart c;
        c.plot(h.tdb, {.rh = h.rh, .pressure_pa = ChosenPressureKPa{p}, .mode = ChartMode::Frequency,
                       .show_ashrae = true, .show_givoni = true});
        const auto* mesh = all_of<plot::QuadMesh>(*c.ax).at(0);
        expect_below_saturation(mesh->clip_polygon(), p);
        const auto zones = overlay_patches(*c.ax);
        // The reference zones depend on the pressure, so their number is asked for again; the
        // seven strategy zones are added to it.
        EXPECT_EQ(zones.size(), comfort_analysis::comfort_reference_zones(p).size() + 7);
        for (const auto* z : zones) expect_below_saturation(z->polygons().at(0), p);
        for (const ComfortZone& z : comfort_analysis::passive_strategy_zones()) {
            // The strategy zones take no pressure, so some of their corners may lie above the
            // curve. If none did, the checks above would pass even without any clipping.
            for (const ZoneVertex& v : z.vertices) cut += v.W_gkg > sat_w(v.tdb_C, p) ? 1 : 0;
        }
    }
    EXPECT_GT(cut, 0);

    // A cell straddling the curve is painted below it and not above it.
    const ArrayXd t = ArrayXd::Constant(40, 25.0), rh = ArrayXd::Constant(40, 99.0);
    Chart c;
    c.plot(t, {.rh = rh, .mode = ChartMode::Frequency, .fit_range = true, .skeleton = {.layers = QStringList{}}});
    const QImage img = plot::render_image(*c.fig);
    // Pixel rows count downwards, so a positive dy samples below the saturation curve and a
    // negative one above it.
    const auto gray_at = [&](double w, double dy) {
        return qGray(img.pixel((c.ax->data_to_pixel({25.0, w}) + QPointF(0, dy)).toPoint()));
    };
    const double ws = sat_w(25.0, ps::P_DEFAULT);
    // Must hold before the next line means anything: it shows that the cell is painted right up to
    // the curve, so a light pixel above is due to the cut.
    ASSERT_LT(gray_at(ws, 5), 120) << "the cell holds every hour";
    EXPECT_GT(gray_at(ws, -5), 200);
}

TEST(PsychroPlot, SkeletonLinesShowThroughTheGrid) {
    // Many hours at 5 °C and one on the 50 % line at 20 °C: that cell is the palest of the grid.
    ArrayXd t = ArrayXd::Constant(600, 5.0), rh = ArrayXd::Constant(600, 50.0);
    // One hour against 599 puts this cell at the bottom of the colour scale, where it is almost
    // white and a line across it is easy to measure.
    t[0] = 20.0;
    const double w = ps::humidity_ratio_from_relative_humidity(20.0, ps::P_DEFAULT, 0.5) * 1000;
    const PsychroPlotOptions o{.rh = rh, .mode = ChartMode::Frequency, .fit_range = true,
                               .frequency_precision = QStringLiteral("coarse")};
    // Copied from o so that the two charts differ in the skeleton layers alone. Any pixel
    // difference inside the cell then comes from those lines.
    PsychroPlotOptions no_lines = o;
    no_lines.skeleton.layers.clear();
    Chart lines, bare;
    lines.plot(t, o);
    bare.plot(t, no_lines);
    const QImage with_lines = plot::render_image(*lines.fig), without = plot::render_image(*bare.fig);
    const FrequencyGrid& g = *bare.grid();
    const auto bin = [](const ArrayXd& edges, double v) {
        Eigen::Index i = 0;
        while (edges[i + 1] <= v) ++i;
        return i;
    };
    const Eigen::Index i = bin(g.x_edges, 20.0), j = bin(g.y_edges, w);
    // The upper humidity edge, j + 1, goes with the top left corner because pixel rows count
    // downwards. The inset of 2 pixels leaves out the borders shared with neighbouring cells.
    const QRect cell = QRectF(bare.ax->data_to_pixel({g.x_edges[i], g.y_edges[j + 1]}),
                              bare.ax->data_to_pixel({g.x_edges[i + 1], g.y_edges[j]}))
                           .toAlignedRect()
                           .adjusted(2, 2, -2, -2);
    ASSERT_GT(cell.height(), 6);
    ASSERT_GT(qGray(without.pixel(cell.center())), 235) << "a near-white cell";
    int difference = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor a = with_lines.pixelColor(x, y), b = without.pixelColor(x, y);
            // Keeps the largest difference of a single pixel and not a sum, since the line covers
            // few pixels of the cell.
            difference = std::max(difference, std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                                  std::abs(a.blue() - b.blue()));
        }
    }
    EXPECT_GT(difference, 90) << "the 50 % line is visible across its cell";
}

TEST(PsychroPlot, TheColourBarLeavesTheAxesTheirSize) {
    const Hours h(8760);
    // Builds a chart and lays it out, since the axes rectangles are compared after layout. The
    // legend is off so that the two modes differ in the colour bar and not in a legend as well.
    const auto laid_out = [&](ChartMode mode, bool fit) {
        auto c = std::make_unique<Chart>();
        c->plot(h.tdb, {.rh = h.rh, .mode = mode, .fit_range = fit, .show_legend = false});
        c->fig->tight_layout(1.2);
        return c;
    };
    for (bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        const auto points = laid_out(ChartMode::Scatter, fit), grid = laid_out(ChartMode::Frequency, fit);
        const QRectF a = points->fig->axes_rect_px(*points->ax), b = grid->fig->axes_rect_px(*grid->ax);
        EXPECT_NEAR(b.width(), a.width(), 4.0);
        EXPECT_NEAR(b.height(), a.height(), 4.0);
        EXPECT_GT(b.height(), 550.0);
        // The bar with its ticks and label lies in the empty region above saturation.
        ASSERT_EQ(grid->fig->colorbars().size(), 1u);
        QRectF scratch;
        // This backend measures extents without painting an image. It is given the address of
        // scratch, which is therefore declared before it.
        auto backend = plot::detail::make_extent_backend(&scratch);
        plot::detail::RenderContext ctx(*grid->fig, *backend, true);
        const QRectF bar = grid->fig->colorbars()[0]->ax().decorations_px(ctx);
        EXPECT_TRUE(b.contains(bar));
        // Saturation rises with temperature, so the right end of the bar's lower edge comes
        // closest to the curve. The left end is checked as well.
        for (QPointF corner : {bar.bottomLeft(), bar.bottomRight()}) {
            const QPointF d = *grid->ax->pixel_to_data(corner);
            EXPECT_GT(d.y(), sat_w(d.x(), ps::P_DEFAULT)) << d.x();
        }
    }
}

TEST(PsychroPlot, ZoneNamesClearOfEachOtherAndOfTheMarks) {
    const Hours h(8760);
    for (bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        Chart c;
        // Marks on the centres of the comfort zones, where the names would start.
        std::vector<MarkedPoint> marks;
        for (const ComfortZone& z : comfort_analysis::comfort_reference_zones()) {
            QPointF m;
            for (const ZoneVertex& v : z.vertices) m += QPointF(v.tdb_C, v.W_gkg);
            // Dividing the sum by the number of vertices gives their average, used here as the
            // centre of the zone.
            m /= double(z.vertices.size());
            marks.push_back({m.x(), m.y(), QStringLiteral("M%1").arg(marks.size() + 1)});
        }
        c.plot(h.tdb, {.rh = h.rh, .fit_range = fit, .show_ashrae = true, .show_givoni = true, .marked_points = marks});
        QStringList names;
        for (const auto& z : comfort_analysis::comfort_reference_zones()) names << z.name;
        for (const auto& z : comfort_analysis::passive_strategy_zones()) names << z.name;
        QRectF scratch;
        auto backend = plot::detail::make_extent_backend(&scratch);
        plot::detail::RenderContext ctx(*c.fig, *backend, true);
        // The texts are placed in data coordinates, so the context needs the axes before their
        // boxes can be measured.
        ctx.set_axes(c.ax);
        std::vector<QRectF> placed, others;
        for (const auto* t : all_of<plot::Text>(*c.ax)) {
            plot::detail::Obstacles o;
            t->legend_obstacles(ctx, o);
            (names.contains(t->text()) ? placed : others).push_back(o.boxes.at(0));
        }
        // A mark gives no text box, so a square of 12 by 12 pixels around its centre stands for
        // the diamond.
        for (const MarkedPoint& m : marks) {
            const QPointF px = c.ax->data_to_pixel({m.tdb_C, m.W_gkg});
            others.emplace_back(px - QPointF(6, 6), QSizeF(12, 12));
        }
        // Each zone name must appear as a text of its own. Had a name been left out for want of
        // room, the overlap checks would pass without it.
        ASSERT_EQ(placed.size(), std::size_t(names.size()));
        const QRectF frame = c.fig->axes_rect_px(*c.ax);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(frame.contains(placed[i]));
            // Starting at i + 1 compares each pair once and keeps a box from being compared with
            // itself.
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " " << j;
            }
            for (const QRectF& o : others) EXPECT_FALSE(placed[i].intersects(o)) << i;
        }
    }
}

// The real year: every psychrometrically valid hour, as points and as a frequency grid.
TEST(PsychroPlotRealData, ChicagoYearAtStandardPressure) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.epw");
    const EPWData data = epw_io::parse(path);
    const QualityMask mask = data_quality::analysis_quality(data, QStringLiteral("psychrometric"));
    std::vector<double> t, rh;
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        // The mask decides for the whole hour, so temperature and humidity are dropped together
        // and the two lists stay parallel.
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
    // A fitted view goes down to the multiple of 5 below the coldest hour; without that, hours
    // under -20 °C would lie outside it. The right end is 5 °C above the hottest hour, at most 60.
    EXPECT_DOUBLE_EQ(v.x0, -25.0);  // the tick below Chicago's coldest hour, -22.8 °C
    EXPECT_LT(tdb.minCoeff(), -20.0);
    EXPECT_DOUBLE_EQ(v.x1, std::min(60.0, tdb.maxCoeff() + 5));
    Chart grid;
    grid.plot(tdb, {.rh = rhs, .mode = ChartMode::Frequency, .fit_range = true, .show_ashrae = true,
                    .show_givoni = true});
    // The hours below −20 °C are inside the widened view and counted with the others.
    EXPECT_EQ(grid.grid()->total, tdb.size());

    for (const Chart* c : {&points, &grid}) {
        const QImage img = plot::render_image(*c->fig);
        EXPECT_EQ(img.size(), QSize(1000, 750));
        int dark = 0;
        for (int y = 0; y < img.height(); y += 2) {
            // Samples every second pixel in both directions, 500 × 375 = 187500 in total. More
            // than 2000 dark ones rule out a blank or nearly blank image.
            for (int x = 0; x < img.width(); x += 2) dark += qGray(img.pixel(x, y)) < 100 ? 1 : 0;
        }
        EXPECT_GT(dark, 2000);
    }
}

// The real year as an engineer reads it: the whole year, the summer months and one winter hour,
// as points and as a grid, with both overlays. Whatever the period, the drawn skeleton stays in
// the view, nothing coloured rises above saturation, and the enthalpy family reaches the
// highest enthalpy the view shows.
TEST(PsychroPlotRealData, ChicagoPeriodsKeepTheChartInsideTheViewAndBelowSaturation) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.epw");
    const EPWData data = epw_io::parse(path);
    const QualityMask mask = data_quality::analysis_quality(data, QStringLiteral("psychrometric"));
    // Collects the valid hours accepted by keep, which receives the row index. Filtering in one
    // place gives the three periods the same quality rule.
    const auto hours = [&](auto keep) {
        std::vector<double> t, rh;
        for (Eigen::Index i = 0; i < data.n_rows; ++i) {
            if (!mask.valid[i] || !keep(i)) continue;
            t.push_back(data.get("drybulb")[i]);
            rh.push_back(data.get("rh")[i]);
        }
        // eval() copies the mapped values into arrays of their own. Without it the pair would
        // refer to t and rh, which end with this call.
        return std::pair{Eigen::Map<const ArrayXd>(t.data(), Eigen::Index(t.size())).eval(),
                         Eigen::Map<const ArrayXd>(rh.data(), Eigen::Index(rh.size())).eval()};
    };
    // 15 January, 06:00: a cold, nearly dry hour.
    const Eigen::Index winter_hour = 14 * 24 + 5;
    const struct {
        const char* name;
        std::pair<ArrayXd, ArrayXd> period;
        bool fit;
    } periods[] = {
        {"year", hours([](Eigen::Index) { return true; }), false},
        {"summer", hours([&](Eigen::Index i) { return data.month[i] >= 6 && data.month[i] <= 8; }), true},
        {"winter-hour", hours([&](Eigen::Index i) { return i == winter_hour; }), true},
    };
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    for (const auto& period : periods) {
        // A period without hours would make the checks on the drawn data meaningless, so the test
        // stops here.
        ASSERT_FALSE(period.period.first.size() == 0) << period.name;
        for (const ChartMode mode : {ChartMode::Scatter, ChartMode::Frequency}) {
            SCOPED_TRACE(testing::Message() << period.name << (mode == ChartMode::Frequency ? " grid" : " points"));
            Chart c;
            c.plot(period.period.first, {.rh = period.period.second, .mode = mode, .fit_range = period.fit,
                                         .show_ashrae = true, .show_givoni = true});
            const plot::View v = c.ax->view();
            const double p = ps::P_DEFAULT;
            // The tolerance of 1e-9 accepts points that clipping placed on the border with a
            // rounding error.
            const auto in_view = [&](double x, double y) {
                constexpr double e = 1e-9;
                return x >= v.x0 - e && x <= v.x1 + e && y >= v.y0 - e && y <= v.y1 + e;
            };
            double h_seen = -HUGE_VAL, h_line = -HUGE_VAL;
            for (int i = 0; i <= 2000; ++i) {
                const double t = v.x0 + (v.x1 - v.x0) * i / 2000.0;
                // Enthalpy rises with humidity, so at each temperature the highest visible value
                // lies at saturation or at the top of the view, whichever is lower.
                const double w = std::min(v.y1, sat_w(t, p));
                if (w >= v.y0) h_seen = std::max(h_seen, ps::enthalpy_from_humidity_ratio(t, w / 1000.0));
            }
            for (const auto* l : all_of<plot::Line2D>(*c.ax)) {
                if (!skeleton(*l)) continue;
                for (std::size_t i = 0; i < l->xdata().size(); ++i) {
                    ASSERT_TRUE(in_view(l->xdata()[i], l->ydata()[i])) << l->xdata()[i] << ", " << l->ydata()[i];
                }
                if (l->options().color == Color(C_ENTH)) {
                    const double x0 = l->xdata()[0], y0 = l->ydata()[0], x1 = l->xdata()[1], y1 = l->ydata()[1];
                    // Extends the line to zero humidity, where enthalpy is the temperature times
                    // C_PA. For points (20, 8) and (30, 4) this gives 20 - 8 × 10 / (-4) = 40 °C.
                    // The line must not be level, or the division fails.
                    h_line = std::max(h_line, (x0 - y0 * (x1 - x0) / (y1 - y0)) * ps::C_PA);
                }
            }
            // The next line of the 10 kJ/kg family would lie beyond the view (or the family's cap).
            EXPECT_GT(h_line + 10.0, std::min(h_seen, 160.0));
            for (const auto* z : overlay_patches(*c.ax)) {
                // The skeleton's own patches were filtered out, so this covers the zones of both
                // overlays; the grid's clip polygon is checked next.
                for (const auto& poly : z->polygons()) expect_below_saturation(poly, p);
            }
            if (mode == ChartMode::Frequency) {
                expect_below_saturation(all_of<plot::QuadMesh>(*c.ax).at(0)->clip_polygon(), p);
            }
            // Images are written just when the environment variable names a folder. An unset
            // variable reads as an empty string, and the checks above run either way.
            if (!shots.isEmpty()) {
                const QString name = QStringLiteral("%1/chart_chicago_%2_%3.png")
                                         .arg(shots, QString::fromUtf8(period.name),
                                              mode == ChartMode::Frequency ? u"grid" : u"points");
                EXPECT_TRUE(plot::render_image(*c.fig).save(name));
            }
        }
    }
}

}  // namespace
}  // namespace tavoline::psychro_chart
