/*
 * Keeps a plot's artists, works out the ranges of its two axes and turns both into an ordered list
 * of drawing steps. The adding methods check their input, settle an unset colour from the cycle
 * and hand a new artist to the axes, which owns it from then on. Ranges live in Limits records
 * that several axes may share; while autoscale is on they are not stored but computed from the
 * artists at each request. Ticks, labels and frame follow from those ranges, and collect_decor
 * serves both measuring and drawing, so a layout pass sees the same texts as the painted result.
 * draw() sorts these parts and the artists by zorder before it runs them.
 */
#include "charts/plot/axes.h"

#include "core/errors.h"
#include "charts/plot/axes_decor.h"
#include "charts/plot/figure.h"
#include "charts/plot/render_context.h"

#include <algorithm>
#include <cmath>

namespace tavoline::plot {

using detail::RenderContext;
using detail::TextLayout;


// Replaces the major or the minor locator with one for the given positions. Without labels the
// current formatter stays in place and goes on making the texts.
void Axis::set_ticks(std::vector<double> ticks, std::optional<QStringList> labels, bool minor) {
    auto loc = std::make_shared<FixedLocator>(std::move(ticks));
    if (minor) {
        minor_locator_ = loc;
        if (labels) minor_formatter_ = std::make_shared<FixedFormatter>(*labels);
    } else {
        major_locator_ = loc;
        if (labels) major_formatter_ = std::make_shared<FixedFormatter>(*labels);
    }
}

// Moves marks and labels together to one side and switches the other side off. Number 2 stands for
// top or right, as in collect_decor; having both sides on takes tick_params.
void Axis::set_ticks_position(Side side) {
    const bool second = side == Side::Right || side == Side::Top;
    tick1_ = label1_ = !second;
    tick2_ = label2_ = second;
}

// Starts with two Limits records of its own, with this axes as their one member. They must exist
// before reset_axes, which dereferences them.
Axes::Axes(Figure* figure) : figure_(figure) {
    xlim_ = std::make_shared<Limits>();
    ylim_ = std::make_shared<Limits>();
    xlim_->members.push_back(this);
    ylim_->members.push_back(this);
    Axes::reset_axes();
}

// A shared Limits record can outlive this axes and holds plain pointers to its members. Without
// this removal auto_limits and set_xlim would follow a dangling pointer in the axes that remain.
Axes::~Axes() {
    for (auto* lim : {xlim_.get(), ylim_.get()}) {
        auto& m = lim->members;
        m.erase(std::remove(m.begin(), m.end(), this), m.end());
    }
}

void Axes::reset_axes() {
    for (auto* lim : {xlim_.get(), ylim_.get()}) {
        // Limits shared with a twin or a sharex partner belong to the others as well.
        if (lim->members.size() > 1) continue;
        // A range without partners goes back to 0..1 with autoscale on and a margin of 5 % of the
        // data span at each end.
        lim->lo = 0.0;
        lim->hi = 1.0;
        lim->autoscale = true;
        lim->margin = 0.05;
    }
    // A fresh Axis also drops the inversion flag, the label and the tick styles. Its locators and
    // formatters must be set again right away, since ticks() dereferences all four.
    xaxis_ = Axis{};
    yaxis_ = Axis{};
    for (Axis* a : {&xaxis_, &yaxis_}) {
        a->major_locator_ = std::make_shared<MaxNLocator>();
        a->minor_locator_ = std::make_shared<NullLocator>();
        a->major_formatter_ = std::make_shared<ScalarFormatter>();
        a->minor_formatter_ = std::make_shared<NullFormatter>();
    }
    for (Spine& s : spines_) s = Spine{};
    facecolor_ = "white";
    title_.clear();
    title_options_ = {};
    axis_on_ = true;
    cycle_ = 0;
    if (twin_of_ != nullptr) {
        // A twin owns only its y axis, on the right.
        xaxis_.visible_ = false;
        yaxis_.set_ticks_position(Side::Right);
        yaxis_.set_label_position(Side::Right);
        for (Side s : {Side::Left, Side::Top, Side::Bottom}) spine(s).visible = false;
    }
}

// ---------------------------------------------------------------- limits

namespace {

// Gives a range of usable width. Equal values are widened by 5 % of their size: 10, 10 becomes
// 9.5, 10.5, and 0, 0 becomes -0.05, 0.05, as a share of zero would add nothing. A value that is
// not finite gives 0..1. A reversed pair would count as too narrow as well, so callers pass
// ordered or equal values.
std::pair<double, double> nonsingular(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0};
    if (hi - lo <= std::max(std::abs(lo), std::abs(hi)) * 1e-15) {
        if (lo == 0.0 && hi == 0.0) return {-0.05, 0.05};
        return {lo - 0.05 * std::abs(lo), hi + 0.05 * std::abs(hi)};
    }
    return {lo, hi};
}

}  // namespace

// Computes a range from the artists of every axes that shares the limits, so partners agree on it.
// The result is in rising order; xlim and ylim apply the inversion. Example: bars from 0 to 10
// with margin 0.05 give -0.5..10.5, and their sticky base at 0 then pulls the lower end back to 0.
std::pair<double, double> Axes::auto_limits(bool x_axis) const {
    const Limits& lim = x_axis ? *xlim_ : *ylim_;
    DataBounds b;
    std::vector<double> sx, sy;
    for (const Axes* member : lim.members) {
        for (const auto& a : member->artists_) {
            b.add(a->data_bounds());
            a->sticky_edges(sx, sy);
        }
    }
    double lo = x_axis ? b.x0 : b.y0, hi = x_axis ? b.x1 : b.y1;
    // Written as a negation so that NaN bounds, for which no comparison holds, also end up at
    // 0..1.
    if (!(lo <= hi)) return {0.0, 1.0};
    // A radius without negative data starts at the centre, not at the smallest value.
    if (is_polar() && !x_axis && lo >= 0.0) lo = 0.0;
    std::tie(lo, hi) = nonsingular(lo, hi);
    const double delta = (hi - lo) * lim.margin;
    double nlo = lo - delta, nhi = hi + delta;
    // A sticky value counts only if it lies at or beyond the data's end and inside the margin just
    // added; one amid the data changes nothing. The tolerance, a billionth of the span, absorbs
    // rounding, and min and max with the data's end keep that allowance from cutting off data.
    const auto& sticky = x_axis ? sx : sy;
    const double tol = (hi - lo) * 1e-9;
    for (double s : sticky) {
        if (!std::isfinite(s)) continue;
        if (s <= lo + tol && s > nlo) nlo = std::min(s, lo);
        if (s >= hi - tol && s < nhi) nhi = std::max(s, hi);
    }
    // Takes back the lower margin, which would let the radius begin below zero.
    if (is_polar() && !x_axis && lo >= 0.0) nlo = 0.0;
    return {nlo, nhi};
}

