/*
 * Turns lines, scatters, patches, meshes, images and texts into drawing calls, and reports the
 * room they take. Constructors copy the shared options into the Artist base, and those that take
 * parallel arrays throw ValueError on a length mismatch. Positions stay in the artist's own
 * coordinates until draw converts them to pixels through the RenderContext and hands them to its
 * backend, between begin_artist and end_artist. Bounds and sticky edges describe the data for the
 * view limits, while legend handles and obstacles serve the legend. NaN marks an unset bound or
 * font size, so these are tested with isnan or isfinite.
 */
#include "charts/plot/artists.h"

#include "core/errors.h"
#include "charts/plot/axes.h"
#include "charts/plot/render_context.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavoline::plot {

using detail::RenderContext;

Artist::~Artist() = default;

void DataBounds::add_x(double x) {
    if (!std::isfinite(x)) return;
    // The first finite value becomes both ends, as both start as NaN; later ones only widen the
    // range. Adding 3 and then 1 gives x0 = 1 and x1 = 3.
    x0 = std::isnan(x0) ? x : std::min(x0, x);
    x1 = std::isnan(x1) ? x : std::max(x1, x);
}

void DataBounds::add_y(double y) {
    if (!std::isfinite(y)) return;
    y0 = std::isnan(y0) ? y : std::min(y0, y);
    y1 = std::isnan(y1) ? y : std::max(y1, y);
}

void DataBounds::add(double x, double y) {
    // A point counts only as a whole: (5, NaN) must not stretch the x range, because no mark
    // appears there.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    add_x(x);
    add_y(y);
}

// Merges each end by itself. The ends of empty bounds are NaN, which add_x and add_y ignore, so
// merging them changes nothing, and bounds that know only y still pass on their y.
void DataBounds::add(const DataBounds& o) {
    add_x(o.x0);
    add_x(o.x1);
    add_y(o.y0);
    add_y(o.y1);
}

LegendHandle LegendHandle::line(Color color, double linewidth, LineStyle style) {
    LegendHandle h;
    h.kind = Kind::Line;
    h.color = std::move(color);
    h.linewidth = linewidth;
    h.linestyle = style;
    return h;
}

LegendHandle LegendHandle::marker_only(Marker marker, double size, Color face, Color edge, double edgewidth, double alpha) {
    LegendHandle h;
    h.kind = Kind::Line;
    // Without a line style the legend shows the marker alone, although the kind is still Line.
    h.linestyle = LineStyle::None;
    h.marker = marker;
    h.markersize = size;
    // This copy has to come before the move on the next line, after which face no longer holds a
    // dependable value.
    h.color = face;
    h.markerfacecolor = std::move(face);
    h.markeredgecolor = std::move(edge);
    h.markeredgewidth = edgewidth;
    h.alpha = alpha;
    return h;
}

LegendHandle LegendHandle::patch(Color face, Color edge, double alpha, double edgewidth) {
    LegendHandle h;
    h.kind = Kind::Patch;
    h.facecolor = std::move(face);
    h.edgecolor = std::move(edge);
    h.alpha = alpha;
    h.edgewidth = edgewidth;
    return h;
}

