// The export page's background job on its own: each kind through its part file, the
// read-back refusal, cancellation before and after the replace, and the completion texts.

#include "tabs/export/export_job.h"

#include "core/climate_zones.h"
#include "core/errors.h"
#include "support/test_data.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"
#include "support/file_size_limit.h"
#include "ui/background_task.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using export_job::run_export_job;

// Calls run_export_job directly and judges it by the ExportJobResult it returns, the progress it
// tells and what lies in the target folder afterwards. The fixture parses a generated three-day
// EPW file afresh for each test, so a test may edit data and then take the snapshot the job reads.
// Progress sinks are the way into a running job: from inside its report, check and commit calls
// they list the folder, spoil the part file or ask for cancellation. Many tests first put the
// bytes "old" at the target, which tells a replaced file from a kept one. Only the test of
// cancellation after the replace goes through BackgroundTaskController, and the text test builds
// its results by hand without running a job.
class ExportJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = test::EpwBuilder::days(QDate(2001, 6, 1), 3).write(src_dir, u"src.epw"_s);
        data = std::make_shared<EPWData>(epw_io::parse(source));
    }
    QString target(const QString& name) const { return dir.filePath(name); }
    // Hidden files are included because a part file's name starts with a dot; without that flag a
    // leftover would go unnoticed. Sorting by name gives the fixed order the list comparisons rely
    // on.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    std::shared_ptr<const EPWData> snapshot() const { return epw_io::immutable_snapshot(data); }

    // The source lies in a folder of its own, so files() lists only what a test or a job has put
    // into dir.
    QTemporaryDir src_dir;
    QTemporaryDir dir;
    QString source;
    std::shared_ptr<EPWData> data;
};

TEST_F(ExportJobTest, EachKindReplacesItsTargetAndReportsWhatItWrote) {
    // verify is what the caller asks for, verified what the result must say. They differ for xlsx,
    // which is asked to verify and still reports false. The epw kind leaves columns and rows at 0;
    // for the others three days of 24 hours give 72 rows.
    struct Case {
        const char* kind;
        const char* name;
        bool verify;
        bool verified;
        int columns;
        qsizetype rows;
    };
    for (const Case& c : {Case{"epw", "modified.epw", true, true, 0, 0}, Case{"epw", "plain.epw", false, false, 0, 0},
                          Case{"all_csv", "epw_all_variables.csv", false, false, 34, 72},
                          Case{"xlsx", "epw_data.xlsx", true, false, 34, 72}}) {
        const QString path = target(QLatin1StringView(c.name));
        test::write_file(dir, QLatin1StringView(c.name), QByteArray("old"));
        TaskContext context;
        const ExportJobResult result =
            run_export_job(context, QLatin1StringView(c.kind), path, snapshot(), std::nullopt, c.verify);
        EXPECT_EQ(result.kind, QLatin1StringView(c.kind));
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(result.verified, c.verified) << c.name;
        EXPECT_EQ(result.columns, c.columns) << c.name;
        EXPECT_EQ(result.rows, c.rows) << c.name;
        EXPECT_NE(test::read_file(path), QByteArray("old")) << c.name;
        const auto history = context.progress_history();
        ASSERT_FALSE(history.empty());
        // The first step told must already be real work, not a message that the job is getting
        // ready.
        EXPECT_FALSE(history.front().message.startsWith(u"正在准备"_s));
        EXPECT_EQ(history.back().percent, 100);
        EXPECT_EQ(history.back().message, u"导出完成，目标文件已安全替换。"_s);
    }
    EXPECT_EQ(files(), (QStringList{u"epw_all_variables.csv"_s, u"epw_data.xlsx"_s, u"modified.epw"_s, u"plain.epw"_s}));
    // What the check read back is the dataset.
    const EPWData back = epw_io::parse(target(u"modified.epw"_s));
    // Every cell is compared for exact equality, with no tolerance. A NaN in the data would fail
    // here, since NaN never equals itself.
    EXPECT_TRUE((back.data == data->data).all());
}

