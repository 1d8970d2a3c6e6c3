// On a real X server at 1366 × 768: the psychrometric chart of a whole year with every zone, in
// both themes, kept for review; and the wind rose's statistics, which Escape closes as any
// dialog of the program closes.

#include "main/main_window.h"

#include "tabs/windrose/windrose_export.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "xserver/on_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTest>

#include <cstring>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class PsychroZonesOnScreen : public test::OnScreenTest {
protected:
    void open(MainWindow& window) {
        const auto year = test::test_data_file(u"chicago.epw"_s);
        if (!year) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or chicago.epw missing";
        test::script(window);
        window.resize(1366, 768);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.load_file(*year);
        ASSERT_TRUE(window.epw);
    }
};

TEST_F(PsychroZonesOnScreen, EveryZoneOfTheYearInBothThemes) {
    for (const char* theme_key : {"dark", "light"}) {
        theme::apply_theme(*qApp, u"dark"_s);
        MainWindow window;
        ASSERT_NO_FATAL_FAILURE(open(window));
        if (IsSkipped()) return;
        if (std::strcmp(theme_key, "light") == 0) window.toggle_theme();
        window.tabs->setCurrentWidget(window.psychro);
        for (const char* name : {"chk_ashrae", "chk_givoni"}) find_named<QCheckBox>(*window.psychro, name)->setChecked(true);
        // The switches draw after a pause for more of them: the pixels are read after that draw.
        const auto* pending = find_named<QTimer>(*window.psychro, "_debounce");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pending->isActive(); }, 5000));
        test::settled_pixels(window, u"1366x768_%1_psychro_zones"_s.arg(QLatin1StringView(theme_key)));
    }
}

TEST_F(PsychroZonesOnScreen, EscapeClosesTheWindRoseStatistics) {
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(open(window));
    if (IsSkipped()) return;
    auto& rose = dynamic_cast<WindroseTab&>(*window.windrose);
    window.tabs->setCurrentWidget(&rose);
    auto* draw = find_named<QPushButton>(rose, "btn_draw");
    ASSERT_TRUE(QTest::qWaitFor([&] { return draw->isEnabled(); }, 60000));
    windrose_export::show_statistics(rose);
    QPointer<QDialog> dialog = rose.stats_dialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The window manager hands the keyboard over a moment after the activation.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog.data(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000));
}

}  // namespace
}  // namespace tavoline
