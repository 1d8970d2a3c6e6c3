// The day selector and the daily hour slider, driven with the mouse and the keyboard.

#include "ui/analysis_period_widgets.h"

#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <tuple>
#include <vector>

namespace tavoline {
namespace {

// ---------------------------------------------------------------- hour slider

// 272 pixels wide: the track runs from 16 to 256, ten pixels an hour.
class HourSlider : public ::testing::Test {
protected:
    HourSlider() {
        slider.resize(272, 62);
        slider.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&slider));
    }

    // Row 29 is the height at which the pixel test samples the track. Hour h lies at 16 + 10h, so
    // at_x(136) points at 12:00.
    QPoint at_x(double x) const { return QPoint(int(x), 29); }

    DailyHourRangeSlider slider;
    // The spies connect in their initialisers, so slider has to be declared before them.
    QSignalSpy changed{&slider, &DailyHourRangeSlider::rangeChanged};
    QSignalSpy committed{&slider, &DailyHourRangeSlider::rangeCommitted};
};

TEST_F(HourSlider, StartsOnTheWholeDay) {
    EXPECT_EQ(slider.values(), std::pair(0, 24));
    EXPECT_EQ(slider.actual_range(), std::pair(0, 24));
    EXPECT_FALSE(slider.crossMidnight());
    EXPECT_EQ(slider.minimumHeight(), 62);
    EXPECT_EQ(slider.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(slider.toolTip(), QStringLiteral("拖动两个端点选择每天参与统计的小时；方向键可微调"));
    EXPECT_EQ(slider.range_text(), QStringLiteral("00:00  →  24:00"));
}

TEST_F(HourSlider, SetValuesLimitsTheHandlesAndEmitsOnlyOnChange) {
    // Each row holds the requested pair, then the resulting one. High is limited to 1 to 24, and
    // low gives way to it: 7 and 3 become 2 and 3. For 0 and 0 it is high that rises to 1.
    const std::vector<std::tuple<int, int, int, int>> cases{
        {24, 24, 23, 24}, {-3, 30, 0, 24}, {7, 3, 2, 3}, {0, 0, 0, 1}, {6, 22, 6, 22}};
    for (const auto& [low, high, want_low, want_high] : cases) {
        slider.setValues(low, high);
        EXPECT_EQ(slider.values(), std::pair(want_low, want_high)) << low << "," << high;
    }
    // Every request differs from the range before it, the second too, as it goes from 23 and 24
    // back to 0 and 24. Five rows therefore give five signals.
    EXPECT_EQ(changed.count(), int(cases.size()));
    EXPECT_EQ(committed.count(), 0);

    changed.clear();
    slider.setValues(6, 22);
    EXPECT_EQ(changed.count(), 0);
    // The third argument asks for a commit, which is emitted even though the range stays the same.
    slider.setValues(6, 22, true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(HourSlider, CrossMidnightSelectsTheHoursOutsideTheHandles) {
    slider.setValues(6, 22);
    changed.clear();
    slider.setCrossMidnight(true);
    slider.setCrossMidnight(true);
    ASSERT_EQ(changed.count(), 2);  // every call emits
    // The signal carries the actual range, so 22 comes first although values() still returns the
    // handles as 6 and 22.
    EXPECT_EQ(changed[0][0].toInt(), 22);
    EXPECT_EQ(changed[0][1].toInt(), 6);
    EXPECT_EQ(slider.actual_range(), std::pair(22, 6));
    EXPECT_EQ(slider.values(), std::pair(6, 22));
    EXPECT_EQ(slider.range_text(), QStringLiteral("22:00  →  06:00"));

    // The accent runs from 0 to 6 and from 22 to 24; the track shows between.
    const QImage img = slider.grab().toImage();
    // grab() yields device pixels, which outnumber widget pixels on a scaled display, so positions
    // are multiplied by this ratio.
    const double per_px = img.width() / double(slider.width());
    const auto colour_at_hour = [&](double hour) {
        return img.pixelColor(int((16 + 10 * hour) * per_px), int(29 * per_px));
    };
    const QColor accent("#2d7ff9"), track("#657086");
    EXPECT_EQ(colour_at_hour(3), accent);
    EXPECT_EQ(colour_at_hour(23), accent);
    EXPECT_EQ(colour_at_hour(14), track);
    slider.setCrossMidnight(false);
    EXPECT_EQ(slider.grab().toImage().pixelColor(int(156 * per_px), int(29 * per_px)), accent);
}

TEST_F(HourSlider, PointerPositionsGoToTheNearestHourHalfToEven) {
    // The hour is (x - 16) / 10, rounded and kept within 0 to 24. The halves show the rule: 21
    // gives 0.5 and goes to 0, while 31 gives 1.5 and 41 gives 2.5, and both go to 2. 300 would be
    // 28.4 and stops at 24.
    const std::vector<std::pair<double, int>> cases{
        {21, 0}, {31, 2}, {41, 2}, {46, 3}, {0, 0}, {16, 0}, {256, 24}, {300, 24}, {136, 12}, {250.9, 23}};
    for (const auto& [x, hour] : cases) EXPECT_EQ(slider.hour_at(x), hour) << x;
    EXPECT_DOUBLE_EQ(slider.hour_x(12), 136.0);
}

TEST_F(HourSlider, PressMovesTheNearerHandleLowOnATie) {
    // x 136 is 12:00, twelve hours from both handles, so this is the tie.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at_x(136));
    EXPECT_EQ(slider.values(), std::pair(12, 24));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at_x(136));
    EXPECT_EQ(committed.count(), 1);
    EXPECT_TRUE(slider.hasFocus());

    // x 236 is 22:00, ten hours from low at 12 but two from high at 24, so high moves.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at_x(236));
    EXPECT_EQ(slider.values(), std::pair(12, 22));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at_x(236));

    // Other buttons leave the handles alone.
    changed.clear();
    QTest::mousePress(&slider, Qt::RightButton, {}, at_x(40));
    QTest::mouseRelease(&slider, Qt::RightButton, {}, at_x(40));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(committed.count(), 2);
}

TEST_F(HourSlider, DraggingStopsAnHourBeforeTheOtherHandleAndCommitsOnce) {
    slider.setValues(0, 10);
    changed.clear();
    QTest::mousePress(&slider, Qt::LeftButton, {}, at_x(16));
    // Eight moves. The first three round to hours 2, 5 and 8; the fourth, x 130, would be 11, but
    // low is held at 9, one below high, and stays there.
    for (int x = 40; x <= 250; x += 30) QTest::mouseMove(&slider, at_x(x));
    EXPECT_EQ(slider.values(), std::pair(9, 10));
    EXPECT_EQ(committed.count(), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at_x(250));
    EXPECT_EQ(committed.count(), 1);
    // One rangeChanged for the press and one for every step, also where the handle stood still.
    EXPECT_EQ(changed.count(), 1 + 8);
    EXPECT_EQ(changed.last()[0].toInt(), 9);
}

TEST_F(HourSlider, ArrowKeysMoveTheActiveHandleAndCommitEveryPress) {
    slider.setFocus();
    // Low is the active handle at the start. The key press emits the unchanged range and commits
    // it, unlike setValues, which emits no rangeChanged for an unchanged range.
    QTest::keyClick(&slider, Qt::Key_Left);  // low at its limit
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 0);
    EXPECT_EQ(changed[0][1].toInt(), 24);
    EXPECT_EQ(committed.count(), 1);
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(slider.values(), std::pair(2, 24));
    EXPECT_EQ(committed.count(), 3);

    // A press near the high handle makes it the one the keys move.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at_x(256));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at_x(256));
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_EQ(slider.values(), std::pair(2, 23));
    changed.clear();
    QTest::keyClick(&slider, Qt::Key_Up);
    EXPECT_EQ(changed.count(), 0);
}

