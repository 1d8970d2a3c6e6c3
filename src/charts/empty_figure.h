#pragma once
// A figure with nothing to show says why in its own plot, so that no chart of an earlier
// choice stays on screen under a choice that selects nothing.

#include "charts/plot/figure.h"

#include <QRectF>
#include <QString>

namespace tavoline::empty_figure {

// Clears the figure and writes `reason` in the middle of a frameless axes at `rect` (figure
// fractions).
void draw(plot::Figure& figure, const QString& reason, QRectF rect = {0.1, 0.1, 0.8, 0.8});

}  // namespace tavoline::empty_figure
