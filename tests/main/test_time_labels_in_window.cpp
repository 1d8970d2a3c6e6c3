// Hours, weekdays and day counts as engineers read them in the window: a state at its EPW stamp,
// an interval from its start to its end, the weekdays of the file's own year, and counts and
// axes of the days shown.

#include "main/main_window.h"

#include "charts/hvac_report.h"
#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "core/epw_io.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "ui/analysis_period_widgets.h"
#include "ui/mpl_canvas.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/psychro_tab_probe.h"
#include "tabs/timeseries_choice.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class TimeLabelsInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        window.resize(1366, 768);
        window.show();
        test::script(window);
    }
    void open(const QString& path) {
        window.load_file(path);
        ASSERT_TRUE(window.epw);
    }
    QStringList cells_of(const QTableView& table) const {
        QStringList out;
        const QAbstractItemModel& m = *table.model();
        for (int r = 0; r < m.rowCount(); ++r)
            for (int c = 0; c < m.columnCount(); ++c) out << m.index(r, c).data().toString();
        return out;
    }

    QTemporaryDir dir;
    MainWindow window;
};

// 11 July, its 14th record (EPW hour 14, 13:00–14:00) with relative humidity, a state, and
// global radiation, an interval total, both missing.
TEST_F(TimeLabelsInWindowTest, AStateReadsAtItsStampAndAnIntervalFromStartToEnd) {
    open(test::EpwBuilder::days(QDate(2017, 7, 11), 1)
             .cell(14, 6 + 2, u"999"_s)
             .cell(14, 6 + 7, u"9999"_s)
             .write(dir));

    // The psychrometric chart's points (their hover and mark texts), and a state imported from the hour.
    tab_page::show_page(window, window.psychro);
    PsychroTabProbe probe{dynamic_cast<PsychroTab&>(*window.psychro)};
    probe.draw();
    ASSERT_TRUE(probe.plot_data());
    EXPECT_EQ(probe.plot_data()->time_labels.value(12), u"07月11日 13:00"_s);  // EPW hour 13; hour 14 has no humidity
    EXPECT_EQ(probe.plot_data()->time_labels.value(13), u"07月11日 15:00"_s);

    tab_page::show_page(window, window.air_handling);
    find_named<QComboBox>(*window.air_handling, "cb_month")->setCurrentText(u"7"_s);
    find_named<QComboBox>(*window.air_handling, "cb_day")->setCurrentText(u"11"_s);
    auto* hour = find_named<QComboBox>(*window.air_handling, "cb_hour");
    hour->setCurrentText(u"15:00"_s);
    ASSERT_EQ(hour->currentText(), u"15:00"_s);
    QTest::mouseClick(find_named<QPushButton>(*window.air_handling, "btn_import_hour"), Qt::LeftButton);
    const AirState& state = *dynamic_cast<AirHandlingTab&>(*window.air_handling).sm.selected();
    EXPECT_EQ(state.name, u"EPW_7月11日15时"_s);
    EXPECT_EQ(state.meta["source_index"], 14);  // the record of EPW hour 15
    EXPECT_EQ(window.epw->hour(14), 15);

    // The quality page names each missing value's hour as its field reads it.
    tab_page::show_page(window, window.quality);
    const auto* issues = find_named<QTableView>(*window.quality, "issue_table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return issues->model()->rowCount() > 0; }, 60000));
    const QStringList cells = cells_of(*issues);
    EXPECT_TRUE(cells.contains(u"07月11日 14:00（EPW记录14）"_s)) << cells.join(u" | ").toStdString();
    EXPECT_TRUE(cells.contains(u"07月11日 13:00–14:00（EPW记录14）"_s)) << cells.join(u" | ").toStdString();
}

// One record, 15 July's 14th (EPW hour 14, covering 13:00–14:00), with its dry bulb the day's
// highest: every page that names it says 14:00, and the hour selected to show it reads as the
// interval it covers. The next record's humidity is missing: the quality row names it at 15:00.
TEST_F(TimeLabelsInWindowTest, OneRecordReadsAtOneHourOnEveryPage) {
    open(test::EpwBuilder::days(QDate(2017, 7, 15), 1).cell(14, 6, u"45.0"_s).cell(15, 6 + 2, u"999"_s).write(dir));
    ASSERT_EQ(window.epw->hour(13), 14);

    // The psychrometric chart's hour mode: the bucket 13:00 chosen, its one point at its stamp.
    tab_page::show_page(window, window.psychro);
    PsychroTabProbe probe{dynamic_cast<PsychroTab&>(*window.psychro)};
    find_named<QRadioButton>(*window.psychro, "rb_hour")->setChecked(true);
    find_named<QComboBox>(*window.psychro, "hour_month")->setCurrentIndex(6);
    // The day list holds the days the file has in July: on this file 15日 alone.
    auto* day = find_named<QComboBox>(*window.psychro, "hour_day");
    day->setCurrentText(u"15日"_s);
    ASSERT_EQ(day->currentData().toInt(), 15);
    find_named<QComboBox>(*window.psychro, "hour_h")->setCurrentIndex(13);
    probe.draw();
    ASSERT_TRUE(probe.plot_data());
    EXPECT_EQ(probe.plot_data()->period, u"7月15日 13:00–14:00"_s);
    EXPECT_TRUE(probe.ax()->title().contains(u"7月15日 13:00–14:00"_s)) << probe.ax()->title().toStdString();
    ASSERT_EQ(probe.plot_data()->source_indices.size(), 1u);
    EXPECT_EQ(probe.plot_data()->source_indices.front(), 13);
    EXPECT_EQ(probe.plot_data()->time_labels.value(0), u"07月15日 14:00"_s);

    // The air page's state of that record, and its row in the calculation book.
    tab_page::show_page(window, window.air_handling);
    find_named<QComboBox>(*window.air_handling, "cb_month")->setCurrentText(u"7"_s);
    find_named<QComboBox>(*window.air_handling, "cb_day")->setCurrentText(u"15"_s);
    find_named<QComboBox>(*window.air_handling, "cb_hour")->setCurrentText(u"14:00"_s);
    QTest::mouseClick(find_named<QPushButton>(*window.air_handling, "btn_import_hour"), Qt::LeftButton);
    const AirState& state = *dynamic_cast<AirHandlingTab&>(*window.air_handling).sm.selected();
    EXPECT_EQ(state.meta["source_index"], 13);
    EXPECT_EQ(state.name, u"EPW_7月15日14时"_s);
    EXPECT_EQ(hvac_report::source_detail(state), u"EPW记录 14｜07月15日 14:00"_s);

    // The time-series box names the maximum's record.
    tab_page::show_page(window, window.timeseries);
    test::choose_chart_mode(*window.timeseries, timeseries_charts::ChartMode::hourly);
    QStringList texts;
    for (plot::Artist* artist : find_named<MplCanvas>(*window.timeseries, "canvas")->figure.axes().front()->artists())
        if (const auto* t = dynamic_cast<const plot::Text*>(artist)) texts << t->text();
    EXPECT_EQ(texts.filter(u"最大 45.00（7月15日 14:00）"_s).size(), 1) << texts.join(u" | ").toStdString();

    // The quality page's row of the missing humidity.
    tab_page::show_page(window, window.quality);
    const auto* issues = find_named<QTableView>(*window.quality, "issue_table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return issues->model()->rowCount() > 0; }, 60000));
    const QStringList cells = cells_of(*issues);
    EXPECT_TRUE(cells.contains(u"07月15日 15:00（EPW记录15）"_s)) << cells.join(u" | ").toStdString();
}

// 2016 began on a Friday; a typical year's dates claim no weekday.
TEST_F(TimeLabelsInWindowTest, TheDaySelectorShowsTheWeekdaysOfTheFilesYear) {
    open(test::EpwBuilder::leap_year(2016).write(dir));
    tab_page::show_page(window, window.timeseries);
    auto* selector = find_named<MonthDaySelector>(*window.timeseries, "ts_sel");
    const auto column_of_first = [&] {
        int row = 0, column = 0, rows = 0, columns = 0;
        selector->grid->getItemPosition(selector->grid->indexOf(selector->day_buttons().front()), &row, &column, &rows, &columns);
        return column;
    };
    EXPECT_EQ(column_of_first(), 4);  // under 五, Monday first
    EXPECT_TRUE(find_named<QWidget>(*selector, "periodWeekdays")->isVisible());
    EXPECT_FALSE(find_named<QWidget>(*selector, "periodNoWeekday")->isVisible());

    open(test::EpwBuilder::common_year()
             .edit([](int, QStringList& cells) { cells[0] = cells[1].toInt() % 2 == 1 ? u"1995"_s : u"2003"_s; })
             .write(dir, u"typical.epw"_s));
    tab_page::show_page(window, window.timeseries);
    EXPECT_EQ(column_of_first(), 0);
    EXPECT_FALSE(find_named<QWidget>(*selector, "periodWeekdays")->isVisible());
    // The note shows its whole text in the narrow calendar column of 1366 × 768.
    const auto* note = find_named<QLabel>(*selector, "periodNoWeekday");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), u"典型年或多年数据：日期不对应星期"_s);
    if (note->wordWrap())
        EXPECT_LE(note->heightForWidth(note->width()), note->height());
    else
        EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->contentsRect().width());
}

