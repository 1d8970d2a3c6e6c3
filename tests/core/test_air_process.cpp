#include "core/air_process.h"

#include "core/errors.h"
#include "core/result_cache.h"
#include "support/expect_error.h"
#include "support/string_lists.h"

#include <gtest/gtest.h>

#include <QThread>

#include <functional>
#include <memory>

#include <string>
#include <vector>

using namespace tavoline;
using tavoline::test::message_of;
using tavoline::test::qs;

namespace {

class AirProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        states.reset_ids();
        procs.reset_ids();
    }
    std::int64_t state(double t, double w, double p = 101.325) {
        return states.create(t, w, {}, QStringLiteral("USER_DEFINED"), p).id;
    }
    Process& process(double t0, double w0, double t1, double w1, const char* kind, double flow = 0.0) {
        return procs.create(state(t0, w0), state(t1, w1), QString::fromLatin1(kind), {}, flow);
    }
    static std::vector<QString> codes(const std::vector<ValidationIssue>& issues) {
        std::vector<QString> out;
        for (const auto& i : issues) out.push_back(i.code);
        return out;
    }
    AirStateManager states;
    ProcessManager procs{states};
};

TEST_F(AirProcessTest, AutoIdentifyBoundaries) {
    // Ends chosen so that the differences are exact in binary.
    struct Case {
        double t0, w0, t1, w1;
        const char* kind;
    };
    const Case cases[] = {
        {20, 0, 25, 0.05, "HEATING"},
        {20, 0, 15, 0.05, "SENSIBLE_COOLING"},
        {20, 0, 20, 0.05, "SENSIBLE_COOLING"},
        {0.06, 0.06, 0, 0, "COOLING_DEHUMIDIFICATION"},
        {0.05, 0.06, 0, 0, "DEHUMIDIFICATION"},
        {30, 0, 20, 0.06, "HUMIDIFICATION"},
        {10, 0, 20, 0.06, "HUMIDIFICATION"},
        {20, 3, 23, 2, "DEHUMIDIFICATION"},
    };
    for (const Case& c : cases) {
        const AirState a(c.t0, c.w0);
        const AirState b(c.t1, c.w1);
        EXPECT_EQ(air_process::auto_identify(a, b), QString::fromLatin1(c.kind)) << c.kind << " " << c.t0;
    }
    // Without a kind the manager takes the suggestion.
    EXPECT_EQ(procs.create(state(20, 8), state(30, 8)).type, QStringLiteral("HEATING"));
}

TEST_F(AirProcessTest, CoolingCoilApparatusDewPointAndBypassFactor) {
    Process& p = process(30.0, 15.0, 14.0, 9.0, "COOLING_DEHUMIDIFICATION");
    const ProcessResult& r = *p.results;
    ASSERT_TRUE(r.adp_C && r.bypass && r.contact);
    EXPECT_NEAR(*r.adp_C, 8.97312, 5e-4);
    EXPECT_NEAR(*r.bypass, 0.239069, 5e-5);
    EXPECT_NEAR(*r.contact, 0.760931, 5e-5);
    EXPECT_TRUE(r.valid);
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    EXPECT_LT(r.q_total_kw, 0.0);
    EXPECT_LT(r.moisture_gs, 0.0);
    EXPECT_NEAR(r.moisture_gs, -6.0, 1e-12);  // per 1 kg/s
    EXPECT_NEAR(r.q_sens_kw + r.q_lat_kw, r.q_total_kw, 1e-12);
    EXPECT_TRUE(r.note.contains(QStringLiteral("ADP=9.0°C")));
    EXPECT_TRUE(r.note.contains(QStringLiteral("BF=0.239")));
    EXPECT_TRUE(r.note.contains(QStringLiteral("η=0.76")));
}

