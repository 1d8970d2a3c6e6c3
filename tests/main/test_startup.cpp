/*
 * Tests how the program starts, first through direct calls in this process and then by running it
 * as a child. The direct tests cover the diagnostic log, the ready marker, the splash, the logo
 * search and Qt's translations. The process fixtures collect the child's variables in `env`, run
 * it with `start()`, and judge it by its exit code, its output lines and the log in `temp`.
 * Variables must therefore be set before `start()`, and they stay for later starts of the same
 * test. The on-screen fixture adds an X server, and a window manager on request, both of which
 * must be up before the child runs.
 */
#include "main/startup.h"
#include "main/end_signals.h"
#include "main/qt_translations.h"
#include "main/recovery_files.h"

#include "core/errors.h"
#include "main/logos.h"
#include "main/main_window.h"

#include "main/child_environment.h"
#include "support/epw_builder.h"

#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <QFileIconProvider>
#include <QLocale>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace tavoline {
namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so a log that
// was never written compares equal to QString().
QString read_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Opening with WriteOnly alone drops what the file held. The assertion leaves only this helper
// when the open fails, so the calling test goes on with a failure recorded.
void write_text(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // With std::nullopt the variable is removed for the scope instead of set. The old value has to
    // be taken before the variable is touched.
    ScopedEnv(const char* name, const std::optional<QString>& value) : name_(name) {
        // An unset variable leaves `old_` without a value, while one set to nothing stores an
        // empty string, so the destructor restores each as it was.
        if (qEnvironmentVariableIsSet(name)) old_ = qEnvironmentVariable(name);
        if (value) {
            qputenv(name, value->toUtf8());
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            qputenv(name_, old_->toUtf8());
        } else {
            qunsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests here pass literals
    // and constants.
    const char* name_;
    std::optional<QString> old_;
};

TEST(StartupDiagnostics, LinesCarryTimeWithMicroseconds) {
    // The collected lines belong to the whole process, so lines left by an earlier test would
    // upset the count of two below.
    run::clear_diagnostics();
    run::_diag(QStringLiteral("step1: begin _show_splash"));
    run::_diag(QStringLiteral("中文消息"));
    const QStringList lines = run::diagnostics();
    ASSERT_EQ(lines.size(), 2);
    // Six digits must follow the seconds, and the first capture is the message without its stamp:
    // "[09:30:00.123456] text" gives "text".
    const QRegularExpression shape(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d{6}\] (.*)$)"));
    const auto first = shape.match(lines[0]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(first.captured(1), QStringLiteral("step1: begin _show_splash"));
    EXPECT_EQ(shape.match(lines[1]).captured(1), QStringLiteral("中文消息"));
    run::clear_diagnostics();
}

TEST(StartupDiagnostics, FlushAppendsToTheLogInTempOrHome) {
    QTemporaryDir temp;
    QTemporaryDir home;
    {
        const ScopedEnv env("TEMP", temp.path());
        EXPECT_EQ(run::log_path(), QDir(temp.path()).filePath(QStringLiteral("tavoline_startup.log")));
        run::clear_diagnostics();
        run::_diag(QStringLiteral("first"));
        run::_flush_diag();
        // With the list emptied, the second flush has only "second" to write, so finding both
        // lines in the file shows that it was appended to and not replaced.
        run::clear_diagnostics();
        run::_diag(QStringLiteral("second"));
        run::_flush_diag();
        const QStringList lines = read_text(run::log_path()).split(u'\n');
        ASSERT_EQ(lines.size(), 3);  // two lines, each ended by a line break
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] first")));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] second")));
        EXPECT_EQ(lines[2], QString());
    }
    {
        // Without TEMP the log path falls back to the home folder. Both variables are changed for
        // this block only and restored in reverse order.
        const ScopedEnv env("TEMP", std::nullopt);
        const ScopedEnv home_env("HOME", home.path());
        EXPECT_EQ(run::log_path(), QDir(home.path()).filePath(QStringLiteral("tavoline_startup.log")));
    }
    run::clear_diagnostics();
}

