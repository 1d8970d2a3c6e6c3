/*
 * Turns record dates and typed control text into values the wind-rose drawing can use. Day numbers
 * are computed from the month and day columns and handed back to the mask builder, which compares
 * them with the two day limits; the year, month and season presets bypass them. Typed numbers pass
 * through one shared reader that reports failure as an empty optional, and each caller decides
 * what that means: a default step or a refused limit. No state is kept between calls.
 */
#include "tabs/windrose/windrose_period.h"

#include "core/text_format.h"
#include "tabs/windrose/windrose_chart.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose_period {

std::vector<int> day_numbers(const EPWData& data) {
    bool leap = false;
    for (Eigen::Index i = 0; i < data.n_rows && !leap; ++i) leap = data.month[i] == 2 && data.day[i] == 29;
    // 2000 is a leap year and 2001 is not, so 1 March becomes day 61 or day 60. One calendar
    // serves all records, and a year stored with them is not consulted.
    const int year = leap ? 2000 : 2001;
    std::vector<int> doy(std::size_t(data.n_rows), 0);
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        const auto month = data.month[i];
        const auto day = data.day[i];
        // Skipped records keep the 0 they were filled with, which selection_mask reads as "no
        // day". The range test comes before the casts to int; dates such as 31 April pass it and
        // are caught by isValid().
        if (month < 1 || month > 12 || day < 1 || day > 31) continue;
        const QDate date(year, int(month), int(day));
        if (date.isValid()) doy[std::size_t(i)] = date.dayOfYear();
    }
    return doy;
}

BoolMask selection_mask(const EPWData& data, const std::vector<int>& doy, windrose_chart::Preset preset, int ds,
                        int de) {
    using Kind = windrose_chart::Preset::Kind;
    const Eigen::Index n = data.n_rows;
    if (preset.kind == Kind::year) return BoolMask::Constant(n, true);
    const auto by_month = [&](auto&& wanted) {
        BoolMask mask(n);
        for (Eigen::Index i = 0; i < n; ++i) mask[i] = wanted(int(data.month[i]));
        return mask;
    };
    // preset.index counts months from 0 while the data counts from 1: index 0 selects January.
    if (preset.kind == Kind::month) return by_month([m = preset.index](int month) { return month == m + 1; });
    if (preset.kind == Kind::season) {
        const windrose_chart::Season& season = windrose_chart::SEASONS().at(std::size_t(preset.index));
        return by_month([&season](int month) {
            return month == season.months[0] || month == season.months[1] || month == season.months[2];
        });
    }
    BoolMask mask(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        // Records beyond the end of a shorter `doy` count as undated. The d > 0 test keeps undated
        // records out even if ds is 0 or less, and ds > de selects nothing.
        const int d = std::size_t(i) < doy.size() ? doy[std::size_t(i)] : 0;
        mask[i] = d > 0 && ds <= d && d <= de;
    }
    return mask;
}

QString legend_key(windrose_chart::LegendPlace place) {
    using enum windrose_chart::LegendPlace;
    switch (place) {
        case top_left: return u"top_left"_s;
        case bottom_left: return u"bottom_left"_s;
        case bottom_right: return u"bottom_right"_s;
        case bottom_bar: return u"bottom_bar"_s;
        case top_right: break;
    }
    return u"top_right"_s;
}

namespace {

// Plain C-locale numbers, "inf" and "nan" among them, so that the caller sees and refuses them.
std::optional<double> read_number(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (ok) return value;
    const QString lower = t.toLower();
    if (lower == u"nan" || lower == u"+nan" || lower == u"-nan") return std::nan("");
    if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
        return std::numeric_limits<double>::infinity();
    if (lower == u"-inf" || lower == u"-infinity") return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

}  // namespace

// "abc" and blank text give 2.0, but "-1" stays -1 and "nan" stays NaN; draw_rose refuses those
// two.
double parse_step(const QString& text) { return read_number(text).value_or(2.0); }

QString speed_range_text(const Eigen::ArrayXd& speeds, double calm_threshold) {
    std::optional<std::pair<double, double>> range;
    for (const double s : speeds) {
        // The negated test also drops NaN, which a plain s < calm_threshold would let through into
        // the minimum and maximum.
        if (!(s >= calm_threshold)) continue;
        range = range ? std::pair{std::min(range->first, s), std::max(range->second, s)} : std::pair{s, s};
    }
    if (!range) return u"数据实际范围: —"_s;
    return u"数据实际范围: "_s + text_format::qfixed(range->first, 1) + u" – "_s + text_format::qfixed(range->second, 1) +
           u" m/s"_s;
}

std::optional<std::optional<double>> parse_limit(const QString& text) {
    // Blank has to be tested first: read_number gives nothing for it too, and it would then be
    // refused instead of meaning "automatic".
    if (text.trimmed().isEmpty()) return std::optional<double>{};
    const std::optional<double> value = read_number(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace tavoline::windrose_period
