/*
 * Runs the program from process entry to exit code. main fills one shared ProcessState, which must
 * be done before _show_splash creates the application, shows the splash and enters the event loop.
 * From inside the loop _load_main builds the main window, and _finish_splash puts it in the
 * splash's place and begins the opening, whose end calls the window_ready hook. An exception while
 * loading goes to _startup_failed, which writes the buffered diagnostics, reports the error and
 * ends the loop with 1.
 */
#include "main/startup.h"

#include "core/app_info.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "charts/pdf_properties.h"
#include "charts/plot/style.h"
#include "main/end_signals.h"
#include "main/logos.h"
#include "main/main_window.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSplashScreen>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tavoline::run {
namespace {

// Everything the start keeps until the process ends.
struct ProcessState {
    QStringList diagnostics;
    QString log_path;  // fixed when the start begins
    std::unique_ptr<QSplashScreen> splash;
    std::unique_ptr<MainWindow> window;
    StartupHooks hooks;
    // Makes _show_splash return 1 whatever code the event loop ends with.
    bool failed = false;
    bool unattended = false;  // EXIT_WHEN_READY_ENV
};

ProcessState& state() {
    // Built on first use, so _diag can be called before main has set anything.
    static ProcessState s;
    return s;
}

const QString PRODUCT = QStringLiteral("Tavoline 栖岚");

// The one-time set-up the core needs before any page exists: the chart defaults (font
// list, minus sign) and the PDF properties step of chart exports. Engines register their
// methods as they land.
void _initialise_core() {
    plot::init_plot_defaults();
    pdf_properties::install();
}

void print_line(std::FILE* stream, const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stream);
    // Flushed line by line, so a reader at the other end of a pipe sees it at once.
    std::fflush(stream);
}

// Nobody answers a box of an unattended start: each is logged with its answer, and its default
// taken, so that the start goes on at once.
QMessageBox::StandardButton answer_unattended(const UnattendedPrompt& prompt) {
    const QString line = prompt.file_dialog
                             ? QStringLiteral("无人值守：文件对话框「%1」已取消").arg(prompt.title)
                             : QStringLiteral("无人值守：消息框「%1」：%2").arg(prompt.title, prompt.text);
    _diag(line);
    print_line(stderr, line);
    return prompts::default_answer(prompt.buttons, prompt.default_button);
}

// The start without a person: nothing waits for a click, and the exit code tells the outcome.
StartupHooks unattended_hooks(StartupHooks hooks) {
    // A hook the caller supplied is kept; only empty ones are filled in.
    if (!hooks.show_failure) {
        hooks.show_failure = [](const QString& title, const QString& text, const QString&) {
            print_line(stderr, title + QStringLiteral("：") + text);
        };
    }
    if (!hooks.window_ready) {
        hooks.window_ready = [](MainWindow& window) {
            const QStringList arguments = QCoreApplication::arguments();
            // Argument 0 is the program itself, so the file asked for is argument 1.
            const QString asked = arguments.size() > 1 ? arguments.at(1) : QString();
            const bool open = !asked.isEmpty() && window.epw && !window.start_file_failed;
            const QString shown = QDir::toNativeSeparators(asked);
            if (asked.isEmpty()) {
                print_line(stdout, PRODUCT + QStringLiteral(" 已就绪：未打开文件"));
            } else if (open) {
                print_line(stdout, PRODUCT + QStringLiteral(" 已就绪：已打开 %1（%2 条记录）").arg(shown).arg(window.epw->n_rows));
            } else {
                print_line(stderr, PRODUCT + QStringLiteral(" 已就绪，但未能打开 %1").arg(shown));
            }
            // Starting without a file counts as success: no argument gives 0, an opened file 0, a
            // named file that is not open 1.
            const int code = asked.isEmpty() || open ? 0 : 1;
            // The exit waits for the next turn of the event loop, so the opening that called this
            // hook can return first. With the window as context, the call is dropped if the window
            // goes.
            QTimer::singleShot(0, &window, [code] { QCoreApplication::exit(code); });
        };
    }
    return hooks;
}

void _report_ready() {
    ProcessState& s = state();
    if (s.window && s.hooks.window_ready) s.hooks.window_ready(*s.window);
}

void _finish_splash() {
    MainWindow* window = state().window.get();
    try {
        if (state().splash) state().splash->finish(window);
    } catch (...) {
        // The splash may already be gone; the window matters.
    }
    window->show();
    window->raise();
    window->activateWindow();
    _diag(QStringLiteral("step10: splash finished, main window focused"));
    // Only now that the splash is gone: it stays on top of every window, and a box of the
    // opening (the recovery question, a coverage notice) shown while it stands, or from inside
    // its wait for the window, would stand unreadable under it.
    main_window::_open_start_action(*window, [] { _report_ready(); });
}

