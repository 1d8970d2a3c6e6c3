// Background tasks: the context's progress and cancellation, one task's single outcome, the
// controller's generations and the order in which outcomes reach a page, and the two
// progress widgets.

#include "ui/background_task.h"
#include "ui/task_progress.h"
#include "ui/theme.h"

#include "core/errors.h"
#include "support/widget_pixels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

namespace tavoline {
namespace {

// Holds a job on its pool thread until the test opens it; always opened at the end.
class Gate {
public:
    // A test that ends early may leave the gate shut; the destructor then frees a job still
    // waiting, which would otherwise occupy its pool thread for good.
    ~Gate() { open(); }
    void open() {
        const std::lock_guard<std::mutex> hold(lock_);
        // The semaphore is binary, and releasing it while its count is already 1 breaks its
        // precondition. opened_ makes a second open() harmless.
        if (!opened_) semaphore_.release();
        opened_ = true;
    }
    void wait() {
        semaphore_.acquire();
        semaphore_.release();  // later waiters pass too
    }
    // Shut again; only while no job waits.
    void close() {
        const std::lock_guard<std::mutex> hold(lock_);
        // Takes the one permit back, so that the next wait() blocks again. On a gate already shut
        // there is no permit to take: without this test the acquire would block while holding
        // lock_, which open() needs.
        if (opened_) semaphore_.acquire();
        opened_ = false;
    }

private:
    std::mutex lock_;
    bool opened_ = false;
    std::binary_semaphore semaphore_{0};
};

// waitForDone blocks for up to ten seconds without running the event loop, so signals queued for
// this thread stay queued. A timeout ends this helper alone; the calling test goes on with a
// recorded failure.
void wait_for_pool() { ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000)); }

// Collects the messages of one logging category while it lives.
class LogCapture {
public:
    // Qt takes a plain function pointer, so the lambda can capture nothing and the lines live in a
    // static list, cleared for each capture. Captures must not overlap, as they share that list.
    // While one lives, messages of other categories are dropped, since the previous handler is not
    // called.
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (QByteArray(context.category) == "tavoline.background_task") {
                lines().push_back({type, text});
            }
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static std::vector<std::pair<QtMsgType, QString>>& lines() {
        static std::vector<std::pair<QtMsgType, QString>> all;
        return all;
    }

private:
    QtMessageHandler previous_;
};

TEST(TaskContext, ReportsClampAndRecordAndCancellationStopsThem) {
    std::vector<std::pair<int, QString>> seen;
    TaskContext context([&](int percent, const QString& message) { seen.emplace_back(percent, message); });
    struct Case {
        int percent;
        QString message;
        int recorded;
    };
    // Percentages are limited to 0 to 100: 150 is recorded as 100 and -5 as 0. The listener gets
    // the limited value too, not the one passed in.
    const Case cases[] = {{150, QStringLiteral("多"), 100}, {-5, QStringLiteral("少"), 0}, {40, QString(), 40}};
    for (const Case& c : cases) context.report(c.percent, c.message);
    context.report(7);  // no message: the empty text

    const auto history = context.progress_history();
    ASSERT_EQ(history.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(history[i].percent, cases[i].recorded);
        EXPECT_EQ(history[i].message, cases[i].message);
        EXPECT_EQ(seen[i], std::make_pair(cases[i].recorded, cases[i].message));
    }
    EXPECT_EQ(history[3].message, QString());
    EXPECT_LE(history[0].time_seconds, history[3].time_seconds);

    EXPECT_FALSE(context.cancelled());
    context.check_cancelled();
    context.cancel();
    context.cancel();  // any number of times
    EXPECT_TRUE(context.cancelled());
    EXPECT_THROW(context.check_cancelled(), TaskCancelled);
    // A report doubles as a cancellation point. It throws without recording or passing on
    // anything, which the sizes below confirm.
    EXPECT_THROW(context.report(50, QStringLiteral("晚了")), TaskCancelled);
    EXPECT_EQ(context.progress_history().size(), 4u);  // the refused report left nothing
    EXPECT_EQ(seen.size(), 4u);
}

