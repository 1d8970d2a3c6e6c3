#pragma once
// The comfort page's analysis runs, and the few widgets of the quality page that tests cannot
// find by name: some carry a style name that several labels share, the cards none.

#include "tabs/comfort/comfort_tab.h"
#include "tabs/quality/quality_tab.h"
#include "ui/background_task.h"
#include "ui/task_progress.h"

#include <QLabel>

namespace tavoline {

// The comfort page's analysis runs, by the name the page gives their controller.
inline BackgroundTaskController& comfort_runs(const ComfortTab& page) {
    return *page.findChild<BackgroundTaskController*>(QStringLiteral("comfort_analysis"));
}

struct QualityTabProbe {
    const QualityTab& page;
    QLabel* issue_note() const { return page.issue_note; }
    QLabel* provenance() const { return page.provenance; }
    // The card that shows the value of `key`.
    QWidget* card(const QString& key) const { return page.cards.at(key)->parentWidget(); }
    BackgroundTaskController& controller() const { return *page._quality_controller; }
    TaskProgressPanel& strip() const { return *page.task_progress; }
};

}  // namespace tavoline
