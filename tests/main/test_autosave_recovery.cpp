// The per-user files: the autosave of a dirty project into the window's own recovery file,
// the recovery offer at the next start, recovery files that cannot be loaded set aside, the
// recovery file that is the user's own project, and the two recent lists with their submenus.

#include "main/main_window.h"

#include "core/errors.h"
#include "core/project_io.h"
#include "main/autosave.h"
#include "main/project_state.h"
#include "main/recent_lists.h"
#include "main/recovery_files.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"

#include "ui/qt_printers.h"
#include "support/find_named.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace tavoline {
namespace {

using nlohmann::json;
using namespace Qt::StringLiterals;

using tavoline::test::read_file;

void write_bytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Warnings and errors of the window's logger while it lives.
class WindowLog {
public:
    WindowLog() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QByteArray(context.category) == "tavoline.main_window") lines() << text;
        });
    }
    ~WindowLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler previous_;
};

class UserFilesTest : public test::IsolatedSettings {
protected:
    // A few days are enough: projects and recovery files carry them as they would a year.
    QString epw(const QString& name = QStringLiteral("A.epw")) {
        return test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(dir, name);
    }
    // One day where only the path matters (its coverage box is simply answered).
    QString day(const QString& name) { return test::EpwBuilder::days(QDate(2001, 1, 1), 1).write(dir, name); }
    QString in_dir(const QString& name) const { return dir.filePath(name); }
    // The file earlier versions shared; a start offers it as it offers any file left behind.
    static QString legacy() { return recovery::legacy_path(); }
    static QString folder() { return recent_lists::app_data_path(); }

    QTemporaryDir dir;
};

TEST_F(UserFilesTest, ThePerUserFolderFollowsAppdataOrTheHomeFolder) {
    EXPECT_EQ(folder(), QDir(appdata_dir.path()).filePath(QStringLiteral("Tavoline")));
    EXPECT_EQ(recent_lists::recent_store_path(), folder() + QStringLiteral("/recent_files.json"));
    EXPECT_EQ(recent_lists::recent_projects_path(), folder() + QStringLiteral("/recent_projects.json"));
    EXPECT_EQ(legacy(), folder() + QStringLiteral("/Recovery/last_session.autosave.tvl"));
    // Each window has a recovery file of its own there.
    const MainWindow one;
    const MainWindow two;
    for (const MainWindow* window : {&one, &two}) {
        EXPECT_EQ(QFileInfo(window->session().recovery_path()).path(), folder() + QStringLiteral("/Recovery"));
        EXPECT_TRUE(window->session().recovery_path().endsWith(QStringLiteral(".autosave.tvl")));
    }
    EXPECT_NE(one.session().recovery_path(), two.session().recovery_path());
    qputenv("APPDATA", QByteArray());
    EXPECT_EQ(folder(), QDir::homePath() + QStringLiteral("/AppData/Roaming/Tavoline"));
}

TEST_F(UserFilesTest, ADirtyProjectIsAutosavedAtTheNextTickAndStaysAsItWas) {
    MainWindow window;
    test::script(window);
    const auto recovery = [&window] { return window.session().recovery_path(); };
    EXPECT_EQ(window.session().autosave_timer().interval(), 60000);
    EXPECT_FALSE(window.session().autosave_timer().isSingleShot());
    EXPECT_TRUE(window.session().autosave_timer().isActive());

    window.session().autosave_timer().setInterval(20);  // the test's clock: a minute in 20 ms
    // The spy is connected after the autosave itself, so a recorded tick has been handled.
    QSignalSpy ticks(&window.session().autosave_timer(), &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_FALSE(QFileInfo::exists(recovery()));  // no data

    window.load_file(epw());
    ticks.clear();
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_FALSE(QFileInfo::exists(recovery()));  // clean

    window.record_change(QStringLiteral("批量变换"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(recovery()); }, 60000));
    window.session().autosave_timer().stop();
    const ProjectLoadResult saved = project_io::load(recovery());
    EXPECT_TRUE(saved.manifest["autosave"].get<bool>());
    EXPECT_EQ(saved.manifest["change_log"].size(), 1u);
    EXPECT_TRUE(window.project_dirty);
    EXPECT_TRUE(window.origin().project_path.isEmpty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — A.epw *"));
    EXPECT_TRUE(window.session().recent_projects().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recovery() + QStringLiteral(".tmp")));
}

