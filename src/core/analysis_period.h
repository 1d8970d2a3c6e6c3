#pragma once
// A selection of records by calendar and by time of day: any set of days in each month and
// one daily hour range, in hour buckets, that repeats on every selected day and may cross
// midnight. An unchangeable value; a new selection is a new period.

#include "core/epw_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>

namespace tavoline {

class AnalysisPeriod {
public:
    // Month (1..12) -> selected days of that month.
    using DaySelection = std::map<int, std::set<int>>;

    // Days outside 1..31, months outside 1..12 and months left without days are dropped;
    // days beyond a month's length stay and match no record. ValueError, tested in this
    // order: "起始小时必须在0到24之间", "结束小时必须在0到24之间",
    // "不跨午夜时段的起始小时必须小于结束小时" (not crossing midnight),
    // "跨午夜时段的起始小时必须大于结束小时" (crossing midnight).
    explicit AnalysisPeriod(const DaySelection& selected_days = {}, int start_hour = 0, int end_hour = 24,
                            bool cross_midnight = false);

    const DaySelection& selected_days() const { return selected_days_; }
    // First selected bucket start, inclusive.
    int start_hour() const { return start_hour_; }
    // End of the range, exclusive.
    int end_hour() const { return end_hour_; }
    bool cross_midnight() const { return cross_midnight_; }

    bool is_all_day() const { return !cross_midnight_ && start_hour_ == 0 && end_hour_ == 24; }
    int hours_per_day() const;
    // "全天", or "%02d:00–%02d:00" with "（跨午夜）" when crossing midnight.
    QString hour_text() const;

    // Records whose month is selected and whose day is among that month's days.
    BoolMask date_mask(const EPWData& data) const;
    // Records whose hour bucket lies in the daily range; every record for the whole day.
    BoolMask hour_mask(const EPWData& data) const;
    // Both.
    BoolMask mask(const EPWData& data) const;

    // {"selected_days": {"1": [days...], ...} in ascending month order, "start_hour",
    // "end_hour", "cross_midnight"}.
    nlohmann::ordered_json to_state() const;

    // Rebuilds a saved period. A form that is no object counts as empty; without
    // "selected_days" the fallback days are taken. Numbers are read as whole numbers:
    // integers, reals (truncated) and integer texts; anything else, booleans included,
    // raises ValueError or TypeError. Hours that do not make a valid range give the whole day.
    static AnalysisPeriod from_state(const nlohmann::json& state,
                                     const std::optional<DaySelection>& fallback_days = std::nullopt);

    friend bool operator==(const AnalysisPeriod&, const AnalysisPeriod&) = default;

private:
    DaySelection selected_days_;
    int start_hour_;
    int end_hour_;
    bool cross_midnight_;
};

}  // namespace tavoline
