/*
 * Selects weather records by calendar day and hour of day, and converts that choice to and from
 * JSON. The constructor is the one gate: it drops impossible days and rejects bad hours, and the
 * masks and the hour text rely on the ranges it leaves. Dates and hours are tested apart and then
 * joined record by record. from_state reads loosely typed saved values through whole_number and
 * read_days, then passes them to the same constructor.
 */
#include "core/analysis_period.h"

#include "core/errors.h"
#include "core/json_text.h"
#include "core/time_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using json = nlohmann::json;

QString json_text_of(const json& value) {
    return QString::fromStdString(json_text::dump(value));
}

// A JSON type that can't be read gives TypeError, bad content of a readable type ValueError: true
// gives the former, "abc" the latter.
[[noreturn]] void not_whole(const json& value, bool type_error) {
    const QString message = u"无法将 %1 读作整数"_s.arg(json_text_of(value));
    if (type_error) throw TypeError(message);
    throw ValueError(message);
}

// Python's int() as far as saved periods need it: integers, reals truncated toward zero and
// integer texts with blanks around them. Values beyond the int64 range are saturated: they
// lie outside every range a period accepts either way.
std::int64_t whole_number(const json& value) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    switch (value.type()) {
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            return u > std::uint64_t(hi) ? hi : std::int64_t(u);
        }
        case json::value_t::number_float: {
            const double x = value.get<double>();
            if (!std::isfinite(x)) not_whole(value, false);
            const double t = std::trunc(x);
            if (t <= -9.223372036854775808e18) return lo;
            // The bound is 2^63, one above the int64 maximum, which a double can't hold exactly;
            // >= keeps the cast below within range.
            if (t >= 9.223372036854775808e18) return hi;
            return std::int64_t(t);
        }
        case json::value_t::string: {
            const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
            QStringView digits = text;
            const bool negative = digits.startsWith(u'-');
            if (negative || digits.startsWith(u'+')) digits = digits.mid(1);
            // Accepts ASCII digits only, which makes toLatin1 below lossless. A lone sign or a
            // second one fails, while " +08 " reads as 8.
            if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                not_whole(value, false);
            const QByteArray ascii = digits.toLatin1();
            std::uint64_t magnitude = 0;
            const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), magnitude);
            // Also right for the int64 minimum itself: its magnitude is one above hi, and lo is
            // that very value. What remains can be negated without overflow.
            if (ec == std::errc::result_out_of_range || magnitude > std::uint64_t(hi)) return negative ? lo : hi;
            return negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
        }
        default:
            // Booleans too: a saved true is no hour.
            not_whole(value, true);
    }
}

// Clamps instead of just casting, as a wrapped value could land in range: 4294967297 would become
// 1 and select a real day.
int to_int(std::int64_t value) {
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

AnalysisPeriod::DaySelection read_days(const json& saved) {
    if (!saved.is_object()) throw TypeError(u"selected_days 必须是月份到日期列表的映射：%1"_s.arg(json_text_of(saved)));
    AnalysisPeriod::DaySelection days;
    for (const auto& [month, list] : saved.items()) {
        if (!list.is_array()) throw TypeError(u"selected_days 必须是月份到日期列表的映射：%1"_s.arg(json_text_of(saved)));
        // JSON keys are texts, read by the same rules as the days, so "1" and "01" add to one set.
        std::set<int>& target = days[to_int(whole_number(json(month)))];
        for (const json& day : list) target.insert(to_int(whole_number(day)));
    }
    return days;
}

QString two_digits(int value) { return u"%1"_s.arg(value, 2, 10, QChar(u'0')); }

}  // namespace

AnalysisPeriod::AnalysisPeriod(const DaySelection& selected_days, int start_hour, int end_hour, bool cross_midnight)
    : start_hour_(start_hour), end_hour_(end_hour), cross_midnight_(cross_midnight) {
    for (const auto& [month, days] : selected_days) {
        if (month < 1 || month > 12) continue;
        std::set<int> kept;
        for (const int day : days)
            if (day >= 1 && day <= 31) kept.insert(day);
        if (!kept.empty()) selected_days_.emplace(month, std::move(kept));
    }
    if (start_hour < 0 || start_hour > 24) throw ValueError(u"起始小时必须在0到24之间"_s);
    if (end_hour < 0 || end_hour > 24) throw ValueError(u"结束小时必须在0到24之间"_s);
    // Equal hours fail in both modes, so a whole day has to be given as 0 to 24 without crossing.
    if (!cross_midnight && start_hour >= end_hour)
        throw ValueError(u"不跨午夜时段的起始小时必须小于结束小时"_s);
    if (cross_midnight && start_hour <= end_hour)
        throw ValueError(u"跨午夜时段的起始小时必须大于结束小时"_s);
}

