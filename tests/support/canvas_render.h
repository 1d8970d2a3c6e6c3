#pragma once
// The figure of a chart canvas rendered whole, as the canvas would without any kept image:
// what the canvas shows must equal it pixel for pixel. Header-only: only the widget test
// programs link Qt Widgets.

#include "ui/figure_canvas.h"

#include <QImage>
#include <QPainter>

namespace tavoline::test {

inline QImage whole_render(FigureCanvas& canvas) {
    QImage img(canvas.background().size(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(canvas.devicePixelRatioF());
    img.fill(Qt::transparent);
    QPainter p(&img);
    canvas.figure().render(p, QRectF(0, 0, canvas.width(), canvas.height()));
    return img;
}

}  // namespace tavoline::test
