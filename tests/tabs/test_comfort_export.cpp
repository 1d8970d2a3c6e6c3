// The comfort report exports: the sections of a report of a real (short) analysis, the CSV
// file, the job with its hidden part file and cancellation, and the page's buttons, busy
// state and outcome texts.

#include "tabs/comfort/comfort_export_jobs.h"
#include "tabs/comfort/comfort_export_ui.h"
#include "tabs/comfort/comfort_result_rows.h"
#include "tabs/comfort/comfort_tab.h"

#include "core/errors.h"
#include "core/provenance.h"
#include "core/text_format.h"
#include "comfort_page_on_host.h"
#include "page_host_double.h"
#include "psychro_page_on_host.h"
#include "tabs/fake_prompts.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/page_probes.h"
#include "ui/background_task.h"
#include "ui/task_progress.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

namespace tavoline {
namespace {

using test::find_named;

// The tests here follow a comfort report from an analysis of a twelve-day year to files on disk,
// then through the page that starts the export. The first fixture computes one result with
// non-default inputs, and its snapshots feed the row builders, the CSV writer and the job. Sink
// stands in for the progress strip: it records reports, throws to cancel, and lists the folder
// while the job's part file still exists. The page fixture drives the real buttons with faked
// prompts, where the event loop has to turn before a job's outcome reaches the page. This limit in
// milliseconds bounds such waits.
constexpr int EXPORT_WAIT_MS = 120'000;

// Twelve June days: more than 256 hourly rows, at a station whose name reads as a formula.
test::EpwBuilder short_year() {
    // Twelve days of 24 hours give 288 rows, just past one block of 256, so the writer's progress
    // has a second report to check.
    return test::EpwBuilder::days(QDate(2001, 6, 1), 12)
        .header(0, QStringLiteral("LOCATION,=HYPERLINK(1),ST,TST,SYNTHETIC,999001,39.9333,116.2833,8.0,100.0"));
}

using tavoline::test::read_file;

// A failed ASSERT_TRUE returns from this helper alone; the calling test is marked failed but
// carries on. The file is flushed and closed when f goes out of scope.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// QDir leaves hidden files out unless asked, hence the Hidden flag. The pattern then picks names
// by their leading dot, which also works where a dot does not make a file hidden.
QStringList hidden_entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Records reports, may cancel at a percent, and lists the folder at each cancellation check,
// which is where the job's part file is complete and not yet in the target's place.
class Sink final : public ProgressSink {
public:
    // The default threshold of 1000 is above the 100 a finished job reports, so a plain Sink does
    // not cancel.
    explicit Sink(QString folder = {}, int cancel_at = 1000) : folder_(std::move(folder)), cancel_at_(cancel_at) {}
    void report(int percent, const QString& text) override {
        // Thrown before the report is recorded, so seen holds just the reports that were let
        // through.
        if (percent >= cancel_at_) throw TaskCancelled();
        seen.emplace_back(percent, text);
    }
    void check_cancelled() override {
        // Listings from successive checks are appended to one list, so its last entry belongs to
        // the latest check that found a hidden file. Without a folder nothing is listed.
        if (!folder_.isEmpty()) at_check << hidden_entries(folder_);
    }
    std::vector<std::pair<int, QString>> seen;
    QStringList at_check;

private:
    QString folder_;
    int cancel_at_;
};

// Each test gets its own short year, parsed and analysed anew in its own temporary folder. The
// result and the snapshot share one immutable EPW object, so the exported weather is the data the
// analysis read.
class ComfortExport : public ::testing::Test {
protected:
    void SetUp() override {
        epw_path = short_year().write(dir);
        epw = epw_io::immutable_snapshot(std::make_shared<EPWData>(epw_io::parse(epw_path)));
        AnalysisRequest r;
        r.epw = epw;
        r.period_mask = BoolMask::Constant(epw->n_rows, true);
        r.period = QStringLiteral("全年");
        r.pressure_source = QStringLiteral("EPW 全年有效站压中位数");
        r.scenario_inputs = comfort_inputs::default_specs();
        // Those four days are what gives the CSV test its hours without a PMV. The text has to be
        // changed before the next line, which derives the scenarios from it; a later edit would
        // not reach the calculation.
        r.scenario_inputs[1].second.ranges = QStringLiteral("06-05~08-31");  // leaves 1–4 June unassigned
        r.scenarios = comfort_inputs::scenarios_from_specs(r.scenario_inputs);
        // Differs from the page's default of 0.2, so the metadata test can tell the albedo used
        // from the default one.
        r.utci_settings.assumptions.albedo = 0.3;
        result = comfort_calculation::calculate_analysis_request(r);
        ASSERT_TRUE(result);
    }
    // Without arguments this is a report with no source path, no digest and no independent point;
    // each test adds just the part it checks.
    ComfortExportSnapshot snapshot(QString path = {}, bool with_point = false, QString digest = {}) const {
        std::optional<IndependentPointResult> point;
        // Fixed values rather than a computed point, since the exports merely have to carry them.
        if (with_point) point = IndependentPointResult{.tdb = 24.0, .rh = 50.0, .tr = 24.0, .air_speed = 0.1, .met = 1.1,
                                                       .clo = 0.7, .pmv = -0.05, .ppd = 5.1, .operative = 24.0,
                                                       .state = QStringLiteral("舒适"), .comfortable = true};
        return comfort_export_jobs::build_snapshot(result, epw, std::move(path), std::move(digest), point);
    }

