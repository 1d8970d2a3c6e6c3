#pragma once
// Two independent comfort analyses over whole arrays of selected EPW records (rows):
// - indoor PMV scenarios: user-defined indoor conditions mapped onto the rows' calendar; each
//   scenario has one PMV/PPD from its own indoor values (the weather never enters it);
// - outdoor climate screening: each row's outdoor state placed on the dry-bulb by humidity-ratio
//   plane and tested against two indoor reference zones and seven passive-strategy zones.
// Plus the vectorised PMV/PPD, the zone polygons the psychrometric chart draws and the
// compression of a row mask into periods with a month-by-hour profile. Pure functions.

#include "core/array_ops.h"
#include "core/method_ids.h"
#include "core/psychrometrics.h"
#include "core/time_model.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

// PMV assumptions. normalized() clips every field into its range.
struct ComfortParameters {
    double met = 1.1;            // met, 0.7..4.0
    double clo = 0.5;            // clo, 0.05..3.0
    double air_speed = 0.1;      // m/s, 0.0..2.0
    double mrt_offset = 0.0;     // K, mean radiant minus air temperature, -15..15
    double comfort_limit = 0.5;  // largest |PMV| that counts as comfortable, 0.3..1.0

    ComfortParameters normalized() const;
    // The normalized fields in field order.
    nlohmann::ordered_json to_dict() const;

    friend bool operator==(const ComfortParameters&, const ComfortParameters&) = default;
};

struct MonthDay {
    int month = 1;
    int day = 1;
    friend bool operator==(const MonthDay&, const MonthDay&) = default;
};

// Inclusive; a start after the end wraps over the year end.
struct DateRange {
    MonthDay start;
    MonthDay end;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// One indoor operating condition. Every operation works on normalized() copies.
struct IndoorScenario {
    QString key;  // unique within one analysis
    QString name;
    std::vector<int> months;             // 1..12; used only when date_ranges is empty
    std::vector<DateRange> date_ranges;  // replace months when not empty
    bool enabled = true;                 // a disabled scenario claims no row
    double tdb = 24.0;                   // °C
    double rh = 50.0;                    // %
    double tr = 24.0;                    // mean radiant temperature, °C
    double air_speed = 0.1;              // m/s
    double met = 1.1;
    double clo = 0.7;
    double comfort_limit = 0.5;
    int occupied_start = 0;  // first occupied hour bucket
    int occupied_end = 24;   // exclusive; not clipped

    // months filtered to 1..12, sorted and unique; the values clipped into their ranges.
    IndoorScenario normalized() const;

    friend bool operator==(const IndoorScenario&, const IndoorScenario&) = default;
};

// A point of a zone polygon on the dry-bulb by humidity-ratio plane.
struct ZoneVertex {
    double tdb_C = 0.0;
    double W_gkg = 0.0;
    friend bool operator==(const ZoneVertex&, const ZoneVertex&) = default;
};

// A polygon closed implicitly from the last vertex to the first. Reference zones fill `rule`;
// strategy zones fill `description` and their method stamp; the others stay empty.
struct ComfortZone {
    QString key;
    QString name;
    QString color;  // "#rrggbb"
    std::vector<ZoneVertex> vertices;
    QString rule;
    QString description;
    QString method_id;
    QString algorithm_version;
    QString coordinate_source;

