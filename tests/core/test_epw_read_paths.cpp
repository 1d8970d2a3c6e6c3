// ASCII files are read on their raw bytes, every other file as decoded text: both readings of
// one file must give the same dataset, issues and refusals.

#include "core/epw_io.h"

#include "core/errors.h"
#include "support/arrays.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using tavoline::test::EpwBuilder;

// Runs one EPW file through the byte reader and the decoded-text reader and compares the outcomes.
// Each outcome is kept as either a dataset or an error message, so refusals can be compared like
// results. The tests feed that comparison real files, damaged cells, unusual line ends and refused
// input, writing the synthetic files to a temporary directory first. The last test instead checks
// parsed numbers against the standard library's own conversion.
struct Reading {
    std::optional<EPWData> data;
    QString error;
};

// Only TavolineError becomes a comparable outcome; another exception escapes and fails the test.
// On success the error stays empty, which is what tells the two outcomes apart.
template <class Parse>
Reading read(Parse parse, const QString& path) {
    try {
        return {parse(path), {}};
    } catch (const TavolineError& e) {
        return {std::nullopt, e.message()};
    }
}

using tavoline::test::same_bits;

void expect_same_readings(const QString& path, const std::string& label) {
    SCOPED_TRACE(label);
    const Reading bytes = read([](const QString& p) { return epw_io::parse(p); }, path);
    const Reading text = read(epw_io::detail::parse_decoded, path);
    // If one reader accepts what the other refuses, an empty text meets a message and the
    // comparison stops here. Past this point both readers agree, so the check of bytes.data also
    // covers the dereference of text.data; this relies on refusals having non-empty messages.
    ASSERT_EQ(bytes.error, text.error);
    if (!bytes.data) return;
    const EPWData& a = *bytes.data;
    const EPWData& b = *text.data;
    EXPECT_EQ(a.header_raw, b.header_raw);
    EXPECT_EQ(a.location, b.location);
    EXPECT_EQ(a.encoding, b.encoding);
    EXPECT_EQ(a.n_rows, b.n_rows);
    EXPECT_EQ(a.leap, b.leap);
    EXPECT_EQ(a.year0, b.year0);
    for (const char* name : {"year", "month", "day", "hour", "minute"})
        EXPECT_TRUE((a.get_time(QLatin1StringView(name)) == b.get_time(QLatin1StringView(name))).all()) << name;
    EXPECT_EQ(a.flags, b.flags);
    // Compared with ==, a NaN cell would differ from itself, and -0 would pass for 0.
    EXPECT_TRUE(same_bits(a.data, b.data));
    EXPECT_EQ(a.import_issues, b.import_issues);
    EXPECT_EQ(a.weather_code_texts, b.weather_code_texts);
    // QString's == treats null and empty as equal, so nullness needs its own check. The size
    // comparison above does not stop the function, hence the bound by the shorter list.
    for (qsizetype r = 0; r < std::min(a.weather_code_texts.size(), b.weather_code_texts.size()); ++r)
        ASSERT_EQ(a.weather_code_texts[r].isNull(), b.weather_code_texts[r].isNull()) << r;
    EXPECT_EQ(a.source_file, b.source_file);
}

TEST(EpwReadPaths, RealFilesReadAlike) {
    for (const char* name : {"chicago.epw", "tokyo.epw"}) {
        const auto path = test::test_data_file(QLatin1StringView(name));
        // The skip leaves the whole test, so a missing first file also leaves the second unread.
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or " << name << " missing";
        expect_same_readings(*path, name);
    }
}

