/*
 * Turns toolbar buttons and canvas mouse events into view changes of the figure's axes. Pan and
 * Zoom are exclusive modes: a press in one of them starts a drag that remembers the axes under the
 * pointer and their views, motion updates it, and release finishes it and records the outcome. The
 * history is a list of view snapshots with a current position, which Home, Back and Forward move
 * through without adding to it. Axes are kept as plain pointers and compared with the figure's
 * present list before use, because a page may rebuild its figure at any time.
 */
#include "ui/nav_toolbar.h"

#include "core/errors.h"
#include "charts/plot/export.h"
#include "core/text_format.h"
#include "ui/chart_dialogs.h"
#include "ui/file_dialogs.h"
#include "ui/figure_canvas.h"
#include "ui/guard.h"
#include "ui/i18n.h"
#include "ui/steady_size.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSizePolicy>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavoline {
namespace {

// One button. `name` is also the key under which action() finds it in either language, so it must
// match the strings used in the constructor and the mode and history code.
struct ToolSpec {
    const char* name;  // the English text
    const char* en_tip;
    const char16_t* zh_text;  // null: removed under Chinese
    const char16_t* zh_tip;
    bool checkable;
    bool separator_after;
};

// Buttons appear in this order. Pan and Zoom need a Chinese text, since set_mode uses their
// actions without a null check; Back and Forward have none, so code touching them tests for null
// first.
constexpr ToolSpec TOOLS[] = {
    {"Home", "Reset to the original view", u"原始视图", u"重置为原始视野", false, false},
    {"Back", "Back to the previous view", nullptr, nullptr, false, false},
    {"Forward", "Forward to the next view", nullptr, nullptr, false, true},
    {"Pan", "Pan the view with the left button", u"平移", u"左键拖动平移视图", true, false},
    {"Zoom", "Zoom to a rectangle (right button zooms out)", u"框选缩放", u"框选区域放大（右键缩小）", true, false},
    {"Subplots", "Adjust subplot margins and spacing", u"调整子图边距", u"调整子图边距与间距", false, false},
    {"Customize", "Edit the title and axis ranges", u"编辑坐标轴", u"编辑标题与坐标轴范围", false, true},
    {"Save", "Save the figure as an image", u"保存图片", u"保存当前图为图片", false, false},
};

// Zoom boxes smaller than this in either direction are taken for clicks.
constexpr double kMinZoomPixels = 5.0;

// A coordinate with as many decimals as one pixel of its axis resolves.
QString coordinate_text(double value, double lo, double hi, double pixels) {
    // The floor of one pixel keeps an axes of no width from dividing by zero.
    const double per_pixel = std::abs(hi - lo) / std::max(1.0, pixels);
    int decimals = 2;
    if (std::isfinite(per_pixel) && per_pixel > 0.0) {
        // A span of 30 over 400 pixels is 0.075 per pixel; -log10 gives 1.12, rounded up to 2
        // decimals. Steps of one or more per pixel would give a negative count and are clamped to
        // 0. A span of zero or a non-finite one keeps the default of 2.
        decimals = std::clamp(int(std::ceil(-std::log10(per_pixel))), 0, 10);
    }
    return text_format::qfixed(value, decimals);
}

// New limits of one axis after a zoom box from a to b (data values along the axis): zoom in
// shows the box, zoom out shrinks the present view into it. Orientation is kept.
std::pair<double, double> zoomed(double lo, double hi, double a, double b, bool out) {
    const bool reversed = lo > hi;
    double r0 = std::min(a, b), r1 = std::max(a, b);
    double v0 = std::min(lo, hi), v1 = std::max(lo, hi);
    if (out) {
        // The present view must end up where the box was. With a view of 0 to 10 and a box from 2
        // to 4, s is 5, n0 is -10 and the new end is 40: in -10 to 40 the old view takes up the
        // same 20% to 40% that the box did. The division needs a box of some width, and
        // finish_zoom lets none under 5 pixels through.
        const double s = (v1 - v0) / (r1 - r0);
        const double n0 = v0 - (r0 - v0) * s;
        r1 = n0 + (v1 - v0) * s;
        r0 = n0;
    }
    // All the work above is on ascending limits; an axis that ran from high to low gets them back
    // in that order.
    return reversed ? std::pair{r1, r0} : std::pair{r0, r1};
}

}  // namespace

