#include "core/air_state.h"

#include "core/errors.h"
#include "core/psychrometrics.h"
#include "support/expect_error.h"
#include "support/moist_air.h"
#include "support/string_lists.h"

#include <gtest/gtest.h>

#include <vector>

using tavoline::AirState;
using tavoline::AirStateManager;
using tavoline::ValueError;
using tavoline::test::message_of;
using tavoline::test::qs;
using tavoline::test::sat_gkg;

namespace {

class AirStateTest : public ::testing::Test {
protected:
    void SetUp() override { m.reset_ids(); }
    std::vector<QString> names() const {
        std::vector<QString> out;
        for (const AirState* s : m.all()) out.push_back(s->name);
        return out;
    }
    AirStateManager m;
};

TEST_F(AirStateTest, IdsNamesAndCopies) {
    AirState& first = m.create(25.0, 10.0);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.name, QStringLiteral("S1"));
    EXPECT_EQ(m.create(20.0, 8.0, QString()).name, QStringLiteral("S2"));
    AirState& named = m.create(30.0, 12.0, QStringLiteral("新风"), QStringLiteral("EPW"), 95.0, 3600.0,
                               {{"source_index", 5}});
    EXPECT_EQ(named.id, 3);

    AirState* dup = m.copy(first.id + 1);  // S2
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->id, 4);
    EXPECT_EQ(dup->name, QStringLiteral("S2'"));
    EXPECT_EQ(names(), (qs({"S1", "S2", "新风", "S2'"})));
    EXPECT_EQ(m.copy(99), nullptr);

    // A copy keeps pressure, flow, source and its own meta.
    AirState c = named.copy();
    EXPECT_EQ(c.source, QStringLiteral("EPW"));
    EXPECT_DOUBLE_EQ(c.pressure_kPa, 95.0);
    EXPECT_DOUBLE_EQ(c.air_flow_m3h, 3600.0);
    c.meta["source_index"] = 7;
    EXPECT_EQ(named.meta["source_index"], 5);
    EXPECT_EQ(named.copy(QStringLiteral("X"), QStringLiteral("CALCULATED")).source, QStringLiteral("CALCULATED"));

    // Removing never frees an id; reset_ids restarts the counter.
    ASSERT_TRUE(m.remove(4).has_value());
    EXPECT_FALSE(m.remove(4).has_value());
    EXPECT_EQ(m.create(10.0, 5.0).id, 7);  // the two unmanaged copies took 5 and 6
    m.reset_ids();
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m.create(10.0, 5.0).name, QStringLiteral("S1"));
}

