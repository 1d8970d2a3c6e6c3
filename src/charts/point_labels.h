#pragma once
// Labels of points on a chart, placed once the axes have their final pixels: each beside its
// point, inside the axes and clear of the markers, of the texts already written and of the labels
// placed before it; one that has no free place near its point stands further off with a leader
// line to it.

#include "charts/plot/axes.h"
#include "charts/plot/figure.h"

#include <QRectF>

#include <vector>

namespace tavoline::point_labels {

// The gid of a text that labels the data point at its position (made with annotate), and of
// the leader lines place() draws.
inline constexpr char16_t GID[] = u"tavoline-point-label";
inline constexpr char16_t LEADER_GID[] = u"tavoline-point-leader";

// The labels (texts of GID) of the axes.
std::vector<plot::Text*> labels_of(const plot::Axes& ax);

// Places each label, in order, unless it stands free already, at the nearest free offset from its
// point (`markers`, figure pixels, are the point marks to keep clear of), and adds a leader line
// to each one moved beyond its second ring. A label with no free place takes the place of least
// overlap inside the axes.
// The boxes of the placed labels are appended to `taken`. The leader lines of an earlier call
// go first: one call places every label of the axes that may have one.
void place(plot::Axes& ax, const std::vector<plot::Text*>& labels, const std::vector<QRectF>& markers,
           std::vector<QRectF>& taken, bool leaders = true);

// The boxes (figure pixels) of the visible texts of the axes other than `except`.
std::vector<QRectF> text_boxes(const plot::Axes& ax, const std::vector<plot::Text*>& except = {});

// A square of half side `reach_pt` around each data point, in figure pixels.
std::vector<QRectF> marker_boxes(const plot::Axes& ax, const std::vector<QPointF>& points, double reach_pt);

}  // namespace tavoline::point_labels
