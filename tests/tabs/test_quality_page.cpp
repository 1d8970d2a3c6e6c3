// The data-quality page on a test host: the report of a damaged fixture and of a real year,
// the background recheck with its discards, cancellation and failure, and the CSV export.

#include "tabs/quality/quality_tab.h"

#include "core/errors.h"
#include "core/project_io.h"
#include "core/result_cache.h"
#include "core/text_format.h"
#include "page_host_double.h"
#include "tabs/fake_prompts.h"
#include "quality_page_parts.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/quality/quality_view.h"
#include "ui/background_task.h"
#include "ui/prompts.h"
#include "ui/task_progress.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::find_named;

using test::Box;
using test::FakePrompts;

// Two June days with missing values, out-of-range values, an unreadable cell, a short record
// and a repeated hour.
test::EpwBuilder damaged_days() {
    // The kinds of damage fall in separate records: 3, 5, 9 and 30 are not multiples of 4, so none
    // of them also loses its humidity. Record 30 lies in the second day, and column 3 is the hour
    // in EPW, so writing 5 there gives 2 June the same hour twice.
    return test::EpwBuilder::days(QDate(2001, 6, 1), 2)
        .edit([](int record, QStringList& cells) {
            // In EPW 999 stands for a missing relative humidity; the condition holds for 12 of the
            // 48 records.
            if (record % 4 == 0) cells[8] = u"999"_s;      // rh missing
            if (record == 3) cells[6] = u"81"_s;           // drybulb out of range
            if (record == 5) cells[21] = u"abc"_s;         // visibility unreadable
            if (record == 9) cells = cells.mid(0, 20);     // short record
        })
        .cell(30, 3, u"5"_s);  // 2 June hour 5 again
}

// gtest builds a new fixture for each test, so host, page and temporary folder start fresh. A test
// loads data into the host, sets the page going with on_data_changed, refresh_report or
// request_refresh, and reads the result back from report() and from widgets found by object name.
class QualityPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = new QualityTab(host);
        host.quality = page;
        // addTab makes the page a child of the tab widget, which deletes it; the fixture keeps a
        // plain pointer and must not delete it as well.
        host.tabs->addTab(page, u"数据质量"_s);
        prompts = test::install_prompts(*page);
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
    }

    // Puts the data into the host without telling the page, so the page's report stays as it was
    // until the test asks for a new one. The recorded digest is left alone; load_damaged fills it
    // in.
    void load(const QString& path) {
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(path)));
        host.data_origin.file_path = path;
    }
    // With the digest of the file as it was read, which the window takes at every opening.
    void load_damaged() {
        load(damaged_days().write(dir, u"damaged.epw"_s));
        host.data_origin.source_sha256 = *project_io::sha256_file_upper(host.data_origin.file_path);
    }
    // Visibility decides how on_data_changed works: with the window hidden the report is there
    // when the call returns, with it shown a background recheck delivers it later. Tests of the
    // background path call this before they start one. A failed ASSERT here leaves this helper,
    // not the calling test.
    void show_window() {
        host.window().resize(1200, 800);
        host.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }

    BackgroundTaskController& controller() const { return test::find_only<BackgroundTaskController>(*page); }
    TaskProgressPanel& strip() const { return test::find_only<TaskProgressPanel>(*page); }
    QString strip_text() const { return strip().label->text(); }
    QString card(const char* key) const { return find_named<QLabel>(*page, u"card_"_s + QLatin1String(key))->text(); }
    QAbstractItemModel& issues() const { return *find_named<QTableView>(*page, "issue_table")->model(); }
    QString issue_cell(int row, int column) const { return issues().index(row, column).data().toString(); }
    // Runs the event loop while it waits, so signals reach the page and the spies. Returns false
    // after 60 s; true says that no task is active, not whether the last one completed, failed or
    // was cancelled.
    bool wait_idle() const {
        return QTest::qWaitFor([this] { return !controller().active(); }, 60000);
    }
    // Inspects the host's data as it stands at the call, so the expected report follows edit_live;
    // a test that needs the older report must take it before the edit.
    QualityReport inspect_live() const { return data_quality::inspect(host.epw.get()); }
    // Noted as the window's commit of an edit notes it.
    void edit_live(Eigen::Index record, double drybulb) {
        test::arrange(host).get("drybulb")[record] = drybulb;
        result_cache::note_edit(*host.epw);
    }

    // Declared before host and so destroyed after it: the files on disk outlive the host that
    // refers to them.
    QTemporaryDir dir;
    test::PageHostDouble host;
    QualityTab* page = nullptr;
    FakePrompts* prompts = nullptr;
};

