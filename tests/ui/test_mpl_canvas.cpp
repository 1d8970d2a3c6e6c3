// The chart canvas and its toolbar, driven with the mouse: events in data coordinates, pan,
// zoom, the view history, the overlay that spares redraws, draggable legends, the language
// of the toolbar and its dialogs.

#include "ui/chart_dialogs.h"
#include "ui/figure_canvas.h"
#include "ui/i18n.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/theme.h"

#include "core/errors.h"
#include "ui/qt_printers.h"
#include "support/canvas_render.h"
#include "support/widget_pixels.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <functional>
#include <optional>
#include <vector>

namespace tavoline {
namespace {

using plot::Axes;
using plot::View;

// Sets the interface language until the end of the scope. It goes back to "zh", not to the
// language found before, so it does not nest inside another language. Toolbars and dialogs take
// their language when built, so it has to come before them.
class LanguageGuard {
public:
    explicit LanguageGuard(const QString& lang) { i18n::set_language(lang); }
    ~LanguageGuard() { i18n::set_language(QStringLiteral("zh")); }
};

// The button texts in toolbar order. Separators and actions without a text are left out.
QStringList texts(const NavigationToolbar& bar) {
    QStringList out;
    for (QAction* a : bar.actions()) {
        if (!a->isSeparator() && !a->text().isEmpty()) out << a->text();
    }
    return out;
}

// The tolerance is absolute and the same for all four limits. The default suits limits that are
// set or computed exactly; those read from whole pixels need a wider one.
void expect_view(const View& actual, const View& expected, double tol = 1e-9) {
    EXPECT_NEAR(actual.x0, expected.x0, tol);
    EXPECT_NEAR(actual.x1, expected.x1, tol);
    EXPECT_NEAR(actual.y0, expected.y0, tol);
    EXPECT_NEAR(actual.y1, expected.y1, tol);
}

// Runs `inspect` on the modal dialog that `open` shows, then closes it.
template <class Dialog>
bool with_modal(const std::function<void()>& open, const std::function<void(Dialog&)>& inspect) {
    // A modal dialog keeps open() from returning while its own event loop runs, so the inspection
    // has to come from a timer firing in that loop. The result stays false when no dialog of the
    // wanted type appeared.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null until a modal widget is up, and also for a dialog of another type; the timer then
        // simply tries again 5 ms later.
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (d == nullptr) return;
        // Stopped before the inspection, so that events processed in there cannot start a second
        // one.
        poll.stop();
        seen = true;
        inspect(*d);
        // Ends the dialog's event loop, which lets open() return.
        d->reject();
    });
    poll.start(5);
    // A dialog of another kind must not hang the test.
    QTimer rescue;
    // Fires once, three seconds after the start, and closes whatever modal widget is still up.
    // Both timers are local, so they end with this call when open() returns earlier.
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    rescue.start(3000);
    open();
    return seen;
}

// A canvas with toolbar, 800 × 600, holding two axes side by side and a twin on the second.
class Canvas : public ::testing::Test {
protected:
    Canvas() {
        mpl.resize(800, 600);
        // Both axes come from the one figure: element 0 is the left one, element 1 the right.
        std::vector<Axes*> ax = mpl.figure.subplots(1, 2);
        left = ax[0];
        right = ax[1];
        // The twin shares the x axis of the right axes and has its own y axis, so below it gets y
        // limits only.
        twin = right->twinx();
        left->set_xlim(0, 10);
        left->set_ylim(0, 100);
        right->set_xlim(-5, 5);
        right->set_ylim(1000, 2000);
        twin->set_ylim(0, 1);
        mpl.show();
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&mpl));
        // Draws at once, so the tests start from a rendered figure with its axes in place.
        mpl.canvas->draw();
        // Qt drops a move to where the pointer already is; start from a corner no case uses.
        QTest::mouseMove(mpl.canvas, QPoint(1, 1));
    }

    // Rounds to a whole widget pixel. Turning the result back into data can be off by up to half a
    // pixel, which is why the tests that aim with it compare with tolerances.
    QPoint pixel(const Axes* axes, double x, double y) const { return axes->data_to_pixel({x, y}).toPoint(); }
    // Goes through the midpoint, so the canvas sees two moves between press and release, as in a
    // real drag and not one jump.
    void drag(Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(mpl.canvas, button, {}, from);
        QTest::mouseMove(mpl.canvas, (from + to) / 2);
        QTest::mouseMove(mpl.canvas, to);
        QTest::mouseRelease(mpl.canvas, button, {}, to);
    }

    // At 100 dpi and with a toolbar. The three pointers below lead into this canvas's figure and
    // must not be followed once a test has cleared its axes.
    MplCanvas mpl{nullptr, 100, true};
    Axes* left = nullptr;
    Axes* right = nullptr;
    Axes* twin = nullptr;
};

// ---------------------------------------------------------------- layout and language

