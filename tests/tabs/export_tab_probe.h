#pragma once
// What tests of the export page reach that has no object name of its own: its controller
// and its progress strip.

#include "tabs/export/export_tab.h"
#include "ui/background_task.h"
#include "ui/task_progress.h"

namespace tavoline {

struct ExportTabProbe {
    const ExportTab& page;
    BackgroundTaskController& controller() const { return *page._export_controller; }
    TaskProgressPanel& strip() const { return *page.task_progress; }
};

}  // namespace tavoline
