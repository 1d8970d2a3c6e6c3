// The quality report's rows, byte for byte: every text, count and index of every row and the
// summary, hashed and held against the digests of reports already shipped, on damaged
// files (twenty thousand rows among them) and on the real years.

#include "core/data_quality.h"

#include "support/epw_builder.h"
#include "support/test_data.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using tavoline::test::EpwBuilder;

// Every field of every row, then the summary, one line each.
QByteArray report_text(const QualityReport& report) {
    QByteArray text;
    for (const QualityIssue& r : report.issues) {
        QStringList indices;
        for (const std::int64_t i : r.indices) indices << QString::number(i);
        text += QStringList{r.severity, r.category, r.variable, r.field, QString::number(r.count), indices.join(u' '),
                            r.first, r.reason, r.handling}
                    .join(u'|')
                    .toUtf8();
        text += '\n';
    }
    const QualityReport::Summary& s = report.summary;
    text += QByteArray::number(s.total) + ' ' + QByteArray::number(s.missing) + ' ' + QByteArray::number(s.core_missing) +
            ' ' + QByteArray::number(s.optional_missing) + ' ' + QByteArray::number(s.abnormal) + ' ' +
            QByteArray::number(s.excluded) + '\n';
    return text;
}

std::string digest_of(const QualityReport& report) {
    return QCryptographicHash::hash(report_text(report), QCryptographicHash::Sha256).toHex().toStdString();
}

// Two June days with a fault of every kind the report knows: import repairs of several
// kinds, static ranges, a dew point above the dry bulb, time faults and missing values.
EpwBuilder mixed_faults() {
    return EpwBuilder::days(QDate(2001, 6, 1), 2)
        .edit([](int record, QStringList& cells) {
            if (record % 7 == 0) cells = cells.mid(0, 20);  // short records
            if (record % 5 == 0) cells[6] = u"x%1"_s.arg(record);
            if (record % 3 == 0) cells[8] = u"999"_s;
            if (record == 4) cells[3] = u"25"_s;
            if (record == 30) cells[3] = u"5"_s;
            if (record == 11) cells[7] = u"60"_s;
            if (record == 12) cells[21] = u"-3"_s;
        })
        .cell(40, 3, u"17"_s);
}

TEST(RecordIndices, HoldsOneInPlaceAndMoreOnTheHeap) {
    const std::vector<std::int64_t> many{3, 5, 8};
    for (const std::vector<std::int64_t>& values : {std::vector<std::int64_t>{}, {7}, many}) {
        SCOPED_TRACE(values.size());
        const RecordIndices indices(values);
        EXPECT_EQ(std::vector<std::int64_t>(indices.begin(), indices.end()), values);
        RecordIndices copy = indices;
        EXPECT_EQ(copy, indices);
        RecordIndices moved = std::move(copy);
        EXPECT_EQ(moved, indices);
        EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from list is empty and usable
        copy = moved;
        EXPECT_EQ(copy, indices);
        moved = RecordIndices{1, 2};
        EXPECT_EQ(moved, (RecordIndices{1, 2}));
        EXPECT_NE(moved, indices);
    }
    EXPECT_NE((RecordIndices{1}), (RecordIndices{1, 1}));
}

// More distinct fields than the repairs remember by identity: each still finds its variable,
// and rows of one variable keep the order read.
TEST(QualityRepairRows, ManyDistinctFieldsSortByVariableAndKeepTheirOrder) {
    QTemporaryDir dir;
    EPWData data = epw_io::parse(EpwBuilder::days(QDate(2001, 6, 1), 1).write(dir));
    data.import_issues.clear();
    for (int round = 0; round < 2; ++round)
        for (int f = 79; f >= 0; --f)
            data.import_issues.add(round * 10 + 1 + f % 10, {u"f%1"_s.arg(f, 2, 10, QChar(u'0')), u"r%1"_s.arg(round), {}});
    const QualityReport report = data_quality::inspect(&data);
    std::vector<std::pair<std::string, std::string>> repairs;
    for (const QualityIssue& r : report.issues)
        if (r.category == u"导入修复"_s) repairs.emplace_back(r.variable.toStdString(), r.reason.toStdString());
    ASSERT_EQ(repairs.size(), 160u);
    for (std::size_t i = 0; i < repairs.size(); ++i) {
        const std::string name = u"f%1"_s.arg(qsizetype(i / 2), 2, 10, QChar(u'0')).toStdString();
        EXPECT_EQ(repairs[i], std::pair(name, std::string(i % 2 ? "r1" : "r0"))) << i;
    }
}

