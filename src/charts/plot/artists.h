#pragma once
// The artists: lines, scatters, patches, meshes, images and texts.

#include "charts/plot/artist.h"
#include "charts/plot/colormap.h"
#include "charts/plot/legend.h"

#include <QPolygonF>

#include <span>

namespace tavoline::plot {

struct LineOptions {
    Color color{};  // unset: the axes' next cycle colour
    double linewidth = 1.5;  // points
    LineStyle linestyle = LineStyle::Solid;
    std::vector<double> dashes{};  // custom on/off pattern in points (for width 1), overrides linestyle
    Marker marker = Marker::None;
    double markersize = 6.0;  // points across
    Color markerfacecolor{};  // unset: the line colour
    Color markeredgecolor{};  // unset: the line colour
    double markeredgewidth = 1.0;
    CapStyle solid_capstyle = CapStyle::Projecting;
    double alpha = kNaN;
    double zorder = 2.0;
    QString label{};
    QString gid{};
    bool clip_on = true;
};

// A polyline through (x, y) in data coordinates; NaN values leave gaps.
class Line2D : public Artist {
public:
    Line2D(std::vector<double> x, std::vector<double> y, const LineOptions& options, Coords coords = Coords::Data);

    void set_data(std::vector<double> x, std::vector<double> y);
    const std::vector<double>& xdata() const { return x_; }
    const std::vector<double>& ydata() const { return y_; }
    const LineOptions& options() const { return o_; }
    LineOptions& options() { return o_; }

    void draw(detail::RenderContext& ctx) const override;
    DataBounds data_bounds() const override;
    std::optional<LegendHandle> legend_handle() const override;
    void legend_obstacles(const detail::RenderContext& ctx, detail::Obstacles& out) const override;

private:
    std::vector<double> x_, y_;
    LineOptions o_;
    DataBounds bounds_;
};

struct ScatterOptions {
    double s = 36.0;  // marker area in points squared, for every point
    std::vector<double> sizes{};  // or one area per point
    Marker marker = Marker::Circle;
    Color color{};  // one face colour; unset: the axes' next cycle colour
    std::vector<Color> colors{};  // or one face colour per point
    std::vector<double> c{};  // or values, through cmap and norm (NaN: the map's bad colour)
    Colormap cmap{};
    Norm norm{};  // limits not given are taken from the finite values of c
    Color edgecolor{};  // unset: the face colour; none: no edge
    double linewidth = 1.0;  // edge width in points
    double alpha = kNaN;
    double zorder = 1.0;
    QString label{};
    QString gid{};
    bool clip_on = true;
};

// Markers at (x, y); points with a NaN coordinate are not drawn.
class Scatter : public Artist {
public:
    Scatter(std::vector<double> x, std::vector<double> y, ScatterOptions options);

    void set_offsets(std::vector<double> x, std::vector<double> y);
    const std::vector<double>& xdata() const { return x_; }
    const std::vector<double>& ydata() const { return y_; }
    const ScatterOptions& options() const { return o_; }
    // The colour mapping of the values (for a colour bar); its norm has its limits.
    ColorMapping mapping() const { return {o_.cmap, o_.norm}; }

    void draw(detail::RenderContext& ctx) const override;
    DataBounds data_bounds() const override;
    std::optional<LegendHandle> legend_handle() const override;
    void legend_obstacles(const detail::RenderContext& ctx, detail::Obstacles& out) const override;

private:
    Color face(std::size_t i) const;
    std::vector<double> x_, y_;
    ScatterOptions o_;
    DataBounds bounds_;
};

struct PatchOptions {
    Color facecolor{};  // unset: the axes' next cycle colour; none: not filled
    Color edgecolor{};  // unset or none: no edge
    double linewidth = 1.0;  // points
    LineStyle linestyle = LineStyle::Solid;
    JoinStyle joinstyle = JoinStyle::Miter;
    double alpha = kNaN;
    double zorder = 1.0;
    QString label{};
    QString gid{};
    bool clip_on = true;
};

// Closed polygons: one polygon, a rectangle (a bar; on polar axes a ring sector), or several
// (a filled band with gaps). Their edges follow the axes' coordinates, so a rectangle in
// (theta, r) is drawn as a sector.
class Patch : public Artist {
public:
    Patch(std::vector<std::vector<QPointF>> polygons, const PatchOptions& options, Coords coords = Coords::Data);

    const std::vector<std::vector<QPointF>>& polygons() const { return polygons_; }
    void set_polygons(std::vector<std::vector<QPointF>> polygons);
    const PatchOptions& options() const { return o_; }
    PatchOptions& options() { return o_; }
    void set_sticky(std::vector<double> x, std::vector<double> y);

