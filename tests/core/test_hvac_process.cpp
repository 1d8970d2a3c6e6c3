/*
 * Tests moist-air states, the mixing of two air streams, and the loads and air flows worked out
 * from pairs of states. States are built from dry bulb with humidity ratio, from dry bulb with
 * relative humidity, or at saturation, then pass through two shared checkers: one holds the
 * properties of a valid state against each other, the other wants a reason and NaN properties from
 * an invalid one. The mixing and load tests take such states as inputs and compare the results
 * with figures worked out by hand. Pressures are in kPa, loads in kW, and humidity ratios in g/kg
 * where the name says W_gkg and in kg/kg where it says W.
 */
#include "core/hvac_process.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/psychrometrics.h"
#include "support/arrays.h"
#include "support/moist_air.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace hp = tavoline::hvac_process;
namespace psy = tavoline::psychrometrics;
using tavoline::MoistAirState;

namespace {

using tavoline::test::P;
using tavoline::test::sat_gkg;
using tavoline::NaN;
using tavoline::test::kInf;

// Both reasons come from the library's own constants, so a change of wording needs no second edit
// here. What the tests fix is which of the two reasons a bad input receives.
const QString REASON_INVALID = QString::fromUtf16(hp::REASON_INVALID);
const QString REASON_RH = QString::fromUtf16(hp::REASON_RH_RANGE);

// Leaves Tdb, W_gkg, W and p_kPa unchecked because they depend on the route. A rejected dry bulb
// and humidity ratio stay readable in the state, while a rejected relative humidity leaves W_gkg
// and W as NaN, so callers test these fields themselves.
void expect_invalid(const MoistAirState& s, const QString& reason) {
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(s.status, QStringLiteral("INVALID"));
    EXPECT_EQ(s.reason, reason);
    EXPECT_TRUE(std::isnan(s.RH));
    EXPECT_TRUE(std::isnan(s.H));
    EXPECT_TRUE(std::isnan(s.DPT));
    EXPECT_TRUE(std::isnan(s.Twb));
    EXPECT_TRUE(std::isnan(s.Volume));
}

// Every property of a valid state must agree with the others, whatever route built it.
void expect_consistent(const MoistAirState& s) {
    SCOPED_TRACE(testing::Message() << "Tdb " << s.Tdb << " W_gkg " << s.W_gkg << " p " << s.p_kPa);
    // A failed ASSERT leaves this helper but not the calling test, so a sweep still goes on to its
    // next state. The trace above names the state in each failure message.
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.status, QStringLiteral("VALID"));
    EXPECT_TRUE(s.reason.isEmpty());
    // Exact equality fixes the conversion as a division by 1000; multiplying by 0.001 can differ
    // in the last bit.
    EXPECT_EQ(s.W, s.W_gkg / 1000.0);
    EXPECT_TRUE(std::isfinite(s.RH) && s.RH >= 0.0 && s.RH <= 100.0) << s.RH;
    // At saturation wet bulb and dry bulb coincide, so the small allowance lets rounding put the
    // wet bulb a hair above.
    EXPECT_TRUE(std::isfinite(s.Twb) && s.Twb <= s.Tdb + 1e-9) << s.Twb;
    EXPECT_TRUE(std::isfinite(s.Volume) && s.Volume > 0.0);
    EXPECT_NEAR(s.H, psy::enthalpy_from_humidity_ratio(s.Tdb, s.W), 1e-12);
    // Dry air has a NaN dew point, and a comparison with NaN fails, so the dew point and wet-bulb
    // checks need some moisture.
    if (s.W > 0.0) {
        EXPECT_LE(s.DPT, s.Tdb);
        // The wet bulb reproduces the humidity ratio through the psychrometric equation, up to the
        // tolerance band above saturation where the state is reported as saturated.
        const double W_from_twb = 1000.0 * psy::humidity_ratio(s.Tdb, s.Twb, s.p_kPa);
        // For example, 20.091 g/kg at 25 °C is 0.01 above saturation and has its wet bulb at 25
        // °C, which gives back 20.081. Without the fmin that gap of 0.01 would exceed the 2e-3
        // allowed.
        EXPECT_NEAR(W_from_twb, std::fmin(s.W_gkg, sat_gkg(s.Tdb, s.p_kPa)), 2e-3);
    }
}