// The core's long functions report through the same context.
TEST(TaskContext, IsTheCoresProgressSink) {
    TaskContext context;
    ProgressSink& sink = context;
    // The free functions take a pointer to the sink and accept null, so core code can run with no
    // task behind it. The context in turn works without a listener.
    progress::report(&sink, 30, QStringLiteral("x"));
    context.cancel();
    EXPECT_THROW(progress::check_cancelled(&sink), TaskCancelled);
    EXPECT_NO_THROW(progress::report(nullptr, 30, QStringLiteral("x")));
    EXPECT_EQ(context.progress_history().size(), 1u);
}

// Filled in by watch(). kind stays empty until an outcome arrives, and a second outcome would
// overwrite the first.
struct Outcome {
    std::vector<std::pair<int, QString>> progress;
    QString kind;  // "succeeded", "failed", "cancelled"
    std::any value;
    QString message;
    bool done() const { return !kind.isEmpty(); }
};

// Call it before dispatch(), since a signal emitted with no slot attached is lost. The signals
// object is also the receiver, so the lambdas run in that object's thread and emissions from the
// pool are queued. outcome is captured by reference and has to live until it has been delivered.
void watch(BackgroundTask& task, Outcome& outcome) {
    BackgroundTaskSignals* s = task.task_signals();
    QObject::connect(s, &BackgroundTaskSignals::progressed, s, [&outcome](int percent, const QString& message) {
        outcome.progress.emplace_back(percent, message);
    });
    QObject::connect(s, &BackgroundTaskSignals::succeeded, s, [&outcome](const std::any& value) {
        outcome.kind = QStringLiteral("succeeded");
        outcome.value = value;
    });
    QObject::connect(s, &BackgroundTaskSignals::failed, s, [&outcome](const QString& text) {
        outcome.kind = QStringLiteral("failed");
        outcome.message = text;
    });
    QObject::connect(s, &BackgroundTaskSignals::cancelled, s, [&outcome] { outcome.kind = QStringLiteral("cancelled"); });
}

