#pragma once
// A one-line status label that never widens its layout: text that does not fit ends in an
// ellipsis, and its tooltip shows the whole text. text() stays the whole text.

#include <QLabel>

namespace tavoline {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as painted at the current width.
    QString shown_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The place of a status label in a layout: a widget of fixed height without a layout of its
// own, which gives the label its whole area. A label's new text asks the layout of its parent
// to run again; here there is none, so a hover step repaints the label alone.
class LabelSlot : public QWidget {
    Q_OBJECT
public:
    LabelSlot(QLabel* label, int height, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* label_;
};

}  // namespace tavoline