// ---------------------------------------------------------------------------------------------
// States from dry bulb and humidity ratio

TEST(HvacProcessState, ReferenceStateAt25C10gkg) {
    const MoistAirState s = hp::state_from_TW(25.0, 10.0, P);
    expect_consistent(s);
    EXPECT_EQ(s.Tdb, 25.0);
    EXPECT_EQ(s.W_gkg, 10.0);
    EXPECT_EQ(s.W, 0.01);
    EXPECT_EQ(s.p_kPa, P);
    EXPECT_NEAR(s.RH, 50.59, 0.01);
    EXPECT_NEAR(s.H, 50.625, 1e-12);  // 1.006·25 + 0.01·(2501 + 1.86·25)
    EXPECT_NEAR(s.DPT, 14.05, 0.01);
    EXPECT_NEAR(s.Twb, 17.99, 0.01);
    EXPECT_NEAR(s.Volume, 0.8582, 1e-4);
}

// Fixes where supersaturated air stops being accepted: 0.02 g/kg above saturation still passes by
// default and 0.03 does not.
TEST(HvacProcessState, SaturationToleranceBand) {
    const double w_sat = sat_gkg(25.0);
    EXPECT_NEAR(w_sat, 20.081, 1e-3);

    EXPECT_TRUE(hp::is_valid_TW(25.0, w_sat + 0.01, P));
    // This sits right on the edge of the band. Rearranging the library's comparison, for instance
    // into a difference of the two ratios, could round the other way and turn this case invalid.
    EXPECT_TRUE(hp::is_valid_TW(25.0, w_sat + 0.02, P));
    EXPECT_FALSE(hp::is_valid_TW(25.0, w_sat + 0.03, P));
    EXPECT_TRUE(hp::is_valid_TW(25.0, w_sat + 0.03, P, 0.05));  // the tolerance is an argument

    // Inside the band the state is reported as saturated with all its properties.
    const MoistAirState band = hp::state_from_TW(25.0, w_sat + 0.01, P);
    expect_consistent(band);
    // RH is held at exactly 100 although the humidity ratio lies slightly above saturation, and
    // the dew point is held at the dry bulb in the same way.
    EXPECT_EQ(band.RH, 100.0);
    EXPECT_EQ(band.DPT, 25.0);
    EXPECT_NEAR(band.Twb, 25.0, 1e-6);

    const MoistAirState above = hp::state_from_TW(25.0, w_sat + 0.03, P);
    expect_invalid(above, REASON_INVALID);
    // The rejected inputs stay in the state unchanged, so a caller can still show what was asked
    // for.
    EXPECT_EQ(above.Tdb, 25.0);
    EXPECT_EQ(above.W_gkg, w_sat + 0.03);
    EXPECT_EQ(above.p_kPa, P);
}

