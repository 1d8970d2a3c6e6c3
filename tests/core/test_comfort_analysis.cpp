/*
 * Checks the thermal comfort calculations: PMV and PPD, indoor scenarios mapped onto a calendar,
 * runs of selected hours, and the comfort and strategy zones used to screen a climate. Small
 * helpers supply single-value calls, a common year of 8760 hourly rows and a check of exact error
 * messages. Many expectations come from the library itself: a batch must equal its elements
 * computed alone, and scenario results must equal a direct PMV call. Columns passed together must
 * have equal lengths, and a mismatch raises a ValueError that names the column. Apart from the
 * test that reads a real weather file, the inputs are built in place.
 */
#include "core/comfort_analysis.h"

#include "core/epw_fields.h"
#include "core/epw_io.h"
#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/psychrometrics.h"
#include "support/arrays.h"
#include "support/moist_air.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace ca = tavoline::comfort_analysis;
namespace psy = tavoline::psychrometrics;
using Eigen::ArrayXd;
using tavoline::BoolMask;
using tavoline::DateRange;
using tavoline::IndoorScenario;
using tavoline::IntColumn;

namespace {

using tavoline::test::P;
using tavoline::NaN;
using tavoline::test::arr;
using tavoline::test::kInf;
using tavoline::test::bools;
using tavoline::test::ints;

// Turns a mask into a std::vector<bool>, which gtest can compare as a whole; comparing two Eigen
// arrays with == gives one result per element instead.
std::vector<bool> vec(const BoolMask& mask) { return {mask.begin(), mask.end()}; }

// Computes one PMV through arrays of one element. The order of arguments follows the table of
// worked examples, with the air speed before the humidity, and differs from pmv_fanger, so values
// must not be copied between the two calls by position.
double pmv1(double ta, double tr, double va, double rh, double met, double clo) {
    return ca::pmv_fanger(arr({ta}), arr({rh}), P, met, clo, va, tr)[0];
}

double ppd1(double pmv) { return ca::ppd_from_pmv(arr({pmv}))[0]; }

// Requires a ValueError with exactly this message. If nothing is thrown, ADD_FAILURE records it
// and the test goes on; an exception of another type is not caught here and fails the test in
// gtest.
template <class F>
void expect_value_error(F&& f, const QString& message) {
    try {
        f();
        ADD_FAILURE() << "expected ValueError: " << message.toStdString();
    } catch (const tavoline::ValueError& e) {
        EXPECT_EQ(e.message(), message);
    }
}

// A common year of hourly rows: month, day and EPW hour 1..24.
struct Calendar {
    // Three parallel columns: the same index in each describes the same hour.
    IntColumn months, days, hours;
};

Calendar common_year() {
    static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    Calendar c{IntColumn(8760), IntColumn(8760), IntColumn(8760)};
    Eigen::Index i = 0;
    // The hour is the innermost loop, so rows follow time order: row 0 is 1 January, hour 1, and
    // row 24 is 2 January, hour 1. The 365 days fill the 8760 rows exactly.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= month_days[m - 1]; ++d)
            for (int h = 1; h <= 24; ++h, ++i) {
                c.months[i] = m;
                c.days[i] = d;
                c.hours[i] = h;
            }
    return c;
}

// Fills in the key, a name made of 情景 and the key, and the months. Other fields keep their
// defaults, so a test shows just the values it cares about.
IndoorScenario scenario(const char* key, std::vector<int> months) {
    IndoorScenario s;
    s.key = QString::fromLatin1(key);
    s.name = QStringLiteral("情景") + s.key;
    s.months = std::move(months);
    return s;
}

// ---------------------------------------------------------------------------------------------
// PMV and PPD

// The worked examples of ISO 7730 Annex D (Table D.1), rounded as published: PMV to 0.01 and PPD
// to whole percent; each computed row must round to the table's value. Runs 3, 7 and 10 are not
// included: the values on record here for them (0.44, 0.50, -0.16) disagree with what the
// standard's own program computes from their inputs (0.43, 0.36, -0.17), so they are unconfirmed.
TEST(ComfortAnalysisPmv, ReproducesIso7730AnnexD) {
    struct Row {
        double ta, tr, va, rh, met, clo;
        double pmv;
        double ppd;
    };
    const Row table[] = {
        {22.0, 22.0, 0.10, 60, 1.2, 0.5, -0.75, 17}, {27.0, 27.0, 0.10, 60, 1.2, 0.5, 0.77, 17},
        {23.5, 25.5, 0.10, 60, 1.2, 0.5, -0.01, 5},  {23.5, 25.5, 0.30, 60, 1.2, 0.5, -0.55, 11},
        {19.0, 19.0, 0.10, 40, 1.2, 1.0, -0.60, 13}, {23.5, 23.5, 0.30, 40, 1.2, 1.0, 0.12, 5},
        {23.0, 21.0, 0.10, 40, 1.2, 1.0, 0.05, 5},   {22.0, 22.0, 0.10, 60, 1.6, 0.5, 0.05, 5},
        {27.0, 27.0, 0.10, 60, 1.6, 0.5, 1.17, 34},  {27.0, 27.0, 0.30, 60, 1.6, 0.5, 0.95, 24},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << r.ta << "/" << r.tr << " °C, " << r.va << " m/s, " << r.rh << " %, " << r.met
                                        << " met, " << r.clo << " clo");
        const double pmv = pmv1(r.ta, r.tr, r.va, r.rh, r.met, r.clo);
        // Half a unit of the last printed digit: 0.005 for a PMV given to 0.01, and 0.5 for a PPD
        // given in whole percent.
        EXPECT_NEAR(pmv, r.pmv, 0.005);
        EXPECT_NEAR(ppd1(pmv), r.ppd, 0.5);
    }
    // The first example to one more decimal of PPD.
    EXPECT_NEAR(ppd1(pmv1(22.0, 22.0, 0.1, 60, 1.2, 0.5)), 16.9, 0.05);

    // Batched with every other row of the table, each row keeps its value.
    ArrayXd ta(std::size(table)), tr(std::size(table)), rh(std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        ta[Eigen::Index(i)] = table[i].ta;
        tr[Eigen::Index(i)] = table[i].tr;
        rh[Eigen::Index(i)] = table[i].rh;
    }
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const Row& r = table[i];
        // Metabolic rate, clothing and air speed are single values for a call, so the whole batch
        // is computed with those of row i and only element i is compared. EXPECT_EQ asks for the
        // same bits, not for a near value.
        EXPECT_EQ(ca::pmv_fanger(ta, rh, P, r.met, r.clo, r.va, tr)[Eigen::Index(i)], pmv1(r.ta, r.tr, r.va, r.rh, r.met, r.clo))
            << i;
    }
}

// Each element stops on its own step, so an hour has one PMV whether it is computed alone (the
// independent point, a scenario) or with a whole year: an element that converges quickly is
// not iterated on while a slow one in the same call still moves.
TEST(ComfortAnalysisPmv, AnElementHasTheSameValueAloneAndInABatch) {
    // Still, dry, heavily clothed hot air converges slowly; a light breeze on a mild day fast.
    const ArrayXd ta = arr({35.0, 22.0, 27.0, 18.0}), tr = arr({30.0, 22.0, 32.0, 18.0}),
                  rh = arr({0.0, 60.0, 55.0, 40.0}), va = arr({0.0, 0.3, 0.1, 2.0});
    // Metabolic rate and clothing are shared by the four elements; temperatures, humidity and air
    // speed differ, so they need different numbers of steps.
    const ArrayXd together = ca::pmv_fanger(ta, rh, P, 0.9, 2.5, va, tr);
    for (Eigen::Index i = 0; i < ta.size(); ++i)
        EXPECT_EQ(together[i], ca::pmv_fanger(arr({ta[i]}), arr({rh[i]}), P, 0.9, 2.5, va[i], tr[i])[0]) << i;
    // A scalar air speed is every element's.
    const ArrayXd breeze = ca::pmv_fanger(ta, rh, P, 0.9, 2.5, 0.3, tr);
    // Element 1 already had a speed of 0.3 in the first batch, so it is the one whose value must
    // not change when 0.3 is given as a scalar.
    EXPECT_EQ(breeze[1], together[1]);
}