TEST_F(AirProcessTest, CoolingCoilWithoutUsableApparatusDewPoint) {
    // At constant humidity ratio the line meets saturation at the inlet dew point.
    const ProcessResult flat = *process(30.0, 10.0, 20.0, 10.0, "COOLING_DEHUMIDIFICATION").results;
    ASSERT_TRUE(flat.adp_C);
    EXPECT_NEAR(*flat.adp_C, AirState(30.0, 10.0).dew_point, 1e-6);
    // One finding for a humidity that does not fall, with what the process does.
    EXPECT_FALSE(flat.warning.contains(QStringLiteral("含湿量未降低")));
    EXPECT_TRUE(flat.warning.contains(QStringLiteral("⚠ 冷却除湿应同时降低干球温度和含湿量（当前 ΔT=")));

    // An outlet warmer than the inlet, far from the dew point: nothing to search.
    const ProcessResult warm = *process(30.0, 10.0, 35.0, 9.0, "COOLING_DEHUMIDIFICATION").results;
    EXPECT_FALSE(warm.adp_C || warm.bypass || warm.contact);
    EXPECT_TRUE(warm.warning.startsWith(QStringLiteral("⚠ 进风→出风延长线不与饱和线相交于进风露点以下")));
    EXPECT_TRUE(warm.note.contains(QStringLiteral("ADP=—，旁通系数 BF=—（接触系数 η=—）")));
}

