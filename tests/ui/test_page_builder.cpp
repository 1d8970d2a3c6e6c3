/*
 * Builds controls, scroll areas and tabs through page_builder and checks the names, parents,
 * limits and texts they come back with. The fixture puts wheel-sensitive controls into a column
 * taller than its scroll area; its tests turn the wheel and read the value, the change signals and
 * the scroll position to see which widget took the event. Focus decides that outcome, so the
 * fixture waits for an active window first. The other tests show no window and cover factories,
 * tab pages, month and season lists, and slots whose exceptions end in a message box.
 */
#include "ui/page_builder.h"

#include "core/errors.h"
#include "support/wheel_delivery.h"
#include "ui/message_boxes.h"
#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace tavoline {
namespace {

namespace pb = page_builder;

// A control column taller than its scroll area, as the pages build it, with one control of
// each kind that reacts to the wheel and, for contrast, a combo box made without the builder.
class ControlColumn : public ::testing::Test {
protected:
    void SetUp() override {
        scroll = pb::control_scroll(QStringLiteral("scroll"), &window, 216);
        (new QHBoxLayout(&window))->addWidget(scroll);
        QWidget* column = scroll->widget();
        column->setFixedWidth(200);
        auto* layout = new QVBoxLayout(column);
        // The controls start inside their ranges (index 1 of 0 to 2, 5 of 0 to 10), so a wheel
        // turn has room to change them either way. An unchanged value then means the event was not
        // used, not that the control stood at its limit.
        combo = pb::combo(QStringLiteral("combo"), {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}, 1,
                          column);
        spin = pb::spin(QStringLiteral("spin"), {.minimum = 0, .maximum = 10, .value = 5}, column);
        number = pb::double_spin(QStringLiteral("number"), {.minimum = 0.0, .maximum = 10.0, .value = 5.0, .step = 0.5},
                                 column);
        plain = new QComboBox(column);
        plain->addItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        plain->setCurrentIndex(1);
        for (QWidget* w : std::initializer_list<QWidget*>{combo, spin, number, plain}) layout->addWidget(w);
        auto* filler = new QWidget(column);
        // The window is 300 pixels high, so a 2000 pixel filler guarantees the scroll bar a range;
        // without it the column could fit and a scrolled position above 0 would be impossible.
        filler->setFixedHeight(2000);
        layout->addWidget(filler);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus only inside an active window. Without this wait, hasFocus()
        // could be false after setFocus() and the focus tests would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    int scrolled() const { return scroll->verticalScrollBar()->value(); }

    // One control under test with a common way to read it as a double, whatever its type.
    // QSignalSpy can be neither copied nor moved, so a Case is built in place on the heap and
    // handled through a pointer.
    struct Case {
        const char* what;
        QWidget* control;
        std::function<double()> value;
        QSignalSpy changes;
    };
    // Each call makes new spies, so their counts start at zero and cover only changes made after
    // the call. The lambdas capture the fixture, so the cases must not outlive the test. The plain
    // combo box is left out because it is expected to behave differently.
    std::vector<std::unique_ptr<Case>> cases() {
        std::vector<std::unique_ptr<Case>> all;
        all.push_back(std::unique_ptr<Case>(new Case{"combo", combo, [this] { return double(combo->currentIndex()); },
                                                     QSignalSpy(combo, &QComboBox::currentIndexChanged)}));
        all.push_back(std::unique_ptr<Case>(new Case{"spin", spin, [this] { return double(spin->value()); },
                                                     QSignalSpy(spin, &QSpinBox::valueChanged)}));
        all.push_back(std::unique_ptr<Case>(new Case{"double spin", number, [this] { return number->value(); },
                                                     QSignalSpy(number, &QDoubleSpinBox::valueChanged)}));
        return all;
    }

    // Owns the whole widget tree by Qt parentage. The pointers below are plain views into that
    // tree and must not be deleted by a test.
    QWidget window;
    QScrollArea* scroll = nullptr;
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    QDoubleSpinBox* number = nullptr;
    QComboBox* plain = nullptr;
};

TEST_F(ControlColumn, WheelOverAnUnfocusedControlScrollsTheColumnAndChangesNothing) {
    for (const auto& c : cases()) {
        // Back to the top for each control, since the previous round left the column scrolled and
        // the check for a position above 0 would pass without a new wheel turn.
        scroll->verticalScrollBar()->setValue(0);
        const double before = c->value();
        // -120 is one wheel notch towards the user. A control without focus must let the event
        // pass to its parents until the viewport takes it.
        EXPECT_EQ(test::turn_wheel(c->control, -120), scroll->viewport()) << c->what;
        EXPECT_GT(scrolled(), 0) << c->what;
        EXPECT_EQ(c->value(), before) << c->what;
        EXPECT_EQ(c->changes.count(), 0) << c->what;
        EXPECT_FALSE(c->control->hasFocus()) << c->what;
    }
    // What the builder prevents: a combo box of its own takes focus and the setting.
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_EQ(test::turn_wheel(plain, -120), plain);
    // One notch down moves the combo box from index 1 to 2, and since it used the event itself,
    // the column stays at 0.
    EXPECT_EQ(plain->currentIndex(), 2);
    EXPECT_EQ(scrolled(), 0);
}

TEST_F(ControlColumn, WheelOverAFocusedControlChangesIt) {
    for (const auto& c : cases()) {
        scroll->verticalScrollBar()->setValue(0);
        // Focus is given explicitly because the wheel alone must not give it. Moving it to the
        // next control takes it from the previous one, so a single control is focused in each
        // round.
        c->control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c->control->hasFocus()) << c->what;
        const double before = c->value();
        EXPECT_EQ(test::turn_wheel(c->control, -120), c->control) << c->what;
        // Only a difference is asked for, because the controls step by different amounts: the
        // combo box by a whole index, the double spin box by 0.5. The spy count adds that one
        // notch makes one change.
        EXPECT_NE(c->value(), before) << c->what;
        EXPECT_EQ(c->changes.count(), 1) << c->what;
        EXPECT_EQ(scrolled(), 0) << c->what;
    }
}

TEST(PageBuilder, FactoriesNameTheirControlsAndSetTheirDefaults) {
    QWidget parent;
    const QStringList items{QStringLiteral("小"), QStringLiteral("中"), QStringLiteral("大")};
    QComboBox* first = pb::combo(QStringLiteral("first"), items, &parent);
    QComboBox* by_text = pb::combo(QStringLiteral("by_text"), items, QStringLiteral("大"), &parent);
    QComboBox* by_index = pb::combo(QStringLiteral("by_index"), items, 1, &parent);
    QSpinBox* spin = pb::spin(QStringLiteral("spin"), {.minimum = 10, .maximum = 200, .value = 50, .step = 10}, &parent);
    // Three decimals must hold the value's third decimal: the default two would round it.
    QDoubleSpinBox* number = pb::double_spin(
        QStringLiteral("number"),
        {.minimum = 50.0, .maximum = 120.0, .value = 101.325, .step = 0.1, .decimals = 3, .suffix = QStringLiteral(" kPa")},
        &parent);
    QCheckBox* on = pb::check(QStringLiteral("on"), QStringLiteral("开"), true, &parent);
    QCheckBox* off = pb::check(QStringLiteral("off"), QStringLiteral("关"), false, &parent);
    QRadioButton* radio = pb::radio(QStringLiteral("radio"), QStringLiteral("选项"), &parent);
    QPushButton* push = pb::button(QStringLiteral("push"), QStringLiteral("按钮"), &parent);
    QPushButton* toggle = pb::toggle_button(QStringLiteral("toggle"), QStringLiteral("开关"), &parent);

    // One row per control made by a factory, so the name, parent, focus policy and shown text are
    // checked by the same loop.
    const struct {
        QWidget* widget;
        const char* name;
        QString shown;  // current text, value text or label
    } table[] = {
        {first, "first", QStringLiteral("小")},
        {by_text, "by_text", QStringLiteral("大")},
        {by_index, "by_index", QStringLiteral("中")},
        {spin, "spin", QStringLiteral("50")},
        {number, "number", QStringLiteral("101.325 kPa")},
        {on, "on", QStringLiteral("开")},
        {off, "off", QStringLiteral("关")},
        {radio, "radio", QStringLiteral("选项")},
        {push, "push", QStringLiteral("按钮")},
        {toggle, "toggle", QStringLiteral("开关")},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.widget->objectName(), QString::fromLatin1(row.name));
        EXPECT_EQ(row.widget->parentWidget(), &parent) << row.name;
        // StrongFocus accepts focus by Tab and click but not by the wheel. With Qt::WheelFocus,
        // turning the wheel over a control would focus it.
        EXPECT_EQ(row.widget->focusPolicy(), Qt::StrongFocus) << row.name;
        QString shown;
        // Each widget matches one of these three casts: check box, radio button and push buttons
        // share QAbstractButton, both spin boxes share QAbstractSpinBox. A widget matching none
        // would leave the text empty and fail the comparison. A spin box's text() includes the
        // suffix, hence "101.325 kPa".
        if (auto* c = qobject_cast<QComboBox*>(row.widget)) shown = c->currentText();
        if (auto* s = qobject_cast<QAbstractSpinBox*>(row.widget)) shown = s->text();
        if (auto* b = qobject_cast<QAbstractButton*>(row.widget)) shown = b->text();
        EXPECT_EQ(shown, row.shown) << row.name;
    }
    EXPECT_EQ(first->count(), 3);
    EXPECT_EQ(spin->minimum(), 10);
    EXPECT_EQ(spin->maximum(), 200);
    EXPECT_EQ(spin->singleStep(), 10);
    EXPECT_DOUBLE_EQ(number->value(), 101.325);
    EXPECT_DOUBLE_EQ(number->minimum(), 50.0);
    EXPECT_DOUBLE_EQ(number->maximum(), 120.0);
    EXPECT_DOUBLE_EQ(number->singleStep(), 0.1);
    EXPECT_TRUE(on->isChecked());
    EXPECT_FALSE(off->isChecked() || radio->isChecked());
    EXPECT_FALSE(push->isCheckable());
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());

    QWidget page;
    QScrollArea* scroll = pb::control_scroll(QStringLiteral("control_scroll"), &page, 336);
    EXPECT_EQ(scroll->objectName(), QStringLiteral("control_scroll"));
    EXPECT_EQ(scroll->parentWidget(), &page);
    ASSERT_NE(scroll->widget(), nullptr);
    EXPECT_EQ(scroll->widget()->parentWidget(), scroll->viewport());
    // children() also lists a layout, so an empty list means the caller can install its own layout
    // on the column, as the fixture does.
    EXPECT_TRUE(scroll->widget()->children().isEmpty());
    // Equal minimum and maximum widths fix the width at the 336 passed in.
    EXPECT_EQ(scroll->minimumWidth(), 336);
    EXPECT_EQ(scroll->maximumWidth(), 336);
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(scroll->widgetResizable());
}