// An autosave killed while it wrote leaves its temporary file, hidden beside the recovery file
// and named after a session that is gone: the next start removes it, and leaves alone the
// temporary file of a write still running in another process.
TEST_F(UserFilesTest, TheNextStartRemovesWhatAKilledAutosaveWasWriting) {
    QString killed_recovery;
    {
        MainWindow window;
        test::script(window);
        window.load_file(epw());
        window.record_change(QStringLiteral("批量变换"));
        window.session().autosave();
        killed_recovery = window.session().recovery_path();
        ASSERT_TRUE(QFileInfo::exists(killed_recovery));
    }
    QFile::remove(killed_recovery);  // the kill came before the rename: only the temporary is left
    // The process ids of a writer that is gone and of one still writing.
    QProcess gone, running;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gone_pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    // Named as the atomic writer names its temporary file: ".<target>.tavoline-<pid>-<hex>.tmp".
    const QString target = QFileInfo(killed_recovery).fileName();
    const QString left = recovery::folder() + u"/."_s + target + u".tavoline-%1-0badc0de.tmp"_s.arg(gone_pid);
    const QString writing = recovery::folder() + u"/."_s + target + u".tavoline-%1-0c0ffee0.tmp"_s.arg(running.processId());
    write_bytes(left, QByteArray(4 << 20, 'x'));
    write_bytes(writing, QByteArray(16, 'x'));

    MainWindow next;
    test::script(next);
    next.session().offer_recovery();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(writing));
    running.kill();
    running.waitForFinished();
}

// An autosave that fails says so once, in the status bar and in the log, until one succeeds.
TEST_F(UserFilesTest, AFailingAutosaveSaysSoOnceUntilOneSucceeds) {
    WindowLog log;
    MainWindow window;
    test::script(window);
    window.load_file(epw());
    window.record_change(QStringLiteral("改"));
    const QString file = window.session().recovery_path();
    const auto failures = [&] { return log.lines().filter(QStringLiteral("Autosave failed")).size(); };
    const QString told = QStringLiteral("自动保存失败，恢复文件未更新：");

    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file goes: every write fails
    for (int tick = 0; tick < 3; ++tick) window.session().autosave();
    EXPECT_EQ(failures(), 1);
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(told)) << window.statusBar()->currentMessage().toStdString();
    window.statusBar()->clearMessage();
    window.session().autosave();
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());

    ASSERT_TRUE(QDir(file).removeRecursively());
    window.session().autosave();
    EXPECT_TRUE(QFileInfo(file).isFile());
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    window.session().autosave();  // failing again after a success: told again
    EXPECT_EQ(failures(), 2);
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(told));
    EXPECT_TRUE(window.project_dirty);
}

