// The comfort report documents from hand-made sections: the HTML text, the workbook's
// sheets, styles and cells (read back from the zip), and the PDF's pages and properties.

#include "charts/comfort_report.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/npy_io.h"
#include "pdf_read_back.h"
#include "support/epw_builder.h"
#include "support/pdf_text.h"

#include <gtest/gtest.h>


#include <QFile>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace tavoline {
namespace {

// The record numbers are inclusive at both ends, so three hours run from first to first + 2.
ReportRow period(const QString& name, std::int64_t first) {
    return {name, QStringLiteral("06月01日 13:00"), QStringLiteral("06月01日 15:00"), std::int64_t(3), first, first + 2};
}

// 55 metadata rows, one scenario whose name carries markup, `periods` strategy periods and
// three hourly rows, one of them without a PMV.
ComfortReportContent content(int periods = 2, bool with_point = true) {
    // The raw values set here are the ones the tests below look for, so changing one means
    // changing the expected text of the HTML, workbook and PDF tests together.
    ComfortReportContent c;
    // Enough rows to spill over onto a second metadata page in the PDF, and to put the last one in
    // cell A55 of the workbook.
    for (int i = 0; i < 55; ++i) c.metadata.emplace_back(QStringLiteral("项目%1").arg(i + 1), std::int64_t(i));
    // Replaces the ninth generated row with a longer text whose commas, slash and plus sign the
    // PDF test searches for.
    c.metadata[8] = {QStringLiteral("经纬度/时区"), QStringLiteral("39.9333, 116.2833 / UTC+8.0")};
    // The name holds angle brackets, an apostrophe and a double quote, so one cell exercises each
    // of these HTML escapes. The two RoundedReal values carry more digits than are shown, which
    // lets the tests tell the stored value from the printed one.
    c.scenarios = {{QStringLiteral("室内工况"), QStringLiteral("MRT"), QStringLiteral("PMV"), QStringLiteral("PPD")},
                   {{QStringLiteral("<b>办公'区\""), 0.5, RoundedReal{-0.1641342115808817, 2, true},
                     RoundedReal{5.5572948152771434, 1}}}};
    c.point = {{QStringLiteral("Ta°C"), QStringLiteral("PMV"), QStringLiteral("评价")}, {}};
    // Without this row the section keeps its headers but has no data, which is the case of a point
    // that was not calculated.
    if (with_point) c.point.rows.push_back({24.0, RoundedReal{0.4775631093, 2, true}, QStringLiteral("舒适")});
    c.strategy_periods.headers = {QStringLiteral("策略")};
    // Periods start at records 1, 11, 21 and so on, so they do not overlap.
    for (int i = 0; i < periods; ++i) c.strategy_periods.rows.push_back(period(QStringLiteral("自然通风"), 10 * i + 1));
    // The UTCI periods get a header but no rows, so each document also has to cope with an empty
    // table.
    c.utci_periods.headers = {QStringLiteral("风险情景")};
    c.hourly_headers = {QStringLiteral("月-日 时刻"), QStringLiteral("EPW记录"), QStringLiteral("PMV")};
    c.hourly_count = 3;
    // Rows are produced on demand from a zero-based position. Position 1 has no PMV and position 2
    // gives 0.25 × 2 = 0.5; below the header row these become workbook rows 3 and 4.
    c.hourly_row = [](std::int64_t p) {
        return ReportRow{QStringLiteral("06月01日 0%1:00").arg(p), p + 1, p == 1 ? NaN : 0.25 * double(p)};
    };
    c.period = QStringLiteral("全年");
    c.count = 8760;
    // A January day and a June day.
    c.months = IntColumn(48);
    c.days = IntColumn::Constant(48, 1);
    c.hours = IntColumn(48);
    // The first 24 rows are January and the rest June, each with hours 1 to 24. The months between
    // have no rows, which the PDF test relies on when it looks for their labels.
    for (Eigen::Index i = 0; i < 48; ++i) {
        c.months[i] = i < 24 ? 1 : 6;
        c.hours[i] = i % 24 + 1;
    }
    // The three series must have the same length as the month, day and hour columns. The sunlit
    // series lies 3 above the shaded one, so the difference is constant.
    c.utci_shade = Eigen::ArrayXd::LinSpaced(48, 5.0, 30.0);
    c.utci_sun = c.utci_shade + 3.0;
    c.utci_delta = c.utci_sun - c.utci_shade;
    return c;
}

using tavoline::test::read_file;

// Keeps each progress message in the order it arrives. Its cancellation check does nothing, so an
// export given this sink runs to its end.
class Reports final : public ProgressSink {
public:
    void report(int percent, const QString& text) override { seen.emplace_back(percent, text); }
    void check_cancelled() override {}
    std::vector<std::pair<int, QString>> seen;
};

// A value that is no number is an empty cell, as the workbook leaves one.
TEST(ComfortReportText, ValuesAsTheyReadBack) {
    // Plain decimals are used from 0.0001 up to at least 1e15, and exponents outside that range,
    // at 1e-05 and 1.5e16. Whole reals keep a ".0" while integers have none. A RoundedReal ignores
    // its decimals here and gives the full value.
    const std::vector<std::pair<ReportValue, const char*>> cases{
        {22.0, "22.0"}, {0.97, "0.97"}, {0.0001, "0.0001"}, {1e15, "1000000000000000.0"}, {1e-05, "1e-05"},
        {1.5e16, "1.5e+16"}, {NaN, ""}, {-std::numeric_limits<double>::infinity(), ""}, {RoundedReal{NaN, 2}, ""},
        {std::int64_t(8760), "8760"}, {QStringLiteral("=A1"), "=A1"}, {RoundedReal{-0.1641342115808817, 2}, "-0.1641342115808817"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(comfort_report::value_text(value), QString::fromUtf8(text));
}

// What the HTML and PDF documents print: a rounded real as the page shows it.
TEST(ComfortReportText, RoundedRealsAreShownWithTheirDecimals) {
    // The true flag asks for a plus sign, which zero gets as well. Decimals apply to RoundedReal
    // alone, so a plain 0.97 stays as it is. NaN and infinity become a dash here instead of an
    // empty text.
    const std::vector<std::pair<ReportValue, const char*>> cases{
        {RoundedReal{-0.1641342115808817, 2, true}, "-0.16"}, {RoundedReal{0.4775631093, 2, true}, "+0.48"},
        {RoundedReal{0.0, 2, true}, "+0.00"},  {RoundedReal{5.5572948152771434, 1}, "5.6"},
        {RoundedReal{NaN, 2, true}, "—"},      {0.97, "0.97"}, {QStringLiteral("舒适"), "舒适"},
        {NaN, "—"},                            {std::numeric_limits<double>::infinity(), "—"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(comfort_report::shown_text(value), QString::fromUtf8(text));
}

TEST(ComfortReportHtml, OneEscapedLineWithEverySection) {
    const QString html = QString::fromUtf8(comfort_report::html_document(content()));
    EXPECT_TRUE(html.startsWith(QStringLiteral(
        "<!doctype html><html lang='zh-CN'><meta charset='utf-8'><title>Tavoline人体热环境报告</title>"
        "<style>body{font-family:'Microsoft YaHei',sans-serif;color:#263548;margin:32px;line-height:1.5}"
        "h1{color:#0b6777}table{border-collapse:collapse;width:100%;margin-bottom:24px}th,td{border:1px solid "
        "#ccd5df;padding:6px 8px}th{background:#eef3f7}.note{border-left:4px solid #d49a2a;background:#fff7df;"
        "padding:12px}</style><h1>人体热环境与气候策略分析</h1><div class='note'>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</html>")));
    // The document is one line, so the exact string matches below need not allow for breaks
    // between tags.
    EXPECT_FALSE(html.contains(u'\n'));
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>参数与范围</h2><table><tr><th>项目1</th><td>0</td></tr>")));
    // Escaping must turn the markup in the scenario name into text; otherwise the name would open
    // a bold element in the table.
    EXPECT_TRUE(html.contains(QStringLiteral("<td>&lt;b&gt;办公&#x27;区&quot;</td><td>0.5</td><td>-0.16</td><td>5.6</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>24.0</td><td>+0.48</td><td>舒适</td></tr>")));
    // The full digits of the raw PMV must not reach the page, where only the rounded form belongs.
    EXPECT_FALSE(html.contains(QStringLiteral("0.16413")));
    // An empty table still prints its heading and header row. The one header set by the content is
    // followed by the five that the period tables share.
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>UTCI连续冷热风险时段</h2><table><tr><th>风险情景</th><th>开始</th>"
                                             "<th>结束</th><th>小时</th><th>起始记录</th><th>结束记录</th></tr></table>")));
    // The hourly table belongs to the full exports only.
    EXPECT_FALSE(html.contains(QStringLiteral("06月01日 00:00")));
    const QStringList order{QStringLiteral("参数与范围"), QStringLiteral("室内工况"), QStringLiteral("独立PMV状态点"),
                            QStringLiteral("Givoni-Milne策略完整时段"), QStringLiteral("UTCI连续冷热风险时段")};
    // Each heading has to be found after the previous one. A missing heading gives −1 and fails
    // the same comparison, so presence and order are checked together.
    qsizetype at = 0;
    for (const QString& h : order) {
        const qsizetype next = html.indexOf(QStringLiteral("<h2>%1</h2>").arg(h));
        EXPECT_GT(next, at) << h.toStdString();
        at = next;
    }

    // When no point was calculated, one note spans the table under its header row instead of
    // leaving it bare.
    const QString without = QString::fromUtf8(comfort_report::html_document(content(2, false)));
    EXPECT_TRUE(without.contains(QStringLiteral("</th></tr><tr><td colspan='10'>本次未计算独立状态点</td></tr></table>")));
}

// The text of one cell as found in the sheet XML. An empty type means the cell has no t attribute,
// which is how a number is written.
struct Cell {
    QString type;
    QString style;
    QString value;
};

// The cells of one sheet by reference; inline strings and numbers as written.
std::map<QString, Cell> cells(npy_io::ZipReader& zip, int sheet) {
    const QString xml = QString::fromUtf8(
        zip.read(QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet).toStdString(), 1 << 24).data);
    // Matches a number in a v element or an inline string in an is element, with style and type
    // optional. A cell without content does not match and so is absent from the map, which is how
    // the tests recognise an empty cell.
    static const QRegularExpression c(QStringLiteral(
        "<c r=\"([A-Z]+[0-9]+)\"(?: s=\"(\\d+)\")?(?: t=\"(\\w+)\")?>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)</c>"));
    std::map<QString, Cell> out;
    for (auto it = c.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        // Just one of the last two groups can take part in a match, and the other is an empty
        // string, so joining them yields the value in either case.
        out[m.captured(1)] = {m.captured(3), m.captured(2), m.captured(4) + m.captured(5)};
    }
    return out;
}

TEST(ComfortReportXlsx, SixSheetsStyledFrozenAndTyped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    Reports reports;
    // With 300 strategy periods the sheet passes row 256, where progress within a sheet is
    // reported; the default of two would never get there.
    comfort_report::write_xlsx(path, content(300), &reports);
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(path);
    const QString workbook = QString::fromUtf8(zip.read("xl/workbook.xml", 1 << 20).data);
    const QStringList names{QStringLiteral("逐时联动明细"), QStringLiteral("室内工况"), QStringLiteral("独立PMV状态点"),
                            QStringLiteral("Givoni完整时段"), QStringLiteral("UTCI冷热风险时段"), QStringLiteral("参数与边界")};
    qsizetype at = 0;
    for (const QString& name : names) {
        const qsizetype next = workbook.indexOf(QStringLiteral("<sheet name=\"%1\"").arg(name));
        EXPECT_GT(next, at) << name.toStdString();
        at = next;
    }

    const QString styles = QString::fromUtf8(zip.read("xl/styles.xml", 1 << 20).data);
    EXPECT_TRUE(styles.contains(QStringLiteral("<b/>")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<color rgb=\"FFFFFFFF\"/>")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<patternFill patternType=\"solid\"><fgColor rgb=\"FF246BCE\"/>")));
    for (int sheet = 1; sheet <= 6; ++sheet) {
        const QString xml = QString::fromUtf8(
            zip.read(QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet).toStdString(), 1 << 24).data);
        // The first five sheets freeze their header row. The metadata sheet has no header, its
        // first entry being in A1, so nothing is frozen there.
        EXPECT_EQ(xml.contains(QStringLiteral("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>")),
                  sheet < 6)
            << sheet;
    }

    const auto hourly = cells(zip, 1);
    EXPECT_EQ(hourly.at(QStringLiteral("A1")).value, QStringLiteral("月-日 时刻"));
    EXPECT_FALSE(hourly.at(QStringLiteral("A1")).style.isEmpty());
    EXPECT_EQ(hourly.at(QStringLiteral("A2")).type, QStringLiteral("inlineStr"));
    EXPECT_EQ(hourly.at(QStringLiteral("B3")).value, QStringLiteral("2"));
    EXPECT_TRUE(hourly.at(QStringLiteral("B3")).type.isEmpty());  // a number cell
    EXPECT_EQ(hourly.count(QStringLiteral("C3")), 0u);           // no PMV: an empty cell
    EXPECT_EQ(hourly.at(QStringLiteral("C4")).value, QStringLiteral("0.5"));
    // Sheet 3 starts its data directly in column A, below the header.
    EXPECT_EQ(cells(zip, 3).count(QStringLiteral("A2")), 1u);  // the point, without an empty first cell
    // PMV and PPD keep their whole value and are displayed as the page shows them.
    const auto scenarios = cells(zip, 2);
    // Compared as exact doubles: the number format may round what is displayed, but the stored
    // cell has to keep the precision for later calculation.
    EXPECT_EQ(scenarios.at(QStringLiteral("C2")).value.toDouble(), -0.1641342115808817);
    EXPECT_EQ(scenarios.at(QStringLiteral("D2")).value.toDouble(), 5.5572948152771434);
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"+0.00;-0.00;0.00\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"0.0\"")));
    EXPECT_FALSE(scenarios.at(QStringLiteral("C2")).style.isEmpty());
    const auto metadata = cells(zip, 6);
    EXPECT_EQ(metadata.at(QStringLiteral("A1")).value, QStringLiteral("项目1"));
    EXPECT_TRUE(metadata.at(QStringLiteral("A1")).style.isEmpty());
    EXPECT_EQ(metadata.at(QStringLiteral("A55")).value, QStringLiteral("项目55"));

    // A long sheet reaches its span at row 256; an empty one reports nothing; the last is 92.
    const auto reported = [&](int percent, const QString& text) {
        return std::count(reports.seen.begin(), reports.seen.end(), std::pair{percent, text});
    };
    EXPECT_EQ(reported(8, QStringLiteral("正在生成逐时联动明细…")), 1);
    EXPECT_EQ(reported(80, QStringLiteral("正在生成Givoni完整时段…")), 1);
    EXPECT_EQ(reported(85, QStringLiteral("正在生成Givoni完整时段…")), 1);
    EXPECT_EQ(reported(86, QStringLiteral("正在生成UTCI冷热风险时段…")), 0);
    EXPECT_EQ(reports.seen.back(), (std::pair{92, QStringLiteral("正在压缩Excel工作簿…")}));
}