namespace {

void check_sizes(std::size_t a, std::size_t b) {
    if (a != b) throw ValueError(QStringLiteral("x 与 y 的长度不一致（%1 与 %2）").arg(a).arg(b));
}

// Which dimensions of a position are data coordinates.
void add_bounds(DataBounds& b, Coords c, double x, double y) {
    // Fractions of the axes or figure must not reach the data limits. A horizontal line at y = 5
    // whose x runs from 0 to 1 across the axes adds only the 5, and a position wholly in fractions
    // adds nothing.
    switch (c) {
        case Coords::Data: b.add(x, y); break;
        case Coords::XAxesYData: b.add_y(y); break;
        case Coords::XDataYAxes: b.add_x(x); break;
        case Coords::Axes:
        case Coords::Figure: break;
    }
}

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

// ---------------------------------------------------------------- Line2D

Line2D::Line2D(std::vector<double> x, std::vector<double> y, const LineOptions& o, Coords coords)
    : Artist(o.zorder, coords), o_(o) {
    // The base holds the live values from here on: draw and legend_handle read alpha() and not
    // o_.alpha, so a later set_alpha takes effect in both.
    set_alpha(o.alpha);
    set_label(o.label);
    set_gid(o.gid);
    set_clip_on(o.clip_on);
    set_data(std::move(x), std::move(y));
}

void Line2D::set_data(std::vector<double> x, std::vector<double> y) {
    // Checked before any member changes, so a throw leaves the previous data and bounds in place.
    check_sizes(x.size(), y.size());
    x_ = std::move(x);
    y_ = std::move(y);
    // add_bounds can only widen, so without this reset the bounds would still include the points
    // being replaced.
    bounds_ = {};
    for (std::size_t i = 0; i < x_.size(); ++i) add_bounds(bounds_, coords(), x_[i], y_[i]);
}

DataBounds Line2D::data_bounds() const { return bounds_; }

void Line2D::draw(RenderContext& ctx) const {
    ctx.begin_artist(*this);
    const double a = alpha();
    // A stroke needs two points, while the markers further down are also drawn for a single one.
    if (o_.linestyle != LineStyle::None && o_.linewidth > 0.0 && x_.size() > 1) {
        QPainterPath path;
        // Whether the current subpath has a point to continue from. A non-finite point lifts the
        // pen and the next finite one starts a new subpath, so y values 1, 2, NaN, 4, 5 give two
        // separate segments and no line across the gap.
        bool pen_down = false;
        for (std::size_t i = 0; i < x_.size(); ++i) {
            if (!finite(x_[i], y_[i])) {
                pen_down = false;
                continue;
            }
            const QPointF p = ctx.to_px(coords(), x_[i], y_[i]);
            if (pen_down) {
                path.lineTo(p);
            } else {
                path.moveTo(p);
                pen_down = true;
            }
        }
        const detail::Stroke s = ctx.stroke(o_.color, a, o_.linewidth, o_.linestyle, o_.dashes, o_.solid_capstyle,
                                            JoinStyle::Round);
        // The fill is fully transparent, since filling would close the open line into an area.
        ctx.backend().draw_path(path, QColor(0, 0, 0, 0), &s, true);
    }
    // Markers come after the line so that they lie on top of it.
    if (o_.marker != Marker::None) {
        std::vector<QPointF> centres;
        centres.reserve(x_.size());
        for (std::size_t i = 0; i < x_.size(); ++i) {
            if (finite(x_[i], y_[i])) centres.push_back(ctx.to_px(coords(), x_[i], y_[i]));
        }
        // Unset marker colours fall back to the line colour.
        const QColor face = o_.markerfacecolor.or_else(o_.color).qcolor(a);
        const QColor edge = o_.markeredgecolor.or_else(o_.color).qcolor(a);
        const double scale = ctx.pt(o_.markersize);
        const QColor fills[] = {face};
        // A line marker shows its edge colour, so a marker face colour set alone has to reach the
        // edge. With a blue line and a red marker face, a line marker is stroked in red, while
        // other markers keep a blue edge around the red face.
        const QColor edges[] = {detail::marker_is_line(o_.marker) && !o_.markeredgecolor.is_set() ? face : edge};
        const double scales[] = {scale};
        ctx.backend().draw_markers(o_.marker, centres, scales, fills, edges, ctx.pt(o_.markeredgewidth));
    }
    ctx.end_artist(*this);
}

std::optional<LegendHandle> Line2D::legend_handle() const {
    LegendHandle h = LegendHandle::line(o_.color, o_.linewidth, o_.linestyle);
    h.marker = o_.marker;
    h.markersize = o_.markersize;
    // Unset marker colours are passed on unset, because the legend handle has the same fallback to
    // the line colour.
    h.markerfacecolor = o_.markerfacecolor;
    h.markeredgecolor = o_.markeredgecolor;
    h.markeredgewidth = o_.markeredgewidth;
    h.alpha = alpha();
    return h;
}

void Line2D::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    QPolygonF poly;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        // Only finite vertices become obstacles. They are joined in order, so the path for the
        // legend also spans gaps that draw leaves open.
        if (!finite(x_[i], y_[i])) continue;
        const QPointF p = ctx.to_px(coords(), x_[i], y_[i]);
        out.points.push_back(p);
        poly << p;
    }
    out.paths.push_back(std::move(poly));
}

// ---------------------------------------------------------------- Scatter

