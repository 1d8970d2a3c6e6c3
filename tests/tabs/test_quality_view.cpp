// The data-quality page's texts, its CSV report and its issue model, on small reports made
// here: what each cell reads, how a report is written, and how the model sorts.

#include "tabs/quality/quality_issue_model.h"
#include "tabs/quality/quality_view.h"

#include "core/project_io.h"
#include "support/epw_builder.h"
#include "tabs/page_host_double.h"

#include <QPersistentModelIndex>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using namespace quality_view;

RecordIndices first_records(std::int64_t n) {
    std::vector<std::int64_t> indices(static_cast<std::size_t>(n));
    std::iota(indices.begin(), indices.end(), std::int64_t(0));
    return RecordIndices(indices);
}

// count and indices are set independently, so an issue can claim 8760 records while storing two.
// The location in first is the same fixed text whenever an index is stored, whichever index it is.
QualityIssue issue(QString severity, QString category, std::int64_t count, RecordIndices indices = {},
                   QString reason = u"原因"_s) {
    QualityIssue row;
    row.severity = std::move(severity);
    row.category = std::move(category);
    row.variable = u"干球温度"_s;
    row.field = u"drybulb"_s;
    row.count = count;
    row.indices = std::move(indices);
    // Reads row.indices, since the parameter was moved from in the line above.
    row.first = row.indices.empty() ? u"—"_s : u"01月01日 01:00（EPW记录1）"_s;
    row.reason = std::move(reason);
    row.handling = u"尚未修改"_s;
    return row;
}

