#pragma once
// The base of everything an axes or a figure draws.

#include "charts/plot/color.h"
#include "charts/plot/style.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tavoline::plot {

class Axes;
class Figure;

namespace detail {
class RenderContext;
struct Obstacles;
}  // namespace detail

// The coordinate system of an artist's positions.
enum class Coords : unsigned char {
    Data,        // the axes' data coordinates (theta in radians and r on polar axes)
    Axes,        // fractions of the axes box, (0, 0) at its lower left
    Figure,      // fractions of the figure, (0, 0) at its lower left
    XAxesYData,  // x as a fraction of the axes, y in data (horizontal lines and bands)
    XDataYAxes,  // x in data, y as a fraction of the axes (vertical lines and bands)
};

// The little picture a legend shows for one entry.
struct LegendHandle {
    enum class Kind : unsigned char { Line, Patch };
    Kind kind = Kind::Line;
    // Line: a stroke (linestyle None for a marker alone) with an optional marker in its middle.
    Color color{};
    double linewidth = 1.5;  // points
    LineStyle linestyle = LineStyle::Solid;
    Marker marker = Marker::None;
    double markersize = 6.0;  // points across
    Color markerfacecolor{};  // unset: the line colour
    Color markeredgecolor{};  // unset: the line colour
    double markeredgewidth = 1.0;
    // Patch: a filled box.
    Color facecolor{};
    Color edgecolor{};
    double edgewidth = 1.0;
    double alpha = kNaN;

    static LegendHandle line(Color color, double linewidth = 1.5, LineStyle style = LineStyle::Solid);
    static LegendHandle marker_only(Marker marker, double size, Color face, Color edge = Color::none(),
                               double edgewidth = 1.0, double alpha = kNaN);
    static LegendHandle patch(Color face, Color edge = Color::none(), double alpha = kNaN,
                              double edgewidth = 1.0);
};

struct LegendEntry {
    LegendHandle handle{};
    QString label{};
};

// A framed text, a legend or a table as laid out: boxes that a reader must see apart.
struct FramedBox {
    QString text{};  // the framed text, or the first text of a legend or table
    QRectF rect{};  // figure pixels
};

// Bounds of data in data coordinates; empty until a finite point is added.
struct DataBounds {
    double x0 = kNaN, x1 = kNaN, y0 = kNaN, y1 = kNaN;
    bool empty() const { return !(x0 <= x1); }
    void add_x(double x);
    void add_y(double y);
    void add(double x, double y);
    void add(const DataBounds& other);
};

class Artist {
public:
    virtual ~Artist();
    Artist(const Artist&) = delete;
    Artist& operator=(const Artist&) = delete;

    // Drawing order: higher draws later, ties in the order of creation.
    double zorder() const { return zorder_; }
    void set_zorder(double z) { zorder_ = z; }
    // Opacity that replaces the opacity of the artist's colours; NaN keeps theirs.
    double alpha() const { return alpha_; }
    void set_alpha(double a) { alpha_ = a; }
    bool visible() const { return visible_; }
    void set_visible(bool v) { visible_ = v; }
    // Clipped to the axes box (the circle of polar axes).
    bool clip_on() const { return clip_on_; }
    void set_clip_on(bool on) { clip_on_ = on; }
    // A further clip region, a polygon in the axes' data coordinates; empty for none.
    const std::vector<QPointF>& clip_polygon() const { return clip_polygon_; }
    void set_clip_polygon(std::vector<QPointF> polygon) { clip_polygon_ = std::move(polygon); }
    // An animated artist is left out of Figure::render and drawn by Figure::render_animated,
    // so that a canvas can paint it over a cached background.
    bool animated() const { return animated_; }
    void set_animated(bool a) { animated_ = a; }
    // The id of the artist's group in SVG output, and a tag to find it by.
    const QString& gid() const { return gid_; }
    void set_gid(const QString& gid) { gid_ = gid; }
    // Legend label; empty or starting with "_" keeps the artist out of automatic legends.
    const QString& label() const { return label_; }
    void set_label(const QString& label) { label_ = label; }
    Coords coords() const { return coords_; }

    Axes* axes() const { return axes_; }
    Figure* figure() const { return figure_; }

    // Internals of the renderers.
    virtual void draw(detail::RenderContext& ctx) const = 0;
    virtual DataBounds data_bounds() const { return {}; }
    // Values an autoscaled view does not pass with its margins (the base of bars, image edges).
    virtual void sticky_edges(std::vector<double>& /*x*/, std::vector<double>& /*y*/) const {}
    virtual std::optional<LegendHandle> legend_handle() const { return std::nullopt; }
    // What "best" legend placement should avoid, in pixels.
    virtual void legend_obstacles(const detail::RenderContext& /*ctx*/, detail::Obstacles& /*out*/) const {}

protected:
    Artist(double zorder, Coords coords) : zorder_(zorder), coords_(coords) {}
    void set_coords(Coords c) { coords_ = c; }

private:
    friend class Axes;
    friend class Figure;
    Axes* axes_ = nullptr;
    Figure* figure_ = nullptr;
    double zorder_;
    double alpha_ = kNaN;
    bool visible_ = true;
    bool clip_on_ = true;
    bool animated_ = false;
    Coords coords_;
    std::vector<QPointF> clip_polygon_;
    QString gid_;
    QString label_;
};

}  // namespace tavoline::plot
