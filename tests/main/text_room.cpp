#include "main/text_room.h"

#include "tabs/psychro/elided_label.h"
#include "ui/mpl_canvas.h"

#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavoline::test {
namespace {

// The style options and size hints that Qt keeps protected, reached the way a subclass would.
struct PushButtonAccess : QPushButton {
    using QPushButton::initStyleOption;
};
struct CheckBoxAccess : QCheckBox {
    using QCheckBox::initStyleOption;
};
struct RadioButtonAccess : QRadioButton {
    using QRadioButton::initStyleOption;
};
struct ComboBoxAccess : QComboBox {
    using QComboBox::initStyleOption;
};
struct GroupBoxAccess : QGroupBox {
    using QGroupBox::initStyleOption;
};
struct LineEditAccess : QLineEdit {
    using QLineEdit::initStyleOption;
};
struct TabBarAccess : QTabBar {
    using QTabBar::initStyleOption;
    using QTabBar::tabSizeHint;
};
struct HeaderAccess : QHeaderView {
    using QHeaderView::sectionSizeFromContents;
};

// QLineEdit keeps this much space between its contents rectangle and the text on each side.
constexpr int LINE_EDIT_TEXT_MARGIN = 2;

bool fits(QSize needed, QSize room) { return needed.width() <= room.width() && needed.height() <= room.height(); }

bool elided_with_tooltip(const QString& shown, const QString& tooltip) {
    return !tooltip.isEmpty() && (shown.endsWith(QChar(0x2026)) || shown.endsWith(QLatin1String("...")));
}

class Collector {
public:
    void add(const QWidget& widget, const QString& part, const QString& text, QSize needed, QSize room) {
        if (fits(needed, room)) return;
        cuts.push_back({widget_name(widget), part, text, needed, room});
    }
    std::vector<CutText> cuts;
};

// A text is cut in height when its glyphs are, not when the blank below them is: Chinese glyphs
// stand on the baseline within the ascent, so a text needs the height of its lines less the
// descent of the last.
int ink_height(const QFontMetrics& metrics, int logical_height) { return std::max(0, logical_height - metrics.descent()); }

QSize text_size(const QFontMetrics& metrics, const QString& text, int flags = Qt::TextShowMnemonic) {
    const QSize logical = metrics.size(flags, text);
    return {logical.width(), ink_height(metrics, logical.height())};
}

void check_label(const QLabel& label, Collector& out) {
    if (label.text().isEmpty() || !label.pixmap().isNull()) return;
    const int margin = label.margin();
    const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    QSize needed;
    if (rich) {
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(label.font());
        document.setHtml(label.text());
        if (label.wordWrap()) document.setTextWidth(room.width());
        const qreal width = label.wordWrap() ? document.idealWidth() : document.size().width();
        needed = QSize(int(std::ceil(width)),
                       ink_height(label.fontMetrics(), int(std::ceil(document.size().height()))));
    } else if (label.wordWrap()) {
        needed = label.fontMetrics()
                     .boundingRect(QRect(0, 0, room.width(), 1 << 20), int(label.alignment()) | Qt::TextWordWrap, label.text())
                     .size();
        needed.setHeight(ink_height(label.fontMetrics(), needed.height()));
        needed.rwidth() -= 1;  // a wrapped line's fractional advances round up
    } else {
        needed = text_size(label.fontMetrics(), label.text(), 0);
    }
    // Shortened on purpose: the label paints what fits and tells the rest in its tooltip.
    if (qobject_cast<const ElidedLabel*>(&label) || elided_with_tooltip(label.text(), label.toolTip())) {
        needed.setWidth(0);
    }
    // The label clips at its own edges, not at its margins.
    out.add(label, QStringLiteral("text"), label.text(), needed, QSize(room.width(), label.height()));
}

// The text beside an icon, as the buttons lay them out.
QSize content_size(const QFontMetrics& metrics, const QString& text, const QIcon& icon, QSize icon_size) {
    QSize size = text_size(metrics, text);
    if (!icon.isNull()) {
        size.rwidth() += icon_size.width() + 4;
        size.setHeight(std::max(size.height(), icon_size.height()));
    }
    return size;
}

void check_push_button(const QPushButton& button, Collector& out) {
    if (button.text().isEmpty()) return;
    QStyleOptionButton option;
    (button.*&PushButtonAccess::initStyleOption)(&option);
    QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    if (button.menu()) room.setWidth(room.width() - button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button));
    QSize needed = content_size(button.fontMetrics(), button.text(), button.icon(), button.iconSize());
    if (elided_with_tooltip(button.text(), button.toolTip())) needed.setWidth(0);
    // A text may reach into the padding above and below it; the button's edges cut it.
    out.add(button, QStringLiteral("text"), button.text(), needed, QSize(room.width(), button.height()));
}

template <class Button, class Access>
void check_indicator_button(const Button& button, QStyle::SubElement contents, Collector& out) {
    if (button.text().isEmpty()) return;
    QStyleOptionButton option;
    (button.*&Access::initStyleOption)(&option);
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    QSize needed = content_size(button.fontMetrics(), button.text(), button.icon(), button.iconSize());
    if (elided_with_tooltip(button.text(), button.toolTip())) needed.setWidth(0);
    out.add(button, QStringLiteral("text"), button.text(), needed, QSize(room.width(), button.height()));
}