// Temperatures that repeat, as a weather file's do, among more distinct ones than a call keeps
// earlier results for: every element still has its value alone.
TEST(ComfortAnalysisPmv, RepeatedAndManyDistinctTemperaturesKeepTheirValues) {
    constexpr Eigen::Index n = 1536;
    ArrayXd ta(n), rh(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        // Odd rows take 768 different temperatures from about -10 to 10, and even rows cycle
        // through seven values from 20.0 to 20.6. Reuse of earlier results therefore meets both
        // frequent hits and many values that never return.
        ta[i] = i % 2 ? -10.0 + 0.013 * double(i) : 20.0 + double(i % 7) / 10.0;
        // The humidity repeats every 50 rows, out of step with the temperatures, so equal
        // temperatures meet different humidities. A result remembered for a temperature alone
        // would give wrong values here.
        rh[i] = 30.0 + double(i % 50);
    }
    const ArrayXd batch = ca::pmv_fanger(ta, rh, P, 1.1, 0.5, 0.2);
    // Stops at the first difference, which keeps one fault from printing up to 1536 messages.
    for (Eigen::Index i = 0; i < n && !HasFailure(); ++i)
        EXPECT_EQ(batch[i], ca::pmv_fanger(arr({ta[i]}), arr({rh[i]}), P, 1.1, 0.5, 0.2)[0]) << i;
}

// With one stopping test for the whole year, most hours came out a little apart from their value
// alone, by up to 0.0017 (29 April 01:00 at 1.1 met, 0.5 clo) and 0.0026 (18 April 11:00 at
// 1.2 met, 1.0 clo).
TEST(ComfortAnalysisPmvRealYear, AYearsHoursHaveTheirValuesAlone) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.epw");
    const tavoline::EPWData data = tavoline::epw_io::parse(path);
    namespace epw_io = tavoline::epw_io;
    const ArrayXd tdb = epw_io::clean_values(u"drybulb", data.get(u"drybulb"));
    const ArrayXd rh = epw_io::clean_values(u"rh", data.get(u"rh"));
    const ArrayXd tr = tdb + 5.0;
    // The speeds reach 17 m/s, far above the 2 m/s at which pmv_fanger clips, so this also covers
    // hours whose speed is clipped inside the call.
    const ArrayXd speed = epw_io::clean_values(u"wind_speed", data.get(u"wind_speed")).max(0.5).min(17.0);
    // The third number is the row of the hour named above. 29 April follows 118 full days, and 118
    // * 24 = 2832 is its first hour; 18 April follows 107 days, and 107 * 24 + 10 = 2578 is its
    // hour 11.
    for (const auto& [met, clo, worst_hour] : {std::tuple{1.1, 0.5, 2832}, std::tuple{1.2, 1.0, 2578}}) {
        // The whole year in one call; the hours checked below are then computed again one at a
        // time. The sample's step of 5 shares no factor with 24, so it passes through all hours of
        // the day. A NaN would fail as well, since it is not equal to itself.
        const ArrayXd year = ca::pmv_fanger(tdb, rh, P, met, clo, speed, tr);
        const Eigen::Index h = worst_hour;
        EXPECT_EQ(year[h], ca::pmv_fanger(arr({tdb[h]}), arr({rh[h]}), P, met, clo, speed[h], tr[h])[0]);
        // Every fifth hour, a sample through all seasons; equal, so equal to any printed decimal.
        for (Eigen::Index i = 0; i < year.size() && !HasFailure(); i += 5)
            EXPECT_EQ(year[i], ca::pmv_fanger(arr({tdb[i]}), arr({rh[i]}), P, met, clo, speed[i], tr[i])[0])
                << "hour " << i << ", " << met << " met";
    }
}

TEST(ComfortAnalysisPmv, ReferenceValues) {
    EXPECT_NEAR(pmv1(22.0, 22.0, 0.1, 50.0, 1.2, 0.5), -0.811, 0.001);
    EXPECT_NEAR(pmv1(25.0, 25.0, 0.1, 50.0, 1.1, 0.7), 0.236, 0.001);
    EXPECT_NEAR(pmv1(24.0, 24.0, 0.1, 50.0, 1.1, 0.7), -0.053, 0.001);  // the default scenario
    // Heavy clothing in hot still air converges too.
    const double hot = pmv1(35.0, 30.0, 0.0, 0.0, 0.7, 3.0);
    EXPECT_NEAR(hot, 1.53, 0.01);

    // With PMV 0 the exponential is 1, so PPD is 100 - 95 = 5 exactly: some people are
    // dissatisfied even at neutral.
    EXPECT_EQ(ppd1(0.0), 5.0);
    EXPECT_NEAR(ppd1(0.5), 10.225, 1e-3);
    // The formula uses even powers of PMV, so cold and warm discomfort of the same size give the
    // same PPD.
    EXPECT_NEAR(ppd1(-0.5), 10.225, 1e-3);
    EXPECT_NEAR(ppd1(1.0), 26.12, 1e-2);
    EXPECT_TRUE(std::isnan(ppd1(NaN)));
}

// Far from neutral PPD is 100 to the last bit; nearer, it keeps the formula's value however close
// to 100 that is. A NaN stays NaN wherever it stands in an array long enough to be computed in
// vector registers, and leaves the other elements as they are.
TEST(ComfortAnalysisPmv, PpdFarFromNeutralAndNaNInLongArrays) {
    // At a PMV of 6 the exponent is about -51.3, and 95 * exp(-51.3) is near 5e-21. That is far
    // below the spacing of doubles at 100, so the subtraction leaves 100 itself. The infinite
    // inputs must give 100 too, not NaN.
    const ArrayXd far = ca::ppd_from_pmv(arr({-1e3, -12.0, -6.0, 6.0, 12.0, 1e3, -kInf, kInf}));
    for (Eigen::Index i = 0; i < far.size(); ++i) EXPECT_EQ(far[i], 100.0) << i;
    // At 5 the exponent is about -26.4 and the result is short of 100 by roughly 3e-10. The
    // tolerance of 1e-12 is much smaller, so code that switched to a flat 100 this early would
    // fail.
    for (const double pmv : {-5.0, -4.0, 3.0, 5.0}) {
        const double exact = 100.0 - 95.0 * std::exp(-0.03353 * std::pow(pmv, 4) - 0.2179 * pmv * pmv);
        EXPECT_LT(exact, 100.0);
        EXPECT_NEAR(ppd1(pmv), exact, 1e-12) << pmv;
    }

    // Nine elements fill groups of two, four or eight and leave one over, so both the vector part
    // and the remainder are exercised as the gap moves through all positions.
    const ArrayXd pmv = ArrayXd::LinSpaced(9, -2.0, 2.0);
    const ArrayXd ppd = ca::ppd_from_pmv(pmv);
    for (Eigen::Index gap = 0; gap < pmv.size(); ++gap) {
        ArrayXd with_gap = pmv;
        with_gap[gap] = NaN;
        // The elements around the gap must keep the very same bits as in the array without one.
        const ArrayXd result = ca::ppd_from_pmv(with_gap);
        for (Eigen::Index i = 0; i < pmv.size(); ++i) {
            if (i == gap)
                EXPECT_TRUE(std::isnan(result[i])) << gap;
            else
                EXPECT_EQ(result[i], ppd[i]) << gap << ", " << i;
        }
    }
}

