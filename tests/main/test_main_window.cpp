/*
 * Drives a whole main window and checks what a user would meet: title, menus, status bar, page
 * contents, message boxes and painted colours. Most tests build a window, feed it a weather file
 * written into the fixture's temporary folder, act on it and then look widgets up by object name.
 * Where a notice or question is expected, the recorder for message boxes is created before the
 * call that raises it, and its list is checked by count and order. The style sheet and the
 * language belong to the process and not to a window, so tests that change them put them back at
 * their end. Start-up decisions, window size and time stamps are plain functions, tested without a
 * window.
 */
#include "main/main_window.h"

#include "core/settings_store.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/overview/overview_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/tab_page.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/i18n.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/test_data.h"
#include "ui/message_boxes.h"

#include "ui/qt_printers.h"
#include "support/find_named.h"
#include "support/widget_pixels.h"
#include "tabs/quality_page_parts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <sys/stat.h>

namespace tavoline {
namespace {

using test::find_named;

// The windows are locals of the test bodies, so they are destroyed before the fixture and its
// folder are.
class MainWindowTest : public test::IsolatedSettings {
protected:
    // Returns the full path of the file it writes. Calling it again with the same name writes to
    // the same path, which one test uses to get the expected path back.
    QString synthetic_file(const QString& name = QStringLiteral("test.epw")) {
        return test::EpwBuilder::common_year().write(dir, name);
    }
    // Where a year adds nothing; the window then shows the part year's coverage box.
    QString synthetic_week() { return test::EpwBuilder::days(QDate(2001, 7, 1), 7).write(dir, QStringLiteral("week.epw")); }
    // Removed with its contents when the fixture is destroyed, so a path from it is good for one
    // test.
    QTemporaryDir dir;
};

// Matches the title exactly, in the language the window was built in. It gives null when no title
// matches, and describe() dereferences its argument, so callers must pass a title that exists.
QMenu* menu_named(QMainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) return action->menu();
    }
    return nullptr;
}

// One line per entry: "-" for a separator, the submenu's title followed by ">", else the
// text, with the shortcut after a tab when there is one.
QStringList describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        // Separators are asked for first because they are actions too and would otherwise be
        // listed by their text.
        if (action->isSeparator()) {
            lines << QStringLiteral("-");
        } else if (action->menu()) {
            lines << action->text() + QStringLiteral(" >");
        } else if (!action->shortcut().isEmpty()) {
            // Portable text spells the keys alike on all platforms, so the expected lists can hold
            // a literal such as Ctrl+O.
            lines << action->text() + u'\t' + action->shortcut().toString(QKeySequence::PortableText);
        } else {
            lines << action->text();
        }
    }
    return lines;
}

// Returns the first entry with exactly this text, or null. Submenus are entries as well, so the
// caller can go on to menu() from the result.
QAction* action_named(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// Covers the state before a file is opened: page order, back references, the hint in the status
// bar and the starting values of the window's public fields.
TEST_F(MainWindowTest, StartsWithTitleSizeAndTheTenPagesInOrder) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — 气象数据包分析与编辑"));
    // The offscreen screen is smaller than the preferred size: the window fits it.
    const QRect available = window.screen()->availableGeometry();
    // The expected size comes from the same function the window is meant to use; its numbers are
    // pinned separately in the FirstWindowSize test.
    EXPECT_EQ(window.size(), main_window::first_window_size(available.size()));
    EXPECT_TRUE(available.contains(window.geometry()));
    EXPECT_TRUE(window.minimumSize().width() <= window.width() && window.minimumSize().height() <= window.height());
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_EQ(window.centralWidget(), window.tabs);

    const QStringList titles{QStringLiteral("概览 / 气候分区"), QStringLiteral("风玫瑰"),   QStringLiteral("焓湿图"),
                             QStringLiteral("人体热环境"),      QStringLiteral("空气处理"), QStringLiteral("时序统计"),
                             QStringLiteral("数据编辑"),        QStringLiteral("数据质量"), QStringLiteral("设计参数"),
                             QStringLiteral("导出")};
    // Runs parallel to the titles: entry i of both lists describes tab i, so a new or moved page
    // has to change in both.
    const char* classes[] = {"tavoline::OverviewTab",   "tavoline::WindroseTab", "tavoline::PsychroTab",
                             "tavoline::ComfortTab",    "tavoline::AirHandlingTab", "tavoline::TimeseriesTab",
                             "tavoline::EditorTab",     "tavoline::QualityTab",  "tavoline::DesignTab",
                             "tavoline::ExportTab"};
    // Fatal on purpose, since the loop below indexes the tabs, the pages and both lists up to this
    // count.
    ASSERT_EQ(window.tabs->count(), 10);
    const auto pages = window.pages();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(window.tabs->tabText(i), titles[i]);
        // pages() must follow the tab order, because other tests walk it and take the position for
        // the tab.
        EXPECT_EQ(window.tabs->widget(i), pages[std::size_t(i)]);
        // The meta-object reports the qualified name of the class that was really built, so a page
        // left as its base class would show here.
        EXPECT_STREQ(pages[std::size_t(i)]->metaObject()->className(), classes[i]);
        // The cast picks the PageHost part of the window, the type the page's reference has, so
        // like addresses are compared.
        EXPECT_EQ(&pages[std::size_t(i)]->main, static_cast<PageHost*>(&window));
    }
    EXPECT_EQ(test::find_named<QLabel>(window, "load_status")->text(), QStringLiteral("请打开一个 .epw 气象文件（菜单 / 拖拽）"));
    EXPECT_EQ(window.theme_mode, PageHost::Theme::dark);
    EXPECT_EQ(window.project_path_policy, QStringLiteral("full"));
    EXPECT_EQ(window.data_revision, 0);
    EXPECT_FALSE(window.epw);
}

