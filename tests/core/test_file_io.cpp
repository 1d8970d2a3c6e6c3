/*
 * Runs file_io against real files in a temporary folder and checks the bytes, mode bits, reported
 * error and folder listing that remain. The fixture's helpers build the starting state and read
 * back the result, and comparing listings before and after is what exposes a stray temporary file.
 * Progress sinks count the points at which the writer asks about cancellation, and throw or kill
 * the process at a chosen one, while a file size limit plays the full disk. Work that would end
 * the process or give up its rights runs in a forked child, which reports back only through its
 * exit status. Several tests depend on the effective user: some need the superuser to hand files
 * to others, while one case needs permission bits that the superuser would ignore.
 */
#include "core/file_io.h"

#include "core/errors.h"
#include "core/progress.h"
#include "support/file_size_limit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <tuple>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using file_io::Stage;
using file_io::WriteError;
using ::testing::HasSubstr;
using ::testing::Not;

// GoogleTest builds a fresh fixture for each test, so a test starts with an empty folder of its
// own and can compare its complete listing. The folder goes with the fixture.
class FileIo : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // Creates missing parent folders first, so a name such as "data/real.epw" works in an empty
    // fixture. An existing file is truncated in place and keeps its mode. The check is an EXPECT
    // because an ASSERT would need a function that returns void.
    QString make(const QString& name, const QByteArray& bytes) const {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The QFile is closed as it leaves scope, which flushes it, so the bytes are in the file
        // before the caller uses the path.
        return p;
    }

    // A missing file or a folder gives a marker instead of failing, so a comparison of before and
    // after also works for a target that never was a readable file.
    static QByteArray read(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // stat follows links, so for a link this is the mode of the file behind it. The mask drops the
    // file type and keeps the permission, set-id and sticky bits.
    static mode_t mode_of(const QString& p) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
        return st.st_mode & 07777;
    }

    // chmod sets the bits exactly as given, whereas a mode passed at creation would be cut by the
    // umask. A failed ASSERT here leaves only this helper, and the calling test goes on.
    static void set_mode(const QString& p, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode), 0);
    }

    // Every name in `folder`, hidden ones included: a leftover temporary file shows here.
    QStringList entries(const QString& folder = {}) const {
        // QDir::System brings in pipes, device files and dangling links, which Qt would otherwise
        // leave out. Sorting by name lets callers compare with a fixed list.
        return QDir(folder.isEmpty() ? dir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Returns the error by value so that a test can check its parts one by one. An exception of
    // another type is not caught and fails the test through GoogleTest.
    static WriteError failure_of(const std::function<void()>& action) {
        try {
            action();
        } catch (const WriteError& e) {
            return e;
        }
        ADD_FAILURE() << "no WriteError";
        // A placeholder that lets the calling test carry on to its other checks; the failure is
        // already recorded above.
        return WriteError(Stage::Open, {}, {});
    }

    QTemporaryDir dir;
};

// Cancels at its `cancel_at`-th cancellation point (0: the first).
class CancellingSink : public ProgressSink {
public:
    explicit CancellingSink(int cancel_at) : cancel_at_(cancel_at) {}
    // A progress report counts as a cancellation point too, so checks() is the sum of both kinds
    // of call.
    void report(int, const QString&) override { check_cancelled(); }
    void check_cancelled() override {
        // The count is compared before it grows. With cancel_at_ 1 the first call compares 0 and
        // passes, the second compares 1 and throws, and a third would compare 2 and pass again. A
        // value of -1 never matches, which gives a sink that only counts.
        if (checks_++ == cancel_at_) throw TaskCancelled();
    }
    int checks() const { return checks_; }

private:
    int cancel_at_;
    int checks_ = 0;
};

TEST_F(FileIo, CompletedWriteReplacesTheTargetAndLeavesNothingElse) {
    const QString fresh = path(u"new.csv"_s);
    file_io::write_file(fresh, "first");
    EXPECT_EQ(read(fresh), QByteArray("first"));

    // Going from 5000 bytes to five, and then to none, would show a tail of x if the old content
    // were overwritten without being dropped.
    const QString target = make(u"old.epw"_s, QByteArray(5000, 'x'));
    file_io::write_file(target, "short");
    EXPECT_EQ(read(target), QByteArray("short"));
    file_io::write_file(target, "");
    EXPECT_EQ(read(target), QByteArray());

    // A named temporary file left by an interrupted save is taken over and gone afterwards.
    const QString project = make(u"a.tvl"_s, "old project");
    make(u"a.tvl.tmp"_s, "half of an earlier save");
    file_io::write_file(project, "new project", {.temporary_name = u"a.tvl.tmp"_s});
    EXPECT_EQ(read(project), QByteArray("new project"));

    EXPECT_EQ(entries(), (QStringList{u"a.tvl"_s, u"new.csv"_s, u"old.epw"_s}));
}

// Each mode leaves the owner the right to write, since a read-only target is refused. 0666 matters
// most: under a common umask of 022 a new file asked for with that mode comes out as 0644, so the
// bits have to be set after creation.
TEST_F(FileIo, PermissionBitsOfAnExistingTargetAreKept) {
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0666)}) {
        // From the second round on, this reopens the file left by the previous round and truncates
        // it, so its old mode remains until set_mode changes it.
        const QString target = make(u"kept.tvl"_s, "before");
        set_mode(target, mode);
        file_io::write_file(target, "after");
        EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
        EXPECT_EQ(read(target), QByteArray("after"));
    }
}

TEST_F(FileIo, NewFileGetsTheModeOfTheUmask) {
    // The umask belongs to the whole process, so it is put back before the checks. With 027, the
    // usual 0666 of a new file loses the group's write bit and all bits of the others, which
    // leaves 0640. Both ways of naming the temporary file have to end there.
    const mode_t previous = ::umask(027);
    file_io::write_file(path(u"fresh.png"_s), "png");
    file_io::write_file(path(u"named.json"_s), "[]", {.temporary_name = u"named.tmp"_s});
    ::umask(previous);
    EXPECT_EQ(mode_of(path(u"fresh.png"_s)), mode_t(0640));
    EXPECT_EQ(mode_of(path(u"named.json"_s)), mode_t(0640));
}