TEST(ComfortAnalysisPmv, InputsAreClippedAndBadRowsAreNaN) {
    // Values outside the accepted ranges give the result of the nearest bound: clothing from 0.05,
    // air speed up to 2.0, metabolic rate from 0.7 to 4.0.
    EXPECT_EQ(pmv1(22.0, 22.0, 0.1, 50.0, 1.2, 0.0), pmv1(22.0, 22.0, 0.1, 50.0, 1.2, 0.05));
    EXPECT_EQ(pmv1(22.0, 22.0, 3.0, 50.0, 1.2, 0.5), pmv1(22.0, 22.0, 2.0, 50.0, 1.2, 0.5));
    EXPECT_EQ(pmv1(22.0, 22.0, 0.1, 50.0, 5.0, 0.5), pmv1(22.0, 22.0, 0.1, 50.0, 4.0, 0.5));
    EXPECT_EQ(pmv1(22.0, 22.0, 0.1, 50.0, 0.5, 0.5), pmv1(22.0, 22.0, 0.1, 50.0, 0.7, 0.5));

    // Humidity is not clipped like the parameters above: 120 and -1 percent give NaN. The other
    // rows hold a NaN in the humidity, in the air temperature and in the radiant temperature, one
    // at a time.
    const ArrayXd pmv = ca::pmv_fanger(arr({22.0, 22.0, 22.0, NaN, 22.0}), arr({120.0, -1.0, NaN, 50.0, 50.0}), P, 1.2,
                                       0.5, 0.1, arr({22.0, 22.0, 22.0, 22.0, NaN}));
    for (Eigen::Index i = 0; i < pmv.size(); ++i) EXPECT_TRUE(std::isnan(pmv[i])) << i;

    // The pressure is accepted and has no effect.
    EXPECT_EQ(ca::pmv_fanger(arr({22.0}), arr({50.0}), 60.0)[0], ca::pmv_fanger(arr({22.0}), arr({50.0}))[0]);
    // Empty columns give an empty result and no error.
    EXPECT_EQ(ca::pmv_fanger(arr({}), arr({})).size(), 0);
}

TEST(ComfortAnalysisPmv, RadiantTemperatureAndAirSpeedBroadcast) {
    const ArrayXd ta = arr({18.0, 22.0, 26.0});
    const ArrayXd rh = arr({40.0, 50.0, 60.0});
    // The radiant temperature may be one value for all elements or a column; the two forms must
    // agree to the last bit.
    const ArrayXd scalar = ca::pmv_fanger(ta, rh, P, 1.1, 0.7, 0.1, 24.0);
    const ArrayXd array = ca::pmv_fanger(ta, rh, P, 1.1, 0.7, 0.1, arr({24.0, 24.0, 24.0}));
    EXPECT_TRUE((scalar == array).all());
    // Without a radiant temperature the air temperature stands in for it, element by element.
    EXPECT_TRUE((ca::pmv_fanger(ta, rh, P, 1.1, 0.7, 0.1) == ca::pmv_fanger(ta, rh, P, 1.1, 0.7, 0.1, ta)).all());
    EXPECT_TRUE((ca::pmv_fanger(ta, rh, P, 1.1, 0.7, arr({0.1, 0.1, 0.1}), 24.0) == scalar).all());
    // Each element's air speed is clipped like a scalar one.
    const ArrayXd speeds = ca::pmv_fanger(ta, rh, P, 1.1, 0.7, arr({-1.0, 0.4, 9.0}), 24.0);
    // An air speed of -1.0 counts as 0.0 and one of 9.0 as 2.0, each compared with a separate call
    // at the bound.
    EXPECT_EQ(speeds[0], ca::pmv_fanger(arr({18.0}), arr({40.0}), P, 1.1, 0.7, 0.0, 24.0)[0]);
    EXPECT_EQ(speeds[2], ca::pmv_fanger(arr({26.0}), arr({60.0}), P, 1.1, 0.7, 2.0, 24.0)[0]);
}

// Rows that cannot be evaluated hold up no other row: the others get exactly the values they get
// on their own.
TEST(ComfortAnalysisPmv, RowsWithoutNumbersDoNotHoldUpTheIteration) {
    const ArrayXd alone = ca::pmv_fanger(arr({21.0, 27.0}), arr({45.0, 55.0}), P, 1.2, 0.6, 0.15);
    // The rows with NaN stand between and after the good ones, so a good row changes its position
    // in the batch but must keep its value from the call without them.
    const ArrayXd mixed = ca::pmv_fanger(arr({21.0, NaN, 27.0, NaN}), arr({45.0, 50.0, 55.0, NaN}), P, 1.2, 0.6, 0.15);
    EXPECT_EQ(mixed[0], alone[0]);
    EXPECT_EQ(mixed[2], alone[1]);
    EXPECT_TRUE(std::isnan(mixed[1]) && std::isnan(mixed[3]));
    // A radiant temperature beyond every number gives no PMV either.
    const ArrayXd radiant =
        ca::pmv_fanger(arr({21.0, 22.0, 27.0, 22.0}), arr({45.0, 50.0, 55.0, 50.0}), P, 1.2, 0.6, 0.15,
                       arr({21.0, kInf, 27.0, -kInf}));
    // An infinite radiant temperature ends as NaN in its own row, and the rows beside it are
    // unchanged.
    EXPECT_EQ(radiant[0], alone[0]);
    EXPECT_EQ(radiant[2], alone[1]);
    EXPECT_TRUE(std::isnan(radiant[1]) && std::isnan(radiant[3]));
}

TEST(ComfortAnalysisPmv, ArraysOfDifferentLengthsAreRefused) {
    // The humidity has to be a column as long as the temperatures. Radiant temperature and air
    // speed may also be scalars, but as columns they follow the same rule, and the message names
    // the one that does not fit.
    expect_value_error(
        [] {
            (void)ca::pmv_fanger(arr({22.0, 23.0}), arr({50.0}));
        },
        QStringLiteral("tdb and rh_pct must have the same shape"));
    expect_value_error(
        [] {
            (void)ca::pmv_fanger(arr({22.0, 23.0}), arr({50.0, 50.0}), P, 1.1, 0.5, 0.1, arr({22.0, 23.0, 24.0}));
        },
        QStringLiteral("tr must have the same shape as tdb"));
    expect_value_error(
        [] {
            (void)ca::pmv_fanger(arr({22.0, 23.0}), arr({50.0, 50.0}), P, 1.1, 0.5, arr({0.1, 0.2, 0.3}));
        },
        QStringLiteral("air_speed must have the same shape as tdb"));
}

// ---------------------------------------------------------------------------------------------
// Parameters, scenarios and applicability

TEST(ComfortAnalysisScenario, NormalizedClipsIntoRanges) {
    // The fields are met, clo, air speed, radiant offset and comfort limit. The five values are
    // all out of range and move to the nearest bound: 9.0 to 4.0, 0.0 to 0.05, -1.0 to 0.0, 20.0
    // to 15.0 and 0.1 to 0.3.
    const tavoline::ComfortParameters p = tavoline::ComfortParameters{9.0, 0.0, -1.0, 20.0, 0.1}.normalized();
    EXPECT_EQ(p, (tavoline::ComfortParameters{4.0, 0.05, 0.0, 15.0, 0.3}));
    const nlohmann::ordered_json dict = tavoline::ComfortParameters{0.5, 0.5, 0.1, -20.0, 2.0}.to_dict();
    // to_dict writes the clipped values, not the ones given: 0.5 met appears as 0.7 and -20.0 as
    // -15.0. Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(dict.dump(), R"({"met":0.7,"clo":0.5,"air_speed":0.1,"mrt_offset":-15.0,"comfort_limit":1.0})");

    // Months outside 1 to 12 are dropped, repeats are removed and the rest is sorted, which leaves
    // {1, 3, 12}.
    IndoorScenario s = scenario("a", {13, 3, 0, 3, 1, -2, 12});
    s.tdb = 45.0;
    s.rh = -5.0;
    s.tr = -20.0;
    s.air_speed = 3.0;
    s.met = 0.1;
    s.clo = 4.0;
    s.comfort_limit = 2.0;
    // An impossible window is kept as it is, so that the calendar mapping can refuse it; clipped
    // to 0 and 24 it would silently become the whole day.
    s.occupied_start = -3;
    s.occupied_end = 30;
    const IndoorScenario n = s.normalized();
    EXPECT_EQ(n.months, (std::vector<int>{1, 3, 12}));
    EXPECT_EQ(n.tdb, 40.0);
    EXPECT_EQ(n.rh, 0.0);
    EXPECT_EQ(n.tr, -10.0);
    EXPECT_EQ(n.air_speed, 2.0);
    EXPECT_EQ(n.met, 0.7);
    EXPECT_EQ(n.clo, 3.0);
    EXPECT_EQ(n.comfort_limit, 1.0);
    EXPECT_EQ(n.occupied_start, -3);  // occupancy is not clipped
    EXPECT_EQ(n.occupied_end, 30);
    EXPECT_EQ(n.key, s.key);
}