TEST(MplCanvasLayout, HoldsFigureCanvasAndOptionalToolbar) {
    // Without the third argument there is no toolbar.
    MplCanvas plain(nullptr, 80);
    EXPECT_EQ(plain.toolbar, nullptr);
    EXPECT_DOUBLE_EQ(plain.figure.dpi(), 80.0);
    EXPECT_EQ(&plain.canvas->figure(), &plain.figure);
    EXPECT_EQ(plain.canvas->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(plain.canvas->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // At 80 dpi, 6.4 × 80 = 512 and 4.8 × 80 = 384.
    EXPECT_EQ(plain.canvas->sizeHint(), QSize(512, 384));  // 6.4 × 4.8 inches

    MplCanvas with_bar(nullptr, 100, true);
    ASSERT_NE(with_bar.toolbar, nullptr);
    EXPECT_EQ(with_bar.toolbar->parentWidget(), &with_bar);
    EXPECT_EQ(with_bar.toolbar->canvas(), with_bar.canvas);
    // The bar paints the theme's strip colour behind its buttons, dark or light.
    with_bar.resize(900, 500);
    // The widget is not shown here, so the layout has to be applied by hand before the bar has its
    // real width.
    with_bar.layout()->activate();
    QToolBar& bar = *with_bar.toolbar;
    for (const auto& [mode, colour] : {std::pair{"dark", "#161a24"}, std::pair{"light", "#eef2f5"}}) {
        theme::apply_theme(*qApp, QString::fromLatin1(mode));
        // Sampled four pixels from the right end at half height, a place the buttons of a bar 900
        // pixels wide should leave free.
        EXPECT_TRUE(test::same_color(test::rendered_color(bar, QPoint(bar.width() - 4, bar.height() / 2)), QColor(colour))) << mode;
    }
    // The theme was applied to the whole application; clearing the stylesheet keeps it out of
    // later tests.
    qApp->setStyleSheet({});
    EXPECT_EQ(with_bar.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(with_bar.layout()->spacing(), 0);
    EXPECT_EQ(with_bar.layout()->itemAt(0)->widget(), with_bar.toolbar);
    EXPECT_EQ(with_bar.layout()->itemAt(1)->widget(), with_bar.canvas);
}

TEST(NavigationToolbarLanguage, FollowsTheLanguageAtConstruction) {
    MplCanvas zh_canvas(nullptr, 100, true);
    const NavigationToolbar& zh = *zh_canvas.toolbar;
    EXPECT_TRUE(zh.chinese());
    // The Chinese bar has six buttons. Back and Forward are not just hidden: looking them up gives
    // null.
    EXPECT_EQ(texts(zh), (QStringList{QStringLiteral("原始视图"), QStringLiteral("平移"), QStringLiteral("框选缩放"),
                                      QStringLiteral("调整子图边距"), QStringLiteral("编辑坐标轴"),
                                      QStringLiteral("保存图片")}));
    EXPECT_EQ(zh.action(QStringLiteral("Back")), nullptr);
    EXPECT_EQ(zh.action(QStringLiteral("Forward")), nullptr);
    // Actions are looked up by their English names in both languages; only the texts and tips are
    // translated.
    const std::vector<std::pair<const char*, const char16_t*>> tips{
        {"Home", u"重置为原始视野"},        {"Pan", u"左键拖动平移视图"},
        {"Zoom", u"框选区域放大（右键缩小）"}, {"Subplots", u"调整子图边距与间距"},
        {"Customize", u"编辑标题与坐标轴范围"}, {"Save", u"保存当前图为图片"}};
    for (const auto& [name, tip] : tips) {
        EXPECT_EQ(zh.action(QString::fromLatin1(name))->toolTip(), QString::fromUtf16(tip)) << name;
    }
    EXPECT_TRUE(zh.action(QStringLiteral("Pan"))->isCheckable());
    EXPECT_TRUE(zh.action(QStringLiteral("Zoom"))->isCheckable());
    ASSERT_NE(zh.coordinates(), nullptr);

    // Holds to the end of the test. The Chinese toolbar above is already built, which lets the
    // last checks show that it does not change.
    const LanguageGuard en(QStringLiteral("en"));
    MplCanvas en_canvas(nullptr, 100, true);
    EXPECT_FALSE(en_canvas.toolbar->chinese());
    EXPECT_EQ(texts(*en_canvas.toolbar),
              (QStringList{QStringLiteral("Home"), QStringLiteral("Back"), QStringLiteral("Forward"),
                           QStringLiteral("Pan"), QStringLiteral("Zoom"), QStringLiteral("Subplots"),
                           QStringLiteral("Customize"), QStringLiteral("Save")}));
    // A toolbar built earlier keeps its language.
    EXPECT_EQ(texts(zh).front(), QStringLiteral("原始视图"));
    // The third argument turns off the coordinate display, so there is no label to return.
    EXPECT_EQ(NavigationToolbar(en_canvas.canvas, nullptr, false).coordinates(), nullptr);
}

// ---------------------------------------------------------------- events

TEST_F(Canvas, MousePositionsMapToDataCoordinatesOfTheAxesUnderThem) {
    // Collects the events during the moves and checks them afterwards, so their number can be
    // compared with the number of moves.
    std::vector<ChartMouseEvent> seen;
    QObject::connect(mpl.canvas, &FigureCanvas::motion, [&](const ChartMouseEvent& e) { seen.push_back(e); });
    struct Case {
        const Axes* axes;  // the axes under the point, or none
        QPoint at;
    };
    const QRectF l = left->pixel_rect(), r = right->pixel_rect();
    // Covers the middle and a place near a corner of both boxes, then two points outside them: the
    // canvas corner and the gap between the axes.
    const std::vector<Case> cases{
        {left, l.center().toPoint()},
        {left, (l.topLeft() + QPointF(5, 7)).toPoint()},
        {twin, r.center().toPoint()},  // the twin lies over its parent
        {twin, (r.bottomRight() - QPointF(3, 4)).toPoint()},
        {nullptr, QPoint(4, 4)},
        {nullptr, QPoint(int(l.right() + r.left()) / 2, int(l.center().y()))},
    };
    // No two points in a row are the same, so each move gives exactly one event.
    for (const Case& c : cases) QTest::mouseMove(mpl.canvas, c.at);
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ChartMouseEvent& e = seen[i];
        EXPECT_EQ(e.inaxes, cases[i].axes) << i;
        EXPECT_EQ(e.pixel, QPointF(cases[i].at));
        if (cases[i].axes == nullptr) {
            // Outside all axes the event still carries its pixel, but no data coordinates.
            EXPECT_FALSE(e.data) << i;
            continue;
        }
        // Linear in the axes box, y upward.
        const QRectF box = cases[i].axes->pixel_rect();
        const View v = cases[i].axes->view();
        ASSERT_TRUE(e.data) << i;
        // The share of the box to the left of the pointer is applied to the x range: halfway
        // across the left axes gives 0 + 0.5 × 10 = 5. Widget y grows downward, so the next line
        // measures from the bottom edge.
        EXPECT_NEAR(e.data->x(), v.x0 + (e.pixel.x() - box.left()) / box.width() * (v.x1 - v.x0), 1e-9) << i;
        EXPECT_NEAR(e.data->y(), v.y0 + (box.bottom() - e.pixel.y()) / box.height() * (v.y1 - v.y0), 1e-9) << i;
    }
    // The centre was rounded to a whole pixel, so the middle of the range is met only
    // approximately.
    EXPECT_NEAR(seen[0].data->x(), 5.0, 0.05);
    EXPECT_NEAR(seen[0].data->y(), 50.0, 0.5);
    // The parent's own limits would give about 1500 here, so 0.5 shows that the twin's were used.
    EXPECT_NEAR(seen[2].data->y(), 0.5, 0.005);  // the twin's own limits
}

TEST_F(Canvas, ButtonsAndDoubleClicksAreReported) {
    std::vector<ChartMouseEvent> pressed, released;
    QObject::connect(mpl.canvas, &FigureCanvas::button_pressed, [&](const ChartMouseEvent& e) { pressed.push_back(e); });
    QObject::connect(mpl.canvas, &FigureCanvas::button_released,
                     [&](const ChartMouseEvent& e) { released.push_back(e); });
    const QPoint at = pixel(left, 2, 20);
    // Sends a press and a release, both with Shift held.
    QTest::mouseClick(mpl.canvas, Qt::RightButton, Qt::ShiftModifier, at);
    QTest::mouseDClick(mpl.canvas, Qt::LeftButton, {}, at);
    // A simulated double click also sends ordinary presses, so the count has only a lower bound
    // and the double click is looked for in the last event.
    ASSERT_GE(pressed.size(), 2u);
    EXPECT_EQ(pressed[0].button, Qt::RightButton);
    EXPECT_EQ(pressed[0].modifiers, Qt::ShiftModifier);
    EXPECT_FALSE(pressed[0].dblclick);
    EXPECT_EQ(pressed[0].inaxes, left);
    EXPECT_EQ(released[0].button, Qt::RightButton);
    EXPECT_TRUE(pressed.back().dblclick);
    EXPECT_EQ(pressed.back().button, Qt::LeftButton);
}

// An ignored wheel event goes on to the parent widgets (the page's scroll area); the canvas
// leaves every wheel event ignored unless a handler accepts it.
TEST_F(Canvas, WheelEventsGoOnToThePageUnlessAHandlerTakesThem) {
    std::vector<ChartMouseEvent> seen;
    bool take = false;
    QObject::connect(mpl.canvas, &FigureCanvas::scrolled, [&](const ChartMouseEvent& e) {
        seen.push_back(e);
        // Accepts the original Qt event. The slot runs while that event is being delivered, so the
        // sender sees the change.
        if (take) e.gui_event->accept();
    });
    const View before = left->view();
    const QPointF at = pixel(left, 5, 50);
    // Delivers one wheel event directly and returns whether it was accepted in the end. Nothing is
    // queued, so the caller can check the outcome at once.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent ev(at, mpl.canvas->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(mpl.canvas, &ev);
        return ev.isAccepted();
    };
    EXPECT_FALSE(wheel(120, {}));
    EXPECT_FALSE(wheel(-240, Qt::ControlModifier));
    ASSERT_EQ(seen.size(), 2u);
    // A delta of 120 is one notch, so 120 gives step 1 and -240 gives -2; the sign keeps the
    // direction.
    EXPECT_DOUBLE_EQ(seen[0].step, 1.0);
    EXPECT_DOUBLE_EQ(seen[1].step, -2.0);
    EXPECT_EQ(seen[1].modifiers, Qt::ControlModifier);
    EXPECT_EQ(seen[1].inaxes, left);
    ASSERT_TRUE(seen[1].data);
    EXPECT_NEAR(seen[1].data->x(), 5.0, 0.05);
    // From here on the connected handler accepts the event, so the same kind of wheel turn now
    // stays with the canvas.
    take = true;
    EXPECT_TRUE(wheel(120, Qt::ControlModifier));
    expect_view(left->view(), before);  // the canvas zooms nothing itself
}

// ---------------------------------------------------------------- redraws

TEST_F(Canvas, IdleDrawsCoalesceAndHoverRepaintsOnlyTheOverlay) {
    // Counts renderings of the figure, not repaints of the widget; the difference between the two
    // is what this test checks.
    QSignalSpy drawn(mpl.canvas, &FigureCanvas::drawn);
    mpl.draw();
    mpl.draw();
    mpl.canvas->draw_idle();
    // Draws asked for this way wait for the event loop, so three requests before it runs end in
    // one rendering.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn.count(), 1);

    // What the widget shows is the rendering, row for row: the canvas copies it in bands.
    const QImage plain = mpl.canvas->grab().toImage();
    // Keeps the comparison from passing on an empty or tiny picture.
    ASSERT_GT(plain.height(), 200);
    // Both images are brought to one pixel format first, so a difference in format alone does not
    // fail the test.
    EXPECT_EQ(plain.convertToFormat(QImage::Format_RGB32), mpl.canvas->background().convertToFormat(QImage::Format_RGB32));

    // A crosshair as an animated artist moves without a new rendering of the figure.
    plot::Line2D* cross = left->axvline(5, {.color = "#ff0000", .linewidth = 4});
    // An animated artist is left out of the background and painted over it. The draw below is
    // needed to get the line, so far part of the figure, out of the stored rendering.
    cross->set_animated(true);
    mpl.canvas->draw();
    drawn.clear();
    // The line moves from x = 5 to x = 8. Its y values are fractions of the axes height, so 0 to 1
    // spans the box whatever the y limits are.
    cross->set_data({8, 8}, {0, 1});
    mpl.canvas->draw_overlay();
    QCoreApplication::processEvents();
    const QImage shown = mpl.canvas->grab().toImage();
    EXPECT_EQ(drawn.count(), 0);
    // The grabbed image is in device pixels while data_to_pixel gives widget pixels; on a screen
    // with a ratio of 2 the sample points would be wrong without this factor.
    const double dpr = shown.devicePixelRatio();
    const QPointF at8 = left->data_to_pixel({8, 50}) * dpr, at5 = left->data_to_pixel({5, 50}) * dpr;
    // The line is shown at its new place and wiped from the old one, and the background has no
    // trace of it: it was painted by the overlay alone.
    EXPECT_EQ(shown.pixelColor(at8.toPoint()), QColor("#ff0000"));
    EXPECT_NE(shown.pixelColor(at5.toPoint()), QColor("#ff0000"));
    EXPECT_NE(mpl.canvas->background().pixelColor(at8.toPoint()), QColor("#ff0000"));
}

// The region of the next repaint of the canvas.
class PaintRegionSpy : public QObject {
public:
    explicit PaintRegionSpy(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    // Empty until the first repaint after construction. Later ones do not overwrite it, so a new
    // step needs a new spy.
    std::optional<QRegion> region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint && !region) {
            region = static_cast<QPaintEvent*>(event)->region();
        }
        // False lets the event go on to the canvas, which then paints as usual.
        return false;
    }

private:
    QWidget* widget_;
};