TEST(HvacProcessState, ImpossibleInputsGiveInvalidStates) {
    struct Case {
        const char* what;
        double Tdb, W_gkg, p;
    };
    // Each row fails for one cause. At 100 °C and pressure P there is no saturation humidity
    // ratio, so even dry air is refused. The 201 °C row uses 2000 kPa because water's saturation
    // pressure there is below that, which leaves the temperature range as the cause.
    const Case cases[] = {
        {"negative humidity ratio", 20.0, -0.1, P},
        {"zero pressure", 20.0, 5.0, 0.0},
        {"negative pressure", 20.0, 5.0, -1.0},
        {"no saturation at 100 °C, W 0", 100.0, 0.0, P},
        {"no saturation at 100 °C, W 1", 100.0, 1.0, P},
        {"no saturation at 100 °C, W 500", 100.0, 500.0, P},
        {"dry bulb below the saturation range", -101.0, 0.0, P},
        {"dry bulb above the saturation range", 201.0, 0.0, 2000.0},
        {"NaN dry bulb", NaN, 5.0, P},
        {"infinite dry bulb", kInf, 5.0, P},
        {"NaN pressure", 20.0, 5.0, NaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(hp::is_valid_TW(c.Tdb, c.W_gkg, c.p));
        const MoistAirState s = hp::state_from_TW(c.Tdb, c.W_gkg, c.p);
        expect_invalid(s, REASON_INVALID);
        // The kg/kg value is filled in even for a refused state, so -0.1 g/kg reads back as
        // -0.0001.
        EXPECT_EQ(s.W, c.W_gkg / 1000.0);
    }
    // A humidity ratio that is not finite has no kg/kg form either.
    EXPECT_TRUE(std::isnan(hp::state_from_TW(20.0, kInf, P).W));
    EXPECT_TRUE(std::isnan(hp::state_from_TW(20.0, NaN, P).W));
}

// Zero humidity ratio is a valid state, unlike the negative one above. Its enthalpy is the dry-air
// term alone, 1.006 · 20 = 20.12 kJ/kg.
TEST(HvacProcessState, DryAirHasNoDewPoint) {
    const MoistAirState s = hp::state_from_TW(20.0, 0.0, P);
    expect_consistent(s);
    EXPECT_EQ(s.RH, 0.0);
    EXPECT_TRUE(std::isnan(s.DPT));
    EXPECT_NEAR(s.H, 1.006 * 20.0, 1e-12);
}

// Saturated states built from RH 100 % meet a vapour-pressure ratio a few ulps above 1 at some
// dry bulbs (35 °C at standard pressure among them); they must keep RH and wet bulb.
TEST(HvacProcessState, SaturatedStatesKeepRelativeHumidityAndWetBulb) {
    // The assertion that follows is a precondition: the plain relative-humidity function must
    // return NaN here. If it stopped doing so, the checks below would still pass without
    // exercising the case they were written for.
    const MoistAirState at35 = hp::sat_state_at_T(35.0, P);
    ASSERT_TRUE(std::isnan(psy::relative_humidity_from_humidity_ratio(35.0, P, at35.W)))
        << "the fixture no longer reaches a ratio above 1";
    expect_consistent(at35);
    EXPECT_EQ(at35.RH, 100.0);
    EXPECT_EQ(at35.DPT, 35.0);
    EXPECT_NEAR(at35.Twb, 35.0, 1e-6);

    int over_one = 0;
    for (const double p : {P, 80.0, 60.0}) {
        // Multiples of 0.5 are exact in binary, so the running sum does not drift and 60.0 is
        // included. That makes 201 dry bulbs at each of three pressures.
        for (double T = -40.0; T <= 60.0; T += 0.5) {
            const MoistAirState s = hp::sat_state_at_T(T, p);
            expect_consistent(s);
            EXPECT_NEAR(s.RH, 100.0, 1e-9);
            EXPECT_NEAR(s.Twb, T, 1e-6);
            EXPECT_NEAR(s.DPT, T, 1e-6);
            if (std::isnan(psy::relative_humidity_from_humidity_ratio(T, p, s.W))) ++over_one;
        }
    }
    // Shows that the sweep really met ratios above 1; with a count of zero it would have covered
    // ordinary saturated states alone.
    EXPECT_GT(over_one, 0);
}

TEST(HvacProcessState, DewPointNeverAboveDryBulb) {
    // The dry bulbs lie on both sides of freezing, with 0.0 and 0.01 close together where
    // saturation changes from ice to water. Each is tried from nearly dry to saturated, then 0.015
    // g/kg above saturation, which is inside the accepted band.
    for (const double T : {-30.0, -5.0, 0.0, 0.01, 15.0, 30.0, 45.0}) {
        const double w_sat = sat_gkg(T);
        for (const double fraction : {0.001, 0.2, 0.5, 0.9, 0.999, 1.0}) {
            const MoistAirState s = hp::state_from_TW(T, fraction * w_sat, P);
            expect_consistent(s);
        }
        const MoistAirState band = hp::state_from_TW(T, w_sat + 0.015, P);
        expect_consistent(band);
        EXPECT_LE(band.DPT, T);
    }
}

// ---------------------------------------------------------------------------------------------
// States from dry bulb and relative humidity

TEST(HvacProcessState, FromRelativeHumidity) {
    const MoistAirState s = hp::state_from_TRH(25.0, 50.0, P);
    expect_consistent(s);
    EXPECT_NEAR(s.RH, 50.0, 1e-9);
    // The state takes percent while the psychrometric function takes a fraction, hence 50.0
    // against 0.5.
    EXPECT_EQ(s.W_gkg, 1000.0 * psy::humidity_ratio_from_relative_humidity(25.0, P, 0.5));

    const MoistAirState dry = hp::state_from_TRH(25.0, 0.0, P);
    expect_consistent(dry);
    EXPECT_EQ(dry.W_gkg, 0.0);
    EXPECT_EQ(dry.RH, 0.0);

    const MoistAirState low = hp::state_from_TRH(20.0, 30.0, 80.0);
    expect_consistent(low);
    EXPECT_EQ(low.p_kPa, 80.0);
    EXPECT_NEAR(low.RH, 30.0, 1e-9);
}

TEST(HvacProcessState, RelativeHumidityOutOfRange) {
    // Relative humidity has no tolerance band: 100.0000001 is refused, although a humidity ratio
    // slightly above saturation is accepted.
    for (const double rh : {120.0, 100.0000001, -0.5, NaN, kInf}) {
        SCOPED_TRACE(rh);
        const MoistAirState s = hp::state_from_TRH(25.0, rh, P);
        expect_invalid(s, REASON_RH);
        EXPECT_EQ(s.Tdb, 25.0);
        // With no usable relative humidity there is no humidity ratio to keep, so both forms are
        // NaN while the dry bulb survives.
        EXPECT_TRUE(std::isnan(s.W_gkg));
        EXPECT_TRUE(std::isnan(s.W));
    }
    // A relative humidity in range whose humidity ratio the engine cannot give ends as the general
    // invalid state.
    expect_invalid(hp::state_from_TRH(100.0, 50.0, P), REASON_INVALID);
}

TEST(HvacProcessState, JsonKeepsFieldOrder) {
    // The ordered JSON type keeps insertion order. Plain nlohmann::json would sort the keys and
    // break the comparison below.
    const nlohmann::ordered_json j = hp::state_from_TW(25.0, 10.0, P).to_json();
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Tdb", "W_gkg", "W", "RH", "H", "DPT", "Twb", "Volume", "p_kPa", "valid",
                                              "status", "reason"}));
    EXPECT_EQ(j["status"], "VALID");
    EXPECT_EQ(j["valid"], true);
    EXPECT_EQ(hp::state_from_TW(25.0, -1.0, P).to_json()["reason"], REASON_INVALID.toStdString());
}

