#pragma once
// The program's one top-level window: it owns the working dataset and the open project,
// hosts the ten pages as tabs, and offers the menus, the title, the theme and language
// switches, the path-privacy option, the about box, drops and the orderly close.

#include "tabs/page_host.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QApplication;
class QMenu;
class QMessageBox;

namespace tavoline {

class TabPage;

class MainWindow : public QMainWindow, public PageHost {
    Q_OBJECT
public:
    static constexpr std::size_t MAX_CHANGE_LOG = 500;

    MainWindow();
    ~MainWindow() override;

    // The ten pages in tab order.
    std::array<TabPage*, 10> pages() const;

    // Page services.
    void load_file(const QString& path) override;
    void mark_project_dirty() override;
    void record_change(const QString& action, const QString& field = {}, std::int64_t affected = 0,
                       const QString& before = {}, const QString& after = {}, const QString& note = {}) override;
    std::optional<WeatherDataChange> commit_epw_edit(
        const std::optional<QStringList>& fields = std::nullopt,
        const std::optional<std::vector<std::int64_t>>& changed_indices = std::nullopt,
        const QString& reason = {}) override;
    void register_background_controller(BackgroundTaskController* controller) override;
    QStatusBar* statusBar() const override;
    QWidget* host_widget() override { return this; }

    // on_data_changed of all ten pages in tab order. A page that fails does not keep the
    // later pages from refreshing; the first failure is raised afterwards.
    void refresh_all();

    void toggle_theme();
    void set_language(const QString& lang);
    void _set_project_path_privacy(bool enabled);
    void show_about();
    // The about box, built but not shown.
    std::unique_ptr<QMessageBox> _about_box();
    void _update_title();
    void _on_tab_changed(int index);

    // Opening and saving. Projects, the recent lists and the recovery file come with the
    // project container; until then these keep the window's state as it is.
    void open_file();
    void open_project();
    bool save_project();
    bool save_project_as();
    virtual nlohmann::json load_project(const QString& path, bool interactive = true, bool recovering = false);
    void _reload_source_epw();
    // Whether an operation that replaces or closes the current project may go on.
    bool _confirm_replace_current();
    void offer_recovery();
    void _remove_recovery();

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

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_menus();
    void _rebuild_recent_menus();
    void _refresh_pages(const std::vector<TabPage*>& pages);
};

namespace main_window {

// The page titles in tab order.
extern const std::array<QString, 10> TAB_TITLES;

// The stored path policy: its text lower-cased; anything but "full" or "filename" is "full".
QString read_path_policy();

// Local ISO 8601 to the second with its UTC offset ("2026-03-01T14:05:09+08:00").
QString local_iso_timestamp(const QDateTime& when = QDateTime::currentDateTime());

// What the start does with the command line: the first argument after the program's name,
// when it names an existing file, opens as a project (".tvl") or as weather data (".epw",
// any letter case), and any other existing file opens nothing. Without such a file the
// window offers to recover the last session.
struct StartAction {
    enum Kind { LoadProject, LoadFile, Nothing, OfferRecovery };
    Kind kind;
    QString path;
};
StartAction start_action(const QStringList& arguments);

// Applies the dark theme, builds and shows the window and schedules the start action for
// QCoreApplication::arguments().
std::unique_ptr<MainWindow> _start(QApplication& app);

// The window without splash and start-up diagnostics; returns the event loop's code.
int run_without_splash(int argc, char** argv);

}  // namespace main_window
}  // namespace tavoline
