// The air-handling page's model without widgets: every way of changing the page, and after each
// the claims the page shows, each worked out here again from the states and processes.

#include "core/errors.h"
#include "core/hvac_templates.h"
#include "core/psychrometrics.h"
#include "tabs/air_handling/air_handling_model.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "tabs/air_handling/air_handling_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace tavoline {
namespace {

namespace ps = psychrometrics;

constexpr double P_KPA = 101.325;

// Working data that give each EPW record's state as the test sets it.
class RecordSources final : public air_handling_sources::AirSources {
public:
    std::map<std::int64_t, QPointF> records;  // dry bulb, humidity ratio

    double pressure_kpa() const override { return P_KPA; }
    air_handling_sources::SourceValues expected(const AirState& s) override {
        const QPointF at = records.at(s.meta.at("source_index").get<std::int64_t>());
        return {at.x(), at.y(), {{"source_tdb", at.x()}}};
    }
};

// A point the user adds, at a dry bulb and a humidity ratio (g/kg) or a relative humidity (%).
NewAirState user_point(double tdb, double w_gkg, std::optional<double> rh = std::nullopt) {
    NewAirState n;
    n.tdb = tdb;
    n.w_gkg = w_gkg;
    n.rh = rh;
    n.source = QStringLiteral("USER_DEFINED");
    n.pressure_kpa = P_KPA;
    return n;
}

NewAirState epw_hour(std::int64_t record, QPointF at, const QString& name = {}) {
    NewAirState n;
    n.name = name;
    n.tdb = at.x();
    n.w_gkg = at.y();
    n.source = QStringLiteral("EPW");
    n.pressure_kpa = P_KPA;
    n.meta = {{"source_index", record}};
    return n;
}

// A summer all-air system on outdoor air of an EPW hour and return air, as the template builds it.
struct SummerSystem {
    static constexpr std::int64_t OUTDOOR_RECORD = 4700;
    AirHandlingModel model;
    std::shared_ptr<RecordSources> data = std::make_shared<RecordSources>();
    std::map<QString, std::int64_t> ids;
    std::optional<std::int64_t> made;  // what a move added, which it selects