TEST(ComfortAnalysisScenario, ApplicabilityAdvice) {
    EXPECT_TRUE(ca::pmv_applicability(scenario("a", {1})).isEmpty());

    IndoorScenario edges = scenario("a", {1});  // every bound is inclusive
    edges.tdb = 30.0;
    edges.tr = 10.0;
    edges.air_speed = 1.0;
    edges.met = 0.8;
    edges.clo = 2.0;
    // With the default end at 24 this is a window of one hour, the shortest that satisfies start <
    // end.
    edges.occupied_start = 23;
    EXPECT_TRUE(ca::pmv_applicability(edges).isEmpty());

    IndoorScenario all = scenario("a", {1});
    // Equal start and end make an empty window, which breaks the rule start < end. The values
    // after it each step over one limit, so that every piece of advice appears once.
    all.occupied_start = 10;
    all.occupied_end = 10;
    all.tdb = 9.0;
    all.tr = 41.0;
    all.air_speed = 1.01;
    all.met = 0.75;
    all.clo = 2.1;
    const IndoorScenario before = all;
    // The list is compared as a whole, which fixes the order too: window, air temperature, radiant
    // temperature, air speed, metabolic rate, clothing.
    EXPECT_EQ(ca::pmv_applicability(all),
              (QStringList{QStringLiteral("每日占用时段必须满足0≤开始<结束≤24"),
                           QStringLiteral("空气温度超出Tavoline PMV常用工程核查范围10–30°C"),
                           QStringLiteral("平均辐射温度超出Tavoline PMV常用工程核查范围10–40°C"),
                           QStringLiteral("空气速度高于1.0m/s，应另行核对升高风速/SET适用方法"),
                           QStringLiteral("代谢率超出Tavoline PMV常用工程核查范围0.8–4.0met"),
                           QStringLiteral("服装热阻高于2.0clo，结果仅作情景参考")}));
    // Asking for advice must leave the scenario unchanged.
    EXPECT_EQ(all, before);

    // Judged on the values as given: clipping would make 4.1 met the bound 4.0 and hide it,
    // in the advice and in the summaries of an analysis alike.
    const QStringList met_advice{QStringLiteral("代谢率超出Tavoline PMV常用工程核查范围0.8–4.0met")};
    // 0.5 met is clipped to 0.7, which is still under 0.8, so it would be reported either way. 4.1
    // and 9.0 would both become 4.0, an allowed value, and are the ones that show which value was
    // judged.
    for (const double met : {0.5, 4.1, 9.0}) {
        IndoorScenario s = scenario("a", {1});
        s.met = met;
        EXPECT_EQ(ca::pmv_applicability(s), met_advice) << met;
        // Two rows of 1 January are enough calendar here; the summaries are filled in whatever the
        // number of hours.
        const tavoline::IndoorScenarioResult r =
            ca::analyze_indoor_scenarios(tavoline::IntColumn::Constant(2, 1), tavoline::IntColumn::Constant(2, 1), {s});
        ASSERT_EQ(r.summaries.size(), 1u);
        EXPECT_EQ(r.summaries[0].applicability_issues, met_advice) << met;
        EXPECT_FALSE(r.summaries[0].applicable) << met;
        EXPECT_EQ(r.summaries[0].scenario.met, std::clamp(met, 0.7, 4.0)) << met;  // computed clipped
    }
}

TEST(ComfortAnalysisScenario, ParseDateRanges) {
    struct Good {
        const char16_t* text;
        std::vector<DateRange> expected;
    };
    // The rows mix separators, Chinese month and day signs, full-width digits and doubled or
    // trailing delimiters. A range may run backwards through the year end, as 11-15 to 03-15 does.
    // 02-30 is accepted: a day is checked against 1 to 31, not against the length of its month.
    const Good good[] = {
        {u"11-15~03-15", {{{11, 15}, {3, 15}}}},
        {u"3月1日至5月31日；9/1～9/30", {{{3, 1}, {5, 31}}, {{9, 1}, {9, 30}}}},
        {u"02-30~03-01", {{{2, 30}, {3, 1}}}},
        {u" 1.5 ~ 2.6 ,, 7-1~7-2，; ", {{{1, 5}, {2, 6}}, {{7, 1}, {7, 2}}}},
        {u"１２-０１~１２-３１", {{{12, 1}, {12, 31}}}},
        {u"6月1~6月30日", {{{6, 1}, {6, 30}}}},
        {u"", {}},
        {u"  ；  ", {}},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(QString::fromUtf16(g.text).toStdString());
        EXPECT_EQ(ca::parse_date_ranges(QString::fromUtf16(g.text)), g.expected);
    }

    const QString format = QStringLiteral("日期段格式应为 MM-DD~MM-DD，多个日期段用分号分隔");
    const QString invalid = QStringLiteral("日期段中存在无效的月或日");
    // Two kinds of refusal: text that does not have the shape of a range, and well-formed numbers
    // that are no month or day, such as 13-01 or 02-32. "001-01" fails on its three digits, and a
    // blank between two semicolons counts as a broken piece, although adjacent delimiters are
    // merged.
    const std::pair<const char16_t*, QString> bad[] = {
        {u"0101~0201", format},         {u"01-01~", format},       {u"01-01-02-01", format},  {u"1-1~2-1x", format},
        {u"1-1~2-1; ;3-1~3-5", format}, {u"001-01~02-01", format}, {u"1-1~2-1; 3-1", format}, {u"13-01~02-01", invalid},
        {u"01-00~02-01", invalid},      {u"01-01~02-32", invalid}, {u"00-10~02-01", invalid},
    };
    for (const auto& [text, message] : bad) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        // One bad piece refuses the whole text, even when the range before it is correct.
        expect_value_error([&] { (void)ca::parse_date_ranges(QString::fromUtf16(text)); }, message);
    }
}