void show_failure_box(const QString& title, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    // Plain text keeps a "<" in an error message or a path from being read as markup.
    box.setTextFormat(Qt::PlainText);
    if (detail.contains(u'\n')) box.setDetailedText(detail);
    box.exec();
}

void _startup_failed(const std::exception_ptr& error) {
    ProcessState& s = state();
    _diag(QStringLiteral("ERROR: ") + guard::exception_detail(error));
    // Written before anything is closed or shown, so the log holds the failure even if a later
    // step goes wrong.
    _flush_diag();
    try {
        // The splash stays on top of other windows and would cover the failure box.
        if (s.splash) s.splash->close();
    } catch (...) {
    }
    s.window.reset();
    s.failed = true;
    const QString text = PRODUCT + QStringLiteral(" 启动时遇到错误：\n\n") + guard::exception_message(error);
    // Both branches give a std::function temporary, which the reference keeps alive until the
    // function ends.
    const auto& show = s.hooks.show_failure ? s.hooks.show_failure : show_failure_box;
    try {
        show(QStringLiteral("启动失败"), text, guard::exception_messages(error));
    } catch (...) {
        // The log holds the failure; the exit code still reports it.
    }
    QCoreApplication::exit(1);
}

void _load_main(QApplication& app) {
    _diag(QStringLiteral("step6: _load_main begin"));
    QElapsedTimer t0;
    // The minimum splash time is counted from here, so time spent on loading shortens the wait at
    // the end.
    t0.start();
    try {
        _initialise_core();
        if (!qEnvironmentVariable(READY_FILE_ENV).trimmed().isEmpty()) {
            _write_startup_ready_marker();
            _diag(QStringLiteral("step7: validation core imports ready"));
        }
        _diag(QStringLiteral("step7: main imported"));
        // Thrown inside the try block, so a forced failure takes the same path as a real one.
        if (const QString forced = qEnvironmentVariable(FORCE_FAILURE_ENV).trimmed(); !forced.isEmpty()) {
            throw TavolineError(forced);
        }
        state().window = main_window::_build(app);
        _diag(QStringLiteral("step8: window created"));
        if (const auto logo = logos::_find_logo()) {
            const QString icon = logos::icon_twin(*logo);
            if (QFileInfo(icon).isFile()) state().window->setWindowIcon(QIcon(icon));
        }
        const int delay = splash_delay_ms(double(t0.nsecsElapsed()) / 1e9);
        if (delay > 0) {
            // When the timer fires, this try block has long been left, so guard::guarded stands
            // around the call instead. The window as context drops the call if it is destroyed
            // first.
            QTimer::singleShot(delay, state().window.get(), [] { guard::guarded(nullptr, _finish_splash); });
        } else {
            _finish_splash();
        }
        _diag(QStringLiteral("step9: window shown (splash will finish shortly)"));
    } catch (...) {
        _startup_failed(std::current_exception());
    }
}

int _show_splash(int argc, char** argv) {
    ProcessState& s = state();
    _diag(QStringLiteral("step1: begin _show_splash"));
    _diag(QStringLiteral("step2: Qt imports ok"));
    // Must come before the application is constructed, because that reads argc and argv.
    main_window::ensure_program_name(argc, argv);
    GuardedApplication app(argc, argv);
    const bool translated = main_window::prepare_application(app);
    _diag(QStringLiteral("step3: QApplication created"));
    if (!translated) _diag(QStringLiteral("step3: Qt's Chinese translations not found"));

    const auto logo = logos::_find_logo();
    const QPixmap pixmap = splash_pixmap(logo);
    _diag(QStringLiteral("step4: pixmap ready logo=%1").arg(logo.value_or(QStringLiteral("none"))));
    s.splash = std::make_unique<QSplashScreen>(pixmap, Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    s.splash->show();
    // The event loop is not running yet; without this the splash would stay unpainted until
    // app.exec().
    QCoreApplication::processEvents();
    _diag(QStringLiteral("step5: splash shown"));

    // QCoreApplication::exit ends nested event loops as well, so the limit also gets past an open
    // modal box. 120'000 ms is printed as 120 seconds.
    if (s.unattended) {
        // A box that nobody clicks would hold the start for ever.
        QTimer::singleShot(READY_LIMIT_MS, &app, [] {
            print_line(stderr, PRODUCT + QStringLiteral(" 未能在 %1 秒内就绪").arg(READY_LIMIT_MS / 1000));
            QCoreApplication::exit(1);
        });
    }
    _diag(QStringLiteral("step6: scheduling _load_main via QTimer(0)"));
    // Loading has to run inside app.exec(): an exit() called by _startup_failed before the loop
    // runs would have nothing to end.
    QTimer::singleShot(0, &app, [&app] { _load_main(app); });
    _diag(QStringLiteral("step7: calling app.exec()"));
    const int code = app.exec();
    _diag(QStringLiteral("step8: app.exec() returned"));
    // Read before the window is destroyed below. A start file that failed to open makes the exit
    // code 1 even after a normal close.
    const bool unopened = s.window && s.window->start_file_failed;
    // The window and the splash live in a static object that outlasts `app`; widgets must be gone
    // before the application is.
    s.window.reset();
    s.splash.reset();
    return s.failed || unopened ? 1 : code;
}

}  // namespace

