#pragma once
// The hour-ending time model of EPW records: validity of the time components, the canonical
// calendar and hour ordinals, the sequence report, hour buckets, time labels and the
// timestamp index. Pure functions over the five integer time columns of any dataset.

#include "core/method_ids.h"

#include <QDate>
#include <QString>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavoline {

using IntColumn = Eigen::Array<std::int64_t, Eigen::Dynamic, 1>;
using BoolMask = Eigen::Array<bool, Eigen::Dynamic, 1>;

// Read-only view of the five time columns of one common length. Every function of the time
// model refuses columns of unequal length with a ValueError.
struct TimeColumns {
    const IntColumn& year;
    const IntColumn& month;
    const IntColumn& day;
    const IntColumn& hour;
    const IntColumn& minute;

    Eigen::Index size() const { return year.size(); }
};

// A local timestamp without time zone: a civil date and an hour 0..23.
struct LocalTimestamp {
    QDate date;
    int hour = 0;

    int day_of_year() const { return date.dayOfYear(); }
    int iso_week() const { return date.weekNumber(); }
    // "YYYY-MM-DD HH:MM:SS"
    QString iso_text() const;
    friend bool operator==(const LocalTimestamp&, const LocalTimestamp&) = default;
    friend bool operator<(const LocalTimestamp& a, const LocalTimestamp& b) {
        return a.date != b.date ? a.date < b.date : a.hour < b.hour;
    }
};

struct SequenceGap {
    std::int64_t after_index = 0;
    std::int64_t before_index = 0;
    std::int64_t missing_hours = 0;
    friend bool operator==(const SequenceGap&, const SequenceGap&) = default;
};

struct SequenceReport {
    std::string method_id;
    std::string algorithm_version;
    std::vector<std::int64_t> invalid_indices;
    // Component name -> ascending indices; only components with at least one invalid record,
    // kept in the order year, month, day, hour, minute.
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> invalid_components;
    std::vector<std::int64_t> duplicate_indices;
    std::vector<std::int64_t> out_of_order_indices;
    std::vector<SequenceGap> gap_after;
    std::int64_t missing_hour_count = 0;
    std::int64_t valid_record_count = 0;

    // The report as JSON with the keys in their fixed order.
    nlohmann::ordered_json to_json() const;
    friend bool operator==(const SequenceReport&, const SequenceReport&) = default;
};

namespace time_model {

using method_ids::TIME_MODEL_ID;
using method_ids::TIME_MODEL_VERSION;

// TimeSemantic codes.
inline constexpr char SEMANTIC_STATE[] = "state";
inline constexpr char SEMANTIC_INTERVAL[] = "interval";
inline constexpr char SEMANTIC_BUCKET[] = "bucket";

// Masks of the records' length keyed "invalid", "year", "month", "day", "hour", "minute".
std::map<std::string, BoolMask> component_report(const TimeColumns& t);

// Whether each record is valid in all five components.
BoolMask valid_mask(const TimeColumns& t);

// Zero-based hour ordinal of each valid record in the calendar of its year-end cycle (leap only
// when a record of that cycle is dated 29 February); -1 when invalid.
IntColumn hour_ordinals(const TimeColumns& t);

// Hour ordinals plus the hours of every year-end cycle before the record (8,784 for a cycle
// with a 29 February, else 8,760); -1 when invalid. Duplicates, order and gaps are judged on these.
IntColumn extended_ordinals(const TimeColumns& t);

// The number of year ends met before each valid record (0 throughout a file within one year,
// a typical year included); -1 when invalid. Records of several years differ in it.
IntColumn year_cycles(const TimeColumns& t);

// Whether the valid records run across a year end, as a file of several years does.
bool spans_years(const TimeColumns& t);

// The calendar year one axis of all records takes: 2000 when a valid record is dated
// 29 February, else 2001.
int canonical_year(const TimeColumns& t);

SequenceReport sequence_report(const TimeColumns& t);

// The one calendar year every valid record names, whose weekdays the dates have; none when the
// records name several (a typical year of several source years, a file of several years) or none.
std::optional<int> single_year(const TimeColumns& t);

// hour - 1 limited to 0..23.
int hour_bucket(std::int64_t hour);
IntColumn hour_bucket(const IntColumn& hours);

// Label of one time under a TimeSemantic code; throws ValueError "未知EPW时间语义：%s".
QString format_components(std::int64_t month, std::int64_t day, std::int64_t hour,
                          const QString& semantic = QStringLiteral("state"), bool pad = true);
// `format_components` led by the year, "2016年10月26日 16:00–17:00": how a record is named where
// the records run across a year end and a date alone could be any of their years.
QString format_dated(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                     const QString& semantic = QStringLiteral("state"), bool pad = true);
// The label of record `index`, led by its year when `with_year`: wherever the records run across
// a year end (spans_years). A file within one year, a typical year of many source years
// included, names its records by date alone.
QString format_record(const TimeColumns& t, Eigen::Index index,
                      const QString& semantic = QStringLiteral("state"), bool pad = true, bool with_year = false);

// "%02d:00–%02d:00" with the bucket and the hour.
QString interval_text(std::int64_t hour);

// One timestamp per record; semantic "bucket" or "state". Throws ValueError on an invalid
// record (checked first) and on another semantic.
std::vector<LocalTimestamp> datetime_index(const TimeColumns& t,
                                           const QString& semantic = QStringLiteral("bucket"));

// Bucket timestamps on the records' own years where those form a calendar: each year-end cycle
// names one year, each the year after the one before, and every date exists in its year. Else
// (a typical year of several source years; years that run back, repeat or skip; 29 February in
// a common year) those of datetime_index. Throws as datetime_index.
std::vector<LocalTimestamp> dated_index(const TimeColumns& t);

}  // namespace time_model
}  // namespace tavoline
