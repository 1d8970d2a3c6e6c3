// The climate report: the ASHRAE zone wording, the HTML page (sections, escaping, the
// embedded audit JSON), the PDF (pages, document properties) and their progress and
// cancellation, and the charts' notices for missing data.

#include "charts/climate_report.h"

#include "charts/climate_report_summary.h"

#include "charts/plot/figure.h"
#include "core/errors.h"
#include "core/result_cache.h"
#include "pdf_read_back.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"
#include "support/pdf_text.h"
#include "support/recording_sink.h"
#include "support/test_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <QDir>
#include <QFile>
#include <QImage>
#include <QtGlobal>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using nlohmann::ordered_json;
using test::EpwBuilder;
using ::testing::ElementsAre;

// ------------------------------------------------------------------ ASHRAE zone text

struct ZoneCase {
    // Printed when a case fails, since the loop runs all of them in one test.
    const char* name;
    // Holds just what the wording depends on: the zone selection and, where it matters, the
    // moisture screening.
    ordered_json classification;
    // Goes between the zone and its name. The HTML page uses a space and the PDF a dash.
    const char16_t* separator;
    const char16_t* expected;
};

// Starts from a complete zone 4A entry and lets a case replace or add single keys, so a case shows
// only what matters to it.
ordered_json selection(ordered_json extra) {
    ordered_json s = {{"code", 4}, {"letter", "A"}, {"zone", "4A"}, {"name", "Mixed (4)"}, {"user_supplied", false}};
    // Calling with empty braces passes a JSON null, and update throws on anything but an object.
    // The check makes that call mean "no changes".
    if (extra.is_object()) s.update(extra);
    return s;
}

// The order of precedence is user supplied, companion STAT, unknown moisture letter, geographic
// inference, then plain EPW screening.
TEST(AshraeReportText, FirstMatchingCaseGivesTheEvidence) {
    // Also attached to the companion STAT and unknown letter cases, where it must lose. This is
    // what proves the order and not just the wording.
    const ordered_json geographic = {{"status", "geographic_inference"}, {"geographic", {{"koppen", "Dfa"}}}};
    const std::vector<ZoneCase> cases = {
        {"user supplied wins over a companion STAT",
         {{"ashrae", selection({{"user_supplied", true}, {"companion_stat", true}, {"source", "站点表"},
                                {"edition", "2021"}})}},
         u" ", u"4A Mixed (4)（用户提供：站点表；2021）"},
        {"user supplied without source or edition",
         {{"ashrae", selection({{"user_supplied", true}, {"source", ""}})}},
         u" ", u"4A Mixed (4)（用户提供：未注明来源；未注明版本）"},
        {"companion STAT, PDF separator",
         {{"ashrae", selection({{"companion_stat", true}, {"source", "chicago.stat"}})}, {"moisture_screening", geographic}},
         u" — ", u"4A — Mixed (4)（配套STAT显式记录：chicago.stat；未核验为官方站点值）"},
        {"companion STAT without file name",
         {{"ashrae", selection({{"companion_stat", true}})}},
         u" ", u"4A Mixed (4)（配套STAT显式记录：未注明文件；未核验为官方站点值）"},
        {"moisture letter unknown",
         {{"ashrae", selection({{"letter", "?"}, {"zone", "4"}})}, {"moisture_screening", geographic}},
         u" ", u"4 Mixed (4)（仅当前EPW热区筛查；湿度亚型资料不足；非官方站点值）"},
        {"geographic inference names the Köppen class",
         {{"ashrae", selection({})}, {"moisture_screening", geographic}},
         u" ", u"4A Mixed (4)（Tavoline综合推定：当前EPW热区 + Köppen–Geiger Dfa湿度代理；非官方站点值）"},
        {"geographic inference without a lookup",
         {{"ashrae", selection({})}, {"moisture_screening", {{"status", "geographic_inference"}}}},
         u" ", u"4A Mixed (4)（Tavoline综合推定：当前EPW热区 + Köppen–Geiger 湿度代理；非官方站点值）"},
        {"EPW screening",
         {{"ashrae", selection({})}, {"moisture_screening", {{"status", "screened"}}}},
         u" ", u"4A Mixed (4)（当前EPW公开判据筛查；非官方站点值）"},
        {"zone composed from code and letter when absent",
         {{"ashrae", {{"code", 5}, {"letter", "a"}, {"name", "Cool (5)"}}}},
         u" ", u"5A Cool (5)（当前EPW公开判据筛查；非官方站点值）"},
        {"zone 7 has no letter",
         {{"ashrae", {{"code", 7}, {"letter", ""}, {"name", "Very Cold (7)"}}}},
         u" ", u"7 Very Cold (7)（当前EPW公开判据筛查；非官方站点值）"},
    };
    for (const ZoneCase& c : cases) {
        // The first case carries both the user and the companion flag, so swapping those two
        // checks in the report code would fail here.
        EXPECT_EQ(climate_report::ashrae_report_text(c.classification, QStringView(c.separator)),
                  QString::fromUtf16(c.expected))
            << c.name;
    }
}

