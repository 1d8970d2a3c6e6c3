/*
 * Draws one time-series chart per request into a figure. draw() clears the figure, picks a painter
 * by mode and returns the hover code and numbers that the painter produced; the modes that
 * summarise filtered data go through plot_mode() and are styled afterwards. The painters that read
 * the full view keep one value per record and apply the mask by record index, so values, mask and
 * view must stay in the same order. The hourly and threshold charts share one series builder,
 * which lays the records on a single axis year.
 */
#include "charts/timeseries_charts.h"

#include "charts/calendar_axis.h"
#include "charts/plot_timeseries.h"
#include "charts/timeseries_chart_parts.h"
#include "core/epw_fields.h"
#include "core/errors.h"
#include "core/stats.h"
#include "core/text_format.h"
#include "core/time_model.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <numeric>

namespace tavoline::timeseries_charts {

using detail::MAIN_COLOR;
namespace tf = text_format;

namespace detail {

// Places the note first, then measures it and sets the bottom margin from that measurement, so the
// margin follows the number of wrapped lines.
void explain(plot::Figure& figure, plot::Axes& axes, const QString& text) {
    const QStringList lines = wrap_text(text, 46);
    plot::TextOptions o;
    o.font.size = 8.5;
    o.color = "#445";
    o.ha = plot::HAlign::Center;
    o.va = plot::VAlign::Top;
    o.bbox = plot::TextBox{.style = plot::BoxStyle::Round, .pad = 0.35, .facecolor = "#f4f6fa",
                           .edgecolor = "#c8d0dd", .alpha = 0.9};
    // Hung in points below the tick labels and the axis title, which keep their size in
    // points: a fraction of the axes would reach into them on a low canvas.
    const double axes_bottom = figure.axes_rect_px(axes).bottom();
    // Pixel y grows downwards here, so this is how far the tick labels and axis title reach below
    // the axes; it is zero when nothing hangs there.
    const double decorations_px = std::max(0.0, figure.decorations_px(axes).bottom() - axes_bottom);
    // The box padding is a multiple of the font size and lies outside the text, so it is added to
    // leave 4 pt between the decorations and the box edge: 4 + 0.35 × 8.5 = 6.975 pt.
    const double gap_pt = 4.0 + o.bbox->pad * o.font.size;
    // The offset is in points and negative is down. Decorations of 20 px at 144 dpi are 10 pt, so
    // the note starts 16.975 pt below the axes.
    o.offset = QPointF(0.0, -(decorations_px * 72.0 / figure.dpi() + gap_pt));
    const plot::Text* note = axes.text(0.5, 0.0, lines.join(u'\n'), o, plot::Coords::Axes);
    // The bottom margin holds the decorations and the note, measured on the figure as it is.
    const QRectF extent = figure.text_extent_px(*note, &axes);
    // A null extent means that there is nothing to measure, and the margin then falls to its lower
    // bound.
    const double note_px = extent.isNull() ? 0.0 : extent.bottom() - axes_bottom;
    const double height = figure.pixel_size().height();
    // A figure without height would divide by zero, so its margins stay as they are. Otherwise the
    // margin is a fraction of the figure height: 150 px needed on a 500 px figure gives 0.3. The
    // upper bound of 0.6 keeps a long note from taking the whole height from the axes.
    if (height > 0.0)
        figure.subplots_adjust(std::nullopt, std::clamp((note_px + figure.px(4.0)) / height, 0.12, 0.6), std::nullopt,
                               std::nullopt);
}

void style_ax(plot::Figure& figure, plot::Axes& axes, bool zero_left, bool tight) {
    if (zero_left) {
        axes.set_xmargin(0.0);
        // The upper limit is read back once the margin is zero; only the lower limit is forced.
        axes.set_xlim(0.0, axes.xlim().second);
    }
    axes.spine(plot::Side::Top).visible = false;
    axes.spine(plot::Side::Right).visible = false;
    // The layout depends on titles and labels, so call this after they have been set.
    if (tight) {
        try {
            figure.tight_layout();
        } catch (const std::exception&) {
            // A layout that cannot fit keeps the figure's margins.
        }
    }
}

void centred_text(plot::Axes& axes, const QString& text, double size) {
    plot::TextOptions o;
    o.font.size = size;
    o.ha = plot::HAlign::Center;
    o.va = plot::VAlign::Center;
    axes.text(0.5, 0.5, text, o, plot::Coords::Axes);
}

void light_grid(plot::Axes& axes) { axes.grid(true, {.linewidth = 0.3, .alpha = 0.3}); }

// The result has one entry per record of the view, missing ones included. Callers index it
// together with the mask and the view's month and hour columns, so nothing may be dropped here.
std::vector<double> values(const EPWData& view, const QString& field) {
    const Eigen::ArrayXd v = epw_io::clean_values(field, view.get(field));
    return {v.begin(), v.end()};
}

// Positions are lost in the result, so it suits distributions but not anything drawn against time.
// The mask is read by position and must be as long as the values.
std::vector<double> selected_finite(const std::vector<double>& values, const std::optional<BoolMask>& mask) {
    std::vector<double> out;
    out.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (selected(mask, i) && std::isfinite(values[i])) out.push_back(values[i]);
    return out;
}

QString chart_title(const QString& head, const QString& label, const QString& period) {
    // The three-argument arg() substitutes in one pass, so a "%1" inside a label or period stays
    // as text and is not replaced by a later argument.
    return QStringLiteral("%1 — %2（%3）").arg(head, label, period);
}

}  // namespace detail

using namespace detail;

namespace {

using calendar_axis::set_month_axis;

// A cell's mean in whole units; a small negative mean reads "0", not "-0".
QString whole_units(double value) {
    QString text = tf::qfixed(value, 0);
    // For example, -0.3 is formatted as "-0" and rewritten, while -0.6 becomes "-1" and stays.
    if (text == u"-0") text = QStringLiteral("0");
    return text;
}

// Sets limits, ticks and title of the time axis for the selection and returns the hover code that
// fits. The year must be the one the series was laid on, because the limits are absolute day
// numbers and another year would put the curve outside them.
HoverCode apply_time_axis(plot::Axes& axes, const Granularity& g, int year) {
    using Kind = Granularity::Kind;
    // A selection may name 29 February while the file's calendar year has no such day.
    const int month_days = g.month >= 1 && g.month <= 12 ? QDate(year, g.month, 1).daysInMonth() : 31;
    // With the axis year 2001, a selection of 29 February ends on 28 February; without this the
    // dates built below would be invalid.
    const int first_day = std::min(g.first_day, month_days), last_day = std::min(g.last_day, month_days);
    if (g.kind == Kind::day) {
        const double x0 = calendar_axis::day_number(year, g.month, first_day);
        std::vector<double> ticks;
        QStringList labels;
        // There are 25 ticks: records stand at the end of their hour, so the last one of the day
        // falls on the tick for 24.
        for (int h = 0; h <= 24; ++h) {
            ticks.push_back(x0 + h / 24.0);
            labels << QString::number(h);
        }
        axes.set_xlim(x0, x0 + 1.0);
        axes.set_xticks(ticks, labels);
        axes.set_xlabel(QStringLiteral("时间（时）"));
        return HoverCode::ts_hour;
    }
    if (g.kind == Kind::month) {
        const QDate first(year, g.month, first_day);
        std::vector<double> ticks;
        QStringList labels;
        // The ticks run one day past the selection, because the last record of the last day stands
        // at the following midnight. Days 1 to 3 give ticks 1, 2, 3 and 4; a month selected to its
        // end closes with a tick that reads 1.
        for (QDate d = first; d <= QDate(year, g.month, last_day).addDays(1); d = d.addDays(1)) {
            ticks.push_back(calendar_axis::day_number(d.year(), d.month(), d.day()));
            labels << QString::number(d.day());
        }
        // front() and back() need at least one tick, so the selection must run forwards in time.
        axes.set_xlim(ticks.front(), ticks.back());
        axes.set_xticks(ticks, labels);
        axes.tick_params({.axis = plot::AxisSel::X, .labelsize = 7.0});
        axes.set_xlabel(QStringLiteral("日期（日）"));
        return HoverCode::ts_day;
    }
    // The remaining kinds share the month axis; only a selection of months passes a list, the
    // others pass an empty one.
    set_month_axis(axes, g.kind == Kind::months ? g.months : std::vector<int>{}, year);
    axes.set_xlabel(QStringLiteral("月份"));
    return HoverCode::ts_full;
}

// The variable inside the selection, NaN elsewhere, so that unselected hours are gaps. Every
// record stands at its month, day and hour on the one axis year, so the years of a file of
// several years lie over each other; each year is one segment, drawn in its own colour.
struct HourlySeries {
    struct Year {
        std::size_t begin = 0, end = 0;  // records [begin, end)
        QString label;                   // "2016年"
    };
    std::vector<double> x, y;
    std::vector<Year> years;
    int year = 2001;
};

// Builds x and y for all records of the view, selected or not, so that an index into either is
// also a record index. annual_stat_of() and the marks of the extremes rely on that.
HourlySeries hourly_series(const ChartRequest& r, const std::vector<double>& values) {
    HourlySeries s;
    const TimeColumns t = r.view->time_columns();
    const std::vector<LocalTimestamp> buckets = time_model::datetime_index(t, QStringLiteral("bucket"));
    const IntColumn cycles = time_model::year_cycles(t);
    s.year = time_model::canonical_year(t);
    s.x.reserve(buckets.size());
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        // Only month and day come from the record; the year is replaced by the axis year, which
        // makes several years overlap.
        const QDate on_axis(s.year, buckets[i].date.month(), buckets[i].date.day());
        // Hour-ending: the record stands at the end of its bucket.
        s.x.push_back(plot::date_to_num(QDateTime(on_axis, QTime(buckets[i].hour, 0), Qt::UTC).addSecs(3600)));
        // Bucket 0 of 1 January stands at 01:00, and bucket 23 of 31 December at 00:00 on 1
        // January of the next year.
        const auto at = Eigen::Index(i);
        // A new segment starts where the cycle number changes, not where the year column does. The
        // first record always opens one, which also keeps the look at the previous record in range
        // and back() below valid.
        if (i == 0 || cycles[at] != cycles[at - 1])
            s.years.push_back({i, i, QString::number(r.view->year[at]) + u'年'});
        // The end moves with each record, so the segments join without gaps and together cover the
        // whole series.
        s.years.back().end = i + 1;
    }
    // Unselected values are blanked instead of removed; removal would join the hours on both sides
    // of a gap with a line and break the shared indexing.
    s.y = values;
    for (std::size_t i = 0; i < s.y.size(); ++i)
        if (!selected(r.mask, i)) s.y[i] = plot::kNaN;
    return s;
}

// One colour a year, the page's main colour first; none of them the extremes' red or green.
plot::Color year_color(std::size_t k) {
    static constexpr std::array<const char*, 12> COLORS = {MAIN_COLOR, "#ff7f0e", "#9467bd", "#8c564b",
                                                           "#e377c2", "#7f7f7f", "#bcbd22", "#17becf",
                                                           "#1a4f9c", "#b35900", "#5b3f87", "#0e6f7a"};
    // The palette repeats: the thirteenth year, k = 12, gets the main colour again.
    return COLORS[k % COLORS.size()];
}

// The series as one line, or a line a year told apart by colour and legend label.
void plot_years(plot::Axes& ax, const HourlySeries& s, plot::LineOptions line) {
    if (s.years.size() <= 1) {
        ax.plot(s.x, s.y, line);
        return;
    }
    for (std::size_t k = 0; k < s.years.size(); ++k) {
        const HourlySeries::Year& y = s.years[k];
        line.color = year_color(k);
        line.label = y.label;
        // Each year is a separate line, since a single one would run back from the end of December
        // to January at every change of year.
        ax.plot(std::span(s.x).subspan(y.begin, y.end - y.begin), std::span(s.y).subspan(y.begin, y.end - y.begin),
                line);
    }
}

plot::TextBox round_box(double pad, plot::Color face, plot::Color edge, double alpha) {
    return {.style = plot::BoxStyle::Round, .pad = pad, .facecolor = std::move(face), .edgecolor = std::move(edge),
            .alpha = alpha};
}

// Expects the series with unselected hours already set to NaN, so skipping non-finite values
// applies the selection as well. With no finite value the hours stay 0 and the times keep the "not
// available" text, which callers test through hours.
AnnualStat annual_stat_of(const ChartRequest& r, const std::vector<double>& y) {
    AnnualStat st;
    st.variable = r.field;
    st.period = r.period_text;
    st.time_max = st.time_min = QString::fromUtf16(tf::NOT_AVAILABLE);
    double sum = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (!std::isfinite(y[i])) continue;
        // The first finite value sets both extremes, whatever the defaults are. The comparisons
        // are strict, so of equal extremes the earliest record is kept.
        if (st.hours == 0 || y[i] > st.max) st.max = y[i], st.i_max = Eigen::Index(i);
        if (st.hours == 0 || y[i] < st.min) st.min = y[i], st.i_min = Eigen::Index(i);
        sum += y[i];
        ++st.hours;
    }
    if (st.hours > 0) {
        st.mean = sum / st.hours;
        // The year is added to the times only when the file spans several, where month, day and
        // hour alone would not tell the records apart.
        const bool with_year = time_model::spans_years(r.view->time_columns());
        st.time_max = epw_io::record_time_text(*r.view, st.i_max, r.field, false, with_year);
        st.time_min = epw_io::record_time_text(*r.view, st.i_min, r.field, false, with_year);
    }
    return st;
}

