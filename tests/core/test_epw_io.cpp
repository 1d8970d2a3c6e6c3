#include "core/epw_io.h"
#include "core/epw_reading.h"

#include "core/csv_io.h"
#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/expect_error.h"
#include "support/recording_sink.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#ifdef Q_OS_UNIX
#include "support/file_size_limit.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps just the texts, in the order the check gives them, so that a failed comparison can print
// all of them joined in one line.
QStringList coverage_texts(const tavoline::EPWData& data) {
    QStringList texts;
    for (const auto& issue : tavoline::epw_io::coverage_issues(data)) texts << issue.text;
    return texts;
}

// An import issue as it is shown and written.
struct IssueAsShown {
    // Counts from 1, as the messages do.
    std::int64_t record;
    std::int64_t line;
    QString field;
    QString reason;
    QString handling;

    // EXPECT_EQ on whole vectors and ElementsAre both need this; all five members must match.
    friend bool operator==(const IssueAsShown&, const IssueAsShown&) = default;
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// the struct. Without it a failed comparison could not show the issue's texts. The attribute
// covers a build in which no assertion happens to call it.
[[maybe_unused]] void PrintTo(const IssueAsShown& i, std::ostream* os) {
    *os << "{" << i.record << ", " << i.line << ", " << i.field.toStdString() << ", " << i.reason.toStdString()
        << ", " << i.handling.toStdString() << "}";
}

// Expands the compact issues into texts. This goes through the container, not the single issue,
// because an issue holds codes and the container turns them into words. The order is kept, so
// index i here is the same issue as index i in the source.
std::vector<IssueAsShown> issues_as_shown(const tavoline::ImportIssues& issues) {
    std::vector<IssueAsShown> shown;
    for (const tavoline::ImportIssue& issue : issues) {
        // The texts are bound by position: field, reason, handling. A swap here would still
        // compile, as all three have the same type.
        const auto [field, reason, handling] = issues.texts(issue);
        shown.push_back({issue.record, issue.line(), field, reason, handling});
    }
    return shown;
}

using namespace tavoline;
using tavoline::test::EpwBuilder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using tavoline::NaN;
constexpr double Inf = std::numeric_limits<double>::infinity();

using test::message_of;

// Column of a data field in a record line. Six cells come first (year, month, day, hour, minute,
// flags), so drybulb with index 0 is column 6 and visibility with index 18 is column 24. The name
// must be spelled exactly: field_index gives -1 for an unknown one, which would come out here as
// 5, the flags column.
int column_of(std::string_view field) { return 6 + epw_io::field_index(QLatin1StringView(field.data(), qsizetype(field.size()))); }

// Reads without text mode, so line ends and byte order marks arrive as they are on disk. The check
// is an EXPECT because an ASSERT cannot be used in a function that returns a value; after a failed
// open the result is empty.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Splits at line feeds alone and drops the one empty piece that follows the final line feed:
// "a\nb\n" gives two lines, not three. A further blank line at the end would stay, and so would a
// carriage return. The bytes are taken as UTF-8, so this does not suit files written in another
// encoding.
QStringList read_lines(const QString& path) {
    QStringList lines = QString::fromUtf8(read_bytes(path)).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Fixture with a temporary folder of its own for each test; the folder and what the test left in
// it are removed when the fixture goes.
class EpwIoTest : public ::testing::Test {
protected:
    // Only forms the full name; no file is created.
    QString path(const QString& name = u"t.epw"_s) const { return QDir(dir.path()).filePath(name); }
    // Goes through a file on disk because the parser takes a path. Calls without a name share
    // t.epw, so a test that needs two files at once must name them, and a test that lists the
    // folder will find t.epw there.
    EPWData parse_bytes(const QByteArray& bytes, const QString& name = u"t.epw"_s) {
        return epw_io::parse(test::write_file(dir, name, bytes));
    }
    EPWData parse_builder(const EpwBuilder& builder) { return parse_bytes(builder.bytes()); }

    QTemporaryDir dir;
};

// A short, valid dataset held only in memory: `n` hours of 1 January.
EPWData memory_dataset(int n = 3) {
    EPWData d;
    d.location = Location{u"上海"_s, u"SH"_s, u"CHN"_s, u"SRC"_s, u"583670"_s, 31.2304, 121.4737, 8.0, 4.5};
    d.n_rows = n;
    d.year = IntColumn::Constant(n, 2001);
    d.month = IntColumn::Constant(n, 1);
    d.day = IntColumn::Constant(n, 1);
    d.hour = IntColumn::LinSpaced(n, 1, n);
    d.minute = IntColumn::Zero(n);
    for (int r = 0; r < n; ++r) d.flags << u"F"_s;
    d.data = DataMatrix::Zero(n, epw_io::N_DATA);
    return d;
}

// ---------------------------------------------------------------------------------------
// Real files

struct RealFile {
    // File name in the test data folder; the part before the dot also becomes the name of the
    // test.
    const char* name;
    const char* city;
    const char* country;
    double latitude;
    double longitude;
    double timezone;
    double elevation;
};

// Keeps test listings readable: gtest would otherwise print the parameter's bytes.
void PrintTo(const RealFile& file, std::ostream* os) { *os << file.name; }

// Adds the parameter to the existing fixture, so the path and parse helpers remain available to
// parameterised tests.
class EpwIoRealFileTest : public EpwIoTest, public ::testing::WithParamInterface<RealFile> {};

// Runs two rounds. The first write may change a value within the precision of its field's format,
// so the first comparison of data has a tolerance; by the second write the values are already as
// the writer puts them, and the two files must match in every byte.
TEST_P(EpwIoRealFileTest, ReadsAndWritesBackWithoutLoss) {
    const RealFile& f = GetParam();
    const auto source_opt = test::test_data_file(QString::fromLatin1(f.name));
    // A missing data file skips the test rather than failing it, so the suite also runs on a
    // machine that does not have these files.
    if (!source_opt) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or " << f.name << " missing";
    const QString source = *source_opt;

    const EPWData d = epw_io::parse(source);
    ASSERT_TRUE(d.location);
    EXPECT_EQ(d.location->city, QString::fromLatin1(f.city));
    EXPECT_EQ(d.location->country, QString::fromLatin1(f.country));
    EXPECT_DOUBLE_EQ(d.location->latitude, f.latitude);
    EXPECT_DOUBLE_EQ(d.location->longitude, f.longitude);
    EXPECT_DOUBLE_EQ(d.location->timezone, f.timezone);
    EXPECT_DOUBLE_EQ(d.location->elevation, f.elevation);
    const QStringList source_lines = read_lines(source);
    // Entry i of HEADER_KEYS has to be the key of line i in the file: its member pointer picks the
    // stored raw line, which is compared with the text of the source line.
    for (std::size_t i = 0; i < HEADER_KEYS.size(); ++i)
        EXPECT_EQ(d.header_raw.*HEADER_KEYS[i].line, source_lines[qsizetype(i)]) << HEADER_KEYS[i].name;
    // 365 days of 24 hours.
    EXPECT_EQ(d.n_rows, 8760);
    EXPECT_FALSE(d.leap);
    EXPECT_EQ(d.coverage_label(), u"普通全年（365天 / 8,760小时）"_s);
    EXPECT_TRUE(epw_io::coverage_issues(d).empty()) << coverage_texts(d).join(u" | "_s).toStdString();
    EXPECT_TRUE(d.import_issues.empty());
    EXPECT_EQ(d.source_file, source);
    EXPECT_EQ(d.flags.size(), 8760);
    // Hours are numbered 1 to 24, not 0 to 23, so the last record of the year carries 24.
    EXPECT_EQ(d.hour(0), 1);
    EXPECT_EQ(d.hour(8759), 24);

    const QString copy = path(u"copy.epw"_s);
    epw_io::write(copy, d);
    const EPWData back = epw_io::parse(copy);
    EXPECT_EQ(back.header_raw, d.header_raw);
    EXPECT_EQ(back.location, d.location);
    EXPECT_EQ(back.flags, d.flags);
    // Time columns are whole numbers and are compared exactly, unlike the data fields below.
    for (const char* name : {"year", "month", "day", "hour", "minute"})
        EXPECT_TRUE((back.get_time(QLatin1StringView(name)) == d.get_time(QLatin1StringView(name))).all()) << name;
    // Each value comes back as its field's format wrote it.
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        // Half a unit of the last decimal the format writes: with two decimals 0.5 * 0.01 = 0.005.
        // The extra 1e-9 absorbs the binary error of a value that lies right on that border.
        const double tolerance = 0.5 * std::pow(10.0, -epw_io::decimals(epw_io::FIELDS[k].format)) + 1e-9;
        EXPECT_LE((back.field(k) - d.field(k)).abs().maxCoeff(), tolerance) << epw_io::FIELDS[k].name;
    }
    // Writing what was read back reproduces the file byte for byte.
    const QString again = path(u"again.epw"_s);
    epw_io::write(again, back);
    EXPECT_EQ(read_bytes(again), read_bytes(copy));
}

// The last argument names each case. Test names may not contain a dot, so "chicago.epw" is cut to
// "chicago"; the names must also differ from one another.
INSTANTIATE_TEST_SUITE_P(RealEpw, EpwIoRealFileTest,
                         ::testing::Values(RealFile{"chicago.epw", "Chicago Ohare Intl Ap", "USA", 41.98, -87.92, -6.0, 201.0},
                                           RealFile{"tokyo.epw", "Tokyo", "JPN", 35.6866666666667, 139.765, 9.0, 6.0}),
                         [](const auto& info) {
                             // Copied into a std::string because the parameter is a plain
                             // character pointer, without find or substr.
                             const std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// Stricter than the round trip above: the values of this file already have no more decimals than
// their formats, so they must come back exactly equal, with no tolerance.
TEST_F(EpwIoTest, ChicagoDataIsAlreadyAtItsFormatPrecision) {
    TAVOLINE_REQUIRE_TEST_FILE(source, "chicago.epw");
    const EPWData d = epw_io::parse(source);
    const QString copy = path();
    epw_io::write(copy, d);
    const EPWData back = epw_io::parse(copy);
    EXPECT_TRUE((back.data == d.data).all());
    EXPECT_DOUBLE_EQ(d.get(u"drybulb")(0), -12.2);
    EXPECT_DOUBLE_EQ(d.get(u"pressure")(0), 99500);
    // The missing code is kept in the data as the number it is; turning it into NaN is left to
    // clean_values.
    EXPECT_DOUBLE_EQ(d.get(u"pres_weather_codes")(0), 999999999);
}

// ---------------------------------------------------------------------------------------
// Reading

TEST_F(EpwIoTest, SyntheticYearsReadWithTheirCalendar) {
    const EPWData common = parse_builder(EpwBuilder::common_year(1999));
    EXPECT_EQ(common.n_rows, 8760);
    EXPECT_FALSE(common.leap);
    // The year of the records is taken over as it stands in the file.
    EXPECT_EQ(common.year0, 1999);
    EXPECT_TRUE(common.import_issues.empty());

    const EPWData leap = parse_builder(EpwBuilder::leap_year(2000));
    EXPECT_EQ(leap.n_rows, 8784);
    EXPECT_TRUE(leap.leap);
    EXPECT_TRUE(leap.has_feb29());

    // 366 days from 1 January 2001 have no 29 February: leap by count only.
    const EPWData long_common = parse_builder(EpwBuilder::days(QDate(2001, 1, 1), 366));
    // 366 days make 8,784 rows, which is enough to set the flag although no record has the date.
    EXPECT_TRUE(long_common.leap);
    EXPECT_FALSE(long_common.has_feb29());

    // A short period with 29 February is leap by date.
    const EPWData february = parse_builder(EpwBuilder::days(QDate(2004, 2, 28), 2));
    // With 48 rows the count cannot point to a leap year, so the flag has to come from the date of
    // the second day.
    EXPECT_TRUE(february.leap);
    EXPECT_EQ(february.n_rows, 48);
}

// The smallest file that opens has nine lines: eight header lines and one record. Blank lines at
// the end, including those made of spaces or tabs, do not count, neither as records nor towards
// that minimum.
TEST_F(EpwIoTest, LineCountsAndTrailingBlankLines) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    const QStringList lines = day.lines();

    const EPWData nine = parse_bytes((lines.mid(0, 9).join(u'\n') + u'\n').toUtf8());
    EXPECT_EQ(nine.n_rows, 1);

    const EPWData padded = parse_bytes(day.bytes() + "\n  \n\t\n\n");
    EXPECT_EQ(padded.n_rows, 24);

    // Stores the bytes and expects the message for too few lines, with the full path in it.
    const auto refused = [&](const QByteArray& bytes) {
        const QString file = test::write_file(dir, u"short.epw"_s, bytes);
        EXPECT_EQ(message_of<ValueError>([&] { epw_io::parse(file); }),
                  u"EPW 文件行数过少，无法解析：%1"_s.arg(file));
    };
    // Three ways to have no record: nothing at all, the header alone, and the header followed by
    // blank lines. The last one has eleven lines and would pass if the lines were counted before
    // the blank ones are dropped.
    refused(QByteArray());
    refused((lines.mid(0, 8).join(u'\n') + u'\n').toUtf8());
    refused((lines.mid(0, 8).join(u'\n') + u"\n \n\n"_s).toUtf8());
}

// The same day is read with each kind of line end and must equal the reading with line feeds. The
// pair "\r\n" has to count as one end: taken as two it would put blank lines between the header
// lines and shift all that follows.
TEST_F(EpwIoTest, LineEndsOfEveryKind) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 3, 1), 1);
    const EPWData reference = parse_builder(day);
    for (const QString& eol : {u"\r\n"_s, u"\r"_s, u"\u2028"_s, u"\f"_s, u"\u0085"_s}) {
        const EPWData d = parse_bytes(day.bytes(eol));
        EXPECT_EQ(d.n_rows, 24);
        EXPECT_EQ(d.header_raw, reference.header_raw);
        EXPECT_EQ(d.flags, reference.flags);
        EXPECT_TRUE((d.data == reference.data).all());
    }
}