// A tool button asks its style for the size of its text and icon; a smaller button cuts them.
void check_tool_button(const QToolButton& button, Collector& out) {
    if (button.text().isEmpty() || button.toolButtonStyle() == Qt::ToolButtonIconOnly) return;
    if (button.toolButtonStyle() == Qt::ToolButtonFollowStyle && !button.icon().isNull()) return;
    QSize needed = button.sizeHint();
    if (elided_with_tooltip(button.text(), button.toolTip())) needed.setWidth(0);
    out.add(button, QStringLiteral("text"), button.text(), needed, button.size());
}

void check_group_box(const QGroupBox& box, Collector& out) {
    if (box.title().isEmpty()) return;
    QStyleOptionGroupBox option;
    (box.*&GroupBoxAccess::initStyleOption)(&option);
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    // The title sits in the box's top margin: its label rectangle must hold it within the box.
    const QRect room = label.intersected(box.rect());
    out.add(box, QStringLiteral("title"), box.title(),
            QSize(std::max(box.fontMetrics().horizontalAdvance(box.title()), label.width()), room.height()), room.size());
}

// The line edit's text area: its style's contents rectangle less the text margins.
QRect line_edit_text_room(const QLineEdit& edit) {
    QStyleOptionFrame option;
    (edit.*&LineEditAccess::initStyleOption)(&option);
    QRect room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    room = room.marginsRemoved(edit.textMargins());
    return room.adjusted(LINE_EDIT_TEXT_MARGIN, 0, -LINE_EDIT_TEXT_MARGIN, 0);
}

// A typed text may scroll in its field; what the field shows by itself (its placeholder, a spin
// box's value) must fit, and every text must fit in height.
void check_line_edit(const QLineEdit& edit, const QString& own_text, bool text_must_fit, const QWidget& owner,
                     const QString& part, Collector& out) {
    const QRect room = line_edit_text_room(edit);
    const QFontMetrics metrics = edit.fontMetrics();
    const bool placeholder = edit.text().isEmpty() && !edit.placeholderText().isEmpty();
    const QString text = placeholder ? edit.placeholderText() : own_text;
    if (text.isEmpty()) return;
    QSize needed = text_size(metrics, text, 0);
    if (!placeholder && !text_must_fit) needed.setWidth(0);
    out.add(owner, placeholder ? QStringLiteral("placeholder") : part, text, needed, room.size());
}

void check_combo_box(const QComboBox& combo, Collector& out) {
    if (combo.isEditable()) {
        if (const QLineEdit* edit = combo.lineEdit()) {
            check_line_edit(*edit, edit->text(), false, combo, QStringLiteral("text"), out);
        }
        return;
    }
    QStyleOptionComboBox option;
    (combo.*&ComboBoxAccess::initStyleOption)(&option);
    QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // A sheet may place the arrow within the padding: the text has the room up to the arrow.
    const QRect arrow = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &combo);
    if (arrow.isValid() && arrow.left() > room.left()) room.setRight(arrow.left() - 1);
    room.setLeft(room.left() + 1);  // the style draws the current text one pixel in
    const QFontMetrics metrics = combo.fontMetrics();
    // Every item is shown in the box once it is chosen.
    for (int i = 0; i < combo.count(); ++i) {
        const QString text = combo.itemText(i);
        if (text.isEmpty()) continue;
        QSize needed = content_size(metrics, text, combo.itemIcon(i), combo.iconSize());
        if (elided_with_tooltip(text, combo.itemData(i, Qt::ToolTipRole).toString())) needed.setWidth(0);
        out.add(combo, i == combo.currentIndex() ? QStringLiteral("item %1 (current)").arg(i) : QStringLiteral("item %1").arg(i),
                text, needed, room.size());
    }
}

void check_spin_box(const QAbstractSpinBox& spin, Collector& out) {
    const auto* edit = spin.findChild<const QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (!edit) return;
    check_line_edit(*edit, edit->displayText(), true, spin, QStringLiteral("value"), out);
}

void check_tab_bar(const QTabBar& bar, Collector& out) {
    for (int i = 0; i < bar.count(); ++i) {
        if (!bar.isTabVisible(i) || bar.tabText(i).isEmpty()) continue;
        QSize needed = (bar.*&TabBarAccess::tabSizeHint)(i);
        // A tab bar that cannot hold its tabs offers scroll buttons; a tab beyond its end is
        // scrolled to, not cut.
        if (elided_with_tooltip(bar.tabText(i), bar.tabToolTip(i))) needed.setWidth(0);
        out.add(bar, QStringLiteral("tab %1").arg(i), bar.tabText(i), needed, bar.tabRect(i).size());
    }
}