// The statistics come from the same blanked series as the curve, so the marks, the text box and
// the returned annual_stat agree with what is drawn.
ChartOutcome draw_raw_hourly(plot::Figure& fig, const ChartRequest& r) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    const HourlySeries s = hourly_series(r, values(*r.view, r.field));
    plot_years(ax, s, {.color = MAIN_COLOR, .linewidth = 0.7, .alpha = 0.9, .zorder = 2.5});
    if (s.years.size() > 1) ax.legend({.loc = plot::Loc::UpperRight, .ncol = s.years.size() > 4 ? 4 : 1, .fontsize = 7});
    const AnnualStat st = annual_stat_of(r, s.y);
    if (r.mark_extremes && st.hours > 0) {
        // The range is searched for instead of taken from the first and last record, because with
        // several years laid over each other x does not rise through the whole series. It covers
        // unselected hours too, as x is never blanked.
        const auto [lo, hi] = std::minmax_element(s.x.begin(), s.x.end());
        const std::pair<double, double> x_range{*lo, *hi};
        // The index is a record index from the statistics. The sign of dy decides the side:
        // positive puts the label above the point and anchors its bottom, negative puts it below
        // and anchors its top.
        const auto mark = [&](Eigen::Index i, plot::Marker marker, const char* color, const QString& text, double dy) {
            const double xi = s.x[std::size_t(i)], yi = s.y[std::size_t(i)];
            ax.scatter(std::span(&xi, 1), std::span(&yi, 1),
                       {.s = 55, .marker = marker, .color = color, .edgecolor = "white", .linewidth = 0.8, .zorder = 4});
            plot::TextOptions t;
            t.font = {.size = 8, .weight = plot::FontWeight::Bold};
            t.color = color;
            // Near either end of the year the label leans inwards instead of crossing the spine.
            const double at = (xi - x_range.first) / std::max(x_range.second - x_range.first, 1e-9);
            // A point at 0.02 of the range gets text that runs to the right, one at 0.97 text that
            // runs to the left. The floor of 1e-9 above avoids a division by zero when all x are
            // equal.
            t.ha = at < 0.05 ? plot::HAlign::Left : at > 0.95 ? plot::HAlign::Right : plot::HAlign::Center;
            t.va = dy > 0 ? plot::VAlign::Bottom : plot::VAlign::Top;
            ax.annotate(text, QPointF(xi, yi), QPointF(0, dy), t);
        };
        mark(st.i_max, plot::Marker::TriangleUp, "#d62728", QStringLiteral("最大 %1").arg(tf::qfixed(st.max, 1)), 8);
        mark(st.i_min, plot::Marker::TriangleDown, "#2ca02c", QStringLiteral("最小 %1").arg(tf::qfixed(st.min, 1)), -13);
        // Headroom so that the labels stay inside the axes, clear of the tick labels.
        ax.set_ymargin(0.12);
    }
    ax.set_title(chart_title(mode_label(ChartMode::hourly), r.label, r.period_text));
    ax.set_ylabel(r.label);
    light_grid(ax);
    ChartOutcome out;
    // The axis gets the year that the series chose, so that limits and points match.
    out.xfmt = apply_time_axis(ax, r.granularity, s.year);
    ax.spine(plot::Side::Top).visible = false;
    ax.spine(plot::Side::Right).visible = false;
    const QString gap = QStringLiteral("　　");
    const QString box = st.hours > 0 ? QStringLiteral("最大 %1（%2）").arg(tf::qfixed(st.max, 2), st.time_max) + gap +
                                           QStringLiteral("最小 %1（%2）").arg(tf::qfixed(st.min, 2), st.time_min) + gap +
                                           QStringLiteral("平均 %1").arg(tf::qfixed(st.mean, 2)) + gap +
                                           QStringLiteral("共 %1 小时").arg(st.hours)
                                     : QStringLiteral("所选时段无数据，请重新选择时间范围");
    plot::TextOptions t;
    t.font.size = 9;
    t.ha = plot::HAlign::Center;
    t.va = plot::VAlign::Top;
    t.bbox = round_box(0.4, "#eef4ff", MAIN_COLOR, 0.9);
    // The box hangs below the axes. With the margins set next, the axes take 0.72 of the figure
    // height, so -0.13 lies about 0.094 of the figure below them, inside the bottom margin of 0.2.
    ax.text(0.5, -0.13, box, t, plot::Coords::Axes);
    fig.subplots_adjust(0.07, 0.2, 0.98, 0.92);
    out.annual_stat = st;
    return out;
}