TEST(ComfortAnalysisScenario, CalendarAndOccupancy) {
    const Calendar year = common_year();

    IndoorScenario office = scenario("office", {1});
    office.occupied_start = 8;
    office.occupied_end = 18;
    const BoolMask occupied = ca::scenario_calendar_mask(year.months, year.days, office, year.hours);
    // EPW hour h covers the time from h - 1 to h, so a window from 8 to 18 selects hours 9 to 18.
    // That is 10 hours on each of January's 31 days.
    EXPECT_EQ(occupied.count(), 31 * 10);
    for (Eigen::Index i = 0; i < 24; ++i)  // 1 January
        EXPECT_EQ(occupied[i], year.hours[i] >= 9 && year.hours[i] <= 18) << year.hours[i];
    // Without hours every row is occupied.
    EXPECT_EQ(ca::scenario_calendar_mask(year.months, year.days, office).count(), 31 * 24);

    IndoorScenario winter = scenario("winter", {6});  // months are ignored with date ranges
    // The end is earlier in the year than the start, so the range wraps past 31 December and both
    // ends count: 16 days of November, 31, 31 and 28, then 15 days of March.
    winter.date_ranges = ca::parse_date_ranges(u"11-15~03-15");
    const BoolMask wrapped = ca::scenario_calendar_mask(year.months, year.days, winter, year.hours);
    EXPECT_EQ(wrapped.count(), (16 + 31 + 31 + 28 + 15) * 24);
    // Looks at the first row of a date, which is enough because the default window covers the
    // whole day. A date that is not in the calendar counts as not claimed.
    const auto claimed = [&](int m, int d) {
        for (Eigen::Index i = 0; i < year.months.size(); ++i)
            if (year.months[i] == m && year.days[i] == d) return bool(wrapped[i]);
        return false;
    };
    EXPECT_FALSE(claimed(11, 14));
    EXPECT_TRUE(claimed(11, 15));
    EXPECT_TRUE(claimed(12, 31));
    EXPECT_TRUE(claimed(1, 1));
    EXPECT_TRUE(claimed(3, 15));
    EXPECT_FALSE(claimed(3, 16));
    EXPECT_FALSE(claimed(6, 1));

    IndoorScenario bad = scenario("bad", {1});
    // The window is checked even though this call passes no hours and would not use it.
    bad.occupied_start = 18;
    bad.occupied_end = 8;
    expect_value_error([&] { (void)ca::scenario_calendar_mask(year.months, year.days, bad); },
                       QStringLiteral("每日占用时段必须满足 0≤开始<结束≤24"));
    bad.enabled = false;  // a disabled scenario claims nothing and is not checked
    EXPECT_EQ(ca::scenario_calendar_mask(year.months, year.days, bad, year.hours).count(), 0);

    expect_value_error(
        [&] {
            (void)ca::scenario_calendar_mask(year.months, ints({1, 2}), office);
        },
        QStringLiteral("months and days must have the same shape"));
    // An hours column is optional, but once given it must match the months in length.
    expect_value_error([&] { (void)ca::scenario_calendar_mask(year.months, year.days, office, ints({1})); },
                       QStringLiteral("hours must have the same shape as months"));
}

TEST(ComfortAnalysisScenario, AnalyzeIndoorScenarios) {
    const Calendar year = common_year();
    // The four scenarios are chosen to cover each outcome of the mapping: two that overlap in
    // March, one that is uncomfortable and one that is disabled. April belongs to the disabled one
    // alone and October to none.
    IndoorScenario heating = scenario("heating", {11, 12, 1, 2, 3});
    heating.tdb = 22.0;
    heating.tr = 22.0;
    heating.rh = 40.0;
    heating.clo = 1.0;
    IndoorScenario cooling = scenario("cooling", {3, 6, 7, 8, 9});  // March clashes with heating
    cooling.tdb = 26.0;
    cooling.tr = 26.0;
    cooling.rh = 55.0;
    cooling.air_speed = 0.15;
    cooling.clo = 0.5;
    IndoorScenario hot = scenario("hot", {5});  // far outside comfort
    hot.tdb = 32.0;
    hot.tr = 32.0;
    IndoorScenario off = scenario("off", {4});
    off.enabled = false;

    const tavoline::IndoorScenarioResult r =
        ca::analyze_indoor_scenarios(year.months, year.days, {heating, cooling, hot, off}, year.hours);

    const std::int64_t march = 31 * 24;
    EXPECT_EQ(r.conflict_hours, march);
    // The days are November to February, June to September, and May: 273 days or 6552 hours. With
    // 744 hours of conflict in March, April and October remain as 61 * 24 = 1464 unassigned hours,
    // and the three add up to 8760.
    EXPECT_EQ(r.assigned_hours, (30 + 31 + 31 + 28 + 30 + 31 + 31 + 30 + 31) * 24);
    EXPECT_EQ(r.unassigned_hours, 8760 - r.assigned_hours - r.conflict_hours);
    // Each hour is in exactly one of the three masks, since the cast values add up to 1 in every
    // row.
    EXPECT_EQ((r.assigned.cast<int>() + r.conflict.cast<int>() + r.unassigned.cast<int>() == 1).count(), 8760);

    // Summaries and masks follow the order of the scenarios passed in, with one entry each, so
    // they can be read by position below.
    ASSERT_EQ(r.summaries.size(), 4u);
    ASSERT_EQ(r.masks.size(), 4u);
    EXPECT_EQ(r.masks[1].first, QStringLiteral("cooling"));
    // The expected value spells out the defaults that heating did not set, 1.1 met and 0.1 m/s,
    // and must match to the last bit.
    const double pmv_heating = ca::pmv_fanger(arr({22.0}), arr({40.0}), P, 1.1, 1.0, 0.1, 22.0)[0];
    EXPECT_EQ(r.summaries[0].pmv, pmv_heating);
    EXPECT_EQ(r.summaries[0].ppd, ppd1(pmv_heating));
    // March is missing from the sum, because hours in conflict are credited to neither scenario.
    EXPECT_EQ(r.summaries[0].hours, (30 + 31 + 31 + 28) * 24);
    EXPECT_TRUE(r.summaries[0].comfortable);
    EXPECT_TRUE(r.summaries[0].applicable);
    EXPECT_FALSE(r.summaries[2].comfortable);
    EXPECT_EQ(r.summaries[2].hours, 31 * 24);
    EXPECT_EQ(r.summaries[3].hours, 0);  // disabled, still listed
    EXPECT_FALSE(r.summaries[3].scenario.enabled);
    EXPECT_EQ(r.mask(u"off")->count(), 0);
    // Hot owns hours but is not comfortable, and off owns none, so just the first two contribute.
    EXPECT_EQ(r.comfortable_hours, r.summaries[0].hours + r.summaries[1].hours);

    for (Eigen::Index i = 0; i < 8760; ++i) {
        const int m = int(year.months[i]);
        // A scenario's mask holds the hours it owns, not those it asked for, so both masks are
        // false in March. No PMV is reported either, as there would be two candidates.
        if (m == 3) {  // conflict: owned by none
            EXPECT_EQ(r.scenario_name[i], QStringLiteral("工况冲突"));
            EXPECT_TRUE(r.scenario_key[i].isEmpty());
            EXPECT_TRUE(std::isnan(r.pmv[i]) && std::isnan(r.ppd[i]));
            EXPECT_FALSE((*r.mask(u"heating"))[i] || (*r.mask(u"cooling"))[i]);
            EXPECT_FALSE(r.comfortable[i]);
        } else if (m == 4 || m == 10) {
            EXPECT_EQ(r.scenario_name[i], QStringLiteral("未分配"));
            EXPECT_TRUE(r.scenario_key[i].isEmpty());
            EXPECT_TRUE(std::isnan(r.pmv[i]));
        } else if (m == 1) {
            // An owned hour carries its scenario's key, its name and the one PMV computed for that
            // scenario, repeated on all of its hours.
            EXPECT_EQ(r.scenario_key[i], QStringLiteral("heating"));
            EXPECT_EQ(r.scenario_name[i], QStringLiteral("情景heating"));
            EXPECT_EQ(r.pmv[i], pmv_heating);
            EXPECT_TRUE(r.comfortable[i]);
        } else if (m == 5) {
            EXPECT_EQ(r.scenario_key[i], QStringLiteral("hot"));
            EXPECT_FALSE(r.comfortable[i]);
        }
    }
    EXPECT_EQ(r.method_id, QStringLiteral("TAVOLINE_FANGER_PMV_SCENARIO"));
    EXPECT_EQ(r.algorithm_version, QStringLiteral("Fanger PMV/PPD engineering reference / Tavoline v88.3"));
    EXPECT_EQ(r.applicability, QStringLiteral("人工室内情景；EPW仅用于日历映射，不提供室内环境参数"));
}