TEST_F(AirProcessTest, KindFiguresWarningsAndNotes) {
    struct Case {
        double t0, w0, t1, w1;
        const char* kind;
        QString warning;  // exact, empty for none
        QString note_start;
    };
    const Case cases[] = {
        {20, 8, 30, 8.4, "HEATING",
         QStringLiteral("⚠ 显热加热应升温且近似等含湿量（当前 ΔT=10.00°C，ΔW=0.40 g/kg）"),
         QStringLiteral("显热加热：等含湿量过程，显热量 ")},
        {14, 8, 18, 8, "REHEAT", QString(), QStringLiteral("再热：等含湿量过程")},
        {30, 10, 12, 8.5, "SENSIBLE_COOLING",
         QStringLiteral("⚠ 出风干球 12.0°C 低于进风露点 14.0°C，实际将发生析湿（应为冷却除湿） "
                        "⚠ 显热冷却应降温且近似等含湿量（当前 ΔT=-18.00°C，ΔW=-1.50 g/kg）"),
         QStringLiteral("显热冷却：等含湿量，显冷量 ")},
        {20, 6, 20.2, 9, "HUMIDIFICATION", QString(), QStringLiteral("蒸汽加湿（近似等温）：加湿量 3.00 g/s")},
        {30, 6, 22, 9, "HUMIDIFICATION", QString(), QStringLiteral("绝热加湿（喷淋/湿膜，沿等焓线）")},
        {20, 9, 20, 9.008, "HUMIDIFICATION",
         QStringLiteral("⚠ 加湿过程的含湿量应增加（当前 ΔT=0.00°C，ΔW=0.01 g/kg）"),
         QStringLiteral("蒸汽加湿（近似等温）")},
        {20, 9, 30, 6, "DEHUMIDIFICATION", QString(), QStringLiteral("化学/固体除湿（近似等焓升温）：除湿量 3.00 g/s")},
        {25, 9, 28, 9, "DEHUMIDIFICATION",
         QStringLiteral("⚠ 除湿过程的含湿量应降低（当前 ΔT=3.00°C，ΔW=0.00 g/kg）"),
         QStringLiteral("化学/固体除湿")},
        {30, 10, 20, 8, "CUSTOM", QString(), QStringLiteral("自定义过程：ΔT=-10.00°C ΔW=-2.00 g/kg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const ProcessResult r = *process(c.t0, c.w0, c.t1, c.w1, c.kind).results;
        EXPECT_EQ(r.warning, c.warning);
        EXPECT_TRUE(r.note.startsWith(c.note_start)) << r.note.toStdString();
        EXPECT_TRUE(r.valid);
        EXPECT_FALSE(r.adp_C);
    }
}

// The sensible heat ratio is what the loads give, for every kind that has a total load: a
// dehumidification that also cools, or a humidification that also heats, is no ideal process
// and must not show the kind's nominal 0. Loads from h = 1.006·t + W·(2501 + 1.86·t) at 1 kg/s.
TEST_F(AirProcessTest, SensibleHeatRatioFollowsTheLoads) {
    const auto h = [](double t, double w_gkg) { return 1.006 * t + w_gkg / 1000.0 * (2501.0 + 1.86 * t); };
    struct Case {
        double t0, w0, t1, w1;
        const char* kind;
    };
    const Case cases[] = {
        {30, 15, 14, 9, "COOLING_DEHUMIDIFICATION"}, {30, 15, 22, 9, "DEHUMIDIFICATION"},
        {20, 9, 30, 6, "DEHUMIDIFICATION"},          {5, 3, 35, 12, "HUMIDIFICATION"},
        {20, 6, 20.2, 9, "HUMIDIFICATION"},          {20, 8, 30, 8.4, "HEATING"},
        {14, 8, 18, 8, "REHEAT"},                    {30, 10, 20, 10, "SENSIBLE_COOLING"},
        {30, 10, 20, 8, "CUSTOM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.t0 << "/" << c.w0 << " -> " << c.t1 << "/" << c.w1);
        const ProcessResult r = *process(c.t0, c.w0, c.t1, c.w1, c.kind).results;
        const double qs = (1.006 + 1.86 * c.w0 / 1000.0) * (c.t1 - c.t0);
        const double qt = h(c.t1, c.w1) - h(c.t0, c.w0);
        ASSERT_TRUE(r.shr);
        EXPECT_NEAR(*r.shr, std::abs(qs) / std::abs(qt), 2e-3);
    }
    // At constant humidity ratio nothing of the enthalpies' rounding is left as a latent load,
    // not even a negative zero that a table would print as "-0.00".
    for (const double t1 : {18.0, 23.7, 41.3}) {
        const ProcessResult r = *process(12.5, 8.569, t1, 8.569, "REHEAT").results;
        EXPECT_EQ(r.q_lat_kw, 0.0);
        EXPECT_FALSE(std::signbit(r.q_lat_kw));
        EXPECT_EQ(*r.shr, 1.0);
    }
}

TEST_F(AirProcessTest, MixingAndFlowlessProcesses) {
    const ProcessResult mix = *process(30, 15, 24, 10, "MIXING").results;
    EXPECT_EQ(mix.q_sens_kw, 0.0);
    EXPECT_EQ(mix.q_lat_kw, 0.0);
    EXPECT_EQ(mix.q_total_kw, 0.0);
    EXPECT_EQ(mix.moisture_gs, 0.0);
    EXPECT_FALSE(mix.shr);
    ASSERT_TRUE(mix.epsilon);
    EXPECT_DOUBLE_EQ(*mix.epsilon, mix.delta_H / (mix.delta_W / 1000.0));
    EXPECT_TRUE(mix.warning.isEmpty());
    EXPECT_TRUE(mix.note.startsWith(QStringLiteral("混合支路（混合 → 混合点）")));

    // Without a flow the loads are per kg/s of dry air; with one the mass flow follows the inlet.
    Process& plain = process(20, 8, 30, 8, "HEATING");
    const double v_in = states.get(plain.from_id)->specific_volume;
    EXPECT_DOUBLE_EQ(plain.mass_flow_kgs, 1.0);
    EXPECT_DOUBLE_EQ(plain.results->vol_flow_m3h, 3600.0 * v_in);
    EXPECT_FALSE(plain.results->epsilon);  // no humidity change
    Process& flowing = process(20, 8, 30, 8, "HEATING", 7200.0);
    EXPECT_DOUBLE_EQ(flowing.mass_flow_kgs, 2.0 / v_in);
    EXPECT_NEAR(flowing.results->q_total_kw, plain.results->q_total_kw * 2.0 / v_in, 1e-9);
    EXPECT_NEAR(flowing.results->vol_flow_m3h, 7200.0, 1e-9);
}

TEST_F(AirProcessTest, ValidationIssuesOfOneProcess) {
    const auto s = state(20, 8);
    Process& self = procs.create(s, s, QStringLiteral("HEATING"));
    EXPECT_EQ(codes(self.results->validation_issues), (qs({"same_endpoint", "direction"})));
    EXPECT_FALSE(self.results->valid);
    EXPECT_TRUE(self.results->warning.contains(QStringLiteral("⚠ 过程起点和终点不能是同一个状态点")));

    Process& pressures = procs.create(state(20, 8, 101.325), state(30, 8, 90.0), QStringLiteral("HEATING"));
    EXPECT_EQ(codes(pressures.results->validation_issues), (qs({"pressure_mismatch"})));
    EXPECT_FALSE(pressures.results->valid);

    // A straight line between two near-saturated points bulges over the curve.
    const double ws5 = 1000.0 * psychrometrics::sat_humidity_ratio(5.0, 101.325);
    const double ws35 = 1000.0 * psychrometrics::sat_humidity_ratio(35.0, 101.325);
    Process& crossing = procs.create(state(5, ws5), state(35, ws35), QStringLiteral("CUSTOM"));
    ASSERT_EQ(codes(crossing.results->validation_issues), (qs({"crosses_saturation"})));
    EXPECT_TRUE(crossing.results->validation_issues[0].message.startsWith(QStringLiteral("过程线穿越饱和边界（最大超出 ")));
    EXPECT_FALSE(crossing.results->valid);
}

TEST_F(AirProcessTest, ProvenanceRecordsMethodAndInputs) {
    const ProcessResult r = *process(20, 8, 30, 8, "HEATING", 3600.0).results;
    EXPECT_EQ(ProcessResult{}.provenance(), nlohmann::ordered_json::object());  // never computed
    const nlohmann::ordered_json p = r.provenance();
    EXPECT_EQ(p["method_id"], "TAVOLINE_STEADY_DRY_AIR_PROCESS");
    EXPECT_EQ(p["algorithm_version"], "v88.4.20");
    EXPECT_EQ(p["input_parameters"]["process_type"], "HEATING");
    EXPECT_EQ(p["input_parameters"]["volume_flow_m3h"], 3600.0);
    EXPECT_EQ(p["input_sha256"], result_cache::fingerprint(p["input_parameters"]).toStdString());
    EXPECT_EQ(p["psychrometrics"]["method_id"], "TAVOLINE_ASHRAE_PSYCHROMETRIC_ENGINE");
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items()) keys.push_back(k);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"input_parameters", "input_sha256", "psychrometrics"}));
}