// The language is read once here, so a later switch does not change an existing toolbar. Anything
// but "en" counts as Chinese.
NavigationToolbar::NavigationToolbar(FigureCanvas* canvas, QWidget* parent, bool coordinates)
    : QToolBar(parent), canvas_(canvas), chinese_(i18n::get_language() != u"en") {
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMovable(false);
    for (const ToolSpec& t : TOOLS) {
        const QString name = QString::fromLatin1(t.name);
        if (chinese_ && t.zh_text == nullptr) {
            // The separator outlives its dropped button, so the groups on either side stay apart.
            if (t.separator_after) addSeparator();
            continue;
        }
        QAction* a = addAction(chinese_ ? QString::fromUtf16(t.zh_text) : name);
        a->setToolTip(chinese_ ? QString::fromUtf16(t.zh_tip) : QString::fromLatin1(t.en_tip));
        a->setCheckable(t.checkable);
        // Stored under the English name even when the button shows Chinese.
        actions_.emplace_back(name, a);
        if (t.separator_after) addSeparator();
    }
    // Page code runs from these (limit callbacks, a wrapped Home): nothing may escape a slot.
    const auto on = [this](const char* name, void (NavigationToolbar::*handler)()) {
        // A button left out under the current language is simply not connected.
        if (QAction* a = action(QString::fromLatin1(name))) {
            connect(a, &QAction::triggered, this, guard::guarded_slot(this, [this, handler] { (this->*handler)(); }));
        }
    };
    on("Home", &NavigationToolbar::run_home);
    on("Back", &NavigationToolbar::back);
    on("Forward", &NavigationToolbar::forward);
    on("Pan", &NavigationToolbar::pan);
    on("Zoom", &NavigationToolbar::zoom);
    on("Subplots", &NavigationToolbar::configure_subplots);
    on("Customize", &NavigationToolbar::edit_parameters);
    on("Save", &NavigationToolbar::save_figure);

    if (coordinates) {
        // The stretching spacer pushes the coordinate readout to the far end of the bar.
        auto* spacer = new QWidget(this);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        addWidget(spacer);
        locator_ = new QToolButton(this);
        locator_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        locator_->setFocusPolicy(Qt::NoFocus);
        // The readout is a tool button used as a label: with no focus and no mouse events it
        // cannot be pressed.
        locator_->setAttribute(Qt::WA_TransparentForMouseEvents);
        addWidget(locator_);
    }

    connect(canvas_, &FigureCanvas::button_pressed, this, &NavigationToolbar::on_press);
    connect(canvas_, &FigureCanvas::motion, this, &NavigationToolbar::on_motion);
    connect(canvas_, &FigureCanvas::button_released, this, &NavigationToolbar::on_release);
    // With no history yet, this disables Back and Forward from the start.
    update_history_buttons();
}

// Returns null for an unknown name and for a button dropped under Chinese.
QAction* NavigationToolbar::action(const QString& name) const {
    for (const auto& [n, a] : actions_) {
        if (n == name) return a;
    }
    return nullptr;
}

// ---------------------------------------------------------------- modes

void NavigationToolbar::pan() { set_mode(mode_ == NavMode::Pan ? NavMode::None : NavMode::Pan); }

// As with pan(), a second call while its mode is on returns to None, and a call while the other is
// on switches straight over.
void NavigationToolbar::zoom() { set_mode(mode_ == NavMode::Zoom ? NavMode::None : NavMode::Zoom); }

// Changing mode abandons a drag in progress: its box disappears and nothing is recorded, though a
// view already panned stays where it is.
void NavigationToolbar::set_mode(NavMode mode) {
    mode_ = mode;
    drag_.reset();
    canvas_->set_rubberband(std::nullopt);
    // A click has already toggled the checkable action, so both are set again from the mode.
    // setChecked does not emit triggered, so this cannot call back into pan() or zoom().
    action(QStringLiteral("Pan"))->setChecked(mode == NavMode::Pan);
    action(QStringLiteral("Zoom"))->setChecked(mode == NavMode::Zoom);
    // Keeps a draggable legend from moving along with the pan or zoom.
    canvas_->set_navigating(mode != NavMode::None);
    switch (mode) {
        case NavMode::Pan: canvas_->setCursor(Qt::OpenHandCursor); break;
        case NavMode::Zoom: canvas_->setCursor(Qt::CrossCursor); break;
        case NavMode::None: canvas_->unsetCursor(); break;
    }
}

