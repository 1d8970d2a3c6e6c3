#include "main/end_signals.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavoline::end_signals {
namespace {

struct Ending {
    int signal;
    const char* line;  // UTF-8, ends with a line break
};

const std::array<Ending, 3> ENDINGS{{
    {SIGTERM, "Tavoline 栖岚 收到终止信号（SIGTERM），程序结束。\n"},
    {SIGINT, "Tavoline 栖岚 收到中断信号（SIGINT），程序结束。\n"},
    {SIGHUP, "Tavoline 栖岚 的终端已关闭（SIGHUP），程序结束。\n"},
}};

// Prepared before any signal can arrive: the handler may only call async-signal-safe functions.
std::array<char, 4096> log_file{};

void write_all(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, text, size);
        if (done <= 0) return;
        text += done;
        size -= std::size_t(done);
    }
}

extern "C" void on_end_signal(int signal) {
    for (const Ending& ending : ENDINGS) {
        if (ending.signal != signal) continue;
        const std::size_t size = std::strlen(ending.line);
        write_all(STDERR_FILENO, ending.line, size);
        if (log_file[0] != '\0') {
            // Non-blocking, so that a FIFO put in the log's place cannot hold the ending.
            const int fd = ::open(log_file.data(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
            if (fd >= 0) {
                struct stat info {};
                if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) write_all(fd, ending.line, size);
                ::close(fd);
            }
        }
    }
    // End as the signal ends a process without a handler, so the parent sees the same status.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void install(const QString& log_path) {
    const QByteArray path = QFile::encodeName(log_path);
    if (path.size() < qsizetype(log_file.size())) {
        std::memcpy(log_file.data(), path.constData(), std::size_t(path.size()));
        log_file[std::size_t(path.size())] = '\0';
    }
    for (const Ending& ending : ENDINGS) {
        struct sigaction now {};
        if (::sigaction(ending.signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction wanted {};
        wanted.sa_handler = on_end_signal;
        sigemptyset(&wanted.sa_mask);
        wanted.sa_flags = SA_RESETHAND;
        ::sigaction(ending.signal, &wanted, nullptr);
    }
}

QString line_for(int signal) {
    for (const Ending& ending : ENDINGS) {
        if (ending.signal == signal) return QString::fromUtf8(ending.line).trimmed();
    }
    return {};
}

}  // namespace tavoline::end_signals
