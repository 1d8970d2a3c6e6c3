/*
 * Holds the moist-air functions to reference values and inverse formulas, to rules for NaN and
 * bounded results, and to agreement between their scalar and array forms. all_functions wraps both
 * forms of a function in one FunctionCase with argument ranges, and the array tests loop over that
 * table with spoiled inputs, random year arrays or short heads of them. There the scalar result is
 * the yardstick. Two further tests rebuild the dew-point and wet-bulb bisections in plain form and
 * use them as the yardstick for the scalar searches. Temperatures are in °C and pressures in kPa.
 */
#include "core/psychrometrics.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/moist_air.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace psy = tavoline::psychrometrics;
using Eigen::ArrayXd;

namespace {

using tavoline::test::P;
using tavoline::NaN;
using tavoline::test::kInf;
using tavoline::test::arr;
using tavoline::test::same_bits;

// Plain doubles must pick the scalar forms, integers included.
static_assert(std::is_same_v<decltype(psy::sat_pressure_kPa(20)), double>);
static_assert(std::is_same_v<decltype(psy::humidity_ratio(25.0, 18, P)), double>);
static_assert(std::is_same_v<decltype(psy::solve_twb(25.0, P, "RH", 0.5)), double>);
static_assert(std::is_same_v<decltype(psy::from_Tdb_p_RH(25.0, P, 0.5)), tavoline::PsychroRhResult>);
static_assert(std::is_same_v<decltype(psy::sat_pressure_kPa(ArrayXd())), ArrayXd>);
// One array among the arguments is enough to select the array form and its struct of arrays.
// decltype does not evaluate the call, so the empty arrays are never computed on.
static_assert(std::is_same_v<decltype(psy::from_Tdb_p_Tdew(ArrayXd(), P, 10.0)), tavoline::PsychroTdewArrays>);

// ---------------------------------------------------------------------------------------------
// Reference values

TEST(PsychrometricsReference, StandardPressureFromElevation) {
    struct Case {
        double z, kpa, tol;
    };
    // Infinity counts as a missing elevation and not as a very high one: +kInf gives 101.325,
    // while the finite 1e6 is clamped and gives 26.436. The test for finite input therefore has to
    // come before the clamp.
    const Case cases[] = {
        {0.0, 101.325, 1e-12},  {1000.0, 89.8745, 1e-3},  {20000.0, 26.436, 1e-3},  // clamped to 10 km
        {10000.0, 26.436, 1e-3}, {-1000.0, 107.478, 1e-3},                           // clamped to −500 m
        {NaN, 101.325, 1e-12},  {kInf, 101.325, 1e-12},   {-kInf, 101.325, 1e-12},  // no elevation: sea level
        {1e6, 26.436, 1e-3},  // far above the formula's zero, where it would give NaN
    };
    for (const Case& c : cases) EXPECT_NEAR(psy::standard_pressure_from_elevation_kpa(c.z), c.kpa, c.tol) << c.z;
}

TEST(PsychrometricsReference, SaturationPressure) {
    struct Row {
        double T;
        double pws;  // kPa
    };
    const Row rows[] = {
        {20.0, 2.33880},  {25.0, 3.16922}, {0.01, 0.611657},
        {100.0, 101.4187}, {200.0, 1555.07}, {-100.0, 1.40510e-6},
        {-5.0, 0.40176},  // over ice; over water it would be 0.4215
    };
    for (const Row& r : rows) {
        // The tolerance is relative because the rows span nine orders of magnitude: it is about
        // 0.03 kPa at 200 °C but 2.8e-11 kPa at -100 °C. One absolute tolerance would be either
        // too strict for the first or meaningless for the second.
        EXPECT_NEAR(psy::sat_pressure_kPa(r.T), r.pws, 2e-5 * r.pws) << "T = " << r.T;
    }
    // The limits -100 and 200 themselves give values in the rows above; a ten-thousandth of a
    // degree beyond them must give NaN and not an extrapolated pressure.
    for (const double T : {-100.0001, 200.0001, -273.15, 1e6, NaN, kInf, -kInf}) {
        EXPECT_TRUE(std::isnan(psy::sat_pressure_kPa(T))) << "T = " << T;
    }
}

TEST(PsychrometricsReference, SaturationPressureIsContinuousAtTriplePoint) {
    const double at = psy::sat_pressure_kPa(psy::TRIPLE_POINT_WATER_C);
    // The very next double is so close that the slope of the curve adds nothing measurable. A
    // difference seen below would be a jump between the ice and water formulas, and a jump could
    // leave some pressures without a matching temperature.
    const double above = psy::sat_pressure_kPa(std::nextafter(psy::TRIPLE_POINT_WATER_C, 1.0));
    EXPECT_NEAR(at, 0.611657, 1e-6);
    EXPECT_NEAR(above, at, 1e-8);
}

TEST(PsychrometricsReference, StateFromDryBulbAndRelativeHumidity) {
    struct Row {
        double Tdb, RH, twb, tdew, W, h;
    };
    const Row rows[] = {
        {25.0, 0.5, 17.8893, 13.8640, 0.0098810, 50.3220},
        {20.0, 0.5, 13.7836, 9.2724, 0.0072617, 38.5517},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Tdb);
        const tavoline::PsychroRhResult s = psy::from_Tdb_p_RH(r.Tdb, P, r.RH);
        EXPECT_NEAR(s.twb_C, r.twb, 2e-4);
        EXPECT_NEAR(s.tdew_C, r.tdew, 2e-4);
        EXPECT_NEAR(s.W_kgkg, r.W, 2e-7);
        EXPECT_NEAR(s.h_kJkg, r.h, 2e-4);
        // The wet bulb found reproduces the target, and dew point and relative humidity agree.
        EXPECT_NEAR(psy::relative_humidity(r.Tdb, s.twb_C, P), r.RH, 1e-12);
        // The dew point passed in is itself the result of a search, so its small error carries
        // into these two checks. That is why they allow 1e-9 where the direct check above allows
        // 1e-12.
        EXPECT_NEAR(psy::from_Tdb_p_Tdew(r.Tdb, P, s.tdew_C).RH_fraction, r.RH, 1e-9);
        EXPECT_NEAR(psy::solve_twb(r.Tdb, P, "Tdew", s.tdew_C), s.twb_C, 1e-9);
    }
}

