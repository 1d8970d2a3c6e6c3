#pragma once
// The two figures of the design-conditions page: monthly degree days as paired bars, and the
// hours per 1 °C dry-bulb bin coloured by heating, neutral and cooling range.

#include "charts/plot/figure.h"
#include "core/design_conditions.h"

#include <QStringList>

#include <array>

namespace tavoline::design_charts {

inline constexpr char HDD_COLOR[] = "#2d7ff9";
inline constexpr char CDD_COLOR[] = "#f5871f";
inline constexpr char NEUTRAL_COLOR[] = "#2ca02c";

// "1月" … "12月".
QStringList months_cn();

using MonthlyValues = std::array<double, 12>;

// The value axis reaches 1.12 × the largest finite monthly value, never below 1.12; a month
// with NaN has no bar and no label.
void draw_hdd_chart(plot::Figure& figure, const MonthlyValues& hdds, const MonthlyValues& cdds, double base_c);

// Below 0 °C heating blue, above 26 °C cooling orange, otherwise green; by the bin's lower edge.
const char* bin_color(double lower_edge_c);

void draw_bin_chart(plot::Figure& figure, const TemperatureHistogram& histogram);

}  // namespace tavoline::design_charts
