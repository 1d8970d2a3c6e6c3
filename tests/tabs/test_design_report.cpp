/*
 * Checks the CSV design report as written to disk, without the page. Each test builds synthetic
 * EPW data, computes a design result from it, passes both with a degree-day base to the writer,
 * and then reads the file back as bytes or parsed rows. Result and data belong together: the
 * writer compares digests and refuses a result computed before an edit. The row positions used
 * here are zero-based and depend on the report's fixed layout of sections parted by blank rows.
 */
#include "design_fixture.h"

#include "core/result_cache.h"
#include "core/design_conditions.h"
#include "core/errors.h"
#include "core/report_snapshot.h"
#include "support/expect_error.h"
#include "support/epw_builder.h"
#include "tabs/design/design_export.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::EpwBuilder;

using tavoline::test::read_file;

class DesignReportTest : public ::testing::Test {
protected:
    std::shared_ptr<EPWData> read(const EpwBuilder& builder) { return test::read_design_data(builder, dir); }
    // One fixed path per test, so a second export in the same test meets the file left by the
    // first.
    QString target() const { return dir.filePath(u"design_report.csv"_s); }

    QTemporaryDir dir;
};

TEST_F(DesignReportTest, RowsFollowTheSnapshotOfTheChosenBase) {
    const auto data = read(EpwBuilder::days(QDate(2001, 1, 1), 60));
    const DesignResult design = design_conditions::compute_design(data);
    // 21.1 differs from the page's default of 18.3, so a writer that ignored the base it is given
    // would fail the checks below.
    design_export::write_design_report(target(), design, data, 21.1);
    const QByteArray bytes = read_file(target());

    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // Each row ends in CRLF, the last one included, so the number of line ends equals the number
    // of rows.
    EXPECT_EQ(bytes.count("\r\n"), 41);
    // Skips the three bytes of the byte order mark, then makes sure that no bare line feed is left
    // once the CRLF pairs are gone.
    EXPECT_FALSE(bytes.mid(3).replace("\r\n", "").contains('\n'));
    const auto rows = test::csv_rows(bytes);
    ASSERT_EQ(rows.size(), 41u);

    EXPECT_EQ(rows[0], (QStringList{u"设计参数报告"_s, u"Synthetic City"_s}));
    // Blank rows part the sections. The message adds 1 to give the line number as a text editor
    // shows it.
    for (int empty : {1, 9, 17, 22, 29}) EXPECT_TRUE(rows[std::size_t(empty)].isEmpty()) << "row " << empty + 1;
    EXPECT_EQ(rows[2], QStringList{u"ASHRAE 设计条件"_s});
    EXPECT_EQ(rows[3].size(), 9);
    EXPECT_EQ(rows[3][8], u"风向(°)"_s);
    EXPECT_EQ(rows[10], QStringList{u"GB 50176-2016 近似"_s});
    EXPECT_EQ(rows[18], QStringList{u"度日（基准 21.1°C）"_s});
    EXPECT_EQ(rows[23], QStringList{u"极值与汇总"_s});
    EXPECT_EQ(rows[30], QStringList{u"数据质量与方法"_s});

    // Values come from the snapshot at the base, with their stated decimals.
    const auto payload = report_snapshot::climate_snapshot(data, 21.1).read();
    const auto& dd = payload["degree_days"];
    EXPECT_EQ(rows[19], (QStringList{u"HDD"_s, design_conditions::format_value(dd["hdd"], 0)}));
    EXPECT_EQ(rows[21][1], u"%1/%2"_s.arg(dd["valid_days"].get<int>()).arg(dd["theoretical_days"].get<int>()));
    EXPECT_EQ(rows[24][1], design_conditions::format_value(design.value("DB_max"), 1));
    EXPECT_EQ(rows[27][1], design_conditions::format_value(design.value("GHI_sum") / 1000.0, 0));
    EXPECT_EQ(rows[11][1], design_conditions::format_value(design.value("gb_winter_heat"), 1));

    // Cooling rows carry the wind direction with one decimal, heating rows without and with
    // three empty moist-air cells.
    EXPECT_EQ(rows[4][0], u"供冷"_s);
    EXPECT_EQ(rows[4][8], design_conditions::format_value(design.value("cool_0.4_WD"), 1));
    EXPECT_EQ(rows[7].mid(0, 2), (QStringList{u"供暖"_s, u"99.6%"_s}));
    EXPECT_EQ(rows[7].mid(4, 3), (QStringList{QString(), QString(), QString()}));
    // Heating directions have no decimals, unlike the cooling ones above.
    EXPECT_EQ(rows[8][8], design_conditions::format_value(design.value("heat_99.0_WD"), 0));

    const QStringList audit_labels{u"结果快照SHA-256"_s, u"工作数据SHA-256"_s, u"计算范围"_s,
                                   u"度日基准°C"_s,      u"有效数据摘要"_s,   u"计算方法与结果JSON"_s};
    // The audit block is the end of the report: rows 35 to 40, the last of 41.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[std::size_t(35 + i)][0], audit_labels[i]);
    EXPECT_EQ(rows[36][1], design.provenance.input_sha256);
    EXPECT_EQ(rows[38][1], u"21.1"_s);
    EXPECT_TRUE(rows[40][1].startsWith(u'{'));
    EXPECT_EQ(rows[32][1], QString::fromLatin1(design_conditions::DESIGN_METHOD_ID));
}

