/*
 * Turns control values and a weather file into a drawn psychrometric chart in two stages. The plan
 * stage does the data work: it picks the period's valid records and the reference pressure,
 * computes humidity ratios and fills the chart options, or returns nothing when no record is left.
 * The draw stage takes that plan and the extras, plots them, settles the layout and only then
 * places the labels. The plan's single pressure serves the weather points, the scenarios and the
 * skeleton lines, so that they share one set of coordinates. The status text and the cache key are
 * read from the finished plan.
 */
#include "tabs/psychro/psychro_figure.h"

#include "charts/point_labels.h"
#include "charts/psychro_chart.h"

#include "core/epw_fields.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"
#include "tabs/analysis_basis.h"
#include "tabs/psychro/psychro_marks.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace tavoline::psychro_figure {
namespace {

// Uses the one reference pressure for all records, not each record's own, because the chart's
// lines are drawn for one pressure. Percent goes in as a fraction and kg/kg comes out as g/kg: 25
// °C and 50 % at 101.325 kPa give about 0.0099, plotted as 9.9.
Eigen::ArrayXd humidity_at(const Eigen::ArrayXd& tdb, const Eigen::ArrayXd& rh, double p_kPa) {
    Eigen::ArrayXd w(tdb.size());
    for (Eigen::Index i = 0; i < tdb.size(); ++i) {
        w(i) = psychrometrics::humidity_ratio_from_relative_humidity(tdb(i), p_kPa, rh(i) / 100.0) * 1000.0;
    }
    return w;
}

// The colour-by choice: values for each period record, colour-bar label, map and ticks.
void colour_by(const EPWData& data, const PeriodWeather& period, psychro_data::ColourBy item, PsychroPlotOptions& o) {
    using psychro_data::ColourBy;
    // The values follow the order of source_indices, so value k colours the point at place k of
    // the period's arrays.
    const std::vector<Eigen::Index>& records = period.source_indices;
    const auto n = Eigen::Index(records.size());
    Eigen::ArrayXd values(n);
    // The column is cleaned at its full length and then picked by file record, since the period's
    // own arrays hold only temperature, humidity and pressure.
    const auto from_field = [&](const char16_t* field) {
        const Eigen::ArrayXd column = epw_io::clean_values(field, data.get(field));
        for (Eigen::Index k = 0; k < n; ++k) values(k) = column(records[std::size_t(k)]);
    };
    o.color_cmap = QStringLiteral("viridis");
    o.color_label = option_label(psychro_data::COLOUR_BY, item);
    if (item == ColourBy::month) {
        for (Eigen::Index k = 0; k < n; ++k) values(k) = double(data.month(records[std::size_t(k)]));
        // A cyclic map: December and January, neighbours in the year, get similar colours although
        // their numbers lie at opposite ends.
        o.color_cmap = QStringLiteral("twilight_shifted");
        o.color_ticks = std::vector<double>{1, 3, 6, 9, 12};
    } else if (item == ColourBy::hour) {
        // A state is observed at its stamp: EPW hour 14 at 14:00, hour 24 at midnight.
        for (Eigen::Index k = 0; k < n; ++k) values(k) = double(data.hour(records[std::size_t(k)]) % 24);
        o.color_label = QStringLiteral("时刻（小时）");
        o.color_cmap = QStringLiteral("twilight_shifted");
        // The remainder turns hour 24 into 0, so the largest value is 23 and the last tick stands
        // there rather than at 24.
        o.color_ticks = std::vector<double>{0, 6, 12, 18, 23};
    } else if (item == ColourBy::wind_speed) {
        from_field(u"wind_speed");
    } else if (item == ColourBy::radiation) {
        from_field(u"glob_horiz_rad");
    } else if (item == ColourBy::cloud) {
        from_field(u"opaq_sky_cover");
    } else {
        // The last branch stands for the dew point alone, as plan() does not call this function
        // for ColourBy::none.
        from_field(u"dewpoint");
    }
    o.color_var = std::move(values);
}

// Ring, dot and label take the z-orders 14, 15 and 16, which puts the air state above the
// scenarios (12 and 13) and the selection ring (11).
void draw_air_state(plot::Axes& ax, const ChartHighlight& h) {
    ring(ax, h.tdb, h.w_gkg, 250.0, plot::Color("#ff8a00"), 2.4, 14.0);
    plot::ScatterOptions dot;
    dot.s = 55.0;
    dot.color = plot::Color("#ff8a00");
    dot.edgecolor = plot::Color("white");
    dot.linewidth = 1.0;
    dot.zorder = 15.0;
    const std::vector<double> xs{h.tdb}, ys{h.w_gkg};
    ax.scatter(xs, ys, dot);
    plot::TextOptions t;
    t.font.size = 8.0;
    t.font.weight = plot::FontWeight::Bold;
    t.color = plot::Color("#9b5200");
    t.zorder = 16.0;
    t.bbox = plot::TextBox{plot::BoxStyle::Round, 0.25, plot::Color("white"), plot::Color("#ff8a00"), 1.0, 0.92};
    t.gid = QString::fromUtf16(point_labels::GID);
    ax.annotate(QStringLiteral("空气处理：%1").arg(h.name), QPointF(h.tdb, h.w_gkg), QPointF(8.0, 10.0), t);
}

void draw_scenarios(plot::Axes& ax, const std::vector<ScenarioMarker>& scenarios, double p_kPa) {
    std::vector<double> xs, ys;
    std::vector<plot::Color> colours;
    std::vector<std::pair<QPointF, std::pair<QString, QString>>> labels;
    for (const ScenarioMarker& point : scenarios) {
        const double w = psychrometrics::humidity_ratio_from_relative_humidity(point.tdb, p_kPa, point.rh / 100.0) * 1000.0;
        // A scenario without a finite humidity ratio is dropped before any list grows, which keeps
        // positions, colours and labels in step.
        if (!std::isfinite(w)) continue;
        const QString colour = psychro_marks::scenario_color(point.comfortable, point.pmv);
        xs.push_back(point.tdb);
        ys.push_back(w);
        // The same colour fills the diamond and edges its label, so that the two can be matched
        // when labels are moved apart.
        colours.emplace_back(colour);
        labels.push_back({{point.tdb, w},
                          {QStringLiteral("%1  PMV %2").arg(point.name, psychro_chart_interaction::signed_num(point.pmv, 2)),
                           colour}});
    }
    if (xs.empty()) return;
    plot::ScatterOptions options;
    options.s = 115.0;
    options.marker = plot::Marker::Diamond;
    options.colors = colours;
    options.edgecolor = plot::Color("#ffffff");
    options.linewidth = 1.5;
    options.zorder = 12.0;
    // draw() finds these markers again by this very text; if the two differed, the labels would be
    // placed without regard to the diamonds.
    options.gid = QStringLiteral("tavoline-indoor-scenario");
    ax.scatter(xs, ys, options);
    for (const auto& [xy, text] : labels) {
        plot::TextOptions t;
        t.font.size = 8.0;
        t.font.weight = plot::FontWeight::Bold;
        t.color = plot::Color("#243447");
        t.zorder = 13.0;
        t.bbox = plot::TextBox{plot::BoxStyle::Round, 0.25, plot::Color("white"), plot::Color(text.second), 1.0, 0.92};
        t.gid = QString::fromUtf16(point_labels::GID);  // placed with the other labels once laid out
        ax.annotate(text.first, xy, QPointF(7.0, 8.0), t);
    }
}

// The binary search needs analysis_highlight in ascending order; unsorted records could be missed.
bool highlighted(const PsychroChartExtras& extras, Eigen::Index record) {
    return std::binary_search(extras.analysis_highlight.begin(), extras.analysis_highlight.end(), record);
}

void draw_analysis_highlight(plot::Axes& ax, const PsychroFigurePlan& plan, const PsychroChartExtras& extras) {
    std::vector<double> hx, hy;
    for (std::size_t k = 0; k < plan.period.source_indices.size(); ++k) {
        // The highlight list holds file records, so the test takes the source index and not k.
        // Highlighted records outside the period, or left out as invalid, get no ring.
        if (!highlighted(extras, plan.period.source_indices[k])) continue;
        hx.push_back(plan.period.tdb(Eigen::Index(k)));
        // Takes the humidity ratio already in the plan, so each ring is centred on its weather
        // point.
        hy.push_back(plan.w_gkg(Eigen::Index(k)));
    }
    if (hx.empty()) return;
    plot::ScatterOptions rings;
    rings.s = 34.0;
    rings.color = plot::Color::none();
    rings.edgecolor = plot::Color(psychro_chart::C_SELECT);
    rings.linewidth = 0.85;
    rings.alpha = 0.88;
    rings.zorder = 8.0;
    ax.scatter(hx, hy, rings);
}

}  // namespace