TEST(PsychrometricsReference, DewPointBelowTriplePointIsFrostPoint) {
    const tavoline::PsychroRhResult s = psy::from_Tdb_p_RH(0.0, P, 0.5);
    // Half the saturation pressure at 0 °C is about 0.306 kPa, which lies below the triple-point
    // pressure of 0.611657. The dew point must therefore be read from the ice curve, which reaches
    // that pressure at -8.164 °C.
    EXPECT_NEAR(s.tdew_C, -8.164, 1e-3);
    EXPECT_NEAR(psy::sat_pressure_kPa(s.tdew_C), 0.5 * psy::sat_pressure_kPa(0.0), 1e-12);
}

TEST(PsychrometricsReference, PropertyFormulasAndTheirInverses) {
    const double W = 0.009881;
    EXPECT_NEAR(psy::spec_volume_from_humidity_ratio(25.0, W, P), 0.858043, 1e-6);
    EXPECT_NEAR(psy::dry_bulb_from_spec_volume_humidity_ratio(psy::spec_volume_from_humidity_ratio(25.0, W, P), W, P),
                25.0, 1e-12);

    const double h = psy::enthalpy_from_humidity_ratio(25.0, W);
    // With these numbers the dry air gives 25.15 and the vapour 0.009881 * 2547.5 = 25.172,
    // together about 50.322 kJ/kg, which matches the 25 °C row of the state table above.
    EXPECT_NEAR(h, 1.006 * 25.0 + W * (2501.0 + 1.86 * 25.0), 1e-12);
    EXPECT_NEAR(psy::humidity_ratio_from_enthalpy(25.0, h), W, 1e-15);
    EXPECT_NEAR(psy::dry_bulb_from_enthalpy_humidity_ratio(h, W), 25.0, 1e-12);
    EXPECT_NEAR(psy::moist_air_specific_heat(W), 1.006 + 1.86 * W, 1e-15);

    const double pw = psy::vapour_pressure_from_humidity_ratio_kPa(W, P);
    EXPECT_NEAR(psy::humidity_ratio_from_vapour_pressure_kPa(pw, P), W, 1e-15);
    // A wet bulb equal to the dry bulb means saturated air, so the general wet-bulb form must
    // reduce to the saturation humidity ratio.
    EXPECT_NEAR(psy::sat_humidity_ratio(25.0, P), psy::humidity_ratio(25.0, 25.0, P), 1e-15);
    EXPECT_NEAR(psy::relative_humidity_from_humidity_ratio(
                    25.0, P, psy::humidity_ratio_from_relative_humidity(25.0, P, 0.37)),
                0.37, 1e-12);
    // 17.8893 is the rounded wet bulb of air at 25 °C and 50 % relative humidity. The rounding,
    // not the formulas, sets the wider tolerances of these two checks.
    EXPECT_NEAR(psy::part_pressure_kPa(25.0, 17.8893, P), 0.5 * psy::sat_pressure_kPa(25.0), 1e-5);
    EXPECT_NEAR(psy::enthalpy(25.0, 17.8893, P), 50.3220, 1e-3);
}

// ---------------------------------------------------------------------------------------------
// NaN rules and bounded results

TEST(PsychrometricsNaN, RelativeHumidityOutsideZeroToOne) {
    // One percent outside the range already gives NaN in each of these functions, and in all four
    // fields of the combined result. Nothing is clamped to 0 or 1, since that would hide bad input
    // behind a plausible state.
    for (const double RH : {1.01, -0.01}) {
        SCOPED_TRACE(RH);
        EXPECT_TRUE(std::isnan(psy::vapour_pressure_from_relative_humidity_kPa(25.0, RH)));
        EXPECT_TRUE(std::isnan(psy::humidity_ratio_from_relative_humidity(25.0, P, RH)));
        EXPECT_TRUE(std::isnan(psy::solve_twb(25.0, P, "RH", RH)));
        const tavoline::PsychroRhResult s = psy::from_Tdb_p_RH(25.0, P, RH);
        EXPECT_TRUE(std::isnan(s.twb_C) && std::isnan(s.tdew_C) && std::isnan(s.W_kgkg) && std::isnan(s.h_kJkg));
    }
    // Both ends belong to the valid range and are exact: 0 gives no water at all, and 1 gives the
    // same double as the saturation function.
    EXPECT_EQ(psy::humidity_ratio_from_relative_humidity(25.0, P, 0.0), 0.0);
    EXPECT_EQ(psy::humidity_ratio_from_relative_humidity(25.0, P, 1.0), psy::sat_humidity_ratio(25.0, P));
}