// Every widget moved to another parent while widgets are inside it, from the moment it is
// installed: Qt pushes the style sheet through such a part again, and polishes it whole where
// a scroll area or tab widget shows it, which once took most of each page's build.
class MovedBuiltParts : public QObject {
public:
    // A part this small costs little; the control columns and tab pages were hundreds.
    static constexpr qsizetype SMALLEST = 12;
    QStringList moved;

protected:
    // Installed on the application, the filter sees the events of every object in this thread, so
    // the widget type has to be checked before the cast. The parent has already changed when
    // ParentChange arrives; window() therefore tells where the part went.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A calendar given to its date box goes to the box's popup, a window of its own that
        // the main window never polishes; Qt offers no way to build it there.
        if (event->type() == QEvent::ParentChange && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->windowType() != Qt::Popup) {
            // Counts descendants at all depths. A part with 11 widgets inside is let through, one
            // with 12 is recorded.
            const qsizetype inside = watched->findChildren<QWidget*>().size();
            if (inside >= SMALLEST) {
                moved << QStringLiteral("%1 \"%2\" with %3 widgets under %4")
                             .arg(QLatin1String(watched->metaObject()->className()), watched->objectName())
                             .arg(inside)
                             .arg(QLatin1String(watched->parent() ? watched->parent()->metaObject()->className() : "none"));
            }
        }
        // False lets the event go on to its receiver; the filter watches and must not alter how
        // the window is built.
        return false;
    }
};

TEST_F(MainWindowTest, TheWindowIsBuiltWithoutMovingAPartItHasBuilt) {
    MovedBuiltParts moves;
    qApp->installEventFilter(&moves);
    {
        // The inner block limits the watch to the constructor: the filter is taken off at once, so
        // later moves and the window's destruction are not recorded.
        MainWindow window;
        qApp->removeEventFilter(&moves);
    }
    // On failure the message lists each moved part with its new parent, which is where to look for
    // the build order to change.
    EXPECT_TRUE(moves.moved.isEmpty()) << moves.moved.join(u'\n').toStdString();
}

// Builds the line describe() gives for this entry. Without a platform shortcut there must be no
// tab either, because describe() adds the tab only together with keys.
QString save_as_line() {
    const QString keys = QKeySequence(QKeySequence::SaveAs).toString(QKeySequence::PortableText);
    return keys.isEmpty() ? QStringLiteral("项目另存为…") : QStringLiteral("项目另存为…\t") + keys;
}

// The cases show 16 px taken off the width and 40 px off the height for the frame. With 1280 x 800
// available, neither preferred side fits, giving 1280 - 16 = 1264 and 800 - 40 = 760. With 1366 x
// 728 the width has room for 1280 and just the height shrinks, to 688.
TEST(FirstWindowSize, ThePreferredSizeWhereTheScreenHoldsItWithItsFrame) {
    const struct {
        QSize available, expected;
    } cases[] = {
        {{1920, 1040}, {1280, 820}},
        {{1366, 728}, {1280, 688}},  // 1366 x 768 with a 40 px panel
        {{1280, 800}, {1264, 760}},
        {{100, 100}, {320, 240}},  // never smaller than a usable window
    };
    for (const auto& c : cases) EXPECT_EQ(main_window::first_window_size(c.available), c.expected) << c.available.width();
}

