/*
 * Turns a saved JSON section into a plain record without touching a widget, and throws at the
 * first value it refuses, so a caller gets a complete record or none. Some fields are strict and
 * raise an error on a wrong type, while others, such as the date mode and the custom dates, fall
 * back quietly. Numbers are only brought into a manageable range here; fitting them to the page's
 * lists and to the dataset is a separate step, which for marks is restored_marks.
 */
#include "tabs/psychro/psychro_state.h"

#include "core/errors.h"
#include "tabs/psychro/psychro_marks.h"

#include <QDate>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace tavoline::psychro_state {
namespace {

[[noreturn]] void refuse(const QString& what) {
    throw ValueError(QStringLiteral("焓湿图项目状态格式无效：%1").arg(what));
}

// A whole number from a JSON integer or a finite real (truncated), or none when absent.
std::optional<std::int64_t> integer(const nlohmann::json& s, const char* key) {
    const auto it = s.find(key);
    if (it == s.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // The limit keeps the conversion inside the 64-bit range. Truncation goes towards zero, so
        // 7.9 gives 7 and -7.9 gives -7; NaN, infinity and larger magnitudes fall through to the
        // refusal, as do texts and booleans.
        if (std::isfinite(v) && std::abs(v) < 1e15) return std::int64_t(std::trunc(v));
    }
    refuse(QStringLiteral("%1 不是整数").arg(QLatin1String(key)));
}

int clamp_int(std::optional<std::int64_t> v, int fallback) {
    // Clamping comes before narrowing so that a huge saved number cannot wrap to a plausible one.
    // This is no check of the calendar: a month of 13 passes and is limited when it is applied to
    // the page's list.
    return v ? int(std::clamp<std::int64_t>(*v, -1000000, 1000000)) : fallback;
}

std::optional<std::pair<int, int>> month_day(const nlohmann::json& s, const char* key) {
    const auto it = s.find(key);
    if (it == s.end() || !it->is_array() || it->size() != 2) return std::nullopt;
    const auto& m = (*it)[0];
    const auto& d = (*it)[1];
    if (!m.is_number_integer() || !d.is_number_integer()) return std::nullopt;
    const auto mi = m.get<std::int64_t>();
    const auto di = d.get<std::int64_t>();
    // The year 2000 is a leap year, so 29 February is accepted and 30 February is not. The plain
    // range tests come first, so the casts to int cannot cut off high bits.
    if (mi < 1 || mi > 12 || di < 1 || di > 31 || !QDate::isValid(2000, int(mi), int(di))) return std::nullopt;
    return std::pair{int(mi), int(di)};
}

}  // namespace

std::optional<PsychroProjectState> parse_project_state(const nlohmann::json& s) {
    if (!s.is_object()) return std::nullopt;
    PsychroProjectState out;
    if (const auto it = s.find("date_mode"); it != s.end() && it->is_string()) {
        const std::string mode = it->get<std::string>();
        for (std::size_t i = 0; i < DATE_MODE_NAMES.size(); ++i) {
            // The position in DATE_MODE_NAMES becomes the enum value, so both must keep the same
            // order. An unknown name matches nothing and leaves the mode at Year.
            if (mode == DATE_MODE_NAMES[i]) out.date_mode = DateMode(i);
        }
    }
    if (const auto it = s.find("season"); it != s.end() && !it->is_null()) {
        if (!it->is_string()) refuse(QStringLiteral("season 不是文本"));
        out.season = QString::fromStdString(it->get<std::string>());
    }
    out.month = clamp_int(integer(s, "month"), 1);
    out.day_month = clamp_int(integer(s, "day_month"), 1);
    out.day = clamp_int(integer(s, "day"), 1);
    out.hour_month = clamp_int(integer(s, "hour_month"), 1);
    out.hour_day = clamp_int(integer(s, "hour_day"), 1);
    out.hour = clamp_int(integer(s, "hour"), 0);
    out.custom_start = month_day(s, "custom_start");
    out.custom_end = month_day(s, "custom_end");
    if (const auto it = s.find("display_mode"); it != s.end()) out.density = it->is_string() && *it == "density";
    if (const auto it = s.find("checks"); it != s.end() && !it->is_null()) {
        if (!it->is_object()) refuse(QStringLiteral("checks 不是映射"));
        for (const auto& [name, value] : it->items()) {
            if (value.is_boolean()) {
                out.checks.emplace_back(QString::fromStdString(name), value.get<bool>());
            } else if (value.is_number()) {
                // Numbers count as booleans, with anything but zero meaning checked. NaN and null
                // add no entry, so the box of that name keeps its present state.
                const double v = value.get<double>();
                if (!std::isnan(v)) out.checks.emplace_back(QString::fromStdString(name), v != 0.0);
            } else if (!value.is_null()) {
                refuse(QStringLiteral("checks.%1 不是布尔值").arg(QString::fromStdString(name)));
            }
        }
    }
    if (const auto it = s.find("combos"); it != s.end() && !it->is_null()) {
        if (!it->is_object()) refuse(QStringLiteral("combos 不是映射"));
        for (const auto& [name, value] : it->items()) {
            // A whole number is an item's key; a text is a key or, in earlier projects, the item's text.
            if (value.is_number_integer()) {
                // A key of 2 is passed on as the text "2", so both saved forms share one list. A
                // real such as 2.0 is not an integer to the JSON library and is refused below.
                out.combos.emplace_back(QString::fromStdString(name), QString::number(value.get<std::int64_t>()));
                continue;
            }
            if (!value.is_string()) refuse(QStringLiteral("combos.%1 不是文本或整数").arg(QString::fromStdString(name)));
            out.combos.emplace_back(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
        }
    }
    if (const auto it = s.find("custom_pressure_kpa"); it != s.end() && !it->is_null()) {
        if (!it->is_number()) refuse(QStringLiteral("custom_pressure_kpa 不是数值"));
        const double v = it->get<double>();
        if (std::isfinite(v)) out.custom_pressure_kpa = v;  // NaN or infinity: ignored
    }
    if (const auto it = s.find("marked_source_indices"); it != s.end() && !it->is_null()) {
        if (!it->is_array()) refuse(QStringLiteral("marked_source_indices 不是列表"));
        for (const auto& v : *it) {
            // Entries that are not integers are skipped one by one instead of failing the section.
            if (v.is_number_integer()) out.marked_source_indices.push_back(v.get<std::int64_t>());
        }
    }
    out.selected_source_index = integer(s, "selected_source_index");
    return out;
}

std::vector<Eigen::Index> restored_marks(const std::vector<std::int64_t>& saved, Eigen::Index n_rows) {
    std::vector<Eigen::Index> marks;
    for (std::int64_t v : saved) {
        // Records outside the dataset are dropped before they can use up a place. With 8760 rows,
        // {5, 5, 9000, 7} gives {5, 7}: the repeat is turned down as Duplicate and the loop goes
        // on, while Full ends it.
        if (v < 0 || v >= n_rows) continue;
        if (psychro_marks::add_mark(marks, Eigen::Index(v)) == psychro_marks::AddResult::Full) break;
    }
    return marks;
}

std::optional<double> stored_pressure(const QVariant& value) {
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace tavoline::psychro_state
