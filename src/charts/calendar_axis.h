#pragma once
// The month axis of the charts over hourly records: x in date numbers (days) of one calendar
// year, a tick at the first of each month.

#include "charts/plot/axes.h"

#include <vector>

namespace tavoline::calendar_axis {

// The date number of midnight (UTC) at the start of the day.
double day_number(int year, int month, int day);

// Ticks "1月" … at the first of each month from the first to the last of `months` (all twelve
// when empty) of calendar year `year`, and the x range over exactly those months.
void set_month_axis(plot::Axes& axes, std::vector<int> months, int year);

}  // namespace tavoline::calendar_axis
