/*
 * Checks the bytes that the CSV writer produces, from single cells up to a saved file. encode_cell
 * first guards text marked as coming from outside, then quotes the cell if the separator in use
 * demands it; Writer joins such cells into rows and puts a byte order mark in front. The tests
 * compare whole byte strings, so a change in separators, line endings or quoting shows at once.
 * Text from outside differs from the program's own text only in the leading apostrophe.
 */
#include "core/csv_io.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using csv_io::Origin;

const QByteArray BOM("\xEF\xBB\xBF");

TEST(CsvIo, ByteOrderMarkFirstAndCrLfAfterEveryRowEmptyOnesIncluded) {
    csv_io::Writer empty;
    EXPECT_EQ(empty.bytes(), BOM);

    csv_io::Writer csv;
    csv.add_row({u"站点"_s, u"北京"_s});
    csv.add_empty_row();
    csv.add_row(QStringList{u"a"_s, QString(), u"c"_s});
    // A row made from an empty list writes a bare line ending, the same bytes as add_empty_row.
    csv.add_row(QStringList{});
    csv.add_row({u"末行"_s});
    EXPECT_EQ(csv.bytes(), BOM + u"站点,北京\r\n\r\na,,c\r\n\r\n末行\r\n"_s.toUtf8());

    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.csv"_s);
    csv.save(path);
    QFile file(path);
    // Opened without the text flag, so line endings are compared as they lie on disk.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), csv.bytes());
}

TEST(CsvIo, CellIsQuotedOnlyWhenItHoldsTheSeparatorAQuoteOrALineBreak) {
    struct Case {
        QString cell;
        QString with_comma;
        QString with_semicolon;
    };
    const std::vector<Case> cases{
        {u"plain"_s, u"plain"_s, u"plain"_s},
        {QString(), QString(), QString()},
        {u" padded "_s, u" padded "_s, u" padded "_s},
        {u"1,5"_s, u"\"1,5\""_s, u"1,5"_s},
        {u"a;b"_s, u"a;b"_s, u"\"a;b\""_s},
        {u"say \"hi\""_s, u"\"say \"\"hi\"\"\""_s, u"\"say \"\"hi\"\"\""_s},
        {u"\""_s, u"\"\"\"\""_s, u"\"\"\"\""_s},
        {u"line\nbreak"_s, u"\"line\nbreak\""_s, u"\"line\nbreak\""_s},
        {u"carriage\rreturn"_s, u"\"carriage\rreturn\""_s, u"\"carriage\rreturn\""_s},
        {u"tab\there"_s, u"tab\there"_s, u"tab\there"_s},
        {u"焓 (kJ/kg)"_s, u"焓 (kJ/kg)"_s, u"焓 (kJ/kg)"_s},
    };
    // Inner quotes are doubled before the cell is wrapped: a lone quote becomes two, then four
    // with the outer pair.
    for (const Case& c : cases) {
        EXPECT_EQ(csv_io::encode_cell(c.cell), c.with_comma) << c.cell.toStdString();
        EXPECT_EQ(csv_io::encode_cell(c.cell, u';'), c.with_semicolon) << c.cell.toStdString();
    }

    csv_io::Writer semicolons(u';');
    semicolons.add_row({u"a;b"_s, u"1,5"_s});
    EXPECT_EQ(semicolons.bytes(), BOM + "\"a;b\";1,5\r\n");
}

TEST(CsvIo, OnlyOutsideTextThatStartsLikeAFormulaIsNeutralised) {
    struct Case {
        QString cell;
        QString outside;  // the same text as the program's own stays as it is
    };
    const std::vector<Case> cases{
        {u"=SUM(A1:A9)"_s, u"'=SUM(A1:A9)"_s},
        {u"+86 10"_s, u"'+86 10"_s},
        {u"-3.20"_s, u"'-3.20"_s},
        {u"@cmd"_s, u"'@cmd"_s},
        {u"=1,2"_s, u"\"'=1,2\""_s},
        {u"=\"x\""_s, u"\"'=\"\"x\"\"\""_s},
        {u"a=b"_s, u"a=b"_s},
        {u" =x"_s, u" =x"_s},
        {u"'quoted"_s, u"'quoted"_s},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        // The apostrophe goes in before the quoting, so =1,2 becomes '=1,2 and then "'=1,2". In
        // the other order it would stand outside the quotes.
        EXPECT_EQ(csv_io::encode_cell(csv_io::outside(c.cell)), c.outside) << c.cell.toStdString();
        EXPECT_EQ(csv_io::encode_cell(c.cell), csv_io::encode_cell({c.cell, Origin::Own})) << c.cell.toStdString();
        // Compares with the input instead of demanding no apostrophe, since a cell such as 'quoted
        // brings its own.
        EXPECT_EQ(csv_io::encode_cell(c.cell).contains(u'\''), c.cell.contains(u'\'')) << c.cell.toStdString();
    }

    // Every leading character: only those a spreadsheet starts a formula with, or drops before
    // one (tab, carriage return), are neutralised.
    const QString guarded = u"=+-@\t\r"_s;
    for (char16_t first = 0; first < 0x3000; ++first) {
        const QString text = QChar(first) + u"1+1"_s;
        const QString written = csv_io::encode_cell(csv_io::outside(text));
        // The comparison is with the encoded own text, not the raw text. A leading comma or quote
        // also changes the cell by quoting, and that must not count as neutralised.
        const bool neutralised = written != csv_io::encode_cell(text);
        EXPECT_EQ(neutralised, guarded.contains(QChar(first))) << int(first);
        EXPECT_TRUE(written.contains(text)) << int(first);
    }
    EXPECT_EQ(csv_io::encode_cell(csv_io::outside(u"\t=1+1"_s)), u"'\t=1+1"_s);
    // A carriage return is both a guarded first character and a line break, so this cell gets the
    // apostrophe and the quotes; the tab above gets the apostrophe alone.
    EXPECT_EQ(csv_io::encode_cell(csv_io::outside(u"\r=1+1"_s)), u"\"'\r=1+1\""_s);

    // Origins by column: numbers the program formats keep their minus sign, the city from the
    // file does not run; cells past the list are the program's own.
    const std::vector<Origin> columns{Origin::Own, Origin::Outside};
    csv_io::Writer csv;
    csv.add_row(QStringList{u"-12.5"_s, u"=HYPERLINK(\"x\")"_s, u"-1"_s}, columns);
    csv.add_row(QStringList{u"-0.0"_s, u"北京"_s}, columns);
    csv.add_row({u"-7"_s, csv_io::outside(u"@home"_s), u"@own"_s});
    EXPECT_EQ(csv.bytes(), BOM + u"-12.5,\"'=HYPERLINK(\"\"x\"\")\",-1\r\n-0.0,北京\r\n-7,'@home,@own\r\n"_s.toUtf8());
}

}  // namespace