// ---------------------------------------------------------------- view history

void NavigationToolbar::push_current() {
    // Polar axes are left out because they cannot be navigated.
    Views views;
    for (const plot::Axes* axes : canvas_->figure().axes()) {
        if (!axes->is_polar()) views.emplace_back(axes, axes->view());
    }
    // A new step discards those that Forward could have reached: with four entries and the
    // position at 1, two are kept, the new one becomes the third and the position moves to 2.
    if (!stack_.empty()) stack_.resize(pos_ + 1);
    stack_.push_back(std::move(views));
    pos_ = stack_.size() - 1;
    update_history_buttons();
}

// MplCanvas::clear_axes calls this along with clearing the figure, as snapshots match axes by
// address. The next drag then records a fresh Home.
void NavigationToolbar::reset_history() {
    stack_.clear();
    pos_ = 0;
    update_history_buttons();
}

// The button goes through here so that a page's handler can replace the reset. Such a handler may
// call home() itself, which does not lead back to it.
void NavigationToolbar::run_home() {
    if (home_handler_) {
        home_handler_();
    } else {
        home();
    }
}

// Does nothing before the first drag, as no view has been recorded. Later entries are kept, so
// Forward still works after it.
void NavigationToolbar::home() {
    if (stack_.empty()) return;
    pos_ = 0;
    apply_views(stack_[pos_]);
}

void NavigationToolbar::back() {
    if (stack_.empty() || pos_ == 0) return;
    --pos_;
    apply_views(stack_[pos_]);
}

void NavigationToolbar::forward() {
    // Adding to the position rather than subtracting from the size makes an empty history compare
    // 1 >= 0 and return, where size() - 1 would wrap around.
    if (pos_ + 1 >= stack_.size()) return;
    ++pos_;
    apply_views(stack_[pos_]);
}

void NavigationToolbar::apply_views(const Views& views) {
    // Only addresses are compared: axes removed since the view was taken are skipped.
    const std::vector<plot::Axes*> alive = canvas_->figure().axes();
    for (const auto& [axes, view] : views) {
        const auto it = std::find(alive.begin(), alive.end(), axes);
        if (it != alive.end()) (*it)->set_view(view);
    }
    // Home, Back and Forward have moved the position before coming here, so this one call keeps
    // the buttons right for all three.
    update_history_buttons();
    canvas_->draw_idle();
}

void NavigationToolbar::update_history_buttons() {
    if (QAction* a = action(QStringLiteral("Back"))) a->setEnabled(!stack_.empty() && pos_ > 0);
    if (QAction* a = action(QStringLiteral("Forward"))) a->setEnabled(pos_ + 1 < stack_.size());
}

// ---------------------------------------------------------------- pan and zoom

bool NavigationToolbar::is_navigable(const plot::Axes* axes) const {
    if (axes->is_polar() || !axes->visible() || !axes->axis_on()) return false;
    for (const plot::Colorbar* cb : canvas_->figure().colorbars()) {
        // Axes that hold a colour bar are recognised by address and stay fixed.
        if (&cb->ax() == axes) return false;
    }
    return true;
}

// Returns every navigable axes at the point, unlike the event's single `inaxes`, so that a twin
// and its parent move together.
std::vector<plot::Axes*> NavigationToolbar::navigable_axes_at(QPointF pixel) const {
    std::vector<plot::Axes*> out;
    for (plot::Axes* axes : canvas_->figure().axes()) {
        if (is_navigable(axes) && axes->contains_pixel(pixel)) out.push_back(axes);
    }
    return out;
}