// A kept lower half is rendered again exactly when something it shows changes; what the canvas
// shows is always the whole render's pixels.
TEST_F(Canvas, AKeptLowerHalfIsRenderedAgainOnlyWhenWhatItShowsChanges) {
    FigureCanvas& canvas = *mpl.canvas;
    // The cut below lies at zorder 3.0: this line, at 1, belongs to the kept half, while the
    // points, at 3.2, are drawn above it.
    left->plot(std::vector<double>{0, 10}, std::vector<double>{0, 100}, {.color = "#246bce", .linewidth = 2, .zorder = 1});
    plot::Scatter* points = left->scatter(std::vector<double>{2, 5}, std::vector<double>{20, 50},
                                          {.s = 80, .color = "#25463a", .zorder = 3.2});
    plot::Line2D* cross = left->axvline(4, {.color = "#ff0000", .linewidth = 2});
    cross->set_animated(true);
    // The last argument is the caller's key. A new key makes the half count as changed even when
    // the axes look the same.
    canvas.keep_lower_half(left, 3.0, "page");
    canvas.draw();
    ASSERT_EQ(canvas.lower_half_renders(), 1);
    // Compares with a render made in one go, so an image put together from halves may not differ
    // in a single pixel.
    EXPECT_EQ(canvas.background(), test::whole_render(canvas));

    // What lies above the cut, a hover and a redraw of the same chart reuse the image.
    points->set_offsets(std::vector<double>{7, 8}, std::vector<double>{70, 80});
    canvas.draw();
    EXPECT_EQ(canvas.background(), test::whole_render(canvas));
    // The line is animated, so moving it touches neither half of the stored rendering.
    cross->set_data({6, 6}, {0, 1});
    canvas.draw_overlay();
    QCoreApplication::processEvents();
    // Repeating the call with the same axes, cut and key does not discard the image.
    canvas.keep_lower_half(left, 3.0, "page");
    canvas.draw();
    EXPECT_EQ(canvas.lower_half_renders(), 1);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes build on one another and are not undone. The last row therefore repeats the key
    // from the first, so that the cut's zorder is all it changes.
    const std::vector<Case> cases{
        {"the caller's key", [&] { canvas.keep_lower_half(left, 3.0, "other pressure"); }},
        {"the view", [&] { left->set_xlim(0, 8); }},
        {"the title", [&] { left->set_title(QStringLiteral("新标题")); }},
        {"an axis label", [&] { left->set_ylabel(QStringLiteral("含湿量")); }},
        {"the axes box", [&] { mpl.figure.subplots_adjust(0.2, std::nullopt, std::nullopt, std::nullopt); }},
        {"the canvas size", [&] { mpl.resize(700, 560); QCoreApplication::processEvents(); }},
        {"the zorder of the cut", [&] { canvas.keep_lower_half(left, 2.0, "other pressure"); }},
    };
    // Holds the expected number of renders. It goes up by one in each row, so both a missed and an
    // extra render fail.
    int renders = canvas.lower_half_renders();
    for (const Case& c : cases) {
        c.change();
        canvas.draw();
        EXPECT_EQ(canvas.lower_half_renders(), ++renders) << c.what;
        EXPECT_EQ(canvas.background(), test::whole_render(canvas)) << c.what;
    }

    // A cut axes gone from the figure is never touched: the figure renders whole.
    mpl.figure.delaxes(left);
    canvas.draw();
    // No further lower half was rendered, and the picture below is still right without one.
    EXPECT_EQ(canvas.lower_half_renders(), renders);
    EXPECT_EQ(canvas.background(), test::whole_render(canvas));
    canvas.drop_lower_half();
}

