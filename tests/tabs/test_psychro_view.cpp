// The psychrometric chart's view: Home after wheel zooms and pans.

#include "tabs/psychro/psychro_tab.h"

#include "core/epw_io.h"
#include "core/settings_store.h"
#include "page_host_double.h"
#include "psychro_page_on_host.h"
#include "tabs/fake_prompts.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/psychro_page_controls.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace tavoline {
namespace {

using test::find_named;

// Drives a real page in a shown host window with synthetic wheel and mouse events, then compares
// the axes' view with one saved earlier. Load the data before using ax(), as both tests do.
class PsychroViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = test::add_psychro_page(host, dir);
        test::install_prompts(*page);
        host.window().resize(1500, 950);
        host.window().show();
        // A fatal failure here keeps the test body from running, so no gesture is measured against
        // a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }
    // The environment belongs to the process, so a value left set would reach later tests run in
    // it.
    void TearDown() override { qunsetenv(settings_store::SETTINGS_FILE_ENV); }

    FigureCanvas* figure_canvas() const { return find_named<MplCanvas>(*page, "canvas")->canvas; }
    plot::Axes* ax() const { return page->chart_axes(); }

    // Runs `change` and waits for the canvas to render after it.
    void and_render(const std::function<void()>& change) {
        // The spy exists before the change runs, so a draw signalled synchronously inside it still
        // counts. A timeout after 60 s is recorded as a failure but does not stop the caller.
        QSignalSpy rendered(figure_canvas(), &FigureCanvas::drawn);
        change();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rendered.isEmpty(); }, 60000));
        // Layout requests the change posted settle before anything is measured.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Returns false only when the data file is absent, which the tests turn into a skip. The host
    // must hold the data before the page is told that it changed.
    bool load_chicago() {
        const auto path = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!path) return false;
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(*path)));
        and_render([&] { page->on_data_changed(); });
        return true;
    }
    // Control is held on each event. A delta of 120 is one notch of an ordinary wheel, and
    // sendEvent delivers before returning, so callers can read the view straight afterwards.
    void wheel_at(QPointF pixel, int delta) {
        QWheelEvent wheel(pixel, figure_canvas()->mapToGlobal(pixel), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(figure_canvas(), &wheel);
    }
    // `button` is the one that caused the event and `buttons` those still held after it, so a move
    // passes NoButton with the left held and a release passes left with none held.
    void mouse(QEvent::Type type, QPointF pixel, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pixel, figure_canvas()->mapToGlobal(pixel), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(figure_canvas(), &e);
    }
    void drag(QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // The single move stops halfway: for an offset of (60, -40) it lands at (30, -20), and the
        // release carries the full offset.
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // Members are destroyed in reverse order, so the directory outlives the host.
    QTemporaryDir dir;
    test::PageHostDouble host;
    PsychroTab* page = nullptr;
};

// Compares the limits within 1e-9, so rounding from zooming and panning back does not fail the
// test.
void expect_view_near(const plot::View& got, const plot::View& want) {
    EXPECT_NEAR(got.x0, want.x0, 1e-9);
    EXPECT_NEAR(got.x1, want.x1, 1e-9);
    EXPECT_NEAR(got.y0, want.y0, 1e-9);
    EXPECT_NEAR(got.y1, want.y1, 1e-9);
}

TEST_F(PsychroViewTest, HomeReturnsToTheViewOfTheLastDraw) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    NavigationToolbar* toolbar = find_named<MplCanvas>(*page, "canvas")->toolbar;
    QAction* home = toolbar->action(QStringLiteral("Home"));
    QAction* pan = toolbar->action(QStringLiteral("Pan"));
    ASSERT_NE(home, nullptr);
    ASSERT_NE(pan, nullptr);

    struct Case {
        const char* name;
        std::vector<int> wheel;  // Ctrl+wheel notches before the pan; + zooms in
        bool pan;
    };
    // The second case nets two notches in (three in, one out), so the zoom does not cancel itself
    // before the pan.
    const Case cases[] = {
        {"zoom in, pan", {120, 120}, true},
        {"zoom in, zoom out, pan", {120, 120, 120, -120}, true},
        {"zoom only", {120}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find_named<QPushButton>(*page, "btn_draw")->click();
        // Each case takes its reference after its own draw, so gestures from the case before do
        // not affect it.
        const plot::View drawn = ax()->view();
        const QPointF centre = ax()->pixel_rect().center();
        for (int delta : c.wheel) wheel_at(centre, delta);
        if (c.pan) {
            pan->trigger();
            drag(centre, centre + QPointF(60, -40));
            // Pan is a toggle; left on, the next case's first trigger would switch it off and the
            // drag would not pan.
            pan->trigger();
        }
        // Without this check, gestures that did nothing would let the Home comparison pass
        // trivially.
        ASSERT_FALSE(ax()->view() == drawn);
        home->trigger();
        expect_view_near(ax()->view(), drawn);
    }
}

TEST_F(PsychroViewTest, HomeAfterARedrawForgetsTheViewsBeforeIt) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    NavigationToolbar* toolbar = find_named<MplCanvas>(*page, "canvas")->toolbar;
    const QPointF centre = ax()->pixel_rect().center();
    toolbar->action(QStringLiteral("Pan"))->trigger();
    drag(centre, centre + QPointF(-50, 30));
    toolbar->action(QStringLiteral("Pan"))->trigger();
    wheel_at(centre, 120);
    // A redraw keeps neither zoom nor pan, and Home must not bring them back.
    find_named<QPushButton>(*page, "btn_draw")->click();
    // The reference is the second draw's view; the wheel step after it gives Home something to
    // undo.
    const plot::View drawn = ax()->view();
    wheel_at(centre, 120);
    toolbar->action(QStringLiteral("Home"))->trigger();
    expect_view_near(ax()->view(), drawn);
}

}  // namespace
}  // namespace tavoline