// The limit lies between 20 and 21: twenty numbers are listed in full, and beyond that an ellipsis
// stands for the rest, the same for 21 as for 200.
TEST(QualityView, RecordNumbersListTwentyAtMost) {
    const struct {
        std::int64_t stored;
        const char* text;
    } cases[] = {
        {0, "—"},
        {1, "1"},
        {20, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"},
        {21, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20…"},
        {200, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20…"},
    };
    for (const auto& c : cases) EXPECT_EQ(record_numbers_text(first_records(c.stored)).toStdString(), c.text) << c.stored;
}

TEST(QualityView, CellsNoteAndSeverityColours) {
    // The count column shows the stated 8760, not the number of stored indices. Those are 4 and 9
    // and read 5 and 10, because indices start at 0 and record numbers at 1.
    const QualityIssue row = issue(u"警告"_s, u"缺失值"_s, 8760, RecordIndices{4, 9});
    const QualityRows rows{row};
    EXPECT_EQ(issue_cell_text(rows, 0, COUNT), u"8,760"_s);
    EXPECT_EQ(issue_cell_text(rows, 0, RECORDS), u"5,10"_s);
    EXPECT_EQ(issue_cell_text(rows, 0, SEVERITY), u"警告"_s);

    EXPECT_EQ(severity_colour(u"错误"), QColor(0xe1, 0x5b, 0x64));
    EXPECT_EQ(severity_colour(u"警告"), QColor(0xe3, 0xa2, 0x3b));
    EXPECT_EQ(severity_colour(u"提示"), QColor(0x5a, 0x9f, 0xff));
    // A severity outside the three known ones gets a fallback colour.
    EXPECT_EQ(severity_colour(u"其他"), QColor(0xcd, 0xd3, 0xdf));

    QualityReport report;
    // An empty report can mean no data or data without problems; the flag says whether data is
    // loaded and so chooses between the two sentences.
    EXPECT_EQ(issue_note(report, false), u"尚未载入 EPW。"_s);
    EXPECT_EQ(issue_note(report, true), u"未发现缺失、异常或年度覆盖问题；各分析模块无需排除记录。"_s);
    // The same row twice gives 共 2 组: the note counts issue groups, while the two missing-value
    // figures come from the summary and not from the rows.
    report.issues = {row, row};
    report.summary.core_missing = 8760;
    report.summary.optional_missing = 12;
    EXPECT_EQ(issue_note(report, true),
              u"共 2 组问题。核心分析字段缺失 8,760 条；可选/辅助字段缺失 12 条。记录数按 EPW 行去重后显示在上方；“分析排除”不会修改原始数据。"_s);
}

TEST(QualityView, ProvenanceLinesAndTheirFallbacks) {
    EXPECT_EQ(provenance_text(std::nullopt), u"尚未载入数据。"_s);
    // Empty paths and an absent digest get fallback texts, so the four lines are present here too;
    // the absent Provenance above shortens the text to the no-data sentence.
    EXPECT_EQ(provenance_text(Provenance{{}, {}, std::nullopt, u"ABC"_s}),
              u"项目：尚未保存为 .tvl\n源EPW：项目内嵌快照（无外部路径）\n源文件 SHA-256：源文件不存在/未记录\n当前工作数据 SHA-256：ABC"_s);
    EXPECT_EQ(provenance_text(Provenance{u"/p/a.tvl"_s, u"/d/a.epw"_s, u"F00"_s, u"ABC"_s}),
              u"项目：/p/a.tvl\n源EPW：/d/a.epw\n源文件 SHA-256：F00\n当前工作数据 SHA-256：ABC"_s);
}

// The digest is the one taken when the data was read; the file at the path, whatever it holds
// now, is never read for it.
TEST(QualityView, SourceDigestIsTheOneTakenWhenTheDataWasRead) {
    QTemporaryDir dir;
    test::PageHostDouble host;
    // The file really exists and has content, so a digest computed from it would show up in place
    // of nullopt.
    host.data_origin.file_path = test::write_file(dir, u"a.epw"_s, QByteArray("abc"));
    EXPECT_EQ(source_digest(host), std::nullopt);  // none recorded: the file is not read
    host.data_origin.source_sha256 = u"RECORDED"_s;
    EXPECT_EQ(source_digest(host), u"RECORDED"_s);
    host.data_origin.file_path = dir.filePath(u"gone.epw"_s);
    EXPECT_EQ(source_digest(host), u"RECORDED"_s);
}

TEST(QualityView, TooltipsShowMarkupAsText) {
    EXPECT_EQ(literal_tooltip(u"非数字原值：abc"_s), u"非数字原值：abc"_s);
    // Checked with contains, which leaves room for markup around the escaped text; the quotes are
    // escaped along with the angle brackets.
    const QString tip = literal_tooltip(u"<img src=\"file:///x\">"_s);
    EXPECT_FALSE(tip.contains(u"<img"_s));
    EXPECT_TRUE(tip.contains(u"&lt;img src=&quot;file:///x&quot;&gt;"_s));
}

// The summary's figures differ from one another, so two swapped lines would be noticed; missing,
// 9, appears nowhere in the expected text. The first reason holds a comma and so is quoted, quotes
// inside a note are doubled, and counts are written ungrouped, 8760 and not 8,760.
TEST(QualityView, CsvReportLayout) {
    QualityReport report;
    report.summary = {.total = 8760, .missing = 9, .core_missing = 3, .optional_missing = 4, .abnormal = 5, .excluded = 6};
    report.issues = {issue(u"错误"_s, u"物理范围"_s, 8760, RecordIndices{0}, u"超出 -70～70, 静态"_s),
                     issue(u"提示"_s, u"年度覆盖"_s, 0)};
    const std::vector<ChangeLogEntry> log{
        {u"2026-03-01T14:05:09+08:00"_s, u"批量变换"_s, u"drybulb"_s, 12, u"-5"_s, u"=1+1"_s, u"说 \"好\""_s},
        {u"2026-03-01T14:06:00+08:00"_s, u"撤销"_s, {}, 0, {}, {}, {}},
    };
    // The report starts with the UTF-8 byte order mark, by which spreadsheet programs recognise
    // the encoding, and its lines end in CRLF. Blank lines part the summary, the issues and the
    // change log.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "Tavoline 数据质量报告\r\n"
        "源EPW,/d/a.epw\r\n"
        "EPW记录,8760\r\n"
        "核心分析字段缺失记录,3\r\n"
        "可选/辅助字段缺失记录,4\r\n"
        "含异常值记录,5\r\n"
        "被分析模块排除记录,6\r\n"
        "\r\n"
        "级别,类别,变量,记录数,首条位置,原因/判据,当前处理\r\n"
        "错误,物理范围,干球温度,8760,01月01日 01:00（EPW记录1）,\"超出 -70～70, 静态\",尚未修改\r\n"
        "提示,年度覆盖,干球温度,0,—,原因,尚未修改\r\n"
        "\r\n"
        "变更时间,操作,字段,影响记录,变更前,变更后,说明\r\n"
        // Oldest first; a number stays as written, a formula is neutralised.
        "2026-03-01T14:05:09+08:00,批量变换,drybulb,12,-5,'=1+1,\"说 \"\"好\"\"\"\r\n"
        "2026-03-01T14:06:00+08:00,撤销,,0,,,\r\n";
    EXPECT_EQ(csv_report(report, u"/d/a.epw"_s, log), expected);

    // Nothing to list: the headers alone.
    EXPECT_TRUE(csv_report(QualityReport{}, {}, {})
                    .endsWith("源EPW,\r\nEPW记录,0\r\n核心分析字段缺失记录,0\r\n可选/辅助字段缺失记录,0\r\n含异常值记录,0\r\n"
                              "被分析模块排除记录,0\r\n\r\n级别,类别,变量,记录数,首条位置,原因/判据,当前处理\r\n\r\n"
                              "变更时间,操作,字段,影响记录,变更前,变更后,说明\r\n"));
}

// The suffix is recognised in any letter case at the end of the name. Otherwise it is appended and
// an existing ending stays: d.txt becomes d.txt.csv.
TEST(QualityView, CsvSuffix) {
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {{"report", "report.csv"},
                 {"/a/X.CSV", "/a/X.CSV"},
                 {"b.Csv", "b.Csv"},
                 {"c.csv.bak", "c.csv.bak.csv"},
                 {"d.txt", "d.txt.csv"}};
    for (const auto& c : cases)
        EXPECT_EQ(with_csv_suffix(QString::fromUtf8(c.chosen)).toStdString(), c.saved) << c.chosen;
}

// ---------------------------------------------------------------------------------------
// The issue model

std::shared_ptr<const QualityReport> three_rows() {
    // Four rows, which between them cover the sort cases: two share the count 5, two the severity
    // 警告, one stores no indices, one stores 30 and so passes the list limit, and one category
    // carries markup.
    auto report = std::make_shared<QualityReport>();
    report->issues = {issue(u"错误"_s, u"物理范围"_s, 5, RecordIndices{7}), issue(u"警告"_s, u"缺失值"_s, 900, first_records(30)),
                      issue(u"提示"_s, u"分析排除"_s, 5), issue(u"警告"_s, u"<b>导入</b>"_s, 40, RecordIndices{2})};
    return report;
}

std::vector<std::string> column_texts(const QualityIssueModel& model, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(); ++row) texts.push_back(model.index(row, column).data().toString().toStdString());
    return texts;
}

TEST(QualityIssueModel, CellsRolesAndHeaders) {
    QualityIssueModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 8);
    model.set_report(three_rows());
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.headerData(RECORDS, Qt::Horizontal).toString(), u"记录索引"_s);
    EXPECT_EQ(model.index(1, COUNT).data().toString(), u"900"_s);
    EXPECT_EQ(model.index(1, RECORDS).data().toString(),
              u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20…"_s);
    EXPECT_EQ(model.index(2, RECORDS).data().toString(), u"—"_s);
    EXPECT_EQ(model.index(1, REASON).data(Qt::ToolTipRole).toString(), u"原因"_s);
    EXPECT_FALSE(model.index(3, CATEGORY).data(Qt::ToolTipRole).toString().contains(u"<b>"_s));
    EXPECT_EQ(model.index(0, SEVERITY).data(Qt::ForegroundRole).value<QColor>(), QColor(0xe1, 0x5b, 0x64));
    EXPECT_FALSE(model.index(0, CATEGORY).data(Qt::ForegroundRole).isValid());
    for (int column = 0; column < ISSUE_COLUMNS; ++column) {
        // Columns up to and including COUNT are centred and the rest left-aligned, so this check
        // depends on the order of the column constants.
        const int alignment = model.index(0, column).data(Qt::TextAlignmentRole).toInt();
        EXPECT_EQ(alignment, column <= COUNT ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter)) << column;
    }
}

