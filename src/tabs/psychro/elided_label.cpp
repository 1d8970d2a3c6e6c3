/*
 * Paints a label's text cut to the current width and keeps its size from disturbing the layout
 * around it. Painting and the tooltip both go through shown_text(), so the tooltip appears exactly
 * when the painted text is cut. LabelSlot holds such a label, stops its layout requests and sizes
 * it by hand.
 */
#include "tabs/psychro/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolTip>

namespace tavoline {

QString ElidedLabel::shown_text() const {
    // The margin counts on both sides: 200 px with a margin of 4 leaves 192.
    const int width = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(width, 0));
}

// Zero width keeps long text from widening the layout; the height stays QLabel's.
QSize ElidedLabel::sizeHint() const { return {0, QLabel::sizeHint().height()}; }

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QString shown = shown_text();
        if (shown != text()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown_text(), foregroundRole());
}

LabelSlot::LabelSlot(QLabel* label, int height, QWidget* parent) : QWidget(parent), label_(label) {
    // The slot becomes the label's parent and so deletes it.
    label_->setParent(this);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool LabelSlot::event(QEvent* event) {
    // The slot's size never follows the label, so the label's request ends here.
    if (event->type() == QEvent::LayoutRequest) return true;
    return QWidget::event(event);
}

void LabelSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout does this, so the label follows the slot only through here.
    label_->setGeometry(rect());
}

}  // namespace tavoline