    friend bool operator==(const ComfortZone&, const ComfortZone&) = default;
};

// Key-value records that keep their insertion order.
using KeyedMasks = std::vector<std::pair<QString, BoolMask>>;
using KeyedCounts = std::vector<std::pair<QString, std::int64_t>>;

struct ScenarioSummary {
    IndoorScenario scenario;  // normalized
    BoolMask mask;            // rows owned
    std::int64_t hours = 0;
    double pmv = 0.0;
    double ppd = 0.0;
    bool comfortable = false;  // |PMV| <= comfort_limit; false for NaN
    QStringList applicability_issues;
    bool applicable = true;
};

// Arrays have one element per row.
struct IndoorScenarioResult {
    std::vector<IndoorScenario> scenarios;  // normalized, disabled ones included
    KeyedMasks masks;                       // scenario key -> owned rows
    Eigen::ArrayXd pmv;                     // NaN on unassigned and conflict rows
    Eigen::ArrayXd ppd;
    QStringList scenario_key;   // empty where no scenario owns the row
    QStringList scenario_name;  // "工况冲突" on conflicts, "未分配" where none claims
    BoolMask assigned;
    BoolMask conflict;
    BoolMask unassigned;
    BoolMask comfortable;
    std::vector<ScenarioSummary> summaries;
    std::int64_t assigned_hours = 0;
    std::int64_t conflict_hours = 0;
    std::int64_t unassigned_hours = 0;
    std::int64_t comfortable_hours = 0;
    QString method_id;
    QString algorithm_version;
    QString applicability;

    // The owned rows of a scenario key, or null.
    const BoolMask* mask(QStringView key) const;
};

struct StrategyMethod {
    QString method_id;
    QString algorithm_version;
    QString coordinate_source;
    QString applicability;
    double pressure_kpa = psychrometrics::P_DEFAULT;
};

struct MonthlyScreening {
    int month = 1;
    std::int64_t hours = 0;
    double reference_percent = 0.0;
    double strategy_percent = 0.0;
};

// Arrays per row; keyed records keep the zone order.
struct ClimateScreeningResult {
    StrategyMethod strategy_method;
    std::int64_t count = 0;
    double pressure_kpa = psychrometrics::P_DEFAULT;
    Eigen::ArrayXd tdb;          // °C
    Eigen::ArrayXd rh;           // %
    Eigen::ArrayXd w;            // g/kg at the reference pressure; NaN where not computable
    KeyedMasks reference_masks;  // "winter", "summer"
    BoolMask reference_union;
    KeyedCounts reference_hours;
    KeyedMasks strategy_masks;  // the seven strategy keys
    BoolMask strategy_union;
    KeyedCounts strategy_hours;
    std::int64_t strategy_union_hours = 0;
    std::vector<MonthlyScreening> monthly;  // months 1..12

    const BoolMask* reference_mask(QStringView key) const;
    const BoolMask* strategy_mask(QStringView key) const;
};

struct MaskPeriod {
    // The start of the first row's hour, "01月01日 00:00", led by the row's year where the rows
    // have years: "2018年01月01日 00:00".
    QString start;
    QString end;    // the end of the last row's hour (its EPW stamp), "01月01日 01:00"; hour 24 reads "24:00"
    std::int64_t hours = 0;
    std::int64_t start_source = 0;  // source record index of the first row
    std::int64_t end_source = 0;

