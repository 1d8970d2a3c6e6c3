/*
 * Checks the wind rose from single directions up to whole tables: which sector a direction falls
 * into and how that sector is labelled, how hours split into dropped, calm and counted ones, where
 * the speed bin edges lie, and which input is refused. Hours go in as two parallel arrays of
 * directions and speeds; the table comes out with speed bins as rows and sectors as columns, in
 * percent of the hours kept. The tests share no state, and their inputs are small enough to work
 * the expected values out by hand.
 */
#include "core/windrose.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using namespace tavoline::windrose;
using test::arr;
using ::testing::ElementsAre;

constexpr double kThird = 100.0 / 3.0;

// One row of the table below, filled by position, so the order of the fields matters.
struct SectorCase {
    double direction;
    int sectors;
    BinMode mode;
    int expected;
};

TEST(WindroseSectors, DirectionsWrapIntoTheirSector) {
    // Sixteen sectors are 22.5° wide. Centred ones begin half a width early, so 11.0 is still in
    // sector 0 while 11.25, exactly on the border, belongs to sector 1. In double arithmetic
    // -1e-300 + 360 rounds to 360.0, and 360 / 22.5 is 16, one past the last sector, so such a
    // direction has to come back to 0.
    const SectorCase cases[] = {
        {349.0, 16, BinMode::centered, 0}, {11.0, 16, BinMode::centered, 0},  {11.25, 16, BinMode::centered, 1},
        {360.0, 16, BinMode::centered, 0}, {-11.0, 16, BinMode::centered, 0}, {-1e-300, 16, BinMode::centered, 0},
        {720.0 + 90.0, 4, BinMode::centered, 1}, {359.9, 16, BinMode::start, 15}, {0.0, 16, BinMode::start, 0},
        {-1e-300, 16, BinMode::start, 0},
    };
    for (const SectorCase& c : cases)
        EXPECT_EQ(sector_index(c.direction, c.sectors, c.mode), c.expected) << c.direction << " in " << c.sectors;
}

TEST(WindroseSectors, LabelsNameCompassPointsOrCentreAngles) {
    QStringList start16, centred12, centred8;
    for (int i = 0; i < 4; ++i) start16 << sector_label(i, 16, BinMode::start);
    for (int i = 0; i < 12; ++i) centred12 << sector_label(i, 12);
    for (int i = 0; i < 8; ++i) centred8 << sector_label(i, 8);
    // The centres are 11.25, 33.75, 56.25 and 78.75, rounded to whole degrees.
    EXPECT_EQ(start16, QStringList({u"11°"_s, u"34°"_s, u"56°"_s, u"79°"_s}));
    // Twelve sectors are 30° wide and are labelled by angle, the last at 11 * 30 = 330; 8 and 16
    // sectors get compass names.
    EXPECT_EQ(centred12.first(), u"0°"_s);
    EXPECT_EQ(centred12.last(), u"330°"_s);
    EXPECT_EQ(centred8, QStringList({u"N"_s, u"NE"_s, u"E"_s, u"SE"_s, u"S"_s, u"SW"_s, u"W"_s, u"NW"_s}));
    EXPECT_EQ(sector_label(3, 16), u"ENE"_s);
    EXPECT_EQ(fmt_num(2.0), u"2"_s);
    EXPECT_EQ(fmt_num(0.5), u"0.5"_s);
}

// Eight hours: two calm, two with missing codes (dropped entirely), four spread over sectors
// and speed bins.
TEST(WindroseFrequency, TablePlusCalmIsAHundredPercentOfTheKeptHours) {
    // The fifth hour drops out for its direction and the sixth for its speed, which leaves six as
    // the divisor. 200° lands in column 9 because (200 + 11.25) / 22.5 is about 9.4.
    const auto dirs = arr({0.0, 90.0, 90.0, 200.0, 999.0, 45.0, 10.0, 180.0});
    const auto speeds = arr({0.2, 3.0, 0.5, 7.5, 4.0, 999.0, 0.49, 1.0});
    const WindroseResult r = compute_windrose(dirs, speeds);
    EXPECT_DOUBLE_EQ(r.calm, 200.0 / 6.0);  // 0.2 and 0.49; 0.5 is not calm
    EXPECT_THAT(test::values_of(r.edges), ElementsAre(0, 2, 4, 6, 8));
    EXPECT_NEAR(r.frequency.sum() + r.calm, 100.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.frequency(1, 4), 100.0 / 6.0);  // 3.0 m/s from the east
    EXPECT_DOUBLE_EQ(r.frequency(0, 4), 100.0 / 6.0);  // 0.5 m/s from the east
    EXPECT_DOUBLE_EQ(r.frequency(3, 9), 100.0 / 6.0);  // 7.5 m/s from 200° (SSW)
    EXPECT_DOUBLE_EQ(r.frequency(0, 8), 100.0 / 6.0);  // 1.0 m/s from the south
}

TEST(WindroseFrequency, ThreeHoursOfTheReferenceExample) {
    const WindroseResult r = compute_windrose(arr({90.0, 90.0, 90.0}), arr({0.3, 1.0, 5.1}));
    EXPECT_NEAR(r.calm, kThird, 1e-12);
    EXPECT_THAT(test::values_of(r.edges), ElementsAre(0, 2, 4, 6));
    // 1.0 goes into the row from 0 to 2 and 5.1 into the row from 4 to 6; the empty row between
    // them stays in the table.
    EXPECT_NEAR(r.frequency(0, 4), kThird, 1e-12);
    EXPECT_NEAR(r.frequency(2, 4), kThird, 1e-12);
    EXPECT_EQ(r.frequency(1, 4), 0.0);
}

