/*
 * Runs a controller's jobs one at a time on a thread pool and brings progress and outcome back to
 * the controller's thread. start wires up a new task and queues its dispatch, run turns the job's
 * end into one signal, and _handle records it, frees the controller and calls the page. A
 * generation number and the page's stale check decide whether an outcome still counts or is
 * discarded. Both threads touch the task's context, so its flags are atomic and its history is
 * locked.
 */
#include "ui/background_task.h"

#include "core/errors.h"
#include "core/text_format.h"
#include "ui/guard.h"

#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace tavoline {
namespace {

Q_LOGGING_CATEGORY(lcBackgroundTask, "tavoline.background_task")

double monotonic_seconds() {
    // The steady clock never runs backwards, but its origin is arbitrary: only differences between
    // two readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TaskContext

TaskContext::TaskContext(ProgressCallback callback) : callback_(std::move(callback)) {}

void TaskContext::cancel() noexcept { cancelled_.store(true); }

bool TaskContext::cancelled() const noexcept { return cancelled_.load(); }

void TaskContext::check_cancelled() {
    // Once the job has committed, a late cancel no longer throws, so the finished work is reported
    // as a success and not as cancelled.
    if (cancelled() && !committed_.load()) throw TaskCancelled();
}

void TaskContext::mark_committed() { committed_.store(true); }

void TaskContext::report(int percent, const QString& message) {
    check_cancelled();
    const int clamped = std::clamp(percent, 0, 100);
    {
        // Held only for the append. The mutex is not recursive, so a callback that reads
        // progress_history would deadlock if it ran under the lock.
        const std::lock_guard<std::mutex> hold(lock_);
        history_.push_back({clamped, message, monotonic_seconds()});
    }
    if (callback_) callback_(clamped, message);
}

std::vector<ProgressEntry> TaskContext::progress_history() const {
    // The caller gets a copy made under the lock, because the job may still be appending.
    const std::lock_guard<std::mutex> hold(lock_);
    return history_;
}

// ---------------------------------------------------------------------------------------
// BackgroundTask

std::shared_ptr<BackgroundTask> BackgroundTask::create(TaskJob job) {
    // make_shared needs a public constructor; the private Key keeps others from using it, so each
    // task has a shared owner, as shared_from_this in dispatch requires.
    return std::make_shared<BackgroundTask>(Key{}, std::move(job));
}

BackgroundTask::BackgroundTask(Key, TaskJob job)
    : job_(std::move(job)),
      signals_(new BackgroundTaskSignals),
      context_([sig = signals_.get()](int percent, const QString& message) {
          // signals_ is declared before context_, so the pointer is ready when this lambda is made
          // and outlives the context that holds it.
          Q_EMIT sig->progressed(percent, message);
      }) {
    setAutoDelete(false);  // owned by its shared pointers
}

BackgroundTask::~BackgroundTask() = default;

void BackgroundTask::LaterDelete::operator()(QObject* object) const {
    // A QObject may be deleted directly only in its own thread; from elsewhere the deletion is
    // posted to that thread's event loop.
    if (object->thread() == QThread::currentThread()) {
        delete object;
    } else {
        object->deleteLater();
    }
}

void BackgroundTask::dispatch(QThreadPool* pool) {
    (pool ? pool : QThreadPool::globalInstance())->start([task = shared_from_this()] { task->run(); });
}

void BackgroundTask::run() {
    enum class Outcome { Success, Failure, Cancellation } outcome = Outcome::Success;
    std::any value;
    QString message;
    try {
        context_.check_cancelled();
        // A default-constructed job has no callable and succeeds with an empty value.
        value = job_.call ? job_.call(context_) : std::any();
        context_.check_cancelled();
    } catch (const TaskCancelled&) {
        outcome = Outcome::Cancellation;
    } catch (...) {
        // An exception must not leave a pool thread, as that would end the program. The detail
        // goes to the log and only the messages to the page.
        outcome = Outcome::Failure;
        qCWarning(lcBackgroundTask).noquote() << "Background task failed\n" << guard::exception_detail(std::current_exception());
        message = guard::exception_messages(std::current_exception());
    }
    // Emitted after the try block, so that trouble while emitting cannot be caught above and sent
    // as a second outcome.
    switch (outcome) {
    case Outcome::Success: Q_EMIT signals_->succeeded(value); break;
    case Outcome::Failure: Q_EMIT signals_->failed(message); break;
    case Outcome::Cancellation: Q_EMIT signals_->cancelled(); break;
    }
}

// ---------------------------------------------------------------------------------------
// BackgroundTaskController

BackgroundTaskController::BackgroundTaskController(QObject* parent, const QString& category)
    : QObject(parent), category_(category) {}

bool BackgroundTaskController::start(const QString& name, TaskJob job, TaskCallbacks callbacks) {
    if (closing_) return false;
    if (worker_) {
        // Names the task that is already running, not the refused one.
        Q_EMIT duplicate(name_.isEmpty() ? name : name_);
        return false;
    }
    // The token ties the outcome to this start: if it is 5 and invalidate raises the generation to
    // 6, the outcome arrives with 5 and is discarded.
    const std::uint64_t token = ++generation_;
    auto task = BackgroundTask::create(std::move(job));
    worker_ = task;
    dispatched_ = false;
    name_ = name;
    started_at_.start();

    // The task owns the signals object, whose connections own these lambdas; a strong pointer in
    // them would form a cycle and the task would never be freed.
    const std::weak_ptr<BackgroundTask> weak = task;
    const auto shared = std::make_shared<const TaskCallbacks>(std::move(callbacks));
    BackgroundTaskSignals* sig = task->task_signals();
    connect(sig, &BackgroundTaskSignals::progressed, this, &BackgroundTaskController::progressed);
    connect(sig, &BackgroundTaskSignals::succeeded, this, [this, weak, token, shared](const std::any& value) {
        _handle(weak, token, Outcome::Success, value, {}, *shared);
    });
    connect(sig, &BackgroundTaskSignals::failed, this, [this, weak, token, shared](const QString& message) {
        _handle(weak, token, Outcome::Failure, {}, message, *shared);
    });
    connect(sig, &BackgroundTaskSignals::cancelled, this,
            [this, weak, token, shared] { _handle(weak, token, Outcome::Cancellation, {}, {}, *shared); });

    Q_EMIT started(name);
    // The delay lets start return before the job runs, so the caller can finish its own setup or
    // cancel first.
    QTimer::singleShot(0, this, [this, weak] {
        if (const auto pending = weak.lock()) _dispatch(pending);
    });
    return true;
}

void BackgroundTaskController::_dispatch(const std::shared_ptr<BackgroundTask>& task) {
    // shutdown may already have dispatched this task; the check keeps the queued call from running
    // it twice.
    if (task != worker_ || dispatched_) return;
    dispatched_ = true;
    if (closing_) task->cancel();
    task->dispatch();
}

bool BackgroundTaskController::cancel() {
    if (!worker_) return false;
    // Only sets the flag. The controller stays active until the outcome has been handled.
    worker_->cancel();
    return true;
}

bool BackgroundTaskController::invalidate(bool cancel) {
    // Without cancelling, the job runs to its end, but its outcome is still discarded.
    ++generation_;
    if (cancel && worker_) worker_->cancel();
    return active();
}

void BackgroundTaskController::shutdown() {
    closing_ = true;
    invalidate(true);
    if (worker_ && !dispatched_) _dispatch(worker_);
}

void BackgroundTaskController::_call(const std::function<void()>& callback) {
    // A page's handler must not leave the controller half done, nor escape into the loop.
    guard::guarded(qobject_cast<QWidget*>(parent()), callback);
}

void BackgroundTaskController::_handle(const std::weak_ptr<BackgroundTask>& weak, std::uint64_t token,
                                       Outcome outcome, const std::any& value, const QString& message,
                                       const TaskCallbacks& callbacks) {
    // Counted from start, so it includes the wait for a pool thread and for the event loop.
    const double duration = std::max(0.0, double(started_at_.nsecsElapsed()) / 1e9);
    const std::shared_ptr<BackgroundTask> task = weak.lock();
    const bool is_current_worker = task && task == worker_;
    bool current = !closing_ && is_current_worker && token == generation_;
    // Asked only for a success that is still current. If the check itself throws, the result
    // counts as stale and the page does not receive it.
    if (current && outcome == Outcome::Success && callbacks.stale_check) {
        try {
            current = !callbacks.stale_check();
        } catch (...) {
            qCCritical(lcBackgroundTask).noquote() << "Unable to evaluate background-task staleness\n"
                                                   << guard::exception_detail(std::current_exception());
            current = false;
        }
    }

    // Indexed by the Outcome value, so the order must follow the enum.
    static const QString STATUS[] = {QStringLiteral("completed"), QStringLiteral("failed"),
                                     QStringLiteral("cancelled")};
    // Copied because name_ is cleared below, and a handler may set it again by starting another
    // task.
    const QString name = is_current_worker ? name_ : QString();
    last_record_ = {category_, name, current ? STATUS[int(outcome)] : QStringLiteral("discarded"), duration,
                    task ? task->context().progress_history() : std::vector<ProgressEntry>{},
                    task && task->context().committed()};
    qCInfo(lcBackgroundTask).noquote() << QStringLiteral("Background task category=%1 name=%2 status=%3 duration=%4s")
                                              .arg(category_, name, last_record_.status,
                                                   text_format::qfixed(duration, 3));
    // Cleared before any signal or callback, so that a handler can start the next task at once
    // instead of being refused as a duplicate.
    if (is_current_worker) {
        worker_.reset();
        dispatched_ = false;
        name_.clear();
    }
    Q_EMIT idle();

    // current was settled before idle was emitted, so a start or invalidate in an idle handler
    // does not change which branch runs.
    if (!current) {
        if (callbacks.on_discarded) _call(callbacks.on_discarded);
        Q_EMIT discarded(name, duration);
        return;
    }
    switch (outcome) {
    case Outcome::Success:
        if (callbacks.on_success) _call([&] { callbacks.on_success(value); });
        Q_EMIT completed(name, duration);
        break;
    case Outcome::Failure:
        if (callbacks.on_failure) _call([&] { callbacks.on_failure(message); });
        Q_EMIT failed(name, message, duration);
        break;
    case Outcome::Cancellation:
        if (callbacks.on_cancelled) _call(callbacks.on_cancelled);
        Q_EMIT cancelled(name, duration);
        break;
    }
}

}  // namespace tavoline