// The two climate reports of a real year, through the job as the page starts them.
// Watches the folder at every cancellation point of a job: a part file is written in place,
// so it never has a temporary of its own beside it, which a killed job would leave for good.
class WatchingSink final : public ProgressSink {
public:
    explicit WatchingSink(QString folder) : folder_(std::move(folder)) {}
    void report(int, const QString&) override {}
    void check_cancelled() override {
        // The pattern and the Hidden flag pick names with a leading dot; QDir::Files keeps the
        // entries . and .. out of the count.
        const QStringList hidden = QDir(folder_).entryList({u".*"_s}, QDir::Files | QDir::Hidden);
        most_hidden = std::max(most_hidden, hidden.size());
        // Once set the flag stays set, so a temporary seen at a single check is remembered even if
        // it is gone by the next.
        if (!hidden.filter(QRegularExpression(u"\\.tmp$"_s)).isEmpty()) second_temporary = true;
    }

    // The largest number of hidden files seen at one check. It stays 0 if the job never checks
    // while its part file exists.
    qsizetype most_hidden = 0;
    bool second_temporary = false;

private:
    QString folder_;
};

// A full disk in mid-export is told about the target the user chose, not the hidden part file.
void expect_full_disk_names_the_target(const std::function<void()>& job, const QString& path) {
    // The target must already hold a finished export, since its bytes are read here and compared
    // again after the failed job.
    const QByteArray before = test::read_file(path);
    // The limit must be smaller than the export or the job would succeed. A CSV of 720 rows and 34
    // columns has 33 separators a row, 23,760 bytes before a single digit, which is well above
    // 16,384.
    const test::FileSizeLimit limit(16384);
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // needs the helper to return void.
    ASSERT_TRUE(limit.active());
    const QString message = test::message_of<FileError>(job);
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"（磁盘空间不足或文件超过系统允许的大小）"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u".part"_s)) << message.toStdString();
    EXPECT_EQ(test::read_file(path), before);
}

TEST_F(ExportJobTest, DataKindsWriteTheirPartFileInPlaceAndAFullDiskNamesTheTarget) {
    // Thirty days give 720 records, enough to run into the file size limit of the second half.
    const auto year = epw_io::immutable_snapshot(std::make_shared<EPWData>(
        epw_io::parse(test::EpwBuilder::days(QDate(2001, 1, 1), 30).write(src_dir, u"month.epw"_s))));
    for (const auto& [kind, name] : {std::pair{u"epw"_s, u"modified.epw"_s}, std::pair{u"all_csv"_s, u"all.csv"_s}}) {
        SCOPED_TRACE(kind.toStdString());
        WatchingSink watching(dir.path());
        // This run must succeed first: it leaves the target that the full disk check then expects
        // to find unchanged.
        run_export_job(watching, kind, target(name), year, std::nullopt, true);
        // Exactly 1 says two things: some check saw the part file, and no check saw a second
        // hidden file beside it. A value of 0 would mean that the sink had watched nothing.
        EXPECT_EQ(watching.most_hidden, 1);
        EXPECT_FALSE(watching.second_temporary);
        TaskContext context;
        expect_full_disk_names_the_target([&] { run_export_job(context, kind, target(name), year, std::nullopt, true); },
                                          target(name));
    }
    // The failed runs have removed their part files too, as hidden names would be listed here.
    EXPECT_EQ(files(), (QStringList{u"all.csv"_s, u"modified.epw"_s}));
}

