#include "core/time_model.h"

#include "core/errors.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <unordered_set>
#include <utility>

namespace tavoline {
namespace {

// Days before each month in a common year; the leap calendar adds one from March on.
constexpr std::array<int, 12> DAYS_BEFORE_MONTH = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// February always allows 29: typical-year files take their months from different years.
constexpr std::array<std::int64_t, 12> DAY_LIMIT = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr std::int64_t LEAP_PERIOD_HOURS = 8784;
constexpr std::int64_t COMMON_PERIOD_HOURS = 8760;
// A backward step from day of year 301 or later to day 90 or earlier is a year end.
constexpr std::int64_t ROLLOVER_FROM_ORDINAL = 300 * 24;
constexpr std::int64_t ROLLOVER_TO_ORDINAL = 90 * 24;

// printf's "%0*d": the width counts the sign.
QString zero_padded(std::int64_t value, int width) {
    std::array<char, 24> buf{};
    const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr;
    std::string text(buf.data(), end);
    if (int(text.size()) < width) text.insert(value < 0 ? 1 : 0, std::size_t(width) - text.size(), '0');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString plain_int(std::int64_t value) { return zero_padded(value, 0); }

void require_common_length(const TimeColumns& t) {
    const Eigen::Index n = t.year.size();
    if (t.month.size() != n || t.day.size() != n || t.hour.size() != n || t.minute.size() != n)
        throw ValueError(QStringLiteral("EPW时间列长度不一致，无法判断记录时间"));
}

bool is_feb29(std::int64_t month, std::int64_t day) { return month == 2 && day == 29; }

// The file-wide calendar decides year ends: 2000 when any valid record is dated 29 February.
bool any_feb29(const TimeColumns& t, const BoolMask& valid) {
    for (Eigen::Index i = 0; i < t.size(); ++i)
        if (valid[i] && is_feb29(t.month[i], t.day[i])) return true;
    return false;
}

std::int64_t plain_ordinal(std::int64_t month, std::int64_t day, std::int64_t hour, bool leap) {
    const std::int64_t day_of_year = DAYS_BEFORE_MONTH[std::size_t(month - 1)] + ((leap && month > 2) ? 1 : 0) + day;
    return (day_of_year - 1) * 24 + hour - 1;
}

// Ordinals count each year-end cycle on its own calendar: a cycle is a leap year only when one
// of its records is dated 29 February. A typical year is one cycle and so keeps the file-wide
// rule; the common years of a file of several actual years have no 29 February to miss.
struct Ordinals {
    BoolMask valid;
    IntColumn plain;
    IntColumn extended;
    IntColumn cycle;               // rollovers met before the record; -1 when invalid
    std::vector<char> leap_cycle;  // per cycle
};

Ordinals compute_ordinals(const TimeColumns& t, BoolMask valid) {
    Ordinals o{std::move(valid), {}, {}, {}, {}};
    const Eigen::Index n = t.size();
    o.plain = IntColumn::Constant(n, -1);
    o.extended = IntColumn::Constant(n, -1);
    o.cycle = IntColumn::Constant(n, -1);

    // Year ends are found on the file-wide calendar, then each cycle learns whether it is leap.
    const bool file_leap = any_feb29(t, o.valid);
    std::int64_t cycle = 0;
    std::int64_t previous = -1;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!o.valid[i]) continue;
        const std::int64_t r = plain_ordinal(t.month[i], t.day[i], t.hour[i], file_leap);
        if (previous >= 0 && r < previous && previous >= ROLLOVER_FROM_ORDINAL && r < ROLLOVER_TO_ORDINAL) ++cycle;
        o.cycle[i] = cycle;
        if (std::size_t(cycle) >= o.leap_cycle.size()) o.leap_cycle.resize(std::size_t(cycle) + 1, 0);
        if (is_feb29(t.month[i], t.day[i])) o.leap_cycle[std::size_t(cycle)] = 1;
        previous = r;
    }