TEST(StartupReadyMarker, WrittenWhenAskedReplacingOlderContent) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ready.txt"));
    {
        // A value of blanks counts as no request, so no marker appears in the folder.
        const ScopedEnv env(run::READY_FILE_ENV, QStringLiteral("   "));
        run::_write_startup_ready_marker();
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    // The marker file exists beforehand so that an append would show: the older lines would then
    // stand before the marker's own line.
    write_text(marker, "an older, longer content that must go\nsecond line\n");
    {
        // Blanks around the path are trimmed; taken literally, they would name another file and
        // the marker read below would still hold the old text.
        const ScopedEnv env(run::READY_FILE_ENV, QStringLiteral("  ") + marker + QStringLiteral(" "));
        run::_write_startup_ready_marker();
    }
    EXPECT_EQ(read_text(marker), QStringLiteral("Tavoline Client|2026.100|v2026_100_21|core-imports-ready\n"));
    {
        // Missing parent folders are not created for the marker. The failed write surfaces as a
        // FileError instead of passing unnoticed.
        const ScopedEnv env(run::READY_FILE_ENV, dir.filePath(QStringLiteral("no/such/folder/ready.txt")));
        EXPECT_THROW(run::_write_startup_ready_marker(), FileError);
    }
}

TEST(StartupSplash, LogoFittedOrWhitePicture) {
    // Without a logo the splash is 480 by 200. The first and the last pixel are checked, which are
    // opposite corners of the picture.
    const QPixmap blank = run::splash_pixmap(std::nullopt);
    EXPECT_EQ(blank.size(), QSize(480, 200));
    const QImage image = blank.toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(479, 199), QColor(Qt::white));

    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    // The picture is wider than the splash and is scaled with its proportions kept: 1200 to 480 is
    // a factor of 0.4, so 300 becomes 120 and no white border fills the height up to 200.
    QImage source(1200, 300, QImage::Format_RGB32);
    source.fill(Qt::blue);
    ASSERT_TRUE(source.save(wide));
    EXPECT_EQ(run::splash_pixmap(wide).size(), QSize(480, 120));
    // A logo file that is no picture falls back to the white splash.
    write_text(dir.filePath(QStringLiteral("broken.png")), "not a png");
    EXPECT_EQ(run::splash_pixmap(dir.filePath(QStringLiteral("broken.png"))).size(), QSize(480, 200));
}

TEST(StartupSplash, CloseDelayMakesUpTheMinimum) {
    struct Case {
        double elapsed;
        int delay;
    };
    // The delay is what is left of 1200 ms, with fractions dropped and not rounded: 0.0004 s
    // leaves 1199.6 ms and gives 1199, and 1.1995 s leaves 0.5 ms and gives 0. From 1.2 s on it
    // stays at 0 and never turns negative.
    for (const Case& c : {Case{0.0, 1200}, Case{0.2, 1000}, Case{1.1995, 0}, Case{0.0004, 1199}, Case{1.2, 0},
                          Case{3.5, 0}}) {
        EXPECT_EQ(run::splash_delay_ms(c.elapsed), c.delay) << c.elapsed;
    }
}

TEST(Logos, SearchOrderBesideAboveAndInThePackageFolder) {
    QTemporaryDir root;
    QDir top(root.path());
    ASSERT_TRUE(top.mkpath(QStringLiteral("app/bin/logos")));
    ASSERT_TRUE(top.mkpath(QStringLiteral("app/logos")));
    ASSERT_TRUE(top.mkpath(QStringLiteral("app/Tavoline/logos")));
    // The program lies in app/bin, so the three candidates are app/bin/logos beside it, app/logos
    // above it and app/Tavoline/logos in the package folder.
    const QString program = top.filePath(QStringLiteral("app/bin"));
    const QStringList folders = logos::candidate_folders(program);
    ASSERT_EQ(folders.size(), 3);
    const QString name = QString::fromUtf16(logos::LOGO_FILE);
    // The folders exist but are still empty, so the search looks for the file itself and not just
    // for a folder.
    EXPECT_EQ(logos::find_in(folders, name), std::nullopt);

    // The files are added from the last place searched to the first, and the earlier ones stay.
    // Each new file must therefore win over those already found, which proves the order; added the
    // other way round, the first file would win every time.
    write_text(top.filePath(QStringLiteral("app/Tavoline/logos/") + name), "x");
    EXPECT_EQ(logos::find_in(folders, name), top.filePath(QStringLiteral("app/Tavoline/logos/") + name));
    write_text(top.filePath(QStringLiteral("app/logos/") + name), "x");
    EXPECT_EQ(logos::find_in(folders, name), top.filePath(QStringLiteral("app/logos/") + name));
    write_text(top.filePath(QStringLiteral("app/bin/logos/") + name), "x");
    EXPECT_EQ(logos::find_in(folders, name), top.filePath(QStringLiteral("app/bin/logos/") + name));

    // Only the ending changes; the folder and the name with its Chinese characters stay as they
    // are.
    EXPECT_EQ(logos::icon_twin(QStringLiteral("/p/logos/03_栖岚_Tavoline.png")),
              QStringLiteral("/p/logos/03_栖岚_Tavoline.ico"));
}