TEST(PsychrometricsNaN, SaturationPressureAboveTotalPressure) {
    // The cases below rest on this: at 100 °C the saturation pressure is about 101.42 kPa.
    // Saturated air would need more than the total pressure, so the humidity ratio has no
    // meaningful value.
    EXPECT_GT(psy::sat_pressure_kPa(100.0), P);
    EXPECT_TRUE(std::isnan(psy::humidity_ratio_from_relative_humidity(100.0, P, 1.0)));
    EXPECT_TRUE(std::isnan(psy::sat_humidity_ratio(100.0, P)));
    // At 10 % the vapour pressure would be only about 10 kPa, well below the total. The result is
    // still NaN, because the condition is on the saturation pressure at the dry bulb and not on
    // the actual vapour pressure.
    EXPECT_TRUE(std::isnan(psy::solve_twb(100.0, P, "RH", 0.1)));
    EXPECT_TRUE(std::isnan(psy::solve_twb(100.0, P, "Tdew", 20.0)));
    // A higher pressure makes the same dry bulb computable.
    EXPECT_FALSE(std::isnan(psy::solve_twb(100.0, 200.0, "RH", 0.1)));
}

TEST(PsychrometricsNaN, OverSaturatedHumidityRatioIsNotOne) {
    const double ws = psy::sat_humidity_ratio(25.0, P);
    // Converting the saturation ratio back may round to a hair above 1. Such rounding must not
    // trip the range rule, while an excess of 0.1 % on the next line must.
    EXPECT_NEAR(psy::relative_humidity_from_humidity_ratio(25.0, P, ws), 1.0, 1e-12);
    EXPECT_TRUE(std::isnan(psy::relative_humidity_from_humidity_ratio(25.0, P, ws * 1.001)));
    EXPECT_TRUE(std::isnan(psy::relative_humidity_from_humidity_ratio(25.0, P, -1e-6)));
    // The wet-bulb form has no 0..1 rule: a wet bulb above the dry bulb reports its over-saturation.
    EXPECT_GT(psy::relative_humidity(25.0, 27.0, P), 1.0);
}

TEST(PsychrometricsBounds, HumidityRatioFlooredAtZeroThenNoDewPoint) {
    // With a dry bulb of 40 °C these wet bulbs lie at least 38 K lower, more cooling than
    // evaporation into even bone-dry air could explain. The raw humidity ratio would be negative;
    // floored at zero, it leaves a vapour pressure of 0, for which no dew point exists.
    for (const double twb : {-20.0, -60.0, 2.0}) {
        SCOPED_TRACE(twb);
        EXPECT_EQ(psy::humidity_ratio(40.0, twb, P), 0.0);
        EXPECT_EQ(psy::part_pressure_kPa(40.0, twb, P), 0.0);
        EXPECT_TRUE(std::isnan(psy::dew_point(40.0, twb, P)));
        EXPECT_EQ(psy::relative_humidity(40.0, twb, P), 0.0);
    }
    // The floor keeps NaN: a wet bulb out of range stays unavailable.
    EXPECT_TRUE(std::isnan(psy::humidity_ratio(40.0, -101.0, P)));
}

TEST(PsychrometricsBounds, DewPointCappedAtDryBulb) {
    // Saturated states: the search alone may land a rounding step above the dry bulb.
    for (double t = -40.0; t <= 60.0; t += 0.37) {
        const double td = psy::dew_point(t, t, P);
        EXPECT_LE(td, t) << "t = " << t;
        EXPECT_NEAR(td, t, 1e-9) << "t = " << t;
    }
    // A wet bulb above the dry bulb gives a vapour pressure above saturation; still capped.
    EXPECT_EQ(psy::dew_point(20.0, 25.0, P), 20.0);
    // The cap must not swallow a NaN dry bulb and return the uncapped temperature instead.
    EXPECT_TRUE(std::isnan(psy::dew_point(NaN, 15.0, P)));
}

TEST(PsychrometricsBounds, DewPointSearchBracket) {
    // 2000 kPa is more than the saturation pressure at 200 °C (about 1555), and 1e-9 is less than
    // that at -100 °C (about 1.4e-6). Each comparison then moves the same end of the bracket, so
    // the search closes on the other end instead of giving NaN.
    EXPECT_EQ(psy::dew_point_from_vapour_pressure_kPa(2000.0), 200.0);
    EXPECT_EQ(psy::dew_point_from_vapour_pressure_kPa(1e-9), -100.0);
    for (const double pw : {0.0, -1.0, NaN, kInf, -kInf}) {
        EXPECT_TRUE(std::isnan(psy::dew_point_from_vapour_pressure_kPa(pw))) << "pw = " << pw;
    }
    EXPECT_NEAR(psy::dew_point_from_vapour_pressure_kPa(psy::sat_pressure_kPa(25.0)), 25.0, 1e-12);
    // lo, hi and max_iter shape the search.
    EXPECT_NEAR(psy::dew_point_from_vapour_pressure_kPa(psy::sat_pressure_kPa(25.0), 0.0, 50.0), 25.0, 1e-12);
    // The true answer, 25, lies outside the bracket 0 to 20, so the result is the upper end and
    // not an error.
    EXPECT_EQ(psy::dew_point_from_vapour_pressure_kPa(psy::sat_pressure_kPa(25.0), 0.0, 20.0), 20.0);
    // Without an iteration the result is the midpoint of the bracket, (-100 + 200) / 2 = 50. With
    // one, the saturation pressure at 50 °C, about 12 kPa, exceeds 1, so the upper end drops to 50
    // and the new midpoint is -25.
    EXPECT_EQ(psy::dew_point_from_vapour_pressure_kPa(1.0, -100.0, 200.0, 0), 50.0);
    EXPECT_EQ(psy::dew_point_from_vapour_pressure_kPa(1.0, -100.0, 200.0, 1), -25.0);
}

// ---------------------------------------------------------------------------------------------
// Wet-bulb solver