// ------------------------------------------------------------------ fixtures

using test::RecordingSink;

// The "screened" status leads to the plain EPW screening wording, which the HTML and PDF tests
// below expect word for word.
const ordered_json kClassification = {
    {"china", {{"code", "2"}, {"name", "寒冷地区"}}},
    {"ashrae", {{"code", 5}, {"letter", "A"}, {"zone", "5A"}, {"name", "Cool (5)"}, {"user_supplied", false}}},
    {"moisture_screening", {{"status", "screened"}}}};

// Ten days in July at a station whose name needs escaping.
class ClimateReportTest : public ::testing::Test {
protected:
    // Writes a real EPW file and parses it, so the reports get data that went through the same
    // reader as a user's file.
    void SetUp() override {
        // Ten days of 24 hours give the 240 rows that the page test looks for.
        auto builder = EpwBuilder::days(QDate(2001, 7, 1), 10);
        // The name holds both a less-than sign and an ampersand, to be escaped in HTML. The
        // numbers are the station, latitude, longitude, time zone and elevation printed in the
        // page's header line.
        builder.header(0, u"LOCATION,A<&B,IL,USA,TMY3,725300,41.98,-87.92,-6.0,201.0"_s);
        data = std::make_shared<EPWData>(epw_io::parse(builder.write(dir)));
    }

    // A snapshot of `data` whose payload was changed by `edit` and sealed again, as a saved and
    // restored snapshot would arrive.
    ReportSnapshot resealed(const std::function<void(ordered_json&)>& edit) const {
        // Goes through the JSON payload, so an edit can put in values that the analysis itself
        // would not produce for this data, such as nulls or markup.
        ordered_json p = report_snapshot::climate_snapshot(data).read();
        edit(p);
        // The id is a fingerprint of the payload without the id. The old one must go before
        // hashing, and the new one goes in afterwards.
        p.erase("snapshot_id");
        p["snapshot_id"] = result_cache::fingerprint(p).toStdString();
        return ReportSnapshot(p);
    }

    // With no snapshot the report is built from `data` and the classification alone. Tests that
    // change `data` do so before calling this.
    QString html(const std::optional<ReportSnapshot>& snapshot = std::nullopt, ProgressSink* sink = nullptr) const {
        return climate_report::build_html_report(data, kClassification, snapshot, sink);
    }

    // Holds the EPW file and the PDFs that tests write, and removes them when the fixture is
    // destroyed.
    QTemporaryDir dir;
    // Not const, because some tests overwrite whole columns to imitate missing records.
    std::shared_ptr<EPWData> data;
};

// Returns the raw text of the embedded result, still escaped, or an empty string when the page has
// no such element.
QString script_text(const QString& html) {
    const QString open = u"<script type='application/json' id='tavoline-result'>"_s;
    const qsizetype start = html.indexOf(open);
    if (start < 0) return {};
    const qsizetype from = start + open.size();
    // The first closing tag ends the text. This works because the report escapes every less-than
    // sign inside the JSON; an unescaped one in a value could cut it short.
    return html.mid(from, html.indexOf(u"</script>"_s, from) - from);
}

// ------------------------------------------------------------------ HTML

