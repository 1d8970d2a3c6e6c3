#include "ui/figure_canvas.h"

#include "charts/plot/style.h"

#include <QDataStream>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavoline {

FigureCanvas::FigureCanvas(std::unique_ptr<plot::Figure> figure, QWidget* parent)
    : QWidget(parent), figure_(std::move(figure)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    const QSizeF px = figure_->pixel_size();
    size_hint_ = QSize(int(std::lround(px.width())), int(std::lround(px.height())));
    resize(size_hint_);
}

FigureCanvas::~FigureCanvas() = default;

// The figure's size as it was made; afterwards the figure follows the widget.
QSize FigureCanvas::sizeHint() const { return size_hint_; }

void FigureCanvas::draw_idle() {
    dirty_ = true;
    if (idle_pending_) return;
    idle_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        idle_pending_ = false;
        if (!dirty_) return;
        if (isVisible()) {
            render_background();
            update();
        }
    });
}

void FigureCanvas::draw() {
    render_background();
    repaint();
}

void FigureCanvas::draw_overlay() {
    if (background_stale()) {
        update();
        return;
    }
    update(overlay_shown_ | overlay_region());
}

QRegion FigureCanvas::overlay_region() const { return region_of(figure_->animated_extents()); }

QRegion FigureCanvas::region_of(const std::vector<QRectF>& boxes) const {
    // A margin for antialiasing and for the rounding of figure pixels to device pixels.
    constexpr int margin = 2;
    QRegion region;
    for (const QRectF& box : boxes) region |= box.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    return region & rect();
}

void FigureCanvas::set_rubberband(std::optional<QRectF> rect) {
    if (rect == rubberband_) return;
    rubberband_ = rect;
    update();
}

QImage FigureCanvas::background() {
    if (background_stale()) render_background();
    return background_;
}

bool FigureCanvas::background_stale() const {
    const qreal dpr = devicePixelRatioF();
    const QSize device(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    return dirty_ || background_.size() != device || background_.devicePixelRatio() != dpr;
}

void FigureCanvas::sync_figure_size() {
    // Figure pixels are widget pixels: the figure takes the widget's size at its resolution.
    if (width() <= 0 || height() <= 0) return;
    const QSizeF in(width() / figure_->dpi(), height() / figure_->dpi());
    if (figure_->size_inches() != in) figure_->set_size_inches(in.width(), in.height());
}

void FigureCanvas::render_background() {
    dirty_ = false;
    if (width() <= 0 || height() <= 0) {
        background_ = QImage();
        return;
    }
    sync_figure_size();
    const qreal dpr = devicePixelRatioF();
    QImage image(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    paint_figure(image);
    background_ = std::move(image);
    Q_EMIT drawn();
}

void FigureCanvas::paint_figure(QImage& image) {
    const QRectF target(0, 0, width(), height());
    const std::optional<QByteArray> key =
        kept_ ? lower_half_key(*kept_, image.size(), image.devicePixelRatio()) : std::nullopt;
    if (!key) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        figure_->render(p, target);
        return;
    }
    if (kept_->image.isNull() || *key != kept_->rendered_key) {
        QImage lower(image.size(), image.format());
        lower.setDevicePixelRatio(image.devicePixelRatio());
        lower.fill(Qt::transparent);
        {
            QPainter p(&lower);
            figure_->render_lower(p, target, kept_->cut);
        }
        kept_->image = std::move(lower);
        kept_->rendered_key = *key;
        ++lower_renders_;
    }
    // Painted on a copy: the kept image stays the lower half alone for the next draw.
    image = kept_->image.copy();
    QPainter p(&image);
    figure_->render_upper(p, target, kept_->cut);
}

std::optional<QByteArray> FigureCanvas::lower_half_key(const KeptHalf& kept, QSize device, qreal dpr) const {
    const std::vector<plot::Axes*> alive = figure_->axes();
    const auto it = std::find(alive.begin(), alive.end(), kept.cut.axes);
    // Only the address is compared: an axes removed from the figure must not be touched.
    if (it == alive.end()) return std::nullopt;
    const plot::Axes& ax = **it;
    QByteArray key = kept.key;
    QDataStream out(&key, QIODevice::Append);
    const plot::View v = ax.view();
    out << kept.cut.zorder << device << dpr << figure_->dpi() << ax.pixel_rect() << v.x0 << v.x1 << v.y0 << v.y1
        << ax.title() << ax.xaxis().label().text << ax.yaxis().label().text;
    return key;
}

void FigureCanvas::keep_lower_half(const plot::Axes* axes, double zorder, QByteArray key) {
    // A new axes with the same key, view and box shows the same lower half: its image stays.
    if (!kept_) kept_.emplace();
    kept_->cut = {axes, zorder};
    kept_->key = std::move(key);
}

void FigureCanvas::drop_lower_half() { kept_.reset(); }

void FigureCanvas::paintEvent(QPaintEvent* event) {
    if (background_stale()) render_background();
    QPainter p(this);
    // Only the exposed rectangles, in bands of few rows: the raster engine hands a blit of more
    // than about a hundred rows to its thread pool, and waking it costs a hover step more than
    // the copy itself.
    constexpr int BAND_ROWS = 64;
    const qreal dpr = background_.devicePixelRatio();
    for (const QRect& r : event->region())
        for (int top = r.top(); top <= r.bottom(); top += BAND_ROWS) {
            const QRect band(r.left(), top, r.width(), std::min(BAND_ROWS, r.bottom() + 1 - top));
            p.drawImage(QRectF(band), background_,
                        QRectF(band.x() * dpr, band.y() * dpr, band.width() * dpr, band.height() * dpr));
        }
    // Where it paints the overlay is measured in the same pass: a drag frame paints every
    // animated artist, and a second pass to measure them cost almost a sixth of the frame.
    std::vector<QRectF> painted;
    figure_->render_animated(p, QRectF(0, 0, width(), height()), &painted);
    overlay_shown_ = region_of(painted);
    if (rubberband_) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(*rubberband_);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(*rubberband_);
    }
}

void FigureCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sync_figure_size();
    dirty_ = true;
}

ChartMouseEvent FigureCanvas::event_at(QPointF pixel) const {
    ChartMouseEvent e;
    e.pixel = pixel;
    e.inaxes = figure_->axes_at(pixel);
    if (e.inaxes != nullptr) e.data = e.inaxes->pixel_to_data(pixel);
    return e;
}

ChartMouseEvent FigureCanvas::mouse_event(QMouseEvent* event, bool dblclick) const {
    ChartMouseEvent e = event_at(event->position());
    e.button = event->button();
    e.buttons = event->buttons();
    e.modifiers = event->modifiers();
    e.dblclick = dblclick;
    e.gui_event = event;
    return e;
}

void FigureCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !navigating_) start_legend_drag(event->position());
    Q_EMIT button_pressed(mouse_event(event, false));
}

void FigureCanvas::mouseDoubleClickEvent(QMouseEvent* event) { Q_EMIT button_pressed(mouse_event(event, true)); }

void FigureCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (drag_) move_legend(event->position());
    Q_EMIT motion(mouse_event(event, false));
}

void FigureCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ && event->button() == Qt::LeftButton) {
        if (legend_alive(drag_->legend)) {
            move_legend(event->position());
            drag_->legend->set_animated(false);
        }
        drag_.reset();
        draw_idle();
    }
    Q_EMIT button_released(mouse_event(event, false));
}

void FigureCanvas::wheelEvent(QWheelEvent* event) {
    const double step = event->angleDelta().y() / 120.0;
    event->ignore();
    if (step == 0.0) return;
    ChartMouseEvent e = event_at(event->position());
    e.buttons = event->buttons();
    e.modifiers = event->modifiers();
    e.step = step;
    e.gui_event = event;
    Q_EMIT scrolled(e);
}

// ---------------------------------------------------------------- draggable legends

void FigureCanvas::set_draggable(plot::Legend* legend, bool draggable) {
    std::erase(draggable_, legend);
    if (draggable && legend != nullptr) draggable_.push_back(legend);
}

bool FigureCanvas::is_draggable(const plot::Legend* legend) const {
    return std::find(draggable_.begin(), draggable_.end(), legend) != draggable_.end() && legend_alive(legend);
}

bool FigureCanvas::legend_alive(const plot::Legend* legend) const {
    // Only addresses are compared: a legend removed from the figure must not be touched.
    const auto holds = [legend](const std::vector<plot::Artist*>& artists) {
        return std::any_of(artists.begin(), artists.end(),
                           [legend](const plot::Artist* a) { return a == static_cast<const plot::Artist*>(legend); });
    };
    if (holds(figure_->artists())) return true;
    for (const plot::Axes* axes : figure_->axes()) {
        if (axes->current_legend() == legend || holds(axes->artists())) return true;
    }
    return false;
}

void FigureCanvas::start_legend_drag(QPointF pixel) {
    std::erase_if(draggable_, [this](const plot::Legend* l) { return !legend_alive(l); });
    // The legend drawn last lies on top.
    for (auto it = draggable_.rbegin(); it != draggable_.rend(); ++it) {
        plot::Legend* legend = *it;
        const std::optional<QRectF> extent = legend->last_extent();
        if (!legend->visible() || !extent || !extent->contains(pixel)) continue;
        drag_ = LegendDrag{legend, pixel, *extent};
        // Out of the background while it moves, so that each step only repaints the overlay.
        legend->set_animated(true);
        draw();
        return;
    }
}

void FigureCanvas::move_legend(QPointF pixel) {
    plot::Legend* legend = drag_->legend;
    if (!legend_alive(legend)) {
        drag_.reset();
        return;
    }
    const QPointF lower_left = drag_->start_extent.bottomLeft() + (pixel - drag_->start);
    // The anchor lies borderaxespad outside the corner it places.
    const plot::LegendOptions& o = legend->options();
    const double font_pt = std::isfinite(o.fontsize) ? o.fontsize : plot::plot_defaults().font_size;
    const double pad = figure_->px(o.borderaxespad * font_pt);
    const QPointF anchor(lower_left.x() - pad, lower_left.y() + pad);
    QPointF fraction;
    if (const plot::Axes* axes = legend->axes()) {
        const QRectF r = axes->pixel_rect();
        fraction = QPointF((anchor.x() - r.left()) / r.width(), (r.bottom() - anchor.y()) / r.height());
    } else {
        const QSizeF size = figure_->pixel_size();
        fraction = QPointF(anchor.x() / size.width(), 1.0 - anchor.y() / size.height());
    }
    legend->set_placement(plot::Loc::LowerLeft, fraction);
    update();
}

}  // namespace tavoline