    QTemporaryDir dir;
    QString epw_path;
    std::shared_ptr<const EPWData> epw;
    std::shared_ptr<const ComfortResult> result;
};

TEST_F(ComfortExport, MetadataRowsNameTheirSources) {
    // A fixed offset of 8 * 3600 = 28800 seconds keeps the expected +08:00 independent of the
    // machine's time zone.
    const QDateTime written(QDate(2026, 3, 1), QTime(14, 5, 9), QTimeZone(8 * 3600));
    // Upper case on purpose: the report is expected to show the digest in lower case.
    const QString opened = provenance::sha256_file_lower(epw_path).toUpper();  // as the window keeps it
    const ComfortExportSnapshot snap = snapshot(epw_path, false, opened);
    const auto profiles = comfort_views::utci_risk_profiles(*result);
    const auto rows = comfort_export_jobs::metadata_rows(snap, profiles, written);
    // Later checks address rows by position, so adding or removing a metadata row shifts them, and
    // the CSV line numbers too.
    ASSERT_EQ(rows.size(), 55u);
    // Takes row numbers counted from 1, so text(3) reads rows[2].
    const auto text = [&](std::size_t number) { return comfort_report::value_text(rows[number - 1].second); };
    EXPECT_EQ(rows[0].first, QStringLiteral("Tavoline版本"));
    EXPECT_EQ(rows[54].first, QStringLiteral("声明"));
    EXPECT_EQ(text(3), QStringLiteral("2026-03-01T14:05:09+08:00"));
    EXPECT_EQ(text(5), opened.toLower());
    // The order of the arrays is part of the digest; the same arrays in another order would hash
    // differently.
    EXPECT_EQ(text(6), provenance::sha256_arrays({epw->year, epw->month, epw->day, epw->hour, epw->minute, epw->data}));
    EXPECT_EQ(text(7).size(), 64);
    // The row keeps the name as it is. The guard against formulas is added when the CSV is
    // written.
    EXPECT_EQ(text(8), QStringLiteral("=HYPERLINK(1) / ST / TST"));
    EXPECT_EQ(text(9), QStringLiteral("39.9333, 116.2833 / UTC+8.0"));
    EXPECT_EQ(text(11), QString::number(result->count));
    // Compared with the result's own manifest, so the report must carry the digest over and not
    // work out another.
    EXPECT_EQ(text(15), QString::fromStdString(result->method_manifest.at("input_sha256").get<std::string>()));
    EXPECT_EQ(text(24), QStringLiteral("101.325"));
    EXPECT_EQ(text(34), QStringLiteral("平均朝向"));
    // The assumptions the result was computed with, whatever the page holds now.
    EXPECT_EQ(text(36), QStringLiteral("0.3"));
    EXPECT_EQ(text(47), QString::number(profiles[0].profile.periods.size()));
    EXPECT_EQ(text(48), QString::number(profiles[1].profile.periods.size()));

    // The digest is of the data the analysis read, whatever lies at the source path now: a
    // source replaced, gone or never recorded changes nothing, and none is read.
    const QString replaced = test::write_file(dir, QStringLiteral("replaced.epw"), QByteArray("other bytes"));
    struct PathCase {
        QString path;
        QString digest;  // as the window kept it
        // Null means that the path itself is expected in the file row; otherwise this text
        // replaces it.
        const char16_t* file;
        QString shown;
    };
    // The cases are no path at all, a file with other content, a missing file and a folder. A kept
    // digest is shown in lower case even when the file is gone; an empty one gives the "not
    // recorded" text.
    for (const PathCase& c : {PathCase{QString(), QString(), u"未记录源路径", QStringLiteral("打开时未记录")},
                              PathCase{replaced, opened, nullptr, opened.toLower()},
                              PathCase{dir.filePath(QStringLiteral("gone.epw")), opened, nullptr, opened.toLower()},
                              PathCase{dir.path(), QString(), nullptr, QStringLiteral("打开时未记录")}}) {
        const auto r = comfort_export_jobs::metadata_rows(snapshot(c.path, false, c.digest), profiles, written);
        // r[3] and r[4] are the fourth and fifth rows, the file and its digest.
        EXPECT_EQ(comfort_report::value_text(r[3].second), c.file ? QString::fromUtf16(c.file) : c.path);
        EXPECT_EQ(comfort_report::value_text(r[4].second), c.shown);
    }
    // A negative offset with a half hour: -(18000 + 1800) = -19800 seconds must give -05:30, with
    // the sign applied once and the minutes positive.
    EXPECT_EQ(comfort_export_jobs::iso_with_offset(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(-(5 * 3600 + 1800)))),
              QStringLiteral("2026-01-02T03:04:05-05:30"));
}

TEST_F(ComfortExport, SectionRowsOfTheResult) {
    // The texts are written like Python tuples: a single range keeps a trailing comma, two ranges
    // have none, and no range gives "()". A range from 15 November to 15 March stays one range
    // across the new year.
    struct RangeCase {
        std::vector<DateRange> ranges;
        const char* text;
    };
    for (const RangeCase& c : {RangeCase{{}, "()"}, RangeCase{{{{6, 1}, {8, 31}}}, "(((6, 1), (8, 31)),)"},
                               RangeCase{{{{11, 15}, {3, 15}}, {{6, 1}, {6, 30}}}, "(((11, 15), (3, 15)), ((6, 1), (6, 30)))"}})
        EXPECT_EQ(comfort_export_jobs::date_ranges_text(c.ranges), QString::fromLatin1(c.text));

    const auto scenarios = comfort_export_jobs::scenario_rows(snapshot());
    ASSERT_EQ(scenarios.size(), 3u);
    const auto cell = [](const ReportRow& row, int c) { return comfort_report::value_text(row[std::size_t(c)]); };
    EXPECT_EQ(cell(scenarios[0], 0), QStringLiteral("供暖工况"));
    EXPECT_EQ(cell(scenarios[0], 1), QStringLiteral("1,2,3,11,12"));
    EXPECT_EQ(cell(scenarios[0], 3), QStringLiteral("00:00–24:00"));
    // The edited range text "06-05~08-31" comes back as month and day pairs, so the row shows the
    // ranges as parsed.
    EXPECT_EQ(cell(scenarios[1], 2), QStringLiteral("(((6, 5), (8, 31)),)"));
    EXPECT_EQ(cell(scenarios[1], 4), QString::number(result->indoor.summaries[1].hours));
    EXPECT_EQ(cell(scenarios[1], 13), result->indoor.summaries[1].comfortable ? QStringLiteral("舒适") : QStringLiteral("不舒适"));

    // No point gives no rows at all rather than a row of blanks, which is why the CSV has a bare
    // header line there.
    EXPECT_TRUE(comfort_export_jobs::point_rows(snapshot()).empty());
    EXPECT_EQ(comfort_export_jobs::point_rows(snapshot({}, true)).front().size(), 10u);

    // Periods are numbered from 1; the union comes last.
    const auto strategies = comfort_export_jobs::strategy_period_rows(snapshot());
    ASSERT_FALSE(strategies.empty());
    EXPECT_EQ(cell(strategies.back(), 0), QStringLiteral("全部被动策略并集（去重）"));
    // The union's periods are worked out here from the result's mask, so the rows are checked
    // against a second route and not against themselves.
    const TimingProfile union_profile = comfort_views::profile_of(*result, result->strategy_union);
    ASSERT_FALSE(union_profile.periods.empty());
    const MaskPeriod& first = union_profile.periods.front();
    // Searches all rows because the union may have several periods. start_source counts from 0, so
    // a period starting at source row 0 is shown as 1.
    EXPECT_TRUE(std::any_of(strategies.begin(), strategies.end(), [&](const ReportRow& r) {
        return cell(r, 0) == QStringLiteral("全部被动策略并集（去重）") && cell(r, 4) == QString::number(first.start_source + 1);
    }));

    // Heat before cold whatever their starts, unlike the screen's table.
    std::vector<UtciRiskProfile> risks(2);
    risks[0].name = QStringLiteral("热");
    risks[0].profile.periods = {{QStringLiteral("b"), QStringLiteral("b"), 1, 50, 50}};
    risks[1].name = QStringLiteral("冷");
    risks[1].profile.periods = {{QStringLiteral("a"), QStringLiteral("a"), 2, 3, 4}};
    const auto utci = comfort_export_jobs::utci_period_rows(risks);
    ASSERT_EQ(utci.size(), 2u);
    EXPECT_EQ(cell(utci[0], 0), QStringLiteral("热"));
    EXPECT_EQ(cell(utci[1], 5), QStringLiteral("5"));

    // A suffix already there is kept whatever its case. Only the end of the name counts, so
    // "report.pdf.csv" still gets ".pdf".
    for (const auto& [typed, kept] : std::vector<std::pair<const char*, const char*>>{
             {"report", "report.pdf"}, {"report.PDF", "report.PDF"}, {"report.pdf.csv", "report.pdf.csv.pdf"}})
        EXPECT_EQ(comfort_export_jobs::with_suffix(QString::fromLatin1(typed), QStringLiteral("pdf")), QString::fromLatin1(kept));
}

TEST_F(ComfortExport, CsvSectionsAndHourlyRowsAsOnScreen) {
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    Sink sink;
    // The return value is the number of hourly rows, not of lines in the file.
    EXPECT_EQ(comfort_export_jobs::write_csv(path, snapshot(epw_path), &sink), result->count);
    const QByteArray bytes = read_file(path);
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
    // text.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], QStringLiteral("分析元数据"));
    // Quoted because the value contains a comma; unquoted it would split into two cells.
    EXPECT_EQ(lines[9], QStringLiteral("经纬度/时区,\"39.9333, 116.2833 / UTC+8.0\""));
    EXPECT_EQ(lines[8], QStringLiteral("站点,'=HYPERLINK(1) / ST / TST"));  // neutralised
    // The blank line after 55 metadata rows. The scenario header is 57, its three rows are 58 to
    // 60, and the next blank is 61.
    EXPECT_EQ(lines[56], QString());
    EXPECT_EQ(lines[57], comfort_export_jobs::scenario_headers().join(u','));
    EXPECT_EQ(lines[61], QString());
    EXPECT_EQ(lines[62], QStringLiteral("独立PMV状态点,") + comfort_export_jobs::point_headers().join(u','));
    EXPECT_EQ(lines[63], QString());  // no point: the header line only
    EXPECT_TRUE(lines[64].startsWith(QStringLiteral("Givoni-Milne简化气候策略筛选,开始,结束,持续小时,")));

    // The hourly header follows the fifth empty line; each row holds the screen's values.
    int empties = 0;
    // Found by counting because the number of period rows depends on the result. The first three
    // empty lines are 56, 61 and 63.
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
        if (lines[i].isEmpty() && ++empties == 5) header = i + 1;
    }
    ASSERT_GT(header, 0);
    EXPECT_EQ(lines[header], comfort_rows::result_headers().join(u','));
    ASSERT_EQ(lines.size(), header + 1 + result->count + 1);  // the last split is after the final CRLF
    // A value that is not a number is an empty cell, as the workbook leaves one.
    const auto cell = [](const RowValue& v) {
        const double* real = std::get_if<double>(&v);
        return real && !std::isfinite(*real) ? QString() : comfort_rows::text_form(v);
    };
    bool saw_empty = false;
    for (Eigen::Index p = 0; p < result->count; ++p) {
        QStringList expected;
        for (const RowValue& v : comfort_rows::result_row_values(*result, p)) expected << cell(v);
        // A plain join suffices as long as no hourly value contains a comma or needs quoting; a
        // column that did would have to be quoted here too.
        ASSERT_EQ(lines[header + 1 + p], expected.join(u',')) << p;
        saw_empty = saw_empty || expected[17].isEmpty();
    }
    EXPECT_TRUE(saw_empty);  // unassigned hours have no PMV
    // Matches nan or inf as a whole cell, so a word that contains those letters does not count.
    // The multiline option lets a cell at the start of any line match.
    const QRegularExpression non_finite(QStringLiteral("(^|,)(nan|-?inf)(,|\r|$)"), QRegularExpression::MultilineOption);
    EXPECT_FALSE(QString::fromUtf8(bytes).contains(non_finite));

