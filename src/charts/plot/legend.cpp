/*
 * Measures, places and paints a legend, and provides the corner search behind "best".
 * Legend::layout works out all geometry from the render context each time it is called; both draw
 * and legend_obstacles go through it, so the painted box and the box other artists avoid follow
 * the same rules. Layout hands the finished size to place_box, which scores candidate corners
 * against the obstacles reported by the axes' artists when the location is Best. Draw then records
 * the resulting box and corner in mutable members before it paints the frame, title and entries.
 */
#include "charts/plot/legend.h"

#include "core/errors.h"
#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "charts/plot/figure.h"
#include "charts/plot/render_context.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tavoline::plot {

using detail::RenderContext;

namespace {

// One row of the table that parse_loc searches by name and loc_name searches by value.
struct LocName {
    Loc loc;
    const char16_t* name;
};
// A new Loc needs a row here as well: without one parse_loc throws for its name and loc_name
// returns an empty string.
constexpr LocName kLocNames[] = {
    {Loc::Best, u"best"},           {Loc::UpperRight, u"upper right"}, {Loc::UpperLeft, u"upper left"},
    {Loc::LowerLeft, u"lower left"}, {Loc::LowerRight, u"lower right"}, {Loc::Right, u"right"},
    {Loc::CenterLeft, u"center left"}, {Loc::CenterRight, u"center right"}, {Loc::LowerCenter, u"lower center"},
    {Loc::UpperCenter, u"upper center"}, {Loc::Center, u"center"},
};

// The box of size `size` at corner `loc` of `parent`, `pad` inside it (outside a point).
QRectF place(Loc loc, const QRectF& parent, QSizeF size, double pad) {
    // The two axes are resolved separately, with y growing downwards. For a parent spanning 0 to
    // 400 in x, a box 100 wide and pad 5, a right-hand location gives x = 400 - 5 - 100 = 295, and
    // a centred one gives 200 - 50 = 150. The pad has no effect along a centred axis.
    double x = 0, y = 0;
    const double w = size.width(), h = size.height();
    switch (loc) {
        case Loc::UpperRight: case Loc::Right: case Loc::CenterRight: case Loc::LowerRight:
            x = parent.right() - pad - w;
            break;
        case Loc::UpperLeft: case Loc::CenterLeft: case Loc::LowerLeft:
            x = parent.left() + pad;
            break;
        default: x = parent.center().x() - w / 2.0; break;
    }
    switch (loc) {
        case Loc::UpperRight: case Loc::UpperLeft: case Loc::UpperCenter:
            y = parent.top() + pad;
            break;
        case Loc::LowerLeft: case Loc::LowerRight: case Loc::LowerCenter:
            y = parent.bottom() - pad - h;
            break;
        default: y = parent.center().y() - h / 2.0; break;
    }
    return {x, y, w, h};
}

// The end points are tested first because a segment lying wholly inside the box crosses none of
// its edges. BoundedIntersection accepts only crossings within both segments, not where their
// extensions would meet.
bool segment_hits(const QRectF& r, QPointF a, QPointF b) {
    if (r.contains(a) || r.contains(b)) return true;
    const QLineF seg(a, b);
    const QLineF edges[] = {{r.topLeft(), r.topRight()}, {r.topRight(), r.bottomRight()},
                            {r.bottomRight(), r.bottomLeft()}, {r.bottomLeft(), r.topLeft()}};
    QPointF ip;
    return std::any_of(std::begin(edges), std::end(edges),
                       [&](const QLineF& e) { return seg.intersects(e, &ip) == QLineF::BoundedIntersection; });
}

// Counts what a box would cover; 0 means a free place. A box over three data points, one text box
// and one curve scores 3 + 1 + 1 = 5.
double badness(const QRectF& box, const detail::Obstacles& o) {
    double bad = 0.0;
    for (const QPointF& p : o.points) bad += box.contains(p) ? 1.0 : 0.0;
    for (const QRectF& b : o.boxes) bad += box.intersects(b) ? 1.0 : 0.0;
    for (const QPolygonF& path : o.paths) {
        for (qsizetype i = 1; i < path.size(); ++i) {
            if (segment_hits(box, path[i - 1], path[i])) {
                bad += 1.0;
                // A path counts once however many of its segments hit, so a finely sampled curve
                // weighs no more than a coarse one.
                break;
            }
        }
    }
    return bad;
}

// Draws the sample beside a label. A patch fills the whole of `box`; otherwise a line runs across
// its middle and a marker sits at its centre, and either of these may be absent.
void draw_handle(const RenderContext& ctx, const LegendHandle& h, const QRectF& box) {
    auto& be = ctx.backend();
    const double yc = box.center().y();
    if (h.kind == LegendHandle::Kind::Patch) {
        QPainterPath path;
        path.addRect(box);
        const detail::Stroke s = ctx.stroke(h.edgecolor, h.alpha, h.edgewidth, LineStyle::Solid, {}, CapStyle::Butt,
                                            JoinStyle::Miter);
        // A null stroke leaves the outline out when the edge colour paints nothing.
        be.draw_path(path, h.facecolor.qcolor(h.alpha), h.edgecolor.paints() ? &s : nullptr, true);
        return;
    }
    if (h.linestyle != LineStyle::None && h.linewidth > 0.0) {
        QPainterPath path;
        path.moveTo(box.left(), yc);
        path.lineTo(box.right(), yc);
        const detail::Stroke s = ctx.stroke(h.color, h.alpha, h.linewidth, h.linestyle, {}, CapStyle::Butt);
        be.draw_path(path, QColor(0, 0, 0, 0), &s, true);
    }
    // Painted after the line so that the marker lies on top of it. Sizes are in points and are
    // converted to pixels here.
    if (h.marker != Marker::None) {
        const QPointF c[] = {QPointF(box.center().x(), yc)};
        const double sc[] = {ctx.pt(h.markersize)};
        const QColor f[] = {h.markerfacecolor.or_else(h.color).qcolor(h.alpha)};
        const QColor e[] = {h.markeredgecolor.or_else(h.color).qcolor(h.alpha)};
        be.draw_markers(h.marker, c, sc, f, e, ctx.pt(h.markeredgewidth));
    }
}

}  // namespace