TEST_F(UserFilesTest, TheNextStartOffersTheRecoveryAndLoadsItDirtyUnderItsRecordedPath) {
    const QString project = in_dir(QStringLiteral("work.tvl"));
    QString recovery;
    {
        MainWindow crashed;
        test::script(crashed);
        crashed.load_file(epw());
        ASSERT_TRUE(crashed.session().save_to(project));
        crashed.record_change(QStringLiteral("未保存的编辑"));
        crashed.session().autosave();
        recovery = crashed.session().recovery_path();
        ASSERT_TRUE(QFileInfo::exists(recovery));
    }  // gone without a close, as in a crash

    // The start without a file from the command line offers it.
    auto window = main_window::_start(*qApp);
    auto& prompts = test::script(*window);
    prompts.answers = {QMessageBox::Yes};
    // The report times out on its own; a slow machine may reach the checks after that.
    QSignalSpy messages(window->statusBar(), &QStatusBar::messageChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.boxes.empty(); }, 60000));
    qApp->setStyleSheet({});
    EXPECT_EQ(prompts.boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(prompts.boxes[0].title, QStringLiteral("恢复未保存项目"));
    // It tells whose work it is: the project, its source and station, when and how much.
    EXPECT_EQ(prompts.boxes[0].text,
              QStringLiteral("检测到上次会话的自动保存。是否恢复未保存的工作？\n\n"
                             "项目：work.tvl（%1）\n源文件：A.epw（%2）\n站点：Synthetic City / ST / TST\n"
                             "最后自动保存：%3\n未保存的更改：1 项\n\n恢复文件：%4")
                  .arg(QDir::toNativeSeparators(project), QDir::toNativeSeparators(in_dir(QStringLiteral("A.epw"))),
                       QFileInfo(recovery).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       QDir::toNativeSeparators(recovery)));
    EXPECT_EQ(prompts.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.boxes[0].default_button, QMessageBox::Yes);
    EXPECT_EQ(prompts.boxes.size(), 1u);  // a quiet load: no box of its own

    ASSERT_TRUE(window->epw);
    EXPECT_TRUE(window->project_dirty);
    EXPECT_EQ(window->origin().project_path, project);
    EXPECT_EQ(window->change_log.back().action, QStringLiteral("未保存的编辑"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tavoline 栖岚 — work.tvl *"));
    EXPECT_EQ(window->session().recent_projects(), QStringList{project});  // from the save, not from the recovery
    EXPECT_TRUE(QFileInfo::exists(recovery));
    const bool reported = std::any_of(messages.begin(), messages.end(), [](const QList<QVariant>& m) {
        return m.at(0).toString() == QStringLiteral("项目已恢复 · 源 EPW 哈希一致");
    });
    EXPECT_TRUE(reported);
    if (!window->statusBar()->currentMessage().isEmpty()) {
        EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("项目已恢复 · 源 EPW 哈希一致"));
    }

    // The recovered work is the window's own now: while it lives no other start offers it.
    EXPECT_EQ(window->session().recovery_path(), recovery);
    {
        MainWindow next;
        auto& answers = test::script(next);
        next.session().offer_recovery();
        EXPECT_TRUE(answers.boxes.empty());
    }

    // Gone without a close, it leaves the file to the next start. Declined there, it stays
    // until the user says, in a question of its own, to delete it.
    window.reset();
    MainWindow next;
    auto& answers = test::script(next);
    ASSERT_TRUE(QFileInfo::exists(recovery));
    answers.answers = {QMessageBox::No, QMessageBox::No};
    next.session().offer_recovery();
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1].title, QStringLiteral("删除恢复文件"));
    EXPECT_EQ(answers.boxes[1].default_button, QMessageBox::No);
    EXPECT_TRUE(answers.boxes[1].text.contains(QStringLiteral("项目：work.tvl")));
    EXPECT_TRUE(QFileInfo::exists(recovery));
    EXPECT_FALSE(next.epw);
    answers.answers = {QMessageBox::No, QMessageBox::Yes};
    next.session().offer_recovery();
    EXPECT_FALSE(QFileInfo::exists(recovery));
    next.session().offer_recovery();  // nothing left to offer
    EXPECT_EQ(answers.boxes.size(), 4u);
}