// Tab pages are made in the tab widget's page stack, in the order they are added, and a
// scrolled tab's page sits in its scroll area's viewport: none is moved once it is filled.
TEST(PageBuilder, TabPagesAreMadeWhereTheyStay) {
    QTabWidget tabs;
    QWidget* first = pb::add_tab(&tabs, QStringLiteral("甲"), QStringLiteral("first"));
    // The scrolled variant returns the inner page to fill, while the tab itself is the scroll area
    // around it. The plain variant returns the tab's own widget.
    QWidget* scrolled = pb::add_scrolled_tab(&tabs, QStringLiteral("乙"), QStringLiteral("second_scroll"));
    QWidget* stack = pb::tab_parent(&tabs);
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.widget(0), first);
    EXPECT_EQ(first->objectName(), QStringLiteral("first"));
    EXPECT_EQ(first->parentWidget(), stack);
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("乙"));
    auto* scroll = qobject_cast<QScrollArea*>(tabs.widget(1));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->objectName(), QStringLiteral("second_scroll"));
    EXPECT_EQ(scroll->parentWidget(), stack);
    EXPECT_EQ(scroll->widget(), scrolled);
    EXPECT_TRUE(scroll->widgetResizable());
    // QTabWidget keeps its pages in an internal stacked widget, so the right parent for a page is
    // that stack and not the tab widget.
    EXPECT_NE(stack, &tabs);
    EXPECT_TRUE(stack->isAncestorOf(scrolled));
}

