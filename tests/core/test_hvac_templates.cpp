/*
 * Checks that each air-handling template turns given outdoor and return states into a plan of new
 * states and linking processes. A plan names its points by text keys and carries one dry-air mass
 * flow, from which the volume flows of the processes follow. The first tests compare single plans
 * with reference values, option limits and error texts. The last one creates every template's plan
 * in the real managers, states before processes, and validates the resulting network.
 */
#include "core/hvac_templates.h"

#include "core/air_process.h"
#include "core/errors.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <map>

using namespace tavoline;
using tavoline::test::message_of;

namespace {

// GoogleTest builds a new fixture for each test, so added states do not leak between tests. The
// manager must be declared before the references, because members are initialised in declaration
// order. The references are used after further create calls, so the manager has to keep existing
// states at a fixed address.
class TemplatesTest : public ::testing::Test {
protected:
    AirStateManager states;
    AirState& outdoor = states.create(34.0, 20.0, QStringLiteral("室外"));
    AirState& indoor = states.create(26.0, 11.0, QStringLiteral("回风"));
    AirState& winter = states.create(-5.0, 1.5, QStringLiteral("冬季室外"));
};

TEST_F(TemplatesTest, FreshAirTemplatesHitTheReferenceHumidityRatios) {
    // Cooling to 12.5 °C at the default 95 % leaving humidity gives about 8.57 g/kg. Reheating to
    // 18 °C adds no moisture, so the second state repeats that humidity ratio.
    const TemplatePlan summer = hvac_templates::build_plan(QStringLiteral("summer_fresh_air"), &outdoor);
    ASSERT_EQ(summer.states.size(), 2u);
    const PlanState& coil = summer.states[0];
    EXPECT_EQ(coil.key, QStringLiteral("coil"));
    EXPECT_EQ(coil.role, QStringLiteral("COIL_LEAVING"));
    EXPECT_DOUBLE_EQ(coil.tdb, 12.5);
    EXPECT_NEAR(coil.w_gkg, 8.569, 5e-4);
    EXPECT_EQ(coil.upstream, nlohmann::json::array({"outdoor"}));
    EXPECT_DOUBLE_EQ(summer.states[1].tdb, 18.0);
    EXPECT_DOUBLE_EQ(summer.states[1].w_gkg, coil.w_gkg);
    EXPECT_EQ(summer.states[1].name, QStringLiteral("送风"));
    // 3600 m³/h of outdoor air: the dry air the stream carries on through both coils.
    EXPECT_EQ(summer.flow_reference, QStringLiteral("outdoor"));
    // 3600 m³/h is 1 m³/s, so dividing by the specific volume gives kg/s of dry air.
    EXPECT_NEAR(summer.mass_flow_kgs, 1.0 / outdoor.specific_volume, 1e-12);
    for (const PlanState& s : summer.states) EXPECT_DOUBLE_EQ(s.mass_flow_kgs, summer.mass_flow_kgs);
    ASSERT_EQ(summer.processes.size(), 2u);
    EXPECT_EQ(summer.processes[0].from, QStringLiteral("outdoor"));
    EXPECT_EQ(summer.processes[0].type, QStringLiteral("COOLING_DEHUMIDIFICATION"));
    EXPECT_EQ(summer.processes[1].name, QStringLiteral("再热"));
    EXPECT_EQ(summer.template_name, QStringLiteral("夏季全新风：冷却除湿→再热"));
    // No return state was passed, so the optional return id stays empty.
    EXPECT_FALSE(summer.existing_return);

    TemplateOptions opts;
    opts.supply_c = 22.0;  // not used by the heating chain
    const TemplatePlan w = hvac_templates::build_plan(QStringLiteral("winter_fresh_air"), &winter, nullptr, opts);
    ASSERT_EQ(w.states.size(), 2u);
    EXPECT_DOUBLE_EQ(w.states[0].tdb, 30.0);
    EXPECT_DOUBLE_EQ(w.states[0].w_gkg, 1.5);
    // Humidification here keeps the dry bulb at 30 °C while the humidity ratio rises from 1.5 to
    // 9.258 g/kg.
    EXPECT_DOUBLE_EQ(w.states[1].tdb, 30.0);
    EXPECT_NEAR(w.states[1].w_gkg, 9.258, 5e-4);
    EXPECT_EQ(w.states[1].name, QStringLiteral("加湿后送风"));
    EXPECT_EQ(w.processes[1].type, QStringLiteral("HUMIDIFICATION"));
    // The plan records the option as given even though this chain does not use it; options left
    // alone keep their defaults.
    EXPECT_DOUBLE_EQ(w.assumptions.supply_c, 22.0);
    EXPECT_DOUBLE_EQ(w.assumptions.cooling_leaving_rh, 95.0);
}

TEST_F(TemplatesTest, AllAirMixesByFraction) {
    const TemplatePlan plan = hvac_templates::build_plan(QStringLiteral("summer_all_air"), &outdoor, &indoor);
    ASSERT_EQ(plan.states.size(), 3u);
    const PlanState& mixed = plan.states[0];
    // Points that already exist are listed by id, while points of the plan itself are listed by
    // key, as with "mixed" further down.
    EXPECT_EQ(mixed.upstream, nlohmann::json::array({outdoor.id, indoor.id}));
    // 30 % outdoor air by volume sits about 30 % of the way from return to outdoor air.
    EXPECT_GT(mixed.tdb, 26.0 + 0.25 * 8.0);
    EXPECT_LT(mixed.tdb, 26.0 + 0.35 * 8.0);
    ASSERT_EQ(plan.processes.size(), 4u);
    // The flow is the mixed air's; the branches carry their shares of its dry air.
    EXPECT_EQ(plan.flow_reference, QStringLiteral("mixed"));
    EXPECT_DOUBLE_EQ(mixed.flow_m3h, 3600.0);
    const double m = plan.mass_flow_kgs;
    EXPECT_NEAR(plan.processes[0].mass_flow_kgs, 0.3 * m, 1e-12);
    EXPECT_NEAR(plan.processes[1].mass_flow_kgs, 0.7 * m, 1e-12);
    // Each branch uses the specific volume of its own source, so the two volume flows need not add
    // up to the mixed 3600 m³/h. The dry-air masses do add up.
    EXPECT_NEAR(plan.processes[0].flow_m3h, 0.3 * m * outdoor.specific_volume * 3600.0, 1e-9);
    EXPECT_NEAR(plan.processes[1].flow_m3h, 0.7 * m * indoor.specific_volume * 3600.0, 1e-9);
    EXPECT_EQ(plan.processes[1].from, QStringLiteral("return"));
    EXPECT_EQ(plan.processes[2].from, QStringLiteral("mixed"));
    EXPECT_EQ(plan.states[1].upstream, nlohmann::json::array({"mixed"}));
    EXPECT_EQ(*plan.existing_return, indoor.id);

    TemplateOptions all_outdoor;
    // With outdoor air alone the mixed point must equal the outdoor state.
    all_outdoor.outdoor_fraction = 1.0;
    const TemplatePlan pure = hvac_templates::build_plan(QStringLiteral("winter_all_air"), &outdoor, &indoor, all_outdoor);
    EXPECT_DOUBLE_EQ(pure.states[0].tdb, outdoor.dry_bulb);
    EXPECT_DOUBLE_EQ(pure.states[0].w_gkg, outdoor.humidity_ratio);
    EXPECT_DOUBLE_EQ(pure.processes[1].flow_m3h, 0.0);  // the return branch stays listed

    TemplateOptions none;
    // Values below the limits are raised for the calculation: a fraction of -2 counts as 0.01 and
    // a flow of 0 as 1 m³/h. The plan reports the raised flow but keeps the fraction as entered.
    none.outdoor_fraction = -2.0;
    none.total_flow_m3h = 0.0;
    const TemplatePlan tiny = hvac_templates::build_plan(QStringLiteral("summer_all_air"), &outdoor, &indoor, none);
    EXPECT_DOUBLE_EQ(tiny.total_flow_m3h, 1.0);
    EXPECT_DOUBLE_EQ(tiny.processes[0].mass_flow_kgs, 0.01 * tiny.mass_flow_kgs);
    EXPECT_DOUBLE_EQ(tiny.outdoor_fraction, -2.0);
    // With an ordinary flow the fraction still counts as 0.01, so its limit does not depend on the
    // flow being raised too.
    none.total_flow_m3h = 3600.0;
    const TemplatePlan one_percent = hvac_templates::build_plan(QStringLiteral("summer_all_air"), &outdoor, &indoor, none);
    EXPECT_DOUBLE_EQ(one_percent.processes[0].mass_flow_kgs, 0.01 * one_percent.mass_flow_kgs);
}

// The refusals cover an unknown key, a missing outdoor state, and an all-air template without
// return air. The return state may be omitted in the call, so its absence shows up when the plan
// is built.
TEST_F(TemplatesTest, Refusals) {
    EXPECT_EQ(message_of<ValueError>([&] { hvac_templates::build_plan(QStringLiteral("spring"), &outdoor); }),
              QStringLiteral("未知空气处理模板：spring"));
    EXPECT_EQ(message_of<ValueError>([&] { hvac_templates::build_plan(QStringLiteral("summer_fresh_air"), nullptr); }),
              QStringLiteral("模板需要一个室外/新风状态点"));
    EXPECT_EQ(message_of<ValueError>([&] { hvac_templates::build_plan(QStringLiteral("summer_all_air"), &outdoor); }),
              QStringLiteral("全空气模板需要回风状态点"));
}

// The page creates the plan's states and processes; every template must give a clean network.
TEST_F(TemplatesTest, PlansBecomeValidProcesses) {
    for (const auto& [key, label] : hvac_templates::TEMPLATES) {
        SCOPED_TRACE(QString::fromUtf16(key).toStdString());
        const bool summer = QStringView(key).startsWith(u"summer");
        AirState& oa = summer ? outdoor : winter;
        const TemplatePlan plan = hvac_templates::build_plan(QString::fromUtf16(key), &oa, &indoor);
        ProcessManager procs(states);
        // Maps plan keys to real ids. The two existing points are entered first and the planned
        // states join as they are created, so at() throws if a process names a point that the plan
        // never defined.
        std::map<QString, std::int64_t> ids{{QStringLiteral("outdoor"), oa.id}, {QStringLiteral("return"), indoor.id}};
        for (const PlanState& s : plan.states) {
            ids[s.key] = states.create(s.tdb, s.w_gkg, s.name, QStringLiteral("HVAC_SYSTEM"), plan.pressure_kpa,
                                       s.flow_m3h).id;
        }
        for (const PlanProcess& p : plan.processes) {
            // The manager receives a volume flow and works out the mass itself. Agreement with the
            // plan shows that the flow was stated at the inlet's specific volume.
            const Process& made = procs.create(ids.at(p.from), ids.at(p.to), p.type, p.name, p.flow_m3h);
            EXPECT_TRUE(made.results->valid) << made.name.toStdString() << made.results->warning.toStdString();
            // Each process of the stream carries the plan's dry air, whatever its inlet's volume.
            EXPECT_NEAR(made.mass_flow_kgs, p.mass_flow_kgs, 1e-12) << made.name.toStdString();
        }
        EXPECT_TRUE(air_process::validate_network(states, procs).empty());
        // Removes this plan's states so that the next template starts from the fixture's three
        // again. It must come after the validation, which needs them.
        for (const PlanState& s : plan.states) states.remove(ids.at(s.key));
    }
}

}  // namespace