// A rename needs write permission on the folder, not on the file it replaces, so the system alone
// would let this save through. The refusal has to come from the writer's own check. The test is
// not skipped for the superuser, who gets the same refusal.
TEST_F(FileIo, ReadOnlyTargetIsRefusedAndUntouched) {
    const QString target = make(u"locked.epw"_s, "precious");
    set_mode(target, 0444);
    const WriteError e = failure_of([&] { file_io::write_file(target, "overwritten"); });
    EXPECT_EQ(e.stage(), Stage::Open);
    EXPECT_EQ(e.reason(), u"文件为只读"_s);
    EXPECT_EQ(e.path(), target);
    EXPECT_EQ(e.message(), u"无法写入文件：%1（文件为只读）"_s.arg(target));
    EXPECT_EQ(read(target), QByteArray("precious"));
    EXPECT_EQ(mode_of(target), mode_t(0444));
    EXPECT_EQ(entries(), QStringList{u"locked.epw"_s});
}

// A rename onto a link would replace the link itself, so the writer has to find the file at the
// end of the chain first. Here chained.epw leads to link.epw, which leads to data/real.epw.
TEST_F(FileIo, SymbolicLinksAreWrittenThroughAndStay) {
    const QString real = make(u"data/real.epw"_s, "old");
    set_mode(real, 0600);
    const QString link = path(u"link.epw"_s);
    const QString chained = path(u"chained.epw"_s);
    // The relative text is resolved from the folder that holds the link, not from the working
    // directory of the process.
    ASSERT_EQ(::symlink("data/real.epw", QFile::encodeName(link).constData()), 0);  // relative
    ASSERT_EQ(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(chained).constData()), 0);

    file_io::write_file(link, "through the link", {.temporary_name = u"link.epw.tmp"_s});
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(real), QByteArray("through the link"));
    // The mode has to come from the file behind the link; a link's own mode bits say nothing about
    // it.
    EXPECT_EQ(mode_of(real), mode_t(0600));

    file_io::write_file(chained, "through two links");
    EXPECT_TRUE(QFileInfo(chained).isSymLink());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(real), QByteArray("through two links"));

    // A dangling link: the file it names is created.
    const QString dangling = path(u"dangling.csv"_s);
    // The folder data exists already, made together with real.epw; only the file the link names is
    // missing.
    ASSERT_EQ(::symlink("data/made.csv", QFile::encodeName(dangling).constData()), 0);
    file_io::write_file(dangling, "made");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(read(path(u"data/made.csv"_s)), QByteArray("made"));

    // Both folders are listed because a temporary file could be left beside the link or beside the
    // real file.
    EXPECT_EQ(entries(), (QStringList{u"chained.epw"_s, u"dangling.csv"_s, u"data"_s, u"link.epw"_s}));
    EXPECT_EQ(entries(path(u"data"_s)), (QStringList{u"made.csv"_s, u"real.epw"_s}));

    // A loop of links is refused before anything is written.
    const QString loop = path(u"loop"_s);
    // The link names itself, so following it never reaches a file and the system would answer
    // ELOOP.
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);
    const WriteError e = failure_of([&] { file_io::write_file(loop, "x"); });
    EXPECT_EQ(e.stage(), Stage::Open);
    EXPECT_EQ(e.reason(), file_io::system_reason(ELOOP));
}

// Each stage's failure: the target keeps its bytes, the folder holds no temporary file, and
// the error names the stage and what the system said.
TEST_F(FileIo, FailureAtEachStageLeavesTheOriginalAndNoTemporaryFile) {
    // One row of the table. The last two members have defaults, so most rows leave them out: no
    // size limit, and 3 MiB of data, which is far above the 64 KiB limit of the full disk rows.
    struct Case {
        const char* what;
        // Run just before its own case rather than when the table is built. Files of earlier cases
        // stay in the folder, which is why the check compares two listings instead of expecting a
        // fixed one.
        std::function<QString()> prepare;  // returns the target
        file_io::WriteOptions options;
        Stage stage;
        QString reason;
        std::optional<rlim_t> size_limit{};
        QByteArray bytes = QByteArray(3 * 1024 * 1024, 'n');
    };
    std::vector<Case> cases{
        {"missing folder", [&] { return path(u"no/such/folder/x.epw"_s); }, {}, Stage::Open, u"文件或文件夹不存在"_s},
        {"named temporary occupied by a folder",
         [&] {
             // The inner folder keeps p.tvl.tmp from being empty, so the name cannot be freed by a
             // plain unlink or rmdir.
             QDir().mkpath(path(u"p.tvl.tmp/inside"_s));
             return make(u"p.tvl"_s, "original");
         },
         {.temporary_name = u"p.tvl.tmp"_s}, Stage::Open, u"临时文件位置被文件夹占用：%1"_s.arg(path(u"p.tvl.tmp"_s))},
        {"temporary named like the target", [&] { return make(u"same.csv"_s, "original"); },
         {.temporary_name = u"same.csv"_s}, Stage::Open, u"临时文件名与目标文件相同"_s},
        {"full disk, unique temporary", [&] { return make(u"full.epw"_s, "original"); }, {}, Stage::Write,
         u"磁盘空间不足或文件超过系统允许的大小"_s, rlim_t(64 * 1024)},
        {"full disk, named temporary", [&] { return make(u"full.tvl"_s, "original"); },
         {.temporary_name = u"full.tvl.tmp"_s}, Stage::Write, u"磁盘空间不足或文件超过系统允许的大小"_s,
         rlim_t(64 * 1024)},
        {"full disk within the first chunk", [&] { return make(u"tiny.csv"_s, "original"); }, {}, Stage::Write,
         u"磁盘空间不足或文件超过系统允许的大小"_s, rlim_t(10), QByteArray("more than ten bytes")},
        {"target is a folder that is not empty",
         [&] {
             // Not empty, so the target cannot be removed with a simple rmdir to make room for the
             // file.
             QDir().mkpath(path(u"taken.tvl/inside"_s));
             return path(u"taken.tvl"_s);
         },
         {.temporary_name = u"taken.tvl.tmp"_s}, Stage::Open, file_io::system_reason(EISDIR)},
    };
    // The superuser may create files in a folder whatever its permission bits say, so for that
    // user this case would not fail.
    if (::geteuid() != 0) {
        cases.push_back({"folder without write permission",
                         [&] {
                             const QString target = make(u"ro/kept.epw"_s, "original");
                             // 0555 still lets the folder be listed and entered but allows no new
                             // entry. The file inside stays writable, so it is the folder that
                             // stops the save.
                             set_mode(path(u"ro"_s), 0555);
                             return target;
                         },
                         {}, Stage::Open, u"没有访问权限"_s});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = c.prepare();
        // For the missing path and for the folder this is the "<unreadable>" marker, and the same
        // marker is expected after the failure.
        const QByteArray before = read(target);
        // Taken from the target's own folder, where a temporary file would be left. A folder that
        // does not exist gives an empty list both times.
        const QStringList listing = entries(QFileInfo(target).path());
        std::optional<WriteError> error;
        {
            // An optional, so that only the rows with a limit construct one. It ends with this
            // block, before the files are read back and results are printed.
            std::optional<test::FileSizeLimit> limit;
            if (c.size_limit) {
                limit.emplace(*c.size_limit);
                ASSERT_TRUE(limit->active());
            }
            try {
                file_io::write_file(target, c.bytes, c.options);
            } catch (const WriteError& e) {
                error = e;
            }
        }
        // An ASSERT, because the lines below dereference the optional and must not run when
        // nothing was thrown.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->stage(), c.stage);
        EXPECT_EQ(error->reason(), c.reason);
        EXPECT_THAT(error->message().toStdString(), HasSubstr(target.toStdString()));
        EXPECT_THAT(error->message().toStdString(), HasSubstr(c.reason.toStdString()));
        EXPECT_EQ(read(target), before);
        EXPECT_EQ(entries(QFileInfo(target).path()), listing);
    }
    // Without write permission on the folder, the cleanup of the temporary folder could not delete
    // the file in it.
    if (::geteuid() != 0) set_mode(path(u"ro"_s), 0755);
}