TEST(BackgroundTask, EachTaskReportsExactlyOneOutcomeAfterItsProgress) {
    {  // success with a value, after its progress in order
        auto task = BackgroundTask::create([](TaskContext& context) {
            for (int p : {10, 60, 100}) context.report(p, QStringLiteral("步骤%1").arg(p));
            return 42;
        });
        EXPECT_TRUE(task->pass_context());
        Outcome outcome;
        watch(*task, outcome);
        task->dispatch();
        // qWaitFor runs the event loop, without which the queued signals would not reach outcome.
        // It returns as soon as an outcome is there; the long limit matters for a failure alone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done(); }, 60000));
        EXPECT_EQ(outcome.kind, QStringLiteral("succeeded"));
        EXPECT_EQ(std::any_cast<int>(outcome.value), 42);
        ASSERT_EQ(outcome.progress.size(), 3u);
        EXPECT_EQ(outcome.progress.back(), std::make_pair(100, QStringLiteral("步骤100")));
    }
    {  // a job without context and without value
        bool ran = false;
        auto task = BackgroundTask::create([&ran] { ran = true; });
        EXPECT_FALSE(task->pass_context());
        Outcome outcome;
        watch(*task, outcome);
        task->dispatch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done(); }, 60000));
        EXPECT_TRUE(ran);
        EXPECT_EQ(outcome.kind, QStringLiteral("succeeded"));
        // A job that returns nothing succeeds with an empty std::any, on which any_cast<int> would
        // throw.
        EXPECT_FALSE(outcome.value.has_value());
    }
    {  // an error reaches the GUI thread as its message only, which the pages show as it stands
        // The explicit int is needed because a lambda that only throws would be deduced as
        // returning void.
        auto task = BackgroundTask::create([]() -> int { throw ValueError(QStringLiteral("数据不足")); });
        Outcome outcome;
        watch(*task, outcome);
        task->dispatch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done(); }, 60000));
        EXPECT_EQ(outcome.kind, QStringLiteral("failed"));
        EXPECT_EQ(outcome.message, QStringLiteral("数据不足"));
    }
    {  // cancelled before the pool ran it: the job never runs
        bool ran = false;
        auto task = BackgroundTask::create([&ran] { ran = true; });
        Outcome outcome;
        watch(*task, outcome);
        // Cancelled first and dispatched second: the dispatched task skips its job and still
        // reports an outcome, so a page is not left waiting.
        task->cancel();
        task->dispatch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done(); }, 60000));
        EXPECT_EQ(outcome.kind, QStringLiteral("cancelled"));
        EXPECT_FALSE(ran);
    }
    {  // a value returned after cancellation is dropped
        std::shared_ptr<BackgroundTask> task;
        // The job captures the pointer by reference, since create() has yet to return when the
        // lambda is made. It is read once the job runs, and dispatch() comes after the assignment.
        task = BackgroundTask::create([&task] {
            task->cancel();  // as if the page cancelled while the job was finishing
            return std::string("too late");
        });
        Outcome outcome;
        watch(*task, outcome);
        task->dispatch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done(); }, 60000));
        EXPECT_EQ(outcome.kind, QStringLiteral("cancelled"));
        EXPECT_FALSE(outcome.value.has_value());
    }
    {  // cancelled after the job committed its file: it did happen, so it succeeds
        std::shared_ptr<BackgroundTask> task;
        task = BackgroundTask::create([&task](TaskContext& context) {
            // From here on a cancel no longer counts: the report after it does not throw, 7 is
            // returned and the task ends as succeeded. Without the mark the report would throw
            // TaskCancelled.
            context.mark_committed();
            task->cancel();
            context.report(100, QStringLiteral("导出完成"));
            return 7;
        });
        Outcome outcome;
        watch(*task, outcome);
        task->dispatch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done(); }, 60000));
        EXPECT_EQ(outcome.kind, QStringLiteral("succeeded"));
        EXPECT_EQ(std::any_cast<int>(outcome.value), 7);
    }
    wait_for_pool();
}

// The pool drops its hold after run(); the outcome still arrives and the task's state is
// intact, because the page holds it too.
TEST(BackgroundTask, OutcomeOutlivesThePoolsHold) {
    // Declared outside the block because the slots write to it and it is read after the task is
    // gone.
    Outcome outcome;
    std::weak_ptr<BackgroundTask> weak;
    {
        auto task = BackgroundTask::create([](TaskContext& context) {
            context.report(50, QStringLiteral("半"));
            return 1;
        });
        // A weak pointer sees whether an owner is left without being one. That it has expired
        // after the block also shows that the connections made by watch() do not keep the task
        // alive.
        weak = task;
        watch(*task, outcome);
        task->dispatch();
        wait_for_pool();  // run() has returned; only the queued signals are left
        // The job is finished, yet nothing has arrived: waiting for the pool ran no events on this
        // thread.
        EXPECT_FALSE(outcome.done());
        EXPECT_EQ(task->context().progress_history().size(), 1u);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done(); }, 60000));
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(outcome.progress.size(), 1u);
}