// The mark is kept as the character U+FEFF in front of LOCATION. It does no harm to the parsing,
// since the city is the second field and the keyword is not checked, and writing the stored line
// puts the mark back.
TEST_F(EpwIoTest, ByteOrderMarkStaysInTheFirstLineAndIsWrittenBack) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    const EPWData d = parse_bytes("\xEF\xBB\xBF" + day.bytes());
    ASSERT_TRUE(d.header_raw.location);
    EXPECT_TRUE(d.header_raw.location->startsWith(QChar(0xFEFF)));
    EXPECT_EQ(d.location->city, u"Synthetic City"_s);

    const QString out = path(u"out.epw"_s);
    epw_io::write(out, d);
    const QByteArray bytes = read_bytes(out);
    // The escape ends before the L, which is no hexadecimal digit; a letter from A to F there
    // would be swallowed by it.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFLOCATION,"));
    // The mark must not appear twice, once from the stored line and once more from the writer.
    EXPECT_FALSE(bytes.mid(3).contains("\xEF\xBB\xBF"));
}

// The header lines as they would stand in a file, in the given encoding.
QByteArray encoded(const EpwBuilder& builder, const char* encoding) {
    QStringEncoder encoder(encoding);
    // The encoder hands back an object that converts later and refers to the encoder. Returning a
    // QByteArray forces the conversion while the encoder still exists; returning `auto` instead
    // would leave a dangling reference.
    return encoder.encode(builder.text());
}

// For each encoding a file is opened, one value is changed and the file saved. The encoding found
// on reading must be used again for writing, and apart from the changed cell each byte must be as
// before.
TEST_F(EpwIoTest, HeaderEncodingsSurviveOpenEditAndSave) {
    struct Case {
        const char* name;
        const char* encoding;
        // What the parser should detect from the bytes alone; it is not told the encoding.
        text_encoding::Encoding expected;
        QString comment;
    };
    const Case cases[] = {
        {"UTF-8", "UTF-8", text_encoding::Encoding::Utf8, u"COMMENTS 1,气象站 für Zürich"_s},
        {"Latin-1", "windows-1252", text_encoding::Encoding::Windows1252, u"COMMENTS 1,Station für Zürich, Messnetz"_s},
        {"GB 18030", "GB18030", text_encoding::Encoding::Gb18030, u"COMMENTS 1,中国标准气象数据，上海宝山站"_s},
    };
    for (const Case& c : cases) {
        const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1).header(5, c.comment);
        const QByteArray original = encoded(day, c.encoding);
        // Guards the case itself: if the comment had the same bytes in both encodings, the file
        // would be plain UTF-8 and the case would show nothing about detection.
        if (c.expected != text_encoding::Encoding::Utf8) {
            ASSERT_NE(original, day.bytes()) << c.name << ": the comment must need the encoding";
        }
        EPWData d = parse_bytes(original);
        EXPECT_EQ(d.header_raw.comments1, c.comment) << c.name;
        EXPECT_EQ(d.encoding, c.expected) << c.name;

        const QString out = path(u"out.epw"_s);
        // Row 3 is record 4, and drybulb is column 6. Hence the expected file is the builder's own
        // text with cell (4, 6) set to "12.30", the value in the field's two decimals.
        d.get(u"drybulb")(3) = 12.3;
        const epw_io::WriteResult written = epw_io::write(out, d);
        EXPECT_EQ(written.encoding, c.expected) << c.name;
        EXPECT_TRUE(written.note.isEmpty()) << c.name;
        EXPECT_EQ(read_bytes(out), encoded(EpwBuilder(day).cell(4, 6, u"12.30"_s), c.encoding)) << c.name;
    }
}

// The file is read as windows-1252 because of the "ü", whose single byte is not valid UTF-8. The
// comment added afterwards has characters that encoding lacks, so the writer switches the whole
// file to UTF-8 and says so in the note. Both comments must survive, the old one and the new one.
TEST_F(EpwIoTest, TextTheFileEncodingCannotHoldIsWrittenAsUtf8WithANote) {
    EPWData d = parse_bytes(encoded(EpwBuilder::days(QDate(2001, 1, 1), 1).header(5, u"COMMENTS 1,für"_s), "windows-1252"));
    ASSERT_EQ(d.encoding, text_encoding::Encoding::Windows1252);
    d.header_raw.comments2 = u"COMMENTS 2,上海"_s;
    const QString out = path(u"out.epw"_s);
    const epw_io::WriteResult written = epw_io::write(out, d);
    EXPECT_EQ(written.encoding, text_encoding::Encoding::Utf8);
    EXPECT_EQ(written.note, u"表头或标志文本含有 windows-1252 编码无法表示的字符，文件已改用 UTF-8 编码保存"_s);
    const EPWData back = epw_io::parse(out);
    EXPECT_EQ(back.encoding, text_encoding::Encoding::Utf8);
    EXPECT_EQ(back.header_raw.comments1, u"COMMENTS 1,für"_s);
    EXPECT_EQ(back.header_raw.comments2, u"COMMENTS 2,上海"_s);
}

// A file is told GB 18030 or windows-1252 by a byte no other text repeats: a bad number cell,
// which the writer writes as a number. Its flag texts alone may then be valid UTF-8 in that
// encoding's bytes, and would come back as other characters.
TEST_F(EpwIoTest, FlagTextsThatWouldReadBackAsUtf8AreWrittenAsUtf8WithANote) {
    struct Case {
        const char* encoding;
        text_encoding::Encoding expected;
        // Supplies the byte sequence that rules out UTF-8 on reading. It does not survive writing,
        // as the cell is no number and is replaced by the field's missing code.
        QString bad_cell;
        QString flags;  // in `encoding` their bytes are valid UTF-8
    };
    // In the second case "Ã" and "©" are the bytes C3 A9 in windows-1252, and the same two bytes
    // are "é" in UTF-8. Written back in windows-1252, the flags would thus be read as a different
    // text.
    const Case cases[] = {
        {"GB18030", text_encoding::Encoding::Gb18030, u"0.26淌5"_s, u"?9?9呛9?9"_s},
        {"windows-1252", text_encoding::Encoding::Windows1252, u"0.26ü5"_s, u"?9Ã©9?9"_s},
    };
    for (const Case& c : cases) {
        // The bad number goes into record 3 and the flags into record 5, which is row 4 of the
        // dataset.
        const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1).cell(3, 6, c.bad_cell).cell(5, 5, c.flags);
        const EPWData d = parse_bytes(encoded(day, c.encoding));
        ASSERT_EQ(d.encoding, c.expected) << c.encoding;
        ASSERT_EQ(d.flags[4], c.flags) << c.encoding;

        const QString out = path(u"out.epw"_s);
        const epw_io::WriteResult written = epw_io::write(out, d);
        // Unlike the case before, each character here can be held by the file's encoding; it is
        // the reading back that would go wrong, and the note gives that other reason.
        EXPECT_EQ(written.encoding, text_encoding::Encoding::Utf8) << c.encoding;
        EXPECT_EQ(written.note, u"表头或标志文本按 %1 编码写出后会被读成别的字符，文件已改用 UTF-8 编码保存"_s.arg(
                                    QString::fromLatin1(c.encoding)))
            << c.encoding;
        const EPWData back = epw_io::parse(out);
        EXPECT_EQ(back.flags[4], c.flags) << c.encoding;
        EXPECT_TRUE(back.flags == d.flags) << c.encoding;
    }
}