// Draws an open circle: without a fill, the point it surrounds stays visible.
plot::Scatter* ring(plot::Axes& ax, double x, double y, double area, const plot::Color& edge, double width, double z) {
    plot::ScatterOptions o;
    o.s = area;
    o.color = plot::Color::none();
    o.edgecolor = edge;
    o.linewidth = width;
    o.zorder = z;
    const std::vector<double> xs{x}, ys{y};
    return ax.scatter(xs, ys, o);
}

// The z-order of 11 lies above the analysis rings (8) and below the scenario diamonds (12).
plot::Scatter* selection_ring(plot::Axes& ax, double tdb, double w_gkg) {
    return ring(ax, tdb, w_gkg, 170.0, plot::Color(psychro_chart::C_SELECT), 2.2, 11.0);
}

// Collects all that draw() needs from the data, so that drawing does not read the weather file
// again.
std::optional<PsychroFigurePlan> plan(const EPWData& data, const PsychroControlValues& c,
                                      const PsychroChartExtras& extras) {
    PsychroFigurePlan out;
    out.period = psychro_data::weather_for_period(data, psychro_data::get_mask(data, c.period));
    // Leaves before the view and the marker size are worked out, so those steps can count on at
    // least one record.
    if (out.period.empty()) return std::nullopt;
    const PeriodWeather& period = out.period;
    out.period_label = psychro_data::period_text(c.period);
    out.pressure = psychro_data::reference_pressure(data, c.pressure_mode, c.custom_pressure_kpa);
    const double p = out.pressure.kPa;

    PsychroPlotOptions& o = out.options;
    // A file without a location still gets a title, with an empty city between the dashes.
    o.title = QStringLiteral("焓湿图 — %1 — %2").arg(data.location ? data.location->city : QString(), out.period_label);
    o.rh = period.rh;
    // The wrapped number is in kPa, whereas the period's own pressure array is in Pa.
    o.pressure_pa = ChosenPressureKPa{p};
    o.fit_range = c.fit;
    o.scatter_color = c.point_color;
    o.point_size_mode = psychro_data::point_size_mode(c.point_size);
    o.skeleton = {psychro_data::skeleton_layers(c.rh_lines, c.enthalpy_lines, c.wetbulb_lines, c.volume_lines),
                  c.line_labels};
    o.show_legend = c.legend;
    // The marks are worked out with the same pressure as the weather points, so a marked record
    // and its point coincide.
    o.marked_points = psychro_marks::marked_points_for_plot(extras.marks, period.source_indices, period.tdb, period.rh, p);
    if (c.frequency) {
        o.mode = ChartMode::Frequency;
        o.frequency_normalize = c.frequency_share;
        o.frequency_precision = psychro_data::frequency_precision(c.frequency_bins);
    }
    o.show_ashrae = c.ashrae;
    if (c.givoni) {
        o.show_givoni = true;
        o.givoni_keys = extras.strategy_keys;
    }
    // Colouring by a quantity belongs to single points; in frequency mode the choice is ignored
    // and no colour values are set.
    if (!c.frequency && c.color_by != psychro_data::ColourBy::none) colour_by(data, period, c.color_by, o);

    out.show_scenarios = c.scenarios;
    out.w_gkg = humidity_at(period.tdb, period.rh, p);
    // The view is computed from the temperatures and options that draw() later hands to the chart,
    // and the hours beyond it are counted here for the status text.
    const plot::View view = psychro_chart::compute_view(period.tdb, array_ops::Values(period.rh), o.pressure_pa, o.fit_range);
    out.outside_view = psychro_chart::count_outside(view, period.tdb, out.w_gkg);
    out.marker_area = psychro_chart::weather_point_style(std::int64_t(period.source_indices.size()), o.point_size_mode).size;
    // Counts only highlighted records that the period also holds: of 500 in the list, 120 within
    // the period give 120.
    out.highlighted = std::count_if(period.source_indices.begin(), period.source_indices.end(),
                                    [&](Eigen::Index r) { return highlighted(extras, r); });
    return out;
}

