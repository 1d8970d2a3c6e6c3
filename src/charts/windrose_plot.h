#pragma once
// The one wind-rose figure: stacked polar bars, north up and clockwise, with direction labels
// outside the rim, labelled frequency rings, the rose's titles and a speed legend or a
// horizontal speed colour bar. The wind-rose page, its image exports and the climate report
// all draw their roses here, so that their labels, colours and legends cannot differ.

#include "charts/plot/figure.h"
#include "core/windrose.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace tavoline::windrose {

// The bold direction labels around the rim, in points.
inline constexpr double SECTOR_LABEL_PT = 10.0;

// Where a legend stands: its corner `corner` on `anchor` (figure fractions).
struct LegendPlacement {
    plot::Loc corner = plot::Loc::LowerLeft;
    QPointF anchor;
};

// The placement of a legend key ("top_left", "top_right", "bottom_left", "bottom_right"; any
// other key reads as "top_right"); none for "bottom_bar", which draws a colour bar instead.
std::optional<LegendPlacement> leg_pos(const QString& legend_key);

struct RoseStyle {
    QString cmap_name = QStringLiteral("viridis");  // a map the plotting library lacks reads as viridis
    QString legend_key = QStringLiteral("top_left");
    // A placement the user made by dragging, or the caller's own; over the key's.
    std::optional<LegendPlacement> legend_at{};
    bool no_legend = false;
    double label_gap_pt = 4.0;     // between the rim and the nearest edge of a direction label
    double ring_label_size = 9.0;  // points
    int rings = 4;                 // frequency rings, at most about this many
    double north_offset_deg = 0.0;
};

// Clears the axes and draws the rose of `frequency` (a row per speed bin between `edges`, a
// column per sector) into them, and its legend or colour bar into the figure; returns the
// legend (which a canvas showing the figure should make draggable), or null when none was
// drawn. The legend and the colour bar belong to the figure, so a caller redrawing a figure
// clears the figure first. ValueError when the table's rows do not match the edges or its
// columns the sector count.
plot::Legend* draw_windrose_polar(plot::Figure& figure, plot::PolarAxes& axes, const Eigen::ArrayXXd& frequency,
                                  const Eigen::ArrayXd& edges, int n_sectors, BinMode bin_mode,
                                  const RoseStyle& style = {});

// How far above the rose's box its titles reach, in points.
inline constexpr double TITLES_HEIGHT_PT = 76.0;

// The rose's title above its box and, when given, the calm share under it.
void add_rose_titles(plot::Axes& axes, const QString& title, std::optional<double> calm_pct);

// A horizontal bar of the bin colours with a tick at every edge, "风速" left and "m/s" right.
plot::Colorbar* add_speed_colorbar(plot::Figure& figure, const Eigen::ArrayXd& edges,
                                   const std::vector<plot::Color>& colors, QRectF rect, double tick_size,
                                   double label_size);

// The colours of `bins` speed bins: evenly spaced from 0.15 to 0.95 of the map (one bin at
// 0.15); a map the plotting library lacks reads as viridis.
std::vector<plot::Color> bin_colors(const QString& cmap_name, Eigen::Index bins);

// The legend label of speed bin `bin`: "0 – 2", …, "≥ 8" for the last, spaced so that
// fractional steps stay distinct ("0.5 – 1").
QString speed_bin_label(const Eigen::ArrayXd& edges, Eigen::Index bin);

}  // namespace tavoline::windrose