// A stored result is handed back while nothing it was computed from changed, and computed
// anew after any of its inputs changed: the kind, the flow, an end, either state's values.
TEST_F(AirProcessTest, AResultIsReusedUntilAnInputChanges) {
    struct Case {
        const char* what;
        std::function<void(Process&, AirState&, AirState&)> change;
        bool recomputed;
    };
    const Case cases[] = {
        {"nothing", [](Process&, AirState&, AirState&) {}, false},
        {"a name", [](Process& p, AirState& a, AirState&) { p.name = QStringLiteral("P"); a.name = QStringLiteral("A"); }, false},
        {"the kind", [](Process& p, AirState&, AirState&) { p.type = QStringLiteral("CUSTOM"); }, true},
        {"the flow", [](Process& p, AirState&, AirState&) { p.air_flow_m3h = 1800.0; }, true},
        {"an end", [](Process& p, AirState&, AirState&) { p.to_id = p.from_id; }, true},
        {"the start", [](Process&, AirState& a, AirState&) { a.set_TW(21.0, 8.0); }, true},
        {"the end", [](Process&, AirState&, AirState& b) { b.set_TW(30.0, 8.5); }, true},
        {"a pressure", [](Process&, AirState&, AirState& b) { b.pressure_kPa = 90.0; }, true},
    };
    for (const Case& c : cases) {
        Process& p = process(20, 8, 30, 8, "HEATING", 3600.0);
        AirState& a = *states.get(p.from_id);
        AirState& b = *states.get(p.to_id);
        p.results->note = QStringLiteral("kept");
        c.change(p, a, b);
        const ProcessResult& r = air_process::current_result(p, a, *states.get(p.to_id));
        EXPECT_EQ(&r, &*p.results) << c.what;
        EXPECT_EQ(r.note != u"kept", c.recomputed) << c.what;
        if (c.recomputed) {
            Process fresh = p;
            EXPECT_EQ(r.q_total_kw, air_process::compute_process(fresh, a, *states.get(p.to_id)).q_total_kw) << c.what;
        }
    }
}