    // The writer is called directly, so its own first percent, 12, comes first and not the job's
    // 2.
    EXPECT_EQ(sink.seen.front(), (std::pair{12, QStringLiteral("正在写入逐时联动明细…")}));
    // Rounds up to one report per started block of 256 rows: for 288 rows, 543 / 256 gives 2.
    EXPECT_EQ(sink.seen.size(), std::size_t((result->count + 255) / 256));
    // With 288 rows this is 12 + 82 * 256 / 288 = 84.9, cut to 84.
    EXPECT_EQ(sink.seen[1].first, int(12 + 82.0 * 256 / double(result->count)));
}

TEST_F(ComfortExport, JobWritesAHiddenPartThenReplacesTheTarget) {
    for (const QString& kind : comfort_export_jobs::KINDS) {
        const QString target = dir.filePath(QStringLiteral("report.") + kind);
        // An existing target makes the job replace a file and not merely create one.
        write_bytes(target, "old");
        Sink sink(dir.path());
        const ComfortExportResult out = comfort_export_jobs::run_export_job(sink, kind, target, snapshot(epw_path, true));
        EXPECT_EQ(out.kind, kind);
        EXPECT_EQ(out.path, target);
        // A row count is returned for the two table formats; the other kinds leave it empty.
        EXPECT_EQ(out.rows.has_value(), kind == u"csv" || kind == u"xlsx") << kind.toStdString();
        EXPECT_NE(read_file(target), "old");
        // Stops here if no check saw a hidden file, because back() on an empty list is not
        // allowed.
        ASSERT_FALSE(sink.at_check.isEmpty());
        // A name such as ".report.tavoline-4711-0a1b2c3d.part.csv" matches. The part file lies in
        // the target's own folder and ends in the report's suffix.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.report\\.tavoline-[0-9]+-[0-9a-f]{8}\\.part\\.%1$").arg(kind))
                        .match(sink.at_check.back())
                        .hasMatch())
            << sink.at_check.back().toStdString();
        // Once the job returns, the part file is gone from the folder.
        EXPECT_TRUE(hidden_entries(dir.path()).isEmpty());
        EXPECT_EQ(sink.seen.front(), (std::pair{2, QStringLiteral("正在准备人体热环境%1导出…").arg(kind.toUpper())}));
        EXPECT_EQ(sink.seen.back(), (std::pair{100, QStringLiteral("导出完成，目标文件已安全替换。")}));
    }
}

