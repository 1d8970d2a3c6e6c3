// Windows in processes of their own, sharing one per-user folder: each autosaves to a recovery
// file of its own, a start offers only the files whose window has gone, and a killed window's
// edit is offered by exactly one start and survives every other window's start and close.

#include "core/project_io.h"
#include "main/autosave.h"
#include "main/recovery_files.h"

#include "main/child_environment.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

namespace tavoline {
namespace {

// One started program, its output read line by line as it comes.
class Probe {
public:
    Probe(const QProcessEnvironment& env, const QStringList& arguments) {
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(TAVOLINE_STARTUP_PROBE), arguments);
    }
    ~Probe() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }

    // The first line that starts with `prefix`, waiting for it; empty when the program ends
    // or the limit passes first.
    QString line(const QString& prefix, int limit_ms = 300000) {
        QString found;
        const bool seen = QTest::qWaitFor(
            [&] {
                read();
                for (const QString& l : lines_) {
                    if (!l.startsWith(prefix)) continue;
                    found = l;
                    return true;
                }
                return process_.state() == QProcess::NotRunning;
            },
            limit_ms);
        EXPECT_TRUE(seen && !found.isEmpty()) << "no line " << prefix.toStdString() << " in\n"
                                              << lines_.join(u'\n').toStdString();
        return found;
    }
    // The part of that line after its prefix.
    QString value(const QString& prefix) { return line(prefix).mid(prefix.size()); }

    // Every line, once the program has ended; its exit code, or -2 after a crash or a kill.
    int finish(int limit_ms = 300000) {
        if (!process_.waitForFinished(limit_ms)) ADD_FAILURE() << "the program did not end";
        read();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    void kill() {
        process_.kill();  // SIGKILL: nothing of the program runs any more
        process_.waitForFinished();
    }
    void ask_to_close() { process_.write("close\n"); }

    QStringList boxes(const QString& title) const {
        return lines_.filter(QRegularExpression(QStringLiteral("^BOX\\|") + QRegularExpression::escape(title) + QStringLiteral("\\|")));
    }
    const QStringList& lines() const { return lines_; }

private:
    void read() {
        buffer_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            lines_ << QString::fromUtf8(buffer_.left(end));
            buffer_.remove(0, end + 1);
        }
    }

    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

class RecoverySessions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        env = test::child_environment(temp.path());
    }

    // A program whose boxes are answered in turn by `answers`, with further variables.
    std::unique_ptr<Probe> start(const QStringList& arguments, const QString& answers,
                                 const std::vector<std::pair<QString, QString>>& extra = {}) {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("PROBE_ANSWERS"), answers);
        for (const auto& [name, value] : extra) e.insert(name, value);
        return std::make_unique<Probe>(e, arguments);
    }

    static QStringList changes_in(const QString& recovery_file) {
        QStringList actions;
        const ProjectLoadResult loaded = project_io::load(recovery_file);
        for (const auto& entry : loaded.manifest.at("change_log"))
            actions << QString::fromStdString(entry.value("action", std::string()));
        return actions;
    }

    static QByteArray file_bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString recovery_folder() const { return QDir(temp.path()).filePath(QStringLiteral("Tavoline/Recovery")); }

    QTemporaryDir temp;
    QProcessEnvironment env;
};

TEST_F(RecoverySessions, AKilledWindowsEditIsOfferedByOneStartAndNeverLost) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    QTemporaryDir data;
    const QString days = test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(data, QStringLiteral("b.epw"));
    const QString question = QStringLiteral("恢复未保存项目");

    // A and B edit and autosave, every 50 ms from now on, side by side.
    auto a = start({chicago}, {}, {{QStringLiteral("PROBE_EDIT"), QStringLiteral("A 的编辑")}});
    // B's days bring the coverage notice at the opening, then the question at its close.
    auto b = start({days}, QStringLiteral("Ok,Discard"), {{QStringLiteral("PROBE_EDIT"), QStringLiteral("B 的编辑")}});
    const QString file_a = a->value(QStringLiteral("AUTOSAVED|"));
    const QString file_b = b->value(QStringLiteral("AUTOSAVED|"));
    ASSERT_FALSE(file_a.isEmpty());
    ASSERT_FALSE(file_b.isEmpty());
    EXPECT_NE(file_a, file_b);
    for (const QString& file : {file_a, file_b}) {
        EXPECT_EQ(QFileInfo(file).path(), recovery_folder());
        EXPECT_TRUE(file.endsWith(QStringLiteral(".autosave.tvl"))) << file.toStdString();
    }

    // A start while both live offers neither, and its close takes neither away.
    auto c = start({}, QStringLiteral("Yes"));
    EXPECT_EQ(c->finish(), 0);
    EXPECT_TRUE(c->boxes(question).isEmpty()) << c->lines().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(file_a));
    EXPECT_TRUE(QFileInfo::exists(file_b));

    // A is killed; B closes normally (its unsaved work discarded): only B's file goes.
    a->kill();
    EXPECT_EQ(changes_in(file_a), QStringList{QStringLiteral("A 的编辑")});
    b->ask_to_close();
    EXPECT_EQ(b->finish(), 0);
    EXPECT_EQ(b->boxes(QStringLiteral("未保存的项目")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(file_b));
    ASSERT_TRUE(QFileInfo::exists(file_a));

    // Two starts at once: one of them offers A's file, the other nothing.
    const std::vector<std::pair<QString, QString>> stay{{QStringLiteral("PROBE_STAY"), QStringLiteral("1")}};
    auto d = start({}, QStringLiteral("Yes"), stay);
    auto e = start({}, QStringLiteral("Yes"), stay);
    const QString state_d = d->line(QStringLiteral("STATE|"));
    const QString state_e = e->line(QStringLiteral("STATE|"));
    const QStringList offers = d->boxes(question) + e->boxes(question);
    ASSERT_EQ(offers.size(), 1) << offers.join(u'\n').toStdString();
    EXPECT_TRUE(offers[0].endsWith(QDir::toNativeSeparators(file_a)));
    const bool d_recovered = !d->boxes(question).isEmpty();
    // The window that recovered it is dirty with A's edit and autosaves into that same file.
    EXPECT_EQ(d_recovered ? state_d : state_e, QStringLiteral("STATE|%1|1|A 的编辑").arg(file_a));
    Probe& recovering = d_recovered ? *d : *e;
    Probe& other = d_recovered ? *e : *d;
    other.ask_to_close();
    EXPECT_EQ(other.finish(), 0);
    EXPECT_TRUE(QFileInfo::exists(file_a));

    // Killed in its turn, the recovering window leaves A's edit for the next start.
    recovering.kill();
    auto f = start({}, QStringLiteral("Yes,Discard"));
    EXPECT_EQ(f->finish(), 0);
    ASSERT_EQ(f->boxes(question).size(), 1) << f->lines().join(u'\n').toStdString();
    EXPECT_EQ(f->value(QStringLiteral("STATE|")), QStringLiteral("%1|1|A 的编辑").arg(file_a));
    // Discarded by the user at the close, it is gone, and so is every lock.
    EXPECT_FALSE(QFileInfo::exists(file_a));
    EXPECT_EQ(QDir(recovery_folder()).entryList({QStringLiteral("*.tvl"), QStringLiteral("*.lock")}, QDir::Files),
              QStringList());
}