// Window A edits the project and is killed; window B opens the same project and saves it; A's
// work, recovered, is saved as any work whose file another has written since: only after the
// question. Without B's save, nothing is asked.
TEST_F(UserFilesTest, RecoveredWorkAsksBeforeOverwritingWhatAnotherWindowSavedSince) {
    for (const bool other_saves : {true, false}) {
        SCOPED_TRACE(other_saves ? "B saved meanwhile" : "nobody saved meanwhile");
        const QString project = in_dir(QStringLiteral("P.tvl"));
        {
            MainWindow first;
            test::script(first);
            first.load_file(epw());
            ASSERT_TRUE(first.session().save_to(project));
        }
        auto a = std::make_unique<MainWindow>();
        test::script(*a);
        ASSERT_TRUE(a->load_project(project, false)["ok"].get<bool>());
        a->record_change(QStringLiteral("A 的编辑"));
        a->record_change(QStringLiteral("A 的第二项编辑"));
        a->session().autosave();
        const QString recovery = a->session().recovery_path();
        ASSERT_TRUE(QFileInfo::exists(recovery));
        a.reset();  // killed: its recovery file is all that is left of it

        MainWindow b;
        test::script(b);
        ASSERT_TRUE(b.load_project(project, false)["ok"].get<bool>());
        if (other_saves) {
            b.record_change(QStringLiteral("B 的编辑"));
            ASSERT_TRUE(b.session().save());
        }
        const QByteArray before = read_file(project);

        MainWindow restarted;
        auto& prompts = test::script(restarted);
        prompts.answers = {QMessageBox::Yes};
        restarted.session().offer_recovery();
        ASSERT_EQ(prompts.boxes.size(), 1u);  // B's own recovery file is B's: not offered
        EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral("\n项目：P.tvl（")));
        EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral("\n站点：Synthetic City / ST / TST\n")));
        EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral("\n未保存的更改：2 项\n")));
        ASSERT_EQ(restarted.origin().project_path, project);
        ASSERT_TRUE(restarted.project_dirty);

        if (other_saves) {
            prompts.answers = {QMessageBox::No};
            EXPECT_FALSE(restarted.session().save());
            EXPECT_EQ(prompts.last().title, QStringLiteral("项目文件已被更改"));
            EXPECT_EQ(read_file(project), before);
            EXPECT_TRUE(restarted.project_dirty);
            EXPECT_TRUE(QFileInfo::exists(recovery));
            prompts.answers = {QMessageBox::Yes};
        }
        const std::size_t asked = prompts.boxes.size();
        ASSERT_TRUE(restarted.session().save());
        EXPECT_EQ(prompts.boxes.size(), asked + (other_saves ? 1 : 0));
        EXPECT_EQ(project_io::load(project).manifest["change_log"].back()["action"], "A 的第二项编辑");
        // Saved, the work starts afresh from the file as this window wrote it.
        restarted.record_change(QStringLiteral("再改"));
        ASSERT_TRUE(restarted.session().save());
        EXPECT_EQ(prompts.boxes.size(), asked + (other_saves ? 1 : 0));
        b.project_dirty = false;
    }
}