TEST_F(ComfortExport, CancelledUnknownOrFailedJobsLeaveTheTarget) {
    const QString target = dir.filePath(QStringLiteral("a.csv"));
    write_bytes(target, "old");
    // The hourly rows report 12 first, which passes, and 84 for the second block, which throws;
    // the file is then partly written.
    Sink cancelling({}, 50);  // inside the hourly rows
    EXPECT_THROW(comfort_export_jobs::run_export_job(cancelling, QStringLiteral("csv"), target, snapshot()), TaskCancelled);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(hidden_entries(dir.path()).isEmpty());

    Sink sink;
    // Written as try and catch rather than EXPECT_THROW so that the message can be compared.
    try {
        comfort_export_jobs::run_export_job(sink, QStringLiteral("docx"), target, snapshot());
        ADD_FAILURE() << "accepted an unknown kind";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("未知人体热环境导出类型：docx"));
    }
    // An unknown kind is refused before the first progress report.
    EXPECT_TRUE(sink.seen.empty());

    // The folder "no" does not exist, so the part file has nowhere to go; the error must come out
    // as a FileError.
    EXPECT_THROW(comfort_export_jobs::run_export_job(sink, QStringLiteral("pdf"), dir.filePath(QStringLiteral("no/r.pdf")),
                                                     snapshot()),
                 FileError);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(hidden_entries(dir.path()).isEmpty());
}

