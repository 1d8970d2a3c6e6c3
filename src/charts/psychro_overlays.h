#pragma once
// Geometry of the chart's overlays: polygons cut to the region below the saturation curve, and
// names placed inside their regions clear of each other and of what is already written.

#include "charts/plot/figure.h"

#include <QPointF>
#include <QRectF>

#include <vector>

namespace tavoline::psychro_chart {

// The part of a polygon (dry bulb °C, humidity ratio g/kg) on or below the saturation curve at
// p_kPa; where the polygon is cut its outline follows the curve. Empty when none of it lies
// below. Where water boils at p_kPa nothing saturates, so everything there is kept.
std::vector<QPointF> clip_below_saturation(const std::vector<QPointF>& polygon, double p_kPa);

// A text to place and the region (data coordinates) it names.
struct NamedRegion {
    plot::Text* text = nullptr;
    std::vector<QPointF> region;
};

// Moves each text, in order, to the point of its region nearest the region's vertex mean on
// screen where its box lies inside the axes and clear of `obstacles` (figure pixels), of the
// other texts of the axes and of the names placed before it. A name with no clear point takes
// the one of least overlap. Texts should be centred on their anchors.
void place_names(const plot::Figure& fig, const plot::Axes& ax, const std::vector<NamedRegion>& names,
                 std::vector<QRectF> obstacles = {});

}  // namespace tavoline::psychro_chart
