// What the pages show after a choice that selects nothing or an input that waits, in the real
// window on a whole real year: no chart of the earlier choice stays on screen, a pending draft
// is called pending, what discards work asks first, and a progress strip moves nothing.

#include "main/main_window.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/psychro/psychro_data.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/background_task.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/task_progress.h"
#include "ui/widgets.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/windrose_choice.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_probes.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>

namespace tavoline {
namespace {

using test::find_named;

// Every test runs on the window with a whole year open; without the year each is skipped.
class ViewsInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        const auto path = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or chicago.epw missing";
        test::script(window);
        window.resize(1366, 768);
        window.show();
        window.load_file(*path);
        ASSERT_TRUE(window.epw);
        ASSERT_EQ(window.epw->n_rows, 8760);
    }
    void wait_for_comfort() {
        const ComfortTab& probed = *window.comfort;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !comfort_runs(probed).active(); }, 120000));
        QCoreApplication::processEvents();
    }
    QString utci_title() const { return find_named<CollapsibleSection>(*window.comfort, "section_utci")->title(); }
    // Where a widget lies in the window.
    QRect place(const QWidget& widget) const { return {widget.mapTo(&window, QPoint(0, 0)), widget.size()}; }

    // Every value of `field` times `scale` plus `offset`, through the editor as a user applies it.
    void transform_in_editor(const char* field, double offset, double scale = 1.0) {
        window.tabs->setCurrentWidget(window.editor);
        auto* var = find_named<QComboBox>(*window.editor, "var");
        var->setCurrentIndex(var->findData(QString::fromLatin1(field)));
        ASSERT_GE(var->currentIndex(), 0) << field;
        find_named<QDoubleSpinBox>(*window.editor, "d_offset")->setValue(offset);
        find_named<QDoubleSpinBox>(*window.editor, "d_scale")->setValue(scale);
        const std::size_t log = window.change_log.size();
        QTest::mouseClick(find_named<QPushButton>(*window.editor, "btn_tf"), Qt::LeftButton);
        ASSERT_GT(window.change_log.size(), log);
    }

    QTemporaryDir dir;
    MainWindow window;
};

// Days 335 to 59 select no day: the last rose leaves the screen and the plot says why.
TEST_F(ViewsInWindowTest, AWindRosePeriodThatSelectsNothingShowsAnEmptyPlotThatSaysWhy) {
    auto& page = dynamic_cast<WindroseTab&>(*window.windrose);
    window.tabs->setCurrentWidget(&page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.kept_rose().has_value(); }, 60000));
    const auto polar_axes = [&] {
        int n = 0;
        for (plot::Axes* a : page.figure().axes()) n += a->is_polar();
        return n;
    };
    ASSERT_EQ(polar_axes(), 1);
    const auto texts = [&] {
        QStringList out;
        for (plot::Axes* a : page.figure().axes())
            for (plot::Artist* artist : a->artists())
                if (auto* t = dynamic_cast<plot::Text*>(artist)) out << t->text();
        return out;
    };

    struct Case {
        const char* name;
        int ds, de;
        QString reason;
    };
    const Case cases[] = {
        {"a range that ends before it starts", 335, 59, QStringLiteral("起始日 335 晚于结束日 59：所选时间段不含任何一天")},
        {"a range of days the year has not", 366, 366, QStringLiteral("所选时间段不含任何记录")},
    };
    auto* preset = find_named<QComboBox>(page, "preset");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::choose_preset(*preset, {windrose_chart::Preset::Kind::year});
        page.draw_guarded();
        ASSERT_EQ(polar_axes(), 1);
        test::choose_preset(*preset, {windrose_chart::Preset::Kind::custom});
        find_named<QSpinBox>(page, "ds")->setValue(c.ds);
        find_named<QSpinBox>(page, "de")->setValue(c.de);
        page.draw_guarded();
        EXPECT_EQ(polar_axes(), 0);
        EXPECT_TRUE(page.figure().colorbars().empty());
        EXPECT_EQ(texts(), QStringList{c.reason});
        EXPECT_FALSE(page.kept_rose());
        EXPECT_EQ(find_named<QLabel>(page, "hover_label")->text(), QStringLiteral(" 所选时间段无有效风向/风速数据"));
        EXPECT_EQ(find_named<QLabel>(page, "lbl_data_range")->text(), QStringLiteral("数据实际范围: —"));
    }
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        find_named<QSpinBox>(page, "ds")->setValue(335);
        find_named<QSpinBox>(page, "de")->setValue(59);
        page.draw_guarded();
        QCoreApplication::processEvents();
        window.grab().save(shots + QStringLiteral("/windrose_empty_period.png"));
    }
}

