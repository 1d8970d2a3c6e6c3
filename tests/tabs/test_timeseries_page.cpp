// The time-series page on a test host: the cross-midnight hours, the project section (also a
// damaged one), the saved controls, the snapping hover without a full redraw, and the
// statistics CSV and chart image written through answerable prompts.

#include "tabs/timeseries/timeseries_tab.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "core/epw_io.h"
#include "page_host_double.h"
#include "tabs/fake_prompts.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "ui/analysis_period_widgets.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"
#include "ui/theme.h"
#include "tabs/timeseries/timeseries_interaction.h"
#include "tabs/timeseries_choice.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::find_named;

using test::Box;
using test::FakePrompts;

using tavoline::test::read_file;

// Drives a real page inside a host double. Tests click the widgets a user would click, found by
// object name, and then read labels, dirty marks, figure contents or written files. File dialogs
// and message boxes go to the fake prompts, so no test waits for a person.
class TimeseriesPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = new TimeseriesTab(host);
        host.timeseries = page;
        // The tab widget becomes the page's parent and deletes it with the host, so the fixture
        // keeps a plain pointer and must not delete it.
        host.tabs->addTab(page, u"时序统计"_s);
        prompts = test::install_prompts(*page);
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
    }

    // Three July days: 72 plausible records.
    void load_july() {
        // The host receives the data first and the page is told afterwards, because the
        // notification itself carries no data. Three days give 3 × 24 = 72 records.
        test::put_data(host, std::make_shared<EPWData>(
            epw_io::parse(test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(dir, u"july.epw"_s))));
        page->on_data_changed();
    }
    void show_window() {
        host.window().resize(1400, 860);
        host.window().show();
        // The hover tests wait for the canvas to report a finished drawing, which needs a window
        // that is really exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }
    FigureCanvas& canvas() const { return *find_named<MplCanvas>(*page, "canvas")->canvas; }
    QString summary() const { return find_named<QLabel>(*page, "lbl_period_summary")->text(); }
    QString hour_text() const { return find_named<QLabel>(*page, "lbl_hour")->text(); }
    DailyHourRangeSlider& slider() const { return *find_named<DailyHourRangeSlider>(*page, "hour_slider"); }
    MonthDaySelector& days() const { return *find_named<MonthDaySelector>(*page, "ts_sel"); }
    void choose(timeseries_charts::ChartMode mode) const { test::choose_chart_mode(*page, mode); }
    void move_to(QPointF pixel) {
        // A move with no button held, which is plain hovering. The position is given in canvas
        // coordinates and once more in screen coordinates, as the event requires.
        QMouseEvent move(QEvent::MouseMove, pixel, canvas().mapToGlobal(pixel), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers at once, so the page has handled the move when this helper returns
        // and the test can inspect the annotation directly.
        QApplication::sendEvent(&canvas(), &move);
    }

    // Members are destroyed in reverse order, so the host goes first and the folder with the test
    // files last.
    QTemporaryDir dir;
    test::PageHostDouble host;
    TimeseriesTab* page = nullptr;
    FakePrompts* prompts = nullptr;
};

TEST_F(TimeseriesPageTest, CrossMidnightTurnsTheWholeDayIntoTheNightAndBack) {
    load_july();
    // The text names the whole year because the selection is unrestricted, while the counts come
    // from the 72 records in the file.
    EXPECT_EQ(summary(), u"全年 · 全天 · 理论72小时 · 有效72 · 排除0"_s);
    // Loading may mark the project as well, so later counts are taken relative to this value.
    const int marks = host.dirty_marks;

    find_named<QCheckBox>(*page, "chk_cross_midnight")->click();
    // Handles at 0 and 24 would leave no hours once the range crosses midnight, so the page moves
    // them to 6 and 22.
    EXPECT_EQ(slider().values(), std::pair(6, 22));
    EXPECT_TRUE(slider().crossMidnight());
    EXPECT_EQ(hour_text(), u"22:00–06:00 · 跨午夜 · 每天8小时"_s);
    // Buckets 22, 23 and 0 to 5 on each of the three days.
    EXPECT_EQ(summary(), u"全年 · 22:00–06:00（跨午夜） · 理论24小时 · 有效24 · 排除0"_s);
    // The slider keeps its lower handle first, but the period runs from the upper handle to the
    // lower one when it crosses: 22 to 6, not 6 to 22.
    EXPECT_EQ(page->_analysis_period(), AnalysisPeriod(days().selection(), 22, 6, true));
    // One click is one change for the project, even though the box, both handles and the labels
    // changed with it.
    EXPECT_EQ(host.dirty_marks, marks + 1);

    // Switching it off keeps the handles: 06:00–22:00 by day.
    find_named<QCheckBox>(*page, "chk_cross_midnight")->click();
    EXPECT_EQ(page->_analysis_period(), AnalysisPeriod(days().selection(), 6, 22, false));
    // Sixteen hours on three days are 48; together with the 24 night hours they make up the 72
    // records.
    EXPECT_EQ(summary(), u"全年 · 06:00–22:00 · 理论48小时 · 有效48 · 排除0"_s);

    find_named<QCheckBox>(*page, "chk_cross_midnight")->click();
    // Resetting the hours has to clear the crossing too, since a whole day that crosses midnight
    // would be a contradiction.
    find_named<QPushButton>(*page, "btn_all_hours")->click();
    EXPECT_FALSE(find_named<QCheckBox>(*page, "chk_cross_midnight")->isChecked());
    EXPECT_FALSE(slider().crossMidnight());
    EXPECT_EQ(slider().values(), std::pair(0, 24));
    EXPECT_EQ(hour_text(), u"全天 · 每天24小时"_s);
    EXPECT_EQ(summary(), u"全年 · 全天 · 理论72小时 · 有效72 · 排除0"_s);
    // Three clicks on the box and one on the button give four marks.
    EXPECT_EQ(host.dirty_marks, marks + 4);
}

TEST_F(TimeseriesPageTest, ProjectSectionRoundTripsAndADamagedOneFallsBackToTheWholeDay) {
    load_july();
    // The second argument is the month the selector shows, which is saved apart from the chosen
    // days.
    days().set_selection({{7, {1, 2}}}, 7);
    find_named<QCheckBox>(*page, "chk_cross_midnight")->click();
    const nlohmann::json saved = page->project_state();
    EXPECT_EQ(saved.at("current_month"), 7);

    // A second page on the same host sees the same records, so equal periods must also give equal
    // counts in the summary text.
    TimeseriesTab restored(host);
    restored.restore_project_state(saved);
    EXPECT_EQ(restored._analysis_period(), page->_analysis_period());
    EXPECT_EQ(find_named<QLabel>(restored, "lbl_period_summary")->text(), summary());
    EXPECT_EQ(find_named<QLabel>(restored, "lbl_hour")->text(), hour_text());
    EXPECT_TRUE(find_named<QCheckBox>(restored, "chk_cross_midnight")->isChecked());
    EXPECT_EQ(find_named<MonthDaySelector>(restored, "ts_sel")->_cur_month, 7);

    // Hours that are no whole numbers: the days stay, the hours become the whole day, the
    // status bar says why and the restore goes on.
    nlohmann::json damaged = saved;
    // Only one hour field is spoiled; the days in the section remain readable.
    damaged["analysis_period"]["start_hour"] = "abc";
    EXPECT_NO_THROW(restored.restore_project_state(damaged));
    // A period built from days alone covers the whole day, which is the state the page falls back
    // to.
    EXPECT_EQ(restored._analysis_period(), AnalysisPeriod(page->_analysis_period().selected_days()));
    EXPECT_FALSE(find_named<QCheckBox>(restored, "chk_cross_midnight")->isChecked());
    EXPECT_EQ(find_named<QLabel>(restored, "lbl_hour")->text(), u"全天 · 每天24小时"_s);
    // Only the beginning is compared, so the rest of the message may vary.
    EXPECT_TRUE(host.statusBar()->currentMessage().startsWith(u"时序统计时段无法恢复，已改为全天"_s));

    // A section that is not an object changes nothing.
    const AnalysisPeriod before = restored._analysis_period();
    restored.restore_project_state(nlohmann::json::array({1, 2}));
    EXPECT_EQ(restored._analysis_period(), before);
}

TEST_F(TimeseriesPageTest, SavedControlsAreNamedAfterTheirWidgetsAndRestoreInOrder) {
    const SimpleControls controls = page->simple_controls();
    QStringList names;
    for (const SimpleControl& control : controls) {
        names << control.name;
        // The saved name and the object name must agree, so renaming a widget also changes the
        // name under which its value is stored.
        EXPECT_EQ(control.widget->objectName(), control.name);
    }
    // The comparison covers order as well as names: "cat" has to stay ahead of "mode", because the
    // category decides which modes can be chosen.
    EXPECT_EQ(names, (QStringList{u"var"_s, u"cat"_s, u"mode"_s, u"chk_mean"_s, u"chk_max"_s, u"chk_min"_s,
                                  u"chk_cross_midnight"_s, u"thr_cond"_s, u"thr_lo"_s, u"thr_hi"_s, u"chk_mark"_s,
                                  u"rng_lo"_s, u"rng_hi"_s, u"rng_step"_s, u"pdf_bins"_s, u"var2"_s}));

    // The category is restored before the mode, so a saved mode of another category is found.
    choose(timeseries_charts::ChartMode::duration);
    EXPECT_EQ(find_named<QComboBox>(*page, "mode")->currentText(), u"历时曲线"_s);
    EXPECT_TRUE(find_named<QLabel>(*page, "mode_hint")->text().startsWith(u"数值从大到小排序"_s));
    // The window is never shown in this test, so isVisible() would be false for every widget.
    // isVisibleTo(page) asks whether the box would appear if the page did.
    EXPECT_FALSE(find_named<QWidget>(*page, "pdf_box")->isVisibleTo(page));
    choose(timeseries_charts::ChartMode::pdf_cdf);
    EXPECT_TRUE(find_named<QWidget>(*page, "pdf_box")->isVisibleTo(page));
}

// With no day chosen the title reads its period once, without the selector's brackets; the
// 24-hour profile of July alone names July and the annual curve, not the eleven empty months.
TEST_F(TimeseriesPageTest, TitlesWithoutADayAndTheProfileLegendOfOneMonth) {
    load_july();
    choose(timeseries_charts::ChartMode::hourly);
    // Runs the given function on each axes of the current figure and gathers what it adds, so
    // titles and legend labels share one loop.
    const auto texts = [this](auto&& of) {
        QStringList out;
        for (const plot::Axes* axes : find_named<MplCanvas>(*page, "canvas")->figure.axes()) of(*axes, out);
        return out;
    };
    const auto titles = [&] { return texts([](const plot::Axes& a, QStringList& out) { out << a.title(); }); };
    // No wait follows: the figure already has its new title when set_selection returns, whether or
    // not the canvas has been painted.
    days().set_selection({});
    EXPECT_EQ(titles(), QStringList{u"逐时曲线 — 干球温度 (°C)（未选择日期）"_s});
    days().set_selection({{7, {1, 2, 3}}}, 7);
    EXPECT_EQ(titles(), QStringList{u"逐时曲线 — 干球温度 (°C)（7月1~3日）"_s});

    choose(timeseries_charts::ChartMode::hourly_profile);
    // Lines without a label, or with one that starts with an underscore, do not count as legend
    // entries and are left out.
    const QStringList legend = texts([](const plot::Axes& a, QStringList& out) {
        for (const plot::Artist* artist : a.artists())
            if (const auto* line = dynamic_cast<const plot::Line2D*>(artist);
                line && !line->label().isEmpty() && !line->label().startsWith(u'_'))
                out << line->label();
    });
    EXPECT_EQ(legend, (QStringList{u"7月"_s, u"年平均"_s}));
}

TEST_F(TimeseriesPageTest, HoverSnapsToTheCurveWithoutRedrawingTheChart) {
    show_window();
    // The spy exists before the selection and the data are set, so the first finished drawing
    // cannot slip past it.
    QSignalSpy rendered(&canvas(), &FigureCanvas::drawn);
    // Only the three days, so that the axis spans them and a pixel is minutes, not hours.
    days().set_selection({{7, {1, 2, 3}}}, 7);
    load_july();
    // Drawing finishes later, through the event loop, so the test keeps that loop running until
    // the signal arrives or a minute has passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rendered.isEmpty(); }, 60000));
    const auto axes = find_named<MplCanvas>(*page, "canvas")->figure.axes();
    ASSERT_FALSE(axes.empty());
    const plot::Line2D* curve = nullptr;
    // The hourly curve is recognised by its length, 3 × 24 = 72 points; other lines on the axes
    // are passed over.
    for (plot::Artist* artist : axes.front()->artists())
        if (auto* line = dynamic_cast<const plot::Line2D*>(artist); line && line->xdata().size() == 72) curve = line;
    ASSERT_NE(curve, nullptr);
    // The middle point, index 36, is well away from both ends of the axis.
    const std::size_t i = curve->xdata().size() / 2;
    const QPointF point(curve->xdata()[i], curve->ydata()[i]);
    // The number of finished drawings so far; hovering must leave it unchanged.
    const int renders = int(rendered.size());

    // A few pixels off the point still snaps onto it.
    move_to(axes.front()->data_to_pixel(point) + QPointF(2, 3));
    ASSERT_NE(page->_hover_annot, nullptr);
    // The unlabelled hourly curve: the time, then the value.
    EXPECT_EQ(page->_hover_annot->text().count(u'\n'), 1);
    EXPECT_TRUE(page->_hover_annot->text().endsWith(QString::number(point.y(), 'f', 2) + u" °C"_s))
        << page->_hover_annot->text().toStdString();
    // The annotation is anchored at the data point itself, not at the pointer beside it.
    EXPECT_EQ(page->_hover_annot->position(), point);
    move_to(axes.front()->data_to_pixel(point) + QPointF(-2, 1));
    // A redraw requested by the hover would wait in the event queue, so the queue is emptied
    // before the drawings are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(int(rendered.size()), renders);

    move_to(QPointF(2, 2));  // outside every axes
    // Leaving the axes removes the annotation, again without a full drawing.
    EXPECT_EQ(page->_hover_annot, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(int(rendered.size()), renders);
}

// The readout of the daily chart at its first, middle and last points and at its highest one:
// its box stays on the canvas, opening towards the middle where an edge is near.
TEST_F(TimeseriesPageTest, HoverReadoutStaysOnTheCanvasAtEveryEdge) {
    show_window();
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir, u"year.epw"_s))));
    page->on_data_changed();
    // Created after the data is loaded and before the mode changes, so that the wait below has a
    // drawing to catch.
    QSignalSpy rendered(&canvas(), &FigureCanvas::drawn);
    choose(timeseries_charts::ChartMode::daily);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rendered.isEmpty(); }, 60000));
    QCoreApplication::processEvents();
    MplCanvas& mpl = *find_named<MplCanvas>(*page, "canvas");
    ASSERT_FALSE(mpl.figure.axes().empty());
    plot::Axes& axes = *mpl.figure.axes().front();
    const plot::Line2D* curve = nullptr;
    for (plot::Artist* artist : axes.artists())
        if (auto* line = dynamic_cast<const plot::Line2D*>(artist); line && line->visible() && line->xdata().size() > 2)
            curve = line;
    ASSERT_NE(curve, nullptr);
    const std::size_t n = curve->xdata().size();
    // The distance from the beginning turns the iterator into an index, which serves x and y
    // alike.
    const std::size_t highest = std::size_t(std::max_element(curve->ydata().begin(), curve->ydata().end()) - curve->ydata().begin());
    // The figure in pixels with its origin at the corner, the same units as the text box measured
    // below.
    const QRectF figure(QPointF(0, 0), QSizeF(mpl.figure.pixel_size()));
    // With 365 points these would be 0, 182, 364 and the peak. The ends test the left and right
    // edges and the peak the top one.
    for (const std::size_t i : {std::size_t(0), n / 2, n - 1, highest}) {
        SCOPED_TRACE(i);
        const QPointF point(curve->xdata()[i], curve->ydata()[i]);
        move_to(axes.data_to_pixel(point));
        ASSERT_NE(page->_hover_annot, nullptr);
        // Other curves may lie close by, so this makes sure that the readout belongs to the
        // intended point before its box is judged.
        ASSERT_EQ(page->_hover_annot->position(), point);
        // The box is measured with the annotation's own text and options, because both its size
        // and the side it opens to depend on them.
        const QRectF box =
            plot::text_box_px(axes, point, page->_hover_annot->text(), page->_hover_annot->options()).boundingRect();
        EXPECT_TRUE(figure.contains(box)) << "box " << box.left() << "," << box.top() << " " << box.width() << "×"
                                          << box.height() << " on " << figure.width() << "×" << figure.height();
    }
}