// The real start-up, run as a child process.
class StartupProcess : public ::testing::Test {
protected:
    // An exit code of -1 means the child did not finish within the limit or never started, and -2
    // that it ended abnormally, as by a signal. Both line lists leave out empty lines.
    struct Outcome {
        int exit_code = -1;
        QStringList lines;   // standard output
        QStringList errors;  // standard error
    };

    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        env = test::child_environment(temp.path());
        // Both variables are cleared so that a value from the surrounding environment cannot write
        // a marker or force a failure; a test that wants either sets it itself.
        env.remove(QString::fromLatin1(run::READY_FILE_ENV));
        env.remove(QString::fromLatin1(run::FORCE_FAILURE_ENV));
    }

    // Blocks until the child ends or the limit passes. By default it runs the probe, which reports
    // on standard output; the program proper has to be named.
    Outcome start(const QStringList& arguments = {}, const QString& program = QStringLiteral(TAVOLINE_STARTUP_PROBE),
                  int limit_ms = 60000) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(program, arguments);
        Outcome outcome;
        // This is also false when the program could not be started at all. The child is killed and
        // waited for so that no running process is left behind, and the caller gets an outcome
        // with the default code -1.
        if (!child.waitForFinished(limit_ms)) {
            child.kill();
            child.waitForFinished();
            ADD_FAILURE() << "start-up did not end";
            return outcome;
        }
        // The exit code has no meaning after a crash or a signal, so such an end gets a value of
        // its own that no test can take for success.
        outcome.exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
        outcome.lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        outcome.errors = QString::fromUtf8(child.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        return outcome;
    }

    // Every start of one test writes to this same file, so the log of a second start follows that
    // of the first.
    QString log() const { return read_text(QDir(temp.path()).filePath(QStringLiteral("tavoline_startup.log"))); }

    QTemporaryDir temp;
    QProcessEnvironment env;
};

TEST_F(StartupProcess, AFailedStartLogsShowsTheBoxAndExitsWithOne) {
    env.insert(QString::fromLatin1(run::FORCE_FAILURE_ENV), QStringLiteral("页面构建失败"));
    env.insert(QString::fromLatin1(run::READY_FILE_ENV), temp.filePath(QStringLiteral("ready.txt")));
    const Outcome first = start();
    EXPECT_EQ(first.exit_code, 1);
    // The probe writes the line breaks of a box as a backslash and an n, hence the doubled
    // backslashes here. That keeps each box on one output line, which the comparison by lines
    // relies on.
    EXPECT_EQ(first.lines, QStringList{QStringLiteral("FAILURE|启动失败|Tavoline 栖岚 启动时遇到错误：\\n\\n页面构建失败")});
    // The marker stands before the window is built, so it is there although the start failed.
    EXPECT_EQ(read_text(temp.filePath(QStringLiteral("ready.txt"))),
              QStringLiteral("Tavoline Client|2026.100|v2026_100_21|core-imports-ready\n"));

    QStringList lines = log().split(u'\n', Qt::SkipEmptyParts);
    // The front and back of the list are read below, so a missing or short log has to stop the
    // test here.
    ASSERT_GE(lines.size(), 8);
    const QRegularExpression shape(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d{6}\] )"));
    for (const QString& line : lines) EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("step1: begin _show_splash")));
    EXPECT_TRUE(log().contains(QStringLiteral("step7: validation core imports ready")));
    EXPECT_TRUE(lines.back().contains(QStringLiteral("] ERROR: tavoline::TavolineError: 页面构建失败")));
    // Both failing starts run with the same environment and log equally many lines, so the second
    // start's first line stands at this index, counted from zero.
    const qsizetype first_size = lines.size();

    // A second failure appends below the first.
    const Outcome second = start();
    EXPECT_EQ(second.exit_code, 1);
    lines = log().split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2 * first_size);
    EXPECT_TRUE(lines.at(first_size).endsWith(QStringLiteral("step1: begin _show_splash")));
}