void NavigationToolbar::on_press(const ChartMouseEvent& event) {
    // A second button pressed during a drag is ignored, leaving the first drag intact.
    if (mode_ == NavMode::None || event.dblclick || drag_) return;
    const bool pan_button = mode_ == NavMode::Pan && event.button == Qt::LeftButton;
    const bool zoom_button =
        mode_ == NavMode::Zoom && (event.button == Qt::LeftButton || event.button == Qt::RightButton);
    if (!pan_button && !zoom_button) return;
    const std::vector<plot::Axes*> axes = navigable_axes_at(event.pixel);
    if (axes.empty()) return;
    // The view before the first step becomes Home.
    if (stack_.empty()) push_current();
    Drag d{mode_, event.button, event.pixel, {}};
    // The starting views are kept for the whole drag; each later position is worked out from them
    // and not from the previous step.
    for (plot::Axes* a : axes) d.axes.emplace_back(a, a->view());
    drag_ = std::move(d);
    if (mode_ == NavMode::Pan) canvas_->setCursor(Qt::ClosedHandCursor);
}

void NavigationToolbar::on_motion(const ChartMouseEvent& event) {
    // The readout follows the pointer in every mode, dragging or not.
    show_coordinates(event);
    if (!drag_) return;
    guard::guarded(this, [&] {
        if (drag_->mode == NavMode::Pan) {
            pan_to(event.pixel);
        } else {
            // Must come before zoom_box, which reads the first axes of the drag.
            drop_removed_axes();
            canvas_->set_rubberband(drag_->axes.empty() ? std::nullopt : zoom_box(event.pixel));
        }
    });
}

void NavigationToolbar::on_release(const ChartMouseEvent& event) {
    // Only the button that began the drag ends it.
    if (!drag_ || event.button != drag_->button) return;
    guard::guarded(this, [&] {
        if (drag_->mode == NavMode::Pan) {
            pan_to(event.pixel);
            // A pan is recorded once, at its end, so Back undoes the whole drag and not one motion
            // step.
            push_current();
            canvas_->setCursor(Qt::OpenHandCursor);
        } else {
            // Removed first, so the box also goes when finish_zoom finds it too small and returns.
            canvas_->set_rubberband(std::nullopt);
            finish_zoom(event.pixel);
        }
    });
    // Outside the guarded body, so a failure in it still ends the drag.
    drag_.reset();
}

// Shifts by the total distance from the press, so repeated calls do not add up rounding errors and
// returning to the start restores the view.
void NavigationToolbar::pan_to(QPointF pixel) {
    const QPointF d = pixel - drag_->start;
    drop_removed_axes();
    for (const auto& [axes, start] : drag_->axes) {
        const QRectF r = axes->pixel_rect();
        if (r.width() <= 0 || r.height() <= 0) continue;
        // Over 500 pixels showing 0 to 10, dragging 50 to the right gives dx = 1 and a view of -1
        // to 9, so the data follows the pointer.
        const double dx = d.x() * (start.x1 - start.x0) / r.width();
        const double dy = d.y() * (start.y1 - start.y0) / r.height();
        // Pixel y grows downward while data y normally grows upward, hence the opposite sign:
        // dragging down raises the limits. A reversed axis has a negative span, which turns the
        // shift around by itself.
        axes->set_view({start.x0 - dx, start.x1 - dx, start.y0 + dy, start.y1 + dy});
    }
    canvas_->draw_idle();
}

void NavigationToolbar::drop_removed_axes() {
    // A page may redraw its figure from scratch while the mouse is held.
    const std::vector<plot::Axes*> alive = canvas_->figure().axes();
    // Needs a drag in progress. It can leave the list empty, which the zoom code checks before
    // asking for a box.
    std::erase_if(drag_->axes, [&alive](const auto& entry) {
        return std::find(alive.begin(), alive.end(), entry.first) == alive.end();
    });
}

// Needs at least one axes in the drag. Both corners are clamped to the first one: if it spans 100
// to 500 across, a drag from 450 to 620 gives 450 to 500. Normalizing lets the user drag in any
// direction.
std::optional<QRectF> NavigationToolbar::zoom_box(QPointF pixel) const {
    const QRectF bounds = drag_->axes.front().first->pixel_rect();
    const QPointF a(std::clamp(drag_->start.x(), bounds.left(), bounds.right()),
                    std::clamp(drag_->start.y(), bounds.top(), bounds.bottom()));
    const QPointF b(std::clamp(pixel.x(), bounds.left(), bounds.right()),
                    std::clamp(pixel.y(), bounds.top(), bounds.bottom()));
    return QRectF(a, b).normalized();
}