TEST_F(FileIo, CancellationAtAnyPointKeepsTheOriginalAndRemovesTheTemporaryFile) {
    // Three chunks: a point before each, and one before the rename.
    const QByteArray bytes(qsizetype(2 * file_io::CHUNK_BYTES + 100), 'c');
    const QString target = make(u"report.csv"_s, "original");
    for (int cancel_at = 0; cancel_at < 4; ++cancel_at) {
        // The empty name leaves the choice of a unique temporary name to the writer; the other one
        // is given. Both have to be gone after a cancellation. The target is never replaced in
        // this loop, so each round starts from the same bytes.
        for (const QString& named : {QString(), u"report.tmp"_s}) {
            CancellingSink sink(cancel_at);
            EXPECT_THROW(file_io::write_file(target, bytes, {.temporary_name = named, .progress = &sink}),
                         TaskCancelled)
                << cancel_at;
            EXPECT_EQ(read(target), QByteArray("original"));
            EXPECT_EQ(entries(), QStringList{u"report.csv"_s});
        }
    }
    // This sink never cancels and only counts. The count of 4 proves that the loop above, with 0
    // to 3, reached each point there is; if the writer gains a point, this check fails and the
    // loop bound has to follow.
    CancellingSink never(-1);
    file_io::write_file(target, bytes, {.progress = &never});
    EXPECT_EQ(read(target), bytes);
    EXPECT_EQ(never.checks(), 4);
}

