#include "charts/windrose_plot.h"

#include "charts/plot/colormap.h"
#include "core/errors.h"
#include "core/text_format.h"

#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

struct Placement {
    plot::Loc loc;
    QPointF anchor;
};

Placement placement_for(const QString& orient) {
    if (orient == u"left") return {plot::Loc::CenterRight, {0.18, 0.5}};
    if (orient == u"top") return {plot::Loc::LowerCenter, {0.5, 0.92}};
    if (orient == u"bottom") return {plot::Loc::UpperCenter, {0.5, 0.08}};
    return {plot::Loc::CenterLeft, {0.82, 0.5}};
}

plot::Colorbar* speed_colorbar(plot::Figure& figure, const std::vector<plot::Color>& colors,
                               const Eigen::ArrayXd& edges) {
    plot::Axes* cax = figure.add_axes(QRectF(0.18, 0.115, 0.6, 0.03));
    std::vector<double> bounds(edges.begin(), edges.end());
    QStringList labels;
    for (const double e : bounds) labels << fmt_num(e);
    plot::Colorbar* bar =
        figure.colorbar_in({plot::Colormap::listed(u"windrose_bins"_s, colors), plot::Norm::boundaries(bounds)}, cax,
                           {.orientation = plot::Orientation::Horizontal,
                            .ticks = bounds,
                            .ticklabel_size = 7,
                            .tick_length = 2,
                            .outline_width = 0.6});
    bar->set_ticks(bounds, labels);
    const plot::TextOptions side{.font = {.size = 8}, .va = plot::VAlign::Center};
    plot::TextOptions left = side;
    left.ha = plot::HAlign::Right;
    bar->ax().text(-0.015, 0.5, u"风速"_s, left, plot::Coords::Axes);
    bar->ax().text(1.015, 0.5, u"m/s"_s, side, plot::Coords::Axes);
    return bar;
}

}  // namespace

// Evenly spaced from 0.15 to 0.95 of the map, so that no bin takes the map's extreme ends.
std::vector<plot::Color> bin_colors(const QString& cmap_name, Eigen::Index bins) {
    const plot::Colormap& cmap = plot::get_cmap(cmap_name);
    std::vector<plot::Color> colors;
    for (Eigen::Index k = 0; k < bins; ++k)
        colors.push_back(cmap(bins == 1 ? 0.15 : 0.15 + 0.8 * double(k) / double(bins - 1)));
    return colors;
}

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

QString speed_bin_label(const Eigen::ArrayXd& edges, Eigen::Index bin) {
    if (bin + 2 >= edges.size()) return u"≥ "_s + fmt_num(edges[bin]);
    return fmt_num(edges[bin]) + u" – "_s + fmt_num(edges[bin + 1]);
}

RoseLegend plot_windrose(plot::Figure& figure, plot::PolarAxes& axes, const Eigen::ArrayXXd& frequency,
                         const Eigen::ArrayXd& edges, double calm_pct, int n_sectors, const QString& title,
                         const PlotOptions& o) {
    if (n_sectors <= 0 || frequency.cols() != n_sectors || frequency.rows() + 1 != edges.size())
        throw ValueError(u"风玫瑰频率表与风速分档或扇区数不一致"_s);
    const std::vector<plot::Color> colors = bin_colors(o.cmap_name, frequency.rows());
    axes.clear();
    axes.set_theta_zero_location(u"N");
    axes.set_theta_direction(-1);

    const std::vector<plot::LegendHandle> handles = stacked_sector_bars(axes, frequency, colors, o.bin_mode);
    std::vector<plot::LegendEntry> entries;
    for (Eigen::Index b = 0; b < frequency.rows(); ++b) entries.push_back({handles[std::size_t(b)], speed_bin_label(edges, b)});
    const double w = 360.0 / n_sectors;

    RoseLegend out;
    const plot::LegendOptions style{.fontsize = 8,
                                    .title = u"风速 (m/s)"_s,
                                    .title_fontsize = 8,
                                    .framealpha = 0.95,
                                    .borderpad = 0.5,
                                    .labelspacing = 0.35,
                                    .handletextpad = 0.6};
    if (o.no_legend) {
    } else if (o.legend_state) {
        plot::LegendOptions lo = style;
        lo.loc = plot::parse_loc(o.legend_state->loc);
        lo.bbox_to_anchor = o.legend_state->bbox;
        lo.ncol = std::max(1, o.legend_state->ncol);
        out.legend = figure.legend(entries, lo);
    } else if (o.leg_orient == u"bottom_bar") {
        out.colorbar = speed_colorbar(figure, colors, edges);
    } else {
        const Placement p = placement_for(o.leg_orient);
        plot::LegendOptions lo = style;
        lo.loc = p.loc;
        lo.bbox_to_anchor = p.anchor;
        out.legend = figure.legend(entries, lo);
    }

    std::vector<double> boundaries;
    for (int i = 0; i < n_sectors; ++i) boundaries.push_back(std::fmod(sector_center_deg(i, n_sectors, o.bin_mode) + w / 2.0, 360.0));
    axes.set_thetagrids(boundaries);
    const double rmax = axes.rmax();
    const double r = rmax > 0.0 ? rmax : 1.0;
    const int every = std::max(1, n_sectors / 16);
    for (int i = 0; i < n_sectors; i += every) {
        axes.text(sector_center_deg(i, n_sectors, o.bin_mode) * kDeg, 1.1 * r, sector_label(i, n_sectors, o.bin_mode),
                  {.font = {.size = 8}, .ha = plot::HAlign::Center, .va = plot::VAlign::Center, .clip_on = false});
    }
    if (!title.isEmpty()) {
        axes.set_title(title + u"\n(静风 "_s + text_format::qfixed(calm_pct, 1) + u"%)"_s,
                       {.font = {.size = o.title_fontsize}, .pad = o.title_pad});
    }
    return out;
}

}  // namespace tavoline::windrose