// From 22 to 6 across midnight gives 24 - 22 + 6 = 8.
int AnalysisPeriod::hours_per_day() const {
    return cross_midnight_ ? 24 - start_hour_ + end_hour_ : end_hour_ - start_hour_;
}

QString AnalysisPeriod::hour_text() const {
    if (is_all_day()) return u"全天"_s;
    return two_digits(start_hour_) + u":00–"_s + two_digits(end_hour_) + u":00"_s +
           (cross_midnight_ ? u"（跨午夜）"_s : QString());
}

BoolMask AnalysisPeriod::date_mask(const EPWData& data) const {
    // Month and day serve directly as indices, with row and column 0 unused. The constructor keeps
    // the selection in bounds, and each record is range-tested before its lookup; one without a
    // day value counts as day 0 and never matches.
    std::array<std::array<bool, 32>, 13> selected{};
    for (const auto& [month, days] : selected_days_)
        for (const int day : days) selected[std::size_t(month)][std::size_t(day)] = true;
    const Eigen::Index n = data.month.size();
    BoolMask mask(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::int64_t m = data.month[i];
        const std::int64_t d = i < data.day.size() ? data.day[i] : 0;
        mask[i] = m >= 1 && m <= 12 && d >= 1 && d <= 31 && selected[std::size_t(m)][std::size_t(d)];
    }
    return mask;
}

BoolMask AnalysisPeriod::hour_mask(const EPWData& data) const {
    if (is_all_day()) return BoolMask::Constant(data.hour.size(), true);
    const IntColumn bucket = time_model::hour_bucket(data.hour);
    // Crossing needs OR: with 22 to 6, buckets 23 and 3 each meet one condition, and no bucket
    // meets both.
    if (cross_midnight_) return bucket >= std::int64_t(start_hour_) || bucket < std::int64_t(end_hour_);
    return bucket >= std::int64_t(start_hour_) && bucket < std::int64_t(end_hour_);
}

// The date tested is the record's own: with 5 May selected and 22 to 6, the mask takes buckets 0
// to 5 and 22 to 23 of 5 May, not the early hours of 6 May.
BoolMask AnalysisPeriod::mask(const EPWData& data) const {
    const BoolMask dates = date_mask(data);
    const BoolMask hours = hour_mask(data);
    // Elementwise && needs equal sizes, and the two masks take theirs from different columns.
    if (dates.size() != hours.size()) throw ValueError(u"EPW时间列长度不一致，无法筛选分析时段"_s);
    return dates && hours;
}

nlohmann::ordered_json AnalysisPeriod::to_state() const {
    nlohmann::ordered_json days = nlohmann::ordered_json::object();
    for (const auto& [month, selected] : selected_days_) days[std::to_string(month)] = selected;
    nlohmann::ordered_json state;
    state["selected_days"] = std::move(days);
    state["start_hour"] = start_hour_;
    state["end_hour"] = end_hour_;
    state["cross_midnight"] = cross_midnight_;
    return state;
}

AnalysisPeriod AnalysisPeriod::from_state(const nlohmann::json& state, const std::optional<DaySelection>& fallback_days) {
    const json form = state.is_object() ? state : json::object();
    DaySelection days;
    // A selected_days that is present but empty means no days; the fallback serves only a missing
    // key.
    if (const auto it = form.find("selected_days"); it != form.end())
        days = read_days(*it);
    else if (fallback_days)
        days = *fallback_days;

    const auto hour_of = [&form](const char* key, std::int64_t fallback) {
        const auto it = form.find(key);
        return it == form.end() ? fallback : whole_number(*it);
    };
    const bool cross = form.contains("cross_midnight") && json_text::truthy(form.at("cross_midnight"));
    const int start = to_int(hour_of("start_hour", 0));
    const int end = to_int(hour_of("end_hour", 24));
    // Only range errors are caught, since the values were read before the try. A saved 18 to 8
    // without crossing keeps its days and becomes 0 to 24, while an unreadable hour still throws.
    try {
        return AnalysisPeriod(days, start, end, cross);
    } catch (const ValueError&) {
        return AnalysisPeriod(days, 0, 24, false);
    }
}

}  // namespace tavoline