// Records every signal of a controller and every callback of its tasks, in order.
class ControllerTest : public ::testing::Test {
protected:
    // The connections name no receiver object, so the slots run at the moment of emission and
    // events holds the true order across signals and callbacks. Durations vary from run to run and
    // are left out of the entries.
    void SetUp() override {
        controller = std::make_unique<BackgroundTaskController>(nullptr, QStringLiteral("export"));
        auto* c = controller.get();
        QObject::connect(c, &BackgroundTaskController::started, [this](const QString& n) { log(QStringLiteral("started:") + n); });
        QObject::connect(c, &BackgroundTaskController::duplicate, [this](const QString& n) { log(QStringLiteral("duplicate:") + n); });
        QObject::connect(c, &BackgroundTaskController::completed, [this](const QString& n, double) { log(QStringLiteral("completed:") + n); });
        QObject::connect(c, &BackgroundTaskController::failed,
                         [this](const QString& n, const QString&, double) { log(QStringLiteral("failed:") + n); });
        QObject::connect(c, &BackgroundTaskController::cancelled, [this](const QString& n, double) { log(QStringLiteral("cancelled:") + n); });
        QObject::connect(c, &BackgroundTaskController::discarded, [this](const QString& n, double) { log(QStringLiteral("discarded:") + n); });
        QObject::connect(c, &BackgroundTaskController::idle, [this] { log(QStringLiteral("idle")); });
        QObject::connect(c, &BackgroundTaskController::progressed,
                         [this](int p, const QString&) { log(QStringLiteral("progress:%1").arg(p)); });
    }
    // The order matters. A job still at the gate would keep the pool from finishing, and once the
    // pool is done its last signals are queued and have to be delivered while controller, gate and
    // events still exist.
    void TearDown() override {
        gate.open();
        wait_for_pool();
        QCoreApplication::processEvents();
    }

    void log(const QString& event) { events << event; }
    TaskCallbacks callbacks(std::function<bool()> stale = {}) {
        TaskCallbacks cb;
        cb.on_success = [this](const std::any& v) {
            // +active is appended if the controller is still busy when the callback runs. The
            // expected entries lack it, which proves that the callback finds the controller free.
            // The cast needs an int, so a job that returns nothing must not succeed with these
            // callbacks.
            log(QStringLiteral("on_success:%1%2").arg(std::any_cast<int>(v)).arg(controller->active() ? QStringLiteral("+active") : QString()));
        };
        cb.on_failure = [this](const QString&) { log(QStringLiteral("on_failure")); };
        cb.on_cancelled = [this] { log(QStringLiteral("on_cancelled")); };
        cb.on_discarded = [this] { log(QStringLiteral("on_discarded")); };
        cb.stale_check = std::move(stale);
        return cb;
    }
    // A job that waits at the gate, then reports 50 and returns 7.
    TaskJob gated() {
        // The gate belongs to the fixture, which has to outlive the job. The report after the wait
        // is a cancellation point: if the task is cancelled while the gate is shut, the job ends
        // there instead of returning 7.
        return [this](TaskContext& context) {
            gate.wait();
            context.report(50);
            return 7;
        };
    }
    // Waits for at least count entries; a surplus entry that has already arrived shows up when the
    // lists are compared.
    bool settle(qsizetype count) {
        return QTest::qWaitFor([&] { return events.size() >= count; }, 60000);
    }

    std::unique_ptr<BackgroundTaskController> controller;
    Gate gate;
    QStringList events;
};

TEST_F(ControllerTest, CurrentOutcomesGoIdleThenCallbackThenSignal) {
    LogCapture logs;
    ASSERT_TRUE(controller->start(QStringLiteral("A"), [] { return 1; }, callbacks()));
    EXPECT_TRUE(controller->active());
    EXPECT_EQ(controller->generation(), 1u);
    ASSERT_TRUE(settle(4));
    // The controller goes idle first, then the task's own callback runs, and the controller's
    // signal comes last. Failure and cancellation below keep the same order.
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:A"), QStringLiteral("idle"), QStringLiteral("on_success:1"), QStringLiteral("completed:A")}));
    EXPECT_FALSE(controller->active());
    EXPECT_EQ(controller->last_record().status, QStringLiteral("completed"));
    EXPECT_EQ(controller->last_record().category, QStringLiteral("export"));
    EXPECT_EQ(controller->last_record().name, QStringLiteral("A"));
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0].first, QtInfoMsg);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Background task category=export name=A status=completed duration=\d+\.\d{3}s$)"))
                    .match(LogCapture::lines()[0].second)
                    .hasMatch())
        << LogCapture::lines()[0].second.toStdString();

    events.clear();
    ASSERT_TRUE(controller->start(QStringLiteral("B"), []() -> int { throw FileError(QStringLiteral("磁盘已满")); }, callbacks()));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:B"), QStringLiteral("idle"), QStringLiteral("on_failure"), QStringLiteral("failed:B")}));

    events.clear();
    ASSERT_TRUE(controller->start(QStringLiteral("C"), gated(), callbacks()));
    // The cancel comes before the gate opens, so no progress:50 appears in the list: the job is
    // either skipped or stopped at its report.
    EXPECT_TRUE(controller->cancel());
    gate.open();
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:C"), QStringLiteral("idle"), QStringLiteral("on_cancelled"), QStringLiteral("cancelled:C")}));
    EXPECT_FALSE(controller->cancel());  // idle
}