TEST_F(ExportJobTest, ReportKindsWriteTheClimateReportsOfAYear) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const auto year = epw_io::immutable_snapshot(std::make_shared<EPWData>(epw_io::parse(chicago)));
    // The report kinds need this result from the caller; an html job without it ends in a
    // ValueError, as the failure cases below show.
    const nlohmann::ordered_json classification = climate_zones::classify(*year);

    WatchingSink html_context(dir.path());
    const QString html_path = target(u"tavoline_report.html"_s);
    const ExportJobResult html = run_export_job(html_context, u"html"_s, html_path, year, classification);
    EXPECT_FALSE(html_context.second_temporary);
    EXPECT_EQ(html.kind, u"html"_s);
    const QByteArray page = test::read_file(html_path);
    // The doctype is not case-sensitive in HTML, so both spellings pass.
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>") || page.startsWith("<!doctype html>")) << page.left(40).toStdString();
    EXPECT_TRUE(page.contains("id='tavoline-result'"));
    // The page must not begin with a UTF-8 byte order mark, while the CSV of all variables is
    // expected to have one.
    EXPECT_FALSE(page.startsWith("\xEF\xBB\xBF"));

    WatchingSink pdf_context(dir.path());
    const QString pdf_path = target(u"climate_report.pdf"_s);
    const ExportJobResult pdf = run_export_job(pdf_context, u"pdf"_s, pdf_path, year, classification);
    EXPECT_FALSE(pdf_context.second_temporary);
    EXPECT_EQ(pdf.pages, 6);
    EXPECT_TRUE(test::read_file(pdf_path).startsWith("%PDF"));
    TaskContext full_disk;
    // Runs after the successful PDF export, because the helper compares the target's content
    // before and after the failure.
    expect_full_disk_names_the_target([&] { run_export_job(full_disk, u"pdf"_s, pdf_path, year, classification); }, pdf_path);
    EXPECT_EQ(files(), (QStringList{u"climate_report.pdf"_s, u"tavoline_report.html"_s}));

    // Kept for review when TAVOLINE_SCREENSHOT_DIR names a folder.
    if (const QString keep = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR"); !keep.isEmpty())
        for (const QString& name : files()) {
            // QFile::copy does not overwrite, so a copy kept from an earlier run has to go first.
            QFile::remove(QDir(keep).filePath(name));
            EXPECT_TRUE(QFile::copy(target(name), QDir(keep).filePath(name))) << name.toStdString();
        }
}

// The part file lies beside the target and keeps the target's suffix last.
TEST_F(ExportJobTest, PartFileNameKeepsTheSuffixLast) {
    // With a suffix the part name ends in .part.epw, without one it ends in .part. The digits and
    // the eight hex digits differ from run to run, so they are matched by shape only.
    for (const auto& [name, pattern] : {std::pair{u"modified.epw"_s, uR"(^\.modified\.tavoline-[0-9]+-[0-9a-f]{8}\.part\.epw$)"_s},
                                        std::pair{u"modified"_s, uR"(^\.modified\.tavoline-[0-9]+-[0-9a-f]{8}\.part$)"_s}}) {
        QStringList seen;
        TaskContext context([&](int percent, const QString&) {
            // At this percentage the part file is written but has not yet replaced the target, so
            // the listing catches it under its hidden name.
            if (percent == 62) seen = files();
        });
        run_export_job(context, u"epw"_s, target(name), snapshot(), std::nullopt, true);
        // The replace turns the part file into the target, so the count stays the same. In the
        // first round the part file alone becomes modified.epw, 1 and 1; in the second
        // modified.epw is there as well, 2 and 2.
        ASSERT_EQ(seen.size(), files().size()) << name.toStdString();
        EXPECT_EQ(seen.filter(QRegularExpression(pattern)).size(), 1) << seen.join(u' ').toStdString();
        EXPECT_TRUE(files().contains(name));
        EXPECT_TRUE(files().filter(u".part"_s).isEmpty());
    }
}

