#pragma once
// How long the window's current status message stays.

#include "main/main_window.h"

#include <QStatusBar>
#include <QTimer>

namespace tavoline::test {

// The message's timeout in ms; 0 when it stays until replaced.
inline int status_timeout(const MainWindow& window) {
    const auto* timer = window.statusBar()->findChild<QTimer*>();
    return timer && timer->isActive() ? timer->interval() : 0;
}

}  // namespace tavoline::test