// Sends the keys to whatever holds the focus, as the keyboard would, because a focused widget can
// swallow them before the window sees them.
TEST_F(MainWindowTest, CtrlTabCyclesAllTenPagesFromAnyFocus) {
    MainWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto press = [&](Qt::KeyboardModifiers modifiers, Qt::Key key) {
        // Looked up anew for each key, since changing the page moves the focus. The window itself
        // is the receiver when nothing has it.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget*>(&window), key, modifiers);
    };
    // A combo box takes a plain Ctrl+Tab as typed text: start in the one that stopped it.
    window.tabs->setCurrentIndex(8);
    QWidget* combo = find_named<QComboBox>(*window.design, "base_sel");
    combo->setFocus();
    // Focus arrives through the event loop; without the wait the first key could go to another
    // widget and miss the case this test is for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }, 60000));
    std::vector<int> visited;
    for (int i = 0; i < 10; ++i) {
        press(Qt::ControlModifier, Qt::Key_Tab);
        visited.push_back(window.tabs->currentIndex());
    }
    // Starting at tab 8, ten steps go to 9, wrap to 0 and end at 8 again, so each page is reached
    // once.
    EXPECT_EQ(visited, (std::vector<int>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Qt reports Tab with Shift held as Backtab, so this is the key a user's Ctrl+Shift+Tab
    // delivers. From 8 it leads back to 7, and from 0 it wraps to 9.
    press(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab);
    EXPECT_EQ(window.tabs->currentIndex(), 7);
    window.tabs->setCurrentIndex(0);
    press(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab);
    EXPECT_EQ(window.tabs->currentIndex(), 9);
}

// Compares whole menus as lists of lines, so an added, lost, renamed or reordered entry fails, as
// does a changed shortcut.
TEST_F(MainWindowTest, MenusActionsAndShortcuts) {
    MainWindow window;
    QStringList bar;
    for (QAction* action : window.menuBar()->actions()) bar << action->text();
    EXPECT_EQ(bar, (QStringList{QStringLiteral("文件"), QStringLiteral("设置"), QStringLiteral("帮助")}));

    // Checked first because the expected list below writes this shortcut as a literal.
    const QString open = QKeySequence(QKeySequence::Open).toString(QKeySequence::PortableText);
    EXPECT_EQ(open, QStringLiteral("Ctrl+O"));
    QMenu* file = menu_named(window, QStringLiteral("文件"));
    EXPECT_EQ(describe(file),
              (QStringList{QStringLiteral("打开 EPW…\tCtrl+O"), QStringLiteral("打开 Tavoline 项目…\tCtrl+Alt+O"),
                           QStringLiteral("-"), QStringLiteral("保存项目\tCtrl+S"), save_as_line(),
                           QStringLiteral("最近项目 >"), QStringLiteral("-"), QStringLiteral("重新加载"),
                           QStringLiteral("最近 EPW >"), QStringLiteral("-"), QStringLiteral("退出")}));
    // The platform decides the Save As sequence (none on some platforms).
    EXPECT_EQ(test::find_named<QAction>(window, "save_project_as_act")->shortcut(), QKeySequence(QKeySequence::SaveAs));
    QMenu* settings = menu_named(window, QStringLiteral("设置"));
    EXPECT_EQ(describe(settings),
              (QStringList{QStringLiteral("切换 深/浅 主题"), QStringLiteral("语言 / Language >"), QStringLiteral("-"),
                           QStringLiteral("项目文件中隐藏源EPW完整路径")}));
    // describe() does not go into submenus, so the language entries are reached through their own
    // action.
    EXPECT_EQ(describe(action_named(settings, QStringLiteral("语言 / Language"))->menu()),
              (QStringList{QStringLiteral("中文"), QStringLiteral("English")}));
    EXPECT_EQ(describe(menu_named(window, QStringLiteral("帮助"))), QStringList{QStringLiteral("关于 Tavoline 栖岚")});

    EXPECT_TRUE(test::find_named<QAction>(window, "path_privacy_act")->isCheckable());
    EXPECT_FALSE(test::find_named<QAction>(window, "path_privacy_act")->isChecked());
    EXPECT_EQ(test::find_named<QAction>(window, "save_project_act")->text(), QStringLiteral("保存项目"));
    EXPECT_EQ(test::find_named<QAction>(window, "save_project_as_act")->text(), QStringLiteral("项目另存为…"));
    // With nothing opened yet, both recent menus hold one disabled placeholder, so they never open
    // as an empty box.
    for (QMenu* recent : {test::find_named<QMenu>(window, "recent_project_menu"), test::find_named<QMenu>(window, "recent_menu")}) {
        ASSERT_EQ(recent->actions().size(), 1);
        EXPECT_EQ(recent->actions().front()->text(), QStringLiteral("(无)"));
        EXPECT_FALSE(recent->actions().front()->isEnabled());
    }
}

// No item is greyed out: the operations themselves explain what they need.
TEST_F(MainWindowTest, EveryMenuActionIsEnabledWithAndWithoutData) {
    MainWindow window;
    // Returns the text of the first disabled entry, which then appears in the failure message, or
    // an empty string when there is none. It looks at the direct entries of each top menu; the
    // disabled placeholders inside the recent submenus are not visited.
    const auto all_enabled = [&] {
        for (QAction* top : window.menuBar()->actions()) {
            for (QAction* action : top->menu()->actions()) {
                if (!action->isSeparator() && !action->isEnabled()) return action->text();
            }
        }
        return QString();
    };
    EXPECT_EQ(all_enabled(), QString());
    window.load_file(synthetic_file());
    ASSERT_TRUE(window.epw);
    // Repeated after a load because the refresh that follows one could change the state of the
    // actions.
    EXPECT_EQ(all_enabled(), QString());
}

// Follows one load through the model, the title, the status bar and three pages, to show that the
// pages were refreshed and not just the file read.
TEST_F(MainWindowTest, LoadingAFileFillsTheWindowAndRefreshesThePages) {
    MainWindow window;
    const QString path = synthetic_file(QStringLiteral("Beijing.epw"));
    const QString previous_dir = QDir::currentPath();
    // The working directory belongs to the whole process. It is changed so that the bare file name
    // resolves, and put back right after the load.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    window.load_file(QStringLiteral("Beijing.epw"));  // relative: recorded absolute
    ASSERT_TRUE(QDir::setCurrent(previous_dir));

    ASSERT_TRUE(window.epw);
    // 365 days of 24 hours make 8,760 rows, the number the status line and the editor page show
    // again below.
    EXPECT_EQ(window.epw->n_rows, 8760);
    EXPECT_EQ(window.origin().file_path, QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(window.origin().project_path.isEmpty());
    // Opening a file is not an edit: the log is empty, nothing needs saving, and the session's
    // restoring state has ended by the time the call returns.
    EXPECT_TRUE(window.change_log.empty());
    EXPECT_FALSE(window.project_dirty);
    EXPECT_FALSE(window.session().restoring());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — Beijing.epw"));
    EXPECT_EQ(test::find_named<QLabel>(window, "load_status")->text(),
              QStringLiteral("已加载：Beijing.epw  |  普通全年（365天 / 8,760小时）  |  站点：Synthetic City"));
    // A menu item's hover sends an empty status tip: the temporary message goes, the file stays.
    window.statusBar()->showMessage(QStringLiteral("临时"));
    QStatusTipEvent hover{QString()};
    QApplication::sendEvent(&window, &hover);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(test::find_named<QLabel>(window, "load_status")->text().startsWith(QStringLiteral("已加载：Beijing.epw")));
    // The window is never shown in this test, so isVisible() would be false for all its widgets.
    // isVisibleTo() asks whether the label would show if the status bar did.
    EXPECT_TRUE(test::find_named<QLabel>(window, "load_status")->isVisibleTo(window.statusBar()));
    EXPECT_TRUE(find_named<WelcomeWidget>(*window.overview, "welcome")->isHidden());
    EXPECT_EQ(find_named<QRadioButton>(*window.editor, "rb_all")->text(), QStringLiteral("全部（8,760 行）"));
    EXPECT_EQ(find_named<QLabel>(*window.windrose, "lbl_site")->text(), QStringLiteral("气象站点: Synthetic City  |  WMO 999001"));
}

// A failed load must leave the old data, path, log, dirty mark and title in place, so each of them
// is given a value worth losing first.
TEST_F(MainWindowTest, AFileThatCannotBeReadLeavesEverythingAsItWas) {
    MainWindow window;
    window.load_file(synthetic_file());
    const auto before = window.epw;
    const QString title = window.windowTitle();
    // Makes the project dirty and the log non-empty; otherwise a load that wrongly reset them
    // would go unnoticed.
    window.record_change(QStringLiteral("批量变换"));

    QFile bad(dir.filePath(QStringLiteral("bad.epw")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an epw\n");
    bad.close();
    // Created before the load, so that it is there to take the critical box the bad file raises.
    test::MessageBoxes boxes;
    window.load_file(bad.fileName());
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last().icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.last().title, QStringLiteral("打开失败"));
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("无法解析文件：\n")));
    // The rest of the text is the reader's own reason. Its wording is left open here, but it must
    // not be empty.
    EXPECT_GT(boxes.last().text.size(), QStringLiteral("无法解析文件：\n").size());
    EXPECT_EQ(window.epw, before);
    EXPECT_EQ(window.origin().file_path, QFileInfo(synthetic_file()).absoluteFilePath());
    EXPECT_EQ(window.change_log.size(), 1u);
    EXPECT_TRUE(window.project_dirty);
    // The title was taken before the change was recorded, so the star is the one expected
    // difference.
    EXPECT_EQ(window.windowTitle(), title + QStringLiteral(" *"));
}

// Covers the reader and the window together on a measured file, where the other loads mostly use
// generated ones.
TEST_F(MainWindowTest, OpensTheRealChicagoFile) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    window.load_file(chicago);
    ASSERT_TRUE(window.epw);
    EXPECT_EQ(window.epw->n_rows, 8760);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — chicago.epw"));
    EXPECT_TRUE(test::find_named<QLabel>(window, "load_status")->text().startsWith(QStringLiteral("已加载：chicago.epw  |  ")));
}

// A real year with five records of impossible dates opens: the reader accepts them and the
// coverage notice counts them; the pages whose statistics need a time stamp for every record
// cannot refresh, which is a notice about an open file, not a failure to open it.
TEST_F(MainWindowTest, ARealYearWithInvalidDatesOpensAndSaysWhatCouldNotRefresh) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    QFile source(chicago);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Splitting at the newline and joining the same way keeps everything else in the file as it
    // was, including any carriage returns at the line ends.
    QList<QByteArray> lines = source.readAll().split('\n');
    for (int record = 0; record < 5; ++record) {
        // An EPW file has eight header lines, so index 8 is the first record. The loop changes
        // records 1 to 5.
        QList<QByteArray> cells = lines[8 + record].split(',');
        // The cells begin with year, month and day. Day 32 exists in no month, so the record is
        // invalid whatever its month is.
        cells[2] = "32";  // day of month
        lines[8 + record] = cells.join(',');
    }
    const QString damaged = dir.filePath(QStringLiteral("chicago_days.epw"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join('\n'));
    // Closing flushes the file, so the window reads all of it.
    out.close();

    MainWindow window;
    test::MessageBoxes boxes;
    window.load_file(damaged);
    ASSERT_TRUE(window.epw);
    EXPECT_EQ(window.epw->n_rows, 8760);
    // Both notices are expected in this order, the page that could not refresh before the coverage
    // of the year. The count also shows that several failing pages do not raise a box each.
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen()[0].title, QStringLiteral("页面刷新提示"));
    // It names the page, the first record as the file holds it, how many there are, and the way on.
    EXPECT_EQ(boxes.seen()[0].text,
              QStringLiteral("“概览 / 气候分区”页无法刷新\nEPW记录1的时间“1986年1月32日1时0分”无效，无法建立时间索引（共 5 条无效记录）。\n"
                             "可在“数据质量”页查看无效记录，在“数据编辑”页修正其年月日时分。"));
    EXPECT_EQ(boxes.seen()[1].title, QStringLiteral("EPW 年度覆盖提示"));
    EXPECT_TRUE(boxes.seen()[1].text.contains(QStringLiteral("存在 5 条年月日时分越界记录"))) << boxes.seen()[1].text.toStdString();
}

