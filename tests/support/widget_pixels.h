#pragma once
// What a widget looks like on screen, for tests that check colours by rendering instead of
// reading style-sheet text (a rule can be in the sheet and still lose to a more specific one).
// Header-only: only the widget test programs link Qt Widgets.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdlib>

namespace tavoline::test {

// The widget as it paints itself now, at one device pixel per logical pixel.
inline QImage rendered(QWidget& widget) {
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// The colour at a point of the rendered widget; the centre when no point is given.
inline QColor rendered_color(QWidget& widget, QPoint at = QPoint(-1, -1)) {
    const QImage image = rendered(widget);
    if (at == QPoint(-1, -1)) at = image.rect().center();
    return image.pixelColor(at);
}

// Whether two colours agree channel by channel within `tolerance` (anti-aliasing, blending).
inline bool same_color(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace tavoline::test
