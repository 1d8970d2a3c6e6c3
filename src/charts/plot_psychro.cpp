/*
 * Draws a psychrometric chart with dry-bulb temperature across and humidity ratio in g/kg up, and
 * computes the matching table of air states. plot_psychro empties the axes, fixes the view from
 * the data, then adds skeleton lines, zones, the data as points or as frequency cells, and marked
 * points. One pressure in kPa is worked out at the start; it turns relative humidity into humidity
 * ratio and decides where zones and cells are cut at saturation. Zone names are gathered while the
 * zones are drawn and moved last, once the view and the marks are settled. frequency_grid and
 * compute_state_table only calculate and touch no axes.
 */
#include "charts/plot_psychro.h"

#include "charts/point_labels.h"
#include "charts/psychro_overlays.h"

#include "core/array_ops.h"
#include "core/comfort_analysis.h"
#include "core/psychrometrics.h"

#include <algorithm>
#include <cmath>

namespace tavoline::psychro_chart {

namespace ps = psychrometrics;
using plot::Axes;
using plot::Color;
using plot::FontWeight;
using plot::HAlign;
using plot::LegendEntry;
using plot::LegendHandle;
using plot::VAlign;

namespace {

// Shared by the scatter points and their legend marker, so that the two keep the same outline.
constexpr char kPointEdge[] = "#f7faf8";

using array_ops::span_of;

// Used for points coloured by a variable; the frequency map builds its own bar inset in the axes
// instead. The mapping must be the one the points were drawn with, or the bar would show another
// scale.
void add_colorbar(plot::Figure& fig, Axes& ax, const plot::ColorMapping& mapping, const QString& label,
                  const std::optional<std::vector<double>>& ticks) {
    fig.colorbar(mapping, &ax,
                 {.orientation = plot::Orientation::Horizontal,
                  .pad_points = 40.0,
                  .shrink = 0.38,
                  .aspect = 32,
                  .ticks = ticks,
                  .label = label,
                  .label_size = 7.5,
                  .ticklabel_size = 6.5,
                  .tick_length = 2,
                  .outline_width = 0.6});
}

plot::TextBox zone_box(const Color& edge, double edge_width) {
    return {.style = plot::BoxStyle::Round, .pad = 0.22, .facecolor = "white", .edgecolor = edge,
            .linewidth = edge_width, .alpha = 0.9};
}

// The plain average of the corners, not the centre of the area, so a side with many vertices pulls
// it over. The square (0,0), (4,0), (4,4), (0,4) gives (2, 2); with (1,0), (2,0), (3,0) added
// along the bottom it gives (2, 1.14). An empty list gives (0, 0) rather than a division by zero.
QPointF vertex_mean(const std::vector<QPointF>& vertices) {
    QPointF sum;
    for (const QPointF& v : vertices) sum += v;
    return vertices.empty() ? sum : sum / double(vertices.size());
}

// The part of the zone a chart at p can show: nothing of a zone lies above saturation.
std::vector<QPointF> polygon_of(const ComfortZone& zone, double p) {
    std::vector<QPointF> out;
    out.reserve(zone.vertices.size());
    for (const ZoneVertex& v : zone.vertices) out.emplace_back(v.tdb_C, v.W_gkg);
    return clip_below_saturation(out, p);
}

// Both zone groups fill the last three fields by position, so swapping name_size and
// box_edge_width here would still compile and exchange the two values.
struct ZoneStyle {
    plot::PatchOptions patch;
    double name_size;
    // Handed to detail::darken as it is; both zone groups pass a negative amount.
    int darken_by;
    double box_edge_width;
};

// Zone names are clipped to the axes so that a zoomed view keeps them out of the margins; they
// start at the zone's centre and are spread later, once every name and mark is known.
void add_zone(Axes& ax, const ComfortZone& zone, double p, const ZoneStyle& style, std::vector<NamedRegion>& names) {
    auto vertices = polygon_of(zone, p);
    // A zone with nothing left below saturation adds neither a polygon nor a name, so the regions
    // in `names` have a non-empty outline.
    if (vertices.empty()) return;
    const Color colour(zone.color);
    plot::PatchOptions patch = style.patch;
    // The zone's own colour replaces any face or edge colour in the style; the style decides only
    // width, dash, opacity and order.
    patch.facecolor = colour;
    patch.edgecolor = colour;
    ax.add_polygon(vertices, patch);
    const QPointF at = vertex_mean(vertices);
    plot::Text* name = ax.text(at.x(), at.y(), zone.name,
                               {.font = {.size = style.name_size, .weight = FontWeight::Bold},
                                .color = detail::darken(colour, style.darken_by),
                                .ha = HAlign::Center,
                                .va = VAlign::Center,
                                .bbox = zone_box(colour, style.box_edge_width),
                                .zorder = 6,
                                .clip_on = true});
    // The outline goes along with the text so that the later placement knows the region the name
    // belongs to. The move leaves `vertices` unusable, so the polygon and the centre have to be
    // taken before it.
    names.push_back({name, std::move(vertices)});
}

void add_ashrae_comfort(Axes& ax, double p, std::vector<NamedRegion>& names) {
    // The order 4.0 keeps these zones just under the strategy zones at 4.2 where the two overlap.
    const ZoneStyle style{{.linewidth = 2.0, .linestyle = plot::LineStyle::Dashed, .alpha = 0.19, .zorder = 4.0}, 7.4,
                          -55, 0.7};
    for (const ComfortZone& zone : comfort_analysis::comfort_reference_zones(p)) add_zone(ax, zone, p, style, names);
}

void add_givoni_zones(Axes& ax, double p, const std::optional<QStringList>& keys, std::vector<NamedRegion>& names) {
    // A missing list and an empty list both mean no selection: the zones are then all drawn thin
    // and faint (width 1.35, opacity 0.1). With a selection, the chosen ones get width 2.3 and
    // opacity 0.23. A key that matches no zone is ignored, so a list of such keys draws nothing.
    const bool focused = keys && !keys->isEmpty();
    const ZoneStyle style{{.linewidth = focused ? 2.3 : 1.35, .alpha = focused ? 0.23 : 0.1, .zorder = 4.2},
                          focused ? 8.0 : 7.0, -60, 0.65};
    for (const ComfortZone& zone : comfort_analysis::passive_strategy_zones()) {
        if (focused && !keys->contains(zone.key)) continue;
        add_zone(ax, zone, p, style, names);
    }
}

FrequencyGrid draw_frequency(plot::Figure& fig, Axes& ax, const Eigen::ArrayXd& tdb, const Eigen::ArrayXd& w,
                             const plot::View& view, double p, const PsychroPlotOptions& o) {
    // The bins span the visible temperatures, so the cells change with the view even for the same
    // data. Their upper humidity limit comes from the data, not from view.y1.
    FrequencyGrid grid = frequency_grid(tdb, w, {view.x0, view.x1}, o.frequency_precision, o.frequency_normalize);
    const Eigen::Index nx = grid.values.rows(), ny = grid.values.cols();
    // Humidity bins as rows; empty cells stay transparent (the map's bad colour).
    std::vector<double> cells(std::size_t(nx * ny), plot::kNaN);
    // Inverted start values: if no cell is filled, lo stays above hi, and the norm below falls
    // back to the default one instead of a range with infinite ends.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (Eigen::Index j = 0; j < ny; ++j) {
        for (Eigen::Index i = 0; i < nx; ++i) {
            const double v = grid.values(i, j);
            if (!(v > 0.0)) continue;
            // The grid is indexed (temperature, humidity) while the mesh wants one row for each
            // humidity bin, hence j * nx + i. With nx = 34, the cell i = 2, j = 1 lands at index
            // 36.
            cells[std::size_t(j * nx + i)] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // A grid whose cells all hold the same value would map every cell to the white bottom of
    // the scale; starting the scale at 0 gives them the top colour instead.
    if (lo == hi) lo = 0.0;
    // If the filled cells all hold 3, lo has become 0 and the scale runs from 0 to 3.
    const plot::Norm norm = lo < hi ? plot::Norm::linear(lo, hi) : plot::Norm{};
    // Under the skeleton lines, which stay readable across the cells, and cut at saturation.
    plot::QuadMesh* mesh = ax.pcolormesh(span_of(grid.x_edges), span_of(grid.y_edges), cells,
                                         {.cmap = CMAP_FREQ(), .norm = norm, .alpha = 0.95, .zorder = 0.5});
    const double x0 = grid.x_edges[0], x1 = grid.x_edges[nx], top = grid.y_edges[ny];
    // The clip shape is the outline of the whole grid cut at the saturation curve, so a cell that
    // straddles the curve is trimmed along it rather than dropped.
    mesh->set_clip_polygon(clip_below_saturation({{x0, 0.0}, {x1, 0.0}, {x1, top}, {x0, top}}, p));
    // In the empty corner above saturation, so that the chart keeps the size of a points chart.
    fig.colorbar(mesh->mapping(), &ax,
                 {.orientation = plot::Orientation::Horizontal,
                  .inset = QRectF(0.035, 0.93, 0.3, 0.022),
                  .label = grid.normalized ? QStringLiteral("时段占比 %（深青=最常出现）")
                                           : QStringLiteral("出现小时数（深青=最常出现）"),
                  .label_size = 7.5,
                  .ticklabel_size = 6.5,
                  .tick_length = 2,
                  .outline_width = 0.6});
    return grid;
}

void draw_points(plot::Figure& fig, Axes& ax, const Eigen::ArrayXd& tdb, const Eigen::ArrayXd& w,
                 const PointStyle& style, const PsychroPlotOptions& o) {
    const auto x = span_of(tdb), y = span_of(w);
    // The halo is a second, larger dark disc under each point, drawn first: a point of size 38
    // gets one of size 62.
    if (style.halo) {
        ax.scatter(x, y, {.s = style.size + 24, .color = "#173a36", .edgecolor = Color::none(), .alpha = 0.82,
                          .zorder = POINTS_ZORDER});
    }
    // A style without line width also gets no edge colour, as with the small dots used for long
    // series.
    const Color edge = style.linewidth > 0 ? Color(kPointEdge) : Color::none();
    if (o.color_var) {
        // Coloured points have a higher opacity floor than plain ones, since faint dots would make
        // the colours hard to compare with the bar. A long series with style opacity 0.4 is raised
        // to 0.52 here but stays at 0.4 in the plain branch, whose floor is 0.38.
        plot::Scatter* s = ax.scatter(x, y, {.s = style.size, .c = std::vector<double>(o.color_var->begin(),
                                                                                        o.color_var->end()),
                                             .cmap = plot::get_cmap(o.color_cmap), .edgecolor = edge,
                                             .linewidth = style.linewidth, .alpha = std::max(0.52, style.alpha),
                                             .zorder = 3.2});
        add_colorbar(fig, ax, s->mapping(), o.color_label, o.color_ticks);
    } else {
        ax.scatter(x, y, {.s = style.size, .color = o.scatter_color, .edgecolor = edge, .linewidth = style.linewidth,
                          .alpha = std::max(0.38, style.alpha), .zorder = 3.2});
    }
}

void draw_marks(Axes& ax, const std::vector<MarkedPoint>& marks) {
    std::vector<double> x, y;
    for (const MarkedPoint& m : marks) {
        x.push_back(m.tdb_C);
        y.push_back(m.W_gkg);
    }
    // Orders 10 and 11 put the diamonds and their labels above the data points at 3.2 and the zone
    // names at 6.
    ax.scatter(x, y, {.s = 90, .marker = plot::Marker::Diamond, .color = "#ffaa00", .edgecolor = "#b36000",
                      .linewidth = 1.4, .zorder = 10});
    for (const MarkedPoint& m : marks) {
        // The offset (7, 7) is only a starting position; place_overlay_labels arranges the point
        // labels afterwards. Clipping hides the label of a mark that a zoomed view leaves outside.
        ax.annotate(m.label, QPointF(m.tdb_C, m.W_gkg), QPointF(7, 7),
                    {.font = {.size = 8, .weight = FontWeight::Bold},
                     .color = "#8a4a00",
                     .bbox = plot::TextBox{.style = plot::BoxStyle::Round, .pad = 0.25, .facecolor = "#fff4dd",
                                           .edgecolor = "#e0a050", .alpha = 0.92},
                     .zorder = 11,
                     .gid = QString::fromUtf16(point_labels::GID),
                     .clip_on = true});
    }
}

void style_axes(Axes& ax, double p, const QString& title) {
    // Humidity is read on the right, because the saturation curve bounds the chart on the upper
    // left and leaves that side empty; the left and top spines are hidden for the same reason.
    ax.yaxis().set_ticks_position(plot::Side::Right);
    ax.yaxis().set_label_position(plot::Side::Right);
    ax.spine(plot::Side::Left).visible = false;
    ax.spine(plot::Side::Top).visible = false;
    for (plot::Side side : {plot::Side::Right, plot::Side::Bottom}) ax.spine(side) = {true, C_AX, 1.8};
    ax.tick_params({.which = plot::Which::Both, .direction = plot::TickDirection::Out, .color = Color(C_AX),
                    .labelcolor = Color(C_AX)});
    ax.tick_params({.which = plot::Which::Major, .labelsize = 8});
    set_chart_ticks(ax);
    ax.grid(true, {.which = plot::Which::Major, .color = Color(C_GRID_MAJ), .linewidth = 0.7, .alpha = 0.9,
                   .zorder = 0});
    ax.grid(true, {.which = plot::Which::Minor, .color = Color(C_GRID_MIN), .linewidth = 0.35, .alpha = 0.8,
                   .zorder = 0});
    // Works on the grid that the two calls above switch on, so it has to follow them; the lines
    // would otherwise run on above saturation.
    reclip_grid(ax, p);
    const plot::Font axis_font{.size = 10, .weight = FontWeight::Bold};
    ax.set_xlabel(QStringLiteral("干球温度 DBT (°C)"), axis_font, C_AX);
    ax.set_ylabel(QStringLiteral("含湿量 W (g/kg 干空气)"), axis_font, C_AX);
    ax.set_title(title, {.font = {.size = 12.5, .weight = FontWeight::Bold}, .color = C_AX, .pad = 10});
}

// The entries are built from the options, not collected from what was drawn, so a new layer or
// overlay needs its own entry here. The saturation line is listed whatever layers are chosen.
void add_legend(Axes& ax, const PsychroPlotOptions& o) {
    const auto on = [&](const char16_t* layer) { return o.skeleton.layers.contains(QString::fromUtf16(layer)); };
    std::vector<LegendEntry> entries{{LegendHandle::line(C_SAT, 2.2), QStringLiteral("饱和线 RH=100%")}};
    if (on(LAYER_RH)) entries.push_back({LegendHandle::line(C_RH, 0.9), QStringLiteral("等相对湿度线 %")});
    if (on(LAYER_ENTHALPY)) entries.push_back({LegendHandle::line(C_ENTH, 0.8), QStringLiteral("等焓线 kJ/kg")});
    if (on(LAYER_WETBULB)) {
        entries.push_back({LegendHandle::line(C_WB, 0.8, plot::LineStyle::Dashed), QStringLiteral("等湿球温度线 °C")});
    }
    if (on(LAYER_VOLUME)) entries.push_back({LegendHandle::line(C_VOL, 0.8), QStringLiteral("等比容线 m³/kg")});
    // With a colour variable no single point colour would be right, and the colour bar explains
    // the points instead.
    if (!o.color_var) {
        entries.push_back({LegendHandle::marker_only(plot::Marker::Circle, 5.5, o.scatter_color, kPointEdge, 0.6, 0.82),
                           QStringLiteral("逐时数据点")});
    }
    // One fixed swatch stands for the whole group of zones, whatever colours the single zones
    // have.
    if (o.show_ashrae) {
        entries.push_back({LegendHandle::patch("#7b91c5", "#4f7dc9", 0.32), QStringLiteral("室内舒适参考区（示意）")});
    }
    if (o.show_givoni) {
        entries.push_back(
            {LegendHandle::patch("#68a88e", "#33875c", 0.32), QStringLiteral("Givoni-Milne简化气候策略筛选区")});
    }
    ax.legend(std::move(entries), {.loc = plot::Loc::UpperLeft, .fontsize = 7, .title = QStringLiteral("图例"),
                                   .title_fontsize = 8, .framealpha = 0.9, .facecolor = "white",
                                   .edgecolor = "#bfc7d0"});
}

}  // namespace

PsychroChartState plot_psychro(plot::Figure& fig, Axes& ax, const array_ops::Values& tdb_in,
                               const PsychroPlotOptions& o, SkeletonTiming skeleton) {
    // The lengths are checked before anything is removed from the figure. Later steps pair
    // temperature, humidity and colour by index and rely on this.
    if (o.rh) detail::require_parallel(tdb_in.size(), o.rh->size(), QStringLiteral("干球温度"), QStringLiteral("相对湿度"));
    if (o.color_var) {
        detail::require_parallel(tdb_in.size(), o.color_var->size(), QStringLiteral("干球温度"),
                                 QStringLiteral("着色变量"));
    }
    const Eigen::ArrayXd tdb = tdb_in;
    const double p = chart_pressure_kpa(o.pressure_pa);

    // Colour bars from an earlier call are taken away first; redrawing into the same axes would
    // otherwise add another one each time.
    fig.remove_colorbars(ax);
    ax.clear();
    PsychroChartState chart{.skeleton = o.skeleton, .frequency = std::nullopt};
    ax.set_facecolor("#fcfdfe");
    const plot::View view = compute_view(tdb, o.rh ? std::optional<array_ops::Values>(*o.rh) : std::nullopt,
                                         o.pressure_pa, o.fit_range);
    // Set before drawing so that what follows works in the final data range, and set once more
    // after it because adding artists may move the limits. Styling and label placement need the
    // second call to have happened.
    ax.set_view(view);
    // With any other timing the chart comes back without its skeleton lines; the options for them
    // are still kept in the returned state.
    if (skeleton == SkeletonTiming::WithChart) {
        draw_skeleton(ax, p, {view.x0, view.x1}, {view.y0, view.y1}, nullptr, o.skeleton);
    }
    std::vector<NamedRegion> zone_names;
    if (o.show_ashrae) add_ashrae_comfort(ax, p, zone_names);
    if (o.show_givoni) add_givoni_zones(ax, p, o.givoni_keys, zone_names);

    // Without relative humidity, w stays NaN throughout: the points have no height to be drawn at,
    // while the zones, marks and axes still appear.
    Eigen::ArrayXd w = Eigen::ArrayXd::Constant(tdb.size(), plot::kNaN);
    // Relative humidity arrives in percent and is used as a fraction; the ratio comes back in
    // kg/kg and is plotted in g/kg. So 50 becomes 0.5, and a ratio of 0.010 becomes 10.
    if (o.rh) w = ps::humidity_ratio_from_relative_humidity(tdb, p, Eigen::ArrayXd(*o.rh / 100.0)) * 1000.0;
    const PointStyle style = weather_point_style(tdb.size(), o.point_size_mode);
    if (o.mode == ChartMode::Frequency) {
        chart.frequency = draw_frequency(fig, ax, tdb, w, view, p, o);
    } else {
        draw_points(fig, ax, tdb, w, style, o);
    }
    if (!o.marked_points.empty()) draw_marks(ax, o.marked_points);

    ax.set_view(view);
    style_axes(ax, p, o.title);
    // In frequency mode the inset colour bar takes the upper left corner where the legend would
    // go.
    if (o.mode == ChartMode::Scatter && o.show_legend) add_legend(ax, o);
    std::vector<QPointF> marks;
    for (const MarkedPoint& m : o.marked_points) marks.emplace_back(m.tdb_C, m.W_gkg);
    // Comes last because labels are arranged around the marks in the final view, and before
    // zone_names is moved into the result.
    place_overlay_labels(ax, zone_names, marks);
    chart.zone_names = std::move(zone_names);
    return chart;
}

// Point labels are arranged first and zone names second, both with the same marker boxes to keep
// off the marks. The point labels are read back from the axes, so the marks must already be
// annotated; `points` should be the same marks in data units.
void place_overlay_labels(Axes& ax, const std::vector<NamedRegion>& names, const std::vector<QPointF>& points) {
    const std::vector<QRectF> markers = point_labels::marker_boxes(ax, points, MARK_REACH_PT);
    std::vector<QRectF> taken;
    point_labels::place(ax, point_labels::labels_of(ax), markers, taken);
    place_names(ax.figure(), ax, names, markers);
}

// A named size wins over the count; any other text, known or not, falls through to the count. More
// points get smaller, fainter dots so that dense clouds stay readable: 100 points give size 22 and
// opacity 0.86, 8760 give size 5 and opacity 0.4. The values are in the order size, opacity, edge
// width, halo.
PointStyle weather_point_style(std::int64_t count, QStringView size_mode) {
    if (size_mode == u"small") return {5.0, 0.52, 0.0, false};
    if (size_mode == u"medium") return {18.0, 0.78, 0.45, false};
    if (size_mode == u"large") return {38.0, 0.92, 0.75, true};
    // An empty series, or a negative count, gets the style of a single point.
    const std::int64_t n = std::max<std::int64_t>(count, 0);
    if (n <= 1) return {56.0, 0.98, 0.9, true};
    if (n <= 24) return {38.0, 0.94, 0.75, true};
    if (n <= 168) return {22.0, 0.86, 0.55, false};
    if (n <= 744) return {10.0, 0.68, 0.25, false};
    return {5.0, 0.4, 0.0, false};
}

FrequencyGrid frequency_grid(const array_ops::Values& tdb, const array_ops::Values& w_gkg,
                             std::pair<double, double> view_x, QStringView precision, bool normalize) {
    detail::require_parallel(tdb.size(), w_gkg.size(), QStringLiteral("干球温度"), QStringLiteral("含湿量"));
    FrequencyGrid g;
    g.precision = precision.toString();
    // The choice goes by the length of the input, NaN entries included: 150 values give coarse (34
    // by 22 bins), 8760 give fine (74 by 48).
    if (precision == u"auto") {
        const Eigen::Index n = tdb.size();
        g.precision = n < 200 ? QStringLiteral("coarse") : n < 2000 ? QStringLiteral("medium") : QStringLiteral("fine");
    }
    // The medium grid, which also serves any precision text not recognised below; g.precision then
    // still holds that text.
    int nx = 52, ny = 34;
    if (g.precision == u"coarse") {
        nx = 34;
        ny = 22;
    } else if (g.precision == u"fine") {
        nx = 74;
        ny = 48;
    }
    double w_max = -HUGE_VAL;
    for (double v : w_gkg) {
        // An infinite value would stretch the humidity edges to infinity and make the bins
        // useless.
        if (std::isfinite(v)) w_max = std::max(w_max, v);
    }
    // With no finite humidity at all, 20 g/kg stands in, so the edges still increase and the grid
    // comes out empty, reaching 23.
    if (w_max == -HUGE_VAL) w_max = 20.0;
    g.x_edges = detail::linspace(view_x.first, view_x.second, nx + 1);
    // Leaves 15 % above the wettest value, so that it falls inside the top row and not on its
    // edge, and reaches at least 10 g/kg: a maximum of 20 gives 23, a maximum of 5 gives 10 rather
    // than 5.75.
    g.y_edges = detail::linspace(0.0, std::max(1.15 * w_max, 10.0), ny + 1);
    const array_ops::Histogram2d h = array_ops::histogram2d(tdb, w_gkg, g.x_edges, g.y_edges);
    g.counts = h.counts;
    // Counts only what fell into a bin, so the percentages below add up to 100 over the grid even
    // when some inputs were left out.
    g.total = g.counts.sum();
    g.normalized = normalize;
    g.values = g.counts.cast<double>();
    // Only `values` is scaled; `counts` keeps the whole numbers. A cell with 40 of 8000 counted
    // hours becomes 0.5. With nothing counted the zeros stay as they are, which avoids 0 / 0.
    if (normalize && g.total > 0) g.values *= 100.0 / double(g.total);
    return g;
}

// Row i of each column belongs to input i. Relative humidity comes in and goes out in percent, but
// the formulas get the fraction r.
StateTableColumns compute_state_table(const array_ops::Values& tdb_in, const array_ops::Values& rh,
                                      const ChartPressure& pressure) {
    detail::require_parallel(tdb_in.size(), rh.size(), QStringLiteral("干球温度"), QStringLiteral("相对湿度"));
    const double p = chart_pressure_kpa(pressure);
    const Eigen::ArrayXd t = tdb_in;
    const Eigen::ArrayXd r = rh / 100.0;
    const Eigen::ArrayXd pw = ps::vapour_pressure_from_relative_humidity_kPa(t, r);
    const Eigen::ArrayXd W = ps::humidity_ratio_from_relative_humidity(t, p, r);
    StateTableColumns c;
    c.W_gkg = W * 1000.0;
    c.WBT = ps::solve_twb(t, p, u"RH", r);
    c.RH = rh;
    // Enthalpy and volume take W in kg/kg, not the g/kg column stored above; passing c.W_gkg would
    // be wrong by a factor of 1000.
    c.H = ps::enthalpy_from_humidity_ratio(t, W);
    // The dew point cannot lie above the dry-bulb temperature; close to 100 % humidity the
    // computed value could end up slightly higher, so it is capped at t.
    c.DPT = array_ops::nan_min(ps::dew_point_from_vapour_pressure_kPa(pw), t);
    c.Volume = ps::spec_volume_from_humidity_ratio(t, W, p);
    return c;
}

}  // namespace tavoline::psychro_chart