// Marks the hours that meet the condition over the hourly curve and reports their number and
// share.
ChartOutcome draw_threshold_test(plot::Figure& fig, const ChartRequest& r) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    const HourlySeries s = hourly_series(r, values(*r.view, r.field));
    ThresholdResult res{threshold_text(r.thr_cond, r.thr_lo, r.thr_hi), 0, 0.0};
    std::vector<double> mx, my;
    std::int64_t base = 0;
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        if (!std::isfinite(s.y[i])) continue;
        // The base counts finite selected hours only, so missing data does not lower the share.
        ++base;
        if (threshold_matches(r.thr_cond, r.thr_lo, r.thr_hi, s.y[i])) mx.push_back(s.x[i]), my.push_back(s.y[i]);
    }
    res.hours = std::int64_t(mx.size());
    // 876 matching hours out of 8760 give 10 %. The floor of 1 makes an empty selection read 0 %
    // instead of dividing by zero.
    res.share = 100.0 * double(res.hours) / double(std::max<std::int64_t>(base, 1));
    const plot::LineOptions limit{.color = "#d62728", .linewidth = 1.2, .linestyle = plot::LineStyle::Dashed, .alpha = 0.8};
    // Only the first limit carries a label, so a condition with two limits still has a single
    // legend entry.
    plot::LineOptions first = limit;
    first.label = QStringLiteral("阈值 %1").arg(res.condition);
    ax.axhline(r.thr_lo, first);
    if (r.thr_cond == ThresholdCondition::between) ax.axhline(r.thr_hi, limit);
    plot_years(ax, s, {.color = MAIN_COLOR, .linewidth = 0.6, .alpha = 0.65, .label = QStringLiteral("逐时值")});
    // The points are drawn above the curve. Without a match the call is left out, and with it the
    // legend entry.
    if (!mx.empty())
        ax.scatter(mx, my, {.s = 9, .color = "#d62728", .edgecolor = plot::Color::none(), .zorder = 3,
                            .label = QStringLiteral("满足条件（%1 h）").arg(res.hours)});
    ax.set_title(
        chart_title(mode_label(ChartMode::threshold_test), r.label + QStringLiteral("  ") + res.condition, r.period_text));
    ax.set_ylabel(r.label);
    light_grid(ax);
    ax.legend({.loc = plot::Loc::UpperRight, .fontsize = 8});
    plot::TextOptions t;
    t.font.size = 9;
    t.va = plot::VAlign::Bottom;
    t.bbox = round_box(0.4, "#fff8e1", "#e0a800", 0.95);
    // Where the curve and the legend are not: a fixed corner covers the extremes of some year.
    t.loc = plot::Loc::Best;
    ax.text(0.0, 0.0,
            QStringLiteral("满足条件: %1 h（占所选时段 %2%，共 %3 h）").arg(res.hours).arg(tf::qfixed(res.share, 1)).arg(base),
            t, plot::Coords::Axes);
    ChartOutcome out;
    out.xfmt = apply_time_axis(ax, r.granularity, s.year);
    fig.subplots_adjust(0.07, 0.14, 0.98, 0.92);
    out.thr_result = res;
    return out;
}

