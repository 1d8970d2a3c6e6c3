#pragma once
// The comfort page's analysis runs, which tests wait for.

#include "tabs/comfort/comfort_tab.h"
#include "ui/background_task.h"

namespace tavoline {

// The comfort page's analysis runs, by the name the page gives their controller.
inline BackgroundTaskController& comfort_runs(const ComfortTab& page) {
    return *page.findChild<BackgroundTaskController*>(QStringLiteral("comfort_analysis"));
}

}  // namespace tavoline