TEST_F(Canvas, AnOverlayStepRepaintsWhereTheAnimatedArtistsWereAndAre) {
    plot::Line2D* vertical = left->axvline(2, {.color = "#ff0000", .linewidth = 2});
    // A single point without a line: what gets painted is the circle around it, so the repainted
    // area must come from the marker's size and not from a line's length.
    plot::Line2D* ring = left->plot(std::vector<double>{5}, std::vector<double>{50}, {.linestyle = plot::LineStyle::None, .marker = plot::Marker::Circle,
                                                .markersize = 12});
    for (plot::Artist* a : std::initializer_list<plot::Artist*>{vertical, ring}) a->set_animated(true);
    // The draw and its repaint have to be over before a spy is installed, or the spy would record
    // this repaint instead of the step's.
    mpl.canvas->draw();
    QCoreApplication::processEvents();

    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<QPoint> covered, spared;
    };
    // A point in the other axes, away from both artists. A repaint that covers it was not limited
    // to what moved.
    const QPoint far_right = pixel(right, 4, 1900);
    // The rows run in order and build on one another: the line goes from x = 2 to 7, is hidden
    // there, and in the last row its old place must no longer be repainted. The points can be
    // computed up front because the view stays the same.
    const std::vector<Case> cases{
        {"the line moves",
         [&] { vertical->set_data({7, 7}, {0, 1}); },
         {pixel(left, 2, 10), pixel(left, 2, 90), pixel(left, 7, 10), pixel(left, 7, 90)},
         {pixel(left, 4.5, 20), far_right}},
        // Hidden, it must still be wiped from where it was painted.
        {"the line is hidden", [&] { vertical->set_visible(false); }, {pixel(left, 7, 30)}, {far_right}},
        {"the marker moves", [&] { ring->set_data(std::vector<double>{1}, std::vector<double>{10}); }, {pixel(left, 5, 50), pixel(left, 1, 10)},
         {pixel(left, 7, 30), far_right}},
    };
    for (const Case& c : cases) {
        // Installed before the change, so the first repaint it sees is the one this step causes.
        PaintRegionSpy spy(mpl.canvas);
        c.change();
        mpl.canvas->draw_overlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.region.has_value(); }, 60000)) << c.what;
        for (QPoint p : c.covered) EXPECT_TRUE(spy.region->contains(p)) << c.what << " " << p.x() << "," << p.y();
        for (QPoint p : c.spared) EXPECT_FALSE(spy.region->contains(p)) << c.what << " " << p.x() << "," << p.y();
    }

    // A stale background is rendered again and shown whole.
    PaintRegionSpy spy(mpl.canvas);
    // New limits change ticks and curves alike, so repainting just the artists' places would leave
    // old pixels around them.
    left->set_xlim(0, 20);
    mpl.canvas->draw_idle();
    mpl.canvas->draw_overlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.region.has_value(); }, 60000));
    EXPECT_TRUE(spy.region->contains(far_right));
}