// ---------------------------------------------------------------- month and day selector

class DaySelector : public ::testing::Test {
protected:
    DaySelector() {
        selector.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&selector));
    }

    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list widget itself.
    void click_month(int month, Qt::KeyboardModifiers mods = {}) {
        QListWidget* list = selector.lst_month;
        const QRect r = list->visualItemRect(list->item(month - 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
    }
    // The buttons are those of the month shown at the moment, so the day must exist in it.
    void click_day(int day, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(selector.day_buttons().at(std::size_t(day - 1)), Qt::LeftButton, mods);
    }
    QListWidgetItem* month_item(int month) const { return selector.lst_month->item(month - 1); }
    // Row and column of a day button in the calendar grid.
    std::pair<int, int> cell_of(int day) const {
        int row = -1, col = -1, rs = 0, cs = 0;
        const int index = selector.grid->indexOf(selector.day_buttons().at(std::size_t(day - 1)));
        selector.grid->getItemPosition(index, &row, &col, &rs, &cs);
        return {row, col};
    }

    // Counts the selector's notifications. It stands before selector so that it is initialised
    // before the callback can run.
    int calls = 0;
    MonthDaySelector selector{[this] { ++calls; }};
};

TEST_F(DaySelector, StartsOnTheWholeYearWithJanuaryShown) {
    EXPECT_TRUE(selector.is_full_year());
    EXPECT_EQ(selector.selection().size(), 12u);
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("全年"));
    EXPECT_EQ(selector.lbl_cur->text(), QStringLiteral("1月"));
    EXPECT_EQ(selector._cur_month, 1);
    EXPECT_EQ(selector.day_buttons().size(), 31u);
    for (QToolButton* b : selector.day_buttons()) EXPECT_TRUE(b->isChecked());
    for (int m = 1; m <= 12; ++m) {
        EXPECT_TRUE(month_item(m)->isSelected()) << m;
        // Bold marks the month whose days are shown, independently of the selection: twelve months
        // are selected here, but January alone is bold.
        EXPECT_EQ(month_item(m)->font().bold(), m == 1);
        EXPECT_EQ(month_item(m)->toolTip(), QStringLiteral("%1月：整月已选择").arg(m));
        EXPECT_EQ(month_item(m)->text(), MONTH_NAMES[m - 1]);
    }
    EXPECT_EQ(selector.lst_month->objectName(), QStringLiteral("periodMonthList"));
    EXPECT_EQ(selector.lst_month->size(), QSize(52, 220));
    EXPECT_EQ(selector.btn_all->text(), QStringLiteral("恢复全年"));
    EXPECT_EQ(calls, 0);
}

