// The window's status bar with whole real years: a message belongs to the moment it was made,
// and a long one stays readable and apart from the loaded file's line.

#include "main/main_window.h"

#include "core/data_quality.h"

#include "tabs/windrose/windrose_tab.h"
#include "ui/status_bar.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/output_folder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

namespace tavoline {
namespace {

using test::find_named;

class StatusBarInWindow : public test::IsolatedSettings {};

// A load replaces every message about the project it replaced at once, although the wind rose
// redraws after every load under a busy text of its own that covered that message.
TEST_F(StatusBarInWindow, ASavedProjectsReportGoesWithTheNextLoad) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("a.tvl"));
    MainWindow window;
    auto& prompts = test::script(window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStatusBar* bar = window.statusBar();
    auto* draw = find_named<QPushButton>(*window.windrose, "btn_draw");

    window.load_file(chicago);
    prompts.files = {project};
    ASSERT_TRUE(window.session().save_as());
    const QString saved = QStringLiteral("项目已保存：") + QFileInfo(project).absoluteFilePath();
    EXPECT_EQ(bar->currentMessage(), saved);
    auto* mode = find_named<QComboBox>(*window.timeseries, "mode");
    mode->setCurrentIndex((mode->currentIndex() + 1) % mode->count());
    ASSERT_TRUE(window.project_dirty);

    // Ctrl+O, 保存, then tokyo.epw.
    prompts.answers = {QMessageBox::Save};
    prompts.files = {tokyo};
    window.activateWindow();  // the busy dialog of the load had it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&window), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(prompts.titles().value(0), QStringLiteral("未保存的项目"));
    EXPECT_TRUE(test::find_named<QLabel>(window, "load_status")->text().startsWith(QStringLiteral("已加载：tokyo.epw  |  ")));
    EXPECT_NE(bar->currentMessage(), saved) << "the replaced project's report stands beside the new file";
    ASSERT_TRUE(QTest::qWaitFor([&] { return draw->isEnabled(); }, 60000)) << "the wind rose did not redraw";

    // The report belongs to the project the load replaced: it is gone at once, and the rose's
    // busy text, which covered it, brings it back neither. What stands is the new file's own
    // word on the cells it read as missing.
    EXPECT_NE(bar->currentMessage(), saved);
    EXPECT_EQ(bar->currentMessage(), data_quality::read_as_missing_text(data_quality::read_as_missing(*window.epw)) +
                                         QStringLiteral("（详见“数据质量”页）"));
}

// At 1366 x 768 the summary of an edit is wider than its room beside "已加载：chicago.epw …".
TEST_F(StatusBarInWindow, ALongMessageIsElidedWithItsTextInATooltipAndKeptApartFromTheLoadedFile) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    test::script(window);
    window.resize(main_window::first_window_size({1366, 728}));  // 1366 x 768 with a 40 px panel
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.load_file(chicago);
    // The wind rose's redraw after the load covers the bar for a while.
    auto* draw = find_named<QPushButton>(*window.windrose, "btn_draw");
    ASSERT_TRUE(QTest::qWaitFor([&] { return draw->isEnabled(); }, 60000));
    const auto change = window.commit_epw_edit(QStringList{QStringLiteral("drybulb"), QStringLiteral("rh")},
                                               std::vector<std::int64_t>{0}, QStringLiteral("已编辑 1 个单元格（Ctrl+Z 可撤销）"));
    ASSERT_TRUE(change.has_value());
    auto* bar = qobject_cast<StatusBar*>(window.statusBar());
    ASSERT_NE(bar, nullptr);
    const QString full = change->summary();
    ASSERT_TRUE(full.startsWith(QStringLiteral("已编辑 1 个单元格（Ctrl+Z 可撤销）：干球温度、相对湿度（1条记录）；已更新/失效：")))
        << full.toStdString();
    ASSERT_EQ(bar->currentMessage(), full);
    QApplication::processEvents();

    const QRect room = bar->message_rect();
    const QString shown = bar->shown_message();
    EXPECT_NE(shown, full);
    EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
    EXPECT_TRUE(full.startsWith(shown.chopped(1)));
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown), room.width());
    const int loaded_at = test::find_named<QLabel>(window, "load_status")->mapTo(bar, QPoint(0, 0)).x();
    EXPECT_GE(loaded_at - room.right(), 10) << "no room between the message and the loaded file";

    // Nothing of the message is drawn between its room and the separator.
    const QImage image = bar->grab().toImage();
    image.save(test::output_path(QStringLiteral("window_screens"), QStringLiteral("status_bar_1366.png")));
    const QRgb background = image.pixel(room.right() + 2, 1);
    for (int x = room.right() + 1; x < room.right() + 6; ++x) {
        for (int y = 0; y < image.height(); ++y) ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
    }

    QHelpEvent over_message(QEvent::ToolTip, room.center(), bar->mapToGlobal(room.center()));
    QApplication::sendEvent(bar, &over_message);
    EXPECT_EQ(QToolTip::text(), full);
    QToolTip::hideText();
}

}  // namespace
}  // namespace tavoline