TEST_F(TimeseriesPageTest, StatisticsDialogWritesTheCsvAndFreesItselfWhenClosed) {
    load_july();
    choose(timeseries_charts::ChartMode::monthly);
    find_named<QPushButton>(*page, "btn_stats")->click();
    // A QPointer becomes null when its dialog is destroyed, which lets the end of the test observe
    // the deletion without touching freed memory.
    QPointer<QDialog> dlg = page->_stats_dlg_ts;
    ASSERT_FALSE(dlg.isNull());
    EXPECT_EQ(dlg->windowTitle(), u"统计 — 干球温度 (°C) · 逐月 · 全年"_s);

    // The answer must be in place before the click, since the prompt is answered while the click
    // is being handled.
    prompts->save_path = dir.filePath(u"stats.csv"_s);
    find_named<QPushButton>(*dlg, "btn_csv")->click();
    // The fake records title, suggested file name and filter, joined by bars.
    EXPECT_EQ(prompts->dialog_lines().value(0), u"导出|timeseries_stats.csv|CSV (*.csv)"_s);
    const QByteArray csv = read_file(*prompts->save_path);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // Three bytes of byte order mark are cut off first, or they would become part of the first
    // heading. The empty piece after the final line end is dropped.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    // The heading and July: months without records get no line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], u"月份/时段,均值,最小,最大"_s);
    EXPECT_TRUE(lines[1].startsWith(u"7月,"_s));
    ASSERT_FALSE(prompts->boxes.empty());
    EXPECT_EQ(prompts->boxes.back().title, u"完成"_s);

    // A failed write is reported and the earlier file stays as it was.
    prompts->save_path = dir.filePath(u"missing/stats.csv"_s);
    // The folder in this path does not exist, so the file cannot be opened for writing.
    find_named<QPushButton>(*dlg, "btn_csv")->click();
    EXPECT_EQ(prompts->boxes.back().icon, QMessageBox::Critical);
    EXPECT_EQ(prompts->boxes.back().title, u"导出失败"_s);
    EXPECT_EQ(read_file(dir.filePath(u"stats.csv"_s)), csv);

    find_named<QPushButton>(*dlg, "btn_close")->click();
    // The deletion may be left to the event loop, so the loop runs until the pointer is null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 60000));
}