// Every file left behind is offered, newest first, each once, until one is recovered; the
// file of an earlier version among them. What was not asked about stays for the next start.
TEST_F(UserFilesTest, SeveralLeftFilesAreOfferedNewestFirstUntilOneIsRecovered) {
    const auto left_behind = [&](const QString& change, const QDateTime& modified) {
        MainWindow gone;
        test::script(gone);
        gone.load_file(epw());
        gone.record_change(change);
        gone.session().autosave();
        QFile file(gone.session().recovery_path());
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
        return gone.session().recovery_path();
    };
    const QDateTime now = QDateTime::currentDateTime();
    const QString oldest = left_behind(QStringLiteral("最早"), now.addSecs(-300));
    const QString newest = left_behind(QStringLiteral("最新"), now.addSecs(-100));
    ASSERT_TRUE(QFile::rename(left_behind(QStringLiteral("旧版"), now.addSecs(-200)), legacy()));
    QFile legacy_file(legacy());
    ASSERT_TRUE(legacy_file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(legacy_file.setFileTime(now.addSecs(-200), QFileDevice::FileModificationTime));
    legacy_file.close();

    MainWindow window;
    auto& prompts = test::script(window);
    prompts.answers = {QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes};
    window.session().offer_recovery();
    ASSERT_EQ(prompts.boxes.size(), 3u);
    EXPECT_TRUE(prompts.boxes[0].text.endsWith(QDir::toNativeSeparators(newest)));
    EXPECT_TRUE(prompts.boxes[2].text.endsWith(QDir::toNativeSeparators(legacy())));
    EXPECT_FALSE(QFileInfo::exists(newest));  // declined and deleted
    ASSERT_TRUE(window.epw);
    EXPECT_EQ(window.change_log.back().action, QStringLiteral("旧版"));
    EXPECT_EQ(window.session().recovery_path(), legacy());
    EXPECT_TRUE(QFileInfo::exists(oldest));

    MainWindow next;
    auto& later = test::script(next);
    later.answers = {QMessageBox::No, QMessageBox::No};
    next.session().offer_recovery();
    ASSERT_EQ(later.boxes.size(), 2u);  // not the one the first window holds
    EXPECT_TRUE(later.boxes[0].text.endsWith(QDir::toNativeSeparators(oldest)));
}

TEST_F(UserFilesTest, ADamagedRecoveryFileIsSetAsideUnderATimeStampedName) {
    WindowLog log;
    const QDateTime stamp(QDate(2026, 3, 1), QTime(14, 5, 9));
    const QString first = folder() + QStringLiteral("/Recovery/last_session.autosave.corrupt-20260301-140509.tvl");
    const QString second = folder() + QStringLiteral("/Recovery/last_session.autosave.corrupt-20260301-140509-01.tvl");
    for (const QString& expected : {first, second}) {
        write_bytes(legacy(), "PK? not really a zip");
        MainWindow window;
        window.clock = [stamp] { return stamp; };
        auto& prompts = test::script(window);
        prompts.answers = {QMessageBox::Yes};
        window.session().offer_recovery();
        ASSERT_EQ(prompts.boxes.size(), 2u);
        EXPECT_EQ(prompts.last().icon, QMessageBox::Critical);
        EXPECT_EQ(prompts.last().title, QStringLiteral("自动保存恢复失败"));
        EXPECT_TRUE(prompts.last().text.startsWith(QStringLiteral("自动保存项目已损坏，未继续载入其中的内容。\n原因：无法读取 .tvl 项目：")));
        EXPECT_TRUE(prompts.last().text.endsWith(QStringLiteral("\n\n损坏文件已保留为：\n") + QDir::toNativeSeparators(expected)));
        EXPECT_TRUE(QFileInfo::exists(expected));
        EXPECT_EQ(read_file(expected), QByteArray("PK? not really a zip"));
        EXPECT_FALSE(QFileInfo::exists(legacy()));
        EXPECT_FALSE(window.epw);
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("Corrupt recovery file preserved as ") + expected +
                                                  QStringLiteral("; reason: 无法读取 .tvl 项目：")));

        prompts.boxes.clear();
        window.session().offer_recovery();  // nothing is offered again
        EXPECT_TRUE(prompts.boxes.empty());
    }
    EXPECT_EQ(read_file(first), read_file(second));  // the first was not overwritten

    // When every name of that second is taken, the file stays and the box says so.
    for (int counter = 2; counter <= 99; ++counter) {
        write_bytes(autosave::quarantine_name(legacy(), stamp, counter), "taken");
    }
    write_bytes(legacy(), "broken again");
    MainWindow window;
    window.clock = [stamp] { return stamp; };
    auto& prompts = test::script(window);
    prompts.answers = {QMessageBox::Yes};
    window.session().offer_recovery();
    EXPECT_TRUE(prompts.last().text.endsWith(QStringLiteral("\n\n未能移动损坏文件；下次启动可能再次提示恢复。")));
    EXPECT_TRUE(QFileInfo::exists(legacy()));
    EXPECT_EQ(log.lines().last(), QStringLiteral("Unable to choose a quarantine name for ") + legacy());
}

