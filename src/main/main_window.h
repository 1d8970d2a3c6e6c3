#pragma once
// The program's one top-level window: it holds the working data's document and the open project,
// hosts the ten pages as tabs, and offers the menus, the title, the theme and language
// switches, the path-privacy option, the about box, drops and the orderly close. Opening
// and saving live in project_handling.cpp, the autosave and recovery in autosave.cpp and the
// recent lists in recent_lists.cpp.

#include "main/disk_stamp.h"
#include "tabs/page_host.h"
#include "ui/prompts.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QSet>
#include <QMessageBox>
#include <QSize>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QApplication;
class QLabel;
class QMenu;
class QTimer;

namespace tavoline {

class AirHandlingTab;
class DesignTab;
class EditorTab;
class ExportTab;
class OverviewTab;
class PsychroTab;
class TabPage;
class TimeseriesTab;
class WindroseTab;
namespace recovery {
class Session;
}

// The window's logger, shared by the files of its project handling.
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)

// Builds the pages; a test may put a page of its own in place of any of them.
struct PageFactory {
    std::function<OverviewTab*(PageHost&)> overview;
    std::function<WindroseTab*(PageHost&)> windrose;
    std::function<PsychroTab*(PageHost&)> psychro;
    std::function<ComfortTab*(PageHost&)> comfort;
    std::function<AirHandlingTab*(PageHost&)> air_handling;
    std::function<TimeseriesTab*(PageHost&)> timeseries;
    std::function<EditorTab*(PageHost&)> editor;
    std::function<QualityTab*(PageHost&)> quality;
    std::function<DesignTab*(PageHost&)> design;
    std::function<ExportTab*(PageHost&)> export_tab;
};

class MainWindow : public QMainWindow, public PageHost, public PromptsOwner {
    Q_OBJECT
public:
    static constexpr std::size_t MAX_CHANGE_LOG = WeatherDocument::MAX_CHANGE_LOG;

    MainWindow();
    explicit MainWindow(const PageFactory& factory);
    ~MainWindow() override;

    // The local time of change-log stamps and quarantine names.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The ten pages in tab order.
    std::array<TabPage*, 10> pages() const override;

    // Page services.
    void load_file(const QString& path) override;
    void mark_project_dirty() override;
    void register_background_controller(BackgroundTaskController* controller) override;
    QStatusBar* statusBar() const override;
    QWidget* page_parent() override;

    // What the document tells the window: a published change reaches the pages it names, in
    // tab order, and its summary the status bar; a logged entry the quality page's table.
    void data_published(const WeatherDataChange& change) override;
    void entry_logged() override;
    void dirty_changed() override;
    bool tracks_changes() const override;
    QString log_time() const override;

    // on_data_changed of all ten pages in tab order. A page that fails does not keep the
    // later pages from refreshing; the first failure is raised afterwards.
    void refresh_all();
    // Marks the project dirty on every user change of the tracked pages' inputs.
    void _connect_project_change_signals();

    void toggle_theme();
    // The theme of theme_mode, and on_theme_changed of the `themed` pages. A page out of sight
    // is restyled when it is next shown: restyling ten pages made a switch slow.
    void _apply_theme(const std::vector<TabPage*>& themed);
    void set_language(const QString& lang);
    void _set_project_path_privacy(bool enabled);
    void show_about();
    // The about box, built but not shown.
    std::unique_ptr<QMessageBox> _about_box();
    void _update_title();
    // The status bar's permanent text for the working data: its file, the project it came
    // from, coverage and site. Every road that replaces the data goes through here.
    void _show_loaded_data();
    void _on_tab_changed(int index);

    // Opening and saving.
    void open_file();
    void open_project();
    bool save_project();
    bool save_project_as();
    // The one save path, the autosave's too. A manual save that succeeds makes the file the
    // project, clean; an autosave changes nothing in the window.
    bool save_project_to(const QString& path, bool autosave = false);
    // {"ok": true, "source_status", "working_sha256", "analysis_consistent",
    // "analysis_mismatches", "analysis_recalculated"} or {"ok": false, "error"}.
    // Non-interactive loads show no dialog and no box.
    virtual nlohmann::json load_project(const QString& path, bool interactive = true, bool recovering = false);
    void _reload_source_epw();
    // Whether an operation that replaces or closes the current project may go on.
    bool _confirm_replace_current();
    // Whether a manual save may write `path`: asks first when it is the project file this
    // window last read or wrote and something else has written it since.
    bool _confirm_overwrite_changed(const QString& path);
    nlohmann::ordered_json _collect_project_state() const;
    nlohmann::ordered_json _capture_simple_controls(const TabPage& page) const;
    void _restore_simple_controls(TabPage& page, const nlohmann::ordered_json& record);
    // The autosave takes the comfort snapshot as it stands; a manual save first brings an
    // existing comfort result up to date.
    nlohmann::ordered_json _analysis_snapshot(bool autosave = false);
    // {"consistent": true, false or null, "legacy", "mismatches"}.
    static nlohmann::ordered_json _compare_analysis_snapshot(const nlohmann::ordered_json& saved, const nlohmann::ordered_json& current);

