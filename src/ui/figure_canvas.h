#pragma once
// The widget that shows one figure. It keeps the rendered figure as a background and paints
// the animated artists (hover marks, crosshairs, a dragged legend) over it, so that moving
// them costs no redraw of the figure; changing limits, data or layout needs draw_idle().
// Mouse and wheel events are reported with the axes under the pointer and its data
// coordinates; the canvas itself neither pans nor zooms (the navigation toolbar does, and
// pages decide about the wheel).

#include "charts/plot/figure.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QInputEvent;

namespace tavoline {

struct ChartMouseEvent {
    // The axes under the pointer (the one drawn last where axes overlap, so a twin over its
    // parent) and the pointer's data coordinates there; none outside every axes.
    plot::Axes* inaxes = nullptr;
    std::optional<QPointF> data{};
    // Figure pixels: widget pixels, origin at the top left.
    QPointF pixel{};
    Qt::MouseButton button = Qt::NoButton;  // the button that changed; none for motion and wheel
    Qt::MouseButtons buttons{};
    Qt::KeyboardModifiers modifiers{};
    bool dblclick = false;
    // Wheel notches, positive away from the user; 0 for other events.
    double step = 0.0;
    // The Qt event, valid during the signal only. A wheel event arrives ignored, so that it
    // goes on to the page's scroll area unless a handler accepts it.
    QInputEvent* gui_event = nullptr;
};

class FigureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit FigureCanvas(std::unique_ptr<plot::Figure> figure, QWidget* parent = nullptr);
    ~FigureCanvas() override;

    plot::Figure& figure() const { return *figure_; }

    // Renders the figure when the event loop is next idle; requests before then cost one
    // rendering. A hidden canvas renders when it is shown.
    void draw_idle();
    // Renders the figure and repaints at once.
    void draw();
    // Repaints the animated artists over the kept background (deferred and coalesced): only
    // where they were last painted and where they now lie.
    void draw_overlay();

    // The event a pointer at `pixel` (figure pixels) reports.
    ChartMouseEvent event_at(QPointF pixel) const;

    // A draggable legend follows a left-button drag that starts on it, unless navigation holds
    // the mouse; it is placed by its lower-left corner. A removed legend is forgotten.
    void set_draggable(plot::Legend* legend, bool draggable = true);
    bool is_draggable(const plot::Legend* legend) const;
    // While the toolbar's pan or zoom mode holds the mouse, legends do not drag.
    void set_navigating(bool navigating) { navigating_ = navigating; }
    bool navigating() const { return navigating_; }

    // The zoom box drawn over everything, in figure pixels; none to remove it.
    void set_rubberband(std::optional<QRectF> rect);

    // The rendered figure as the canvas shows it (device pixels), rendering it when stale.
    QImage background();

    // Keeps the lower half of the render cut at `zorder` of `axes` (see RenderCut) as an
    // image and paints only the upper half over it while `key` stays the same. The caller's key
    // must name what the lower half shows besides what the canvas checks itself: the axes' view,
    // box, title and axis labels, the canvas size and the pixel ratio. A cut axes that left the
    // figure renders the whole figure.
    void keep_lower_half(const plot::Axes* axes, double zorder, QByteArray key);
    void drop_lower_half();
    // How many times the lower half was rendered rather than reused.
    int lower_half_renders() const { return lower_renders_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void button_pressed(const tavoline::ChartMouseEvent& event);
    void button_released(const tavoline::ChartMouseEvent& event);
    void motion(const tavoline::ChartMouseEvent& event);
    void scrolled(const tavoline::ChartMouseEvent& event);
    // After every rendering of the figure.
    void drawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct LegendDrag {
        plot::Legend* legend = nullptr;
        QPointF start{};
        QRectF start_extent{};
    };
    struct KeptHalf {
        plot::RenderCut cut;
        QByteArray key;
        QByteArray rendered_key;  // the full key of `image`
        QImage image;
    };
    void render_background();
    void paint_figure(QImage& image);
    // None when the cut axes is no longer in the figure.
    std::optional<QByteArray> lower_half_key(const KeptHalf& kept, QSize device, qreal dpr) const;
    bool background_stale() const;
    ChartMouseEvent mouse_event(QMouseEvent* event, bool dblclick) const;
    bool legend_alive(const plot::Legend* legend) const;
    void start_legend_drag(QPointF pixel);
    void move_legend(QPointF pixel);
    void sync_figure_size();
    QRegion overlay_region() const;
    // The boxes of figure pixels as a repaint region of the widget, with a margin.
    QRegion region_of(const std::vector<QRectF>& boxes) const;

    std::unique_ptr<plot::Figure> figure_;
    QSize size_hint_;
    QImage background_;
    bool dirty_ = true;
    bool idle_pending_ = false;
    bool navigating_ = false;
    std::optional<QRectF> rubberband_;
    QRegion overlay_shown_;  // where the last paint put the animated artists
    std::vector<plot::Legend*> draggable_;
    std::optional<LegendDrag> drag_;
    std::optional<KeptHalf> kept_;
    int lower_renders_ = 0;
};

}  // namespace tavoline
