#pragma once
// A mouse wheel turned over a widget, delivered the way Qt delivers one from the window
// system (Qt Test has no wheel): a widget that takes focus by the wheel gets it first, then
// the event goes to the widget under the pointer and, while none accepts it, on to each
// parent up to the window. Header-only: only the widget test programs link Qt Widgets.

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace tavoline::test {

// One notch (120) per step; negative turns towards the user, which scrolls a column down.
// Returns the widget that accepted the event, or null when none did.
inline QWidget* turn_wheel(QWidget* target, int delta_y) {
    for (QWidget* w = target; w != nullptr; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
        if (w->isWindow()) break;
    }
    const QPoint global = target->mapToGlobal(target->rect().center());
    for (QWidget* w = target; w != nullptr; w = w->parentWidget()) {
        QWheelEvent event(QPointF(w->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, delta_y), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
        if (event.isAccepted()) return w;
        if (w->isWindow()) break;
    }
    return nullptr;
}

}  // namespace tavoline::test