TEST_F(ClimateReportTest, HtmlHasItsSectionsInOrderAndFiveCharts) {
    const QString page = html();
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html><html lang='zh'><head><meta charset='utf-8'>"_s));
    EXPECT_TRUE(page.endsWith(u"</div></body></html>"_s));
    QStringList headings;
    static const QRegularExpression h2(u"<h2>([^<]*)</h2>"_s);
    // Collects the headings in page order, so a section that is missing, added or moved fails the
    // comparison.
    for (auto it = h2.globalMatch(page); it.hasNext();) headings << it.next().captured(1);
    EXPECT_THAT(headings, ElementsAre(u"1. 站点与气候分区"_s, u"2. 室外计算参数（GB 50176，暖通负荷计算取值）"_s,
                                      u"3. 当前EPW经验设计条件（ASHRAE统计口径，非官方长期值）"_s,
                                      u"4. 极值与年度汇总"_s, u"5. 逐月干球温度统计"_s, u"6. 数据质量与方法"_s,
                                      u"7. 图表"_s));
    EXPECT_TRUE(page.contains(u"<div class='card'><div class='t'>中国 GB 50176</div><div class='v'>2 寒冷地区</div></div>"_s));
    EXPECT_TRUE(page.contains(u"<div class='t'>ASHRAE 169</div><div class='v'>5A Cool (5)（当前EPW公开判据筛查；非官方站点值）</div>"_s));
    EXPECT_TRUE(page.contains(u"<div class='t'>时区</div><div class='v'>-6.0 h</div>"_s));
    EXPECT_TRUE(page.contains(u"<div class='t'>数据行数</div><div class='v'>240 行</div>"_s));
    // Readers get the method's name; its identifier is only in the embedded JSON.
    EXPECT_TRUE(page.contains(u"<td>设计参数方法</td><td>当前EPW逐时数据经验设计条件统计</td>"_s));
    // Looks at the part before the script element, which is what a reader sees. The same
    // identifier has to be present after it.
    EXPECT_FALSE(page.left(page.indexOf(u"<script"_s)).contains(u"TAVOLINE_DESIGN_FROM_CURRENT_EPW"_s));
    EXPECT_TRUE(script_text(page).contains(u"TAVOLINE_DESIGN_FROM_CURRENT_EPW"_s));

    // The pattern takes in the surrounding figure element, so an image placed elsewhere in the
    // page does not count as a chart.
    static const QRegularExpression img(u"<div class='fig'><img src='data:image/png;base64,([A-Za-z0-9+/=]+)'></div>"_s);
    int charts = 0;
    for (auto it = img.globalMatch(page); it.hasNext(); ++charts) {
        QImage png;
        // Decoding the image proves more than its presence: cut-off or wrongly encoded data would
        // still match the pattern.
        EXPECT_TRUE(png.loadFromData(QByteArray::fromBase64(it.next().captured(1).toLatin1()), "PNG"));
        EXPECT_GT(png.width(), 300);
    }
    EXPECT_EQ(charts, 5);
}

TEST_F(ClimateReportTest, HtmlEscapesTheStationNameInHeroAndTitle) {
    const QString page = html();
    EXPECT_TRUE(page.contains(u"<title>Tavoline 栖岚 气象数据分析报告 — A&lt;&amp;B</title>"_s));
    // The elevation is given as 201.0 in the file and printed without decimals, while the
    // coordinates keep two.
    EXPECT_TRUE(page.contains(u"<div class='sub'>A&lt;&amp;B · IL · USA &nbsp;|&nbsp; WMO 725300 &nbsp;|&nbsp; "
                              u"纬度 41.98° 经度 -87.92° 海拔 201 m &nbsp;|&nbsp; 生成时间 "_s));
    EXPECT_FALSE(page.contains(u"A<&B"_s));
}

