/*
 * Turns a box that a test did not expect into a recorded failure instead of a hang. Prompts reach
 * the handler given to prompts::set_unattended, which answers them without showing anything. Other
 * modal windows are seen by an event filter on the application, which starts a timer when one is
 * shown. If the window is still visible when the timer fires, it is reported and closed, so the
 * code waiting on it goes on.
 */
#include "mains/unexpected_boxes.h"

#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace tavoline::test {
namespace {

// Far beyond the moment any test answers a box it opened, even on a slow machine under the
// sanitizers; only reached by a box that nobody is going to answer.
constexpr int UNANSWERED_MS = 60'000;

std::string describe(const QWidget& window) {
    QString text = QStringLiteral("「%1」").arg(window.windowTitle());
    if (const auto* box = qobject_cast<const QMessageBox*>(&window)) text += QStringLiteral("：") + box->text();
    return text.toStdString();
}

void close_unanswered(QWidget& window) {
    // Clicking the escape button ends a message box as a user's cancel would, with that button as
    // the result; a box without one falls through to reject().
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        if (QAbstractButton* escape = box->escapeButton()) {
            escape->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(&window)) {
        dialog->reject();
    } else {
        window.close();
    }
}

class ModalWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* window = qobject_cast<QWidget*>(watched);
            if (window && window->isWindow() && window->isModal()) watch(*window);
        }
        // False passes the event on, so the window still shows normally.
        return false;
    }

private:
    static void watch(QWidget& window) {
        const QPointer<QWidget> shown(&window);
        // The window is the timer's context, so destroying it drops the timer.
        QTimer::singleShot(UNANSWERED_MS, &window, [shown] {
            if (!shown || !shown->isVisible()) return;
            ADD_FAILURE() << "a modal dialog nobody answered within " << UNANSWERED_MS / 1000
                          << " s: " << describe(*shown);
            close_unanswered(*shown);
        });
    }
};

}  // namespace

void fail_on_unexpected_boxes() {
    prompts::set_unattended([](const UnattendedPrompt& prompt) {
        if (prompt.file_dialog) {
            ADD_FAILURE() << "an unexpected file dialog 「" << prompt.title.toStdString() << "」";
        } else {
            ADD_FAILURE() << "an unexpected message box 「" << prompt.title.toStdString()
                          << "」：" << prompt.text.toStdString();
        }
        return prompts::default_answer(prompt.buttons, prompt.default_button);
    });
    // Needs a constructed QApplication, which then owns the filter.
    qApp->installEventFilter(new ModalWatch(qApp));
}

}  // namespace tavoline::test