    std::vector<std::int64_t> offsets(o.leap_cycle.size(), 0);
    for (std::size_t c = 1; c < offsets.size(); ++c)
        offsets[c] = offsets[c - 1] + (o.leap_cycle[c - 1] ? LEAP_PERIOD_HOURS : COMMON_PERIOD_HOURS);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!o.valid[i]) continue;
        const auto c = std::size_t(o.cycle[i]);
        o.plain[i] = plain_ordinal(t.month[i], t.day[i], t.hour[i], o.leap_cycle[c] != 0);
        o.extended[i] = o.plain[i] + offsets[c];
    }
    return o;
}

enum class Semantic { State, Interval, Bucket };

Semantic parse_semantic(const QString& code) {
    if (code == QLatin1StringView(time_model::SEMANTIC_STATE)) return Semantic::State;
    if (code == QLatin1StringView(time_model::SEMANTIC_INTERVAL)) return Semantic::Interval;
    if (code == QLatin1StringView(time_model::SEMANTIC_BUCKET)) return Semantic::Bucket;
    throw ValueError(QStringLiteral("未知EPW时间语义：%1").arg(code));
}

// Calendar year of each rollover cycle: consecutive years from the first year (2000 when the
// first cycle is leap, else 2001 or later) that puts every cycle with a 29 February on a leap
// year, so that consecutive actual years stay hour by hour. Where no run of years fits, a later
// cycle with a 29 February takes the next leap year; the index never steps back and every
// record keeps its month and day.
std::vector<int> cycle_years(const Ordinals& o) {
    const std::size_t n = o.leap_cycle.size();
    const int base = !o.leap_cycle.empty() && o.leap_cycle[0] ? 2000 : 2001;
    const auto fits = [&](int first) {
        for (std::size_t c = 0; c < n; ++c)
            if (o.leap_cycle[c] && !QDate::isLeapYear(first + int(c))) return false;
        return true;
    };
    int first = base;
    while (first < base + 400 && !fits(first)) ++first;
    if (first == base + 400) first = base;
    std::vector<int> years(n);
    for (std::size_t c = 0; c < n; ++c) {
        int year = c == 0 ? first : years[c - 1] + 1;
        if (o.leap_cycle[c])
            while (!QDate::isLeapYear(year)) ++year;
        years[c] = year;
    }
    return years;
}

std::vector<std::int64_t> indices_of(const BoolMask& mask) {
    std::vector<std::int64_t> out;
    for (Eigen::Index i = 0; i < mask.size(); ++i)
        if (mask[i]) out.push_back(i);
    return out;
}

// Refuses a dataset with a record of invalid time components, naming the first.
void require_valid_times(const TimeColumns& t, const BoolMask& valid) {
    const Eigen::Index invalid = valid.size() - valid.count();
    for (Eigen::Index i = 0; i < valid.size() && invalid > 0; ++i) {
        if (valid[i]) continue;
        // The record as the file holds it, how many more there are, and where to go from here.
        const QString more = invalid > 1 ? QStringLiteral("（共 %1 条无效记录）").arg(plain_int(invalid)) : QString();
        throw ValueError(QStringLiteral("EPW记录%1的时间“%2年%3月%4日%5时%6分”无效，无法建立时间索引%7。\n"
                                        "可在“数据质量”页查看无效记录，在“数据编辑”页修正其年月日时分。")
                             .arg(plain_int(i + 1), plain_int(t.year[i]), plain_int(t.month[i]), plain_int(t.day[i]),
                                  plain_int(t.hour[i]), plain_int(t.minute[i]), more));
    }
}

// The year the records of each cycle name, where they form a calendar: one year a cycle, each
// the year after the one before, every date one that exists in its year. None otherwise.
std::optional<std::vector<int>> own_cycle_years(const TimeColumns& t, const Ordinals& o) {
    std::vector<int> years(o.leap_cycle.size(), 0);
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        if (!o.valid[i]) continue;
        int& year = years[std::size_t(o.cycle[i])];
        if (year == 0) year = int(t.year[i]);
        if (year != t.year[i] || !QDate::isValid(year, int(t.month[i]), int(t.day[i]))) return std::nullopt;
    }
    for (std::size_t c = 1; c < years.size(); ++c)
        if (years[c] != years[c - 1] + 1) return std::nullopt;
    return years;
}

