/*
 * Exercises the tick locators and the label formatters by direct calls, without drawing a figure.
 * A locator gets a view range and returns positions; the tests cut these to the view with inside()
 * and compare them with lists worked out by hand, so ticks beyond the view do not count. A
 * formatter gets a whole list of ticks at once, because decimals and offset are shared by the
 * list. Dates travel as day numbers counted from 1970 in UTC, which day() builds.
 */
#include "charts/plot/ticker.h"

#include "core/errors.h"

#include <QDate>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace tavoline::plot {
namespace {

using namespace Qt::Literals::StringLiterals;

// The slack of 1e-9 at both ends keeps a tick that rounding has pushed just past a limit, such as
// 0.30000000000000004 in a view ending at 0.3. It is absolute, so it suits only views much wider
// than that.
std::vector<double> inside(const std::vector<double>& t, double lo, double hi) {
    std::vector<double> out;
    for (double v : t) {
        if (v >= lo - 1e-9 && v <= hi + 1e-9) out.push_back(v);
    }
    return out;
}

// A failed size check returns from this helper before the loop can read past the shorter list; the
// calling test then goes on.
void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

// In each case the expected spacing is the first round step not below (hi - lo) / nbins: 44 / 5 =
// 8.8 goes up to 10, and 8760 / 5 = 1752 up to 2000.
struct NiceCase {
    double lo, hi;
    int nbins;
    std::vector<double> want;  // ticks inside the view
};

TEST(PlotTicker, MaxNLocatorPicksNiceSteps) {
    const NiceCase cases[] = {
        {0, 10, 5, {0, 2, 4, 6, 8, 10}},
        {-12.5, 31.5, 5, {-10, 0, 10, 20, 30}},
        {0, 1, 4, {0, 0.25, 0.5, 0.75, 1}},
        {0.5, 0.52, 4, {0.5, 0.505, 0.51, 0.515, 0.52}},
        {-0.3, 0.3, 6, {-0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3}},
        {1, 1.5, 9, {1.0, 1.1, 1.2, 1.3, 1.4, 1.5}},
        {3, 3.2, 1, {3.0, 3.2}},
        {0, 8760, 5, {0, 2000, 4000, 6000, 8000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " nbins " << c.nbins);
        expect_near(inside(MaxNLocator(c.nbins).ticks(c.lo, c.hi, {}), c.lo, c.hi), c.want);
    }
    // The tick at zero is exactly zero, not a rounding residue.
    for (double t : MaxNLocator(7).ticks(-0.7, 0.7, {})) {
        // A residue such as 1e-17 would pass expect_near, so the tick nearest zero is compared
        // exactly here.
        if (std::abs(t) < 1e-9) {
            EXPECT_EQ(t, 0.0);
        }
    }
}

TEST(PlotTicker, AutomaticBinCountFollowsTheAxisLength) {
    // 400 pt of x axis with 10 pt labels: at most 9 intervals; 100 pt: 3.
    expect_near(inside(MaxNLocator().ticks(0, 10, {.axis_length_pt = 400, .label_size_pt = 10}), 0, 10),
                {0, 2, 4, 6, 8, 10});
    // Three intervals over 10 units need a step of at least 3.33, which goes up to 5 and leaves
    // two intervals.
    expect_near(inside(MaxNLocator().ticks(0, 10, {.axis_length_pt = 100, .label_size_pt = 10}), 0, 10),
                {0, 5, 10});
    // A y axis packs labels at two heights: 100 pt allow 5 intervals.
    expect_near(inside(MaxNLocator().ticks(0, 10, {.axis_length_pt = 100, .label_size_pt = 10, .vertical = true}), 0, 10),
                {0, 2, 4, 6, 8, 10});
    // The last argument holds the ticks to whole numbers: with nine intervals allowed, 3 / 9 =
    // 0.33 would otherwise go up to 0.5.
    expect_near(inside(MaxNLocator(0, {1, 2, 2.5, 5, 10}, true).ticks(0, 3, {.axis_length_pt = 400}), 0, 3),
                {0, 1, 2, 3});
}

// Minor spacing follows from the major ticks passed in: a major step of 5 is cut into five parts,
// a step of 2 into four. Positions that carry a major tick, such as 5, are left out.
TEST(PlotTicker, MinorAndMultipleLocators) {
    const std::vector<double> majors = {0, 5, 10};
    const auto minor5 = AutoMinorLocator().ticks(0, 10, {.major_ticks = majors});
    expect_near(inside(minor5, 0, 10), {1, 2, 3, 4, 6, 7, 8, 9});
    const std::vector<double> majors2 = {0, 2, 4};
    expect_near(inside(AutoMinorLocator().ticks(0, 4, {.major_ticks = majors2}), 0, 4), {0.5, 1, 1.5, 2.5, 3, 3.5});
    const auto m = inside(MultipleLocator(5).ticks(-20, 60, {}), -20, 60);
    // 80 / 5 gives 16 intervals, hence 17 ticks with both ends.
    ASSERT_EQ(m.size(), 17u);
    EXPECT_EQ(m.front(), -20);
    EXPECT_EQ(m.back(), 60);
    // A degenerate request yields nothing instead of millions of ticks.
    EXPECT_TRUE(MultipleLocator(1e-12).ticks(0, 1e6, {}).empty());
}

// UTC is explicit because a local zone with daylight saving has days of 23 or 25 hours, which
// would upset the day numbers and the counts below.
double day(int y, int m, int d, int h = 0) {
    return date_to_num(QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()));
}

TEST(PlotTicker, DateLocatorsAndFormatter) {
    EXPECT_EQ(day(1970, 1, 2), 1.0);
    EXPECT_EQ(num_to_date(day(2001, 3, 1, 5)), QDateTime(QDate(2001, 3, 1), QTime(5, 0), QTimeZone::utc()));

    const double y0 = day(2001, 1, 1), y1 = day(2002, 1, 1);
    const auto months = inside(MonthLocator().ticks(y0, y1, {}), y0, y1);
    // Both first days of January count, so a year has 13 month ticks; index 11 is December and the
    // last label is January again.
    ASSERT_EQ(months.size(), 13u);
    EXPECT_EQ(months[2], day(2001, 3, 1));
    const QStringList labels = DateFormatter(QStringLiteral("M月")).labels(months);
    EXPECT_EQ(labels.first(), QStringLiteral("1月"));
    EXPECT_EQ(labels[11], QStringLiteral("12月"));
    EXPECT_EQ(labels.last(), QStringLiteral("1月"));

    const auto chosen = inside(MonthLocator({3, 7}).ticks(y0, y1, {}), y0, y1);
    expect_near(chosen, {day(2001, 3, 1), day(2001, 7, 1)});

    const double j1 = day(2001, 7, 1), j16 = day(2001, 7, 16);
    EXPECT_EQ(inside(DayLocator().ticks(j1, j16, {}), j1, j16).size(), 16u);
    const auto hours = inside(HourLocator().ticks(j1, j1 + 1, {}), j1, j1 + 1);
    ASSERT_EQ(hours.size(), 25u);
    // Day numbers here are near 11504, where neighbouring doubles lie about 1.8e-12 apart, so this
    // tolerance demands the very same double.
    EXPECT_NEAR(hours[13], j1 + 13 / 24.0, 1e-12);
    EXPECT_EQ(inside(HourLocator(3).ticks(j1, j1 + 1, {}), j1, j1 + 1).size(), 9u);
}

TEST(PlotTicker, ScalarFormatterSharesDecimalsAndWritesAsciiMinus) {
    const ScalarFormatter f;
    const struct {
        std::vector<double> ticks;
        QStringList labels;
        QString offset;
    } cases[] = {
        {{0, 2.5, 5, 7.5}, {u"0.0"_s, u"2.5"_s, u"5.0"_s, u"7.5"_s}, {}},
        {{-10, 0, 10}, {u"-10"_s, u"0"_s, u"10"_s}, {}},
        {{-0.2, -1e-17, 0.2}, {u"-0.2"_s, u"0.0"_s, u"0.2"_s}, {}},
        {{0.30000000000000004, 0.6}, {u"0.3"_s, u"0.6"_s}, {}},
        {{0.005, 0.01, 0.015}, {u"0.005"_s, u"0.010"_s, u"0.015"_s}, {}},
        {{0, 5e6, 1e7, 1.5e7}, {u"0.0"_s, u"0.5"_s, u"1.0"_s, u"1.5"_s}, u"1e7"_s},
        {{0, 2e-5, 4e-5}, {u"0"_s, u"2"_s, u"4"_s}, u"1e-5"_s},
    };
    for (const auto& c : cases) {
        // Labels and offset come from separate calls and must agree on the scale: 5e6 reads 0.5
        // beside an offset of 1e7.
        EXPECT_EQ(f.labels(c.ticks), c.labels) << c.labels.join(u' ').toStdString();
        EXPECT_EQ(f.offset_text(c.ticks), c.offset);
    }
    // Texts go out by position, and a tick without a text gets an empty label.
    const QStringList fixed = FixedFormatter({u"1月"_s, u"2月"_s}).labels(std::vector<double>{1, 2, 3});
    EXPECT_EQ(fixed, (QStringList{u"1月"_s, u"2月"_s, QString()}));
}

// Conversions act as in C: %d cuts -2.7 to -2, and 1.005 gives +1.00 because its double lies just
// below. Unlike ScalarFormatter, a rounded -0.001 keeps its minus sign.
TEST(PlotTicker, FormatNumberFollowsPrintf) {
    const struct {
        const char16_t* pattern;
        double value;
        const char16_t* text;
    } cases[] = {
        {u"%g", 2.0, u"2"},           {u"%g", 0.5, u"0.5"},          {u"%g", 1e-5, u"1e-05"},
        {u"%.1f%%", 12.34, u"12.3%"}, {u"%d月", 3.0, u"3月"},        {u"%02d", 7, u"07"},
        {u"%.0f°", 11.25, u"11°"},    {u"%d", -2.7, u"-2"},          {u"%+.2f", 1.005, u"+1.00"},
        {u"%e", 12345.678, u"1.234568e+04"}, {u"%5.1f", 3.14159, u"  3.1"}, {u"%-5d|", 3, u"3    |"},
        {u"%.2f", -0.001, u"-0.00"},  {u"%g~%%", 41, u"41~%"},       {u"%.1f", NAN, u"nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_number(QStringView(c.pattern), c.value), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.pattern).toStdString();
    }
    // A pattern must hold exactly one known conversion; none, two or an unknown letter raise
    // ValueError.
    for (const char16_t* bad : {u"no conversion", u"%d and %d", u"%q"}) {
        EXPECT_THROW(format_number(QStringView(bad), 1.0), ValueError) << QString::fromUtf16(bad).toStdString();
    }
}

}  // namespace
}  // namespace tavoline::plot
