// The source EPW of a project or a session as the window meets it, with a real year: a source
// that exists but cannot be read, one far larger than any EPW, and one replaced by another
// station's year. A project opens from its own snapshot whatever the path now names, nothing
// is read that no EPW can be, and a reset to the source never takes another file unasked.

#include "main/main_window.h"

#include "core/project_io.h"
#include "tabs/editor/editor_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "support/working_data.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavoline {
namespace {

using nlohmann::json;
using test::find_named;

constexpr qint64 HUGE_BYTES = qint64(20) << 30;

// Bytes this process has read through read() so far; none where the system does not count.
std::optional<qint64> bytes_read() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return std::nullopt;
}

class SourceFileTest : public test::IsolatedSettings {
protected:
    QString in_dir(const QString& name) const { return dir.filePath(name); }

    // A writable copy of a real weather file at `name` in the test's folder.
    QString weather_copy(const QString& real, const QString& name) {
        const QString target = in_dir(name);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(real, target));
        EXPECT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        return target;
    }

    // The project the window saves of the EPW at `source`.
    QString project_of(const QString& source, const QString& name) {
        MainWindow maker;
        test::script(maker);
        maker.load_file(source);
        EXPECT_TRUE(maker.session().save_to(in_dir(name)));
        return in_dir(name);
    }

    // A project of the year at `data` that records `recorded` as its source, as older versions
    // and other policies wrote it.
    QString project_naming(const QString& data, const QString& recorded, std::optional<QString> digest,
                           std::optional<qint64> size, const QString& name) {
        const EPWData year = epw_io::parse(data);
        project_io::SaveOptions options;
        options.source_path = recorded;
        options.source_sha256 = digest;
        options.source_size = size;
        return project_io::save(in_dir(name), &year, options).path;
    }

    QTemporaryDir dir;
};

// What the window shows after opening a project whose source could not be compared.
struct Opened {
    json result;
    QString status_bar;
    std::vector<test::Box> boxes;
    Eigen::Index rows = 0;
    QString working_sha256;
    bool dirty = true;
    QString project_path;
};

Opened open_in_window(const QString& project) {
    MainWindow window;
    auto& prompts = test::script(window);
    Opened seen;
    seen.result = window.load_project(project);
    seen.status_bar = window.statusBar()->currentMessage();
    seen.boxes = prompts.boxes;
    if (window.epw) seen.rows = window.epw->n_rows;
    if (window.epw) seen.working_sha256 = project_io::working_sha256(*window.epw);
    seen.dirty = window.project_dirty;
    seen.project_path = window.origin().project_path;
    return seen;
}

void expect_opened_from_snapshot(const Opened& seen, const QString& project, const QString& status,
                                 const QString& text, const QString& recorded) {
    ASSERT_EQ(seen.result["ok"], true) << seen.result.dump();
    EXPECT_EQ(seen.result["source_status"], status.toStdString());
    EXPECT_EQ(seen.rows, 8760);
    EXPECT_EQ(seen.working_sha256.toStdString(), project_io::load(project).manifest["working_data"]["sha256"]);
    EXPECT_FALSE(seen.dirty);
    EXPECT_EQ(QFileInfo(seen.project_path), QFileInfo(project));
    EXPECT_EQ(seen.status_bar, QStringLiteral("项目已恢复 · ") + text);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].title, QStringLiteral("源 EPW 校验提示"));
    EXPECT_EQ(seen.boxes[0].text, text + QStringLiteral("\n\n项目分析不会改用外部文件，因此保存结果仍可复现。\n源路径：") + recorded);
}

// ---------------------------------------------------------------------------------------
// A source that exists but cannot be read

TEST_F(SourceFileTest, AProjectWhoseSourceCannotBeReadOpensFromItsSnapshot) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString source = weather_copy(chicago, QStringLiteral("chicago.epw"));
    const QString digest = *project_io::sha256_file_upper(source);
    const QString made = project_of(source, QStringLiteral("made.tvl"));
    struct Case {
        const char* name;
        std::function<QString()> project;  // with its source made so
        QString text;
        QString recorded;
    };
    const QString mem = QStringLiteral("/proc/self/mem");
    const Case cases[] = {
        // A read that fails with an I/O error, as a dropped share does; the project predates
        // recorded sizes, so the file is read.
        {"I/O error", [&] { return project_naming(source, mem, digest, std::nullopt, QStringLiteral("eio.tvl")); },
         QStringLiteral("源 EPW 无法读取（磁盘读写错误）；已使用项目内嵌快照"), mem},
        // A FIFO would block whoever opened it for reading; a folder cannot be read as a file.
        {"FIFO",
         [&] {
             QFile::remove(source);
             EXPECT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
             return made;
         },
         QStringLiteral("源 EPW 不是普通文件；已使用项目内嵌快照"), source},
        {"folder",
         [&] {
             QFile::remove(source);
             EXPECT_TRUE(QDir().mkdir(source));
             return made;
         },
         QStringLiteral("源 EPW 不是普通文件；已使用项目内嵌快照"), source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString project = c.project();
        expect_opened_from_snapshot(open_in_window(project), project, QStringLiteral("unreadable"), c.text, c.recorded);
        QDir().rmdir(source);
        QFile::remove(source);
    }
}