// A recovery that cannot be loaded, however its load fails, is offered once and then kept aside
// as a damaged one is: a source that fails to read (/proc/self/mem fails with EIO) and a load
// that raises.
TEST_F(UserFilesTest, ARecoveryThatCannotBeLoadedIsOfferedOnceThenKeptAside) {
    class FailingLoad : public MainWindow {
    public:
        json load_project(const QString&, bool, bool) override {
            throw FileError(QStringLiteral("无法读取文件：/mnt/share/source.epw（输入/输出错误）"));
        }
    };
    const QDateTime stamp(QDate(2026, 3, 1), QTime(14, 5, 9));
    // The work of a window that ended, its source recorded as `source` with the digest of the
    // data but no size: a size would tell the file changed without reading it.
    const auto left_behind = [&](const QString& source) {
        MainWindow gone;
        test::script(gone);
        gone.load_file(epw());
        gone.record_change(QStringLiteral("未保存的编辑"));
        project_io::SaveOptions options;
        options.change_log = project_state::change_log_to_json(gone.change_log);
        options.source_path = source;
        options.source_sha256 = gone.origin().source_sha256;
        options.autosave = true;
        const QString recovery = gone.session().recovery_path();
        project_io::save(recovery, gone.epw.get(), options);
        EXPECT_TRUE(QFileInfo::exists(recovery));
        return recovery;
    };
    WindowLog log;
    for (const bool raising : {true, false}) {
        SCOPED_TRACE(raising ? "a load that raises" : "a source that fails with EIO");
        const QString path = left_behind(raising ? epw() : QStringLiteral("/proc/self/mem"));
        std::unique_ptr<MainWindow> window =
            raising ? std::unique_ptr<MainWindow>(std::make_unique<FailingLoad>()) : std::make_unique<MainWindow>();
        window->clock = [stamp] { return stamp; };
        auto& prompts = test::script(*window);
        prompts.answers = {QMessageBox::Yes};
        window->session().offer_recovery();
        const QString kept = autosave::quarantine_name(path, stamp, 0);
        if (!raising && window->epw) {
            // Opened from its own snapshot: the work is the window's.
            EXPECT_EQ(window->session().recovery_path(), path);
            EXPECT_EQ(window->change_log.back().action, QStringLiteral("未保存的编辑"));
            continue;
        }
        ASSERT_EQ(prompts.boxes.size(), 2u);
        EXPECT_EQ(prompts.last().title, QStringLiteral("自动保存恢复失败"));
        EXPECT_TRUE(prompts.last().text.contains(QStringLiteral("\n原因：无法读取文件：")));
        EXPECT_TRUE(prompts.last().text.endsWith(QStringLiteral("\n\n损坏文件已保留为：\n") + QDir::toNativeSeparators(kept)));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(project_io::load(kept).manifest["change_log"].size(), 1u);  // kept whole
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("Corrupt recovery file preserved as ") + kept));

        window.reset();
        MainWindow next;
        auto& later = test::script(next);
        next.session().offer_recovery();
        EXPECT_TRUE(later.boxes.empty());
    }
}

// The recovery file opened as a project is the user's file: saving or closing keeps it.
TEST_F(UserFilesTest, TheRecoveryFileThatIsTheOpenProjectIsNeverDeleted) {
    {
        MainWindow first;
        test::script(first);
        first.load_file(epw());
        ASSERT_TRUE(first.session().save_to(legacy()));
    }
    MainWindow window;
    auto& prompts = test::script(window);
    window.show();
    ASSERT_TRUE(window.load_project(legacy())["ok"].get<bool>());
    EXPECT_EQ(window.origin().project_path, legacy());

    window.record_change(QStringLiteral("改"));
    const QByteArray before = read_file(legacy());
    window.session().autosave();  // unsaved changes go to the window's own file, not the user's
    EXPECT_EQ(read_file(legacy()), before);
    EXPECT_TRUE(QFileInfo::exists(window.session().recovery_path()));
    ASSERT_TRUE(window.session().save());
    EXPECT_TRUE(QFileInfo::exists(legacy()));
    EXPECT_FALSE(QFileInfo::exists(window.session().recovery_path()));
    EXPECT_EQ(project_io::load(legacy()).manifest["change_log"].size(), 1u);

    window.record_change(QStringLiteral("再改"));
    prompts.answers = {QMessageBox::Discard};
    EXPECT_TRUE(window.session().confirm_replace_current());
    EXPECT_TRUE(QFileInfo::exists(legacy()));

    window.project_dirty = false;
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(QFileInfo::exists(legacy()));

    // Any other project: a normal close removes the window's recovery file.
    MainWindow other;
    test::script(other);
    other.show();
    other.load_file(epw(QStringLiteral("B.epw")));
    other.record_change(QStringLiteral("改"));
    other.session().autosave();
    ASSERT_TRUE(QFileInfo::exists(other.session().recovery_path()));
    other.project_dirty = false;
    EXPECT_TRUE(other.close());
    EXPECT_FALSE(QFileInfo::exists(other.session().recovery_path()));
    EXPECT_TRUE(QFileInfo::exists(legacy()));
}