TEST_F(StartupProcess, ASuccessfulStartOpensTheArgumentAndWritesNoLog) {
    QTemporaryDir data;
    // The ending is in mixed case on purpose: such a file must open too, and the window title
    // keeps the spelling.
    const QString epw = test::EpwBuilder::common_year().write(data, QStringLiteral("a.Epw"));
    env.insert(QString::fromLatin1(run::READY_FILE_ENV), temp.filePath(QStringLiteral("ready.txt")));
    const Outcome outcome = start({epw});
    EXPECT_EQ(outcome.exit_code, 0);
    ASSERT_EQ(outcome.lines.size(), 1);
    // The ready line is split into its fields, which are compared one by one because the elapsed
    // time in the second differs from run to run. The last is the number of records, 8760 for 365
    // days of 24 hours.
    const QStringList ready = outcome.lines.front().split(u'|');
    ASSERT_EQ(ready.size(), 5) << outcome.lines.front().toStdString();
    EXPECT_EQ(ready[0], QStringLiteral("READY"));
    EXPECT_GE(ready[1].toInt(), 1200);  // the splash stays at least 1.2 s
    EXPECT_EQ(ready[2], QStringLiteral("Tavoline 栖岚 — a.Epw"));
    EXPECT_EQ(ready[3], QStringLiteral("10"));
    EXPECT_EQ(ready[4], QStringLiteral("8760"));
    EXPECT_EQ(read_text(temp.filePath(QStringLiteral("ready.txt"))),
              QStringLiteral("Tavoline Client|2026.100|v2026_100_21|core-imports-ready\n"));
    EXPECT_EQ(log(), QString());
}

// An end from outside is never silent: the signal names itself, on standard error and in the
// start-up log, before it ends the program as it would without a handler.
TEST_F(StartupProcess, AnEndBySignalSaysSoInChinese) {
    // The expected sentence comes from the handler's own function and is checked against the
    // literal first, so the later comparisons with the child's output rest on known text.
    const QString said = end_signals::line_for(SIGTERM);
    ASSERT_EQ(said, QStringLiteral("Tavoline 栖岚 收到终止信号（SIGTERM），程序结束。"));
    env.insert(QStringLiteral("PROBE_RAISE_SIGTERM"), QStringLiteral("1"));
    const Outcome outcome = start();
    EXPECT_EQ(outcome.exit_code, -2);  // ended by the signal, as without a handler
    ASSERT_FALSE(outcome.lines.isEmpty());
    // The ready line comes first, so the signal struck a program that had finished starting.
    EXPECT_TRUE(outcome.lines.front().startsWith(QStringLiteral("READY|")));
    EXPECT_TRUE(outcome.errors.contains(said)) << outcome.errors.join(u'\n').toStdString();
    // A start that succeeds logs nothing, so the sentence is the whole log. It carries no time
    // stamp, unlike the diagnostic lines.
    EXPECT_EQ(log(), said + u'\n');
}