// A reader sees one byte past its limit and never more, wherever the file stands.
TEST_F(FileIo, ReadAtMostStopsOneBytePastTheLimit) {
    // This local variable hides the fixture's path() for the rest of the test.
    const QString path = dir.filePath(QStringLiteral("ten.txt"));
    file_io::write_file(path, QByteArrayView("0123456789"));
    // Each row holds the limit, the start position and the expected bytes. Limit 4 from the start
    // gives five bytes, "01234", and limit 2 from position 3 gives three, "345". Limit 10 gives
    // just the ten bytes there are. The extra byte is how a caller can tell a file that exactly
    // fits from one that is too long.
    for (const auto& [limit, skip, expected] : {std::tuple{20, 0, "0123456789"}, std::tuple{10, 0, "0123456789"},
                                                std::tuple{4, 0, "01234"}, std::tuple{0, 0, "0"},
                                                std::tuple{20, 3, "3456789"}, std::tuple{2, 3, "345"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.seek(skip));
        EXPECT_EQ(file_io::read_at_most(file, limit), QByteArray(expected)) << limit << " " << skip;
    }
}

// The one reader of outside files: a pipe must not stall it, a device not feed it without end,
// and a huge file is refused by its size before a byte is read.
TEST_F(FileIo, ReadFileTakesRegularFilesWithinTheLimitOnly) {
    using file_io::ReadRefusal;
    const QString ten = make(QStringLiteral("ten.txt"), "0123456789");
    ASSERT_TRUE(QFile::link(ten, path(QStringLiteral("link.txt"))));
    const QString fifo = path(QStringLiteral("fifo"));
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait forever and
    // the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero"))));
    // The link names a file that is never created, so following it must end in the same refusal as
    // a plainly missing name.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("dangling"))));
    {
        QFile huge(path(QStringLiteral("huge")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 20 << 30 does not fit into an int. This makes 20
        // GiB of apparent size that take up next to no disk space.
        ASSERT_TRUE(huge.resize(qint64(20) << 30));  // sparse
    }
    struct Case {
        const char* name;
        qint64 limit;
        std::optional<ReadRefusal> refusal;  // none: read
        const char16_t* message;             // or the bytes read
    };
    // The rows around ten.txt pin the boundary: ten bytes pass a limit of 10 and are refused at 9.
    // The two TooLarge rows also pin the unit in the message, bytes for 9 and MB for 1 << 20.
    for (const Case& c : {Case{"ten.txt", 10, {}, u"0123456789"}, Case{"link.txt", 10, {}, u"0123456789"},
                          Case{"ten.txt", 9, ReadRefusal::TooLarge, u"文件超过 9 字节上限"},
                          Case{"huge", qint64(1) << 20, ReadRefusal::TooLarge, u"文件超过 1 MB 上限"},
                          Case{"fifo", 10, ReadRefusal::NotRegular, u"不是普通文件"},
                          Case{"zero", 10, ReadRefusal::NotRegular, u"不是普通文件"},
                          Case{"", 10, ReadRefusal::NotRegular, u"该路径是文件夹"},
                          Case{"gone", 10, ReadRefusal::Missing, u"文件或文件夹不存在"},
                          Case{"dangling", 10, ReadRefusal::Missing, u"文件或文件夹不存在"},
                          // A regular file whose first read fails with EIO, as on a dropped share.
                          Case{"/proc/self/mem", 10, ReadRefusal::Failed, u"磁盘读写错误"}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // A name that starts with a slash is used as it stands, an empty one means the test folder
        // itself, and any other is looked up inside that folder.
        const QString named = name.startsWith(u'/') ? name : c.name[0] ? path(name) : dir.path();
        try {
            const QByteArray bytes = file_io::read_file(named, c.limit);
            // Reached only when the read succeeded, so the row must not have expected a refusal.
            EXPECT_FALSE(c.refusal);
            EXPECT_EQ(QString::fromLatin1(bytes), QString::fromUtf16(c.message));
        } catch (const file_io::ReadError& e) {
            // An empty optional never equals a value, so a refusal in a row that expected a
            // successful read fails here.
            EXPECT_EQ(e.refusal(), c.refusal);
            EXPECT_EQ(e.message(), QString::fromUtf16(c.message));
        }
    }
}

TEST(FileIoReasons, EverySystemErrorReadsInChinese) {
    EXPECT_EQ(file_io::system_reason(ENOSPC), u"磁盘空间不足"_s);
    // Only the shared phrase is checked for these two codes, since their text may go on: for a
    // file over the size limit the writer's reason also mentions the allowed size.
    EXPECT_THAT(file_io::system_reason(EDQUOT).toStdString(), HasSubstr("磁盘空间不足"));
    EXPECT_THAT(file_io::system_reason(EFBIG).toStdString(), HasSubstr("磁盘空间不足"));
    // 0, 9999 and -1 stand for codes without a meaning of their own, for which the C library may
    // answer "Unknown error". That English text must not come through.
    for (const int code : {EACCES, EROFS, ENOENT, EISDIR, EXDEV, EIO, 0, 9999, -1}) {
        const std::string reason = file_io::system_reason(code).toStdString();
        EXPECT_FALSE(reason.empty()) << code;
        EXPECT_THAT(reason, Not(HasSubstr("Unknown error"))) << code;
    }
    EXPECT_EQ(file_io::system_reason(9999), u"系统错误（错误码 9999）"_s);
}

}  // namespace

// Only the last suffix moves behind the tag: "a.b.csv" splits into "a.b" and "csv" and becomes
// ".a.b.<tag>.part.csv". A name without a suffix simply ends in ".part". A writer that picks its
// format by the suffix therefore sees the target's own.
TEST(PartFileName, TheTargetsSuffixStaysLast) {
    const struct {
        QString target, expected;
    } cases[] = {
        {u"report.pdf"_s, u".report.1f0c9a7e44b2.part.pdf"_s},
        {u"epw_data.xlsx"_s, u".epw_data.1f0c9a7e44b2.part.xlsx"_s},
        {u"a.b.csv"_s, u".a.b.1f0c9a7e44b2.part.csv"_s},
        {u"modified"_s, u".modified.1f0c9a7e44b2.part"_s},
        {u"气候报告.html"_s, u".气候报告.1f0c9a7e44b2.part.html"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(file_io::part_file_name(c.target, u"1f0c9a7e44b2"), c.expected) << c.target.toStdString();
}

TEST_F(FileIo, PartFileReplacesTheTargetOnlyWhenCommitted) {
    const QString target = make(u"report.pdf"_s, "old");
    set_mode(target, 0640);
    {
        file_io::PartFile part(target);
        // The part file has to be a sibling of the target: a rename within one folder stays on one
        // file system, where it can replace the target in a single step.
        EXPECT_EQ(QFileInfo(part.path()).dir().path(), dir.path());
        EXPECT_TRUE(QFileInfo(part.path()).fileName().startsWith(u".report."_s));
        EXPECT_TRUE(part.path().endsWith(u".part.pdf"_s));
        // Plays the outside writer that fills the part file. Passing only the file name works
        // because the folder was just checked to be the fixture's.
        make(QFileInfo(part.path()).fileName(), "new");
        part.commit();
    }
    EXPECT_EQ(read(target), "new");
    // The bytes were written by plain QFile code that knows nothing of the target's mode, so the
    // 0640 has to be carried over by PartFile.
    EXPECT_EQ(mode_of(target), mode_t(0640));
    EXPECT_EQ(entries(), QStringList{u"report.pdf"_s});

    // Abandoned after writing (a failed or cancelled writer): target kept, sibling gone.
    {
        // There is no commit in this block, so the end of the object's life alone has to remove
        // the file.
        file_io::PartFile part(target);
        make(QFileInfo(part.path()).fileName(), "half");
    }
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(entries(), QStringList{u"report.pdf"_s});
}

TEST_F(FileIo, PartFileCancelledAtCommitKeepsTheTargetAndAfterItRaisesNoMore) {
    const QString target = make(u"data.csv"_s, "old");
    {
        CancellingSink cancel_now(0);
        file_io::PartFile part(target);
        make(QFileInfo(part.path()).fileName(), "new");
        // The sink throws at its first point, so commit has to ask before it replaces the target.
        // The part file then goes when the block ends.
        EXPECT_THROW(part.commit(&cancel_now), TaskCancelled);
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), QStringList{u"data.csv"_s});

    // A sink that would cancel at its second point learns that the target was replaced.
    class RecordingSink : public CancellingSink {
    public:
        // The question commit asks before the replacement compares 0 with 1 and passes. A second
        // one would throw, so a normal return shows that no cancellation is raised once the target
        // has been replaced.
        RecordingSink() : CancellingSink(1) {}
        void mark_committed() override { committed = true; }
        bool committed = false;
    } sink;
    file_io::PartFile part(target);
    make(QFileInfo(part.path()).fileName(), "new");
    part.commit(&sink);
    EXPECT_TRUE(sink.committed);
    EXPECT_EQ(read(target), "new");
}

TEST_F(FileIo, PartFileRefusesAReadOnlyTargetAndAMissingPart) {
    const QString target = make(u"locked.xlsx"_s, "old");
    set_mode(target, 0444);
    // The constructor already refuses, so a long export does not run only to fail at its end. The
    // listing below shows that no part file was made either.
    const WriteError refused = failure_of([&] { file_io::PartFile locked(target); });
    EXPECT_EQ(refused.stage(), Stage::Open);
    EXPECT_EQ(refused.reason(), u"文件为只读"_s);
    EXPECT_EQ(entries(), QStringList{u"locked.xlsx"_s});

    // Made read-only while the writer ran: refused at the commit.
    set_mode(target, 0644);
    {
        // The target is writable at this moment, so construction succeeds. The mode changes
        // afterwards, and commit has to look at it again instead of relying on the first answer.
        file_io::PartFile locked(target);
        make(QFileInfo(locked.path()).fileName(), "new");
        set_mode(target, 0444);
        EXPECT_EQ(failure_of([&] { locked.commit(); }).reason(), u"文件为只读"_s);
    }
    EXPECT_EQ(read(target), "old");

    // Nothing is ever written to its path, so commit has no file to move into place. It reports a
    // failed write and does not create an empty target.
    file_io::PartFile never_written(path(u"fresh.pdf"_s));
    const WriteError e = failure_of([&] { never_written.commit(); });
    EXPECT_EQ(e.stage(), Stage::Write);
    EXPECT_FALSE(QFileInfo::exists(path(u"fresh.pdf"_s)));
}

// ---- Targets that must not be replaced, and what killed saves leave behind

namespace {

constexpr uid_t NOBODY = 65534;
// Must differ from the codes the actions return for a result of their own, which are 0, 1, 10, 11,
// 20, 21 and 30, and from the 99 used for an escaped exception. Otherwise a real failure could
// pass for a reason to skip.
constexpr int CHILD_CANNOT = 77;

// The exit code of `action` run in a child process with the unprivileged ids of "nobody";
// CHILD_CANNOT when the child cannot take them. Only the superuser can use this.
int as_nobody(const std::function<int()>& action) {
    // The child works on a copy of the memory, so what it changes in captured variables never
    // reaches the parent. Only files and the exit code do.
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups go first, because after the user id has changed the process may no longer set
        // them. Setting the real, effective and saved ids together leaves no way back to the
        // superuser.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
            ::setresuid(NOBODY, NOBODY, NOBODY) != 0)
            ::_exit(CHILD_CANNOT);
        // The child leaves through _exit in either case. That runs no destructors, so the copied
        // fixture does not delete the temporary folder the parent still uses, and the child never
        // returns into the test runner.
        try {
            ::_exit(action());
        } catch (...) {
            ::_exit(99);
        }
    }
    int status = 0;
    // -1 lies outside the range of exit codes, so a failed fork or a child ended by a signal
    // cannot be taken for a result.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs `action` in a child process that it kills with SIGKILL; true when it died so.
bool killed_during(const std::function<void()>& action) {
    // SIGKILL cannot be caught, so no destructor in the child tidies up and its files stay for the
    // parent to look at. The action has to send the signal to itself.
    const pid_t child = ::fork();
    if (child == 0) {
        // An action that returns or throws ends in exit code 0, which the parent reports as false.
        try {
            action();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Kills its own process at the second cancellation point: a save killed in mid-write.
class KillingSink : public ProgressSink {
public:
    void report(int, const QString&) override { check_cancelled(); }
    void check_cancelled() override {
        // The count grows before the comparison, so the first point passes and the second kills.
        // The writer asks before each chunk, so one chunk is already written when the process
        // dies.
        if (++checks_ == 2) ::kill(::getpid(), SIGKILL);
    }

private:
    int checks_ = 0;
};

// Follows links and gives 0 when there is nothing to examine, a value that matches no file type.
// Comparing it before and after a save shows whether a pipe or device was replaced by a regular
// file.
mode_t type_of(const QString& p) {
    struct stat st {};
    return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

}  // namespace

TEST_F(FileIo, TargetThatIsNoRegularFileIsRefusedBeforeAnythingIsWritten) {
    const QString fifo = path(u"pipe.epw"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString device = path(u"null.csv"_s);  // the system's character device, through a link
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(device).constData()), 0);
    struct Case {
        const char* what;
        QString target;
        QString reason;
    };
    std::vector<Case> cases{{"named pipe", fifo, u"目标是命名管道，不是普通文件"_s},
                            {"character device through a link", device, u"目标是设备文件，不是普通文件"_s}};
    // A device node of its own where the system allows making one.
    const QString node = path(u"zero.png"_s);
    // Making a device node needs privileges. Where the call fails, the case is left out and the
    // test still covers the device behind the link.
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0)
        cases.push_back({"character device", node, u"目标是设备文件，不是普通文件"_s});

    // Taken once, after the setup is complete, because no attempt below may change the folder.
    const QStringList listing = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mode_t type = type_of(c.target);
        for (const QString& named : {QString(), u"named.tmp"_s}) {
            // The refusal has to rest on the type of the file: opening a pipe for writing would
            // block here, as nobody reads from it, and a rename would put a regular file in its
            // place.
            const WriteError e = failure_of([&] { file_io::write_file(c.target, "must not land", {.temporary_name = named}); });
            EXPECT_EQ(e.stage(), Stage::Open);
            EXPECT_EQ(e.reason(), c.reason);
        }
        EXPECT_EQ(failure_of([&] { file_io::PartFile part(c.target); }).reason(), c.reason);
        EXPECT_EQ(type_of(c.target), type);
        EXPECT_EQ(entries(), listing);
    }
    // Checks the system's own device by its real name, since a superuser's save that went through
    // the link could have replaced it.
    EXPECT_EQ(type_of(u"/dev/null"_s), mode_t(S_IFCHR));
}

// The system's answer for this process decides, not the owner's write bit alone: a file of
// another user, in a folder everyone may write. Only the superuser can make that; the writes
// run in a child that has given up the superuser's rights.
TEST_F(FileIo, FileThisUserMayNotWriteIsRefusedInAWritableFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make a file of another user";
    // Everyone may write here and there is no sticky bit, so the folder would let the other user
    // replace the file. Only the file's own permissions can be the ground for a refusal.
    set_mode(dir.path(), 0777);
    const QString theirs = make(u"theirs.epw"_s, "theirs");
    set_mode(theirs, 0644);
    const QString shared = make(u"shared.csv"_s, "shared");
    set_mode(shared, 0666);
    const QString mine = path(u"mine.txt"_s);

    const int code = as_nobody([&] {
        try {
            // Also serves as a probe: if the unprivileged user cannot even create a file of its
            // own here, the rest would prove nothing, and the code makes the parent skip the test.
            file_io::write_file(mine, "mine");  // the folder is writable for this user
        } catch (const WriteError&) {
            return CHILD_CANNOT;
        }
        // Step 0 tries write_file and step 1 the PartFile constructor. Exit code 10 or 11 means
        // that the step was not refused, 20 or 21 that it was refused with the wrong stage or
        // reason.
        for (int step = 0; step < 2; ++step) {
            try {
                if (step == 0) file_io::write_file(theirs, "overwritten");
                else file_io::PartFile part(theirs);
                return 10 + step;
            } catch (const WriteError& e) {
                if (e.stage() != Stage::Open || e.reason() != u"文件为只读"_s) return 20 + step;
            }
        }
        // Writable through the others' bits: replaced, and the owner that could not be kept said.
        const QString notice = file_io::write_file(shared, "replaced");
        // An unprivileged process cannot give a file to another user, so the save succeeds with a
        // notice instead of an error. Any other text ends as 30.
        return notice == u"无法保留原文件的所有者和所属组，替换后的文件归当前用户所有"_s ? 0 : 30;
    });
    if (code == CHILD_CANNOT) GTEST_SKIP() << "the temporary folder cannot be reached as an unprivileged user";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read(theirs), QByteArray("theirs"));
    EXPECT_EQ(read(shared), QByteArray("replaced"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
    // The new owner proves that the file was replaced: writing into the old one would have left it
    // with the superuser.
    EXPECT_EQ(st.st_uid, NOBODY);
    EXPECT_EQ(entries(), (QStringList{u"mine.txt"_s, u"shared.csv"_s, u"theirs.epw"_s}));
}

TEST_F(FileIo, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
    const QString target = make(u"theirs.tvl"_s, "before");
    // Files the superuser creates belong to the superuser, so the ids checked at the end can only
    // be right if the writer hands the replacement over before or after moving it into place.
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), NOBODY, NOBODY), 0);
    set_mode(target, 0640);
    const QString part_target = make(u"theirs.pdf"_s, "before");
    ASSERT_EQ(::chown(QFile::encodeName(part_target).constData(), NOBODY, NOBODY), 0);

    // The empty string means that there is nothing to tell the user, as owner and group could both
    // be kept.
    EXPECT_EQ(file_io::write_file(target, "after"), QString());
    {
        file_io::PartFile part(part_target);
        make(QFileInfo(part.path()).fileName(), "after");
        EXPECT_EQ(part.commit(), QString());
    }
    for (const QString& p : {target, part_target}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, NOBODY);
        EXPECT_EQ(st.st_gid, NOBODY);
        EXPECT_EQ(read(p), QByteArray("after"));
    }
    EXPECT_EQ(mode_of(target), mode_t(0640));
}

TEST_F(FileIo, LeftoversOfAKilledSaveGoWithTheNextSaveOfTheSameTarget) {
    const QString target = make(u"x.epw"_s, "original");
    const QString report = make(u"report.pdf"_s, "original");
    ASSERT_TRUE(killed_during([&] {
        KillingSink sink;
        file_io::write_file(target, QByteArray(qsizetype(3 * file_io::CHUNK_BYTES), 'n'), {.progress = &sink});
    }));
    ASSERT_TRUE(killed_during([&] {
        file_io::PartFile part(report);
        QFile written(part.path());
        if (written.open(QIODevice::WriteOnly)) written.write("half a report");
        // Closing flushes the buffer, so the half report really is on disk before the process
        // kills itself.
        written.close();
        ::kill(::getpid(), SIGKILL);
    }));
    const QStringList after_kills = entries();
    // The two originals and one leftover of each killed save. The steps below need those
    // leftovers, so the test stops here without them.
    ASSERT_EQ(after_kills.size(), 4) << after_kills.join(u' ').toStdString();
    EXPECT_EQ(read(target), QByteArray("original"));
    EXPECT_EQ(read(report), QByteArray("original"));

    // What is not the leftover of a finished process of this program, for this target, stays.
    pid_t dead = 0;
    // Takes the process id from a leftover's own name. For example
    // ".x.epw.tavoline-4711-0badc0de.tmp" splits at the hyphens into three parts with 4711 in the
    // middle, while "x.epw" stays one part. Both leftovers match and the last one wins; either
    // will do, since both children have ended.
    for (const QString& name : after_kills) {
        const QStringList parts = name.split(u'-');
        if (parts.size() == 3) dead = pid_t(parts[1].toInt());
    }
    ASSERT_GT(dead, 0);
    // Builds the middle of such a name, so tagged(4711, "0badc0de") gives
    // "tavoline-4711-0badc0de". The files below each change one thing about a name that would be
    // removed.
    const auto tagged = [](pid_t pid, const char* hex) { return u"tavoline-%1-%2"_s.arg(pid).arg(QLatin1StringView(hex)); };
    const QStringList kept{
        u".x.epw.1f0c9a7e.tmp"_s,                                   // no tag of this program
        u".x.epw."_s + tagged(::getpid(), "0badc0de") + u".tmp"_s,  // this process is still running
        u".x.epw."_s + tagged(1, "0badc0de") + u".tmp"_s,           // so is that one
        u".y.epw."_s + tagged(dead, "0badc0de") + u".tmp"_s,        // another target's
        u".report."_s + tagged(dead, "0badc0de") + u".part.csv"_s,  // another target's
    };
    for (const QString& name : kept) make(name, "someone's");
    // Here the name fits in full: this target, this program and a finished process. Only the fact
    // that it is a folder, or a link in the next case, keeps it from being removed.
    const QString folder_named = u".x.epw."_s + tagged(dead, "00000001") + u".tmp"_s;
    ASSERT_TRUE(QDir().mkpath(path(folder_named)));
    const QString link_named = u".x.epw."_s + tagged(dead, "00000002") + u".tmp"_s;
    ASSERT_EQ(::symlink("x.epw", QFile::encodeName(path(link_named)).constData()), 0);

    file_io::write_file(target, "next save");
    {
        file_io::PartFile part(report);
        make(QFileInfo(part.path()).fileName(), "next report");
        part.commit();
    }
    // The two leftovers of the killed saves are missing from this list, which is how their removal
    // is checked.
    QStringList expected = kept + QStringList{folder_named, link_named, u"report.pdf"_s, u"x.epw"_s};
    // Both lists are put through the same sort, because the order QDir gives need not be the plain
    // string order.
    expected.sort();
    QStringList listing = entries();
    listing.sort();
    EXPECT_EQ(listing, expected);
    EXPECT_EQ(read(target), QByteArray("next save"));
    EXPECT_EQ(read(report), QByteArray("next report"));
}

// A writer handed a part file's path writes it in place: a second temporary beside it would
// carry the part file's name, which no later job for the target recognises.
TEST_F(FileIo, AKilledBackgroundJobLeavesOnlyItsPartFileWhichTheNextJobRemoves) {
    const QString target = make(u"x.epw"_s, "original");
    for (int kill = 0; kill < 2; ++kill) {
        ASSERT_TRUE(killed_during([&] {
            file_io::PartFile part(target);
            KillingSink sink;
            file_io::write_file(part.path(), QByteArray(qsizetype(3 * file_io::CHUNK_BYTES), 'n'), {.progress = &sink});
        }));
        // The second job removed the first one's part file before it began its own.
        const QStringList after_kill = entries();
        // Two entries in both rounds: the target and one part file. A third would be either the
        // first job's leftover or a temporary file that write_file made beside the part file.
        ASSERT_EQ(after_kill.size(), 2) << after_kill.join(u' ').toStdString();
        // The name carries the stem, the process id and eight hex digits before ".part" and the
        // target's suffix. Those are the pieces a later job needs to recognise it.
        EXPECT_THAT(after_kill[0].toStdString(), ::testing::MatchesRegex(R"(^\.x\.tavoline-[0-9]+-[0-9a-f]{8}\.part\.epw$)"));
        EXPECT_EQ(read(target), QByteArray("original"));
    }
    {
        file_io::PartFile part(target);
        file_io::write_file(part.path(), "next export");
        // Counted before the commit, while the part file still stands beside the target.
        EXPECT_EQ(entries().size(), 2);  // the part file alone beside the target, no temporary of it
        part.commit();
    }
    EXPECT_EQ(entries(), QStringList{u"x.epw"_s});
    EXPECT_EQ(read(target), QByteArray("next export"));
}

// A full disk while a part file is written is told about the target the user chose, never
// about the hidden part file.
TEST_F(FileIo, FailuresWhileWritingAPartFileNameTheTarget) {
    const QString target = make(u"report.pdf"_s, "original");
    // The data is twice this limit, so the write has to break off partway.
    test::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    file_io::PartFile part(target);
    const WriteError e = failure_of([&] { file_io::write_file(part.path(), QByteArray(8192, 'p')); });
    EXPECT_EQ(e.stage(), Stage::Write);
    // write_file was handed the part file's path, yet the error has to carry the target's.
    EXPECT_EQ(e.path(), target);
    EXPECT_EQ(e.message(), u"写入文件失败，原文件保持不变：%1（磁盘空间不足或文件超过系统允许的大小）"_s.arg(target));
    EXPECT_EQ(read(target), QByteArray("original"));
}

// A write that fails keeps the original only where there was one: the message says so then,
// and says that nothing was created where there was none.
TEST_F(FileIo, AFailedWriteSaysAnOriginalIsKeptOnlyWhereThereWasOne) {
    const QString kept = u"写入文件失败，原文件保持不变：%1（磁盘空间不足或文件超过系统允许的大小）"_s;
    const QString none = u"写入文件失败，未创建文件：%1（磁盘空间不足或文件超过系统允许的大小）"_s;
    for (const bool existing : {true, false}) {
        for (const bool part : {false, true}) {
            SCOPED_TRACE(std::string(existing ? "an original" : "no original") + (part ? ", part file" : ""));
            const QString target = path(u"out.csv"_s);
            // Gives each of the four rounds a known start. Where the file does not exist the call
            // just returns false, which does not matter here.
            QFile::remove(target);
            if (existing) make(u"out.csv"_s, "original");
            test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active());
            // Filled only in the rounds that go through a part file, and alive until the end of
            // the round, so that its path is still valid for the write.
            std::optional<file_io::PartFile> part_file;
            if (part) part_file.emplace(target);
            const WriteError e =
                failure_of([&] { file_io::write_file(part ? part_file->path() : target, QByteArray(8192, 'p')); });
            // The answer depends on the target alone. In the part file rounds too, where the path
            // being written is the part file's, it has to follow whether out.csv was there.
            EXPECT_EQ(e.kept_original(), existing);
            EXPECT_EQ(e.message(), (existing ? kept : none).arg(target));
            EXPECT_EQ(QFileInfo::exists(target), existing);
        }
    }
}

