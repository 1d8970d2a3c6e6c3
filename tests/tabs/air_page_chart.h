#pragma once
// What the air-handling page's tests observe of its chart that no widget shows, read through
// the page's public chart interface: the axes, where a state is drawn, its label and which
// states carry the selection ring.

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "tabs/air_handling/air_handling_tab.h"

#include <QPointF>
#include <QRectF>

#include <vector>

namespace tavoline {

struct AirPageChart {
    const AirHandlingTab& page;
    plot::Axes* ax() const { return page.chart_axes(); }
    QPointF pixel_of(const AirState& s) const { return ax()->data_to_pixel({s.dry_bulb, s.humidity_ratio}); }
    QPointF pixel_at(double t, double w) const { return ax()->data_to_pixel({t, w}); }
    std::size_t artist_count() const { return ax()->artists().size(); }
    const plot::Text* label_of(std::int64_t state) const { return page.state_label(state); }
    const plot::Text* process_label_of(std::int64_t process) const { return page.process_label(process); }
    // Where a state's or a process's label is drawn, in figure pixels.
    QRectF box_of(const plot::Text& label) const {
        return plot::text_box_px(*ax(), label.position(), label.text(), label.options()).boundingRect();
    }
    std::vector<QRectF> state_label_boxes() const {
        std::vector<QRectF> boxes;
        for (const AirState* s : page.model().states().all()) {
            if (const plot::Text* label = label_of(s->id)) boxes.push_back(box_of(*label));
        }
        return boxes;
    }
    std::vector<QRectF> process_label_boxes() const {
        std::vector<QRectF> boxes;
        for (const Process* p : page.model().processes().all()) {
            if (const plot::Text* label = process_label_of(p->id)) boxes.push_back(box_of(*label));
        }
        return boxes;
    }
    // The states drawn with the selection ring, ascending.
    std::vector<std::int64_t> ringed() const { return page.ringed_states(); }
};

}  // namespace tavoline
