#include "main/overlaps.h"

#include "main/text_room.h"
#include "ui/mpl_canvas.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStackedLayout>
#include <QStackedWidget>

#include <climits>

namespace tavoline::test {
namespace {

// A box of a chart that reaches this far into another shares pixels with it; less is the
// rounding of two boxes drawn edge to edge.
constexpr double BOX_TOLERANCE_PX = 0.5;

// Widgets a user sees: shown, in this window, with pixels.
bool on_screen(const QWidget& widget) {
    return widget.isVisible() && !widget.isWindow() && widget.width() > 0 && widget.height() > 0;
}

// A size grip sits in its window's corner over whatever is there, by design.
bool laid_over_on_purpose(const QWidget& widget) { return qobject_cast<const QSizeGrip*>(&widget) != nullptr; }

std::vector<const QWidget*> children_on_screen(const QWidget& parent) {
    std::vector<const QWidget*> out;
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && on_screen(*widget)) out.push_back(widget);
    }
    return out;
}

// A stack lays its pages on one another and shows one at a time (or all, on purpose).
bool stacks_children(const QWidget& parent) {
    return qobject_cast<const QStackedWidget*>(&parent) || qobject_cast<const QStackedLayout*>(parent.layout());
}

QRect in_window(const QWidget& parent, QRect rect) {
    return QRect(parent.mapTo(parent.window(), rect.topLeft()), rect.size());
}

void check_siblings(const QWidget& parent, std::vector<Overlap>& out) {
    if (stacks_children(parent)) return;
    const std::vector<const QWidget*> children = children_on_screen(parent);
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            if (laid_over_on_purpose(*children[i]) || laid_over_on_purpose(*children[j])) continue;
            const QRect shared = children[i]->geometry().intersected(children[j]->geometry());
            if (shared.isEmpty()) continue;
            out.push_back({Overlap::Kind::Siblings, widget_name(*children[i]), widget_name(*children[j]),
                           in_window(parent, shared)});
        }
    }
}

// How far a scroll bar can move its contents before and after where they are now.
std::pair<int, int> scroll_reach(const QAbstractScrollArea& area, const QScrollBar& bar, Qt::ScrollBarPolicy policy) {
    if (policy == Qt::ScrollBarAlwaysOff) return {0, 0};
    const auto* view = qobject_cast<const QAbstractItemView*>(&area);
    const bool per_item = view && (bar.orientation() == Qt::Horizontal ? view->horizontalScrollMode()
                                                                        : view->verticalScrollMode()) ==
                                      QAbstractItemView::ScrollPerItem;
    // A view that scrolls by items reaches whatever lies in a direction it can still move in.
    if (per_item) return {bar.value() > bar.minimum() ? INT_MAX / 4 : 0, bar.value() < bar.maximum() ? INT_MAX / 4 : 0};
    return {bar.value() - bar.minimum(), bar.maximum() - bar.value()};
}

// The part of a parent's coordinates its children can be seen in: its rectangle, and for the
// viewport of a scroll area what the area can scroll into it.
QRect reachable(const QWidget& parent) {
    QRect room = parent.rect();
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent.parentWidget());
    if (!area || area->viewport() != &parent) return room;
    const auto [left, right] = scroll_reach(*area, *area->horizontalScrollBar(), area->horizontalScrollBarPolicy());
    const auto [up, down] = scroll_reach(*area, *area->verticalScrollBar(), area->verticalScrollBarPolicy());
    return room.adjusted(-left, -up, right, down);
}

// How far `rect` reaches out of `room` on each side that it does.
QString overhang(const QRect& rect, const QRect& room) {
    QStringList sides;
    const std::pair<int, const char*> out[] = {{room.left() - rect.left(), "left"},
                                               {rect.right() - room.right(), "right"},
                                               {room.top() - rect.top(), "top"},
                                               {rect.bottom() - room.bottom(), "bottom"}};
    for (const auto& [pixels, side] : out) {
        if (pixels > 0) sides << QStringLiteral("%1 px %2").arg(pixels).arg(QLatin1String(side));
    }
    return sides.join(QStringLiteral(", "));
}

// The first ancestor that hides part of `widget` where no scrolling shows it; a part already
// scrolled out of view is not followed further up.
const QWidget* clipping_ancestor(const QWidget& widget, QRect& whole, QString& hidden) {
    QRect rect = widget.geometry();
    for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
        const QRect room = reachable(*parent);
        if (!room.contains(rect)) {
            whole = in_window(*parent, rect);
            hidden = overhang(rect, room);
            return parent;
        }
        rect = rect.intersected(parent->rect());
        if (rect.isEmpty() || parent->isWindow()) return nullptr;
        rect.translate(parent->pos());
    }
    return nullptr;
}

void check_chart(const MplCanvas& chart, std::vector<Overlap>& out) {
    const std::vector<plot::FramedBox> boxes = chart.figure.framed_boxes();
    const QString name = widget_name(chart);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const QRectF shared = boxes[i].rect.intersected(boxes[j].rect);
            if (shared.width() <= BOX_TOLERANCE_PX || shared.height() <= BOX_TOLERANCE_PX) continue;
            out.push_back({Overlap::Kind::ChartBoxes, name + QStringLiteral(" box \"%1\"").arg(boxes[i].text),
                           QStringLiteral("box \"%1\"").arg(boxes[j].text), shared.toAlignedRect()});
        }
    }
}

// Depth first, so that a widget clipped because its parent is clipped is left to its parent's
// finding.
void walk(const QWidget& widget, bool parent_clipped, std::vector<Overlap>& out) {
    bool clipped = parent_clipped;
    if (!parent_clipped && !widget.isWindow()) {
        QRect whole;
        QString hidden;
        if (const QWidget* by = clipping_ancestor(widget, whole, hidden)) {
            out.push_back({Overlap::Kind::Clipped, widget_name(widget),
                           widget_name(*by) + QStringLiteral(" (%1 out of reach)").arg(hidden), whole});
            clipped = true;
        }
    }
    if (const auto* chart = qobject_cast<const MplCanvas*>(&widget)) check_chart(*chart, out);
    check_siblings(widget, out);
    for (const QWidget* child : children_on_screen(widget)) walk(*child, clipped, out);
}

}  // namespace

std::vector<Overlap> overlaps(const QWidget& root) {
    std::vector<Overlap> out;
    if (root.isVisible()) walk(root, false, out);
    return out;
}

QString describe(const Overlap& overlap) {
    const QRect& r = overlap.shared;
    const QString at = QStringLiteral("%1×%2 at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    switch (overlap.kind) {
    case Overlap::Kind::Siblings:
        return QStringLiteral("%1 and %2 overlap over %3").arg(overlap.first, overlap.second, at);
    case Overlap::Kind::Clipped:
        return QStringLiteral("%1, %2, is cut by %3").arg(overlap.first, at, overlap.second);
    case Overlap::Kind::ChartBoxes:
        return QStringLiteral("%1 lies over %2 by %3").arg(overlap.first, overlap.second, at);
    }
    return {};
}

}  // namespace tavoline::test