TEST_F(DesignReportTest, WholeBasesAreWrittenAsDecimalsAndRepeatedExportsAreIdentical) {
    const auto data = read(EpwBuilder::days(QDate(2001, 1, 1), 10));
    const DesignResult design = design_conditions::compute_design(data);
    design_export::write_design_report(target(), design, data, 10.0);
    const QByteArray first = read_file(target());
    design_export::write_design_report(target(), design, data, 10.0);
    // Byte equality means that nothing that varies between runs, such as the time of export, may
    // enter the report.
    EXPECT_EQ(read_file(target()), first);
    const auto rows = test::csv_rows(first);
    EXPECT_EQ(rows[18], QStringList{u"度日（基准 10.0°C）"_s});
    // A whole base keeps its decimal, "10.0" and not "10", in the heading and in the audit row
    // alike.
    EXPECT_EQ(rows[38][1], u"10.0"_s);
}

TEST_F(DesignReportTest, MissingWindShowsDashesInEveryWindCell) {
    const auto data = read(EpwBuilder::days(QDate(2001, 7, 1), 5).edit([](int, QStringList& cells) {
        // The data fields of an EPW record start at cell 6, and wind speed is field 15 counted
        // from zero, hence cell 21; 999 is its missing code. The direction cells are left as they
        // were, yet the report must show dashes for them too.
        cells[6 + 15] = u"999"_s;  // wind speed missing
    }));
    design_export::write_design_report(target(), design_conditions::compute_design(data), data, 18.3);
    const auto rows = test::csv_rows(read_file(target()));
    // Rows 4 to 8 are the three cooling and two heating conditions; columns 7 and 8 are their wind
    // speed and direction.
    for (std::size_t r = 4; r <= 8; ++r) {
        EXPECT_EQ(rows[r][7], u"—"_s) << "row " << r + 1;
        EXPECT_EQ(rows[r][8], u"—"_s) << "row " << r + 1;
    }
    EXPECT_EQ(rows[26], (QStringList{u"最大风速(m/s)"_s, u"—"_s}));
}

TEST_F(DesignReportTest, StaleResultIsRefusedAndTheOldFileStays) {
    const auto data = read(EpwBuilder::days(QDate(2001, 1, 1), 5));
    const DesignResult design = design_conditions::compute_design(data);
    test::write_file(dir, u"design_report.csv"_s, QByteArray("previous report"));
    data->get(u"visibility")[0] = 12.0;  // outside the design fields, yet a new digest
    // The array was written in place, so the edit is reported before the export compares digests.
    result_cache::note_edit(*data);
    EXPECT_EQ(test::message_of<ValueError>([&] { design_export::write_design_report(target(), design, data, 18.3); }),
              u"设计参数已过期，请刷新设计参数后导出"_s);
    // The refusal has to come before the target is touched, or the earlier report would be lost.
    EXPECT_EQ(read_file(target()), QByteArray("previous report"));
}

TEST_F(DesignReportTest, FailedWriteLeavesNoPartialFile) {
    const auto data = read(EpwBuilder::days(QDate(2001, 1, 1), 5));
    const QString missing_folder = dir.filePath(u"absent/design_report.csv"_s);
    EXPECT_THROW(design_export::write_design_report(missing_folder, design_conditions::compute_design(data), data, 18.3),
                 FileError);
    EXPECT_FALSE(QFile::exists(missing_folder));
}

TEST_F(DesignReportTest, FormulaLikeCityIsNeutralised) {
    auto builder = EpwBuilder::days(QDate(2001, 1, 1), 5);
    // The city is the second field of the LOCATION line. The formula contains no comma, so it
    // stays in one field.
    builder.header(0, u"LOCATION,=HYPERLINK(\"x\"),ST,TST,SYNTHETIC,999001,40.00,-75.00,-5.0,100.0"_s);
    const auto data = read(builder);
    design_export::write_design_report(target(), design_conditions::compute_design(data), data, 18.3);
    const auto rows = test::csv_rows(read_file(target()));
    // The leading apostrophe makes a spreadsheet take the cell as text instead of evaluating it.
    EXPECT_EQ(rows[0], (QStringList{u"设计参数报告"_s, u"'=HYPERLINK(\"x\")"_s}));
}

}  // namespace
}  // namespace tavoline
