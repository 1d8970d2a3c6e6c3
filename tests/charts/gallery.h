#pragma once
// Figures that use every kind of artist, shared by the gallery and thread tests.

#include "charts/plot/figure.h"

#include <memory>

namespace tavoline::plot::test {

// Identifiers the tests look for.
inline const QString kClippedId = QStringLiteral("gallery-clipped-polygon");
// The clip polygon of that patch, in data coordinates of its axes, and a point inside and one
// outside the clip region (both inside the unclipped polygon).
struct ClipProbe {
    Axes* axes = nullptr;
    QPointF inside, outside;
};

// Cartesian charts: lines, fills, scatter with colour bar, bars, box plot, texts, legends,
// mesh, image, table, twin axes.
std::unique_ptr<Figure> cartesian_gallery(ClipProbe* probe = nullptr);
// A stacked polar rose with a figure legend and a discrete colour bar.
std::unique_ptr<Figure> polar_gallery();
// A year of hourly values on a date axis with month ticks.
std::unique_ptr<Figure> date_gallery();

}  // namespace tavoline::plot::test