// The codes are nine digits, one per position, but are stored as a number, which loses leading
// zeros: "019999999" becomes 19999999. The dataset therefore keeps the texts read as well, and the
// writer uses such a text as long as it still belongs to the value.
TEST_F(EpwIoTest, PresentWeatherCodesKeepAllNinePositions) {
    // The field has index 21, so this is column 27.
    const int codes = column_of("pres_weather_codes");
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1)
                               .cell(1, codes, u"019999999"_s)
                               .cell(2, codes, u"0"_s)  // as some writers give it: kept as read
                               .cell(3, codes, u"999999999"_s)
                               .cell(4, codes, u""_s);
    EPWData d = parse_builder(day);
    EXPECT_EQ(d.get(u"pres_weather_codes")(0), 19999999.0);
    const QString out = path(u"out.epw"_s);
    // Writes the dataset and returns the code cells of records 1 to 5. It refers to the dataset,
    // so a second call shows the edits made in between.
    const auto written_codes = [&] {
        epw_io::write(out, d);
        const QStringList lines = read_lines(out);
        QStringList cells;
        for (int r = 0; r < 5; ++r) cells << lines[8 + r].split(u',')[codes];
        return cells;
    };
    // The short "0" comes back unpadded because its value was not touched, while the empty cell
    // has become the missing code. Record 5 was left as the builder made it.
    EXPECT_EQ(written_codes(), (QStringList{u"019999999"_s, u"0"_s, u"999999999"_s, u"999999999"_s,
                                            day.cells(5)[codes]}));

    // An edited value no longer matches the text read, so it is written from the number and padded
    // to nine digits: 5 gives "000000005".
    d.get(u"pres_weather_codes")(0) = 29999999;
    d.get(u"pres_weather_codes")(1) = 5;
    EXPECT_EQ(written_codes().mid(0, 2), (QStringList{u"029999999"_s, u"000000005"_s}));

    // Rows filtered out of step with the texts read: every code is written in full.
    EPWData shorter = memory_dataset(2);
    // The texts come from a file with 24 records, while this dataset has two rows.
    shorter.weather_code_texts = d.weather_code_texts;
    shorter.get(u"pres_weather_codes")(0) = 19999999;
    epw_io::write(out, shorter);
    EXPECT_EQ(read_lines(out)[8].split(u',')[codes], u"019999999"_s);
}