Scatter::Scatter(std::vector<double> x, std::vector<double> y, ScatterOptions o)
    : Artist(o.zorder, Coords::Data), o_(std::move(o)) {
    // The options are read from o_ in this body, because o has already been moved from.
    set_alpha(o_.alpha);
    set_label(o_.label);
    set_gid(o_.gid);
    set_clip_on(o_.clip_on);
    // x_ is still empty at this point, so the check in set_offsets for a changed point count lets
    // the first data through. The per-point arrays are then compared with the count it stored.
    set_offsets(std::move(x), std::move(y));
    const std::size_t n = x_.size();
    if (!o_.sizes.empty() && o_.sizes.size() != n) throw ValueError(QStringLiteral("散点大小的个数与点数不一致"));
    if (!o_.colors.empty() && o_.colors.size() != n) throw ValueError(QStringLiteral("散点颜色的个数与点数不一致"));
    if (!o_.c.empty() && o_.c.size() != n) throw ValueError(QStringLiteral("散点颜色值的个数与点数不一致"));
    // The norm is fitted to the values once, here. set_offsets moves points without touching the
    // values, so it leaves the colours as they were.
    o_.norm = o_.norm.autoscaled(o_.c);
}

void Scatter::set_offsets(std::vector<double> x, std::vector<double> y) {
    check_sizes(x.size(), y.size());
    // Sizes, colours and colour values are looked up by point index, so once one of them is given
    // the count is fixed. A scatter of three points with three sizes rejects four new points,
    // while one with a single shared size accepts them.
    if (!x_.empty() && x.size() != x_.size() &&
        (!o_.sizes.empty() || !o_.colors.empty() || !o_.c.empty())) {
        throw ValueError(QStringLiteral("散点的个数不能改变"));
    }
    x_ = std::move(x);
    y_ = std::move(y);
    bounds_ = {};
    for (std::size_t i = 0; i < x_.size(); ++i) bounds_.add(x_[i], y_[i]);
}

DataBounds Scatter::data_bounds() const { return bounds_; }

Color Scatter::face(std::size_t i) const {
    // Mapped values win over explicit colours, and these over the single colour. draw follows the
    // same order, so the legend's marker agrees with the points.
    if (!o_.c.empty()) return o_.cmap(o_.norm(o_.c[i]));
    if (!o_.colors.empty()) return o_.colors[i];
    return o_.color;
}

void Scatter::draw(RenderContext& ctx) const {
    ctx.begin_artist(*this);
    const double a = alpha();
    const bool per_point = !o_.c.empty() || !o_.colors.empty();
    const bool edge_is_face = !o_.edgecolor.is_set();
    std::vector<QPointF> centres;
    std::vector<double> scales;
    std::vector<QColor> fills, edges;
    centres.reserve(x_.size());
    const QColor one_edge = o_.edgecolor.qcolor(a);
    for (std::size_t i = 0; i < x_.size(); ++i) {
        // A skipped point must add nothing to any of the lists, since the scales, fills and edges
        // given per point are matched to the centres by position.
        if (!finite(x_[i], y_[i])) continue;
        centres.push_back(ctx.to_px(Coords::Data, x_[i], y_[i]));
        // Sizes are areas, so the square root gives the width in points: a size of 36 draws a
        // marker 6 points across. A negative size counts as 0, which keeps NaN out of the root.
        if (!o_.sizes.empty()) scales.push_back(ctx.pt(std::sqrt(std::max(o_.sizes[i], 0.0))));
        if (per_point) {
            fills.push_back(o_.c.empty() ? o_.colors[i].qcolor(a) : mapping().qcolor(o_.c[i], a));
            if (edge_is_face) edges.push_back(fills.back());
        }
    }
    // One entry in a list stands for all points, so the shared size is added once, outside the
    // loop.
    if (o_.sizes.empty()) scales.push_back(ctx.pt(std::sqrt(std::max(o_.s, 0.0))));
    if (!per_point) {
        fills.push_back(o_.color.qcolor(a));
        if (edge_is_face) edges.push_back(fills.back());
    }
    // An unset edge colour has already copied the fills, and none leaves the list empty for no
    // edge. Only a real colour is added here, once for all points.
    if (!edge_is_face && !o_.edgecolor.is_none()) edges.push_back(one_edge);
    // A line marker has no area to fill and would vanish without an edge colour, so it takes the
    // fills instead.
    if (detail::marker_is_line(o_.marker) && edges.empty()) edges = fills;
    ctx.backend().draw_markers(o_.marker, centres, scales, fills, edges, ctx.pt(o_.linewidth));
    ctx.end_artist(*this);
}

