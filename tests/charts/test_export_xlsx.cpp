// The export page's workbook, opened as the ZIP archive it is: the hourly sheet, the three
// analysis sheets read from the climate snapshot, the sheet that replaces them without a
// valid dry bulb, and cancellation.

#include "charts/export_xlsx.h"
#include "charts/xlsx_book.h"

#include "core/errors.h"
#include "core/npy_io.h"
#include "core/report_snapshot.h"
#include "core/result_cache.h"
#include "support/epw_builder.h"
#include "support/recording_sink.h"
#include "support/xlsx_cells.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using npy_io::ZipReader;
using test::RecordingSink;
using test::sheet_cells;

// An absent cell becomes NaN, which equals nothing, so a comparison with an expected number fails
// instead of matching a zero.
double number(const std::map<QString, QString>& cells, const QString& ref) {
    const auto it = cells.find(ref);
    return it == cells.end() ? std::numeric_limits<double>::quiet_NaN() : it->second.toDouble();
}

class ExportXlsx : public ::testing::Test {
protected:
    // Writes the builder's records as an EPW file and parses them back, so tests start from data
    // as the reader delivers it. The edit runs after parsing and before the data becomes const,
    // which allows values such as NaN to be placed directly in a column.
    std::shared_ptr<const EPWData> dataset(const test::EpwBuilder& builder, const std::function<void(EPWData&)>& edit = {}) {
        auto data = std::make_shared<EPWData>(epw_io::parse(builder.write(dir, u"src.epw"_s)));
        if (edit) edit(*data);
        return data;
    }

    // Holds both the source file and the workbooks, and is removed with the fixture after each
    // test.
    QTemporaryDir dir;
};

