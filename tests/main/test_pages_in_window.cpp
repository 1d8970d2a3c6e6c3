// Pages as the user meets them in the real window: the time-series control column in every
// chart mode at both window sizes, the editor's keys and filter across files, and the status
// bar's account of the data on every road that loads it.

#include "main/main_window.h"

#include "tabs/editor/editor_tab.h"
#include "tabs/quality/quality_tab.h"
#include "ui/analysis_period_widgets.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "support/widget_pixels.h"
#include "tabs/timeseries_choice.h"

#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tavoline {
namespace {

using test::EpwBuilder;
using test::find_named;

class PagesInWindowTest : public test::IsolatedSettings {
protected:
    // A week across a month's end: the pages lay out and refresh on it as on a year, at a
    // fraction of the cost.
    QString week_of(const QString& city, const QString& name) {
        return EpwBuilder::days(QDate(2001, 6, 28), 7)
            .header(0, QStringLiteral("LOCATION,%1,ST,TST,SYNTHETIC,999001,40.00,-75.00,-5.0,100.0").arg(city))
            .write(dir, name);
    }
    // The window on a week of data, showing `page`.
    void show_page(MainWindow& window, TabPage* PageHost::*page) {
        test::script(window);
        window.load_file(week_of(QStringLiteral("Synthetic City"), QStringLiteral("a.epw")));
        window.resize(1366, 768);
        window.show();
        window.tabs->setCurrentWidget(window.*page);
    }
    QTemporaryDir dir;
};

void drain_events() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Shown, at least as tall as it asks to be, and wholly inside the column.
void expect_whole(const QWidget* w, const QWidget* column, const QString& where) {
    SCOPED_TRACE((where + QStringLiteral(" / ") + w->objectName()).toStdString());
    ASSERT_TRUE(w->isVisible());
    EXPECT_GE(w->height(), w->minimumSizeHint().height());
    const QRect in_column(w->mapTo(column, QPoint(0, 0)), w->size());
    EXPECT_TRUE(column->rect().contains(in_column))
        << "bottom " << in_column.bottom() << " of a column " << column->height() << " high";
}

// A label's text within its room: wrapped ones by their height for the width they have.
bool text_fits(const QLabel* label) {
    const QRect room = label->contentsRect();
    if (label->wordWrap()) return label->heightForWidth(label->width()) <= label->height();
    return label->fontMetrics().horizontalAdvance(label->text()) <= room.width();
}

struct ModeCase {
    timeseries_charts::ChartMode mode;
    std::vector<const char*> shown;  // besides the analysis period, which every mode shows
};

// Each mode's own controls, and the analysis period, appear whole in the control column of
// the real window; at 1366 × 768 the column scrolls instead of squeezing them.
TEST_F(PagesInWindowTest, EveryTimeSeriesModeShowsItsControlsWholeInTheColumn) {
    const std::vector<const char*> all_groups{"thr_box", "rng_box", "pdf_box", "var2_row", "stat_row_w", "chk_mark"};
    const ModeCase cases[] = {
        {timeseries_charts::ChartMode::hourly, {"chk_mark"}},
        {timeseries_charts::ChartMode::hourly_profile, {}},
        {timeseries_charts::ChartMode::monthly, {"stat_row_w"}},
        {timeseries_charts::ChartMode::weekly, {"stat_row_w"}},
        {timeseries_charts::ChartMode::daily, {"stat_row_w"}},
        {timeseries_charts::ChartMode::heatmap, {}},
        {timeseries_charts::ChartMode::boxplot, {}},
        {timeseries_charts::ChartMode::pdf_cdf, {"pdf_box"}},
        {timeseries_charts::ChartMode::duration, {}},
        {timeseries_charts::ChartMode::scatter, {"var2_row"}},
        {timeseries_charts::ChartMode::range_test, {"rng_box"}},
        {timeseries_charts::ChartMode::threshold_test, {"thr_box"}},
    };
    MainWindow window;
    show_page(window, &PageHost::timeseries);
    const TabPage& page = *window.timeseries;
    const QWidget* column = find_named<QScrollArea>(page, "ts_controls")->widget();
    auto* mode = find_named<QComboBox>(page, "mode");
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        window.resize(size);
        for (const ModeCase& c : cases) {
            test::choose_chart_mode(page, c.mode);
            drain_events();
            const QString where = QStringLiteral("%1×%2 %3").arg(size.width()).arg(size.height()).arg(mode->currentText());
            expect_whole(find_named<QWidget>(page, "g_time"), column, where);
            for (const char* name : all_groups) {
                const auto* w = find_named<QWidget>(page, name);
                const bool expected = std::find(c.shown.begin(), c.shown.end(), std::string_view(name)) != c.shown.end();
                if (expected) expect_whole(w, column, where);
                else EXPECT_FALSE(w->isVisible()) << where.toStdString() << " / " << name;
            }
        }
        // The threshold's parameters themselves, the upper one only for "介于".
        test::choose_chart_mode(page, timeseries_charts::ChartMode::threshold_test);
        auto* condition = find_named<QComboBox>(page, "thr_cond");
        for (const char* name : {"thr_cond", "thr_lo"}) expect_whole(find_named<QWidget>(page, name), column, QStringLiteral("阈值"));
        EXPECT_FALSE(find_named<QWidget>(page, "thr_hi")->isVisible());
        condition->setCurrentIndex(2);
        drain_events();
        EXPECT_EQ(condition->currentText(), QStringLiteral("介于"));
        expect_whole(find_named<QWidget>(page, "thr_hi"), column, QStringLiteral("介于"));
        condition->setCurrentIndex(0);
        test::choose_chart_mode(page, timeseries_charts::ChartMode::range_test);
        drain_events();
        for (const char* name : {"rng_lo", "rng_hi", "rng_step"}) expect_whole(find_named<QWidget>(page, name), column, QStringLiteral("范围"));
    }
}

