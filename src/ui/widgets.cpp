/*
 * Keeps a section's open state in one place, the checked flag of its header button, and derives
 * the frame's visibility and the arrow from it. A user's click and a call from code both end in
 * setExpanded, which brings the three into agreement. The label helpers are independent of that
 * and bound how much of a file's text a label has to lay out.
 */
#include "ui/widgets.h"

#include <QFrame>
#include <QLabel>
#include <QTextDocument>
#include <QSignalBlocker>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavoline {
namespace {

// A header whose title sits at the left like a disclosure row's: style sheets cannot align
// the text of a tool button.
class SectionToggle : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QStylePainter p(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const QString text = option.text;
        // The style draws the button from this option, so the text is taken out first; left in, it
        // would appear a second time where the style puts it.
        option.text.clear();
        p.drawComplexControl(QStyle::CC_ToolButton, option);
        // The sheets give the header 11 px of padding inside a 1 px border.
        const QRect area = rect().adjusted(12, 0, -12, 0);
        p.drawItemText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, option.palette, isEnabled(),
                       text, QPalette::ButtonText);
    }
};

}  // namespace

CollapsibleSection::CollapsibleSection(const QString& title, QWidget* parent, bool expanded)
    : QWidget(parent), title_(title) {
    toggle = new SectionToggle(this);
    toggle->setObjectName(QStringLiteral("sectionToggle"));
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    content = new QFrame(this);
    content->setObjectName(QStringLiteral("sectionContent"));
    content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(12, 10, 12, 12);
    content_layout->setSpacing(7);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toggle);
    layout->addWidget(content);

    // The click has already emitted toggled(); setExpanded only follows it.
    connect(toggle, &QToolButton::clicked, this, [this](bool checked) { setExpanded(checked); });
    setExpanded(expanded);
}

void CollapsibleSection::setTitle(const QString& title) {
    title_ = title;
    refresh_text();
}

void CollapsibleSection::setExpanded(bool expanded) {
    {
        // After a click the flag already has this value, so only the frame and the arrow change.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(expanded);
    }
    content->setVisible(expanded);
    refresh_text();
}

bool CollapsibleSection::isExpanded() const { return toggle->isChecked(); }

void CollapsibleSection::refresh_text() {
    // Rebuilt from title_ each time, so the arrow is replaced rather than piled up and title()
    // stays free of it.
    toggle->setText((isExpanded() ? QStringLiteral("▼  ") : QStringLiteral("▶  ")) + title_);
}

QString shortened_file_text(const QString& text) {
    if (text.size() <= FILE_TEXT_CHARS) return text;
    // One place is kept for the ellipsis: 200 units become 159 plus the ellipsis, or 158 plus it
    // when index 158 holds the first half of a surrogate pair.
    qsizetype cut = FILE_TEXT_CHARS - 1;
    if (text.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    return text.left(cut) + u'…';
}

void set_file_text(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    const QString shown = shortened_file_text(text);
    label->setText(shown);
    // A cut text is always shorter than its source, so equal sizes mean nothing was cut. The
    // conversion escapes markup, which a tooltip would otherwise interpret as rich text.
    label->setToolTip(shown.size() == text.size() ? QString() : Qt::convertFromPlainText(text));
}

}  // namespace tavoline