TEST(PageBuilder, MonthAndSeasonLists) {
    const QStringList months = pb::month_items();
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.front(), QStringLiteral("1月"));
    // Index 9 is month 10: the list counts from 0 and the names from 1, with no leading zero. The
    // winter entry below runs over the year's end, from December to February.
    EXPECT_EQ(months[9], QStringLiteral("10月"));
    EXPECT_EQ(months.back(), QStringLiteral("12月"));
    EXPECT_EQ(pb::season_items(), (QStringList{QStringLiteral("春季(3-5月)"), QStringLiteral("夏季(6-8月)"),
                                               QStringLiteral("秋季(9-11月)"), QStringLiteral("冬季(12-2月)")}));
}

// Connects three guarded slots to one signal: one takes its bool, one takes no argument, one
// throws. Qt runs them in the order they were connected, so the throwing one comes last.
TEST(PageBuilder, GuardedSlotPassesTheSignalsArgumentsAndReportsAFailure) {
    test::MessageBoxes boxes;
    QCheckBox box;
    std::vector<bool> seen;
    int plain_calls = 0;
    QObject::connect(&box, &QCheckBox::toggled, &box, pb::guarded_slot(&box, [&](bool on) { seen.push_back(on); }));
    QObject::connect(&box, &QCheckBox::toggled, &box, pb::guarded_slot(&box, [&] { ++plain_calls; }));
    // An exception must not travel through Qt's signal code, so the guard has to catch it and turn
    // its text into a message box. This slot throws only on unchecking, which keeps the first
    // toggle free of boxes.
    QObject::connect(&box, &QCheckBox::toggled, &box, pb::guarded_slot(&box, [](bool on) {
                         if (!on) throw ValueError(QStringLiteral("无法取消"));
                     }));
    // A new check box is unchecked, so this really toggles it; setting the state it already has
    // would emit nothing.
    box.setChecked(true);
    EXPECT_TRUE(boxes.empty());
    box.setChecked(false);  // the third slot throws; the signal returns and the box tells the user
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(plain_calls, 2);
    // Two toggles but one box, since only the second threw. The size is asserted first because
    // last() needs an entry.
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("无法取消"));
}

}  // namespace
}  // namespace tavoline
