/*
 * Keeps a figure's axes in axes_ and, at the same index in placements_, the rule by which each one
 * gets its box. Boxes are not stored for grid cells, twins or colour bars: box_of works them out
 * from the subplot parameters and the shares taken by colour bars each time it is asked, so a new
 * size, dpi or margin takes effect at the next call. tight_layout measures the decorations around
 * the grid and writes the result back into those parameters. Painting and the whole-figure
 * measurements share draw_all and differ in the backend behind the RenderContext. Boxes in figure
 * fractions have y counting up from the bottom edge, while pixel boxes count down from the top.
 */
#include "charts/plot/figure.h"

#include "core/errors.h"
#include "charts/plot/render_context.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavoline::plot {

using detail::RenderContext;

// Where one axes stands. The kind decides which fields count: Grid reads slot, Rect reads rect,
// Twin reads parent, and Colorbar reads parent and colorbar.
struct Figure::Placement {
    enum class Kind { Grid, Rect, Twin, Colorbar } kind = Kind::Rect;
    GridSlot slot{};
    QRectF rect{};  // left, bottom, width, height in figure fractions
    // Not owned. Twins and colour bars point at the end of the twin chain here, not at the twin
    // they may have been asked for on, so box_of and delaxes can compare it directly.
    const Axes* parent = nullptr;
    ColorbarOptions colorbar{};
};

Figure::Figure(double width_in, double height_in, double dpi) : size_in_(width_in, height_in), dpi_(dpi) {
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused as well, since every
    // comparison with NaN is false.
    if (!(width_in > 0) || !(height_in > 0) || !(dpi > 0)) {
        throw ValueError(QStringLiteral("图形尺寸和分辨率必须大于 0"));
    }
}

Figure::~Figure() = default;

void Figure::set_dpi(double dpi) {
    if (!(dpi > 0)) throw ValueError(QStringLiteral("图形尺寸和分辨率必须大于 0"));
    dpi_ = dpi;
}

void Figure::set_size_inches(double w, double h) {
    if (!(w > 0) || !(h > 0)) throw ValueError(QStringLiteral("图形尺寸和分辨率必须大于 0"));
    size_in_ = QSizeF(w, h);
}

// Not rounded, so layout works with fractional pixels.
QSizeF Figure::pixel_size() const { return {size_in_.width() * dpi_, size_in_.height() * dpi_}; }

// The one place that adds axes: both vectors grow together, which keeps their indices in step. The
// returned pointer stays valid while the vectors grow, because the axes lives behind a unique_ptr;
// it dies with delaxes, clear or the figure.
template <class A>
A* Figure::make_axes(Placement placement) {
    std::unique_ptr<A> a(new A(this));
    A* raw = a.get();
    axes_.push_back(std::move(a));
    placements_.push_back(std::move(placement));
    return raw;
}

// Finds an axes by address and throws for one that is not in this figure. colorbar and colorbar_in
// call it just for that check and drop the index.
std::size_t Figure::index_of(const Axes& axes) const {
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        if (axes_[i].get() == &axes) return i;
    }
    throw ValueError(QStringLiteral("坐标区不属于此图形"));
}

