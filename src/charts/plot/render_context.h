#pragma once
// Internals of the renderers: the drawing backends (QPainter, SVG, extents) and the context
// artists draw through. Not for use outside src/charts/plot.

#include "charts/plot/artist.h"
#include "charts/plot/axes_frame.h"
#include "charts/plot/colormap.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>

#include <memory>
#include <span>
#include <vector>

class QPainter;

namespace tavoline::plot {
class Figure;
class Axes;
}  // namespace tavoline::plot

namespace tavoline::plot::detail {

struct Stroke {
    QColor color{};
    double width = 1.0;  // figure pixels
    std::vector<double> dashes{};  // on/off lengths in figure pixels; empty: solid
    double dash_offset = 0.0;
    CapStyle cap = CapStyle::Butt;
    JoinStyle join = JoinStyle::Round;
};

// One line of text with its font: `origin` is the left end of its baseline before rotation,
// the rotation turns counter-clockwise about it.
struct TextRun {
    QString text{};
    QStringList families{};
    double size_px = 10.0;
    bool bold = false;
    QPointF origin{};
    double rotation_deg = 0.0;
    QColor color{};
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual void begin_group(const QString& id) = 0;
    virtual void end_group() = 0;
    // Restricts what follows to the region (figure pixels) until pop_clip; nested clips intersect.
    virtual void push_clip(const QPainterPath& region) = 0;
    virtual void pop_clip() = 0;
    // A transparent fill or a null stroke is skipped.
    virtual void draw_path(const QPainterPath& path, const QColor& fill, const Stroke* stroke, bool antialias) = 0;
    // Marker i has the width scales[i] (or scales[0]) and is filled and stroked with fills[i]
    // and edges[i] (or their one entry); plus and cross are stroked only.
    virtual void draw_markers(Marker marker, std::span<const QPointF> centres,
                              std::span<const double> scales, std::span<const QColor> fills,
                              std::span<const QColor> edges, double edge_width) = 0;
    virtual void draw_text(const TextRun& run) = 0;
    virtual void draw_image(const QImage& image, const QRectF& dest, bool smooth) = 0;
    // Whether pixel snapping of axis-parallel lines helps (raster output).
    virtual bool raster() const = 0;
};

// Paints with a QPainter; figure pixels map to device coordinates through `transform`.
std::unique_ptr<Backend> make_painter_backend(QPainter& painter, const QTransform& transform);
// Collects the bounds of everything drawn (clips applied).
std::unique_ptr<Backend> make_extent_backend(QRectF* bounds);
// Collects the bounds of each element drawn (clips applied), one box per element.
std::unique_ptr<Backend> make_extents_backend(std::vector<QRectF>* boxes);
// Draws through `inner` and collects each element's bounds as make_extents_backend does: one
// pass where a paint must also know where it painted.
std::unique_ptr<Backend> make_measuring_backend(Backend& inner, std::vector<QRectF>* boxes);

// Font metrics of a text in figure pixels.
struct FontMetrics {
    double ascent = 0.0, descent = 0.0;
    double advance(const QString& text) const;
    const QFontMetricsF* ref = nullptr;  // of the thread's cache
    double scale = 1.0;
};
FontMetrics font_metrics(const QStringList& families, bool bold, double size_px);

// How one block of text lies: the baseline origins of its lines and its rotated box.
struct TextLayout {
    std::vector<TextRun> runs{};
    QPolygonF box{};  // the text's rectangle (with the box pad), rotated, in figure pixels
    QRectF bounds{};  // bounding rectangle of box
    double size_px = 0.0;
};

struct Obstacles {
    std::vector<QPointF> points{};  // line vertices and scatter offsets
    std::vector<QRectF> boxes{};  // patches and texts
    std::vector<QPolygonF> paths{};  // lines, for crossings
};

class RenderContext {
public:
    RenderContext(const Figure& figure, Backend& backend, bool measure_only = false);

    const Figure& figure() const { return figure_; }
    Backend& backend() const { return backend_; }
    bool measure_only() const { return measure_only_; }
    double dpi() const;
    QSizeF figure_px() const;
    double pt(double points) const;  // points to figure pixels

    // The axes being drawn (null for figure artists) and its frame.
    void set_axes(const Axes* axes);
    const Axes* axes() const { return axes_; }
    const AxesFrame& frame() const { return frame_; }
    QPointF to_px(Coords coords, double x, double y) const { return frame_.to_px(coords, x, y, figure_px()); }
    QPointF to_px(Coords coords, QPointF p) const { return to_px(coords, p.x(), p.y()); }
    // Polygon vertices to pixels; straight edges in data coordinates of polar axes are followed
    // along their curve.
    QPolygonF polygon_px(Coords coords, const std::vector<QPointF>& vertices, bool closed) const;

    // Opens an artist: its SVG group and its clip (axes clip when clip_on, its clip polygon).
    void begin_artist(const Artist& artist);
    void end_artist(const Artist& artist);
    // The clip of an element that is no artist (grid lines).
    void begin_clip(bool clip_to_axes, const std::vector<QPointF>& data_polygon);
    void end_clip(bool clip_to_axes, const std::vector<QPointF>& data_polygon);

    Stroke stroke(const Color& color, double alpha, double width_pt, LineStyle style,
                  const std::vector<double>& custom_dashes = {}, CapStyle cap = CapStyle::Butt,
                  JoinStyle join = JoinStyle::Round) const;
    // Snaps an axis-parallel coordinate to the device pixel grid for a line of this width.
    double snap(double v, double width_px) const;
    // The width of a snapped line: whole device pixels on raster output (thinner lines as they are).
    double snap_width(double width_px) const;

    QStringList families(const Font& font) const;
    TextLayout layout_text(const QString& text, const Font& font, double default_size_pt, QPointF anchor_px,
                           HAlign ha, VAlign va, double rotation_deg = 0.0,
                           RotationMode mode = RotationMode::Default, double linespacing = 1.2,
                           double box_pad_pt = 0.0) const;
    void draw_text(const TextLayout& layout, const QColor& color) const;
    // Draws a text with an optional box behind it; returns its layout.
    TextLayout draw_text(const QString& text, const Font& font, double default_size_pt, QPointF anchor_px,
                         HAlign ha, VAlign va, const QColor& color, double rotation_deg = 0.0,
                         RotationMode mode = RotationMode::Default, const TextBox* box = nullptr,
                         double box_alpha = -1.0, double linespacing = 1.2) const;
    void set_device_scale(double s) { device_scale_ = s; }
    // Where the framed boxes drawn from now on are noted; null for nowhere.
    void set_framed_boxes(std::vector<FramedBox>* boxes) { framed_ = boxes; }
    void note_framed_box(const QString& text, const QRectF& rect) const {
        if (framed_ != nullptr) framed_->push_back({text, rect});
    }

private:
    const Figure& figure_;
    Backend& backend_;
    bool measure_only_;
    const Axes* axes_ = nullptr;
    AxesFrame frame_;
    double device_scale_ = 1.0;
    std::vector<FramedBox>* framed_ = nullptr;
};

// Paths of the markers at width 1, centred on the origin.
QPainterPath marker_path(Marker marker);
// Whether the marker is drawn by its outline only (plus and cross).
bool marker_is_line(Marker marker);
QPainterPath rounded_box(const QRectF& rect, double radius);
// The colour scale drawn inside a colour bar's axes.
std::unique_ptr<Artist> make_colorbar_fill(const ColorMapping& mapping, bool horizontal);

}  // namespace tavoline::plot::detail
