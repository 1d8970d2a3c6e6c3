/*
 * Turns a finished ComfortResult into the rows, texts and averages that result views display,
 * without touching any widget. Boolean masks over the records become timing profiles through
 * profile_of(), and the strategy and risk rows carry those profiles on to the functions that
 * format them. The UTCI averages are gathered separately in one pass over the records. Missing
 * values come out as a dash in most texts and as NaN in the averages.
 */
#include "tabs/comfort/comfort_views.h"

#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace tavoline::comfort_views {
namespace {

using text_format::qfixed;
using text_format::qgrouped;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Sorts bin indexes by count, largest first; the stable sort leaves ties in calendar order. Empty
// bins are dropped, so fewer than three labels may appear: counts of 5 in January, 9 in July and 5
// in August give July, January, August. N must be at least 3.
template <std::size_t N>
QString top_three(const std::array<std::int64_t, N>& counts, const std::function<QString(int)>& label) {
    std::array<int, N> order{};
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&counts](int a, int b) { return counts[a] > counts[b]; });
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        if (counts[std::size_t(order[std::size_t(i)])] > 0) parts.append(label(order[std::size_t(i)]));
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral("、"));
}

QString risk_text(const TimingProfile& profile) {
    return QStringLiteral("%1段，最长%2小时")
        .arg(qgrouped(std::int64_t(profile.periods.size())))
        .arg(profile.longest ? profile.longest->hours : 0);
}

// Two decimals here, one in delta_card(), so the same P95 can read 1.24 in the note and 1.2 on the
// card.
QString optional_fixed(const std::optional<double>& value) {
    return value ? qfixed(*value, 2) : QStringLiteral("—");
}

// NaN keeps a bin without data apart from a true mean of 0.
double mean_or_nan(double sum, int n) { return n > 0 ? sum / n : NaN; }

}  // namespace

// The total is raised to at least 1, so an empty period gives 0.0% instead of a division by zero;
// 876 of 8760 hours gives "876 / 10.0%".
QString hours_percent(std::int64_t hours, std::int64_t total) {
    return QStringLiteral("%1 / %2%").arg(qgrouped(hours), qfixed(100.0 * double(hours) / double(std::max<std::int64_t>(total, 1)), 1));
}

QString row_count_text(std::int64_t rows) { return qgrouped(rows) + QStringLiteral(" 行"); }

QString delta_card(const UtciSummary& summary) {
    return summary.delta_p95_c ? qfixed(*summary.delta_p95_c, 1) + QStringLiteral(" °C") : QStringLiteral("—");
}

// The mask must run parallel to the result's calendar columns, one entry per record.
TimingProfile profile_of(const ComfortResult& r, const BoolMask& mask) {
    return comfort_analysis::timing_profile(mask, r.months, r.days, r.hours, r.source_indices, r.years);
}

std::vector<StrategyRow> strategy_rows(const ComfortResult& r) {
    std::vector<StrategyRow> rows;
    for (const auto& [key, mask] : r.strategy_masks)
        rows.push_back({r.strategy_name(key), std::int64_t(mask.count()), mask, profile_of(r, mask)});
    // The union row goes last and takes its hours from the result. Adding up the rows above would
    // count an hour once for each strategy that covers it.
    rows.push_back({QString::fromUtf16(UNION_ROW), r.strategy_union_hours, r.strategy_union,
                    profile_of(r, r.strategy_union)});
    return rows;
}

// Bin 0 is January, hence the +1; main_hours() prints its bin index unchanged, so bin 7 reads 07.
QString main_months(const TimingProfile& profile) {
    return top_three(profile.month_hours, [](int i) { return text_format::month_label(i + 1); });
}

QString main_hours(const TimingProfile& profile) {
    return top_three(profile.hour_hours, [](int i) { return QStringLiteral("%1时").arg(i, 2, 10, QLatin1Char('0')); });
}

QStringList strategy_cells(const StrategyRow& row, std::int64_t total) {
    const TimingProfile& p = row.profile;
    return {row.name,
            qgrouped(row.hours),
            qfixed(100.0 * double(row.hours) / double(std::max<std::int64_t>(total, 1)), 1) + QLatin1Char('%'),
            qgrouped(std::int64_t(p.periods.size())),
            p.longest ? QStringLiteral("%1h · %2").arg(p.longest->hours).arg(p.longest->start) : QStringLiteral("—"),
            main_months(p),
            main_hours(p)};
}

// Heat is judged on the unshaded series and cold on the shaded one. The limits are the edges of
// the UTCI no-stress band: exactly 26.0 counts as heat, exactly 9.0 does not count as cold. The
// finite test keeps infinities out, which the comparisons alone would let through. Heat must stay
// first, as utci_note() reads the profiles by position.
std::vector<UtciRiskProfile> utci_risk_profiles(const ComfortResult& r) {
    const Eigen::ArrayXd& sun = r.outdoor.utci_sun;
    const Eigen::ArrayXd& shade = r.outdoor.utci_shade;
    const BoolMask heat = sun.isFinite() && sun >= 26.0;
    const BoolMask cold = shade.isFinite() && shade < 9.0;
    return {{QString::fromUtf16(HEAT_RISK), profile_of(r, heat)}, {QString::fromUtf16(COLD_RISK), profile_of(r, cold)}};
}

