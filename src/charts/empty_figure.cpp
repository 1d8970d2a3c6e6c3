/*
 * Replaces a figure's content with one centred message; the text position is in axes fractions, so
 * it stays in the middle whatever rectangle is passed.
 */
#include "charts/empty_figure.h"

#include "charts/plot/axes.h"

namespace tavoline::empty_figure {

void draw(plot::Figure& figure, const QString& reason, QRectF rect) {
    figure.clear();
    plot::Axes& axes = *figure.add_axes(rect);
    axes.set_axis_off();
    axes.text(0.5, 0.5, reason,
              {.font = {.size = 13}, .color = "#6b7686", .ha = plot::HAlign::Center, .va = plot::VAlign::Center},
              plot::Coords::Axes);
}

}  // namespace tavoline::empty_figure