void NavigationToolbar::finish_zoom(QPointF pixel) {
    drop_removed_axes();
    if (drag_->axes.empty()) return;
    const QRectF box = *zoom_box(pixel);
    // Returns before anything is recorded, so a plain click in zoom mode leaves view and history
    // alone.
    if (box.width() < kMinZoomPixels || box.height() < kMinZoomPixels) return;
    const bool out = drag_->button == Qt::RightButton;
    for (const auto& [axes, start] : drag_->axes) {
        // The same pixel box is converted separately for each axes, so a twin with another scale
        // gets its own limits. The corners may come out in either order, as zoomed() sorts them.
        const std::optional<QPointF> p0 = axes->pixel_to_data(box.topLeft());
        const std::optional<QPointF> p1 = axes->pixel_to_data(box.bottomRight());
        if (!p0 || !p1) continue;
        const auto [x0, x1] = zoomed(start.x0, start.x1, p0->x(), p1->x(), out);
        const auto [y0, y1] = zoomed(start.y0, start.y1, p0->y(), p1->y(), out);
        axes->set_view({x0, x1, y0, y1});
    }
    // Recorded after all axes are set, so one zoom is one history step.
    push_current();
    canvas_->draw_idle();
}

void NavigationToolbar::show_coordinates(const ChartMouseEvent& event) {
    if (locator_ == nullptr) return;
    // Outside the axes the readout is emptied, so no stale position stays on show.
    if (event.inaxes == nullptr || !event.data) {
        locator_->setText(QString());
        return;
    }
    const plot::View v = event.inaxes->view();
    const QRectF r = event.inaxes->pixel_rect();
    // Each value is rounded by its own axis' span per pixel, so x and y may show different numbers
    // of decimals.
    set_steady_text(*locator_, QStringLiteral("x=%1 y=%2")
                                   .arg(coordinate_text(event.data->x(), v.x0, v.x1, r.width()),
                                        coordinate_text(event.data->y(), v.y0, v.y1, r.height())));
}

// ---------------------------------------------------------------- dialogs and saving

void NavigationToolbar::configure_subplots() {
    SubplotAdjustDialog dialog(canvas_, this);
    dialog.setModal(true);
    dialog.exec();
}

void NavigationToolbar::edit_parameters() {
    const std::vector<plot::Axes*> axes = canvas_->figure().axes();
    // A figure without axes has nothing to edit.
    if (axes.empty()) return;
    // The dialog is given the figure's first axes.
    AxisRangeDialog dialog(axes.front(), canvas_, this, this);
    dialog.setModal(true);
    dialog.exec();
}

void NavigationToolbar::save_figure() {
    const QString title = chinese_ ? QStringLiteral("保存图片") : QStringLiteral("Save the figure");
    const QString filters = chinese_ ? QStringLiteral("PNG 图片 (*.png);;SVG 矢量图 (*.svg);;PDF 文档 (*.pdf)")
                                     : QStringLiteral("PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)");
    QString selected;
    QString path = file_dialogs::save_file(this, title, QDir::home().filePath(QStringLiteral("image.png")), filters,
                                           &selected);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) {
        const qsizetype star = selected.indexOf(QStringLiteral("*."));
        // A name typed without a suffix takes it from the chosen filter: "SVG image (*.svg)"
        // yields ".svg". The fixed length of 4 covers the dot and three letters, so a filter with
        // a longer extension would be cut short.
        path += selected.mid(star + 1, 4);
    }
    save_figure_to(path);
}

// The suffix alone decides the format, in any letter case. From the Save button an exception ends
// up in guarded_slot, which reports it; a direct caller has to handle it.
void NavigationToolbar::save_figure_to(const QString& path) const {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const plot::Figure& figure = canvas_->figure();
    if (suffix == u"png") {
        plot::save_png(figure, path);
    } else if (suffix == u"svg") {
        plot::save_svg(figure, path);
    } else if (suffix == u"pdf") {
        plot::save_pdf(figure, path);
    } else {
        throw ValueError(QStringLiteral("不支持的图片格式：%1（可选 PNG、SVG、PDF）").arg(suffix));
    }
}

}  // namespace tavoline