TEST(PsychrometricsSolveTwb, DewPointEqualToDryBulbGivesDryBulb) {
    for (const double t : {25.0, 0.0, -20.0, 35.5, 0.005}) {
        // Equality is exact here, on both sides of the triple point. The relative-humidity route
        // further down is granted 1e-9 for the same saturated state.
        EXPECT_EQ(psy::solve_twb(t, P, "Tdew", t), t) << "t = " << t;
    }
    // Unlike dew_point, which caps its result at the dry bulb, the solver refuses a target dew
    // point that lies even 0.01 K above it.
    EXPECT_TRUE(std::isnan(psy::solve_twb(25.0, P, "Tdew", 25.01)));
    EXPECT_NEAR(psy::solve_twb(25.0, P, "RH", 1.0), 25.0, 1e-9);
}

TEST(PsychrometricsSolveTwb, DewPointBelowSaturationRangeIsNaN) {
    // Such a target has no relative-humidity equivalent; the bracket midpoint is no wet bulb.
    for (const double tdew : {-100.5, -150.0, -1e6}) {
        SCOPED_TRACE(tdew);
        EXPECT_TRUE(std::isnan(psy::solve_twb(25.0, P, "Tdew", tdew)));
        const tavoline::PsychroTdewResult s = psy::from_Tdb_p_Tdew(25.0, P, tdew);
        EXPECT_TRUE(std::isnan(s.twb_C) && std::isnan(s.RH_fraction));
    }
    // The limit itself is valid: -100 gives a finite wet bulb. The unusable first element must not
    // spoil its neighbours in the array.
    const ArrayXd twb = psy::solve_twb(arr({25.0, 25.0, 25.0}), P, "Tdew", arr({-150.0, -100.0, 10.0}));
    EXPECT_TRUE(std::isnan(twb[0]));
    EXPECT_TRUE(std::isfinite(twb[1]));
    EXPECT_TRUE(std::isfinite(twb[2]));
}

TEST(PsychrometricsSolveTwb, BracketNarrowedByLoAndHi) {
    const double free = psy::solve_twb(25.0, P, "RH", 0.5);
    EXPECT_NEAR(psy::solve_twb(25.0, P, "RH", 0.5, 10.0, 24.0), free, 1e-12);
    // The free solution is about 17.89. A lower end of 18.5 or an upper end of 17 shuts it out,
    // and the search then settles on the end nearest to it.
    EXPECT_NEAR(psy::solve_twb(25.0, P, "RH", 0.5, 18.5), 18.5, 1e-12);
    EXPECT_NEAR(psy::solve_twb(25.0, P, "RH", 0.5, std::nullopt, 17.0), 17.0, 1e-12);
    // They only narrow: the lower end stays at the dew point (13.86 °C) when lo is below it.
    EXPECT_EQ(psy::solve_twb(25.0, P, "RH", 0.5, 14.0, 20.0, 0), 17.0);
    // With no iterations the result is the midpoint of the bracket in use, which makes the bracket
    // visible: 14 and 20 give 17 above. Here 10 lies below the dew point and 30 above the dry
    // bulb, so both are ignored and the result equals that of the default bracket.
    EXPECT_EQ(psy::solve_twb(25.0, P, "RH", 0.5, 10.0, 30.0, 0), psy::solve_twb(25.0, P, "RH", 0.5, {}, {}, 0));
    // A single lo applies to every element. The free wet bulbs, about 17.89 and 13.78, both lie
    // below 18.5, so both results end there.
    const ArrayXd narrowed = psy::solve_twb(arr({25.0, 20.0}), P, "RH", 0.5, 18.5);
    EXPECT_NEAR(narrowed[0], 18.5, 1e-12);
    EXPECT_NEAR(narrowed[1], 18.5, 1e-12);
}

TEST(PsychrometricsSolveTwb, UnknownTargetNameThrows) {
    const QString expected = QStringLiteral("target_name 必须为 'RH' 或 'Tdew'");
    // The name must match exactly: wrong case, a trailing space and an empty name are refused.
    for (const char* name : {"rh", "Twb", "", "RH "}) {
        SCOPED_TRACE(name);
        try {
            psy::solve_twb(25.0, P, name, 0.5);
            ADD_FAILURE() << "no exception";
        } catch (const tavoline::ValueError& e) {
            EXPECT_EQ(e.message(), expected);
        }
        // The array form must refuse the name as well, not return an array of NaN.
        EXPECT_THROW(psy::solve_twb(arr({25.0}), P, name, 0.5), tavoline::ValueError);
    }
    EXPECT_NO_THROW(psy::solve_twb(25.0, P, QStringLiteral("Tdew"), 10.0));
    EXPECT_NO_THROW(psy::solve_twb(25.0, P, u"RH", 0.5));
}

// ---------------------------------------------------------------------------------------------
// Every function, array against scalar form

struct ArgKind {
    double valid;  // a value that, with the other arguments' valid values, gives a finite result
    double lo;     // a range for random arrays that crosses the validity limits
    double hi;
};

// The valid values describe roughly one and the same state (25 °C, half saturated), so they can be
// combined freely. The dry-bulb range passes the limits -100 and 200 by 10 K each.
constexpr ArgKind TDB{25.0, -110.0, 210.0};
// The range includes zero and negative pressures, and it stays low enough for the hotter dry bulbs
// to have a saturation pressure above the total.
constexpr ArgKind PRES{P, -5.0, 130.0};
constexpr ArgKind RHF{0.5, -0.1, 1.1};
constexpr ArgKind WKG{0.01, -0.005, 0.04};
constexpr ArgKind TWB{18.0, -105.0, 60.0};
constexpr ArgKind TDEW{14.0, -120.0, 60.0};
constexpr ArgKind PW{1.5, -0.5, 30.0};
constexpr ArgKind HKJ{50.0, -80.0, 200.0};
constexpr ArgKind VOL{0.86, -0.1, 1.2};

