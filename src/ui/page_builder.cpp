/*
 * Builds the pages' input controls and containers and sets their starting state. Input controls
 * come from control(), which names them and installs the wheel filter; items, ranges and values
 * follow, and the fuller variants build on the plainer ones. Scroll areas and tabs come back with
 * an empty page that the caller fills. Nothing is kept between calls: Qt's parent-child tree owns
 * the widgets.
 */
#include "ui/page_builder.h"

#include "core/text_format.h"
#include "ui/number_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

namespace tavoline::page_builder {
namespace {

// Lets wheel events pass an unfocused control. An ignored event goes on to the parent
// widgets, up to the column's scroll area. Combo and spin boxes ask for Qt::WheelFocus,
// under which the wheel itself would give them focus first; wheel_needs_focus lowers that.
class WheelNeedsFocus final : public QObject {
public:
    using QObject::QObject;

protected:
    // The cast holds because wheel_needs_focus installs this filter on widgets only. Both steps
    // are needed: returning true keeps the event from the control, and ignoring it lets Qt offer
    // it to the parent.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void wheel_needs_focus(QWidget* control) {
    control->setFocusPolicy(Qt::StrongFocus);
    // The control owns its filter, so the two are destroyed together.
    control->installEventFilter(new WheelNeedsFocus(control));
}

QComboBox* combo(const QString& name, const QStringList& items, QWidget* parent) {
    auto* box = control<QComboBox>(name, parent);
    box->addItems(items);
    return box;
}

QComboBox* combo(const QString& name, const QStringList& items, const QString& current, QWidget* parent) {
    QComboBox* box = combo(name, items, parent);
    // The box is not editable, so a text that matches no item leaves the first one selected.
    box->setCurrentText(current);
    return box;
}

QComboBox* combo(const QString& name, const QStringList& items, int current, QWidget* parent) {
    QComboBox* box = combo(name, items, parent);
    // Unlike an unknown text, a position outside the list leaves no item selected.
    box->setCurrentIndex(current);
    return box;
}

QSpinBox* spin(const QString& name, const SpinRange& range, QWidget* parent) {
    auto* box = control<WholeNumberBox>(name, parent);
    // The range must precede the value: a new box spans 0 to 99, so 150 set first would be cut to
    // 99 and stay there.
    box->setRange(range.minimum, range.maximum);
    box->setSingleStep(range.step);
    box->setValue(range.value);
    return box;
}

QDoubleSpinBox* double_spin(const QString& name, const DoubleSpinRange& range, QWidget* parent) {
    auto* box = control<NumberBox>(name, parent);
    // Decimals first: they round the range and the value.
    box->setDecimals(range.decimals);
    // With the default two decimals still in force, a minimum of 0.001 would round to 0. The value
    // comes after the range, which would otherwise clamp it to the default 99.99.
    box->setRange(range.minimum, range.maximum);
    box->setSingleStep(range.step);
    box->setSuffix(range.suffix);
    box->setValue(range.value);
    return box;
}

QCheckBox* check(const QString& name, const QString& text, bool checked, QWidget* parent) {
    auto* box = control<QCheckBox>(name, text, parent);
    box->setChecked(checked);
    return box;
}

QRadioButton* radio(const QString& name, const QString& text, QWidget* parent) {
    return control<QRadioButton>(name, text, parent);
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = control<QPushButton>(name, text, parent);
    b->setAutoDefault(false);
    return b;
}

QPushButton* toggle_button(const QString& name, const QString& text, QWidget* parent) {
    QPushButton* b = button(name, text, parent);
    b->setCheckable(true);
    return b;
}

QStringList month_items() { return text_format::month_labels(); }

QStringList season_items() {
    QStringList items;
    for (const Season& season : SEASONS) {
        items << QStringLiteral("%1季(%2)").arg(QString::fromUtf16(season.name), QString::fromUtf16(season.months));
    }
    return items;
}

QScrollArea* scrolled_page(const QString& name, QWidget* parent) {
    auto* scroll = named<QScrollArea>(name, parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made under the viewport, the page is not moved (and restyled) by setWidget; empty, the
    // polish that setWidget's show() starts has nothing to walk.
    scroll->setWidget(new QWidget(scroll->viewport()));
    return scroll;
}

// A vertical scroll bar takes its room out of `width`, so the column can be narrower than that.
QScrollArea* control_scroll(const QString& name, QWidget* parent, int width) {
    QScrollArea* scroll = scrolled_page(name, parent);
    scroll->setFixedWidth(width);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// Only direct children are searched, so the stack of a tab widget nested in a page is not taken.
// Without a stack the tab widget itself serves, and addTab then moves the page.
QWidget* tab_parent(QTabWidget* tabs) {
    auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return stack ? stack : static_cast<QWidget*>(tabs);
}

QWidget* add_tab(QTabWidget* tabs, const QString& title, const QString& name) {
    auto* page = named<QWidget>(name, tab_parent(tabs));
    tabs->addTab(page, title);
    return page;
}

// `name` belongs to the scroll area, which is the tab's page; the widget returned lies inside it,
// so tabs->indexOf() does not find it.
QWidget* add_scrolled_tab(QTabWidget* tabs, const QString& title, const QString& name) {
    QScrollArea* scroll = scrolled_page(name, tab_parent(tabs));
    tabs->addTab(scroll, title);
    return scroll->widget();
}

}  // namespace tavoline::page_builder
