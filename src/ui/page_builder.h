#pragma once
// The controls every page builds, made one way: named after the attribute that holds them
// (project files, the window's wiring and tests find widgets by these names), and deaf to
// the mouse wheel until they have focus, so that a wheel over a page's control column
// scrolls the column and never changes a setting on the way.

#include "ui/guard.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <type_traits>
#include <utility>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace tavoline::page_builder {

// A new widget named `name`: labels, groups, tables and other widgets that take no input
// from the wheel.
template <class Widget, class... Args>
Widget* named(const QString& name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

// Gives `control` focus by click or tab only and lets a wheel event pass it by (ignored, so
// that it goes on to the parents) while it has no focus.
void wheel_needs_focus(QWidget* control);

// A new input control named `name`, with the wheel rule above. Every factory below makes its
// control through this one.
template <class Control, class... Args>
Control* control(const QString& name, Args&&... args) {
    auto* widget = named<Control>(name, std::forward<Args>(args)...);
    wheel_needs_focus(widget);
    return widget;
}

// On the first item, the given text or the given position.
QComboBox* combo(const QString& name, const QStringList& items, QWidget* parent);
QComboBox* combo(const QString& name, const QStringList& items, const QString& current, QWidget* parent);
QComboBox* combo(const QString& name, const QStringList& items, int current, QWidget* parent);

struct SpinRange {
    int minimum = 0;
    int maximum = 99;
    int value = 0;
    int step = 1;
};
QSpinBox* spin(const QString& name, const SpinRange& range, QWidget* parent);

struct DoubleSpinRange {
    double minimum = 0.0;
    double maximum = 99.99;
    double value = 0.0;
    double step = 1.0;
    int decimals = 2;
    QString suffix{};
};
QDoubleSpinBox* double_spin(const QString& name, const DoubleSpinRange& range, QWidget* parent);

QCheckBox* check(const QString& name, const QString& text, bool checked, QWidget* parent);
QRadioButton* radio(const QString& name, const QString& text, QWidget* parent);

// Never the dialog's default button, so Enter in a dialog field does not press it.
QPushButton* button(const QString& name, const QString& text, QWidget* parent);
QPushButton* toggle_button(const QString& name, const QString& text, QWidget* parent);

// "1月" to "12月".
QStringList month_items();

// The four seasons with the months they span, from spring.
struct Season {
    const char16_t* name;    // "春"
    const char16_t* months;  // "3-5月"
};
inline constexpr std::array<Season, 4> SEASONS{{
    {u"春", u"3-5月"},
    {u"夏", u"6-8月"},
    {u"秋", u"9-11月"},
    {u"冬", u"12-2月"},
}};
// "春季(3-5月)" to "冬季(12-2月)".
QStringList season_items();

// Containers are made where they stay and filled afterwards. A finished subtree moved under
// another parent has the style sheet pushed through every widget in it, and one put into a
// scroll area or made a tab widget's current page is polished whole at once: together most of
// what building a page used to cost, spent again when the page is first shown.

// The scroll area of a page's control column, under `parent`, holding the empty column
// (its widget()) for the caller to fill: no frame, a fixed width, never a horizontal scroll
// bar, and the column sized to the viewport.
QScrollArea* control_scroll(const QString& name, QWidget* parent, int width);
// A frameless scroll area under `parent` that gives its empty page (its widget()) the whole
// room and scrolls once the room is smaller than the page's minimum, so that a low window
// never squeezes a tab's controls.
QScrollArea* scrolled_page(const QString& name, QWidget* parent);
// What the pages of `tabs` are built under: its page stack, where they stay when added.
QWidget* tab_parent(QTabWidget* tabs);
// A new empty page named `name`, added to `tabs` under `title`, for the caller to fill.
QWidget* add_tab(QTabWidget* tabs, const QString& title, const QString& name = {});
// A tab holding a scrolled_page named `name`; the empty page to fill.
QWidget* add_scrolled_tab(QTabWidget* tabs, const QString& title, const QString& name);

// The one slot guard of the pages.
using guard::guarded_slot;

// Colours the pages paint with beside the application sheets.
namespace colours {
inline constexpr char MUTED_TEXT[] = "#8b94a3";   // hints and notes under controls
inline constexpr char DIM_TEXT[] = "#7a8597";     // keys and small print on dark panels
inline constexpr char LINK_TEXT[] = "#6cb0ff";    // headings and live values on dark panels
inline constexpr char STRIP_DARK[] = "#161a24";   // status strips and chart toolbars, dark
inline constexpr char STRIP_BORDER_DARK[] = "#353a4d";
inline constexpr char PANEL_DARK[] = "#1f2330";   // cards on the dark page background
inline constexpr char PANEL_BORDER_DARK[] = "#2a2f3e";

// A flat push button that the page styles itself, in one theme.
struct FlatButton {
    const char* text;
    const char* background;
    const char* border;
    const char* hover_background;
    const char* hover_border;
};
inline constexpr FlatButton FLAT_BUTTON_DARK{"#c9d2e0", "#1c2230", "#4a5066", "#26304a", "#5a9fff"};
// Light buttons share their hover; their faces differ by role.
inline constexpr char HOVER_LIGHT[] = "#eaf2ff";
inline constexpr char HOVER_BORDER_LIGHT[] = "#4b83d5";
inline constexpr char CHECKED_BUTTON[] = "#246bce";  // a toggle button that is on, both themes
inline constexpr char WARNING_TEXT_DARK[] = "#ffb74d";   // a warning beside a control, dark
inline constexpr char WARNING_TEXT_LIGHT[] = "#b45309";  // the same on the light background
}  // namespace colours

}  // namespace tavoline::page_builder