// Counts the selected hours in intervals of equal width and shows them as bars with a table beside
// them.
ChartOutcome draw_range_test(plot::Figure& fig, const ChartRequest& r) {
    ChartOutcome out;
    // The rows exist from the start, so the early returns below hand back an empty list and not an
    // absent one.
    out.range_rows.emplace();
    const std::vector<double> v = selected_finite(values(*r.view, r.field), r.mask);
    if (v.empty()) {
        plot::Axes& ax = *fig.add_subplot(1, 1, 1);
        centred_text(ax, QStringLiteral("所选时段无数据"));
        ax.set_axis_off();
        return out;
    }
    double lo = r.rng_lo, hi = r.rng_hi;
    // Written as a negation so that a NaN limit also falls back to the range of the data, as do
    // equal or reversed limits.
    if (!(hi > lo)) {
        const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
        lo = *mn, hi = *mx;
    }
    // The floor keeps the division and range_edges() away from a zero or negative step.
    const double step = std::max(r.rng_step, 0.1);
    // Checked before the edges are built, so that a small step over a wide range does not allocate
    // and draw a huge number of bars. A range of 100 at the smallest step would be 1000 intervals.
    if ((hi - lo) / step > MAX_RANGE_INTERVALS) {
        plot::Axes& ax = *fig.add_subplot(1, 1, 1);
        centred_text(ax, QStringLiteral("区间数过多，请增大步长"));
        ax.set_axis_off();
        return out;
    }
    const std::vector<double> edges = range_edges(lo, hi, step);
    // range_edges() returns at least two edges, so there is at least one interval.
    std::vector<std::int64_t> counts(edges.size() - 1, 0);
    for (double x : v) {
        // Values beyond the edges are left out, also from the total, so the shares are of the
        // hours counted and not of all selected hours.
        if (x < edges.front() || x > edges.back()) continue;
        auto k = std::size_t(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin());
        // Intervals include their lower edge, and the last one its upper edge too. With edges 0, 2
        // and 4, the value 2 gives k = 2 and goes to the second interval; 4 gives k = 3, which
        // min() brings back to 2, the same interval.
        counts[std::min(k, counts.size()) - 1] += 1;
    }
    const std::int64_t total = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    const auto share = [&](std::int64_t c) { return 100.0 * double(c) / double(std::max<std::int64_t>(total, 1)); };

    fig.subplots_adjust(0.07, 0.12, 0.985, 0.9, 0.06);
    plot::Axes& ax = *fig.add_subplot({.nrows = 1, .ncols = 2, .row = 0, .col = 0, .width_ratios = {2.1, 1.0}});
    plot::Axes& tab = *fig.add_subplot({.nrows = 1, .ncols = 2, .row = 0, .col = 1, .width_ratios = {2.1, 1.0}});
    std::vector<double> pos(counts.size()), heights(counts.size());
    QStringList ticks;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        pos[k] = double(k);
        heights[k] = double(counts[k]);
        // Bars stand at 0, 1, 2 and so on, and are labelled with the middle of their interval: 2
        // to 4 reads 3.
        ticks << tf::q(tf::format_g((edges[k] + edges[k + 1]) / 2));
    }
    ax.bar(pos, heights, {.width = 0.92, .color = MAIN_COLOR, .edgecolor = "white", .linewidth = 0.4, .alpha = 0.85});
    ax.set_xticks(pos, ticks);
    ax.tick_params({.axis = plot::AxisSel::X, .labelsize = 7.0, .labelrotation = 90.0});
    ax.set_ylabel(QStringLiteral("小时数 (h)"));
    ax.set_xlabel(QStringLiteral("%1 区间（步长 %2）").arg(short_name(r.label), tf::q(tf::format_g(step))));
    ax.set_title(chart_title(QStringLiteral("范围检测（区间-小时分布）"), r.label, r.period_text));
    ax.grid(true, {.axis = plot::AxisSel::Y, .linewidth = 0.3, .alpha = 0.3});
    ax.set_xmargin(0.0);
    ax.spine(plot::Side::Top).visible = false;
    ax.spine(plot::Side::Right).visible = false;
    plot::TextOptions ct;
    ct.font.size = 6;
    ct.color = "#334";
    ct.ha = plot::HAlign::Center;
    ct.va = plot::VAlign::Bottom;
    std::vector<QStringList> cells;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // Empty intervals keep their place on the axis but get neither a number nor a table row.
        if (counts[k] == 0) continue;
        ax.text(pos[k], heights[k], QString::number(counts[k]), ct);
        // The limit applies to the table and the returned rows together, which keeps them
        // identical; bars past it are still drawn and numbered.
        if (out.range_rows->size() < RANGE_TABLE_ROWS) {
            out.range_rows->push_back({edges[k], edges[k + 1], counts[k], share(counts[k])});
            cells.push_back({tf::q(tf::format_g(edges[k])) + u'~' + tf::q(tf::format_g(edges[k + 1])),
                             QString::number(counts[k]), tf::qfixed(share(counts[k]), 1)});
        }
    }
    tab.set_axis_off();
    tab.set_title(QStringLiteral("区间统计表"), {.font = {.size = 10}});
    tab.table({.cells = cells, .col_labels = {QStringLiteral("区间"), QStringLiteral("小时"), QStringLiteral("占比%")},
               .loc = plot::Loc::Center, .fontsize = 7.5, .row_scale = 1.15, .cell_align = plot::HAlign::Center});
    return out;
}