    void draw(detail::RenderContext& ctx) const override;
    DataBounds data_bounds() const override;
    void sticky_edges(std::vector<double>& x, std::vector<double>& y) const override;
    std::optional<LegendHandle> legend_handle() const override;
    void legend_obstacles(const detail::RenderContext& ctx, detail::Obstacles& out) const override;

private:
    std::vector<std::vector<QPointF>> polygons_;
    PatchOptions o_;
    std::vector<double> sticky_x_, sticky_y_;
};

struct MeshOptions {
    Colormap cmap{};
    Norm norm{};  // limits not given are taken from the finite values
    double alpha = kNaN;
    double zorder = 1.0;
    QString label{};
    QString gid{};
    bool clip_on = true;
};

// Filled cells between x edges (nx + 1) and y edges (ny + 1); values row-major, ny rows of nx
// (row j spans y_edges[j] … y_edges[j + 1]). NaN cells are drawn in the map's bad colour.
class QuadMesh : public Artist {
public:
    QuadMesh(std::vector<double> x_edges, std::vector<double> y_edges, std::vector<double> values,
             MeshOptions options);

    ColorMapping mapping() const { return {o_.cmap, o_.norm}; }
    const std::vector<double>& values() const { return v_; }

    void draw(detail::RenderContext& ctx) const override;
    DataBounds data_bounds() const override;
    void sticky_edges(std::vector<double>& x, std::vector<double>& y) const override;
    void legend_obstacles(const detail::RenderContext& ctx, detail::Obstacles& out) const override;

private:
    std::vector<double> xe_, ye_, v_;
    MeshOptions o_;
};

enum class Interpolation : unsigned char { Nearest, Bilinear };
enum class Origin : unsigned char { Upper, Lower };

struct ImageOptions {
    Colormap cmap{};
    Norm norm{};
    Interpolation interpolation = Interpolation::Nearest;
    // Row 0 at the top (Upper, which turns the y axis of an autoscaled view downward) or at
    // the bottom (Lower).
    Origin origin = Origin::Upper;
    // left, right, bottom, top in data coordinates; NaN: cells of size 1 centred on integers
    // (top -0.5 for Upper, so that row 0 comes first downward).
    double extent[4] = {kNaN, kNaN, kNaN, kNaN};
    double alpha = kNaN;
    double zorder = 0.0;
    QString gid{};
    bool clip_on = true;
};

// A grid of values (rows × cols, row-major) stretched over its extent.
class Image : public Artist {
public:
    Image(std::vector<double> values, int rows, int cols, ImageOptions options);

    ColorMapping mapping() const { return {o_.cmap, o_.norm}; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // left, right, bottom, top
    std::array<double, 4> extent() const;

    void draw(detail::RenderContext& ctx) const override;
    DataBounds data_bounds() const override;
    void sticky_edges(std::vector<double>& x, std::vector<double>& y) const override;

private:
    std::vector<double> v_;
    int rows_, cols_;
    ImageOptions o_;
};

struct TextOptions {
    Font font{};  // NaN size: 10 points
    Color color = "black";
    HAlign ha = HAlign::Left;
    VAlign va = VAlign::Baseline;
    double rotation = 0.0;  // degrees, counter-clockwise
    RotationMode rotation_mode = RotationMode::Default;
    QPointF offset{};  // points, right and up, from the position
    std::optional<TextBox> bbox{};
    double linespacing = 1.2;  // in units of the font size
    double alpha = kNaN;
    double zorder = 3.0;
    QString gid{};
    bool clip_on = false;
    // Placed inside its axes as a legend is, at this corner (Best: where the fewest data and
    // legends lie); position and offset are then not used.
    std::optional<Loc> loc{};
};

// A text (lines separated by "\n") anchored at a position.
class Text : public Artist {
public:
    Text(QPointF position, QString text, TextOptions options, Coords coords);

    const QString& text() const { return text_; }
    void set_text(const QString& text) { text_ = text; }
    QPointF position() const { return pos_; }
    void set_position(QPointF p) { pos_ = p; }
    const TextOptions& options() const { return o_; }
    TextOptions& options() { return o_; }

    void draw(detail::RenderContext& ctx) const override;
    void legend_obstacles(const detail::RenderContext& ctx, detail::Obstacles& out) const override;

private:
    // Where the text is anchored in figure pixels.
    QPointF anchor_px(const detail::RenderContext& ctx) const;

    QPointF pos_;
    QString text_;
    TextOptions o_;
};

class Axes;
// The rotated box, in figure pixels, of a text at a data position of `axes` as it would be
// drawn, so that labels can be placed before they are made.
QPolygonF text_box_px(const Axes& axes, QPointF position, const QString& text, const TextOptions& options);

}  // namespace tavoline::plot