TEST_F(ClimateReportTest, EmbeddedJsonIsTheAuditPayloadWithLessThanEscaped) {
    const ReportSnapshot snapshot = resealed([](ordered_json& p) {
        // This text would end the script element early in a browser if it were written as it is.
        p["design"]["_provenance"]["note"] = "a</script><b>";
    });
    const QString embedded = script_text(html(snapshot));
    ASSERT_FALSE(embedded.isEmpty());
    EXPECT_FALSE(embedded.contains(u'<'));
    // The less-than sign becomes a JSON escape, not an HTML entity. Browsers do not decode
    // entities inside a script element, whereas a JSON parser turns this form back into the
    // original character.
    EXPECT_TRUE(embedded.contains(u"a\\u003c/script>\\u003cb>"_s));
    const ordered_json parsed = ordered_json::parse(embedded.toStdString());
    // Compared after parsing, so the escaping must have changed the spelling and not the content.
    EXPECT_EQ(result_cache::canonical_json(parsed), result_cache::canonical_json(snapshot.audit()));
    EXPECT_FALSE(parsed.contains("psychrometric"));
}

TEST_F(ClimateReportTest, UnavailableValuesPrintDashAndHeatingRowsHaveNoHumidityColumns) {
    const ReportSnapshot snapshot = resealed([](ordered_json& p) {
        // A JSON null stands for a value that could not be computed. It must print as a dash, not
        // as zero or an empty cell.
        p["design"]["gb_summer_ac_db"] = nullptr;
        p["design"]["GHI_sum"] = nullptr;
        // Wind directions print without decimals, so 123.456 becomes 123. Temperatures keep one,
        // so -20.04 below becomes -20.0.
        p["design"]["cool_0.4_WD"] = 123.456;
        p["design"]["heat_99.6_DB"] = -20.04;
    });
    const QString page = html(snapshot);
    EXPECT_TRUE(page.contains(u"<tr><td>夏季空调室外计算干球温度</td><td>—</td><td>不保证 50 小时</td></tr>"_s));
    EXPECT_TRUE(page.contains(u"<div class='t'>年总辐射</div><div class='v'>—</div>"_s));
    // Skips the six cells between the percentage and the wind direction, whose values depend on
    // the generated weather.
    static const QRegularExpression cool(u"<tr><td>供冷</td><td>0.4%</td>(?:<td>[^<]*</td>){6}<td>123</td></tr>"_s);
    EXPECT_TRUE(cool.match(page).hasMatch());
    // The three dashes are the columns that have no meaning for heating. The cells around them may
    // hold any value.
    static const QRegularExpression heat(
        u"<tr><td>供暖</td><td>99.6%</td><td>-20.0</td><td>[^<]*</td><td>—</td><td>—</td><td>—</td><td>[^<]*</td><td>[^<]*</td></tr>"_s);
    EXPECT_TRUE(heat.match(page).hasMatch());
}

TEST_F(ClimateReportTest, HtmlReportsProgressBeforeEachChart) {
    RecordingSink sink;
    html(std::nullopt, &sink);
    // The five charts report from 30 to 74 in steps of 11, each before it is drawn. The last two
    // values come after the charts.
    EXPECT_THAT(sink.percents(), ElementsAre(4, 22, 30, 41, 52, 63, 74, 88, 100));
    EXPECT_EQ(sink.texts()[2], u"正在生成报告图表：逐月温度图"_s);
    // Index 2 is the first chart, so index 6 is the fifth and last.
    EXPECT_EQ(sink.texts()[6], u"正在生成报告图表：焓湿图"_s);
    EXPECT_EQ(sink.texts().last(), u"HTML报告生成完成。"_s);
}

TEST_F(ClimateReportTest, ASnapshotOfOtherDataOrNoValidDryBulbFailsWithTheCoreMessage) {
    auto other = std::make_shared<EPWData>(*data);
    // One changed hour is enough to make the snapshot stale. The change goes into a copy, so
    // `data` still holds the original value.
    other->get("drybulb")[0] += 1.0;
    const ReportSnapshot stale = report_snapshot::climate_snapshot(other);
    // The message is compared in full because the user reads it.
    EXPECT_EQ(test::message_of<ValueError>([&] { html(stale); }), u"分析结果与当前数据或参数不一致，请重新分析后导出"_s);

    auto empty = std::make_shared<EPWData>(*data);
    // 99.9 is the EPW mark for a missing dry bulb, so no hour is left to derive design values
    // from.
    empty->get("drybulb").setConstant(99.9);
    // Calls the builder directly, since the fixture's helper would use the intact data.
    EXPECT_EQ(test::message_of<ValueError>(
                  [&] { climate_report::build_html_report(empty, kClassification); }),
              u"当前EPW没有可用于设计参数的有效干球温度记录"_s);
}