// The angle of polar axes is a full turn, whatever is stored. Fixed limits come back as they were
// set, where lo > hi already means a reversed axis; the inversion flag matters only for a computed
// range.
std::pair<double, double> Axes::xlim() const {
    if (is_polar()) return {0.0, 2.0 * 3.14159265358979323846};
    if (!xlim_->autoscale) return {xlim_->lo, xlim_->hi};
    auto l = auto_limits(true);
    if (xaxis_.inverted_) std::swap(l.first, l.second);
    return l;
}

std::pair<double, double> Axes::ylim() const {
    if (!ylim_->autoscale) return {ylim_->lo, ylim_->hi};
    auto l = auto_limits(false);
    if (yaxis_.inverted_) std::swap(l.first, l.second);
    return l;
}

// Fixes the x range and ends autoscale for every axes that shares it. The order is kept, so 10, 0
// gives an axis that runs backwards; equal values are widened, 5, 5 to 4.75, 5.25. Values that are
// not finite throw before anything changes.
void Axes::set_xlim(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) throw ValueError(QStringLiteral("坐标轴范围必须是有限数值"));
    std::tie(lo, hi) = lo == hi ? nonsingular(lo, hi) : std::pair{lo, hi};
    // Leaving autoscale counts as a change even if the numbers match. When nothing changes no
    // callback runs, which lets callbacks that copy limits between axes come to rest and not call
    // each other without end.
    const bool changed = xlim_->autoscale || xlim_->lo != lo || xlim_->hi != hi;
    xlim_->lo = lo;
    xlim_->hi = hi;
    xlim_->autoscale = false;
    if (changed) {
        // The range moved for all sharers, so each runs its own callbacks. The members are stored
        // as const pointers, hence the cast.
        for (const Axes* m : xlim_->members) const_cast<Axes*>(m)->notify_limits();
    }
}

// Works as set_xlim does, except that the callbacks of this axes alone are run.
void Axes::set_ylim(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) throw ValueError(QStringLiteral("坐标轴范围必须是有限数值"));
    std::tie(lo, hi) = lo == hi ? nonsingular(lo, hi) : std::pair{lo, hi};
    const bool changed = ylim_->autoscale || ylim_->lo != lo || ylim_->hi != hi;
    ylim_->lo = lo;
    ylim_->hi = hi;
    ylim_->autoscale = false;
    if (changed) notify_limits();
}

View Axes::view() const {
    const auto [x0, x1] = xlim();
    const auto [y0, y1] = ylim();
    return {x0, x1, y0, y1};
}

// Both ranges become fixed, so handing the result of view() back here freezes an autoscaled plot
// as it stands. Polar axes skip x, as xlim() ignores stored angles.
void Axes::set_view(const View& v) {
    if (!is_polar()) set_xlim(v.x0, v.x1);
    set_ylim(v.y0, v.y1);
}

// Flips flags without running limits callbacks. A computed range is not written to lo and hi, so
// switching autoscale off brings back the values stored there, which are 0..1 if none were set.
void Axes::autoscale(bool enable, AxisSel axis) {
    if (axis != AxisSel::Y) xlim_->autoscale = enable;
    if (axis != AxisSel::X) ylim_->autoscale = enable;
}

bool Axes::autoscale_x() const { return xlim_->autoscale; }
bool Axes::autoscale_y() const { return ylim_->autoscale; }
void Axes::set_xmargin(double m) { xlim_->margin = m; }
void Axes::set_ymargin(double m) { ylim_->margin = m; }

// The direction is kept in two ways: as a flag while the range is computed, and as the order of lo
// and hi once it is fixed. Only the second goes through set_xlim and so reaches the callbacks and
// the sharers.
void Axes::invert_xaxis() {
    if (xlim_->autoscale) {
        xaxis_.inverted_ = !xaxis_.inverted_;
    } else {
        set_xlim(xlim_->hi, xlim_->lo);
    }
}

void Axes::invert_yaxis() {
    if (ylim_->autoscale) {
        yaxis_.inverted_ = !yaxis_.inverted_;
    } else {
        set_ylim(ylim_->hi, ylim_->lo);
    }
}

// The counter only rises, so an id is not handed out twice and a late removal cannot hit a newer
// callback. Callbacks survive clear().
int Axes::add_limits_callback(std::function<void(Axes&)> callback) {
    callbacks_.emplace(next_callback_, std::move(callback));
    return next_callback_++;
}

void Axes::remove_limits_callback(int id) { callbacks_.erase(id); }

void Axes::notify_limits() {
    // Copied: a callback may remove itself.
    const auto callbacks = callbacks_;
    // A callback that is removed by an earlier one in this round still runs once, because the copy
    // holds it.
    for (const auto& [id, cb] : callbacks) cb(*this);
}

// ---------------------------------------------------------------- labels and styling

void Axes::set_xlabel(const QString& text, const Font& font, Color color) {
    xaxis_.label_.text = text;
    xaxis_.label_.font = font;
    xaxis_.label_.color = std::move(color);
}

void Axes::set_ylabel(const QString& text, const Font& font, Color color) {
    yaxis_.label_.text = text;
    yaxis_.label_.font = font;
    yaxis_.label_.color = std::move(color);
}

void Axes::set_title(const QString& text, const TitleOptions& options) {
    title_ = text;
    title_options_ = options;
}

void Axes::set_xticks(std::vector<double> ticks, std::optional<QStringList> labels) {
    xaxis_.set_ticks(std::move(ticks), std::move(labels));
}

void Axes::set_yticks(std::vector<double> ticks, std::optional<QStringList> labels) {
    yaxis_.set_ticks(std::move(ticks), std::move(labels));
}