namespace {

// Turns a subplot number into a cell. Numbers start at 1 and run along the rows: in a 2×3 grid,
// number 5 gives row (5 - 1) / 3 = 1 and column (5 - 1) % 3 = 1, both counted from 0.
GridSlot slot_of(int nrows, int ncols, int index) {
    if (nrows < 1 || ncols < 1 || index < 1 || index > nrows * ncols) {
        throw ValueError(QStringLiteral("子图编号 %1 超出 %2×%3 网格").arg(index).arg(nrows).arg(ncols));
    }
    GridSlot s;
    s.nrows = nrows;
    s.ncols = ncols;
    s.row = (index - 1) / ncols;
    s.col = (index - 1) % ncols;
    return s;
}

// Guards the geometry below: the span must end inside the grid, and a ratio list is either empty,
// meaning equal cells, or has one entry per column or row, since cells() indexes it up to n.
void check_slot(const GridSlot& s) {
    if (s.nrows < 1 || s.ncols < 1 || s.row < 0 || s.col < 0 || s.rowspan < 1 || s.colspan < 1 ||
        s.row + s.rowspan > s.nrows || s.col + s.colspan > s.ncols ||
        (!s.width_ratios.empty() && int(s.width_ratios.size()) != s.ncols) ||
        (!s.height_ratios.empty() && int(s.height_ratios.size()) != s.nrows)) {
        throw ValueError(QStringLiteral("无效的子图网格位置"));
    }
}

// Start and length of cells [first, first + span) along one dimension of the grid.
std::pair<double, double> cells(double start, double length, int n, double space, const std::vector<double>& ratios,
                                int first, int span) {
    // The gap is a share of the mean cell, so n cells and n - 1 gaps must fill the length exactly.
    // With length 0.8, two cells and space 0.5 the mean is 0.8 / 2.5 = 0.32 and the gap 0.16.
    const double mean = length / (n + space * (n - 1));
    const double gap = space * mean;
    double total = 0.0;
    for (int i = 0; i < n; ++i) total += ratios.empty() ? 1.0 : ratios[std::size_t(i)];
    std::vector<double> size(static_cast<std::size_t>(n));
    // Ratios share out n * mean, the length left after the gaps, so their scale does not matter.
    // With a mean of 0.32, ratios 1 and 3 give cells of 0.16 and 0.48.
    for (int i = 0; i < n; ++i) size[std::size_t(i)] = (ratios.empty() ? 1.0 : ratios[std::size_t(i)]) / total * n * mean;
    double pos = start;
    for (int i = 0; i < first; ++i) pos += size[std::size_t(i)] + gap;
    double len = 0.0;
    // A span swallows the gaps between its own cells, but not the one before or after it.
    for (int i = first; i < first + span; ++i) len += size[std::size_t(i)] + (i > first ? gap : 0.0);
    return {pos, len};
}

}  // namespace

Axes* Figure::add_subplot(int nrows, int ncols, int index) { return add_subplot(slot_of(nrows, ncols, index)); }

Axes* Figure::add_subplot(const GridSlot& slot) {
    check_slot(slot);
    return make_axes<Axes>({.kind = Placement::Kind::Grid, .slot = slot});
}

PolarAxes* Figure::add_polar_subplot(int nrows, int ncols, int index) {
    return make_axes<PolarAxes>({.kind = Placement::Kind::Grid, .slot = slot_of(nrows, ncols, index)});
}

// Creates the grid row by row and returns the axes in that order. With sharex they all share the x
// axis of the first one. A row or column count below 1 gives an empty list, as the loops never
// run.
std::vector<Axes*> Figure::subplots(int nrows, int ncols, const SubplotsOptions& o) {
    std::vector<Axes*> out;
    for (int r = 0; r < nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            GridSlot s{.nrows = nrows, .ncols = ncols, .row = r, .col = c,
                       .width_ratios = o.width_ratios, .height_ratios = o.height_ratios};
            // The ratio lists are the same for each cell, so a list of the wrong length throws at
            // the first cell, before any axes has been added.
            check_slot(s);
            Axes* a = o.polar ? static_cast<Axes*>(make_axes<PolarAxes>({.kind = Placement::Kind::Grid, .slot = s}))
                              : make_axes<Axes>({.kind = Placement::Kind::Grid, .slot = s});
            if (o.sharex && !out.empty()) a->share_x(*out.front());
            out.push_back(a);
        }
    }
    return out;
}

Axes* Figure::add_axes(QRectF rect) { return make_axes<Axes>({.kind = Placement::Kind::Rect, .rect = rect}); }

PolarAxes* Figure::add_polar_axes(QRectF rect) {
    return make_axes<PolarAxes>({.kind = Placement::Kind::Rect, .rect = rect});
}

Axes* Figure::twin_of(Axes* parent) {
    // The placement gets the end of the twin chain, whose box the twin takes over, while twin_of_
    // below keeps the direct parent so that the chain can still be walked.
    const Axes* root = parent;
    while (root->twin_of_ != nullptr) root = root->twin_of_;
    Axes* twin = make_axes<Axes>({.kind = Placement::Kind::Twin, .parent = root});
    twin->twin_of_ = parent;
    twin->share_x(*parent);
    // The twin lies exactly over its parent and is drawn after it, so a background of its own
    // would hide the parent's content.
    twin->draw_background_ = false;
    twin->reset_axes();
    return twin;
}

std::vector<Axes*> Figure::axes() const {
    std::vector<Axes*> out;
    for (const auto& a : axes_) out.push_back(a.get());
    return out;
}

