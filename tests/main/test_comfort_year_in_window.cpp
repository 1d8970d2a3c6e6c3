// The comfort page's result tables on a whole real year, in the real window at 1366×768: after
// a re-analysis started with the Givoni tab shown, every result tab shows all of its rows as
// the result gives them, each column as wide as its head and its texts, and the progress strip
// takes its own room instead of lying over the controls.

#include "main/main_window.h"

#include "core/text_format.h"
#include "tabs/comfort/comfort_export_ui.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/comfort/comfort_views.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_probes.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace tavoline {
namespace {

using test::find_named;
using text_format::qgrouped;

enum ResultTab { UTCI, GIVONI, INDOOR, HOURLY, METHOD };

// The strip stands clear of the controls and of the results.
void expect_strip_in_its_own_room(const ComfortTab& page) {
    const QWidget* strip = find_named<QWidget>(page, "analysis_busy_frame");
    EXPECT_TRUE(strip->isVisible());
    for (const char* name : {"control_scroll", "result_tabs", "card_valid"}) {
        const QWidget* other = find_named<QWidget>(page, name);
        const QRect area(other->mapTo(&page, QPoint(0, 0)), other->size());
        EXPECT_FALSE(strip->geometry().intersects(area)) << name;
    }
}

// Every cell's text, row by row.
std::vector<QStringList> shown(const QTableWidget& table) {
    std::vector<QStringList> rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c) cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
        rows.push_back(cells);
    }
    return rows;
}

// No head and no text of a fitted column is cut: each is at least as wide as its head and,
// but for the stretched last one, as the widest of its texts.
void expect_whole_columns(const QTableWidget& table) {
    const QHeaderView& head = *table.horizontalHeader();
    for (int c = 0; c < table.columnCount(); ++c) {
        const QString name = table.objectName() + QStringLiteral(" · ") + table.horizontalHeaderItem(c)->text();
        EXPECT_GE(head.sectionSize(c), head.sectionSizeHint(c)) << name.toStdString();
        if (head.sectionResizeMode(c) != QHeaderView::Stretch && c + 1 < table.columnCount()) {
            EXPECT_GE(head.sectionSize(c), static_cast<const QAbstractItemView&>(table).sizeHintForColumn(c))
                << name.toStdString();
        }
    }
}

std::int64_t hours_in(const std::vector<QStringList>& rows, int column) {
    std::int64_t sum = 0;
    for (const QStringList& row : rows) sum += QString(row[column]).remove(QLatin1Char(',')).toLongLong();
    return sum;
}

// The hour of the year that "MM月DD日 HH:00" names, on a common year; 24:00 is the end of its day.
int hour_of_year(const QString& text) {
    const QDate date(2001, text.mid(0, 2).toInt(), text.mid(3, 2).toInt());
    return (date.dayOfYear() - 1) * 24 + text.mid(7, 2).toInt();
}

// Every run of a table reads from the start of its first hour to the end of its last: as
// many hours apart as it lasts. Whether one lasts a single hour.
bool expect_runs_span_their_hours(const std::vector<QStringList>& rows, int start, int end, int hours) {
    bool one_hour = false;
    for (const QStringList& row : rows) {
        const int length = QString(row[hours]).remove(QLatin1Char(',')).toInt();
        EXPECT_EQ(hour_of_year(row[end]) - hour_of_year(row[start]), length) << row.join(u" | ").toStdString();
        one_hour = one_hour || length == 1;
    }
    return one_hour;
}

// Counts the cells a view measures; painting measures none.
class MeasuringDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

std::vector<int> widths(const QTableWidget& table) {
    std::vector<int> sizes;
    for (int c = 0; c < table.columnCount(); ++c) sizes.push_back(table.horizontalHeader()->sectionSize(c));
    return sizes;
}

// The window at 1366×768 with `file` open and its first analysis done, the comfort page in sight.
void analyse_on_page(MainWindow& window, const QString& file) {
    test::install_prompts(*window.comfort);
    test::script(window);
    window.resize(1366, 768);
    window.show();
    window.load_file(file);
    const ComfortTab& probed = *window.comfort;
    window.tabs->setCurrentWidget(window.comfort);
    QTRY_VERIFY_WITH_TIMEOUT(!comfort_runs(probed).active(), 120000);
}

class ComfortYearInWindowTest : public test::IsolatedSettings {};