// The page on a host, with a short synthetic year analysed synchronously.
class ComfortExportPage : public ::testing::Test {
protected:
    void SetUp() override {
        psychro = test::add_psychro_page(host, dir);
        page = test::add_comfort_page(host);
        prompts = test::install_prompts(*page);
        // Tests that expect a file set this path before they click.
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
    }
    // The host gets the data first, then both pages are told of it. The analysis runs
    // synchronously, so a result exists on return. A failed assertion leaves this function alone,
    // not the test.
    void load() {
        host.data_origin.file_path = short_year().write(dir);
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(host.data_origin.file_path)));
        psychro->on_data_changed();
        page->on_data_changed();
        page->refresh_analysis(false, true);
        ASSERT_TRUE(page->has_result());
    }
    QPushButton* button(const char* name) { return find_named<QPushButton>(*page, name); }
    // The analysis and the export share this one strip and its cancel button.
    TaskProgressPanel* strip() { return find_named<TaskProgressPanel>(*page, "analysis_busy_frame"); }
    QString strip_text() { return strip()->label->text(); }
    // The export has ended when the buttons are back.
    bool wait_done() { return QTest::qWaitFor([this] { return button("btn_csv")->isEnabled(); }, EXPORT_WAIT_MS); }

    QTemporaryDir dir;
    test::PageHostDouble host;
    PsychroTab* psychro = nullptr;
    ComfortTab* page = nullptr;
    test::FakePrompts* prompts = nullptr;
};