// A pipe without a writer would block on opening and /dev/zero has no end, so these have to be
// refused by the kind of file, before any reading. If that order changes, the test may hang
// instead of failing.
TEST_F(EpwIoTest, SpecialFilesAndOtherEncodingsAreRefusedBeforeReading) {
    const QByteArray day = EpwBuilder::days(QDate(2001, 1, 1), 1).bytes();
    // In UTF-16 each ASCII character carries a zero byte, so the very first line shows that the
    // file is not in an encoding that can be read.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString utf16_file = test::write_file(dir, u"utf16.epw"_s, QByteArray(utf16.encode(QString::fromUtf8(day))));
    EXPECT_EQ(message_of<ValueError>([&] { epw_io::parse(utf16_file); }),
              u"EPW 文件第 1 行含有 NUL 字节：文件不是受支持编码（UTF-8、GB 18030 或 Windows-1252）的文本文件，或该行已损坏：%1"_s
                  .arg(utf16_file));

    // A folder is refused with the same message as the special files.
    QStringList special{dir.path()};
#ifdef Q_OS_UNIX
    const QString fifo = path(u"fifo.epw"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = path(u"zero.epw"_s);
    // A link, so that its target decides: this one leads to a device and is refused, the one
    // further down leads to a regular file and opens.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    special << fifo << zero;
#endif
    for (const QString& file : special)
        EXPECT_EQ(message_of<FileError>([&] { epw_io::parse(file); }),
                  u"无法打开 EPW 文件：%1（不是普通文件）"_s.arg(file));

    // A link to a regular file is that file.
#ifdef Q_OS_UNIX
    const QString link = path(u"link.epw"_s);
    ASSERT_TRUE(QFile::link(test::write_file(dir, u"day.epw"_s, day), link));
    EXPECT_EQ(epw_io::parse(link).n_rows, 24);
#endif
}

// `count` copies of one record line.
QByteArray record_lines(qsizetype count, const QByteArray& line) {
    QByteArray out;
    out.reserve(count * (line.size() + 1));
    for (qsizetype i = 0; i < count; ++i) out.append(line).append('\n');
    return out;
}

// Tests each limit from both sides where that is practical: the largest input that still opens and
// the one that is a single step larger. A case without a message must open, the others must give
// exactly their message.
TEST_F(EpwIoTest, InputsBeyondTheLimitsAreRefused) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    const QByteArray header = day.lines().mid(0, 8).join(u'\n').toUtf8() + '\n';
    const QByteArray first_record = day.lines()[8].toUtf8();
    // The shortest line that still counts as a record: five time fields and an empty flags field.
    // It keeps the file with too many records small, so that the limit on records refuses it and
    // not the one on file size.
    const QByteArray empty_record = "2001,1,1,1,0,";
    // Makes a header line of exactly `length` characters. "COMMENTS 1," has 11, and the rest is
    // filled up, so `length` must be at least 11.
    const auto with_header_line = [&](int index, qsizetype length) {
        EpwBuilder builder = day;
        builder.header(index, u"COMMENTS 1,"_s + QString(length - 11, u'x'));
        return builder.bytes();
    };
    // Puts the long text into column 5 of record 2, which the message calls the sixth column.
    const auto with_flags = [&](qsizetype length) {
        return EpwBuilder(day).cell(2, 5, QString(length, u'F')).bytes();
    };

    struct Case {
        const char* name;
        // Builds the file when the case runs, not when the table is set up. All cases write the
        // same t.epw, so building them in advance would leave only the last one.
        std::function<QString()> make;
        QString message;  // empty: the file opens
    };
    // The 200,000 blank lines of the first case would far exceed the limit on records if they
    // counted.
    const Case cases[] = {
        {"most records, trailing blank lines not counted",
         [&] {
             return test::write_file(dir, u"t.epw"_s, header + record_lines(epw_io::MAX_RECORDS, first_record) +
                                                          QByteArray(200'000, '\n'));
         },
         {}},
        {"one record more",
         [&] { return test::write_file(dir, u"t.epw"_s, header + record_lines(epw_io::MAX_RECORDS + 1, empty_record)); },
         u"EPW 文件的数据记录超过 105,408 条上限，无法打开：%1"_s},
        {"longest header line", [&] { return test::write_file(dir, u"t.epw"_s, with_header_line(5, epw_io::MAX_CELL_CHARS)); }, {}},
        {"header line one character longer",
         [&] { return test::write_file(dir, u"t.epw"_s, with_header_line(5, epw_io::MAX_CELL_CHARS + 1)); },
         u"EPW 表头第 6 行超过 64 KB 上限，无法打开：%1"_s},
        {"longest flags", [&] { return test::write_file(dir, u"t.epw"_s, with_flags(epw_io::MAX_CELL_CHARS)); }, {}},
        {"flags one character longer",
         [&] { return test::write_file(dir, u"t.epw"_s, with_flags(epw_io::MAX_CELL_CHARS + 1)); },
         u"EPW 数据记录 2 的第 6 列超过 64 KB 上限，无法打开"_s},
        {"file beyond 64 MB",
         [&] {
             // Sparse: the size alone must refuse it.
             QFile file(path(u"t.epw"_s));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(header);
             // Extends the file to one byte beyond the limit without writing that much data.
             EXPECT_TRUE(file.resize(epw_io::MAX_FILE_BYTES + 1));
             return file.fileName();
         },
         u"EPW 文件过大（64.0 MB），超过可打开的上限 64 MB：%1"_s},
    };
    for (const Case& c : cases) {
        const QString file = c.make();
        if (c.message.isEmpty()) {
            EXPECT_NO_THROW(epw_io::parse(file)) << c.name;
        } else {
            // Calling arg on a text without a place marker makes Qt print a warning, so the path
            // is filled in only where the message has one.
            const QString expected = c.message.contains(u"%1"_s) ? c.message.arg(file) : c.message;
            EXPECT_EQ(message_of<ValueError>([&] { epw_io::parse(file); }), expected) << c.name;
        }
    }
}

TEST_F(EpwIoTest, ImportIssuesAreCompactRecordsOfTheirCells) {
    // A file of records without data cells is the reader's worst case: 29 issues a record.
    static_assert(sizeof(ImportIssue) <= 16);
    // The eight header lines, to which the records are appended by hand.
    const QByteArray header = EpwBuilder::days(QDate(2001, 1, 1), 1).lines().mid(0, 8).join(u'\n').toUtf8() + '\n';
    // Five time fields, an empty flags field and 29 cells with "x". The comma at the very end
    // opens one more, empty cell.
    const QByteArray garbage = "2001,1,1,1,0,," + QByteArray("x,").repeated(epw_io::N_DATA);
    const EPWData d = parse_bytes(header + record_lines(3, "2001,1,1,1,0,") + record_lines(2, garbage));
    // Three records without data cells and two with unreadable ones: 5 * 29 = 145 issues, one for
    // each cell.
    ASSERT_EQ(d.import_issues.size(), std::size_t(5 * epw_io::N_DATA));
    const std::vector<IssueAsShown> shown = issues_as_shown(d.import_issues);
    EXPECT_EQ(shown[0], (IssueAsShown{1, 9, u"drybulb"_s, u"数据列缺失或为空"_s, u"已替换为该字段的 EPW 缺失编码 99.9"_s}));
    EXPECT_EQ(d.import_issues[0], (ImportIssue{1, 0, 0, ImportReason::missing}));
    // Issues are ordered by record and then by field, so index 2 * 29 = 58 is the first field of
    // record 3.
    EXPECT_EQ(d.import_issues[2 * epw_io::N_DATA], (ImportIssue{3, 0, 0, ImportReason::missing}));

    // One column of the same garbage quotes its text once.
    const ImportIssue& not_a_number = d.import_issues[3 * epw_io::N_DATA + 2];
    const ImportIssue& repeated = d.import_issues[4 * epw_io::N_DATA + 2];
    EXPECT_EQ(not_a_number.reason, ImportReason::not_a_number);
    // `detail` refers to the quoted text in the container. Equal references show that the "x" is
    // stored once for the column instead of once for each record.
    EXPECT_EQ(repeated.detail, not_a_number.detail);
    EXPECT_EQ(shown[3 * epw_io::N_DATA + 2],
              (IssueAsShown{4, 12, u"rh"_s, u"非数字原值：x"_s, u"已替换为该字段的 EPW 缺失编码 999"_s}));
}

// A project stores the issues' texts: the reader's texts come back as its compact records,
// any others as they are, and both show what was stored.
TEST(ImportIssueTexts, TextsGivenComeBackAsGiven) {
    // The first three have the reader's own wording. The fourth has a field name in the wrong
    // case, the fifth a handling the reader does not write, and the last one has no texts at all,
    // so these three must be kept as given. Its record 0 shows that the line is computed as record
    // plus eight, even there.
    const std::vector<IssueAsShown> given{
        {2, 10, u"rh"_s, u"数据列缺失或为空"_s, u"已替换为该字段的 EPW 缺失编码 999"_s},
        {3, 11, u"rh"_s, u"非数字原值：天 x"_s, u"已替换为该字段的 EPW 缺失编码 999"_s},
        {4, 12, u"rh"_s, u"非数字原值：天 x"_s, u"已替换为该字段的 EPW 缺失编码 999"_s},
        {5, 13, u"RH"_s, u"数据列缺失或为空"_s, u"已替换为该字段的 EPW 缺失编码 999"_s},
        {6, 14, u"rh"_s, u"数据列缺失或为空"_s, u"另行处理"_s},
        {0, 8, {}, {}, {}},
    };
    ImportIssues issues;
    for (const IssueAsShown& issue : given) issues.add(issue.record, {issue.field, issue.reason, issue.handling});
    EXPECT_EQ(issues_as_shown(issues), given);
    // `stored` marks the texts that could not be turned back into a code.
    const std::vector<ImportReason> reasons{ImportReason::missing, ImportReason::not_a_number, ImportReason::not_a_number,
                                            ImportReason::stored,  ImportReason::stored,       ImportReason::stored};
    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(issues[i].reason, reasons[i]) << i;
    EXPECT_EQ(issues[1].detail, issues[2].detail);

    // A copy must own its texts: clearing it and adding to it may not touch the original.
    ImportIssues copy = issues;
    EXPECT_EQ(copy, issues);
    copy.clear();
    // The same texts as the first issue given, so the copy now equals the start of the original
    // and differs from it in length.
    copy.add(2, {u"rh"_s, u"数据列缺失或为空"_s, u"已替换为该字段的 EPW 缺失编码 999"_s});
    EXPECT_NE(copy, issues);
    EXPECT_EQ(issues.size(), given.size());
}

// Progress is reported when the percentage changes, not for each record. It starts at 0 and ends
// at 99, which makes 100 reports for 8,760 records.
TEST_F(EpwIoTest, ReadingReportsEachPercentOfTheRecords) {
    const QString file = test::write_file(dir, u"year.epw"_s, EpwBuilder::common_year().bytes());
    test::RecordingSink sink;
    const EPWData d = epw_io::parse_with_progress(file, sink);
    ASSERT_EQ(d.n_rows, 8760);
    ASSERT_EQ(sink.reports.size(), 100u);
    for (std::size_t i = 0; i < sink.reports.size(); ++i) EXPECT_EQ(sink.reports[i].first, int(i));
    EXPECT_EQ(sink.reports.front().second, "正在读取 EPW 数据记录 0 / 8760…");
    // The first record count at which 99 percent is reached: 0.99 * 8760 = 8672.4, so 8,673.
    EXPECT_EQ(sink.reports.back().second, "正在读取 EPW 数据记录 8673 / 8760…");
}

TEST_F(EpwIoTest, ChinesePathsOpen) {
    const QString file = test::write_file(dir, u"气象 数据·上海.epw"_s, EpwBuilder::days(QDate(2001, 1, 1), 1).bytes());
    const EPWData d = epw_io::parse(file);
    EXPECT_EQ(d.n_rows, 24);
    // The path is kept as it was passed in.
    EXPECT_EQ(d.source_file, file);
}

TEST_F(EpwIoTest, MissingFileIsAFileError) {
    const QString missing = path(u"不存在.epw"_s);
    // Compared as a part of the message, which leaves room for a cause given after the path.
    EXPECT_THAT(message_of<FileError>([&] { epw_io::parse(missing); }).toStdString(),
                HasSubstr(u"无法打开 EPW 文件：%1"_s.arg(missing).toStdString()));
}

// Texts of the location line are taken as they stand, numbers are read strictly.
TEST_F(EpwIoTest, LocationLine) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    // Fields that are absent from the line give empty texts and zeros. That differs from fields
    // that are present but empty, which are refused further down.
    const EPWData short_line = parse_builder(EpwBuilder(day).header(0, u"LOCATION,City"_s));
    EXPECT_EQ(short_line.location, (Location{u"City"_s, {}, {}, {}, {}, 0.0, 0.0, 0.0, 0.0}));

    // Texts are kept as they stand, numbers read with blanks and exponents.
    const EPWData spaced = parse_builder(EpwBuilder(day).header(0, u"LOCATION, 北京 ,BJ, CHN,src,545110, 39.93 ,1.1637e2,+8,55"_s));
    // Blanks stay in the texts " 北京 " and " CHN" but are ignored around 39.93; 1.1637e2 is read as
    // 116.37 and "+8" as 8.
    EXPECT_EQ(spaced.location, (Location{u" 北京 "_s, u"BJ"_s, u" CHN"_s, u"src"_s, u"545110"_s, 39.93, 116.37, 8.0, 55.0}));

    // A station name that starts like a formula, behind a tab, is kept as it stands; every CSV
    // that carries it neutralises it as a spreadsheet would read it.
    const EPWData tabbed = parse_builder(EpwBuilder(day).header(0, u"LOCATION,\t=1+1,S,C,SRC,1,0,0,0,0"_s));
    EXPECT_EQ(tabbed.location->city, u"\t=1+1"_s);
    // The CSV cell gets a leading apostrophe, although the equals sign stands behind a tab, while
    // the dataset keeps the name unchanged.
    EXPECT_EQ(csv_io::encode_cell(csv_io::outside(tabbed.location->city)), u"'\t=1+1"_s);

    // The keyword is not checked.
    EXPECT_NO_THROW(parse_builder(EpwBuilder(day).header(0, u"SITE,X,,,,,1,2,3,4"_s)));

    // An empty number, a word, a number with a unit and a hexadecimal one. Only the start of the
    // message is compared, as the rest depends on the field.
    for (const QString& line : {u"LOCATION,City,,,,,,,,"_s, u"LOCATION,City,S,C,SRC,1,abc,0,0,0"_s,
                                u"LOCATION,City,S,C,SRC,1,0,0,0,4m"_s, u"LOCATION,City,S,C,SRC,1,0,0x10,0,0"_s}) {
        const QString message = message_of<ValueError>([&] { parse_builder(EpwBuilder(day).header(0, line)); });
        EXPECT_TRUE(message.startsWith(u"EPW 位置行的"_s)) << message.toStdString();
    }
}

TEST_F(EpwIoTest, RecordsWithoutTimeAndFlagFieldsAreRefused) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    // The list holds the eight header lines at 0 to 7, so record 1 is at index 8.
    QStringList lines = day.lines();
    lines.insert(10, QString());  // a blank line becomes record 3
    // A blank line between records is thus an error, while blank lines at the end are dropped.
    // Skipping it silently would hide a gap in the file.
    EXPECT_EQ(message_of<ValueError>([&] { parse_bytes((lines.join(u'\n') + u'\n').toUtf8()); }),
              u"EPW 数据记录 3 少于 6 个时间/标志字段"_s);

    // The edit is called with the number of each record, from 1, and with its cells; here it
    // leaves record 7 with five cells, without the flags.
    const EpwBuilder five = EpwBuilder(day).edit([](int record, QStringList& cells) {
        if (record == 7) cells = cells.mid(0, 5);
    });
    EXPECT_EQ(message_of<ValueError>([&] { parse_builder(five); }), u"EPW 数据记录 7 少于 6 个时间/标志字段"_s);
}