TEST_F(AirProcessTest, ManagerOperations) {
    const auto a = state(20, 8), b = state(30, 8), c = state(14, 8);
    EXPECT_EQ(message_of<ValueError>([&] { procs.create(a, 99); }), QStringLiteral("过程端点状态不存在"));
    EXPECT_EQ(message_of<ValueError>([&] { procs.create(a, b, QStringLiteral("BOIL")); }),
              QStringLiteral("未知过程类型: BOIL"));
    EXPECT_EQ(procs.size(), 0u);

    Process& p1 = procs.create(a, b);
    Process& p2 = procs.create(b, c, QStringLiteral("SENSIBLE_COOLING"), {}, 1000.0);
    EXPECT_EQ(p1.name, QStringLiteral("P1"));
    Process* dup = procs.copy(p2.id);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->name, QStringLiteral("P2'"));
    EXPECT_NE(dup->id, p2.id);
    EXPECT_EQ(dup->type, p2.type);
    EXPECT_DOUBLE_EQ(dup->air_flow_m3h, 1000.0);
    ASSERT_TRUE(dup->results);
    EXPECT_DOUBLE_EQ(dup->results->q_total_kw, p2.results->q_total_kw);

    EXPECT_TRUE(procs.move(dup->id, -5));
    EXPECT_EQ(procs.all().front()->name, QStringLiteral("P2'"));
    EXPECT_FALSE(procs.move(dup->id, -1));
    EXPECT_EQ(procs.processes_of(b).size(), 3u);

    // Moving a state and recomputing its processes.
    states.get(b)->set_TW(40.0, 8.0);
    const double before = p1.results->q_total_kw;
    procs.recompute_of(b);
    EXPECT_GT(p1.results->q_total_kw, before);
    EXPECT_EQ(p1.as_row(states).to_name, QStringLiteral("S2"));
    states.remove(c);
    EXPECT_EQ(p2.as_row(states).to_name, QStringLiteral("?"));
    procs.recompute_of(c);  // the process without its end is left as it was

    EXPECT_EQ(procs.select(p1.id), p1.id);
    procs.delete_processes_of(b);
    EXPECT_EQ(procs.size(), 0u);
    EXPECT_EQ(procs.selected(), nullptr);
    procs.reset_ids();
    EXPECT_EQ(procs.create(a, state(25, 8)).id, 1);
}

TEST_F(AirProcessTest, NetworkDuplicatesAndCycles) {
    const auto a = state(20, 8), b = state(30, 8), c = state(35, 8);
    procs.create(a, b, {}, QStringLiteral("甲"));
    procs.create(b, c);
    EXPECT_TRUE(air_process::validate_network(states, procs).empty());
    procs.create(a, b, {}, QStringLiteral("乙"));
    auto issues = air_process::validate_network(states, procs);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0], (ValidationIssue{QStringLiteral("warning"), QStringLiteral("duplicate_edge"), QStringLiteral("系统"),
                                          QStringLiteral("过程 甲 与 乙 使用相同起点和终点")}));
    procs.create(c, a);
    procs.create(b, a);  // a second loop still gives one error
    issues = air_process::validate_network(states, procs);
    EXPECT_EQ(codes(issues), (qs({"duplicate_edge", "cycle"})));
    EXPECT_EQ(issues[1].message, QStringLiteral("过程网络存在闭环，顺序计算和负荷合计可能重复"));

    // A state looping onto itself is a cycle too.
    AirStateManager one;
    ProcessManager loop(one);
    const auto s = one.create(20, 8).id;
    loop.create(s, s, QStringLiteral("HEATING"));
    EXPECT_EQ(codes(air_process::validate_network(one, loop)), (qs({"cycle"})));
}

TEST_F(AirProcessTest, NetworkCheckCopesWithALongChainOnASmallStack) {
    // A recursive search would need far more than this thread's stack for the chain.
    constexpr int N = 1500;
    std::vector<std::int64_t> ids;
    ids.reserve(N);
    for (int i = 0; i < N; ++i) ids.push_back(states.create(20.0 + (i % 10), 8.0).id);
    for (int i = 0; i + 1 < N; ++i) procs.create(ids[i], ids[i + 1], QStringLiteral("CUSTOM"));
    const auto check_on_small_stack = [&] {
        std::vector<ValidationIssue> issues;
        std::unique_ptr<QThread> thread(QThread::create([&] { issues = air_process::validate_network(states, procs); }));
        thread->setStackSize(64 * 1024);
        thread->start();
        thread->wait();
        return codes(issues);
    };
    EXPECT_TRUE(check_on_small_stack().empty());
    procs.create(ids.back(), ids.front(), QStringLiteral("CUSTOM"));
    EXPECT_EQ(check_on_small_stack(), (qs({"cycle"})));
}