// One function under test with its argument types erased, so that functions of one, two or three
// arguments fit in one table. scalar takes one number and array one array per entry of kinds, in
// the same order; a wrong order would pair an argument with another quantity's range.
struct FunctionCase {
    std::string name;
    std::vector<ArgKind> kinds;
    std::function<double(const std::vector<double>&)> scalar;
    std::function<ArrayXd(const std::vector<ArrayXd>&)> array;
};

// `f` is a generic callable: called with doubles it reaches the scalar form, with arrays the array form.
template <std::size_t N, class F>
FunctionCase make_case(std::string name, std::array<ArgKind, N> kinds, F f) {
    FunctionCase c{std::move(name), {kinds.begin(), kinds.end()}, {}, {}};
    c.scalar = [f](const std::vector<double>& a) {
        // The index pack turns the vector into separate arguments: for N = 3 the call becomes
        // f(a[0], a[1], a[2]). The vector must hold at least N entries, as nothing checks its
        // size.
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> double {
            return f(a[I]...);
        }(std::make_index_sequence<N>{});
    };
    c.array = [f](const std::vector<ArrayXd>& a) {
        // The declared return type forces a finished array. An unevaluated Eigen expression could
        // otherwise refer to temporaries that are gone once the lambda returns.
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> ArrayXd {
            return f(a[I]...);
        }(std::make_index_sequence<N>{});
    };
    return c;
}

// The lambda returns by value, so an expression that picks one field of a result struct copies
// that field before the temporary struct dies. The target-name cases of solve_twb write their own
// lambdas because the name stands between the arguments.
#define PSY_FN(expr) [](const auto&... a) { return expr; }

std::vector<FunctionCase> all_functions() {
    using K1 = std::array<ArgKind, 1>;
    using K2 = std::array<ArgKind, 2>;
    using K3 = std::array<ArgKind, 3>;
    // A function added here is covered by the three array tests that loop over the table. Results
    // with several fields get one entry per field. The position matters a little: the random tests
    // count their seed up per entry, so inserting a line changes the draws of those after it.
    return {
        make_case("sat_pressure_kPa", K1{TDB}, PSY_FN(psy::sat_pressure_kPa(a...))),
        make_case("sat_humidity_ratio", K2{TDB, PRES}, PSY_FN(psy::sat_humidity_ratio(a...))),
        make_case("humidity_ratio_from_vapour_pressure_kPa", K2{PW, PRES},
                  PSY_FN(psy::humidity_ratio_from_vapour_pressure_kPa(a...))),
        make_case("vapour_pressure_from_humidity_ratio_kPa", K2{WKG, PRES},
                  PSY_FN(psy::vapour_pressure_from_humidity_ratio_kPa(a...))),
        make_case("vapour_pressure_from_relative_humidity_kPa", K2{TDB, RHF},
                  PSY_FN(psy::vapour_pressure_from_relative_humidity_kPa(a...))),
        make_case("humidity_ratio_from_relative_humidity", K3{TDB, PRES, RHF},
                  PSY_FN(psy::humidity_ratio_from_relative_humidity(a...))),
        make_case("relative_humidity_from_humidity_ratio", K3{TDB, PRES, WKG},
                  PSY_FN(psy::relative_humidity_from_humidity_ratio(a...))),
        make_case("enthalpy_from_humidity_ratio", K2{TDB, WKG}, PSY_FN(psy::enthalpy_from_humidity_ratio(a...))),
        make_case("humidity_ratio_from_enthalpy", K2{TDB, HKJ}, PSY_FN(psy::humidity_ratio_from_enthalpy(a...))),
        make_case("dry_bulb_from_enthalpy_humidity_ratio", K2{HKJ, WKG},
                  PSY_FN(psy::dry_bulb_from_enthalpy_humidity_ratio(a...))),
        make_case("moist_air_specific_heat", K1{WKG}, PSY_FN(psy::moist_air_specific_heat(a...))),
        make_case("spec_volume_from_humidity_ratio", K3{TDB, WKG, PRES},
                  PSY_FN(psy::spec_volume_from_humidity_ratio(a...))),
        make_case("dry_bulb_from_spec_volume_humidity_ratio", K3{VOL, WKG, PRES},
                  PSY_FN(psy::dry_bulb_from_spec_volume_humidity_ratio(a...))),
        make_case("humidity_ratio", K3{TDB, TWB, PRES}, PSY_FN(psy::humidity_ratio(a...))),
        make_case("part_pressure_kPa", K3{TDB, TWB, PRES}, PSY_FN(psy::part_pressure_kPa(a...))),
        make_case("dew_point_from_vapour_pressure_kPa", K1{PW}, PSY_FN(psy::dew_point_from_vapour_pressure_kPa(a...))),
        make_case("dew_point", K3{TDB, TWB, PRES}, PSY_FN(psy::dew_point(a...))),
        make_case("relative_humidity", K3{TDB, TWB, PRES}, PSY_FN(psy::relative_humidity(a...))),
        make_case("enthalpy", K3{TDB, TWB, PRES}, PSY_FN(psy::enthalpy(a...))),
        make_case("solve_twb RH", K3{TDB, PRES, RHF},
                  [](const auto& t, const auto& p, const auto& rh) { return psy::solve_twb(t, p, "RH", rh); }),
        make_case("solve_twb Tdew", K3{TDB, PRES, TDEW},
                  [](const auto& t, const auto& p, const auto& td) { return psy::solve_twb(t, p, "Tdew", td); }),
        make_case("from_Tdb_p_RH twb", K3{TDB, PRES, RHF}, PSY_FN(psy::from_Tdb_p_RH(a...).twb_C)),
        make_case("from_Tdb_p_RH tdew", K3{TDB, PRES, RHF}, PSY_FN(psy::from_Tdb_p_RH(a...).tdew_C)),
        make_case("from_Tdb_p_RH W", K3{TDB, PRES, RHF}, PSY_FN(psy::from_Tdb_p_RH(a...).W_kgkg)),
        make_case("from_Tdb_p_RH h", K3{TDB, PRES, RHF}, PSY_FN(psy::from_Tdb_p_RH(a...).h_kJkg)),
        make_case("from_Tdb_p_Tdew twb", K3{TDB, PRES, TDEW}, PSY_FN(psy::from_Tdb_p_Tdew(a...).twb_C)),
        make_case("from_Tdb_p_Tdew RH", K3{TDB, PRES, TDEW}, PSY_FN(psy::from_Tdb_p_Tdew(a...).RH_fraction)),
    };
}

