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
// ends the ready program with SIGTERM.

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
#include <QTabWidget>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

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
    return tavoline::run::main(argc, argv, hooks);
}