// The system refuses to follow, in a folder everyone may write whose sticky bit is set (/tmp),
// a link that neither the follower nor the folder's owner made; the writer, which follows
// links itself, keeps that rule. Only the superuser can give links to other users.
TEST_F(FileIo, ALinkAnotherUserPlantedInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make links of other users";
    // A third identity, different from both the superuser who runs the test and the maker of the
    // foreign link.
    constexpr uid_t FOLDER_OWNER = NOBODY - 1;
    const QString ours = make(u"mine/results.epw"_s, "ours");
    const QString shared = path(u"shared"_s);
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString link = QDir(shared).filePath(u"report.epw"_s);
    // The link is refused only when everything comes together: the folder has the sticky bit,
    // everyone may write to it, and the link belongs neither to us nor to the folder's owner. The
    // later rows each drop one condition: 0777 has no sticky bit, and 01775 denies the others
    // writing.
    const struct {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link in a shared sticky folder", 01777, FOLDER_OWNER, NOBODY, false},
        {"another user's link in the superuser's shared sticky folder", 01777, 0, NOBODY, false},
        {"the folder owner's link", 01777, FOLDER_OWNER, FOLDER_OWNER, true},
        {"our own link", 01777, FOLDER_OWNER, ::geteuid(), true},
        {"another user's link, no sticky bit", 0777, FOLDER_OWNER, NOBODY, true},
        {"another user's link, sticky but not writable for everyone", 01775, FOLDER_OWNER, NOBODY, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), c.folder_owner, c.folder_owner), 0);
        set_mode(shared, c.folder_mode);
        ASSERT_EQ(::symlink(QFile::encodeName(ours).constData(), QFile::encodeName(link).constData()), 0);
        // lchown changes the link itself; chown would follow it and give away the file behind it.
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), c.link_owner, c.link_owner), 0);
        if (c.followed) {
            file_io::write_file(link, "exported");
            EXPECT_EQ(read(ours), QByteArray("exported"));
            // Constructed and dropped without a commit, so this only shows that the link is
            // accepted. The listings below check that no part file stays behind.
            EXPECT_NO_THROW(file_io::PartFile part(link));
        } else {
            const QString refused = u"目标是其他用户在共享文件夹中创建的符号链接，不跟随"_s;
            const WriteError written = failure_of([&] { file_io::write_file(link, "exported"); });
            EXPECT_EQ(written.stage(), Stage::Open);
            EXPECT_EQ(written.reason(), refused);
            // The error names the link the user chose, not the file it leads to.
            EXPECT_EQ(written.path(), link);
            EXPECT_EQ(failure_of([&] { file_io::PartFile part(link); }).reason(), refused);
            EXPECT_EQ(read(ours), QByteArray("ours"));
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(entries(shared), QStringList{u"report.epw"_s});
        EXPECT_EQ(entries(path(u"mine"_s)), QStringList{u"results.epw"_s});
        // symlink fails when the name is taken, so the link has to go before the next case. The
        // next line restores the bytes that a followed link has overwritten.
        ASSERT_EQ(::unlink(QFile::encodeName(link).constData()), 0);
        make(u"mine/results.epw"_s, "ours");
    }
}