void check_header(const QHeaderView& header, Collector& out) {
    const QAbstractItemModel* model = header.model();
    if (!model) return;
    const bool horizontal = header.orientation() == Qt::Horizontal;
    int first = 0;
    int last = header.count() - 1;
    if (!horizontal) {
        // Rows share one height: the rows in view stand for the rest.
        first = std::max(0, header.visualIndexAt(0));
        const int end = header.visualIndexAt(header.height() - 1);
        if (end >= 0) last = end;
        last = std::min(last, first + 200);
    }
    for (int visual = first; visual <= last; ++visual) {
        const int logical = header.logicalIndex(visual);
        if (logical < 0 || header.isSectionHidden(logical) || header.sectionSize(logical) == 0) continue;
        const QString text = model->headerData(logical, header.orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        QSize needed = (header.*&HeaderAccess::sectionSizeFromContents)(logical);
        const QSize room = horizontal ? QSize(header.sectionSize(logical), header.height())
                                      : QSize(header.width(), header.sectionSize(logical));
        if (!model->headerData(logical, header.orientation(), Qt::ToolTipRole).toString().isEmpty() &&
            header.textElideMode() != Qt::ElideNone) {
            needed.setWidth(0);  // shortened with an ellipsis, whole in the tooltip
        }
        out.add(header, QStringLiteral("section %1").arg(logical), text, needed, room);
    }
}

// What a chart draws, its axis titles and tick labels among it, lies within its canvas.
void check_chart(const MplCanvas& chart, Collector& out) {
    const plot::Figure& figure = chart.figure;
    if (figure.axes().empty()) return;
    const QRectF bounds = figure.content_bounds();
    if (bounds.isEmpty()) return;
    const QSizeF size = figure.pixel_size();
    // Beyond the canvas on the side it reaches out most, by whole pixels.
    const QSize needed(int(std::ceil(std::max(bounds.right(), size.width()) - std::min(bounds.left(), 0.0) - 0.5)),
                       int(std::ceil(std::max(bounds.bottom(), size.height()) - std::min(bounds.top(), 0.0) - 0.5)));
    out.add(chart, QStringLiteral("chart"),
            QStringLiteral("drawn over x %1…%2, y %3…%4")
                .arg(bounds.left(), 0, 'f', 0)
                .arg(bounds.right(), 0, 'f', 0)
                .arg(bounds.top(), 0, 'f', 0)
                .arg(bounds.bottom(), 0, 'f', 0),
            needed, QSize(int(std::lround(size.width())), int(std::lround(size.height()))));
}

void check(const QWidget& widget, Collector& out) {
    if (const auto* chart = qobject_cast<const MplCanvas*>(&widget)) {
        check_chart(*chart, out);
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        check_label(*label, out);
    } else if (const auto* push = qobject_cast<const QPushButton*>(&widget)) {
        check_push_button(*push, out);
    } else if (const auto* box = qobject_cast<const QCheckBox*>(&widget)) {
        check_indicator_button<QCheckBox, CheckBoxAccess>(*box, QStyle::SE_CheckBoxContents, out);
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(&widget)) {
        check_indicator_button<QRadioButton, RadioButtonAccess>(*radio, QStyle::SE_RadioButtonContents, out);
    } else if (const auto* tool = qobject_cast<const QToolButton*>(&widget)) {
        check_tool_button(*tool, out);
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        check_group_box(*group, out);
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        check_combo_box(*combo, out);
    } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget)) {
        check_spin_box(*spin, out);
    } else if (const auto* bar = qobject_cast<const QTabBar*>(&widget)) {
        check_tab_bar(*bar, out);
    } else if (const auto* header = qobject_cast<const QHeaderView*>(&widget)) {
        check_header(*header, out);
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        // Line edits of spin boxes and combo boxes are measured with their owners.
        if (!qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()) && !qobject_cast<const QComboBox*>(edit->parentWidget())) {
            check_line_edit(*edit, edit->text(), false, *edit, QStringLiteral("text"), out);
        }
    }
}

}  // namespace

std::vector<CutText> cut_texts(const QWidget& root) {
    Collector out;
    if (root.isVisible()) check(root, out);
    for (const QWidget* widget : root.findChildren<const QWidget*>()) {
        if (widget->isVisible() && !widget->isWindow()) check(*widget, out);
    }
    return std::move(out.cuts);
}

QString widget_name(const QWidget& widget) {
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty()) name += QStringLiteral(" \"%1\"").arg(widget.objectName());
    QStringList outer;
    for (const QWidget* parent = widget.parentWidget(); parent && outer.size() < 3; parent = parent->parentWidget()) {
        const QString parent_name = parent->objectName();
        if (!parent_name.isEmpty() && !parent_name.startsWith(QLatin1String("qt_"))) outer << parent_name;
    }
    if (!outer.isEmpty()) name += QStringLiteral(" in ") + outer.join(QStringLiteral(" < "));
    return name;
}

QString describe(const CutText& cut) {
    return QStringLiteral("%1, %2 \"%3\": needs %4×%5, has %6×%7")
        .arg(cut.widget, cut.part, cut.text)
        .arg(cut.needed.width())
        .arg(cut.needed.height())
        .arg(cut.room.width())
        .arg(cut.room.height());
}

}  // namespace tavoline::test
