#include "charts/windrose_plot.h"

#include "charts/plot/colormap.h"
#include "charts/plot/ticker.h"
#include "core/errors.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// One bar per sector and speed bin (rows of `frequency`), 0.95 of the sector wide with a thin
// white edge, stacked from the lowest bin; returns each bin's legend handle.
std::vector<plot::LegendHandle> stacked_sector_bars(plot::PolarAxes& axes, const Eigen::ArrayXXd& frequency,
                                                   const std::vector<plot::Color>& colors, BinMode bin_mode) {
    const auto n = int(frequency.cols());
    const double w = 360.0 / n;
    std::vector<double> theta(std::size_t(frequency.cols())), bottom(theta.size(), 0.0);
    for (int i = 0; i < n; ++i) theta[std::size_t(i)] = sector_center_deg(i, n, bin_mode) * kDeg;
    std::vector<plot::LegendHandle> handles;
    for (Eigen::Index b = 0; b < frequency.rows(); ++b) {
        const Eigen::ArrayXd row = frequency.row(b).transpose();
        const std::vector<double> heights(row.begin(), row.end());
        const plot::BarContainer bars = axes.bar(theta, heights,
                                                 {.width = 0.95 * w * kDeg,
                                                  .bottoms = bottom,
                                                  .color = colors[std::size_t(b)],
                                                  .edgecolor = "white",
                                                  .linewidth = 0.3});
        for (std::size_t i = 0; i < bottom.size(); ++i) bottom[i] += heights[i];
        handles.push_back(*bars.bars.front()->legend_handle());
    }
    return handles;
}

// Frequency rings in per cent, labelled along the sector boundary (where no direction label
// stands) nearest south-west: the labels run right and up from their ring, into the rose and
// away from the direction labels. The ring at the rim is left unlabelled. Each label sits on a
// pale ground, so that it reads over dark bars as over the light background.
void label_frequency_rings(plot::PolarAxes& axes, int n, BinMode bin_mode, int rings, double size_pt) {
    const double rmax = axes.rmax();
    std::vector<double> radii;
    for (const double v : plot::MaxNLocator(rings).ticks(0.0, rmax, {})) {
        if (v > 0.0 && v <= rmax * (1.0 + 1e-9)) radii.push_back(v);
    }
    axes.set_rgrids(radii, QStringList(qsizetype(radii.size()), QString()));
    const double w = 360.0 / n;
    double best = 0.0;
    for (int k = 0; k < n; ++k) {
        const double a = std::fmod(sector_center_deg(k, n, bin_mode) + w / 2.0, 360.0);
        if (k == 0 || std::abs(a - 236.0) < std::abs(best - 236.0)) best = a;
    }
    axes.set_rlabel_position(best);
    for (const double v : radii) {
        if (!(v < 0.88 * rmax)) continue;
        axes.text(best * kDeg, v, fmt_num(v) + u'%',
                  {.font = {.size = size_pt},
                   .color = "#1a1a1a",
                   .ha = plot::HAlign::Left,
                   .va = plot::VAlign::Bottom,
                   .bbox = plot::TextBox{.style = plot::BoxStyle::Round, .pad = 0.15, .facecolor = "white",
                                         .edgecolor = plot::Color::none(), .alpha = 0.75},
                   .zorder = 3.5});
    }
}

// Direction labels just outside the rim: each is pushed out, in points, by the gap and by its
// own half extent along its direction, so that no label meets the circle however small the
// rose is drawn. Beyond 16 sectors only every n/16th is labelled.
void label_directions(plot::PolarAxes& axes, int n, BinMode bin_mode, double gap_pt) {
    const double rmax = axes.rmax();
    const double pt_per_px = 72.0 / axes.figure().dpi();
    for (int k = 0; k < n; k += std::max(1, n / 16)) {
        const double theta = sector_center_deg(k, n, bin_mode) * kDeg;
        const plot::TextOptions style{.font = {.size = SECTOR_LABEL_PT, .weight = plot::FontWeight::Bold},
                                      .ha = plot::HAlign::Center,
                                      .va = plot::VAlign::Center,
                                      .clip_on = false};
        const QString label = sector_label(k, n, bin_mode);
        const QRectF box = plot::text_box_px(axes, QPointF(0.0, 0.0), label, style).boundingRect();
        // The direction on the page, counter-clockwise from east as the polar axes turn it.
        const double a = axes.theta_offset() + axes.theta_direction() * theta;
        const double out = gap_pt + 0.5 * pt_per_px * (box.width() * std::abs(std::cos(a)) + box.height() * std::abs(std::sin(a)));
        plot::TextOptions o = style;
        o.offset = QPointF(out * std::cos(a), out * std::sin(a));
        axes.text(theta, rmax, label, o);
    }
}

}  // namespace

std::optional<LegendPlacement> leg_pos(const QString& legend_key) {
    if (legend_key == u"top_left") return LegendPlacement{plot::Loc::UpperLeft, {0.02, 0.95}};
    if (legend_key == u"bottom_left") return LegendPlacement{plot::Loc::LowerLeft, {0.02, 0.08}};
    if (legend_key == u"bottom_right") return LegendPlacement{plot::Loc::LowerRight, {0.98, 0.08}};
    if (legend_key == u"bottom_bar") return std::nullopt;
    return LegendPlacement{plot::Loc::UpperRight, {0.98, 0.95}};
}