TEST_F(Canvas, ClearAxesLeavesAnEmptyFigure) {
    mpl.clear_axes();
    mpl.draw();
    QCoreApplication::processEvents();
    EXPECT_TRUE(mpl.figure.axes().empty());
    const QImage img = mpl.canvas->background();
    ASSERT_FALSE(img.isNull());
    // Every seventh pixel in both directions is checked, which is close enough to meet leftover
    // axes or text. The assertion stops at the first pixel that is not white.
    for (int y = 0; y < img.height(); y += 7) {
        for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    }
}

// ---------------------------------------------------------------- pan, zoom and history

TEST_F(Canvas, PanMovesTheLimitsWithThePointerAndRedraws) {
    NavigationToolbar& bar = *mpl.toolbar;
    // A toggle: the first call switches pan mode on, the call further down switches it off again.
    bar.pan();
    EXPECT_EQ(bar.mode(), NavMode::Pan);
    EXPECT_TRUE(bar.action(QStringLiteral("Pan"))->isChecked());
    QSignalSpy drawn(mpl.canvas, &FigureCanvas::drawn);
    const QRectF box = left->pixel_rect();
    const QPoint from = box.center().toPoint(), to = from + QPoint(80, -30);
    drag(Qt::LeftButton, from, to);
    QCoreApplication::processEvents();
    // Pixels become data through the range per box size. In a box 320 pixels wide, 80 pixels are
    // 2.5 units. The content follows the pointer to the right and up, so both pairs of limits go
    // down: x would become -2.5 to 7.5.
    const double dx = 80 * 10.0 / box.width(), dy = 30 * 100.0 / box.height();
    expect_view(left->view(), {-dx, 10 - dx, -dy, 100 - dy});
    expect_view(right->view(), {-5, 5, 1000, 2000});  // axes not under the press stay
    EXPECT_GE(drawn.count(), 1);

    // The twin and its parent move together.
    drag(Qt::LeftButton, right->pixel_rect().center().toPoint(), right->pixel_rect().center().toPoint() + QPoint(0, 40));
    EXPECT_GT(right->view().y0, 1000);
    EXPECT_GT(twin->view().y0, 0);

    bar.pan();
    EXPECT_EQ(bar.mode(), NavMode::None);
    // With the mode off, the same drag must leave the view as it is.
    const View now = left->view();
    drag(Qt::LeftButton, from, to);
    expect_view(left->view(), now);
}

TEST_F(Canvas, ZoomBoxesZoomInWithTheLeftButtonAndOutWithTheRight) {
    NavigationToolbar& bar = *mpl.toolbar;
    bar.zoom();
    EXPECT_EQ(bar.mode(), NavMode::Zoom);
    // The corners are rounded to whole pixels, which the tolerances below allow for.
    const QPoint a = pixel(left, 2, 20), b = pixel(left, 6, 60);
    drag(Qt::LeftButton, a, b);
    const View in = left->view();
    // The box's corners in the view before the zoom.
    EXPECT_NEAR(in.x0, 2, 0.05);
    EXPECT_NEAR(in.x1, 6, 0.05);
    EXPECT_NEAR(in.y0, 20, 0.5);
    EXPECT_NEAR(in.y1, 60, 0.5);

    // Zoom out: the present view shrinks into the box.
    const QPoint c = pixel(left, 3, 30), d = pixel(left, 5, 50);
    drag(Qt::RightButton, c, d);
    const View out = left->view();
    EXPECT_GT(out.x1 - out.x0, in.x1 - in.x0);
    const QRectF box = QRectF(QPointF(c), QPointF(d)).normalized();
    // The old view has to fill the drawn box exactly. The box spans x from 3 to 5, half of the
    // range 2 to 6, so the new range is twice as wide, 8 units, and runs from about 0 to 8.
    EXPECT_NEAR(left->data_to_pixel({in.x0, in.y0}).x(), box.left(), 0.01);
    EXPECT_NEAR(left->data_to_pixel({in.x1, in.y1}).x(), box.right(), 0.01);
    EXPECT_NEAR(left->data_to_pixel({in.x0, in.y0}).y(), box.bottom(), 0.01);

    // A box under 5 pixels is a click and changes nothing.
    const std::size_t steps = bar.history_size();
    // The box is 3 pixels wide and 40 high: one short side is enough to make it a click. No step
    // is recorded either.
    drag(Qt::LeftButton, a, a + QPoint(3, 40));
    expect_view(left->view(), out);
    EXPECT_EQ(bar.history_size(), steps);
}

TEST_F(Canvas, ZoomKeepsAReversedAxisReversed) {
    left->set_xlim(10, 0);
    mpl.canvas->draw();
    mpl.toolbar->zoom();
    // On the reversed axis 8 lies to the left of 4, so this drag still runs from left to right.
    drag(Qt::LeftButton, pixel(left, 8, 20), pixel(left, 4, 60));
    const View v = left->view();
    EXPECT_GT(v.x0, v.x1);
    EXPECT_NEAR(v.x0, 8, 0.05);
    EXPECT_NEAR(v.x1, 4, 0.05);
}

