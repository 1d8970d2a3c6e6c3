/*
 * Finds room for text beside data points by a greedy search in figure pixels. The helpers collect
 * the labels and turn other texts and point marks into boxes; place() then tries offsets around
 * each label's point and scores them by the area they cover. Each box it settles on becomes an
 * obstacle for the labels after it, so their order matters. The result holds only for the pixels
 * it was measured in, so a new layout or view needs another call.
 */
#include "charts/point_labels.h"

#include "charts/plot/artists.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace tavoline::point_labels {

namespace {

constexpr double kClearancePx = 2.0;
// Distances (points) of a label's near corner from its point; beyond the first, a leader line.
constexpr std::array<double, 5> kRings{6.0, 16.0, 28.0, 44.0, 64.0};
// Directions in the order they are tried: above right first, as a label is read.
constexpr std::array<std::pair<int, int>, 8> kDirections{{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

// Alignment is opposite to direction: a label to the right is left-aligned, so its near edge faces
// the point.
plot::HAlign h_of(int dx) { return dx > 0 ? plot::HAlign::Left : dx < 0 ? plot::HAlign::Right : plot::HAlign::Center; }
plot::VAlign v_of(int dy) { return dy > 0 ? plot::VAlign::Bottom : dy < 0 ? plot::VAlign::Top : plot::VAlign::Center; }

// Obstacles are grown by the clearance and their shares summed, so ground under two of them counts
// twice. A box 30 px wide, 1 px above a wider obstacle, scores 30 × 1 = 30.
double overlap(const QRectF& box, const std::vector<QRectF>& others) {
    double area = 0.0;
    for (const QRectF& o : others) {
        const QRectF both = box.intersected(o.adjusted(-kClearancePx, -kClearancePx, kClearancePx, kClearancePx));
        if (!both.isEmpty()) area += both.width() * both.height();
    }
    return area;
}

// The point of a box nearest to p.
QPointF nearest_on(const QRectF& box, QPointF p) {
    return {std::clamp(p.x(), box.left(), box.right()), std::clamp(p.y(), box.top(), box.bottom())};
}

}  // namespace

std::vector<plot::Text*> labels_of(const plot::Axes& ax) {
    std::vector<plot::Text*> out;
    for (plot::Artist* a : ax.artists()) {
        auto* t = dynamic_cast<plot::Text*>(a);
        if (t != nullptr && t->visible() && t->gid() == QStringView(GID)) out.push_back(t);
    }
    return out;
}

// Labels about to be placed belong in `except`, or their old positions would count as obstacles.
std::vector<QRectF> text_boxes(const plot::Axes& ax, const std::vector<plot::Text*>& except) {
    std::vector<QRectF> out;
    for (plot::Artist* a : ax.artists()) {
        const auto* t = dynamic_cast<const plot::Text*>(a);
        if (t == nullptr || !t->visible() || std::find(except.begin(), except.end(), t) != except.end()) continue;
        const QRectF box = ax.figure().text_extent_px(*t, &ax);
        if (!box.isEmpty()) out.push_back(box);
    }
    return out;
}

std::vector<QRectF> marker_boxes(const plot::Axes& ax, const std::vector<QPointF>& points, double reach_pt) {
    const double r = ax.figure().px(reach_pt);
    std::vector<QRectF> out;
    for (const QPointF& p : points) {
        const QPointF c = ax.data_to_pixel(p);
        if (std::isfinite(c.x()) && std::isfinite(c.y())) out.emplace_back(c - QPointF(r, r), c + QPointF(r, r));
    }
    return out;
}

void place(plot::Axes& ax, const std::vector<plot::Text*>& labels, const std::vector<QRectF>& markers,
           std::vector<QRectF>& taken, bool leaders) {
    ax.remove_if([](const plot::Artist& a) { return a.gid() == QStringView(LEADER_GID); });
    const plot::Figure& fig = ax.figure();
    const QRectF frame = fig.axes_rect_px(ax).adjusted(kClearancePx, kClearancePx, -kClearancePx, -kClearancePx);
    // A separate list, so that the markers are avoided without being reported in `taken`.
    std::vector<QRectF> avoid = markers;
    avoid.insert(avoid.end(), taken.begin(), taken.end());
    for (plot::Text* label : labels) {
        // A reference to the label's own options: each trial below changes the label itself.
        plot::TextOptions& o = label->options();
        const QPointF anchor = ax.data_to_pixel(label->position());
        if (!frame.contains(anchor)) {  // a point out of view hides its label with it
            o.clip_on = true;
            label->set_clip_on(true);  // the renderer clips by the artist's own flag
            continue;
        }
        struct Place {
            double ring = 0.0;
            int dx = 1, dy = 1;
            QRectF box;
        };
        // Where it stands already, when that is free.
        const QRectF own = plot::text_box_px(ax, label->position(), label->text(), o).boundingRect();
        if (frame.contains(own) && overlap(own, avoid) == 0.0) {
            avoid.push_back(own);
            taken.push_back(own);
            continue;
        }
        const plot::TextOptions before = o;
        std::optional<Place> best;
        // Starts at infinity so that the first box inside the frame is accepted, whatever it
        // overlaps.
        double least = std::numeric_limits<double>::infinity();
        const auto box_at = [&](double ring, int dx, int dy) {
            o.ha = h_of(dx);
            o.va = v_of(dy);
            // Keeps diagonal offsets at the ring's distance: ring 16 moves about 11.3 along each
            // axis.
            const double diagonal = dx != 0 && dy != 0 ? std::sqrt(0.5) : 1.0;
            o.offset = QPointF(dx, dy) * ring * diagonal;
            return plot::text_box_px(ax, label->position(), label->text(), o).boundingRect();
        };
        for (const double ring : kRings) {
            for (const auto& [dx, dy] : kDirections) {
                const QRectF box = box_at(ring, dx, dy);
                if (!frame.contains(box)) continue;
                const double area = overlap(box, avoid);
                // Strictly less, so a tie keeps the earlier try, which is on the nearer ring or in
                // the preferred direction.
                if (area < least) {
                    least = area;
                    best = Place{ring, dx, dy, box};
                }
                if (least == 0.0) break;
            }
            if (least == 0.0) break;
        }
        if (!best) {  // larger than the axes: it stays as it was
            o = before;
            avoid.push_back(own);
            taken.push_back(own);
            continue;
        }
        // The last trial need not be the best, so this call writes the best alignment and offset
        // back into the label.
        box_at(best->ring, best->dx, best->dy);
        avoid.push_back(best->box);
        taken.push_back(best->box);
        // With the second ring at 16, only labels at 28, 44 or 64 go on to get a leader.
        if (!leaders || best->ring <= kRings[1]) continue;
        const auto end = ax.pixel_to_data(nearest_on(best->box, anchor));
        if (!end) continue;
        plot::LineOptions line;
        line.color = o.bbox ? o.bbox->edgecolor : o.color;
        line.linewidth = 0.8;
        // Just below the label, so the text is drawn over the line's end.
        line.zorder = o.zorder - 0.05;
        const std::vector<double> xs{label->position().x(), end->x()}, ys{label->position().y(), end->y()};
        line.gid = QString::fromUtf16(LEADER_GID);
        ax.plot(xs, ys, line);
    }
}

}  // namespace tavoline::point_labels