// The timestamp of each record: its month and day in its cycle's year, plus the bucket and
// `offset` hours (1 for "state", which puts hour 24 on 00:00 of the next day).
std::vector<LocalTimestamp> stamps(const TimeColumns& t, const Ordinals& o, const std::vector<int>& years, int offset) {
    std::vector<LocalTimestamp> index;
    index.reserve(std::size_t(t.size()));
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        const QDate date(years[std::size_t(o.cycle[i])], int(t.month[i]), int(t.day[i]));
        const int hours = time_model::hour_bucket(t.hour[i]) + offset;
        index.push_back(hours == 24 ? LocalTimestamp{date.addDays(1), 0} : LocalTimestamp{date, hours});
    }
    return index;
}

}  // namespace

QString LocalTimestamp::iso_text() const {
    return zero_padded(date.year(), 4) + u'-' + zero_padded(date.month(), 2) + u'-' + zero_padded(date.day(), 2) +
           u' ' + zero_padded(hour, 2) + QStringLiteral(":00:00");
}

nlohmann::ordered_json SequenceReport::to_json() const {
    nlohmann::ordered_json components = nlohmann::ordered_json::object();
    for (const auto& [name, indices] : invalid_components) components[name] = indices;
    nlohmann::ordered_json gaps = nlohmann::ordered_json::array();
    for (const auto& g : gap_after)
        gaps.push_back({{"after_index", g.after_index}, {"before_index", g.before_index}, {"missing_hours", g.missing_hours}});

    nlohmann::ordered_json j;
    j["method_id"] = method_id;
    j["algorithm_version"] = algorithm_version;
    j["invalid_indices"] = invalid_indices;
    j["invalid_components"] = std::move(components);
    j["duplicate_indices"] = duplicate_indices;
    j["out_of_order_indices"] = out_of_order_indices;
    j["gap_after"] = std::move(gaps);
    j["missing_hour_count"] = missing_hour_count;
    j["valid_record_count"] = valid_record_count;
    return j;
}

namespace time_model {

std::map<std::string, BoolMask> component_report(const TimeColumns& t) {
    require_common_length(t);
    const BoolMask month_ok = t.month >= 1 && t.month <= 12;
    const IntColumn day_limit = t.month.unaryExpr(
        [](std::int64_t m) { return (m >= 1 && m <= 12) ? DAY_LIMIT[std::size_t(m - 1)] : std::int64_t{0}; });

    std::map<std::string, BoolMask> masks;
    masks["year"] = !(t.year >= 1 && t.year <= 9999);
    masks["month"] = !month_ok;
    masks["day"] = !(month_ok && t.day >= 1 && t.day <= day_limit);
    masks["hour"] = !(t.hour >= 1 && t.hour <= 24);
    masks["minute"] = !(t.minute >= 0 && t.minute <= 60);
    masks["invalid"] = masks["year"] || masks["month"] || masks["day"] || masks["hour"] || masks["minute"];
    return masks;
}

BoolMask valid_mask(const TimeColumns& t) { return !component_report(t).at("invalid"); }

IntColumn hour_ordinals(const TimeColumns& t) { return compute_ordinals(t, valid_mask(t)).plain; }

IntColumn extended_ordinals(const TimeColumns& t) { return compute_ordinals(t, valid_mask(t)).extended; }

IntColumn year_cycles(const TimeColumns& t) { return compute_ordinals(t, valid_mask(t)).cycle; }

bool spans_years(const TimeColumns& t) { return compute_ordinals(t, valid_mask(t)).leap_cycle.size() > 1; }

int canonical_year(const TimeColumns& t) { return any_feb29(t, valid_mask(t)) ? 2000 : 2001; }

SequenceReport sequence_report(const TimeColumns& t) {
    const auto masks = component_report(t);
    const Ordinals o = compute_ordinals(t, !masks.at("invalid"));

    SequenceReport report;
    report.method_id = TIME_MODEL_ID;
    report.algorithm_version = TIME_MODEL_VERSION;
    report.invalid_indices = indices_of(masks.at("invalid"));
    for (const char* name : {"year", "month", "day", "hour", "minute"}) {
        auto indices = indices_of(masks.at(name));
        if (!indices.empty()) report.invalid_components.emplace_back(name, std::move(indices));
    }

    // Records in strictly rising order, as nearly every file holds them, repeat no hour: the
    // set of hours seen, which costs more than the rest of the report, is needed only otherwise.
    bool rising = true;
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (Eigen::Index i = 0; i < t.size() && rising; ++i) {
        if (!o.valid[i]) continue;
        rising = o.extended[i] > last;
        last = o.extended[i];
    }
    std::unordered_set<std::int64_t> seen;
    if (!rising) seen.reserve(std::size_t(t.size()));
    std::int64_t previous_index = -1;
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        if (!o.valid[i]) continue;
        ++report.valid_record_count;
        const std::int64_t ext = o.extended[i];
        if (!rising && !seen.insert(ext).second) report.duplicate_indices.push_back(i);
        if (previous_index >= 0) {
            const std::int64_t delta = ext - o.extended[previous_index];
            if (delta < 0) {
                report.out_of_order_indices.push_back(i);
            } else if (delta > 1) {
                report.gap_after.push_back({previous_index, i, delta - 1});
                report.missing_hour_count += delta - 1;
            }
        }
        previous_index = i;
    }
    return report;
}

