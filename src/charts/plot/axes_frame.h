#pragma once
// The mapping between data coordinates and figure pixels of one axes (internal).

#include "charts/plot/artist.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tavoline::plot::detail {

// The mapping of one axes at the time it is drawn.
struct AxesFrame {
    QRectF rect{};  // figure pixels
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool polar = false;
    QPointF centre{};
    double radius = 0;
    double theta_offset = 0;
    int theta_direction = 1;

    QPointF data_to_px(double x, double y) const;
    std::optional<QPointF> px_to_data(QPointF px) const;
    QPointF to_px(Coords coords, double x, double y, QSizeF figure_px) const;
    // The clip region of the axes (its box, or its circle when polar).
    QPainterPath clip_path() const;
};

}  // namespace tavoline::plot::detail