// Draws twelve monthly curves over the hours of the day and their mean as a thick black line.
ChartOutcome draw_hourly_profile(plot::Axes& ax, const ChartRequest& r) {
    static const char* const colors[12] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                                           "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#aec7e8", "#ffbb78"};
    const Eigen::ArrayXXd p = stats::hourly_profile_by_month(*r.filtered, r.field);
    std::vector<double> x(24), annual(24);
    std::iota(x.begin(), x.end(), 0.0);
    for (int m = 0; m < 12; ++m) {
        std::vector<double> y(p.row(m).begin(), p.row(m).end());
        // A month outside the selection is an empty curve that the legend leaves out.
        const bool drawn = p.row(m).isFinite().any();
        ax.plot(x, y, {.color = colors[m], .linewidth = 1.2, .marker = plot::Marker::Circle, .markersize = 2,
                       .alpha = 0.8, .label = drawn ? tf::month_label(m + 1) : QString()});
    }
    for (int h = 0; h < 24; ++h) {
        double sum = 0;
        int n = 0;
        for (int m = 0; m < 12; ++m)
            if (std::isfinite(p(m, h))) sum += p(m, h), ++n;
        // The mean of the monthly means, so each month with data weighs the same however many days
        // it has: months at 10 and 20 give 15. An hour without data in any month stays a gap.
        annual[std::size_t(h)] = n ? sum / n : plot::kNaN;
    }
    ax.plot(x, annual, {.color = "black", .linewidth = 2.5, .marker = plot::Marker::Circle, .markersize = 4,
                        .label = QStringLiteral("年平均")});
    ax.set_xlabel(QStringLiteral("小时区间起点"));
    ax.set_ylabel(r.label);
    ax.set_title(chart_title(QStringLiteral("逐时剖面（12月+年均）"), r.label, r.period_text));
    QStringList labels;
    for (int h = 0; h < 24; ++h) labels << QStringLiteral("%1").arg(h, 2, 10, QChar(u'0'));
    ax.set_xticks(x, labels);
    ax.tick_params({.axis = plot::AxisSel::X, .labelsize = 7.0});
    light_grid(ax);
    ax.legend({.loc = plot::Loc::UpperLeft, .ncol = 3, .fontsize = 7});
    return hover_only(HoverCode::hour);
}

