// What the comfort page's UTCI note and its failure box say, in the real window on a whole real
// year: the note tells of the state as it is once a run has ended, also with a draft of UTCI
// values in the form and through a project that carries one; the failure box gives its three
// texts apart.

#include "main/main_window.h"

#include "tabs/comfort/comfort_tab.h"
#include "ui/widgets.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/page_probes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

// Upper bound for each wait in milliseconds, ten minutes; a wait returns as soon as its condition
// holds, so a quick run costs no more than it takes.
constexpr int RUN_WAIT_MS = 600'000;
// The notes are compared whole. This one and the next differ in how the draft arose, by an edit or
// from a project, and agree that the result still uses the applied settings.
const QString EDITED_DRAFT = u"参数已修改；当前图表仍使用上一次已应用设置。"_s;
const QString RESTORED_DRAFT = u"已恢复尚未应用的参数草稿；当前结果仍使用上一次已应用设置。"_s;
const QString PENDING_TITLE = u"UTCI室外辐射情景 · 待应用"_s;

class ComfortNotesTest : public test::IsolatedSettings {
protected:
    // Returns void because the fatal assertion inside needs it.
    void open(MainWindow& window) {
        test::script(window);
        window.resize(1366, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The page is made current before the tests load their data, since the analysis they wait
        // for runs for the page on show.
        window.tabs->setCurrentWidget(window.comfort);
    }
    static QString note(const ComfortTab& page) { return find_named<QLabel>(page, "utci_apply_note")->text(); }
    static QString title(const ComfortTab& page) { return find_named<CollapsibleSection>(page, "section_utci")->title(); }
    // Idle says only that no work is running, not that it succeeded, so the tests also check
    // has_result() where that matters.
    static bool idle(const ComfortTab& page) { return !page.has_running_work(); }
    QTemporaryDir dir;
};

TEST_F(ComfortNotesTest, AForcedRunWithADraftEndsTellingOfTheDraft) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    open(window);
    window.load_file(chicago);
    ComfortTab& page = *window.comfort;
    // The first run has to end before the edit, so that there is an applied result for the draft
    // to differ from.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));

    find_named<QCheckBox>(page, "wind_boundary_estimate")->click();
    ASSERT_EQ(note(page), EDITED_DRAFT);
    find_named<QPushButton>(page, "btn_sync")->click();
    // Without this check a click that started nothing would pass the idle wait below at once, and
    // the old note would look like the new one.
    ASSERT_TRUE(page.has_running_work());
    EXPECT_EQ(note(page), u"正在后台计算，完成后将自动更新图表与连续风险时段。"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page); }, RUN_WAIT_MS));
    EXPECT_TRUE(page.has_result());
    // The running text has replaced the draft's note by now, so this holds only if the end of the
    // run puts it back.
    EXPECT_EQ(note(page), EDITED_DRAFT);
    EXPECT_EQ(title(page), PENDING_TITLE);
}

TEST_F(ComfortNotesTest, AProjectWithADraftKeepsItsRestoreNoteThroughSaveOpenAndRecalculation) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString project = dir.filePath(u"draft.tvl"_s);
    {
        // This window is destroyed at the end of the block, so the draft seen in the second window
        // can come only from the project.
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
    EXPECT_TRUE(page.has_result());
    // The title is the same for an edited and a restored draft; the note alone tells them apart.
    EXPECT_EQ(note(page), RESTORED_DRAFT);
    EXPECT_EQ(title(page), PENDING_TITLE);
    // A save of the reopened project neither.
    ASSERT_TRUE(window.session().save_to(project));
    EXPECT_EQ(note(page), RESTORED_DRAFT);
    // Nor a forced run.
    find_named<QPushButton>(page, "btn_sync")->click();
    // The forced run recalculates without applying the draft, so the draft is still pending
    // afterwards.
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
    // Installed once the real analysis is over, so the one box counted below belongs to the
    // failure.
    test::FakePrompts& boxes = *test::install_prompts(page);

    // The failure is handed to the page directly. Its two lines, message and place, must both
    // reach the detail and stay out of the text and the advice.
    ComfortTabProbe::fail_analysis(page, u"ValueError: 逐时输入数组长度不一致\n  at outdoor_inputs"_s);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const test::Box& box = boxes.last();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, u"人体热环境分析失败"_s);
    EXPECT_EQ(box.text, u"后台分析未完成，原有结果仍保留。"_s);
    EXPECT_EQ(box.informative, u"请检查输入参数，或导出诊断信息后重试。"_s);
    EXPECT_EQ(box.detail, u"ValueError: 逐时输入数组长度不一致\n  at outdoor_inputs"_s);
    EXPECT_EQ(note(page), u"分析失败；原有结果未被覆盖。"_s);
    EXPECT_EQ(title(page), u"UTCI室外辐射情景 · 分析失败"_s);
}

}  // namespace
}  // namespace tavoline