// Every time field takes a whole number however written, and refuses anything else naming the
// line and the field: a fraction cut to its whole part would move the record without a word.
TEST_F(EpwIoTest, TimeFields) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    struct Case {
        QString text;
        std::optional<std::int64_t> value;  // none: refused with `reason`
        QString reason;                     // %1: the text
    };
    // The decision is about the value, not the spelling: "1.0" and "2e0" are whole numbers, while
    // "1e-1" is 0.1 and is refused. Empty, unreadable, fractional and too large texts each have a
    // reason of their own.
    const Case cases[] = {
        {u"7"_s, 7, {}},
        {u" +1e1 "_s, 10, {}},
        {u"1.0"_s, 1, {}},
        {u"2e0"_s, 2, {}},
        {u"-0"_s, 0, {}},
        {u"1.5"_s, {}, u"“%1”不是整数"_s},
        {u"14.5"_s, {}, u"“%1”不是整数"_s},
        {u"-3.5"_s, {}, u"“%1”不是整数"_s},
        {u"2001.5"_s, {}, u"“%1”不是整数"_s},
        {u"1e-1"_s, {}, u"“%1”不是整数"_s},
        {u""_s, {}, u"为空"_s},
        {u"  "_s, {}, u"为空"_s},
        {u"abc"_s, {}, u"“%1”不是数字"_s},
        {u"0x1"_s, {}, u"“%1”不是数字"_s},
        {u"nan"_s, {}, u"“%1”不是数字"_s},
        {u"9223372036854775807"_s, {}, u"值 %1 超出可保存的范围"_s},  // reads as 2^63
        {u"1234567890123456789"_s, {}, u"值 %1 超出可保存的范围"_s},
        {u"1e400"_s, {}, u"值 %1 超出可保存的范围"_s},
        {u"-inf"_s, {}, u"值 %1 超出可保存的范围"_s},
    };
    // Each text is tried in each of the five time columns, so that none of them follows a rule of
    // its own.
    for (std::size_t column = 0; column < epw_io::TIME_FIELDS.size(); ++column) {
        const epw_io::TimeField& field = epw_io::TIME_FIELDS[column];
        for (const Case& c : cases) {
            const EpwBuilder b = EpwBuilder(day).cell(5, int(column), c.text);
            const std::string label = QString::fromUtf16(field.label).toStdString() + " " + c.text.toStdString();
            if (c.value) {
                const EPWData d = parse_builder(b);
                // In the order of TIME_FIELDS, so that the same index picks the column and its
                // description.
                const IntColumn* columns[] = {&d.year, &d.month, &d.day, &d.hour, &d.minute};
                EXPECT_EQ((*columns[column])(4), *c.value) << label;
                continue;
            }
            // The message quotes the text without the blanks around it. Its start and its end are
            // checked apart, which leaves the advice between them free to differ by field.
            const QString expected = u"EPW 第 13 行（数据记录 5）的“%1”字段"_s.arg(QString::fromUtf16(field.label)) +
                                     c.reason.arg(c.text.trimmed());
            const QString message = message_of<ValueError>([&] { parse_builder(b); });
            EXPECT_TRUE(message.startsWith(expected)) << label << "\n" << message.toStdString();
            EXPECT_TRUE(message.endsWith(u"，无法打开"_s)) << message.toStdString();
        }
    }
    // The smallest 32-bit integer is still accepted; the limit belongs to the range that can be
    // stored.
    EXPECT_EQ(parse_builder(EpwBuilder(day).cell(5, 0, u"-2147483648"_s)).year(4), std::numeric_limits<std::int32_t>::min());
    // Invalid dates and hours are read as they stand; the time model reports them.
    const EPWData d = parse_builder(EpwBuilder(day).cell(2, 1, u"13"_s).cell(3, 3, u"25"_s));
    // Reading does not check the calendar, so a month 13 and an hour 25 arrive unchanged.
    EXPECT_EQ(d.month(1), 13);
    EXPECT_EQ(d.hour(2), 25);
}

// A NUL byte, in a file of another encoding or one damaged cell, is told with its line.
TEST_F(EpwIoTest, ANulByteIsToldWithItsLine) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    const QString refused = u"EPW 文件第 %1 行含有 NUL 字节：文件不是受支持编码（UTF-8、GB 18030 或 Windows-1252）的文本文件，或该行已损坏：%2"_s;
    struct Case {
        QByteArray bytes;
        int line;
    };
    const QStringList lines = day.lines();
    // Joins the lines with the given line end and puts a NUL byte behind the first comma of one of
    // them. The index counts from 0 while the message counts from 1.
    const auto with_nul_in_line = [&](const QByteArray& line_end, int index) {
        QByteArray out;
        for (int i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i].toUtf8();
            if (i == index) line.insert(line.indexOf(',') + 1, '\0');
            out += line + line_end;
        }
        return out;
    };
    const Case cases[] = {
        {with_nul_in_line("\n", 0), 1},
        {with_nul_in_line("\n", 10), 11},
        {with_nul_in_line("\r\n", 10), 11},
        {with_nul_in_line("\r", 30), 31},
    };
    for (const Case& c : cases) {
        const QString file = test::write_file(dir, u"nul.epw"_s, c.bytes);
        // The first arg fills the line and the second the path, since each call replaces the
        // marker with the lowest number.
        EXPECT_EQ(message_of<ValueError>([&] { epw_io::parse(file); }), refused.arg(c.line).arg(file)) << c.line;
    }
}

TEST_F(EpwIoTest, DataCellNumbers) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    struct Case {
        QString text;
        double value;
    };
    // Blanks around a number are ignored, including a tab and the wide space U+3000. A number too
    // small for a double is read as zero and keeps its sign; it is not an issue.
    const Case numbers[] = {
        {u" 12.5 "_s, 12.5}, {u"+3"_s, 3.0},      {u"1."_s, 1.0},        {u".5"_s, 0.5},
        {u"-2E-1"_s, -0.2},  {u"\t7\u3000"_s, 7}, {u"-1e-400"_s, -0.0},
    };
    for (const Case& c : numbers) {
        const EPWData d = parse_builder(EpwBuilder(day).cell(2, column_of("drybulb"), c.text));
        EXPECT_TRUE(d.import_issues.empty()) << c.text.toStdString();
        const double v = d.get(u"drybulb")(1);
        EXPECT_EQ(v, c.value) << c.text.toStdString();
        // Needed besides the comparison above, because -0.0 and 0.0 compare as equal.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text.toStdString();
    }
    // No finite number either: not-a-number, infinities and numbers beyond the doubles.
    for (const QString& text : {u"abc"_s, u"1_0"_s, u"0x10"_s, u"nan(1)"_s, u"１２"_s, u"1e"_s, u"."_s, u"1.2.3"_s,
                                u"- 1"_s, u"infinite"_s, u"1x"_s, u"nan"_s, u"-NaN"_s, u"INF"_s, u"-Infinity"_s,
                                u"1e400"_s, u"-1e309"_s}) {
        const EPWData d = parse_builder(EpwBuilder(day).cell(2, column_of("drybulb"), text));
        ASSERT_EQ(d.import_issues.size(), 1u) << text.toStdString();
        // Numbers too large for a double get a reason of their own, so that the user is not told
        // that a well-formed number is no number.
        const bool beyond = text == u"1e400" || text == u"-1e309";
        EXPECT_EQ(d.import_issues.reason_text(d.import_issues[0]),
                  (beyond ? u"数值超出可表示范围（绝对值大于约 1.8e308）：%1"_s : u"非数字原值：%1"_s).arg(text));
        EXPECT_EQ(d.get(u"drybulb")(1), 99.9);
    }
}

// A cell read as zero is written as the field writes zero (its sign kept, as the writer keeps
// it), however many decimals the source spelled it with; a value with more decimals keeps them.
TEST_F(EpwIoTest, ValuesReadAsZeroAreWrittenAsTheFieldsZero) {
    const int drybulb = column_of("drybulb");
    const int aerosol = column_of("aerosol");
    struct Case {
        QString text;
        int column;
        QString written;
    };
    // The two fields differ in their decimals: drybulb writes zero with two, aerosol with four.
    // The value 12.345 keeps its third decimal, although the format has two.
    const Case cases[] = {
        {u"1e-400"_s, drybulb, u"0.00"_s},   {u"-1e-400"_s, drybulb, u"-0.00"_s}, {u"-0.000000"_s, drybulb, u"-0.00"_s},
        {u"1e-400"_s, aerosol, u"0.0000"_s}, {u"12.345"_s, drybulb, u"12.345"_s},
    };
    for (const Case& c : cases) {
        const EPWData d = parse_builder(EpwBuilder::days(QDate(2001, 1, 1), 1).cell(2, c.column, c.text));
        const QString out = path(u"out.epw"_s);
        epw_io::write(out, d);
        // Index 9 is record 2, the one whose cell was changed.
        EXPECT_EQ(read_lines(out)[9].split(u',')[c.column], c.written) << c.text.toStdString();
    }
}

// A cell that cannot be read gets the missing code of its field, and the issue names the code. For
// fields with two codes it is the exact one: visibility gets 999, not 9999.
TEST_F(EpwIoTest, BadCellsTakeTheFieldsFirstCode) {
    const EpwBuilder b = EpwBuilder::days(QDate(2001, 1, 1), 1)
                             .cell(3, column_of("visibility"), u"n/a"_s)
                             .cell(3, column_of("pres_weather_codes"), u"  "_s)
                             .cell(5, column_of("ceiling_hgt"), u""_s)
                             .cell(6, column_of("aerosol"), u"?"_s);
    const EPWData d = parse_builder(b);
    // Issues come by record and, within a record, by column. A cell with nothing but blanks counts
    // as missing and not as a text that is no number.
    EXPECT_THAT(issues_as_shown(d.import_issues),
                ElementsAre(IssueAsShown{3, 11, u"visibility"_s, u"非数字原值：n/a"_s, u"已替换为该字段的 EPW 缺失编码 999"_s},
                            IssueAsShown{3, 11, u"pres_weather_codes"_s, u"数据列缺失或为空"_s,
                                         u"已替换为该字段的 EPW 缺失编码 999999999"_s},
                            IssueAsShown{5, 13, u"ceiling_hgt"_s, u"数据列缺失或为空"_s, u"已替换为该字段的 EPW 缺失编码 999"_s},
                            IssueAsShown{6, 14, u"aerosol"_s, u"非数字原值：?"_s, u"已替换为该字段的 EPW 缺失编码 0.999"_s}));
    EXPECT_EQ(d.get(u"visibility")(2), 999.0);
    EXPECT_EQ(d.get(u"pres_weather_codes")(2), 999999999.0);
    EXPECT_EQ(d.get(u"ceiling_hgt")(4), 999.0);
    EXPECT_EQ(d.get(u"aerosol")(5), 0.999);
}

TEST_F(EpwIoTest, RawCellTextIsCutAtEightyCodePoints) {
    const QString face = u"\U0001F600"_s;  // one code point, two UTF-16 units
    // 79 + 5 = 84 code points, but 79 + 10 = 89 UTF-16 units.
    const QString cell = u"天"_s.repeated(79) + face.repeated(5);
    const EPWData d = parse_builder(EpwBuilder::days(QDate(2001, 1, 1), 1).cell(1, column_of("rh"), cell));
    ASSERT_EQ(d.import_issues.size(), 1u);
    // The cut leaves 80 code points: the 79 characters and one whole face, 81 units in all.
    // Cutting after 80 units would split the surrogate pair of that face and leave an invalid
    // character.
    EXPECT_EQ(d.import_issues.reason_text(d.import_issues[0]), u"非数字原值：%1"_s.arg(u"天"_s.repeated(79) + face));
}