TEST(ComfortAnalysisScenario, EdgeCasesOfTheMapping) {
    const Calendar year = common_year();
    // No scenarios at all is valid input: there are no masks, and the whole year is unassigned.
    const tavoline::IndoorScenarioResult none = ca::analyze_indoor_scenarios(year.months, year.days, {});
    EXPECT_TRUE(none.masks.empty());
    EXPECT_EQ(none.unassigned_hours, 8760);
    EXPECT_TRUE(none.scenario_name.count(QStringLiteral("未分配")) == 8760);

    // An enabled scenario with a bad window makes the whole mapping fail; a disabled one does not.
    IndoorScenario bad = scenario("bad", {1});
    // An end of 25 lies past the day. The enabled scenario is refused outright instead of being
    // left out of the result.
    bad.occupied_end = 25;
    expect_value_error([&] { (void)ca::analyze_indoor_scenarios(year.months, year.days, {bad}, year.hours); },
                       QStringLiteral("每日占用时段必须满足 0≤开始<结束≤24"));
    bad.enabled = false;
    const tavoline::IndoorScenarioResult disabled = ca::analyze_indoor_scenarios(year.months, year.days, {bad});
    // The disabled scenario passes through without an error, but its summary still marks the bad
    // window as not applicable.
    EXPECT_FALSE(disabled.summaries[0].applicable);

    // A limit taken from the scenario's own normalized value: a PMV of about 0.6 is comfortable
    // with the limit 0.7 but not with the default.
    IndoorScenario warm = scenario("warm", {7});
    warm.tdb = 26.5;
    warm.tr = 26.5;
    warm.clo = 0.6;
    const double pmv_warm = ca::pmv_fanger(arr({26.5}), arr({50.0}), P, 1.1, 0.6, 0.1, 26.5)[0];
    // These two assertions come first because the rest depends on them: the PMV has to lie between
    // the two limits, or changing the limit would prove nothing.
    ASSERT_GT(std::abs(pmv_warm), 0.5);
    ASSERT_LT(std::abs(pmv_warm), 0.7);
    EXPECT_EQ(ca::analyze_indoor_scenarios(year.months, year.days, {warm}).comfortable_hours, 0);
    warm.comfort_limit = 0.7;
    // Raising the limit from its default to 0.7 turns all 744 hours of July from uncomfortable to
    // comfortable.
    EXPECT_EQ(ca::analyze_indoor_scenarios(year.months, year.days, {warm}).comfortable_hours, 31 * 24);

    expect_value_error([&] { (void)ca::analyze_indoor_scenarios(year.months, ints({1}), {warm}); },
                       QStringLiteral("months and days must have the same shape"));
    expect_value_error([&] { (void)ca::analyze_indoor_scenarios(year.months, year.days, {warm}, ints({1})); },
                       QStringLiteral("hours must have the same shape as months"));
}

// ---------------------------------------------------------------------------------------------
// Periods and the month-by-hour profile

TEST(ComfortAnalysisTiming, PeriodsAndProfile) {
    // Rows 0..5 with source indices 10, 11, 12, 14, 15, 16: two runs of three when all are selected.
    const IntColumn months = ints({1, 1, 1, 1, 1, 2});
    const IntColumn days = ints({1, 1, 1, 1, 1, 1});
    const IntColumn hours = ints({1, 2, 3, 5, 6, 24});
    // The gap between 12 and 14 splits the run, although the rows on either side are neighbours in
    // the columns.
    const IntColumn sources = ints({10, 11, 12, 14, 15, 16});

    const tavoline::TimingProfile all = ca::timing_profile(bools({1, 1, 1, 1, 1, 1}), months, days, hours, sources);
    ASSERT_EQ(all.periods.size(), 2u);
    EXPECT_EQ(all.periods[0],
              (tavoline::MaskPeriod{QStringLiteral("01月01日 00:00"), QStringLiteral("01月01日 03:00"), 3, 10, 12}));
    // Hour 5 begins at 04:00 and hour 24 ends at 24:00 of its own day, not at 00:00 of the next.
    // The run goes from 1 January to 1 February because continuity is judged by the source index,
    // not by the dates.
    EXPECT_EQ(all.periods[1],
              (tavoline::MaskPeriod{QStringLiteral("01月01日 04:00"), QStringLiteral("02月01日 24:00"), 3, 14, 16}));
    ASSERT_TRUE(all.longest.has_value());
    EXPECT_EQ(*all.longest, all.periods[0]);  // the earlier of two equally long periods
    // Rows of the heat map are months and columns are hours, both counted from zero: month 2, hour
    // 24 is cell (1, 23).
    EXPECT_EQ(all.heatmap(0, 0), 1);
    EXPECT_EQ(all.heatmap(1, 23), 1);
    EXPECT_EQ(all.month_hours[0], 5);
    EXPECT_EQ(all.month_hours[1], 1);
    EXPECT_EQ(all.hour_hours[4], 1);
    EXPECT_EQ(all.heatmap.sum(), 6);

    // Source indices 10 and 12 are not consecutive.
    const auto split = ca::mask_time_periods(bools({1, 0, 1, 0, 0, 0}), months, days, hours, sources);
    // A row that is not selected ends a run, so two single hours remain.
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].hours, 1);
    // One hour runs from its start to its end.
    EXPECT_EQ(split[0].start, QStringLiteral("01月01日 00:00"));
    EXPECT_EQ(split[0].end, QStringLiteral("01月01日 01:00"));
    EXPECT_EQ(split[1].start_source, 12);
    // Without source indices the row positions count: rows 0 and 2 are not adjacent either.
    EXPECT_EQ(ca::mask_time_periods(bools({1, 0, 1, 1, 0, 0}), months, days, hours).size(), 2u);

    const tavoline::TimingProfile empty = ca::timing_profile(bools({0, 0, 0, 0, 0, 0}), months, days, hours);
    EXPECT_TRUE(empty.periods.empty());
    // With nothing selected, longest is empty, so callers have to test it before use.
    EXPECT_FALSE(empty.longest.has_value());
    EXPECT_EQ(empty.heatmap.sum(), 0);

    // A month outside 1..12 is left out of the heat map but still forms a period.
    const tavoline::TimingProfile odd = ca::timing_profile(bools({1}), ints({13}), ints({1}), ints({1}));
    EXPECT_EQ(odd.heatmap.sum(), 0);
    EXPECT_EQ(odd.periods.size(), 1u);

    expect_value_error(
        [&] {
            (void)ca::mask_time_periods(bools({1, 1}), months, days, hours);
        },
        QStringLiteral("months must have the same shape as mask"));
    expect_value_error(
        [&] {
            (void)ca::timing_profile(bools({1, 1, 1, 1, 1, 1}), months, days, hours, ints({1}));
        },
        QStringLiteral("source_indices must have the same shape as mask"));
}

// Records of two years: a run through the year end begins in one and ends in the other, and
// only the years tell the two Januaries apart.
TEST(ComfortAnalysisTiming, PeriodsOfRecordsWithYearsNameTheirYears) {
    const IntColumn years = ints({2018, 2018, 2019, 2019});
    const IntColumn months = ints({12, 12, 1, 1});
    const IntColumn days = ints({31, 31, 1, 1});
    const IntColumn hours = ints({23, 24, 1, 5});
    // 8758 to 8760 run on through the year end and 8764 starts a new run, so the first period has
    // three hours and the second has one.
    const IntColumn sources = ints({8758, 8759, 8760, 8764});
    const auto periods = ca::mask_time_periods(bools({1, 1, 1, 1}), months, days, hours, sources, years);
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0], (tavoline::MaskPeriod{QStringLiteral("2018年12月31日 22:00"),
                                                QStringLiteral("2019年01月01日 01:00"), 3, 8758, 8760}));
    EXPECT_EQ(periods[1].start, QStringLiteral("2019年01月01日 04:00"));
    // The profile passes the years on to its periods. Dereferencing longest is allowed here
    // because one hour is selected.
    EXPECT_EQ(ca::timing_profile(bools({0, 0, 0, 1}), months, days, hours, sources, years).longest->end,
              QStringLiteral("2019年01月01日 05:00"));
    expect_value_error(
        [&] {
            (void)ca::mask_time_periods(bools({1, 1, 1, 1}), months, days, hours, sources, ints({2018}));
        },
        QStringLiteral("years must have the same shape as mask"));
}