// Repair rows are kept as their import records: every part read alone, and the ranks a
// table sorts by, are those of the same rows stored whole.
TEST(QualityRepairRows, PartsAndRanksAreThoseOfTheRowsStoredWhole) {
    QTemporaryDir dir;
    EPWData data = epw_io::parse(mixed_faults().write(dir));
    data.import_issues.add(0, {u"rh"_s, u"外来原因"_s, {}});  // kept as given, no record
    const QualityReport report = data_quality::inspect(&data);
    const QualityRows& lazy = report.issues;
    const QualityRows whole(std::vector<QualityIssue>(lazy.begin(), lazy.end()));
    ASSERT_EQ(whole.size(), lazy.size());
    ASSERT_GT(std::count_if(lazy.begin(), lazy.end(), [](const QualityIssue& r) { return r.category == u"导入修复"_s; }),
              50);
    EXPECT_EQ(lazy, whole);
    for (QString QualityIssue::*member : {&QualityIssue::severity, &QualityIssue::category, &QualityIssue::variable,
                                          &QualityIssue::field, &QualityIssue::first, &QualityIssue::reason,
                                          &QualityIssue::handling}) {
        EXPECT_EQ(lazy.text_ranks(member), whole.text_ranks(member));
        for (std::size_t row = 0; row < lazy.size(); ++row) ASSERT_EQ(lazy.text(row, member), whole[row].*member) << row;
    }
    for (std::size_t row = 0; row < lazy.size(); ++row) {
        EXPECT_EQ(lazy.count(row), whole[row].count) << row;
        EXPECT_EQ(lazy.indices(row), whole[row].indices) << row;
    }
}

struct DigestCase {
    const char* name;
    std::function<EPWData(const QTemporaryDir&)> data;
    const char* digest;
    std::size_t rows;
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

class ReportDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(ReportDigest, RowsStayAsShipped) {
    const DigestCase& c = GetParam();
    QTemporaryDir dir;
    const EPWData data = c.data(dir);
    if (data.n_rows == 0) GTEST_SKIP() << "real weather files not available";
    const QualityReport report = data_quality::inspect(&data);
    EXPECT_EQ(report.issues.size(), c.rows);
    EXPECT_EQ(digest_of(report), c.digest);
}

EPWData real_file(const char* name) {
    const auto path = test::test_data_file(QString::fromLatin1(name));
    return path ? epw_io::parse(*path) : EPWData{};
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReportDigest,
    ::testing::Values(
        DigestCase{"mixed", [](const QTemporaryDir& dir) { return epw_io::parse(mixed_faults().write(dir)); },
                   "b9a97f5e587066b8c23694a09351c34ec6d7a4edc98f42cc1b0bd6b5f592b154", 129},
        // Only time and flags in every record: each cell an import repair, 20,184 rows.
        DigestCase{"damaged_february",
                   [](const QTemporaryDir& dir) {
                       return epw_io::parse(EpwBuilder::days(QDate(2000, 2, 1), 29)
                                                .edit([](int, QStringList& cells) { cells = cells.mid(0, 6); })
                                                .write(dir));
                   },
                   "ecdd7aa804e49589f874745578003dd12d78269785f913d479859b9d18f0b601", 20221},
        DigestCase{"chicago", [](const QTemporaryDir&) { return real_file("chicago.epw"); },
                   "ee23a2d39b56c7ae1176561a40e2e3506e3882451fe611aec6c7aa75c6e933fb", 6},
        DigestCase{"tokyo", [](const QTemporaryDir&) { return real_file("tokyo.epw"); },
                   "f8cc34d49c348f8c51ff640b4c144d9abedf4fa47a67a6576e2286026f82e0c6", 13}),
    [](const ::testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

}  // namespace