// ---------------------------------------------------------------------------------------------
// Mixing

TEST(HvacProcessMixing, EqualMassesGiveTheMeans) {
    // Enthalpies are 32.811 and 68.532 kJ/kg, so the mean is 50.6715. Solving the enthalpy formula
    // at 10 g/kg gives (50.6715 - 25.01) / 1.0246 = 25.045 °C, slightly above the plain mean of
    // 25.
    const MoistAirState a = hp::state_from_TW(20.0, 5.0, P);
    const MoistAirState b = hp::state_from_TW(30.0, 15.0, P);
    const tavoline::MixingRecord r = hp::proc_mixing(a, b);

    EXPECT_EQ(r.name, QStringLiteral("绝热混合"));
    expect_consistent(r.st_out);
    EXPECT_NEAR(r.st_out.W_gkg, 10.0, 1e-12);
    EXPECT_NEAR(r.st_out.H, 50.6715, 1e-9);
    EXPECT_NEAR(r.st_out.H, (a.H + b.H) / 2.0, 1e-12);
    EXPECT_NEAR(r.st_out.Tdb, 25.045, 1e-3);
    EXPECT_EQ(r.m_dot_kgs, 2.0);
    // Differences are taken from stream A to the mixture, so swapping the arguments changes them
    // even with equal masses.
    EXPECT_NEAR(r.delta_T, r.st_out.Tdb - 20.0, 1e-12);
    EXPECT_NEAR(r.delta_W, 5.0, 1e-12);
    EXPECT_NEAR(r.delta_H, r.st_out.H - a.H, 1e-12);
    // Mixing exchanges no heat or moisture with the surroundings, so the loads are exactly zero
    // although delta_T and delta_H are not.
    EXPECT_EQ(r.q_sens_kw, 0.0);
    EXPECT_EQ(r.q_lat_kw, 0.0);
    EXPECT_EQ(r.q_total_kw, 0.0);
    EXPECT_EQ(r.moisture_gs, 0.0);
    EXPECT_NEAR(r.vol_flow_m3h, 2.0 * r.st_out.Volume * 3600.0, 1e-9);
    EXPECT_EQ(r.note, QStringLiteral("杠杆定律：混合点位于两状态点连线上，距 A 点比例 = m_b/(m_a+m_b) = 50.0%。"));
    EXPECT_EQ(r.st_in.Tdb, 20.0);
    EXPECT_EQ(r.st_in_b.Tdb, 30.0);
}

