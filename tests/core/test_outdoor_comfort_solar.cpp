/*
 * Checks the chain from sun position to mean radiant temperature against reference numbers and at
 * the edges of its input. Solar angles computed from date, hour and place feed the projected area
 * factor, and that factor sets how much the sun adds to the radiant temperature of an unshaded
 * person. Impossible input gives NaN angles, which the factor turns into 0, while unusable weather
 * records give NaN temperatures. Arrays of length one are stretched over the records, and other
 * length mismatches throw. The tests share no state, only small wrappers that fill in a fixed
 * place or reduce a call to one record.
 */
#include "core/outdoor_mrt.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace oc = tavoline::outdoor_comfort;
using Eigen::ArrayXd;
using tavoline::IntColumn;
using tavoline::test::arr;
using tavoline::test::ints;
using tavoline::NaN;

namespace {

// Degrees, with north and east positive; used with a time zone of UTC+8.
constexpr double BEIJING_LAT = 39.93, BEIJING_LON = 116.28;

oc::SolarAngles beijing(const IntColumn& months, const IntColumn& days, const ArrayXd& hours) {
    return oc::solar_position(months, days, hours, BEIJING_LAT, BEIJING_LON, 8.0);
}

// The default body azimuth of -1 selects the averaged occupant, who faces no particular direction.
double factor1(double altitude, double azimuth, const char16_t* posture = u"standing", double body = -1.0) {
    return oc::solar_projected_area_factor(arr({altitude}), arr({azimuth}), posture, body)[0];
}

// ---------------------------------------------------------------------------------------------

TEST(SolarPosition, ReproducesReferenceSites) {
    struct Case {
        double lat, lon;
        std::int64_t month, day;
        double hour, altitude, azimuth;
    };
    // Hour 13 stands for the middle of the hour, 12:30. At 116.28° E, 3.72° west of the zone's
    // meridian, the June sun crosses south near 12:17, so 12:30 gives an azimuth near 191; 13:00
    // would give more than 210.
    const Case cases[] = {
        {39.93, 116.28, 6, 21, 13, 73.267, 191.044},
        {31.17, 121.43, 12, 21, 13, 34.661, 190.577},
    };
    for (const Case& c : cases) {
        const oc::SolarAngles a = oc::solar_position(ints({c.month}), ints({c.day}), arr({c.hour}), c.lat, c.lon, 8.0);
        EXPECT_NEAR(a.altitude[0], c.altitude, 5e-3) << c.lat;
        EXPECT_NEAR(a.azimuth[0], c.azimuth, 5e-3) << c.lat;
    }
    const oc::SolarAngles night = beijing(ints({1}), ints({1}), arr({1}));
    EXPECT_NEAR(night.altitude[0], -72.960, 5e-3);
    // Exactly zero, not merely small: a sun below the horizon is cut off rather than looked up.
    EXPECT_EQ(factor1(night.altitude[0], night.azimuth[0]), 0.0);
}

TEST(SolarPosition, ScalarsBroadcastOverRecords) {
    // One month and one day serve three hours. Hour 24 is a valid last hour of the day, not an
    // overflow.
    const oc::SolarAngles year = beijing(ints({6}), ints({21}), arr({1, 13, 24}));
    ASSERT_EQ(year.altitude.size(), 3);
    EXPECT_NEAR(year.altitude[1], 73.267, 5e-3);
    EXPECT_LT(year.altitude[2], 0.0);
}

// A 29 February among the records makes every record of the call fall in a leap year; a
// period without it is a common year even when taken from a leap-year file.
TEST(SolarPosition, LeapYearFollowsTheRecordsPassed) {
    const double common = beijing(ints({3}), ints({1}), arr({13})).altitude[0];
    // Exact equality: an extra January record must not change the result for 1 March, as only a 29
    // February switches the year.
    EXPECT_EQ(beijing(ints({1, 3}), ints({1, 1}), arr({13})).altitude[1], common);
    const oc::SolarAngles leap = beijing(ints({2, 3}), ints({29, 1}), arr({13}));
    EXPECT_TRUE(std::isfinite(leap.altitude[0]));
    EXPECT_NE(leap.altitude[1], common);
    // Day 60 of a common year is 1 March; of a leap year, 29 February: a day's step of the
    // declination (about 0.4° in March) separates 1 March of the two years.
    EXPECT_LT(std::abs(leap.altitude[0] - common), 0.1);
    EXPECT_GT(std::abs(leap.altitude[1] - common), 0.3);
}

TEST(SolarPosition, ImpossibleRecordsAndLocationsGiveNaN) {
    // Each record has one fault: month 0, month 13, 31 April, 30 February, day 0, and an hour that
    // is NaN.
    const oc::SolarAngles a =
        beijing(ints({0, 13, 4, 2, 6, 6}), ints({1, 1, 31, 30, 0, 21}), arr({12, 12, 12, 12, 12, NaN}));
    EXPECT_TRUE(a.altitude.isNaN().all());
    EXPECT_TRUE(a.azimuth.isNaN().all());

    // The first entry names std::tuple so that the element type of the list can be deduced; the
    // braced entries after it convert to that type.
    for (const auto& [lat, lon, tz] : {std::tuple{NaN, 116.0, 8.0}, {39.9, NaN, 8.0}, {39.9, 116.0, NaN}}) {
        const oc::SolarAngles b = oc::solar_position(ints({6, 12}), ints({21, 21}), arr({13, 13}), lat, lon, tz);
        EXPECT_TRUE(b.altitude.isNaN().all() && b.azimuth.isNaN().all());
        // NaN ends here: an unknown sun position counts as no direct sun instead of spreading into
        // later results.
        EXPECT_TRUE((oc::solar_projected_area_factor(b.altitude, b.azimuth) == 0.0).all());
    }
}

TEST(SolarPosition, RefusesArraysOfDifferentLengths) {
    // The single hour is stretched and so is not in conflict; the message names the two inputs
    // that are.
    const QString message = tavoline::test::message_of<tavoline::ValueError>(
        [] { beijing(ints({6, 6}), ints({21, 21, 21}), arr({13})); });
    EXPECT_EQ(message, QStringLiteral("逐时输入数组长度不一致：month 有 2 个值，day 有 3 个值"));
}

// ---------------------------------------------------------------------------------------------

TEST(ProjectedAreaFactor, InterpolatesTheFacingTables) {
    struct Case {
        const char16_t* posture;
        double body, sun_azimuth, altitude, expected;
    };
    // Only the angle between sun and body matters, folded to 0 to 180. For body 350 and sun 10 it
    // is 20, a third of the way from the 15 row to the 30 row, so 0.31 loses a third of the 0.01
    // between them. Posture names match in any letter case.
    const Case cases[] = {
        {u"standing", 180, 180, 30, 0.314},  // sun straight ahead
        {u"standing", 0, 180, 30, 0.308},    // sun straight behind: the last azimuth row
        {u"standing", 0, 7.5, 7.5, 0.346},   // centre of the first cell
        {u"standing", 350, 10, 30, 0.31 - 0.01 / 3},  // relative azimuth 20 across north
        {u"standing", 0, 90, 90, 0.082},     // the top altitude node
        {u"standing", 0, 90, 95, 0.082},     // clipped to the zenith
        {u"Sitting", 0, 0, 45, 0.303},
        {u"SITTING", 0, 180, 15, 0.24},
        {u"lying", 0, 0, 45, 0.258},  // any other posture stands
    };
    for (const Case& c : cases)
        EXPECT_NEAR(factor1(c.altitude, c.sun_azimuth, c.posture, c.body), c.expected, 1e-12)
            << c.body << " " << c.sun_azimuth << " " << c.altitude;
}

TEST(ProjectedAreaFactor, AveragedOccupantUsesTheTrapezoidColumnMeans) {
    // Entry j is the mean over azimuth at altitude 15 * j, with the first and last azimuth rows
    // weighted half.
    const double standing[] = {0.298958, 0.298958, 0.268333, 0.219417, 0.173875, 0.122, 0.082};
    const double sitting[] = {0.269083, 0.2835, 0.246375, 0.235958, 0.216417, 0.1915, 0.177};
    // Starts at 1 because altitude 0 itself gives a factor of 0; the first column is reached from
    // just above the horizon below.
    for (int j = 1; j < 7; ++j) {
        EXPECT_NEAR(factor1(15.0 * j, 123.0, u"standing"), standing[j], 5e-7) << j;
        EXPECT_NEAR(factor1(15.0 * j, 123.0, u"sitting"), sitting[j], 5e-7) << j;
    }
    // Halfway between the 45 and 60 columns: (0.219417 + 0.173875) / 2 = 0.196646.
    EXPECT_NEAR(factor1(52.5, 200.0), 0.196646, 5e-7);
    // Just above the horizon the profile is the first column's mean.
    EXPECT_NEAR(factor1(1e-9, 0.0), standing[0], 5e-7);
}

// A facing direction that is not a number cannot be placed against the sun; it counts as the
// averaged occupant rather than poisoning the factor.
TEST(ProjectedAreaFactor, NonFiniteBodyAzimuthIsTheAveragedOccupant) {
    const double averaged = factor1(52.5, 200.0);
    for (const double body : {NaN, tavoline::test::kInf, -tavoline::test::kInf, -1.0})
        EXPECT_EQ(factor1(52.5, 200.0, u"standing", body), averaged) << body;
}

TEST(ProjectedAreaFactor, NoSunGivesZero) {
    // A NaN sun azimuth gives 0 even for the averaged occupant, whose factor does not otherwise
    // depend on it. The last record is an ordinary one, to show that its neighbours do not affect
    // it.
    const ArrayXd f =
        oc::solar_projected_area_factor(arr({0.0, -10.0, NaN, 30.0, 30.0}), arr({180, 180, 180, NaN, 180}));
    EXPECT_TRUE(tavoline::test::same_values(f, {0, 0, 0, 0, 0.268333}, 2e-6));
}

// ---------------------------------------------------------------------------------------------

TEST(OpenFieldMrt, ReproducesNightAndDayReferences) {
    // The first record has no short-wave, so shade and sun agree. Its 13.788 °C is the mean of 350
    // W/m² from the sky and the 418.8 W/m² a black surface at 20 °C emits, 384.4 W/m², turned back
    // into a temperature.
    const oc::MrtScenarios m =
        oc::epw_mrt_scenarios(arr({20, 30}), arr({350, 400}), arr({0, 800}), arr({0, 700}), arr({0, 150}));
    EXPECT_NEAR(m.shade[0], 13.788, 5e-4);
    EXPECT_NEAR(m.sun[0], 13.788, 5e-4);
    EXPECT_NEAR(m.shade[1], 40.861, 5e-4);
    EXPECT_NEAR(m.sun[1], 57.478, 5e-4);
}

TEST(OpenFieldMrt, UnusableRecordsGiveNaNForBoth) {
    // IR 0 and 1600 are impossible, 1500 is not; negative short-wave is impossible; NaN is missing.
    const oc::MrtScenarios m = oc::epw_mrt_scenarios(arr({30, 30, 30, 30, 30, NaN, 30}),
                                                     arr({0, 1600, 1500, 400, 400, 400, NaN}),
                                                     arr({800, 800, 800, 800, -1, 800, 800}),
                                                     arr({700, 700, 700, 700, 700, 700, 700}),
                                                     arr({150, 150, 150, -0.1, 150, 150, 150}));
    const std::vector<bool> finite = {false, false, true, false, false, false, false};
    // One unusable input voids both scenarios, even a short-wave value, yet leaves the good third
    // record alone.
    for (std::size_t i = 0; i < finite.size(); ++i) {
        EXPECT_EQ(std::isfinite(m.shade[Eigen::Index(i)]), finite[i]) << i;
        EXPECT_EQ(std::isfinite(m.sun[Eigen::Index(i)]), finite[i]) << i;
    }
}

TEST(OpenFieldMrt, ParametersAreClippedIntoTheirRanges) {
    const auto day = [](const oc::MrtParameters& p) {
        return oc::epw_mrt_scenarios(arr({30}), arr({400}), arr({800}), arr({700}), arr({150}), p);
    };
    const auto same = [&](const oc::MrtParameters& given, const oc::MrtParameters& used) {
        const oc::MrtScenarios a = day(given), b = day(used);
        EXPECT_EQ(a.shade[0], b.shade[0]);
        EXPECT_EQ(a.sun[0], b.sun[0]);
        // Without this, a parameter that was ignored altogether would pass the two equalities
        // above.
        EXPECT_NE(day({}).sun[0], a.sun[0]);  // the parameter does act
    };
    same({.sky_view_factor = 1.0}, {.sky_view_factor = 0.95});
    same({.projected_area_factor = 0.9}, {.projected_area_factor = 0.7});
    same({.emissivity = 0.5}, {.emissivity = 0.7});
    same({.shortwave_absorptivity = 2.0}, {.shortwave_absorptivity = 1.0});
    // Full transmittance puts the shade into the sun.
    const oc::MrtScenarios open = day({.shade_transmittance = 3.0});
    EXPECT_EQ(open.shade[0], open.sun[0]);
}

TEST(OpenFieldMrt, PerRecordProjectedAreaFactor) {
    const ArrayXd ones = ArrayXd::Constant(3, 1.0);
    // The sixth argument is an array here, one factor per record, instead of the parameter struct.
    // A factor of 0 removes the direct beam, the only difference between sun and shade; 0.25
    // reproduces the default result; 0.9 is clipped to 0.7 as the single parameter is.
    const oc::MrtScenarios m = oc::epw_mrt_scenarios(30 * ones, 400 * ones, 800 * ones, 700 * ones, 150 * ones,
                                                     arr({0.0, 0.25, 0.9}));
    EXPECT_EQ(m.sun[0], m.shade[0]);
    EXPECT_NEAR(m.sun[1], 57.478, 5e-4);
    EXPECT_EQ(m.sun[2], oc::epw_mrt_scenarios(arr({30}), arr({400}), arr({800}), arr({700}), arr({150}),
                                              {.projected_area_factor = 0.7})
                            .sun[0]);
    // Two diffuse values against three records cannot be stretched, whereas the single factor
    // could be.
    EXPECT_THROW(oc::epw_mrt_scenarios(30 * ones, 400 * ones, 800 * ones, 700 * ones, arr({150, 150}), arr({0.25})),
                 tavoline::ValueError);
}

}  // namespace
