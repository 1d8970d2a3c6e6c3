/*
 * Lets pages put off refreshes while out of sight, and gives the window helpers that work across
 * pages. A postponed refresh waits in postponed_ under its kind until showEvent runs it. The
 * tab_page functions classify and collect input widgets, propose export paths from the folder kept
 * in the host, and pass theme and project path changes on to the pages that follow them.
 */
#include "tabs/tab_page.h"

#include "ui/guard.h"
#include "ui/nav_toolbar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace tavoline {

TabPage::TabPage(PageHost& host) : QWidget(host.page_parent()), main(host) {}

// On false nothing is stored and the caller must refresh at once; that includes the time before
// the window itself is shown.
bool TabPage::postpone_until_shown(Postponed what, std::function<void()> refresh) {
    if (isVisible() || !window()->isVisible()) return false;
    // A later request of the same kind replaces the earlier one, so only the newest callable runs.
    postponed_[what] = std::move(refresh);
    return true;
}

bool TabPage::postpone_data_refresh() {
    // Qt marks a widget visible before its show event arrives, so when this calls on_data_changed
    // again, the page is not postponed a second time and does the work.
    return postpone_until_shown(Postponed::data, [this] { on_data_changed(); });
}

void TabPage::follow_theme() {
    auto* themed = dynamic_cast<ThemedPage*>(this);
    if (!themed || postpone_until_shown(Postponed::theme, [themed] { themed->on_theme_changed(); })) return;
    themed->on_theme_changed();
}

void TabPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the page is painted; a failure is told as that of any handler.
    const auto pending = std::exchange(postponed_, {});
    // The map iterates in enum order: theme, data, change log. postponed_ was emptied beforehand,
    // so a refresh that postpones another adds to the new map, not to the one being walked.
    for (const auto& entry : pending) guard::guarded(this, entry.second);
}

namespace tab_page {

QString simple_control_type(const QWidget* widget) {
    if (qobject_cast<const QComboBox*>(widget)) return QStringLiteral("combo");
    if (qobject_cast<const QSpinBox*>(widget) || qobject_cast<const QDoubleSpinBox*>(widget)) {
        return QStringLiteral("number");
    }
    if (qobject_cast<const QDateEdit*>(widget)) return QStringLiteral("date");
    if (qobject_cast<const QLineEdit*>(widget)) return QStringLiteral("text");
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->isCheckable()) {
        return QStringLiteral("checked");
    }
    return {};
}

namespace {

// The chart toolbars' Pan and Zoom buttons are view modes that no project stores.
bool on_chart_toolbar(const QWidget* widget) {
    // Climbs through all ancestors, so a button nested deeper inside a toolbar is found too.
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const NavigationToolbar*>(w)) return true;
    }
    return false;
}

template <class Widget>
void append_children(const QWidget& page, std::vector<QWidget*>& out) {
    for (Widget* widget : page.findChildren<Widget*>()) out.push_back(widget);
}

}  // namespace

// The widget classes collected here do not derive from one another, so no widget is listed twice,
// though a spin box and its inner line edit both appear.
std::vector<QWidget*> tracked_inputs(const QWidget& page) {
    std::vector<QWidget*> inputs;
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (button->isCheckable() && !on_chart_toolbar(button)) inputs.push_back(button);
    }
    append_children<QComboBox>(page, inputs);
    append_children<QSpinBox>(page, inputs);
    append_children<QDoubleSpinBox>(page, inputs);
    append_children<QLineEdit>(page, inputs);
    append_children<QDateEdit>(page, inputs);
    return inputs;
}

void show_page(PageHost& host, QWidget* page) {
    if (host.tabs && page) host.tabs->setCurrentWidget(page);
}

QString epw_export_proposal(const PageHost& host, const QString& name) {
    QString source = host.origin().file_path;
    if (source.isEmpty() && host.epw) source = host.epw->source_file;
    // The first folder that still exists wins: if the last export folder was deleted, the source's
    // folder is tried, and an empty source is skipped.
    for (const QString& folder : {host.epw_export_folder, source.isEmpty() ? QString() : QFileInfo(source).absolutePath()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return QDir(folder).filePath(name);
    return name;
}

void remember_epw_export(PageHost& host, const QString& path) {
    // An empty path, as a cancelled Qt file dialog returns, leaves the remembered folder alone.
    if (!path.isEmpty()) host.epw_export_folder = QFileInfo(path).absolutePath();
}

void call_on_theme_changed(const std::vector<TabPage*>& pages) {
    // Entries must not be null here, unlike in call_on_project_path_changed, where the cast of a
    // null page gives null and skips it.
    for (TabPage* page : pages) page->follow_theme();
}

void call_on_project_path_changed(const std::array<TabPage*, 10>& pages) {
    for (TabPage* page : pages) {
        if (auto* follower = dynamic_cast<ProjectPathPage*>(page)) follower->on_project_path_changed();
    }
}

}  // namespace tab_page
}  // namespace tavoline