// ---------------------------------------------------------------------------------------------
// Zones and the climate screening

double w_at(double t, double rh, double p = P) { return ca::humidity_ratio_gkg(t, rh, p)[0]; }

// The relative humidity (%) of a humidity ratio (g/kg) at the dry bulb.
double rh_of(double t, double w_gkg) {
    // The conversion works in kg/kg and returns a fraction, hence the division by 1000 and the
    // factor 100.
    return 100.0 * psy::relative_humidity_from_humidity_ratio(t, P, w_gkg / 1000.0);
}

TEST(ComfortAnalysisZones, ReferenceZones) {
    const std::vector<tavoline::ComfortZone> zones = ca::comfort_reference_zones(P);
    ASSERT_EQ(zones.size(), 2u);
    const tavoline::ComfortZone& winter = zones[0];
    EXPECT_EQ(winter.key, QStringLiteral("winter"));
    EXPECT_EQ(winter.name, QStringLiteral("冬季室内参考区"));
    EXPECT_EQ(winter.color, QStringLiteral("#4f7dc9"));
    EXPECT_EQ(winter.rule, QStringLiteral("20–24°C，30–60%RH"));
    ASSERT_EQ(winter.vertices.size(), 4u);
    // The corners go counter-clockwise from the lower left: 20 and 24 °C at 30 percent, then 24
    // and 20 °C at 60 percent. Only the corners follow the humidity curves; the edges between them
    // are straight.
    const double corners[4][2] = {{20, 4.337}, {24, 5.546}, {24, 11.192}, {20, 8.734}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(winter.vertices[i].tdb_C, corners[i][0]);
        EXPECT_NEAR(winter.vertices[i].W_gkg, corners[i][1], 1e-3);
    }
    EXPECT_EQ(zones[1].key, QStringLiteral("summer"));
    EXPECT_EQ(zones[1].name, QStringLiteral("夏季室内参考区"));
    EXPECT_EQ(zones[1].color, QStringLiteral("#d49a2a"));
    EXPECT_EQ(zones[1].rule, QStringLiteral("23–27°C，30–60%RH"));
    // Vertex 1 is the warm corner at 30 percent and vertex 3 the cool corner at 60 percent, the
    // same order as in the winter zone.
    EXPECT_EQ(zones[1].vertices[1], (tavoline::ZoneVertex{27.0, w_at(27.0, 30.0)}));
    EXPECT_EQ(zones[1].vertices[3], (tavoline::ZoneVertex{23.0, w_at(23.0, 60.0)}));
    EXPECT_TRUE(winter.method_id.isEmpty());

    // At a lower pressure the same relative humidity holds more water per kilogram of dry air.
    const std::vector<tavoline::ComfortZone> high = ca::comfort_reference_zones(80.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(high[0].vertices[i].tdb_C, winter.vertices[i].tdb_C);
        // The humidity ratio is about 0.622 * pv / (p - pv). The vapour pressure pv at a given
        // temperature and relative humidity stays the same, so a smaller p raises the ratio.
        EXPECT_GT(high[0].vertices[i].W_gkg, winter.vertices[i].W_gkg * 1.2);
    }
}

TEST(ComfortAnalysisZones, StrategyZones) {
    const std::vector<tavoline::ComfortZone> zones = ca::passive_strategy_zones();
    const QStringList keys{QStringLiteral("passive_solar"),       QStringLiteral("humidification"),
                           QStringLiteral("natural_ventilation"), QStringLiteral("thermal_mass"),
                           QStringLiteral("night_ventilation"),   QStringLiteral("evaporative_cooling"),
                           QStringLiteral("dehumidification")};
    const QStringList colors{QStringLiteral("#e09a2d"), QStringLiteral("#6f9ed6"), QStringLiteral("#3c9b78"),
                             QStringLiteral("#8874c6"), QStringLiteral("#5268ad"), QStringLiteral("#2e91b7"),
                             QStringLiteral("#bd5a7a")};
    // The lists run in the order of the returned zones. That order matters: other tests here take
    // a zone by its index, such as 2 for natural ventilation and 6 for dehumidification.
    const std::size_t vertex_counts[] = {4, 4, 6, 5, 5, 5, 4};
    ASSERT_EQ(zones.size(), 7u);
    for (std::size_t i = 0; i < zones.size(); ++i) {
        SCOPED_TRACE(keys[qsizetype(i)].toStdString());
        EXPECT_EQ(zones[i].key, keys[qsizetype(i)]);
        EXPECT_EQ(zones[i].color, colors[qsizetype(i)]);
        EXPECT_EQ(zones[i].vertices.size(), vertex_counts[i]);
        EXPECT_FALSE(zones[i].description.isEmpty());
        EXPECT_EQ(zones[i].method_id, QStringLiteral("TAVOLINE_GIVONI_SIMPLIFIED_SCREENING"));
        EXPECT_EQ(zones[i].algorithm_version, QStringLiteral("Tavoline simplified Givoni-Milne screening zones v88.3"));
        EXPECT_EQ(zones[i].coordinate_source,
                  QStringLiteral("Tavoline参数化简化筛查坐标；非单一标准原文复刻，发布前需持续校核"));
        EXPECT_TRUE(zones[i].rule.isEmpty());
        // Counter-clockwise: a positive signed area.
        double area2 = 0.0;
        // j trails k by one and starts at the last vertex, so the closing edge is included. The
        // sum is twice the signed area; halving it would not change the sign, which is all that is
        // tested.
        for (std::size_t k = 0, j = zones[i].vertices.size() - 1; k < zones[i].vertices.size(); j = k++)
            area2 += zones[i].vertices[j].tdb_C * zones[i].vertices[k].W_gkg -
                     zones[i].vertices[k].tdb_C * zones[i].vertices[j].W_gkg;
        EXPECT_GT(area2, 0.0);
    }
    EXPECT_EQ(zones[2].name, QStringLiteral("自然通风"));
    EXPECT_EQ(zones[2].vertices[3], (tavoline::ZoneVertex{33.0, 18.0}));
    EXPECT_EQ(zones[5].description, QStringLiteral("空气较干且偏热时利用显热—潜热转换"));
    EXPECT_EQ(ca::passive_strategy_zones(), zones);  // a new, equal list on each call
}

