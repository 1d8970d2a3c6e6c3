#pragma once
// The program's one top-level window: it holds the working data's document, hosts the ten
// pages as tabs, and offers the menus, the title, the theme and language switches, the
// path-privacy option, the about box, drops and the orderly close. The open project, its
// opening, saving, autosave and recent lists, is its ProjectSession (main/project_session.h).

#include "main/project_session.h"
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
#include <vector>

class QApplication;
class QLabel;
class QMenu;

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

    // The open project: where the data came from, opening and saving, the autosave and the
    // recent lists.
    ProjectSession& session() { return *session_; }
    const ProjectSession& session() const { return *session_; }

    // The page protocol.
    std::array<TabPage*, 10> pages() const override;
    const DataOrigin& origin() const override;
    void load_file(const QString& path) override;
    void mark_project_dirty() override;
    void register_background_controller(BackgroundTaskController* controller) override;
    QStatusBar* statusBar() const override;
    QWidget* page_parent() override;
    // What the document tells the window: a published change reaches the pages that read what
    // it wrote, in tab order, and its summary the status bar; a logged entry the quality page's
    // table.
    void data_published(const WeatherDataChange& change) override;
    void entry_logged() override;
    void dirty_changed() override;
    bool tracks_changes() const override;
    QString log_time() const override;

    // Opens a project (ProjectSession::load_project): what the menus, drops, the start and the
    // recovery offer open a project with.
    virtual nlohmann::json load_project(const QString& path, bool interactive = true, bool recovering = false);

    // What the session drives when it replaces the data or saves. on_data_changed of all ten
    // pages in tab order: a page that fails does not keep the later pages from refreshing; the
    // first failure is raised afterwards.
    void refresh_all();
    // The title: the project's or the file's name, and "*" while unsaved.
    void update_title();
    // The status bar's permanent text for the working data: its file, the project it came
    // from, coverage and site. Every road that replaces the data goes through here.
    void show_loaded_data();
    // The recent menus rebuilt from the session's lists.
    void show_recent_lists();
    // The theme of theme_mode, and on_theme_changed of the `themed` pages. A page out of sight
    // is restyled when it is next shown: restyling ten pages made a switch slow.
    void apply_theme(const std::vector<TabPage*>& themed);
    // Stops the pages' background work: cancelled for a load, shut down for the close.
    void stop_background_tasks(bool shutting_down = false);
    bool background_tasks_active() const;

    // The menu commands that tests drive directly.
    void toggle_theme();
    void set_language(const QString& lang);
    // The about box, built but not shown.
    std::unique_ptr<QMessageBox> about_box();

    // The start was given a file on its command line and could not open it: the process ends
    // with 1, so that a script that started it can tell.
    bool start_file_failed = false;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_menus();
    // Sizes and centres the first window on its screen's available area.
    void fit_to_screen();
    void add_page_cycling();
    // Marks the project dirty on every user change of the tracked pages' inputs.
    void connect_project_change_signals();
    void refresh_pages(const std::vector<TabPage*>& pages);
    void set_project_path_privacy(bool enabled);
    void on_tab_changed(int index);

    std::unique_ptr<ProjectSession> session_;
    std::vector<BackgroundTaskController*> background_controllers_;
    QMenu* recent_project_menu_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    // The open file and its coverage, or the invitation to open one; kept past temporary messages.
    QLabel* load_status_ = nullptr;
    // Pages set aside from the style sheet by a theme switch while out of sight.
    QSet<QWidget*> restyle_on_show_;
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
