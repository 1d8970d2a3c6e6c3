// A file of two real years, Chicago's numbered 2018 and Tokyo's 2019, as a user would join them:
// every place that names a record names its year too, and one record reads alike on every row
// of the quality centre that names it and on every text of the psychrometric page.

#include "main/main_window.h"

#include "core/comfort_analysis.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/psychro/psychro_tables.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/tab_page.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/popup_menu.h"
#include "support/repeated_years.h"
#include "support/table_cells.h"
#include "support/test_data.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_probes.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::cell_text;
using test::find_named;

// Tokyo's 26 October, EPW hour 17 (16:00–17:00): its humidity, a state, and its global
// radiation, an interval total, are missing, so that two quality rows name it.
constexpr Eigen::Index PLANTED = 8760 + (299 - 1) * 24 + 16;

class YearsNamedInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        window.resize(1366, 768);
        window.show();
        test::script(window);
    }
    QString two_years(const QString& chicago, const QString& tokyo) {
        QStringList lines = QString::fromUtf8(test::read_file(test::write_years(dir, {{chicago, 2018}, {tokyo, 2019}})))
                                .split(u'\n');
        QStringList cells = lines[8 + PLANTED].split(u',');
        cells[6 + 2] = u"999"_s;
        cells[6 + 7] = u"9999"_s;
        lines[8 + PLANTED] = cells.join(u',');
        return test::write_file(dir, u"two_years.epw"_s, lines.join(u'\n'));
    }
    // Runs `act` on the column menu that `btn_columns` opens.
    void on_column_menu(const std::function<void(QMenu&)>& act) {
        EXPECT_TRUE(test::on_popup_menu(*find_named<QPushButton>(*window.editor, "btn_columns"), act));
    }
    static QAction* action_named(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    QStringList header(const QTableView& table) const {
        QStringList out;
        for (int c = 0; c < table.model()->columnCount(); ++c) out << table.model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // How a record is named, from its own columns.
    QString named(Eigen::Index i, bool interval) const {
        const EPWData& d = *window.epw;
        const QString time = interval ? u"%1:00–%2:00"_s.arg(d.hour(i) - 1, 2, 10, QChar(u'0')).arg(d.hour(i), 2, 10, QChar(u'0'))
                                      : u"%1:00"_s.arg(d.hour(i), 2, 10, QChar(u'0'));
        return u"%1年%2月%3日 %4"_s.arg(d.year(i))
            .arg(d.month(i), 2, 10, QChar(u'0'))
            .arg(d.day(i), 2, 10, QChar(u'0'))
            .arg(time);
    }

    QTemporaryDir dir;
    MainWindow window;
};

TEST_F(YearsNamedInWindowTest, TheEditorQualityCentreAndComfortTableNameEachRecordsYear) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
    test::install_prompts(*window.comfort);
    window.load_file(two_years(chicago, tokyo));
    ASSERT_TRUE(window.epw);
    ASSERT_EQ(window.epw->n_rows, 17520);

    // The editor on 1 January: 48 rows, each year's 24 under its year.
    tab_page::show_page(window, window.editor);
    auto* table = find_named<QTableView>(*window.editor, "view");
    EXPECT_EQ(header(*table), (QStringList{u"年"_s, u"月"_s, u"日"_s, u"时段"_s, u"干球温度 (°C)"_s}));
    QTest::mouseClick(find_named<QRadioButton>(*window.editor, "rb_day_f"), Qt::LeftButton);
    find_named<QComboBox>(*window.editor, "f_dmonth")->setCurrentIndex(0);
    find_named<QComboBox>(*window.editor, "f_day")->setCurrentIndex(0);
    QTest::mouseClick(find_named<QPushButton>(*window.editor, "btn_filter"), Qt::LeftButton);
    EXPECT_EQ(find_named<QLabel>(*window.editor, "hint")->text(), u"已筛选 48 行"_s);
    ASSERT_EQ(table->model()->rowCount(), 48);
    for (int row : {0, 23, 24, 47}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell_text(*table, row, 0), row < 24 ? u"2018"_s : u"2019"_s);
        EXPECT_EQ(cell_text(*table, row, 1), u"1"_s);
        EXPECT_EQ(cell_text(*table, row, 2), u"1"_s);
        EXPECT_EQ(cell_text(*table, row, 3), row % 24 == 0 ? u"00:00–01:00"_s : u"23:00–24:00"_s);
    }
    EXPECT_EQ(cell_text(*table, 24, 4), QString::number(window.epw->get(u"drybulb")(8760), 'f', 2));

    // 管理显示列 offers the year, ticked; unticked, the table is the Part's month, day and hour.
    on_column_menu([&](QMenu& menu) {
        QAction* year = action_named(menu, u"年份"_s);
        ASSERT_TRUE(year);
        EXPECT_TRUE(year->isCheckable());
        EXPECT_TRUE(year->isChecked());
        year->trigger();
    });
    EXPECT_EQ(header(*table), (QStringList{u"月"_s, u"日"_s, u"时段"_s, u"干球温度 (°C)"_s}));
    EXPECT_EQ(table->model()->rowCount(), 48);
    EXPECT_EQ(find_named<QLabel>(*window.editor, "hint")->text(), u"已隐藏年份列"_s);
    on_column_menu([&](QMenu& menu) {
        QAction* year = action_named(menu, u"年份"_s);
        ASSERT_TRUE(year);
        EXPECT_FALSE(year->isChecked());
        year->trigger();
    });
    EXPECT_EQ(cell_text(*table, 47, 0), u"2019"_s);

    // The quality centre: every first position names the year, and the planted record reads
    // as its hour's interval on the humidity row and the radiation row alike.
    tab_page::show_page(window, window.quality);
    const auto* issues = find_named<QTableView>(*window.quality, "issue_table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return issues->model()->rowCount() > 0; }, 60000));
    const QString planted = named(PLANTED, true) + u"（EPW记录%1）"_s.arg(PLANTED + 1);
    ASSERT_EQ(planted, u"2019年10月26日 16:00–17:00（EPW记录15929）"_s);
    int naming_planted = 0, naming_records = 0;
    for (int r = 0; r < issues->model()->rowCount(); ++r) {
        const QString first = cell_text(*issues, r, 4);
        const qsizetype at = first.indexOf(u"（EPW记录"_s);
        if (at < 0) continue;
        ++naming_records;
        const Eigen::Index record = first.mid(at + 6).chopped(1).toLongLong() - 1;
        EXPECT_EQ(first, named(record, true) + u"（EPW记录%1）"_s.arg(record + 1)) << cell_text(*issues, r, 1).toStdString();
        if (first == planted) ++naming_planted;
    }
    EXPECT_GE(naming_planted, 2);
    EXPECT_GE(naming_records, naming_planted);

    // The comfort page on 15 July's bucket 13:00, chosen on the chart's hour mode: one record of
    // each year, each named with its year.
    tab_page::show_page(window, window.psychro);
    find_named<QRadioButton>(*window.psychro, "rb_hour")->setChecked(true);
    find_named<QComboBox>(*window.psychro, "hour_month")->setCurrentIndex(6);
    find_named<QComboBox>(*window.psychro, "hour_day")->setCurrentText(u"15日"_s);
    find_named<QComboBox>(*window.psychro, "hour_h")->setCurrentIndex(13);
    ComfortTab& comfort = *window.comfort;
    tab_page::show_page(window, &comfort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return comfort.analysis().result() && !comfort.has_running_work(); }, 120000));
    find_named<QTabWidget>(comfort, "result_tabs")->setCurrentIndex(3);
    auto* hourly = find_named<QTableView>(comfort, "result_table");
    ASSERT_EQ(hourly->model()->rowCount(), 2);
    EXPECT_EQ(cell_text(*hourly, 0, 0), u"2018年07月15日 14:00"_s);
    EXPECT_EQ(cell_text(*hourly, 0, 1), u"4694"_s);
    EXPECT_EQ(cell_text(*hourly, 1, 0), u"2019年07月15日 14:00"_s);
    EXPECT_EQ(cell_text(*hourly, 1, 1), u"13454"_s);

    // The runs of UTCI risk and of a strategy name their ends with the year too: two records of
    // one July day, a year apart, are two runs of an hour each.
    const auto expect_runs_of_the_two_records = [&](const QTableWidget& runs, int start_column) {
        SCOPED_TRACE(runs.objectName().toStdString());
        ASSERT_EQ(runs.rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const QString year = row == 0 ? u"2018"_s : u"2019"_s;
            EXPECT_EQ(runs.item(row, start_column)->text(), year + u"年07月15日 13:00"_s);
            EXPECT_EQ(runs.item(row, start_column + 1)->text(), year + u"年07月15日 14:00"_s);
        }
    };
    find_named<QTabWidget>(comfort, "result_tabs")->setCurrentIndex(0);
    expect_runs_of_the_two_records(*find_named<QTableWidget>(comfort, "utci_period_table"), 1);
    find_named<QTabWidget>(comfort, "result_tabs")->setCurrentIndex(1);
    auto* strategies = find_named<QTableWidget>(comfort, "strategy_table");
    const int all_strategies = strategies->rowCount() - 1;
    strategies->scrollToItem(strategies->item(all_strategies, 0));
    QTest::mouseClick(strategies->viewport(), Qt::LeftButton, {},
                      strategies->visualItemRect(strategies->item(all_strategies, 0)).center());
    EXPECT_EQ(strategies->item(all_strategies, 4)->text(), u"1h · 2018年07月15日 13:00"_s);
    expect_runs_of_the_two_records(*find_named<QTableWidget>(comfort, "period_table"), 0);
}

