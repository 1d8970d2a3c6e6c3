#pragma once
// The comfort page's stored inputs: the per-user settings under "comfort/" and the typed
// reading of its project section. Both come from outside the program's control (a hand-edited
// INI file, a project from another machine), so every field is read on its own and a field of
// the wrong type keeps its current value instead of failing the whole read.

#include "core/comfort_inputs.h"

#include <QSettings>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>

namespace tavoline {

// The point of the independent PMV form, computed on request.
struct IndependentPointResult {
    QString name = QStringLiteral("独立状态点");
    double tdb = 0.0;
    double rh = 0.0;
    double tr = 0.0;
    double air_speed = 0.0;
    double met = 0.0;
    double clo = 0.0;
    double pmv = 0.0;
    double ppd = 0.0;
    double operative = 0.0;
    QString state;
    bool comfortable = false;

    friend bool operator==(const IndependentPointResult&, const IndependentPointResult&) = default;
};

namespace comfort_settings {

inline constexpr std::array<const char*, 4> SECTION_NAMES{"utci", "layers", "pmv", "export"};

struct StoredSettings {
    std::optional<ScenarioSpecs> defs;  // none: the defaults stay
    UtciSettings utci;
    std::optional<QString> visible_strategy;
    std::map<QString, bool> sections;  // every name of SECTION_NAMES
};

StoredSettings read(QSettings& settings);
// Applied values only; the older keys are read, never written.
void write(QSettings& settings, const ScenarioSpecs& applied, const UtciSettings& utci,
           const std::optional<QString>& visible_strategy);
void write_section(QSettings& settings, const QString& name, bool expanded);

// A non-empty object of scenarios, each laid over the scenario of the same key in `current` (else a
// default scenario); none for anything else.
std::optional<ScenarioSpecs> scenarios_from_json(const nlohmann::ordered_json& value, const ScenarioSpecs& current = {});
// `base` with the fields `value` holds in the right type.
UtciSettings utci_over_json(UtciSettings base, const nlohmann::json& value);

nlohmann::ordered_json point_to_json(const IndependentPointResult& point);
// None unless every number is present and finite.
std::optional<IndependentPointResult> point_from_json(const nlohmann::json& value);

}  // namespace comfort_settings
}  // namespace tavoline