TEST_F(AirStateTest, PropertiesComeFromTheSolvedState) {
    AirState& s = m.create(25.0, 10.0, {}, QStringLiteral("USER_DEFINED"), 101.325, 3600.0);
    const tavoline::MoistAirState ref = tavoline::hvac_process::state_from_TW(25.0, 10.0);
    EXPECT_DOUBLE_EQ(s.relative_humidity, ref.RH);
    EXPECT_DOUBLE_EQ(s.enthalpy, ref.H);
    EXPECT_DOUBLE_EQ(s.wet_bulb, ref.Twb);
    EXPECT_DOUBLE_EQ(s.dew_point, ref.DPT);
    EXPECT_LE(s.dew_point, s.dry_bulb);
    // Moist-air density, not the inverse of the dry-air specific volume.
    EXPECT_DOUBLE_EQ(s.density, 1.010 / ref.Volume);
    EXPECT_DOUBLE_EQ(s.mass_flow_kgs, 1.0 / ref.Volume);

    // Re-solving moves the properties but not the mass flow fixed at creation.
    s.set_TRH(30.0, 50.0);
    EXPECT_NEAR(s.relative_humidity, 50.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.mass_flow_kgs, 1.0 / ref.Volume);
    const auto row = s.as_row();
    EXPECT_EQ(row.id, s.id);
    EXPECT_DOUBLE_EQ(row.tdb, 30.0);
    EXPECT_DOUBLE_EQ(row.rho, s.density);
    EXPECT_DOUBLE_EQ(row.flow_m3h, 3600.0);

    // create_from_TRH goes through the humidity ratio at the given pressure.
    AirState& high = m.create_from_TRH(20.0, 60.0, {}, QStringLiteral("USER_DEFINED"), 80.0);
    EXPECT_NEAR(high.relative_humidity, 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(high.pressure_kPa, 80.0);
}

// What a state hands on as solved is exactly the engine's record of it, field for field: the
// processes and their provenance read it instead of solving both ends again.
TEST_F(AirStateTest, TheSolvedStateIsTheEnginesRecord) {
    struct Case {
        double tdb, w_gkg, p_kPa;
    } const cases[] = {{25.0, 10.0, 101.325}, {-20.0, 0.3, 101.325}, {35.0, 36.0, 80.0}, {12.5, 8.569, 95.0}};
    for (const Case& c : cases) {
        AirState& s = m.create(c.tdb, c.w_gkg, {}, QStringLiteral("USER_DEFINED"), c.p_kPa);
        EXPECT_EQ(s.solved().to_json().dump(), tavoline::hvac_process::state_from_TW(c.tdb, c.w_gkg, c.p_kPa).to_json().dump()) << c.tdb;
        s.set_TRH(c.tdb + 1.0, 40.0);
        EXPECT_EQ(s.solved().to_json().dump(), tavoline::hvac_process::state_from_TW(s.dry_bulb, s.humidity_ratio, c.p_kPa).to_json().dump()) << c.tdb;
    }
}

TEST_F(AirStateTest, RefusalsChangeNothing) {
    const QString general = QStringLiteral("不能创建无效湿空气状态点：输入非有限、压力/含湿量非法，或状态点位于饱和线以上");
    m.create(20.0, 5.0);
    EXPECT_EQ(message_of<ValueError>([&] { m.create(25.0, sat_gkg(25.0) + 0.5); }), general);
    EXPECT_EQ(message_of<ValueError>([&] { m.create_from_TRH(25.0, 120.0); }), general);
    EXPECT_EQ(message_of<ValueError>([&] { m.create(25.0, 10.0, {}, QStringLiteral("CUSTOM")); }),
              QStringLiteral("未知状态来源: CUSTOM"));
    EXPECT_EQ(m.size(), 1u);

    AirState& s = *m.all().front();
    EXPECT_EQ(message_of<ValueError>([&] { s.set_TRH(30.0, 120.0); }),
              QStringLiteral("不能创建无效湿空气状态点：相对湿度必须在0%–100%之间"));
    EXPECT_EQ(message_of<ValueError>([&] { s.set_TW(30.0, -1.0); }), general);
    EXPECT_DOUBLE_EQ(s.dry_bulb, 20.0);
    EXPECT_DOUBLE_EQ(s.humidity_ratio, 5.0);
}

TEST_F(AirStateTest, MoveAndSelection) {
    const auto a = m.create(20.0, 5.0).id;
    const auto b = m.create(21.0, 5.0).id;
    const auto c = m.create(22.0, 5.0).id;
    EXPECT_FALSE(m.move(a, -1));
    EXPECT_TRUE(m.move(a, 10));
    EXPECT_EQ(names(), (qs({"S2", "S3", "S1"})));
    EXPECT_TRUE(m.move(a, -1));
    EXPECT_EQ(names(), (qs({"S2", "S1", "S3"})));
    EXPECT_FALSE(m.move(99, 1));
    EXPECT_EQ(m.get(c)->id, c);  // ids do not change with the order

    EXPECT_EQ(m.select(b), b);
    EXPECT_EQ(m.selected()->id, b);
    EXPECT_EQ(m.select(99), std::nullopt);
    EXPECT_EQ(m.selected(), nullptr);
    m.select(c);
    m.remove(c);
    EXPECT_EQ(m.selected(), nullptr);
}

// Lookups by id answer as a scan in display order would, also for the one way two states of
// a manager can share an id: the shared counter restarted by another manager.
TEST_F(AirStateTest, LookupsFollowRemovalsMovesAndSharedIds) {
    const auto first = m.create(20.0, 5.0, QStringLiteral("甲")).id;
    m.create(21.0, 5.0, QStringLiteral("乙"));
    AirStateManager other;
    other.reset_ids();
    EXPECT_EQ(m.create(22.0, 5.0, QStringLiteral("丙")).id, first);
    EXPECT_EQ(m.get(first)->name, QStringLiteral("甲"));
    EXPECT_TRUE(m.move(first, 5));  // 甲 is the first of id 1 that it finds
    EXPECT_EQ(names(), (qs({"乙", "丙", "甲"})));
    EXPECT_EQ(m.get(first)->name, QStringLiteral("丙"));
    EXPECT_EQ(m.remove(first)->name, QStringLiteral("丙"));
    EXPECT_EQ(m.get(first)->name, QStringLiteral("甲"));
    EXPECT_TRUE(m.remove(first));
    EXPECT_EQ(m.get(first), nullptr);
    EXPECT_EQ(m.size(), 1u);
}

}  // namespace