TEST(PsychrometricsArrays, NonFiniteInputsGiveNaNExactlyThere) {
    const double bad_values[] = {NaN, kInf, -kInf};
    for (const FunctionCase& c : all_functions()) {
        SCOPED_TRACE(c.name);
        // Element 0 is valid throughout; each further element spoils one argument.
        const auto n_args = static_cast<Eigen::Index>(c.kinds.size());
        // One valid element plus three per argument: a function of three arguments gets ten
        // elements, and its second argument is spoiled at elements 4, 5 and 6 while the others
        // keep their valid values there.
        const Eigen::Index n = 1 + 3 * n_args;
        std::vector<ArrayXd> args;
        for (const ArgKind& k : c.kinds) args.push_back(ArrayXd::Constant(n, k.valid));
        for (Eigen::Index j = 0; j < n_args; ++j) {
            for (Eigen::Index b = 0; b < 3; ++b) args[std::size_t(j)][1 + 3 * j + b] = bad_values[b];
        }
        const ArrayXd out = c.array(args);
        ASSERT_EQ(out.size(), n);
        EXPECT_TRUE(std::isfinite(out[0])) << out[0];
        // Infinite inputs must give NaN as well, even where plain arithmetic would return
        // infinity, as in the linear enthalpy formula.
        for (Eigen::Index i = 1; i < n; ++i) EXPECT_TRUE(std::isnan(out[i])) << "element " << i << ": " << out[i];
    }
}

std::vector<ArrayXd> random_year(const std::vector<ArgKind>& kinds, std::uint64_t seed) {
    constexpr Eigen::Index kHours = 8760;
    std::mt19937_64 rng(seed);
    std::vector<ArrayXd> args;
    for (const ArgKind& k : kinds) {
        ArrayXd a(kHours);
        for (Eigen::Index i = 0; i < kHours; ++i) {
            // The shift keeps the top 53 bits, as many as a double's significand holds, and the
            // scaling maps them exactly into 0 up to but not including 1. The standard
            // distributions may differ between library implementations; this gives the same draws
            // everywhere.
            const double u = double(rng() >> 11) * 0x1p-53;
            a[i] = k.lo + u * (k.hi - k.lo);
        }
        // The valid point, exact zeros and non-finite values appear among the draws.
        a[0] = k.valid;
        a[1] = 0.0;
        a[2] = NaN;
        a[3] = kInf;
        args.push_back(std::move(a));
    }
    return args;
}

TEST(PsychrometricsArrays, YearArraysAgreeBitForBitWithScalarForms) {
    std::uint64_t seed = 20260;
    for (const FunctionCase& c : all_functions()) {
        SCOPED_TRACE(c.name);
        const std::vector<ArrayXd> args = random_year(c.kinds, seed++);
        const ArrayXd out = c.array(args);
        ASSERT_EQ(out.size(), args[0].size());
        int mismatches = 0;
        int finite = 0;
        std::vector<double> element(args.size());
        for (Eigen::Index i = 0; i < out.size(); ++i) {
            for (std::size_t j = 0; j < args.size(); ++j) element[j] = args[j][i];
            // Comparing with == would count two NaN results as different and take 0.0 and -0.0 as
            // equal. Mismatches are counted rather than reported one by one, since a broken
            // function could produce thousands.
            if (!same_bits(out[i], c.scalar(element))) ++mismatches;
            if (std::isfinite(out[i])) ++finite;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(finite, 100);  // the draws reach the computed region, not only NaN
    }
}

// Year arrays above already run in chunks on the pool; here the pool takes even the shortest
// arrays, down to chunks of one element, and every result stays that of the scalar form.
TEST(PsychrometricsArrays, ShortArraysInChunksAgreeBitForBitWithScalarForms) {
    // A scope guard: the setter returns the previous threshold, and the destructor puts it back
    // even when a failed ASSERT leaves the test early. Without that, later tests in the same
    // process would run with the changed setting.
    struct ChunkEverything {
        Eigen::Index previous = psy::detail::set_parallel_min_size(1);
        ~ChunkEverything() { psy::detail::set_parallel_min_size(previous); }
    } chunk_everything;
    std::uint64_t seed = 4242;
    for (const FunctionCase& c : all_functions()) {
        SCOPED_TRACE(c.name);
        const std::vector<ArrayXd> year = random_year(c.kinds, seed++);
        // Length 1 holds just the valid point, 2 adds the zeros, and 7 and 33 also take in NaN,
        // infinity and random draws.
        for (const Eigen::Index n : {1, 2, 7, 33}) {
            std::vector<ArrayXd> args;
            for (const ArrayXd& a : year) args.push_back(a.head(n));
            const ArrayXd out = c.array(args);
            ASSERT_EQ(out.size(), n);
            std::vector<double> element(args.size());
            for (Eigen::Index i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < args.size(); ++j) element[j] = args[j][i];
                EXPECT_TRUE(same_bits(out[i], c.scalar(element))) << n << " " << i;
            }
        }
    }
}