TEST_F(AirProcessTest, ComputeMixingWeighsByDryAirMass) {
    const AirState a(30.0, 15.0), b(20.0, 7.0);
    const MixingResult even = air_process::compute_mixing(a, b, 0.0, -1.0);
    EXPECT_DOUBLE_EQ(even.m_dot_kgs, 2.0);
    EXPECT_NEAR(even.st_out.W_gkg, 11.0, 1e-9);
    EXPECT_TRUE(even.note.contains(QStringLiteral("50.0%")));
    const MixingResult weighted = air_process::compute_mixing(a, b, 3600.0 * a.specific_volume, 0.0);
    EXPECT_NEAR(weighted.m_dot_kgs, 2.0, 1e-12);
}

// After a move every stream carries one dry air: a mix the page made moves to the mix of its
// branches, each branch keeping its dry air (its volume follows its moved inlet), the processes
// after it carry their sum, through a mix of mixes; a flow set on a process of the stream is the
// stream's, its branches keeping their shares. The check finds a process off its stream and a
// mixing point whose moisture or enthalpy does not add up.
TEST_F(AirProcessTest, EveryStreamCarriesOneDryAirAndTheCheckFindsOneThatDoesNot) {
    const nlohmann::json made{{"role", "MIXED_AIR"}};
    const auto outdoor = state(32.0, 19.0), back = state(26.0, 12.6), extra = state(20.0, 8.0);
    const auto mixed = states.create(29.0, 14.0, {}, QStringLiteral("CALCULATED"), 101.325, 3600.0, made).id;
    const auto second = states.create(25.0, 11.0, {}, QStringLiteral("CALCULATED"), 101.325, 4500.0, made).id;
    const auto coil = state(12.5, 8.6);
    Process& oa = procs.create(outdoor, mixed, QStringLiteral("MIXING"), {}, 1080.0);
    Process& ra = procs.create(back, mixed, QStringLiteral("MIXING"), {}, 2520.0);
    Process& link = procs.create(mixed, second, QStringLiteral("MIXING"), {}, 3600.0);
    Process& ex = procs.create(extra, second, QStringLiteral("MIXING"), {}, 900.0);
    Process& cooling = procs.create(second, coil, QStringLiteral("COOLING_DEHUMIDIFICATION"), {}, 4500.0);
    const auto dry_air = [&](const Process& p) { return p.air_flow_m3h / 3600.0 / states.get(p.from_id)->specific_volume; };
    const double m_oa = dry_air(oa), m_ra = dry_air(ra), m_ex = dry_air(ex);

    // The lever rule by hand on the states' own values.
    const auto expect_mix_of = [&](std::int64_t at, std::vector<const Process*> inlets) {
        double m = 0.0, w = 0.0, h = 0.0;
        for (const Process* p : inlets) {
            const AirState& s = *states.get(p->from_id);
            m += dry_air(*p);
            w += dry_air(*p) * s.humidity_ratio;
            h += dry_air(*p) * s.enthalpy;
        }
        const AirState& s = *states.get(at);
        EXPECT_NEAR(s.humidity_ratio, w / m, 1e-9);
        EXPECT_NEAR(s.enthalpy, h / m, 1e-6);
        EXPECT_NEAR(s.air_flow_m3h / 3600.0 / s.specific_volume, m, 1e-12 * m);
    };
    const auto expect_one_stream = [&](double m) {
        EXPECT_NEAR(dry_air(oa) + dry_air(ra), dry_air(link), 1e-12 * m);
        EXPECT_NEAR(dry_air(link) + dry_air(ex), dry_air(cooling), 1e-12 * m);
        EXPECT_NEAR(dry_air(cooling), m, 1e-12 * m);
        EXPECT_NEAR(cooling.mass_flow_kgs, m, 1e-12 * m);
        EXPECT_TRUE(codes(air_process::validate_network(states, procs)).empty());
    };
    EXPECT_EQ(procs.balance(), (std::vector<std::int64_t>{mixed, second}));
    expect_mix_of(mixed, {&oa, &ra});
    expect_one_stream(m_oa + m_ra + m_ex);

    states.get(back)->set_TRH(23.1, 84.0);
    EXPECT_EQ(procs.balance(), (std::vector<std::int64_t>{mixed, second}));
    EXPECT_NEAR(dry_air(ra), m_ra, 1e-12 * m_ra) << "the branch keeps its dry air, not its volume";
    expect_mix_of(mixed, {&oa, &ra});
    expect_mix_of(second, {&link, &ex});
    expect_one_stream(m_oa + m_ra + m_ex);
    const AirState& entering = *states.get(second);
    ASSERT_TRUE(cooling.results);
    EXPECT_NEAR(cooling.results->q_total_kw, (m_oa + m_ra + m_ex) * (states.get(coil)->enthalpy - entering.enthalpy), 1e-9);

    // The coil's flow set: the whole stream carries it, every branch its share.
    procs.set_flow(cooling.id, 5000.0);
    const double m = 5000.0 / 3600.0 / entering.specific_volume;
    expect_one_stream(m);
    EXPECT_NEAR(dry_air(oa) / m, m_oa / (m_oa + m_ra + m_ex), 1e-12);
    EXPECT_NEAR(dry_air(ex) / m, m_ex / (m_oa + m_ra + m_ex), 1e-12);
    // A branch's flow set: the mix moves to the new share and the stream after it follows.
    procs.set_flow(oa.id, 2000.0);
    expect_mix_of(mixed, {&oa, &ra});
    expect_one_stream(dry_air(oa) + dry_air(ra) + dry_air(ex));

    // Made inconsistent on purpose: the coil carrying more air than enters it.
    cooling.air_flow_m3h *= 1.004;
    std::vector<ValidationIssue> issues = air_process::validate_network(states, procs);
    ASSERT_EQ(codes(issues), (qs({"stream_mass_flow"})));
    EXPECT_EQ(issues[0].severity, QStringLiteral("error"));
    EXPECT_EQ(issues[0].scope, QStringLiteral("过程 %1").arg(cooling.name));
    procs.balance();
    EXPECT_TRUE(codes(air_process::validate_network(states, procs)).empty()) << "the next change mends it";

    // A mix the user drew stays where it is drawn, and the check still finds it off.
    const auto drawn = state(30.0, 9.0);
    procs.create(outdoor, drawn, QStringLiteral("MIXING"));
    procs.create(extra, drawn, QStringLiteral("MIXING"));
    procs.balance();
    EXPECT_DOUBLE_EQ(states.get(drawn)->dry_bulb, 30.0);
    EXPECT_EQ(codes(air_process::validate_network(states, procs)), (qs({"mixing_moisture_balance", "mixing_energy_balance"})));
}

