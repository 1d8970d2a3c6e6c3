#pragma once
// Monthly, weekly or daily maximum, minimum and mean curves of one weather field, from the
// statistics profiles (missing and rejected values take no part).

#include "charts/plot/figure.h"
#include "core/epw_io.h"

#include <QString>

#include <array>

namespace tavoline::plot_timeseries {

enum class SummaryMode : unsigned char { monthly, weekly, daily };

// The day of year on which each month begins in a common year.
inline constexpr std::array<int, 12> MONTH_START_DAYS{1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

struct SummaryOptions {
    SummaryMode mode = SummaryMode::daily;
    QString title{};   // empty: "%s 时序统计" of the y label
    QString color = QStringLiteral("#1f77b4");  // of the mean curve
    QString ylabel{};  // empty: the field name
    bool mean = true;
    bool max = true;
    bool min = true;
};

// Clears the axes and draws the switched-on curves (maximum, minimum, then the mean on top);
// a curve with a point that has no neighbour (one month chosen) carries markers.
// Weekly points stand at ISO week − 1, so a point's position + 1 is its week number and the
// month ticks keep to the weeks drawn. KeyError for an unknown field; the time model's
// ValueError for records with invalid times.
plot::Axes& plot_summary(plot::Figure& figure, plot::Axes& axes, const EPWData& dataset, const QString& field,
                         const SummaryOptions& options = {});

}  // namespace tavoline::plot_timeseries
