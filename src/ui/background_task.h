#pragma once
// Long jobs on the global thread pool. A job gets a TaskContext, its only link to the GUI
// thread: a cancellation flag and a progress history. Its one outcome and its progress come
// back as queued signals, outcome after all progress. A controller owns at most one task of
// one category and publishes only the outcome of its current task.
//
// A task is shared (std::shared_ptr) by the pool job that runs it, its controller and the
// page: the pool lets go of it after run(), while its outcome is still on its way to the GUI
// thread.

#include "core/progress.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <any>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

class QThreadPool;

Q_DECLARE_METATYPE(std::any)

namespace tavoline {

struct ProgressEntry {
    int percent = 0;
    QString message;
    double time_seconds = 0.0;  // monotonic clock

    friend bool operator==(const ProgressEntry&, const ProgressEntry&) = default;
};

class TaskContext final : public ProgressSink {
public:
    using ProgressCallback = std::function<void(int percent, const QString& message)>;

    explicit TaskContext(ProgressCallback callback = {});
    TaskContext(const TaskContext&) = delete;
    TaskContext& operator=(const TaskContext&) = delete;

    // Any thread, any number of times; never undone.
    void cancel() noexcept;
    bool cancelled() const noexcept;
    // TaskCancelled once cancel() was called, unless the job has committed its result.
    void check_cancelled() override;
    void mark_committed() override;
    bool committed() const noexcept { return committed_.load(); }
    // A cancellation point first; then the percent limited to 0..100 goes into the history
    // and, outside the lock, to the callback.
    void report(int percent, const QString& message = {}) override;
    std::vector<ProgressEntry> progress_history() const;

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> committed_{false};
    ProgressCallback callback_;
    mutable std::mutex lock_;  // guards history_ only
    std::vector<ProgressEntry> history_;
};

// Created on the GUI thread with its task; emitted from the pool thread.
class BackgroundTaskSignals : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void succeeded(const std::any& value);
    void failed(const QString& message);
    void cancelled();
    void progressed(int percent, const QString& message);
};

// A job for the pool: a callable taking a TaskContext& (pass_context) or nothing, returning
// a value (kept as std::any) or void. Its arguments travel in its captures.
struct TaskJob {
    std::function<std::any(TaskContext&)> call;
    bool pass_context = true;

    TaskJob() = default;
    template <class F>
        requires(!std::same_as<std::decay_t<F>, TaskJob>)
    TaskJob(F&& job)  // NOLINT: converting on purpose, so that lambdas pass as jobs
        : pass_context(std::is_invocable_v<F&, TaskContext&>) {
        if constexpr (std::is_invocable_v<F&, TaskContext&>) {
            call = [job = std::forward<F>(job)](TaskContext& context) mutable { return as_any(job, context); };
        } else {
            static_assert(std::is_invocable_v<F&>, "a job takes a TaskContext& or nothing");
            call = [job = std::forward<F>(job)](TaskContext&) mutable { return as_any(job); };
        }
    }

private:
    template <class F, class... Args>
    static std::any as_any(F& job, Args&... args) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Args&...>>) {
            job(args...);
            return {};
        } else {
            return std::any(job(args...));
        }
    }
};

class BackgroundTask final : public QRunnable, public std::enable_shared_from_this<BackgroundTask> {
    struct Key {
        explicit Key() = default;
    };

public:
    // On the GUI thread: the signals live there.
    static std::shared_ptr<BackgroundTask> create(TaskJob job);
    BackgroundTask(Key, TaskJob job);
    ~BackgroundTask() override;

    // (`signals` is a Qt keyword.)
    BackgroundTaskSignals* task_signals() const { return signals_.get(); }
    TaskContext& context() { return context_; }
    const TaskContext& context() const { return context_; }
    bool pass_context() const { return job_.pass_context; }

    // The job stops at its next check.
    void cancel() noexcept { context_.cancel(); }
    // Hands the task to `pool` (the global pool by default), which keeps it alive until
    // run() returns.
    void dispatch(QThreadPool* pool = nullptr);
    // On a pool thread: exactly one outcome signal. A task cancelled before it started
    // reports cancelled without running the job, and so does one cancelled while the job
    // was finishing: its value is dropped.
    void run() override;

private:
    // The signals object belongs to the GUI thread, while the last owner of the task may
    // let go of it on a pool thread.
    struct LaterDelete {
        void operator()(QObject* object) const;
    };
    TaskJob job_;
    std::unique_ptr<BackgroundTaskSignals, LaterDelete> signals_;
    TaskContext context_;
};

// The diagnostic record of the last handled outcome.
struct TaskRecord {
    QString category;
    QString name;
    QString status;  // "completed", "failed", "cancelled" or "discarded"
    double duration_seconds = 0.0;
    std::vector<ProgressEntry> progress;
    // The job replaced its target: whatever the status, its file is written.
    bool committed = false;
};

// What a page wants done with an outcome; each is optional. stale_check returns true when a
// successful result no longer fits the page.
struct TaskCallbacks {
    std::function<void(const std::any& value)> on_success;
    std::function<void(const QString& message)> on_failure;
    std::function<void()> on_cancelled;
    std::function<void()> on_discarded;
    std::function<bool()> stale_check;
};

class BackgroundTaskController : public QObject {
    Q_OBJECT
public:
    explicit BackgroundTaskController(QObject* parent, const QString& category = QStringLiteral("task"));

    const QString& category() const { return category_; }
    // From an accepted start until its outcome was handled, invalidated or not.
    bool active() const { return worker_ != nullptr; }
    const std::shared_ptr<BackgroundTask>& worker() const { return worker_; }
    const TaskRecord& last_record() const { return last_record_; }
    std::uint64_t generation() const { return generation_; }

    // Accepts the job and dispatches it on the next turn of the event loop. Refused (false)
    // while a task is active, with `duplicate`, and silently once shut down.
    bool start(const QString& name, TaskJob job, TaskCallbacks callbacks = {});
    // Asks the active task to stop; false when idle.
    bool cancel();
    // Makes any pending outcome of the current task not current, cancelling the task when
    // asked; returns active(), so a page can show that an old task is still stopping.
    bool invalidate(bool cancel = true);
    // Final: every later outcome is discarded and every later start refused. A task still
    // waiting for its dispatch goes to the pool at once, cancelled, so that it reports.
    void shutdown();

Q_SIGNALS:
    void started(const QString& name);
    void progressed(int percent, const QString& message);
    void duplicate(const QString& name);
    void completed(const QString& name, double duration);
    void failed(const QString& name, const QString& message, double duration);
    void cancelled(const QString& name, double duration);
    void discarded(const QString& name, double duration);
    // Whenever an outcome has been handled, before its callback and its signal.
    void idle();

private:
    enum class Outcome { Success, Failure, Cancellation };
    void _dispatch(const std::shared_ptr<BackgroundTask>& task);
    void _handle(const std::weak_ptr<BackgroundTask>& task, std::uint64_t token, Outcome outcome,
                 const std::any& value, const QString& message, const TaskCallbacks& callbacks);
    void _call(const std::function<void()>& callback);

    QString category_;
    std::shared_ptr<BackgroundTask> worker_;
    bool dispatched_ = false;
    std::uint64_t generation_ = 0;
    bool closing_ = false;
    QElapsedTimer started_at_;
    QString name_;
    TaskRecord last_record_;
};

}  // namespace tavoline