// Writes only the fields that are given; everything else keeps its earlier value, so calls add up.
// The axis selection limits the outer loop, the major or minor selection the inner one.
void Axes::tick_params(const TickParams& p) {
    for (Axis* axis : {&xaxis_, &yaxis_}) {
        if ((axis == &xaxis_ && p.axis == AxisSel::Y) || (axis == &yaxis_ && p.axis == AxisSel::X)) continue;
        for (TickStyle* t : {&axis->major_, &axis->minor_}) {
            if ((t == &axis->major_ && p.which == Which::Minor) || (t == &axis->minor_ && p.which == Which::Major)) continue;
            if (p.direction) t->direction = *p.direction;
            if (p.length) t->length = *p.length;
            if (p.width) t->width = *p.width;
            if (p.pad) t->pad = *p.pad;
            if (p.labelsize) t->labelsize = *p.labelsize;
            if (p.labelrotation) t->labelrotation = *p.labelrotation;
            if (p.color) t->color = *p.color;
            if (p.labelcolor) t->labelcolor = *p.labelcolor;
        }
        // The side switches belong to the axis and not to a tick style, so they apply to major and
        // minor ticks alike, whatever p.which says. The x axis reads bottom and top, the y axis
        // left and right.
        const bool x = axis == &xaxis_;
        const auto& s1 = x ? p.bottom : p.left;
        const auto& s2 = x ? p.top : p.right;
        const auto& l1 = x ? p.labelbottom : p.labelleft;
        const auto& l2 = x ? p.labeltop : p.labelright;
        if (s1) axis->tick1_ = *s1;
        if (s2) axis->tick2_ = *s2;
        if (l1) axis->label1_ = *l1;
        if (l2) axis->label2_ = *l2;
    }
}

// Sets visibility and stores the given style fields for the selected grids. The styles are stored
// even when the grid is switched off, and show when it comes back on.
void Axes::grid(bool on, const GridOptions& o) {
    for (Axis* axis : {&xaxis_, &yaxis_}) {
        if ((axis == &xaxis_ && o.axis == AxisSel::Y) || (axis == &yaxis_ && o.axis == AxisSel::X)) continue;
        for (Which w : {Which::Major, Which::Minor}) {
            if (o.which != Which::Both && o.which != w) continue;
            GridStyle& g = axis->grid(w);
            g.visible = on;
            if (o.color) g.color = *o.color;
            if (o.linewidth) g.linewidth = *o.linewidth;
            if (o.alpha) g.alpha = *o.alpha;
            if (o.zorder) g.zorder = *o.zorder;
            if (o.linestyle) g.linestyle = *o.linestyle;
        }
    }
}

void Axes::set_axis_off() { axis_on_ = false; }

// Moves the cycle on by one. An artist with a colour of its own does not come here and so leaves
// the sequence for the next ones unchanged.
Color Axes::next_cycle_color() { return cycle_color(cycle_++); }

// ---------------------------------------------------------------- artists

Artist* Axes::add_artist(std::unique_ptr<Artist> artist) {
    // Takes ownership and sets the back pointers before the artist is stored. The returned pointer
    // stays valid while the list grows, since the vector moves the owning pointers and not the
    // artists, and ends with the artist's removal.
    artist->axes_ = this;
    artist->figure_ = figure_;
    artists_.push_back(std::move(artist));
    return artists_.back().get();
}

// A snapshot in the order of adding. Its pointers are not owned, and removing an artist leaves its
// entry dangling.
std::vector<Artist*> Axes::artists() const {
    std::vector<Artist*> out;
    out.reserve(artists_.size());
    for (const auto& a : artists_) out.push_back(a.get());
    return out;
}

// Returns how many artists were destroyed. The predicate is asked about the legend a second time,
// so it must give the same answer for the same artist.
std::size_t Axes::remove_if(const std::function<bool(const Artist&)>& pred) {
    const std::size_t before = artists_.size();
    // legend_ points into artists_, so it has to be cleared while the legend still exists; after
    // the erase it would dangle.
    for (const auto& a : artists_) {
        if (a.get() == legend_ && pred(*a)) legend_ = nullptr;
    }
    artists_.erase(std::remove_if(artists_.begin(), artists_.end(), [&](const auto& a) { return pred(*a); }),
                   artists_.end());
    return before - artists_.size();
}

// Only compares addresses and does not read through the argument, so a pointer to an artist that
// is already gone just gives false.
bool Axes::remove(const Artist* artist) {
    return remove_if([artist](const Artist& a) { return &a == artist; }) > 0;
}

// legend_ is not an owner and must be nulled along with the list. Limits shared with other axes
// keep their values, as reset_axes passes over them.
void Axes::clear() {
    artists_.clear();
    legend_ = nullptr;
    reset_axes();
}

namespace {

// Copies the caller's data, so an artist does not depend on buffers that may change or be freed
// after the call.
std::vector<double> vec(std::span<const double> s) { return {s.begin(), s.end()}; }

// Callers run this before they ask for a cycle colour, so a rejected call does not use one up.
void need_same(std::size_t a, std::size_t b) {
    if (a != b) throw ValueError(QStringLiteral("数据长度不一致（%1 与 %2）").arg(a).arg(b));
}

}  // namespace

Line2D* Axes::plot(std::span<const double> x, std::span<const double> y, LineOptions o) {
    need_same(x.size(), y.size());
    // The colour is settled when the line is made and stored in its options, so adding or removing
    // other artists later does not recolour it.
    if (!o.color.is_set()) o.color = next_cycle_color();
    return adopt(std::make_unique<Line2D>(vec(x), vec(y), o));
}

Scatter* Axes::scatter(std::span<const double> x, std::span<const double> y, ScatterOptions o) {
    need_same(x.size(), y.size());
    // Points coloured one by one, or by values through the map, need no common colour and leave
    // the cycle alone.
    if (!o.color.is_set() && o.c.empty() && o.colors.empty()) o.color = next_cycle_color();
    return adopt(std::make_unique<Scatter>(vec(x), vec(y), std::move(o)));
}

// Pairs the coordinates into vertices as they come, without dropping values that are not finite;
// add_polygon then settles the colour.
Patch* Axes::fill(std::span<const double> x, std::span<const double> y, PatchOptions o) {
    need_same(x.size(), y.size());
    std::vector<QPointF> v;
    for (std::size_t i = 0; i < x.size(); ++i) v.emplace_back(x[i], y[i]);
    return add_polygon(std::move(v), o);
}

