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

}  // namespace tavoline
