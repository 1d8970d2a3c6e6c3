#pragma once
// The psychrometric chart's skeleton: dry bulb (°C) across, humidity ratio (g/kg dry air) up,
// with the saturation curve, the over-saturation fill and the constant relative-humidity,
// enthalpy, specific-volume and wet-bulb lines for one view at one pressure, clipped to the view
// and labelled without crowding. Everything is drawn into a charts/plot axes, never a widget, so
// the page, the exports and the reports share it. All geometry is in data coordinates; only the
// label spacing and rotation look at pixels.

#include "core/array_ops.h"
#include "core/station_pressure.h"
#include "charts/plot/axes.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <Eigen/Core>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace tavoline {

// The pressure a chart is drawn at, said explicitly rather than guessed from a value's shape,
// so that a one-record station series is never taken for a chosen pressure.
struct StandardPressure {};  // 101.325 kPa
struct ChosenPressureKPa {   // a reference the caller has chosen, used unchanged
    double kPa = 101.325;
};
struct StationPressuresPa {  // station pressures, reduced by reference_pressure_kpa
    Eigen::ArrayXd Pa;
};
using ChartPressure = std::variant<StandardPressure, ChosenPressureKPa, StationPressuresPa>;

}  // namespace tavoline

namespace tavoline::psychro_chart {

inline constexpr std::pair<double, double> DOMAIN_T{-40.0, 80.0};  // saturation tables, °C
inline constexpr std::pair<double, double> VIEW_T{-20.0, 60.0};    // widest view, °C
inline constexpr double VIEW_W_TOP = 90.0;                          // highest view top, g/kg
inline constexpr double T_TICK_STEP = 5.0;                          // dry-bulb tick step, °C

// Group id of every skeleton element; nothing else on a chart has an id beginning with it.
inline constexpr char16_t SKEL_TAG[] = u"tavoline-psychro-skeleton";

inline constexpr char C_SAT[] = "#0b6777";
inline constexpr char C_RH[] = "#246bce";
inline constexpr char C_ENTH[] = "#33875c";
inline constexpr char C_WB[] = "#c95f52";
inline constexpr char C_VOL[] = "#7064a8";
inline constexpr char C_AX[] = "#18222d";
inline constexpr char C_GRID_MAJ[] = "#c2cbd5";
inline constexpr char C_GRID_MIN[] = "#ebeff3";
inline constexpr char C_OVER[] = "#9eabb8";
inline constexpr char C_PTS[] = "#25463a";
inline constexpr char C_SELECT[] = "#f59e0b";

// The frequency grid's colour map "freq", white to deep teal.
const plot::Colormap& CMAP_FREQ();

// Layer names of the optional line families.
inline constexpr char16_t LAYER_RH[] = u"rh";
inline constexpr char16_t LAYER_ENTHALPY[] = u"enthalpy";
inline constexpr char16_t LAYER_VOLUME[] = u"volume";
inline constexpr char16_t LAYER_WETBULB[] = u"wetbulb";
// All four, the layer set of a draw that names none.
QStringList all_layers();

// What a skeleton is drawn with. The caller keeps the choices of its last draw, so that the
// rebuild after a zoom or pan repeats them.
struct SkeletonChoices {
    QStringList layers = all_layers();  // empty: no line families
    bool labels = true;