TEST_F(UserFilesTest, RecentEpwFilesAreListedOnceNewestFirstAndAtMostTen) {
    std::vector<QString> paths;
    {
        MainWindow window;
        test::script(window);
        for (int i = 0; i < 11; ++i) {
            paths.push_back(day(QStringLiteral("f%1.epw").arg(i)));
            window.load_file(paths.back());
        }
        window.load_file(paths[5]);
        EXPECT_EQ(window.session().recent_files().size(), 10);
        EXPECT_EQ(window.session().recent_files().front(), paths[5]);
        EXPECT_EQ(window.session().recent_files().count(paths[5]), 1);
        EXPECT_FALSE(window.session().recent_files().contains(paths[0]));  // pushed out
        EXPECT_EQ(window.session().recent_files()[1], paths[10]);
    }
    const QByteArray text = read_file(recent_lists::recent_store_path());
    EXPECT_TRUE(text.startsWith("[\n  \"" + paths[5].toUtf8() + "\",\n  \"" + paths[10].toUtf8() + "\","));
    EXPECT_TRUE(text.endsWith("\n]"));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/recent_files.tmp")));

    MainWindow next;  // read back at the next start
    ASSERT_EQ(next.session().recent_files().size(), 10);
    EXPECT_EQ(next.session().recent_files().front(), paths[5]);
    EXPECT_EQ(test::find_named<QMenu>(next, "recent_menu")->actions().size(), 10);
}

TEST_F(UserFilesTest, SubmenusShowNamesAsTheyAreAndMissingFilesDisabled) {
    MainWindow window;
    auto& prompts = test::script(window);
    const QString ampersand = day(QStringLiteral("R&D.epw"));
    const QString gone = day(QStringLiteral("gone.epw"));
    window.load_file(gone);
    window.load_file(ampersand);
    ASSERT_TRUE(QFile::remove(gone));
    window.show_recent_lists();

    const auto items = test::find_named<QMenu>(window, "recent_menu")->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("R&&D.epw"));  // shown as "R&D.epw"
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[0]->toolTip().contains(QStringLiteral("R&amp;D.epw")));  // plain text
    EXPECT_EQ(items[1]->text(), QStringLiteral("gone.epw（文件不存在）"));
    EXPECT_FALSE(items[1]->isEnabled());

    // Choosing an item asks first when there are unsaved changes.
    window.record_change(QStringLiteral("改"));
    prompts.answers = {QMessageBox::Cancel};
    items[0]->trigger();
    EXPECT_TRUE(window.project_dirty);
    prompts.answers = {QMessageBox::Discard};
    items[0]->trigger();
    EXPECT_FALSE(window.project_dirty);
    EXPECT_EQ(window.origin().file_path, ampersand);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(test::find_named<QMenu>(window, "recent_menu")->actions().size(), 2);

    // Recent projects: absolute paths; choosing one loads it interactively.
    ASSERT_TRUE(window.session().save_to(in_dir(QStringLiteral("p.tvl"))));
    const auto projects = test::find_named<QMenu>(window, "recent_project_menu")->actions();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0]->text(), QStringLiteral("p.tvl"));
    EXPECT_EQ(window.session().recent_projects(), QStringList{in_dir(QStringLiteral("p.tvl"))});
    window.load_file(ampersand);
    projects[0]->trigger();
    EXPECT_EQ(window.origin().project_path, in_dir(QStringLiteral("p.tvl")));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已恢复 · 源 EPW 哈希一致"));

    MainWindow empty;
    EXPECT_EQ(test::find_named<QMenu>(empty, "recent_project_menu")->actions().size(), 1);  // read back
}