// The dew point's bisection compares logarithms of the saturation pressure where that is safe;
// it ends on the very temperature the search on the pressures themselves gives.
TEST(PsychrometricsReference, DewPointSearchOnLogarithmsMatchesTheSearchOnPressures) {
    // Plain bisection as the yardstick. For a pressure inside the range, the saturation pressure
    // at a stays below pw and that at b at or above it, because equality moves b. The function
    // under test must treat equality the same way to end on the same bits.
    const auto on_pressures = [](double pw) {
        double a = psy::MIN_T_C;
        double b = psy::MAX_T_C;
        for (int k = 0; k < psy::DEW_POINT_ITERATIONS; ++k) {
            const double mid = (a + b) / 2.0;
            (psy::sat_pressure_kPa(mid) < pw ? a : b) = mid;
        }
        return (a + b) / 2.0;
    };
    int mismatches = 0;
    // Steps of 1 % make about 2150 pressures, from just below the saturation pressure at -100 °C
    // to beyond that at 200 °C.
    for (double pw = 1e-6; pw < 2000.0; pw *= 1.01)
        mismatches += !same_bits(psy::dew_point_from_vapour_pressure_kPa(pw), on_pressures(pw));
    // Saturated states, whose vapour pressure is the saturation pressure to the last bit.
    for (double T = -99.5; T < 200.0; T += 0.25) {
        // Here a midpoint can hit the target pressure exactly. A comparison of logarithms that
        // rounds differently from one of pressures would then pick the other half and end on
        // another double.
        const double pws = psy::sat_pressure_kPa(T);
        mismatches += !same_bits(psy::dew_point_from_vapour_pressure_kPa(pws), on_pressures(pws));
    }
    // Beyond the saturation range the search ends at the bracket's ends.
    for (const double pw : {1e-30, 1e9})
        mismatches += !same_bits(psy::dew_point_from_vapour_pressure_kPa(pw), on_pressures(pw));
    EXPECT_EQ(mismatches, 0);
}

// The wet-bulb search judges each step on the saturation pressure against a bound rather than
// on the relative humidity it would form; it ends where the search on relative humidity ends.
TEST(PsychrometricsReference, WetBulbSearchMatchesTheSearchOnRelativeHumidity) {
    const auto on_rh = [](double Tdb, double p, double target_rh, double lower) {
        // The lower end is kept from rising above the dry bulb and from falling below the range of
        // the saturation formula, where each midpoint would give NaN.
        double a = std::max(std::min(lower, Tdb), psy::MIN_T_C);
        double b = std::min(Tdb, psy::MAX_T_C);
        for (int k = 0; k < psy::WET_BULB_ITERATIONS; ++k) {
            const double mid = (a + b) / 2.0;
            const double residual = psy::relative_humidity(Tdb, mid, p) - target_rh;
            // The two explicit branches leave the bracket alone when the residual is NaN; a plain
            // else would silently move the lower end. A residual of exactly zero moves a.
            if (residual > 0.0) {
                b = mid;
            } else if (residual <= 0.0) {
                a = mid;
            }
        }
        return (a + b) / 2.0;
    };
    const auto by_rh = [&](double Tdb, double p, double rh) {
        // Written as a negation so that a NaN on either side also ends here; p <= pressure would
        // be false for NaN and let it through.
        if (!(p > psy::sat_pressure_kPa(Tdb))) return NaN;
        // Dry air has a vapour pressure of zero and therefore no dew point, so the search starts
        // from the bottom of the range instead of from NaN.
        const double lower = rh == 0.0 ? psy::MIN_T_C
                                       : psy::dew_point_from_vapour_pressure_kPa(rh * psy::sat_pressure_kPa(Tdb));
        return on_rh(Tdb, p, rh, lower);
    };
    const auto by_dew_point = [&](double Tdb, double p, double Tdew) {
        // The target dew point becomes a relative humidity. For a saturated state the dew point
        // comes from a search, so the quotient may round to just above 1, which the clamp removes.
        const double rh = std::clamp(psy::sat_pressure_kPa(Tdew) / psy::sat_pressure_kPa(Tdb), 0.0, 1.0);
        return on_rh(Tdb, p, rh, std::min(Tdew, Tdb));
    };
    struct State {
        const char* what;
        double Tdb, p, rh;
    };
    // Each state keeps the saturation pressure at its dry bulb below the total pressure, as by_rh
    // requires. The tightest is 60 °C at 25 kPa, where saturation is close to 20 kPa.
    const State states[] = {
        {"saturated", 20.0, 101.325, 1.0},          {"saturated below 0 °C", -10.0, 101.325, 1.0},
        {"saturated at the triple point", 0.01, 101.325, 1.0},
        {"wet bulb across 0 °C", 2.0, 101.325, 0.3}, {"below 0 °C", -25.0, 101.325, 0.6},
        {"very cold", -80.0, 101.325, 0.5},          {"very dry", 40.0, 101.325, 0.01},
        {"bone dry", 25.0, 101.325, 0.0},            {"dry and cold", -40.0, 101.325, 0.05},
        {"high pressure", 30.0, 200.0, 0.6},         {"low pressure", 20.0, 50.0, 0.5},
        {"very low pressure", 10.0, 5.0, 0.3},       {"hot", 90.0, 101.325, 0.1},
        {"near boiling at low pressure", 60.0, 25.0, 0.4},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.what);
        const double expected = by_rh(s.Tdb, s.p, s.rh);
        ASSERT_TRUE(std::isfinite(expected));
        EXPECT_NEAR(psy::solve_twb(s.Tdb, s.p, "RH", s.rh), expected, 1e-9);
        EXPECT_NEAR(psy::from_Tdb_p_RH(s.Tdb, s.p, s.rh).twb_C, expected, 1e-9);
        const double tdew = psy::dew_point_from_vapour_pressure_kPa(s.rh * psy::sat_pressure_kPa(s.Tdb));
        // The bone-dry state has no dew point, so it is checked through relative humidity alone.
        if (std::isfinite(tdew)) {
            EXPECT_NEAR(psy::solve_twb(s.Tdb, s.p, "Tdew", tdew), by_dew_point(s.Tdb, s.p, tdew), 1e-9);
        }
    }
    // A sweep over the whole range: the same states come out undefined, the rest agree.
    double worst = 0.0;
    int compared = 0;
    // The humidity step, 1/16, is exact in binary, so the innermost loop reaches exactly 1.0 and
    // includes saturation. A step such as 0.1 could overshoot and miss it.
    for (const double p : {30.0, 101.325, 150.0})
        for (double Tdb = -95.0; Tdb <= 195.0; Tdb += 3.7)
            for (double rh = 0.0; rh <= 1.0; rh += 0.0625) {
                const double expected = by_rh(Tdb, p, rh);
                const double got = psy::solve_twb(Tdb, p, "RH", rh);
                ASSERT_EQ(std::isnan(got), std::isnan(expected)) << Tdb << " " << p << " " << rh;
                // NaN has to be dealt with before the maximum: std::max(worst, NaN) returns worst
                // and would hide it. The assertion above has already made sure that both searches
                // agree on which states are undefined.
                if (std::isnan(got)) continue;
                worst = std::max(worst, std::abs(got - expected));
                ++compared;
            }
    EXPECT_LE(worst, 1e-9);
    // Guards against a sweep that passes because nearly every state came out undefined.
    EXPECT_GT(compared, 1000);
}

