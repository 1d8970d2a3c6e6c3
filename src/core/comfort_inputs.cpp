/*
 * Turns the comfort page's editable inputs into JSON records, into a signature text for comparing
 * them, and into the scenario and assumption structs the calculation takes. scenarios_from_specs
 * sends each definition through scenario_from_spec, which parses the calendar texts and throws
 * ValueError on the first one it refuses, so one bad scenario stops the whole list. spec_metrics
 * stands apart: it works out one definition's comfort directly from its numbers and ignores the
 * calendar. The functions share no changing state.
 */
#include "core/comfort_inputs.h"

#include "core/errors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline::comfort_inputs {
namespace {

ScenarioSpec seasonal(const char* key, const QString& name, const QString& months, double tdb, double rh,
                      double air_speed, double met, double clo) {
    ScenarioSpec def;
    def.key = QString::fromLatin1(key);
    def.name = name;
    def.months = months;
    def.tdb = tdb;
    // The radiant temperature starts equal to the air temperature, in line with the mrt_equal
    // default of true. Ranges, limit and occupancy keep the struct's defaults.
    def.tr = tdb;
    def.rh = rh;
    def.air_speed = air_speed;
    def.met = met;
    def.clo = clo;
    return def;
}

const QString MONTH_MESSAGE = QStringLiteral("月份必须是1至12，多个值用逗号分隔");

// A whole number written in any script's decimal digits, as users type them in Chinese input
// methods; none for anything else.
std::optional<int> whole_number(const QString& item) {
    // At most four digits keep the value at or below 9999, so it cannot overflow. Full-width １２
    // gives 1, then 1 * 10 + 2 = 12.
    if (item.isEmpty() || item.size() > 4) return std::nullopt;
    int value = 0;
    for (const QChar c : item) {
        const int digit = c.digitValue();
        if (digit < 0) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Splits on runs of ASCII or full-width commas and white space; the set then sorts and drops
// repeats, so "11,12,1,1" gives 1, 11, 12. Blank text gives an empty list, not an error, and
// scenario_from_spec decides whether that is allowed.
std::vector<int> parse_months(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[，,\\s]+"));
    std::set<int> months;
    for (const QString& item : text.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<int> month = whole_number(item);
        if (!month) throw ValueError(QStringLiteral("不是有效数字：%1").arg(item));
        if (*month < 1 || *month > 12) throw ValueError(MONTH_MESSAGE);
        months.insert(*month);
    }
    return {months.begin(), months.end()};
}

}  // namespace

ScenarioSpecs default_specs() {
    ScenarioSpecs defs;
    for (ScenarioSpec def : {
             seasonal("heating", QStringLiteral("供暖工况"), QStringLiteral("11,12,1,2,3"), 22.0, 40.0, 0.1, 1.1, 1.0),
             seasonal("cooling", QStringLiteral("制冷工况"), QStringLiteral("6,7,8,9"), 26.0, 55.0, 0.15, 1.1, 0.5),
             seasonal("transition", QStringLiteral("过渡季工况"), QStringLiteral("4,5,10"), 24.0, 50.0, 0.2, 1.2, 0.7),
         }) {
        // The move is only a cast here: the pair copies its key first and then moves the
        // definition, so def.key is still intact when it is read.
        defs.emplace_back(def.key, std::move(def));
    }
    return defs;
}

nlohmann::ordered_json scenario_to_json(const ScenarioSpec& def) {
    nlohmann::ordered_json out{
        {"key", def.key.toStdString()},   {"name", def.name.toStdString()},
        {"months", def.months.toStdString()}, {"ranges", def.ranges.toStdString()},
        {"enabled", def.enabled},         {"tdb", def.tdb},
        {"rh", def.rh},                   {"tr", def.tr},
        {"mrt_equal", def.mrt_equal},     {"air_speed", def.air_speed},
        {"met", def.met},                 {"clo", def.clo},
        {"limit", def.limit},
    };
    // An unset hour is left out rather than written as its fallback, so a scenario without a start
    // and one with start 0 give different JSON although both convert to 0.
    if (def.occupied_start) out["occupied_start"] = *def.occupied_start;
    if (def.occupied_end) out["occupied_end"] = *def.occupied_end;
    return out;
}

nlohmann::ordered_json scenarios_to_json(const ScenarioSpecs& defs) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, def] : defs) out[key.toStdString()] = scenario_to_json(def);
    return out;
}