// Qt words a failed opening itself, in its own translation once one is loaded ("权限被拒绝"):
// the reason must come out in our Chinese whichever language Qt speaks.
TEST(FileIoReasons, QtFileErrorsReadInChineseWhicheverLanguageQtSpeaks) {
    // The superuser reads any file: the unreadable one is opened as "nobody", who must reach
    // the folder, which the test's own temporary folder does not let them.
    QTemporaryDir dir(::geteuid() == 0 ? u"/tmp/tavoline-reasons-XXXXXX"_s : QString());
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes its folder for the owner alone; other users need these bits to enter it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString secret = dir.filePath(u"secret.epw"_s);
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret");
    }
    // Without any permission bits even the owner cannot read the file, which leaves only the
    // superuser able to.
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0), 0);
    const QString loop = dir.filePath(u"loop.epw"_s);
    ASSERT_EQ(::symlink("loop.epw", QFile::encodeName(loop).constData()), 0);

    QTranslator chinese;
    // Loading fails where Qt's translations are not installed. The Chinese round is then left out
    // and the English one still runs.
    const bool have_chinese = chinese.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // A file that opens after all yields a text that equals no expected reason, so it shows up as
    // a failed comparison.
    const auto reason_of = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? u"<opened>"_s : file_io::device_reason(f);
    };
    for (const bool translated : {false, true}) {
        if (translated && !have_chinese) continue;
        SCOPED_TRACE(translated ? "Qt in Chinese" : "Qt in English");
        if (translated) QCoreApplication::installTranslator(&chinese);
        EXPECT_EQ(reason_of(dir.filePath(u"absent.epw"_s)), u"文件或文件夹不存在"_s);
        EXPECT_EQ(reason_of(loop), u"符号链接层数过多"_s);
        // Returns 0 or 1 like an exit code, so that the same function can run directly for a
        // normal user and inside the child for the superuser.
        const auto unreadable = [&] { return reason_of(secret) == u"没有读取权限"_s ? 0 : 1; };
        EXPECT_EQ(::geteuid() != 0 ? unreadable() : as_nobody(unreadable), 0);
        // An installed translator applies to the whole process, so it is taken out before other
        // tests run.
        if (translated) QCoreApplication::removeTranslator(&chinese);
    }
}

TEST(FileIoReasons, EveryTranslatedCodeHoldsNoEnglish) {
    for (const int code : {ELOOP, EOVERFLOW, EOPNOTSUPP, EBADF, ESPIPE, EMLINK, ENOLCK, ETIMEDOUT, ENOTCONN,
                           ECONNRESET, EHOSTDOWN, EHOSTUNREACH, ENOSYS, EILSEQ, ENOSPC, EACCES}) {
        const QString reason = file_io::system_reason(code);
        // Only letters in the ASCII range count as English; digits and punctuation may appear in a
        // Chinese text.
        EXPECT_FALSE(std::any_of(reason.begin(), reason.end(), [](QChar c) { return c.unicode() < 128 && c.isLetter(); }))
            << reason.toStdString();
    }
    // A code without a Chinese text keeps the system's words, as a detail.
    EXPECT_THAT(file_io::system_reason(EDOM).toStdString(), HasSubstr("系统信息："));
}