    // Autosave and recovery.
    void _autosave_project();
    // Offers, one after the other, the recovery files that no running window owns, until one
    // is recovered; each is offered by one start only.
    void offer_recovery();
    // Moves a damaged recovery file aside without overwriting anything; its new path, or
    // none when it is gone or cannot be moved.
    std::optional<QString> _quarantine_recovery(const QString& path, const QString& reason = {});
    // Deletes this window's recovery file, unless it is the open project's own file.
    void _remove_recovery();
    // This window's own recovery file; no other window writes or deletes it.
    QString _recovery_path() const;

    // Recent lists.
    static QString _app_data_path();
    static QString _recent_store_path();
    static QString _recent_projects_path();
    QStringList _load_recent();
    QStringList _load_recent_list(const QString& path);
    void _save_recent();
    void _save_recent_list(const QString& path, const QStringList& values);
    void _add_recent(const QString& path);
    void _add_recent_project(const QString& path);
    void _update_recent_menu();
    void _update_recent_projects_menu();
    void _open_recent_project(const QString& path);

    void _stop_background_tasks(bool shutting_down = false);
    bool background_tasks_active() const;

    QStringList recent_files;
    QStringList recent_projects;
    std::vector<BackgroundTaskController*> _background_controllers;

    QAction* save_project_act = nullptr;
    QAction* save_project_as_act = nullptr;
    QAction* path_privacy_act = nullptr;
    QMenu* recent_project_menu = nullptr;
    QMenu* recent_menu = nullptr;
    // The open file and its coverage, or the invitation to open one; kept past temporary messages.
    QLabel* load_status = nullptr;
    // Repeating, 60 s, from construction to the end.
    QTimer* autosave_timer = nullptr;
    // The start was given a file on its command line and could not open it: the process ends
    // with 1, so that a script that started it can tell.
    bool start_file_failed = false;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_menus();
    // Sizes and centres the first window on its screen's available area.
    void _fit_to_screen();
    void _add_page_cycling();
    void _refresh_pages(const std::vector<TabPage*>& pages);
    // A modal box through prompts(); the button chosen.
    QMessageBox::StandardButton _box(QMessageBox::Icon icon, const QString& title, const QString& text);

    // Pages set aside from the style sheet by a theme switch while out of sight.
    QSet<QWidget*> _restyle_on_show;
    // An autosave failure is told once until an autosave succeeds again.
    void _autosave_failed(const QString& message, const QString& detail);

    std::unique_ptr<recovery::Session> recovery_;
    bool autosave_failing_ = false;
    // The project file as this window last read or wrote it; for recovered work, as the window
    // that began the work last read or wrote it.
    std::optional<disk_stamp::Stamp> project_file_seen_;
    // Changes recorded since the project was last opened or saved, for the recovery offer.
    std::int64_t unsaved_changes_ = 0;
    // What an autosave records beside the project for its recovery: the project file as it was
    // seen and the number of unsaved changes.
    nlohmann::ordered_json _recovery_record(const nlohmann::ordered_json& state) const;
    void _take_recovery_record(const nlohmann::ordered_json& state);
};

namespace main_window {

// The page titles in tab order.
extern const std::array<QString, 10> TAB_TITLES;

inline constexpr QSize PREFERRED_SIZE{1280, 820};
inline constexpr QSize MINIMUM_SIZE{900, 600};
// The first window: the preferred size, made smaller where the screen's `available` area
// (without panels) cannot hold it with the window frame.
QSize first_window_size(const QSize& available);

// The stored path policy: its text lower-cased; anything but "full" or "filename" is "full".
QString read_path_policy();

// Local ISO 8601 to the second with its UTC offset ("2026-03-01T14:05:09+08:00").
QString local_iso_timestamp(const QDateTime& when = QDateTime::currentDateTime());

// What the start does with the command line: the first argument after the program's name,
// when it names an existing file, opens as a project (".tvl") or as weather data (".epw",
// any letter case). A name that opens neither is refused with the reason why; without a name
// the window offers to recover the work of windows that ended. It offers that work after any
// opening too.
struct StartAction {
    // Refused: no file to open (missing, a folder, a pipe or device, another kind of file);
    // BadName: the name's bytes are no UTF-8, so no file of that name can be reached.
    enum Kind { LoadProject, LoadFile, Refused, OfferRecovery, BadName };
    Kind kind;
    QString path;
    QString reason;  // Refused: what is wrong, in Chinese
};
StartAction start_action(const QStringList& arguments);

// Applies the dark theme, builds and shows the window.
std::unique_ptr<MainWindow> _build(QApplication& app);
// Schedules the start action for QCoreApplication::arguments() on the event loop; `opened`
// runs once that action has ended, whatever its outcome. The action may bring boxes: nothing
// may stand over the window by then.
void _open_start_action(MainWindow& window, std::function<void()> opened = {});
// Both at once: the start without a splash.
std::unique_ptr<MainWindow> _start(QApplication& app, std::function<void()> opened = {});

// The window without splash and start-up diagnostics; returns the event loop's code.
int run_without_splash(int argc, char** argv);

// What both starts do before their first window: argv given a program name when the caller
// passed none (QApplication keeps both references), then the application named for the
// settings and Qt's own texts put in Chinese (false when those translations are not found).
void ensure_program_name(int& argc, char**& argv);
bool prepare_application(QApplication& app);

}  // namespace main_window
}  // namespace tavoline