// The test runs as root, who may read any file: the load runs with the effective user of
// nobody, which the source, readable by its owner only, refuses. The project and its source
// lie in a folder that everyone may enter, outside this test program's own, private one.
TEST_F(SourceFileTest, ASourceOfAnotherUserWithoutReadPermissionOpensFromTheSnapshot) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t NOBODY = 65534;
    QTemporaryDir shared(QStringLiteral("/tmp/tavoline-test-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    const QString source = shared.filePath(QStringLiteral("chicago.epw"));
    ASSERT_TRUE(QFile::copy(chicago, source));
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0600), 0);
    const QString project = shared.filePath(QStringLiteral("p.tvl"));
    {
        MainWindow maker;
        test::script(maker);
        maker.load_file(source);
        ASSERT_TRUE(maker.session().save_to(project));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0644), 0);

    if (::seteuid(NOBODY) != 0) GTEST_SKIP() << "cannot act as another user here";
    std::optional<Opened> seen;
    {
        const auto back = qScopeGuard([] { EXPECT_EQ(::seteuid(0), 0); });
        // As the effective user sees them.
        const auto readable = [](const QString& path) {
            return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK, AT_EACCESS) == 0;
        };
        ASSERT_TRUE(readable(project)) << "the project must stay readable";
        ASSERT_FALSE(readable(source));
        seen = open_in_window(project);
    }
    expect_opened_from_snapshot(*seen, project, QStringLiteral("unreadable"),
                                QStringLiteral("源 EPW 无法读取（没有读取权限）；已使用项目内嵌快照"), source);
}

// ---------------------------------------------------------------------------------------
// A source far larger than any EPW