Patch* Axes::add_polygon(std::vector<QPointF> vertices, PatchOptions o) {
    if (!o.facecolor.is_set()) o.facecolor = next_cycle_color();
    std::vector<std::vector<QPointF>> polys;
    polys.push_back(std::move(vertices));
    return adopt(std::make_unique<Patch>(std::move(polys), o));
}

// Lists the corners in order around the rectangle: QRectF(1, 2, 3, 4) gives (1, 2), (4, 2), (4,
// 6), (1, 6). In data coordinates top() is therefore the smaller y. Unlike a bar it sets no sticky
// edge.
Patch* Axes::add_rectangle(QRectF r, PatchOptions o, Coords coords) {
    if (!o.facecolor.is_set()) o.facecolor = next_cycle_color();
    std::vector<std::vector<QPointF>> polys = {
        {{r.left(), r.top()}, {r.right(), r.top()}, {r.right(), r.bottom()}, {r.left(), r.bottom()}}};
    return adopt(std::make_unique<Patch>(std::move(polys), o, coords));
}

// Fills between two curves with one polygon for each unbroken run of usable points, all in a
// single patch that shares one colour and one label. With five points and a NaN at index 2, the
// runs are 0..1 and 3..4, which gives two polygons of four vertices. An empty `where` selects
// every point.
Patch* Axes::fill_between(std::span<const double> x, std::span<const double> y1, std::span<const double> y2,
                          PatchOptions o, const std::vector<bool>& where) {
    need_same(x.size(), y1.size());
    need_same(x.size(), y2.size());
    if (!where.empty()) need_same(x.size(), where.size());
    if (!o.facecolor.is_set()) o.facecolor = next_cycle_color();
    std::vector<std::vector<QPointF>> polys;
    std::size_t i = 0;
    const std::size_t n = x.size();
    auto ok = [&](std::size_t k) {
        return std::isfinite(x[k]) && std::isfinite(y1[k]) && std::isfinite(y2[k]) && (where.empty() || where[k]);
    };
    while (i < n) {
        while (i < n && !ok(i)) ++i;
        // The scan before has skipped unusable points and the one after passes the usable ones, so
        // the run is start up to but not including i. It is empty only when unusable points reach
        // to the end of the data.
        const std::size_t start = i;
        while (i < n && ok(i)) ++i;
        if (i > start) {
            std::vector<QPointF> poly;
            for (std::size_t k = start; k < i; ++k) poly.emplace_back(x[k], y1[k]);
            // Goes back along the second curve so that the outline closes without crossing itself.
            // The test comes before the decrement, so the unsigned index works for start 0 too. A
            // run of a single point gives two vertices and hence no area.
            for (std::size_t k = i; k-- > start;) poly.emplace_back(x[k], y2[k]);
            polys.push_back(std::move(poly));
        }
    }
    return adopt(std::make_unique<Patch>(std::move(polys), o));
}

Patch* Axes::fill_between(std::span<const double> x, std::span<const double> y1, double y2, PatchOptions o,
                          const std::vector<bool>& where) {
    // Expands the constant to one value per point so that the other overload does all the work. It
    // copies the values into polygons, so this array may end with the call.
    const std::vector<double> base(x.size(), y2);
    return fill_between(x, y1, base, std::move(o), where);
}

// The x values 0 and 1 are fractions of the axes' width and not data, so the band reaches from
// side to side at any x range and stays so when the view moves.
Patch* Axes::axhspan(double y0, double y1, PatchOptions o) {
    if (!o.facecolor.is_set()) o.facecolor = next_cycle_color();
    std::vector<std::vector<QPointF>> polys = {{{0, y0}, {1, y0}, {1, y1}, {0, y1}}};
    return adopt(std::make_unique<Patch>(std::move(polys), o, Coords::XAxesYData));
}

// The counterpart of axhspan: x in data, y from 0 to 1 as fractions of the axes' height.
Patch* Axes::axvspan(double x0, double x1, PatchOptions o) {
    if (!o.facecolor.is_set()) o.facecolor = next_cycle_color();
    std::vector<std::vector<QPointF>> polys = {{{x0, 0}, {x1, 0}, {x1, 1}, {x0, 1}}};
    return adopt(std::make_unique<Patch>(std::move(polys), o, Coords::XDataYAxes));
}

// Spans the axes through x fractions 0 and 1, as axhspan does, so no x range is needed when it is
// made. axvline does the same with y.
Line2D* Axes::axhline(double y, LineOptions o) {
    if (!o.color.is_set()) o.color = next_cycle_color();
    return adopt(std::make_unique<Line2D>(std::vector<double>{0.0, 1.0}, std::vector<double>{y, y}, o,
                                          Coords::XAxesYData));
}

Line2D* Axes::axvline(double x, LineOptions o) {
    if (!o.color.is_set()) o.color = next_cycle_color();
    return adopt(std::make_unique<Line2D>(std::vector<double>{x, x}, std::vector<double>{0.0, 1.0}, o,
                                          Coords::XDataYAxes));
}

BarContainer Axes::bar(std::span<const double> x, std::span<const double> heights, BarOptions o) {
    need_same(x.size(), heights.size());
    const std::size_t n = x.size();
    if (!o.widths.empty()) need_same(n, o.widths.size());
    if (!o.bottoms.empty()) need_same(n, o.bottoms.size());
    if (!o.colors.empty()) need_same(n, o.colors.size());
    // Asked for once before the loop, so the whole series takes a single step of the cycle, or
    // none if colours were given.
    const Color face = o.color.is_set() ? o.color : (o.colors.empty() ? next_cycle_color() : Color());
    BarContainer out;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = o.widths.empty() ? o.width : o.widths[i];
        const double b = o.bottoms.empty() ? o.bottom : o.bottoms[i];
        const double left = o.align_center ? x[i] - w / 2.0 : x[i];
        PatchOptions po;
        po.facecolor = o.colors.empty() ? face : o.colors[i];
        po.edgecolor = o.edgecolor;
        po.linewidth = o.linewidth;
        po.alpha = o.alpha;
        po.zorder = o.zorder;
        po.gid = o.gid;
        // Only the first bar carries the label. The leading underscore makes legend() pass over
        // the others, so the series gets one entry and not one per bar.
        po.label = i == 0 ? o.label : QStringLiteral("_nolegend_");
        std::vector<std::vector<QPointF>> polys = {
            {{left, b}, {left + w, b}, {left + w, b + heights[i]}, {left, b + heights[i]}}};
        auto patch = std::make_unique<Patch>(std::move(polys), po);
        // Makes the base a sticky y edge, so autoscale leaves no gap below bars that stand on the
        // lowest value.
        patch->set_sticky({}, {b});
        out.bars.push_back(adopt(std::move(patch)));
    }
    return out;
}

