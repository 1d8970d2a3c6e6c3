#pragma once
// What the result tabs show of a comfort result, as plain values: card texts, the strategy
// rows with their period profiles, the two UTCI risk profiles and their periods, the UTCI
// note and the monthly and month-by-hour aggregates the charts draw. No widgets.

#include "core/comfort_calculation.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace tavoline {

struct StrategyRow {
    QString name;
    std::int64_t hours = 0;
    BoolMask mask;
    TimingProfile profile;
};

struct UtciRiskProfile {
    QString name;
    TimingProfile profile;
};

struct UtciPeriodRow {
    QString risk;
    MaskPeriod period;
};

// Means per month (index month - 1) and per month and hour bucket; NaN where nothing counts.
struct UtciAggregates {
    std::array<double, 12> shade{};
    std::array<double, 12> sun{};
    std::array<double, 12> delta{};
    std::array<double, 12 * 24> delta_grid{};  // row-major, month by hour
};

namespace comfort_views {

inline constexpr char16_t HEAT_RISK[] = u"无遮挡日照热应激（UTCI≥26°C）";
inline constexpr char16_t COLD_RISK[] = u"遮挡直射冷应激（UTCI<9°C）";
inline constexpr char16_t UNION_ROW[] = u"全部被动策略并集（去重）";

// "2,000 / 22.8%".
QString hours_percent(std::int64_t hours, std::int64_t total);
// "8,760 行".
QString row_count_text(std::int64_t rows);
// "%.1f °C" of the summary's ΔUTCI P95, or "—".
QString delta_card(const UtciSummary& summary);

TimingProfile profile_of(const ComfortResult& result, const BoolMask& mask);
// One row per strategy in zone order, then the union row.
std::vector<StrategyRow> strategy_rows(const ComfortResult& result);
// The seven cells of a strategy table row.
QStringList strategy_cells(const StrategyRow& row, std::int64_t total);
// The three months (hour buckets) with the most hours, most first and earlier first on a tie,
// zeros left out: "7月、8月、6月" ("14时、…"); "—" when none.
QString main_months(const TimingProfile& profile);
QString main_hours(const TimingProfile& profile);

// Heat: finite sun UTCI >= 26; cold: finite shade UTCI < 9. Heat first.
std::vector<UtciRiskProfile> utci_risk_profiles(const ComfortResult& result);
// Both profiles' periods by first record; heat first on an equal start.
std::vector<UtciPeriodRow> utci_period_rows(const std::vector<UtciRiskProfile>& profiles);
QString utci_note(const ComfortResult& result, const std::vector<UtciRiskProfile>& profiles);
UtciAggregates utci_aggregates(const ComfortResult& result);

// "8.0/2.0；20.0/2.0；…" of a zone's vertices.
QString zone_vertices_text(const ComfortZone& zone);

}  // namespace comfort_views
}  // namespace tavoline
