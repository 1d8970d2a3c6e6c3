#pragma once
// Answers the modal message boxes a test provokes: each box that becomes the active modal
// widget is recorded and closed with the chosen button, so that exec() returns. While one
// lives, the program's boxes are shown for it to answer rather than failing as unexpected.

#include "mains/shown_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <vector>

namespace tavoline::test {

struct SeenBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QString detail;
    Qt::TextFormat format;
};

class MessageBoxes {
public:
    explicit MessageBoxes(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }

    void answer_with(QMessageBox::StandardButton answer) { answer_ = answer; }
    const std::vector<SeenBox>& seen() const { return seen_; }
    bool empty() const { return seen_.empty(); }
    const SeenBox& last() const { return seen_.back(); }

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        seen_.push_back({box->icon(), box->windowTitle(), box->text(), box->detailedText(), box->textFormat()});
        if (QAbstractButton* button = box->button(answer_)) {
            button->click();
        } else if (QAbstractButton* escape = box->escapeButton()) {
            escape->click();
        } else {
            box->done(0);
        }
    }

    ShownBoxes shown_;
    QMessageBox::StandardButton answer_;
    QTimer timer_;
    std::vector<SeenBox> seen_;
};

}  // namespace tavoline::test
