#pragma once
// What the time-series charts share: the explanation box, axis styling, titles and the
// values of the selection. Internal to the chart builders.

#include "charts/timeseries_charts.h"

namespace tavoline::timeseries_charts::detail {

// The page's main data colour.
inline constexpr char MAIN_COLOR[] = "#2d7ff9";

// A wrapped note in a box under the axes; the figure's bottom margin grows with its lines.
void explain(plot::Figure& figure, plot::Axes& axes, const QString& text);
// Hides the top and right frame lines; the zero left limit drops the x margins and starts x
// at 0; the tight layout fits the decorations.
void style_ax(plot::Figure& figure, plot::Axes& axes, bool zero_left = false, bool tight = true);
// A message in the middle of the axes.
void centred_text(plot::Axes& axes, const QString& text, double size = 12.0);
void light_grid(plot::Axes& axes);

// The field's values with missing codes as NaN.
std::vector<double> values(const EPWData& view, const QString& field);
// The finite values inside the selection, in record order.
std::vector<double> selected_finite(const std::vector<double>& values, const std::optional<BoolMask>& mask);
inline bool selected(const std::optional<BoolMask>& mask, std::size_t i) { return !mask || (*mask)[Eigen::Index(i)]; }

inline ChartOutcome hover_only(HoverCode code) {
    ChartOutcome out;
    out.xfmt = code;
    return out;
}

// "<head> — <label>（<period>）"
QString chart_title(const QString& head, const QString& label, const QString& period);

// The four distribution charts.
ChartOutcome draw_advanced(plot::Figure& figure, const ChartRequest& request);

}  // namespace tavoline::timeseries_charts::detail