PsychroFigure draw(plot::Figure& fig, const PsychroFigurePlan& plan, const PsychroChartExtras& extras) {
    // Line labels are spaced and turned in the pixels of the axes as first placed: starting
    // from the layout an earlier chart left would make the figure depend on its history.
    fig.set_subplot_params({});
    plot::Axes* ax = fig.add_subplot(1, 1, 1);
    // AfterLayout leaves the skeleton to a later step, which is the redraw_skeleton call at the
    // end of this function; it has to come after tight_layout.
    PsychroFigure out{ax, psychro_chart::plot_psychro(fig, *ax, plan.period.tdb, plan.options,
                                                      psychro_chart::SkeletonTiming::AfterLayout)};
    if (extras.air_state) draw_air_state(*ax, *extras.air_state);
    if (plan.show_scenarios) draw_scenarios(*ax, extras.scenarios, plan.pressure.kPa);
    draw_analysis_highlight(*ax, plan, extras);
    fig.tight_layout(1.2);
    // The layout (and a colour bar) resizes the axes: the labels are placed in the final pixels,
    // the points' labels and the overlay names first, the line labels clear of them, so that
    // none ends outside the axes or on another.
    std::vector<QPointF> points;
    // Gathers the positions the labels have to respect: marked points, then the air state, then
    // the scenarios.
    for (const MarkedPoint& m : plan.options.marked_points) points.emplace_back(m.tdb_C, m.W_gkg);
    if (extras.air_state) points.emplace_back(extras.air_state->tdb, extras.air_state->w_gkg);
    // Scenarios are read back from the drawn markers and not from the extras, so those dropped for
    // a non-finite value, or switched off altogether, add no position.
    for (const plot::Artist* a : ax->artists()) {
        const auto* s = dynamic_cast<const plot::Scatter*>(a);
        // The cast gives null for artists that are not scatters, and the gid singles out the
        // scenario diamonds among the rest.
        if (s == nullptr || s->gid() != u"tavoline-indoor-scenario") continue;
        for (std::size_t i = 0; i < s->xdata().size(); ++i) points.emplace_back(s->xdata()[i], s->ydata()[i]);
    }
    psychro_chart::place_overlay_labels(*ax, out.chart.zone_names, points);
    psychro_chart::redraw_skeleton(*ax, plan.pressure.kPa, out.chart.skeleton);
    return out;
}

