#pragma once
// The hover readout of the time-series chart: which data point the pointer snaps to, and how
// its x value reads for each kind of chart. Pure functions; the page paints the result.

#include "charts/timeseries_charts.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavoline::timeseries_interaction {

using timeseries_charts::HoverCode;

struct Curve {
    std::vector<double> x, y;
    QString label;
};

struct Snap {
    std::size_t curve = 0;
    double x = 0, y = 0;
};

// The point nearest to the pointer in data coordinates: per curve the neighbour nearer in x
// within max(0.75 × the median x spacing, 1.5 % of the x range), then the one of least
// vertical distance relative to the y range (the earlier curve on ties). None when the
// ranges are not positive or nothing is near.
std::optional<Snap> nearest_point(const std::vector<Curve>& curves, QPointF pointer, double x_range,
                                  double y_range);

// The x value as the readout writes it. Time codes take x as an hour-ending stamp in days
// since 1970-01-01 UTC; `interval` says the variable describes the hour before it.
QString fmt_x(HoverCode code, double x, bool interval, bool leap);

// "<label>\n<x>\n<y> <unit>"; labels empty or starting with "_" are left out.
QString readout_text(const QString& label, const QString& x_text, double y, const QString& unit);

}  // namespace tavoline::timeseries_interaction
