#include "ui/off_thread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace tavoline::off_thread::detail {

void run_and_wait(std::function<void()> job) {
    QEventLoop loop;
    bool told = false;                // set on this thread by the job's last event
    std::atomic<bool> ended = false;  // the job's very last step
    QThreadPool::globalInstance()->start([&loop, &told, &ended, job = std::move(job)] {
        job();
        QMetaObject::invokeMethod(
            &loop,
            [&loop, &told] {
                told = true;
                loop.quit();
            },
            Qt::QueuedConnection);
        ended.store(true, std::memory_order_release);
    });
    // The loop also returns at once while the application quits; the job's end is then seen
    // by its flag, and its event, still queued, goes with the loop.
    while (!told && !ended.load(std::memory_order_acquire)) loop.exec(QEventLoop::ExcludeUserInputEvents);
    while (!ended.load(std::memory_order_acquire)) QThread::yieldCurrentThread();
}

}  // namespace tavoline::off_thread::detail