// A location other than Best skips the search and goes straight to place.
QRectF detail::place_box(const RenderContext& ctx, const Artist* self, Loc loc, const QRectF& parent, QSizeF size,
                         double pad, Loc* chosen) {
    if (loc == Loc::Best) {
        detail::Obstacles obstacles;
        // With no axes in the context the obstacle list stays empty, so the first candidate scores
        // 0 and UpperRight is taken.
        if (const Axes* ax = ctx.axes()) {
            for (const Artist* a : ax->artists()) {
                // Leaving out `self` also prevents endless recursion: a legend reports its
                // obstacle by running its layout, which for Best comes back to this function.
                if (a == self || !a->visible()) continue;
                if (const auto* t = dynamic_cast<const Text*>(a); t != nullptr && t->options().loc) continue;
                a->legend_obstacles(ctx, obstacles);
            }
        }
        double best = INFINITY;
        loc = Loc::UpperRight;
        // The order is the order of preference, since the strict comparison below lets the earlier
        // candidate win a tie. Scores of 3, 1, 1 for the first three and no lower score later give
        // UpperLeft.
        for (Loc c : {Loc::UpperRight, Loc::UpperLeft, Loc::LowerLeft, Loc::LowerRight, Loc::Right, Loc::CenterLeft,
                      Loc::CenterRight, Loc::LowerCenter, Loc::UpperCenter, Loc::Center}) {
            const double b = badness(place(c, parent, size, pad), obstacles);
            if (b < best) {
                best = b;
                loc = c;
                // Nothing can score below 0, so the remaining candidates need no test.
                if (b == 0.0) break;
            }
        }
    }
    if (chosen != nullptr) *chosen = loc;
    return place(loc, parent, size, pad);
}

// The match is exact, including case and spacing: "upper right" is found, "Upper Right" throws.
Loc parse_loc(QStringView name) {
    for (const auto& l : kLocNames) {
        if (name == QStringView(l.name)) return l.loc;
    }
    throw ValueError(QStringLiteral("无效的图例位置：%1").arg(name));
}

QString loc_name(Loc loc) {
    for (const auto& l : kLocNames) {
        if (l.loc == loc) return QString::fromUtf16(l.name);
    }
    return {};
}

// The base class is initialised before o_, so options.zorder is read before `options` is moved
// from.
Legend::Legend(std::vector<LegendEntry> entries, LegendOptions options, bool figure_legend)
    : Artist(options.zorder, figure_legend ? Coords::Figure : Coords::Axes), entries_(std::move(entries)),
      o_(std::move(options)), figure_legend_(figure_legend) {
    set_gid(o_.gid);
    // An anchor can put the legend partly or wholly outside the axes, where clipping would cut it
    // off.
    set_clip_on(false);
    if (figure_legend_ && o_.loc == Loc::Best) o_.loc = Loc::UpperRight;
}