TEST_F(ControllerTest, ProgressIsRelayedBeforeTheOutcome) {
    ASSERT_TRUE(controller->start(QStringLiteral("P"), gated(), callbacks()));
    gate.open();
    ASSERT_TRUE(settle(5));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:P"), QStringLiteral("progress:50"), QStringLiteral("idle"), QStringLiteral("on_success:7"), QStringLiteral("completed:P")}));
    ASSERT_EQ(controller->last_record().progress.size(), 1u);
    EXPECT_EQ(controller->last_record().progress[0].percent, 50);
}

TEST_F(ControllerTest, AnInvalidatedTaskBlocksStartsUntilItReportsAndIsDiscardedOnce) {
    ASSERT_TRUE(controller->start(QStringLiteral("旧任务"), gated(), callbacks()));
    // false leaves the job running instead of cancelling it, as progress:50 in the list below
    // proves. The controller stays active because the job still occupies it.
    EXPECT_TRUE(controller->invalidate(false));  // still stopping: active
    EXPECT_TRUE(controller->invalidate(false));  // twice
    // The start made generation 1 and each invalidate() adds one, so the count is now 3 and the
    // running task is no longer current.
    EXPECT_EQ(controller->generation(), 3u);
    // Refused while the old task runs. The duplicate signal names the running task, not the one
    // that was turned away.
    EXPECT_FALSE(controller->start(QStringLiteral("新任务"), [] { return 2; }, callbacks()));
    gate.open();  // the old task succeeds, but it is no longer current
    ASSERT_TRUE(settle(6));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:旧任务"), QStringLiteral("duplicate:旧任务"), QStringLiteral("progress:50"), QStringLiteral("idle"),
                                   QStringLiteral("on_discarded"), QStringLiteral("discarded:旧任务")}));
    EXPECT_EQ(controller->last_record().status, QStringLiteral("discarded"));

    events.clear();
    ASSERT_TRUE(controller->start(QStringLiteral("新任务"), [] { return 2; }, callbacks()));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events.last(), QStringLiteral("completed:新任务"));
}

TEST_F(ControllerTest, StaleSuccessesAreDiscardedAndAFailingStaleCheckIsLogged) {
    ASSERT_TRUE(controller->start(QStringLiteral("S"), [] { return 1; }, callbacks([] { return true; })));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:S"), QStringLiteral("idle"), QStringLiteral("on_discarded"), QStringLiteral("discarded:S")}));

    events.clear();
    LogCapture logs;
    // A stale check that throws counts as stale: the result is discarded, and the error goes to
    // the log instead of leaving the controller.
    ASSERT_TRUE(controller->start(QStringLiteral("T"), [] { return 1; },
                                  callbacks([]() -> bool { throw ValueError(QStringLiteral("无法判断")); })));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:T"), QStringLiteral("idle"), QStringLiteral("on_discarded"), QStringLiteral("discarded:T")}));
    // The critical message comes first; the test leaves room for further lines, such as the status
    // of the task.
    ASSERT_GE(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0].first, QtCriticalMsg);
    EXPECT_TRUE(LogCapture::lines()[0].second.startsWith(QStringLiteral("Unable to evaluate background-task staleness")));
    EXPECT_TRUE(LogCapture::lines()[0].second.contains(QStringLiteral("无法判断")));

    // Failures and cancellations are never put to the stale check.
    events.clear();
    ASSERT_TRUE(controller->start(QStringLiteral("U"), []() -> int { throw ValueError(QStringLiteral("坏")); },
                                  callbacks([] { return true; })));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events.last(), QStringLiteral("failed:U"));
}

