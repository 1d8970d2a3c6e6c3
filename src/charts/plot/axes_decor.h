#pragma once
// The texts of an axes' decorations as laid out for one drawing (internal).

#include "charts/plot/axes.h"
#include "charts/plot/render_context.h"

namespace tavoline::plot {

struct Axes::Decor {
    std::vector<std::pair<detail::TextLayout, QColor>> texts;
    QRectF bounds;  // the axes box and every decoration
    void add(detail::TextLayout layout, const QColor& color) {
        bounds = bounds.united(layout.bounds);
        texts.emplace_back(std::move(layout), color);
    }
};

}  // namespace tavoline::plot
