#pragma once
// What the wind-rose controls mean: the records of the chosen period, the legend key of the
// legend combo and the numbers typed into the step and speed-limit boxes.

#include "core/epw_io.h"
#include "core/time_model.h"
#include "tabs/windrose/windrose_chart.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavoline::windrose_period {

// Day of the year of every record from its month and day, on a leap calendar when any record
// is dated 29 February; 0 for a record whose month and day form no date.
std::vector<int> day_numbers(const EPWData& data);

// The records of the preset's period: every record, a month, a season's three months, or
// (for anything else) the days ds … de of `doy`.
BoolMask selection_mask(const EPWData& data, const std::vector<int>& doy, windrose_chart::Preset preset, int ds,
                        int de);

// The name snapshots and the renderer know a legend place by: "top_left" … "bottom_bar".
QString legend_key(windrose_chart::LegendPlace place);

// The step of the step box: text that is no number gives 2.0; a number is returned as read,
// NaN and infinities included, for the caller to refuse.
double parse_step(const QString& text);

// "数据实际范围: lo – hi m/s" of the speeds at or above the calm threshold; a dash when none is.
QString speed_range_text(const Eigen::ArrayXd& speeds, double calm_threshold);

// A speed-limit box: none when blank; no value at all (the outer optional) when the text is
// not a finite number.
std::optional<std::optional<double>> parse_limit(const QString& text);

}  // namespace tavoline::windrose_period
