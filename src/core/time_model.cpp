#include "core/time_model.h"

#include "core/errors.h"

#include <algorithm>
#include <array>
#include <charconv>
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

struct Calendar {
    int year;
    std::int64_t period_hours;
};

Calendar canonical_calendar(const TimeColumns& t, const BoolMask& valid) {
    for (Eigen::Index i = 0; i < t.size(); ++i)
        if (valid[i] && is_feb29(t.month[i], t.day[i])) return {2000, LEAP_PERIOD_HOURS};
    return {2001, COMMON_PERIOD_HOURS};
}

struct Ordinals {
    BoolMask valid;
    Calendar calendar;
    IntColumn plain;
    IntColumn extended;
};

Ordinals compute_ordinals(const TimeColumns& t, BoolMask valid) {
    Ordinals o{std::move(valid), {}, {}, {}};
    o.calendar = canonical_calendar(t, o.valid);
    const bool leap = o.calendar.period_hours == LEAP_PERIOD_HOURS;
    const Eigen::Index n = t.size();
    o.plain = IntColumn::Constant(n, -1);
    o.extended = IntColumn::Constant(n, -1);

    std::int64_t offset = 0;
    std::int64_t previous = -1;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!o.valid[i]) continue;
        const auto m = t.month[i];
        const std::int64_t day_of_year = DAYS_BEFORE_MONTH[std::size_t(m - 1)] + ((leap && m > 2) ? 1 : 0) + t.day[i];
        const std::int64_t r = (day_of_year - 1) * 24 + t.hour[i] - 1;
        if (previous >= 0 && r < previous && previous >= ROLLOVER_FROM_ORDINAL && r < ROLLOVER_TO_ORDINAL)
            offset += o.calendar.period_hours;
        o.plain[i] = r;
        o.extended[i] = r + offset;
        previous = r;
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

// Calendar year of each rollover cycle. A cycle that holds a 29 February needs a leap year,
// which canonical year + cycle need not be; it takes the next one, and later cycles keep
// rising from there so the index never steps back.
std::vector<int> cycle_years(const TimeColumns& t, const Ordinals& o) {
    std::vector<char> has_feb29;
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        const auto cycle = std::size_t((o.extended[i] - o.plain[i]) / o.calendar.period_hours);
        if (cycle >= has_feb29.size()) has_feb29.resize(cycle + 1, 0);
        if (is_feb29(t.month[i], t.day[i])) has_feb29[cycle] = 1;
    }
    std::vector<int> years(has_feb29.size());
    for (std::size_t c = 0; c < years.size(); ++c) {
        if (c == 0) {
            years[c] = o.calendar.year;  // 2000 whenever any record is dated 29 February
            continue;
        }
        int year = years[c - 1] + 1;
        if (has_feb29[c]) {
            while (!QDate::isLeapYear(year)) ++year;
        } else {
            year = std::max(year, o.calendar.year + int(c));
        }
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

int canonical_year(const TimeColumns& t) {
    return canonical_calendar(t, valid_mask(t)).year;
}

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

    std::unordered_set<std::int64_t> seen;
    seen.reserve(std::size_t(t.size()));
    std::int64_t previous_index = -1;
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        if (!o.valid[i]) continue;
        ++report.valid_record_count;
        const std::int64_t ext = o.extended[i];
        if (!seen.insert(ext).second) report.duplicate_indices.push_back(i);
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

QString format_record(const TimeColumns& t, Eigen::Index index, const QString& semantic, bool pad) {
    require_common_length(t);
    if (index < 0 || index >= t.size())
        throw ValueError(QStringLiteral("记录索引%1超出范围（共%2条记录）").arg(plain_int(index), plain_int(t.size())));
    return format_components(t.month[index], t.day[index], t.hour[index], semantic, pad);
}

std::vector<LocalTimestamp> datetime_index(const TimeColumns& t, const QString& semantic) {
    const BoolMask valid = valid_mask(t);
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
    const QString state = QLatin1StringView(SEMANTIC_STATE);
    if (semantic != state && semantic != QLatin1StringView(SEMANTIC_BUCKET))
        throw ValueError(QStringLiteral("datetime_index仅支持state或bucket语义"));
    const int offset = semantic == state ? 1 : 0;

    const Ordinals o = compute_ordinals(t, valid);
    const std::vector<int> years = cycle_years(t, o);
    std::vector<LocalTimestamp> index;
    index.reserve(std::size_t(t.size()));
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        const auto cycle = std::size_t((o.extended[i] - o.plain[i]) / o.calendar.period_hours);
        const QDate date(years[cycle], int(t.month[i]), int(t.day[i]));
        const int hours = hour_bucket(t.hour[i]) + offset;
        index.push_back(hours == 24 ? LocalTimestamp{date.addDays(1), 0} : LocalTimestamp{date, hours});
    }
    return index;
}

}  // namespace time_model
}  // namespace tavoline