// ------------------------------------------------------------------ charts

bool shows_text(const plot::Figure& fig, const QString& text) {
    // Searches the artists of the axes for an exact match. Text placed on the figure itself is not
    // found.
    for (const plot::Axes* ax : fig.axes())
        for (const plot::Artist* a : ax->artists())
            if (const auto* t = dynamic_cast<const plot::Text*>(a); t && t->text() == text) return true;
    return false;
}

TEST_F(ClimateReportTest, ChartsWithoutDataShowTheirNoticeAndTheReportIsStillWritten) {
    // 999 marks a missing value in both columns, so the wind chart and the psychrometric chart
    // have nothing to draw.
    data->get("wind_speed").setConstant(999.0);
    data->get("rh").setConstant(999.0);
    const auto drawers = climate_report::report_drawers(data);
    ASSERT_EQ(drawers.size(), 5u);
    // The indices follow the order of the charts in the report, so moving a drawer means changing
    // them here.
    const std::vector<std::pair<std::size_t, QString>> notices = {{3, u"无有效风速/风向数据"_s},
                                                                  {4, u"无有效湿空气状态数据"_s}};
    for (const auto& [index, text] : notices) {
        plot::Figure fig(drawers[index].width_in, drawers[index].height_in);
        drawers[index].draw(fig);
        EXPECT_TRUE(shows_text(fig, text)) << text.toStdString();
    }
    plot::Figure fig;
    // The histogram takes its bins from the snapshot, not from the hourly values. Emptying them
    // there brings up the notice although the dry bulbs are valid. The drawer is copied out of the
    // temporary list, so it can be used after this statement.
    const auto histogram = climate_report::report_drawers(data, resealed([](ordered_json& p) {
        p["histogram"]["edges"] = ordered_json::array();
        p["histogram"]["counts"] = ordered_json::array();
    }))[2];
    histogram.draw(fig);
    EXPECT_TRUE(shows_text(fig, u"无有效干球温度数据"_s));

    // A chart without data must not stop the report: the page is still built, down to its embedded
    // JSON.
    EXPECT_EQ(script_text(html()).isEmpty(), false);
}

// The export job draws the report on a pool thread; nothing in it may need the GUI thread.
TEST_F(ClimateReportTest, HtmlReportIsBuiltOnAWorkerThreadWithoutQtWarnings) {
    // Static because a Qt message handler is a plain function pointer, and a lambda with captures
    // cannot become one. It is cleared first because it outlives a single run of the test.
    static QStringList warnings;
    warnings.clear();
    // The handler applies to the whole process, so it also receives what the worker thread
    // reports.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type != QtDebugMsg && type != QtInfoMsg) warnings << m;
    });
    QString page;
    std::thread worker([&] { page = html(); });
    // Joining comes before anything reads `page` or `warnings`. The worker writes both without a
    // lock, so an earlier read would be a data race.
    worker.join();
    // Put back before the checks, so that later tests do not write into this list.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(page.count(u"data:image/png;base64,"_s), 5);
}

// ------------------------------------------------------------------ PDF

using test::PdfReadBack;
using test::read_pdf;

