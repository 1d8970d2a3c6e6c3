// The wind-rose statistics dialog of a whole real year, opened from the real window on each of
// the two common screens: every column is whole, in every display mode, as the dialog opens.

#include "main/main_window.h"

#include "tabs/windrose/windrose_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

namespace tavoline {
namespace {

using test::find_named;

class WindroseStatsOnScreensTest : public test::IsolatedSettings {};

// The columns that are narrower than their head or their widest cell needs, as "head: width <
// need".
QStringList cut_columns(const QTableWidget& table) {
    QStringList cut;
    const QHeaderView& head = *table.horizontalHeader();
    for (int c = 0; c < table.columnCount(); ++c) {
        const int need =
            std::max(head.sectionSizeHint(c), static_cast<const QAbstractItemView&>(table).sizeHintForColumn(c));
        if (head.sectionSize(c) < need)
            cut << QStringLiteral("%1: %2 < %3").arg(table.horizontalHeaderItem(c)->text()).arg(head.sectionSize(c)).arg(need);
    }
    return cut;
}

TEST_F(WindroseStatsOnScreensTest, EveryColumnIsWholeAsTheDialogOpensInEveryModeOnBothScreens) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    MainWindow window;
    test::script(window);
    window.show();
    window.load_file(chicago);
    auto& page = dynamic_cast<WindroseTab&>(*window.windrose);
    window.tabs->setCurrentWidget(&page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.kept_rose().has_value(); }, 60000));
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");

    for (QScreen* screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        window.setScreen(screen);
        window.move(screen->availableGeometry().topLeft());
        window.resize(main_window::first_window_size(screen->availableGeometry().size()));
        QCoreApplication::processEvents();
        ASSERT_EQ(window.screen(), screen);
        for (const char* mode : {"mode_小时+频率", "mode_频率", "mode_小时"}) {
            SCOPED_TRACE(mode);
            find_named<QAbstractButton>(page, "btn_stats")->click();
            QDialog* dialog = page.stats_dialog();
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            find_named<QAbstractButton>(*dialog, mode)->click();
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog->screen(), screen);
            EXPECT_LE(dialog->width(), screen->availableGeometry().width());
            const auto* table = find_named<QTableWidget>(*dialog, "table");
            EXPECT_EQ(cut_columns(*table), QStringList{});
            // The screen has the room: the whole table shows without scrolling.
            EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
            if (!shots.isEmpty())
                dialog->grab().save(QStringLiteral("%1/windrose_stats_%2_%3.png")
                                        .arg(shots, screen->name(), QString::fromUtf8(mode).section(u'_', 1)));
            dialog->close();
            QCoreApplication::processEvents();
        }
    }
}

}  // namespace
}  // namespace tavoline