// A dash means that no report has been made yet, a 0 that one was made and found nothing. The test
// passes through both: the first refresh turns the cards from — to 0 although there is still no
// data.
TEST_F(QualityPageTest, BeforeAnyReportAndWithoutData) {
    for (const char* key : {"total", "core_missing", "abnormal", "excluded", "changes"}) EXPECT_EQ(card(key), u"—"_s) << key;
    EXPECT_EQ(find_named<QLabel>(*page, "provenance")->text(), u"尚未载入数据。"_s);
    EXPECT_EQ(test::quality_issue_note(*page).text(), u"尚未载入 EPW。"_s);
    EXPECT_EQ(issues().rowCount(), 0);
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_refresh")->isEnabled());
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_export")->isEnabled());
    EXPECT_FALSE(strip().isVisibleTo(page));

    find_named<QPushButton>(*page, "btn_refresh")->click();  // the empty report
    for (const char* key : {"total", "core_missing", "abnormal", "excluded", "changes"}) EXPECT_EQ(card(key), u"0"_s) << key;
    EXPECT_EQ(find_named<QLabel>(*page, "provenance")->text(), u"尚未载入数据。"_s);
    EXPECT_EQ(test::quality_issue_note(*page).text(), u"尚未载入 EPW。"_s);
    EXPECT_FALSE(controller().active());

    find_named<QPushButton>(*page, "btn_export")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, u"提示"_s);
    EXPECT_EQ(prompts->boxes[0].text, u"请先打开 EPW 或 .tvl 项目。"_s);
    EXPECT_TRUE(prompts->dialog_lines().isEmpty());
}

// With the window hidden the report is ready when on_data_changed returns, so nothing waits here.
// The expected values come from data_quality::inspect, so the test checks how the page carries a
// report into table, cards and texts, not the inspection rules. The literal 48 stands apart from
// that: 2 days of 24 hours.
TEST_F(QualityPageTest, HiddenWindowShowsTheDamagedReportAtOnce) {
    load_damaged();
    page->on_data_changed();
    EXPECT_FALSE(controller().active());
    const QualityReport expected = inspect_live();
    EXPECT_EQ(page->report(), expected);
    // Must stop on a mismatch: the loop uses the model's row as an index into expected.issues.
    ASSERT_EQ(issues().rowCount(), int(expected.issues.size()));
    for (int row = 0; row < issues().rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(issue_cell(row, quality_view::CATEGORY), expected.issues[std::size_t(row)].category);
        EXPECT_EQ(issue_cell(row, quality_view::FIRST), expected.issues[std::size_t(row)].first);
    }
    EXPECT_EQ(card("total"), u"48"_s);
    EXPECT_EQ(card("core_missing"), text_format::qgrouped(expected.summary.core_missing));
    EXPECT_EQ(card("abnormal"), text_format::qgrouped(expected.summary.abnormal));
    EXPECT_EQ(card("excluded"), text_format::qgrouped(expected.summary.excluded));
    EXPECT_EQ(card("changes"), u"0"_s);
    EXPECT_TRUE(test::quality_issue_note(*page).text().startsWith(u"共 %1 组问题。"_s.arg(expected.issues.size())));
    EXPECT_EQ(find_named<QLabel>(*page, "provenance")->text(),
              u"项目：尚未保存为 .tvl\n源EPW：%1\n源文件 SHA-256：%2\n当前工作数据 SHA-256：%3"_s.arg(
                  host.data_origin.file_path, *project_io::sha256_file_upper(host.data_origin.file_path), project_io::working_sha256(*host.epw)));
    EXPECT_EQ(find_named<QLabel>(*page, "provenance")->textFormat(), Qt::PlainText);

    // A project without a recorded source: no path, no digest.
    host.data_origin.file_path.clear();
    host.data_origin.source_sha256.clear();
    host.data_origin.project_path = u"/p/a.tvl"_s;
    page->refresh_report();
    EXPECT_THAT(find_named<QLabel>(*page, "provenance")->text().toStdString(),
                ::testing::HasSubstr("项目：/p/a.tvl\n源EPW：项目内嵌快照（无外部路径）\n源文件 SHA-256：源文件不存在/未记录\n"));
}