using test::PdfReadBack;
using test::read_pdf;

TEST(ComfortReportPdf, A4LandscapePagesByRowCount) {
    QTemporaryDir dir;
    struct Case {
        int strategy_periods;
        std::size_t pages;  // 2 metadata + scenarios + UTCI + period pages
    };
    // 35 periods need two pages, giving 2 + 1 + 1 + 2 = 6. Exactly 34 still fit on one, giving 5,
    // and none add no page, giving 4.
    for (const Case& c : {Case{35, 6}, Case{34, 5}, Case{0, 4}}) {
        const QString path = dir.filePath(QStringLiteral("r%1.pdf").arg(c.strategy_periods));
        Reports reports;
        comfort_report::write_pdf(path, content(c.strategy_periods), &reports);
        const PdfReadBack pdf = read_pdf(path);
        EXPECT_EQ(pdf.title, QStringLiteral("Tavoline人体热环境与气候策略分析"));
        ASSERT_EQ(pdf.page_sizes.size(), c.pages) << c.strategy_periods;
        for (const QSizeF& size : pdf.page_sizes) {
            // Page sizes are in points, 72 to the inch, so the landscape width is 11.69 × 72,
            // about 842. The tolerance of one point allows for rounding.
            EXPECT_NEAR(size.width(), 11.69 * 72, 1.0);
            EXPECT_NEAR(size.height(), 8.27 * 72, 1.0);
        }
        // The first two reports belong to the two metadata pages, whatever the number of periods.
        EXPECT_EQ(reports.seen.front(), (std::pair{8, QStringLiteral("正在生成参数与边界页…")}));
        EXPECT_EQ(reports.seen[1], (std::pair{19, QStringLiteral("正在生成参数与边界页…")}));
        // Chinese text needs its font inside the file.
        EXPECT_TRUE(read_file(path).contains("/FontFile2"));
    }
}