// Without an anchor the legend goes back to a corner of its axes or figure. Only the options
// change here; last_extent and last_loc keep their old values until the next drawing.
void Legend::set_placement(Loc loc, std::optional<QPointF> anchor) {
    o_.loc = loc;
    o_.bbox_to_anchor = anchor;
}

// Measures in figure pixels of one drawing.
struct Legend::Layout {
    // title_pt is in points, the other lengths in pixels. `gap` separates the title from the
    // entries and `bp` is the padding inside the frame. col_of and row_of are indexed by entry,
    // col_w by column.
    double fs = 0.0, title_pt = 0.0, text_h = 0.0, handle_w = 0.0, handle_h = 0.0, row_h = 0.0;
    double title_h = 0.0, gap = 0.0, content_w = 0.0, bp = 0.0;
    int ncol = 1;
    std::vector<int> col_of, row_of;
    std::vector<double> col_w;
    QRectF box;
    Loc loc = Loc::UpperRight;
};

// Works from the inside out: font size, column widths, title, padding and finally the position.
// `fs`, the font size in pixels, is the unit that turns each spacing option into pixels.
Legend::Layout Legend::layout(const RenderContext& ctx) const {
    Layout l;
    const double fs_pt = std::isfinite(o_.fontsize) ? o_.fontsize : plot_defaults().font_size;
    l.fs = ctx.pt(fs_pt);
    const double fs = l.fs;
    l.title_pt = std::isfinite(o_.title_fontsize) ? o_.title_fontsize : fs_pt;
    const QStringList fam = plot_defaults().font_families;
    const detail::FontMetrics m = detail::font_metrics(fam, false, fs);
    l.text_h = m.ascent + m.descent;
    l.handle_w = o_.handlelength * fs, l.handle_h = o_.handleheight * fs;
    l.row_h = std::max(l.text_h, l.handle_h);
    const int n = int(entries_.size());
    // Clamped to between 1 and the number of entries: 5 columns for 3 entries become 3. An empty
    // legend still gets one column, which keeps the divisors below non-zero.
    l.ncol = std::max(1, std::min(o_.ncol, std::max(n, 1)));
    const int ncol = l.ncol;
    const int rows = (n + ncol - 1) / std::max(ncol, 1);
    // Columns fill top to bottom; the first columns take the extra entries.
    l.col_of.resize(static_cast<std::size_t>(n));
    l.row_of.resize(static_cast<std::size_t>(n));
    {
        // With 7 entries in 3 columns, base is 2 and extra is 1, so the columns hold 3, 2 and 2
        // entries, and entry 3 (counted from 0) starts the second column.
        const int base = n / ncol, extra = n % ncol;
        int k = 0;
        for (int c = 0; c < ncol; ++c) {
            const int count = base + (c < extra ? 1 : 0);
            for (int r = 0; r < count; ++r, ++k) {
                l.col_of[std::size_t(k)] = c;
                l.row_of[std::size_t(k)] = r;
            }
        }
    }
    l.col_w.assign(static_cast<std::size_t>(ncol), 0.0);
    for (int i = 0; i < n; ++i) {
        // A column is as wide as its widest entry: handle, padding and label together.
        const double w = l.handle_w + o_.handletextpad * fs + m.advance(entries_[std::size_t(i)].label);
        double& col = l.col_w[std::size_t(l.col_of[std::size_t(i)])];
        col = std::max(col, w);
    }
    for (double w : l.col_w) l.content_w += w;
    l.content_w += (ncol - 1) * o_.columnspacing * fs;
    if (!o_.title.isEmpty()) {
        const detail::FontMetrics tm = detail::font_metrics(fam, false, ctx.pt(l.title_pt));
        l.title_h = tm.ascent + tm.descent;
        // A title wider than the columns widens the frame; draw then centres the columns under it.
        l.content_w = std::max(l.content_w, tm.advance(o_.title));
    }
    // Rows have one spacing fewer than their number, so zero rows are handled apart to avoid a
    // negative height.
    const double entries_h = rows > 0 ? rows * l.row_h + (rows - 1) * o_.labelspacing * fs : 0.0;
    l.gap = !o_.title.isEmpty() && rows > 0 ? o_.labelspacing * fs : 0.0;
    const double content_h = l.title_h + l.gap + entries_h;
    l.bp = o_.borderpad * fs;
    const QSizeF size(l.content_w + 2 * l.bp, content_h + 2 * l.bp);

    // Where: the parent box (axes or figure) or a point, with `borderaxespad` between.
    const QSizeF fig = ctx.figure_px();
    const QRectF parent = figure_legend_ ? QRectF(QPointF(0, 0), fig) : ctx.frame().rect;
    QRectF anchor_box = parent;
    if (o_.bbox_to_anchor) {
        const QPointF p = ctx.to_px(figure_legend_ ? Coords::Figure : Coords::Axes, *o_.bbox_to_anchor);
        // A box of no size makes its edges and centre coincide, so place can treat the point like
        // any parent. The pad still applies: at a 10 pixel font and borderaxespad 0.5, an
        // UpperLeft legend starts 5 pixels right of and below the anchor.
        anchor_box = QRectF(p, QSizeF(0, 0));
    }
    l.box = detail::place_box(ctx, this, o_.loc, anchor_box, size, o_.borderaxespad * fs, &l.loc);
    return l;
}