// A project saved while the form held UTCI values that were never applied: once it is open
// again and analysed, the section still says they wait.
TEST_F(ViewsInWindowTest, APendingUtciDraftStaysPendingAfterTheAnalysisOfTheReopenedProject) {
    window.tabs->setCurrentWidget(window.comfort);
    wait_for_comfort();
    ASSERT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 已应用"));
    auto* wind = find_named<QDoubleSpinBox>(*window.comfort, "wind_factor");
    wind->setValue(wind->value() + 0.3);
    ASSERT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 待应用"));
    // A re-analysis of the applied values leaves the draft pending too.
    find_named<QPushButton>(*window.comfort, "btn_sync")->click();
    wait_for_comfort();
    EXPECT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 待应用"));
    const QString project = dir.filePath(QStringLiteral("draft.tvl"));
    ASSERT_TRUE(window.session().save_to(project));

    MainWindow reopened;
    test::script(reopened);
    reopened.resize(1366, 768);
    reopened.show();
    reopened.load_project(project);
    ASSERT_TRUE(reopened.epw);
    reopened.tabs->setCurrentWidget(reopened.comfort);
    const ComfortTab& probed = *reopened.comfort;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !comfort_runs(probed).active() && reopened.comfort->analysis().result(); },
                                120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(find_named<CollapsibleSection>(*reopened.comfort, "section_utci")->title(),
              QStringLiteral("UTCI室外辐射情景 · 待应用"));
    EXPECT_DOUBLE_EQ(find_named<QDoubleSpinBox>(*reopened.comfort, "wind_factor")->value(), wind->value());
}

// 恢复默认工况与UTCI假设 discards the scenarios and assumptions: it asks, and a refusal keeps them.
TEST_F(ViewsInWindowTest, RestoringTheDefaultsAsksBeforeItDiscards) {
    auto* prompts = test::install_prompts(*window.comfort);
    window.tabs->setCurrentWidget(window.comfort);
    wait_for_comfort();
    auto* wind = find_named<QDoubleSpinBox>(*window.comfort, "wind_factor");
    wind->setValue(1.5);
    find_named<QPushButton>(*window.comfort, "btn_apply_utci")->click();
    wait_for_comfort();
    ASSERT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 已应用"));

    prompts->answers = {QMessageBox::Cancel};
    find_named<QPushButton>(*window.comfort, "btn_reset")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(prompts->boxes[0].default_button, QMessageBox::Cancel);
    EXPECT_DOUBLE_EQ(wind->value(), 1.5);
    EXPECT_FALSE(comfort_runs(*window.comfort).active());

    prompts->answers = {QMessageBox::Ok};
    find_named<QPushButton>(*window.comfort, "btn_reset")->click();
    EXPECT_EQ(prompts->boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(wind->value(), 1.0);
    wait_for_comfort();
}

// The strips of the comfort and export pages hold their room before a task shows them: the
// controls under them stay where the next click goes, during the task and after it.
TEST_F(ViewsInWindowTest, ProgressStripsMoveNothingWhenTheyAppear) {
    window.tabs->setCurrentWidget(window.comfort);
    wait_for_comfort();
    QCoreApplication::processEvents();
    const QWidget* controls = find_named<QWidget>(*window.comfort, "control_scroll");
    const QWidget* strip = find_named<QWidget>(*window.comfort, "analysis_busy_frame");
    ASSERT_FALSE(strip->isVisible());
    const QRect before = place(*controls);
    find_named<QPushButton>(*window.comfort, "btn_sync")->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(place(*controls), before);
    wait_for_comfort();
    EXPECT_EQ(place(*controls), before);

    auto& exports = dynamic_cast<ExportTab&>(*window.export_tab);
    auto* prompts = test::install_prompts(exports);
    window.tabs->setCurrentWidget(&exports);
    QCoreApplication::processEvents();
    const auto* button = find_named<QPushButton>(exports, "btn_x");
    const QRect first = place(*button);
    prompts->save_path = dir.filePath(QStringLiteral("year.xlsx"));
    find_named<QPushButton>(exports, "btn_x")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(place(*button), first);
    const auto& controller = test::find_only<BackgroundTaskController>(exports);
    const auto& export_strip = test::find_only<TaskProgressPanel>(exports);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.active(); }, 120000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(export_strip.isVisible());  // the finished export's message stays
    EXPECT_EQ(place(*button), first);
}