TEST_F(ExportXlsx, YearWorkbookWithAnalysisSheets) {
    // Index 0 is the first record and lands in sheet row 2, below the header; index 1 lands in row
    // 3.
    const auto data = dataset(test::EpwBuilder::common_year(), [](EPWData& d) {
        d.get("rh")[0] = 55.3;                                     // unrounded
        d.get("dewpoint")[1] = std::numeric_limits<double>::quiet_NaN();  // an empty cell
    });
    const QString path = dir.filePath(u"epw_data.xlsx"_s);
    RecordingSink sink;
    const export_xlsx::WorkbookSize size = export_xlsx::write_xlsx(path, data, &sink);
    EXPECT_EQ(size.rows, 8760);
    // Five time columns and 29 data fields. Column AH is the 34th, 26 + 8, which is why the last
    // header is looked up there.
    EXPECT_EQ(size.columns, 34);

    ZipReader zip = ZipReader::open_file(path);
    EXPECT_EQ(test::sheet_names(zip), (QStringList{u"逐时数据"_s, u"设计结果"_s, u"月度分析"_s, u"结果溯源"_s}));

    const auto hourly = sheet_cells(zip, 1);
    EXPECT_EQ(hourly.at(u"A1"_s), u"年"_s);
    EXPECT_EQ(hourly.at(u"E1"_s), u"分钟"_s);
    EXPECT_EQ(hourly.at(u"F1"_s), u"drybulb"_s);
    EXPECT_EQ(hourly.at(u"AH1"_s), u"liq_precip_rate"_s);
    EXPECT_EQ(hourly.at(u"A2"_s), u"2001"_s);
    EXPECT_EQ(number(hourly, u"H2"_s), 55.3);
    // A NaN leaves no cell at all, so a reader of the sheet cannot take it for a zero.
    EXPECT_EQ(hourly.count(u"G3"_s), 0u);
    EXPECT_EQ(number(hourly, u"F3"_s), data->get("drybulb")[1]);
    // Row 8761 is the header plus 8760 records, and the last record of the year is hour 24. The
    // next check makes sure nothing follows.
    EXPECT_EQ(hourly.at(u"D8761"_s), u"24"_s);
    EXPECT_EQ(hourly.count(u"A8762"_s), 0u);
    EXPECT_FALSE(test::sheet_xml(zip, 1).contains(u"<pane"_s));

    // The analysis sheets show the cached snapshot's numbers.
    const ReportSnapshot snapshot = report_snapshot::climate_snapshot(data, 18.3);
    // The snapshot must use the same data and base temperature, 18.3, as the export, or the
    // numbers compared below would differ.
    const nlohmann::ordered_json payload = snapshot.read();
    const auto design = sheet_cells(zip, 2);
    EXPECT_EQ(design.at(u"A1"_s), u"结果键"_s);
    EXPECT_EQ(design.at(u"A2"_s), u"HDD_10.0"_s);
    EXPECT_EQ(design.at(u"A3"_s), u"CDD_10.0"_s);
    // Rows 2 to 65 hold 64 results, from the first HDD key to the radiation sum.
    EXPECT_EQ(design.at(u"A65"_s), u"GHI_sum"_s);
    EXPECT_EQ(design.count(u"A66"_s), 0u);
    EXPECT_DOUBLE_EQ(number(design, u"B2"_s), payload["design"]["HDD_10.0"].get<double>());

    const auto monthly = sheet_cells(zip, 3);
    EXPECT_EQ(monthly.at(u"E1"_s), u"HDD °C·d"_s);
    EXPECT_EQ(monthly.at(u"H1"_s), u"排除小时"_s);
    for (int m = 0; m < 12; ++m) {
        // Month index 0 sits in row 2, so December is in row 13 and row 14 must be empty.
        const QString row = QString::number(m + 2);
        EXPECT_EQ(number(monthly, u"A"_s + row), m + 1);
        EXPECT_DOUBLE_EQ(number(monthly, u"B"_s + row), payload["monthly"]["rows"][m]["mean"].get<double>());
        EXPECT_DOUBLE_EQ(number(monthly, u"E"_s + row), payload["degree_days"]["monthly_hdd"][m].get<double>());
        EXPECT_DOUBLE_EQ(number(monthly, u"G"_s + row), payload["monthly"]["rows"][m]["valid_hours"].get<double>());
    }
    EXPECT_EQ(monthly.count(u"A14"_s), 0u);

    const auto audit = sheet_cells(zip, 4);
    const std::vector<AuditRow> rows = report_snapshot::audit_rows(snapshot);
    // The first five audit rows are label and value pairs. The long JSON text starts at row 6.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(audit.at(u"A%1"_s.arg(i + 1)), rows[std::size_t(i)].label);
    EXPECT_EQ(audit.at(u"B1"_s).toStdString(), payload["snapshot_id"].get<std::string>());
    EXPECT_EQ(number(audit, u"B4"_s), 18.3);
    QString json;
    int pieces = 0;
    // The JSON is split over several cells, numbered from 0000. The loop joins column B until a
    // label is missing, so a gap in the rows would cut the text short and fail the comparison with
    // the canonical JSON.
    for (int r = 6; audit.count(u"A%1"_s.arg(r)); ++r, ++pieces) {
        EXPECT_EQ(audit.at(u"A%1"_s.arg(r)), u"计算方法与结果JSON_%1"_s.arg(pieces, 4, 10, QChar(u'0')));
        json += audit.at(u"B%1"_s.arg(r));
    }
    EXPECT_EQ(json.toStdString(), result_cache::canonical_json(snapshot.audit()));
    // Ceiling division: one character more than a full piece needs a second cell. The size counts
    // UTF-16 units, which equals the number of characters while the JSON holds no surrogate pairs.
    EXPECT_EQ(pieces, (json.size() + export_xlsx::JSON_PIECE_CHARS - 1) / export_xlsx::JSON_PIECE_CHARS);

    for (int sheet = 2; sheet <= 4; ++sheet) {
        const QString xml = test::sheet_xml(zip, sheet);
        EXPECT_TRUE(xml.contains(u"topLeftCell=\"A2\""_s)) << sheet;
        // The match stops after the decimal point because the stored width may carry a fraction
        // beyond the whole number.
        EXPECT_TRUE(xml.contains(u"<col min=\"1\" max=\"1\" width=\"30."_s)) << sheet;
        EXPECT_TRUE(xml.contains(u"<col min=\"2\" max=\"2\" width=\"32."_s)) << sheet;
    }

    // Fatal on purpose, since indexing a shorter list below would read past its end.
    ASSERT_GE(sink.reports.size(), 5u);
    EXPECT_EQ(sink.reports[0], (std::pair{2, std::string("正在创建Excel工作簿…")}));
    EXPECT_EQ(sink.reports[1], (std::pair{4, std::string("正在写入Excel逐时数据：0 / 8,760 行")}));
    // One report for creating the book, 35 while the hourly rows are written, counting the one at
    // zero rows, and three for the analysis and the end. That puts the last three at indices 36 to
    // 38.
    EXPECT_EQ(sink.reports.size(), 1u + 35u + 3u);
    EXPECT_EQ(sink.reports[36].first, 77);
    EXPECT_EQ(sink.reports[37].first, 88);
    EXPECT_EQ(sink.reports[38], (std::pair{100, std::string("Excel导出完成。")}));
}

