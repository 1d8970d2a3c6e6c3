// What the comfort page's notes and its failure box say, in the real window on a whole real
// year: the notes tell of the state as it is once a run has ended, also with a draft of UTCI
// values in the form, through a project that carries one and through a second project opened
// after a first; the failure box gives its three texts apart.

#include "main/main_window.h"

#include "tabs/comfort/comfort_tab.h"
#include "tabs/comfort/comfort_views.h"
#include "core/errors.h"
#include "ui/background_task.h"
#include "ui/widgets.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/page_probes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

constexpr int RUN_WAIT_MS = 600'000;
const QString EDITED_DRAFT = u"参数已修改；当前图表仍使用上一次已应用设置。"_s;
const QString RESTORED_DRAFT = u"已恢复尚未应用的参数草稿；当前结果仍使用上一次已应用设置。"_s;
const QString PENDING_TITLE = u"UTCI室外辐射情景 · 待应用"_s;

class ComfortNotesTest : public test::IsolatedSettings {
protected:
    void open(MainWindow& window) {
        test::script(window);
        window.resize(1366, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.tabs->setCurrentWidget(window.comfort);
    }
    static QString note(const ComfortTab& page) { return find_named<QLabel>(page, "utci_apply_note")->text(); }
    static QString title(const ComfortTab& page) { return find_named<CollapsibleSection>(page, "section_utci")->title(); }
    static bool idle(const ComfortTab& page) { return !page.has_running_work(); }
    QTemporaryDir dir;
};

TEST_F(ComfortNotesTest, AForcedRunWithADraftTellsOfTheDraftThroughout) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    open(window);
    window.load_file(chicago);
    ComfortTab& page = *window.comfort;
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));

    find_named<QCheckBox>(page, "wind_boundary_estimate")->click();
    ASSERT_EQ(note(page), EDITED_DRAFT);
    find_named<QPushButton>(page, "btn_sync")->click();
    ASSERT_TRUE(page.has_running_work());
    // The run is of the applied values: the busy panel tells of it, the note still of the draft.
    EXPECT_TRUE(find_named<QWidget>(page, "analysis_busy_frame")->isVisible());
    EXPECT_EQ(note(page), EDITED_DRAFT);
    EXPECT_EQ(title(page), PENDING_TITLE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
    EXPECT_TRUE(page.analysis().result());
    EXPECT_EQ(note(page), EDITED_DRAFT);
    EXPECT_EQ(title(page), PENDING_TITLE);
}

TEST_F(ComfortNotesTest, AProjectWithADraftKeepsItsRestoreNoteThroughSaveOpenAndRecalculation) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString project = dir.filePath(u"draft.tvl"_s);
    {
        MainWindow window;
        open(window);
        window.load_file(chicago);
        ComfortTab& page = *window.comfort;
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
        find_named<QCheckBox>(page, "wind_boundary_estimate")->click();
        ASSERT_TRUE(window.session().save_to(project));  // brings the result up to date first
        EXPECT_EQ(note(page), EDITED_DRAFT);
        EXPECT_EQ(title(page), PENDING_TITLE);
    }
    MainWindow window;
    open(window);
    ASSERT_EQ(window.load_project(project)["ok"], true);
    ComfortTab& page = *window.comfort;
    ASSERT_EQ(window.tabs->currentWidget(), &page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
    EXPECT_TRUE(page.analysis().result());
    EXPECT_EQ(note(page), RESTORED_DRAFT);
    EXPECT_EQ(title(page), PENDING_TITLE);
    // A save of the reopened project neither.
    ASSERT_TRUE(window.session().save_to(project));
    EXPECT_EQ(note(page), RESTORED_DRAFT);
    // Nor a forced run.
    find_named<QPushButton>(page, "btn_sync")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
    EXPECT_EQ(note(page), RESTORED_DRAFT);
}