// Started with a file, the program opens it and then offers the work that a killed window left;
// the offer says what a yes does to the file just opened, its default keeps that file, and
// whichever the answer neither the file nor the work left behind is lost.
TEST_F(RecoverySessions, AStartWithAFileOpensItThenOffersTheWorkLeftBehind) {
    QTemporaryDir data;
    const QString days = test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(data, QStringLiteral("b.epw"));
    const QString named = test::EpwBuilder::days(QDate(2001, 1, 1), 2).write(data, QStringLiteral("tokyo.epw"));
    const QByteArray named_bytes = file_bytes(named);
    // The days bring the coverage notice at every opening.
    auto a = start({days}, QStringLiteral("Ok"), {{QStringLiteral("PROBE_EDIT"), QStringLiteral("A 的编辑")}});
    const QString file_a = a->value(QStringLiteral("AUTOSAVED|"));
    ASSERT_FALSE(file_a.isEmpty());
    a->kill();
    const QString says = QStringLiteral(
        "是否恢复未保存的工作？\\n\\n当前窗口已打开 tokyo.epw。\\n选择“是”：关闭 tokyo.epw，改为载入这份恢复的工作；"
        "tokyo.epw 文件本身不会改动，可从“文件 → 最近 EPW”再次打开。\\n选择“否”：保留 tokyo.epw，"
        "这份恢复的工作可以留待下次启动时恢复。\\n\\n项目：");

    // No, then keep the file: the window holds the file it was given, clean; A's work waits.
    auto b = start({named}, QStringLiteral("Ok,No,No"));
    EXPECT_EQ(b->finish(), 0);
    const QStringList offers = b->boxes(QStringLiteral("恢复未保存项目"));
    ASSERT_EQ(offers.size(), 1) << b->lines().join(u'\n').toStdString();
    EXPECT_TRUE(offers[0].contains(says)) << offers[0].toStdString();
    EXPECT_TRUE(offers[0].contains(QStringLiteral("\\n源文件：b.epw（"))) << offers[0].toStdString();
    EXPECT_TRUE(offers[0].contains(QStringLiteral("\\n站点：Synthetic City / ST / TST\\n")));
    EXPECT_TRUE(offers[0].contains(QStringLiteral("\\n未保存的更改：1 项\\n")));
    EXPECT_EQ(b->boxes(QStringLiteral("删除恢复文件")).size(), 1);
    EXPECT_TRUE(b->value(QStringLiteral("READY|")).contains(QStringLiteral("tokyo.epw")));
    EXPECT_TRUE(b->value(QStringLiteral("STATE|")).endsWith(QStringLiteral("|0|")));
    EXPECT_TRUE(QFileInfo::exists(file_a));
    EXPECT_EQ(changes_in(file_a), QStringList{QStringLiteral("A 的编辑")});

    // Yes: A's work is this window's, dirty, in its own recovery file; the file named stays as it
    // was on disk, first in the recent files, to be opened again.
    auto c = start({named}, QStringLiteral("Ok,Yes"), {{QStringLiteral("PROBE_STAY"), QStringLiteral("1")}});
    EXPECT_EQ(c->value(QStringLiteral("STATE|")), QStringLiteral("%1|1|A 的编辑").arg(file_a));
    ASSERT_EQ(c->boxes(QStringLiteral("恢复未保存项目")).size(), 1);
    EXPECT_TRUE(c->boxes(QStringLiteral("恢复未保存项目"))[0].contains(says));
    c->kill();
    EXPECT_EQ(changes_in(file_a), QStringList{QStringLiteral("A 的编辑")});
    EXPECT_EQ(file_bytes(named), named_bytes);
    const QJsonArray recent =
        QJsonDocument::fromJson(file_bytes(QDir(temp.path()).filePath(QStringLiteral("Tavoline/recent_files.json")))).array();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_TRUE(autosave::same_file(recent.first().toString(), named)) << recent.first().toString().toStdString();
}

}  // namespace
}  // namespace tavoline
