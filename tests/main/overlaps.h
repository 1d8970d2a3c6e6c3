#pragma once
// Finds what a window draws over something else, or cannot show at all:
// - two visible sibling widgets that share pixels (a layout squeezed below its minimum lays
//   its rows over one another; a nested widget lies within its parent by design);
// - a widget that reaches out of an ancestor, which clips it, unless the ancestor is the
//   viewport of a scroll area that can scroll the hidden part into view;
// - two framed texts, legends or tables of one chart that lie over each other.
//
// Only what is on screen counts: hidden widgets, widgets of no size, the pages of a stack
// that are not current, and other windows are left out.

#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace tavoline::test {

struct Overlap {
    enum class Kind { Siblings, Clipped, ChartBoxes };
    Kind kind;
    QString first;   // the widget, or a chart's box
    QString second;  // the widget over it, the ancestor that clips it and by how much, or the other box
    QRect shared;    // the pixels drawn twice (or the clipped widget), in window or figure pixels
};

// Everything under `root` (itself included) that is drawn over or clipped.
std::vector<Overlap> overlaps(const QWidget& root);

// One line per finding, for a failure message.
QString describe(const Overlap& overlap);

}  // namespace tavoline::test
