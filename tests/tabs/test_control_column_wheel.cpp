// The mouse wheel over the psychrometric page's control column: it scrolls the column and
// leaves the settings alone, unless the user has put the focus on a control.

#include "tabs/psychro/psychro_tab.h"

#include "core/epw_io.h"
#include "core/settings_store.h"
#include "page_host_double.h"
#include "psychro_page_on_host.h"
#include "support/epw_builder.h"
#include "support/wheel_delivery.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace tavoline {
namespace {

// Shows the page in a real, active window that is too low for its control column. Each test can
// then tell a wheel turn that scrolls from one that changes a setting, by the scroll position, the
// redraw timer and the count of dirty marks.
class PsychroColumnWheel : public ::testing::Test {
protected:
    void SetUp() override {
        page = test::add_psychro_page(host, dir);
        pressure = page->findChild<QComboBox*>(QStringLiteral("pressure_mode"));
        custom = page->findChild<QDoubleSpinBox*>(QStringLiteral("custom_pressure"));
        scroll = page->findChild<QScrollArea*>(QStringLiteral("control_scroll"));
        redraw = page->findChild<QTimer*>(QStringLiteral("_debounce"));
        // The controls are found by object name, and a name that no longer exists gives a null
        // pointer. Stopping here keeps the test bodies from using one.
        ASSERT_TRUE(pressure && custom && scroll && redraw);
        // The window's dirty tracking, as it connects the page's inputs.
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            QObject::connect(combo, &QComboBox::currentIndexChanged, [this] { host.mark_project_dirty(); });
        }
        for (QDoubleSpinBox* spin : page->findChildren<QDoubleSpinBox*>()) {
            QObject::connect(spin, &QDoubleSpinBox::valueChanged, [this] { host.mark_project_dirty(); });
        }
        // Short enough that the column scrolls.
        host.window().resize(1200, 480);
        host.window().show();
        host.window().activateWindow();
        // A widget has keyboard focus only while its window is active, so the test of the focused
        // combo depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window()));
        test::put_data(host, std::make_shared<EPWData>(
            epw_io::parse(test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(dir))));
        page->on_data_changed();
        // The timer must be idle and the column scrollable before a test starts; otherwise an
        // active timer or a scroll position of zero would say nothing about the wheel.
        ASSERT_FALSE(redraw->isActive());
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
    void TearDown() override { qunsetenv(settings_store::SETTINGS_FILE_ENV); }

    int scrolled() const { return scroll->verticalScrollBar()->value(); }

    QTemporaryDir dir;
    test::PageHostDouble host;
    PsychroTab* page = nullptr;
    QComboBox* pressure = nullptr;
    QDoubleSpinBox* custom = nullptr;
    QScrollArea* scroll = nullptr;
    QTimer* redraw = nullptr;
};

TEST_F(PsychroColumnWheel, OverTheUnfocusedPressureControlsItScrollsAndChangesNothing) {
    const QSignalSpy pressure_changes(pressure, &QComboBox::currentIndexChanged);
    // One notch downwards is -120. The helper returns the widget that took the event, so getting
    // the viewport back means the combo passed the turn on.
    EXPECT_EQ(test::turn_wheel(pressure, -120), scroll->viewport());
    EXPECT_GT(scrolled(), 0);
    EXPECT_EQ(pressure->currentIndex(), 0);
    EXPECT_EQ(pressure_changes.count(), 0);
    EXPECT_FALSE(redraw->isActive());
    EXPECT_EQ(host.dirty_marks, 0);

    pressure->setCurrentIndex(2);  // the custom pressure box takes input only then
    // Choosing the custom mode is itself an edit that starts the redraw and marks the project.
    // Both traces are removed, so what is checked below comes from the wheel alone.
    redraw->stop();
    host.dirty_marks = 0;
    const QSignalSpy custom_changes(custom, &QDoubleSpinBox::valueChanged);
    // Back to the top, since the first turn has already moved the column and would satisfy the
    // check by itself.
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_EQ(test::turn_wheel(custom, -120), scroll->viewport());
    EXPECT_GT(scrolled(), 0);
    EXPECT_DOUBLE_EQ(custom->value(), 101.325);
    EXPECT_EQ(custom_changes.count(), 0);
    EXPECT_FALSE(redraw->isActive());
    EXPECT_EQ(host.dirty_marks, 0);
}

TEST_F(PsychroColumnWheel, OverTheFocusedPressureComboItSwitchesThePressure) {
    pressure->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pressure->hasFocus());
    // With the focus on it the combo takes the same notch itself: index 0 becomes 1, one dirty
    // mark is made, a redraw is pending and the column stays where it was.
    EXPECT_EQ(test::turn_wheel(pressure, -120), pressure);
    EXPECT_EQ(pressure->currentIndex(), 1);
    EXPECT_TRUE(redraw->isActive());
    EXPECT_EQ(host.dirty_marks, 1);
    EXPECT_EQ(scrolled(), 0);
}

}  // namespace
}  // namespace tavoline
