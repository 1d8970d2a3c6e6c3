#pragma once
// The page protocol: what the main window calls on its pages. Every page refreshes itself
// in on_data_changed; the optional operations are interfaces that a page declares by
// deriving from them, so the window can find which pages offer which and skip the others.

#include "tabs/page_host.h"
#include "ui/prompts.h"

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

class QAbstractButton;
class QAbstractItemView;

namespace tavoline {

// A control that a project file stores under its attribute name. A combo box is stored by its
// current item's key (item data): every item of a stored combo box carries one.
struct SimpleControl {
    QString name;
    QWidget* widget;
    // The control whose choice sets this one's items or value: restored before it.
    QString follows{};
};
using SimpleControls = std::vector<SimpleControl>;

// The widgets of a page whose changes make the project dirty.
struct DirtyTrackedWidgets {
    // Each counts through its own change notification: a checkable button when toggled, a
    // combo box on a new current index, a spin box on a new value, a line edit when editing
    // finishes, a date edit on a new date.
    std::vector<QWidget*> inputs;
    // Each counts when clicked, after the page's own handler, whatever that decided.
    std::vector<QAbstractButton*> clicks;
    // Every change of a cell's data counts, also one the page makes itself; a model that is
    // reset as a whole (a refill) changes no cell.
    std::vector<QAbstractItemView*> tables;
};

class TabPage : public QWidget, public PromptsOwner {
    Q_OBJECT
public:
    // Every page is built with the main window as its only argument and keeps it as `main`.
    explicit TabPage(PageHost& main);

    PageHost& main;

    // Rebuilds what the page shows from main.epw (none: the page's empty state).
    virtual void on_data_changed() = 0;

    // What the page reads of the working data: its key in the dependency table
    // (data_dependencies::COMPONENT_ORDER), which says which fields that is. An edit reaches
    // the page, through on_data_changed, when it wrote one of them.
    virtual std::string_view data_reader() const = 0;

    // The controls saved by attribute name under "tab_controls", in the page's attribute
    // order. The names are part of the project file format.
    virtual SimpleControls simple_controls() const { return {}; }

    // What the window watches to mark the project dirty; only widgets that exist when the
    // window is built are watched. Pages whose controls are not project changes keep none.
    virtual DirtyTrackedWidgets dirty_tracked_widgets() const { return {}; }

    // on_theme_changed, for a ThemedPage; at its next show while it is out of sight.
    void follow_theme();

protected:
    // Refreshes that only change what the page shows, in the order they catch up.
    enum class Postponed { theme, data, change_log };
    // True while the page is out of sight in a window that is shown: `refresh` then runs when
    // the page is next shown, once however often it was asked for meanwhile. Work nobody can
    // see is not done on every edit of the data, and the page is up to date when it is seen.
    bool postpone_until_shown(Postponed what, std::function<void()> refresh);
    // The same for the whole of on_data_changed.
    bool postpone_data_refresh();
    void showEvent(QShowEvent* event) override;

private:
    std::map<Postponed, std::function<void()>> postponed_;
};

template <class Link>
Link* PageHost::link() const {
    for (TabPage* page : pages()) {
        if (auto* offered = dynamic_cast<Link*>(page)) return offered;
    }
    return nullptr;
}

// A page with its own section in saved projects.
class ProjectStatePage {
public:
    virtual nlohmann::ordered_json project_state() const = 0;
    // Ignores what it cannot use; a value that is not a record changes nothing.
    virtual void restore_project_state(const nlohmann::ordered_json& state) = 0;

protected:
    ~ProjectStatePage() = default;
};

// A page whose analysis a saved project records, and checks when it is opened again.
class AnalysisSnapshotPage {
public:
    // The record a project saves; `refresh` first brings an existing result up to date on the
    // calling thread.
    virtual nlohmann::ordered_json analysis_snapshot(bool refresh) = 0;
    // The record of the analysis computed now, on the calling thread, from the inputs just
    // restored, whatever runs beside it.
    virtual nlohmann::ordered_json recalculated_snapshot() = 0;

protected:
    ~AnalysisSnapshotPage() = default;
};

// A page that paints colours of its own and follows main.theme_mode.
class ThemedPage {
public:
    virtual void on_theme_changed() = 0;

protected:
    ~ThemedPage() = default;
};

// A page that shows where the project is kept: told after the window saved the project to a
// path, or loaded one.
class ProjectPathPage {
public:
    virtual void on_project_path_changed() = 0;

protected:
    ~ProjectPathPage() = default;
};

// A page with work of its own running beside the GUI thread, which loads and the close stop.
class BackgroundWork {
public:
    virtual bool has_running_work() const = 0;
    // Asks the running work to stop; its outcome is dropped.
    virtual void cancel_work() = 0;

protected:
    ~BackgroundWork() = default;
};

namespace tab_page {

// The entry type a simple control is saved as: "combo", "number", "date", "text" or
// "checked", tested in that order; empty for a widget of no saved kind.
QString simple_control_type(const QWidget* widget);

// Every input of `page` that counts as a project change when it changes: checkable buttons
// (but not the chart toolbars' view modes), combo boxes, spin boxes, line edits (also those
// inside spin boxes and editable combo boxes) and date edits.
std::vector<QWidget*> tracked_inputs(const QWidget& page);

// The descendants of `page` with these object names, in this order; names it lacks are skipped.
template <class Widget>
std::vector<Widget*> named_children(const QWidget& page, std::initializer_list<const char*> names) {
    std::vector<Widget*> found;
    for (const char* name : names) {
        if (auto* widget = page.findChild<Widget*>(QLatin1String(name))) found.push_back(widget);
    }
    return found;
}

// Makes the page that offers `link` the current tab.
void show_page(PageHost& host, QWidget* page);
template <class Link>
void show_page_of(PageHost& host, Link* link) {
    show_page(host, dynamic_cast<QWidget*>(link));
}

// Where an EPW export dialog starts: `name` in the folder of the window's last EPW export,
// else in the source file's folder, else the name alone.
QString epw_export_proposal(const PageHost& host, const QString& name);
// Keeps the folder of a chosen EPW export target for the next proposal.
void remember_epw_export(PageHost& host, const QString& path);

// follow_theme of every page, in the given order.
void call_on_theme_changed(const std::vector<TabPage*>& pages);
// on_project_path_changed of every page that offers it.
void call_on_project_path_changed(const std::array<TabPage*, 10>& pages);

}  // namespace tab_page
}  // namespace tavoline