TEST(WindroseFrequency, SharedEdgesTakeSpeedsOutsideThemIntoTheEndBins) {
    const WindroseResult r = compute_windrose(arr({0.0, 0.0, 0.0, 0.0}), arr({1.0, 4.0, 9.5, 500.0}),
                                              {.speed_edges = arr({2.0, 4.0, 6.0})});
    // Three edges make two rows. No hour is lost at the ends, so the divisor stays four and the
    // percentages are exact in binary, which allows EXPECT_EQ.
    EXPECT_EQ(r.frequency.rows(), 2);
    EXPECT_EQ(r.frequency(0, 0), 25.0);  // 1 m/s below the first edge
    EXPECT_EQ(r.frequency(1, 0), 75.0);  // 4.0 on the inner edge, 9.5 and 500 beyond the last
}

TEST(WindroseFrequency, NoUsableOrOnlyCalmHours) {
    // With no hour kept there is nothing to divide by: the result is one empty bin a single step
    // wide, with zeros instead of NaN.
    const WindroseResult none = compute_windrose(arr({999.0}), arr({3.0}));
    EXPECT_EQ(none.frequency.rows(), 1);
    EXPECT_EQ(none.frequency.cols(), 16);
    EXPECT_TRUE((none.frequency == 0.0).all());
    EXPECT_THAT(test::values_of(none.edges), ElementsAre(0, 2));
    EXPECT_EQ(none.calm, 0.0);

    // Calm hours count as kept, so two of two give 100 percent, although the table itself is
    // empty.
    const WindroseResult calm = compute_windrose(arr({10.0, 20.0}), arr({0.0, 0.1}), {.speed_step = 1.5});
    EXPECT_THAT(test::values_of(calm.edges), ElementsAre(0, 1.5));
    EXPECT_TRUE((calm.frequency == 0.0).all());
    EXPECT_EQ(calm.calm, 100.0);
}

TEST(WindroseSpeedEdges, LimitsAndTheDataRange) {
    const SpeedEdges e = make_speed_edges(arr({0.2, 1.3, 6.9, 99.0, 999.0}), 0.5, 2.0, 1.0, std::nullopt);
    // The edges start at the lower limit 1.0, not at 0. The highest speed is itself an edge, 1 +
    // 49 * 2 = 99, so one more bin up to 101 is needed to hold it.
    EXPECT_THAT(test::values_of(e.edges), ElementsAre(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35,
                                                      37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61, 63, 65, 67, 69,
                                                      71, 73, 75, 77, 79, 81, 83, 85, 87, 89, 91, 93, 95, 97, 99, 101));
    EXPECT_EQ(e.lowest, 1.3);
    EXPECT_EQ(e.highest, 99.0);  // 99 is no missing code of the speed field; 999 is

    const SpeedEdges capped = make_speed_edges(arr({1.0, 12.0}), 0.5, 2.0, 2.0, 7.0);
    EXPECT_THAT(test::values_of(capped.edges), ElementsAre(2, 4, 6, 8));  // past 7: no multiple of the step
    // An upper limit below the lower one still yields one bin, starting at the lower limit.
    const SpeedEdges reversed = make_speed_edges(arr({3.0}), 0.5, 2.0, 5.0, 4.0);
    EXPECT_THAT(test::values_of(reversed.edges), ElementsAre(5, 7));
}

TEST(WindroseRefusals, BadSectorsStepsAndBinCounts) {
    const QString bad = u"扇区数和风速步长必须大于 0"_s;
    EXPECT_EQ(test::message_of<ValueError>([] { compute_windrose(arr({0.0}), arr({1.0}), {.n_sectors = 0}); }), bad);
    EXPECT_EQ(test::message_of<ValueError>([] { compute_windrose(arr({0.0}), arr({1.0}), {.speed_step = -1.0}); }), bad);
    // NaN compares false with everything, so a test for step <= 0 alone would let it through.
    EXPECT_EQ(test::message_of<ValueError>([] { compute_windrose(arr({0.0}), arr({1.0}), {.speed_step = NaN}); }),
              bad);
    EXPECT_EQ(test::message_of<ValueError>([] { make_speed_edges(arr({1.0}), 0.5, 0.0); }), bad);

    // A tiny step, a huge highest edge or one that is no number would make millions of bins.
    const QString too_many = u"风速分档超过 1,000 档，请增大风速步长或缩小风速范围"_s;
    EXPECT_EQ(test::message_of<ValueError>([] { compute_windrose(arr({0.0}), arr({30.0}), {.speed_step = 0.001}); }),
              too_many);
    // A bin count near 1e300 fits no integer type, so it has to be refused before any conversion
    // to one.
    EXPECT_EQ(test::message_of<ValueError>([] { make_speed_edges(arr({3.0}), 0.5, 2.0, std::nullopt, 1e300); }), too_many);
    EXPECT_EQ(test::message_of<ValueError>([] { make_speed_edges(arr({3.0}), 0.5, 2.0, NaN, std::nullopt); }),
              u"风速范围必须为有限数值"_s);
    // 2.0 / 0.002 is 1000 bins, exactly the most allowed, and n bins have n + 1 edges.
    EXPECT_EQ(make_speed_edges(arr({3.0}), 0.5, 0.002, std::nullopt, 2.0).edges.size(), MAX_SPEED_BINS + 1);

    EXPECT_THROW(compute_windrose(arr({0.0, 1.0}), arr({1.0})), ValueError);
    // A single edge bounds no bin.
    EXPECT_THROW(compute_windrose(arr({0.0}), arr({1.0}), {.speed_edges = arr({2.0})}), ValueError);
}

}  // namespace