// The program itself, as CI starts it: no box waits for a click (each is logged and takes its
// default), and the exit code and one line tell how the start ended.
TEST_F(StartupProcess, TheProgramStartedUnattendedSaysHowTheStartEndedAndExits) {
    QTemporaryDir data;
    const QString epw = test::EpwBuilder::common_year().write(data, QStringLiteral("a.epw"));
    const QString missing = data.filePath(QStringLiteral("gone.epw"));
    // A quarter of a year brings the coverage notice, a box nobody is there to click.
    const QString quarter = test::EpwBuilder::days(QDate(2001, 1, 1), 2190 / 24).write(data, QStringLiteral("q.epw"));
    // This is set once and holds for every case below: the program then exits by itself instead of
    // waiting for a user.
    env.insert(QString::fromLatin1(run::EXIT_WHEN_READY_ENV), QStringLiteral("1"));
    // `out` must match standard output exactly, and when empty it demands that nothing was
    // printed. `err` is only the start of a line, and when empty it is not checked. The quarter
    // has 2184 records and not 2190, because 2190 / 24 is 91 in whole numbers and 91 days have
    // 2184 hours.
    const struct {
        QStringList arguments;
        QString forced_failure;
        int exit_code;
        QString out, err;
    } cases[] = {
        {{epw}, {}, 0, QStringLiteral("Tavoline 栖岚 已就绪：已打开 %1（8760 条记录）").arg(epw), {}},
        {{}, {}, 0, QStringLiteral("Tavoline 栖岚 已就绪：未打开文件"), {}},
        {{missing}, {}, 1, {}, QStringLiteral("Tavoline 栖岚 已就绪，但未能打开 %1").arg(missing)},
        {{quarter}, {}, 0, QStringLiteral("Tavoline 栖岚 已就绪：已打开 %1（2184 条记录）").arg(quarter),
         QStringLiteral("无人值守：消息框「EPW 年度覆盖提示」：该文件可以继续打开，但以下项目可能影响年度统计：")},
        {{epw}, QStringLiteral("页面构建失败"), 1, {}, QStringLiteral("启动失败：Tavoline 栖岚 启动时遇到错误：")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString() + " " + c.forced_failure.toStdString());
        // The environment outlives each case, so a forced failure has to be taken out again or it
        // would spoil the next one.
        if (c.forced_failure.isEmpty()) env.remove(QString::fromLatin1(run::FORCE_FAILURE_ENV));
        else env.insert(QString::fromLatin1(run::FORCE_FAILURE_ENV), c.forced_failure);
        const Outcome outcome = start(c.arguments, QStringLiteral(TAVOLINE_PROGRAM));
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        EXPECT_EQ(outcome.lines, c.out.isEmpty() ? QStringList() : QStringList{c.out});
        // Qt may warn on standard error before the program's own line.
        if (!c.err.isEmpty()) {
            const bool said = std::any_of(outcome.errors.begin(), outcome.errors.end(),
                                          [&](const QString& line) { return line.startsWith(c.err); });
            EXPECT_TRUE(said) << outcome.errors.join(u'\n').toStdString();
        }
        EXPECT_FALSE(outcome.errors.join(u'\n').contains(QStringLiteral("未能在"))) << "the start waited for its limit";
    }
}

// A command line that names nothing to open says what is wrong and where, the window stays
// for the user to open a file, and the process ends with 1.
TEST_F(StartupProcess, ACommandLineThatNamesNothingToOpenSaysWhyAndEndsWithOne) {
    QTemporaryDir data;
    const QString fifo = data.filePath(QStringLiteral("pipe.epw"));
    // Nobody writes to this pipe, so a start that opened it for reading would block and run into
    // the limit of `start()`.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const std::pair<QString, const char16_t*> cases[] = {
        {data.filePath(QStringLiteral("gone.epw")), u"文件不存在"},
        {data.path(), u"这是一个文件夹，不是文件"},
        {fifo, u"不是普通文件（例如管道或设备），无法作为气象文件或项目读取"},
    };
    // The probe is given an answer for the box, since no user is there to close it.
    env.insert(QStringLiteral("PROBE_ANSWERS"), QStringLiteral("Ok"));
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.toStdString());
        const Outcome outcome = start({path});
        EXPECT_EQ(outcome.exit_code, 1);
        // The box is expected as the single line the probe prints, with its line breaks written
        // out as two characters and the path in the platform's own form.
        const QString box = QStringLiteral("BOX|无法打开文件|命令行给出的路径无法打开：\\n%1\\n\\n原因：%2\\n\\n"
                                           "请检查路径，或在“文件”菜单中打开 EPW 气象文件或 .tvl 项目。")
                                .arg(QDir::toNativeSeparators(path), QString::fromUtf16(reason));
        EXPECT_TRUE(outcome.lines.contains(box)) << outcome.lines.join(u'\n').toStdString();
        // The window still becomes ready, exactly once, although the exit code is 1: a bad path
        // does not cut the start short.
        EXPECT_TRUE(outcome.lines.filter(QStringLiteral("READY|")).size() == 1);
    }
}

TEST_F(StartupProcess, AnExceptionFromAnEventHandlerIsReportedAndTheProgramGoesOn) {
    env.insert(QStringLiteral("PROBE_THROW_IN_HANDLER"), QStringLiteral("1"));
    const Outcome outcome = start();
    EXPECT_EQ(outcome.exit_code, 0);
    // Two lines show that the program went on after the exception: it was ready first and still
    // able to report afterwards.
    ASSERT_EQ(outcome.lines.size(), 2);
    EXPECT_TRUE(outcome.lines[0].startsWith(QStringLiteral("READY|")));
    // The library's own words go to the log; the box says what to do.
    EXPECT_EQ(outcome.lines[1], QStringLiteral("SURVIVED|程序内部错误，本次操作未完成：请保存工作后重试；若再次出现，请将日志中的详细信息告知开发者。"));
}