// Unequal masses and pressures show what is weighted and what is taken from A. Humidity ratio is
// (3 · 4 + 1 · 12) / 4 = 6 g/kg, B's share is 1 / 4 = 25 %, and the 90 kPa of stream A applies to
// the mixture and its volume.
TEST(HvacProcessMixing, LeverRuleAtStreamAPressure) {
    const MoistAirState a = hp::state_from_TW(10.0, 4.0, 90.0);
    const MoistAirState b = hp::state_from_TW(30.0, 12.0, P);
    const tavoline::MixingRecord r = hp::proc_mixing(a, b, 3.0, 1.0);
    expect_consistent(r.st_out);
    EXPECT_EQ(r.st_out.p_kPa, 90.0);
    EXPECT_NEAR(r.st_out.W_gkg, 6.0, 1e-12);
    EXPECT_NEAR(r.st_out.H, (3.0 * a.H + b.H) / 4.0, 1e-12);
    EXPECT_EQ(r.m_dot_kgs, 4.0);
    EXPECT_TRUE(r.note.endsWith(QStringLiteral("= 25.0%。")));
    EXPECT_NEAR(r.vol_flow_m3h, 4.0 * psy::spec_volume_from_humidity_ratio(r.st_out.Tdb, 0.006, 90.0) * 3600.0, 1e-9);
}

TEST(HvacProcessMixing, MixtureAboveSaturationIsInvalid) {
    // The saturation curve bends upwards, so the straight line between two saturated states passes
    // above it. Equal parts at 2 °C and 38 °C land far outside the tolerance band.
    const tavoline::MixingRecord r = hp::proc_mixing(hp::sat_state_at_T(2.0), hp::sat_state_at_T(38.0));
    expect_invalid(r.st_out, REASON_INVALID);
    // The flow needs the mixture's specific volume, which is NaN here. The summed mass does not
    // depend on the state and stays 2.0.
    EXPECT_TRUE(std::isnan(r.vol_flow_m3h));
    EXPECT_EQ(r.m_dot_kgs, 2.0);
}

// ---------------------------------------------------------------------------------------------
// Loads