TEST_F(ComfortExportPage, RefusesWithoutAResultOrBesideTheAnalysis) {
    button("btn_pdf")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(prompts->boxes[0].text, QStringLiteral("请先加载EPW并完成分析。"));
    // The refusal comes before the save dialog, so the user is not asked for a name in vain.
    EXPECT_TRUE(prompts->dialog_lines().isEmpty());

    load();
    host.window().show();
    host.tabs->setCurrentWidget(page);
    // No events are processed between this and the next call, so the analysis still counts as
    // running when the export is refused.
    ASSERT_TRUE(page->request_analysis(false, true));
    EXPECT_FALSE(ComfortExportUi::export_dialog(*page, QStringLiteral("导出完整分析"), QStringLiteral("tavoline_v86_analysis.csv"),
                                                QStringLiteral("CSV (*.csv)")));
    EXPECT_EQ(strip_text(), QStringLiteral("人体热环境分析仍在运行，请勿重复提交。"));
    EXPECT_TRUE(prompts->dialog_lines().isEmpty());
    button("btn_cancel_analysis")->click();
    // Waits for the cancelled analysis to end, so that no work is left running when the fixture is
    // torn down.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->has_running_work(); }, EXPORT_WAIT_MS));
}

TEST_F(ComfortExportPage, ExportRunsInTheBackgroundAndReportsCompletion) {
    load();
    // Typed without a suffix; the file is expected as report.pdf.
    prompts->save_path = dir.filePath(QStringLiteral("report"));
    button("btn_pdf")->click();
    EXPECT_EQ(prompts->dialog_lines(), QStringList{QStringLiteral("导出分析报告|tavoline_v86_report.pdf|PDF (*.pdf)")});
    // The strip names the suggested file, although the chosen name is "report". Since the click no
    // event has been processed, so this is the state the click itself sets.
    EXPECT_EQ(strip_text(), QStringLiteral("正在后台生成tavoline_v86_report.pdf；可取消，完成前不会替换目标文件。"));
    for (const char* name : {"btn_csv", "btn_sync", "btn_apply_utci", "btn_reset"}) EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(page->request_analysis(false, true));  // an export excludes the analysis

    ASSERT_TRUE(wait_done());
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    EXPECT_TRUE(read_file(target).startsWith("%PDF"));
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, QStringLiteral("完成"));
    EXPECT_EQ(prompts->boxes[0].text, QStringLiteral("已导出：") + target);
    // The seconds have two decimals, for example （1.25 秒）, and vary from run to run, so a pattern
    // is matched.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^人体热环境报告导出完成（\\d+\\.\\d\\d 秒）$")).match(strip_text()).hasMatch())
        << strip_text().toStdString();
    EXPECT_FALSE(strip()->isHidden());
    auto* timer = page->findChild<QTimer*>(QStringLiteral("export_hide_timer"));
    ASSERT_TRUE(timer && timer->isActive());
    EXPECT_EQ(timer->interval(), 2500);
    // Restarting at 0 fires the same hide step on the next turn of the event loop instead of after
    // 2.5 seconds.
    timer->start(0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return strip()->isHidden(); }, EXPORT_WAIT_MS));
}