// Walks through the cases where marking has no effect, then those where it has, and watches the
// title, which carries the star and the name of whichever file the project now belongs to.
TEST_F(MainWindowTest, DirtyMarkingAndTheTitle) {
    MainWindow window;
    window.mark_project_dirty();  // no data: nothing to keep
    EXPECT_FALSE(window.project_dirty);
    window.load_file(synthetic_file());
    {
        // Marking is ignored while this guard lives. The inner block ends its life, so the same
        // call takes effect right after.
        const ProjectSession::Restoring restoring(window.session());
        window.mark_project_dirty();
        EXPECT_FALSE(window.project_dirty);
    }
    window.mark_project_dirty();
    EXPECT_TRUE(window.project_dirty);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — test.epw *"));
    // Saving clears the mark and moves the title from the weather file's name to the project's.
    ASSERT_TRUE(window.session().save_to(dir.filePath(QStringLiteral("Beijing.tvl"))));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — Beijing.tvl"));
    window.mark_project_dirty();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — Beijing.tvl *"));
}

// The log is bounded, so a long session drops its oldest entries. The quality page must show the
// same entries as the log.
TEST_F(MainWindowTest, ChangeLogKeepsTheNewest500AndFeedsTheQualityPage) {
    MainWindow window;
    window.record_change(QStringLiteral("无数据"));
    EXPECT_EQ(window.change_log.size(), 1u);
    EXPECT_FALSE(window.project_dirty);  // no data: kept, but nothing to save

    window.load_file(synthetic_file());
    // Writes entries 0 to 500, one more than the log holds. Entry 0 is dropped, so the front is 1
    // and the back is 500.
    for (int i = 0; i < 501; ++i) {
        window.record_change(QStringLiteral("编辑"), QStringLiteral("drybulb"), i, QStringLiteral("1.0"),
                             QStringLiteral("2.0"), QString::number(i));
    }
    ASSERT_EQ(window.change_log.size(), 500u);
    EXPECT_EQ(window.change_log.front().affected, 1);
    EXPECT_EQ(window.change_log.back().note, QStringLiteral("500"));
    EXPECT_TRUE(window.project_dirty);
    EXPECT_EQ(find_named<QTableWidget>(*window.quality, "change_table")->rowCount(), 500);
    // The table shows the newest entry in its first row, the reverse of the log, where the newest
    // is at the back.
    EXPECT_EQ(find_named<QTableWidget>(*window.quality, "change_table")->item(0, 6)->text(), QStringLiteral("500"));
    EXPECT_EQ(find_named<QLabel>(*window.quality, "card_changes")->text(), QStringLiteral("500"));
    // Requires a numeric offset after the seconds, so a time without a zone, with a Z or with
    // fractions of a second does not match.
    const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"));
    EXPECT_TRUE(iso.match(window.change_log.back().time).hasMatch()) << window.change_log.back().time.toStdString();
}