TEST(QualityIssueModel, SortsStablyAndReturnsToReportOrder) {
    QualityIssueModel model;
    model.set_report(three_rows());
    // A persistent index has to follow its row when the model reorders, as a view's selection
    // does; this one goes from row 1 to row 3 and in the end back to 1.
    const QPersistentModelIndex held = model.index(1, REASON);  // the 900-record row

    model.sort(COUNT, Qt::AscendingOrder);
    EXPECT_THAT(column_texts(model, COUNT), ::testing::ElementsAre("5", "5", "40", "900"));
    EXPECT_EQ(model.index(0, SEVERITY).data().toString(), u"错误"_s);  // ties keep report order
    EXPECT_EQ(held.row(), 3);
    model.sort(COUNT, Qt::DescendingOrder);
    EXPECT_THAT(column_texts(model, COUNT), ::testing::ElementsAre("900", "40", "5", "5"));
    // Descending is not the ascending order reversed: the two 5s still stand in report order, 错误
    // before 提示.
    EXPECT_EQ(model.index(2, SEVERITY).data().toString(), u"错误"_s);
    // Severities sort by rank and not by their text: 错误 ranks lowest and 提示 highest, so descending
    // begins with 提示. By code point it would begin with 错误.
    model.sort(SEVERITY, Qt::DescendingOrder);
    EXPECT_THAT(column_texts(model, SEVERITY), ::testing::ElementsAre("提示", "警告", "警告", "错误"));
    // Compares the first stored index: 0 for the 900 row, 2 for the 40 row, 7 for the first of the
    // 5s.
    model.sort(RECORDS, Qt::AscendingOrder);  // by first record; none last
    EXPECT_THAT(column_texts(model, COUNT), ::testing::ElementsAre("900", "40", "5", "5"));
    EXPECT_EQ(model.index(3, RECORDS).data().toString(), u"—"_s);

    model.sort(CATEGORY, Qt::AscendingOrder);  // code-point order, as the report's
    EXPECT_THAT(column_texts(model, CATEGORY), ::testing::ElementsAre("<b>导入</b>", "分析排除", "物理范围", "缺失值"));

    // Column -1 stands for no sorting and restores the report's own order.
    model.sort(-1);
    EXPECT_THAT(column_texts(model, COUNT), ::testing::ElementsAre("5", "900", "5", "40"));
    EXPECT_EQ(held.row(), 1);
    // A new report keeps the chosen order.
    model.sort(COUNT, Qt::DescendingOrder);
    model.set_report(three_rows());
    EXPECT_THAT(column_texts(model, COUNT), ::testing::ElementsAre("900", "40", "5", "5"));
}

}  // namespace
}  // namespace tavoline