// Draws the modes that work on the filtered data. That pointer may be null, so it is tested before
// anything reads it; null or empty data gives a message and a default outcome.
ChartOutcome plot_mode(plot::Figure& fig, plot::Axes& ax, const ChartRequest& r) {
    if (!r.filtered || r.filtered->n_rows == 0) {
        centred_text(ax, QStringLiteral("所选日期与每日时段没有交集"));
        ax.set_title(QStringLiteral("%1（%2）").arg(r.label, r.period_text));
        return {};
    }
    if (r.mode == ChartMode::hourly_profile) return draw_hourly_profile(ax, r);
    struct Kind {
        ChartMode mode;
        plot_timeseries::SummaryMode summary;
        const char16_t* head;
        HoverCode code;
    };
    using plot_timeseries::SummaryMode;
    // Each row ties a mode to its summary, title and hover code. A mode without a row falls
    // through to the empty outcome at the end.
    static constexpr Kind kinds[] = {{ChartMode::monthly, SummaryMode::monthly, u"逐月统计", HoverCode::month},
                                     {ChartMode::weekly, SummaryMode::weekly, u"逐周统计", HoverCode::week},
                                     {ChartMode::daily, SummaryMode::daily, u"逐日统计", HoverCode::doy}};
    for (const Kind& k : kinds) {
        if (r.mode != k.mode) continue;
        plot_timeseries::plot_summary(fig, ax, *r.filtered, r.field,
                                      {.mode = k.summary,
                                       .title = chart_title(QString::fromUtf16(k.head), r.label, r.period_text),
                                       .ylabel = r.label,
                                       .mean = r.show_mean,
                                       .max = r.show_max,
                                       .min = r.show_min});
        ChartOutcome out = hover_only(k.code);
        out.calendar_year = stats::calendar_year(*r.filtered);
        return out;
    }
    return {};
}

