/*
 * Turns the date controls and the pressure mode into a record mask, a period text and a reference
 * pressure, through free functions that take all they need as arguments. AnalysisBasis stores the
 * controls and passes them on, so nothing derived is cached and each call computes anew. Its
 * setters compare, store and then call note_change, which raises the revision before it emits; a
 * slot that reads the basis therefore finds the new values and the new number.
 */
#include "tabs/analysis_basis.h"

#include "charts/psychro_chart.h"
#include "core/epw_io.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"
#include "core/time_model.h"

#include <cmath>
#include <optional>
#include <span>

namespace tavoline::psychro_data {

BoolMask get_mask(const EPWData& data, const PeriodControls& c) {
    const Eigen::Index n = data.n_rows;
    BoolMask mask = BoolMask::Constant(n, true);
    // No mode means the whole year, the same answer period_text gives.
    if (!c.mode) return mask;
    const auto& month = data.month;
    const auto& day = data.day;
    switch (*c.mode) {
        case DateMode::Year:
            break;
        case DateMode::Month:
            mask = month == std::int64_t(c.month);
            break;
        case DateMode::Day:
            mask = (month == std::int64_t(c.day_month)) && (day == std::int64_t(c.day));
            break;
        case DateMode::Hour:
            // The bucket counts from 0 and the file's hours from 1: bucket 0 matches hour 1,
            // bucket 23 matches hour 24.
            mask = (month == std::int64_t(c.hour_month)) && (day == std::int64_t(c.hour_day)) &&
                   (data.hour == std::int64_t(c.hour) + 1);
            break;
        case DateMode::Season:
            // A position outside SEASON_MAP, such as -1, must not index the table; the mask then
            // stays all true.
            if (c.season >= 0 && c.season < int(SEASON_MAP.size())) {
                const auto& months = SEASON_MAP[std::size_t(c.season)].months;
                mask = (month == std::int64_t(months[0])) || (month == std::int64_t(months[1])) ||
                       (month == std::int64_t(months[2]));
            }
            break;
        case DateMode::Custom: {
            const std::int64_t start = c.start_month * 100 + c.start_day;
            const std::int64_t end = c.end_month * 100 + c.end_day;
            // 15 March becomes 315. Days stay below 100, so the keys sort in calendar order.
            const IntColumn key = month * 100 + day;  // month-day key; the year plays no part
            if (start <= end) {
                mask = (key >= start) && (key <= end);
            } else {
                // From 15 November to 10 February, start is 1115 and end 210: 1231 and 105 are
                // inside, 601 is not.
                mask = (key >= start) || (key <= end);  // across the year end
            }
            break;
        }
    }
    return mask;
}

ReferencePressure reference_pressure(const EPWData& data, PressureMode mode, double custom_kpa) {
    if (mode == PressureMode::custom) return {custom_kpa, QStringLiteral("用户自定义")};
    const std::optional<double> elevation = epw_io::plausible_elevation(data);
    // A file with no location counts as 0 m. One with a location but an implausible elevation
    // falls through to the median below.
    if (mode == PressureMode::elevation && (elevation || !data.location)) {
        const double z = elevation.value_or(0.0);
        return {psychrometrics::standard_pressure_from_elevation_kpa(z),
                QStringLiteral("站点海拔 %1 m 标准大气").arg(text_format::qfixed(z, 1))};
    }
    // The span below only views this array's storage, so the cleaned values need a named variable
    // that outlives the call.
    const Eigen::ArrayXd p = epw_io::clean_values(u"pressure", data.get(u"pressure"));
    const double median = psychro_chart::reference_pressure_kpa(std::span<const double>(p.data(), std::size_t(p.size())));
    // A header elevation outside its range is never taken over the records' own pressures.
    if (mode == PressureMode::elevation)
        return {median, QStringLiteral("表头海拔超出物理范围，改用 EPW 全年有效站压中位数")};
    return {median, QStringLiteral("EPW 全年有效站压中位数")};
}

QString period_text(const PeriodControls& c) {
    if (!c.mode) return QStringLiteral("全年");
    switch (*c.mode) {
        case DateMode::Month:
            return text_format::month_label(c.month);
        case DateMode::Day:
            return QStringLiteral("%1月%2日").arg(c.day_month).arg(c.day);
        case DateMode::Hour:
            // The selector picks an hour's bucket: it reads as the interval the one record covers.
            return QStringLiteral("%1月%2日 %3").arg(c.hour_month).arg(c.hour_day).arg(time_model::interval_text(c.hour + 1));
        case DateMode::Season:
            // The same bounds test as in get_mask keeps the index inside the table.
            if (c.season >= 0 && c.season < int(SEASON_MAP.size())) {
                return QString::fromUtf16(SEASON_MAP[std::size_t(c.season)].label);
            }
            return QStringLiteral("自定义季节");
        case DateMode::Custom:
            return QStringLiteral("%1月%2日–%3月%4日").arg(c.start_month).arg(c.start_day).arg(c.end_month).arg(c.end_day);
        case DateMode::Year:
            break;
    }
    return QStringLiteral("全年");
}

}  // namespace tavoline::psychro_data

namespace tavoline {

BoolMask AnalysisBasis::mask(const EPWData& dataset) const { return psychro_data::get_mask(dataset, period_); }

QString AnalysisBasis::period_text() const { return psychro_data::period_text(period_); }

ReferencePressure AnalysisBasis::reference_pressure(const EPWData& dataset) const {
    return psychro_data::reference_pressure(dataset, pressure_mode_, custom_pressure_kpa_);
}

void AnalysisBasis::set_period(const PeriodControls& period) {
    // Writing equal values back neither raises the revision nor wakes the readers.
    if (period == period_) return;
    period_ = period;
    note_change();
}

void AnalysisBasis::set_pressure(psychro_data::PressureMode mode, double custom_kpa) {
    // A new custom value counts as a change even while another mode is chosen.
    if (mode == pressure_mode_ && custom_kpa == custom_pressure_kpa_) return;
    pressure_mode_ = mode;
    custom_pressure_kpa_ = custom_kpa;
    note_change();
}

void AnalysisBasis::note_change() {
    ++revision_;
    Q_EMIT changed();
}

}  // namespace tavoline