TEST_F(QualityPageTest, RealYearReport) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.epw");
    load(path);
    // Not a digest of the file, so finding it in the text shows that the page repeats the recorded
    // value and does not hash the file.
    host.data_origin.source_sha256 = u"ABCDEF"_s;
    page->on_data_changed();
    const QualityReport expected = inspect_live();
    EXPECT_EQ(card("total"), u"8,760"_s);
    ASSERT_EQ(issues().rowCount(), int(expected.issues.size()));
    // Reads issue 0, so the year used must yield at least one issue; the size check above would
    // also accept two empty lists.
    EXPECT_EQ(issue_cell(0, quality_view::COUNT), text_format::qgrouped(expected.issues[0].count));
    EXPECT_THAT(find_named<QLabel>(*page, "provenance")->text().toStdString(), ::testing::HasSubstr("源文件 SHA-256：ABCDEF\n"));
}

TEST_F(QualityPageTest, BackgroundRecheckShowsProgressAndItsOutcome) {
    load_damaged();
    show_window();
    QSignalSpy completed(&controller(), &BackgroundTaskController::completed);
    QSignalSpy progressed(&controller(), &BackgroundTaskController::progressed);
    page->on_data_changed();
    EXPECT_EQ(page->report(), QualityReport{});  // nothing inspected on the GUI thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, 60000));
    EXPECT_FALSE(progressed.isEmpty());
    EXPECT_EQ(page->report(), inspect_live());
    EXPECT_EQ(issues().rowCount(), int(inspect_live().issues.size()));

    // The checks from here to wait_idle look at the running state. They process no events in
    // between, so the outcome has not yet been handled on this thread.
    ASSERT_TRUE(page->request_refresh());
    EXPECT_EQ(strip_text(), u"正在后台重新检测数据质量；可取消并保留现有报告。"_s);
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_refresh")->isEnabled());
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_export")->isEnabled());
    EXPECT_FALSE(page->request_refresh());  // one at a time
    EXPECT_EQ(strip_text(), u"数据质量重检仍在运行，请勿重复提交。"_s);

    ASSERT_TRUE(wait_idle());
    // Two and not three: the refused request was dropped, not queued.
    EXPECT_EQ(completed.count(), 2);
    EXPECT_THAT(strip_text().toStdString(), ::testing::MatchesRegex("数据质量重检完成（[0-9]+\\.[0-9][0-9] 秒）"));
    EXPECT_EQ(strip().progress->value(), 100);
    EXPECT_TRUE(strip().isVisible());
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_refresh")->isEnabled());
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_export")->isEnabled());
}

// Two announced edits fall into one running recheck. Its result is discarded and a single second
// run covers both edits, hence two starts and one completion.
TEST_F(QualityPageTest, EditsDuringARecheckDiscardItAndOneRecheckOfTheLatestDataFollows) {
    load_damaged();
    show_window();
    QSignalSpy started(&controller(), &BackgroundTaskController::started);
    QSignalSpy completed(&controller(), &BackgroundTaskController::completed);
    QStringList at_discard;
    // The text is read inside the signal, because the follow-up recheck writes its own text to the
    // strip.
    QObject::connect(&controller(), &BackgroundTaskController::discarded, page, [&] { at_discard << strip_text(); });

    ASSERT_TRUE(page->request_refresh());
    edit_live(0, 81.0);
    page->on_data_changed();
    edit_live(1, 82.0);
    page->on_data_changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, 60000));
    ASSERT_TRUE(wait_idle());
    // Handles what is still in the event queue, so that a surplus recheck would show up in the
    // count of started.
    QCoreApplication::processEvents();

    EXPECT_EQ(at_discard, QStringList{u"数据或项目已变化，旧的重检结果已丢弃。"_s});
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(page->report(), inspect_live());
    EXPECT_EQ(page->report().summary.abnormal, inspect_live().summary.abnormal);
}