// A sink that spoils the written file just before its read-back, as a faulty disk or writer would.
class CorruptingSink final : public ProgressSink {
public:
    explicit CorruptingSink(QString folder) : folder_(std::move(folder)) {}
    void report(int, const QString& text) override {
        // Acts only on the step whose text names the read-back check; by then the part file is
        // complete, and the check has yet to read it.
        if (!text.contains(u"往返校验"_s)) return;
        // The star after .part matches names with and without a suffix behind it.
        for (const QString& name : QDir(folder_).entryList({u"*.part*"_s}, QDir::Files | QDir::Hidden)) {
            QFile f(QDir(folder_).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // The first record's dry bulb, the seventh cell after the header's eight lines.
            qsizetype at = 0;
            // Each round moves just past the next line break, so after eight rounds the position
            // is at the first character of the first record.
            for (int line = 0; line < 8; ++line) at = bytes.indexOf('\n', at) + 1;
            // Six commas further on the seventh cell begins; the replacement then runs up to the
            // comma that ends it.
            for (int cell = 0; cell < 6; ++cell) at = bytes.indexOf(',', at) + 1;
            bytes.replace(at, bytes.indexOf(',', at) - at, "-40.0");
            // Reading left the position at the end of the file. Cutting the file to zero brings it
            // back to the start, so the write replaces the whole content even if the new cell has
            // another length. The file is closed at the end of each round, before report returns
            // to the job.
            f.resize(0);
            f.write(bytes);
        }
    }
    void check_cancelled() override {}

private:
    QString folder_;
};

// An edited value is written with the decimals it carries and passes; only one that carries
// more than the writer's most decimals is rounded there, which the pass states. A file that
// reads back otherwise fails as a warning, and the previous target stays.
TEST_F(ExportJobTest, EditedYearPassesWithTheRoundingStatedWhileACorruptedWriteKeepsTheTarget) {
    data->get("drybulb")[10] = 3.0;
    data->get("rh")[10] = 87.26;  // recomputed by the edit, with decimals
    // 66.666... does not fit in eight decimals and is written as 66.66666667, a difference of
    // about 3.33e-09. The 87.26 above needs two decimals and must not be counted as rounded.
    data->get("rh")[11] = 200.0 / 3;
    TaskContext context;
    const ExportJobResult written = run_export_job(context, u"epw"_s, target(u"edited.epw"_s), snapshot(), std::nullopt, true);
    EXPECT_TRUE(written.verified);
    EXPECT_FALSE(export_job::warns(written));
    ASSERT_EQ(written.rounded.size(), 1u);
    EXPECT_EQ(written.rounded[0].field, u"rh"_s);
    EXPECT_EQ(written.rounded[0].count, 1);
    // Rounding to eight decimals moves a value by at most half a unit of the last one, 0.5e-8.
    EXPECT_LT(written.rounded[0].largest, 5e-9);
    const EPWData back = epw_io::parse(target(u"edited.epw"_s));
    EXPECT_EQ(back.get("rh")[10], 87.26);
    EXPECT_EQ(back.get("rh")[11], 66.66666667);
    EXPECT_TRUE(export_job::_success_text(written).endsWith(u"（往返校验通过；1 个数值按最多 8 位小数舍入写出：rh 1 个（最大差 3.33e-09））"_s))
        << export_job::_success_text(written).toStdString();

    test::write_file(dir, u"out.epw"_s, QByteArray("old"));
    CorruptingSink corrupting(dir.path());
    const ExportJobResult failed =
        run_export_job(corrupting, u"epw"_s, target(u"out.epw"_s), snapshot(), std::nullopt, true);
    // A failed check does not throw: the job returns a result whose check_failure holds the
    // reason, and the caller must ask warns() before taking it as done.
    EXPECT_TRUE(export_job::warns(failed));
    EXPECT_TRUE(failed.check_failure.startsWith(u"变量 drybulb 误差过大（最大差 "_s)) << failed.check_failure.toStdString();
    EXPECT_TRUE(export_job::_success_text(failed).startsWith(u"EPW往返校验未通过：变量 drybulb"_s));
    EXPECT_TRUE(export_job::_success_text(failed).contains(u"现有目标文件保持不变"_s));
    EXPECT_EQ(test::read_file(target(u"out.epw"_s)), QByteArray("old"));
    EXPECT_EQ(files(), (QStringList{u"edited.epw"_s, u"out.epw"_s}));
}

// A value that is no number is written as its field's missing code, which the check takes for
// what was meant, and the message says how many there were.
TEST_F(ExportJobTest, NonFiniteValuesAreWrittenAsMissingCodesAndCounted) {
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        // The same record is overwritten in each round and the snapshot is taken afterwards, so
        // each job sees one bad value and the count stays 1.
        data->get("drybulb")[5] = bad;
        test::write_file(dir, u"out.epw"_s, QByteArray("old"));
        TaskContext context;
        const ExportJobResult written =
            run_export_job(context, u"epw"_s, target(u"out.epw"_s), snapshot(), std::nullopt, true);
        EXPECT_FALSE(export_job::warns(written));
        EXPECT_EQ(written.missing_codes, 1);
        // 99.9 is the missing code of the dry bulb field. The check passes although the dataset
        // itself holds NaN or an infinity there.
        EXPECT_EQ(epw_io::parse(target(u"out.epw"_s)).get("drybulb")[5], 99.9);
        EXPECT_TRUE(export_job::_success_text(written).endsWith(u"（往返校验通过）\n1 个非有限数值已按字段的缺失值代码写出"_s))
            << export_job::_success_text(written).toStdString();
        EXPECT_EQ(files(), QStringList{u"out.epw"_s});
    }
}

