#include "core/hvac_templates.h"

#include "core/errors.h"
#include "core/hvac_process.h"

#include <algorithm>

namespace tavoline::hvac_templates {

namespace {

constexpr double MIN_TOTAL_FLOW_M3H = 1.0;
constexpr double MIN_OUTDOOR_FRACTION = 0.01;

std::optional<QString> label_of(const QString& key) {
    for (const auto& [k, label] : TEMPLATES) {
        if (key == QStringView(k)) return QString::fromUtf16(label);
    }
    return std::nullopt;
}

double mass_flow_kgs(double flow_m3h, const MoistAirState& state) { return flow_m3h / 3600.0 / state.Volume; }

}  // namespace

TemplatePlan build_plan(const QString& key, const AirState* outdoor, const AirState* return_air,
                        const TemplateOptions& o) {
    const std::optional<QString> label = label_of(key);
    if (!label) throw ValueError(QStringLiteral("未知空气处理模板：%1").arg(key));
    if (outdoor == nullptr) throw ValueError(QStringLiteral("模板需要一个室外/新风状态点"));
    const bool all_air = key.endsWith(u"all_air");
    if (all_air && return_air == nullptr) throw ValueError(QStringLiteral("全空气模板需要回风状态点"));

    TemplatePlan plan;
    plan.template_key = key;
    plan.template_name = *label;
    plan.total_flow_m3h = std::max(o.total_flow_m3h, MIN_TOTAL_FLOW_M3H);
    plan.pressure_kpa = outdoor->pressure_kPa;
    plan.outdoor_fraction = o.outdoor_fraction;
    plan.existing_outdoor = outdoor->id;
    if (return_air != nullptr) plan.existing_return = return_air->id;
    plan.assumptions = {o.cooling_leaving_c, COOLING_LEAVING_RH, o.supply_c, o.heating_leaving_c, o.winter_supply_rh};
    const double total = plan.total_flow_m3h;
    const double p = plan.pressure_kpa;

    const MoistAirState oa = hvac_process::state_from_TW(outdoor->dry_bulb, outdoor->humidity_ratio, outdoor->pressure_kPa);
    MoistAirState start = oa;
    QString start_key = QStringLiteral("outdoor");
    if (all_air) {
        const double fraction = std::clamp(o.outdoor_fraction, MIN_OUTDOOR_FRACTION, 1.0);
        const double oa_flow = total * fraction;
        const double ra_flow = std::max(0.0, total - oa_flow);
        const MoistAirState ra =
            hvac_process::state_from_TW(return_air->dry_bulb, return_air->humidity_ratio, return_air->pressure_kPa);
        const double m_ra = ra_flow > 0 ? mass_flow_kgs(ra_flow, ra) : 0.0;
        if (m_ra > 0) start = hvac_process::proc_mixing(oa, ra, mass_flow_kgs(oa_flow, oa), m_ra).st_out;
        plan.states.push_back({QStringLiteral("mixed"), QStringLiteral("混合风"), start.Tdb, start.W_gkg, total,
                               QStringLiteral("MIXED_AIR"), nlohmann::json::array({outdoor->id, return_air->id})});
        plan.processes.push_back({QStringLiteral("outdoor"), QStringLiteral("mixed"), QStringLiteral("MIXING"),
                                  QStringLiteral("新风混合支路"), oa_flow});
        plan.processes.push_back({QStringLiteral("return"), QStringLiteral("mixed"), QStringLiteral("MIXING"),
                                  QStringLiteral("回风混合支路"), ra_flow});
        start_key = QStringLiteral("mixed");
    }

    const auto add_state = [&](const char* state_key, const QString& name, const char* role, const MoistAirState& s,
                               const QString& upstream) {
        plan.states.push_back({QString::fromLatin1(state_key), name, s.Tdb, s.W_gkg, total, QString::fromLatin1(role),
                               nlohmann::json::array({upstream.toStdString()})});
    };
    const auto add_process = [&](const QString& from, const char* to, const char* type, const QString& name) {
        plan.processes.push_back({from, QString::fromLatin1(to), QString::fromLatin1(type), name, total});
    };

    if (key.startsWith(u"summer")) {
        const MoistAirState coil = hvac_process::state_from_TRH(o.cooling_leaving_c, COOLING_LEAVING_RH, p);
        const MoistAirState supply = hvac_process::state_from_TW(o.supply_c, coil.W_gkg, p);
        add_state("coil", QStringLiteral("表冷器出风"), "COIL_LEAVING", coil, start_key);
        add_state("supply", QStringLiteral("送风"), "SUPPLY_AIR", supply, QStringLiteral("coil"));
        add_process(start_key, "coil", "COOLING_DEHUMIDIFICATION", QStringLiteral("冷却除湿"));
        add_process(QStringLiteral("coil"), "supply", "REHEAT", QStringLiteral("再热"));
    } else {
        const MoistAirState heated = hvac_process::state_from_TW(o.heating_leaving_c, start.W_gkg, p);
        const MoistAirState supply = hvac_process::state_from_TRH(o.heating_leaving_c, o.winter_supply_rh, p);
        add_state("heated", QStringLiteral("加热器出风"), "HEATING_LEAVING", heated, start_key);
        add_state("supply", QStringLiteral("加湿后送风"), "SUPPLY_AIR", supply, QStringLiteral("heated"));
        add_process(start_key, "heated", "HEATING", QStringLiteral("显热加热"));
        add_process(QStringLiteral("heated"), "supply", "HUMIDIFICATION", QStringLiteral("蒸汽加湿"));
    }
    return plan;
}

}  // namespace tavoline::hvac_templates