    friend bool operator==(const MaskPeriod&, const MaskPeriod&) = default;
};

struct TimingProfile {
    std::vector<MaskPeriod> periods;
    // Selected rows by month (index month - 1) and hour bucket.
    Eigen::Array<std::int64_t, 12, 24, Eigen::RowMajor> heatmap =
        Eigen::Array<std::int64_t, 12, 24, Eigen::RowMajor>::Zero();
    std::array<std::int64_t, 12> month_hours{};
    std::array<std::int64_t, 24> hour_hours{};
    std::optional<MaskPeriod> longest;  // most hours, the earliest on a tie
};

namespace comfort_analysis {

using method_ids::GIVONI_COORDINATE_SOURCE;
using method_ids::GIVONI_METHOD_ID;
using method_ids::GIVONI_METHOD_VERSION;
using method_ids::PMV_METHOD_ID;
using method_ids::PMV_METHOD_VERSION;

using Values = array_ops::Values;

inline constexpr int PMV_MAX_ITERATIONS = 150;
inline constexpr double PMV_TOLERANCE = 0.00015;

inline constexpr char16_t NAME_CONFLICT[] = u"工况冲突";
inline constexpr char16_t NAME_UNASSIGNED[] = u"未分配";
inline constexpr char16_t SCENARIO_APPLICABILITY[] = u"人工室内情景；EPW仅用于日历映射，不提供室内环境参数";
inline constexpr char16_t SCREENING_APPLICABILITY[] = u"EPW室外气候策略潜力筛查；不等同于建筑能耗模拟";

// Fanger's PMV (ISO 7730 program) per element. tdb (°C) and rh_pct (%) have equal lengths; tr
// (°C) and air_speed (m/s) are each one value or an array of that length, tr the air temperature
// when absent. met, clo and air_speed are clipped first; p_kpa has no effect. Each element
// iterates until its own step is within PMV_TOLERANCE, so that an element's value is the same
// whatever else is computed with it, and long arrays are shared out on the thread pool.
Eigen::ArrayXd pmv_fanger(const Values& tdb, const Values& rh_pct, double p_kpa = psychrometrics::P_DEFAULT,
                          double met = 1.1, double clo = 0.5, const PsychroArg& air_speed = 0.1,
                          std::optional<PsychroArg> tr = std::nullopt);

// PPD in % per element; NaN stays NaN.
Eigen::ArrayXd ppd_from_pmv(const Values& pmv);

// Advisory texts for one scenario, judged on its values as given, before any clipping; never
// blocks a calculation.
QStringList pmv_applicability(const IndoorScenario& scenario);

// Day ranges from user text such as "11-15~03-15；3月1日至5月31日". ValueError on bad text.
std::vector<DateRange> parse_date_ranges(QStringView text);

// The rows one scenario claims by calendar and occupancy. hours are EPW hours 1..24; without
// them every row is occupied. ValueError on a bad occupancy window of an enabled scenario or on
// arrays of different lengths.
BoolMask scenario_calendar_mask(const IntColumn& months, const IntColumn& days, const IndoorScenario& scenario,
                                const std::optional<IntColumn>& hours = std::nullopt);

IndoorScenarioResult analyze_indoor_scenarios(const IntColumn& months, const IntColumn& days,
                                              const std::vector<IndoorScenario>& scenarios,
                                              const std::optional<IntColumn>& hours = std::nullopt);

// The selected rows as periods of consecutive source indices (the row positions when absent),
// each end named with its row's year when `years` are given.
std::vector<MaskPeriod> mask_time_periods(const BoolMask& mask, const IntColumn& months, const IntColumn& days,
                                          const IntColumn& hours,
                                          const std::optional<IntColumn>& source_indices = std::nullopt,
                                          const std::optional<IntColumn>& years = std::nullopt);

TimingProfile timing_profile(const BoolMask& mask, const IntColumn& months, const IntColumn& days,
                             const IntColumn& hours, const std::optional<IntColumn>& source_indices = std::nullopt,
                             const std::optional<IntColumn>& years = std::nullopt);

// 1000 x the engine's humidity ratio of RH / 100; NaN where the engine gives none.
Eigen::ArrayXd humidity_ratio_gkg(const PsychroArg& tdb, const PsychroArg& rh_pct, const PsychroArg& pressure_kpa);

// The winter and summer indoor reference zones, corners converted at pressure_kpa.
std::vector<ComfortZone> comfort_reference_zones(double pressure_kpa = psychrometrics::P_DEFAULT);

// The seven passive-strategy zones in their fixed order; independent of pressure.
std::vector<ComfortZone> passive_strategy_zones();

// Whether (tdb °C, w g/kg) lies inside the closed polygon or within 5e-10 of it; NaN never does.
bool point_in_zone(const ComfortZone& zone, double tdb_C, double W_gkg);

// months (1..12, one per row) default to month 1 for every row.
ClimateScreeningResult analyze_climate(const Values& tdb, const Values& rh_pct,
                                       double pressure_kpa = psychrometrics::P_DEFAULT,
                                       const std::optional<IntColumn>& months = std::nullopt);

// The names of the strategy zones holding row `index`, joined by "、"; "无" for none.
QString matching_strategy_names(const ClimateScreeningResult& result, Eigen::Index index);

}  // namespace comfort_analysis
}  // namespace tavoline