nlohmann::ordered_json utci_to_json(const UtciSettings& s) {
    return {
        {"calculation_mode", s.calculation_mode.toStdString()},
        {"posture", s.posture.toStdString()},
        {"body_azimuth", s.body_azimuth},
        {"wind_factor", s.assumptions.wind_factor},
        {"albedo", s.assumptions.albedo},
        {"projected_area_factor", s.assumptions.projected_area_factor},
        {"shortwave_absorptivity", s.assumptions.shortwave_absorptivity},
        {"emissivity", s.assumptions.emissivity},
        {"sky_view_factor", s.assumptions.sky_view_factor},
        {"shade_transmittance", s.assumptions.shade_transmittance},
        {"allow_boundary_estimate", s.assumptions.allow_boundary_estimate},
    };
}

std::string signature_text(const nlohmann::ordered_json& value) {
    // Converting to plain json sorts the keys at every level, so neither field order nor the order
    // of scenarios in the set affects the text. The replace handler substitutes invalid UTF-8
    // where dump would otherwise throw.
    return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

IndoorScenario scenario_from_spec(const ScenarioSpec& def) {
    IndoorScenario scenario;
    scenario.date_ranges = comfort_analysis::parse_date_ranges(def.ranges);
    // Months are read only when there are no date ranges. They are then parsed, and can throw,
    // even for a disabled scenario; only the emptiness check below spares disabled ones.
    if (scenario.date_ranges.empty()) scenario.months = parse_months(def.months);
    if (def.enabled && scenario.months.empty() && scenario.date_ranges.empty())
        throw ValueError(QStringLiteral("%1没有设置月份或精确日期段").arg(def.name));
    const int start = def.occupied_start.value_or(0);
    const int end = def.occupied_end.value_or(24);
    // The period must lie within one day: 8 to 18 passes, while 22 to 6 and 8 to 8 are refused.
    if (!(0 <= start && start < end && end <= 24))
        throw ValueError(QStringLiteral("%1的每日占用时段必须满足 0≤开始<结束≤24").arg(def.name));
    scenario.key = def.key;
    scenario.name = def.name;
    scenario.enabled = def.enabled;
    scenario.tdb = def.tdb;
    scenario.rh = def.rh;
    scenario.tr = def.tr;
    scenario.air_speed = def.air_speed;
    scenario.met = def.met;
    scenario.clo = def.clo;
    scenario.comfort_limit = def.limit;
    scenario.occupied_start = start;
    scenario.occupied_end = end;
    return scenario;
}

std::vector<IndoorScenario> scenarios_from_specs(const ScenarioSpecs& defs) {
    std::vector<IndoorScenario> scenarios;
    scenarios.reserve(defs.size());
    for (const auto& [key, def] : defs) scenarios.push_back(scenario_from_spec(def));
    return scenarios;
}

SpecMetrics spec_metrics(const ScenarioSpec& def) {
    const double tr = def.mrt_equal ? def.tdb : def.tr;
    const Eigen::ArrayXd tdb = Eigen::ArrayXd::Constant(1, def.tdb);
    const Eigen::ArrayXd rh = Eigen::ArrayXd::Constant(1, def.rh);
    // The pressure is a fixed default, so this figure does not follow the chart's pressure.
    const double pmv = comfort_analysis::pmv_fanger(tdb, rh, psychrometrics::P_DEFAULT, def.met, def.clo,
                                                    def.air_speed, PsychroArg(tr))[0];
    const double ppd = comfort_analysis::ppd_from_pmv(Eigen::ArrayXd::Constant(1, pmv))[0];
    // A PMV that cannot be computed is neither comfortable nor warm.
    if (!std::isfinite(pmv)) return {pmv, ppd, false, QStringLiteral("参数无效")};
    const bool comfortable = std::abs(pmv) <= def.limit;
    return {pmv, ppd, comfortable,
            comfortable ? QStringLiteral("舒适") : pmv < 0 ? QStringLiteral("偏冷") : QStringLiteral("偏热")};
}

UtciAssumptions utci_assumptions(const UtciSettings& s) { return s.assumptions; }

UtciScenario utci_scenario(const UtciSettings& s, const std::optional<Location>& location) {
    UtciScenario scenario;
    scenario.posture = s.posture;
    scenario.body_azimuth = s.body_azimuth;
    // Without a location the coordinates and time zone keep the UtciScenario defaults.
    if (location) {
        scenario.latitude = location->latitude;
        scenario.longitude = location->longitude;
        scenario.timezone = location->timezone;
    }
    return scenario;
}

}  // namespace tavoline::comfort_inputs