void _diag(const QString& message) noexcept {
    try {
        const auto now = std::chrono::system_clock::now();
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        // Milliseconds give the local time of day, and the remainder below gives the fraction: 5
        // ms past the second is printed as ".005000". The message is inserted last, so a "%1"
        // inside it is not taken for a placeholder.
        const QTime time = QDateTime::fromMSecsSinceEpoch(us / 1000).time();
        state().diagnostics << QStringLiteral("[%1.%2] %3")
                                   .arg(time.toString(QStringLiteral("HH:mm:ss")))
                                   .arg(us % 1'000'000, 6, 10, QLatin1Char('0'))
                                   .arg(message);
    } catch (...) {
    }
}

QStringList diagnostics() { return state().diagnostics; }

void clear_diagnostics() { state().diagnostics.clear(); }

QString log_path() {
    const QString temp = qEnvironmentVariable("TEMP");
    const QString folder = temp.isEmpty() ? QDir::homePath() : temp;
    return QDir(folder).absoluteFilePath(QString::fromLatin1(LOG_FILE_NAME));
}

void _flush_diag() noexcept {
    try {
        // log_path is empty until main has run; the path is then worked out on the spot.
        const QString path = state().log_path.isEmpty() ? log_path() : state().log_path;
        // A pipe or a device in the log's place would block the opening or swallow the lines.
        if (const QFileInfo info(path); info.exists() && !info.isFile()) return;
        QFile file(path);
        // Append keeps the lines of earlier starts.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        file.write((state().diagnostics.join(u'\n') + u'\n').toUtf8());
    } catch (...) {
    }
}

void _write_startup_ready_marker() {
    const QString path = qEnvironmentVariable(READY_FILE_ENV).trimmed();
    if (path.isEmpty()) return;
    const QByteArray line = QByteArrayLiteral("Tavoline Client|") + APP_VERSION + '|' + APP_BUILD + "|core-imports-ready\n";
    try {
        file_io::write_file(path, line);
    } catch (const file_io::WriteError& e) {
        // Turned into a FileError that names the path; _load_main catches it, so an unwritable
        // marker fails the start.
        throw FileError(QStringLiteral("无法写入启动就绪标记文件：%1\n%2").arg(path, e.reason()));
    }
}

QPixmap splash_pixmap(const std::optional<QString>& logo) {
    if (logo) {
        const QPixmap picture(*logo);
        // A logo that cannot be read falls through to the white picture. Proportions are kept: 960
        // x 480 becomes 480 x 240.
        if (!picture.isNull()) return picture.scaled(480, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap blank(480, 200);
    blank.fill(Qt::white);
    return blank;
}

int splash_delay_ms(double elapsed_seconds) {
    // Written as a negation so that NaN also gives 0 and never reaches the conversion to int. 0.5
    // s of loading leaves 700 ms; 1.2 s leaves none.
    if (!(elapsed_seconds < MIN_SPLASH_SECONDS)) return 0;
    return int(std::trunc((MIN_SPLASH_SECONDS - elapsed_seconds) * 1000.0));
}

int main(int argc, char** argv, const StartupHooks& hooks) {
    // Fixed first, because the signal handling and _flush_diag are to write to the same file even
    // if TEMP changes later.
    state().log_path = log_path();
    end_signals::install(state().log_path);
    state().unattended = !qEnvironmentVariable(EXIT_WHEN_READY_ENV).trimmed().isEmpty();
    state().hooks = state().unattended ? unattended_hooks(hooks) : hooks;
    // Set before the application exists, so that it is in place for the first prompt.
    if (state().unattended) prompts::set_unattended(answer_unattended);
    return _show_splash(argc, argv);
}

}  // namespace tavoline::run
