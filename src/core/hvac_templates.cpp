/*
 * Expands a template key and the user's air states into a plan of target states and the processes
 * that link them. build_plan first finds the air entering the first coil, turns the given volume
 * flow into a dry-air mass flow at that state, and then carries this mass flow along the stream
 * while the volume flow is recomputed at each state. Processes and upstream lists refer to states
 * by text key, so a key renamed in one call must be renamed in the others.
 */
#include "core/hvac_templates.h"

#include "core/errors.h"
#include "core/hvac_process.h"

#include <algorithm>

namespace tavoline::hvac_templates {

namespace {

constexpr double MIN_TOTAL_FLOW_M3H = 1.0;
// The least outdoor share used in solving: an option of 0.005 is mixed as 0.01, while the plan
// still records 0.005.
constexpr double MIN_OUTDOOR_FRACTION = 0.01;

// Matches the key exactly, including case; none makes build_plan throw before it reads a state.
std::optional<QString> label_of(const QString& key) {
    for (const auto& [k, label] : TEMPLATES) {
        if (key == QStringView(k)) return QString::fromUtf16(label);
    }
    return std::nullopt;
}

// The volume flow (m³/h) of a dry-air mass flow at a state.
double volume_flow_m3h(double mass_flow_kgs, const MoistAirState& state) { return mass_flow_kgs * state.Volume * 3600.0; }

}  // namespace

// Puts into words the basis that build_plan applies through start_key, so the two have to change
// together.
QString flow_reference_note(bool all_air) {
    if (all_air) {
        return QStringLiteral("总风量按混合风状态（新风与回风混合后、进入第一级盘管的空气）计，折算为干空气质量流量；"
                              "新风比例按干空气质量计；表冷/加热、再热/加湿各过程沿程质量流量相同。");
    }
    return QStringLiteral("总风量按室外新风状态（进入第一级盘管的空气）计，折算为干空气质量流量；"
                          "表冷/加热、再热/加湿各过程沿程质量流量相同。");
}

TemplatePlan build_plan(const QString& key, const AirState* outdoor, const AirState* return_air,
                        const TemplateOptions& o) {
    const std::optional<QString> label = label_of(key);
    if (!label) throw ValueError(QStringLiteral("未知空气处理模板：%1").arg(key));
    if (outdoor == nullptr) throw ValueError(QStringLiteral("模板需要一个室外/新风状态点"));
    // The key is also data: its ending selects mixing here and its beginning selects the season
    // below. A key that does not start with "summer" takes the winter branch.
    const bool all_air = key.endsWith(u"all_air");
    if (all_air && return_air == nullptr) throw ValueError(QStringLiteral("全空气模板需要回风状态点"));

    TemplatePlan plan;
    plan.template_key = key;
    plan.template_name = *label;
    plan.total_flow_m3h = std::max(o.total_flow_m3h, MIN_TOTAL_FLOW_M3H);
    // The coil states are solved at the outdoor pressure. The mixture is too, since the outdoor
    // air is passed to proc_mixing as its first stream.
    plan.pressure_kpa = outdoor->pressure_kPa;
    plan.outdoor_fraction = o.outdoor_fraction;
    plan.existing_outdoor = outdoor->id;
    // A return state given to a fresh-air template is only recorded by its id; it takes no part in
    // the solving.
    if (return_air != nullptr) plan.existing_return = return_air->id;
    plan.assumptions = {o.cooling_leaving_c, COOLING_LEAVING_RH, o.supply_c, o.heating_leaving_c, o.winter_supply_rh};
    const double p = plan.pressure_kpa;

    const MoistAirState oa = hvac_process::state_from_TW(outdoor->dry_bulb, outdoor->humidity_ratio, outdoor->pressure_kPa);
    // The air entering the first coil: the flow the user gives is its volume flow, and the
    // stream keeps that dry air through every coil after it.
    MoistAirState start = oa;
    QString start_key = QStringLiteral("outdoor");
    double fraction = 1.0;
    MoistAirState ra;
    if (all_air) {
        // A share of the dry air: the lever rule mixes by mass, so the mixed state depends on
        // the share alone and the mixed flow can be the reference.
        fraction = std::clamp(o.outdoor_fraction, MIN_OUTDOOR_FRACTION, 1.0);
        ra = hvac_process::state_from_TW(return_air->dry_bulb, return_air->humidity_ratio, return_air->pressure_kPa);
        // At a share of 1 the outdoor state is used as it stands. Mixing in zero kilograms would
        // add rounding, and a return state with a NaN enthalpy would still turn the result into
        // NaN.
        if (fraction < 1.0) start = hvac_process::proc_mixing(oa, ra, fraction, 1.0 - fraction).st_out;
        start_key = QStringLiteral("mixed");
    }
    plan.flow_reference = start_key;
    // m³/h to m³/s, then divided by m³/kg: 3600 m³/h at 0.85 m³/kg is 1 / 0.85 = 1.18 kg/s. An
    // invalid start state has a NaN volume, which makes the flows of the plan NaN too.
    const double m = plan.total_flow_m3h / 3600.0 / start.Volume;
    plan.mass_flow_kgs = m;

    // The values are matched to the fields of PlanState by position, and four doubles stand side
    // by side, so a swapped pair would still compile.
    const auto add_state = [&](const char* state_key, const QString& name, const char* role, const MoistAirState& s,
                               nlohmann::json upstream) {
        plan.states.push_back({QString::fromLatin1(state_key), name, s.Tdb, s.W_gkg, volume_flow_m3h(m, s), m,
                               QString::fromLatin1(role), std::move(upstream)});
    };
    // The mass flow is a parameter because the two mixing branches carry only parts of m: with m =
    // 1.2 and a share of 0.3 they carry 0.36 and 0.84 kg/s.
    const auto add_process = [&](const QString& from, const MoistAirState& from_state, const char* to, const char* type,
                                 const QString& name, double mass_flow) {
        plan.processes.push_back({from, QString::fromLatin1(to), QString::fromLatin1(type), name,
                                  volume_flow_m3h(mass_flow, from_state), mass_flow});
    };

    if (all_air) {
        add_state("mixed", QStringLiteral("混合风"), "MIXED_AIR", start, nlohmann::json::array({outdoor->id, return_air->id}));
        add_process(QStringLiteral("outdoor"), oa, "mixed", "MIXING", QStringLiteral("新风混合支路"), fraction * m);
        // Listed also when it carries nothing, so that the plan's shape never depends on the share.
        add_process(QStringLiteral("return"), ra, "mixed", "MIXING", QStringLiteral("回风混合支路"), (1.0 - fraction) * m);
    }
    const auto upstream = [](const QString& key) { return nlohmann::json::array({key.toStdString()}); };
    if (key.startsWith(u"summer")) {
        const MoistAirState coil = hvac_process::state_from_TRH(o.cooling_leaving_c, COOLING_LEAVING_RH, p);
        // Reheating adds no moisture, so the supply takes the humidity ratio of the coil outlet
        // and only its temperature differs.
        const MoistAirState supply = hvac_process::state_from_TW(o.supply_c, coil.W_gkg, p);
        add_state("coil", QStringLiteral("表冷器出风"), "COIL_LEAVING", coil, upstream(start_key));
        add_state("supply", QStringLiteral("送风"), "SUPPLY_AIR", supply, upstream(QStringLiteral("coil")));
        add_process(start_key, start, "coil", "COOLING_DEHUMIDIFICATION", QStringLiteral("冷却除湿"), m);
        add_process(QStringLiteral("coil"), coil, "supply", "REHEAT", QStringLiteral("再热"), m);
    } else {
        // Heating keeps the humidity ratio of the entering air. The humidifying step after it
        // keeps the dry bulb instead, and the relative humidity asked for fixes the moisture of
        // the supply.
        const MoistAirState heated = hvac_process::state_from_TW(o.heating_leaving_c, start.W_gkg, p);
        const MoistAirState supply = hvac_process::state_from_TRH(o.heating_leaving_c, o.winter_supply_rh, p);
        add_state("heated", QStringLiteral("加热器出风"), "HEATING_LEAVING", heated, upstream(start_key));
        add_state("supply", QStringLiteral("加湿后送风"), "SUPPLY_AIR", supply, upstream(QStringLiteral("heated")));
        add_process(start_key, start, "heated", "HEATING", QStringLiteral("显热加热"), m);
        add_process(QStringLiteral("heated"), heated, "supply", "HUMIDIFICATION", QStringLiteral("蒸汽加湿"), m);
    }
    return plan;
}

}  // namespace tavoline::hvac_templates