TEST_F(ComfortYearInWindowTest, EveryResultTabShowsTheWholeYearAfterAReanalysisFromTheGivoniTab) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    analyse_on_page(window, chicago);
    ASSERT_EQ(window.epw->n_rows, 8760);
    ComfortTab& page = *window.comfort;
    const ComfortTab& probed = page;
    auto* tabs = find_named<QTabWidget>(page, "result_tabs");
    tabs->setCurrentIndex(GIVONI);

    // 强制同步并重新分析: the strip runs in a room of its own, clear of the range group.
    auto* sync = find_named<QPushButton>(page, "btn_sync");
    sync->click();
    ASSERT_TRUE(comfort_runs(probed).active());
    QApplication::processEvents();
    expect_strip_in_its_own_room(page);
    QTRY_VERIFY_WITH_TIMEOUT(!comfort_runs(probed).active(), 120000);
    QApplication::processEvents();
    const QWidget* strip = find_named<QWidget>(page, "analysis_busy_frame");
    EXPECT_FALSE(strip->isVisible());
    ASSERT_TRUE(page.analysis().result());
    const ComfortResult& result = *probed.analysis().result();
    ASSERT_EQ(result.count, 8760);

    // Givoni, drawn as the result arrived: every strategy, and the periods of the first.
    const auto* strategies = find_named<QTableWidget>(page, "strategy_table");
    const auto* periods = find_named<QTableWidget>(page, "period_table");
    const std::vector<StrategyRow> strategy_rows = comfort_views::strategy_rows(result);
    std::vector<QStringList> expected;
    for (const StrategyRow& row : strategy_rows) expected.push_back(comfort_views::strategy_cells(row, result.count));
    EXPECT_EQ(shown(*strategies), expected);
    ASSERT_FALSE(strategy_rows.empty());
    const std::vector<MaskPeriod>& first_periods = strategy_rows.front().profile.periods;
    ASSERT_EQ(periods->rowCount(), int(first_periods.size()));
    EXPECT_GT(periods->rowCount(), 50);  // a year of a strategy breaks into many periods
    EXPECT_EQ(hours_in(shown(*periods), 2), strategy_rows.front().hours);
    EXPECT_EQ(periods->item(0, 0)->text(), first_periods.front().start);
    EXPECT_EQ(periods->item(periods->rowCount() - 1, 1)->text(), first_periods.back().end);
    const bool givoni_single = expect_runs_span_their_hours(shown(*periods), 0, 1, 2);

    // 室外UTCI, drawn when it is clicked: the ten stress classes and every risk period.
    tabs->setCurrentIndex(UTCI);
    QApplication::processEvents();
    const auto* stress = find_named<QTableWidget>(page, "utci_table");
    const auto* risks = find_named<QTableWidget>(page, "utci_period_table");
    ASSERT_EQ(stress->rowCount(), int(outdoor_comfort::UTCI_CATEGORY_ORDER.size()));
    for (int r = 0; r < stress->rowCount(); ++r) {
        const UtciCategoryHours& hours = result.outdoor.summary.category_hours[std::size_t(r)];
        EXPECT_EQ(shown(*stress)[std::size_t(r)],
                  (QStringList{QString::fromUtf16(outdoor_comfort::UTCI_CATEGORY_ORDER[std::size_t(r)].label),
                               qgrouped(hours.shade), qgrouped(hours.sun)}));
    }
    expected.clear();
    for (const UtciPeriodRow& row : comfort_views::utci_period_rows(comfort_views::utci_risk_profiles(result)))
        expected.push_back({row.risk, row.period.start, row.period.end, qgrouped(row.period.hours)});
    EXPECT_GT(expected.size(), 50u);
    EXPECT_EQ(shown(*risks), expected);
    const bool utci_single = expect_runs_span_their_hours(shown(*risks), 1, 2, 3);
    EXPECT_TRUE(givoni_single || utci_single);  // a run of one hour is among them
    // Its four columns, 持续小时 last, fit the table at 1366×768 without scrolling.
    EXPECT_LE(risks->horizontalHeader()->length(), risks->viewport()->width());

    // The indoor scenarios, the hourly rows of the whole year and the strategy bounds.
    tabs->setCurrentIndex(INDOOR);
    QApplication::processEvents();
    const auto* scenarios = find_named<QTableWidget>(page, "scenario_table");
    EXPECT_EQ(scenarios->rowCount(), 3);
    for (int r = 0; r < scenarios->rowCount(); ++r) EXPECT_FALSE(scenarios->item(r, 1)->text().isEmpty());
    tabs->setCurrentIndex(HOURLY);
    QApplication::processEvents();
    EXPECT_EQ(find_named<QTableView>(page, "result_table")->model()->rowCount(), 8760);
    tabs->setCurrentIndex(METHOD);
    QApplication::processEvents();
    const auto* bounds = find_named<QTableWidget>(page, "method_strategy_table");
    EXPECT_EQ(bounds->rowCount(), int(comfort_analysis::passive_strategy_zones().size()));

    // Each table as it stands on its shown tab.
    const std::pair<ResultTab, const QTableWidget*> shown_on[] = {{GIVONI, strategies}, {GIVONI, periods}, {UTCI, stress},
                                                                  {UTCI, risks},        {INDOOR, scenarios}, {METHOD, bounds}};
    for (const auto& [tab, table] : shown_on) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        expect_whole_columns(*table);
    }

    // A report export shows the same strip in the same room.
    ComfortExportUi::set_export_busy(page, true, QStringLiteral("正在后台生成报告"));
    QApplication::processEvents();
    expect_strip_in_its_own_room(page);
    ComfortExportUi::set_export_busy(page, false);
    ComfortExportUi::hide_finished_progress(page);
}

