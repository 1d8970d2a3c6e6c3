#pragma once
// The psychrometric page's chart as a function of plain values: the control values, the
// dataset and what other workspaces asked the chart to show. The page reads its widgets into
// these records once per draw; the chart export and the reports build the same figure from
// the same records without any widget.

#include "charts/plot/figure.h"
#include "charts/plot_psychro.h"
#include "tabs/psychro/psychro_chart_interaction.h"
#include "tabs/psychro/psychro_data.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavoline {

// The chart controls of the psychrometric page, by value; the defaults are the page's.
struct PsychroControlValues {
    PeriodControls period{};
    bool frequency = false;               // a frequency grid instead of points
    psychro_data::ColourBy color_by = psychro_data::ColourBy::none;
    plot::Color point_color = psychro_chart::C_PTS;
    psychro_data::PointSize point_size = psychro_data::PointSize::automatic;
    bool frequency_share = false;         // grid values as shares of the period, not hours
    psychro_data::GridPrecision frequency_bins = psychro_data::GridPrecision::automatic;
    bool rh_lines = true, enthalpy_lines = true, wetbulb_lines = true, volume_lines = true;
    bool line_labels = true;
    bool legend = true;
    bool fit = true;
    bool scenarios = false;  // the comfort workspace's applied indoor scenario points
    bool ashrae = false;
    bool givoni = false;
    psychro_data::PressureMode pressure_mode = psychro_data::PressureMode::median;
    double custom_pressure_kpa = 101.325;
};

// An indoor comfort scenario, drawn as a labelled diamond at the chart pressure.
struct ScenarioMarker {
    QString name;
    double tdb = 0.0;  // °C
    double rh = 0.0;   // %
    double pmv = 0.0;
    bool comfortable = false;
};

// What the chart shows besides the controls: the page's marks and what other workspaces asked for.
struct PsychroChartExtras {
    std::vector<Eigen::Index> marks;               // records, in mark order
    std::vector<Eigen::Index> analysis_highlight;  // sorted distinct records
    QString analysis_highlight_label;
    std::optional<ChartHighlight> air_state;
    std::optional<QStringList> strategy_keys;  // the strategies to show; none: all
    std::vector<ScenarioMarker> scenarios;     // drawn when the controls ask for them
};

// One chart of the controls, computed before anything is drawn.
struct PsychroFigurePlan {
    PeriodWeather period;
    QString period_label;
    ReferencePressure pressure;
    PsychroPlotOptions options;
    Eigen::ArrayXd w_gkg;           // of the period records at the chart pressure
    double marker_area = 5.0;       // pt², of the adaptive point style
    std::int64_t highlighted = 0;   // analysis-highlighted records inside the period
    std::int64_t outside_view = 0;  // valid period records outside the chart's view
    bool show_scenarios = false;
};

struct PsychroFigure {
    plot::Axes* ax = nullptr;
    PsychroChartState chart;
};

namespace psychro_figure {

// The plan for the period the controls choose; none when that period has no valid record.
// One unfilled ring marker at (x, y): highlights and the selection.
plot::Scatter* ring(plot::Axes& ax, double x, double y, double area, const plot::Color& edge, double width, double z);
// The ring of the selected point.
plot::Scatter* selection_ring(plot::Axes& ax, double tdb, double w_gkg);

std::optional<PsychroFigurePlan> plan(const EPWData& data, const PsychroControlValues& controls,
                                      const PsychroChartExtras& extras);

// Draws the plan into a new axes of `fig` (cleared by the caller): the chart, the air-handling
// state, the scenario points and the analysis highlight, laid out tightly. The pixels depend
// only on the plan and the figure's size and resolution.
PsychroFigure draw(plot::Figure& fig, const PsychroFigurePlan& plan, const PsychroChartExtras& extras);

// What the chart under the hourly points shows besides the view and the axes box: the
// pressure and the skeleton's choices. None for a frequency grid, which lies under the lines
// and changes with the records.
std::optional<QByteArray> under_points_key(const PsychroFigurePlan& plan);

// " %s  |  有效小时 %s  |  排除 %s  |  参考压力 %.3f kPa  |  点尺寸 %s / %.0f pt²", with
// "  |  视图外 %s" after the excluded count when valid hours lie outside the view, and the
// analysis highlight when any of it is inside the period.
QString data_status_text(const PsychroFigurePlan& plan, const PsychroControlValues& controls,
                         const PsychroChartExtras& extras);

}  // namespace psychro_figure
}  // namespace tavoline
