#include "tabs/tab_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace tavoline {

TabPage::TabPage(PageHost& host) : QWidget(host.host_widget()), main(host) {}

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

void call_on_theme_changed(const std::vector<TabPage*>& pages) {
    for (TabPage* page : pages) {
        if (auto* themed = dynamic_cast<ThemedPage*>(page)) themed->on_theme_changed();
    }
}

}  // namespace tab_page
}  // namespace tavoline
