// The calculation book: its record, and the HTML, XLSX and PDF documents read back.

#include "charts/hvac_report.h"
#include "charts/report_table.h"

#include "core/errors.h"
#include "core/hvac_templates.h"
#include "core/json_text.h"
#include "core/npy_io.h"
#include "pdf_read_back.h"
#include "support/epw_builder.h"
#include "support/pdf_text.h"
#include "support/xlsx_cells.h"

#include <gtest/gtest.h>


#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace tavoline {
namespace {

using npy_io::ZipReader;
using test::sheet_cells;

using tavoline::test::read_file;

// Encodes a small one-colour picture in memory. HtmlBook calls this twice and compares the results
// as base64, so it must return the same bytes for each call.
QByteArray tiny_png() {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// GoogleTest builds a new fixture for each test, so the states, processes and temporary folder of
// one test are not seen by the next. The folder and the books in it are removed when the fixture
// is destroyed.
class HvacReportTest : public ::testing::Test {
protected:
    // Restarts the numbering of both managers, so the ids that reach a book do not depend on the
    // tests that ran before.
    void SetUp() override {
        states.reset_ids();
        procs.reset_ids();
    }
    // A summer all-air system as the page builds it from a template.
    void template_system() {
        // The angle brackets in the name are there for the escaping checks of HtmlBook. The
        // reference is used again after the next create call, so this relies on create leaving
        // existing states where they are.
        AirState& oa = states.create(34.0, 20.0, QStringLiteral("室外<新风>"), QStringLiteral("EPW"), 101.325, 0.0,
                                     {{"source_index", 4600}, {"month", 7}, {"day", 12}, {"hour", 15}});
        AirState& ra = states.create(26.0, 10.5, QStringLiteral("回风"));
        const TemplatePlan plan = hvac_templates::build_plan(QStringLiteral("summer_all_air"), &oa, &ra);
        // Translates the plan's keys into the ids the manager hands out. The two source states
        // exist before the plan's own, so they are entered by hand for the processes that start
        // from them.
        std::map<QString, std::int64_t> ids{{QStringLiteral("outdoor"), oa.id}, {QStringLiteral("return"), ra.id}};
        for (const PlanState& s : plan.states) {
            nlohmann::json meta = {{"template_name", plan.template_name.toStdString()}, {"role", s.role.toStdString()}};
            ids[s.key] = states.create(s.tdb, s.w_gkg, s.name, QStringLiteral("HVAC_SYSTEM"), plan.pressure_kpa,
                                       s.flow_m3h, meta).id;
        }
        // Runs after all the plan's states are created. at() throws on an unknown key, where
        // operator[] would quietly insert id 0.
        for (const PlanProcess& p : plan.processes) procs.create(ids.at(p.from), ids.at(p.to), p.type, p.name, p.flow_m3h);
    }
    // Collects whatever the managers hold at the moment of the call. A test that clears the
    // processes must call this again to get a book without them.
    CalculationBook book(const char* system = "SI") {
        ReportContext ctx;
        // XlsxBook counts on exactly three context entries: they fill rows 2 to 4 of the summary
        // sheet, which puts the empty row at 5 and the totals at 6.
        ctx["Tavoline版本"] = "1.0 (v1_0_0)";
        ctx["EPW文件"] = "上海<测试>.epw";
        ctx["参考压力"] = "101.325 kPa";
        return hvac_report::collect(states.all(), procs.all(), system, ctx,
                                    air_process::validate_network(states, procs));
    }
    QTemporaryDir dir;
    AirStateManager states;
    // Constructed from states, so it must be declared after it: members are initialised in order
    // of declaration and destroyed in reverse.
    ProcessManager procs{states};
};

TEST_F(HvacReportTest, SourceDetailOfEachSource) {
    struct Case {
        const char* source;
        nlohmann::json meta;
        const char* expected;
    };
    // source_index counts from 0 and the record from 1, so 4226 reads as 4227. A stale source puts
    // a notice in front, with its own reason where the meta gives one. Empty meta falls back to a
    // general text for the source.
    const Case cases[] = {
        // The meta holds the hour's bucket; the record reads at its EPW stamp, 24:00 on its own date.
        {"EPW", {{"source_index", 0}, {"month", 1}, {"day", 1}, {"hour", 0}}, "EPW记录 1｜01月01日 01:00"},
        {"EPW", {{"source_index", 4226}, {"month", 6}, {"day", 26}, {"hour", 2}}, "EPW记录 4227｜06月26日 03:00"},
        {"EPW", {{"source_index", 8759}, {"month", 12}, {"day", 31}, {"hour", 23}}, "EPW记录 8760｜12月31日 24:00"},
        {"EPW", {{"source_index", 0}, {"month", 1}, {"day", 1}, {"hour", 0}, {"source_stale", true}},
         "[需同步：当前EPW已变化]｜EPW记录 1｜01月01日 01:00"},
        {"EPW", nlohmann::json::object(), "EPW逐时导入"},
        {"DESIGN_CONDITION", {{"origin", "DDY"}, {"method", "0.4%"}, {"source_stale", true}, {"stale_reason", "压力变化"}},
         "[需同步：压力变化]｜DDY｜0.4%"},
        {"DESIGN_CONDITION", nlohmann::json::object(), "设计工况｜"},
        {"CALCULATED", {{"upstream", {3, 5}}}, "上一步过程计算｜计算生成｜上游状态 S3, S5"},
        {"HVAC_SYSTEM", {{"template_name", "夏季"}, {"role", "SUPPLY_AIR"}}, "夏季｜SUPPLY_AIR"},
        {"USER_DEFINED", nlohmann::json::object(), "用户输入"},
        {"USER_DEFINED", {{"origin", "手动"}}, "手动"},
    };
    for (const Case& c : cases) {
        const AirState s(20.0, 8.0, {}, QString::fromLatin1(c.source), 101.325, 0.0, c.meta);
        EXPECT_EQ(hvac_report::source_detail(s), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST_F(HvacReportTest, CollectRowsIssuesAndTotals) {
    const auto a = states.create(20.0, 8.0, QStringLiteral("A")).id;
    const auto b = states.create(30.0, 8.0, QStringLiteral("B"), QStringLiteral("EPW"), 101.325, 0.0,
                                 {{"source_stale", true}}).id;
    const auto c = states.create(14.0, 8.0, QStringLiteral("C")).id;
    Process& heat = procs.create(a, b, QStringLiteral("HEATING"), QStringLiteral("加热"));
    Process& cool = procs.create(b, c, QStringLiteral("HEATING"), QStringLiteral("错标"));  // direction warning
    // The computed results are replaced by round figures, so the totals below can be checked
    // without any air calculation. The sign carries the direction: 3.0 counts as heating and -5.0
    // as cooling, and the totals show both as positive amounts.
    heat.results->q_total_kw = 3.0;
    heat.results->moisture_gs = 0.5;
    cool.results->q_total_kw = -5.0;
    cool.results->moisture_gs = -2.0;
    // Removed after the process that ends in it was created. The process keeps its row in the
    // book, and the lost end point shows as a question mark.
    states.remove(c);

    const std::vector<ValidationIssue> network{{QStringLiteral("warning"), QStringLiteral("duplicate_edge"),
                                                QStringLiteral("系统"), QStringLiteral("网")}};
    // The unit system is given in lower case and comes back as SI, so its case does not matter. A
    // null context is accepted too.
    const CalculationBook si = hvac_report::collect(states.all(), procs.all(), "si", nullptr, network);
    EXPECT_EQ(si.system, QStringLiteral("SI"));
    ASSERT_EQ(si.states.size(), 2u);
    EXPECT_EQ(si.processes[1]["终点"], "?");
    EXPECT_EQ(si.summary["制热量合计(kW)"], 3.0);
    EXPECT_EQ(si.summary["制冷量合计(kW)"], 5.0);
    EXPECT_EQ(si.summary["加湿量合计(g/s)"], 0.5);
    EXPECT_EQ(si.summary["析湿量合计(g/s)"], 2.0);
    // The order is fixed: issues passed in from the network check first, then those of the states,
    // then those of the processes. One of each gives 3, the same number the summary reports.
    ASSERT_EQ(si.issues.size(), 3u);
    EXPECT_EQ(si.issues[0].code, QStringLiteral("duplicate_edge"));
    EXPECT_EQ(si.issues[1].code, QStringLiteral("stale_epw_state"));
    EXPECT_EQ(si.issues[1].scope, QStringLiteral("状态点 B"));
    EXPECT_EQ(si.issues[2].code, QStringLiteral("direction"));
    EXPECT_EQ(si.issues[2].scope, QStringLiteral("过程 错标"));
    EXPECT_EQ(si.summary["校验错误/警告"], 3);
    EXPECT_EQ(si.method_manifest.size(), 2u);
    EXPECT_EQ(si.method_manifest[std::to_string(heat.id)]["method_id"], "TAVOLINE_STEADY_DRY_AIR_PROCESS");
    EXPECT_TRUE(si.processes[0]["SHR"].is_number());
    // The key is present with a null value, so all rows keep the same columns even where a figure
    // does not apply.
    EXPECT_TRUE(si.processes[0]["BF"].is_null());

    const CalculationBook ip = hvac_report::collect(states.all(), procs.all(), "IP");
    std::vector<std::string> keys;
    // An ordered_json walks its keys in insertion order, so this comparison checks the order of
    // the columns as well as their names.
    for (const auto& [k, v] : ip.states[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"ID", "名称", "来源", "干球(°F)", "RH(%)", "含湿量(gr/lb)", "焓(Btu/lb)",
                                              "湿球(°F)", "露点(°F)", "比容(ft³/lb)", "压力(psia)"}));
    // 20 °C × 1.8 + 32 = 68 °F.
    EXPECT_DOUBLE_EQ(ip.states[0]["干球(°F)"].get<double>(), 68.0);
    EXPECT_NEAR(ip.summary["制冷量合计(kBtu/h)"].get<double>(), 5.0 * hvac_units::KW_TO_KBTUH, 1e-12);
    EXPECT_TRUE(ip.processes[0].contains("ΔT(°F)"));
}

TEST_F(HvacReportTest, CellFormatting) {
    using J = nlohmann::ordered_json;
    EXPECT_EQ(hvac_report::format_cell(J(nullptr)), QStringLiteral("—"));
    EXPECT_EQ(hvac_report::format_cell(J(std::nan(""))), QStringLiteral("—"));
    // This is minus infinity, which has no printable figure and gets the same dash as null and
    // NaN.
    EXPECT_EQ(hvac_report::format_cell(J(1.0 / 0.0 * -1.0)), QStringLiteral("—"));
    // The JSON type decides the format, not the value: the floating-point 2.0 gets three decimals,
    // while the integer 3 below stays as it is.
    EXPECT_EQ(hvac_report::format_cell(J(2.0)), QStringLiteral("2.000"));
    EXPECT_EQ(hvac_report::format_cell(J(-0.0004)), QStringLiteral("0.000"));  // rounds to zero: no sign
    // Rounds to a value other than zero, so the sign stays. Together with the line above it marks
    // the border at half a thousandth.
    EXPECT_EQ(hvac_report::format_cell(J(-0.0006)), QStringLiteral("-0.001"));
    EXPECT_EQ(hvac_report::format_cell(J(3)), QStringLiteral("3"));
    EXPECT_EQ(hvac_report::format_cell(J("文本")), QStringLiteral("文本"));
    EXPECT_EQ(hvac_report::format_cell(J(true)), QStringLiteral("True"));
}

TEST_F(HvacReportTest, HtmlBook) {
    template_system();
    // Zero moisture leaves the dew point without a value, and the name brings a double quote, an
    // apostrophe and an ampersand into a table cell.
    states.create(20.0, 0.0, QStringLiteral("干空气\"'&"));  // no dew point
    const QString path = dir.filePath(QStringLiteral("book.html"));
    hvac_report::export_html(path, book(), tiny_png());
    const QByteArray bytes = read_file(path);
    // Checked on the raw bytes, because decoding to a QString can drop a byte-order mark.
    ASSERT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString html = QString::fromUtf8(bytes);
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Tavoline空气处理计算书</title>")));
    // The picture is embedded in the page itself, so the book stays a single file. The match needs
    // the PNG bytes to be passed on unchanged.
    EXPECT_TRUE(html.contains(QStringLiteral("<img class=\"chart\" alt=\"\" src=\"data:image/png;base64,") +
                              QString::fromLatin1(tiny_png().toBase64()) + u'"'));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>室外&lt;新风&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>干空气&quot;&#x27;&amp;</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<新风>")));
    EXPECT_FALSE(html.contains(QStringLiteral("nan")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>—</td>")));
    qsizetype at = 0;
    for (const char* h : {"项目与计算基准", "系统汇总", "状态点及来源", "空气处理过程", "工程校验", "可追溯数据"}) {
        // Each search starts at the heading found before, so the headings must be present and in
        // this order. A missing one gives -1 and fails.
        const qsizetype next = html.indexOf(QStringLiteral("<h2>%1</h2>").arg(QString::fromUtf8(h)), at);
        EXPECT_GT(next, at) << h;
        at = next;
    }
    // The traceable record reads back as the context and the method manifest.
    const QRegularExpressionMatch pre = QRegularExpression(QStringLiteral("<pre>(.*)</pre>"),
                                                           QRegularExpression::DotMatchesEverythingOption)
                                            .match(html);
    ASSERT_TRUE(pre.hasMatch());
    QString json = pre.captured(1);
    // Undoes the HTML escaping. The ampersand must come last: resolved first, a literal &lt;
    // written as &amp;lt; would turn into < instead of &lt;.
    json.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&#x27;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    EXPECT_EQ(json.toStdString(), hvac_report::traceability_json(book()));
    // The methods are recorded per process, and the template creates four processes.
    EXPECT_EQ(json_text::parse(json.toStdString())["methods"].size(), 4u);
    // One long line without blanks: it wraps inside the page rather than running off it.
    EXPECT_TRUE(html.contains(QStringLiteral("pre{white-space:pre-wrap;overflow-wrap:anywhere;")));

    // Without processes the tables say so.
    procs.clear();
    EXPECT_TRUE(QString::fromUtf8(hvac_report::html_document(book())).contains(QStringLiteral("<h2>空气处理过程</h2>\n<p>无记录</p>")));
}

TEST_F(HvacReportTest, XlsxBook) {
    template_system();
    states.create(20.0, 0.0, QStringLiteral("干空气"));  // NaN dew point
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    hvac_report::export_xlsx(path, book(), tiny_png());
    ZipReader zip = ZipReader::open_file(path);
    const QString workbook = QString::fromUtf8(zip.read("xl/workbook.xml", 1 << 20).data);
    qsizetype at = 0;
    for (const char* name : {"计算摘要", "状态点", "过程计算", "计算方法", "工程校验"}) {
        // Searches onward from the previous name, which checks the order of the sheets. The order
        // matters below, where cells are read by sheet number: 1 is the summary, 2 the states, 3
        // the processes and 4 the methods.
        const qsizetype next = workbook.indexOf(QStringLiteral("name=\"%1\"").arg(QString::fromUtf8(name)), at);
        EXPECT_GE(next, at) << name;
        at = next;
    }
    EXPECT_EQ(zip.read("xl/media/image1.png", 1 << 20).status, ZipReader::Status::Ok);

    const auto summary = sheet_cells(zip, 1);
    EXPECT_EQ(summary.at(QStringLiteral("A1")), QStringLiteral("项目"));
    EXPECT_EQ(summary.at(QStringLiteral("A2")), QStringLiteral("Tavoline版本"));
    EXPECT_EQ(summary.count(QStringLiteral("A5")), 0u);  // the empty row between context and totals
    EXPECT_EQ(summary.at(QStringLiteral("A6")), QStringLiteral("状态点数"));
    // The outdoor and return states, three from the plan and the dry air added above make 6.
    EXPECT_EQ(summary.at(QStringLiteral("B6")), QStringLiteral("6"));

    const auto st = sheet_cells(zip, 2);
    EXPECT_EQ(st.at(QStringLiteral("I1")), QStringLiteral("露点(°C)"));
    EXPECT_EQ(st.at(QStringLiteral("B7")), QStringLiteral("干空气"));
    EXPECT_EQ(st.count(QStringLiteral("I7")), 0u);  // no value: an empty cell, never NaN
    const QString sheet2 = QString::fromUtf8(zip.read("xl/worksheets/sheet2.xml", 1 << 24).data);
    // Eleven state columns reach K, and the header plus six states reach row 7.
    EXPECT_TRUE(sheet2.contains(QStringLiteral("<autoFilter ref=\"A1:K7\"/>")));
    // The scrolling part of the sheet starts at row 2, so the header row stays in view.
    EXPECT_TRUE(sheet2.contains(QStringLiteral("topLeftCell=\"A2\"")));
    const auto methods = sheet_cells(zip, 4);
    // The cell text still has its quotes escaped as in the sheet's XML, so they are restored
    // before the JSON is parsed. The cell is copied first because replace changes the string it
    // works on.
    EXPECT_EQ(json_text::parse(QString(methods.at(QStringLiteral("B2"))).replace(QStringLiteral("&quot;"), QStringLiteral("\"")).toStdString())
                  ["method_id"], "TAVOLINE_STEADY_DRY_AIR_PROCESS");

    // An empty section holds only the note, unstyled.
    procs.clear();
    // No picture is passed this time, so the book must have no image entry either, which the last
    // check confirms. The file is opened again with a new reader, since the first one belongs to
    // the earlier book.
    hvac_report::export_xlsx(path, book());
    ZipReader empty = ZipReader::open_file(path);
    const auto proc_sheet = sheet_cells(empty, 3);
    ASSERT_EQ(proc_sheet.size(), 1u);
    EXPECT_EQ(proc_sheet.at(QStringLiteral("A1")), QStringLiteral("无记录"));
    EXPECT_FALSE(QString::fromUtf8(empty.read("xl/worksheets/sheet3.xml", 1 << 20).data).contains(QStringLiteral("autoFilter")));
    EXPECT_NE(empty.read("xl/media/image1.png", 1 << 20).status, ZipReader::Status::Ok);
}

using test::PdfReadBack;
using test::read_pdf;

TEST_F(HvacReportTest, PdfBookPagesAndSubject) {
    template_system();
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    // Held in a variable so that the exported book and the one compared with the PDF's subject are
    // the same record.
    const CalculationBook b = book();
    hvac_report::export_pdf(path, b, tiny_png());
    PdfReadBack back = read_pdf(path);
    // The PDF carries the whole traceable record as JSON in its subject field, so the context can
    // be recovered from the file alone.
    EXPECT_EQ(back.subject.toStdString(), hvac_report::traceability_json(b));
    EXPECT_EQ(json_text::parse(back.subject.toStdString())["context"]["EPW文件"], "上海<测试>.epw");
    EXPECT_EQ(back.pages, 4);  // title, states, processes, issues

    // 40 states take three pages of 18, 18 and 4 rows; no processes still give a page.
    procs.clear();
    while (states.size() < 40) states.create(20.0, 5.0);
    hvac_report::export_pdf(path, book());
    // In order: the title page, the three state pages, the process page without rows, and the
    // issues page.
    EXPECT_EQ(read_pdf(path).pages, 1 + 3 + 1 + 1);
}

// The title page's lines, totals included, are in the text a reader copies from the book.
TEST_F(HvacReportTest, PdfTextHoldsEveryFigureOfTheTitlePage) {
    template_system();
    const CalculationBook b = book();
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    hvac_report::export_pdf(path, b, tiny_png());
    // Both sides of the comparison go through compact, so differences it removes, such as those
    // from page layout, do not count.
    const QString text = test::compact(test::pdf_text(path));
    for (const nlohmann::ordered_json* mapping : {&b.context, &b.summary}) {
        for (const auto& [label, value] : mapping->items()) {
            // Builds the line from its label, a full-width colon and the value as format_cell
            // writes it, so the page must round and print its figures as that function does.
            const QString line = QStringLiteral("%1：%2").arg(QString::fromStdString(label), hvac_report::format_cell(value));
            EXPECT_TRUE(text.contains(test::compact(line))) << line.toStdString();
        }
    }
    // The loop above would pass on a summary that had lost its entries, so one total is asked for
    // by name.
    EXPECT_TRUE(text.contains(QStringLiteral("制热量合计(kW)：")));
}

// A number stays with its unit and a file name whole on one line of the book, where the title
// page and the issues page wrap their long lines (they were cut at a fixed count of characters:
// "总风量 36" / "00 m³/h", "…TMYx.e" / "pw").
TEST_F(HvacReportTest, PdfLinesKeepNumbersWithUnitsAndFileNamesWhole) {
    template_system();
    // A copy that can be changed: the long texts below are added after collection, to reach the
    // line wrapping without setting up a system that yields them.
    CalculationBook b = book();
    const QString file = QStringLiteral("USA_IL_Chicago-OHare.Intl.AP.725300_TMYx.2004-2018.epw");
    b.context["EPW文件"] = file.toStdString();
    b.context["模板风量基准"] =
        "夏季全空气：新风+回风→混合→冷却除湿→再热（送风点 S7）：总风量 3600 m³/h 按混合风状态计 = 干空气 1.1683 kg/s，各过程沿程相同";
    // The 52 filler characters take up the line ahead of the figure, so that the text has to wrap
    // and the number with its unit is put to the test.
    b.issues.push_back({QStringLiteral("error"), QStringLiteral("mixing_moisture_balance"), QStringLiteral("混合点 混合风"),
                        QString(52, QChar(u'含')) + QStringLiteral("14.96 g/kg 与各支路混合不符")});
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    hvac_report::export_pdf(path, b, tiny_png());
    QStringList lines;
    // Compacted line by line, unlike the title page test, which joins the whole text. Joined text
    // would hide the very breaks this test looks for.
    for (const QString& line : test::pdf_text(path).split(QLatin1Char('\n'))) lines << test::compact(line);
    for (const QString& whole : {file, QStringLiteral("总风量 3600 m³/h"), QStringLiteral("干空气 1.1683 kg/s"),
                                 QStringLiteral("14.96 g/kg"), QStringLiteral("101.325 kPa")}) {
        // One line that holds the whole text is enough. On failure all the lines are printed, so
        // the place of the break can be seen.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(test::compact(whole)); }))
            << whole.toStdString() << " is split in:\n" << lines.join(QLatin1Char('\n')).toStdString();
    }
}

// A process row's own warning (an ADP that cannot be found) is an issue of the book: listed,
// and counted in the summary, as every warning its rows show.
TEST_F(HvacReportTest, ProcessRowWarningsAreCountedIssues) {
    const auto in = states.create(30.0, 10.0, QStringLiteral("进风")).id;
    const auto out = states.create(20.0, 10.0, QStringLiteral("出风")).id;  // cooled without drying
    procs.create(in, out, QStringLiteral("COOLING_DEHUMIDIFICATION"), QStringLiteral("表冷"));
    const CalculationBook b = book();
    ASSERT_EQ(b.processes.size(), 1u);
    const QString shown = QString::fromStdString(b.processes[0]["校验"].get<std::string>());
    // Without a warning sign the rest of the test would have nothing to look for, so it stops
    // here.
    ASSERT_TRUE(shown.startsWith(QStringLiteral("⚠ "))) << shown.toStdString();
    const std::vector<nlohmann::ordered_json> rows = hvac_report::issue_rows(b);
    // The summary's count must agree with the rows the issues page lists, whatever their number.
    EXPECT_EQ(b.summary["校验错误/警告"], rows.size());
    // Several warnings of a row are joined by the sign between blanks. "⚠ A ⚠ B" splits into "⚠ A"
    // and "B", so just the first part still has the sign and its blank, the two characters removed
    // below.
    for (QString warning : shown.split(QStringLiteral(" ⚠ "))) {
        if (warning.startsWith(QStringLiteral("⚠ "))) warning.remove(0, 2);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const nlohmann::ordered_json& r) {
            return r["说明"] == warning.toStdString() && r["范围"] == "过程 表冷";
        })) << warning.toStdString();
    }
}

// The check text of a process row wraps within its column: on the process pages no word is
// printed over another (the check text once ran over the flow cell and past the frame), and
// the taller rows push none off its page.
TEST_F(HvacReportTest, PdfCheckTextsStayInTheirColumn) {
    // 18 processes with two states of their own each give 36 states, which fill two state pages of
    // 18. The page arithmetic below depends on this number.
    for (int i = 0; i < 18; ++i) {
        const auto in = states.create(30.0, 10.0, QStringLiteral("进风%1").arg(i)).id;
        const auto out = states.create(20.0, 10.0, QStringLiteral("出风%1").arg(i)).id;
        Process& p = procs.create(in, out, QStringLiteral("COOLING_DEHUMIDIFICATION"), QStringLiteral("表冷%1").arg(i), 3600);
        // Two findings of one row, as long as real ones get: far wider than the widest column.
        p.results->warning = QStringLiteral("⚠ 进风→出风延长线不与饱和线相交于进风露点以下，无法确定机器露点 ADP；请确认过程是否为冷却除湿"
                                            " ⚠ 过程线穿越饱和边界（最大超出 0.35 g/kg），中间状态将发生凝结");
    }
    const CalculationBook b = book();
    // Guards the premise: a text that fits on one line would never wrap, and the overlap check
    // would prove nothing.
    ASSERT_GT(report_table::display_width(QString::fromStdString(b.processes[0]["校验"].get<std::string>())), 2 * 60);
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    hvac_report::export_pdf(path, b);
    const PdfReadBack back = read_pdf(path);
    // Pages count from 1, so the processes start at page 4. The loop stops before back.pages to
    // leave out the issues page.
    const int first = 1 + 2 + 1;  // after the title page and the 36 states' two pages; the issues page last
    QStringList shown;
    for (int page = first; page < back.pages; ++page) {
        const std::vector<test::PdfWord> words = test::pdf_words(path, page);
        // A page without words would pass the overlap check untested.
        ASSERT_FALSE(words.empty()) << page;
        for (std::size_t i = 0; i < words.size(); ++i) {
            shown << words[i].text;
            // Words of one line overlap by most of their height; the font boxes of a cell's
            // successive lines overlap a little.
            const QRectF& a = words[i].box;
            // Starts at i + 1, so a pair is compared once and no word with itself.
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                const QRectF both = a.intersected(words[j].box);
                // Both limits must be passed. With boxes 10 high, two words on one line share
                // nearly 10 and exceed the limit of 5, while successive lines sharing 2 do not.
                // The width limit lets neighbours that just touch pass.
                EXPECT_FALSE(both.width() > 0.3 && both.height() > 0.5 * std::min(a.height(), words[j].box.height()))
                    << page << ": " << words[i].text.toStdString() << " over " << words[j].text.toStdString();
            }
            // page counts from 1 and page_sizes from 0. The bottom edge is measured from the top
            // of the page, so a larger value than its height means the word ran off.
            EXPECT_LE(words[i].box.bottom(), back.page_sizes[std::size_t(page - 1)].height()) << words[i].text.toStdString();
        }
    }
    // The list is searched for whole words, so 表冷1 is not satisfied by 表冷10. A row lost between
    // pages would be missed here by its name.
    for (int i = 0; i < 18; ++i) EXPECT_TRUE(shown.contains(QStringLiteral("表冷%1").arg(i))) << i;
}

TEST_F(HvacReportTest, FailedWritesLeaveTheTargetAlone) {
    template_system();
    const CalculationBook b = book();
    // Bytes that do not decode as a picture make the export fail although the path itself can be
    // written.
    const QByteArray not_png("not a picture");
    for (const char* suffix : {"xlsx", "pdf"}) {
        const QString path = dir.filePath(QStringLiteral("kept.") + QString::fromLatin1(suffix));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous book");
        // Closing flushes the old content to disk before the export tries to replace it.
        f.close();
        // The view compares the characters; comparing the two pointers would not.
        if (QByteArrayView(suffix) == "xlsx") {
            EXPECT_THROW(hvac_report::export_xlsx(path, b, not_png), FileError);
        } else {
            EXPECT_THROW(hvac_report::export_pdf(path, b, not_png), FileError);
        }
        // A failed export must leave the earlier book byte for byte as it was, not empty or half
        // written.
        EXPECT_EQ(read_file(path), QByteArray("previous book")) << suffix;
    }
    // None of these folders exist, and the exporters report that as a FileError instead of
    // creating them.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/book"));
    EXPECT_THROW(hvac_report::export_html(missing + QStringLiteral(".html"), b), FileError);
    EXPECT_THROW(hvac_report::export_xlsx(missing + QStringLiteral(".xlsx"), b), FileError);
    EXPECT_THROW(hvac_report::export_pdf(missing + QStringLiteral(".pdf"), b), FileError);
    // Hidden entries and folders are listed too, so a temporary file left by a failed export, or a
    // folder made for the missing path, would show. The list is sorted by name, which puts the PDF
    // first.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              (QStringList{QStringLiteral("kept.pdf"), QStringLiteral("kept.xlsx")}));
}

}  // namespace
}  // namespace tavoline
