#include "charts/psychro_overlays.h"

#include "core/psychrometrics.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavoline::psychro_chart {

namespace {

constexpr double kStep = 0.25;  // °C and g/kg between the samples of a cut outline

struct Saturation {
    double p;
    // NaN above the boiling point: no humidity saturates there.
    double w(double t) const { return psychrometrics::sat_humidity_ratio(t, p) * 1000.0; }
    bool below(QPointF v) const {
        const double ws = w(v.x());
        return std::isnan(ws) || v.y() <= ws;
    }
    // The point where a to b crosses the curve, on the inside of it.
    QPointF crossing(QPointF inside, QPointF outside) const {
        for (int i = 0; i < 60; ++i) {
            const QPointF mid = (inside + outside) / 2.0;
            (below(mid) ? inside : outside) = mid;
        }
        return inside;
    }
};

// Edges split so that an edge bulging across the curve between two inside vertices is cut.
std::vector<QPointF> densified(const std::vector<QPointF>& polygon) {
    std::vector<QPointF> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double len = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        const int n = std::clamp(int(std::ceil(len / kStep)), 1, 4000);
        for (int k = 0; k < n; ++k) out.push_back(a + (b - a) * (double(k) / n));
    }
    return out;
}

// Curve samples strictly between two dry bulbs, in the direction of travel, each on or below it.
void follow_curve(const Saturation& sat, double from, double to, std::vector<QPointF>& out) {
    const int n = int(std::ceil(std::abs(to - from) / kStep));
    for (int k = 1; k < n; ++k) {
        const double t = from + (to - from) * (double(k) / n);
        const double w = sat.w(t);
        if (std::isfinite(w)) out.emplace_back(t, std::nextafter(w, -HUGE_VAL));
    }
}

}  // namespace

std::vector<QPointF> clip_below_saturation(const std::vector<QPointF>& polygon, double p_kPa) {
    const Saturation sat{p_kPa};
    std::vector<QPointF> ring = densified(polygon);
    // Start inside, so that every exit from the region is followed by its entry.
    const auto first = std::find_if(ring.begin(), ring.end(), [&](QPointF v) { return sat.below(v); });
    if (first == ring.end()) return {};  // an edge with both ends above the convex curve stays above it
    std::rotate(ring.begin(), first, ring.end());
    std::vector<QPointF> out;
    double exit_t = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const QPointF a = ring[i], b = ring[(i + 1) % ring.size()];
        const bool in_a = sat.below(a), in_b = sat.below(b);
        if (in_a) out.push_back(a);
        if (in_a && !in_b) {
            const QPointF x = sat.crossing(a, b);
            out.push_back(x);
            exit_t = x.x();
        } else if (!in_a && in_b) {
            const QPointF x = sat.crossing(b, a);
            follow_curve(sat, exit_t, x.x(), out);
            out.push_back(x);
        }
    }
    return out;
}

void place_names(const plot::Figure& fig, const plot::Axes& ax, const std::vector<NamedRegion>& names,
                 std::vector<QRectF> obstacles) {
    constexpr double kGridPx = 5.0, kClearancePx = 2.0;
    const auto box_of = [&](const plot::Artist& a) { return fig.text_extent_px(a, &ax); };
    const auto is_name = [&](const plot::Artist* a) {
        return std::any_of(names.begin(), names.end(), [&](const NamedRegion& n) { return n.text == a; });
    };
    for (const plot::Artist* a : ax.artists()) {
        if (dynamic_cast<const plot::Text*>(a) != nullptr && a->visible() && !is_name(a)) {
            const QRectF b = box_of(*a);
            if (!b.isEmpty()) obstacles.push_back(b);
        }
    }
    const QRectF frame = fig.axes_rect_px(ax).adjusted(kClearancePx, kClearancePx, -kClearancePx, -kClearancePx);
    const auto overlap = [&](const QRectF& box) {
        double area = 0.0;
        for (const QRectF& o : obstacles) {
            const QRectF i = box.intersected(o.adjusted(-kClearancePx, -kClearancePx, kClearancePx, kClearancePx));
            if (!i.isEmpty()) area += i.width() * i.height();
        }
        return area;
    };
    for (const NamedRegion& n : names) {
        if (n.text == nullptr || n.region.empty()) continue;
        QPolygonF region;
        QPointF mean;
        for (const QPointF& v : n.region) {
            region << ax.data_to_pixel(v);
            mean += region.back();
        }
        mean /= double(region.size());
        const QPointF anchor = ax.data_to_pixel(n.text->position());
        const QRectF box = box_of(*n.text);
        // Inside the region first; a region too crowded for its name has it beside it, as near
        // as there is room, farther out only where the room nearer is taken by other names.
        const auto candidates = [&](bool inside, double reach) {
            const QRectF area = region.boundingRect().adjusted(-reach, -reach, reach, reach).intersected(frame);
            std::vector<QPointF> out;
            for (double y = area.top(); y <= area.bottom(); y += kGridPx) {
                for (double x = area.left(); x <= area.right(); x += kGridPx) {
                    if (region.containsPoint({x, y}, Qt::OddEvenFill) == inside) out.emplace_back(x, y);
                }
            }
            const auto dist = [&](QPointF c) { return std::hypot(c.x() - mean.x(), c.y() - mean.y()); };
            std::sort(out.begin(), out.end(), [&](QPointF l, QPointF r) { return dist(l) < dist(r); });
            return out;
        };
        QPointF best = anchor;
        double least = std::numeric_limits<double>::infinity();
        const double h = box.height();
        const double everywhere = std::max(frame.width(), frame.height());
        const std::pair<bool, double> stages[] = {{true, 0.0}, {false, 2.0 * h}, {false, 4.0 * h}, {false, 8.0 * h},
                                                  {false, everywhere}};
        for (const auto& [inside, reach] : stages) {
            for (const QPointF& c : candidates(inside, reach)) {
                const QRectF moved = box.translated(c - anchor);
                if (!frame.contains(moved)) continue;
                const double o = overlap(moved);
                if (o < least) {
                    least = o;
                    best = c;
                }
                if (o == 0.0) break;
            }
            if (least == 0.0) break;
        }
        if (least == std::numeric_limits<double>::infinity() && !frame.contains(box)) {
            // The region lies out of view: its name has no place on the chart, nor beside it.
            n.text->set_visible(false);
            continue;
        }
        if (const auto at = ax.pixel_to_data(best)) n.text->set_position(*at);
        obstacles.push_back(box.translated(best - anchor));
    }
}

}  // namespace tavoline::psychro_chart