QuadMesh* Axes::pcolormesh(std::span<const double> xe, std::span<const double> ye, std::span<const double> v,
                           MeshOptions o) {
    return adopt(std::make_unique<QuadMesh>(vec(xe), vec(ye), vec(v), std::move(o)));
}

// Turns the y axis downward only while its range is automatic and the extent is the default one; a
// fixed range or a given extent keeps the direction the caller chose.
Image* Axes::imshow(std::span<const double> values, int rows, int cols, ImageOptions o) {
    // Both facts are read before o is moved into the image. The first entry alone decides whether
    // the extent counts as given.
    const bool default_extent = !std::isfinite(o.extent[0]);
    const bool upper = o.origin == Origin::Upper;
    Image* img = adopt(std::make_unique<Image>(vec(values), rows, cols, std::move(o)));
    // Row 0 at the top of a default extent means a y axis that runs downward.
    if (upper && default_extent && ylim_->autoscale && !yaxis_.inverted_) yaxis_.inverted_ = true;
    return img;
}

Text* Axes::text(double x, double y, const QString& text, TextOptions o, Coords coords) {
    return adopt(std::make_unique<Text>(QPointF(x, y), text, std::move(o), coords));
}

// The position is in data coordinates and the offset in points, so the distance between text and
// point stays the same when the view is zoomed. offset_pt replaces an offset already in the
// options.
Text* Axes::annotate(const QString& text, QPointF xy, QPointF offset_pt, TextOptions o) {
    o.offset = offset_pt;
    return adopt(std::make_unique<Text>(xy, text, std::move(o), Coords::Data));
}

// Gathers entries in the order the artists were added. Those with an empty label, a label that
// starts with an underscore or no handle are left out.
Legend* Axes::legend(const LegendOptions& options) {
    std::vector<LegendEntry> entries;
    for (const auto& a : artists_) {
        // The earlier legend is still among the artists here; the overload called below removes
        // it.
        if (a.get() == legend_) continue;
        const QString& l = a->label();
        if (l.isEmpty() || l.startsWith(QLatin1Char('_'))) continue;
        if (auto h = a->legend_handle()) entries.push_back({*h, l});
    }
    return legend(std::move(entries), options);
}

// Replaces the current legend, so repeated calls do not pile up. A title alone is enough for a
// legend; with neither title nor entries the old one is still removed and the result is null.
Legend* Axes::legend(std::vector<LegendEntry> entries, const LegendOptions& options) {
    if (legend_ != nullptr) remove(legend_);
    legend_ = nullptr;
    if (entries.empty() && options.title.isEmpty()) return nullptr;
    legend_ = adopt(std::make_unique<Legend>(std::move(entries), options, false));
    return legend_;
}

Table* Axes::table(TableOptions options) { return adopt(std::make_unique<Table>(std::move(options))); }

Axes* Axes::twinx() { return figure_->twin_of(this); }

// Joins the other axes' Limits record and gives up its own range, margin and autoscale state for
// the shared ones. The early return keeps an axes from being listed twice, which would also run
// its callbacks twice. Callbacks are not run here.
void Axes::share_x(Axes& other) {
    if (other.xlim_ == xlim_) return;
    auto& m = xlim_->members;
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
    // The assignment may free the old record and with it the list that m refers to, so m must not
    // be used from here on.
    xlim_ = other.xlim_;
    xlim_->members.push_back(this);
}

// ---------------------------------------------------------------- geometry

QRectF Axes::position() const { return figure_->axes_fraction_rect(*this); }
// The figure holds the placement, and the rectangles are asked for anew at each call, so there is
// no copy here to keep up to date.
void Axes::set_position(QRectF r) { figure_->set_axes_rect(*this, r); }
QRectF Axes::pixel_rect() const { return figure_->axes_rect_px(*this); }

// A snapshot of rectangle and ranges that does not follow later changes. Under autoscale it walks
// through the artists for each axis.
detail::AxesFrame Axes::frame() const {
    detail::AxesFrame f;
    f.rect = pixel_rect();
    std::tie(f.x0, f.x1) = xlim();
    std::tie(f.y0, f.y1) = ylim();
    return f;
}

// Builds a complete frame for a single point. To convert many points, take frame() once and use
// its own methods.
QPointF Axes::data_to_pixel(QPointF d) const { return frame().data_to_px(d.x(), d.y()); }
std::optional<QPointF> Axes::pixel_to_data(QPointF p) const { return frame().px_to_data(p); }
bool Axes::contains_pixel(QPointF p) const { return pixel_rect().contains(p); }

// ---------------------------------------------------------------- ticks

