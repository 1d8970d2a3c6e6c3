#pragma once
// The few widgets of the comfort and quality pages that tests cannot find by name: some
// carry a style name that several labels share, the quality cards none.

#include "tabs/comfort/comfort_tab.h"
#include "tabs/quality/quality_tab.h"
#include "ui/background_task.h"
#include "ui/task_progress.h"

#include <QLabel>

namespace tavoline {

struct ComfortTabProbe {
    const ComfortTab& page;
    QLabel* range_detail() const { return page.range_detail; }
    const std::set<int>& rendered_tabs() const { return page._rendered_result_tabs; }
    const std::shared_ptr<const ComfortResult>& result() const { return page.result; }
    BackgroundTaskController& analysis_controller() const { return *page._analysis_controller; }
    // The request an analysis started now would make.
    static std::optional<AnalysisRequest> request(ComfortTab& page) { return page._build_analysis_request(true); }
    // As the background task reports a run that failed with `description`.
    static void fail_analysis(ComfortTab& page, const QString& description) {
        page._background_analysis_failed(description);
    }
};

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