// The chart coloured by a field that is no psychrometric one follows an edit of that field:
// the colour bar spans the values the data holds now.
TEST_F(ViewsInWindowTest, ThePsychrometricColouringFollowsAnEditOfItsField) {
    auto& page = dynamic_cast<PsychroTab&>(*window.psychro);
    const auto bar_top = [&] {
        const auto bars = test::find_named<MplCanvas>(page, "canvas")->figure.colorbars();
        return bars.empty() ? std::nan("") : bars.front()->mapping().norm.vmax();
    };
    const struct {
        psychro_data::ColourBy by;
        const char* field;
    } cases[] = {
        {psychro_data::ColourBy::wind_speed, "wind_speed"},
        {psychro_data::ColourBy::radiation, "glob_horiz_rad"},
        {psychro_data::ColourBy::cloud, "opaq_sky_cover"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        window.tabs->setCurrentWidget(&page);
        const std::uint64_t draws = page.draw_count();
        ASSERT_TRUE(keyed_combo::select(*find_named<QComboBox>(page, "map_var"), c.by));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.draw_count() > draws && !std::isnan(bar_top()); }, 60000));
        const double before = bar_top();
        const std::uint64_t drawn = page.draw_count();
        // Halved: every value stays in its field's range.
        ASSERT_NO_FATAL_FAILURE(transform_in_editor(c.field, 0.0, 0.5));
        window.tabs->setCurrentWidget(&page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.draw_count() > drawn; }, 60000)) << "not redrawn";
        EXPECT_NEAR(bar_top(), before * 0.5, 1e-9);
    }
}

// A finished export's strip stays through an edit of its file and goes once another file is
// open: its news is not of the data the page now exports.
TEST_F(ViewsInWindowTest, TheExportStripForgetsTheLastFilesExportOnceAnotherIsOpen) {
    const auto other = test::test_data_file(QStringLiteral("tokyo.epw"));
    if (!other) GTEST_SKIP() << "tokyo.epw missing";
    auto& exports = dynamic_cast<ExportTab&>(*window.export_tab);
    auto* prompts = test::install_prompts(exports);
    window.tabs->setCurrentWidget(&exports);
    prompts->save_path = dir.filePath(QStringLiteral("year.epw"));
    find_named<QPushButton>(exports, "btn")->click();
    const auto& controller = test::find_only<BackgroundTaskController>(exports);
    const auto& strip = test::find_only<TaskProgressPanel>(exports);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.active(); }, 120000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(strip.isVisibleTo(&exports));
    ASSERT_TRUE(strip.label->text().startsWith(QStringLiteral("导出完成")));

    ASSERT_NO_FATAL_FAILURE(transform_in_editor("drybulb", 1.0));
    EXPECT_TRUE(strip.isVisibleTo(&exports));
    window.load_file(*other);
    ASSERT_TRUE(window.epw);
    window.tabs->setCurrentWidget(&exports);
    QCoreApplication::processEvents();
    EXPECT_FALSE(strip.isVisible()) << strip.label->text().toStdString();
}

}  // namespace
}  // namespace tavoline