std::optional<LegendHandle> Scatter::legend_handle() const {
    // The first point stands for the whole series: sizes of 16 and 64 give a legend marker 4
    // points across.
    const double area = o_.sizes.empty() ? o_.s : o_.sizes.front();
    // face(0) would index into empty arrays if there were no points, hence the fallback to the
    // single colour.
    const Color f = x_.empty() ? o_.color : face(0);
    const Color e = o_.edgecolor.is_set() ? o_.edgecolor : f;
    return LegendHandle::marker_only(o_.marker, std::sqrt(std::max(area, 0.0)), f, e, o_.linewidth, alpha());
}

void Scatter::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (finite(x_[i], y_[i])) out.points.push_back(ctx.to_px(Coords::Data, x_[i], y_[i]));
    }
}

// ---------------------------------------------------------------- Patch

Patch::Patch(std::vector<std::vector<QPointF>> polygons, const PatchOptions& o, Coords coords)
    : Artist(o.zorder, coords), polygons_(std::move(polygons)), o_(o) {
    set_alpha(o.alpha);
    set_label(o.label);
    set_gid(o.gid);
    set_clip_on(o.clip_on);
}

void Patch::set_polygons(std::vector<std::vector<QPointF>> polygons) { polygons_ = std::move(polygons); }

void Patch::set_sticky(std::vector<double> x, std::vector<double> y) {
    sticky_x_ = std::move(x);
    sticky_y_ = std::move(y);
}

// Worked out afresh on each call, so set_polygons has no stored bounds to keep in step.
DataBounds Patch::data_bounds() const {
    DataBounds b;
    for (const auto& poly : polygons_) {
        for (const QPointF& p : poly) add_bounds(b, coords(), p.x(), p.y());
    }
    return b;
}

void Patch::sticky_edges(std::vector<double>& x, std::vector<double>& y) const {
    // Appended and not assigned, so values the caller has already gathered stay in the lists.
    x.insert(x.end(), sticky_x_.begin(), sticky_x_.end());
    y.insert(y.end(), sticky_y_.begin(), sticky_y_.end());
}

void Patch::draw(RenderContext& ctx) const {
    ctx.begin_artist(*this);
    QPainterPath path;
    // All polygons share one path, so a translucent fill is not laid twice where they overlap. The
    // winding rule keeps overlaps of polygons that run the same way filled, where the odd-even
    // rule would cut holes; one that runs the other way inside another does leave a hole.
    path.setFillRule(Qt::WindingFill);
    for (const auto& poly : polygons_) {
        if (poly.size() < 2) continue;
        path.addPolygon(ctx.polygon_px(coords(), poly, true));
        path.closeSubpath();
    }
    const double a = alpha();
    const QColor fill = o_.facecolor.qcolor(a);
    // Without a visible edge the backend gets a null stroke and only fills.
    const bool edge = o_.edgecolor.paints() && o_.linewidth > 0.0 && o_.linestyle != LineStyle::None;
    const detail::Stroke s = ctx.stroke(o_.edgecolor, a, o_.linewidth, o_.linestyle, {}, CapStyle::Butt, o_.joinstyle);
    ctx.backend().draw_path(path, fill, edge ? &s : nullptr, true);
    ctx.end_artist(*this);
}

std::optional<LegendHandle> Patch::legend_handle() const {
    return LegendHandle::patch(o_.facecolor, o_.edgecolor, alpha(), o_.linewidth);
}

void Patch::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    for (const auto& poly : polygons_) {
        // The obstacle is the upright bounding box, so a slanted or hollow shape also keeps the
        // legend off the empty corners around it.
        if (!poly.empty()) out.boxes.push_back(ctx.polygon_px(coords(), poly, true).boundingRect());
    }
}

// ---------------------------------------------------------------- QuadMesh

