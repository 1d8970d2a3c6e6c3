#pragma once
// Draws one wind rose (a WindroseResult) as stacked polar bars, north up and clockwise, with
// a speed legend or a horizontal speed colour bar.

#include "charts/plot/figure.h"
#include "core/windrose.h"

#include <QPointF>
#include <QString>

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace tavoline::windrose {

// A remembered legend position, as a dragged figure legend reports it.
struct LegendState {
    QString loc = QStringLiteral("upper right");
    QPointF bbox{0.8, 0.99};  // figure fractions
    int ncol = 1;
};

struct PlotOptions {
    QString cmap_name = QStringLiteral("viridis");  // one of COLORMAPS
    BinMode bin_mode = BinMode::centered;
    // "right", "left", "top", "bottom" (a figure legend there) or "bottom_bar" (a colour bar);
    // any other text counts as "right".
    QString leg_orient = QStringLiteral("right");
    std::optional<LegendState> legend_state{};
    bool no_legend = false;
    double title_fontsize = 11.0;
    double title_pad = 22.0;
};

// What was drawn besides the rose: a legend (which a canvas showing the figure should make
// draggable), a colour bar, or neither.
struct RoseLegend {
    plot::Legend* legend = nullptr;
    plot::Colorbar* colorbar = nullptr;
};

// Clears the axes and draws the rose into them. The legend and the colour bar belong to the
// figure, so a caller redrawing a figure clears the figure first. KeyError for an unknown
// colour map; ValueError when the table's rows do not match the edges or its columns the
// sector count.
RoseLegend plot_windrose(plot::Figure& figure, plot::PolarAxes& axes, const Eigen::ArrayXXd& frequency,
                         const Eigen::ArrayXd& edges, double calm_pct, int n_sectors, const QString& title,
                         const PlotOptions& options = {});

// The colours of `bins` speed bins: evenly spaced from 0.15 to 0.95 of the map (one bin at
// 0.15). KeyError for an unknown map.
std::vector<plot::Color> bin_colors(const QString& cmap_name, Eigen::Index bins);

// One bar per sector and speed bin (rows of `frequency`), 0.95 of the sector wide with a thin
// white edge, stacked from the lowest bin; returns each bin's legend handle.
std::vector<plot::LegendHandle> stacked_sector_bars(plot::PolarAxes& axes, const Eigen::ArrayXXd& frequency,
                                                   const std::vector<plot::Color>& colors, BinMode bin_mode);

// The legend label of speed bin `bin`, on the page's rose as in the report's: "0 – 2", …,
// "≥ 8" for the last, spaced so that fractional steps stay distinct ("0.5 – 1").
QString speed_bin_label(const Eigen::ArrayXd& edges, Eigen::Index bin);

}  // namespace tavoline::windrose