Axes::TickSet Axes::ticks(const Axis& axis, bool x_axis, const detail::AxesFrame& f) const {
    TickSet out;
    // A reversed axis has its larger value first, so the ends are sorted for the locators. A span
    // that is zero or NaN gives an empty set.
    const double a = x_axis ? f.x0 : f.y0, b = x_axis ? f.x1 : f.y1;
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (!(hi > lo)) return out;
    TickSpace space;
    // Locators work in points so that tick density does not depend on resolution: 500 px at 100
    // dpi are 360 pt. On polar axes the length of either axis is taken as the radius.
    const double len_px = f.polar ? f.radius : (x_axis ? f.rect.width() : f.rect.height());
    space.axis_length_pt = len_px * 72.0 / figure_->dpi();
    space.label_size_pt = std::isfinite(axis.major_.labelsize) ? axis.major_.labelsize : plot_defaults().font_size;
    space.vertical = !x_axis;
    // Rounding in a locator can push an end tick just outside the range. For 0..10 the allowance
    // is 1e-9, enough to keep such a tick at 10.
    const double tol = (hi - lo) * 1e-10;
    auto inside = [&](double t) { return t >= lo - tol && t <= hi + tol; };
    auto run = [&](const Locator& loc, const Formatter& fmt, std::vector<double>& ticks, QStringList& labels) {
        std::vector<double> all = loc.ticks(lo, hi, space);
        // Fixed labels belong to positions in the full list, so they are made before ticks outside
        // the range are dropped. Ticks 0, 5, 20 with labels a, b, c in a range of 3..30 must keep
        // b and c; labelling the remaining two afterwards would give a and b. Other formatters see
        // just the visible ticks and choose their texts for those.
        const bool fixed_labels = dynamic_cast<const FixedFormatter*>(&fmt) != nullptr;
        QStringList all_labels;
        if (fixed_labels) all_labels = fmt.labels(all);
        std::vector<double> kept;
        QStringList kept_labels;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!inside(all[i])) continue;
            kept.push_back(all[i]);
            if (fixed_labels) kept_labels << all_labels[qsizetype(i)];
        }
        if (!fixed_labels) kept_labels = fmt.labels(kept);
        ticks = std::move(kept);
        labels = std::move(kept_labels);
    };
    run(*axis.major_locator_, *axis.major_formatter_, out.major, out.major_labels);
    out.offset = axis.major_formatter_->offset_text(out.major);
    // Must come before the minor run: `run` holds space by reference, and this is how the minor
    // locator learns where the major ticks are.
    space.major_ticks = out.major;
    run(*axis.minor_locator_, *axis.minor_formatter_, out.minor, out.minor_labels);
    // Minor ticks never sit on major ones.
    std::vector<double> minor;
    QStringList minor_labels;
    for (std::size_t i = 0; i < out.minor.size(); ++i) {
        const bool on_major = std::any_of(out.major.begin(), out.major.end(),
                                          [&](double m) { return std::abs(m - out.minor[i]) <= (hi - lo) * 1e-9; });
        if (on_major) continue;
        minor.push_back(out.minor[i]);
        // value() gives an empty string when the formatter returned fewer labels than ticks, so
        // both lists keep the same length.
        minor_labels << out.minor_labels.value(qsizetype(i));
    }
    out.minor = std::move(minor);
    out.minor_labels = std::move(minor_labels);
    return out;
}

// ---------------------------------------------------------------- drawing

void Axes::draw_background(RenderContext& ctx) const {
    // Paints at once and not as a sorted item, so the background lies beneath artists of any
    // zorder. The fill follows the frame's clip path.
    if (!axis_on_ || !draw_background_ || !facecolor_.paints()) return;
    ctx.backend().draw_path(ctx.frame().clip_path(), facecolor_.qcolor(), nullptr, false);
}

namespace {

double label_size(const TickStyle& t) {
    return std::isfinite(t.labelsize) ? t.labelsize : plot_defaults().font_size;
}

// How far a mark reaches out of the axes, in points, which is the part that labels must clear. A
// length of 4 gives 4 for Out, 2 for InOut and 0 for In.
double out_length(const TickStyle& t, bool has_ticks) {
    if (!has_ticks) return 0.0;
    switch (t.direction) {
        case TickDirection::Out: return t.length;
        case TickDirection::InOut: return t.length / 2.0;
        case TickDirection::In: return 0.0;
    }
    return 0.0;
}

}  // namespace