TEST_F(ControllerTest, ShutdownDispatchesAWaitingTaskCancelledAndRefusesLaterStarts) {
    bool ran = false;
    ASSERT_TRUE(controller->start(QStringLiteral("关闭前"), [&ran] { ran = true; }, callbacks()));
    // start() has only scheduled the dispatch, so shutdown() gets in before the pool has seen the
    // job. The task is reported as discarded, not cancelled, and its job is skipped.
    controller->shutdown();  // before the zero-delay dispatch
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started:关闭前"), QStringLiteral("idle"), QStringLiteral("on_discarded"), QStringLiteral("discarded:关闭前")}));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(controller->active());

    events.clear();
    EXPECT_FALSE(controller->start(QStringLiteral("之后"), [] { return 1; }, callbacks()));
    // Gives a dispatch scheduled by mistake the chance to show up. Unlike a start refused because
    // of a running task, this one does not even emit duplicate.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());  // refused silently
}

TEST_F(ControllerTest, ACallbackMayStartTheNextTask) {
    TaskCallbacks first = callbacks();
    first.on_discarded = [this] {
        log(QStringLiteral("on_discarded"));
        // This start succeeds because the controller goes idle before it calls back. The retry's
        // started entry thus precedes the discarded entry of the first task, whose signal follows
        // the callback.
        EXPECT_TRUE(controller->start(QStringLiteral("重试"), [] { return 3; }, callbacks()));
    };
    ASSERT_TRUE(controller->start(QStringLiteral("首次"), gated(), first));
    // Without an argument invalidate() cancels the job as well, so no progress:50 is logged,
    // unlike with false. Eight entries are due, and mid(3) skips the first three, up to
    // on_discarded.
    controller->invalidate();
    gate.open();
    ASSERT_TRUE(settle(8));
    EXPECT_EQ(events.mid(3), (QStringList{QStringLiteral("started:重试"), QStringLiteral("discarded:首次"), QStringLiteral("idle"), QStringLiteral("on_success:3"),
                                          QStringLiteral("completed:重试")}));
}

// A job writes its file through a temporary file and publishes it only after a complete,
// uncancelled write: a cancellation at any report unwinds it and leaves the target as it was.
TEST_F(ControllerTest, ACancelledWriteLeavesNoTargetBehind) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("epw_all_variables.csv"));
    const QString existing = dir.filePath(QStringLiteral("modified.epw"));
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    const auto writer = [this](QString target) {
        // target is copied into the job, because the parameter of writer is gone by the time the
        // pool runs it.
        return [this, target](TaskContext& context) {
            // QSaveFile writes to a temporary file and replaces the target in commit(). Leaving
            // the scope without a commit removes the temporary file, so an exception needs no
            // clean-up code here.
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly)) throw FileError(file.errorString());
            // The reports are 0, 25, 50 and 75. The job stops at the gate after 25; once it is
            // cancelled, the report of 50 throws and commit() is not reached.
            for (int part = 0; part < 4; ++part) {
                file.write("row\n");
                context.report(25 * part, QStringLiteral("写入"));
                if (part == 1) gate.wait();  // the user cancels here
            }
            context.check_cancelled();  // the last point before the file is published
            if (!file.commit()) throw FileError(file.errorString());
        };
    };
    for (const QString& target : {fresh, existing}) {
        events.clear();
        ASSERT_TRUE(controller->start(QStringLiteral("导出"), writer(target), callbacks()));
        // progress:25 shows that two rows are written and that the job is at the gate or about to
        // reach it, so the cancel falls in the middle of the write.
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains(QStringLiteral("progress:25")); }, 60000));
        EXPECT_TRUE(controller->cancel());
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains(QStringLiteral("cancelled:导出")); }, 60000));
        // The gate may be shut only with no job waiting, so the pool is drained first. The second
        // target needs the gate shut again.
        wait_for_pool();
        gate.close();
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old content"));
    // QDir::Hidden brings hidden files into the list too, so a single entry means that no
    // temporary file was left over.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("modified.epw")});
}

