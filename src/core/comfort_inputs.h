#pragma once
// The two applied inputs of the comfort analysis: the indoor scenario definitions as the
// user edits them (texts for the calendar rules) and the outdoor UTCI assumptions. Both are
// plain values; their JSON forms are what the settings, projects and the cache key hold.

#include "core/comfort_analysis.h"
#include "core/outdoor_comfort.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

struct ScenarioSpec {
    QString key;
    QString name;
    QString months;  // "11,12,1,2,3"
    QString ranges;  // "11-15~03-15；06-01~06-30"; wins over months when not blank
    bool enabled = true;
    double tdb = 24.0;
    double rh = 50.0;
    double tr = 24.0;
    bool mrt_equal = true;
    double air_speed = 0.1;
    double met = 1.1;
    double clo = 0.7;
    double limit = 0.5;
    // Older stored scenarios lack these; conversion then takes 0 and 24.
    std::optional<int> occupied_start = 0;
    std::optional<int> occupied_end = 24;

    friend bool operator==(const ScenarioSpec&, const ScenarioSpec&) = default;
};

// Insertion-ordered: the order of the choice list, the table and the chart points.
using ScenarioSpecs = std::vector<std::pair<QString, ScenarioSpec>>;

struct UtciSettings {
    QString calculation_mode = QStringLiteral("quick");
    QString posture = QStringLiteral("standing");
    double body_azimuth = -1.0;
    UtciAssumptions assumptions;

    friend bool operator==(const UtciSettings&, const UtciSettings&) = default;
};

struct SpecMetrics {
    double pmv = 0.0;
    double ppd = 0.0;
    bool comfortable = false;
    QString state;  // "舒适", "偏冷", "偏热", or "参数无效" when no PMV can be computed
};

namespace comfort_inputs {

// heating, cooling, transition.
ScenarioSpecs default_specs();

// Field order.
nlohmann::ordered_json scenario_to_json(const ScenarioSpec& def);
// key -> scenario, in the set's order.
nlohmann::ordered_json scenarios_to_json(const ScenarioSpecs& defs);
nlohmann::ordered_json utci_to_json(const UtciSettings& settings);
// Sorted keys with non-ASCII kept: equal inputs give equal texts within one run.
std::string signature_text(const nlohmann::ordered_json& value);

// Validates the calendar rule and occupancy and converts; ValueError with the user's message.
// Values are not range-checked: the engine clips them.
IndoorScenario scenario_from_spec(const ScenarioSpec& def);
std::vector<IndoorScenario> scenarios_from_specs(const ScenarioSpecs& defs);

// PMV and PPD of the scenario's own values as given (mean radiant temperature = air temperature
// when mrt_equal).
SpecMetrics spec_metrics(const ScenarioSpec& def);

// The engine's request parts of the settings.
UtciAssumptions utci_assumptions(const UtciSettings& settings);
UtciScenario utci_scenario(const UtciSettings& settings, const std::optional<Location>& location);

}  // namespace comfort_inputs
}  // namespace tavoline
