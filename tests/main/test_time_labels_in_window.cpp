// Hours, weekdays and day counts as engineers read them in the window: a state at its EPW stamp,
// an interval from its start to its end, the weekdays of the file's own year, and counts and
// axes of the days shown.

#include "main/main_window.h"

#include "charts/hvac_report.h"
#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "core/epw_io.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "ui/analysis_period_widgets.h"
#include "ui/mpl_canvas.h"

#include "main/editor_typing.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/table_cells.h"
#include "support/test_data.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_probes.h"
#include "tabs/psychro_page_controls.h"
#include "tabs/timeseries_choice.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::cell_text;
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
    // The psychrometric chart's hour mode on the hour bucket `bucket` of `day` July: the one
    // record the chart, and the comfort page after it, take.
    void choose_july_hour(int day, int bucket) {
        tab_page::show_page(window, window.psychro);
        find_named<QRadioButton>(*window.psychro, "rb_hour")->setChecked(true);
        find_named<QComboBox>(*window.psychro, "hour_month")->setCurrentIndex(6);
        auto* days = find_named<QComboBox>(*window.psychro, "hour_day");
        days->setCurrentText(QStringLiteral("%1日").arg(day));
        ASSERT_EQ(days->currentData().toInt(), day);
        find_named<QComboBox>(*window.psychro, "hour_h")->setCurrentIndex(bucket);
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
    auto& psychro = dynamic_cast<PsychroTab&>(*window.psychro);
    test::click_draw(psychro);
    ASSERT_TRUE(psychro.plot_data());
    EXPECT_EQ(psychro.plot_data()->time_labels.value(12), u"07月11日 13:00"_s);  // EPW hour 13; hour 14 has no humidity
    EXPECT_EQ(psychro.plot_data()->time_labels.value(13), u"07月11日 15:00"_s);

    tab_page::show_page(window, window.air_handling);
    find_named<QComboBox>(*window.air_handling, "cb_month")->setCurrentText(u"7"_s);
    find_named<QComboBox>(*window.air_handling, "cb_day")->setCurrentText(u"11"_s);
    auto* hour = find_named<QComboBox>(*window.air_handling, "cb_hour");
    hour->setCurrentText(u"15:00"_s);
    ASSERT_EQ(hour->currentText(), u"15:00"_s);
    QTest::mouseClick(find_named<QPushButton>(*window.air_handling, "btn_import_hour"), Qt::LeftButton);
    const AirState& state = *dynamic_cast<AirHandlingTab&>(*window.air_handling).model().states().selected();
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
    // The day list holds the days the file has in July: on this file 15日 alone.
    ASSERT_NO_FATAL_FAILURE(choose_july_hour(15, 13));
    auto& psychro = dynamic_cast<PsychroTab&>(*window.psychro);
    test::click_draw(psychro);
    ASSERT_TRUE(psychro.plot_data());
    EXPECT_EQ(psychro.plot_data()->period, u"7月15日 13:00–14:00"_s);
    EXPECT_TRUE(psychro.chart_axes()->title().contains(u"7月15日 13:00–14:00"_s)) << psychro.chart_axes()->title().toStdString();
    ASSERT_EQ(psychro.plot_data()->source_indices.size(), 1u);
    EXPECT_EQ(psychro.plot_data()->source_indices.front(), 13);
    EXPECT_EQ(psychro.plot_data()->time_labels.value(0), u"07月15日 14:00"_s);

    // The air page's state of that record, and its row in the calculation book.
    tab_page::show_page(window, window.air_handling);
    find_named<QComboBox>(*window.air_handling, "cb_month")->setCurrentText(u"7"_s);
    find_named<QComboBox>(*window.air_handling, "cb_day")->setCurrentText(u"15"_s);
    find_named<QComboBox>(*window.air_handling, "cb_hour")->setCurrentText(u"14:00"_s);
    QTest::mouseClick(find_named<QPushButton>(*window.air_handling, "btn_import_hour"), Qt::LeftButton);
    const AirState& state = *dynamic_cast<AirHandlingTab&>(*window.air_handling).model().states().selected();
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

// The same record of a whole real year, 15 July's EPW hour 14 (record 4694), chosen on the
// psychrometric chart's hour mode: the comfort page analyses it alone, its hourly list names it
// at 14:00 and every run table runs it from 13:00 to 14:00; located from the list, the chart's
// selection names it at 14:00. The editor's row of it reads as the hour it covers, and an entry
// typed there changes that record and is logged under its number.
TEST_F(TimeLabelsInWindowTest, OneRecordOfARealYearReadsAtOneHourOnTheComfortAndEditorPages) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    test::install_prompts(*window.comfort);
    open(chicago);
    constexpr Eigen::Index record = 4693;
    ASSERT_EQ(window.epw->month(record), 7);
    ASSERT_EQ(window.epw->day(record), 15);
    ASSERT_EQ(window.epw->hour(record), 14);
    ASSERT_NO_FATAL_FAILURE(choose_july_hour(15, 13));

    ComfortTab& comfort = *window.comfort;
    tab_page::show_page(window, &comfort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return comfort.analysis().result() && !comfort.has_running_work(); }, 120000));
    const ComfortResult& result = *comfort.analysis().result();
    ASSERT_EQ(result.count, 1);
    ASSERT_EQ(result.source_indices[0], record);
    EXPECT_EQ(find_named<QLabel>(comfort, "range_label")->text(), u"焓湿图当前范围：7月15日 13:00–14:00"_s);
    auto* tabs = find_named<QTabWidget>(comfort, "result_tabs");

    tabs->setCurrentIndex(3);
    auto* hourly = find_named<QTableView>(comfort, "result_table");
    ASSERT_EQ(hourly->model()->rowCount(), 1);
    EXPECT_EQ(cell_text(*hourly, 0, 0), u"07月15日 14:00"_s);
    EXPECT_EQ(cell_text(*hourly, 0, 1), u"4694"_s);

    // A July afternoon in the sun: a heat run of that one hour.
    tabs->setCurrentIndex(0);
    ASSERT_GE(result.outdoor.utci_sun[0], 26.0);
    const auto* utci_runs = find_named<QTableWidget>(comfort, "utci_period_table");
    ASSERT_EQ(utci_runs->rowCount(), 1);
    EXPECT_EQ(cells_of(*utci_runs).mid(1), (QStringList{u"07月15日 13:00"_s, u"07月15日 14:00"_s, u"1"_s}));

    // The strategies' union holds the hour: its longest run starts at 13:00 and lasts it, and
    // its run table, shown by a click on its row, runs it from 13:00 to 14:00.
    tabs->setCurrentIndex(1);
    auto* strategies = find_named<QTableWidget>(comfort, "strategy_table");
    const int union_row = strategies->rowCount() - 1;
    ASSERT_EQ(cell_text(*strategies, union_row, 1), u"1"_s) << "the record lies in no strategy zone";
    EXPECT_EQ(cell_text(*strategies, union_row, 4), u"1h · 07月15日 13:00"_s);
    QTest::mouseClick(strategies->viewport(), Qt::LeftButton, {}, test::cell_rect(*strategies, union_row).center());
    const auto* runs = find_named<QTableWidget>(comfort, "period_table");
    EXPECT_EQ(cells_of(*runs), (QStringList{u"07月15日 13:00"_s, u"07月15日 14:00"_s, u"1"_s, u"4694–4694"_s}));

    tabs->setCurrentIndex(3);
    // A double click as the view takes it: its first press picks the row.
    QTest::mouseClick(hourly->viewport(), Qt::LeftButton, {}, test::cell_rect(*hourly, 0).center());
    QTest::mouseDClick(hourly->viewport(), Qt::LeftButton, {}, test::cell_rect(*hourly, 0).center());
    ASSERT_EQ(window.tabs->currentWidget(), window.psychro);
    ASSERT_EQ(dynamic_cast<PsychroTab&>(*window.psychro).selected_record(), std::optional<Eigen::Index>(record));
    EXPECT_TRUE(find_named<QPushButton>(*window.psychro, "btn_marked")->toolTip().startsWith(u"07月15日 14:00 · EPW记录 4694"_s))
        << find_named<QPushButton>(*window.psychro, "btn_marked")->toolTip().toStdString();

    // The editor, filtered to 15 July: the record's row reads as its hour's interval.
    tab_page::show_page(window, window.editor);
    find_named<QCheckBox>(*window.editor, "chk_psy")->setChecked(false);
    QTest::mouseClick(find_named<QRadioButton>(*window.editor, "rb_day_f"), Qt::LeftButton);
    find_named<QComboBox>(*window.editor, "f_dmonth")->setCurrentIndex(6);
    find_named<QComboBox>(*window.editor, "f_day")->setCurrentIndex(14);
    QTest::mouseClick(find_named<QPushButton>(*window.editor, "btn_filter"), Qt::LeftButton);
    auto* table = find_named<QTableView>(*window.editor, "view");
    ASSERT_EQ(table->model()->rowCount(), 24);
    EXPECT_EQ(cell_text(*table, 13, 0), u"7"_s);
    EXPECT_EQ(cell_text(*table, 13, 1), u"15"_s);
    EXPECT_EQ(cell_text(*table, 13, 2), u"13:00–14:00"_s);
    EXPECT_EQ(table->model()->index(13, 2).data(Qt::ToolTipRole).toString(), u"13:00–14:00（EPW原始小时=14）"_s);
    test::click_cell(*table, 13, test::EDIT_COLUMN);
    test::type_into(*table, u"33.5"_s);
    EXPECT_EQ(window.epw->get(u"drybulb")(record), 33.5);
    ASSERT_FALSE(window.change_log.empty());
    EXPECT_EQ(window.change_log.back().note, u"EPW记录4694"_s);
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