TEST(HvacProcessLoads, EndMinusStart) {
    const MoistAirState s20 = hp::state_from_TW(20.0, 8.0, P);
    const MoistAirState s30 = hp::state_from_TW(30.0, 8.0, P);

    const tavoline::LoadRecord heating = hp::loads_between(s20, s30, 1.0);
    // 1 kg/s · (1.006 + 1.86 · 0.008) · 10 K = 10.2088 kW.
    EXPECT_NEAR(heating.q_sens_kw, 10.2088, 1e-9);
    EXPECT_NEAR(heating.q_total_kw, 10.2088, 1e-9);
    // Latent load is total minus sensible, so at constant humidity ratio a rounding remainder may
    // be left. Moisture comes from the humidity ratios themselves and is exactly zero.
    EXPECT_LT(std::abs(heating.q_lat_kw), 1e-12);
    EXPECT_EQ(heating.moisture_gs, 0.0);

    const tavoline::LoadRecord cooling = hp::loads_between(s30, s20, 2.0);
    EXPECT_NEAR(cooling.q_total_kw, -2.0 * 10.2088, 1e-9);
    // The sensible load uses the inlet humidity ratio only.
    EXPECT_NEAR(cooling.q_sens_kw, 2.0 * (1.006 + 1.86 * 0.008) * -10.0, 1e-12);

    const tavoline::LoadRecord same = hp::loads_between(s20, s20);
    EXPECT_EQ(same.q_sens_kw, 0.0);
    EXPECT_EQ(same.q_lat_kw, 0.0);
    EXPECT_EQ(same.q_total_kw, 0.0);
    EXPECT_EQ(same.moisture_gs, 0.0);

    const MoistAirState wet = hp::state_from_TW(20.0, 13.0, P);
    const tavoline::LoadRecord humidifying = hp::loads_between(s20, wet, 2.0);
    EXPECT_EQ(humidifying.q_sens_kw, 0.0);
    // 2 kg/s · (13 - 8) g/kg = 10 g/s. The latent load is 2 · 0.005 · 2538.2 = 25.382 kW.
    EXPECT_NEAR(humidifying.moisture_gs, 10.0, 1e-12);
    EXPECT_NEAR(humidifying.q_lat_kw, 2.0 * 0.005 * (2501.0 + 1.86 * 20.0), 1e-9);
    EXPECT_EQ(humidifying.q_lat_kw, humidifying.q_total_kw - humidifying.q_sens_kw);
}

TEST(HvacProcessLoads, VolumeFlowFromComponentLoad) {
    const MoistAirState s20 = hp::state_from_TW(20.0, 8.0, P);
    const MoistAirState s30 = hp::state_from_TW(30.0, 8.0, P);
    const MoistAirState wet = hp::state_from_TW(20.0, 13.0, P);

    // 10.2088 kW heats exactly 1 kg/s of dry air by 10 K here.
    const auto heating = hp::volumetric_flow_from_component_load(2.0 * 10.2088, s20, s30, u"sensible");
    ASSERT_TRUE(heating.has_value());
    // Twice the load of 1 kg/s needs 2 kg/s, turned into m³/h with the specific volume of the
    // first state.
    EXPECT_NEAR(*heating, 2.0 * s20.Volume * 3600.0, 1e-6);
    // A typed load counts as a magnitude.
    EXPECT_EQ(hp::volumetric_flow_from_component_load(-2.0 * 10.2088, s20, s30, u"sensible"), heating);

    const auto latent = hp::volumetric_flow_from_component_load(5.0, s20, wet, u"latent");
    ASSERT_TRUE(latent.has_value());
    EXPECT_NEAR(*latent, 5.0 / hp::loads_between(s20, wet).q_lat_kw * s20.Volume * 3600.0, 1e-9);

    // Nothing to scale: equal dry bulbs, no latent change, unusable inputs.
    EXPECT_FALSE(hp::volumetric_flow_from_component_load(5.0, s20, wet, u"sensible"));
    // The latent load between these states may be a tiny remainder instead of zero. Dividing by it
    // would give an enormous flow, so an empty result is required.
    EXPECT_FALSE(hp::volumetric_flow_from_component_load(5.0, s20, s30, u"latent"));
    EXPECT_FALSE(hp::volumetric_flow_from_component_load(NaN, s20, s30, u"sensible"));
    // An invalid start state has no specific volume, so a mass flow could not be turned into a
    // volume flow.
    EXPECT_FALSE(hp::volumetric_flow_from_component_load(5.0, hp::state_from_TW(20.0, -1.0), s30, u"sensible"));
    // An impossible end state has no enthalpy, hence no latent load; its dry bulb still sets a
    // sensible one.
    EXPECT_FALSE(hp::volumetric_flow_from_component_load(5.0, s20, hp::state_from_TW(30.0, -1.0), u"latent"));
    EXPECT_TRUE(hp::volumetric_flow_from_component_load(5.0, s20, hp::state_from_TW(30.0, -1.0), u"sensible"));

    // Catching by hand gives access to the message; an exception of another type would escape and
    // fail the test.
    try {
        (void)hp::volumetric_flow_from_component_load(5.0, s20, s30, u"x");
        FAIL() << "an unlisted component must raise";
    } catch (const tavoline::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("component must be 'sensible' or 'latent'"));
    }
}

}  // namespace
