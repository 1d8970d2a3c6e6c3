// The editor's field rules and edit arithmetic, apart from the page.
#include "core/epw_io.h"
#include "support/epw_builder.h"
#include "tabs/editor/editor_edits.h"
#include "tabs/editor/editor_shared.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace tavoline {
namespace {

namespace es = editor_shared;
namespace ee = editor_edits;

// The order of the checks decides the message. Non-finite values go first, then the missing code
// is accepted even outside the range, then the limits apply. A field without an upper limit, such
// as wind_speed, is instead stopped at its missing threshold: 1e6 is refused because it would read
// back as missing.
TEST(EditorRules, ValidateEditorValueCoversOrderAndBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* field;
        double value;
        bool ok;
        const char* reason;
    };
    const Case cases[] = {
        {"drybulb", -70, true, ""},
        {"drybulb", 70, true, ""},
        {"drybulb", 70.01, false, "高于允许上限 70"},
        {"drybulb", -70.5, false, "低于允许下限 -70"},
        {"drybulb", 99.9, true, "EPW缺失值代码"},
        // Beyond the code the reader would read missing, but the user typed a number, not a code.
        {"drybulb", 150, false, "高于允许上限 70"},
        {"drybulb", 1e308, false, "高于允许上限 70"},
        {"drybulb", nan, false, "不能写入NaN或无穷值"},
        {"drybulb", -inf, false, "不能写入NaN或无穷值"},
        {"rh", 100, true, ""},
        {"rh", 100.5, false, "高于允许上限 100"},
        {"rh", 500, false, "高于允许上限 100"},
        {"rh", 999, true, "EPW缺失值代码"},
        {"pressure", 30999, false, "低于允许下限 31000"},
        {"pressure", 120001, false, "高于允许上限 120000"},
        {"wind_speed", -0.1, false, "低于允许下限 0"},
        {"wind_speed", 999, true, "EPW缺失值代码"},
        {"wind_speed", 1e6, false, "达到缺失判定阈值 999，读取时会被当作缺失；如需写入缺失值，请输入缺失编码 999"},
        {"glob_horiz_rad", 1e308, false, "达到缺失判定阈值 9999，读取时会被当作缺失；如需写入缺失值，请输入缺失编码 9999"},
        {"albedo", 1.5, false, "高于允许上限 1"},
        {"pres_weather_obs", -12345, true, ""},
        {"pres_weather_codes", 999999999, true, "EPW缺失值代码"},
        {"pres_weather_codes", 123456789, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        const es::Verdict verdict = es::validate_editor_value(QString::fromLatin1(c.field), c.value);
        EXPECT_EQ(verdict.ok, c.ok);
        // The reason is compared for accepted values too: a missing code is valid but still
        // carries a note, while an ordinary value has none.
        EXPECT_EQ(verdict.reason, QString::fromUtf8(c.reason));
    }
}

// Text that is no number and text that reads as a non-finite number get different messages, so
// parsing has to come before the value checks. A comma is not taken as a decimal point, and
// hexadecimal is refused.
TEST(EditorRules, TypedTextIsReadAsNumberFirst) {
    for (const char* text : {"abc", "", "1,5", "0x10"}) {
        EXPECT_EQ(es::validate_editor_text(QStringLiteral("drybulb"), QString::fromLatin1(text)).reason, u"不是有效数字")
            << text;
    }
    for (const char* text : {"nan", "inf", "-inf"}) {
        EXPECT_EQ(es::validate_editor_text(QStringLiteral("drybulb"), QString::fromLatin1(text)).reason,
                  u"不能写入NaN或无穷值")
            << text;
    }
    // Surrounding spaces and an exponent are allowed: this reads as 10, within the dry bulb range.
    EXPECT_TRUE(es::validate_editor_text(QStringLiteral("drybulb"), QStringLiteral(" 1e1 ")).ok);
}

// Pasted and typed numbers are read as the C locale reads them, the plain decimal forms that
// make up nearly every paste included: the same value, bit for bit, or no number at all.
TEST(EditorRules, NumbersReadAsTheCLocaleReadsThem) {
    for (const char* text : {"0", "-0", "+1.5", "1.", ".5", "-.5", "1e5", "1E-5", "1e+05", "-7.25e2", "00012.50",
                             "123456789", "0.1", "1e308", "1e400", "-1e400", "4.9e-324", "1e-400", "+-1", "-+1",
                             "++1", "1e", "e1", "1.2.3", "1-2", "1e5.5", ".", "-", "+", "1,000", "1,5", "12e"}) {
        const QString typed = QString::fromLatin1(text);
        bool ok = false;
        // Qt's C locale serves as the reference, so the list needs no expected values of its own.
        // It mixes plain decimals with signs, exponents, overflow, underflow and malformed text,
        // where a quicker reader could differ.
        const double expected = QLocale::c().toDouble(typed, &ok);
        const std::optional<double> read = es::parse_number(typed);
        ASSERT_EQ(read.has_value(), ok) << text;
        // When both agree that the text is no number, there is no value to compare, and the empty
        // optional must not be dereferenced.
        if (!ok) continue;
        EXPECT_EQ(*read, expected) << text;
        // 0.0 equals -0.0 under ==, so the sign of "-0" needs its own check.
        EXPECT_EQ(std::signbit(*read), std::signbit(expected)) << text;
    }
}

TEST(EditorRules, LabelsIntervalsAndHeaders) {
    EXPECT_EQ(es::hour_interval_text(1), u"00:00–01:00");
    // Hours count from 1 to 24 and name the interval they end, so the last one closes at 24:00 and
    // does not wrap to 00:00.
    EXPECT_EQ(es::hour_interval_text(24), u"23:00–24:00");
    EXPECT_EQ(es::variable_from_header(QStringLiteral(" 相对湿度 (%) ")), QStringLiteral("rh"));
    EXPECT_EQ(es::variable_from_header(QStringLiteral("wind_speed")), QStringLiteral("wind_speed"));
    EXPECT_EQ(es::variable_from_header(QStringLiteral("相对湿度")), std::nullopt);  // the unit belongs to the label
    EXPECT_EQ(es::variable_from_header(QStringLiteral("时段")), std::nullopt);
    // The editor's fields must stand in the same order as the reader's, because one index serves
    // both as matrix column and as position in the editor's list.
    for (int k = 0; k < epw_io::N_DATA; ++k) EXPECT_EQ(es::EDIT_VARS[std::size_t(k)].field, epw_io::FIELDS[std::size_t(k)].name);
}

// NaN is skipped, but 99.9 counts as the maximum: the function gets only the values, not the
// field, so it cannot know a missing code. Without a single value it returns a phrase in place of
// a range.
TEST(EditorRules, RangeTextAndCopyText) {
    EXPECT_EQ(es::range_text(Eigen::ArrayXd()), u"无有效值");
    Eigen::ArrayXd values(4);
    values << 12.3456, std::nan(""), 99.9, -3.0;
    EXPECT_EQ(es::range_text(values), u"-3～99.9");
    // All nine digits must survive, or the missing code of pres_weather_codes would be pasted back
    // as another number.
    EXPECT_EQ(es::copy_text(999999999), u"999999999");
    EXPECT_EQ(es::copy_text(21.7), u"21.7");
    EXPECT_EQ(es::copy_text(-5), u"-5");
}

// A pasted value is the one it came from exactly when it reads as the table showed that one
// (two decimals, ties to even) or as a copy wrote it (eight digits): at the edges of both, at
// every magnitude a field holds.
TEST(EditorRules, APastedValueIsAsCopiedOnlyWhereItsTextWouldBe) {
    struct Case {
        double current, pasted;
        bool copied;
    };
    // 0.125 is an exact tie and goes to the even 0.12, so 0.13 is no copy of it. 2.675 is stored
    // slightly below its decimal form and shows as 2.67. 0.123456789 matches through its
    // eight-digit copy, not through the two decimals.
    for (const Case& c : {Case{2.675, 2.67, true}, Case{1.005, 1.0, true}, Case{0.125, 0.12, true},
                          Case{0.125, 0.13, false}, Case{21.7, 21.71, false}, Case{0.123456789, 0.12345679, true},
                          Case{999999999, 999999999.004, false}, Case{-40.004, -40.0, true}}) {
        EXPECT_EQ(es::as_copied(c.current, c.pasted), c.copied) << c.current << " " << c.pasted;
    }
    // Either side of each text's reach, against what the texts themselves read back as.
    const auto reads_back = [](double current, double pasted) {
        // This states the rule by way of the texts themselves: equal outright, or equal to what
        // the shown or copied text reads back as. as_copied has to give the same answer.
        return current == pasted || es::parse_number(es::shown_text(current)) == pasted ||
               es::parse_number(es::copy_text(current)) == pasted;
    };
    for (const double current : {0.0, 0.004999, 1.005, -12.345, 101.325, 8760.5, 123456.78901, 99999.995, 1e9 + 0.25}) {
        const double shown = *es::parse_number(es::shown_text(current));
        const double copied = *es::parse_number(es::copy_text(current));
        // The candidates sit on and just beside the limits: the neighbouring doubles of the shown
        // value, half a unit of the second decimal either way and slightly more, and a relative
        // 5e-8, which is half a unit of the eighth digit when the number begins with 1.
        for (const double pasted : {shown, copied, std::nextafter(shown, INFINITY), std::nextafter(shown, -INFINITY),
                                    current + 0.005, current - 0.005, current + 0.0051, current * (1 + 5e-8)}) {
            EXPECT_EQ(es::as_copied(current, pasted), reads_back(current, pasted)) << current << " " << pasted;
        }
    }
}

// Equality allows a small distance: 49.9995 and 50.0005 are 0.0005 away from 50 and match, while
// 49.999 is 0.001 away and does not.
TEST(EditorEdits, EqualityIsClosenessToTheThreshold) {
    Eigen::ArrayXd rh(4);
    rh << 49.9995, 50.0005, 49.999, 50.0;
    const BoolMask all = BoolMask::Constant(4, true);
    const BoolMask hits = ee::compare(rh, ee::Comparison::equal, 50.0, all);
    EXPECT_TRUE(hits(0));
    EXPECT_TRUE(hits(1));
    EXPECT_FALSE(hits(2));
    EXPECT_TRUE(hits(3));
    BoolMask base = all;
    base(3) = false;
    // The base mask limits which records can match. 50.0005 and 50.0 both reach the threshold, but
    // the last is masked out, which leaves one. 49.9995 is not counted, so the closeness does not
    // extend to this comparison.
    EXPECT_EQ(ee::compare(rh, ee::Comparison::greater_equal, 50.0, base).count(), 1);
}

TEST(EditorEdits, CandidateFailuresStopAtTheEighth) {
    const Eigen::ArrayXd candidate = Eigen::ArrayXd::Constant(20, 80.0);
    BoolMask flags = BoolMask::Constant(20, true);
    // The first record also holds 80 but is outside the selection, so it is not checked. The list
    // starts at record 2 and its eighth entry is record 9, although 19 records would fail.
    flags(0) = false;
    const QStringList failures = ee::candidate_failures(QStringLiteral("drybulb"), candidate, flags);
    ASSERT_EQ(failures.size(), 8);
    EXPECT_EQ(failures.front(), u"EPW记录2：高于允许上限 70");
    EXPECT_EQ(failures.back(), u"EPW记录9：高于允许上限 70");
}

TEST(EditorEdits, ChangedFindsFieldsAndRecordsBeyondTolerance) {
    DataMatrix before = DataMatrix::Zero(3, epw_io::N_DATA);
    before(0, 2) = 50.0;
    DataMatrix after = before;
    after(0, 2) = 50.0001;  // within the relative tolerance
    after(2, 1) = 3.0;
    after(2, 28) = 1.0;
    // Field 2 moved by only 0.0001 on 50, a relative 2e-6, so neither it nor record 0 is reported.
    // Record 2 changed in two fields but is listed once.
    const ee::MatrixChange change = ee::changed(before, after);
    EXPECT_EQ(change.fields, (std::vector<int>{1, 28}));
    EXPECT_EQ(change.records, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(ee::joined_labels(ee::field_names({1, 2})), u"露点温度 (°C)、相对湿度 (%)");
}

TEST(EditorEdits, CsvHasHeaderRawHourAndMissingCodes) {
    QTemporaryDir dir;
    const EPWData data = epw_io::parse(test::EpwBuilder::days(QDate(2001, 1, 1), 2).cell(3, 6, QStringLiteral("99.9")).write(dir));
    // The mask selects the first 24 of 48 records, which is the first of the two days.
    BoolMask flags = BoolMask::Constant(data.n_rows, false);
    flags.head(24).setConstant(true);
    const QByteArray bytes = ee::editor_csv(data, QStringLiteral("drybulb"), flags);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes skipped are the UTF-8 byte order mark checked above; left in, they would
    // become part of the first header name.
    const QString text = QString::fromUtf8(bytes.mid(3));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 26);  // header, 24 records, nothing after the last CR LF
    EXPECT_EQ(lines[0], u"月,日,时,干球温度 (°C)");
    EXPECT_TRUE(lines[1].startsWith(u"1,1,1,"));
    // The missing code is written as a number with the usual two decimals, not as a blank or a
    // dash. The hour column holds the file's own 1 to 24, not the interval text.
    EXPECT_EQ(lines[3], u"1,1,3,99.90");
    EXPECT_TRUE(lines[24].startsWith(u"1,1,24,"));
    EXPECT_TRUE(lines[25].isEmpty());
}

TEST(EditorEdits, EditedNameAndSourceAlignment) {
    QTemporaryDir dir;
    EPWData data = epw_io::parse(test::EpwBuilder::days(QDate(2001, 1, 1), 2).write(dir, QStringLiteral("station.epw")));
    EXPECT_EQ(ee::edited_epw_name(data), u"station_edited.epw");
    EPWData shifted = data;
    EXPECT_TRUE(ee::source_mismatch(data, shifted).isEmpty());
    // Row 5 held hour 6. One differing hour is enough for a mismatch even though both datasets
    // have the same length.
    shifted.hour(5) = 7;
    EXPECT_FALSE(ee::source_mismatch(data, shifted).isEmpty());
    const EPWData shorter = epw_io::parse(test::EpwBuilder::days(QDate(2001, 1, 1), 1).write(dir, QStringLiteral("short.epw")));
    EXPECT_FALSE(ee::source_mismatch(data, shorter).isEmpty());
    // Without a source name there is nothing to put before the suffix, so the suggestion falls
    // back to a plain name.
    data.source_file.clear();
    EXPECT_EQ(ee::edited_epw_name(data), u"edited.epw");
}

}  // namespace
}  // namespace tavoline