TEST_F(Canvas, HomeBackAndForwardWalkTheViewHistory) {
    const LanguageGuard en(QStringLiteral("en"));  // with Back and Forward buttons
    // The fixture's own toolbar was built in Chinese and lacks these two buttons, so the test
    // needs a second canvas made after the guard.
    MplCanvas c(nullptr, 100, true);
    c.resize(640, 480);
    Axes* ax = c.figure.add_subplot(1, 1, 1);
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    c.canvas->draw();
    NavigationToolbar& bar = *c.toolbar;
    QAction* back = bar.action(QStringLiteral("Back"));
    QAction* forward = bar.action(QStringLiteral("Forward"));
    // Nothing has been recorded yet, so there is nowhere to go in either direction.
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    const View home = ax->view();
    const QPoint centre = ax->pixel_rect().center().toPoint();
    bar.pan();
    QTest::mousePress(c.canvas, Qt::LeftButton, {}, centre);
    QTest::mouseMove(c.canvas, centre + QPoint(50, 0));
    QTest::mouseRelease(c.canvas, Qt::LeftButton, {}, centre + QPoint(50, 0));
    const View panned = ax->view();
    // Goes from pan mode straight to zoom mode; pan need not be switched off first.
    bar.zoom();
    QTest::mousePress(c.canvas, Qt::LeftButton, {}, centre - QPoint(60, 60));
    QTest::mouseMove(c.canvas, centre + QPoint(40, 40));
    QTest::mouseRelease(c.canvas, Qt::LeftButton, {}, centre + QPoint(40, 40));
    const View zoomed = ax->view();
    // The starting view, the view after the pan and the view after the zoom. The start is recorded
    // along with the first step, which is what makes Home possible.
    EXPECT_EQ(bar.history_size(), 3u);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    back->trigger();
    expect_view(ax->view(), panned);
    back->trigger();
    expect_view(ax->view(), home);
    EXPECT_FALSE(back->isEnabled());
    forward->trigger();
    expect_view(ax->view(), panned);
    forward->trigger();
    expect_view(ax->view(), zoomed);
    // Home moves to the first view without dropping the others, so Forward still works afterwards.
    bar.action(QStringLiteral("Home"))->trigger();
    expect_view(ax->view(), home);
    forward->trigger();
    expect_view(ax->view(), panned);

    // A new step after going back drops the steps ahead.
    ax->set_xlim(1, 2);
    bar.push_current();
    // The position was at the panned view, the second of three. The push drops the zoomed view
    // behind it and adds the new one, which makes three again.
    EXPECT_EQ(bar.history_size(), 3u);
    EXPECT_FALSE(forward->isEnabled());

    // After a reset, Home returns to the view the next step starts from.
    bar.reset_history();
    bar.home();
    // Read after home() on the emptied history, so the check does not depend on what that call did
    // to the view.
    const View present = ax->view();
    // Zoom mode is still on from above. This call switches it off and the next one switches pan
    // on.
    bar.zoom();  // back to pan
    bar.pan();
    QTest::mousePress(c.canvas, Qt::LeftButton, {}, centre);
    QTest::mouseMove(c.canvas, centre + QPoint(0, 30));
    QTest::mouseRelease(c.canvas, Qt::LeftButton, {}, centre + QPoint(0, 30));
    bar.home();
    expect_view(ax->view(), present);
}

TEST_F(Canvas, APageCanWrapHome) {
    NavigationToolbar& bar = *mpl.toolbar;
    // Recorded once before and once after the change, so that Home has an earlier view to return
    // to.
    bar.push_current();
    left->set_xlim(3, 4);
    bar.push_current();
    int wrapped = 0;
    // The button now runs this handler in place of the toolbar's own action. Calling bar.home()
    // inside it does not come back to the handler, which the count of one confirms.
    bar.set_home_handler([&] {
        bar.home();
        ++wrapped;
    });
    bar.action(QStringLiteral("Home"))->trigger();
    EXPECT_EQ(wrapped, 1);
    expect_view(left->view(), {0, 10, 0, 100});
}

// ---------------------------------------------------------------- legends

TEST_F(Canvas, DraggableLegendsFollowTheMouseUnlessNavigating) {
    const std::vector<double> x{0, 5, 10}, y{10, 60, 30};
    left->plot(x, y, {.label = QStringLiteral("干球温度")});
    plot::Legend* legend = left->legend();
    ASSERT_NE(legend, nullptr);
    mpl.canvas->draw();
    // A legend knows its extent only from a draw, so each change is followed by one before the
    // extent is read again.
    const QRectF before = *legend->last_extent();

    // Not draggable: nothing moves.
    drag(Qt::LeftButton, before.center().toPoint(), before.center().toPoint() + QPoint(-200, 150));
    mpl.canvas->draw();
    EXPECT_EQ(*legend->last_extent(), before);

    mpl.canvas->set_draggable(legend);
    EXPECT_TRUE(mpl.canvas->is_draggable(legend));
    drag(Qt::LeftButton, before.center().toPoint(), before.center().toPoint() + QPoint(-200, 150));
    // The release ends the drag, and the legend must be an ordinary part of the figure again, or
    // the next full draw would leave it out.
    EXPECT_FALSE(legend->animated());
    mpl.canvas->draw();
    const QRectF after = *legend->last_extent();
    // One pixel of play, since the drag runs between whole pixels.
    EXPECT_NEAR(after.left() - before.left(), -200, 1.0);
    EXPECT_NEAR(after.top() - before.top(), 150, 1.0);
    // After a drag the legend is placed by its lower left corner, whatever location it had before.
    EXPECT_EQ(legend->options().loc, plot::Loc::LowerLeft);

    // In pan mode the same drag pans.
    mpl.toolbar->pan();
    // The pan starts on top of the legend, so this shows which of the two takes the press: the
    // view changes and the legend stays.
    const View view = left->view();
    drag(Qt::LeftButton, after.center().toPoint(), after.center().toPoint() + QPoint(40, 0));
    mpl.canvas->draw();
    EXPECT_EQ(*legend->last_extent(), after);
    EXPECT_NE(left->view(), view);

    // A legend that is gone is forgotten.
    mpl.clear_axes();
    // The old pointer is only asked about here and must not be followed, since the axes that held
    // the legend are gone.
    EXPECT_FALSE(mpl.canvas->is_draggable(legend));
}