// A record with its six time and flag fields but no data is accepted. Each of the 29 fields then
// gets its missing code and an issue of its own.
TEST_F(EpwIoTest, ShortRecordGivesAnIssuePerField) {
    const EPWData d = parse_builder(EpwBuilder::days(QDate(2001, 1, 1), 1).edit([](int record, QStringList& cells) {
        if (record == 2) cells = cells.mid(0, 6);
    }));
    ASSERT_EQ(d.import_issues.size(), std::size_t(epw_io::N_DATA));
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        const IssueAsShown issue = issues_as_shown(d.import_issues)[std::size_t(k)];
        EXPECT_EQ(issue.field, QLatin1StringView(epw_io::FIELDS[k].name));
        EXPECT_EQ(issue.record, 2);
        EXPECT_EQ(issue.line, 10);
        EXPECT_EQ(issue.reason, u"数据列缺失或为空"_s);
        EXPECT_EQ(d.field(k)(1), epw_io::FIELDS[k].fill_value());
    }
    // The flags are the sixth cell and still there, so they are read as usual.
    EXPECT_EQ(d.flags[1], u"?9?9?9?9E0?9?9?9?9?9?9?9?9?9?9?9?9?9?9*_*9*9*9*9*9"_s);
}

TEST_F(EpwIoTest, ColumnsAfterTheLastFieldAreIgnored) {
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    const EPWData reference = parse_builder(day);
    // Adds two cells to each record, the first of which is no number. They raise no import issue
    // and shift nothing, as they stand behind the last field; surplus fields are a matter for the
    // coverage check.
    const EPWData d = parse_builder(EpwBuilder(day).edit([](int, QStringList& cells) { cells << u"x"_s << u"1"_s; }));
    EXPECT_TRUE(d.import_issues.empty());
    EXPECT_TRUE((d.data == reference.data).all());
}

// ---------------------------------------------------------------------------------------
// Field table and missing rules

TEST(EpwFields, Table) {
    EXPECT_EQ(epw_io::DATA_VAR_NAMES.front(), "drybulb");
    EXPECT_EQ(epw_io::DATA_VAR_NAMES.back(), "liq_precip_rate");
    EXPECT_EQ(epw_io::field_index(u"visibility"), 18);
    // Names are matched with their case, so a differently written name is unknown.
    EXPECT_EQ(epw_io::field_index(u"Visibility"), -1);
    EXPECT_EQ(message_of<KeyError>([] { epw_io::require_field_index(u"foo"); }), u"未知 EPW 数据字段: foo"_s);
    // Values that cover the whole hour, as opposed to readings at one moment. record_time_text
    // relies on this to choose between a span and a single time.
    for (const char* name : {"ext_horiz_rad", "diff_horiz_illum", "liq_precip_depth", "diffuse_ratio", "solar_closure"})
        EXPECT_TRUE(epw_io::is_interval_value(QLatin1StringView(name))) << name;
    for (const char* name : {"drybulb", "zenith_lum", "liq_precip_rate", ""})
        EXPECT_FALSE(epw_io::is_interval_value(QLatin1StringView(name))) << name;
}

TEST(EpwFields, MissingMask) {
    struct Case {
        const char* field;
        double value;
        bool missing;
    };
    // Three kinds of rule meet here: a threshold (drybulb from 99.9 up), an exact code (9 for
    // pres_weather_obs, while 10 is valid) and both together. For visibility that means 999 and
    // everything from 9999 is missing, while 998 and 9998 are values. NaN and infinities count as
    // missing too.
    const Case cases[] = {
        {"drybulb", 99.9, true},           {"drybulb", 100.0, true},        {"drybulb", 99.9 + 5e-10, true},
        {"drybulb", 99.8, false},          {"drybulb", -40.0, false},       {"drybulb", NaN, true},
        {"drybulb", -Inf, true},           {"visibility", 999, true},       {"visibility", 9999, true},
        {"visibility", 998, false},        {"visibility", 9998, false},     {"ceiling_hgt", 999, true},
        {"ceiling_hgt", 77777, false},     {"pres_weather_obs", 9, true},   {"pres_weather_obs", 10, false},
        {"pres_weather_codes", 999999999, true}, {"pres_weather_codes", 1e10, false},
        {"glob_horiz_illum", 999900, true}, {"glob_horiz_illum", 999899, false}, {"aerosol", 0.999, true},
        {"aerosol", 0.998, false},
    };
    for (const Case& c : cases) {
        const Eigen::ArrayXd values = Eigen::ArrayXd::Constant(1, c.value);
        EXPECT_EQ(epw_io::missing_mask(QLatin1StringView(c.field), values)(0), c.missing) << c.field << " " << c.value;
        const double clean = epw_io::clean_values(QLatin1StringView(c.field), values)(0);
        // The cleaned array must have NaN exactly where the mask is set.
        EXPECT_EQ(std::isnan(clean), c.missing) << c.field << " " << c.value;
        // A missing value has become NaN, which equals nothing, so the comparison makes sense for
        // valid values alone.
        if (!c.missing) {
            EXPECT_EQ(clean, c.value);
        }
    }
    // A time column has no missing rule and is refused like a name that does not exist.
    EXPECT_EQ(message_of<KeyError>([] { epw_io::missing_mask(u"year", Eigen::ArrayXd::Zero(2)); }),
              u"未知 EPW 数据字段: year"_s);
    EXPECT_EQ(message_of<KeyError>([] { epw_io::clean_values(u"wind", Eigen::ArrayXd::Zero(2)); }),
              u"未知 EPW 数据字段: wind"_s);
}

TEST(EpwFields, MissingRuleText) {
    // These texts describe the rules the mask applies; a change to a threshold or a code must show
    // up in both. A field with neither threshold nor code is missing only through NaN or infinity.
    const std::pair<const char*, QString> cases[] = {
        {"drybulb", u"≥99.9"_s},
        {"glob_horiz_illum", u"≥999900；精确值 999999"_s},
        {"visibility", u"≥9999；精确值 999"_s},
        {"ceiling_hgt", u"≥99999；精确值 999"_s},
        {"pres_weather_obs", u"精确值 9"_s},
        {"pres_weather_codes", u"精确值 999999999"_s},
        {"aerosol", u"≥0.999"_s},
        {"diffuse_ratio", u"NaN/Inf"_s},
    };
    for (const auto& [field, text] : cases) EXPECT_EQ(epw_io::missing_rule_text(QLatin1StringView(field)), text) << field;
}

// ---------------------------------------------------------------------------------------
// Dataset

TEST(EpwData, NewDatasetIsEmpty) {
    // A new dataset has to be usable as it is: each query answers with an empty or unset value
    // instead of failing.
    const EPWData d;
    EXPECT_EQ(d.n_rows, 0);
    EXPECT_FALSE(d.location);
    EXPECT_TRUE(d.header_raw.empty());
    EXPECT_FALSE(d.year0);
    EXPECT_FALSE(d.has_feb29());
    EXPECT_EQ(d.coverage_label(), u"非标准时段（0行）"_s);
    EXPECT_EQ(d.get(u"drybulb").size(), 0);
    // No dataset gives no snapshot, whether it comes as a bare null or as an empty shared pointer.
    EXPECT_EQ(epw_io::immutable_snapshot(nullptr), nullptr);
    EXPECT_EQ(epw_io::immutable_snapshot(std::shared_ptr<EPWData>()), nullptr);
}

TEST(EpwData, FieldViewsWriteThrough) {
    EPWData d = memory_dataset(4);
    // The view refers to the dataset's own matrix. Values of one field lie one record apart in
    // memory, which is the stride of 29, so the view must not outlive the dataset or a resize of
    // its matrix.
    FieldView rh = d.get(u"rh");
    EXPECT_EQ(rh.innerStride(), epw_io::N_DATA);
    rh(2) = 42.0;
    // Row 2, field 2: rh is the third data field.
    EXPECT_EQ(d.data(2, 2), 42.0);
    const EPWData& read_only = d;
    EXPECT_EQ(read_only.get(u"rh")(2), 42.0);
    EXPECT_EQ(read_only.get_time(u"hour")(3), 4);

    // A single number fills the whole field, an array has to match the number of rows.
    d.set(u"wind_speed", 3.5);
    EXPECT_TRUE((d.get(u"wind_speed") == 3.5).all());
    d.set(u"drybulb", Eigen::ArrayXd::LinSpaced(4, 1.0, 4.0));
    EXPECT_EQ(d.data(3, 0), 4.0);
    d.set(u"dewpoint", d.get(u"drybulb"));  // a strided source
    EXPECT_EQ(d.data(3, 1), 4.0);
    // The neighbouring field must be untouched: a copy that ignored the stride would have run into
    // it.
    EXPECT_EQ(d.data(3, 2), 0.0);

    // A wrong length is refused instead of being cut or padded. Data fields and time columns also
    // have separate access, and neither accepts the names of the other.
    EXPECT_THROW(d.set(u"drybulb", Eigen::ArrayXd::Zero(3)), ValueError);
    EXPECT_THROW(d.set(u"year", 1.0), KeyError);
    EXPECT_THROW(d.get(u"hour"), KeyError);
    EXPECT_EQ(message_of<KeyError>([&] { d.get_time(u"drybulb"); }), u"未知 EPW 时间列: drybulb"_s);
}

