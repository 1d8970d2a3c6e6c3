#pragma once
// The wind-rose page's figures: its period and legend tables, the rose statistics with the
// page's speed limits, and the grid of twelve monthly roses that share one speed scale, each
// drawn by the one rose of charts/windrose_plot.h. Nothing here touches a widget.

#include "charts/plot/figure.h"
#include "core/epw_io.h"
#include "core/option_table.h"
#include "core/windrose.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <Eigen/Core>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavoline::windrose_chart {

using windrose::BinMode;

// "1月" … "12月".
const QStringList& MONTHS();

struct Season {
    QString name;  // "春季(3-5月)"
    std::array<int, 3> months;
};
// Spring, summer, autumn, winter.
const std::array<Season, 4>& SEASONS();

// A choice of the preset box: the year, the grid of monthly roses, a month, a season or the
// custom day range.
struct Preset {
    enum class Kind { year, grid, month, season, custom };
    Kind kind = Kind::year;
    int index = 0;  // of the month (0 for January) or the season (0 for spring)

    friend bool operator==(const Preset&, const Preset&) = default;
};
struct PresetItem {
    Preset preset;
    QString label;
};
// In the preset box's order.
const std::vector<PresetItem>& PRESETS();
// The preset shown as `label`; none for any other text.
std::optional<Preset> preset_of(const QString& label);

inline constexpr OptionTable<BinMode, 2> BIN_MODES{{
    {BinMode::centered, u"0°居中"},
    {BinMode::start, u"0°起始"},
}};

enum class LegendPlace { top_left, top_right, bottom_left, bottom_right, bottom_bar };
inline constexpr OptionTable<LegendPlace, 5> LEGEND_PLACES{{
    {LegendPlace::top_left, u"左上"},
    {LegendPlace::top_right, u"右上"},
    {LegendPlace::bottom_left, u"左下"},
    {LegendPlace::bottom_right, u"右下"},
    {LegendPlace::bottom_bar, u"底部(连续条)"},
}};

// The single rose's box in figure fractions.
inline constexpr QRectF POLAR_POS{0.22, 0.12, 0.5, 0.62};

// The common-year day range a preset writes into the day boxes; none for the grid and the
// custom range.
std::optional<std::pair<int, int>> preset_range(Preset preset);

// The rose's parameters as the controls give them.
struct RoseParameters {
    int sector_count = 16;
    double speed_step = 2.0;  // m/s
    double calm_threshold = windrose::DEFAULT_CALM_THRESHOLD;
    BinMode bin_mode = BinMode::centered;
    QString legend_key = QStringLiteral("top_left");
    QString cmap_name = QStringLiteral("viridis");
};

// "centered" or "start".
const char* bin_mode_name(BinMode mode);

// The rose of the given records; with a speed limit the edges come from make_speed_edges
// over both limits, without one the engine makes them. The engine's refusals pass through.
WindroseResult compute_windrose(const Eigen::ArrayXd& directions, const Eigen::ArrayXd& speeds,
                                const RoseParameters& parameters, std::optional<double> speed_lo = std::nullopt,
                                std::optional<double> speed_hi = std::nullopt);

// The rose over shared edges; the step is the spacing of the first two edges.
WindroseResult compute_windrose_global(const Eigen::ArrayXd& directions, const Eigen::ArrayXd& speeds,
                                       const Eigen::ArrayXd& edges, int sector_count, double calm_threshold,
                                       BinMode bin_mode);

enum class GridVariant { Screen, Pdf };

// Called after each month with its number (1–12) and name.
using MonthProgress = std::function<void(int month, const QString& name)>;

// Twelve monthly roses of every valid wind record of the data, over the edges of the whole
// year without speed limits, with one shared colour bar. Returns the shared edges.
Eigen::ArrayXd draw_monthly_grid(plot::Figure& figure, const EPWData& data, const RoseParameters& parameters,
                                 bool show_calm = false, GridVariant variant = GridVariant::Screen,
                                 const MonthProgress& progress = {});

// The export figure of the grid: A3 landscape at 150 dpi.
inline constexpr double EXPORT_WIDTH_IN = 16.5;
inline constexpr double EXPORT_HEIGHT_IN = 11.7;
inline constexpr double EXPORT_DPI = 150.0;

}  // namespace tavoline::windrose_chart