// A theme switch changes no text: with the year's results in every table, two switches, with
// the page in sight and out of it, measure each table's cells once where it is in sight and
// once more when it is shown, and leave each column as wide as before, its head and texts
// whole. A text changed after the fill is measured and fitted.
TEST_F(ComfortYearInWindowTest, ThemeSwitchMeasuresEachTableOnceAndChangedTextsAreFitted) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    analyse_on_page(window, chicago);
    ComfortTab& page = *window.comfort;
    auto* tabs = find_named<QTabWidget>(page, "result_tabs");
    // Two switches first, so that the widths compared are those of a switched look.
    window.toggle_theme();
    window.toggle_theme();
    for (int tab : {GIVONI, UTCI, INDOOR, HOURLY, METHOD}) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    const std::pair<ResultTab, const char*> tables[] = {{GIVONI, "strategy_table"}, {GIVONI, "period_table"},
                                                        {UTCI, "utci_table"},       {UTCI, "utci_period_table"},
                                                        {INDOOR, "scenario_table"}, {METHOD, "method_strategy_table"}};
    std::vector<std::pair<QTableWidget*, MeasuringDelegate*>> measured;
    std::vector<std::vector<int>> before;
    for (const auto& [tab, name] : tables) {
        auto* table = find_named<QTableWidget>(page, name);
        ASSERT_GT(table->rowCount(), 0) << name;
        auto* delegate = new MeasuringDelegate(table);
        table->setItemDelegate(delegate);
        measured.emplace_back(table, delegate);
        before.push_back(widths(*table));
    }
    tabs->setCurrentIndex(GIVONI);
    window.toggle_theme();
    QApplication::processEvents();
    window.tabs->setCurrentWidget(window.overview);
    window.toggle_theme();
    QApplication::processEvents();
    window.tabs->setCurrentWidget(&page);
    for (std::size_t t = 0; t < measured.size(); ++t) {
        auto [table, delegate] = measured[t];
        tabs->setCurrentIndex(tables[t].first);
        QApplication::processEvents();
        // Fitted once when the switch finds the table in sight and once when it is next shown,
        // each column measured once each time.
        EXPECT_LE(delegate->measured, 2 * table->rowCount() * table->columnCount()) << tables[t].second;
        EXPECT_EQ(widths(*table), before[t]) << tables[t].second;
        expect_whole_columns(*table);
    }

    // In the theme of a fit taken up again, a column of a read-only table is as wide as a fit
    // measured anew makes it (an edit of the scenario table changes its scenario).
    window.toggle_theme();
    for (const auto& [tab, name] : tables) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        auto* table = find_named<QTableWidget>(page, name);
        if (table->editTriggers() != QAbstractItemView::NoEditTriggers) continue;
        const std::vector<int> switched = widths(*table);
        // An item's change forgets the fits; a change of style then measures every column.
        QTableWidgetItem* item = table->item(0, 0);
        const QString text = item->text();
        item->setText(text + u'·');
        item->setText(text);
        QEvent restyled(QEvent::StyleChange);
        QApplication::sendEvent(table, &restyled);
        QApplication::processEvents();
        EXPECT_EQ(widths(*table), switched) << name;
    }
    window.toggle_theme();

    // A period's start written longer than any other text widens its column to fit it.
    tabs->setCurrentIndex(GIVONI);
    auto* periods = find_named<QTableWidget>(page, "period_table");
    const int width = periods->horizontalHeader()->sectionSize(0);
    periods->item(periods->rowCount() - 1, 0)->setText(periods->item(0, 0)->text().repeated(3));
    QApplication::processEvents();
    EXPECT_GT(periods->horizontalHeader()->sectionSize(0), width);
    expect_whole_columns(*periods);
}