TEST_F(ComfortNotesTest, AFailedRunsBoxGivesItsThreeTextsApart) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    open(window);
    window.load_file(chicago);
    ComfortTab& page = *window.comfort;
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
    test::FakePrompts& boxes = *test::install_prompts(page);

    // The run fails in its first stage, as an engine's error would.
    find_named<QPushButton>(page, "btn_sync")->click();
    BackgroundTaskController& runs = comfort_runs(page);
    ASSERT_TRUE(runs.active());
    BackgroundTaskSignals* task = runs.worker()->task_signals();
    QObject::connect(
        task, &BackgroundTaskSignals::progressed, task,
        [](int, const QString&) { throw ValueError(u"逐时输入数组长度不一致"_s); }, Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const test::Box& box = boxes.last();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, u"人体热环境分析失败"_s);
    EXPECT_EQ(box.text, u"后台分析未完成，原有结果仍保留。"_s);
    EXPECT_EQ(box.informative, u"请检查输入参数，或导出诊断信息后重试。"_s);
    EXPECT_TRUE(box.detail.contains(u"逐时输入数组长度不一致"_s)) << box.detail.toStdString();
    EXPECT_EQ(note(page), u"分析失败；原有结果未被覆盖。"_s);
    EXPECT_EQ(title(page), u"UTCI室外辐射情景 · 分析失败"_s);
    EXPECT_TRUE(page.analysis().result());
}

// Two projects saved on the comfort page, opened one after the other through the menu while the
// page is on show: the second load starts a run on the old inputs before it restores its own and
// recalculates. Nothing on the page may then tell of that run.
TEST_F(ComfortNotesTest, ASecondProjectOpenedFromTheMenuShowsItsOwnRecalculatedResult) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
    const QString first = dir.filePath(u"chicago.tvl"_s);
    const QString second = dir.filePath(u"tokyo.tvl"_s);
    {
        MainWindow window;
        open(window);
        for (const auto& [epw, project] : {std::pair{chicago, first}, std::pair{tokyo, second}}) {
            window.load_file(epw);
            ASSERT_TRUE(QTest::qWaitFor([&] { return idle(*window.comfort); }, RUN_WAIT_MS));
            ASSERT_TRUE(window.session().save_to(project));
        }
    }
    MainWindow window;
    open(window);
    test::FakePrompts& prompts = test::script(window);
    QAction* open_project = nullptr;
    for (QAction* action : window.menuBar()->findChildren<QAction*>())
        if (action->text() == u"打开 Tavoline 项目…"_s) open_project = action;
    ASSERT_TRUE(open_project);
    ComfortTab& page = *window.comfort;
    for (const QString& project : {first, second}) {
        prompts.files = {project};
        open_project->trigger();
        ASSERT_EQ(window.tabs->currentWidget(), &page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
    }
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(u"分析结果复算一致"_s))
        << window.statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(page.analysis().result());
    EXPECT_EQ(page.analysis().result()->count, window.epw->n_rows);
    EXPECT_TRUE(page.analysis().result_is_current(page.basis()));
    const ComfortNotes notes = page.analysis().notes();
    EXPECT_EQ(find_named<QLabel>(page, "range_label")->text(), u"焓湿图当前范围：全年"_s);
    EXPECT_TRUE(notes.range_detail.startsWith(u"有效 8,760 小时"_s)) << notes.range_detail.toStdString();
    EXPECT_EQ(title(page), u"UTCI室外辐射情景 · 已应用"_s);
    EXPECT_EQ(note(page), u"参数已应用；UTCI与连续风险时段使用此设置。"_s);
    // What a fresh start on the same project shows, and no text of the run that was dropped.
    const QStringList contradictions{u"计算期间数据或筛选范围发生变化，本次旧结果已丢弃；请重新分析。"_s,
                                     u"输入已变化，本次旧结果未应用。"_s};
    for (const QLabel* label : page.findChildren<QLabel*>())
        EXPECT_FALSE(contradictions.contains(label->text())) << label->text().toStdString();
    EXPECT_EQ(find_named<QLabel>(page, "card_valid")->text(),
              comfort_views::hours_percent(page.analysis().result()->outdoor.summary.valid_sun_hours, 8760));
}

}  // namespace
}  // namespace tavoline