// A split is no stream: the processes leaving one state each keep their own dry air, and the
// check does not call them unequal; a chain computed per 1 kg/s stays so.
TEST_F(AirProcessTest, SplitsAndSpecificChainsBoundTheStreams) {
    const auto a = state(30.0, 12.0), b = state(20.0, 10.0), c = state(24.0, 10.0), d = state(18.0, 10.0);
    Process& in = procs.create(a, b, QStringLiteral("COOLING_DEHUMIDIFICATION"), {}, 3600.0);
    Process& left = procs.create(b, c, QStringLiteral("HEATING"), {}, 1000.0);
    Process& right = procs.create(b, d, QStringLiteral("SENSIBLE_COOLING"), {}, 0.0);
    procs.balance();
    EXPECT_DOUBLE_EQ(left.air_flow_m3h, 1000.0);
    EXPECT_DOUBLE_EQ(right.air_flow_m3h, 0.0);
    EXPECT_DOUBLE_EQ(in.air_flow_m3h, 3600.0);
    EXPECT_TRUE(codes(air_process::validate_network(states, procs)).empty());
    const auto e = state(30.0, 8.0);
    Process& free = procs.create(c, e, QStringLiteral("HEATING"), {}, 0.0);
    procs.remove(left.id);
    procs.balance();
    EXPECT_DOUBLE_EQ(free.air_flow_m3h, 0.0) << "nothing with a flow enters its start";
}

}  // namespace