// An id stands for one object at one state of its content, so copying, assigning, moving and
// taking a snapshot must each give a new one. Code that recognises a dataset by its id would
// otherwise confuse two of them.
TEST(EpwData, InstanceIdsAreNeverShared) {
    EPWData a = memory_dataset();
    const EPWData b = a;
    EPWData c;
    // Taken before the assignment, since `c` must not keep its old id once it holds other content.
    const std::uint64_t before = c.instance_id();
    c = a;
    const EPWData moved = std::move(c);
    const auto snapshot = epw_io::immutable_snapshot(&a);
    // `c` is read after the move on purpose: the emptied object needs an id different from the one
    // it had before and from the one of its successor.
    const std::uint64_t ids[] = {a.instance_id(), b.instance_id(), before, c.instance_id(), moved.instance_id(),
                                 snapshot->instance_id()};
    for (std::size_t i = 0; i < std::size(ids); ++i)
        for (std::size_t j = i + 1; j < std::size(ids); ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
}

// Changes each kind of member after the snapshot is taken: matrix, time column, list, header line,
// location and issues. A single member shared between the two would let an edit show through.
TEST(EpwData, SnapshotIsDetached) {
    auto working = std::make_shared<EPWData>(memory_dataset());
    working->header_raw.comments1 = u"C1"_s;
    working->import_issues.add(1, {u"rh"_s, u"r"_s, u"h"_s});
    const std::shared_ptr<const EPWData> snapshot = epw_io::immutable_snapshot(working);
    ASSERT_TRUE(snapshot);

    working->get(u"drybulb")(0) = 30.0;
    working->hour(0) = 9;
    working->flags[0] = u"changed"_s;
    working->header_raw.comments1 = u"C2"_s;
    working->location->city = u"X"_s;
    working->import_issues.clear();

    EXPECT_EQ(snapshot->get(u"drybulb")(0), 0.0);
    EXPECT_EQ(snapshot->hour(0), 1);
    EXPECT_EQ(snapshot->flags[0], u"F"_s);
    EXPECT_EQ(snapshot->header_raw.comments1, u"C1"_s);
    EXPECT_EQ(snapshot->location->city, u"上海"_s);
    EXPECT_EQ(snapshot->import_issues.size(), 1u);
    EXPECT_EQ(snapshot->n_rows, 3);
}

TEST_F(EpwIoTest, CoverageLabelsAndTexts) {
    // Swaps the hours of two neighbouring records. It relies on hour and record number being
    // equal, which holds on the first day. `first` is captured by value because the inner function
    // is used after the outer one has returned.
    const auto swap_hours = [](int first) {
        return [first](int record, QStringList& cells) {
            if (record == first) cells[3] = QString::number(first + 1);
            if (record == first + 1) cells[3] = QString::number(first);
        };
    };
    struct Case {
        const char* name;
        EpwBuilder builder;
        QString label;
        QStringList issues;
    };
    const QString common = u"普通全年（365天 / 8,760小时）"_s;
    const QString leap = u"闰年全年（366天 / 8,784小时）"_s;
    const QString not_standard_48 = u"数据行数为 48，不是标准全年 8,760 或 8,784 小时"_s;
    // In the last three cases a single fault has several effects. An hour 25 in record 3 makes
    // that record invalid and also leaves hour 3 empty. Record 10 with hour 9 repeats 9 and leaves
    // out 10. The swap gives 4, 6, 5, 7: one step back and two gaps of one hour each, from 4 to 6
    // and from 5 to 7.
    const Case cases[] = {
        {"common year", EpwBuilder::common_year(), common, {}},
        {"leap year", EpwBuilder::leap_year(), leap, {}},
        {"366 days without 29 February", EpwBuilder::days(QDate(2001, 1, 1), 366), u"非标准时段（8784行）"_s,
         {u"文件有 8,784 行，但日期中没有 2月29日"_s}},
        {"365 days with 29 February", EpwBuilder::days(QDate(2000, 1, 1), 365), u"非标准时段（8760行）"_s,
         {u"文件包含 2月29日，但总行数仍为 8,760"_s}},
        {"header says leap", EpwBuilder::common_year().header(4, u"HOLIDAYS/DAYLIGHT SAVINGS, yes ,0,0,0"_s), common,
         {u"EPW表头的 LeapYear Observed=yes 与实际日期不包含2月29日不一致"_s}},
        {"header says no", EpwBuilder::leap_year().header(4, u"HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0"_s), leap,
         {u"EPW表头的 LeapYear Observed=No 与实际日期包含2月29日不一致"_s}},
        {"blank leap field", EpwBuilder::leap_year().header(4, u"HOLIDAYS/DAYLIGHT SAVINGS,  ,0,0,0"_s), leap,
         {u"EPW表头的 LeapYear Observed=（空） 与实际日期包含2月29日不一致"_s}},
        {"short holidays line", EpwBuilder::leap_year().header(4, u"HOLIDAYS"_s), leap,
         {u"EPW表头的 LeapYear Observed=（空） 与实际日期包含2月29日不一致"_s}},
        {"invalid hour", EpwBuilder::days(QDate(2001, 1, 1), 2).cell(3, 3, u"25"_s), u"非标准时段（48行）"_s,
         {not_standard_48, u"存在 1 条年月日时分越界记录"_s, u"时间序列存在 1 处缺口，共缺少 1 个小时"_s}},
        {"duplicate hour", EpwBuilder::days(QDate(2001, 1, 1), 2).cell(10, 3, u"9"_s), u"非标准时段（48行）"_s,
         {not_standard_48, u"存在 1 条重复小时记录"_s, u"时间序列存在 1 处缺口，共缺少 1 个小时"_s}},
        {"swapped hours", EpwBuilder::days(QDate(2001, 1, 1), 2).edit(swap_hours(5)), u"非标准时段（48行）"_s,
         {not_standard_48, u"存在 1 处时间倒序记录"_s, u"时间序列存在 2 处缺口，共缺少 2 个小时"_s}},
    };
    for (const Case& c : cases) {
        const EPWData d = parse_builder(c.builder);
        EXPECT_EQ(d.coverage_label(), c.label) << c.name;
        // Joined into one text, so the number and the order of the issues are compared as well,
        // and a failure shows both lists in full.
        EXPECT_EQ(coverage_texts(d).join(u" | "_s).toStdString(), c.issues.join(u" | "_s).toStdString())
            << c.name;
    }
}

TEST_F(EpwIoTest, FrameAndRecordLabels) {
    const EPWData d = parse_builder(EpwBuilder::days(QDate(2001, 3, 5), 1));
    const EPWFrame frame = d.to_dataframe();
    const QStringList names = EPWFrame::column_names();
    // The 29 data fields and four time columns; the minute is not among them.
    ASSERT_EQ(names.size(), 33);
    EXPECT_EQ(names.first(), u"drybulb"_s);
    EXPECT_EQ(names.mid(29), (QStringList{u"year"_s, u"month"_s, u"day"_s, u"hour"_s}));
    ASSERT_EQ(frame.size(), 24);
    // The index gives the start of each hour: EPW hour 1 becomes 00:00 and hour 24 becomes 23:00
    // on the same day, not midnight of the next.
    EXPECT_EQ(frame.index.front().iso_text(), u"2001-03-05 00:00:00"_s);
    EXPECT_EQ(frame.index.back().iso_text(), u"2001-03-05 23:00:00"_s);
    EXPECT_TRUE((frame.fields == d.data).all());
    EXPECT_TRUE((frame.hour == d.hour).all());
    EXPECT_EQ(frame.year(0), 2001);

    // Row 15 has hour 16. A reading at one moment is labelled with the end of the hour, 16:00, and
    // so is a record without a field name; a value covering the hour gets the span from 15:00 to
    // 16:00. The last argument switches off the leading zeros of month and day.
    EXPECT_EQ(epw_io::record_time_text(d, 15, u"drybulb"), u"03月05日 16:00"_s);
    EXPECT_EQ(epw_io::record_time_text(d, 15), u"03月05日 16:00"_s);
    EXPECT_EQ(epw_io::record_time_text(d, 15, u"glob_horiz_rad"), u"03月05日 15:00–16:00"_s);
    EXPECT_EQ(epw_io::record_time_text(d, 15, u"liq_precip_rate", false), u"3月5日 16:00"_s);
    // The last hour ends at 24:00 and keeps its own date.
    EXPECT_EQ(epw_io::record_time_text(d, 23, u"liq_precip_depth"), u"03月05日 23:00–24:00"_s);

    const EPWData bad = parse_builder(EpwBuilder::days(QDate(2001, 3, 5), 1).cell(3, 2, u"32"_s));
    // Reading accepts the day 32, but a frame needs real times for its index and refuses the
    // record by its number.
    EXPECT_TRUE(message_of<ValueError>([&] { bad.to_dataframe(); }).startsWith(u"EPW记录3的时间“2001年3月32日"_s));
}

// ---------------------------------------------------------------------------------------
// Writing

// A value in its field's format rounds half to even for integers and from the exact binary
// value otherwise; the writer gives it that format, or the decimals it carries beyond it.
TEST_F(EpwIoTest, WriterFormats) {
    struct Case {
        const char* field;
        double value;
        const char* formatted;  // in the field's format
        const char* written;
    };
    // With no decimals a tie goes to the even number: 50.5 gives 50 and 51.5 gives 52. With
    // decimals the stored binary value decides: 2.675 lies slightly below its name and gives 2.67,
    // 0.05 slightly above and gives 0.1, and 0.25 is a true tie and gives 0.2. A negative value
    // rounded to zero loses its sign in an integer format but keeps it in one with decimals.
    const Case cases[] = {
        {"rh", 50.5, "50", "50.5"},
        {"rh", 51.5, "52", "51.5"},
        {"rh", -2.5, "-2", "-2.5"},
        {"rh", 0.5, "0", "0.5"},
        {"rh", -0.5, "0", "-0.5"},
        {"rh", -0.0, "0", "0"},
        {"rh", 2.4999999, "2", "2.4999999"},
        {"rh", 61.0, "61", "61"},
        {"pressure", 101325.7, "101326", "101325.7"},
        {"pres_weather_codes", 999999999, "999999999", "999999999"},
        {"ceiling_hgt", 1e20, "100000000000000000000", "100000000000000000000"},
        {"drybulb", -0.001, "-0.00", "-0.001"},
        {"drybulb", 99.9, "99.90", "99.90"},
        {"drybulb", 2.675, "2.67", "2.675"},
        {"wind_speed", -0.04, "-0.0", "-0.04"},
        {"wind_speed", 0.25, "0.2", "0.25"},
        {"liq_precip_rate", 0.05, "0.1", "0.05"},
        {"visibility", 999, "999.0", "999.0"},
        {"aerosol", 0.999, "0.9990", "0.9990"},
        {"albedo", 999, "999.000", "999.000"},
    };
    for (const Case& c : cases) {
        EPWData d = memory_dataset(1);
        d.set(QLatin1StringView(c.field), c.value);
        const int k = epw_io::require_field_index(QLatin1StringView(c.field));
        EXPECT_EQ(epw_io::cell_text(c.value, epw_io::decimals(epw_io::FIELDS[k].format)), c.formatted)
            << c.field << " " << c.value;
        const QString out = path();
        epw_io::write(out, d);
        const QStringList cells = read_lines(out).at(8).split(u',');
        // Six time and flag cells and 29 data cells; a wrong count would make the column looked up
        // below meaningless.
        ASSERT_EQ(cells.size(), 35);
        EXPECT_EQ(cells[column_of(c.field)], QLatin1StringView(c.written)) << c.field << " " << c.value;
    }
}

TEST_F(EpwIoTest, WriterHeaderLines) {
    EPWData d = memory_dataset(2);
    d.flags.removeLast();  // a record without flag text gets an empty one
    const QString out = path();
    epw_io::write(out, d);
    // Without stored header lines the writer makes all eight itself. The location is rounded to
    // the formats of its line, so 31.2304 becomes 31.23 and 4.5 becomes 4.50. The second record
    // has two commas in a row where its flags would be, which keeps its data in the right columns.
    EXPECT_EQ(read_lines(out),
              (QStringList{u"LOCATION,上海,SH,CHN,SRC,583670,31.23,121.47,8.0,4.50"_s, u"DESIGN CONDITIONS,0"_s,
                           u"TYPICAL/EXTREME PERIODS,0"_s, u"GROUND TEMPERATURES,0"_s,
                           u"HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0"_s, u"COMMENTS 1, NA"_s, u"COMMENTS 2, NA"_s,
                           u"DATA PERIODS,1,1,Data,Sunday,1/1,12/31"_s,
                           u"2001,1,1,1,0,F,0.00,0.00,0,0,0,0,0,0,0,0,0,0,0,0,0,0.0,0,0,0.0,0,0,000000000,0,0.0000,0,0,0.000,0.0,0.0"_s,
                           u"2001,1,1,2,0,,0.00,0.00,0,0,0,0,0,0,0,0,0,0,0,0,0,0.0,0,0,0.0,0,0,000000000,0,0.0000,0,0,0.000,0.0,0.0"_s}));
    const QByteArray bytes = read_bytes(out);
    // The file ends with a single line feed and has no carriage returns on any platform.
    EXPECT_TRUE(bytes.endsWith("0.0\n"));
    EXPECT_FALSE(bytes.contains('\r'));

    // Stored lines win over defaults; an empty stored line stays empty, an empty first line
    // is rebuilt from the location.
    d.header_raw.location = QString();
    d.header_raw.design_conditions = QString();
    d.header_raw.comments2 = u"COMMENTS 2,我的注释"_s;
    epw_io::write(out, d);
    QStringList lines = read_lines(out);
    EXPECT_EQ(lines[0], u"LOCATION,上海,SH,CHN,SRC,583670,31.23,121.47,8.0,4.50"_s);
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[6], u"COMMENTS 2,我的注释"_s);

    // The design conditions passed to the call go before the stored line, for this one file.
    epw_io::write(out, d, u"DESIGN CONDITIONS,1,new"_s);
    EXPECT_EQ(read_lines(out)[1], u"DESIGN CONDITIONS,1,new"_s);

    d.header_raw.location = u"LOCATION,Stored"_s;
    // With a stored first line the location itself is not needed.
    d.location.reset();
    epw_io::write(out, d);
    EXPECT_EQ(read_lines(out)[0], u"LOCATION,Stored"_s);

    // Now both sources of the first line are gone, and the writer refuses rather than inventing a
    // location.
    d.header_raw.location.reset();
    EXPECT_THAT(message_of<ValueError>([&] { epw_io::write(out, d); }).toStdString(), HasSubstr("位置"));
}

