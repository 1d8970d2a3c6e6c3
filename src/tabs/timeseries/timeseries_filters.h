#pragma once
// The analysis period of the time-series page turned into texts, masks and data views. Pure
// functions of the selection, the period and the dataset, so that charts, tables and tests
// share one reading of the filter.

#include "charts/timeseries_charts.h"
#include "core/analysis_period.h"
#include "core/epw_io.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavoline::timeseries_filters {

using Selection = AnalysisPeriod::DaySelection;

// "全年", "（未选择）" or the month parts, as the day selector sums its selection up.
QString date_text(const Selection& selection);
bool is_full_year(const Selection& selection);

// The hour label beside the slider: "全天 · 每天24小时", or "%02d:00–%02d:00%s · 每天%d小时".
QString hour_label(int start, int end, bool cross_midnight);

// Without data "%s · %s"; with data the theoretical, valid and excluded counts as well, the
// valid ones by the time-series quality mask of `field`.
QString period_summary(const Selection& selection, const AnalysisPeriod& period, const EPWData* data,
                       const QString& field);

// The date text ("未选择日期" when no day is chosen), with " · 每日" and the hour text unless
// the period is the whole day.
QString period_text(const Selection& selection, const AnalysisPeriod& period);

// None when nothing is filtered (the whole year and the whole day).
std::optional<BoolMask> sel_mask(const EPWData& data, const Selection& selection, const AnalysisPeriod& period);

// The selected records in their order; the dataset itself without a mask.
std::shared_ptr<const EPWData> filtered_obj(const std::shared_ptr<const EPWData>& data,
                                            const std::optional<BoolMask>& mask);

// The calendar days (month and day) the records fall on: the days a daily profile of them shows.
std::int64_t day_count(const EPWData& data);

// The dataset with `field` NaN at every record its time-series quality mask rejects; the
// dataset itself when none is rejected.
std::shared_ptr<const EPWData> quality_view(const std::shared_ptr<const EPWData>& data, const QString& field);

using Granularity = timeseries_charts::Granularity;
Granularity time_granularity(const Selection& selection);

// The project section: {"analysis_period": to_state, "current_month"}.
nlohmann::json project_section(const AnalysisPeriod& period, int current_month);

}  // namespace tavoline::timeseries_filters