// Merges both risks into one list by starting record: cold periods from 100 and 8000 and a heat
// period from 4000 come out as cold, heat, cold.
std::vector<UtciPeriodRow> utci_period_rows(const std::vector<UtciRiskProfile>& profiles) {
    std::vector<UtciPeriodRow> rows;
    for (const UtciRiskProfile& risk : profiles)
        for (const MaskPeriod& period : risk.profile.periods) rows.push_back({risk.name, period});
    // Stable: the heat profile comes first in the input.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const UtciPeriodRow& a, const UtciPeriodRow& b) { return a.period.start_source < b.period.start_source; });
    return rows;
}

// The first arg call fills %1 to %9 and the second %10 to %12, so the order of the arguments is
// the numbering. The warnings go in with the last call, so a percent sign in them is not taken for
// a placeholder. Fewer than two profiles makes at() throw.
QString utci_note(const ComfortResult& r, const std::vector<UtciRiskProfile>& profiles) {
    const UtciSummary& s = r.outdoor.summary;
    return QStringLiteral("有效UTCI %1小时；风速低于0.5m/s %2小时、高于17m/s %3小时，其中边界估算%4小时。辐射异常值过滤 %5小时。"
                          "无遮挡热应激：%6；遮挡直射冷应激：%7。遮阳改善ΔUTCI：平均%8°C、P95 %9°C、最大%10°C，≥1°C共%11小时。%12")
        .arg(qgrouped(s.valid_sun_hours), qgrouped(s.wind_outside_low_hours), qgrouped(s.wind_outside_high_hours),
             qgrouped(s.boundary_estimate_hours), qgrouped(s.radiation_filtered_hours), risk_text(profiles.at(0).profile),
             risk_text(profiles.at(1).profile), optional_fixed(s.delta_mean_c), optional_fixed(s.delta_p95_c))
        .arg(optional_fixed(s.delta_max_c), qgrouped(s.delta_ge_1c_hours), r.outdoor.warnings.join(QLatin1Char(' ')));
}

// Each series is divided by its own number of finite hours, so the mean delta of a month need not
// equal the difference between its sun and shade means.
UtciAggregates utci_aggregates(const ComfortResult& r) {
    std::array<double, 12> shade_sum{}, sun_sum{}, delta_sum{};
    std::array<int, 12> shade_n{}, sun_n{}, delta_n{};
    std::array<double, 12 * 24> grid_sum{};
    std::array<int, 12 * 24> grid_n{};
    const UtciResult& o = r.outdoor;
    for (Eigen::Index i = 0; i < r.count; ++i) {
        const std::int64_t month = r.months[i];
        if (month < 1 || month > 12) continue;
        const std::size_t m = std::size_t(month - 1);
        if (std::isfinite(o.utci_shade[i])) shade_sum[m] += o.utci_shade[i], ++shade_n[m];
        if (std::isfinite(o.utci_sun[i])) sun_sum[m] += o.utci_sun[i], ++sun_n[m];
        // Sun and shade are already added at this point; only the delta sums and the grid skip the
        // record.
        if (!std::isfinite(o.utci_delta[i])) continue;
        delta_sum[m] += o.utci_delta[i], ++delta_n[m];
        // Rows are months and columns are hours 1 to 24: July at hour 15 lands in 6 * 24 + 14 =
        // 158. The clamp keeps an odd hour inside its month's row, so hour 0 joins the first
        // column.
        const std::size_t cell = m * 24 + std::size_t(std::clamp<std::int64_t>(r.hours[i] - 1, 0, 23));
        grid_sum[cell] += o.utci_delta[i];
        ++grid_n[cell];
    }
    UtciAggregates out;
    for (std::size_t m = 0; m < 12; ++m) {
        out.shade[m] = mean_or_nan(shade_sum[m], shade_n[m]);
        out.sun[m] = mean_or_nan(sun_sum[m], sun_n[m]);
        out.delta[m] = mean_or_nan(delta_sum[m], delta_n[m]);
    }
    for (std::size_t c = 0; c < grid_sum.size(); ++c) out.delta_grid[c] = mean_or_nan(grid_sum[c], grid_n[c]);
    return out;
}

// Vertices keep their order as temperature/humidity ratio pairs, such as 20.0/4.2；26.0/11.5; a
// zone without vertices gives an empty text, not a dash.
QString zone_vertices_text(const ComfortZone& zone) {
    QStringList parts;
    for (const ZoneVertex& v : zone.vertices) parts.append(qfixed(v.tdb_C, 1) + QLatin1Char('/') + qfixed(v.W_gkg, 1));
    return parts.join(QStringLiteral("；"));
}

}  // namespace tavoline::comfort_views