TEST_F(ClimateReportTest, PdfHasSixPagesAndCarriesTheAuditJsonInItsProperties) {
    // A given snapshot is used as it is; its texts go into the Subject unescaped.
    const ReportSnapshot snapshot = resealed([](ordered_json& p) { p["design"]["_provenance"]["note"] = "a<b"; });
    const QString path = dir.filePath(u"climate_report.pdf"_s);
    RecordingSink sink;
    // The return value is the number of pages: the summary and five charts.
    EXPECT_EQ(climate_report::write_pdf_report(path, data, kClassification, snapshot, &sink), 6);
    // The chart pages report at 24, 37, 51, 64 and 78, and the last value comes when the document
    // is finished.
    EXPECT_THAT(sink.percents(), ElementsAre(3, 18, 24, 37, 51, 64, 78, 100));
    EXPECT_EQ(sink.texts()[2], u"正在写入PDF图表页：1 / 5"_s);
    EXPECT_EQ(sink.texts().last(), u"PDF报告生成完成。"_s);

    const PdfReadBack pdf = read_pdf(path);
    EXPECT_EQ(pdf.pages, 6);
    ASSERT_EQ(pdf.page_sizes.size(), 6u);
    // Sizes are in points, 72 to the inch, so 8.3 inches are 597.6. The tolerance of one point
    // allows for rounding to whole units.
    EXPECT_NEAR(pdf.page_sizes[0].width(), 8.3 * 72, 1.0);  // portrait summary
    EXPECT_NEAR(pdf.page_sizes[0].height(), 11.7 * 72, 1.0);
    // The chart pages must be landscape; their exact size is left open.
    for (std::size_t p = 1; p < 6; ++p) EXPECT_GT(pdf.page_sizes[p].width(), pdf.page_sizes[p].height()) << p;

    const std::string id = snapshot.read()["snapshot_id"].get<std::string>();
    // Finding this id shows that the report used the snapshot it was given and did not make a new
    // one.
    EXPECT_EQ(pdf.keywords, u"Tavoline snapshot "_s + QString::fromStdString(id));
    // Compared as text, so even the spelling of the canonical JSON has to survive being written to
    // the PDF and read back.
    EXPECT_EQ(pdf.subject.toStdString(), result_cache::canonical_json(snapshot.audit()));
    EXPECT_TRUE(pdf.subject.contains(u"\"note\":\"a<b\""_s));
    const ordered_json embedded = ordered_json::parse(script_text(html(snapshot)).toStdString());
    // The HTML page escapes the less-than sign and the PDF does not, but both must parse to the
    // same result.
    EXPECT_EQ(ordered_json::parse(pdf.subject.toStdString()), embedded);
}

TEST_F(ClimateReportTest, PdfCancelledAtAnyProgressReportLeavesNoFile) {
    // The seventh report (page 5 of the charts) is the last before the document is written.
    for (const std::size_t cancel_at : {0u, 1u, 2u, 4u, 6u}) {
        // A new directory for each round, so a file left by one cancellation cannot be mistaken
        // for another's.
        QTemporaryDir out;
        const QString path = out.filePath(u"climate_report.pdf"_s);
        // Reports count from 0 here: index 2 is the first chart page and 6 the fifth, reported at
        // 78.
        RecordingSink sink(cancel_at);
        EXPECT_THROW(climate_report::write_pdf_report(path, data, kClassification, std::nullopt, &sink), TaskCancelled)
            << cancel_at;
        // Hidden entries are listed too, so a temporary file left beside the target would also
        // fail the test.
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << cancel_at;
    }
}

TEST_F(ClimateReportTest, SummaryPageKeepsEveryLineAboveItsFooter) {
    climate_report::ReportContent content =
        climate_report::gather(data, kClassification, std::nullopt, u" — ");
    const auto fig = climate_report::summary_figure(content);
    // The footer shows the first 16 characters of the snapshot id, so this string has to be built
    // from the same content as the figure.
    const QString footer = u"Tavoline · 结果快照 "_s + content.snapshot_id.left(16) + u" · 完整溯源见PDF文档属性"_s;
    // The footer starts at a place no text has, so a missing footer fails the check below. The
    // other value starts at the top and moves down to the lowest line found.
    double footer_y = -1.0, lowest = 1.0;
    QStringList lines;
    for (const plot::Artist* a : fig->artists()) {
        const auto* t = dynamic_cast<const plot::Text*>(a);
        if (!t) continue;
        lines << t->text();
        // Positions are figure fractions measured from the bottom, so the smallest y belongs to
        // the lowest line.
        if (t->text() == footer) footer_y = t->position().y();
        else lowest = std::min(lowest, t->position().y());
    }
    EXPECT_NEAR(footer_y, 0.03, 1e-12);
    // Lines that grow in number would run into the footer at 0.03. At least 0.02 of the page
    // height has to stay free above it.
    EXPECT_GT(lowest, footer_y + 0.02);
    EXPECT_TRUE(lines.contains(u"月份         1      2      3      4      5      6      7      8      9     10     11     12"_s));
    EXPECT_TRUE(lines.contains(u"ASHRAE 169：5A — Cool (5)（当前EPW公开判据筛查；非官方站点值）"_s));
}