std::optional<int> single_year(const TimeColumns& t) {
    const BoolMask valid = valid_mask(t);
    std::optional<int> year;
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        if (!valid[i]) continue;
        if (year && *year != t.year[i]) return std::nullopt;
        year = int(t.year[i]);
    }
    return year;
}

int hour_bucket(std::int64_t hour) { return int(std::clamp<std::int64_t>(hour - 1, 0, 23)); }

IntColumn hour_bucket(const IntColumn& hours) {
    return (hours - 1).cwiseMax(std::int64_t{0}).cwiseMin(std::int64_t{23});
}

QString interval_text(std::int64_t hour) {
    return zero_padded(hour_bucket(hour), 2) + QStringLiteral(":00\u2013") + zero_padded(hour, 2) + QStringLiteral(":00");
}

QString format_components(std::int64_t month, std::int64_t day, std::int64_t hour, const QString& semantic, bool pad) {
    const Semantic s = parse_semantic(semantic);
    const QString date = pad ? zero_padded(month, 2) + u'月' + zero_padded(day, 2) + u'日'
                             : plain_int(month) + u'月' + plain_int(day) + u'日';
    QString time;
    switch (s) {
        case Semantic::State:
            time = zero_padded(hour, 2) + QStringLiteral(":00");
            break;
        case Semantic::Interval:
            time = interval_text(hour);
            break;
        case Semantic::Bucket:
            time = zero_padded(hour_bucket(hour), 2) + QStringLiteral(":00");
            break;
    }
    return date + u' ' + time;
}

QString format_dated(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, const QString& semantic,
                     bool pad) {
    return plain_int(year) + u'年' + format_components(month, day, hour, semantic, pad);
}

QString format_record(const TimeColumns& t, Eigen::Index index, const QString& semantic, bool pad, bool with_year) {
    require_common_length(t);
    if (index < 0 || index >= t.size())
        throw ValueError(QStringLiteral("记录索引%1超出范围（共%2条记录）").arg(plain_int(index), plain_int(t.size())));
    return with_year ? format_dated(t.year[index], t.month[index], t.day[index], t.hour[index], semantic, pad)
                     : format_components(t.month[index], t.day[index], t.hour[index], semantic, pad);
}

std::vector<LocalTimestamp> datetime_index(const TimeColumns& t, const QString& semantic) {
    const BoolMask valid = valid_mask(t);
    require_valid_times(t, valid);
    const QString state = QLatin1StringView(SEMANTIC_STATE);
    if (semantic != state && semantic != QLatin1StringView(SEMANTIC_BUCKET))
        throw ValueError(QStringLiteral("datetime_index仅支持state或bucket语义"));
    const Ordinals o = compute_ordinals(t, valid);
    return stamps(t, o, cycle_years(o), semantic == state ? 1 : 0);
}

std::vector<LocalTimestamp> dated_index(const TimeColumns& t) {
    const BoolMask valid = valid_mask(t);
    require_valid_times(t, valid);
    const Ordinals o = compute_ordinals(t, valid);
    const std::optional<std::vector<int>> own = own_cycle_years(t, o);
    return stamps(t, o, own ? *own : cycle_years(o), 0);
}

}  // namespace time_model
}  // namespace tavoline
