#pragma once
// Start-up: a splash at once, then, from inside the running event loop, the core's one-time
// initialisation, the ready marker and the main window; once the splash has closed, the
// start's opening (the command-line file or project, or the recovery offer). Diagnostics are buffered and written
// to the start-up log only when start-up fails; a failure ends in a critical box and exit
// code 1. An end by signal adds its own line to that log (main/end_signals.h).

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavoline {
class MainWindow;
}

namespace tavoline::run {

inline constexpr char READY_FILE_ENV[] = "TAVOLINE_STARTUP_READY_FILE";
// A non-blank value makes the start fail after the ready marker, with the value as the
// error's message: the failure path can be seen and tested on a working build.
inline constexpr char FORCE_FAILURE_ENV[] = "TAVOLINE_FORCE_STARTUP_FAILURE";
// A non-blank value starts the program without a person: once the window is ready it prints
// one line on what it opened and quits, 0 when the command line's file is open (or none was
// named) and 1 otherwise; a start-up failure is printed instead of shown, and a start not
// ready within READY_LIMIT_MS ends with 1. CI starts the real program this way.
inline constexpr char EXIT_WHEN_READY_ENV[] = "TAVOLINE_EXIT_WHEN_READY";
inline constexpr int READY_LIMIT_MS = 120'000;
inline constexpr char LOG_FILE_NAME[] = "tavoline_startup.log";
inline constexpr double MIN_SPLASH_SECONDS = 1.2;

// What the start reports outside itself; the defaults show the box and do nothing else.
struct StartupHooks {
    // Shows the start-up failure: title, text and the messages of the failure and its causes.
    std::function<void(const QString&, const QString&, const QString&)> show_failure;
    // Called once the start's opening (the command-line file or project, or the recovery
    // offer), which begins after the splash has finished on the shown window, has run to its end.
    std::function<void(MainWindow&)> window_ready;
};

// Appends "[%H:%M:%S.%f] message" to the diagnostics buffer. Never fails.
void _diag(const QString& message) noexcept;
// The buffered lines, oldest first.
QStringList diagnostics();
void clear_diagnostics();
// Appends the buffer, joined by line breaks and ending with one, to the log file. Never fails.
void _flush_diag() noexcept;
// "tavoline_startup.log" in the folder named by TEMP, or in the home folder without TEMP.
QString log_path();

// Writes "Tavoline Client|<version>|<build>|core-imports-ready" and a line break to the
// file that READY_FILE_ENV names, replacing it; nothing when the variable is blank.
// FileError when the file cannot be written.
void _write_startup_ready_marker();

// The splash picture: the logo fitted into 480 x 480, or 480 x 200 white without one.
QPixmap splash_pixmap(const std::optional<QString>& logo);

// Milliseconds still to wait before the splash may close, truncated; 0 once the minimum
// has passed.
int splash_delay_ms(double elapsed_seconds);

// The process entry: splash, event loop, deferred loading. Returns the exit code: the event
// loop's on success, 1 after a start-up failure.
int main(int argc, char** argv, const StartupHooks& hooks = {});

}  // namespace tavoline::run