// Gives equal bytes for scatter plans that agree in pressure, skeleton layers and line labels; a
// new period or point colour alone leaves the key unchanged. Frequency mode has no key.
std::optional<QByteArray> under_points_key(const PsychroFigurePlan& plan) {
    const PsychroPlotOptions& o = plan.options;
    if (o.mode != ChartMode::Scatter) return std::nullopt;
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    // The pressure is written as a binary number, not as text: 101.325 and 101.3251 give different
    // keys although both are shown as 101.325.
    out << plan.pressure.kPa << o.skeleton.layers << o.skeleton.labels;
    return key;
}

QString data_status_text(const PsychroFigurePlan& plan, const PsychroControlValues& c, const PsychroChartExtras& extras) {
    // Hours drawn nowhere are said, never folded into the excluded (invalid) ones.
    const QString outside = plan.outside_view > 0
                                ? QStringLiteral("  |  视图外 %1").arg(text_format::qgrouped(plan.outside_view))
                                : QString();
    // Places %3 and %4 touch because the out-of-view part brings its own separator; when it is
    // empty, no gap or stray bar remains.
    QString text = QStringLiteral(" %1  |  有效小时 %2  |  排除 %3%4  |  参考压力 %5 kPa  |  点尺寸 %6 / %7 pt²")
                       .arg(plan.period_label, text_format::qgrouped(std::int64_t(plan.period.source_indices.size())),
                            text_format::qgrouped(plan.period.omitted), outside,
                            text_format::qfixed(plan.pressure.kPa, 3),
                            option_label(psychro_data::POINT_SIZES, c.point_size),
                            text_format::qfixed(plan.marker_area, 0));
    // The highlight part is left out when none of the highlighted records lies in the period, even
    // if the list itself is not empty.
    if (plan.highlighted > 0) {
        text += QStringLiteral("  |  分析高亮：%1（%2小时）")
                    .arg(extras.analysis_highlight_label, text_format::qgrouped(plan.highlighted));
    }
    return text;
}

}  // namespace tavoline::psychro_figure