// With 跨午夜 the period group grows: the month list keeps all twelve months clear of the
// button under it, and the hour text is not cut.
TEST_F(PagesInWindowTest, CrossMidnightKeepsTheDaySelectorAndTheHourTextWhole) {
    MainWindow window;
    show_page(window, &PageHost::timeseries);
    const TabPage& page = *window.timeseries;
    const QWidget* column = find_named<QScrollArea>(page, "ts_controls")->widget();
    find_named<QCheckBox>(page, "chk_cross_midnight")->setChecked(true);
    drain_events();
    const auto* selector = find_named<MonthDaySelector>(page, "ts_sel");
    expect_whole(selector, column, QStringLiteral("跨午夜"));
    const QListWidget* months = selector->lst_month;
    const QRect list(months->mapTo(selector, QPoint(0, 0)), months->size());
    const QRect button(selector->btn_all->mapTo(selector, QPoint(0, 0)), selector->btn_all->size());
    EXPECT_FALSE(list.intersects(button));
    EXPECT_GE(months->viewport()->height(), months->visualItemRect(months->item(11)).bottom());
    const auto* hours = find_named<QLabel>(page, "lbl_hour");
    EXPECT_TRUE(hours->text().contains(QStringLiteral("跨午夜")));
    EXPECT_TRUE(text_fits(hours)) << hours->text().toStdString();
    expect_whole(hours, column, QStringLiteral("跨午夜"));
}