    SummerSystem() {
        data->records[OUTDOOR_RECORD] = {33.0, 16.0};
        model.follow_data(data);
        const std::int64_t outdoor = model.add_state(epw_hour(OUTDOOR_RECORD, {33.0, 16.0}, QStringLiteral("OA")));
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

enum class Chooses { Kept, Made, Any };

struct Move {
    const char* name;
    std::function<void(SummerSystem&)> act;
    bool mix_held;                     // the mix stays where the user put it, off its branches' mix
    Chooses selection = Chooses::Kept;  // the user's selection kept, or what the move made
};

// Whether a point that follows the data differs from what they give, by the page's thresholds.
bool off_its_source(const AirState& s, RecordSources& data) {
    const air_handling_sources::SourceValues e = data.expected(s);
    return std::abs(s.dry_bulb - e.tdb) > 0.005 || std::abs(s.humidity_ratio - e.w_gkg) > 0.005 ||
           std::abs(s.pressure_kPa - data.pressure_kpa()) > 0.005;
}

// The model's section as a file of an earlier session holds it: every id, and every reference
// to one, far from the fresh ids a restore gives.
nlohmann::json saved_far(const AirHandlingModel& m, std::int64_t offset) {
    nlohmann::json j = nlohmann::json::parse(m.saved().dump());
    const auto shift = [offset](nlohmann::json& v) {
        if (v.is_number_integer()) v = v.get<std::int64_t>() + offset;
    };
    for (nlohmann::json& s : j["states"]) {
        shift(s["id"]);
        if (s["meta"].contains("upstream")) {
            for (nlohmann::json& u : s["meta"]["upstream"]) shift(u);
        }
    }
    for (nlohmann::json& p : j["processes"]) {
        for (const char* key : {"id", "from_id", "to_id"}) shift(p[key]);
    }
    for (const char* key : {"selected_state_id", "selected_process_id"}) shift(j[key]);
    for (nlohmann::json& id : j["selection_sequence"]) shift(id);
    return j;
}

const Process* first_of(const AirHandlingModel& m, const char16_t* type) {
    for (const Process* p : m.processes().all()) {
        if (p->type == type) return p;
    }
    return nullptr;
}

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

    // Every point that follows the data is marked stale exactly when it no longer matches them;
    // none was moved onto them by anything but a sync.
    for (const AirState* s : m.states().all()) {
        if (s->source != u"EPW") continue;
        EXPECT_EQ(air_handling_sources::is_stale(*s), off_its_source(*s, *sys.data)) << s->name.toStdString();
    }

    // The selection is what the move chose or kept, and only states that exist.
    for (const std::int64_t id : m.selection()) EXPECT_NE(m.states().get(id), nullptr);
    EXPECT_EQ(m.states().selected_id().has_value(), m.selection().size() == 1);
    if (move.selection == Chooses::Kept) {
        EXPECT_EQ(m.selection(), before_selection);
    } else if (move.selection == Chooses::Made) {
        ASSERT_TRUE(sys.made);
        EXPECT_EQ(m.selection(), std::vector<std::int64_t>{*sys.made});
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
                 s.model.sync(s.model.plan_sync({s.ids.at(QStringLiteral("mixed"))}), {});
             },
             false},
        Move{"unit_switch", [](SummerSystem& s) { s.model.set_unit_system(QStringLiteral("IP")); }, false},
        Move{"delete_supply",
             [](SummerSystem& s) {
                 s.model.delete_states({s.ids.at(QStringLiteral("supply"))});
                 s.ids.erase(QStringLiteral("supply"));
             },
             false, Chooses::Any},
        Move{"add_typed_state",
             [](SummerSystem& s) { s.made = s.model.add_state(user_point(24.0, 0.0, 50.0)); },
             false, Chooses::Made},
        Move{"add_epw_hour",
             [](SummerSystem& s) {
                 s.data->records[4800] = {30.0, 14.0};
                 s.made = s.model.add_state(epw_hour(4800, {30.0, 14.0}));
             },
             false, Chooses::Made},
        Move{"add_process_after_supply",
             [](SummerSystem& s) {
                 s.made = s.model.add_state(user_point(25.0, 9.5));
                 s.model.add_process(s.ids.at(QStringLiteral("supply")), *s.made, std::nullopt, 500.0);
             },
             false, Chooses::Made},
        Move{"copy_state", [](SummerSystem& s) { s.made = s.model.copy_state(s.ids.at(QStringLiteral("coil"))); }, false, Chooses::Made},
        Move{"copy_branch",
             [](SummerSystem& s) { s.model.copy_process(first_of(s.model, u"MIXING")->id); },
             false},
        Move{"move_state_and_process",
             [](SummerSystem& s) {
                 EXPECT_TRUE(s.model.move_state(s.ids.at(QStringLiteral("coil")), -1));
                 EXPECT_TRUE(s.model.move_process(first_of(s.model, u"MIXING")->id, +1));
             },
             false},
        Move{"view_options",
             [](SummerSystem& s) {
                 AirViewOptions v = s.model.view();
                 v.labels = !v.labels;
                 v.line_style = QStringLiteral("--");
                 s.model.set_view(v);
             },
             false},
        Move{"new_data_marks_not_moves",
             [](SummerSystem& s) {
                 s.data->records[SummerSystem::OUTDOOR_RECORD] = {35.0, 17.0};
                 s.model.follow_data(s.data);
                 EXPECT_DOUBLE_EQ(s.state("outdoor").dry_bulb, 33.0);
             },
             false},
        Move{"new_data_then_sync_all",
             [](SummerSystem& s) {
                 s.data->records[SummerSystem::OUTDOOR_RECORD] = {35.0, 17.0};
                 s.model.follow_data(s.data);
                 const SyncPlan plan = s.model.plan_sync(s.model.state_ids());
                 EXPECT_EQ(plan.points(), 1u);
                 const SyncOutcome done = s.model.sync(plan, {{"source_revision", 2}});
                 EXPECT_EQ(done.updated, 1);
                 EXPECT_EQ(done.processes, plan.processes);  // the question and the status count the same
                 EXPECT_DOUBLE_EQ(s.state("outdoor").dry_bulb, 35.0);
             },
             false},
        Move{"drag_mix_then_reopen",
             [](SummerSystem& s) {
                 s.drag("mixed", 30.109, 10.95);
                 const QStringList selected = s.model.selected_names();
                 std::vector<QString> names;
                 for (const AirState* st : s.model.states().all()) names.push_back(st->name);
                 s.model.restore(*air_handling_state::read_section(saved_far(s.model, 100)));
                 // Fresh ids from 1 in the saved order; the fixture's keys follow their states.
                 const std::vector<AirState*> now = s.model.states().all();
                 ASSERT_EQ(now.size(), names.size());
                 for (std::size_t i = 0; i < now.size(); ++i) {
                     EXPECT_EQ(now[i]->id, std::int64_t(i + 1));
                     EXPECT_EQ(now[i]->name, names[i]);
                 }
                 std::int64_t first_saved = std::numeric_limits<std::int64_t>::max();
                 for (const auto& [key, id] : s.ids) first_saved = std::min(first_saved, id);
                 for (auto& [key, id] : s.ids) id = id - first_saved + 1;  // the fixture made them in a row
                 EXPECT_EQ(s.model.selected_names(), selected);
             },
             true, Chooses::Any}),  // the same states selected, by their fresh ids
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

TEST(AirModel, NotesSpeakThePageUnits) {
    SummerSystem sys;
    sys.model.set_unit_system(QStringLiteral("IP"));
    QSignalSpy changes(&sys.model, &AirHandlingModel::changed);
    sys.drag("mixed", 30.109, 10.95);
    const QString note = changes.back().front().value<AirChange>().note;
    EXPECT_TRUE(note.contains(QStringLiteral("86.2°F / 76.65 gr/lb"))) << note.toStdString();
    EXPECT_FALSE(note.contains(u"°C") || note.contains(u"g/kg")) << note.toStdString();
    const std::int64_t made = sys.model.mix(sys.ids.at(QStringLiteral("outdoor")), sys.ids.at(QStringLiteral("return")), 1000.0, 2000.0);
    const QString mixed = changes.back().front().value<AirChange>().note;
    EXPECT_TRUE(mixed.contains(QStringLiteral("1766 cfm（= 589 cfm + 1177 cfm）"))) << mixed.toStdString();
    EXPECT_EQ(sys.model.selection(), std::vector<std::int64_t>{made});
}

TEST(AirModel, ViewOptionsAreSavedAndReadBack) {
    struct Case {
        const char* saved_style;
        double saved_width;
        const char16_t* style;  // as the model holds it
        double width;
    };
    for (const Case& c : {Case{"auto", 2.4, u"", 2.4}, Case{"-.", 0.1, u"-.", LINE_WIDTH_MIN},
                          Case{"虚线", 9.0, u"--", LINE_WIDTH_MAX}}) {  // a file of an earlier version names the item
        SummerSystem sys;
        nlohmann::json file = nlohmann::json::parse(sys.model.saved().dump());
        file["view"] = {{"labels", true}, {"projection", false}, {"fit", true}, {"arrow", false},
                        {"line_style", c.saved_style}, {"line_width", c.saved_width}};
        AirHandlingModel reopened;
        QSignalSpy changes(&reopened, &AirHandlingModel::changed);
        reopened.restore(*air_handling_state::read_section(file));
        const AirViewOptions& v = reopened.view();
        EXPECT_TRUE(v.labels && !v.projection && v.fit && !v.arrow) << c.saved_style;
        EXPECT_EQ(v.line_style, QString::fromUtf16(c.style)) << c.saved_style;
        EXPECT_DOUBLE_EQ(v.line_width, c.width) << c.saved_style;
        ASSERT_EQ(changes.count(), 1);
        EXPECT_TRUE(changes.front().front().value<AirChange>().has(AirChange::View));
        // Saved again, the options read back as they are.
        AirHandlingModel again;
        again.restore(*air_handling_state::read_section(nlohmann::json::parse(reopened.saved().dump())));
        EXPECT_EQ(again.view(), v) << c.saved_style;
    }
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