// The text a reader copies: PMV and PPD as the page shows them, and the UTCI chart over the
// months of its rows rather than over record numbers.
TEST(ComfortReportPdf, PrintsRoundedValuesAndTheUtciChartOverMonths) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    comfort_report::write_pdf(path, content());
    const QString text = test::pdf_text(path);
    // The expected strings are written without spaces, because line layout can put gaps into text
    // extracted from a PDF.
    const QString compacted = test::compact(text);
    EXPECT_TRUE(compacted.contains(QStringLiteral("-0.16"))) << text.toStdString();
    EXPECT_TRUE(compacted.contains(QStringLiteral("5.6")));
    EXPECT_FALSE(compacted.contains(QStringLiteral("0.16413")));
    EXPECT_TRUE(compacted.contains(QStringLiteral("39.9333,116.2833/UTC+8.0")));
    EXPECT_TRUE(compacted.contains(QStringLiteral("全年·8,760有效小时")));
    // February to May have no rows of their own, yet the axis has to name them, since it spans the
    // range from January to June.
    for (const char* month : {"1月", "2月", "3月", "4月", "5月", "6月"}) EXPECT_TRUE(text.contains(QString::fromUtf8(month))) << month;
    EXPECT_TRUE(text.contains(QStringLiteral("月份")));
    EXPECT_FALSE(text.contains(QStringLiteral("逐时记录")));
}

}  // namespace
}  // namespace tavoline
