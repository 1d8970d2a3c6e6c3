#pragma once
// The drawing and mouse half of the psychrometric page: the view limits, the Ctrl+wheel zoom,
// the snap to the nearest plotted record, the frequency cell under the pointer and the texts of
// the readout and the status strip. Pure functions; the page wires them to its canvas.

#include "core/hvac_process.h"
#include "charts/plot/axes.h"
#include "charts/plot_psychro.h"
#include "charts/psychro_chart.h"

#include <QPointF>
#include <QString>

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavoline {

// An air-handling state shown on the chart, at its own humidity ratio whatever the chart pressure.
struct ChartHighlight {
    QString name;
    double tdb = 0.0;    // °C
    double w_gkg = 0.0;  // g/kg
    std::int64_t state_id = 0;
};

namespace psychro_chart_interaction {

inline constexpr double ZOOM_FACTOR = 1.12;
inline constexpr double MIN_SPAN = 2.0;
inline constexpr double CLICK_RADIUS_PX = 30.0;

// The view moved inside t_low .. VIEW_T's high end by 0 .. VIEW_W_TOP with its span kept; a
// wider view becomes the range. t_low is the chart's own low end (psychro_chart::view_t_low).
plot::View clamp_view(const plot::View& view, double t_low = psychro_chart::VIEW_T.first);
// One wheel step about `centre` (zoom in for step > 0); none when the new span leaves the limits.
std::optional<plot::View> wheel_zoom(const plot::View& view, QPointF centre, double step,
                                     double t_low = psychro_chart::VIEW_T.first);
// 4 + 1.5·√area pixels, within 8 .. 18.
double hover_snap_radius(double marker_area);
// The nearest point within max_px (the first on a tie); none beyond.
std::optional<Eigen::Index> nearest_point(const std::vector<QPointF>& points, QPointF at, double max_px);

struct FrequencyCell {
    Eigen::Index ix = 0, iy = 0;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    std::int64_t count = 0;
    double share = 0.0;  // % of the grid's total
};
// The cell holding (x, y): its lower edges in, its upper edges out; none outside every cell.
std::optional<FrequencyCell> frequency_cell(const FrequencyGrid& grid, double x, double y);

// The seven readout texts (dbt, w, wbt, rh, h, dpt, vol); none gives the reset texts, and a
// value that was not computed shows its reset text.
std::array<QString, 7> readout_texts(const MoistAirState* state);
// Only dry bulb and humidity ratio, for a coordinate beyond saturation.
std::array<QString, 7> invalid_readout_texts(double tdb, double w_gkg);
inline constexpr std::array<const char*, 7> READOUT_KEYS{"dbt", "w", "wbt", "rh", "h", "dpt", "vol"};

QString free_coordinate_status(const MoistAirState& state);
QString actual_point_status(const QString& time_label, Eigen::Index record, double tdb, double w_gkg, double rh,
                            double h);
QString frequency_status(const FrequencyCell& cell);
QString selection_status(const QString& time_label, Eigen::Index record, const MoistAirState& state, double rh);
// "%s PMV %+.2f / PPD %.1f%%", "%s：未分配" for a non-finite PMV, "室内PMV尚未映射" for none.
QString scenario_text(const std::optional<QString>& name, double pmv, double ppd);

inline constexpr char16_t STATUS_BEYOND_SATURATION[] =
    u" 超过饱和边界：该坐标不代表有效湿空气状态；未计算 RH、焓、湿球、露点和比容";
inline constexpr char16_t STATUS_SNAP_ONLY[] = u" 附近没有实际 EPW 数据点；已启用“仅显示实际数据点状态”。";
inline constexpr char16_t STATUS_EMPTY_PERIOD[] = u" 该时间段无有效数据：请选择其他日期范围";
inline constexpr char16_t STATUS_INITIAL[] = u" 移动鼠标查看空气状态；点击散点查看对应月、日、时";

// A number with fixed decimals, "—" when it was not computed.
QString num(double value, int decimals);
// printf's "%+.*f", "—" when it was not computed.
QString signed_num(double value, int decimals);

}  // namespace psychro_chart_interaction
}  // namespace tavoline