TEST(TaskProgressPanel, OperationsLeaveTheStripAsTheyState) {
    TaskProgressPanel panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("taskProgressPanel"));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.label->text(), QStringLiteral("准备任务…"));
    EXPECT_TRUE(panel.label->wordWrap());
    EXPECT_EQ(panel.progress->minimumWidth(), 180);
    EXPECT_EQ(panel.progress->maximumWidth(), 300);
    EXPECT_TRUE(panel.progress->isTextVisible());
    EXPECT_EQ(panel.cancel_button->toolTip(), QStringLiteral("安全停止当前任务；未完成结果不会替换已有数据或目标文件。"));
    // In either theme a blue strip with an edge of its own and a groove for the bar: a deep
    // blue one in the dark theme, a pale one in the light theme.
    panel.resize(500, 40);
    struct Look {
        const QString& sheet;
        const char* strip;
        const char* edge;
        const char* groove;
    };
    for (const Look& look : {Look{theme::QSS_DARK, "#24466b", "#3c78b5", "#18283b"},
                             Look{theme::QSS_LIGHT, "#e6f0fb", "#9cc0e6", "#ffffff"}}) {
        // The sheet is set on the whole application and has to be cleared after the loop, or later
        // tests would inherit it.
        qApp->setStyleSheet(look.sheet);
        // The panel has not been shown yet, so its layout is made to place the children now; the
        // bar's geometry is read below.
        panel.layout()->activate();
        EXPECT_TRUE(test::same_color(test::rendered_color(panel, QPoint(2, panel.height() / 2)), QColor(look.strip)));
        EXPECT_TRUE(test::same_color(test::rendered_color(panel, QPoint(0, panel.height() / 2)), QColor(look.edge)));
        const QPoint groove = panel.progress->geometry().topLeft() + QPoint(3, panel.progress->height() / 2);
        EXPECT_TRUE(test::same_color(test::rendered_color(panel, groove), QColor(look.groove)));
    }
    qApp->setStyleSheet(QString());
    QSignalSpy requests(&panel, &TaskProgressPanel::cancel_requested);

    struct Step {
        std::function<void()> op;
        QString label;
        int maximum;
        int value;  // -1: not checked
        QString button;
        bool enabled;
        bool visible;
    };
    // The steps build on one another and have to keep their order. update_progress(140) is limited
    // to 100 and, having no message, keeps the label of the step before; duplicate() leaves the
    // button as cancelled() set it. cancelling() sets the maximum to 0, which makes a QProgressBar
    // show a busy indicator, so its value is not compared. finish() appends the seconds with two
    // decimals, 1.234 as 1.23, and hides the panel when its last argument is true.
    const Step steps[] = {
        {[&] { panel.begin(QStringLiteral("正在导出…")); }, QStringLiteral("正在导出…"), 100, 0, QStringLiteral("取消"), true, true},
        {[&] { panel.update_progress(40, QStringLiteral("写入工作表")); }, QStringLiteral("写入工作表"), 100, 40,
         QStringLiteral("取消"), true, true},
        // The work is done at 100 %: nothing is left to cancel while its result is handed over.
        {[&] { panel.update_progress(140); }, QStringLiteral("写入工作表"), 100, 100, QStringLiteral("取消"), false, true},
        {[&] { panel.cancelling(); }, QStringLiteral("正在安全停止，请稍后…"), 0, -1, QStringLiteral("取消"), false, true},
        {[&] { panel.cancelled(); }, QStringLiteral("任务已取消；原有结果保持不变。"), 100, 0, QStringLiteral("已取消"), false, true},
        {[&] { panel.duplicate(QStringLiteral("导出")); }, QStringLiteral("导出仍在运行，请勿重复提交。"), 100, 0,
         QStringLiteral("已取消"), false, true},
        {[&] { panel.failed(QStringLiteral("导出失败")); }, QStringLiteral("导出失败"), 100, 0, QStringLiteral("未完成"), false,
         true},
        {[&] { panel.finish(QStringLiteral("完成"), 1.234); }, QStringLiteral("完成（1.23 秒）"), 100, 100,
         QStringLiteral("已完成"), false, true},
        {[&] { panel.finish(QStringLiteral("完成"), std::nullopt, true); }, QStringLiteral("完成"), 100, 100,
         QStringLiteral("已完成"), false, false},
    };
    panel.show();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        s.op();
        EXPECT_EQ(panel.label->text(), s.label) << i;
        EXPECT_EQ(panel.progress->maximum(), s.maximum) << i;
        if (s.value >= 0) {
            EXPECT_EQ(panel.progress->value(), s.value) << i;
        }
        EXPECT_EQ(panel.cancel_button->text(), s.button) << i;
        EXPECT_EQ(panel.cancel_button->isEnabled(), s.enabled) << i;
        EXPECT_EQ(panel.isVisible(), s.visible) << i;
    }
    // A new begin() brings back the hidden panel and its disabled button, which would ignore the
    // click. The count of 1 also shows that none of the steps asked for a cancel.
    panel.begin(QStringLiteral("再来"));
    QTest::mouseClick(panel.cancel_button, Qt::LeftButton);
    EXPECT_EQ(requests.count(), 1);
}