// Evenly spaced from 0.15 to 0.95 of the map, so that no bin takes the map's extreme ends.
std::vector<plot::Color> bin_colors(const QString& cmap_name, Eigen::Index bins) {
    const plot::Colormap& cmap = plot::get_cmap(plot::has_cmap(cmap_name) ? cmap_name : u"viridis"_s);
    std::vector<plot::Color> colors;
    for (Eigen::Index k = 0; k < bins; ++k)
        colors.push_back(cmap(bins == 1 ? 0.15 : 0.15 + 0.8 * double(k) / double(bins - 1)));
    return colors;
}

QString speed_bin_label(const Eigen::ArrayXd& edges, Eigen::Index bin) {
    if (bin + 2 >= edges.size()) return u"≥ "_s + fmt_num(edges[bin]);
    return fmt_num(edges[bin]) + u" – "_s + fmt_num(edges[bin + 1]);
}

plot::Legend* draw_windrose_polar(plot::Figure& figure, plot::PolarAxes& axes, const Eigen::ArrayXXd& frequency,
                                  const Eigen::ArrayXd& edges, int n, BinMode bin_mode, const RoseStyle& style) {
    if (n <= 0 || frequency.cols() != n || frequency.rows() + 1 != edges.size())
        throw ValueError(u"风玫瑰频率表与风速分档或扇区数不一致"_s);
    axes.clear();
    const std::vector<plot::Color> colors = bin_colors(style.cmap_name, frequency.rows());
    axes.set_theta_zero_location(u"N", style.north_offset_deg);
    axes.set_theta_direction(-1);

    const std::vector<plot::LegendHandle> handles = stacked_sector_bars(axes, frequency, colors, bin_mode);
    std::vector<plot::LegendEntry> entries;
    for (Eigen::Index b = 0; b < frequency.rows(); ++b) entries.push_back({handles[std::size_t(b)], speed_bin_label(edges, b)});

    // Grid lines at every multiple of the sector width from north: the boundaries of aligned
    // sectors, the centres of centred ones.
    const double w = 360.0 / n;
    std::vector<double> grid;
    for (int k = 0; k < n; ++k) grid.push_back(k * w);
    axes.set_thetagrids(grid, QStringList(qsizetype(n), QString()));
    if (!(axes.rmax() > 0.0)) axes.set_rlim(0.0, 1.0);
    label_directions(axes, n, bin_mode, style.label_gap_pt);
    label_frequency_rings(axes, n, bin_mode, style.rings, style.ring_label_size);

    if (style.no_legend) return nullptr;
    const std::optional<LegendPlacement> placement = style.legend_at ? style.legend_at : leg_pos(style.legend_key);
    if (!placement) {
        add_speed_colorbar(figure, edges, colors, {0.22, 0.04, 0.5, 0.022}, 7, 8);
        return nullptr;
    }
    return figure.legend(std::move(entries), {.loc = placement->corner,
                                              .bbox_to_anchor = placement->anchor,
                                              .fontsize = 9,
                                              .title = u"风速 (m/s)"_s,
                                              .title_fontsize = 9,
                                              .framealpha = 0.95,
                                              .borderpad = 0.4,
                                              .labelspacing = 0.35,
                                              .handletextpad = 0.6});
}

// The title 58 points above the rose's box and the calm share 30 points above it: clear of the
// north label, which stands at most about 20 points above the rim.
void add_rose_titles(plot::Axes& axes, const QString& title, std::optional<double> calm_pct) {
    axes.text(0.5, 1.0, title,
              {.font = {.size = 15, .weight = plot::FontWeight::Bold},
               .color = "#1a1a1a",
               .ha = plot::HAlign::Center,
               .va = plot::VAlign::Bottom,
               .offset = {0.0, 58.0}},
              plot::Coords::Axes);
    if (!calm_pct) return;
    axes.text(0.5, 1.0, u"(calm 静风 "_s + text_format::qfixed(*calm_pct, 2) + u"%)"_s,
              {.font = {.size = 10},
               .color = "#6b7686",
               .ha = plot::HAlign::Center,
               .va = plot::VAlign::Bottom,
               .offset = {0.0, 30.0}},
              plot::Coords::Axes);
}

plot::Colorbar* add_speed_colorbar(plot::Figure& figure, const Eigen::ArrayXd& edges,
                                   const std::vector<plot::Color>& colors, QRectF rect, double tick_size,
                                   double label_size) {
    plot::Axes* cax = figure.add_axes(rect);
    std::vector<double> bounds(edges.begin(), edges.end());
    QStringList labels;
    for (const double e : bounds) labels << fmt_num(e);
    plot::Colorbar* bar =
        figure.colorbar_in({plot::Colormap::listed(u"windrose_bins"_s, colors), plot::Norm::boundaries(bounds)}, cax,
                           {.orientation = plot::Orientation::Horizontal,
                            .ticks = bounds,
                            .ticklabel_size = tick_size,
                            .outline_width = 0.5});
    bar->set_ticks(bounds, labels);
    plot::TextOptions side{.font = {.size = label_size, .weight = plot::FontWeight::Bold}, .va = plot::VAlign::Center};
    bar->ax().text(1.012, 0.5, u"m/s"_s, side, plot::Coords::Axes);
    side.ha = plot::HAlign::Right;
    bar->ax().text(-0.012, 0.5, u"风速"_s, side, plot::Coords::Axes);
    return bar;
}

}  // namespace tavoline::windrose