QuadMesh::QuadMesh(std::vector<double> xe, std::vector<double> ye, std::vector<double> v, MeshOptions o)
    : Artist(o.zorder, Coords::Data), xe_(std::move(xe)), ye_(std::move(ye)), v_(std::move(v)), o_(std::move(o)) {
    // There is one more edge than cells each way: 4 x edges and 3 y edges need 3 * 2 = 6 values.
    // The tests for two edges come first, because subtracting 1 from an unsigned size of 0 would
    // wrap around.
    if (xe_.size() < 2 || ye_.size() < 2 || v_.size() != (xe_.size() - 1) * (ye_.size() - 1)) {
        throw ValueError(QStringLiteral("网格边界与数值的个数不一致"));
    }
    set_alpha(o_.alpha);
    set_label(o_.label);
    set_gid(o_.gid);
    set_clip_on(o_.clip_on);
    o_.norm = o_.norm.autoscaled(v_);
}

DataBounds QuadMesh::data_bounds() const {
    DataBounds b;
    for (double x : xe_) b.add_x(x);
    for (double y : ye_) b.add_y(y);
    return b;
}

void QuadMesh::sticky_edges(std::vector<double>& x, std::vector<double>& y) const {
    // The outermost edges are sticky, so an autoscaled view ends at the mesh without a margin.
    const DataBounds b = data_bounds();
    x.insert(x.end(), {b.x0, b.x1});
    y.insert(y.end(), {b.y0, b.y1});
}

namespace {

bool uniform(const std::vector<double>& e) {
    // Compares every gap with the mean gap and allows a millionth of it for rounding. Edges 0, 1,
    // 3 have a mean of 1.5 and fail at the first gap of 1. Descending edges can pass too, with a
    // negative step. The caller must supply at least two edges, or the division fails.
    const double step = (e.back() - e.front()) / double(e.size() - 1);
    if (!(std::abs(step) > 0.0)) return false;
    for (std::size_t i = 1; i < e.size(); ++i) {
        if (std::abs((e[i] - e[i - 1]) - step) > std::abs(step) * 1e-6) return false;
    }
    return true;
}

// Draws a grid image (row 0 first) between two corner points, mirrored as the pixels run.
void draw_grid_image(RenderContext& ctx, QImage img, QPointF p0, QPointF p1, bool smooth) {
    // Image rows run downward; data row 0 belongs at p0.
    const bool flip_h = p0.x() > p1.x();
    // Pixel y grows downward, so on an upward axis row 0 lies at the larger pixel y and the image
    // must be turned over: p0.y() = 300 and p1.y() = 100 flip it.
    const bool flip_v = p0.y() > p1.y();
    if (flip_h || flip_v) img = img.mirrored(flip_h, flip_v);
    // The corners may come in any order, and normalized() turns a negative width or height into a
    // proper rectangle. The mirroring above has already dealt with the direction.
    ctx.backend().draw_image(img, QRectF(p0, p1).normalized(), smooth);
}

// One pixel per value, row by row: in a grid of 2 rows and 3 columns, row 1 and column 2 read
// v[5].
QImage color_grid(const std::vector<double>& v, int rows, int cols, const ColorMapping& m, double alpha) {
    QImage img(cols, rows, QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
        // The image format stores premultiplied colours, so each one is converted before it is
        // written straight into the row.
        for (int c = 0; c < cols; ++c) line[c] = qPremultiply(m.qcolor(v[std::size_t(r) * std::size_t(cols) + std::size_t(c)], alpha).rgba());
    }
    return img;
}

}  // namespace

void QuadMesh::draw(RenderContext& ctx) const {
    ctx.begin_artist(*this);
    const int nx = int(xe_.size()) - 1, ny = int(ye_.size()) - 1;
    const ColorMapping m = mapping();
    // Evenly spaced cells go out as a single image with one pixel per cell, unsmoothed so that the
    // cell borders stay sharp. Polar axes bend the cells and uneven edges vary their size, so both
    // take the path below, cell by cell.
    if (!ctx.frame().polar && uniform(xe_) && uniform(ye_)) {
        draw_grid_image(ctx, color_grid(v_, ny, nx, m, alpha()), ctx.to_px(Coords::Data, xe_.front(), ye_.front()),
                        ctx.to_px(Coords::Data, xe_.back(), ye_.back()), false);
    } else {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                const QColor c = m.qcolor(v_[std::size_t(j) * std::size_t(nx) + std::size_t(i)], alpha());
                // A fully transparent cell leaves no mark, so its path is not built.
                if (c.alpha() == 0) continue;
                // The corners go round the cell in order; listing them row by row would make the
                // outline cross itself.
                const std::vector<QPointF> cell = {{xe_[std::size_t(i)], ye_[std::size_t(j)]},
                                                   {xe_[std::size_t(i) + 1], ye_[std::size_t(j)]},
                                                   {xe_[std::size_t(i) + 1], ye_[std::size_t(j) + 1]},
                                                   {xe_[std::size_t(i)], ye_[std::size_t(j) + 1]}};
                QPainterPath p;
                p.addPolygon(ctx.polygon_px(Coords::Data, cell, true));
                p.closeSubpath();
                // Neighbouring cells must meet without antialiased seams.
                ctx.backend().draw_path(p, c, nullptr, ctx.frame().polar);
            }
        }
    }
    ctx.end_artist(*this);
}

