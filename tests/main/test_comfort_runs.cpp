// The comfort page's background analysis in the real window: requests that come while an
// analysis runs coalesce into it (new inputs stop it and run once more, the latest only), and
// a cancel is honoured at the job's next progress check.

#include "main/main_window.h"

#include "core/project_io.h"
#include "tabs/comfort/comfort_tab.h"
#include "ui/background_task.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_probes.h"
#include "support/working_data.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tavoline {
namespace {

using test::find_named;

class ComfortRunsTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        window = std::make_unique<MainWindow>();
        test::install_prompts(*window->comfort);
        window->show();
        // A week analyses as a year does, at a fraction of the cost; the script answers the
        // part year's coverage box.
        test::script(*window);
        window->load_file(test::EpwBuilder::days(QDate(2001, 7, 1), 7).write(dir, QStringLiteral("week.epw")));
        // Entering the page analyses the data once.
        window->tabs->setCurrentWidget(window->comfort);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().active(), 120000);
        ASSERT_TRUE(window->comfort->analysis().result());
    }

    BackgroundTaskController& controller() const { return comfort_runs(*window->comfort); }
    QPushButton* button(const char* name) const { return find_named<QPushButton>(*window->comfort, name); }
    void edit_drybulb() {
        test::arrange(*window).get(u"drybulb")(0) += 0.5;
        window->commit_epw_edit(QStringList{QStringLiteral("drybulb")});
    }
    // The digest of the data the page's result was computed from.
    QString result_digest() const {
        const auto& result = window->comfort->analysis().result();
        return result ? QString::fromStdString(result->method_manifest.at("input_sha256").get<std::string>()) : QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ComfortRunsTest, QuickRequestsWithTheSameInputsJoinTheRunUnderWay) {
    QSignalSpy started(&controller(), &BackgroundTaskController::started);
    QSignalSpy completed(&controller(), &BackgroundTaskController::completed);
    button("btn_sync")->click();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(window->comfort->request_analysis(true, true));
    QTRY_VERIFY_WITH_TIMEOUT(!controller().active(), 120000);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(completed.size(), 1);
    EXPECT_TRUE(window->comfort->analysis().result());
    EXPECT_TRUE(button("btn_sync")->isEnabled());
}

TEST_F(ComfortRunsTest, NewInputsStopTheRunAndOnlyTheLatestRunsAfterIt) {
    QSignalSpy started(&controller(), &BackgroundTaskController::started);
    QSignalSpy completed(&controller(), &BackgroundTaskController::completed);
    button("btn_sync")->click();
    edit_drybulb();  // the run under way is stopped; this request waits for it
    edit_drybulb();  // and replaces the one waiting
    window->comfort->request_analysis(true, true);  // the same inputs as the one waiting
    QTRY_VERIFY_WITH_TIMEOUT(!controller().active(), 120000);
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(result_digest(), project_io::working_sha256(*window->epw));
}

TEST_F(ComfortRunsTest, CancelIsHonouredAtTheNextProgressCheckAndKeepsTheResult) {
    const QString kept = result_digest();
    QSignalSpy started(&controller(), &BackgroundTaskController::started);
    button("btn_sync")->click();
    ASSERT_TRUE(controller().active());
    const std::shared_ptr<BackgroundTask> task = controller().worker();

    // The job is held inside its first progress report until the cancel has been pressed.
    std::mutex lock;
    std::condition_variable changed;
    bool reported = false;
    bool released = false;
    QObject::connect(
        task->task_signals(), &BackgroundTaskSignals::progressed, task->task_signals(),
        [&](int, const QString&) {
            std::unique_lock held(lock);
            if (reported) return;
            reported = true;
            changed.notify_all();
            changed.wait(held, [&] { return released; });
        },
        Qt::DirectConnection);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::lock_guard held(lock);
            return reported;
        }(),
        120000);
    button("btn_cancel_analysis")->click();
    EXPECT_TRUE(task->context().cancelled());
    EXPECT_FALSE(button("btn_cancel_analysis")->isEnabled());
    const std::size_t reports = task->context().progress_history().size();
    {
        const std::lock_guard held(lock);
        released = true;
    }
    changed.notify_all();

    QTRY_VERIFY_WITH_TIMEOUT(!controller().active(), 120000);
    EXPECT_EQ(controller().last_record().status, QStringLiteral("cancelled"));
    EXPECT_EQ(task->context().progress_history().size(), reports);  // nothing after the cancel
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(result_digest(), kept);
    EXPECT_TRUE(button("btn_sync")->isEnabled());
}

}  // namespace
}  // namespace tavoline