void Figure::delaxes(Axes* axes) {
    // An axes takes its twins and colour bars with it.
    std::vector<const Axes*> doomed = {axes};
    // Repeats until a pass finds nothing new, because a dependant can have dependants: deleting an
    // axes dooms its colour bar, and then a twin made on that colour bar's axes.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < axes_.size(); ++i) {
            const Axes* a = axes_[i].get();
            const Axes* parent = placements_[i].parent;
            if (parent != nullptr && std::count(doomed.begin(), doomed.end(), parent) &&
                !std::count(doomed.begin(), doomed.end(), a)) {
                doomed.push_back(a);
                grew = true;
            }
        }
    }
    // Colour bar records go first, while the axes they point to still exist, so none is left with
    // a dangling cax_. This also covers bars that colorbar_in placed in an ordinary axes.
    colorbars_.erase(std::remove_if(colorbars_.begin(), colorbars_.end(),
                                    [&](const auto& c) { return std::count(doomed.begin(), doomed.end(), c->cax_) > 0; }),
                     colorbars_.end());
    // Runs backwards so that an erase does not shift the entries still to be visited, and erases
    // the same index from both vectors.
    for (std::size_t i = axes_.size(); i-- > 0;) {
        if (std::count(doomed.begin(), doomed.end(), axes_[i].get())) {
            axes_.erase(axes_.begin() + std::ptrdiff_t(i));
            placements_.erase(placements_.begin() + std::ptrdiff_t(i));
        }
    }
}

// Removes the content but keeps the size, dpi and subplot parameters. suptitle_ points into
// artists_ and so has to be reset with it.
void Figure::clear() {
    colorbars_.clear();
    axes_.clear();
    placements_.clear();
    artists_.clear();
    suptitle_ = nullptr;
}

// An argument left out keeps its present value, so one margin can be changed alone.
void Figure::subplots_adjust(std::optional<double> left, std::optional<double> bottom, std::optional<double> right,
                             std::optional<double> top, std::optional<double> wspace, std::optional<double> hspace) {
    if (left) params_.left = *left;
    if (bottom) params_.bottom = *bottom;
    if (right) params_.right = *right;
    if (top) params_.top = *top;
    if (wspace) params_.wspace = *wspace;
    if (hspace) params_.hspace = *hspace;
}

// ---------------------------------------------------------------- geometry

QRectF Figure::base_box(const Placement& p) const {
    // The box before colour bars take their share. Rect placements are returned as given; grid
    // slots are computed from the current subplot parameters.
    if (p.kind == Placement::Kind::Rect) return p.rect;
    const GridSlot& s = p.slot;
    const auto [x, w] = cells(params_.left, params_.right - params_.left, s.ncols, params_.wspace, s.width_ratios,
                              s.col, s.colspan);
    // Rows count from the top.
    const auto [yt, h] = cells(0.0, params_.top - params_.bottom, s.nrows, params_.hspace, s.height_ratios, s.row,
                               s.rowspan);
    // yt is the distance down from the top margin, so it is turned into a bottom edge here. With
    // top 0.9, bottom 0.1 and two rows without a gap, row 0 has yt 0 and h 0.4, and its bottom
    // edge lies at 0.5.
    return {x, params_.top - yt - h, w, h};
}

namespace {

// Splits a parent box (left, bottom, width, height in fractions) into what remains of it and
// the colour bar's box.
std::pair<QRectF, QRectF> steal(const QRectF& box, const ColorbarOptions& o, QSizeF fig_px, double px_per_point) {
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    // An inset bar lies over the parent, at a rectangle given in fractions of the parent's box,
    // and takes no room from it.
    if (o.inset) {
        const QRectF& r = *o.inset;
        return {box, QRectF(x + w * r.x(), y + h * r.y(), w * r.width(), h * r.height())};
    }
    if (o.orientation == Orientation::Horizontal) {
        // The pad is a share of the parent box. A finite pad_points wins over pad, and 0.15 is
        // used when neither is finite. At 2 pixels per point, 6 points in a box 300 pixels high
        // become 12 / 300 = 0.04.
        const double pad = std::isfinite(o.pad_points) ? o.pad_points * px_per_point / (h * fig_px.height())
                           : std::isfinite(o.pad)      ? o.pad
                                                       : 0.15;
        // y counts upwards, so the parent is raised and the bar goes into the strip freed below
        // it.
        const QRectF parent(x, y + h * (o.fraction + pad), w, h * (1.0 - o.fraction - pad));
        const double bw = w * o.shrink;
        double bh = h * o.fraction;
        // The aspect is length over thickness in pixels, hence the detour through the figure size.
        // A bar 800 pixels long with aspect 20 wants 40 pixels, which is 0.08 of a figure 500
        // pixels high. It can only make the bar thinner than its fraction, and an aspect of 0 or
        // less is ignored.
        const double want = bw * fig_px.width() / o.aspect / fig_px.height();
        if (o.aspect > 0 && want < bh) bh = want;  // kept next to the parent
        return {parent, QRectF(x + (w - bw) / 2.0, y + h * o.fraction - bh, bw, bh)};
    }
    // The vertical case follows the same steps with the axes swapped and a smaller default pad of
    // 0.05.
    const double pad = std::isfinite(o.pad_points) ? o.pad_points * px_per_point / (w * fig_px.width())
                       : std::isfinite(o.pad)      ? o.pad
                                                   : 0.05;
    const QRectF parent(x, y, w * (1.0 - o.fraction - pad), h);
    double bw = w * o.fraction;
    const double bh = h * o.shrink;
    const double want = bh * fig_px.height() / o.aspect / fig_px.width();
    if (o.aspect > 0 && want < bw) bw = want;
    // A bar made thinner by its aspect keeps its left edge, so the pad to the parent holds and the
    // spare room falls on the outer side. A shrink below 1 centres it vertically.
    return {parent, QRectF(x + w * (1.0 - o.fraction), y + (h - bh) / 2.0, bw, bh)};
}

}  // namespace

