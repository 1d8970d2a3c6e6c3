#pragma once
// The open project and what belongs to it: where the working data came from (its file, the
// file's digest and size, the project file), opening and saving, the autosave with this
// window's recovery file, and the recent lists. The window it serves keeps the menus, the pages
// and the page protocol; the session drives them through the window's public interface.
// Opening and saving live in project_handling.cpp, the autosave and recovery in autosave.cpp,
// the recent lists in recent_lists.cpp.

#include "core/project_io.h"
#include "main/disk_stamp.h"
#include "tabs/page_host.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace tavoline {

class MainWindow;
namespace recovery {
class Session;
}

class ProjectSession {
public:
    // Reads the recent lists and starts the autosave (a timer of `window`).
    explicit ProjectSession(MainWindow& window);
    ~ProjectSession();
    ProjectSession(const ProjectSession&) = delete;
    ProjectSession& operator=(const ProjectSession&) = delete;

    // Where the working data came from; empty before the first load.
    const DataOrigin& origin() const { return origin_; }
    // True while a load replaces the data or restores page states: nothing is marked dirty then.
    bool restoring() const { return restoring_ > 0; }
    // Holds restoring() true for its lifetime, however it ends.
    class Restoring {
    public:
        explicit Restoring(ProjectSession& session) : session_(&session) { ++session_->restoring_; }
        ~Restoring() { release(); }
        Restoring(const Restoring&) = delete;
        Restoring& operator=(const Restoring&) = delete;
        void release() {
            if (session_) --session_->restoring_;
            session_ = nullptr;
        }

    private:
        ProjectSession* session_;
    };

    // Opening, without the unsaved-changes question: an EPW file as the working data, or a
    // project. load_project returns {"ok": true, "source_status", "working_sha256",
    // "analysis_consistent", "analysis_mismatches", "analysis_recalculated"} or {"ok": false,
    // "error"}; a non-interactive load shows no dialog and no box. A recovering load takes the
    // project path and the unsaved changes the recovery file records.
    void load_file(const QString& path);
    nlohmann::json load_project(const QString& path, bool interactive = true, bool recovering = false);
    // The same after the unsaved-changes question and a file dialog.
    void open_file();
    void open_project();
    // Whether an operation that replaces or closes the current project may go on: asks to save
    // unsaved changes.
    bool confirm_replace_current();
    // The recorded source file opened again, after the unsaved-changes question.
    void reload_source();

    // The project saved where it was opened or last saved; elsewhere after asking for a name.
    bool save();
    bool save_as();
    // The one save path, the autosave's too. A manual save that succeeds makes the file the
    // project, clean; an autosave changes nothing the window shows.
    bool save_to(const QString& path, bool autosave = false);

    // A change the user made, counted for the recovery offer.
    void count_change();
    // Repeating, 60 s, from construction to the close.
    QTimer& autosave_timer() { return *autosave_timer_; }
    void autosave();
    // Offers, one after the other, the recovery files that no running window owns, until one
    // is recovered; each is offered by one start only.
    void offer_recovery();
    // This window's own recovery file; no other window writes or deletes it.
    QString recovery_path() const;
    // Deletes this window's recovery file, unless it is the open project's own file.
    void remove_recovery();

    // Newest first, at most ten each.
    const QStringList& recent_files() const { return recent_files_; }
    const QStringList& recent_projects() const { return recent_projects_; }
    // An opened file or project put first in its list, which is written and shown.
    void add_recent_file(const QString& path);
    void add_recent_project(const QString& path);

private:
    // A modal box through the window's prompts; the button chosen.
    QMessageBox::StandardButton box(QMessageBox::Icon icon, const QString& title, const QString& text);
    bool confirm_overwrite_changed(const QString& path);
    nlohmann::ordered_json collect_state() const;
    // The autosave takes the comfort snapshot as it stands; a manual save first brings an
    // existing comfort result up to date.
    nlohmann::ordered_json analysis_snapshot(bool autosave);
    // What an autosave records beside the project for its recovery: the project file as it was
    // seen and the number of unsaved changes.
    nlohmann::ordered_json recovery_record(const nlohmann::ordered_json& state) const;
    void take_recovery_record(const nlohmann::ordered_json& state);
    // An autosave failure is told once until an autosave succeeds again.
    void autosave_failed(const QString& message, const QString& detail);
    // Moves a damaged recovery file aside without overwriting anything; its new path, or none
    // when it is gone or cannot be moved.
    std::optional<QString> quarantine_recovery(const QString& path, const QString& reason);
    // Step by step what a project load puts back; throws at the first step that fails.
    struct AnalysisCheck;
    AnalysisCheck restore(const ProjectLoadResult& loaded, const SourceStatus& source, const QString& path,
                          bool recovering);

    // A list file that cannot be read is logged and read as empty.
    static QStringList read_recent_files();
    static QStringList read_recent_list(const QString& path);
    // `entry` first in `list`, written to `store` (a failure logged as saving `what`) and shown.
    void put_first(QStringList& list, const QString& entry, const QString& store, const char* what);

    MainWindow& window_;
    DataOrigin origin_;
    int restoring_ = 0;
    QStringList recent_files_;
    QStringList recent_projects_;
    QTimer* autosave_timer_ = nullptr;
    std::unique_ptr<recovery::Session> recovery_;
    bool autosave_failing_ = false;
    // The project file as this window last read or wrote it; for recovered work, as the window
    // that began the work last read or wrote it.
    std::optional<disk_stamp::Stamp> project_file_seen_;
    // Changes recorded since the project was last opened or saved, for the recovery offer.
    std::int64_t unsaved_changes_ = 0;
};

}  // namespace tavoline
