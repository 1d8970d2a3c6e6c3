// The air-handling page at the small screen it must serve (1366 × 768) in both themes, with a
// whole real year: the outcome line is on screen after every workflow, the chart toolbar and
// the process inspector take the theme's colours, the chart's title keeps off the top edge,
// and a template system's process labels keep off its state labels.

#include "main/main_window.h"

#include "charts/plot/figure.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/table_cells.h"
#include "support/test_data.h"
#include "support/widget_pixels.h"
#include "tabs/air_answering_dialogs.h"
#include "tabs/air_page_chart.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class AirPageLayoutInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        chicago = test::test_data_file(u"chicago.epw"_s);
        if (!chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        theme::apply_theme(*qApp, u"dark"_s);
        window = std::make_unique<MainWindow>();
        test::script(*window);
        air().set_dialogs(std::make_unique<air_test::AnsweringDialogs>());
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_file(*chicago);
        window->tabs->setCurrentWidget(window->air_handling);
    }
    void TearDown() override {
        window.reset();
        qApp->setStyleSheet({});
        IsolatedSettings::TearDown();
    }
    AirHandlingTab& air() const { return dynamic_cast<AirHandlingTab&>(*window->air_handling); }
    template <class W>
    W* w(const char* name) const {
        return find_named<W>(*window->air_handling, name);
    }
    void rendered() const {
        QSignalSpy spy(w<MplCanvas>("canvas")->canvas, &FigureCanvas::drawn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 60000));
    }
    // The whole widget on screen: inside the window and cut by no scroll area or parent.
    void expect_on_screen(QWidget& widget) const {
        ASSERT_TRUE(widget.isVisible());
        const QRect in_window(widget.mapTo(window.get(), QPoint(0, 0)), widget.size());
        EXPECT_TRUE(window->rect().contains(in_window)) << in_window.y() << " + " << in_window.height();
        EXPECT_EQ(widget.visibleRegion().boundingRect(), widget.rect());
    }

    std::optional<QString> chicago;
    std::unique_ptr<MainWindow> window;
};

double lightness(const QColor& c) { return c.lightnessF(); }

TEST_F(AirPageLayoutInWindowTest, OutcomeLineAndThemedPanelsAtTheSmallScreen) {
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        if (light) window->toggle_theme();
        QApplication::processEvents();
        w<QPushButton>("btn_add_state")->click();
        auto* hint = w<QLabel>("proc_hint");
        EXPECT_TRUE(hint->text().startsWith(u"已添加状态点"_s));
        expect_on_screen(*hint);
        // Scrolled to the bottom of the control column, the line is still seen.
        QScrollBar* bar = w<QScrollArea>("air_controls")->verticalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        expect_on_screen(*hint);

        NavigationToolbar* toolbar = w<MplCanvas>("canvas")->toolbar;
        ASSERT_NE(toolbar, nullptr);
        const QColor face = test::rendered_color(*toolbar, QPoint(toolbar->width() - 3, toolbar->height() / 2));
        auto* inspector = w<QLabel>("ins_proc");
        const QColor panel = test::rendered_color(*inspector, QPoint(3, inspector->height() / 2));
        if (light) {
            EXPECT_GT(lightness(face), 0.85) << face.name().toStdString();
            EXPECT_GT(lightness(panel), 0.85) << panel.name().toStdString();
            EXPECT_LT(lightness(inspector->palette().color(inspector->foregroundRole())), 0.4);
        } else {
            EXPECT_LT(lightness(face), 0.2) << face.name().toStdString();
            EXPECT_LT(lightness(panel), 0.2) << panel.name().toStdString();
        }
    }
}

TEST_F(AirPageLayoutInWindowTest, TemplateLabelsKeepClearAndTheTitleKeepsOffTheEdge) {
    w<QPushButton>("btn_design_s")->click();
    const std::int64_t outdoor = *air().model().states().selected_id();
    w<QDoubleSpinBox>("ed_new_t")->setValue(26.0);
    w<QDoubleSpinBox>("ed_new_rh")->setValue(50.0);
    w<QPushButton>("btn_add_state")->click();
    const std::int64_t back = *air().model().states().selected_id();
    // Both points selected in click order, as the user Ctrl-clicks them.
    auto* table = w<QTableView>("tbl_state");
    // Clicked, not selected by call: a selection made by call reads the modifiers the last
    // event left held.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, test::cell_rect(*table, 0).center());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, test::cell_rect(*table, 1).center());
    ASSERT_EQ(air().model().states().selected_id(), std::nullopt);
    auto* templates = w<QComboBox>("cb_template");
    templates->setCurrentIndex(templates->findData(u"summer_all_air"_s));
    w<QPushButton>("btn_apply_template")->click();
    ASSERT_EQ(air().model().processes().size(), 4u) << outdoor << back;
    rendered();

    const AirPageChart probe{air()};
    const std::vector<QRectF> states = probe.state_label_boxes();
    for (const QRectF& process : probe.process_label_boxes()) {
        for (const QRectF& state : states) {
            EXPECT_FALSE(process.intersects(state)) << "a process label at " << process.x() << "," << process.y() << " "
                                                    << process.width() << "×" << process.height() << " on a state label at "
                                                    << state.x() << "," << state.y();
        }
    }
    const plot::Figure& figure = w<MplCanvas>("canvas")->figure;
    EXPECT_GE(figure.content_bounds().top(), 3.0) << "the title keeps off the top edge";

    // For review: the window in both themes, written only when TAVOLINE_SCREENSHOT_DIR names a folder.
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) return;
    for (const char* mode : {"dark", "light"}) {
        if (PageHost::theme_key(window->theme_mode) != QLatin1String(mode)) window->toggle_theme();
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QDir(out).filePath(u"air_1366x768_%1.png"_s.arg(QLatin1String(mode))))) << mode;
    }
}

}  // namespace
}  // namespace tavoline