// Lays out grid, ticks, labels and frame. With items null it only measures: texts go to decor in
// both cases, while strokes are queued only for drawing. The queued functions run after this
// method has returned, so they copy styles and tick values and refer only to ctx, which must
// outlive them.
void Axes::collect_decor(RenderContext& ctx, std::vector<DrawItem>* items, Decor& decor) const {
    const detail::AxesFrame& f = ctx.frame();
    const QRectF r = f.rect;
    if (!axis_on_) return;
    // Worked out once for both axes, so grid lines, marks and labels stand at the same values.
    const TickSet xt = ticks(xaxis_, true, f), yt = ticks(yaxis_, false, f);

    // Grid lines, clipped to the axes and to their own region.
    if (items != nullptr) {
        for (const Axis* axis : {&xaxis_, &yaxis_}) {
            const bool x = axis == &xaxis_;
            const TickSet& ts = x ? xt : yt;
            for (Which w : {Which::Minor, Which::Major}) {
                const GridStyle& g = axis->grid(w);
                if (!g.visible) continue;
                std::vector<double> vals = w == Which::Major ? ts.major : ts.minor;
                items->push_back({g.zorder, [&ctx, g, vals, x] {
                    const detail::AxesFrame& fr = ctx.frame();
                    detail::Stroke s = ctx.stroke(g.color, g.alpha, g.linewidth, g.linestyle);
                    // The width is snapped first because the snapping of the position below
                    // depends on it.
                    s.width = ctx.snap_width(s.width);
                    QPainterPath path;
                    for (double v : vals) {
                        // The tick value gives one coordinate; the other comes from the start of
                        // the other axis merely to complete the point, and is not used.
                        const QPointF p = fr.data_to_px(x ? v : fr.x0, x ? fr.y0 : v);
                        if (x) {
                            const double px = ctx.snap(p.x(), s.width);
                            path.moveTo(px, fr.rect.top());
                            path.lineTo(px, fr.rect.bottom());
                        } else {
                            const double py = ctx.snap(p.y(), s.width);
                            path.moveTo(fr.rect.left(), py);
                            path.lineTo(fr.rect.right(), py);
                        }
                    }
                    ctx.begin_clip(true, g.clip_polygon);
                    ctx.backend().draw_path(path, QColor(0, 0, 0, 0), &s, true);
                    ctx.end_clip(true, g.clip_polygon);
                }});
            }
        }
    }

    // Ticks and their labels.
    QRectF label_box[2][2];  // [x/y][side1/side2]: bounds of tick labels
    // The order within an axis matters: tick labels fill label_box, and the offset text and the
    // axis label are then placed by it.
    for (const Axis* axis : {&xaxis_, &yaxis_}) {
        const bool x = axis == &xaxis_;
        // Hides marks, tick labels, offset text and axis label. The grid was queued above without
        // a look at this flag.
        if (!axis->visible_) continue;
        const TickSet& ts = x ? xt : yt;
        for (Which w : {Which::Major, Which::Minor}) {
            const TickStyle& st = w == Which::Major ? axis->major_ : axis->minor_;
            const std::vector<double>& vals = w == Which::Major ? ts.major : ts.minor;
            const QStringList& labels = w == Which::Major ? ts.major_labels : ts.minor_labels;
            for (int side = 0; side < 2; ++side) {
                const bool has_ticks = side == 0 ? axis->tick1_ : axis->tick2_;
                const bool has_labels = side == 0 ? axis->label1_ : axis->label2_;
                // Side 0 is bottom (x) or left (y).
                const double edge = x ? (side == 0 ? r.bottom() : r.top()) : (side == 0 ? r.left() : r.right());
                // The sign that leads away from the axes. Pixel y grows downward, so outward is +1
                // at the bottom and -1 at the top.
                const double outward = (x ? (side == 0 ? 1.0 : -1.0) : (side == 0 ? -1.0 : 1.0));
                if (has_ticks && st.length > 0 && st.width > 0 && items != nullptr) {
                    // At 2.5 the marks lie above lines, whose default zorder is 2, and below
                    // texts, whose default is 3.
                    items->push_back({2.5, [&ctx, st, vals, x, edge, outward] {
                        const detail::AxesFrame& fr = ctx.frame();
                        detail::Stroke s = ctx.stroke(st.color, kNaN, st.width, LineStyle::Solid);
                        s.width = ctx.snap_width(s.width);
                        const double len = ctx.pt(st.length);
                        // Start of the mark relative to the edge, counted outward. A length of 4
                        // px runs from 0 to 4 for Out, from -4 to 0 for In and from -2 to 2 for
                        // InOut.
                        const double o0 = st.direction == TickDirection::Out ? 0.0 : st.direction == TickDirection::In ? -len : -len / 2.0;
                        const double o1 = o0 + len;
                        QPainterPath path;
                        for (double v : vals) {
                            const QPointF p = fr.data_to_px(x ? v : fr.x0, x ? fr.y0 : v);
                            if (x) {
                                const double px = ctx.snap(p.x(), s.width);
                                path.moveTo(px, edge + outward * o0);
                                path.lineTo(px, edge + outward * o1);
                            } else {
                                const double py = ctx.snap(p.y(), s.width);
                                path.moveTo(edge + outward * o0, py);
                                path.lineTo(edge + outward * o1, py);
                            }
                        }
                        ctx.backend().draw_path(path, QColor(0, 0, 0, 0), &s, true);
                    }});
                }
                if (!has_labels) continue;
                // Labels begin after the outer part of the marks plus the pad: length 4 and pad 3
                // give 7 pt for Out and 5 pt for InOut. Without marks only the pad remains.
                const double gap = ctx.pt(out_length(st, has_ticks) + st.pad);
                for (std::size_t i = 0; i < vals.size(); ++i) {
                    const QString& text = labels.value(qsizetype(i));
                    if (text.isEmpty()) continue;
                    const QPointF p = f.data_to_px(x ? vals[i] : f.x0, x ? f.y0 : vals[i]);
                    QPointF anchor;
                    HAlign ha;
                    VAlign va;
                    if (x) {
                        anchor = {p.x(), edge + outward * gap};
                        ha = HAlign::Center;
                        va = side == 0 ? VAlign::Top : VAlign::Bottom;
                    } else {
                        anchor = {edge + outward * gap, p.y()};
                        ha = side == 0 ? HAlign::Right : HAlign::Left;
                        va = VAlign::Center;
                    }
                    // Laid out now and not when drawn, because its bounds are needed for the axis
                    // label and for measuring without drawing.
                    TextLayout l = ctx.layout_text(text, Font{}, label_size(st), anchor, ha, va, st.labelrotation);
                    label_box[x ? 0 : 1][side] = label_box[x ? 0 : 1][side].united(l.bounds);
                    decor.add(std::move(l), st.labelcolor.qcolor());
                }
            }
        }
        // Offset text (a shared power of ten).
        if (!ts.offset.isEmpty()) {
            const TickStyle& st = axis->major_;
            // The second side is used only if it is the only one with labels; with labels on both
            // sides, or on neither, the text stays on the first.
            const bool side2 = x ? (!axis->label1_ && axis->label2_) : (!axis->label1_ && axis->label2_);
            QPointF anchor;
            HAlign ha = HAlign::Left;
            VAlign va = VAlign::Bottom;
            if (x) {
                // On x the text sits at the right end, under the tick labels if there are any,
                // else directly under the edge. On y it sits above the upper corner.
                const double below = label_box[0][0].isNull() ? r.bottom() : label_box[0][0].bottom();
                anchor = {r.right(), below + ctx.pt(2.0)};
                ha = HAlign::Right;
                va = VAlign::Top;
            } else {
                anchor = {side2 ? r.right() : r.left(), r.top() - ctx.pt(2.0)};
                ha = side2 ? HAlign::Right : HAlign::Left;
            }
            decor.add(ctx.layout_text(ts.offset, Font{}, label_size(st), anchor, ha, va), st.labelcolor.qcolor());
        }
        // Axis label, beyond the tick labels of its side.
        const AxisLabel& al = axis->label_;
        if (!al.text.isEmpty()) {
            const bool side2 = axis->label_side2_;
            const int si = side2 ? 1 : 0;
            const QRectF& lb = label_box[x ? 0 : 1][si];
            const TickStyle& st = axis->major_;
            const bool has_ticks = side2 ? axis->tick2_ : axis->tick1_;
            const double pad = ctx.pt(al.labelpad);
            if (x) {
                const double edge = side2 ? r.top() : r.bottom();
                // The label starts at the tip of the marks and moves further out if tick labels
                // reach beyond them. With the bottom edge at 300, marks of 4 px, labels down to
                // 320 and a pad of 4, base is 320 and the text begins at 324.
                double base = side2 ? edge - ctx.pt(out_length(st, has_ticks)) : edge + ctx.pt(out_length(st, has_ticks));
                if (!lb.isNull()) base = side2 ? std::min(base, lb.top()) : std::max(base, lb.bottom());
                const QPointF anchor(r.center().x(), side2 ? base - pad : base + pad);
                decor.add(ctx.layout_text(al.text, al.font, plot_defaults().font_size, anchor, HAlign::Center,
                                          side2 ? VAlign::Bottom : VAlign::Top),
                          al.color.qcolor());
            } else {
                const double edge = side2 ? r.right() : r.left();
                double base = side2 ? edge + ctx.pt(out_length(st, has_ticks)) : edge - ctx.pt(out_length(st, has_ticks));
                // The null test matters: an empty box lies at 0, and min would drag the label to x
                // = 0 when there are no tick labels.
                if (!lb.isNull()) base = side2 ? std::max(base, lb.right()) : std::min(base, lb.left());
                const QPointF anchor(side2 ? base + pad : base - pad, r.center().y());
                // The text reads upward, so its lower side faces right. That is why it is aligned
                // by Bottom on the left of the axes and by Top on the right, and grows away from
                // them in both cases.
                decor.add(ctx.layout_text(al.text, al.font, plot_defaults().font_size, anchor, HAlign::Center,
                                          side2 ? VAlign::Top : VAlign::Bottom, 90.0, RotationMode::Anchor),
                          al.color.qcolor());
            }
        }
    }

    // Frame lines.
    if (items != nullptr) {
        // Queued after the marks with the same zorder, so the stable sort in draw() keeps the
        // frame on top of them. It reads the spines through this when it runs.
        items->push_back({2.5, [this, &ctx] {
            const QRectF fr = ctx.frame().rect;
            for (int i = 0; i < 4; ++i) {
                const Spine& sp = spines_[i];
                if (!sp.visible || sp.linewidth <= 0) continue;
                // Projecting caps lengthen each line by half its width, which fills the corners
                // where two separately drawn sides meet.
                detail::Stroke s = ctx.stroke(sp.color, kNaN, sp.linewidth, LineStyle::Solid, {}, CapStyle::Projecting,
                                              JoinStyle::Miter);
                s.width = ctx.snap_width(s.width);
                QPainterPath path;
                const Side side = static_cast<Side>(i);
                if (side == Side::Left || side == Side::Right) {
                    const double x = ctx.snap(side == Side::Left ? fr.left() : fr.right(), s.width);
                    path.moveTo(x, fr.top());
                    path.lineTo(x, fr.bottom());
                } else {
                    const double y = ctx.snap(side == Side::Bottom ? fr.bottom() : fr.top(), s.width);
                    path.moveTo(fr.left(), y);
                    path.lineTo(fr.right(), y);
                }
                ctx.backend().draw_path(path, QColor(0, 0, 0, 0), &s, true);
            }
        }});
    }
}