// Averages the values by month and hour of day and draws them as an image with one column per
// month.
ChartOutcome draw_heatmap(plot::Figure& fig, const ChartRequest& r) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    const std::vector<double> v = values(*r.view, r.field);
    std::vector<int> months;
    for (Eigen::Index i = 0; i < r.view->n_rows; ++i)
        if (selected(r.mask, std::size_t(i))) months.push_back(int(r.view->month[i]));
    std::sort(months.begin(), months.end());
    months.erase(std::unique(months.begin(), months.end()), months.end());
    // Without a mask the axis shows all twelve months, even those that the file has no records
    // for.
    if (!r.mask) {
        months.clear();
        for (int m = 1; m <= 12; ++m) months.push_back(m);
    }
    // With nothing selected one empty column remains, so the image never has zero width.
    const int cols = std::max<int>(int(months.size()), 1);
    std::vector<double> sum(std::size_t(cols) * 24, 0.0), count(sum.size(), 0.0);
    for (Eigen::Index i = 0; i < r.view->n_rows; ++i) {
        if (!selected(r.mask, std::size_t(i)) || !std::isfinite(v[std::size_t(i)])) continue;
        // The column is the month's position in the sorted list, not its number: with months 3, 7
        // and 8, July is column 1. The check after it skips a month that is not in the list.
        const auto col = std::lower_bound(months.begin(), months.end(), int(r.view->month[i])) - months.begin();
        if (col >= qsizetype(months.size()) || months[std::size_t(col)] != r.view->month[i]) continue;
        // Cells are stored row by row with the hour as the row: with 3 columns, hour 5 in column 2
        // is cell 5 × 3 + 2 = 17.
        const std::size_t cell = std::size_t(time_model::hour_bucket(r.view->hour[i])) * std::size_t(cols) + std::size_t(col);
        sum[cell] += v[std::size_t(i)];
        count[cell] += 1;
    }
    std::vector<double> grid(sum.size());
    double total = 0;
    int finite = 0;
    for (std::size_t c = 0; c < grid.size(); ++c) {
        // A cell without data is NaN, not 0, so it neither enters the overall mean nor gets a
        // number.
        grid[c] = count[c] > 0 ? sum[c] / count[c] : plot::kNaN;
        if (count[c] > 0) total += grid[c], ++finite;
    }
    plot::ImageOptions io;
    io.cmap = plot::get_cmap(u"YlOrRd");
    io.interpolation = plot::Interpolation::Bilinear;
    // Row 0 lies at the bottom, so the hours rise upwards.
    io.origin = plot::Origin::Lower;
    plot::Image* image = ax.imshow(grid, 24, cols, io);
    QStringList names;
    std::vector<double> xt;
    for (std::size_t k = 0; k < months.size(); ++k) {
        names << tf::month_label(months[k]);
        xt.push_back(double(k));
    }
    ax.set_xticks(xt, names);
    ax.set_yticks({0, 3, 6, 9, 12, 15, 18, 21}, QStringList{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("18"), QStringLiteral("21")});
    ax.set_xlabel(QStringLiteral("月份"));
    ax.set_ylabel(QStringLiteral("小时"));
    ax.set_title(chart_title(QStringLiteral("热力图（月均逐时）"), r.label, r.period_text));
    fig.colorbar(image->mapping(), &ax,
                 {.pad = 0.02, .label = short_name(r.label), .label_size = 9});
    // Taken from the mean over the filled cells, not over the records. With a mean of 10, cells
    // from 12 up are written in white, to stand out from the darker end of the colour map.
    const double threshold = finite ? 1.2 * total / finite : plot::kNaN;
    plot::TextOptions t;
    t.font.size = 5;
    t.ha = plot::HAlign::Center;
    t.va = plot::VAlign::Center;
    for (int h = 0; h < 24; ++h)
        for (int c = 0; c < cols; ++c) {
            const double g = grid[std::size_t(h) * std::size_t(cols) + std::size_t(c)];
            if (!std::isfinite(g)) continue;
            t.color = g < threshold ? "black" : "white";
            ax.text(c, h, whole_units(g), t);
        }
    return {};
}

// Tells draw() for which modes a ValueError becomes a message in the chart; for the others it goes
// on to the caller.
bool needs_time_index(ChartMode mode) {
    switch (mode) {
        case ChartMode::hourly:
        case ChartMode::threshold_test:
        case ChartMode::hourly_profile:
        case ChartMode::monthly:
        case ChartMode::weekly:
        case ChartMode::daily:
            return true;
        default:
            return false;
    }
}

}  // namespace

