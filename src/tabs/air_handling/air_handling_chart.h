#pragma once
// The rules of the process chart that need no widget: colours, label abbreviations and
// sides, the fitted view, the view clamp, the Ctrl+wheel zoom and the saturation limit of a
// picked or dragged point. Chart units are °C across and g/kg up in both unit systems.

#include "charts/plot/axes.h"
#include "core/option_table.h"
#include "core/psychrometrics.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace tavoline::air_handling_chart {

inline constexpr double VIEW_T_LO = -20.0;
inline constexpr double VIEW_T_HI = 60.0;
inline constexpr double VIEW_W_TOP = 90.0;
// A typed dry bulb may go down to the moist-air engine's own limit; the chart widens to show it.
inline constexpr double INPUT_T_LO = psychrometrics::MIN_T_C;
inline constexpr double ZOOM_STEP = 1.22;
inline constexpr double PICK_LIMIT_PX = 28.0;

// The process lines' style: each kind's own (the empty key), or one for all.
inline constexpr OptionTable<std::u16string_view, 5> LINE_STYLES{{{u"", u"自动(按类型)"},
                                                                  {u"-", u"实线"},
                                                                  {u"--", u"虚线"},
                                                                  {u":", u"点线"},
                                                                  {u"-.", u"点划线"}}};

// The marker colour of a state by its source code.
QString source_color(const QString& source);

// The short chart label of a state name.
QString abbr(const QString& name);

enum class HAnchor { Left, Right };
enum class VAnchor { Bottom, Top };
struct LabelPlacement {
    QPointF offset_pt;
    HAnchor ha = HAnchor::Left;
    VAnchor va = VAnchor::Bottom;
    bool operator==(const LabelPlacement&) const = default;
};
// The label goes to the side away from the processes that leave `at` toward `others`.
LabelPlacement label_offset_for(QPointF at, const std::vector<QPointF>& others);

// The chart's low dry-bulb limit is VIEW_T_LO, or lower where a state or a drawn hour lies at
// or below it (psychro_chart::view_t_low); t_low below is that limit.

// The view that fits the states (dry bulb, humidity ratio); none without states.
std::optional<plot::View> fitted_view(const std::vector<QPointF>& states, double t_low = VIEW_T_LO);

// The view moved inside the chart limits, keeping its spans where it can. `w_low` (g/kg, not
// above 0) is the lowest the view may start at: the page keeps a margin below 0 g/kg for markers.
plot::View clamp_view(const plot::View& view, double t_low = VIEW_T_LO, double w_low = 0.0);

// The view after one wheel notch about (x, y); none when the zoom is refused.
std::optional<plot::View> zoom_view(const plot::View& view, QPointF at, bool zoom_in, double t_low = VIEW_T_LO,
                                    double w_low = 0.0);

// The point clipped to the chart and its humidity ratio limited to saturation at p_kPa.
QPointF clamp_point(double tdb, double w_gkg, double p_kPa, double t_low = VIEW_T_LO);

// Offset in points of a process label: 12 pt along the unit normal of the segment.
QPointF process_label_offset(QPointF from, QPointF to);

}  // namespace tavoline::air_handling_chart