// The psychrometric chart on 15 July's 14:00 of both years: the hover and selection texts, the
// mark it adds, the property tables, their CSV and the comparison name each point with its year.
TEST_F(YearsNamedInWindowTest, ThePsychrometricPageNamesEachPointsYear) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
    window.load_file(two_years(chicago, tokyo));
    ASSERT_TRUE(window.epw);
    auto& page = dynamic_cast<PsychroTab&>(*window.psychro);
    test::FakePrompts* prompts = test::install_prompts(page);
    tab_page::show_page(window, &page);
    find_named<QRadioButton>(page, "rb_hour")->setChecked(true);
    find_named<QComboBox>(page, "hour_month")->setCurrentIndex(6);
    find_named<QComboBox>(page, "hour_day")->setCurrentText(u"15日"_s);
    find_named<QComboBox>(page, "hour_h")->setCurrentIndex(13);
    test::click_draw(page);
    ASSERT_TRUE(page.plot_data());
    const PsychroPlotData& drawn = *page.plot_data();
    ASSERT_EQ(drawn.source_indices, (std::vector<Eigen::Index>{4693, 13453}));
    const QStringList names{named(4693, false), named(13453, false)};
    ASSERT_EQ(names, (QStringList{u"2018年07月15日 14:00"_s, u"2019年07月15日 14:00"_s}));

    FigureCanvas* canvas = find_named<MplCanvas>(page, "canvas")->canvas;
    const QPoint tokyo_point =
        page.chart_axes()->data_to_pixel({drawn.tdb(1), drawn.w_gkg(1)}).toPoint();
    QMouseEvent move(QEvent::MouseMove, tokyo_point, canvas->mapToGlobal(tokyo_point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    const auto* status = find_named<QLabel>(page, "hover_lbl");
    EXPECT_TRUE(status->text().startsWith(u" ● 实际EPW数据点  |  2019年07月15日 14:00  |  EPW记录 13454  |"_s))
        << status->text().toStdString();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, tokyo_point);
    ASSERT_EQ(page.selected_record(), 13453);
    EXPECT_TRUE(status->text().startsWith(u" ★ 2019年07月15日 14:00  |  EPW记录 13454  |"_s)) << status->text().toStdString();
    EXPECT_TRUE(find_named<QPushButton>(page, "btn_marked")->toolTip().startsWith(u"2019年07月15日 14:00 · EPW记录 13454"_s));

    find_named<QPushButton>(page, "btn_add_mark")->click();
    EXPECT_EQ(status->text(), u" 已加入 M1：2019年07月15日 14:00 · EPW记录 13454"_s);
    find_named<QPushButton>(page, "btn_marked")->click();
    const auto* marked = page.findChild<StateTableDialog*>(u"_marked_table_dlg"_s);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->windowTitle(), u"已标记点属性参数 — 2019年07月15日 14:00 — EPW记录 13454"_s);
    EXPECT_EQ(marked->displayed_rows().at(0).at(0), names[1]);
    find_named<QPushButton>(page, "btn_mark_list")->click();
    const auto* compare = page.findChild<MarkedPointsDialog*>(u"_marked_compare_dlg"_s);
    ASSERT_TRUE(compare);
    EXPECT_EQ(compare->displayed_rows().at(0).at(0), u"M1 · 2019年07月15日 14:00"_s);

    // The period's table and the CSV it writes: one row of each year.
    find_named<QPushButton>(page, "btn_table")->click();
    auto* table = page.findChild<StateTableDialog*>(u"_table_dlg"_s);
    ASSERT_TRUE(table);
    const std::vector<QStringList> rows = table->displayed_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ((QStringList{rows[0].at(0), rows[1].at(0)}), names);
    prompts->save_path = dir.filePath(u"points.csv"_s);
    table->_export_csv();
    QFile csv(*prompts->save_path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(names[0] + u','));
    EXPECT_TRUE(lines[2].startsWith(names[1] + u','));
}

}  // namespace
}  // namespace tavoline
