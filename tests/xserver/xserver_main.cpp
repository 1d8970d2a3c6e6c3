// The test main of the window on a real X server. The server and its window manager are
// started before the application exists, as the platform connects to them once; they end
// with the program.

#include "mains/isolated_environment.h"
#include "mains/run_all_tests.h"
#include "mains/unexpected_boxes.h"
#include "xserver/x_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tavoline::test {
namespace {

bool own_server = false;

// A child running `program` with `arguments`; -1 when it could not start.
pid_t spawn(const QString& program, const std::vector<QByteArray>& arguments) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<char*> argv{const_cast<char*>(path.constData())};
    for (const QByteArray& a : arguments) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The window manager's own output would mix with the tests'.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(path.constData(), argv.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The X keyboard library copies the server's names with strndup past their NUL, which strict
// string checks of the sanitizer count as an overflow; the options are read only at the start.
void restart_without_strict_string_checks(char** argv) {
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    if (!options.contains("strict_string_checks=1")) return;
    QByteArray relaxed = options;
    relaxed.replace("strict_string_checks=1", "strict_string_checks=0");
    setenv("ASAN_OPTIONS", relaxed.constData(), 1);
    execv("/proc/self/exe", argv);
}

struct Server {
    pid_t xvfb = -1;
    pid_t openbox = -1;

    // The display Xvfb chose, once it takes clients; empty when it did not start.
    QByteArray start_xvfb(const QString& program) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        // -displayfd 1: the server writes the free display it picked on its standard output.
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            freopen("/dev/null", "w", stderr);
            const QByteArray path = QFile::encodeName(program);
            execl(path.constData(), path.constData(), "-displayfd", "1", "-screen", "0", "2048x1280x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        xvfb = pid;
        QByteArray display;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') display.append(c);
        close(fds[0]);
        return display;
    }

    bool start_openbox(const QString& program, const QString& folder) {
        const QString managing = folder + QStringLiteral("/openbox-managing");
        openbox = spawn(program, {"--sm-disable", "--startup", "touch " + QFile::encodeName(managing)});
        for (int i = 0; i < 300 && !QFileInfo::exists(managing); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return QFileInfo::exists(managing);
    }

    ~Server() {
        end(openbox);
        end(xvfb);
    }
};

}  // namespace

bool on_own_x_server() { return own_server; }

}  // namespace tavoline::test

int main(int argc, char** argv) {
    using namespace tavoline::test;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (!xvfb.isEmpty() && !openbox.isEmpty()) restart_without_strict_string_checks(argv);
    const IsolatedEnvironment environment;
    Server server;
    if (!xvfb.isEmpty() && !openbox.isEmpty()) {
        const QByteArray display = server.start_xvfb(xvfb);
        if (display.isEmpty()) {
            std::fputs("Xvfb did not start\n", stderr);
            return 2;
        }
        setenv("DISPLAY", (':' + display).constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        if (!server.start_openbox(openbox, environment.path())) {
            std::fputs("openbox did not take the display\n", stderr);
            return 2;
        }
        own_server = true;
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        fail_on_unexpected_boxes();
        result = tavoline::test::run_all_tests();
    }
    return result;
}