void QuadMesh::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    out.boxes.push_back(QRectF(ctx.to_px(Coords::Data, xe_.front(), ye_.front()),
                               ctx.to_px(Coords::Data, xe_.back(), ye_.back())).normalized());
}

// ---------------------------------------------------------------- Image

Image::Image(std::vector<double> values, int rows, int cols, ImageOptions o)
    : Artist(o.zorder, Coords::Data), v_(std::move(values)), rows_(rows), cols_(cols), o_(std::move(o)) {
    // The signs are tested before the product, because negative counts wrap when cast: -2 by -3
    // would otherwise match six values.
    if (rows < 1 || cols < 1 || v_.size() != std::size_t(rows) * std::size_t(cols)) {
        throw ValueError(QStringLiteral("图像的行列数与数值的个数不一致"));
    }
    set_alpha(o_.alpha);
    set_gid(o_.gid);
    set_clip_on(o_.clip_on);
    o_.norm = o_.norm.autoscaled(v_);
}

std::array<double, 4> Image::extent() const {
    // A given extent counts only if all four numbers are finite; otherwise the whole default
    // applies.
    if (std::isfinite(o_.extent[0]) && std::isfinite(o_.extent[1]) && std::isfinite(o_.extent[2]) &&
        std::isfinite(o_.extent[3])) {
        return {o_.extent[0], o_.extent[1], o_.extent[2], o_.extent[3]};
    }
    // Pixel centres fall on whole numbers, half a unit inside the edges. For 2 rows and 3 columns
    // x runs from -0.5 to 2.5; y runs from 1.5 at the bottom to -0.5 at the top with Upper, and
    // the other way round with Lower, so row 0 is centred on y = 0 in both.
    if (o_.origin == Origin::Upper) return {-0.5, cols_ - 0.5, rows_ - 0.5, -0.5};
    return {-0.5, cols_ - 0.5, -0.5, rows_ - 0.5};
}

DataBounds Image::data_bounds() const {
    const auto e = extent();
    DataBounds b;
    // Two opposite corners are enough, and the order within the extent does not matter, since add
    // sorts them into minimum and maximum.
    b.add(e[0], e[2]);
    b.add(e[1], e[3]);
    return b;
}

void Image::sticky_edges(std::vector<double>& x, std::vector<double>& y) const {
    const auto e = extent();
    x.insert(x.end(), {e[0], e[1]});
    y.insert(y.end(), {e[2], e[3]});
}

void Image::draw(RenderContext& ctx) const {
    ctx.begin_artist(*this);
    const auto e = extent();
    QImage img = color_grid(v_, rows_, cols_, mapping(), alpha());
    // Row 0 at the bottom edge (Lower) or at the top edge (Upper).
    const double first_row_y = o_.origin == Origin::Lower ? e[2] : e[3];
    // Swapping the two y values is all that the origin changes here; draw_grid_image then mirrors
    // the image if these points run against the pixels. For 2 rows with Upper and the default
    // extent, row 0 starts at -0.5 and the last row ends at 1.5.
    const double last_row_y = o_.origin == Origin::Lower ? e[3] : e[2];
    draw_grid_image(ctx, std::move(img), ctx.to_px(Coords::Data, e[0], first_row_y),
                    ctx.to_px(Coords::Data, e[1], last_row_y), o_.interpolation == Interpolation::Bilinear);
    ctx.end_artist(*this);
}

// ---------------------------------------------------------------- Text

Text::Text(QPointF position, QString text, TextOptions o, Coords coords)
    : Artist(o.zorder, coords), pos_(position), text_(std::move(text)), o_(std::move(o)) {
    set_alpha(o_.alpha);
    set_gid(o_.gid);
    set_clip_on(o_.clip_on);
}