    bool operator==(const SkeletonChoices&) const = default;
};

// The station-pressure rule of the core, as the charts name it.
using station_pressure::reference_pressure_kpa;
using StationPressureCheck = station_pressure::Check;
// The kPa a chart is drawn at.
double chart_pressure_kpa(const ChartPressure& pressure);

// The lowest dry bulb a view may show: VIEW_T's low end, or, when the lowest dry bulb drawn lies
// at or below it, the tick step below that dry bulb (not below the moist-air engine's limit),
// so that severe cold is drawn whole instead of being cut off at the chart's edge. NaN and
// infinity count as no dry bulb.
double view_t_low(double lowest_tdb);

// The initial view of a chart: with fit_range, the dry-bulb span of the data widened by 5 °C
// (at least 12 °C) inside view_t_low .. VIEW_T's high end and a top above the data; otherwise
// that whole range. The view starts at y = 0 and its top is at most VIEW_W_TOP. rh (%) is
// parallel to tdb; ValueError otherwise.
plot::View compute_view(const array_ops::Values& tdb, std::optional<array_ops::Values> rh,
                        const ChartPressure& pressure = {}, bool fit_range = false);

// The records whose point (dry bulb, humidity ratio in g/kg) lies outside the view: drawn
// nowhere, though valid. A record without both values is not counted.
std::int64_t count_outside(const plot::View& view, const array_ops::Values& tdb, const array_ops::Values& w_gkg);

// Draws the whole skeleton for the view at p_kPa: the over-saturation fill, the chosen line
// families and the saturation curve, every line clipped to the view. Each line is labelled on
// its visible part where its label fits wholly inside the axes, clear of the saturation curve
// and of the labels placed before it in this draw. Returns the elements created, also appended
// to `out` when given.
std::vector<plot::Artist*> draw_skeleton(plot::Axes& ax, double p_kPa, std::pair<double, double> xlim,
                                         std::pair<double, double> ylim, std::vector<plot::Artist*>* out = nullptr,
                                         const SkeletonChoices& choices = {});
// Replaces the skeleton for the given view (by default the axes' current one; a negative y low
// is raised to 0), drawn with `choices`.
std::vector<plot::Artist*> redraw_skeleton(plot::Axes& ax, double p_kPa, const SkeletonChoices& choices = {},
                                           std::optional<std::pair<double, double>> xlim = std::nullopt,
                                           std::optional<std::pair<double, double>> ylim = std::nullopt);
// Removes every skeleton element; returns how many.
std::size_t remove_skeleton(plot::Axes& ax);

// The region below the saturation curve of the axes' current view, in data coordinates; none
// when the view cannot give one.
std::optional<std::vector<QPointF>> grid_clip_path(const plot::Axes& ax, double p_kPa);
// Clips the major grid lines of both axes to that region (the minor grid stays whole). Call it
// again after every view change.
void reclip_grid(plot::Axes& ax, double p_kPa);

// Dry-bulb and humidity-ratio ticks: every 5 °C and 5 g/kg, finer in a view too narrow or too
// low for four labelled ticks (0–5 g/kg: every 1; a 11 °C winter hour: every 2), coarser where
// the labels would crowd; minor ticks divide each step.
void set_chart_ticks(plot::Axes& ax);

namespace detail {

// numpy.linspace: a + i·step, the last sample exactly b.
Eigen::ArrayXd linspace(double a, double b, Eigen::Index n);

// Liang–Barsky: the part of the segment (t1, w1)–(t2, w2) inside the box, its first point toward
// (t1, w1); none when the segment misses the box.
std::optional<std::pair<QPointF, QPointF>> clip_seg(double t1, double w1, double t2, double w2, double x0,
                                                    double x1, double y0, double y1);

// Saturation states over DOMAIN_T at one pressure, finite samples only: below about 47.4 kPa
// water boils inside the domain and the samples above the boiling point have no value.
class SaturationTable {
public:
    explicit SaturationTable(double p_kPa);
    // The dry bulb whose saturation enthalpy is h (kJ/kg); none outside the tabulated enthalpies.
    std::optional<double> t_at_sat_h(double h) const;
    // The dry bulb whose saturation volume is v (m³/kg); none outside the tabulated volumes.
    std::optional<double> t_at_sat_v(double v) const;

private:
    std::vector<double> t_, h_, v_;
};

// Refuses parallel arrays of different lengths with ValueError naming both quantities.
void require_parallel(Eigen::Index n_a, Eigen::Index n_b, const QString& name_a, const QString& name_b);

// The colour with `offset` added to each of its red, green and blue channels (0..255).
plot::Color darken(const plot::Color& color, int offset);

}  // namespace detail
}  // namespace tavoline::psychro_chart