// Qt's own texts as the started program shows them: standard buttons, a date edit, the file
// dialog's folder type, labels and dates, the colour dialog, under a system locale of C.
TEST_F(StartupProcess, QtsOwnTextsAreChinese) {
    const std::pair<const char*, const char*> cases[] = {
        {"PROBE_STANDARD_BUTTONS", "BUTTONS|保存|丢弃|取消|是(&Y)|否(&N)"},
        {"PROBE_QT_TEXTS", "QT|zh_CN|2026/12/16 09:30|文件夹|查找范围：|选择颜色|2026/12/16 09:30"},
    };
    // LC_ALL overrides the other locale variables, so Chinese texts cannot come from the settings
    // of the machine that runs the test.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const auto& [flag, expected] : cases) {
        SCOPED_TRACE(flag);
        env.insert(QString::fromLatin1(flag), QStringLiteral("1"));
        const Outcome outcome = start();
        // The flag is removed before the next round, so each start answers one question only and
        // the count of two lines holds.
        env.remove(QString::fromLatin1(flag));
        EXPECT_EQ(outcome.exit_code, 0);
        ASSERT_EQ(outcome.lines.size(), 2);
        EXPECT_EQ(outcome.lines[1], QString::fromUtf8(expected));
    }
}

// The start on a real X server, as a user meets it: Xvfb on a display of its own, with a
// window manager (one that keeps a stay-on-top splash above the other windows) and without.
class StartupOnScreen : public StartupProcess {
protected:
    void SetUp() override {
        // The base has to run first because it assigns `env` as a whole; display settings made
        // before it would be lost.
        StartupProcess::SetUp();
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
        // The server picks a free display and names it on its standard output once it takes clients.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // The wait also ends when the server dies. The line read is then empty and the assertion
        // below fails at once, without using up the 30 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }, 30000));
        const QString display = QString::fromLatin1(server.readLine()).trimmed();
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
        // The server reports a bare number, so 99 becomes the display name ":99".
        env.insert(QStringLiteral("DISPLAY"), u':' + display);
        // The child is held to the X server just started: the xcb platform is forced and a Wayland
        // session of the machine is hidden from it.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("PROBE_SCREEN_CHECK"), temp.path());
        // The X keyboard library copies the server's names with strndup past their NUL, which
        // strict string checks of the sanitizer count as an overflow.
        QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Only this one option is switched; the rest of the sanitizer's options stay, and an unset
        // variable becomes an empty one.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   sanitizer.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0")));
    }
    // The window manager is stopped before the server because it is a client of it. Each process
    // gets 10 seconds to end by itself before it is killed.
    void TearDown() override {
        for (QProcess* process : {&window_manager, &server}) {
            // This covers a test skipped for want of Xvfb and one that never started the window
            // manager, since the tear-down runs for those too.
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
            process->waitForFinished();
        }
    }

    // Starts openbox on the display and waits until it manages it; false when it is not installed.
    bool start_window_manager() {
        // A missing openbox gives false without a failure, while one that does not take the
        // display in 30 seconds records a failure as well.
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) return false;
        // Openbox runs the given startup command once it is in charge, so the appearance of this
        // file is the sign to wait for; a running process alone would not prove it.
        const QString managing = temp.filePath(QStringLiteral("openbox-managing"));
        // The home folder is changed in a copy, which keeps a user's own openbox settings out and
        // leaves the environment of the tested program as it was.
        QProcessEnvironment wm_env = env;
        wm_env.insert(QStringLiteral("HOME"), temp.path());
        window_manager.setProcessEnvironment(wm_env);
        window_manager.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                       QStringLiteral("touch ") + managing});
        const bool started = QTest::qWaitFor([&] { return QFileInfo::exists(managing); }, 30000);
        EXPECT_TRUE(started) << "openbox did not take the display";
        return started;
    }

    // The boxes the start showed: title, colours on the screen where it stood and of a
    // thousand pixels there how many were the box's own.
    static std::vector<QStringList> boxes(const Outcome& outcome) {
        // The leading "BOX" is dropped, so "BOX|T|40|1000" becomes "T", "40", "1000": title at 0,
        // colours at 1, pixels at 2.
        std::vector<QStringList> found;
        for (const QString& line : outcome.lines) {
            if (line.startsWith(QStringLiteral("BOX|"))) found.push_back(line.split(u'|').mid(1));
        }
        return found;
    }

    QProcess server;
    QProcess window_manager;
};