// An edit names the columns it touched, and the pages that depend on them are refreshed. Text
// planted in the pages shows which ones were.
TEST_F(MainWindowTest, CommittedEditsRefreshTheImpactedPagesOnly) {
    MainWindow window;
    test::script(window);
    // Without data there is nothing to commit: the result is empty and the revision does not move.
    EXPECT_FALSE(window.commit_epw_edit(QStringList{QStringLiteral("drybulb")}).has_value());
    EXPECT_EQ(window.data_revision, 0);

    window.load_file(synthetic_week());
    // A refresh overwrites this text, so finding it again proves that the page was left alone.
    const QString marker = QStringLiteral("(stale)");
    find_named<QLabel>(*window.windrose, "lbl_site")->setText(marker);
    find_named<QRadioButton>(*window.editor, "rb_all")->setText(marker);
    // The row numbers are deliberately out of order; callers need not sort them.
    const auto change = window.commit_epw_edit(QStringList{QStringLiteral("drybulb")}, std::vector<std::int64_t>{4, 1, 2, 3, 0},
                                               QString());
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(window.data_revision, 1);
    // The returned change carries the number the window has after the commit, so both must be 1
    // here.
    EXPECT_EQ(change->revision(), 1);
    EXPECT_TRUE(window.project_dirty);
    EXPECT_EQ(find_named<QLabel>(*window.windrose, "lbl_site")->text(), marker);  // a dry-bulb edit leaves the wind rose
    // Seven days of 24 hours make 168 rows. The editor page was refreshed, since the marker is
    // gone.
    EXPECT_EQ(find_named<QRadioButton>(*window.editor, "rb_all")->text(), QStringLiteral("全部（168 行）"));
    EXPECT_EQ(window.statusBar()->currentMessage(), change->summary());

    // The same call with the wind direction column does reach the wind rose, so its unchanged
    // label above was a choice and not a lost refresh.
    window.commit_epw_edit(QStringList{QStringLiteral("wind_dir")});
    EXPECT_EQ(window.data_revision, 2);
    EXPECT_EQ(find_named<QLabel>(*window.windrose, "lbl_site")->text(), QStringLiteral("气象站点: Synthetic City  |  WMO 999001"));

    // A new file does not reset the counter.
    window.load_file(synthetic_week());
    EXPECT_EQ(window.data_revision, 2);
}

TEST_F(MainWindowTest, ThemeToggleRestylesTheWindowAndEveryPageOnceShown) {
    // The application style is set before the window is built, so that it agrees with the dark
    // mode the window starts in.
    theme::apply_theme(*qApp, QStringLiteral("dark"));
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.tabs->setCurrentWidget(window.quality);
    // A quality card's background, sampled above its text.
    QWidget* total = &test::quality_card(*window.quality, QStringLiteral("total"));
    // Renders anew at each call, so the same lambda can be asked after each switch. The point is 3
    // px below the top edge, in the middle of the width, clear of the card's text.
    const auto card = [total] { return test::rendered_color(*total, {total->width() / 2, 3}); };
    window.toggle_theme();
    EXPECT_EQ(window.theme_mode, PageHost::Theme::light);
    EXPECT_EQ(theme::mode_of(*window.tabs), QStringLiteral("light"));
    EXPECT_TRUE(test::same_color(card(), QColor(0xff, 0xff, 0xff))) << card().name().toStdString();
    window.toggle_theme();
    // The second switch must bring back the exact dark colour, not just something other than
    // white.
    EXPECT_EQ(window.theme_mode, PageHost::Theme::dark);
    EXPECT_EQ(theme::mode_of(*window.tabs), QStringLiteral("dark"));
    EXPECT_TRUE(test::same_color(card(), QColor(0x24, 0x2a, 0x39))) << card().name().toStdString();

    // A page out of sight follows the switch once it is shown, as it would in sight.
    window.toggle_theme();
    // The page comes to the front for the first time after the third switch, so its white card
    // shows that it did not keep the dark style.
    window.tabs->setCurrentWidget(window.comfort);
    auto* comfort_card = find_named<QLabel>(*window.comfort, "card_pmv")->parentWidget();
    const QColor shown = test::rendered_color(*comfort_card, {comfort_card->width() / 2, 3});
    EXPECT_TRUE(test::same_color(shown, QColor(0xff, 0xff, 0xff))) << shown.name().toStdString();

    // Windows opened after the switch follow it, with a parent or without.
    QDialog child(&window);
    QDialog alone;
    for (QDialog* dialog : {&child, &alone}) {
        dialog->resize(120, 80);
        const QColor background = test::rendered_color(*dialog, {60, 40});
        EXPECT_TRUE(test::same_color(background, QColor(0xf5, 0xf7, 0xfb))) << background.name().toStdString();
    }
    // The style sheet would otherwise stay on the application for the tests that follow in this
    // process.
    qApp->setStyleSheet({});
}