// ---------------------------------------------------------------------------------------------
// Broadcasting

TEST(PsychrometricsBroadcast, SingleValuesAndLengthOneArraysStretch) {
    const ArrayXd T = arr({-10.0, 0.0, 20.0, 35.0});
    const ArrayXd rh = arr({0.3, 0.6, 0.9, 1.0});
    const ArrayXd one_p = arr({95.0});

    // The pressure array of length one acts like the plain number 95.0 and is used with each of
    // the four temperatures.
    const ArrayXd w = psy::humidity_ratio_from_relative_humidity(T, one_p, rh);
    const ArrayXd w_scalar_rh = psy::humidity_ratio_from_relative_humidity(T, 95.0, 0.6);
    const ArrayXd w_single = psy::humidity_ratio_from_relative_humidity(arr({20.0}), 95.0, 0.6);
    ASSERT_EQ(w.size(), 4);
    ASSERT_EQ(w_scalar_rh.size(), 4);
    // An array of length one still selects the array form, so the result is an array with one
    // element and not a double.
    ASSERT_EQ(w_single.size(), 1);
    for (Eigen::Index i = 0; i < 4; ++i) {
        EXPECT_TRUE(same_bits(w[i], psy::humidity_ratio_from_relative_humidity(T[i], 95.0, rh[i])));
        EXPECT_TRUE(same_bits(w_scalar_rh[i], psy::humidity_ratio_from_relative_humidity(T[i], 95.0, 0.6)));
    }
    EXPECT_TRUE(same_bits(w_single[0], psy::humidity_ratio_from_relative_humidity(20.0, 95.0, 0.6)));

    // The plain numbers stand on both sides of the array here, so the length of the result can't
    // be taken from the first argument alone.
    const tavoline::PsychroRhArrays s = psy::from_Tdb_p_RH(25.0, arr({101.325, 90.0, 80.0}), 0.5);
    ASSERT_EQ(s.twb_C.size(), 3);
    ASSERT_EQ(s.h_kJkg.size(), 3);
    // The vapour pressure is the same in each element, and the humidity ratio grows as the dry-air
    // share of the total pressure shrinks.
    EXPECT_GT(s.W_kgkg[2], s.W_kgkg[0]);  // lower pressure, more water at the same RH

    EXPECT_EQ(psy::sat_pressure_kPa(ArrayXd()).size(), 0);
    // Length one stretches down to zero as well, so an empty array with a single value gives an
    // empty result and no error.
    EXPECT_EQ(psy::dew_point(ArrayXd(), arr({10.0}), P).size(), 0);
}

TEST(PsychrometricsBroadcast, DifferentLengthsAreRefused) {
    const ArrayXd three = arr({20.0, 25.0, 30.0});
    const ArrayXd two = arr({0.4, 0.5});
    EXPECT_THROW(psy::humidity_ratio_from_relative_humidity(three, P, two), tavoline::ValueError);
    EXPECT_THROW(psy::sat_humidity_ratio(three, arr({100.0, 90.0})), tavoline::ValueError);
    EXPECT_THROW(psy::solve_twb(three, P, "RH", two), tavoline::ValueError);
    EXPECT_THROW(psy::from_Tdb_p_RH(three, P, two), tavoline::ValueError);
    EXPECT_THROW(psy::from_Tdb_p_Tdew(three, two, 10.0), tavoline::ValueError);
    // An empty array is not a single value: next to three elements it is a mismatch, unlike the
    // empty case in the test above.
    EXPECT_THROW(psy::dew_point(three, ArrayXd(), P), tavoline::ValueError);
    try {
        psy::enthalpy(three, two, P);
        ADD_FAILURE() << "no exception";
    } catch (const tavoline::ValueError& e) {
        // The message must name both lengths, 3 and 2, so that a caller can tell which arrays do
        // not fit together.
        EXPECT_TRUE(e.message().contains(QStringLiteral("3"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("2"))) << e.what();
    }
}

}  // namespace