TEST(ProgressDialog, CountsStepsAndKeepsItsLayout) {
    ProgressDialog dialog(QStringLiteral("导出12个月风玫瑰"), 12);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("导出12个月风玫瑰"));
    EXPECT_EQ(dialog.title_lbl->text(), QStringLiteral("导出12个月风玫瑰"));
    EXPECT_TRUE(dialog.title_lbl->font().bold());
    EXPECT_EQ(dialog.title_lbl->font().pixelSize(), 14);
    EXPECT_EQ(dialog.desc->text(), QString());
    // The description is written in a muted grey: a solid block in it paints that grey.
    dialog.desc->setText(QStringLiteral("█████"));
    dialog.desc->adjustSize();
    const QImage desc = test::rendered(*dialog.desc);
    // Glyph edges are blended with the background, while the inside of a block has the pure
    // colour. One matching pixel is enough, and both loops end there.
    bool grey = false;
    for (int y = 0; y < desc.height() && !grey; ++y) {
        for (int x = 0; x < desc.width() && !grey; ++x) grey = test::same_color(desc.pixelColor(x, y), QColor("#8b94a3"));
    }
    EXPECT_TRUE(grey);
    dialog.desc->clear();
    EXPECT_EQ(dialog.count->text(), QStringLiteral("0 / 12"));
    // family() returns the requested name, so this passes also where the font is not installed.
    EXPECT_EQ(dialog.count->font().family(), QStringLiteral("Consolas"));
    EXPECT_EQ(dialog.minimumSize(), QSize(460, 160));
    EXPECT_EQ(dialog.maximumSize(), QSize(460, 160));
    EXPECT_FALSE(dialog.isModal());

    // std::nullopt keeps the total of 12, and the next step replaces it with 20. finish() then
    // fills the bar to the current total and not to the first one.
    dialog.step(3, std::nullopt, QStringLiteral("3月"));
    EXPECT_EQ(dialog.bar->value(), 3);
    EXPECT_EQ(dialog.count->text(), QStringLiteral("3 / 12"));
    EXPECT_EQ(dialog.desc->text(), QStringLiteral("3月"));
    dialog.step(4, 20);
    EXPECT_EQ(dialog.bar->maximum(), 20);
    EXPECT_EQ(dialog.count->text(), QStringLiteral("4 / 20"));
    EXPECT_EQ(dialog.desc->text(), QStringLiteral("3月"));  // an empty text keeps it
    dialog.finish();
    EXPECT_EQ(dialog.bar->value(), 20);
    EXPECT_EQ(dialog.desc->text(), QStringLiteral("完成"));
}

}  // namespace
}  // namespace tavoline