// Runs the layout afresh instead of using extent_, which is empty before the first drawing and may
// date from another size or resolution.
void Legend::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    out.boxes.push_back(layout(ctx).box);
}

void Legend::draw(RenderContext& ctx) const {
    const Layout l = layout(ctx);
    const QRectF& box = l.box;
    const double fs = l.fs, bp = l.bp, gap = l.gap, content_w = l.content_w;
    const double handle_w = l.handle_w, handle_h = l.handle_h, row_h = l.row_h;
    const double fs_pt = std::isfinite(o_.fontsize) ? o_.fontsize : plot_defaults().font_size;
    const int n = int(entries_.size()), ncol = l.ncol;
    // Kept for last_extent and last_loc; these members are mutable because draw is const.
    extent_ = box;
    last_loc_ = l.loc;
    // The box is labelled with the title or, failing that, the first entry's label.
    ctx.note_framed_box(o_.title.isEmpty() && n > 0 ? entries_.front().label : o_.title, box);

    ctx.begin_artist(*this);
    auto& be = ctx.backend();
    if (o_.frameon) {
        const QPainterPath frame = detail::rounded_box(box, o_.fancybox ? 0.2 * fs : 0.0);
        // framealpha applies to the outline as well as to the fill.
        const detail::Stroke s = ctx.stroke(o_.edgecolor, o_.framealpha, 1.0, LineStyle::Solid, {}, CapStyle::Butt,
                                            JoinStyle::Miter);
        be.draw_path(frame, o_.facecolor.qcolor(o_.framealpha), o_.edgecolor.paints() ? &s : nullptr, true);
    }
    double y = box.top() + bp;
    if (!o_.title.isEmpty()) {
        ctx.draw_text(o_.title, Font{.size = l.title_pt}, l.title_pt, QPointF(box.center().x(), y), HAlign::Center,
                      VAlign::Top, QColor(0, 0, 0));
        y += l.title_h + gap;
    }
    // Centres the columns in the content width: columns and spacings totalling 80 pixels in a
    // content width of 120 start 20 pixels in. The sum must match the one in layout, or the
    // entries drift from the frame.
    double col_x = box.left() + bp + (content_w - [&] {
        double w = 0;
        for (double c : l.col_w) w += c;
        return w + (ncol - 1) * o_.columnspacing * fs;
    }()) / 2.0;
    std::vector<double> col_left(static_cast<std::size_t>(ncol));
    for (int c = 0; c < ncol; ++c) {
        col_left[std::size_t(c)] = col_x;
        col_x += l.col_w[std::size_t(c)] + o_.columnspacing * fs;
    }
    for (int i = 0; i < n; ++i) {
        const LegendEntry& e = entries_[std::size_t(i)];
        const double left = col_left[std::size_t(l.col_of[std::size_t(i)])];
        const double top = y + l.row_of[std::size_t(i)] * (row_h + o_.labelspacing * fs);
        const double yc = top + row_h / 2.0;
        // The handle is centred in the row, which may be taller than it when the text sets the row
        // height.
        draw_handle(ctx, e.handle, QRectF(left, yc - handle_h / 2.0, handle_w, handle_h));
        ctx.draw_text(e.label, Font{.size = fs_pt}, fs_pt, QPointF(left + handle_w + o_.handletextpad * fs, yc),
                      HAlign::Left, VAlign::Center, QColor(0, 0, 0));
    }
    ctx.end_artist(*this);
}

}  // namespace tavoline::plot