TEST_F(DaySelector, CalendarPlacesDaysOnTheWeekdaysOfItsYearMondayFirst) {
    struct Case {
        std::optional<int> year;
        std::pair<int, int> jan1, jan31, feb1, feb29;
    };
    // Cells are row and column from 0, with Monday in column 0. A day has the index offset + day -
    // 1, split by seven: January 2000 starts at offset 5, so the 31st has index 35 and falls on
    // row 5, column 0. With no year the offset is 0.
    const Case cases[] = {
        {2000, {0, 5}, {5, 0}, {0, 1}, {4, 1}},  // 1 January 2000 a Saturday
        {2016, {0, 4}, {4, 6}, {0, 0}, {4, 0}},  // 1 January 2016 a Friday
        {std::nullopt, {0, 0}, {4, 2}, {0, 0}, {4, 0}},  // no weekday claim: rows of seven
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year.value_or(0));
        selector.set_weekday_year(c.year);
        click_month(1);
        EXPECT_EQ(cell_of(1), c.jan1);
        EXPECT_EQ(cell_of(31), c.jan31);
        click_month(2);
        EXPECT_EQ(selector.day_buttons().size(), 29u);
        EXPECT_EQ(cell_of(1), c.feb1);
        EXPECT_EQ(cell_of(29), c.feb29);
        EXPECT_EQ(selector.lbl_cur->text(), QStringLiteral("2月"));
        EXPECT_EQ(selector.weekday_header->isVisibleTo(&selector), c.year.has_value());
        EXPECT_EQ(selector.lbl_no_weekday->isVisibleTo(&selector), !c.year.has_value());
    }
    EXPECT_EQ(selector.day_buttons().front()->size(), QSize(22, 22));
}

TEST_F(DaySelector, PlainDayClickKeepsTheOtherMonths) {
    // A plain click reduces the shown month to that one day. The other eleven months stay whole,
    // so the map still has twelve entries.
    click_day(5);
    const MonthDaySelector::Selection sel = selector.selection();
    EXPECT_EQ(sel.at(1), std::set<int>{5});
    EXPECT_EQ(sel.size(), 12u);
    EXPECT_EQ(sel.at(2).size(), 29u);
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("1月5日、2月…"));
    EXPECT_EQ(month_item(1)->toolTip(), QStringLiteral("1月：已选择1天"));
    EXPECT_TRUE(selector.day_buttons()[4]->isChecked());
    EXPECT_FALSE(selector.day_buttons()[5]->isChecked());
    EXPECT_FALSE(selector.is_full_year());
    EXPECT_EQ(calls, 1);
}

TEST_F(DaySelector, ClicksWithAndWithoutCtrlBuildTheSummaries) {
    // A plain click on a month, unlike one on a day, replaces the whole selection with that month.
    click_month(3);
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("3月"));
    EXPECT_EQ(selector.selection().size(), 1u);
    EXPECT_EQ(selector._cur_month, 3);
    click_day(3);
    // Ctrl toggles a day. Adding 4 to 9 to the 3 makes an unbroken run, written as a range; taking
    // out 4, 6, 7 and 8 leaves 3, 5 and 9, written as the first day and the count.
    for (int d = 4; d <= 9; ++d) click_day(d, Qt::ControlModifier);
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("3月3~9日"));
    for (int d : {4, 6, 7, 8}) click_day(d, Qt::ControlModifier);
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("3月3日等3天"));
    EXPECT_EQ(month_item(3)->toolTip(), QStringLiteral("3月：已选择3天"));
    EXPECT_EQ(selector.selection().at(3), (std::set<int>{3, 5, 9}));

    click_month(2, Qt::ControlModifier);
    // The parts follow the calendar and not the clicks: February was added after March and still
    // comes first.
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("2月、3月3日等3天"));
    click_month(12, Qt::ControlModifier);
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("2月、3月3日等3天…"));
    EXPECT_TRUE(month_item(12)->isSelected());
    EXPECT_FALSE(month_item(4)->isSelected());
    EXPECT_TRUE(month_item(12)->font().bold());
    EXPECT_FALSE(month_item(3)->font().bold());
    // One call for each click: the plain month and day, six days added, four removed, two months
    // added.
    EXPECT_EQ(calls, 1 + 1 + 6 + 4 + 2);
}

