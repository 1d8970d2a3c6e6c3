#pragma once
// A menu that a button opens runs its own event loop: what a test does with it runs from a
// timer inside that loop, once the menu is on screen.

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tavoline::test {

// Clicks `opener` and runs `act` on the popup menu it shows, then closes the menu, whatever
// `act` asserted; false when no menu showed.
inline bool on_popup_menu(QAbstractButton& opener, const std::function<void(QMenu&)>& act) {
    QTimer poll;
    poll.setInterval(0);
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        poll.stop();
        seen = true;
        act(*menu);
        menu->close();
    });
    poll.start();
    opener.click();
    return seen;
}

}  // namespace tavoline::test
