#pragma once
// The comfort page's side of the report exports: the four buttons' dialog, the busy state
// that keeps exports and the analysis apart, and the outcome texts in the page's strip.

#include <QString>

namespace tavoline {

class ComfortTab;

struct ComfortExportUi {
    // Once, after the page's layout: wires the export controller and the strip.
    static void initialize(ComfortTab& page);
    // Asks for the target and starts the job; true when a job was started.
    static bool export_dialog(ComfortTab& page, const QString& title, const QString& default_name, const QString& filter);
    static void set_export_busy(ComfortTab& page, bool busy, const QString& message = {});
    static void cancel_export(ComfortTab& page);
    static void export_completed(ComfortTab& page, double duration);
    static void export_cancelled(ComfortTab& page);
    // `committed`: the job had replaced its target before the outcome was dropped.
    static void export_discarded(ComfortTab& page, bool committed, double duration);
    static void export_failed(ComfortTab& page, const QString& target, const QString& message);
    static void export_idle(ComfortTab& page);
    // Hides a finished strip unless a task runs.
    static void hide_finished_progress(ComfortTab& page);
};

}  // namespace tavoline