TEST_F(TimeseriesPageTest, ChartExportsAsPngOrPdfByItsExtension) {
    // Without data the button only shows a message; the file dialog must not even open.
    find_named<QPushButton>(*page, "btn_export")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, u"请先打开 EPW 文件。"_s);
    EXPECT_TRUE(prompts->dialog_lines().isEmpty());

    load_july();
    prompts->save_path = dir.filePath(u"chart.png"_s);
    find_named<QPushButton>(*page, "btn_export")->click();
    EXPECT_EQ(prompts->dialog_lines().value(0), u"导出图片|timeseries.png|PNG (*.png);;PDF (*.pdf)"_s);
    // QImage stays null if the file is absent or cannot be decoded, so the check below covers
    // both.
    const QImage png(*prompts->save_path);
    ASSERT_FALSE(png.isNull());
    // Lower bounds only, so the exact export size may change without breaking the test.
    EXPECT_GT(png.width(), 300);
    EXPECT_GT(png.height(), 200);

    prompts->save_path = dir.filePath(u"chart.pdf"_s);
    find_named<QPushButton>(*page, "btn_export")->click();
    // A PDF file begins with these characters. The same button wrote a PNG before; only the
    // extension of the path differs.
    EXPECT_TRUE(read_file(*prompts->save_path).startsWith("%PDF"));
    EXPECT_EQ(prompts->boxes.back().title, u"完成"_s);
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(TimeseriesPageTest, Screenshots) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(chicago)));
    show_window();
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    const auto categories = find_named<QComboBox>(*page, "cat");
    const auto shoot = [&](const QString& name) {
        // A new spy for each picture, so the wait ends with this drawing and not with an earlier
        // one.
        QSignalSpy rendered(&canvas(), &FigureCanvas::drawn);
        page->draw();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rendered.isEmpty(); }, 60000));
        QCoreApplication::processEvents();
        page->grab().save(u"%1/%2.png"_s.arg(out, name));
    };
    // Every mode at the smaller size in the light theme; the page in both sizes and themes.
    theme::apply_theme(*app, u"light"_s);
    host.window().resize(1366, 768);
    // Runs on across the categories, so that modes with the same position in different categories
    // get different file names.
    int index = 0;
    for (int c = 0; c < categories->count(); ++c) {
        // The category determines the list of modes, so it is set before that list is counted.
        categories->setCurrentIndex(c);
        auto* modes = find_named<QComboBox>(*page, "mode");
        for (int m = 0; m < modes->count(); ++m) {
            modes->setCurrentIndex(m);
            shoot(u"timeseries_mode%1"_s.arg(index++, 2, 10, QLatin1Char('0')));
        }
    }
    choose(timeseries_charts::ChartMode::hourly);
    // Light comes second for both sizes, so the page is in the light theme at 1920 × 1080 when the
    // chart is exported below.
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)})
        for (const char* mode : {"dark", "light"}) {
            theme::apply_theme(*app, QString::fromLatin1(mode));
            // The host keeps its own theme mode beside the application's, and both must change
            // together. The dereference relies on the key being a known one.
            host.theme_mode = *PageHost::theme_of_key(QString::fromLatin1(mode));
            host.window().resize(size);
            shoot(u"timeseries_%1x%2_%3"_s.arg(size.width()).arg(size.height()).arg(QLatin1String(mode)));
        }
    // The chart as the user exports it.
    for (const char* name : {"timeseries.png", "timeseries.pdf"}) {
        prompts->save_path = u"%1/%2"_s.arg(out, QLatin1String(name));
        find_named<QPushButton>(*page, "btn_export")->click();
    }
}

}  // namespace
}  // namespace tavoline
