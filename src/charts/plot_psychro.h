#pragma once
// One complete psychrometric chart on a charts/plot axes: the skeleton, the comfort-reference and
// passive-strategy overlays, the hourly states as points or as a frequency grid, marked points,
// the axes styling and the legend. Also the adaptive point style, the frequency grid the hover
// readout reads, and the property columns of the state tables. No widget is involved.

#include "core/array_ops.h"
#include "charts/plot/figure.h"
#include "charts/psychro_chart.h"
#include "charts/psychro_overlays.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

// How hourly points look for a point count: marker area (pt²), opacity, edge-ring width (pt),
// and whether a dark halo is drawn under each point.
struct PointStyle {
    double size = 5.0;
    double alpha = 0.4;
    double linewidth = 0.0;
    bool halo = false;
};

// Hour counts on a dry-bulb by humidity-ratio grid; arrays indexed [dry-bulb bin, humidity bin].
struct FrequencyGrid {
    Eigen::ArrayXXd values;            // counts, or percentages of total when normalized
    array_ops::Counts2d counts;
    Eigen::ArrayXd x_edges;            // nx + 1, °C
    Eigen::ArrayXd y_edges;            // ny + 1, g/kg
    std::int64_t total = 0;            // points counted
    bool normalized = false;
    QString precision;                 // the preset used, "auto" resolved
};

// Property columns parallel to the input, at one chart pressure.
struct StateTableColumns {
    Eigen::ArrayXd W_gkg;   // humidity ratio, g/kg
    Eigen::ArrayXd WBT;     // wet bulb, °C
    Eigen::ArrayXd RH;      // the input relative humidity, %
    Eigen::ArrayXd H;       // enthalpy, kJ/kg dry air
    Eigen::ArrayXd DPT;     // dew point, °C, never above the dry bulb
    Eigen::ArrayXd Volume;  // specific volume, m³/kg dry air
};

// A labelled point drawn over the data, for example a persistent mark "M1".
struct MarkedPoint {
    double tdb_C = 0.0;
    double W_gkg = 0.0;
    QString label;
};

enum class ChartMode : unsigned char { Scatter, Frequency };

struct PsychroPlotOptions {
    std::optional<Eigen::ArrayXd> rh{};  // %, parallel to the dry bulbs
    // The chart pressure: standard, the caller's chosen kPa, or a station series in Pa.
    ChartPressure pressure_pa{};
    QString title{};
    ChartMode mode = ChartMode::Scatter;
    bool fit_range = false;
    plot::Color scatter_color = psychro_chart::C_PTS;
    QString point_size_mode = QStringLiteral("auto");
    // Colour the points by these values (scatter mode), parallel to the dry bulbs.
    std::optional<Eigen::ArrayXd> color_var{};
    QString color_label{};
    QString color_cmap = QStringLiteral("viridis");
    std::optional<std::vector<double>> color_ticks{};
    bool frequency_normalize = false;
    QString frequency_precision = QStringLiteral("auto");
    bool show_ashrae = false;
    bool show_givoni = false;
    std::optional<QStringList> givoni_keys{};  // a non-empty list draws only these, focused
    std::vector<MarkedPoint> marked_points{};
    psychro_chart::SkeletonChoices skeleton{};
    bool show_legend = true;  // scatter mode only
};

// What a drawn chart leaves for the calls that follow it: the skeleton rebuild after a zoom or
// pan and the hover readout of the frequency grid. The caller keeps it beside the axes and
// replaces it with the next chart's, so that no call meets an earlier chart's grid.
struct PsychroChartState {
    psychro_chart::SkeletonChoices skeleton;
    std::optional<FrequencyGrid> frequency;  // frequency mode only
    // The overlay names, placed as drawn; a caller that changes the layout places them again.
    std::vector<psychro_chart::NamedRegion> zone_names{};
};

namespace psychro_chart {

// The lowest zorder of the hourly points: below it lie only the grid, the skeleton's lines and
// fills, the frequency grid and the axes frame, which a view shows the same for any points.
inline constexpr double POINTS_ZORDER = 3.0;

// When the skeleton is drawn: with the chart, or by the caller's redraw_skeleton once it has
// laid the figure out (the labels are placed in the pixels of the final axes box).
enum class SkeletonTiming : unsigned char { WithChart, AfterLayout };

// Draws the chart into `ax` (cleared first, with the colour bars it held) and returns what the
// chart leaves for later calls. Arrays parallel to the dry bulbs must match their length
// (ValueError, checked before anything is read or drawn); values that cannot be computed are
// simply not drawn.
// How far (points) from a marked point's centre its marker reaches, for labels to keep clear of.
inline constexpr double MARK_REACH_PT = 9.0;

// Places the point labels (point_labels::GID) and then the overlay names of a drawn chart in the
// axes' present pixels: inside the axes, clear of the marks at `points` (data) and of each other.
// plot_psychro does it; a caller that changes the layout or adds labelled points does it again.
void place_overlay_labels(plot::Axes& ax, const std::vector<NamedRegion>& names, const std::vector<QPointF>& points);

PsychroChartState plot_psychro(plot::Figure& fig, plot::Axes& ax, const array_ops::Values& tdb,
                               const PsychroPlotOptions& options = {},
                               SkeletonTiming skeleton = SkeletonTiming::WithChart);

// The point style for `count` points; size modes "small", "medium", "large", anything else "auto".
PointStyle weather_point_style(std::int64_t count, QStringView size_mode = u"auto");

// Hour counts of the points on the grid of a precision preset ("coarse", "medium", "fine", or
// "auto" by the number of points; other names use the medium bins) over the view's dry-bulb
// range and 0 .. max(1.15 × largest W, 10) g/kg. ValueError for arrays of different lengths.
FrequencyGrid frequency_grid(const array_ops::Values& tdb, const array_ops::Values& w_gkg,
                             std::pair<double, double> view_x, QStringView precision = u"auto",
                             bool normalize = false);

// Humidity ratio, wet bulb, RH, enthalpy, dew point and volume of each (dry bulb °C, RH %) at
// the chart pressure. ValueError for arrays of different lengths.
StateTableColumns compute_state_table(const array_ops::Values& tdb, const array_ops::Values& rh,
                                      const ChartPressure& pressure = {});

}  // namespace psychro_chart
}  // namespace tavoline