QRectF Figure::box_of(const Axes& axes) const {
    const std::size_t idx = index_of(axes);
    const Placement& p = placements_[idx];
    // A twin has no box of its own; it shrinks along with its root when colour bars are added.
    if (p.kind == Placement::Kind::Twin) return box_of(*p.parent);
    const Axes* root = p.kind == Placement::Kind::Colorbar ? p.parent : &axes;
    const std::size_t ridx = index_of(*root);
    QRectF box = base_box(placements_[ridx]);
    // The root's colour bars take their shares in the order they were added.
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        const Placement& c = placements_[i];
        if (c.kind != Placement::Kind::Colorbar || c.parent != root) continue;
        const auto [rest, bar] = steal(box, c.colorbar, pixel_size(), px(1.0));
        // A bar's box depends on the bars added before it and not on later ones, so the replay can
        // stop here.
        if (i == idx) return bar;
        box = rest;
    }
    return box;
}

QRectF Figure::axes_fraction_rect(const Axes& axes) const { return box_of(axes); }

// Pins an axes to a fixed rectangle. For a twin or colour bar this cuts the placement's tie to its
// parent: it no longer follows the parent's box, delaxes no longer removes it with the parent, and
// the parent gets back the room a bar had taken.
void Figure::set_axes_rect(const Axes& axes, QRectF r) {
    Placement& p = placements_[index_of(axes)];
    p.kind = Placement::Kind::Rect;
    p.rect = r;
    p.parent = nullptr;
}

QRectF Figure::axes_rect_px(const Axes& axes) const {
    const QRectF b = box_of(axes);
    const QSizeF px = pixel_size();
    // b.top() holds the bottom edge in fractions, because QRectF names its smaller y the top. For
    // a bottom of 0.1 and a height of 0.8 in a figure 400 pixels high, the pixel box starts at 0.1
    // * 400 = 40.
    return {b.left() * px.width(), (1.0 - b.top() - b.height()) * px.height(), b.width() * px.width(),
            b.height() * px.height()};
}