// An unedited real year comes back as it was written.
TEST_F(ExportJobTest, RealYearPassesTheReadBackCheck) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const auto year = epw_io::immutable_snapshot(std::make_shared<EPWData>(epw_io::parse(chicago)));
    TaskContext context;
    const ExportJobResult written = run_export_job(context, u"epw"_s, target(u"chicago.epw"_s), year, std::nullopt, true);
    EXPECT_TRUE(written.verified);
    // An empty list means that no value of the file needed more than eight decimals.
    EXPECT_TRUE(written.rounded.empty());
}

TEST_F(ExportJobTest, FailuresLeaveTheOldTargetAndNoPartFile) {
    const struct {
        const char* what;
        QString kind;
        bool verify;
        const char* message;
    } cases[] = {
        {"unknown kind", u"zip"_s, false, "未知后台导出类型：zip"},
        {"report without zones", u"html"_s, false, "气候报告缺少气候分区结果"},
    };
    for (const auto& c : cases) {
        const QString path = target(u"out.dat"_s);
        test::write_file(dir, u"out.dat"_s, QByteArray("old"));
        TaskContext context;
        // Both refusals are a ValueError whose text is compared whole; for an unknown kind it
        // repeats the kind that was passed.
        EXPECT_EQ(test::message_of<ValueError>([&] { run_export_job(context, c.kind, path, snapshot(), std::nullopt, c.verify); }),
                  QString::fromUtf8(c.message))
            << c.what;
        EXPECT_EQ(test::read_file(path), QByteArray("old")) << c.what;
        EXPECT_EQ(files(), QStringList{u"out.dat"_s}) << c.what;
    }

    TaskContext context;
    // Left to its defaults the job does no read-back. The kind alone decides the format: EPW is
    // written here to a name ending in .dat.
    EXPECT_FALSE(run_export_job(context, u"epw"_s, target(u"out.dat"_s), snapshot()).verified);
}

TEST_F(ExportJobTest, TargetThatCannotBeReplacedKeepsItsContent) {
    const QString path = test::write_file(dir, u"locked.csv"_s, QByteArray("old"));
    // On Unix a rename needs write permission on the folder, not on the file it replaces, so there
    // the refusal of a read-only target cannot be left to the rename.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    TaskContext context;
    EXPECT_THROW(run_export_job(context, u"all_csv"_s, path, snapshot()), FileError);
    EXPECT_EQ(test::read_file(path), QByteArray("old"));
    EXPECT_EQ(files(), QStringList{u"locked.csv"_s});
}

TEST_F(ExportJobTest, CancellationBeforeTheReplaceLeavesTheOldTarget) {
    // At 62 the part file already exists, as the test of its name shows, so this round also proves
    // that a cancelled job removes it.
    for (int cancel_at : {-1, 62}) {  // -1: at the first step the job tells
        const QString path = test::write_file(dir, u"modified.epw"_s, QByteArray("old"));
        // The callback needs the context it is passed to, which does not exist yet while the
        // lambda is written. The pointer is filled in before the job starts, and the callback uses
        // it only once the job reports.
        TaskContext* self = nullptr;
        bool first = true;
        TaskContext context([&](int percent, const QString&) {
            if (percent == cancel_at || (cancel_at < 0 && first)) self->cancel();
            first = false;
        });
        self = &context;
        EXPECT_THROW(run_export_job(context, u"epw"_s, path, snapshot(), std::nullopt, true), TaskCancelled) << cancel_at;
        EXPECT_EQ(test::read_file(path), QByteArray("old"));
        EXPECT_EQ(files(), QStringList{u"modified.epw"_s});
    }
}

// Passes everything to the task's context; a cancellation request arrives the moment the
// target has been replaced.
class CancelAtReplace final : public ProgressSink {
public:
    explicit CancelAtReplace(TaskContext& context) : context_(context) {}
    void report(int percent, const QString& text) override { context_.report(percent, text); }
    void check_cancelled() override { context_.check_cancelled(); }
    void mark_committed() override {
        // The request comes before the commit mark, so the context already has a cancellation
        // pending when it learns of the replace. The other order would only test a request that
        // arrives after the commit is known.
        context_.cancel();
        context_.mark_committed();
    }

private:
    TaskContext& context_;
};

