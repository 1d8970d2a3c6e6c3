// The air-handling page's model without widgets: every way of changing the page, and after each
// the claims the page shows, each worked out here again from the states and processes.

#include "core/errors.h"
#include "core/hvac_templates.h"
#include "core/psychrometrics.h"
#include "tabs/air_handling/air_handling_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace tavoline {
namespace {

namespace ps = psychrometrics;

// A summer all-air system on outdoor and return air, as the template builds it.
struct SummerSystem {
    AirHandlingModel model;
    std::map<QString, std::int64_t> ids;

    SummerSystem() {
        const std::int64_t outdoor = model.states().create(33.0, 16.0, QStringLiteral("OA")).id;
        const std::int64_t ret = model.states().create(26.0, 10.5, QStringLiteral("RA")).id;
        TemplateOptions options;
        options.total_flow_m3h = 3600.0;
        ids = model.apply_template(hvac_templates::build_plan(QStringLiteral("summer_all_air"), model.states().get(outdoor),
                                                              model.states().get(ret), options));
    }
    AirState& state(const char* key) { return *model.states().get(ids.at(QString::fromLatin1(key))); }
    // Where a drag lets a state go: the chart has moved it, the model hears of the release.
    void drag(const char* key, double tdb, double w) {
        AirState& s = state(key);
        const QPointF origin(s.dry_bulb, s.humidity_ratio);
        s.set_TW(tdb, w);
        model.release_drag(s.id, origin);
    }
};

// The adiabatic mix of the branches entering a state, from their dry air and their inlets'
// enthalpy and humidity ratio: what the mix point must be while it follows its inlets.
QPointF mix_of_branches(const AirHandlingModel& m, std::int64_t id) {
    double air = 0.0, water = 0.0, heat = 0.0;
    for (const Process* p : m.processes().all()) {
        if (p->to_id != id || p->type != u"MIXING") continue;
        const AirState& in = *m.states().get(p->from_id);
        const double w = in.humidity_ratio / 1000.0;
        air += p->dry_air_kgs;
        water += p->dry_air_kgs * w;
        heat += p->dry_air_kgs * ps::enthalpy_from_humidity_ratio(in.dry_bulb, w);
    }
    const double w = water / air;
    return {ps::dry_bulb_from_enthalpy_humidity_ratio(heat / air, w), 1000.0 * w};
}

// Errors and warnings of the findings the model holds, counted here.
AirFindingCounts counted(const std::vector<ValidationIssue>& findings) {
    AirFindingCounts c;
    for (const ValidationIssue& f : findings) (f.severity == u"error" ? c.errors : c.warnings)++;
    return c;
}

// The findings of the model's states and processes as they stand, found anew.
std::vector<ValidationIssue> fresh_findings(AirHandlingModel& m) {
    for (Process* p : m.processes().all()) air_process::compute_process(*p, *m.states().get(p->from_id), *m.states().get(p->to_id));
    return air_process::all_findings(m.states().all(), m.processes().all(), air_process::validate_network(m.states(), m.processes()));
}

struct Move {
    const char* name;
    std::function<void(SummerSystem&)> act;
    bool mix_held;  // the mix stays where the user put it, off its branches' mix
};

class AirModelMoves : public ::testing::TestWithParam<Move> {};

TEST_P(AirModelMoves, ClaimsFollowEveryMove) {
    SummerSystem sys;
    const Move& move = GetParam();
    AirHandlingModel& m = sys.model;
    QSignalSpy changes(&m, &AirHandlingModel::changed);
    const std::vector<std::int64_t> before_selection = m.selection();
    if (move.act) {
        move.act(sys);
        ASSERT_GE(changes.count(), 1) << "a move says what it changed";
    }

    // The check line and the counts are those of the findings of now.
    const std::vector<ValidationIssue> fresh = fresh_findings(m);
    EXPECT_EQ(m.findings(), fresh);
    const AirFindingCounts c = counted(fresh);
    EXPECT_EQ(m.counts(), c);
    if (c.errors > 0) {
        EXPECT_TRUE(m.check_line().contains(QStringLiteral("%1 个错误，%2 个警告").arg(c.errors).arg(c.warnings)));
    } else if (c.warnings > 0) {
        EXPECT_TRUE(m.check_line().contains(QStringLiteral("%1 条警告").arg(c.warnings)));
    }

    // The mix is where its rule puts it: on its branches' mix unless the user held it elsewhere.
    if (const AirState* mix = m.states().get(sys.ids.at(QStringLiteral("mixed")))) {
        const QPointF expected = mix_of_branches(m, mix->id);
        const bool on_mix = std::abs(expected.x() - mix->dry_bulb) < 1e-3 && std::abs(expected.y() - mix->humidity_ratio) < 1e-4;
        EXPECT_EQ(air_process::is_held_mix(*mix), move.mix_held);
        EXPECT_EQ(on_mix, !move.mix_held) << mix->dry_bulb << " / " << mix->humidity_ratio << " against " << expected.x()
                                          << " / " << expected.y();
        // A held mix no longer balances its branches, and the check says so.
        if (move.mix_held) {
            EXPECT_GE(c.errors, 1);
        }
    }

    // One dry-air mass along the stream: the branches' sum is what the coil and the reheat carry.
    double branches = 0.0;
    for (const Process* p : m.processes().all()) {
        if (p->type == u"MIXING") branches += p->dry_air_kgs;
    }
    for (const Process* p : m.processes().all()) {
        if (p->type != u"MIXING") {
            EXPECT_NEAR(p->dry_air_kgs, branches, 1e-12 * branches) << p->name.toStdString();
        }
    }

    // The selection is what the move chose or kept, and only states that exist.
    for (const std::int64_t id : m.selection()) EXPECT_NE(m.states().get(id), nullptr);
    EXPECT_EQ(m.states().selected_id().has_value(), m.selection().size() == 1);
    if (std::string_view(move.name) != "delete_supply") {
        EXPECT_EQ(m.selection(), before_selection);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AirModelMoves,
    ::testing::Values(
        Move{"template", {}, false},  // the claims of the template itself, applied by the fixture
        Move{"drag_mix", [](SummerSystem& s) { s.drag("mixed", 30.109, 10.95); }, true},
        Move{"drag_mix_then_coil",
             [](SummerSystem& s) {
                 s.drag("mixed", 30.109, 10.95);
                 s.drag("coil", 13.5, 8.6);
             },
             true},
        Move{"drag_outdoor_moves_mix", [](SummerSystem& s) { s.drag("outdoor", 35.0, 17.0); }, false},
        Move{"typed_mix", [](SummerSystem& s) { s.model.set_state_values(s.ids.at(QStringLiteral("mixed")), 29.0, 50.0); }, true},
        Move{"drag_mix_then_share_edit",
             [](SummerSystem& s) {
                 s.drag("mixed", 30.109, 10.95);
                 for (const Process* p : s.model.processes().all()) {
                     if (p->type == u"MIXING") {
                         s.model.set_process_flow(p->id, 1200.0);
                         break;
                     }
                 }
             },
             false},
        Move{"drag_mix_then_sync",
             [](SummerSystem& s) {
                 s.drag("mixed", 30.109, 10.95);
                 s.model.resolve_mixes({s.ids.at(QStringLiteral("mixed"))});
                 s.model.commit({AirChange::Structure});
             },
             false},
        Move{"unit_switch", [](SummerSystem& s) { s.model.set_unit_system(QStringLiteral("IP")); }, false},
        Move{"delete_supply",
             [](SummerSystem& s) {
                 s.model.delete_states({s.ids.at(QStringLiteral("supply"))});
                 s.ids.erase(QStringLiteral("supply"));
             },
             false}),
    [](const ::testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

TEST(AirModel, AHeldMixStaysThroughMovesOfOtherStatesAndTheHintSaysIt) {
    SummerSystem sys;
    QSignalSpy changes(&sys.model, &AirHandlingModel::changed);
    sys.drag("mixed", 30.109, 10.95);
    const AirChange said = changes.back().front().value<AirChange>();
    EXPECT_TRUE(said.note.contains(QStringLiteral("不再等于其入口的混合"))) << said.note.toStdString();
    const AirState& mix = sys.state("mixed");
    sys.drag("coil", 13.0, 8.8);
    sys.drag("supply", 19.0, 8.8);
    EXPECT_DOUBLE_EQ(mix.dry_bulb, 30.109);
    EXPECT_DOUBLE_EQ(mix.humidity_ratio, 10.95);
    // Let go exactly on its branches' mix, it is their mix again.
    const QPointF back = mix_of_branches(sys.model, mix.id);
    sys.drag("mixed", back.x(), back.y());
    EXPECT_FALSE(air_process::is_held_mix(mix));
    EXPECT_EQ(sys.model.counts().errors, 0);
}

TEST(AirModel, SelectionFollowsTheUserAndSurvivesEdits) {
    SummerSystem sys;
    AirHandlingModel& m = sys.model;
    const std::int64_t coil = sys.ids.at(QStringLiteral("coil"));
    const std::int64_t outdoor = sys.ids.at(QStringLiteral("outdoor"));
    m.select({coil});
    // An edit of another row leaves the selection where the user put it.
    EXPECT_TRUE(m.set_state_values(outdoor, 34.0, 40.0));
    EXPECT_EQ(m.selection(), std::vector<std::int64_t>{coil});
    // A value that changes nothing changes nothing, and says nothing.
    QSignalSpy changes(&m, &AirHandlingModel::changed);
    const AirState& o = *m.states().get(outdoor);
    EXPECT_FALSE(m.set_state_values(outdoor, o.dry_bulb, o.relative_humidity));
    EXPECT_FALSE(m.rename_state(outdoor, o.name));
    EXPECT_EQ(changes.count(), 0);
    // A process selects its end state; a click order keeps its order and names.
    const Process* branch = m.processes().all().front();
    m.select_process(branch->id);
    EXPECT_EQ(m.selection(), std::vector<std::int64_t>{branch->to_id});
    m.select({coil, outdoor});
    EXPECT_EQ(m.selected_names(), (QStringList{sys.state("coil").name, QStringLiteral("OA")}));
    EXPECT_EQ(m.single_state(true), outdoor);
    // Deleted states leave it.
    m.delete_states({outdoor});
    EXPECT_EQ(m.selection(), std::vector<std::int64_t>{coil});
    EXPECT_EQ(m.states().selected_id(), coil);
}

TEST(AirModel, RefusedMixAndRefusedStateChangeNothing) {
    AirHandlingModel m;
    const std::int64_t cold = m.states().create(-10.0, 1.6, QStringLiteral("冷")).id;  // saturated
    const std::int64_t warm = m.states().create(35.0, 35.0, QStringLiteral("热")).id;   // nearly saturated
    EXPECT_THROW(m.mix(cold, warm, 1800.0, 1800.0), TavolineError);
    EXPECT_EQ(m.states().size(), 2u);
    EXPECT_EQ(m.processes().size(), 0u);
    EXPECT_FALSE(m.set_state_values(cold, 20.0, 140.0));
    EXPECT_DOUBLE_EQ(m.states().get(cold)->dry_bulb, -10.0);
}

}  // namespace
}  // namespace tavoline