TEST_F(ExportXlsx, WithoutAValidDryBulbOnlyTheRecordsAndANote) {
    // The missing-value code 99.9 in each dry bulb leaves the analysis nothing to work with. Two
    // days give 48 rows, which must still be exported.
    const auto data = dataset(test::EpwBuilder::days(QDate(2001, 3, 1), 2), [](EPWData& d) { d.set(u"drybulb", 99.9); });
    const QString path = dir.filePath(u"epw_data.xlsx"_s);
    EXPECT_EQ(export_xlsx::write_xlsx(path, data).rows, 48);
    ZipReader zip = ZipReader::open_file(path);
    EXPECT_EQ(test::sheet_names(zip), (QStringList{u"逐时数据"_s, u"分析说明"_s}));
    // Comparing the whole map shows that the note in A1 is the sheet's single cell.
    EXPECT_EQ(sheet_cells(zip, 2), (std::map<QString, QString>{{u"A1"_s, u"当前数据没有有效干球温度；仅导出原始逐时记录"_s}}));
    EXPECT_EQ(number(sheet_cells(zip, 1), u"F2"_s), 99.9);  // the missing code as stored
}

TEST_F(ExportXlsx, CancelledWhileRowsAreWrittenLeavesNoFile) {
    const auto data = dataset(test::EpwBuilder::days(QDate(2001, 1, 1), 30));
    const QString path = dir.filePath(u"epw_data.xlsx"_s);
    RecordingSink sink(2);
    // The cancellation raised through the sink has to leave write_xlsx as TaskCancelled, and by
    // then no partial workbook may remain at the target path.
    EXPECT_THROW(export_xlsx::write_xlsx(path, data, &sink), TaskCancelled);
    EXPECT_FALSE(QFile::exists(path));
}

// The reason reads in Chinese, as the system's reasons do elsewhere: a full disk (/dev/full
// takes the file and refuses its bytes) and a folder that is not there.
TEST_F(ExportXlsx, UnwritableTargetsAreFileErrorsInChinese) {
    const auto data = dataset(test::EpwBuilder::days(QDate(2001, 1, 1), 1));
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {u"/dev/full"_s, u"无法写入 Excel 工作簿：磁盘空间不足"_s},
        {dir.filePath(u"missing/folder/x.xlsx"_s), u"无法写入 Excel 工作簿：文件或文件夹不存在"_s},
    };
    for (const auto& c : cases) {
        // A plain try block is used because the message has to be compared as well as the type.
        // Reaching ADD_FAILURE means the write went through without an error, and an exception of
        // another type would escape and fail the test.
        try {
            export_xlsx::write_xlsx(c.path, data);
            ADD_FAILURE() << "written: " << c.path.toStdString();
        } catch (const FileError& e) {
            EXPECT_EQ(e.message(), c.message) << c.path.toStdString();
        }
    }
    // A code without a Chinese text keeps the library's words, and only as a detail.
    const QString unknown = xlsx_book::error_reason(lxw_error(LXW_MAX_ERRNO + 7));
    // The code lies beyond the library's own range, so no translation can exist for it. The number
    // in the prefix keeps the error identifiable.
    EXPECT_TRUE(unknown.startsWith(u"Excel 写入错误（错误码 "_s)) << unknown.toStdString();
    EXPECT_TRUE(unknown.contains(u"系统信息："_s)) << unknown.toStdString();
    // A code known to the table gives the bare Chinese reason, without a number or the library's
    // words.
    EXPECT_EQ(xlsx_book::error_reason(LXW_ERROR_SHEETNAME_ALREADY_USED), u"工作表名称重复"_s);
}

// Pieces are counted in characters, not UTF-16 units, so a cut cannot fall inside a surrogate pair
// and leave two broken halves. An empty text gives no pieces, and a length that divides evenly
// leaves no empty piece at the end.
TEST(ExportXlsxPieces, TextIsCutIntoWholeCharacters) {
    const struct {
        QString text;
        qsizetype piece;
        QStringList pieces;
    } cases[] = {
        {QString(), 3, {}},
        {u"abcdefg"_s, 3, {u"abc"_s, u"def"_s, u"g"_s}},
        {u"abcdef"_s, 3, {u"abc"_s, u"def"_s}},
        {u"a😀bc"_s, 2, {u"a😀"_s, u"bc"_s}},  // a surrogate pair counts as one
    };
    for (const auto& c : cases) EXPECT_EQ(export_xlsx::split_characters(c.text, c.piece), c.pieces) << c.text.toStdString();

    // Two full pieces plus 7 characters at the default size, so the third piece holds just the
    // remaining 7.
    const QString long_text(2 * export_xlsx::JSON_PIECE_CHARS + 7, u'x');
    const QStringList pieces = export_xlsx::split_characters(long_text);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[2].size(), 7);
}

}  // namespace
}  // namespace tavoline