// ---------------------------------------------------------------- dialogs

double param_of(const plot::SubplotParams& p, std::string_view key) { return key == "left" ? p.left : p.hspace; }

TEST_F(Canvas, SubplotDialogAppliesLiveWithinThePairLimits) {
    // The empty arguments leave left and bottom as they are. Right at 0.3 and top at 0.55 are low
    // enough for the values set below to run into them.
    mpl.figure.subplots_adjust(std::nullopt, std::nullopt, 0.3, 0.55);
    const plot::SubplotParams start = mpl.figure.subplot_params();
    QSignalSpy drawn(mpl.canvas, &FigureCanvas::drawn);
    {
        // The block ends this dialog before the second one is built, which then reads its values
        // from the restored figure.
        SubplotAdjustDialog dialog(mpl.canvas);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("调整子图边距"));
        QDoubleSpinBox* bottom = dialog.spinbox(QStringLiteral("bottom"));
        QDoubleSpinBox* top = dialog.spinbox(QStringLiteral("top"));
        EXPECT_DOUBLE_EQ(bottom->value(), start.bottom);
        EXPECT_DOUBLE_EQ(top->value(), 0.55);
        EXPECT_EQ(bottom->decimals(), 3);
        EXPECT_DOUBLE_EQ(bottom->singleStep(), 0.005);
        EXPECT_DOUBLE_EQ(bottom->maximum(), 1.0);
        // Without keyboard tracking a value counts when the entry is finished, so a half-typed
        // number is not applied to the figure.
        EXPECT_FALSE(bottom->keyboardTracking());
        QCoreApplication::processEvents();
        EXPECT_EQ(mpl.figure.subplot_params(), start);  // nothing applied at opening
        EXPECT_EQ(drawn.count(), 0);

        // Bottom above top pushes top up to its new minimum; bottom then stops below it.
        bottom->setValue(0.6);
        // The two keep a distance of 0.001. Bottom at 0.6 raises the minimum of top to 0.601,
        // which pushes it up from 0.55. Top at 0.601 in turn limits bottom to 0.6, so the 0.7 set
        // next is cut to 0.6.
        EXPECT_DOUBLE_EQ(top->value(), 0.601);
        EXPECT_DOUBLE_EQ(bottom->maximum(), 0.6);
        bottom->setValue(0.7);
        EXPECT_DOUBLE_EQ(bottom->value(), 0.6);
        EXPECT_DOUBLE_EQ(mpl.figure.subplot_params().bottom, 0.6);
        EXPECT_DOUBLE_EQ(mpl.figure.subplot_params().top, 0.601);
        // The spacing values have no partner to push and apply as they are.
        dialog.spinbox(QStringLiteral("hspace"))->setValue(0.4);
        EXPECT_DOUBLE_EQ(mpl.figure.subplot_params().hspace, 0.4);
        QCoreApplication::processEvents();
        EXPECT_EQ(drawn.count(), 1);  // live, one redraw for the burst

        // Goes back to the values from the opening, including top, which was not set directly but
        // pushed.
        dialog.reset();
        const plot::SubplotParams back = mpl.figure.subplot_params();
        EXPECT_NEAR(back.bottom, start.bottom, 1e-9);
        EXPECT_NEAR(back.top, start.top, 1e-9);
        EXPECT_NEAR(back.hspace, start.hspace, 1e-9);
        EXPECT_NEAR(back.right, start.right, 1e-9);
    }
    // The same for left and right.
    SubplotAdjustDialog dialog(mpl.canvas);
    // Right stood at 0.3, so left at 0.5 pushes it up to 0.501.
    dialog.spinbox(QStringLiteral("left"))->setValue(0.5);
    EXPECT_DOUBLE_EQ(dialog.spinbox(QStringLiteral("right"))->value(), 0.501);
    EXPECT_DOUBLE_EQ(mpl.figure.subplot_params().right, 0.501);
    EXPECT_DOUBLE_EQ(dialog.spinbox(QStringLiteral("left"))->maximum(), 0.5);
}

// Enter in a box applies the typed value: no button of the dialog takes the key and resets or
// closes it, in either of the boxes' groups.
TEST_F(Canvas, SubplotDialogKeepsWhatIsTypedOnEnter) {
    SubplotAdjustDialog dialog(mpl.canvas);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // One box from each group: left is a border, hspace a spacing.
    for (const auto& [key, typed] : {std::pair{"left", "0.222"}, std::pair{"hspace", "0.333"}}) {
        SCOPED_TRACE(key);
        QDoubleSpinBox* box = dialog.spinbox(QString::fromLatin1(key));
        box->setFocus();
        // Selects the present text so that the typed digits replace it and are not added to it.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_DOUBLE_EQ(box->value(), QString::fromLatin1(typed).toDouble());
        // Checked in the figure as well: the box alone could show the value without having applied
        // it.
        EXPECT_DOUBLE_EQ(param_of(mpl.figure.subplot_params(), key), QString::fromLatin1(typed).toDouble());
    }
}