TEST_F(ComfortExportPage, CancelledDiscardedAndFailedExportsKeepTheTarget) {
    load();
    const QString target = dir.filePath(QStringLiteral("a.csv"));
    write_bytes(target, "old");
    prompts->save_path = target;

    button("btn_csv")->click();
    // Clicked before the event loop turns, so the request arrives while the export still counts as
    // running.
    button("btn_cancel_analysis")->click();  // the strip's one cancel button
    EXPECT_EQ(strip_text(), QStringLiteral("已请求取消导出；现有目标文件不会被未完成结果替换。"));
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(strip_text(), QStringLiteral("导出已取消；现有目标文件保持不变。"));

    // The save path is still a.csv, so the workbook would be a.csv.xlsx; its absence below shows
    // that the dropped job left no file.
    button("btn_xlsx")->click();
    host.tabs->setCurrentWidget(psychro);
    page->on_data_changed();
    EXPECT_EQ(strip_text(), QStringLiteral("输入数据已变化，正在停止旧导出；旧任务不会覆盖目标文件。"));
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(strip_text(), QStringLiteral("输入或项目已变化，旧导出任务已丢弃。"));
    EXPECT_EQ(read_file(target), "old");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.csv.xlsx"))));

    // Analyses again after the data change, so that the next click has a result to export.
    page->refresh_analysis(false, true);
    prompts->save_path = dir.filePath(QStringLiteral("missing/r.html"));
    button("btn_html")->click();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(strip_text(), QStringLiteral("导出失败；未创建目标文件。"));  // there was none
    // One box for three exports: cancelling and dropping are told on the strip alone, and just the
    // failure opens a box.
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompts->boxes[0].title, QStringLiteral("导出失败"));
    EXPECT_TRUE(prompts->boxes[0].text.startsWith(QStringLiteral("报告未完成；未创建目标文件。\n\n")));
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(hidden_entries(dir.path()).filter(QStringLiteral(".part")).isEmpty());
}