// The 逐日 hint counts the days shown, and the chart of July spans July.
TEST_F(TimeLabelsInWindowTest, TheDailyChartCountsAndSpansTheDaysShown) {
    open(test::EpwBuilder::leap_year(2016).write(dir));
    tab_page::show_page(window, window.timeseries);
    const TabPage& page = *window.timeseries;
    find_named<QComboBox>(page, "cat")->setCurrentText(u"时序曲线"_s);
    auto* mode = find_named<QComboBox>(page, "mode");
    mode->setCurrentText(u"逐日"_s);
    ASSERT_EQ(mode->currentText(), u"逐日"_s);
    const auto* hint = find_named<QLabel>(page, "mode_hint");
    EXPECT_TRUE(hint->text().startsWith(u"366 天逐日"_s)) << hint->text().toStdString();

    auto* selector = find_named<MonthDaySelector>(page, "ts_sel");
    QListWidget* months = selector->lst_month;
    QTest::mouseClick(months->viewport(), Qt::LeftButton, {}, months->visualItemRect(months->item(6)).center());
    EXPECT_TRUE(hint->text().startsWith(u"31 天逐日"_s)) << hint->text().toStdString();
    auto& figure = find_named<MplCanvas>(page, "canvas")->figure;
    ASSERT_EQ(figure.axes().size(), 1u);
    const auto [lo, hi] = figure.axes().front()->xlim();
    // 1 to 31 July of the leap year, days of year 183 to 213, within a day.
    EXPECT_NEAR(lo, 183.0, 1.0);
    EXPECT_NEAR(hi, 213.0, 1.0);

    QTest::mouseClick(selector->day_buttons().at(10), Qt::LeftButton);
    EXPECT_TRUE(hint->text().startsWith(u"1 天逐日"_s)) << hint->text().toStdString();
}

}  // namespace
}  // namespace tavoline