// What a switch finds out of sight, with the year's results on the comfort page in sight: a
// result tab, a folded section, another page with its chart, a list's popup. Each is restyled
// when it is shown and then looks as it does once switched in sight.
TEST_F(ComfortYearInWindowTest, WhatASwitchFindsOutOfSightLooksOnceShownAsIfSwitchedInSight) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    analyse_on_page(window, chicago);
    ComfortTab& page = *window.comfort;
    auto* section = find_named<CollapsibleSection>(page, "section_pmv");
    ASSERT_FALSE(section->isExpanded());
    auto* controls = find_named<QWidget>(page, "control_scroll");
    auto* tabs = find_named<QTabWidget>(page, "result_tabs");
    const auto picture = [&](QWidget& widget) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !comfort_runs(page).active(); }, 120000));
        QTest::qWait(50);  // a chart redrawn when its page is shown is drawn on the next pass
        return widget.grab().toImage();
    };
    const auto switch_twice = [&] {
        for (int k = 0; k < 2; ++k) window.toggle_theme();
    };

    window.toggle_theme();
    tabs->setCurrentIndex(GIVONI);
    const QImage givoni = picture(*tabs);
    section->setExpanded(true);
    const QImage unfolded = picture(*controls);
    window.tabs->setCurrentWidget(window.psychro);
    const QImage psychro = picture(*window.psychro);

    switch_twice();
    EXPECT_TRUE(picture(*window.psychro) == psychro);
    window.tabs->setCurrentWidget(&page);
    switch_twice();
    EXPECT_TRUE(picture(*tabs) == givoni);
    EXPECT_TRUE(picture(*controls) == unfolded);

    // A list's popup shown in the light theme and again after a switch has the dark list's base.
    auto* mode = find_named<QComboBox>(page, "calculation_mode");
    mode->showPopup();
    mode->hidePopup();
    window.toggle_theme();
    mode->showPopup();
    EXPECT_EQ(mode->view()->palette().color(QPalette::Base), QColor(0x16, 0x1a, 0x24));
    mode->hidePopup();
}

// For review: the page while it analyses and exports (strip shown) and its UTCI tab after the
// analysis, at both screen sizes and in both themes; written only when TAVOLINE_SCREENSHOT_DIR
// names a folder.
TEST_F(ComfortYearInWindowTest, ScreenshotsOfTheStripAndTheResultTables) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    for (const QString& theme_mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            theme::apply_theme(*app, theme_mode);  // as start-up does, before the window
            MainWindow window;
            test::install_prompts(*window.comfort);
            test::script(window);
            window.resize(size);
            window.show();
            window.load_file(chicago);
            ComfortTab& page = *window.comfort;
            const ComfortTab& probed = page;
            window.tabs->setCurrentWidget(&page);
            QTRY_VERIFY_WITH_TIMEOUT(!comfort_runs(probed).active(), 120000);
            const QString name = QStringLiteral("%1/comfort_%2x%3_%4_").arg(out).arg(size.width()).arg(size.height()).arg(theme_mode);
            find_named<QTabWidget>(page, "result_tabs")->setCurrentIndex(GIVONI);
            find_named<QPushButton>(page, "btn_sync")->click();
            QApplication::processEvents();
            window.grab().save(name + QStringLiteral("analysing.png"));
            QTRY_VERIFY_WITH_TIMEOUT(!comfort_runs(probed).active(), 120000);
            find_named<QTabWidget>(page, "result_tabs")->setCurrentIndex(UTCI);
            QTest::qWait(200);
            window.grab().save(name + QStringLiteral("utci.png"));
            ComfortExportUi::set_export_busy(page, true, QStringLiteral("正在后台生成tavoline_comfort.pdf；可取消，完成前不会替换目标文件。"));
            QApplication::processEvents();
            window.grab().save(name + QStringLiteral("exporting.png"));
            ComfortExportUi::set_export_busy(page, false);
        }
    }
    app->setStyleSheet(QString());
}

}  // namespace
}  // namespace tavoline