// In the light theme the day selector's month title and days are dark on light, the progress
// strips are pale, and the statistics table's headers are light like its cells.
TEST_F(PagesInWindowTest, TheLightThemeReachesTheDaySelectorTheStripsAndTheStatistics) {
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    theme::apply_theme(*app, QStringLiteral("light"));
    {
        MainWindow window;
        show_page(window, &PageHost::timeseries);
        drain_events();
        const auto dark = [](const QColor& c) { return c.lightness() < 110; };
        const auto* selector = find_named<MonthDaySelector>(*window.timeseries, "ts_sel");
        EXPECT_TRUE(dark(selector->lbl_cur->palette().color(QPalette::WindowText)))
            << selector->lbl_cur->palette().color(QPalette::WindowText).name().toStdString();
        auto* day = find_named<QWidget>(*window.timeseries, "periodDay");
        EXPECT_TRUE(dark(day->palette().color(QPalette::ButtonText)))
            << day->palette().color(QPalette::ButtonText).name().toStdString();
        for (TabPage* page : std::initializer_list<TabPage*>{window.quality, window.export_tab}) {
            window.tabs->setCurrentWidget(page);
            auto* strip = find_named<QWidget>(*page, "taskProgressPanel");
            strip->show();
            drain_events();
            const QColor colour = test::rendered_color(*strip, QPoint(2, strip->height() / 2));
            EXPECT_GT(colour.lightness(), 200) << page->metaObject()->className() << " " << colour.name().toStdString();
        }
        window.tabs->setCurrentWidget(window.timeseries);
        QTest::mouseClick(find_named<QPushButton>(*window.timeseries, "btn_stats"), Qt::LeftButton);
        auto* table = find_named<QTableWidget>(*window.timeseries, "stats_table");
        for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()})
            EXPECT_GT(test::rendered_color(*header, QPoint(3, 3)).lightness(), 200);
    }
    app->setStyleSheet(QString());
}

// For review: the time-series page in the two parameter modes at 1366 × 768, written only
// when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(PagesInWindowTest, ScreenshotsOfTheTimeSeriesParameterModes) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    for (const QString& theme_mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
        theme::apply_theme(*app, theme_mode);  // as start-up does, before the window
        MainWindow window;
        test::script(window);
        window.resize(1366, 768);
        window.show();
        window.load_file(chicago);
        window.tabs->setCurrentWidget(window.timeseries);
        for (const auto& [mode, group] : {std::pair{timeseries_charts::ChartMode::threshold_test, "thr_box"},
                                          std::pair{timeseries_charts::ChartMode::range_test, "rng_box"}}) {
            test::choose_chart_mode(*window.timeseries, mode);
            QTest::qWait(300);
            // Scrolled as far as the mode's parameters, as the user scrolls to them.
            find_named<QScrollArea>(*window.timeseries, "ts_controls")
                ->ensureWidgetVisible(find_named<QWidget>(*window.timeseries, group));
            QTest::qWait(100);
            window.grab().save(QStringLiteral("%1/timeseries_%2_%3.png").arg(out, QString::fromLatin1(group), theme_mode));
        }
    }
    app->setStyleSheet(QString());
}

// Ctrl+Shift+Z, the usual redo key, does nothing: there is no redo, and it must not undo.
TEST_F(PagesInWindowTest, TheRedoKeyOfTheEditorDoesNothing) {
    MainWindow window;
    show_page(window, &PageHost::editor);
    auto& editor = static_cast<EditorTab&>(*window.editor);
    auto* field = find_named<QComboBox>(editor, "var");
    field->setCurrentIndex(field->findData(QStringLiteral("wind_speed")));
    find_named<QDoubleSpinBox>(editor, "d_offset")->setValue(1.0);
    const double before = window.epw->get(QStringLiteral("wind_speed"))(0);
    for (int i = 0; i < 2; ++i) QTest::mouseClick(find_named<QPushButton>(editor, "btn_tf"), Qt::LeftButton);
    ASSERT_EQ(editor.undo_stack().size(), 2u);
    const std::size_t log = window.change_log.size();
    auto* view = find_named<QTableView>(editor, "view");
    view->setFocus();

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.undo_stack().size(), 2u);
    EXPECT_DOUBLE_EQ(window.epw->get(QStringLiteral("wind_speed"))(0), before + 2.0);
    EXPECT_EQ(window.change_log.size(), log);

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.undo_stack().size(), 1u);
    EXPECT_DOUBLE_EQ(window.epw->get(QStringLiteral("wind_speed"))(0), before + 1.0);
}