// ------------------------------------------------------------------ a real year

TEST(ClimateReportRealYear, ChicagoGivesBothFormsWithTheSameAuditJson) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.epw");
    const auto data = std::make_shared<const EPWData>(epw_io::parse(path));
    QTemporaryDir dir;
    const QString pdf_path = dir.filePath(u"climate_report.pdf"_s);
    EXPECT_EQ(climate_report::write_pdf_report(pdf_path, data, kClassification), 6);
    const QString page = climate_report::build_html_report(data, kClassification);
    // Neither call is given a snapshot, so both derive their own. The results agree only if the
    // analysis gives the same payload each time.
    EXPECT_EQ(ordered_json::parse(read_pdf(pdf_path).subject.toStdString()),
              ordered_json::parse(script_text(page).toStdString()));
    // A year of 365 days with 24 hours gives 8760 rows.
    EXPECT_TRUE(page.contains(u"<div class='t'>数据行数</div><div class='v'>8760 行</div>"_s));
    // One year of records says so where the national items are derived.
    EXPECT_TRUE(page.contains(u"注：由单年 EPW 逐时数据按规范规则近似推导；正式工程设计应采用当地气象部门多年统计数据。"_s));

    // A reader who copies or searches the summary page finds every line as the page shows it:
    // the station number, the coordinates and the design values with their digits.
    const QString text = test::compact(test::pdf_text(pdf_path));
    EXPECT_TRUE(text.contains(u"WMO725300|纬度41.98°经度-87.92°海拔201m"_s)) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(u"室外计算参数（GB50176，单年EPW近似）"_s));
    // A second figure built from the same data supplies the expected lines, so a change of wording
    // needs no change here.
    const auto summary = climate_report::summary_figure(climate_report::gather(data, kClassification, std::nullopt, u" — "));
    for (const plot::Artist* a : summary->artists()) {
        const auto* t = dynamic_cast<const plot::Text*>(a);
        // The header's generation time and the footer's snapshot are of this run only.
        if (t && !t->text().contains(u"WMO"_s) && !t->text().startsWith(u"Tavoline · 结果快照"_s)) {
            EXPECT_TRUE(text.contains(test::compact(t->text()))) << t->text().toStdString();
        }
    }
    // Read in pdftotext's own order, the summary's lines follow one another as drawn: no gap in
    // a line reads as a column break that would put the next line's start in its middle.
    const QString reading = test::compact(test::pdf_reading_text(pdf_path, 1));
    // Start of the last line found. The next search begins there, so text that occurs only further
    // up counts as out of order.
    qsizetype at = 0;
    for (const plot::Artist* a : summary->artists()) {
        const auto* t = dynamic_cast<const plot::Text*>(a);
        if (!t || t->text().contains(u"WMO"_s) || t->text().startsWith(u"Tavoline · 结果快照"_s)) continue;
        const qsizetype found = reading.indexOf(test::compact(t->text()), at);
        // A line that is not found gives -1, which is below any value of `at`, so one check covers
        // missing and misplaced lines.
        EXPECT_GE(found, at) << "out of order or parted: " << t->text().toStdString();
        // Keeping the old position after a miss lets the remaining lines be checked on their own,
        // instead of failing because of the first.
        if (found >= 0) at = found;
    }
    // Captures the dry bulb printed for the 0.4% cooling condition, with exactly one decimal.
    const QRegularExpression cooling(u"供冷0\\.4%：DB(\\d+\\.\\d)°C"_s);
    const QRegularExpressionMatch design = cooling.match(text);
    ASSERT_TRUE(design.hasMatch());
    // The value is read back from text with one decimal. The extra 0.01 keeps the limits of half a
    // degree, 31.7 and 32.7, from failing through rounding.
    EXPECT_NEAR(design.captured(1).toDouble(), 32.2, 0.51);
}

}  // namespace
}  // namespace tavoline