ChartOutcome draw(plot::Figure& fig, const ChartRequest& r) {
    fig.clear();
    // Margins set by the previous chart would otherwise carry over to this one.
    fig.set_subplot_params({});
    try {
        switch (r.mode) {
            case ChartMode::heatmap:
                return draw_heatmap(fig, r);
            case ChartMode::boxplot:
            case ChartMode::pdf_cdf:
            case ChartMode::duration:
            case ChartMode::scatter:
                return draw_advanced(fig, r);
            case ChartMode::hourly:
                return draw_raw_hourly(fig, r);
            case ChartMode::range_test:
                return draw_range_test(fig, r);
            case ChartMode::threshold_test:
                return draw_threshold_test(fig, r);
            case ChartMode::hourly_profile:
            case ChartMode::monthly:
            case ChartMode::weekly:
            case ChartMode::daily:
                break;
        }
        plot::Axes& ax = *fig.add_subplot(1, 1, 1);
        ChartOutcome out = plot_mode(fig, ax, r);
        // Only the hours of a day start at zero; the weeks and days span the ones selected.
        style_ax(fig, ax, r.mode == ChartMode::hourly_profile, true);
        return out;
    } catch (const ValueError& e) {
        if (!needs_time_index(r.mode)) throw;
        // The painter may have failed halfway, so its axes are removed and the margins reset
        // before the message is drawn.
        fig.clear();
        fig.set_subplot_params({});
        plot::Axes& ax = *fig.add_subplot(1, 1, 1);
        ax.set_axis_off();
        centred_text(ax, e.message());
        return {};
    }
}

// The upper limit appears only for "between"; the other conditions use lo alone.
QString threshold_text(ThresholdCondition condition, double lo, double hi) {
    const QString a = tf::q(tf::format_g(lo)), b = tf::q(tf::format_g(hi));
    switch (condition) {
        case ThresholdCondition::below:
            return QStringLiteral("< ") + a;
        case ThresholdCondition::between:
            return a + QStringLiteral(" ~ ") + b;
        case ThresholdCondition::above:
            break;
    }
    return QStringLiteral("> ") + a;
}

// "Between" includes both limits, while the other two exclude theirs: with 18 and 26, the value 18
// is between but neither below nor above. NaN meets no condition.
bool threshold_matches(ThresholdCondition condition, double lo, double hi, double value) {
    switch (condition) {
        case ThresholdCondition::below:
            return value < lo;
        case ThresholdCondition::between:
            return value >= lo && value <= hi;
        case ThresholdCondition::above:
            break;
    }
    return value > lo;
}

// The step must be positive, or the loop does not end; the caller also bounds the number of
// intervals beforehand.
std::vector<double> range_edges(double lower, double upper, double step) {
    std::vector<double> edges;
    for (int k = 0;; ++k) {
        // Multiplying instead of adding up the step keeps rounding errors from growing along the
        // edges.
        const double e = lower + k * step;
        // The half step keeps an edge meant to equal the upper limit when rounding puts it
        // slightly above. It also decides where the edges stop: from 0 in steps of 4, a limit of
        // 11 ends at 12 and a limit of 10 ends at 8.
        if (!(e < upper + step / 2)) break;
        edges.push_back(e);
    }
    // A range shorter than half a step yields one edge, so its two limits form the only interval;
    // they may be equal when all values are.
    if (edges.size() < 2) edges = {lower, upper};
    return edges;
}

// Takes the text between the first ASCII "(" and the next ")": "Dry bulb (°C)" gives "°C". Without
// such a pair the result is empty.
QString unit_of(const QString& label) {
    const qsizetype open = label.indexOf(u'(');
    const qsizetype close = label.indexOf(u')', open + 1);
    if (open < 0 || close < 0) return {};
    return label.mid(open + 1, close - open - 1);
}

QString short_name(const QString& label) {
    const qsizetype open = label.indexOf(u'(');
    // Everything from the first "(" on is cut and the space before it trimmed: "Dry bulb (°C)"
    // gives "Dry bulb".
    return (open < 0 ? label : label.left(open)).trimmed();
}

// Keeps the two fields different: when the chosen one equals the first, radiation takes its place,
// or dry bulb if the first is already radiation.
QString second_field(const QString& field, const QString& chosen) {
    if (chosen != field) return chosen;
    return field == u"glob_horiz_rad" ? QStringLiteral("drybulb") : QStringLiteral("glob_horiz_rad");
}

// Fills lines greedily at spaces, counting UTF-16 units and not display columns. Runs of spaces
// collapse to one. The width must be positive, since a zero width would never shorten a long word.
QStringList wrap_text(const QString& text, int width) {
    QStringList lines;
    QString line;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Text without spaces, such as a Chinese sentence, is cut into full lines and its rest
        // begins the next one. At width 5, "ab cdefghijk" becomes "ab", "cdefg" and "hijk".
        while (word.size() > width) {
            if (!line.isEmpty()) lines << line, line.clear();
            lines << word.left(width);
            word = word.mid(width);
        }
        if (line.isEmpty()) line = word;
        else if (line.size() + 1 + word.size() <= width) line += u' ' + word;
        else lines << line, line = word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

}  // namespace tavoline::timeseries_charts
