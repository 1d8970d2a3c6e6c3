#pragma once
// What the air-handling page's tests observe of its chart that no widget shows: the axes,
// where a state is drawn, its label and which states carry the selection ring.

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "tabs/air_handling/air_handling_tab.h"

#include <QPointF>
#include <QRectF>

#include <vector>

namespace tavoline {

struct AirHandlingTabProbe {
    AirHandlingTab& page;
    plot::Axes* ax() const { return page._ax; }
    QPointF pixel_of(const AirState& s) const { return page._ax->data_to_pixel({s.dry_bulb, s.humidity_ratio}); }
    QPointF pixel_at(double t, double w) const { return page._ax->data_to_pixel({t, w}); }
    std::size_t artist_count() const { return page._ax->artists().size(); }
    const plot::Text* label_of(std::int64_t state) const { return page._state_artists.at(state).label; }
    const plot::Text* process_label_of(std::int64_t process) const { return page._proc_artists.at(process).label; }
    // Where a state's or a process's label is drawn, in figure pixels.
    QRectF box_of(const plot::Text& label) const {
        return plot::text_box_px(*page._ax, label.position(), label.text(), label.options()).boundingRect();
    }
    std::vector<QRectF> state_label_boxes() const {
        std::vector<QRectF> boxes;
        for (const auto& [id, items] : page._state_artists) boxes.push_back(box_of(*items.label));
        return boxes;
    }
    std::vector<QRectF> process_label_boxes() const {
        std::vector<QRectF> boxes;
        for (const auto& [id, items] : page._proc_artists) boxes.push_back(box_of(*items.label));
        return boxes;
    }
    // The states drawn with the selection ring, ascending.
    std::vector<std::int64_t> ringed() const {
        std::vector<std::int64_t> ids;
        for (const auto& [id, items] : page._state_artists) {
            if (items.ring != nullptr) ids.push_back(id);
        }
        return ids;
    }
};

}  // namespace tavoline