// A data change that arrives after the job replaced its target cannot take the file back: the
// strip reports the export as done rather than dropped.
TEST_F(ComfortExportPage, ChangeAfterTheReplaceReportsCompletion) {
    load();
    const QString target = dir.filePath(QStringLiteral("late.csv"));
    prompts->save_path = target;
    button("btn_csv")->click();
    QCoreApplication::processEvents();  // the one turn that hands the job to the pool
    // Then without turning the event loop, so that the job's outcome waits in the queue.
    QElapsedTimer waited;
    // The loop below sleeps between looks at the file, and this clock ends it after the usual
    // limit if the file does not appear.
    waited.start();
    while (!QFile::exists(target) && waited.elapsed() < EXPORT_WAIT_MS) QThread::msleep(5);
    ASSERT_TRUE(QFile::exists(target));
    host.tabs->setCurrentWidget(psychro);
    // The target is already in place while the page has not yet heard of it; this is the moment
    // the test is about.
    page->on_data_changed();
    ASSERT_TRUE(wait_done());
    EXPECT_TRUE(strip_text().startsWith(QStringLiteral("人体热环境报告导出完成"))) << strip_text().toStdString();
}

// The four reports of a real year for review: written only when TAVOLINE_SCREENSHOT_DIR names
// a folder.
TEST_F(ComfortExport, ScreenshotsOfTheFourReportsOfARealYear) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    const auto path = test::test_data_file(QStringLiteral("chicago.epw"));
    if (!path) GTEST_SKIP() << "chicago.epw not available";
    auto data = std::make_shared<EPWData>(epw_io::parse(*path));
    AnalysisRequest r;
    r.epw = epw_io::immutable_snapshot(data);
    r.period_mask = BoolMask::Constant(data->n_rows, true);
    r.period = QStringLiteral("全年");
    r.pressure_source = QStringLiteral("EPW 全年有效站压中位数");
    r.scenario_inputs = comfort_inputs::default_specs();
    r.scenarios = comfort_inputs::scenarios_from_specs(r.scenario_inputs);
    const auto year = comfort_calculation::calculate_analysis_request(r);
    ASSERT_TRUE(year);
    // Just the independent point is borrowed from the fixture's snapshot; the year, its data and
    // its path are the real ones. The empty digest makes the report say that none was recorded.
    const ComfortExportSnapshot snap = comfort_export_jobs::build_snapshot(year, r.epw, *path, {}, snapshot({}, true).independent_result);
    // Nothing is asserted about the files, but an exception from a job still fails the test.
    for (const QString& kind : comfort_export_jobs::KINDS) {
        Sink sink;
        comfort_export_jobs::run_export_job(sink, kind, QDir(out).filePath(QStringLiteral("comfort_report.") + kind), snap);
    }
}

}  // namespace
}  // namespace tavoline
