// The psychrometric page's chart column between draws: a hover step lays nothing out again, a
// chart drawn while its page was hidden shows as a chart drawn at its shown size, and the chart
// under the points is rendered again only when it changes.

#include "tabs/psychro/psychro_tab.h"

#include "core/epw_io.h"
#include "core/settings_store.h"
#include "page_host_double.h"
#include "psychro_page_on_host.h"
#include "tabs/fake_prompts.h"
#include "support/canvas_render.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/choose.h"
#include "tabs/psychro_page_controls.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>
#include <string_view>
#include <vector>

namespace tavoline {
namespace {

using test::find_named;

// Geometry changes and repaints of the widgets of one window, while it is installed.
class LayoutWatch : public QObject {
public:
    explicit LayoutWatch(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~LayoutWatch() override { qApp->removeEventFilter(this); }
    LayoutWatch(const LayoutWatch&) = delete;
    LayoutWatch& operator=(const LayoutWatch&) = delete;

    std::set<QString> moved;
    std::set<const QWidget*> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || (widget != &window_ && !window_.isAncestorOf(widget))) return false;
        const QString name = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                moved.insert(name);
                break;
            case QEvent::Paint:
                painted.insert(widget);
                break;
            default:
                break;
        }
        return false;
    }

private:
    QWidget& window_;
};

class PsychroCanvasStepsTest : public ::testing::Test {
protected:
    void TearDown() override { qunsetenv(settings_store::SETTINGS_FILE_ENV); }

    void place_page() {
        page = test::add_psychro_page(host, dir);
        test::install_prompts(*page);
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir))));
    }
    void show_window() {
        host.window().resize(1500, 950);
        host.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }
    FigureCanvas* figure_canvas() const { return find_named<MplCanvas>(*page, "canvas")->canvas; }

    void move_to_record(Eigen::Index k) {
        const auto& data = *page->plot_data();
        const QPointF at = page->chart_axes()->data_to_pixel({data.tdb(k), data.w_gkg(k)});
        QMouseEvent move(QEvent::MouseMove, at, figure_canvas()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(figure_canvas(), &move);
    }
    // Delivers what a step posted: its layout requests and its repaint, and the draw a control
    // scheduled, however late a loaded machine runs its timer. A draw left pending would land
    // in a later step and count there.
    void settle() {
        const QTimer* debounce = &test::redraw_timer(*page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !debounce->isActive(); }, 60000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    test::PageHostDouble host;
    PsychroTab* page = nullptr;
};

TEST_F(PsychroCanvasStepsTest, AHoverStepRepaintsTheChartAndItsTextsWithoutLayingThePageOut) {
    place_page();
    show_window();
    page->on_data_changed();
    settle();
    // A cold record and a warm one: the readouts, the status strip and the coordinates all
    // change their texts and lengths between them.
    const Eigen::Index cold = 100, warm = 4500;
    for (Eigen::Index k : {cold, warm, cold}) {
        move_to_record(k);
        settle();
    }
    const QString before = find_named<QLabel>(*page, "hover_lbl")->text();

    LayoutWatch watch(host.window());
    move_to_record(warm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted.count(figure_canvas()) > 0; }, 60000));
    settle();

    EXPECT_NE(find_named<QLabel>(*page, "hover_lbl")->text(), before);
    EXPECT_TRUE(watch.moved.empty()) << watch.moved.begin()->toStdString();
}

TEST_F(PsychroCanvasStepsTest, AChartDrawnOnAHiddenPageShowsAsItsLaterRedraws) {
    // The window opens on another page; the chart page is drawn while it is hidden, as the
    // comfort page's overlay switches draw it.
    auto* first = new QWidget;
    host.tabs->addTab(first, QStringLiteral("概览"));
    place_page();
    host.tabs->setCurrentWidget(first);
    show_window();
    test::click_draw(*page);
    ASSERT_TRUE(page->plot_data().has_value());

    host.tabs->setCurrentWidget(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return figure_canvas()->isVisible(); }, 60000));
    settle();
    const QRectF shown_axes = page->chart_axes()->pixel_rect();
    const QImage shown = figure_canvas()->background();

    test::click_draw(*page);
    EXPECT_EQ(page->chart_axes()->pixel_rect(), shown_axes);
    EXPECT_EQ(figure_canvas()->background(), shown);

    // Shown once at its size, the chart is not drawn again when the page comes back.
    host.tabs->setCurrentWidget(first);
    const std::uint64_t draws = page->draw_count();
    host.tabs->setCurrentWidget(page);
    settle();
    EXPECT_EQ(page->draw_count(), draws);
}

TEST_F(PsychroCanvasStepsTest, TheChartUnderThePointsIsRenderedAgainOnlyWhenItChanges) {
    place_page();
    show_window();
    page->on_data_changed();
    settle();
    FigureCanvas& canvas = *figure_canvas();
    int renders = canvas.lower_half_renders();
    ASSERT_GE(renders, 1);
    EXPECT_EQ(canvas.background(), test::whole_render(canvas));

    // A redraw of the same chart and hover steps keep it.
    test::click_draw(*page);
    for (Eigen::Index k : {100, 4500}) {
        move_to_record(k);
        settle();
    }
    EXPECT_EQ(canvas.lower_half_renders(), renders);

    auto* pressure_mode = find_named<QComboBox>(*page, "pressure_mode");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"the pressure",
         [&] {
             test::choose(*pressure_mode, psychro_data::PressureMode::custom);
             find_named<QDoubleSpinBox>(*page, "custom_pressure")->setValue(90.0);
         }},
        {"a line family", [&] { find_named<QAbstractButton>(*page, "chk_wb_lines")->setChecked(false); }},
        {"the line labels", [&] { find_named<QAbstractButton>(*page, "chk_line_labels")->setChecked(false); }},
        {"the theme",
         [&] {
             host.theme_mode = host.theme_mode == PageHost::Theme::light ? PageHost::Theme::dark : PageHost::Theme::light;
             page->on_theme_changed();
         }},
        {"the view", [&] { page->chart_axes()->set_xlim(0.0, 30.0); }},
    };
    for (const Case& c : cases) {
        c.change();
        if (std::string_view(c.what) != "the view") test::click_draw(*page);
        settle();
        EXPECT_EQ(canvas.lower_half_renders(), ++renders) << c.what;
        EXPECT_EQ(canvas.background(), test::whole_render(canvas)) << c.what;
    }

    // A frequency grid lies under the lines and changes with the records: nothing is kept.
    find_named<QAbstractButton>(*page, "rb_density")->setChecked(true);
    test::click_draw(*page);
    settle();
    EXPECT_EQ(canvas.lower_half_renders(), renders);
    EXPECT_EQ(canvas.background(), test::whole_render(canvas));
}

}  // namespace
}  // namespace tavoline