TEST_F(Canvas, AxisDialogAppliesTypedLimitsAndRecordsTheView) {
    left->set_title(QStringLiteral("逐时干球温度"));
    left->set_xlabel(QStringLiteral("时间"));
    // The dialog fills its fields from the axes when built, so the title and label have to be set
    // before.
    AxisRangeDialog dialog(left, mpl.canvas, mpl.toolbar);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("编辑坐标轴"));
    EXPECT_EQ(dialog.ed_title->text(), QStringLiteral("逐时干球温度"));
    EXPECT_EQ(dialog.ed_xlabel->text(), QStringLiteral("时间"));
    EXPECT_DOUBLE_EQ(dialog.sp_x1->value(), 10.0);
    EXPECT_DOUBLE_EQ(dialog.sp_y1->value(), 100.0);
    EXPECT_DOUBLE_EQ(dialog.sp_x0->minimum(), -1e9);
    EXPECT_GE(dialog.sp_x0->minimumWidth(), 90);

    dialog.ed_title->setText(QStringLiteral("新标题"));
    dialog.ed_ylabel->setText(QStringLiteral("温度 (°C)"));
    // Minimum above maximum is allowed and gives a reversed axis; the values are not swapped.
    dialog.sp_x0->setValue(10);
    dialog.sp_x1->setValue(0);
    dialog.sp_y0->setValue(-5);
    dialog.sp_y1->setValue(40);
    // Taken just before apply(), which must add exactly one step, so that the toolbar can return
    // to views set here.
    const std::size_t steps = mpl.toolbar->history_size();
    dialog.apply();
    expect_view(left->view(), {10, 0, -5, 40});  // reversed as typed
    EXPECT_EQ(left->title(), QStringLiteral("新标题"));
    EXPECT_EQ(left->yaxis().label().text, QStringLiteral("温度 (°C)"));
    EXPECT_EQ(mpl.toolbar->history_size(), steps + 1);
    dialog.reject();  // Cancel keeps what Apply set
    expect_view(left->view(), {10, 0, -5, 40});

    // A dialog whose axes were cleared away applies nothing.
    AxisRangeDialog stale(left, mpl.canvas, nullptr);
    mpl.clear_axes();
    stale.apply();
    EXPECT_TRUE(mpl.figure.axes().empty());
}

TEST(ChartDialogsLanguage, LabelsFollowTheLanguageAtConstruction) {
    MplCanvas c;
    Axes* ax = c.figure.add_subplot(1, 1, 1);
    // Gathers the visible texts by widget type, so the checks depend neither on the layout nor on
    // object names.
    const auto labels = [](const QDialog& d) {
        QStringList out;
        for (const QLabel* l : d.findChildren<QLabel*>()) out << l->text();
        for (const QGroupBox* g : d.findChildren<QGroupBox*>()) out << g->title();
        for (const QPushButton* b : d.findChildren<QPushButton*>()) out << b->text();
        return out;
    };
    // The temporary dialog lives until the end of this statement, long enough for its texts to be
    // copied.
    const QStringList zh_axis = labels(AxisRangeDialog(ax, c.canvas, nullptr));
    for (const char16_t* t : {u"标题", u"X 轴标签", u"Y 轴标签", u"X 范围", u"Y 范围", u"~", u"确定", u"取消", u"应用"}) {
        EXPECT_TRUE(zh_axis.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
    }
    const QStringList zh_sub = labels(SubplotAdjustDialog(c.canvas));
    for (const char16_t* t : {u"边距", u"左", u"下", u"右", u"上", u"子图间距", u"水平间距", u"垂直间距", u"重置", u"关闭"}) {
        EXPECT_TRUE(zh_sub.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
    }

    // The canvas was made under Chinese, yet dialogs built from here on are English: the language
    // is read for each dialog anew.
    const LanguageGuard en(QStringLiteral("en"));
    AxisRangeDialog en_axis(ax, c.canvas, nullptr);
    EXPECT_EQ(en_axis.windowTitle(), QStringLiteral("Edit axes parameters"));
    const QStringList en_axis_labels = labels(en_axis);
    for (const char* t : {"Title", "X label", "Y label", "X range", "Y range", "~", "OK", "Cancel", "Apply"}) {
        EXPECT_TRUE(en_axis_labels.contains(QString::fromLatin1(t))) << t;
    }
    SubplotAdjustDialog en_sub(c.canvas);
    EXPECT_EQ(en_sub.windowTitle(), QStringLiteral("Configure subplots"));
    const QStringList en_sub_labels = labels(en_sub);
    for (const char* t : {"Borders", "left", "bottom", "right", "top", "Spacings", "wspace", "hspace", "Reset", "Close"}) {
        EXPECT_TRUE(en_sub_labels.contains(QString::fromLatin1(t))) << t;
    }
}

TEST_F(Canvas, ToolbarOpensItsDialogsModallyOverItself) {
    NavigationToolbar* bar = mpl.toolbar;
    // Triggering the action does not return until the dialog closes, which with_modal sees to
    // after the inspection.
    EXPECT_TRUE(with_modal<AxisRangeDialog>([&] { bar->action(QStringLiteral("Customize"))->trigger(); },
                                            [&](AxisRangeDialog& d) {
                                                EXPECT_EQ(d.parentWidget(), bar);
                                                EXPECT_TRUE(d.isModal());
                                                EXPECT_DOUBLE_EQ(d.sp_x1->value(), 10.0);  // the first axes
                                            }));
    EXPECT_TRUE(with_modal<SubplotAdjustDialog>([&] { bar->action(QStringLiteral("Subplots"))->trigger(); },
                                                [&](SubplotAdjustDialog& d) { EXPECT_EQ(d.parentWidget(), bar); }));
    // Without axes there is nothing to customise.
    mpl.clear_axes();
    // QDialog matches a dialog of any kind, so false means that none opened at all. The action
    // then returns at once and the timers do not get to fire.
    EXPECT_FALSE(with_modal<QDialog>([&] { bar->action(QStringLiteral("Customize"))->trigger(); },
                                     [](QDialog&) {}));
}

TEST_F(Canvas, SavesTheFigureByItsSuffix) {
    QTemporaryDir dir;
    // The upper-case suffix shows that the format is chosen without regard to case.
    for (const char* name : {"chart.png", "chart.svg", "chart.PDF"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        mpl.toolbar->save_figure_to(path);
        // A file with a bare header or no content at all would stay below this size.
        EXPECT_GT(QFileInfo(path).size(), 100) << name;
    }
    // An unknown suffix is a wrong value and leaves no file behind, as the last check shows. A
    // missing folder is a different kind of failure and gives a FileError.
    EXPECT_THROW(mpl.toolbar->save_figure_to(dir.filePath(QStringLiteral("chart.gif"))), ValueError);
    EXPECT_THROW(mpl.toolbar->save_figure_to(dir.filePath(QStringLiteral("missing/chart.png"))), FileError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("chart.gif"))));
}

}  // namespace
}  // namespace tavoline
