/*
 * Styles the application in a dark or a light theme through one style sheet that holds both. A
 * window without a parent carries a property naming its theme, and the selectors are rewritten to
 * demand that property on the widget or an ancestor, so a switch changes the property instead of
 * the sheet. switch_theme() sets the mode, marks the windows, restyles their trees and lays them
 * out at once. An event filter on the application marks windows made later and restyles, on their
 * next show, widgets that a switch passed over while hidden.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QWidget>

namespace tavoline::theme {
namespace {

// Shapes and sizes shared by both sheets; the colour sheets below are appended to it.
constexpr char16_t COMMON[] = uR"(
QWidget { font-family: "Microsoft YaHei", "Segoe UI", sans-serif; font-size: 12px; }
QTabWidget::pane { border: none; }
QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget { background: transparent; }
QTabBar::tab { padding: 10px 22px; margin-right: 2px; border-top-left-radius: 8px;
  border-top-right-radius: 8px; font-weight: 500; }
QTabBar::tab:selected { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,
  stop:0 #2d7ff9, stop:1 #29e0c0); color: #ffffff; font-weight: bold; }
QGroupBox { border-width: 1px; border-style: solid; border-radius: 10px; margin-top: 12px;
  padding: 12px 10px 10px 10px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 14px;
  padding: 0 4px; font-weight: bold; }
QToolButton#sectionToggle { border-width: 1px; border-style: solid; border-radius: 8px;
  padding: 9px 11px; text-align: left; font-weight: bold; }
QFrame#sectionContent { border-width: 1px; border-style: solid; border-top: none;
  border-bottom-left-radius: 8px; border-bottom-right-radius: 8px; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d8aff, stop:1 #2d7ff9);
  color: #ffffff; font-weight: bold; border: none; border-radius: 7px; padding: 8px 16px; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5a9fff, stop:1 #4088ff); }
QPushButton[compact="true"] { padding: 6px 14px; }
QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
  border-width: 1px; border-style: solid; border-radius: 6px; padding: 6px 10px; }
QComboBox:hover, QLineEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QDateEdit:hover,
QTimeEdit:hover, QDateTimeEdit:hover { border-color: #2d7ff9; }
QSpinBox::up-button, QDoubleSpinBox::up-button, QDateEdit::up-button, QTimeEdit::up-button,
QDateTimeEdit::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 18px;
  border: none; background: transparent; }
QSpinBox::down-button, QDoubleSpinBox::down-button, QDateEdit::down-button, QTimeEdit::down-button,
QDateTimeEdit::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 18px;
  border: none; background: transparent; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateEdit::up-arrow, QTimeEdit::up-arrow,
QDateTimeEdit::up-arrow, QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QDateEdit::down-arrow,
QTimeEdit::down-arrow, QDateTimeEdit::down-arrow, QComboBox::down-arrow { width: 10px; height: 6px; }
QComboBox::drop-down { width: 22px; border: none; }
QTableView, QTableWidget { border-radius: 6px; }
QHeaderView::section { padding: 6px 4px; font-weight: 600; }
QHeaderView::section:vertical { padding: 2px 4px; }
QMenuBar::item { padding: 6px 12px; background: transparent; }
QMenu { border-width: 1px; border-style: solid; menu-scrollable: 1; }
QMenu::item { padding: 6px 24px 6px 12px; }
QMenu::separator { height: 1px; margin: 4px 8px; }
QFrame#design_card { border-width: 1px; border-style: solid; border-radius: 6px; }
QLabel#hdd_w { font-size: 13px; font-weight: 600; border-radius: 4px; padding: 2px 6px; }
QFrame#stat_card { border-width: 1px; border-style: solid; border-radius: 8px; }
QLabel { background: transparent; }
QLabel#title { font-size: 20px; font-weight: bold; }
QProgressBar { border-width: 1px; border-style: solid; border-radius: 6px; text-align: center; }
QProgressBar::chunk { border-radius: 6px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,
  stop:0 #2d7ff9, stop:1 #29e0c0); }
QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; border-width: 2px;
  border-style: solid; }
QCheckBox::indicator { border-radius: 3px; }
QRadioButton::indicator { border-radius: 9px; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background-color: #2d7ff9; }
QScrollBar:vertical { width: 14px; margin: 2px; border-width: 1px; border-style: solid;
  border-radius: 6px; }
QScrollBar:horizontal { height: 14px; margin: 2px; border-width: 1px; border-style: solid;
  border-radius: 6px; }
QScrollBar::handle { border-width: 1px; border-style: solid; border-radius: 5px; }
QScrollBar::handle:vertical { min-height: 48px; }
QScrollBar::handle:horizontal { min-width: 48px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QToolBar#chartToolbar { border: 0; padding: 2px; spacing: 4px; }
QToolBar#chartToolbar QToolButton { background: transparent; border-radius: 4px; padding: 3px; }
QLabel#ins_proc { font-size: 10px; border-width: 1px; border-style: solid; border-radius: 4px; padding: 6px; }
)";

// The generic colours go first, so that the class rules of the shared part override them.
constexpr char16_t DARK_BASE[] = uR"(
QMainWindow, QDialog { background-color: #1e2230; }
QWidget { color: #e8ecf2; }
QWidget:disabled { color: #778191; }
)";

// The shared part gives many borders their width and style, and their colours come from here. A
// later rule wins only at equal weight: the plain QTabBar::tab background below does not cover the
// shared gradient of QTabBar::tab:selected, because the pseudo-state weighs more.
constexpr char16_t DARK[] = uR"(
QToolTip { background-color: #161a24; color: #e8ecf2; border: 1px solid #3d4356; padding: 4px; }
QTabWidget::pane { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1e2230, stop:1 #232838); }
QTabBar::tab { background: #2a2f3e; color: #a4adbd; }
QTabBar::tab:hover:!selected { background: #353a4d; color: #d3d9e3; }
QGroupBox { border-color: #353a4d; background-color: #262b3a; }
QGroupBox::title { color: #6cb0ff; font-size: 12px; }
QToolButton#sectionToggle { background-color: #262b3a; color: #6cb0ff; border-color: #3b4558; }
QToolButton#sectionToggle:hover { background-color: #2d3446; border-color: #587895; }
QFrame#sectionContent { background-color: #242a39; border-color: #353f52; }
QPushButton:pressed { background: #2972e8; }
QPushButton:disabled { background: #3a4150; color: #7d8794; }
QPushButton:focus, QToolButton:focus { outline: none; }
QToolButton:disabled { background-color: #303746; color: #778191; border: 1px solid #3a4251; }
QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
  background-color: #161a24; color: #e8ecf2; border-color: #3d4356;
  selection-background-color: #2d7ff9; }
QComboBox:focus, QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus,
QTimeEdit:focus, QDateTimeEdit:focus { border-color: #29e0c0; }
QComboBox:disabled, QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled,
QDateEdit:disabled, QTimeEdit:disabled, QDateTimeEdit:disabled {
  background-color: #2a303d; color: #778191; border-color: #363d4c; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateEdit::up-arrow, QTimeEdit::up-arrow,
QDateTimeEdit::up-arrow { image: url(:/tavoline/icons/arrow_up_dark.svg); }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QDateEdit::down-arrow, QTimeEdit::down-arrow,
QDateTimeEdit::down-arrow, QComboBox::down-arrow { image: url(:/tavoline/icons/arrow_down_dark.svg); }
QComboBox QAbstractItemView { background-color: #161a24; border: 1px solid #3d4356;
  selection-background-color: #2d7ff9; outline: 0; }
QComboBox QAbstractItemView::item { padding: 6px 10px; }
QComboBox QAbstractItemView::item:hover { background-color: #2a3148; }
QComboBox QAbstractItemView::item:disabled { color: #778191; }
QTableView, QTableWidget, QTreeView, QTreeWidget, QListView, QListWidget {
  background-color: #161a24; alternate-background-color: #1c2030; gridline-color: #2c3344;
  color: #e8ecf2; selection-background-color: #2d7ff9; border: 1px solid #353a4d; }
QTableView::item, QTreeView::item { padding: 4px; }
QHeaderView::section { background-color: #2a2f3e; color: #cdd3df; border: 1px solid #353a4d; }
QTableCornerButton::section { background-color: #2a2f3e; border: 1px solid #353a4d; }
QLabel { color: #e8ecf2; }
QLabel:disabled { color: #778191; }
QLabel#title { color: #ffffff; }
QLabel#sub { color: #8b94a3; }
QLabel#muted, QLabel[muted="true"] { color: #8b94a3; font-size: 11px; }
QStatusBar { background-color: #161a24; color: #8b94a3; }
QStatusBar::item { border: none; }
QProgressBar { border-color: #353a4d; background-color: #161a24; color: #ffffff; }
QCheckBox, QRadioButton { color: #e8ecf2; spacing: 6px; }
QCheckBox::indicator, QRadioButton::indicator { border-color: #4a5066; background-color: #161a24; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background-color: #2d7ff9; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {
  border-color: #3b4352; background-color: #2a303d; }
QScrollBar:vertical, QScrollBar:horizontal { background: #111722; border-color: #465469; }
QScrollBar::handle { background: #587895; border-color: #7392ad; }
QScrollBar::handle:hover { background: #2bb8c6; border-color: #65d8de; }
QScrollBar::handle:pressed { background: #168693; }
QMenuBar { background-color: #161a24; color: #cdd3df; }
QMenuBar::item:selected { background-color: #2d7ff9; color: #ffffff; }
QMenu { background-color: #161a24; color: #e8ecf2; border-color: #3d4356; }
QMenu::item:selected { background-color: #2d7ff9; color: #ffffff; }
QMenu::item:disabled { color: #778191; }
QMenu::separator { background: #3d4356; }
QFrame#design_card { background: #1f2330; border-color: #2a2f3e; }
QFrame#design_card QLabel, QLabel#hdd_w { color: #f0f4fa; }
QLabel#hdd_w { background: #1f2330; }
QFrame#stat_card { background: #242a39; border-color: #3b4558; }
QSplitter::handle { background-color: #353a4d; }
QListWidget#periodMonthList::item { color: #cdd3df; }
QListWidget#periodMonthList::item:hover:!selected { background: #30384a; color: #ffffff; }
QToolButton#periodDay { border-color: #3a4152; background: transparent; color: #cdd3df; }
QToolButton#periodDay:hover { border-color: #64a7ff; background: #283247; }
QFrame#taskProgressPanel { background: #24466b; border: 1px solid #3c78b5; border-radius: 6px; }
QFrame#taskProgressPanel QLabel { color: #e8f2ff; font-weight: 600; background: transparent; }
QFrame#taskProgressPanel QProgressBar { height: 15px; border: 1px solid #5a89b8; border-radius: 4px;
  background: #18283b; color: #ffffff; text-align: center; }
QFrame#taskProgressPanel QProgressBar::chunk { background: #25c7bd; }
QToolBar#chartToolbar { background: #161a24; }
QToolBar#chartToolbar QToolButton { color: #cdd3df; }
QToolBar#chartToolbar QToolButton:hover { background: #2a2f3e; }
QLabel#ins_proc { color: #d8e6ff; background: #1a2332; border-color: #33507a; }
)";

// A type selector for QWidget weighs as much as one for QPushButton. Placed after the shared part,
// the text colour here would replace the white of the buttons, which the light sheet does not set
// again.
constexpr char16_t LIGHT_BASE[] = uR"(
QMainWindow, QDialog { background-color: #f5f7fb; }
QWidget { color: #1f2733; }
QWidget:disabled { color: #8b95a3; }
)";

// States that this sheet leaves out fall back to the shared rules or to the style: a pressed
// button keeps the shared gradient, where the dark sheet gives it a flat blue. A rule added to one
// colour sheet has no effect in the other theme. The arrows are separate images for each theme,
// since a sheet cannot recolour an image.
constexpr char16_t LIGHT[] = uR"(
QToolTip { background-color: #ffffff; color: #1f2733; border: 1px solid #c4ccd8; padding: 4px; }
QTabWidget::pane { background: #f5f7fb; }
QTabBar::tab { background: #e3e8f0; color: #5a6473; }
QTabBar::tab:hover:!selected { background: #d2d9e4; }
QGroupBox { border-color: #d3dae6; background-color: #ffffff; }
QGroupBox::title { color: #2d7ff9; }
QToolButton#sectionToggle { background-color: #ffffff; color: #2d67a8; border-color: #d3dae6; }
QToolButton#sectionToggle:hover { background-color: #eef3f8; border-color: #9fb2c8; }
QFrame#sectionContent { background-color: #ffffff; border-color: #d3dae6; }
QPushButton:disabled { background: #d9dee6; color: #8b95a3; }
QToolButton:disabled { background-color: #eef1f5; color: #8b95a3; border: 1px solid #d4dae3; }
QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
  background-color: #fff; color: #1f2733; border-color: #c4ccd8;
  selection-background-color: #2d7ff9; }
QComboBox:disabled, QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled,
QDateEdit:disabled, QTimeEdit:disabled, QDateTimeEdit:disabled {
  background-color: #edf0f4; color: #8b95a3; border-color: #d4dae3; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateEdit::up-arrow, QTimeEdit::up-arrow,
QDateTimeEdit::up-arrow { image: url(:/tavoline/icons/arrow_up_light.svg); }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QDateEdit::down-arrow, QTimeEdit::down-arrow,
QDateTimeEdit::down-arrow, QComboBox::down-arrow { image: url(:/tavoline/icons/arrow_down_light.svg); }
QComboBox QAbstractItemView { background-color: #fff; border: 1px solid #c4ccd8;
  selection-background-color: #2d7ff9; }
QComboBox QAbstractItemView::item:disabled { color: #8b95a3; }
QTableView, QTableWidget, QTreeView, QTreeWidget, QListView, QListWidget {
  background-color: #fff; gridline-color: #e3e8f0; color: #1f2733;
  selection-background-color: #2d7ff9; border: 1px solid #d3dae6; }
QHeaderView::section { background-color: #e3e8f0; color: #1f2733; border: 1px solid #d3dae6; }
QLabel { color: #1f2733; }
QLabel:disabled { color: #8b95a3; }
QLabel#title { color: #1f2733; }
QLabel#sub { color: #6b7686; }
QStatusBar { background-color: #e3e8f0; color: #6b7686; }
QProgressBar { border-color: #c4ccd8; background-color: #fff; color: #1f2733; }
QCheckBox::indicator, QRadioButton::indicator { border-color: #b9c2d0; background-color: #fff; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background-color: #2d7ff9; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {
  border-color: #cbd2dc; background-color: #edf0f4; }
QScrollBar:vertical, QScrollBar:horizontal { background: #e3e9ef; border-color: #aeb9c6; }
QScrollBar::handle { background: #6686a6; border-color: #829bb3; }
QScrollBar::handle:hover { background: #246bce; border-color: #4d8ce2; }
QScrollBar::handle:pressed { background: #174f9e; }
QMenuBar { background-color: #e3e8f0; color: #1f2733; }
QMenuBar::item:selected { background-color: #2d7ff9; color: #ffffff; }
QMenu { background-color: #ffffff; color: #1f2733; border-color: #c4ccd8; }
QMenu::item:selected { background-color: #2d7ff9; color: #ffffff; }
QMenu::item:disabled { color: #8b95a3; }
QMenu::separator { background: #d3dae6; }
QFrame#design_card { background: #f5f7fb; border-color: #d3dae6; }
QFrame#design_card QLabel, QLabel#hdd_w { color: #1f2733; }
QLabel#hdd_w { background: #e3e8f0; }
QFrame#stat_card { background: #ffffff; border-color: #d3dae6; }
QSplitter::handle { background-color: #d3dae6; }
QListWidget#periodMonthList::item { color: #1f2733; }
QListWidget#periodMonthList::item:hover:!selected { background: #e3ecf8; color: #1f2733; }
QToolButton#periodDay { border-color: #c4ccd8; background: transparent; color: #1f2733; }
QToolButton#periodDay:hover { border-color: #2d7ff9; background: #e8f0fc; }
QFrame#taskProgressPanel { background: #e6f0fb; border: 1px solid #9cc0e6; border-radius: 6px; }
QFrame#taskProgressPanel QLabel { color: #1d3f66; font-weight: 600; background: transparent; }
QFrame#taskProgressPanel QProgressBar { height: 15px; border: 1px solid #9cc0e6; border-radius: 4px;
  background: #ffffff; color: #1f2733; text-align: center; }
QFrame#taskProgressPanel QProgressBar::chunk { background: #25c7bd; }
QToolBar#chartToolbar { background: #eef2f5; }
QToolBar#chartToolbar QToolButton { color: #253342; }
QToolBar#chartToolbar QToolButton:hover { background: #dbe5ec; }
QLabel#ins_proc { color: #1f2733; background: #f3f7fc; border-color: #b9c8dc; }
)";

// Last, so that a number box holding a refused value keeps its warning frame while it has
// focus or the pointer, whose rules come before.
constexpr char16_t REFUSED_NUMBER[] = uR"(
QSpinBox[outOfRange="true"], QDoubleSpinBox[outOfRange="true"],
QSpinBox[outOfRange="true"]:focus, QDoubleSpinBox[outOfRange="true"]:focus,
QSpinBox[outOfRange="true"]:hover, QDoubleSpinBox[outOfRange="true"]:hover { border-color: #e5534b; }
)";

}  // namespace

// The plain sheets, without the window condition. They are filled during static initialisation, so
// a static object of another source file cannot count on them.
const QString QSS_DARK =
    QString::fromUtf16(DARK_BASE) + QString::fromUtf16(COMMON) + QString::fromUtf16(DARK) + QString::fromUtf16(REFUSED_NUMBER);
const QString QSS_LIGHT =
    QString::fromUtf16(LIGHT_BASE) + QString::fromUtf16(COMMON) + QString::fromUtf16(LIGHT) + QString::fromUtf16(REFUSED_NUMBER);

namespace {

// A dynamic property of a themed window. It holds words separated by a space, such as "themed
// dark", and the ~= operator of a selector matches one whole word of them.
constexpr char PROPERTY[] = "tavolineTheme";
// Present in both modes, so rules scoped to this word reach dark and light windows alike.
constexpr char16_t THEMED[] = u"themed";
// Set on a widget whose restyling waits for its next show.
constexpr char STALE[] = "tavolineStyleStale";

// Where a condition on the first compound selector of `selector` goes: before its
// pseudo-states and sub-controls.
qsizetype condition_place(QStringView selector) {
    // Inside brackets or quotes, colons, spaces and > belong to an attribute test and do not end
    // the compound selector. QTabBar::tab:selected gives 7, just before the first colon;
    // QFrame#design_card QLabel gives 18, at the space; QPushButton[compact="true"] gives its full
    // length.
    bool in_brackets = false;
    QChar quote;
    for (qsizetype i = 0; i < selector.size(); ++i) {
        const QChar c = selector[i];
        if (!quote.isNull()) {
            // Only the kind of quote that opened the string closes it, so the other kind may stand
            // inside.
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[' || c == u']') {
            in_brackets = c == u'[';
        } else if (!in_brackets && (c.isSpace() || c == u'>' || c == u':')) {
            return i;
        }
    }
    return selector.size();
}

// `sheet` with each selector limited to windows whose theme holds `word`: the window itself
// ("A[theme~=word] B") or anything in it ("*[theme~=word] A B"). Both forms weigh one
// attribute more than the selector, so between rules the order decides as in the plain sheet.
QString scoped(QStringView sheet, QStringView word) {
    const QString condition = QStringLiteral("[%1~=\"%2\"]").arg(QLatin1String(PROPERTY), word);
    QString out;
    qsizetype at = 0;
    while (true) {
        // The scan knows flat rules and no more: a sheet must have no nested braces, no comments
        // with braces or commas, and no comma inside an attribute value, since the header is split
        // at every comma. Commas in the declarations, as in a gradient, lie past the opening brace
        // and are not looked at.
        const qsizetype open = sheet.indexOf(u'{', at);
        if (open < 0) break;
        const qsizetype close = sheet.indexOf(u'}', open);
        Q_ASSERT(close > open);
        QStringList selectors;
        for (QStringView selector : sheet.mid(at, open - at).split(u',')) {
            // The header begins with the line break after the previous rule; left in, it would
            // make condition_place() return 0 and put the condition in front of the type name.
            selector = selector.trimmed();
            const qsizetype place = condition_place(selector);
            // With the word dark, QTabBar::tab:selected turns into *[tavolineTheme~="dark"]
            // QTabBar::tab:selected and QTabBar[tavolineTheme~="dark"]::tab:selected. The first
            // form alone would miss the window's own rules, such as the QMainWindow background,
            // because a descendant selector does not match the marked widget itself.
            selectors << u'*' + condition + u' ' + selector.toString();
            selectors << selector.left(place).toString() + condition + selector.mid(place).toString();
        }
        out += selectors.join(QStringLiteral(",\n")) + u' ' + sheet.mid(open, close + 1 - open).toString() + u'\n';
        at = close + 1;
    }
    return out;
}

// The comparison is exact, so an empty or unknown mode, or Dark with a capital, gives light.
QString dark_or_light(QStringView mode) { return mode == u"dark" ? QStringLiteral("dark") : QStringLiteral("light"); }

// Both sheets in one, each window styled by the one its theme names.
const QString& application_sheet() {
    // Both bases precede the shared part and both colour parts follow it, so a window meets its
    // rules in the order of its plain sheet. The dark and light parts do not compete, since mark()
    // writes one mode word per window.
    static const QString sheet = scoped(DARK_BASE, u"dark") + scoped(LIGHT_BASE, u"light") + scoped(COMMON, THEMED) +
                                 scoped(DARK, u"dark") + scoped(LIGHT, u"light") + scoped(REFUSED_NUMBER, THEMED);
    return sheet;
}

// Kept between switches for windows created later, which the event filter marks with it. Before
// the first switch it is dark.
QString& current_mode() {
    static QString mode = QStringLiteral("dark");
    return mode;
}

// The theme property's value for the current mode.
QString value() { return QString::fromUtf16(THEMED) + u' ' + current_mode(); }

void mark(QWidget& window) {
    // Setting the property does not make Qt match the rules again; a widget that is already
    // polished also needs restyle_tree().
    if (const QString now = value(); window.property(PROPERTY).toString() != now) window.setProperty(PROPERTY, now);
}

// A widget made without a parent is a window and follows the theme from the start, before
// any of its children asks for a rule; a widget given a parent follows its new window.
//
// A widget out of sight at a switch is restyled when it is next shown (restyle_tree).
class WindowsFollow final : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, this sees the events of every object in the GUI thread, hence
    // the test of the type before anything else. It returns false in each case, so the receiver
    // still gets the event.
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Create && type != QEvent::ParentChange) return false;
        // Show also reaches the QWindow behind a top-level widget, which is no QWidget. Create is
        // sent from the QWidget constructor, before the derived class exists, so nothing beyond
        // QWidget's own members can be used here.
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) return false;
        if (type == QEvent::Show) {
            if (widget->property(STALE).isValid()) {
                // An invalid value removes the dynamic property. The widget no longer counts as
                // hidden during its show event, so restyle() works on it instead of marking it
                // again.
                widget->setProperty(STALE, {});
                restyle(*widget);
                // The show laid the page out under the old style; laid out again before anything
                // of it is painted, its charts end at the sizes a page restyled while hidden gets.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
        } else if (!widget->parentWidget()) {
            // Create and ParentChange both lead here, so a widget taken out of its window takes
            // the current mode.
            mark(*widget);
        } else if (type == QEvent::ParentChange && widget->property(PROPERTY).isValid()) {
            // A window that gets a parent must lose its own mark: later switches mark only widgets
            // without a parent, so it would stay dark in a window turned light, and mode_of()
            // would find its mark first.
            widget->setProperty(PROPERTY, {});
        }
        return false;
    }
};

// Lays out, before anything is painted, what a restyle invalidated. Left to the event loop, the
// requests climb the tree one level per pass, each pass is painted, and a tab widget repaints
// itself whole at every request that reaches it: the window would be painted once per level.
class LayoutRequests final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // The flag stays set for the rest of a pass, whatever events follow; lay_out_now() clears
        // it before the next one.
        seen = seen || event->type() == QEvent::LayoutRequest;
        return false;
    }
    bool seen = false;
};

void lay_out_now() {
    LayoutRequests requests;
    qApp->installEventFilter(&requests);
    // Each pass lays out one level and posts the next; a tree is seldom deeper than this.
    for (int pass = 0; pass < 64; ++pass) {
        requests.seen = false;
        // A null receiver stands for all objects of this thread, so one call serves every window.
        // Requests posted during a pass wait for the next: three nested levels take three passes,
        // and a fourth that delivers nothing ends the loop. If layouts still ask after 64 passes,
        // the rest is left to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!requests.seen) break;
    }
    qApp->removeEventFilter(&requests);
}

void restyle_widget(QWidget& w, QEvent& change) {
    // Polishing makes the sheet style match its rules against the window's property again. The
    // event follows, so that a widget reacting to it reads the new palette and font.
    // updateGeometry() then posts the layout request that lay_out_now() delivers.
    w.style()->polish(&w);
    QCoreApplication::sendEvent(&w, &change);
    w.update();
    w.updateGeometry();
}

// A widget that nothing paints and that takes no room before it is shown: a popup, and in a
// window on screen, a widget hidden in its parent that its layout leaves out, or a page its
// stack does not show (the pages of a stack are styled alike, so the stack's size is the same).
bool out_of_sight(const QWidget& w) {
    // True for a widget that is hidden itself, not for one that merely sits in a hidden parent;
    // for that one restyle_tree() decides at the parent.
    if (!w.isHidden()) return false;
    if (w.windowType() == Qt::Popup) return true;
    // Popups aside, a hidden window and the contents of a window that is not on screen are
    // restyled at once.
    if (w.isWindow() || !w.window()->isVisible()) return false;
    // A hidden widget that retains its size, as TaskProgressPanel does, still counts in its
    // parent's layout, so its new size is needed now. A stack page is put off whatever its policy.
    return qobject_cast<const QStackedWidget*>(w.parentWidget()) || !w.sizePolicy().retainSizeWhenHidden();
}

// What a sheet change does, once for each widget polished so far, parents first, skipping the
// trees under `later` and leaving the widgets out of sight for their next show.
void restyle_tree(QWidget& root, const QSet<QWidget*>& later, QEvent& change) {
    // These trees get no mark for their next show: the caller has to pass them to restyle()
    // itself.
    if (later.contains(&root)) return;
    if (out_of_sight(root)) {
        // One mark at the top covers the tree below, because the show walks it with restyle(). Two
        // switches while hidden leave one mark and cost one restyle.
        root.setProperty(STALE, true);
        return;
    }
    // A widget not polished so far gets its rules from Qt when it is first shown, by then from the
    // marked window. Its children are visited all the same, since they may be polished already.
    if (root.testAttribute(Qt::WA_WState_Polished)) restyle_widget(root, change);
    for (QObject* child : root.children()) {
        // children() also lists layouts and other plain objects; isWidgetType() is what makes the
        // cast valid. Dialogs parented to a widget are among the children and are reached here.
        if (child->isWidgetType()) restyle_tree(*static_cast<QWidget*>(child), later, change);
    }
}

}  // namespace

// With no tree exempt, only the widgets waiting for their next show still have the old style on
// return.
void apply_theme(QApplication& app, const QString& mode) { switch_theme(app, mode, {}); }

void switch_theme(QApplication& app, const QString& mode, const QSet<QWidget*>& later) {
    // The application owns the filter. When it is destroyed the QPointer turns null, and a later
    // QApplication in the same process gets a filter of its own.
    static QPointer<WindowsFollow> follow;
    if (!follow) {
        follow = new WindowsFollow(&app);
        app.installEventFilter(follow);
    }
    // Set before the windows are touched, because mark() and the event filter read it.
    current_mode() = dark_or_light(mode);
    // The sheet is the same for both modes, so it is set on the first call and later left alone;
    // setting it again would make Qt repolish every widget, the trees in `later` included.
    if (app.styleSheet() != application_sheet()) app.setStyleSheet(application_sheet());
    QEvent change(QEvent::StyleChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Top-level widgets include dialogs that have a parent. They take the theme of the window
        // above them and are restyled as its children, so visiting them here would do the work
        // twice.
        if (window->parentWidget()) continue;
        // The mark goes first, because polishing matches the rules against it.
        mark(*window);
        restyle_tree(*window, later, change);
    }
    // Once after all windows, since one call delivers the requests of the whole thread.
    lay_out_now();
}

QString mode_of(const QWidget& widget) {
    // The nearest marked widget decides, not current_mode().
    for (const QWidget* w = &widget; w; w = w->parentWidget()) {
        const QString value = w->property(PROPERTY).toString();
        // From "themed dark", the part after the first space is "dark".
        if (!value.isEmpty()) return value.section(u' ', 1);
    }
    // With no mark on the way up, as before the first switch, the answer is empty, neither dark
    // nor light.
    return {};
}

void restyle(QWidget& root) {
    QEvent change(QEvent::StyleChange);
    // This posts layout requests but does not deliver them; the event filter does that itself
    // after its call. A root that is out of sight just gets the mark and changes on its next show.
    restyle_tree(root, {}, change);
}

}  // namespace tavoline::theme