// A month filter, then another file: the table shows every record of the new file, and the
// filter controls and the hint say so.
TEST_F(PagesInWindowTest, AnotherFileResetsTheEditorFilterToWhatTheTableShows) {
    MainWindow window;
    show_page(window, &PageHost::editor);
    const TabPage& editor = *window.editor;
    auto* by_month = find_named<QRadioButton>(editor, "rb_month_f");
    QTest::mouseClick(by_month, Qt::LeftButton, {}, QPoint(6, by_month->height() / 2));  // on its indicator
    find_named<QComboBox>(editor, "f_month")->setCurrentIndex(6);
    QTest::mouseClick(find_named<QPushButton>(editor, "btn_filter"), Qt::LeftButton);
    const auto* view = find_named<QTableView>(editor, "view");
    const auto* hint = find_named<QLabel>(editor, "hint");
    ASSERT_EQ(view->model()->rowCount(), 4 * 24);  // July's four days
    ASSERT_EQ(hint->text(), QStringLiteral("已筛选 96 行"));

    window.load_file(week_of(QStringLiteral("Other City"), QStringLiteral("b.epw")));
    EXPECT_EQ(view->model()->rowCount(), 7 * 24);
    EXPECT_TRUE(find_named<QRadioButton>(editor, "rb_all")->isChecked());
    EXPECT_FALSE(find_named<QRadioButton>(editor, "rb_month_f")->isChecked());
    EXPECT_FALSE(find_named<QWidget>(editor, "f_month_w")->isVisible());
    EXPECT_EQ(hint->text(), EditorTab::GUIDANCE);  // how to work the new table, not a filter's count
}

void drop_on(MainWindow& window, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget* target = window.tabs->currentWidget();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

// The status bar names the data the window holds, whichever road brought it: a file, the
// recent-projects list, a project, a recovery, a drop.
TEST_F(PagesInWindowTest, TheStatusBarNamesTheDataOfEveryRoadThatLoadsIt) {
    const QString tokyo = week_of(QStringLiteral("Tokyo"), QStringLiteral("tokyo.epw"));
    const QString chicago = week_of(QStringLiteral("Chicago"), QStringLiteral("chicago.epw"));
    const QString project = dir.filePath(QStringLiteral("study.tvl"));
    {
        MainWindow writer;
        test::script(writer);
        writer.load_file(chicago);
        ASSERT_TRUE(writer.session().save_to(project));
    }
    const QString chicago_project = QStringLiteral("已加载：chicago.epw（项目 study.tvl）  |  非标准时段（168行）  |  站点：Chicago");
    const QString tokyo_file = QStringLiteral("已加载：tokyo.epw  |  非标准时段（168行）  |  站点：Tokyo");

    auto crashing = std::make_unique<MainWindow>();
    MainWindow& window = *crashing;
    test::script(window);
    window.show();
    window.load_file(tokyo);
    EXPECT_EQ(test::find_named<QLabel>(window, "load_status")->text(), tokyo_file);
    window.session().add_recent_project(project);
    QAction* recent = nullptr;
    for (QAction* action : test::find_named<QMenu>(window, "recent_project_menu")->actions())
        if (!action->isSeparator() && action->isEnabled() && !recent) recent = action;
    ASSERT_NE(recent, nullptr);
    recent->trigger();
    EXPECT_EQ(window.origin().project_path, QFileInfo(project).absoluteFilePath());
    EXPECT_EQ(test::find_named<QLabel>(window, "load_status")->text(), chicago_project);

    drop_on(window, tokyo);
    EXPECT_EQ(test::find_named<QLabel>(window, "load_status")->text(), tokyo_file);
    window.load_project(project);
    EXPECT_EQ(test::find_named<QLabel>(window, "load_status")->text(), chicago_project);

    // A crash with unsaved work, then a start that recovers it.
    window.record_change(QStringLiteral("未保存的编辑"));
    window.session().autosave();
    crashing.reset();  // gone without a close
    MainWindow next;
    auto& prompts = test::script(next);
    prompts.answers = {QMessageBox::Yes};
    next.session().offer_recovery();
    ASSERT_TRUE(next.epw);
    EXPECT_EQ(test::find_named<QLabel>(next, "load_status")->text(), chicago_project);
}

}  // namespace
}  // namespace tavoline
