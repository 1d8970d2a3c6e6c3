#pragma once
// The four fixed air-side system templates. build_plan solves one of them from states the
// user already has into a neutral plan of target states and processes; it creates no AirState
// and no Process, so that every psychrometric state is solved here and only the object
// creation happens in the page. Deterministic.

#include "core/air_state.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

struct PlanState {
    QString key;  // "mixed", "coil", "heated" or "supply"
    QString name;
    double tdb = 0.0;    // °C
    double w_gkg = 0.0;  // g/kg
    double flow_m3h = 0.0;       // the stream's dry air at this state's specific volume
    double mass_flow_kgs = 0.0;  // dry air, the stream's
    QString role;  // MIXED_AIR, COIL_LEAVING, HEATING_LEAVING or SUPPLY_AIR
    // The ids of the outdoor and return states for the mixed state; else the plan key of the
    // state before it.
    nlohmann::json upstream = nlohmann::json::array();
};

struct PlanProcess {
    QString from, to;  // plan keys; "outdoor" and "return" name the existing states
    QString type;
    QString name;
    double flow_m3h = 0.0;       // at the start state, so that the process carries mass_flow_kgs
    double mass_flow_kgs = 0.0;  // dry air: the stream's, or a mixing branch's share of it
};

struct TemplateAssumptions {
    double cooling_leaving_c = 12.5;
    double cooling_leaving_rh = 95.0;
    double supply_c = 18.0;
    double heating_leaving_c = 30.0;
    double winter_supply_rh = 35.0;
};

struct TemplatePlan {
    QString template_key, template_name;
    double pressure_kpa = 0.0;
    double total_flow_m3h = 0.0;    // at the reference state
    double outdoor_fraction = 0.0;  // as passed in
    // The state the total flow is given at: the air entering the first coil, "mixed" for the
    // all-air templates and "outdoor" for the fresh-air ones. Its dry-air mass flow is the
    // stream's, and every process of the stream carries it.
    QString flow_reference;
    double mass_flow_kgs = 0.0;
    std::int64_t existing_outdoor = 0;
    std::optional<std::int64_t> existing_return;
    std::vector<PlanState> states;        // in creation order
    std::vector<PlanProcess> processes;   // in creation order
    TemplateAssumptions assumptions;
};

struct TemplateOptions {
    double total_flow_m3h = 3600.0;
    double outdoor_fraction = 0.3;
    double cooling_leaving_c = 12.5;
    double supply_c = 18.0;
    double heating_leaving_c = 30.0;
    double winter_supply_rh = 35.0;
};

namespace hvac_templates {

inline constexpr double COOLING_LEAVING_RH = 95.0;

// (key, label) in the order the page offers them.
inline constexpr std::array<std::pair<const char16_t*, const char16_t*>, 4> TEMPLATES{{
    {u"summer_all_air", u"夏季全空气：新风+回风→混合→冷却除湿→再热"},
    {u"winter_all_air", u"冬季全空气：新风+回风→混合→加热→加湿"},
    {u"summer_fresh_air", u"夏季全新风：冷却除湿→再热"},
    {u"winter_fresh_air", u"冬季全新风：加热→加湿"},
}};

// How the dialog and the calculation book state the flow basis of an all-air or a fresh-air template.
QString flow_reference_note(bool all_air);

// ValueError for an unknown key, a missing outdoor state and an all-air template without a
// return state. The solved targets are not tested: a state above saturation is returned as it
// is and refused when the page creates it.
TemplatePlan build_plan(const QString& template_key, const AirState* outdoor, const AirState* return_air = nullptr,
                        const TemplateOptions& options = {});

}  // namespace hvac_templates
}  // namespace tavoline
