/*
 * Pins the exact text and rounding of the number formatters, then the line wrapping. The expected
 * values follow Python's conventions for repr, fixed, general format and round, so they hinge on
 * the stored binary value of a double and on ties going to even. Each table mixes ordinary values
 * with signed zeros, NaN, infinities and exact halves, where an implementation is most likely to
 * differ.
 */
#include "core/text_format.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tf = tavoline::text_format;

namespace {

using tavoline::NaN;
using tavoline::test::kInf;

struct ReprCase {
    double value;
    const char* text;
};

// The shortest digits that read back to the same double are printed, with at least one decimal in
// plain notation. Exponents start below 0.0001 and from 1e16 on: 1e15 is still written out. NaN
// loses its sign, infinity and zero keep theirs.
TEST(TextFormat, PyReprMatchesPythonFloatRepr) {
    const ReprCase cases[] = {
        {25.0, "25.0"},          {0.1, "0.1"},           {-0.0, "-0.0"},
        {0.0, "0.0"},            {1e-05, "1e-05"},       {0.0001, "0.0001"},
        {1.5e-05, "1.5e-05"},    {1e16, "1e+16"},        {1e15, "1000000000000000.0"},
        {123456789.125, "123456789.125"},                {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {1e100, "1e+100"},       {-2.5e-300, "-2.5e-300"}, {0.30000000000000004, "0.30000000000000004"},
        {101.325, "101.325"},    {NaN, "nan"},          {kInf, "inf"},
        {-kInf, "-inf"},         {-NaN, "nan"},         {5e-324, "5e-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(tf::py_repr(c.value), c.text) << c.text;
}

// A shown value that rounds to zero carries no sign; every other text is fixed()'s.
TEST(TextFormat, ShownFixedDropsTheSignOfZeroOnly) {
    // -0.005 gives -0.01 because the double lies slightly beyond the half, so it is no tie.
    const std::pair<double, const char*> cases[] = {
        {-0.001, "0.00"}, {-0.0, "0.00"},   {-1e-17, "0.00"}, {0.0, "0.00"},    {-0.005, "-0.01"},
        {-0.0051, "-0.01"}, {-12.34, "-12.34"}, {-kInf, "-inf"}, {NaN, "nan"},   {-0.4, "-0.40"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(tf::fixed_shown(value, 2), text) << value;
    // The sign is judged after rounding: -0.4 becomes 0 without decimals but stays -0.40 with two.
    EXPECT_EQ(tf::fixed_shown(-0.4, 0), "0");
    EXPECT_EQ(tf::fixed_shown(-0.6, 0), "-1");
}

TEST(TextFormat, FixedIsCorrectlyRoundedAndKeepsNegativeZero) {
    EXPECT_EQ(tf::fixed(-0.001, 2), "-0.00");
    EXPECT_EQ(tf::fixed(-0.04, 1), "-0.0");
    EXPECT_EQ(tf::fixed(99.9, 2), "99.90");
    EXPECT_EQ(tf::fixed(0.999, 4), "0.9990");
    EXPECT_EQ(tf::fixed(2.675, 2), "2.67");  // 2.675 is stored just below the half
    EXPECT_EQ(tf::fixed(0.125, 2), "0.12");  // an exact tie goes to the even digit
    // Also an exact tie, but here the even digit is above: 0.37 or 0.38 gives 0.38.
    EXPECT_EQ(tf::fixed(0.375, 2), "0.38");
    EXPECT_EQ(tf::fixed(41.98, 2), "41.98");
    EXPECT_EQ(tf::fixed(-6.0, 1), "-6.0");
    EXPECT_EQ(tf::fixed(1e20, 1), "100000000000000000000.0");
    EXPECT_EQ(tf::fixed(NaN, 2), "nan");
    EXPECT_EQ(tf::fixed(-NaN, 2), "nan");
    EXPECT_EQ(tf::fixed(-kInf, 1), "-inf");
}

TEST(TextFormat, FormatGAndPlainDecimal) {
    EXPECT_EQ(tf::format_g(99.9), "99.9");
    // Six significant digits are the default, so nine nines round up to 1e+09; plain_decimal below
    // keeps all nine and never turns to an exponent for them.
    EXPECT_EQ(tf::format_g(999999999.0), "1e+09");
    EXPECT_EQ(tf::format_g(0.0001), "0.0001");
    EXPECT_EQ(tf::format_g(120000.0), "120000");
    EXPECT_EQ(tf::format_g(-70.0), "-70");
    EXPECT_EQ(tf::format_g(3.14159265, 3), "3.14");
    EXPECT_EQ(tf::format_g(NaN), "nan");

    EXPECT_EQ(tf::plain_decimal(99.9), "99.9");
    EXPECT_EQ(tf::plain_decimal(999999999.0), "999999999");
    EXPECT_EQ(tf::plain_decimal(999900.0), "999900");
    EXPECT_EQ(tf::plain_decimal(0.999), "0.999");
    EXPECT_EQ(tf::plain_decimal(1e-7), "0.0000001");
    EXPECT_EQ(tf::plain_decimal(-kInf), "-inf");
}

TEST(TextFormat, GroupThousands) {
    EXPECT_EQ(tf::group_thousands(0), "0");
    EXPECT_EQ(tf::group_thousands(999), "999");
    EXPECT_EQ(tf::group_thousands(8760), "8,760");
    EXPECT_EQ(tf::group_thousands(-1234567), "-1,234,567");
    // The magnitude of the smallest 64-bit integer has no positive counterpart in that type, so
    // simply negating the value before grouping would overflow.
    EXPECT_EQ(tf::group_thousands(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
    EXPECT_EQ(tf::qgrouped(255000), QStringLiteral("255,000"));
}

TEST(TextFormat, RoundHalfEvenFollowsPythonRound) {
    struct Case {
        double value;
        int ndigits;
        double expected;
    };
    // Negative digits round to tens, hundreds and so on. 1250 to hundreds is the tie 12.5 and goes
    // to 12, 1350 is 13.5 and goes to 14, while 1250.0001 is past the half and goes up. 1e300 must
    // come back unchanged, without overflowing on the way.
    const Case cases[] = {
        {0.5, 0, 0.0},     {1.5, 0, 2.0},       {2.5, 0, 2.0},      {-2.5, 0, -2.0},
        {-0.5, 0, -0.0},   {2.675, 2, 2.67},    {0.125, 2, 0.12},   {0.375, 2, 0.38},
        {1234.5, -1, 1230.0}, {1250.0, -2, 1200.0}, {1350.0, -2, 1400.0}, {1250.0001, -2, 1300.0},
        {600.0, -3, 1000.0},  {600.0, -4, 0.0},  {-1550.0, -2, -1600.0}, {1e300, 2, 1e300},
        {50.5, 0, 50.0},   {51.5, 0, 52.0},
    };
    for (const auto& c : cases) {
        const double r = tf::round_half_even(c.value, c.ndigits);
        EXPECT_EQ(r, c.expected) << c.value << " to " << c.ndigits;
        // Zero and negative zero compare equal, so the sign needs its own check: -0.5 must give
        // -0.0.
        EXPECT_EQ(std::signbit(r), std::signbit(c.expected)) << c.value;
    }
    EXPECT_TRUE(std::isnan(tf::round_half_even(NaN, 1)));
}

TEST(TextFormat, TruncateToIntRefusesWhatDoesNotFit) {
    EXPECT_EQ(tf::truncate_to_int(7.9), 7);
    EXPECT_EQ(tf::truncate_to_int(-7.9), -7);
    // The range is lopsided: -2^63 fits a 64-bit integer, 2^63 is one too many.
    EXPECT_EQ(tf::truncate_to_int(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(tf::truncate_to_int(9223372036854775808.0), tavoline::ValueError);
    EXPECT_THROW(tf::truncate_to_int(NaN), tavoline::ValueError);
    EXPECT_THROW(tf::truncate_to_int(-kInf), tavoline::ValueError);
}

// Lines break where a reader allows: at blanks and beside CJK characters, never inside a number,
// a unit or a file name, nor between a number and its unit, nor before a closing comma. A piece
// wider than the line keeps a line of its own. Widths here are one per character.
TEST(TextFormat, WrapLinesKeepsNumbersUnitsAndNamesWhole) {
    struct Case {
        const char16_t* text;
        double width;
        QStringList lines;
    };
    // In the fifth row three characters and the comma would need a width of 4, so the third
    // character moves down with its comma. Empty text still gives one empty line, and blanks at
    // the ends or at a break are dropped.
    const Case cases[] = {
        {u"ab 12 kg/s cd", 6, {QStringLiteral("ab"), QStringLiteral("12 kg/s"), QStringLiteral("cd")}},
        {u"总风量 3600 m³/h 按", 9, {QStringLiteral("总风量"), QStringLiteral("3600 m³/h"), QStringLiteral("按")}},
        {u"S4 26 °C", 6, {QStringLiteral("S4"), QStringLiteral("26 °C")}},
        {u"混合风状态计", 4, {QStringLiteral("混合风状"), QStringLiteral("态计")}},
        {u"一二三，四", 3, {QStringLiteral("一二"), QStringLiteral("三，四")}},
        {u"温度（高）", 2, {QStringLiteral("温度"), QStringLiteral("（高）")}},
        {u"EPW文件：chicago_TMYx.epw", 12, {QStringLiteral("EPW文件："), QStringLiteral("chicago_TMYx.epw")}},
        {u"short", 40, {QStringLiteral("short")}},
        {u"", 4, {QString()}},
        {u"  a  b  ", 1, {QStringLiteral("a"), QStringLiteral("b")}},
    };
    const auto by_chars = [](QStringView line) { return double(line.size()); };
    for (const Case& c : cases) {
        EXPECT_EQ(tf::wrap_lines(QString::fromUtf16(c.text), c.width, by_chars), c.lines) << QString::fromUtf16(c.text).toStdString();
    }
}

}  // namespace