TEST_F(QualityPageTest, AResultOfChangedDataIsStaleAndAskedForAgain) {
    load_damaged();
    show_window();
    QSignalSpy discarded(&controller(), &BackgroundTaskController::discarded);
    QSignalSpy completed(&controller(), &BackgroundTaskController::completed);
    ASSERT_TRUE(page->request_refresh());
    // Taken before the edit, so it is what a recheck of the old data yields; the final report must
    // differ from it.
    const QualityReport before = inspect_live();
    edit_live(10, 85.0);  // no page is told: only the staleness check tells
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, 60000));
    EXPECT_EQ(discarded.count(), 1);
    EXPECT_NE(page->report(), before);
    EXPECT_EQ(page->report(), inspect_live());
}

// refresh_report makes its report at once, on this thread, while a recheck is running. That run
// ends as discarded even though the data did not change, and another recheck then completes with
// the same report.
TEST_F(QualityPageTest, ARefreshOnTheGuiThreadDropsTheRunningRecheck) {
    load_damaged();
    show_window();
    QSignalSpy discarded(&controller(), &BackgroundTaskController::discarded);
    QSignalSpy completed(&controller(), &BackgroundTaskController::completed);
    ASSERT_TRUE(page->request_refresh());
    page->refresh_report();
    EXPECT_EQ(page->report(), inspect_live());
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, 60000));
    EXPECT_EQ(discarded.count(), 1);
    EXPECT_EQ(page->report(), inspect_live());
}

// The data is edited after the first report, so a recheck that ran to its end would give a
// different one. Equality with the kept report at the end therefore shows that the cancelled run
// replaced nothing.
TEST_F(QualityPageTest, CancellingKeepsThePreviousReport) {
    load_damaged();
    page->refresh_report();
    const QualityReport shown = page->report();
    show_window();
    edit_live(0, 90.0);
    QSignalSpy cancelled(&controller(), &BackgroundTaskController::cancelled);
    ASSERT_TRUE(page->request_refresh());
    strip().cancel_button->click();  // before the task reaches the pool
    // Cancelling has two steps: the click records the request and disables the button, and the
    // final text appears once the task has ended.
    EXPECT_EQ(strip_text(), u"已请求取消数据质量重检；上一次报告不会被覆盖。"_s);
    EXPECT_FALSE(strip().cancel_button->isEnabled());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(strip_text(), u"数据质量重检已取消；上一次完整报告仍保留。"_s);
    EXPECT_EQ(page->report(), shown);
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_refresh")->isEnabled());
}

// The first report comes from the normal inspection; the replacement set afterwards throws in the
// background run. The error must reach the user through a message box and the strip, with the
// first report still in place.
TEST_F(QualityPageTest, AFailedRecheckKeepsThePreviousReport) {
    load_damaged();
    page->refresh_report();
    const QualityReport shown = page->report();
    show_window();
    page->set_inspection([](const EPWData*, ProgressSink*) -> QualityReport { throw ValueError(u"检查失败"_s); });
    ASSERT_TRUE(page->request_refresh());
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompts->boxes[0].title, u"数据质量重检失败"_s);
    EXPECT_THAT(prompts->boxes[0].text.toStdString(),
                ::testing::StartsWith("后台重检未完成；上一次完整报告仍保留。"));
    EXPECT_THAT(prompts->boxes[0].text.toStdString(), ::testing::HasSubstr("检查失败"));
    EXPECT_EQ(strip_text(), u"数据质量重检失败；上一次完整报告仍保留。"_s);
    EXPECT_EQ(page->report(), shown);
}

