/*
 * Applies the chosen days and hours to a dataset and describes the choice in words. sel_mask marks
 * the records, filtered_obj copies the marked ones into a smaller dataset, and quality_view blanks
 * rejected values of one field while keeping the row count. Both dataset functions return the
 * pointer they were given when there is no mask or nothing to reject, so callers must not take the
 * result for a separate copy. time_granularity reduces the selection to what a time axis needs to
 * know.
 */
#include "tabs/timeseries/timeseries_filters.h"

#include "core/data_quality.h"
#include "core/text_format.h"
#include "ui/analysis_period_widgets.h"

#include <algorithm>
#include <set>

namespace tavoline::timeseries_filters {

QString date_text(const Selection& selection) { return MonthDaySelector::summary(selection); }

bool is_full_year(const Selection& selection) { return MonthDaySelector::is_full_year(selection); }

// Across midnight the length is what remains of the first day plus the hours of the next: 22 to 6
// gives 24 − 22 + 6 = 8 hours, where end − start would be negative.
QString hour_label(int start, int end, bool cross_midnight) {
    if (!cross_midnight && start == 0 && end == 24) return QStringLiteral("全天 · 每天24小时");
    const int hours = cross_midnight ? 24 - start + end : end - start;
    return QStringLiteral("%1:00–%2:00%3 · 每天%4小时")
        .arg(start, 2, 10, QChar(u'0'))
        .arg(end, 2, 10, QChar(u'0'))
        .arg(cross_midnight ? QStringLiteral(" · 跨午夜") : QString())
        .arg(hours);
}

// The selection only supplies the date text, while the counts come from the period's mask, so both
// must describe the same days. With 720 records selected and 700 of them valid, the text reports
// 20 excluded.
QString period_summary(const Selection& selection, const AnalysisPeriod& period, const EPWData* data,
                       const QString& field) {
    const QString head = date_text(selection) + QStringLiteral(" · ") + period.hour_text();
    if (!data) return head;
    const BoolMask selected = period.mask(*data);
    const BoolMask valid = data_quality::analysis_quality(*data, QStringLiteral("timeseries"), field).valid;
    const auto theoretical = selected.count();
    const auto accepted = (selected && valid).count();
    using text_format::qgrouped;
    return head + QStringLiteral(" · 理论%1小时 · 有效%2 · 排除%3")
                      .arg(qgrouped(theoretical), qgrouped(accepted), qgrouped(theoretical - accepted));
}

// A selection with no months at all counts as no day chosen too, since all_of is true for an empty
// range.
QString period_text(const Selection& selection, const AnalysisPeriod& period) {
    // Every title puts this text in brackets: with no day chosen it reads without the
    // selector's own "（未选择）".
    const bool none = std::all_of(selection.begin(), selection.end(), [](const auto& month) { return month.second.empty(); });
    const QString dates = none ? QStringLiteral("未选择日期") : date_text(selection);
    if (period.is_all_day()) return dates;
    return dates + QStringLiteral(" · 每日") + period.hour_text();
}

// The empty result lets filtered_obj hand the dataset on without copying a row.
std::optional<BoolMask> sel_mask(const EPWData& data, const Selection& selection, const AnalysisPeriod& period) {
    if (is_full_year(selection) && period.is_all_day()) return std::nullopt;
    return period.mask(data);
}

namespace {

template <class Column>
Column rows_of(const Column& column, const std::vector<Eigen::Index>& rows) {
    Column out(Eigen::Index(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) out[Eigen::Index(k)] = column[rows[k]];
    return out;
}

}  // namespace

// The mask must match the dataset record for record, as its positions are used directly as row
// numbers. Rows are collected in ascending order. All data columns are copied, not just the
// charted one, so other fields stay readable in the result.
std::shared_ptr<const EPWData> filtered_obj(const std::shared_ptr<const EPWData>& data,
                                            const std::optional<BoolMask>& mask) {
    if (!data || !mask) return data;
    std::vector<Eigen::Index> rows;
    for (Eigen::Index i = 0; i < mask->size(); ++i)
        if ((*mask)[i]) rows.push_back(i);
    auto out = std::make_shared<EPWData>();
    out->location = data->location;
    out->header_raw = data->header_raw;
    out->leap = data->leap;
    out->year0 = data->year0;
    out->source_file = data->source_file;
    out->encoding = data->encoding;
    out->n_rows = Eigen::Index(rows.size());
    out->year = rows_of(data->year, rows);
    out->month = rows_of(data->month, rows);
    out->day = rows_of(data->day, rows);
    out->hour = rows_of(data->hour, rows);
    out->minute = rows_of(data->minute, rows);
    out->data.resize(out->n_rows, data->data.cols());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        out->data.row(Eigen::Index(k)) = data->data.row(rows[k]);
        // The flag list may be shorter than the records; rows beyond its end add no flag instead
        // of reading past it.
        if (rows[k] < data->flags.size()) out->flags.append(data->flags[rows[k]]);
    }
    return out;
}

std::shared_ptr<const EPWData> quality_view(const std::shared_ptr<const EPWData>& data, const QString& field) {
    if (!data) return data;
    const BoolMask valid = data_quality::analysis_quality(*data, QStringLiteral("timeseries"), field).valid;
    if (valid.all()) return data;
    // The input is const and shared, so the whole dataset is copied before values are overwritten.
    // The column is a view into that copy: assigning to it changes out.
    auto out = std::make_shared<EPWData>(*data);
    FieldView column = out->get(field);
    // Rejected records turn into NaN and are not removed, so a mask made for the original dataset
    // still fits this one.
    for (Eigen::Index i = 0; i < valid.size(); ++i)
        if (!valid[i]) column[i] = std::numeric_limits<double>::quiet_NaN();
    return out;
}

// The whole year gives the default Granularity. Months present with an empty day set are ignored,
// and with several months left only the kind and the month list are filled in.
Granularity time_granularity(const Selection& selection) {
    if (is_full_year(selection)) return {};
    Granularity g;
    for (const auto& [month, days] : selection)
        if (!days.empty()) g.months.push_back(month);
    if (g.months.empty()) {
        g.kind = Granularity::Kind::none;
        return g;
    }
    if (g.months.size() > 1) {
        g.kind = Granularity::Kind::months;
        return g;
    }
    const std::set<int>& days = selection.at(g.months.front());
    g.month = g.months.front();
    // The set is sorted, so its ends are the first and last day. Days 5, 9 and 20 give 5 and 20
    // with kind month; the gaps between them are not recorded.
    g.first_day = *days.begin();
    g.last_day = *days.rbegin();
    g.kind = days.size() == 1 ? Granularity::Kind::day : Granularity::Kind::month;
    return g;
}

// Month and day merge into one key, 15 July into 715, which is unique because days stay below 100.
// The year is left out, so the same date in two years counts once.
std::int64_t day_count(const EPWData& data) {
    std::set<std::int64_t> days;
    for (Eigen::Index i = 0; i < data.n_rows; ++i) days.insert(data.month[i] * 100 + data.day[i]);
    return std::int64_t(days.size());
}

nlohmann::json project_section(const AnalysisPeriod& period, int current_month) {
    nlohmann::json section = nlohmann::json::object();
    section["analysis_period"] = nlohmann::json(period.to_state());
    section["current_month"] = current_month;
    return section;
}

}  // namespace tavoline::timeseries_filters