void Axes::layout_decor(RenderContext& ctx, std::vector<DrawItem>* items, Decor& decor) const {
    // The bounds start with the area of the axes, or the square around the circle on polar axes,
    // so they are valid even without any text.
    decor.bounds = ctx.frame().polar ? QRectF(ctx.frame().centre - QPointF(ctx.frame().radius, ctx.frame().radius),
                                              QSizeF(2 * ctx.frame().radius, 2 * ctx.frame().radius))
                                     : ctx.frame().rect;
    collect_decor(ctx, items, decor);
    if (!title_.isEmpty()) {
        const TitleOptions& t = title_options_;
        const QRectF r = ctx.frame().rect;
        // The title is placed last because it has to clear whatever collect_decor put above the
        // axes. Pixel y grows downward, so min picks the higher edge: labels up to 80 over a
        // rectangle that starts at 100 put the title above 80.
        const double top = std::min(decor.bounds.top(), r.top());
        const double x = t.loc == HAlign::Left ? r.left() : t.loc == HAlign::Right ? r.right() : r.center().x();
        Font font = t.font;
        decor.add(ctx.layout_text(title_, font, 12.0, QPointF(x, top - ctx.pt(t.pad)), t.loc, VAlign::Bottom),
                  t.color.qcolor());
    }
}

// Measures without drawing by passing no item list. set_axes must come first, as the layout reads
// the frame from ctx; ctx stays set to this axes afterwards.
QRectF Axes::decorations_px(RenderContext& ctx) const {
    ctx.set_axes(this);
    Decor decor;
    layout_decor(ctx, nullptr, decor);
    return decor.bounds;
}

// Draws either the animated artists alone or everything else, limited to a band of zorders, so a
// caller can paint the plot in several passes. Background and decorations belong to the pass
// without animated artists.
void Axes::draw(RenderContext& ctx, bool animated_only, const ZBand& band) const {
    if (!visible_) return;
    ctx.set_axes(this);
    std::vector<DrawItem> items;
    // Shared because the queued text item keeps a reference of its own; std::function needs a
    // target that can be copied.
    auto decor = std::make_shared<Decor>();
    if (!animated_only) {
        // Only the band that is open at the bottom paints the background. A later band would
        // otherwise cover what the earlier ones have drawn.
        if (band.low == -HUGE_VAL) draw_background(ctx);
        // Grid, ticks, frame and their texts lie at 2.5 or at a grid's zorder: a band above
        // them need not lay them out.
        double decor_top = 2.5;
        for (const Axis* axis : {&xaxis_, &yaxis_}) {
            for (Which w : {Which::Major, Which::Minor}) decor_top = std::max(decor_top, axis->grid(w).zorder);
        }
        if (band.low <= decor_top) {
            layout_decor(ctx, &items, *decor);
            // Added last among the decorations, so at equal zorder the texts come out above grid,
            // marks and frame.
            items.push_back({2.5, [&ctx, decor] {
                for (const auto& [layout, color] : decor->texts) ctx.draw_text(layout, color);
            }});
            // The layout queues all decorations at once, so those outside the band are dropped
            // here. Artists are tested one by one below.
            std::erase_if(items, [&band](const DrawItem& it) { return !band.contains(it.z); });
        }
    }
    for (const auto& a : artists_) {
        if (!a->visible() || a->animated() != animated_only || !band.contains(a->zorder())) continue;
        Artist* art = a.get();
        items.push_back({a->zorder(), [art, &ctx] { art->draw(ctx); }});
    }
    // The sort must be stable: at equal zorder, decorations stay below artists, and artists keep
    // the order in which they were added.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& l, const DrawItem& r) { return l.z < r.z; });
    for (const auto& it : items) it.draw();
}

}  // namespace tavoline::plot
