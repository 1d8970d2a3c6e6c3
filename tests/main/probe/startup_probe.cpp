// Runs the real start-up with its two outward steps replaced: the failure box prints its
// texts instead of waiting for a click, and the shown window reports itself and closes.
// The start-up tests start this program as a child process.
//
// Output lines: "FAILURE|<title>|<text>" (line breaks as "\n"), "READY|<ms since start>|
// <title>|<tab count>|<records or -1>", and, with PROBE_THROW_IN_HANDLER set, "SURVIVED|<box
// text>" once an event handler that throws has been reported, and, with PROBE_STANDARD_BUTTONS
// set, "BUTTONS|<Save>|<Discard>|<Cancel>|<Yes>|<No>" as a message box of the started program
// labels them, and, with PROBE_QT_TEXTS set, "QT|<default locale>|<a date edit's text>|<the
// file dialog's type of a folder>|<a file dialog label>|<the colour dialog's title>|<the date
// the window's open dialog shows for a file modified 2026-12-16 09:30>". PROBE_RAISE_SIGTERM
// ends the ready program with SIGTERM. With PROBE_SCREEN_CHECK naming a folder, every message
// box of the start is looked at on the screen before it is answered with its default button:
// "BOX|<title>|<colours on the screen where the box's contents stand>|<of a thousand of those
// pixels, how many are the box's own>", and the screen and the box are saved there as PNG.
// With PROBE_ANSWERS, a comma-separated list of standard button names ("Yes", "Discard", …),
// every message box is printed as "BOX|<title>|<text>" and answered with the next button of
// the list (its default button once the list is used up), and the ready window prints
// "STATE|<its recovery file>|<1 when dirty, else 0>|<change-log actions joined by ';'>".
// PROBE_EDIT records a change of that name in the ready window, which then autosaves every
// PROBE_AUTOSAVE_MS (50 unless set) and prints "AUTOSAVED|<its recovery file>" after the first;
// such a window, and any with PROBE_STAY set, stays until a line "close" on its standard
// input closes it.

#include "main/main_window.h"
#include "main/startup.h"

#include "ui/message_boxes.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QLocale>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <QTabWidget>
#include <QTimer>
#include <QSocketNotifier>
#include <QStatusBar>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>
#include <stdexcept>

#include <unistd.h>

namespace {

void print(const QString& line) {
    QString text = line;
    text.replace(u'\n', QStringLiteral("\\n"));
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The date the window's own open dialog lists for a file, read while the dialog is up; the
// dialog is then cancelled.
QString date_in_open_dialog(QWidget& window) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chicago.epw"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("LOCATION\n") < 0 || !file.flush() ||
        !file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(9, 30)), QFileDevice::FileModificationTime)) {
        return QStringLiteral("no file");
    }
    file.close();
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        const auto* view = dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
        const auto* files = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (!view || !files) return;
        QModelIndex index = files->index(path).siblingAtColumn(3);
        if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model())) {
            index = proxy->mapFromSource(index);
        }
        shown = index.data().toString();
        if (!shown.isEmpty()) dialog->reject();
    });
    poll.start(20);
    tavoline::QtPrompts().open_file_name(&window, QStringLiteral("打开"), folder.path(), QStringLiteral("EPW (*.epw)"));
    return shown;
}

// Clicks the box's standard button of that name ("Yes", "Discard", …), else its default one.
void answer(QMessageBox& box, const QString& name = {}) {
    QAbstractButton* chosen = box.defaultButton() ? box.defaultButton() : box.escapeButton();
    const std::pair<const char*, QMessageBox::StandardButton> names[] = {
        {"Ok", QMessageBox::Ok},           {"Yes", QMessageBox::Yes},       {"No", QMessageBox::No},
        {"Save", QMessageBox::Save},       {"Discard", QMessageBox::Discard}, {"Cancel", QMessageBox::Cancel}};
    for (const auto& [text, button] : names)
        if (name == QLatin1String(text) && box.button(button)) chosen = box.button(button);
    if (chosen) {
        chosen->click();
    } else {
        box.done(0);
    }
}

// How a shown message box looks on the screen, read back from the X server, compared with
// the box's own drawing. It waits, up to a generous limit, for the server to show it.
class ScreenCheck final : public QObject {
public:
    using QObject::QObject;

    static void install() { qApp->installEventFilter(new ScreenCheck(qApp)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show && box->isWindow()) {
            auto* poll = new QTimer(box);
            auto since = std::make_shared<QElapsedTimer>();
            since->start();
            QObject::connect(poll, &QTimer::timeout, box, [this, box, poll, since] { look(*box, *poll, *since); });
            poll->start(100);
        }
        return false;
    }

private:
    static constexpr qint64 LIMIT_MS = 30'000;

    void look(QMessageBox& box, QTimer& poll, const QElapsedTimer& since) {
        const bool waited_enough = since.elapsed() > LIMIT_MS;
        if (!waited_enough && !(box.windowHandle() && box.windowHandle()->isExposed())) return;
        const QImage own = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QScreen* screen = box.screen();
        const QPoint at = box.mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
        const QImage shown =
            screen->grabWindow(0, at.x(), at.y(), box.width(), box.height()).toImage().convertToFormat(QImage::Format_RGB32);
        QSet<QRgb> colours;
        qint64 same = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                colours.insert(shown.pixel(x, y));
                if (own.valid(x, y) && own.pixel(x, y) == shown.pixel(x, y)) ++same;
            }
        }
        const qint64 pixels = qint64(own.width()) * own.height();
        const qint64 permille = pixels > 0 && shown.size() == own.size() ? same * 1000 / pixels : 0;
        if (permille < 900 && !waited_enough) return;
        poll.stop();
        const QString folder = qEnvironmentVariable("PROBE_SCREEN_CHECK");
        const QString stem = QStringLiteral("%1/box%2_").arg(folder).arg(++count_);
        screen->grabWindow(0).save(stem + QStringLiteral("screen.png"));
        own.save(stem + QStringLiteral("own.png"));
        print(QStringLiteral("BOX|%1|%2|%3").arg(box.windowTitle()).arg(colours.size()).arg(permille));
        answer(box);
    }

    int count_ = 0;
};