TEST_F(StartupOnScreen, EveryBoxOfTheStartStandsReadableOnTheScreen) {
    QTemporaryDir data;
    // 29 February in the dates, a header that declares no leap year: a notice at the opening.
    const QString notice = test::EpwBuilder::leap_year()
                               .header(4, QStringLiteral("HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0"))
                               .write(data, QStringLiteral("notice.epw"));
    QString recovery;
    {
        // The recovery path is worked out in this process, so APPDATA points into the temporary
        // folder while it is asked for. The damaged file written later then cannot replace a real
        // one.
        const ScopedEnv appdata("APPDATA", temp.path());
        recovery = tavoline::recovery::legacy_path();
    }
    // The titles stand in the order in which the boxes must appear, and their number is checked
    // too, so an extra box fails the test.
    const struct {
        QStringList arguments;
        QStringList titles;
    } starts[] = {
        {{notice}, {QStringLiteral("EPW 年度覆盖提示")}},
        // The question, answered Yes, then the damaged file's report.
        {{}, {QStringLiteral("恢复未保存项目"), QStringLiteral("自动保存恢复失败")}},
    };
    // The round without a window manager has to come first, because openbox, once started, keeps
    // the display until the tear-down.
    for (const bool managed : {false, true}) {
        if (managed && !start_window_manager()) {
            std::printf("openbox is not installed: the start was looked at without a window manager only\n");
            break;
        }
        for (const auto& start_case : starts) {
            SCOPED_TRACE((managed ? "with openbox: " : "without a window manager: ") + start_case.titles.front().toStdString());
            // No argument marks the recovery case. The damaged file is written anew before each
            // such start, so the second round does not depend on what the first did with it.
            if (start_case.arguments.isEmpty()) {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(recovery).path()));
                write_text(recovery, "not a project");
            }
            const Outcome outcome = start(start_case.arguments, QStringLiteral(TAVOLINE_STARTUP_PROBE), 180000);
            EXPECT_EQ(outcome.exit_code, 0) << outcome.errors.join(u'\n').toStdString();
            const auto shown = boxes(outcome);
            // The counts must agree before the loop, which uses the index of a shown box to look
            // up its expected title.
            ASSERT_EQ(qsizetype(shown.size()), start_case.titles.size()) << outcome.lines.join(u'\n').toStdString();
            for (std::size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown[i].value(0), start_case.titles.at(qsizetype(i)));
                // value() gives an empty text for a field that is not there, which counts as 0, so
                // a cut-off line fails these checks instead of reading out of range.
                EXPECT_GT(shown[i].value(1).toInt(), 1) << "one colour where the box stands";
                EXPECT_GE(shown[i].value(2).toInt(), 900) << "the screen does not show the box; see " << temp.path().toStdString();
            }
            ASSERT_FALSE(outcome.lines.isEmpty());
            // The ready line is the last one, so every box had been shown and answered before the
            // start was over.
            EXPECT_TRUE(outcome.lines.back().startsWith(QStringLiteral("READY|")));
        }
    }
}

TEST(QtTranslations, InstalledOnceWithTheChineseLocale) {
    // A default-built QLocale takes on the present default, which the clean-up puts back at the
    // end.
    const QLocale before;
    QTemporaryDir folder;
    ASSERT_TRUE(qt_translations::install(*QCoreApplication::instance()));
    // The second call must report success as well and add nothing: exactly one translator may hang
    // on the application afterwards.
    ASSERT_TRUE(qt_translations::install(*QCoreApplication::instance()));
    // The search stays on the top level because the installed translator has further translators
    // as its own children, which would otherwise be counted too.
    const auto translators = QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(translators.size(), 1);
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // The file dialog's type of a folder, which the installed catalogue lacks.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(folder.path())), QStringLiteral("文件夹"));
    // The other tests of this program expect Qt's own texts and the system's locale.
    for (QTranslator* t : translators.front()->findChildren<QTranslator*>()) QCoreApplication::removeTranslator(t);
    QCoreApplication::removeTranslator(translators.front());
    // Deleting it deletes its child translators too, so all of them are taken off the application
    // first.
    delete translators.front();
    QLocale::setDefault(before);
    // With no translator left Qt returns the source text, so the English words prove that the
    // clean-up reached both the catalogue and the added folder text.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(folder.path())), QStringLiteral("Folder"));
}

}  // namespace
}  // namespace tavoline