// Each page of a window switched while it was out of sight looks, once shown, as that of a
// window switched before anything was shown: the pages a switch leaves for later are restyled
// as the ones in sight are.
TEST_F(MainWindowTest, PagesSwitchedOutOfSightLookAsIfSwitchedInSight) {
    // Grabs the whole window once per page, in page order, so two runs can be compared by index.
    // Running the event loop first lets the restyling of the new page finish before its picture is
    // taken.
    const auto pictures = [](MainWindow& window) {
        std::vector<QImage> shown;
        for (TabPage* page : window.pages()) {
            window.tabs->setCurrentWidget(page);
            QApplication::processEvents();
            shown.push_back(window.grab().toImage());
        }
        return shown;
    };
    // Both windows get the same size, since pictures of different sizes can never be equal.
    const auto shown_window = [](MainWindow& window) {
        window.resize(1366, 768);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    };
    // One switch ends in the light theme. Two end in the dark one again, where a page that caught
    // up with just one of them would show the wrong colours.
    for (const int switches : {1, 2}) {
        theme::apply_theme(*qApp, QStringLiteral("dark"));
        std::vector<QImage> expected;
        {
            MainWindow fresh;
            // Two switches cancel out, so for that case the window to compare with needs none at
            // all.
            if (switches == 1) fresh.toggle_theme();
            ASSERT_TRUE(shown_window(fresh));
            expected = pictures(fresh);
        }
        // Repeated because the first window may have left the application in the light theme, and
        // the second must start dark too.
        theme::apply_theme(*qApp, QStringLiteral("dark"));
        MainWindow switched;
        ASSERT_TRUE(shown_window(switched));
        // Shows all pages once so that they are already styled dark before the switch; the
        // pictures are not needed. Without this round the pages would be styled for the first time
        // afterwards, a much easier case.
        pictures(switched);
        // Puts the first page in sight, so the remaining ones are out of sight when the theme
        // changes.
        switched.tabs->setCurrentIndex(0);
        for (int k = 0; k < switches; ++k) switched.toggle_theme();
        const std::vector<QImage> seen = pictures(switched);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // An exact comparison of pixels. The message names the number of switches and the
            // page, as the pictures themselves are not kept.
            EXPECT_TRUE(seen[i] == expected[i]) << switches << " switches, page " << i;
        }
    }
    qApp->setStyleSheet({});
}

// The notice must already be in the language just chosen, so it is checked in both directions.
TEST_F(MainWindowTest, LanguageSwitchInformsInTheChosenLanguage) {
    MainWindow window;
    test::MessageBoxes boxes;
    window.set_language(QStringLiteral("en"));
    EXPECT_EQ(i18n::get_language(), QStringLiteral("en"));
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last().title, QStringLiteral("Info"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Language switched to English. Re-launch for full effect."));
    // Also restores Chinese, which the literals of the other tests expect; the language is shared
    // by the whole process.
    window.set_language(QStringLiteral("zh"));
    EXPECT_EQ(i18n::get_language(), QStringLiteral("zh"));
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.last().title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("语言已切换为中文。重启后界面语言全部生效。"));
}

// The first window lives in its own block, so the second one can learn the choice only from what
// was stored, as after a restart.
TEST_F(MainWindowTest, PathPrivacyIsStoredAndSurvivesARestart) {
    {
        MainWindow window;
        // Triggering a checkable action flips it, so this turns the option on and the later call
        // on the second window turns it off.
        test::find_named<QAction>(window, "path_privacy_act")->trigger();
        EXPECT_EQ(window.project_path_policy, QStringLiteral("filename"));
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("后续项目保存将隐藏源EPW完整路径"));
    }
    // Reads the settings file through a separate object, so the value is seen as stored and not as
    // the window remembers it.
    EXPECT_EQ(QSettings(settings_file, QSettings::IniFormat)
                  .value(QLatin1String(settings_store::KEY_SOURCE_PATH_POLICY))
                  .toString(),
              QStringLiteral("filename"));
    MainWindow next;
    EXPECT_TRUE(test::find_named<QAction>(next, "path_privacy_act")->isChecked());
    EXPECT_EQ(next.project_path_policy, QStringLiteral("filename"));
    test::find_named<QAction>(next, "path_privacy_act")->trigger();
    EXPECT_EQ(next.project_path_policy, QStringLiteral("full"));
    EXPECT_EQ(next.statusBar()->currentMessage(), QStringLiteral("后续项目保存将记录源EPW完整路径"));
}

// The box is built and returned without being run, so its text can be read with nobody there to
// close it.
TEST_F(MainWindowTest, AboutBoxNamesVersionBuildAndSystem) {
    MainWindow window;
    const auto box = window.about_box();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("关于 Tavoline 栖岚"));
    EXPECT_EQ(box->textFormat(), Qt::RichText);
    // Compares the fixed beginning. What follows depends on the machine, so of the system line
    // just its label is looked for.
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("<b>Tavoline 栖岚</b> 2026.100 (Build v2026_100_21)<br><br>"
                                                      "气象数据包分析 · 编辑 · 可视化<br><br>")));
    EXPECT_TRUE(box->text().contains(QStringLiteral("<br>OS: ")));
}