// Searches from the last axes added to the first, the reverse of the drawing order, so the
// uppermost one wins and a twin is found before its parent. Returns null when no visible axes
// contains the point.
Axes* Figure::axes_at(QPointF pixel) const {
    for (auto it = axes_.rbegin(); it != axes_.rend(); ++it) {
        if ((*it)->visible() && (*it)->contains_pixel(pixel)) return it->get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- figure artists

Text* Figure::text(double x, double y, const QString& text, TextOptions options) {
    auto t = std::make_unique<Text>(QPointF(x, y), text, std::move(options), Coords::Figure);
    t->figure_ = this;
    Text* raw = t.get();
    artists_.push_back(std::move(t));
    return raw;
}

Text* Figure::suptitle(const QString& text, TextOptions options, double y) {
    // A size that is not finite counts as unset and becomes 12 points.
    if (!std::isfinite(options.font.size)) options.font.size = 12.0;
    options.ha = HAlign::Center;
    // Baseline is treated as unset, so the title hangs down from y unless another alignment is
    // asked for. Horizontal alignment is always centred, whatever the options say.
    if (options.va == VAlign::Baseline) options.va = VAlign::Top;
    if (suptitle_ != nullptr) remove_if([this](const Artist& a) { return &a == suptitle_; });
    suptitle_ = this->text(0.5, y, text, std::move(options));
    return suptitle_;
}

Legend* Figure::legend(std::vector<LegendEntry> entries, LegendOptions options) {
    auto l = std::make_unique<Legend>(std::move(entries), std::move(options), true);
    l->figure_ = this;
    Legend* raw = l.get();
    artists_.push_back(std::move(l));
    return raw;
}

std::vector<Artist*> Figure::artists() const {
    std::vector<Artist*> out;
    for (const auto& a : artists_) out.push_back(a.get());
    return out;
}

std::size_t Figure::remove_if(const std::function<bool(const Artist&)>& pred) {
    const std::size_t before = artists_.size();
    // The predicate needs a living object, so the title is tested before the erase below can
    // destroy it.
    if (suptitle_ != nullptr && pred(*suptitle_)) suptitle_ = nullptr;
    artists_.erase(std::remove_if(artists_.begin(), artists_.end(), [&](const auto& a) { return pred(*a); }),
                   artists_.end());
    return before - artists_.size();
}

std::vector<Colorbar*> Figure::colorbars() const {
    std::vector<Colorbar*> out;
    for (const auto& c : colorbars_) out.push_back(c.get());
    return out;
}

// Removes the bars that took room from this axes; a twin is first traced to its root, where bars
// are registered. Bars drawn by colorbar_in into an axes that has another kind of placement are
// left alone.
std::size_t Figure::remove_colorbars(const Axes& parent) {
    const Axes* root = &parent;
    while (root->twin_of_ != nullptr) root = root->twin_of_;
    // Collected before anything is deleted, because delaxes shrinks the vectors this loop walks
    // over.
    std::vector<Axes*> bars;
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        if (placements_[i].kind == Placement::Kind::Colorbar && placements_[i].parent == root) bars.push_back(axes_[i].get());
    }
    for (Axes* bar : bars) delaxes(bar);
    return bars.size();
}

void Figure::configure_colorbar(Axes& cax, const ColorMapping& m, const ColorbarOptions& o) {
    const bool h = o.orientation == Orientation::Horizontal;
    double lo = m.norm.vmin(), hi = m.norm.vmax();
    // The axis needs a finite range that is not empty. A missing limit becomes 0 or 1, and equal
    // limits are widened, so 5 and 5 become 5 to 6.
    if (!std::isfinite(lo)) lo = 0.0;
    if (!std::isfinite(hi)) hi = 1.0;
    if (hi == lo) hi = lo + 1.0;
    Axis& long_axis = h ? cax.xaxis() : cax.yaxis();
    Axis& short_axis = h ? cax.yaxis() : cax.xaxis();
    if (h) {
        cax.set_xlim(lo, hi);
        cax.set_ylim(0.0, 1.0);
    } else {
        cax.set_xlim(0.0, 1.0);
        cax.set_ylim(lo, hi);
    }
    // The short side is a plain 0 to 1 range across the bar's thickness and carries no values, so
    // it shows no axis and gets no ticks.
    short_axis.set_visible(false);
    short_axis.set_major_locator(std::make_shared<NullLocator>());
    // Explicit ticks come first, then the edges of a boundary norm; otherwise the axis keeps the
    // locator it has.
    if (o.ticks) {
        long_axis.set_ticks(*o.ticks);
    } else if (m.norm.is_boundaries()) {
        long_axis.set_ticks(m.norm.edges());
    }
    long_axis.set_ticks_position(h ? Side::Bottom : Side::Right);
    long_axis.set_label_position(h ? Side::Bottom : Side::Right);
    // A value that is not finite leaves the axis's own setting in place.
    if (std::isfinite(o.tick_length)) long_axis.major().length = o.tick_length;
    if (std::isfinite(o.ticklabel_size)) long_axis.major().labelsize = o.ticklabel_size;
    long_axis.label().text = o.label;
    long_axis.label().font.size = o.label_size;
    for (Side s : {Side::Left, Side::Right, Side::Bottom, Side::Top}) cax.spine(s).linewidth = o.outline_width;
    cax.add_artist(detail::make_colorbar_fill(m, h));
}

// Makes a new axes that takes its room from the root of the parent, so that a parent and its twins
// shrink together. The drawing itself is left to colorbar_in.
Colorbar* Figure::colorbar(const ColorMapping& mapping, Axes* parent, const ColorbarOptions& options) {
    if (parent == nullptr) throw ValueError(QStringLiteral("颜色条需要所属的坐标区"));
    // Called before make_axes so that a foreign parent throws without leaving a stray axes behind.
    index_of(*parent);
    const Axes* root = parent;
    while (root->twin_of_ != nullptr) root = root->twin_of_;
    Axes* cax = make_axes<Axes>({.kind = Placement::Kind::Colorbar, .parent = root, .colorbar = options});
    return colorbar_in(mapping, cax, options);
}

// Fills an axes the caller already has. Its placement is not touched, so no other axes gives up
// room for the bar.
Colorbar* Figure::colorbar_in(const ColorMapping& mapping, Axes* cax, const ColorbarOptions& options) {
    if (cax == nullptr) throw ValueError(QStringLiteral("颜色条需要所属的坐标区"));
    index_of(*cax);
    configure_colorbar(*cax, mapping, options);
    colorbars_.push_back(std::unique_ptr<Colorbar>(new Colorbar(cax, mapping, options.orientation)));
    return colorbars_.back().get();
}

// ---------------------------------------------------------------- layout

void Figure::tight_layout(double pad, std::optional<double> h_pad, std::optional<double> w_pad) {
    // Grid subplots of one grid (the first one's); each with its twins and colour bars.
    const GridSlot* grid = nullptr;
    for (const Placement& p : placements_) {
        if (p.kind == Placement::Kind::Grid) {
            grid = &p.slot;
            break;
        }
    }
    // Figures without grid subplots have no margins to fit and are left as they are.
    if (grid == nullptr) return;
    const int nrows = grid->nrows, ncols = grid->ncols;
    const QSizeF fig = pixel_size();
    // Pads are multiples of the default font size, converted to pixels here. h_pad and w_pad fall
    // back to pad and apply between cells, while pad itself applies at the figure edge.
    const double pad_px = pad * px(plot_defaults().font_size);
    const double hpad_px = h_pad.value_or(pad) * px(plot_defaults().font_size);
    const double wpad_px = w_pad.value_or(pad) * px(plot_defaults().font_size);
    // New margins change the size of the axes, and with it what their decorations need, so the
    // second pass measures again at the sizes the first one set.
    for (int pass = 0; pass < 2; ++pass) {
        QRectF dummy;
        auto backend = detail::make_extent_backend(&dummy);
        RenderContext ctx(*this, *backend, true);
        struct Unit {
            GridSlot slot;
            double l, r, t, b;  // overhangs in pixels
        };
        std::vector<Unit> units;
        for (std::size_t i = 0; i < axes_.size(); ++i) {
            const Placement& p = placements_[i];
            if (p.kind != Placement::Kind::Grid || p.slot.nrows != nrows || p.slot.ncols != ncols) continue;
            const Axes* root = axes_[i].get();
            QRectF u;
            for (std::size_t j = 0; j < axes_.size(); ++j) {
                const Axes* a = axes_[j].get();
                if (a == root || placements_[j].parent == root) {
                    if (a->visible()) u = u.united(a->decorations_px(ctx));
                }
            }
            // The whole slot, before colour bars take their share. A bar that fits inside its slot
            // therefore adds no overhang; only what sticks out of the slot does.
            const QRectF base = [&] {
                const QRectF f = base_box(p);
                return QRectF(f.left() * fig.width(), (1.0 - f.top() - f.height()) * fig.height(),
                              f.width() * fig.width(), f.height() * fig.height());
            }();
            // Nothing visible was measured, so the unit is given its bare slot and all four
            // overhangs become 0.
            if (u.isNull()) u = base;
            units.push_back({p.slot, std::max(0.0, base.left() - u.left()), std::max(0.0, u.right() - base.right()),
                             std::max(0.0, base.top() - u.top()), std::max(0.0, u.bottom() - base.bottom())});
        }
        double left = 0, right = 0, top = 0, bottom = 0, wgap = 0, hgap = 0;
        for (const Unit& u : units) {
            // Only units that touch an edge of the grid affect that margin; a spanning unit counts
            // where its last column or row lies.
            if (u.slot.col == 0) left = std::max(left, u.l);
            if (u.slot.col + u.slot.colspan == ncols) right = std::max(right, u.r);
            if (u.slot.row == 0) top = std::max(top, u.t);
            if (u.slot.row + u.slot.rowspan == nrows) bottom = std::max(bottom, u.b);
            // One gap serves the whole grid, so each pair that meets at a column or row boundary
            // is tried, even when the two are not direct neighbours. A right overhang of 10 pixels
            // and a left one of 40 need a gap of 50.
            for (const Unit& v : units) {
                if (v.slot.col == u.slot.col + u.slot.colspan) wgap = std::max(wgap, u.r + v.l);
                if (v.slot.row == u.slot.row + u.slot.rowspan) hgap = std::max(hgap, u.b + v.t);
            }
        }
        // Below the super-title, when it stands above the grid.
        double ceiling = 0.0;
        if (suptitle_ != nullptr && suptitle_->visible()) {
            ctx.set_axes(nullptr);
            detail::Obstacles o;
            suptitle_->legend_obstacles(ctx, o);
            // Pixels count downwards, so bottom() is the title's lower edge; a title in the lower
            // half of the figure reserves nothing.
            if (!o.boxes.empty() && o.boxes.front().bottom() < fig.height() / 2) ceiling = o.boxes.front().bottom();
        }
        // Works on a copy so that the early returns below leave params_ whole: unchanged from the
        // first pass, or with the first pass's result from the second.
        SubplotParams p = params_;
        // In a figure 800 pixels wide, an overhang of 50 and a pad of 10 give a left margin of 60
        // / 800 = 0.075.
        p.left = (left + pad_px) / fig.width();
        p.right = 1.0 - (right + pad_px) / fig.width();
        p.top = 1.0 - (ceiling + top + pad_px) / fig.height();
        p.bottom = (bottom + pad_px) / fig.height();
        if (!(p.left < p.right) || !(p.bottom < p.top)) return;  // the decorations do not fit
        const double width = (p.right - p.left) * fig.width(), height = (p.top - p.bottom) * fig.height();
        if (ncols > 1) {
            const double gap = wgap + wpad_px;
            const double cell = (width - gap * (ncols - 1)) / ncols;
            if (!(cell > 0)) return;
            // The inverse of cells(), which takes the gap as a share of the mean cell. A width of
            // 700 with two columns and a gap of 60 gives cells of 320 and a wspace of 0.1875, and
            // cells() gets 700 / 2.1875 = 320 back.
            p.wspace = gap / cell;
        }
        if (nrows > 1) {
            const double gap = hgap + hpad_px;
            const double cell = (height - gap * (nrows - 1)) / nrows;
            if (!(cell > 0)) return;
            p.hspace = gap / cell;
        }
        params_ = p;
    }
}

// ---------------------------------------------------------------- drawing

void Figure::draw_all(RenderContext& ctx, bool animated_only, Half half, const RenderCut& cut) const {
    // A half is cut only when the cut axes is in this figure. Otherwise the lower half draws the
    // complete figure and the upper half nothing, so the two together still show everything once.
    const bool cut_here = half != Half::Whole && std::any_of(axes_.begin(), axes_.end(), [&cut](const auto& a) {
        return a.get() == cut.axes;
    });
    // Without the cut axes everything is painted before the cut.
    if (half == Half::Upper && !cut_here) return;
    // The background belongs under everything, so the upper half and the animated pass leave it
    // out, as it would cover what is already painted. Measuring leaves it out too, or the content
    // bounds would be at least the whole figure.
    if (half != Half::Upper && !animated_only && !ctx.measure_only() && facecolor_.paints()) {
        QPainterPath p;
        p.addRect(QRectF(QPointF(0, 0), pixel_size()));
        ctx.backend().draw_path(p, facecolor_.qcolor(), nullptr, false);
    }
    struct Item {
        double z;
        const Axes* axes;
        const Artist* artist;
    };
    std::vector<Item> items;
    // Axes stand at z 0 in the order they were added. They are listed in both the still and the
    // animated pass, as each picks its own artists by the flag passed to draw.
    for (const auto& a : axes_) items.push_back({0.0, a.get(), nullptr});
    for (const auto& a : artists_) {
        if (a->visible() && a->animated() == animated_only) items.push_back({a->zorder(), nullptr, a.get()});
    }
    // The sort must be stable: it keeps twins over their parents and puts figure artists at z 0
    // after the axes. An artist with a negative z goes beneath them.
    std::stable_sort(items.begin(), items.end(), [](const Item& l, const Item& r) { return l.z < r.z; });
    bool past_cut = false;
    for (const Item& it : items) {
        ZBand band;
        if (cut_here) {
            // The cut axes is drawn in both halves, with its band closed at the top for the lower
            // half and at the bottom for the upper. Of the other items, the lower half draws those
            // sorted before it and the upper half those after it.
            if (it.axes == cut.axes) {
                (half == Half::Lower ? band.high : band.low) = cut.zorder;
                past_cut = true;
            } else if (past_cut == (half == Half::Lower)) {
                continue;
            }
        }
        if (it.axes != nullptr) {
            it.axes->draw(ctx, animated_only, band);
        } else {
            // Figure artists belong to no axes, so one set for an earlier item must not carry
            // over.
            ctx.set_axes(nullptr);
            it.artist->draw(ctx);
        }
    }
    ctx.set_axes(nullptr);
}

void Figure::render(QPainter& painter, const QRectF& target) const { paint_into(painter, target, false); }

// Draws the animated artists alone, over what the painter already shows. When extents is given, it
// is handed to a backend that measures while painting.
void Figure::render_animated(QPainter& painter, const QRectF& target, std::vector<QRectF>* extents) const {
    paint_into(painter, target, true, Half::Whole, {}, extents);
}

void Figure::render_lower(QPainter& painter, const QRectF& target, const RenderCut& cut) const {
    paint_into(painter, target, false, Half::Lower, cut);
}

void Figure::render_upper(QPainter& painter, const QRectF& target, const RenderCut& cut) const {
    paint_into(painter, target, false, Half::Upper, cut);
}

// Maps the figure's pixels onto the target, with separate scales for width and height, so a target
// of another shape stretches the figure.
void Figure::paint_into(QPainter& painter, const QRectF& target, bool animated, Half half, const RenderCut& cut,
                        std::vector<QRectF>* extents) const {
    const QSizeF fig = pixel_size();
    QTransform t;
    t.translate(target.left(), target.top());
    t.scale(target.width() / fig.width(), target.height() / fig.height());
    auto painted = detail::make_painter_backend(painter, t);
    // The measuring backend works on top of the painting one, so painted has to be declared first
    // and outlive it.
    auto measured = extents != nullptr ? detail::make_measuring_backend(*painted, extents) : nullptr;
    RenderContext ctx(*this, measured ? *measured : *painted);
    // Device pixels per figure pixel, taken from the horizontal scale. A painter scaled by 2 that
    // draws an 800 pixel figure into a target 400 wide gives 2 * 400 / 800 = 1.
    ctx.set_device_scale(std::abs(painter.deviceTransform().m11()) * target.width() / fig.width());
    draw_all(ctx, animated, half, cut);
}

void Figure::render_to(RenderContext& ctx) const { draw_all(ctx, false); }

void Figure::render_animated_to(RenderContext& ctx) const { draw_all(ctx, true); }

// Runs the still pass without painting and lets the backend collect the extent in figure pixels.
// Animated artists are not counted, and content beyond the figure's edge is not clipped here.
QRectF Figure::content_bounds() const {
    QRectF bounds;
    auto backend = detail::make_extent_backend(&bounds);
    RenderContext ctx(*this, *backend, true);
    draw_all(ctx, false);
    return bounds;
}

// The boxes are gathered by the context during a measuring pass; the extent the backend needs a
// place for is thrown away.
std::vector<FramedBox> Figure::framed_boxes() const {
    QRectF unused;
    auto backend = detail::make_extent_backend(&unused);
    RenderContext ctx(*this, *backend, true);
    std::vector<FramedBox> boxes;
    ctx.set_framed_boxes(&boxes);
    draw_all(ctx, false);
    return boxes;
}

// Measures one artist through the obstacles it reports for legend placement and uses the first
// box, so an artist that reports none gives an empty rectangle. Pass the axes for an artist whose
// position depends on one.
QRectF Figure::text_extent_px(const Artist& artist, const Axes* axes) const {
    QRectF unused;
    auto backend = detail::make_extent_backend(&unused);
    RenderContext ctx(*this, *backend, true);
    if (axes) ctx.set_axes(axes);
    detail::Obstacles obstacles;
    artist.legend_obstacles(ctx, obstacles);
    return obstacles.boxes.empty() ? QRectF() : obstacles.boxes.front();
}

// The same measure tight_layout uses for each axes, with a context made for this one call.
QRectF Figure::decorations_px(const Axes& axes) const {
    QRectF unused;
    auto backend = detail::make_extent_backend(&unused);
    RenderContext ctx(*this, *backend, true);
    return axes.decorations_px(ctx);
}

// Measures the animated artists without a painter; the list stays empty when the pass draws
// nothing.
std::vector<QRectF> Figure::animated_extents() const {
    std::vector<QRectF> boxes;
    auto backend = detail::make_extents_backend(&boxes);
    RenderContext ctx(*this, *backend, true);
    draw_all(ctx, true);
    return boxes;
}

}  // namespace tavoline::plot