TEST(ComfortAnalysisZones, PointInZoneCountsTheBoundary) {
    const tavoline::ComfortZone square = ca::passive_strategy_zones()[6];  // 18..34 °C, 12..26 g/kg
    struct Case {
        double t, w;
        bool inside;
    };
    // The boundary counts as inside with a small allowance for rounding. Being outside by 1e-10 or
    // 4e-10 is still accepted and by 1e-9 is not, so the allowance lies between the last two. NaN
    // in either coordinate is outside.
    const Case cases[] = {
        {20.0, 20.0, true},          {18.0, 20.0, true},          {18.0, 12.0, true},  // edge and vertex
        {34.0, 26.0, true},          {17.9999999999, 20.0, true}, {26.0, 26.0000000004, true},
        {17.999999999, 20.0, false}, {26.0, 26.000000001, false}, {35.0, 20.0, false},
        {NaN, 20.0, false},          {20.0, NaN, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ca::point_in_zone(square, c.t, c.w), c.inside) << c.t << ", " << c.w;

    // A concave-free but sloped edge: natural ventilation's (27, 4)–(33, 10).
    const tavoline::ComfortZone vent = ca::passive_strategy_zones()[2];
    // The edge from (27, 4) to (33, 10) rises by 1 g/kg per degree, so at 30 °C it passes through
    // 7.0. That point is on the edge, 7.1 lies above it and inside, and 6.9 lies below it.
    EXPECT_TRUE(ca::point_in_zone(vent, 30.0, 7.0));
    EXPECT_TRUE(ca::point_in_zone(vent, 30.0, 7.1));
    EXPECT_FALSE(ca::point_in_zone(vent, 30.0, 6.9));

    // Zones without corners (no humidity ratio at an impossible pressure) hold nothing.
    const tavoline::ComfortZone broken = ca::comfort_reference_zones(0.0)[0];
    // The point would lie well inside the winter zone at normal pressure, so the answer comes from
    // the missing corners.
    EXPECT_FALSE(ca::point_in_zone(broken, 22.0, 5.0));
}

TEST(ComfortAnalysisZones, ReferenceZoneEdges) {
    // 20.0 °C lies on the winter zone's left edge; 30 % RH at 22 °C lies below the straight lower
    // edge between the corners, 60 % on the upper curve's chord side inside.
    const ArrayXd tdb = arr({20.0, 22.0, 22.0, 24.0, 25.0});
    const ArrayXd rh = arr({45.0, 30.0, 60.0, 60.0, 45.0});
    const tavoline::ClimateScreeningResult r = ca::analyze_climate(tdb, rh, P);
    const BoolMask& winter = *r.reference_mask(u"winter");
    const BoolMask& summer = *r.reference_mask(u"summer");
    // At 22 °C and 30 percent the ratio is 4.909 g/kg, while the straight edge between the corners
    // 4.337 and 5.546 passes at about 4.942, so the row falls just below the zone. The 60 percent
    // curve also sags below its chord, which puts that row inside.
    EXPECT_EQ(vec(winter), vec(bools({true, false, true, true, false})));
    EXPECT_EQ(vec(summer), vec(bools({false, false, false, true, true})));
    // An hour in both zones counts once in the union: four rows here, although the hours per zone,
    // 3 and 2, add up to five.
    EXPECT_EQ(vec(r.reference_union), vec(bools({true, false, true, true, true})));
    EXPECT_NEAR(r.w[1], 4.909, 1e-3);
    EXPECT_EQ(r.reference_hours, (tavoline::KeyedCounts{{QStringLiteral("winter"), 3}, {QStringLiteral("summer"), 2}}));
}

TEST(ComfortAnalysisZones, ClimateScreening) {
    // Row 0: 20 °C and 12 g/kg, in three strategy zones; row 1: in none; row 2: missing RH.
    const ArrayXd tdb = arr({20.0, 5.0, 25.0, 30.0});
    // The first humidity is calculated back from 12 g/kg, so the row lands on the chosen point of
    // the chart, on the lower edge of the dehumidification zone.
    const ArrayXd rh = arr({rh_of(20.0, 12.0), 50.0, NaN, 20.0});
    const tavoline::ClimateScreeningResult r = ca::analyze_climate(tdb, rh, P, ints({7, 7, 8, 1}));

    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.pressure_kpa, P);
    EXPECT_EQ(r.strategy_method.pressure_kpa, P);
    EXPECT_EQ(r.strategy_method.method_id, QStringLiteral("TAVOLINE_GIVONI_SIMPLIFIED_SCREENING"));
    EXPECT_EQ(r.strategy_method.applicability, QStringLiteral("EPW室外气候策略潜力筛查；不等同于建筑能耗模拟"));
    EXPECT_NEAR(r.w[0], 12.0, 1e-9);
    EXPECT_TRUE(std::isnan(r.w[2]));

    // The names are joined in the order of the zone list, and a row in no zone, or without a
    // humidity, reads 无.
    EXPECT_EQ(ca::matching_strategy_names(r, 0), QStringLiteral("被动太阳能采暖、自然通风、除湿"));
    EXPECT_EQ(ca::matching_strategy_names(r, 1), QStringLiteral("无"));
    EXPECT_EQ(ca::matching_strategy_names(r, 2), QStringLiteral("无"));
    EXPECT_EQ(vec(r.strategy_union), vec(bools({true, false, false, true})));
    EXPECT_EQ(vec(r.reference_union), vec(bools({false, false, false, false})));
    EXPECT_EQ(r.strategy_union_hours, 2);
    // There is one mask and one count per strategy zone, kept in the order of the zone list and
    // stored with the zone's key.
    ASSERT_EQ(r.strategy_masks.size(), 7u);
    EXPECT_EQ(r.strategy_masks[0].first, QStringLiteral("passive_solar"));
    EXPECT_EQ(r.strategy_hours[0], (std::pair{QStringLiteral("passive_solar"), std::int64_t{1}}));

    ASSERT_EQ(r.monthly.size(), 12u);
    EXPECT_EQ(r.monthly[6].month, 7);
    EXPECT_EQ(r.monthly[6].hours, 2);
    // One of July's two rows is in a strategy zone, hence 50 percent.
    EXPECT_EQ(r.monthly[6].strategy_percent, 50.0);
    EXPECT_EQ(r.monthly[7].hours, 1);  // the missing RH still counts in its month
    EXPECT_EQ(r.monthly[7].strategy_percent, 0.0);
    EXPECT_EQ(r.monthly[0].strategy_percent, 100.0);
    EXPECT_EQ(r.monthly[1].hours, 0);
    // February has no rows; its share is 0 and not the NaN that 0 / 0 would give.
    EXPECT_EQ(r.monthly[1].reference_percent, 0.0);

    // Without months every row counts in January.
    const tavoline::ClimateScreeningResult january = ca::analyze_climate(tdb, rh, P);
    EXPECT_EQ(january.monthly[0].hours, 4);
    // Two of the four rows match a strategy, and the row without a humidity stays in the divisor.
    EXPECT_EQ(january.monthly[0].strategy_percent, 50.0);
    for (int m = 1; m < 12; ++m) {
        EXPECT_EQ(january.monthly[m].hours, 0);
        EXPECT_EQ(january.monthly[m].strategy_percent, 0.0);
    }

    expect_value_error([&] { (void)ca::analyze_climate(tdb, arr({50.0}), P); },
                       QStringLiteral("tdb and rh_pct must have the same shape"));
    expect_value_error(
        [&] {
            (void)ca::analyze_climate(tdb, rh, P, ints({1, 2}));
        },
        QStringLiteral("months must have the same shape as tdb"));
    // The rows are 0 to 3, so index 4 is the first one past the end and is refused.
    EXPECT_THROW((void)ca::matching_strategy_names(r, 4), tavoline::ValueError);
}

TEST(ComfortAnalysisZones, HumidityRatio) {
    // The five rows are an ordinary state, completely dry air, a humidity over 100 percent,
    // saturated air at 100 °C and a missing humidity. Dry air is a valid state with ratio 0, while
    // the three rows after it have no ratio and give NaN.
    const ArrayXd w =
        ca::humidity_ratio_gkg(arr({20.0, 20.0, 20.0, 100.0, 20.0}), arr({50.0, 0.0, 120.0, 100.0, NaN}), P);
    // The underlying function takes a fraction and returns kg/kg, so 50 percent goes in as 0.5 and
    // the result is scaled by 1000.
    EXPECT_NEAR(w[0], 1000.0 * psy::humidity_ratio_from_relative_humidity(20.0, P, 0.5), 1e-12);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_TRUE(std::isnan(w[2]));
    EXPECT_TRUE(std::isnan(w[3]));  // vapour pressure not below the total pressure
    EXPECT_TRUE(std::isnan(w[4]));
}

}  // namespace