// Once the new file has replaced the target, the task completes: it must not claim that the
// target was left unchanged.
TEST_F(ExportJobTest, CancellationAfterTheReplaceStillCompletes) {
    const QString path = test::write_file(dir, u"epw_all_variables.csv"_s, QByteArray("old"));
    BackgroundTaskController controller(nullptr, u"export"_s);
    // The spies must be connected before the start, or an early signal could be missed.
    QSignalSpy completed(&controller, &BackgroundTaskController::completed);
    QSignalSpy cancelled(&controller, &BackgroundTaskController::cancelled);
    std::optional<ExportJobResult> result;
    TaskCallbacks callbacks;
    callbacks.on_success = [&](const std::any& value) { result = std::any_cast<ExportJobResult>(value); };
    // The snapshot is taken in the lambda's capture, on the test's thread, so the job never
    // touches the fixture. The sink lives inside the job, where the context it refers to outlives
    // it.
    ASSERT_TRUE(controller.start(
        u"导出全部变量CSV"_s,
        [path, snap = snapshot()](TaskContext& context) {
            CancelAtReplace sink(context);
            return run_export_job(sink, u"all_csv"_s, path, snap);
        },
        std::move(callbacks)));
    // Waiting this way keeps the event loop turning, which the controller needs to deliver the
    // job's outcome to this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.active(); }, 60000));
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(cancelled.size(), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows, 72);
    EXPECT_TRUE(test::read_file(path).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(controller.last_record().progress.back().message == u"导出完成，目标文件已安全替换。"_s);
}

TEST(ExportJobText, CompletionMessages) {
    // Fields not named keep their defaults. A check_failure outweighs verified being true. The
    // rounded counts are summed and grouped by thousands, 8,346 + 12 = 8,358, while row counts are
    // written plain, as 8760. The xlsx text puts rows before columns, the CSV text columns before
    // rows.
    const struct {
        ExportJobResult result;
        const char* text;
    } cases[] = {
        {{.kind = u"epw"_s, .path = u"/d/a.epw"_s, .verified = true}, "已导出 EPW：\n/d/a.epw\n（往返校验通过）"},
        {{.kind = u"epw"_s, .path = u"/d/a.epw"_s}, "已导出 EPW：\n/d/a.epw\n（未执行往返校验）"},
        {{.kind = u"epw"_s, .path = u"/d/a.epw"_s, .verified = true,
          .rounded = {{u"rh"_s, 8346, 5e-9}, {u"horiz_ir"_s, 12, 4e-9}}},
         "已导出 EPW：\n/d/a.epw\n（往返校验通过；8,358 个数值按最多 8 位小数舍入写出：rh 8,346 个（最大差 5e-09）、horiz_ir 12 个（最大差 4e-09））"},
        {{.kind = u"epw"_s, .path = u"/d/a.epw"_s, .verified = true, .check_failure = u"行数不一致：8 vs 9"_s},
         "EPW往返校验未通过：行数不一致：8 vs 9\n未导出；现有目标文件保持不变：\n/d/a.epw"},
        {{.kind = u"epw"_s, .path = u"/d/a.epw"_s, .verified = true, .encoding_note = u"改用 UTF-8"_s},
         "已导出 EPW：\n/d/a.epw\n（往返校验通过）\n改用 UTF-8"},
        {{.kind = u"xlsx"_s, .path = u"/d/b.xlsx"_s, .columns = 34, .rows = 8760}, "已导出 8760 行 × 34 列到：\n/d/b.xlsx"},
        {{.kind = u"all_csv"_s, .path = u"/d/c.csv"_s, .columns = 34, .rows = 8784}, "已导出 34 列 × 8784 行：\n/d/c.csv"},
        {{.kind = u"pdf"_s, .path = u"/d/r.pdf"_s, .pages = 6}, "PDF报告已生成（6页）：\n/d/r.pdf"},
        {{.kind = u"html"_s, .path = u"/d/r.html"_s}, "HTML分析报告已生成：\n/d/r.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(export_job::_success_text(c.result), QString::fromUtf8(c.text));
}

}  // namespace
}  // namespace tavoline