namespace {

QPointF text_anchor(const RenderContext& ctx, Coords coords, QPointF pos, QPointF offset_pt) {
    const QPointF p = ctx.to_px(coords, pos);
    // The offset is in points with y upward, while pixel y grows downward, hence the minus: an
    // offset of (0, 4) moves the text up by 4 points.
    return {p.x() + ctx.pt(offset_pt.x()), p.y() - ctx.pt(offset_pt.y())};
}

}  // namespace

QPointF Text::anchor_px(const RenderContext& ctx) const {
    // A text with a loc takes the path below, which uses neither the position nor the offset.
    if (!o_.loc) return text_anchor(ctx, coords(), pos_, o_.offset);
    // The padding of the frame is a multiple of the font size, so an unset size has to be resolved
    // first: a pad of 0.5 at 10 points adds 5 points.
    const double size_pt = std::isfinite(o_.font.size) ? o_.font.size : plot_defaults().font_size;
    const QRectF at_origin = ctx.layout_text(text_, o_.font, plot_defaults().font_size, QPointF(0, 0), o_.ha, o_.va,
                                             o_.rotation, o_.rotation_mode, o_.linespacing,
                                             o_.bbox ? o_.bbox->pad * size_pt : 0.0)
                                 .bounds;
    // A text that belongs to no axes is placed within the whole figure.
    const QRectF parent = ctx.axes() != nullptr ? ctx.frame().rect : QRectF(QPointF(0, 0), ctx.figure_px());
    // The legend's gap to the axes edge, half the font size.
    const QRectF box = detail::place_box(ctx, this, *o_.loc, parent, at_origin.size(), ctx.pt(0.5 * size_pt));
    // The text was laid out with its anchor at the origin, so this difference is the anchor that
    // brings its bounds onto the placed box. Bounds starting at (-20, -5) and a box at (100, 50)
    // give the anchor (120, 55).
    return box.topLeft() - at_origin.topLeft();
}

void Text::draw(RenderContext& ctx) const {
    if (text_.isEmpty()) return;
    const QPointF anchor = anchor_px(ctx);
    // Both early returns come before begin_artist, so each begin has its end and a text that
    // cannot be placed opens no group.
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) return;
    ctx.begin_artist(*this);
    const double a = alpha();
    ctx.draw_text(text_, o_.font, plot_defaults().font_size, anchor, o_.ha, o_.va, o_.color.qcolor(a), o_.rotation,
                  o_.rotation_mode, o_.bbox ? &*o_.bbox : nullptr, -1.0, o_.linespacing);
    ctx.end_artist(*this);
}

void Text::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    if (text_.isEmpty()) return;
    const QPointF anchor = anchor_px(ctx);
    const double size_pt = std::isfinite(o_.font.size) ? o_.font.size : plot_defaults().font_size;
    // Uses the same anchor and layout values as draw, padding included, so that the legend avoids
    // the box where the text really appears.
    out.boxes.push_back(ctx.layout_text(text_, o_.font, plot_defaults().font_size, anchor, o_.ha, o_.va, o_.rotation,
                                        o_.rotation_mode, o_.linespacing, o_.bbox ? o_.bbox->pad * size_pt : 0.0)
                            .bounds);
}

// Measures a text without drawing it or creating an artist. The position is in data coordinates,
// and a loc in the options is not consulted. The result is the layout's polygon and not the
// upright bounds that legend_obstacles uses.
QPolygonF text_box_px(const Axes& axes, QPointF position, const QString& text, const TextOptions& o) {
    QRectF unused;
    // The rectangle is not needed, but the backend takes its address, so it is declared first and
    // outlives the backend, as the backend outlives the context.
    const auto backend = detail::make_extent_backend(&unused);
    RenderContext ctx(axes.figure(), *backend, true);
    // The axes must be set before the anchor is computed, since data coordinates have a place in
    // pixels only through them.
    ctx.set_axes(&axes);
    const QPointF anchor = text_anchor(ctx, Coords::Data, position, o.offset);
    const double size_pt = std::isfinite(o.font.size) ? o.font.size : plot_defaults().font_size;
    return ctx.layout_text(text, o.font, plot_defaults().font_size, anchor, o.ha, o.va, o.rotation, o.rotation_mode,
                           o.linespacing, o.bbox ? o.bbox->pad * size_pt : 0.0)
        .box;
}

}  // namespace tavoline::plot