TEST_F(UserFilesTest, AnUnreadableListIsLoggedAndRewrittenByTheNextAddition) {
    const QString store = recent_lists::recent_store_path();
    const QString projects = recent_lists::recent_projects_path();
    for (const QByteArray& bad : {QByteArray("5"), QByteArray("[\"a\", ")}) {
        write_bytes(store, bad);
        write_bytes(projects, bad);
        WindowLog log;
        MainWindow window;
        test::script(window);
        EXPECT_TRUE(window.session().recent_files().isEmpty());
        EXPECT_TRUE(window.session().recent_projects().isEmpty());
        ASSERT_EQ(test::find_named<QMenu>(window, "recent_menu")->actions().size(), 1);
        EXPECT_EQ(test::find_named<QMenu>(window, "recent_menu")->actions()[0]->text(), QStringLiteral("(无)"));
        ASSERT_EQ(log.lines().size(), 2);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Unable to read recent-file history from ") + store + u':'));
        EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("Unable to read recent history from ") + projects + u':'));
        const QString path = day(QStringLiteral("a.epw"));
        window.load_file(path);
        EXPECT_EQ(recent_lists::read_list(store), QStringList{path});
    }
}

// A pipe would hold the start for ever, /dev/zero grow the process without end, and a list
// beyond the limit is none of ours: the window starts with empty lists and says why in its log.
TEST_F(UserFilesTest, ListsThatAreNoRegularFileOrTooLargeStartTheWindowEmpty) {
    const QString store = recent_lists::recent_store_path();
    const QString projects = recent_lists::recent_projects_path();
    ASSERT_TRUE(QDir().mkpath(folder()));
    const auto fifo = [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); };
    const auto zero = [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); };
    const auto sparse = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(recent_lists::MAX_LIST_BYTES + 1));
    };
    struct Case {
        const char* what;
        std::function<void(const QString&)> make_store, make_projects;
        const char16_t* reason;  // of the EPW list
    };
    for (const Case& c : {Case{"pipe and device", fifo, zero, u"不是普通文件"},
                          Case{"device and pipe", zero, fifo, u"不是普通文件"},
                          Case{"too large", sparse, sparse, u"文件超过 1 MB 上限"}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(store);
        QFile::remove(projects);
        c.make_store(store);
        c.make_projects(projects);
        WindowLog log;
        MainWindow window;
        test::script(window);
        EXPECT_TRUE(window.session().recent_files().isEmpty());
        EXPECT_TRUE(window.session().recent_projects().isEmpty());
        for (QMenu* menu : {test::find_named<QMenu>(window, "recent_menu"), test::find_named<QMenu>(window, "recent_project_menu")}) {
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("(无)"));
        }
        ASSERT_EQ(log.lines().size(), 2);
        EXPECT_EQ(log.lines()[0],
                  QStringLiteral("Unable to read recent-file history from %1: %2").arg(store, QString::fromUtf16(c.reason)));
        EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("Unable to read recent history from ") + projects + u':'));
    }
}

TEST(RecentLists, ReadingKeepsTheFirstTenTextsAndFallsBackToTheLegacyList) {
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("user/recent_files.json"));
    const QString legacy = dir.filePath(QStringLiteral(".tavoline_recent.json"));
    EXPECT_TRUE(recent_lists::read_recent_files(store, legacy).isEmpty());  // neither exists

    write_bytes(legacy, R"(["旧.epw", 3, null, "b.epw"])");
    EXPECT_EQ(recent_lists::read_recent_files(store, legacy), (QStringList{QStringLiteral("旧.epw"), QStringLiteral("b.epw")}));
    recent_lists::write_list(store, recent_lists::with_first(recent_lists::read_recent_files(store, legacy),
                                                             QStringLiteral("new.epw")));
    EXPECT_EQ(read_file(store), QByteArray("[\n  \"new.epw\",\n  \"旧.epw\",\n  \"b.epw\"\n]"));
    write_bytes(legacy, R"(["ignored.epw"])");
    EXPECT_EQ(recent_lists::read_recent_files(store, legacy).front(), QStringLiteral("new.epw"));  // the user's file wins

    QStringList many;
    for (int i = 0; i < 12; ++i) many << QStringLiteral("%1.epw").arg(i);
    recent_lists::write_list(store, many);  // written as given; readers keep ten
    EXPECT_EQ(recent_lists::read_list(store), many.mid(0, 10));
    EXPECT_EQ(recent_lists::legacy_recent_path(dir.filePath(QStringLiteral("app/bin"))),
              dir.filePath(QStringLiteral("app/.tavoline_recent.json")));
}

}  // namespace
}  // namespace tavoline