TEST_F(DaySelector, EmptyingTheSelectionReadsNotSelected) {
    click_month(2);
    click_month(2, Qt::ControlModifier);
    EXPECT_TRUE(selector.selection().empty());
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("（未选择）"));
    EXPECT_EQ(month_item(2)->toolTip(), QStringLiteral("2月：未选择"));
    EXPECT_FALSE(month_item(2)->isSelected());

    // The last day of a month leaves with the month.
    click_month(4);
    click_day(10);
    click_day(10, Qt::ControlModifier);
    // No key is left with an empty set, so removing April's last day empties the map itself.
    EXPECT_TRUE(selector.selection().empty());

    QTest::mouseClick(selector.btn_all, Qt::LeftButton);
    EXPECT_TRUE(selector.is_full_year());
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("全年"));
    EXPECT_TRUE(selector.day_buttons()[0]->isChecked());
    EXPECT_EQ(calls, 6);
}

TEST_F(DaySelector, SetSelectionFiltersAndNotifiesOnlyWhenAsked) {
    // Months 0 and 13 lie outside the year and May has no days, so these entries are dropped. The
    // month to show, 15, is limited to 12, and false suppresses the callback.
    selector.set_selection({{0, {1}}, {5, {}}, {7, {1, 2, 3}}, {13, {4}}, {8, {40}}}, 15, false);
    const MonthDaySelector::Selection sel = selector.selection();
    EXPECT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel.at(7), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(sel.at(8), std::set<int>{40});  // days are not range-tested
    EXPECT_EQ(selector._cur_month, 12);
    EXPECT_EQ(selector.lbl_cur->text(), QStringLiteral("12月"));
    EXPECT_EQ(selector.lbl_sel->text(), QStringLiteral("7月1~3日、8月40日"));
    EXPECT_TRUE(month_item(7)->isSelected());
    EXPECT_FALSE(month_item(1)->isSelected());
    EXPECT_FALSE(selector.day_buttons()[0]->isChecked());
    EXPECT_EQ(calls, 0);

    selector.set_selection({{7, {1}}}, 7);
    EXPECT_TRUE(selector.day_buttons()[0]->isChecked());
    EXPECT_FALSE(selector.day_buttons()[1]->isChecked());
    EXPECT_EQ(calls, 1);
    selector.set_selection({{7, {1}}});  // the current month stays
    EXPECT_EQ(selector._cur_month, 7);
}

TEST_F(DaySelector, KeyboardShowsAnotherMonthWithoutChangingTheSelection) {
    click_month(3);
    const int before = calls;
    selector.lst_month->setFocus();
    // Down moves the list's current row, which decides the month shown. The shown month and the
    // selected months are separate states.
    QTest::keyClick(selector.lst_month, Qt::Key_Down);
    EXPECT_EQ(selector._cur_month, 4);
    EXPECT_EQ(selector.lbl_cur->text(), QStringLiteral("4月"));
    EXPECT_EQ(selector.day_buttons().size(), 30u);
    EXPECT_EQ(selector.selection().size(), 1u);
    EXPECT_TRUE(month_item(3)->isSelected());
    EXPECT_FALSE(month_item(4)->isSelected());
    EXPECT_EQ(calls, before);
}

TEST(MonthDaySummary, PartsOfTheSelectedMonths) {
    using Sel = MonthDaySelector::Selection;
    // February is complete at 29 days, so the case with 28 has to be written as a range and not as
    // the bare month.
    std::set<int> feb;
    for (int d = 1; d <= 29; ++d) feb.insert(d);
    const std::vector<std::pair<Sel, const char16_t*>> cases{
        {{}, u"（未选择）"},
        {{{2, feb}}, u"2月"},
        {{{2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}}},
         u"2月1~28日"},
        {{{1, {31}}}, u"1月31日"},
        {{{1, {1, 3}}, {2, {2}}}, u"1月1日等2天、2月2日"},
        {{{1, {1}}, {2, {1}}, {3, {1}}}, u"1月1日、2月1日…"},
    };
    for (const auto& [sel, text] : cases) EXPECT_EQ(MonthDaySelector::summary(sel), QString::fromUtf16(text));
    EXPECT_EQ(MONTH_NAMES.size(), 12);
    EXPECT_EQ(MONTH_NAMES.front(), QStringLiteral("1月"));
    EXPECT_EQ(MONTH_NAMES.back(), QStringLiteral("12月"));
}

}  // namespace
}  // namespace tavoline