// Answers every message box from PROBE_ANSWERS, printing what it was shown.
class BoxAnswers final : public QObject {
public:
    using QObject::QObject;

    static void install() { qApp->installEventFilter(new BoxAnswers(qApp)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || event->type() != QEvent::Show || !box->isWindow()) return false;
        print(QStringLiteral("BOX|%1|%2").arg(box->windowTitle(), box->text()));
        const QString name = answers_.isEmpty() ? QString() : answers_.takeFirst().trimmed();
        QTimer::singleShot(0, box, [box, name] { answer(*box, name); });
        return false;
    }

private:
    QStringList answers_ = qEnvironmentVariable("PROBE_ANSWERS").split(u',', Qt::SkipEmptyParts);
};

// Closes the window on a line "close" on standard input.
void close_on_request(QWidget& window) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) notifier->setEnabled(false);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("close")) window.close();
    });
}

// Edits the ready window and lets it autosave quickly, reporting its first autosave.
void edit_and_autosave(tavoline::MainWindow& window, const QString& change) {
    window.record_change(change);
    window.session().autosave_timer().setInterval(qEnvironmentVariableIntValue("PROBE_AUTOSAVE_MS") > 0
                                           ? qEnvironmentVariableIntValue("PROBE_AUTOSAVE_MS")
                                           : 50);
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
        if (!QFileInfo::exists(window.session().recovery_path())) return;
        poll->stop();
        print(QStringLiteral("AUTOSAVED|") + window.session().recovery_path());
    });
    poll->start(20);
}

class Throwing : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer since_start;
    since_start.start();
    tavoline::run::StartupHooks hooks;
    hooks.show_failure = [](const QString& title, const QString& text, const QString&) {
        print(QStringLiteral("FAILURE|%1|%2").arg(title, text));
    };
    hooks.window_ready = [&since_start](tavoline::MainWindow& window) {
        print(QStringLiteral("READY|%1|%2|%3|%4")
                  .arg(since_start.elapsed())
                  .arg(window.windowTitle())
                  .arg(window.tabs->count())
                  .arg(window.epw ? qint64(window.epw->n_rows) : qint64(-1)));
        if (qEnvironmentVariableIsSet("PROBE_RAISE_SIGTERM")) std::raise(SIGTERM);
        if (qEnvironmentVariableIsSet("PROBE_ANSWERS")) {
            QStringList actions;
            for (const auto& entry : window.change_log) actions << entry.action;
            print(QStringLiteral("STATE|%1|%2|%3")
                      .arg(window.session().recovery_path())
                      .arg(window.project_dirty ? 1 : 0)
                      .arg(actions.join(u';')));
        }
        if (qEnvironmentVariableIsSet("PROBE_EDIT") || qEnvironmentVariableIsSet("PROBE_STAY")) {
            if (qEnvironmentVariableIsSet("PROBE_EDIT")) edit_and_autosave(window, qEnvironmentVariable("PROBE_EDIT"));
            close_on_request(window);
            return;
        }
        if (qEnvironmentVariableIsSet("PROBE_STANDARD_BUTTONS")) {
            QMessageBox box;
            QString line = QStringLiteral("BUTTONS");
            for (const QMessageBox::StandardButton b :
                 {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No}) {
                line += u'|' + box.addButton(b)->text();
            }
            print(line);
        }
        if (qEnvironmentVariableIsSet("PROBE_QT_TEXTS")) {
            const QDateTimeEdit edit(QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
            print(QStringLiteral("QT|%1|%2|%3|%4|%5|%6")
                      .arg(QLocale().name(), edit.text(),
                           QFileIconProvider().type(QFileInfo(QCoreApplication::applicationDirPath())),
                           QCoreApplication::translate("QFileDialog", "Look in:"),
                           QCoreApplication::translate("QColorDialog", "Select Color"), date_in_open_dialog(window)));
        }
        if (qEnvironmentVariableIsSet("PROBE_THROW_IN_HANDLER")) {
            auto boxes = std::make_shared<tavoline::test::MessageBoxes>();
            auto target = std::make_shared<Throwing>();
            QCoreApplication::postEvent(target.get(), new QEvent(QEvent::User));
            QTimer::singleShot(300, &window, [&window, boxes, target] {
                print(QStringLiteral("SURVIVED|") + (boxes->empty() ? QString() : boxes->last().text));
                window.close();
            });
            return;
        }
        QTimer::singleShot(0, &window, [&window] { window.close(); });
    };
    if (qEnvironmentVariableIsSet("PROBE_SCREEN_CHECK")) qAddPreRoutine(ScreenCheck::install);
    if (qEnvironmentVariableIsSet("PROBE_ANSWERS")) qAddPreRoutine(BoxAnswers::install);
    return tavoline::run::main(argc, argv, hooks);
}