// The host's log holds entries in the order they were recorded. The table reverses it, so 撤销,
// recorded last, is in row 0 and the batch edit in row 1, while the CSV keeps the log's order.
TEST_F(QualityPageTest, ChangeLogNewestOnTopOldestFirstInTheCsv) {
    load_damaged();
    host.record_change(u"批量变换"_s, u"drybulb"_s, 8760, u"1"_s, u"2"_s, u"<b>加 1</b>"_s);
    host.record_change(u"撤销"_s);
    page->refresh_report();
    auto* table = find_named<QTableWidget>(*page, "change_table");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), u"撤销"_s);
    EXPECT_EQ(table->item(1, 3)->text(), u"8760"_s);
    EXPECT_EQ(table->item(1, 6)->text(), u"<b>加 1</b>"_s);
    // Qt tooltips switch to rich text when their text looks like markup, so the tooltip needs
    // escaping while the cell shows the text as it is.
    EXPECT_FALSE(table->item(1, 6)->toolTip().contains(u"<b>"_s));
    EXPECT_EQ(card("changes"), u"2"_s);

    prompts->save_path = dir.filePath(u"report"_s);
    find_named<QPushButton>(*page, "btn_export")->click();
    EXPECT_EQ(prompts->dialog_lines(), QStringList{u"导出数据质量报告|tavoline_data_quality.csv|CSV (*.csv)"_s});
    const QString written = dir.filePath(u"report.csv"_s);
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, quality_view::csv_report(page->report(), host.data_origin.file_path, host.change_log));
    EXPECT_LT(bytes.indexOf(",批量变换,"), bytes.indexOf(",撤销,"));
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, u"完成"_s);
    EXPECT_EQ(prompts->boxes[0].text, u"已导出："_s + written);
}

TEST_F(QualityPageTest, ExportCancelledOrRefused) {
    load_damaged();
    page->refresh_report();
    find_named<QPushButton>(*page, "btn_export")->click();  // dialog cancelled
    EXPECT_TRUE(prompts->boxes.empty());

    // The folder does not exist, so the file cannot be written. The suffix is already there, in
    // capitals, and is kept, so the last check looks at the very path that was chosen.
    prompts->save_path = dir.filePath(u"no such folder/report.CSV"_s);
    find_named<QPushButton>(*page, "btn_export")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompts->boxes[0].title, u"导出失败"_s);
    EXPECT_FALSE(prompts->boxes[0].text.isEmpty());
    EXPECT_FALSE(QFile::exists(*prompts->save_path));
}

// A bare page takes the editor's place, since the button needs just a tab to switch to. The
// quality page is made current first, so that the change of tab must come from the click.
TEST_F(QualityPageTest, EditorButtonShowsTheEditor) {
    struct Blank : TabPage {
        using TabPage::TabPage;
        void on_data_changed() override {}
        std::string_view data_reader() const override { return "editor"; }
    };
    host.editor = new Blank(host);
    host.tabs->addTab(host.editor, u"数据编辑"_s);
    host.tabs->setCurrentWidget(page);
    QTest::mouseClick(find_named<QPushButton>(*page, "btn_editor"), Qt::LeftButton);
    EXPECT_EQ(host.tabs->currentWidget(), host.editor);
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(QualityPageTest, Screenshots) {
    // A full run writes 8 pictures, 2 sizes by 2 themes by 2 tabs, with names such as
    // quality_1366x768_dark_issues.png.
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    load_damaged();
    host.record_change(u"单元格编辑"_s, u"drybulb"_s, 1, u"81.0"_s, u"21.0"_s, u"第3条记录"_s);
    host.record_change(u"批量变换"_s, u"rh"_s, 48, {}, {}, u"加 1"_s);
    host.data_origin.source_sha256 = *project_io::sha256_file_upper(host.data_origin.file_path);
    show_window();
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host.window().resize(size);
        for (const char* mode : {"dark", "light"}) {
            theme::apply_theme(*app, QString::fromLatin1(mode));
            host.theme_mode = *PageHost::theme_of_key(QString::fromLatin1(mode));
            page->on_theme_changed();
            // A finished recheck in each round puts the strip with its final text into the
            // picture.
            ASSERT_TRUE(page->request_refresh());
            ASSERT_TRUE(wait_idle());
            QCoreApplication::processEvents();
            auto* tabs = find_named<QTabWidget>(*page, "tabs");
            for (const int shown : {0, 1}) {
                tabs->setCurrentIndex(shown);
                QCoreApplication::processEvents();
                host.window().grab().save(u"%1/quality_%2x%3_%4_%5.png"_s.arg(out)
                                              .arg(size.width())
                                              .arg(size.height())
                                              .arg(QLatin1String(mode), shown ? u"changes"_s : u"issues"_s));
            }
            tabs->setCurrentIndex(0);
        }
    }
}

}  // namespace
}  // namespace tavoline