// Records what a drop would open instead of opening it.
class OpeningRecorder : public MainWindow {
public:
    // The drop handling of the base class ends up here through the virtual call, so the paths
    // below need not exist on disk.
    void load_file(const QString& path) override { opened << QStringLiteral("epw:") + path; }
    nlohmann::json load_project(const QString& path, bool, bool) override {
        opened << QStringLiteral("tvl:") + path;
        return {{"ok", true}};
    }
    // Builds the event by hand and calls the handler directly. The event keeps a pointer to the
    // data, so the data is declared first and outlives it.
    void drop(const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dropEvent(&event);  // drops reach a widget only through the platform's drag machinery
    }
    bool enter(bool with_urls) {
        QMimeData data;
        if (with_urls) {
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/d/a.txt"))});
        } else {
            data.setText(QStringLiteral("text"));
        }
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Refused beforehand, so an accepted event at the end can come only from the handler.
        event.ignore();
        dragEnterEvent(&event);
        return event.isAccepted();
    }
    QStringList opened;
};

// Picks one path from the list a drop brings, by its suffix and without regard to case, and asks
// first when there are changes to lose.
TEST_F(MainWindowTest, ADropOpensTheFirstProjectOrEpwAndNothingElse) {
    OpeningRecorder window;
    EXPECT_TRUE(window.enter(true));  // any URLs, whatever they name
    EXPECT_FALSE(window.enter(false));
    // The text file and the folder are passed over, x.EPW is opened, and y.epw is not opened after
    // it.
    window.drop({QStringLiteral("/d/a.txt"), QStringLiteral("/d/folder"), QStringLiteral("/d/x.EPW"),
                 QStringLiteral("/d/y.epw")});
    window.drop({QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.csv")});
    window.drop({QStringLiteral("/d/P.TVL"), QStringLiteral("/d/z.epw")});
    // Two entries for three drops: the one without a project or weather file left no trace, and
    // the third opened its project and not the EPW beside it.
    EXPECT_EQ(window.opened, (QStringList{QStringLiteral("epw:/d/x.EPW"), QStringLiteral("tvl:/d/P.TVL")}));

    // With unsaved changes the question decides; either way the drop ends there.
    window.project_dirty = true;
    test::MessageBoxes boxes(QMessageBox::Cancel);
    window.drop({QStringLiteral("/d/x.epw"), QStringLiteral("/d/y.epw")});
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last().title, QStringLiteral("未保存的项目"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("当前项目有未保存更改。是否先保存？"));
    // Still two entries: a refusal does not fall through to the second file of the drop.
    EXPECT_EQ(window.opened.size(), 2);
    boxes.answer_with(QMessageBox::Discard);
    // The recorder leaves the dirty flag set, so the question comes again. With Discard the first
    // file opens, and the count of three shows that the second did not.
    window.drop({QStringLiteral("/d/x.epw"), QStringLiteral("/d/y.epw")});
    EXPECT_EQ(window.opened.last(), QStringLiteral("epw:/d/x.epw"));
    EXPECT_EQ(window.opened.size(), 3);
}

// Sends the close event itself, which runs the window's handler without hiding or destroying the
// window. One window can therefore be asked four times.
TEST_F(MainWindowTest, CloseAsksWhenDirtyAndStaysOpenWhenRefused) {
    MainWindow window;
    window.show();
    QCloseEvent clean;
    QApplication::sendEvent(&window, &clean);
    EXPECT_TRUE(clean.isAccepted());

    window.project_dirty = true;
    test::MessageBoxes boxes(QMessageBox::Cancel);
    QCloseEvent cancelled;
    QApplication::sendEvent(&window, &cancelled);
    EXPECT_FALSE(cancelled.isAccepted());
    // Save cannot succeed without data, so the close is refused as well.
    boxes.answer_with(QMessageBox::Save);
    QCloseEvent saved;
    QApplication::sendEvent(&window, &saved);
    EXPECT_FALSE(saved.isAccepted());
    boxes.answer_with(QMessageBox::Discard);
    QCloseEvent discarded;
    QApplication::sendEvent(&window, &discarded);
    EXPECT_TRUE(discarded.isAccepted());
    // Cancel: the question; Save: the question and the save's own notice; Discard: the question.
    EXPECT_EQ(boxes.seen().size(), 4u);
}

// Calls the operations behind the menu entries on an empty window. Since the entries are never
// disabled, each must say why it did nothing.
TEST_F(MainWindowTest, MenuOperationsWithoutDataExplainThemselves) {
    MainWindow window;
    test::MessageBoxes boxes;
    window.session().reload_source();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last().title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("源 EPW 文件不存在。"));
    EXPECT_FALSE(window.session().save());
    EXPECT_FALSE(window.session().save_as());
    // Reload gave the first box, and the two refused saves add one each.
    ASSERT_EQ(boxes.seen().size(), 3u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("请先打开 EPW 或 .tvl 项目。"));
}

// The layers can be carried to the comfort page in two ways, by the signal of a box and by
// entering the page; both are tried apart from each other.
TEST_F(MainWindowTest, OverlayTogglesAndEnteringTheComfortPageSyncItsLayers) {
    MainWindow window;
    find_named<QCheckBox>(*window.psychro, "chk_givoni")->setChecked(true);  // connected: the comfort page follows
    EXPECT_TRUE(find_named<QCheckBox>(*window.comfort, "chk_strategy_layer")->isChecked());

    {
        // With signals blocked the box changes silently, so the comfort page cannot follow at
        // once. What it shows later must come from entering it.
        const QSignalBlocker quiet(find_named<QCheckBox>(*window.psychro, "chk_pmv"));
        find_named<QCheckBox>(*window.psychro, "chk_pmv")->setChecked(true);
    }
    window.tabs->setCurrentWidget(window.comfort);  // no data: nothing happens
    EXPECT_FALSE(find_named<QCheckBox>(*window.comfort, "chk_pmv_layer")->isChecked());

    // Leaves the comfort page first, because selecting the tab that is already current would not
    // count as entering it.
    window.tabs->setCurrentIndex(0);
    window.load_file(synthetic_file());
    window.tabs->setCurrentWidget(window.comfort);
    EXPECT_TRUE(find_named<QCheckBox>(*window.comfort, "chk_pmv_layer")->isChecked());
}

// The decision looks at the first argument after the program name, and each outcome has a case
// here.
TEST(StartAction, FirstArgumentDecides) {
    QTemporaryDir dir;
    // Creates an empty file and returns its path. Being empty does not matter, because the
    // decision rests on the name and the kind of the file and not on its contents.
    const auto touch = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    using Kind = main_window::StartAction::Kind;
    // A case without a reason keeps an empty string, which is what an action that is not refused
    // must carry.
    struct Case {
        QStringList args;
        Kind kind;
        QString reason = {};
    };
    const QString project = touch(QStringLiteral("B.TVL"));
    const QString epw = touch(QStringLiteral("a.Epw"));
    const QString text = touch(QStringLiteral("a.txt"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.epw"));
    // A named pipe with a fitting suffix: opening one to read can block until something writes to
    // it, so it has to be refused by its kind and not found out by reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // The suffixes are in mixed case on purpose. The case with two files shows that the second
    // argument is ignored, even though it is a project.
    const Case cases[] = {
        {{QStringLiteral("tavoline"), project}, Kind::LoadProject},
        {{QStringLiteral("tavoline"), epw}, Kind::LoadFile},
        {{QStringLiteral("tavoline"), text}, Kind::Refused, QStringLiteral("只能打开 .epw 气象文件或 .tvl 项目")},
        {{QStringLiteral("tavoline"), dir.filePath(QStringLiteral("missing.epw"))}, Kind::Refused, QStringLiteral("文件不存在")},
        {{QStringLiteral("tavoline"), dir.path()}, Kind::Refused, QStringLiteral("这是一个文件夹，不是文件")},
        {{QStringLiteral("tavoline"), fifo}, Kind::Refused,
         QStringLiteral("不是普通文件（例如管道或设备），无法作为气象文件或项目读取")},
        {{QStringLiteral("tavoline")}, Kind::OfferRecovery},
        {{QStringLiteral("tavoline"), epw, project}, Kind::LoadFile},
        // Bytes that are no UTF-8, as QCoreApplication decodes them: a name that reaches no file.
        {{QStringLiteral("tavoline"), QString::fromUtf8(QFile::encodeName(dir.filePath(QStringLiteral("a"))) + "\xff\xfe.epw")},
         Kind::BadName},
    };
    for (const Case& c : cases) {
        const auto action = main_window::start_action(c.args);
        EXPECT_EQ(action.kind, c.kind) << c.args.join(u' ').toStdString();
        EXPECT_EQ(action.reason, c.reason);
        // The recovery case has just the program name, so there is no argument to compare with.
        // The path is handed back for refusals too, so that a message can name it.
        if (c.kind != Kind::OfferRecovery) {
            EXPECT_EQ(action.path, c.args.at(1));
        }
    }
}

// The 870 milliseconds are cut off and not rounded, so the second stays 09 in all three results.
TEST(LocalIsoTimestamp, SecondsAndSignedOffset) {
    const QDate day(2026, 3, 1);
    const QTime time(14, 5, 9, 870);
    EXPECT_EQ(main_window::local_iso_timestamp(QDateTime(day, time, QTimeZone(8 * 3600))),
              QStringLiteral("2026-03-01T14:05:09+08:00"));
    // An offset that is negative and not a whole hour: -(18000 + 1800) seconds is -19800, written
    // as -05:30. The sign applies to hours and minutes together, so it must not turn into -06:30.
    EXPECT_EQ(main_window::local_iso_timestamp(QDateTime(day, time, QTimeZone(-(5 * 3600 + 1800)))),
              QStringLiteral("2026-03-01T14:05:09-05:30"));
    // UTC is written as +00:00 and not as Z, so all time stamps have one shape.
    EXPECT_EQ(main_window::local_iso_timestamp(QDateTime(day, time, QTimeZone::utc())),
              QStringLiteral("2026-03-01T14:05:09+00:00"));
}

// The whole window on a real year, every page as the user first reaches it, for review:
// written only when TAVOLINE_SCREENSHOT_DIR names a folder. Pages are polished when first
// shown, so this is where a page that missed the window's style would show it.
TEST_F(MainWindowTest, ScreenshotsOfEveryPage) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    theme::apply_theme(*app, QStringLiteral("dark"));  // as start-up does, before the window
    {
        MainWindow window;
        window.resize(1366, 768);
        window.show();
        // Loaded after the window is shown, so the pages not yet visited meet the data before they
        // are first seen, as in normal use.
        window.load_file(chicago);
        for (int i = 0; i < window.tabs->count(); ++i) {
            window.tabs->setCurrentIndex(i);
            QTest::qWait(300);  // deferred redraws and background results of the page
            // The page number is padded to two digits, so page 3 becomes window_page03.png and the
            // pictures sort in tab order.
            window.grab().save(QStringLiteral("%1/window_page%2.png").arg(out).arg(i, 2, 10, QLatin1Char('0')));
        }
    }
    // Done after the inner block has destroyed the window, so it is not restyled once more for
    // nothing and later tests start without a style sheet.
    app->setStyleSheet(QString());
}

}  // namespace
}  // namespace tavoline