TEST_F(EpwIoTest, WriterReproducesAFileInItsFormats) {
    const EpwBuilder year = EpwBuilder::common_year();
    const EPWData d = parse_builder(year);
    const QString out = path(u"out.epw"_s);
    epw_io::write(out, d);
    // Holds for the whole year because the builder writes each value in its field's format, so
    // nothing is left for the writer to change.
    EXPECT_EQ(read_bytes(out), year.bytes());
}

// A value that is no number is written as its field's missing code and counted; a dataset
// whose columns disagree is refused before the file is touched.
TEST_F(EpwIoTest, NonFiniteValuesBecomeMissingCodesAndInconsistentDataIsRefused) {
    const QString out = path();
    EPWData d = memory_dataset(3);
    d.get(u"rh")(1) = NaN;
    d.get(u"ceiling_hgt")(2) = -Inf;
    d.get(u"drybulb")(2) = Inf;
    // Counts the cells replaced in this write: one NaN and two infinities, whatever their sign.
    EXPECT_EQ(epw_io::write(out, d).missing_codes_written, 3);
    const QStringList lines = read_lines(out);
    // Line index 9 is record 2 and column 8 is rh. The two infinities are in record 3, in columns
    // 6 and 25.
    EXPECT_EQ(lines[9].split(u',')[8], u"999"_s);
    EXPECT_EQ(lines[10].split(u',')[6], u"99.90"_s);
    EXPECT_EQ(lines[10].split(u',')[25], u"999"_s);

    test::write_file(dir, u"t.epw"_s, QByteArray("original"));
    // Drops a row of the matrix while n_rows and the time columns still say three.
    d.data.conservativeResize(2, Eigen::NoChange);  // rows no longer match n_rows
    EXPECT_THROW(epw_io::write(out, d), ValueError);
    // The old content shows that the check comes before the target is opened for writing.
    EXPECT_EQ(read_bytes(out), QByteArray("original"));
}

// A decimal comma splits one value in two and moves every later field: the records that hold
// more fields than an EPW record are told at the opening; a trailing comma is not.
TEST_F(EpwIoTest, RecordsWithMoreFieldsThanAnEpwAreTold) {
    struct Case {
        const char* what;
        int column;
        const char16_t* text;
        bool told;
    };
    // Column 34 is the last one, so "0," there adds one empty cell behind the record, which is
    // tolerated. "1,5" in column 6 makes 36 cells and moves all the later ones by one.
    for (const Case& c : {Case{"a decimal comma in the dry bulb", 6, u"1,5", true},
                          Case{"two fields too many", 20, u"1,2,3", true},
                          Case{"a trailing comma", 34, u"0,", false},
                          Case{"a blank cell", 6, u" ", false}}) {
        SCOPED_TRACE(c.what);
        const EPWData d = parse_builder(EpwBuilder::days(QDate(2001, 3, 5), 1).cell(3, c.column, QString::fromUtf16(c.text)));
        const auto issues = epw_io::coverage_issues(d);
        const auto told = std::find_if(issues.begin(), issues.end(), [](const epw_io::CoverageIssue& issue) {
            return issue.kind == epw_io::CoverageKind::field_count;
        });
        ASSERT_EQ(told != issues.end(), c.told);
        if (!c.told) continue;
        // The dataset stores rows from 0, the text shown counts records from 1, so row 2 here is
        // record 3 in the message below.
        EXPECT_EQ(d.overlong_records, std::vector<std::int64_t>{2});
        EXPECT_EQ(told->text, u"1 条记录的字段多于 EPW 的 35 个（首条为第 3 条记录，文件第 11 行）：其中某个数值可能用逗号作小数点"
                              u"（如“1,5”被读成 1 和 5 两个字段），其后各字段已错位。请在原文件中改用小数点后重新打开"_s);
    }
}

// A write must either succeed or leave the old file as it was. Both ways to fail are tried: one
// before anything is written and one in the middle.
TEST_F(EpwIoTest, FailedWritesLeaveTheTargetUntouched) {
    const EPWData d = parse_builder(EpwBuilder::common_year());

    const QString missing = QDir(dir.path()).filePath(u"没有的文件夹/out.epw"_s);
    EXPECT_THAT(message_of<FileError>([&] { epw_io::write(missing, d); }).toStdString(),
                HasSubstr(u"无法写入 EPW 文件：%1"_s.arg(missing).toStdString()));
    EXPECT_FALSE(QFileInfo::exists(missing));

#ifdef Q_OS_UNIX
    // A write that fails halfway (the file-size limit stands in for a full disk).
    const QString target = test::write_file(dir, u"target.epw"_s, QByteArray("original"));
    QString message;
    {
        // The limit holds for the whole process, so the block ends it right after the write. A
        // full year is much larger than 64 KiB, so the write is sure to hit it.
        const test::FileSizeLimit full_disk(64 * 1024);
        ASSERT_TRUE(full_disk.active());
        message = message_of<FileError>([&] { epw_io::write(target, d); });
    }
    EXPECT_THAT(message.toStdString(), HasSubstr(u"原文件保持不变：%1（磁盘空间不足"_s.arg(target).toStdString()));
    EXPECT_EQ(read_bytes(target), QByteArray("original"));
    // No partly written file may stay behind; hidden files are listed too, in case it has such a
    // name. The file t.epw is there because parse_builder stored its input under it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"t.epw"_s, u"target.epw"_s}));

#endif
}

// Takes away the right to write in the folder, not in the file, so that a writer that puts a new
// file in place of the old one has to fail as well.
TEST_F(EpwIoTest, WriteIntoALockedFolderLeavesTheTargetUntouched) {
#ifdef Q_OS_UNIX
    const EPWData d = parse_builder(EpwBuilder::days(QDate(2001, 1, 1), 1));
    const QString locked = QDir(dir.path()).filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString kept = QDir(locked).filePath(u"kept.epw"_s);
    {
        // The block closes the file, and so writes out its content, before the folder is locked.
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("original");
    }
    // Reading and entering stay allowed, so the content can still be compared while the folder is
    // locked.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Asks the system instead of assuming: a user such as root may write despite the permissions,
    // and the write would then succeed.
    const bool enforced = access(QFile::encodeName(locked).constData(), W_OK) != 0;
    if (enforced) {
        // An EXPECT, because a fatal check would leave the test before the permissions are
        // restored.
        EXPECT_THROW(epw_io::write(kept, d), FileError);
        EXPECT_EQ(read_bytes(kept), QByteArray("original"));
    }
    // Has to come before the skip, which returns from the test: the temporary folder can be
    // removed only if its subfolder is writable again.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!enforced) GTEST_SKIP() << "folder permissions are not enforced for this user";
#else
    GTEST_SKIP() << "needs POSIX permissions";
#endif
}

}  // namespace
