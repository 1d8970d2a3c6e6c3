#pragma once
// The twelve charts of the time-series page, drawn into a figure from the quality view of one
// variable and the analysis period. Each drawing reports what the statistics table and the
// hover readout need of it.

#include "charts/plot/figure.h"
#include "core/epw_io.h"
#include "core/option_table.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavoline::timeseries_charts {

// Which time axis the hourly charts take, from the day selection.
struct Granularity {
    enum class Kind { year, none, day, month, months };
    Kind kind = Kind::year;
    int month = 0;            // day, month
    int first_day = 0;        // day (the day), month
    int last_day = 0;         // month
    std::vector<int> months;  // months, ascending
};

// How the readout writes the x value of the chart drawn; none: the chart has no readout.
enum class HoverCode { none, ts_full, ts_day, ts_hour, hour, month, week, doy, rankh, val };

// The twelve charts, in the order the page offers them.
enum class ChartMode {
    hourly,
    hourly_profile,
    monthly,
    weekly,
    daily,
    heatmap,
    boxplot,
    pdf_cdf,
    duration,
    scatter,
    range_test,
    threshold_test,
};
// What the page shows, projects store and the chart's title begins with.
inline constexpr OptionTable<ChartMode, 12> CHART_MODES{{
    {ChartMode::hourly, u"逐时曲线"},
    {ChartMode::hourly_profile, u"逐时剖面(24h)"},
    {ChartMode::monthly, u"逐月"},
    {ChartMode::weekly, u"逐周"},
    {ChartMode::daily, u"逐日"},
    {ChartMode::heatmap, u"热力图"},
    {ChartMode::boxplot, u"箱线图"},
    {ChartMode::pdf_cdf, u"PDF/CDF 曲线"},
    {ChartMode::duration, u"历时曲线"},
    {ChartMode::scatter, u"散点相关"},
    {ChartMode::range_test, u"范围检测"},
    {ChartMode::threshold_test, u"阈值测试"},
}};
inline QString mode_label(ChartMode mode) { return option_label(CHART_MODES, mode); }

enum class ThresholdCondition { above, below, between };
inline constexpr OptionTable<ThresholdCondition, 3> THRESHOLD_CONDITIONS{{
    {ThresholdCondition::above, u"大于"},
    {ThresholdCondition::below, u"小于"},
    {ThresholdCondition::between, u"介于"},
}};

struct ChartRequest {
    ChartMode mode = ChartMode::hourly;
    QString field;
    QString label;  // of field
    // The quality view of `field`, and the selected records of it.
    std::shared_ptr<const EPWData> view;
    std::shared_ptr<const EPWData> filtered;
    std::optional<BoolMask> mask;  // none: every record
    QString period_text;
    Granularity granularity;
    bool show_mean = true, show_max = true, show_min = true;
    bool mark_extremes = true;
    ThresholdCondition thr_cond = ThresholdCondition::above;
    double thr_lo = 25.0, thr_hi = 30.0;
    double rng_lo = -10.0, rng_hi = 40.0, rng_step = 1.0;
    int pdf_bins = 50;
    // The scatter's y variable as chosen; the chart substitutes when it equals `field`.
    QString field2 = QStringLiteral("glob_horiz_rad");
    QString label2;  // of the variable drawn, after any substitution; empty: the field name
};

struct AnnualStat {
    double max = plot::kNaN, min = plot::kNaN, mean = plot::kNaN;
    Eigen::Index i_max = -1, i_min = -1;
    QString time_max, time_min;  // "—" without values
    QString variable;
    int hours = 0;
    QString period;
};

struct RangeRow {
    double lo = 0, hi = 0;
    std::int64_t hours = 0;
    double share = 0;
};

struct ThresholdResult {
    QString condition;
    std::int64_t hours = 0;
    double share = 0;
};

// What one drawing leaves behind; a record is set only by the chart that makes it.
struct ChartOutcome {
    HoverCode xfmt = HoverCode::none;
    int calendar_year = 2001;  // the calendar that a day-of-year x is read on
    std::optional<AnnualStat> annual_stat;
    std::optional<std::vector<RangeRow>> range_rows;
    std::optional<ThresholdResult> thr_result;
};

// At most this many rows in the range test's table and statistics.
inline constexpr int RANGE_TABLE_ROWS = 22;
// Beyond this many intervals the range test refuses to draw bars.
inline constexpr int MAX_RANGE_INTERVALS = 1000;

// Clears the figure and draws the chart of the request's mode. A chart that needs the time
// index of a dataset with invalid record times shows the reason as a centred text instead.
ChartOutcome draw(plot::Figure& figure, const ChartRequest& request);

// The threshold condition's text and whether a value matches it.
QString threshold_text(ThresholdCondition condition, double lo, double hi);
bool threshold_matches(ThresholdCondition condition, double lo, double hi, double value);

// Edges of the range test: from lower by step while below upper + step / 2 (at least two).
std::vector<double> range_edges(double lower, double upper, double step);

// The text inside a variable label's parentheses (its unit; empty without them), and the
// text before them, trimmed (its short name).
QString unit_of(const QString& label);
QString short_name(const QString& label);

// The scatter's y variable: `chosen`, or glob_horiz_rad (drybulb for glob_horiz_rad itself)
// when it equals `field`.
QString second_field(const QString& field, const QString& chosen);

// Wraps at spaces into lines of at most `width` characters, breaking longer runs.
QStringList wrap_text(const QString& text, int width = 46);

}  // namespace tavoline::timeseries_charts
