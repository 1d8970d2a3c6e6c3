#pragma once
// The page protocol: what the main window calls on its pages. Every page refreshes itself
// in on_data_changed; the optional operations are interfaces that a page declares by
// deriving from them, so the window can find which pages offer which and skip the others.

#include "tabs/page_host.h"

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace tavoline {

// A control that a project file stores under its attribute name.
struct SimpleControl {
    QString name;
    QWidget* widget;
};
using SimpleControls = std::vector<SimpleControl>;

class TabPage : public QWidget {
    Q_OBJECT
public:
    // Every page is built with the main window as its only argument and keeps it as `main`.
    explicit TabPage(PageHost& main);

    PageHost& main;

    // Rebuilds what the page shows from main.epw (none: the page's empty state).
    virtual void on_data_changed() = 0;

    // The controls saved by attribute name under "tab_controls", in the page's attribute
    // order. The names are part of the project file format.
    virtual SimpleControls simple_controls() const { return {}; }
};

// A page with its own section in saved projects.
class ProjectStatePage {
public:
    virtual nlohmann::json project_state() const = 0;
    // Ignores what it cannot use; a value that is not a record changes nothing.
    virtual void restore_project_state(const nlohmann::json& state) = 0;

protected:
    ~ProjectStatePage() = default;
};

// A page that paints colours of its own and follows main.theme_mode.
class ThemedPage {
public:
    virtual void on_theme_changed() = 0;

protected:
    ~ThemedPage() = default;
};

namespace tab_page {

// The entry type a simple control is saved as: "combo", "number", "date", "text" or
// "checked", tested in that order; empty for a widget of no saved kind.
QString simple_control_type(const QWidget* widget);

// Calls on_theme_changed on every page that offers it, in the given order.
void call_on_theme_changed(const std::vector<TabPage*>& pages);

}  // namespace tab_page
}  // namespace tavoline