// One column per kind of damage, so that every record differs from the one before it.
TEST(EpwReadPaths, DamagedAndUnusualCellsReadAlike) {
    QTemporaryDir dir;
    const QStringList cells = {u""_s,      u"  "_s,     u"\t"_s,      u"abc"_s,    u"x"_s,       u"1_0"_s,
                               u"+3"_s,    u"-0"_s,     u".5"_s,      u"5."_s,     u"."_s,       u"-"_s,
                               u"1e5"_s,   u"-2E-1"_s,  u"1e400"_s,   u"-1e-400"_s, u"1e"_s,     u"nan"_s,
                               u"-Inf"_s,  u"nan(1)"_s, u"0x10"_s,    u" 12.5 "_s, u"\x1f" "7 "_s,
                               u"0.1000000000000000055511151231257827"_s,        u"123456789012345"_s,
                               u"1234567890123456"_s,   u"9007199254740993"_s,   u"00000000000000000001.5"_s,
                               u"1.2.3"_s, u"- 1"_s,    QString(100, u'z'),        u"999999999"_s};
    const EpwBuilder year = EpwBuilder::days(QDate(2001, 1, 1), 3)
                                .edit([&](int record, QStringList& row) {
                                    const int k = record % 29;
                                    // Records count from 1. With 32 texts and a step of 7, which
                                    // shares no factor with 32, any 32 successive records use each
                                    // text once: record 3 puts cells[21], " 12.5 ", in row[9], and
                                    // record 30 puts cells[18], "-Inf", in row[7].
                                    row[6 + k] = cells[(record * 7) % cells.size()];
                                    if (record % 5 == 0) row[5] = u"?9?9?9?9E0?9?9?9"_s;
                                    if (record % 11 == 0) row[6 + 21] = u" 0 "_s;  // weather code
                                    // Cut to 20 fields, the record keeps 14 of its 29 data cells;
                                    // the next one is too long instead.
                                    if (record == 40) row.resize(20);
                                    if (record == 41) row << u"extra"_s << u""_s;
                                    if (record == 42) row[3] = u" 3.9 "_s;
                                });
    expect_same_readings(year.write(dir, u"damaged.epw"_s), "damaged");
    for (const char* eol : {"\r\n", "\r", "\v", "\f", "\x1c", "\x1d", "\x1e"})
        expect_same_readings(test::write_file(dir, u"eol.epw"_s, year.bytes(QString::fromLatin1(eol)) + "\n \n\t\n"),
                             "line end " + std::to_string(int(eol[0])));
}

TEST(EpwReadPaths, RefusalsReadAlike) {
    QTemporaryDir dir;
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    // The closing newline lets each case append its record directly.
    const QByteArray header = day.lines().mid(0, 8).join(u'\n').toUtf8() + '\n';
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The long cell exceeds the limit by one character. The last case swaps the first header line
    // and keeps the rest of the file.
    const Case cases[] = {
        {"header only", header},
        {"five fields", header + "2001,1,1,1,0\n"},
        {"bad hour", header + "2001,1,1,x,0,A\n"},
        {"infinite year", header + "inf,1,1,1,0,A\n"},
        {"long cell", header + "2001,1,1,1,0,A," + QByteArray(epw_io::MAX_CELL_CHARS + 1, '1') + '\n'},
        {"bad latitude", "LOCATION,a,b,c,d,e,north,1,1,1\n" + day.bytes().mid(day.bytes().indexOf('\n') + 1)},
    };
    for (const Case& c : cases) {
        const QString path = test::write_file(dir, u"refused.epw"_s, c.bytes);
        expect_same_readings(path, c.name);
        // Matching readings could also mean that both accepted the file, so the refusal is
        // asserted separately.
        EXPECT_THROW(epw_io::parse(path), ValueError) << c.name;
    }
}

// Every cell holds the double nearest to its decimal text, whatever shortcut the reader takes.
TEST(EpwReadPaths, DecimalsReadAsTheNearestDouble) {
    std::mt19937_64 random(18);
    std::vector<std::string> texts;
    const auto digits = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += char('0' + random() % 10);
        return out;
    };
    for (int i = 0; i < 24 * 29 * 4; ++i) {
        // Up to 9 digits before the point and 10 after give 19 in all, more than a double can hold
        // exactly. Leading zeros and a bare trailing point, as in "12.", also occur.
        std::string text = (random() % 3 == 0 ? "-" : "") + digits(1 + int(random() % 9));
        if (random() % 4 != 0) text += "." + digits(int(random() % 11));
        texts.push_back(text);
    }
    const EpwBuilder days = EpwBuilder::days(QDate(2001, 1, 1), 4).edit([&](int record, QStringList& row) {
        // Record 2, k = 3 takes texts[32], the same index the check below computes from r = 1.
        for (int k = 0; k < 29; ++k) row[6 + k] = QString::fromStdString(texts[std::size_t((record - 1) * 29 + k)]);
    });
    QTemporaryDir dir;
    const EPWData data = epw_io::parse(days.write(dir));
    ASSERT_EQ(data.n_rows, 96);
    ASSERT_TRUE(data.import_issues.empty());
    for (Eigen::Index r = 0; r < data.n_rows; ++r)
        for (int k = 0; k < 29; ++k) {
            const std::string& text = texts[std::size_t(r * 29 + k)];
            double expected = 0.0;
            std::from_chars(text.data(), text.data() + text.size(), expected);
            // Comparing bytes also catches a lost sign on a zero such as "-0", which == would let
            // through.
            ASSERT_EQ(std::memcmp(&expected, &data.data(r, k), sizeof expected), 0) << text;
        }
}

}  // namespace
