#pragma once
// Whether an axes' legend stands clear of its data: no point, box or line of the other
// artists lies inside the legend's box as the figure lays it out.

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "charts/plot/figure.h"
#include "charts/plot/legend.h"
#include "charts/plot/render_context.h"

#include <gtest/gtest.h>

#include <QPolygonF>
#include <QRectF>

#include <optional>

namespace tavoline::test {

// Fails for each mark of `ax`'s data that the legend covers; `min_boxes` is how many boxes the
// data must give at least (bars or boxes that must have been found).
inline void expect_legend_covers_no_data(const plot::Figure& fig, const plot::Axes& ax, std::size_t min_boxes = 0) {
    QRectF scratch;
    auto backend = plot::detail::make_extent_backend(&scratch);
    plot::detail::RenderContext ctx(fig, *backend, true);
    ctx.set_axes(&ax);
    std::optional<QRectF> legend;
    plot::detail::Obstacles data_marks;
    for (const plot::Artist* a : ax.artists()) {
        plot::detail::Obstacles o;
        a->legend_obstacles(ctx, o);
        if (dynamic_cast<const plot::Legend*>(a)) {
            legend = o.boxes.front();
        } else if (!dynamic_cast<const plot::Text*>(a)) {
            data_marks.points.insert(data_marks.points.end(), o.points.begin(), o.points.end());
            data_marks.boxes.insert(data_marks.boxes.end(), o.boxes.begin(), o.boxes.end());
            data_marks.paths.insert(data_marks.paths.end(), o.paths.begin(), o.paths.end());
        }
    }
    ASSERT_TRUE(legend);
    ASSERT_GE(data_marks.boxes.size(), min_boxes);
    for (const QPointF& p : data_marks.points) EXPECT_FALSE(legend->contains(p)) << p.x() << ", " << p.y();
    for (const QRectF& b : data_marks.boxes) EXPECT_FALSE(legend->intersects(b)) << b.x() << ", " << b.y();
    for (const QPolygonF& line : data_marks.paths) {
        for (qsizetype k = 0; k + 1 < line.size(); ++k) {
            for (int step = 0; step <= 20; ++step) {
                const QPointF at = line[k] + (line[k + 1] - line[k]) * (step / 20.0);
                EXPECT_FALSE(legend->contains(at)) << "a line through the legend at " << at.x() << ", " << at.y();
            }
        }
    }
}

}  // namespace tavoline::test