// The path of the source now names a sparse file of 20 GiB. Hashed, it would hold the window
// for a minute; no EPW is that large, so it is changed without a byte of it being read, by
// the load, by the quality page's provenance and by a save, whatever the project recorded.
TEST_F(SourceFileTest, ASourceLargerThanAnyEpwIsChangedWithoutBeingRead) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    if (!bytes_read()) GTEST_SKIP() << "the system does not count the bytes read";
    const QString source = weather_copy(chicago, QStringLiteral("chicago.epw"));
    const QString digest = *project_io::sha256_file_upper(source);
    const QString data = weather_copy(chicago, QStringLiteral("year.epw"));
    const auto grow = [&] {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(HUGE_BYTES));
    };
    struct Case {
        const char* name;
        std::function<QString()> project;
        const char* recorded_digest;  // as the quality page shows it
    };
    const Case cases[] = {
        {"size recorded", [&] { return project_of(source, QStringLiteral("sized.tvl")); }, "digest"},
        {"no size recorded",
         [&] { return project_naming(data, source, digest, std::nullopt, QStringLiteral("unsized.tvl")); }, "digest"},
        // The window then knows no digest of the source and asks the file for one.
        {"neither size nor digest recorded",
         [&] {
             grow();
             return project_naming(data, source, std::nullopt, std::nullopt, QStringLiteral("bare.tvl"));
         },
         "none"},
    };
    const QString text = QStringLiteral("源 EPW 已改变（文件超过 EPW 上限 64 MB）；已使用保存时的内嵌快照");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        weather_copy(chicago, QStringLiteral("chicago.epw"));
        const QString project = c.project();
        grow();
        ASSERT_EQ(QFileInfo(source).size(), HUGE_BYTES);

        MainWindow window;
        auto& prompts = test::script(window);
        const qint64 before = *bytes_read();
        const json result = window.load_project(project);
        const qint64 loading = *bytes_read() - before;
        EXPECT_EQ(result["source_status"], "changed");
        EXPECT_EQ(window.epw->n_rows, 8760);
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已恢复 · ") + text);
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_TRUE(prompts.boxes[0].text.startsWith(text));
        EXPECT_EQ(window.origin().source_sha256.isEmpty(), std::string(c.recorded_digest) == "none");
        // The project, fonts and the like: far less than the smallest part of the source that
        // a check could read.
        EXPECT_LT(loading, qint64(32) << 20);

        const qint64 saving_from = *bytes_read();
        ASSERT_TRUE(window.session().save_to(in_dir(QStringLiteral("again.tvl"))));
        EXPECT_LT(*bytes_read() - saving_from, qint64(32) << 20);
        EXPECT_TRUE(project_io::load(in_dir(QStringLiteral("again.tvl"))).manifest["source_epw"]["sha256"].is_null() ==
                    window.origin().source_sha256.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------
// Reset to the source file

class ResetToSourceTest : public SourceFileTest {
protected:
    // The editor of `window`, its boxes answered by the returned script.
    static test::FakePrompts& script_editor(MainWindow& window) {
        auto owned = std::make_unique<test::FakePrompts>();
        test::FakePrompts& prompts = *owned;
        auto* editor = dynamic_cast<EditorTab*>(window.editor);
        EXPECT_NE(editor, nullptr);
        editor->set_prompts(std::move(owned));
        return prompts;
    }
    static void reset(MainWindow& window) { find_named<QPushButton>(*window.editor, "btn_reset")->click(); }
};

// The project was made from Chicago's year; Tokyo's year, of the same calendar, now stands at
// the recorded path. A reset says what differs and keeps the data unless told otherwise.
TEST_F(ResetToSourceTest, AReplacedSourceOfAProjectIsTakenOnlyWhenConfirmed) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
    const QString source = weather_copy(chicago, QStringLiteral("source.epw"));
    const QString project = project_of(source, QStringLiteral("chicago.tvl"));
    weather_copy(tokyo, QStringLiteral("source.epw"));

    MainWindow window;
    test::script(window);
    EXPECT_EQ(window.load_project(project)["source_status"], "changed");
    auto& prompts = script_editor(window);
    const DataMatrix chicago_data = window.epw->data;
    const std::size_t log = window.change_log.size();
    const std::int64_t revision = window.data_revision;

    prompts.answers = {QMessageBox::No};
    reset(window);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    const auto& question = prompts.boxes[0];
    EXPECT_EQ(question.title, QStringLiteral("重置为源文件"));
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.default_button, QMessageBox::No);
    EXPECT_TRUE(question.text.contains(QStringLiteral("• 站点：Chicago Ohare Intl Ap（725300） → Tokyo（724120）")))
        << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("• 经纬度：41.98, -87.92 → 35.69, 139.7")));
    EXPECT_TRUE(question.text.contains(QStringLiteral("• 将改变 8,760 条记录的")));
    EXPECT_TRUE((window.epw->data == chicago_data).all());
    EXPECT_EQ(window.change_log.size(), log);
    EXPECT_EQ(window.data_revision, revision);
    EXPECT_FALSE(window.project_dirty);
    EXPECT_TRUE(dynamic_cast<EditorTab*>(window.editor)->undo_stack().empty());

    prompts.answers = {QMessageBox::Yes};
    reset(window);
    EXPECT_TRUE((window.epw->data == epw_io::parse(tokyo).data).all());
    EXPECT_EQ(window.epw->location->city, QStringLiteral("Chicago Ohare Intl Ap"));  // the station stays
    EXPECT_EQ(window.change_log.back().action, QStringLiteral("重置为源文件"));
    EXPECT_TRUE(window.project_dirty);
}

// A plain session: the file it opened was overwritten on disk by another station's year, then
// put back. Only the file the data came from is taken without a question.
TEST_F(ResetToSourceTest, AnOverwrittenFileOfASessionIsTakenOnlyWhenConfirmed) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
    const QString source = weather_copy(chicago, QStringLiteral("source.epw"));
    MainWindow window;
    test::script(window);
    window.load_file(source);
    auto& prompts = script_editor(window);
    const DataMatrix original = window.epw->data;
    test::arrange(window).data(5, epw_io::field_index("drybulb")) = 33.0;  // as an edit left it

    weather_copy(tokyo, QStringLiteral("source.epw"));
    prompts.answers = {QMessageBox::No};
    reset(window);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].default_button, QMessageBox::No);
    EXPECT_TRUE(prompts.boxes[0].text.contains(QStringLiteral(" → Tokyo（724120）")));
    EXPECT_EQ(window.epw->data(5, epw_io::field_index("drybulb")), 33.0);

    weather_copy(chicago, QStringLiteral("source.epw"));
    reset(window);
    EXPECT_EQ(prompts.boxes.size(), 1u);  // no question
    EXPECT_TRUE((window.epw->data == original).all());
    EXPECT_EQ(window.change_log.back().affected, 1);
}

}  // namespace
}  // namespace tavoline
