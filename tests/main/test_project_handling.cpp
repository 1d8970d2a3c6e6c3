// The roads that open, save and load: the unsaved-changes question, an EPW load and what it
// leaves in the window, a failing file, a page that fails to refresh, the project save with
// its naming rules, and the project load with its restore order, source check and
// analysis check. Boxes and file dialogs are answered by a script.

#include "main/main_window.h"

#include "core/data_quality.h"
#include "core/project_io.h"
#include "main/project_state.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/editor/editor_table.h"
#include "tabs/export/export_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"

#include "main/recording_pages.h"
#include "main/scripted_prompts.h"
#include "main/status_timer.h"
#include "main/window_fixture.h"
#include "ui/background_task.h"
#include "tabs/psychro_page_controls.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include "ui/qt_printers.h"
#include "support/find_named.h"
#include "support/working_data.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <tuple>

namespace tavoline {
namespace {

using test::find_named;

using nlohmann::json;
using test::EpwBuilder;

using tavoline::test::read_file;

// The path is resolved against the current directory at the moment of the call and then cleaned,
// so "./Beijing.epw" and "Beijing.epw" give the same string. The tests compare the result with the
// paths the window keeps, so call it while the intended directory is current.
QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The digest is compared as a string with the one the window records, so the letter case counts:
// 64 upper-case hex digits, taken from the file's raw bytes.
QString sha256_upper(const QString& path) {
    return QString::fromLatin1(QCryptographicHash::hash(read_file(path), QCryptographicHash::Sha256).toHex().toUpper());
}

// Missing parent folders are made first, because opening a file for writing does not create them.
// An existing file is cut to the new bytes. A failed ASSERT leaves this helper but not the calling
// test.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The status bar's own time-out of its current message; 0 for none.
using test::status_timeout;

// The load hands out no handle to its progress dialog, so the top-level widgets are searched for
// one. The visibility test matters: a dialog that is closed but not yet deleted is still in that
// list. Null means no busy dialog is on screen, which is what the tests expect after a load.
QProgressDialog* busy_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// Files that the tests open, save and damage live in a temporary directory owned by the fixture.
// GoogleTest builds a new fixture object for each test, so no file passes from one test to the
// next.
class ProjectHandlingTest : public test::IsolatedSettings {
protected:
    // A full year of 365 × 24 = 8,760 rows brings up no coverage box, so a test that counts boxes
    // can load it without clearing them first.
    QString common(const QString& name = QStringLiteral("A.epw")) { return EpwBuilder::common_year().write(dir, name); }
    // The leap year has 366 × 24 = 8,784 rows, so the row count alone tells this file from the
    // common year.
    QString leap(const QString& name = QStringLiteral("B.epw")) { return EpwBuilder::leap_year().write(dir, name); }
    // One day, where a project only needs some data (projects show no coverage box).
    QString day(const QString& name = QStringLiteral("day.epw")) {
        // The start date and length are fixed, so a second call with the same name puts the same
        // bytes back. The source check test relies on that to undo the damage done by its previous
        // case.
        return EpwBuilder::days(QDate(2001, 1, 1), 1).write(dir, name);
    }
    // Two part years of other lengths, where a year only costs time; each load shows the part
    // year's coverage box.
    QString week(const QString& name = QStringLiteral("A.epw")) {
        // Seven days give 7 × 24 = 168 rows, against the 96 of other_days().
        return EpwBuilder::days(QDate(2001, 7, 1), 7).write(dir, name);
    }
    // Four days from 27 February 2004 run to 1 March and include the leap day: 4 × 24 = 96 rows.
    QString other_days(const QString& name = QStringLiteral("B.epw")) {
        return EpwBuilder::days(QDate(2004, 2, 27), 4).write(dir, name);
    }
    // This builds a path and creates nothing, so it also serves for files that must be missing.
    QString in_dir(const QString& name) const { return dir.filePath(name); }
    // A project written by the project writer itself, for manifests the window would not write.
    QString write_project(const QString& name, const QString& epw_path, project_io::SaveOptions options) {
        const EPWData data = epw_io::parse(epw_path);
        // The options are passed by value, so setting the source path here leaves the caller's
        // copy as it was. Digest, state and snapshot stay as the caller gave them, including those
        // left out on purpose.
        options.source_path = epw_path;
        return project_io::save(in_dir(name), &data, options).path;
    }

    // As a fixture member the directory outlives the windows, which are locals of the test bodies.
    // Its destructor removes the files.
    QTemporaryDir dir;
};

// The same question is met four times with Cancel, Discard, Save and Save with a cancelled Save
// As. The list of file dialogs is not cleared in between, so its size grows 0, 1, 3, 4 and shows
// which dialogs each answer led to.
TEST_F(ProjectHandlingTest, TheUnsavedChangesQuestionDecidesWhetherAnotherFileOpens) {
    MainWindow window;
    auto& prompts = test::script(window);
    const QString a = common();
    const QString b = leap();
    window.load_file(a);
    window.record_change(QStringLiteral("批量变换"));
    ASSERT_TRUE(window.project_dirty);
    // The pointer is kept, not a copy of the data: the later comparisons ask whether the very same
    // object is still loaded, and a re-read of the same file would fail them.
    const auto first = window.epw;

    // Cancel: no file dialog, nothing changes.
    prompts.answers = {QMessageBox::Cancel};
    window.session().open_file();
    // The question comes before the file dialog, so after Cancel the list of dialogs must still be
    // empty.
    EXPECT_TRUE(prompts.dialogs.empty());
    EXPECT_EQ(window.epw, first);
    EXPECT_TRUE(window.project_dirty);
    const auto& question = prompts.last();
    EXPECT_EQ(question.icon, QMessageBox::Warning);
    EXPECT_EQ(question.title, QStringLiteral("未保存的项目"));
    EXPECT_EQ(question.text, QStringLiteral("当前项目有未保存更改。是否先保存？"));
    EXPECT_EQ(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Save is the default button, so pressing Enter on the box keeps the work.
    EXPECT_EQ(question.default_button, QMessageBox::Save);

    // Discard, then cancel the file dialog: nothing opens, the project stays dirty, and the
    // recovery file is gone.
    touch(window.session().recovery_path());
    prompts.answers = {QMessageBox::Discard};
    // A null string is the script's form of a file dialog that was cancelled.
    prompts.files = {QString()};
    window.session().open_file();
    ASSERT_EQ(prompts.dialogs.size(), 1u);
    EXPECT_EQ(prompts.dialogs[0].title, QStringLiteral("打开 EPW 气象文件"));
    EXPECT_EQ(prompts.dialogs[0].start, QString());
    EXPECT_EQ(prompts.dialogs[0].filters, QStringLiteral("EPW Files (*.epw);;All Files (*)"));
    EXPECT_EQ(window.epw, first);
    // Discard permits the next step but does not clean the project by itself. The flag falls when
    // another file has really been loaded, so a cancelled dialog leaves the changes marked.
    EXPECT_TRUE(window.project_dirty);
    EXPECT_FALSE(QFileInfo::exists(window.session().recovery_path()));

    // Save without a project path goes through Save As, then the chosen file opens.
    prompts.answers = {QMessageBox::Save};
    // The names are handed out in order: the first answers Save As, the second the open dialog
    // that follows it. The first has no suffix and ends up as "A项目.tvl".
    prompts.files = {in_dir(QStringLiteral("A项目")), b};
    window.session().open_file();
    // One dialog from the Discard round, then Save As, then the open dialog: 1 + 2 = 3.
    ASSERT_EQ(prompts.dialogs.size(), 3u);
    EXPECT_EQ(prompts.dialogs[1].title, QStringLiteral("项目另存为"));
    // The proposed name is that of the loaded EPW with its suffix exchanged: A.epw gives A.tvl.
    EXPECT_EQ(prompts.dialogs[1].start, QStringLiteral("A.tvl"));
    EXPECT_EQ(prompts.dialogs[1].filters, QStringLiteral("Tavoline Projects (*.tvl)"));
    EXPECT_TRUE(QFileInfo::exists(in_dir(QStringLiteral("A项目.tvl"))));
    // 8,784 rows show that the leap year file is now the loaded one.
    EXPECT_EQ(window.epw->n_rows, 8784);
    EXPECT_FALSE(window.project_dirty);
    EXPECT_TRUE(window.origin().project_path.isEmpty());  // an EPW load leaves no project

    // A cancelled Save As refuses: the open-project dialog never comes.
    window.record_change(QStringLiteral("再改"));
    prompts.answers = {QMessageBox::Save};
    prompts.files = {QString()};
    window.session().open_project();
    // The count rises from 3 to 4 by the Save As dialog alone; an open-project dialog would have
    // made it 5.
    ASSERT_EQ(prompts.dialogs.size(), 4u);
    EXPECT_EQ(prompts.dialogs[3].title, QStringLiteral("项目另存为"));
    EXPECT_TRUE(window.project_dirty);
}

// The state during a load is gone once load_file() returns. It is therefore copied out from inside
// the overview's refresh, which runs while the dialog is up, and checked afterwards against the
// state after the load.
TEST_F(ProjectHandlingTest, AnEpwLoadRecordsItsFileAndRefreshesThePagesUnderTheBusyDialog) {
    test::Journal journal;
    MainWindow window(test::recording_pages(journal));
    auto& prompts = test::script(window);
    const QString path = common(QStringLiteral("Beijing.epw"));
    // Data edited seven times before, with an entry logged, and saved as a project.
    test::put_data(window, std::make_shared<EPWData>(epw_io::parse(path)));
    window.record_change({});
    // A revision other than zero is needed to see below whether the load resets the counter.
    test::advance_revision(window, 7);
    // The save gives the window a project path, so that the later check for an empty path has
    // something to prove.
    ASSERT_TRUE(window.session().save_to(in_dir(QStringLiteral("old.tvl"))));
    // Taking the journal also empties it; what follows holds the calls of the load under test and
    // none from the setup.
    journal.take();
    // Unsaved changes the user chose to discard: the title under the busy box drops their mark.
    window.project_dirty = true;

    // These are copies by value, because the dialog they are read from no longer exists when they
    // are compared.
    struct Seen {
        QString label, title, window_title, status;
        bool restoring = false;
        bool modal = false;
    } seen;
    journal.on_refresh = [&](const QString& key) {
        if (key != u"overview") return;
        // Without a dialog the fields keep their defaults, so the comparisons below fail instead
        // of a null pointer being followed.
        if (QProgressDialog* busy = busy_dialog()) {
            seen.label = busy->labelText();
            seen.title = busy->windowTitle();
            seen.modal = busy->windowModality() == Qt::WindowModal;
        }
        seen.restoring = window.session().restoring();
        seen.window_title = window.windowTitle();
        seen.status = test::find_named<QLabel>(window, "load_status")->text();
    };
    // The current directory belongs to the whole process, so it is put back directly after the one
    // load that needs a relative path.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    window.load_file(QStringLiteral("./Beijing.epw"));
    ASSERT_TRUE(QDir::setCurrent(previous));

    // Each of the ten pages refreshes exactly once. The overview comes first, so what it saw is
    // the state before the other nine had run.
    EXPECT_EQ(journal.take(),
              (QStringList{QStringLiteral("overview:data"), QStringLiteral("windrose:data"), QStringLiteral("psychro:data"), QStringLiteral("comfort:data"),
                           QStringLiteral("air_handling:data"), QStringLiteral("timeseries:data"), QStringLiteral("editor:data"), QStringLiteral("quality:data"),
                           QStringLiteral("design:data"), QStringLiteral("export:data")}));
    EXPECT_EQ(seen.label, QStringLiteral("数据校验与计算中…"));
    EXPECT_EQ(seen.title, QStringLiteral("加载中"));
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.restoring);
    // File name, clean flag and status line are already those of the new file when the first page
    // refreshes; there is no " *" although the project was dirty before the load.
    EXPECT_EQ(seen.window_title, QStringLiteral("Tavoline 栖岚 — Beijing.epw"));
    const QString status = QStringLiteral("已加载：Beijing.epw  |  普通全年（365天 / 8,760小时）  |  站点：Synthetic City");
    EXPECT_EQ(seen.status, status);

    EXPECT_EQ(busy_dialog(), nullptr);
    EXPECT_FALSE(window.session().restoring());
    EXPECT_FALSE(window.project_dirty);
    // The window's record holds the resolved path, without the "./" that was passed in. A later
    // change of the current directory therefore cannot make it point elsewhere.
    EXPECT_EQ(window.origin().file_path, absolute(path));
    EXPECT_TRUE(window.origin().project_path.isEmpty());
    EXPECT_EQ(window.origin().source_sha256, sha256_upper(path));
    EXPECT_TRUE(window.change_log.empty());
    // The log is emptied by the load but the revision stays at 7. Setting it back would let a
    // number already used for the earlier data stand for the new data.
    EXPECT_EQ(window.data_revision, 7);
    EXPECT_EQ(test::find_named<QLabel>(window, "load_status")->text(), status);
    EXPECT_TRUE(prompts.boxes.empty());
    // The recent list takes the path as it was passed.
    EXPECT_EQ(window.session().recent_files(), QStringList{QStringLiteral("./Beijing.epw")});
}

// The file must be parsed before the window gives anything up. A failure at that point leaves the
// data object, the title and the recent list as they were, and still takes down the busy dialog
// and the restore flag.
TEST_F(ProjectHandlingTest, AFileThatCannotBeParsedKeepsEverythingAndIsNotListed) {
    MainWindow window;
    auto& prompts = test::script(window);
    window.load_file(common());
    const auto data = window.epw;
    const QStringList recent = window.session().recent_files();
    // A single header line is far from an EPW, which has eight of them before the first hour, so
    // the parser has to refuse it.
    const QString bad = test::write_file(dir, QStringLiteral("bad.epw"), QByteArray("LOCATION,only one line\n"));

    window.load_file(bad);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().icon, QMessageBox::Critical);
    EXPECT_EQ(prompts.last().title, QStringLiteral("打开失败"));
    // The text after this prefix is the parser's own message, so the comparison stops at the
    // prefix.
    EXPECT_TRUE(prompts.last().text.startsWith(QStringLiteral("无法解析文件：\n")));
    EXPECT_EQ(window.epw, data);
    EXPECT_EQ(window.session().recent_files(), recent);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — A.epw"));
    EXPECT_FALSE(window.session().restoring());
    EXPECT_EQ(busy_dialog(), nullptr);
}

TEST_F(ProjectHandlingTest, CoverageWarningsComeInOneBoxAfterTheLoad) {
    MainWindow window;
    auto& prompts = test::script(window);
    window.load_file(EpwBuilder::common_year().header(4, QStringLiteral("HOLIDAYS/DAYLIGHT SAVINGS,Yes,0,0,0")).write(dir));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().icon, QMessageBox::Warning);
    EXPECT_EQ(prompts.last().title, QStringLiteral("EPW 年度覆盖提示"));
    EXPECT_EQ(prompts.last().text, QStringLiteral("该文件可以继续打开，但以下项目可能影响年度统计：\n\n"
                                                  "• EPW表头的 LeapYear Observed=Yes 与实际日期不包含2月29日不一致"));
    // The warning does not refuse the file: it is open, and the project counts as unchanged.
    EXPECT_TRUE(window.epw);
    EXPECT_FALSE(window.project_dirty);
}

// One page that fails must not leave the pages after it showing the old data.
TEST_F(ProjectHandlingTest, APageThatFailsToRefreshIsReportedOnceAndTheOthersStillRefresh) {
    test::Journal journal;
    MainWindow window(test::recording_pages(journal));
    auto& prompts = test::script(window);
    // The named page throws from its refresh. It is the second of ten, so eight pages are still to
    // come when it fails.
    journal.failing_refresh = QStringLiteral("windrose");
    const QString path = common();
    window.load_file(path);

    // Ten entries mean that the failing page was called too and that the eight after it were not
    // dropped.
    EXPECT_EQ(journal.take().size(), 10);
    // The row count on the editor's button is written by its refresh, so 365 × 24 = 8,760 proves
    // that the editor, which comes after the failing page, took the new data.
    EXPECT_EQ(find_named<QRadioButton>(*window.editor, "rb_all")->text(), QStringLiteral("全部（8,760 行）"));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().icon, QMessageBox::Warning);
    EXPECT_EQ(prompts.last().title, QStringLiteral("页面刷新提示"));
    // The box names the page by its tab title and adds the text of the exception.
    EXPECT_EQ(prompts.last().text, QStringLiteral("“风玫瑰”页无法刷新\nwindrose 页面刷新出错"));
    EXPECT_FALSE(window.session().restoring());
    EXPECT_FALSE(window.project_dirty);
    // A page that fails is not a failed load: the file still enters the recent list and the
    // project is clean.
    EXPECT_EQ(window.session().recent_files().value(0), path);

    // An edit: the summary is still shown, the other impacted pages refresh, then the
    // failure goes on to the page that edited.
    find_named<QRadioButton>(*window.editor, "rb_all")->setText(QStringLiteral("(stale)"));
    EXPECT_THROW(window.commit_epw_edit(QStringList{QStringLiteral("wind_speed")}), TavolineError);
    // The "(stale)" mark set above can vanish only if the editor's summary was written again, so
    // this tells a real refresh from a text that happened to be right already.
    EXPECT_EQ(find_named<QRadioButton>(*window.editor, "rb_all")->text(), QStringLiteral("全部（8,760 行）"));
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(QStringLiteral("EPW数据编辑：")));
    // The exception does not undo the edit. It is announced in the status bar and leaves the
    // project with unsaved changes.
    EXPECT_TRUE(window.project_dirty);
}

// Timers that fire while the busy dialog paints must see the load under way: an autosave
// then would write the new data with the old project's state.
TEST_F(ProjectHandlingTest, TheRestoreFlagIsUpBeforePendingEventsRunAndAlwaysComesDown) {
    MainWindow window;
    auto& prompts = test::script(window);
    window.load_file(week());
    window.record_change(QStringLiteral("改"));
    ASSERT_TRUE(window.project_dirty);

    std::vector<bool> seen;
    // A zero timer fires the next time events are processed. The test calls the loads directly and
    // never returns to an event loop, so the timer can only run while the busy dialog is being
    // painted inside the load. The flag is noted first, then an autosave is tried at that very
    // moment.
    const auto probe = [&] {
        QTimer::singleShot(0, &window, [&] {
            seen.push_back(window.session().restoring());
            window.session().autosave();
        });
    };
    probe();
    window.load_file(other_days());
    probe();
    window.load_file(in_dir(QStringLiteral("missing.epw")));  // fails after the dialog painted
    // One probe for the good load and one for the failing load, both run with the flag up.
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    // The project was dirty when the timer fired, so an autosave had a reason to write. That no
    // recovery file exists shows that the restore flag held it back.
    EXPECT_FALSE(QFileInfo::exists(window.session().recovery_path()));
    EXPECT_FALSE(window.session().restoring());

    window.session().save_to(in_dir(QStringLiteral("p.tvl")));
    // The save just cleaned the project. It must be dirty again, or the autosave would have
    // nothing to do and the check below would prove nothing.
    window.record_change(QStringLiteral("改"));
    probe();
    window.load_project(in_dir(QStringLiteral("p.tvl")));
    probe();
    window.load_project(in_dir(QStringLiteral("nothing.tvl")));
    // The project loads, one good and one of a missing file, add two more probes: 2 + 2 = 4.
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true}));
    EXPECT_FALSE(QFileInfo::exists(window.session().recovery_path()));
    EXPECT_FALSE(window.session().restoring());
    // The two EPW loads each show their coverage box and the two missing files each their failure.
    // The project load adds no coverage box of its own, although it holds the same part year.
    EXPECT_EQ(prompts.titles(), (QStringList{QStringLiteral("EPW 年度覆盖提示"), QStringLiteral("EPW 年度覆盖提示"),
                                             QStringLiteral("打开失败"), QStringLiteral("打开失败")}));
}

// The window is brought to a state that is recognisable in many places, saved, changed everywhere
// and loaded again. Values prove what came back; the journal proves in what order, which matters
// because a later step may overwrite what an earlier one set.
TEST_F(ProjectHandlingTest, SaveThenLoadRestoresDataPathsLogAndPageStatesInOrder) {
    test::Journal journal;
    MainWindow window(test::recording_pages(journal));
    auto& prompts = test::script(window);
    const QString a = week();
    window.load_file(a);
    // Each field of the entry is filled, so that a field lost on the way to the file and back
    // shows up when the logs are compared.
    window.record_change(QStringLiteral("单元格编辑"), QStringLiteral("drybulb"), 3, QStringLiteral("1.0"),
                         QStringLiteral("2.0"), QStringLiteral("备注"));
    find_named<QSpinBox>(*window.windrose, "ds")->setValue(40);
    // Flipping the box gives a state other than the default whatever that default is.
    find_named<QCheckBox>(*window.windrose, "chk_calm")->setChecked(!find_named<QCheckBox>(*window.windrose, "chk_calm")->isChecked());
    find_named<QComboBox>(*window.design, "fmt_sel")->setCurrentIndex(find_named<QComboBox>(*window.design, "fmt_sel")->count() - 1);
    find_named<QCheckBox>(*window.export_tab, "chk")->setChecked(false);
    find_named<QSpinBox>(*window.timeseries, "pdf_bins")->setValue(33);
    window.toggle_theme();  // light
    window.tabs->setCurrentIndex(5);
    const auto saved_log = window.change_log;
    // Taken before the save, this digest is the reference for both the snapshot in the manifest
    // and the data after the load.
    const QString digest = project_io::working_sha256(*window.epw);
    // A recovery file is put in place so that its removal by the save can be seen.
    touch(window.session().recovery_path());

    prompts.files = {in_dir(QStringLiteral("项目"))};  // no suffix: saved with ".tvl"
    ASSERT_TRUE(window.session().save());
    const QString project = absolute(in_dir(QStringLiteral("项目.tvl")));
    EXPECT_EQ(window.origin().project_path, project);
    EXPECT_FALSE(window.project_dirty);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — 项目.tvl"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已保存：") + project);
    // The message goes away by itself after 8 seconds; the one after a project load stays for 12.
    EXPECT_EQ(status_timeout(window), 8000);
    EXPECT_EQ(window.session().recent_projects().value(0), project);
    EXPECT_FALSE(QFileInfo::exists(window.session().recovery_path()));
    const ProjectLoadResult written = project_io::load(project);
    EXPECT_EQ(written.manifest["state"]["main"],
              (nlohmann::ordered_json{{"theme", "light"}, {"active_tab", 5}, {"project_path", nullptr}}));  // collected before the save
    // The manifest says whether a file was written by the user's save or by the autosave.
    EXPECT_FALSE(written.manifest["autosave"].get<bool>());
    EXPECT_EQ(written.manifest["analysis_snapshot"]["working_sha256"], digest.toStdString());
    // A control is stored with its kind beside its value. On loading, a record whose kind does not
    // fit the control is skipped, as the test of saved controls shows.
    EXPECT_EQ(written.manifest["state"]["tab_controls"]["windrose"]["ds"], (json{{"type", "number"}, {"value", 40}}));

    // A second save goes to the project path without asking.
    window.record_change(QStringLiteral("再改"));
    ASSERT_TRUE(window.session().save());
    EXPECT_TRUE(prompts.files.empty());
    // The log now holds two entries, the cell edit and the second change. The loaded log must
    // equal this one and not the one taken before the first save.
    const auto log_after_save = window.change_log;

    // Everything changes before the load.
    window.load_file(other_days());
    find_named<QSpinBox>(*window.windrose, "ds")->setValue(1);
    window.toggle_theme();
    window.tabs->setCurrentIndex(0);
    // The refreshes caused by the changes above are dropped, so the journal compared at the end
    // begins with the project load.
    journal.take();

    const json result = window.load_project(project);
    // The null for consistency means that no comparison took place, which differs from false.
    // Together with the empty list and no recalculation this is the outcome for a project without
    // a saved comfort result.
    EXPECT_EQ(result, (json{{"ok", true},
                            {"source_status", "match"},
                            {"working_sha256", digest.toStdString()},
                            {"analysis_consistent", json()},
                            {"analysis_mismatches", json::array()},
                            {"analysis_recalculated", false}}));
    EXPECT_EQ(project_io::working_sha256(*window.epw), digest);
    EXPECT_EQ(window.origin().file_path, absolute(a));
    EXPECT_EQ(window.origin().project_path, project);
    EXPECT_EQ(window.origin().source_sha256, sha256_upper(a));
    // The log is replaced by the saved one, and the load adds no entry of its own.
    EXPECT_EQ(window.change_log, log_after_save);
    EXPECT_EQ(window.change_log.front(), saved_log.front());
    EXPECT_EQ(find_named<QSpinBox>(*window.windrose, "ds")->value(), 40);
    EXPECT_EQ(find_named<QSpinBox>(*window.timeseries, "pdf_bins")->value(), 33);
    EXPECT_FALSE(find_named<QCheckBox>(*window.export_tab, "chk")->isChecked());
    EXPECT_EQ(find_named<QComboBox>(*window.design, "fmt_sel")->currentIndex(), find_named<QComboBox>(*window.design, "fmt_sel")->count() - 1);
    EXPECT_EQ(window.theme_mode, PageHost::Theme::light);
    EXPECT_EQ(window.tabs->currentIndex(), 5);
    EXPECT_FALSE(window.project_dirty);  // although the restore changed tracked widgets
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavoline 栖岚 — 项目.tvl"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已恢复 · 源 EPW 哈希一致"));
    EXPECT_EQ(status_timeout(window), 12000);
    EXPECT_EQ(prompts.titles(), QStringList(2, QStringLiteral("EPW 年度覆盖提示")));  // the files' own, and nothing else
    EXPECT_EQ(window.session().recent_projects().value(0), project);
    // The style sheet belongs to the application and would outlive this window, so it is cleared
    // before other tests run.
    qApp->setStyleSheet({});

    // 23 calls in four groups: 10 refreshes, 6 page sections, 5 refreshes after simple controls
    // and 2 theme changes. The data comes first because the sections and controls are applied to
    // pages that already show it. Five pages refresh twice, the second time with their restored
    // settings.
    EXPECT_EQ(journal.take(),
              (QStringList{// the full refresh
                           QStringLiteral("overview:data"), QStringLiteral("windrose:data"), QStringLiteral("psychro:data"), QStringLiteral("comfort:data"),
                           QStringLiteral("air_handling:data"), QStringLiteral("timeseries:data"), QStringLiteral("editor:data"), QStringLiteral("quality:data"),
                           QStringLiteral("design:data"), QStringLiteral("export:data"),
                           // the six page sections, each given its own
                           QStringLiteral("psychro:restore(psychro)"), QStringLiteral("comfort:restore(comfort)"),
                           QStringLiteral("air_handling:restore(air_handling)"), QStringLiteral("editor:restore(editor)"),
                           QStringLiteral("timeseries:restore(timeseries)"), QStringLiteral("overview:restore(overview)"),
                           // the simple controls, each page refreshed after its own
                           QStringLiteral("overview:data"), QStringLiteral("windrose:data"), QStringLiteral("timeseries:data"), QStringLiteral("design:data"),
                           QStringLiteral("export:data"),
                           // the theme: psychrometric, comfort and air handling (both none), quality
                           QStringLiteral("psychro:theme"), QStringLiteral("quality:theme")}));
}

// A project load inspects the data under its busy dialog; the report it shows is that of the
// data as loaded, and the window does not check the same data once more behind it.
TEST_F(ProjectHandlingTest, AProjectLoadChecksTheDataOnceAndShowsThatReport) {
    const QString project = in_dir(QStringLiteral("week.tvl"));
    {
        // The window that writes the project lives in its own scope and is gone before the next
        // one opens, so the file is the only thing passed on.
        MainWindow first;
        test::script(first);
        first.load_file(week());
        ASSERT_TRUE(first.session().save_to(project));
    }
    MainWindow window;
    test::script(window);
    // Every check counted, on the GUI thread or behind it.
    auto checks = std::make_shared<std::atomic<int>>(0);
    // The inspection may run on a worker thread, hence the atomic counter. The lambda holds its
    // own share of it, so the counter lives as long as the page can still call the function.
    window.quality->set_inspection([checks](const EPWData* data, ProgressSink* progress) {
        ++*checks;
        return data_quality::inspect(data, progress);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.load_project(project);
    // The wait covers checks that run in the background. A second check that had been started
    // would still be running when load_project() returns, and the count would be read too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.background_tasks_active(); }, 60000));
    // A finished task may have queued further calls on the GUI thread; a few rounds of events let
    // those run before the count is read.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(test::find_only<BackgroundTaskController>(*window.quality).active());
    // The count is read before the explicit refresh further down, so that refresh cannot add to
    // it.
    EXPECT_EQ(checks->load(), 1) << "the loaded data was checked again";
    const QualityReport::Summary loaded = window.quality->report().summary;
    const std::size_t issues = window.quality->report().issues.size();
    EXPECT_EQ(loaded.total, window.epw->n_rows);
    // A report made anew from the same data must agree with the one the load left, in its totals
    // and in the number of issues.
    window.quality->refresh_report();
    const QualityReport::Summary fresh = window.quality->report().summary;
    EXPECT_EQ(std::tuple(loaded.total, loaded.core_missing, loaded.abnormal, loaded.excluded),
              std::tuple(fresh.total, fresh.core_missing, fresh.abnormal, fresh.excluded));
    EXPECT_EQ(window.quality->report().issues.size(), issues);
}

// A window in sight computes a loaded project for the page the project shows, and the others
// when they are shown: what each page shows then, the load's record, the change log and the
// comfort snapshot are those of a window that is not shown, where every page refreshes at once.
TEST_F(ProjectHandlingTest, APageOutOfSightShowsTheLoadedProjectWhenShownAsAnImmediateRefreshDoes) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString project = in_dir(QStringLiteral("chicago.tvl"));
    {
        // This window makes a project with one edited cell, a finished comfort analysis and the
        // editor as its current tab. The comparisons below rest on those three properties.
        MainWindow first;
        test::script(first);
        first.load_file(chicago);
        auto& editor = static_cast<EditorTab&>(*first.editor);
        first.tabs->setCurrentWidget(&editor);
        auto* var = find_named<QComboBox>(editor, "var");
        var->setCurrentIndex(var->findData(QStringLiteral("drybulb")));
        EPWTableModel& model = *editor.model();
        int column = -1;
        // The position of a variable's column depends on what the table currently shows, so the
        // column is searched by name. If it is not there, -1 remains and the assertion below stops
        // the test.
        for (int c = EPWTableModel::BASE_COLUMNS; c < model.columnCount(); ++c)
            if (model._var_of(c) == u"drybulb") column = c;
        ASSERT_GE(column, 0);
        ASSERT_TRUE(model.setData(model.index(4000, column), QStringLiteral("41.5")));
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();  // the commit is queued
        // One entry proves that the queued commit has run. Saving earlier would have left the edit
        // out of the change log.
        ASSERT_EQ(first.change_log.size(), 1u);
        // The analysis has to be finished before the save. Without a result there would be no
        // snapshot to compare, and the load would report null and not true.
        first.comfort->refresh_analysis(false, true);
        ASSERT_TRUE(first.comfort->analysis().result());
        ASSERT_TRUE(first.session().save_to(project));
    }
    // The texts and numbers are copied out so that two windows, loaded one after the other, can be
    // compared field by field.
    struct Seen {
        json record;
        std::string change_log, comfort;
        QString preview, integrity, pressure, status;
        std::optional<PsychroPlotData> points;
    };
    // The log and the comfort snapshot are read before the first tab change, since showing a page
    // may compute something. Making the overview and then the psychrometric page current is what
    // brings a delayed page up to date in a visible window.
    const auto seen_after_showing = [](MainWindow& window, const json& record) {
        Seen s;
        s.record = record;
        s.change_log = project_state::change_log_to_json(window.change_log).dump();
        s.comfort = window.comfort->analysis().snapshot(window.comfort->basis(), true).dump();
        window.tabs->setCurrentWidget(window.overview);
        s.preview = find_named<QLabel>(*window.overview, "_dc_preview")->text();
        s.integrity = find_named<QLabel>(*window.overview, "val_lbl")->text();
        window.tabs->setCurrentWidget(window.psychro);
        s.points = static_cast<PsychroTab&>(*window.psychro).plot_data();
        s.pressure = find_named<QLabel>(*window.psychro, "pressure_info")->text();
        s.status = find_named<QLabel>(*window.psychro, "hover_lbl")->text();
        return s;
    };

    // The window that is never shown refreshes its pages at once and so supplies the expected
    // values.
    MainWindow unseen;
    test::script(unseen);
    const json unseen_record = unseen.load_project(project);
    ASSERT_TRUE(unseen_record.at("ok").get<bool>());
    const Seen expected = seen_after_showing(unseen, unseen_record);

    MainWindow window;
    test::script(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto& psychro = static_cast<PsychroTab&>(*window.psychro);
    // The count is taken after the window is on screen, so draws caused by showing it are not
    // blamed on the load.
    const std::uint64_t draws = psychro.draw_count();
    const json record = window.load_project(project);
    // The project was saved with the editor in front, so the overview and the chart are both out
    // of sight after the load.
    EXPECT_EQ(window.tabs->currentWidget(), window.editor);
    // The overview creates this label when it computes, so its absence shows that the work was put
    // off.
    EXPECT_EQ(window.overview->findChild<QLabel*>(QStringLiteral("_dc_preview")), nullptr)
        << "the overview computed the project out of sight";
    EXPECT_EQ(psychro.draw_count(), draws) << "the chart was drawn out of sight";
    const Seen shown = seen_after_showing(window, record);
    EXPECT_EQ(psychro.draw_count(), draws + 1) << "the chart catches up with one draw";

    EXPECT_EQ(shown.record, expected.record);
    EXPECT_EQ(shown.record.at("analysis_consistent"), json(true));
    EXPECT_EQ(shown.change_log, expected.change_log);
    // Two empty logs would be equal as well. The single entry here, like the check against "{}"
    // below, rules out that both windows agree only because both lost the content.
    EXPECT_EQ(json::parse(shown.change_log).size(), 1u);
    EXPECT_EQ(shown.comfort, expected.comfort);
    EXPECT_NE(shown.comfort, "{}");
    EXPECT_EQ(shown.preview, expected.preview);
    EXPECT_EQ(shown.integrity, expected.integrity);
    EXPECT_EQ(shown.pressure, expected.pressure);
    EXPECT_EQ(shown.status, expected.status);
    ASSERT_TRUE(shown.points && expected.points);
    EXPECT_EQ(shown.points->source_indices, expected.points->source_indices);
    // The values are compared element by element without a tolerance: a delayed computation from
    // the same data must give the same numbers.
    EXPECT_TRUE((shown.points->tdb == expected.points->tdb).all());
    EXPECT_TRUE((shown.points->rh == expected.points->rh).all());
    EXPECT_EQ(shown.points->p_kPa, expected.points->p_kPa);
    // The cell edited in the first window has come through the file, so the project holds the
    // working data and not the untouched EPW.
    EXPECT_EQ(window.epw->get(u"drybulb")[4000], 41.5);
}

TEST_F(ProjectHandlingTest, SaveAsNamesTheProjectAndNeverReplacesAnotherFileUnasked) {
    MainWindow window;
    auto& prompts = test::script(window);
    window.load_file(common(QStringLiteral("Beijing.2024.epw")));

    // The last field says whether the final name, after the suffix rule, is already taken. In that
    // case the script answers No and the save must report false.
    struct Case {
        QString chosen;
        QString written;
        bool asks;
    };
    // Known bytes stand in the target, so a replacement that was not allowed would be noticed.
    touch(in_dir(QStringLiteral("y.tvl")), "keep me");
    // The cases cover the naming rule: no suffix gets ".tvl"; another suffix is exchanged, and
    // just the last one, so a.b.txt becomes a.b.tvl; ".TVL" counts as the right suffix and stays
    // as typed. In the last case y.epw becomes y.tvl, a file the dialog was never asked about, so
    // the window has to ask.
    const Case cases[] = {
        {in_dir(QStringLiteral("x")), in_dir(QStringLiteral("x.tvl")), false},
        {in_dir(QStringLiteral("a.b.txt")), in_dir(QStringLiteral("a.b.tvl")), false},
        {in_dir(QStringLiteral("Z.TVL")), in_dir(QStringLiteral("Z.TVL")), false},
        {in_dir(QStringLiteral("y.epw")), in_dir(QStringLiteral("y.tvl")), true},
    };
    for (const Case& c : cases) {
        prompts.boxes.clear();
        prompts.files = {c.chosen};
        if (c.asks) prompts.answers = {QMessageBox::No};
        const bool saved = window.session().save_as();
        // The proposal comes from the EPW on each turn and not from the project saved just before.
        // Only the last suffix goes: Beijing.2024.epw gives Beijing.2024.tvl.
        EXPECT_EQ(prompts.dialogs.back().start, QStringLiteral("Beijing.2024.tvl"));
        EXPECT_EQ(saved, !c.asks) << c.chosen.toStdString();
        EXPECT_EQ(prompts.boxes.size(), c.asks ? 1u : 0u) << c.chosen.toStdString();
        if (!c.asks) {
            EXPECT_EQ(window.origin().project_path, c.written);
            // The naming function on its own gives the same path as the one the save really used.
            EXPECT_EQ(project_state::project_file_target(c.chosen), c.written);
        }
    }
    EXPECT_EQ(prompts.last().title, QStringLiteral("项目另存为"));
    EXPECT_EQ(prompts.last().text, QStringLiteral("项目将保存为：\n%1\n该文件已存在，是否替换？").arg(in_dir(QStringLiteral("y.tvl"))));
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_EQ(read_file(in_dir(QStringLiteral("y.tvl"))), QByteArray("keep me"));
    // The refused replacement leaves the path of the save before it, which was Z.TVL.
    EXPECT_EQ(window.origin().project_path, in_dir(QStringLiteral("Z.TVL")));

    prompts.files = {in_dir(QStringLiteral("y.epw"))};
    prompts.answers = {QMessageBox::Yes};
    EXPECT_TRUE(window.session().save_as());
    EXPECT_EQ(window.origin().project_path, in_dir(QStringLiteral("y.tvl")));
    // The file was plain text a moment ago; that it loads as a project proves that Yes replaced
    // it.
    EXPECT_NO_THROW(project_io::load(in_dir(QStringLiteral("y.tvl"))));

    // Cancelled dialog: false and nothing changes.
    prompts.files = {QString()};
    EXPECT_FALSE(window.session().save_as());
    EXPECT_EQ(window.origin().project_path, in_dir(QStringLiteral("y.tvl")));
}

TEST_F(ProjectHandlingTest, AFailedSaveIsReportedAndChangesNothing) {
    MainWindow window;
    auto& prompts = test::script(window);
    window.load_file(common());
    window.record_change(QStringLiteral("改"));
    // A regular file takes the name "file", so no folder can be made under it and the save must
    // fail on the way to its target.
    touch(in_dir(QStringLiteral("file")));
    const QString impossible = in_dir(QStringLiteral("file/sub/p.tvl"));  // a folder inside a file

    EXPECT_FALSE(window.session().save_to(impossible));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().icon, QMessageBox::Critical);
    EXPECT_EQ(prompts.last().title, QStringLiteral("保存失败"));
    EXPECT_TRUE(prompts.last().text.startsWith(QStringLiteral("无法保存项目：\n")));
    // The fixed prefix is 8 characters long with its line break, so a longer text means that the
    // reason for the failure follows it.
    EXPECT_GT(prompts.last().text.size(), 8);
    EXPECT_TRUE(window.project_dirty);
    EXPECT_TRUE(window.origin().project_path.isEmpty());
    EXPECT_TRUE(window.session().recent_projects().isEmpty());

    // The autosave fails silently.
    EXPECT_FALSE(window.session().save_to(impossible, true));
    // The second argument marks the save as an autosave: it reports failure by its return value
    // and the count stays at the one box of the user's save.
    EXPECT_EQ(prompts.boxes.size(), 1u);
    // Nothing to save without data or without a path.
    EXPECT_FALSE(window.session().save_to(QString()));
    MainWindow empty;
    // A window without data refuses before it touches the disk, so no file appears even though the
    // path is usable.
    EXPECT_FALSE(empty.session().save_to(in_dir(QStringLiteral("e.tvl"))));
    EXPECT_FALSE(QFileInfo::exists(in_dir(QStringLiteral("e.tvl"))));
}

// The archive must be readable before anything in the window is replaced. The data object, the
// dirty flag and the one log entry therefore survive both attempts.
TEST_F(ProjectHandlingTest, AProjectThatCannotBeReadChangesNothing) {
    MainWindow window;
    auto& prompts = test::script(window);
    window.load_file(common());
    window.record_change(QStringLiteral("改"));
    const auto data = window.epw;
    const QString bad = test::write_file(dir, QStringLiteral("bad.tvl"), QByteArray("not a zip archive"));

    // The result carries the same text as the box, so a caller that shows no boxes can still tell
    // what went wrong.
    const json interactive = window.load_project(bad);
    EXPECT_FALSE(interactive["ok"].get<bool>());
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().title, QStringLiteral("打开失败"));
    EXPECT_EQ(prompts.last().text.toStdString(), interactive["error"].get<std::string>());
    EXPECT_TRUE(prompts.last().text.startsWith(QStringLiteral("无法读取 .tvl 项目：")));

    // With false as second argument the load returns the same result but shows no box.
    const json quiet = window.load_project(bad, false);
    EXPECT_EQ(quiet, interactive);
    EXPECT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(window.epw, data);
    EXPECT_TRUE(window.project_dirty);
    EXPECT_EQ(window.change_log.size(), 1u);
    EXPECT_TRUE(window.session().recent_projects().isEmpty());
    EXPECT_EQ(busy_dialog(), nullptr);
}

// A half-restored project must not keep the opened file's name, or Ctrl+S would overwrite
// the good project with it.
TEST_F(ProjectHandlingTest, AFailedRestoreKeepsTheNewDataButNeitherThePathNorACleanFlag) {
    test::Journal journal;
    MainWindow window(test::recording_pages(journal));
    auto& prompts = test::script(window);
    window.load_file(week());
    ASSERT_TRUE(window.session().save_to(in_dir(QStringLiteral("good.tvl"))));
    // The bytes of the intact project are kept, to be compared after the attempt to save the
    // half-restored one.
    const QByteArray good = read_file(in_dir(QStringLiteral("good.tvl")));
    // Another file is loaded in between so that the row count tells whose data is in the window:
    // 96 here, 168 in the project.
    window.load_file(other_days());
    prompts.boxes.clear();  // the part years' coverage boxes

    // The editor's section is the fourth of six to be restored. By then the data has been
    // exchanged, so the load can no longer go back to the old state.
    journal.failing_restore = QStringLiteral("editor");
    const json result = window.load_project(in_dir(QStringLiteral("good.tvl")));
    EXPECT_EQ(result, (json{{"ok", false}, {"error", "editor 状态无法恢复"}}));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().icon, QMessageBox::Critical);
    EXPECT_EQ(prompts.last().title, QStringLiteral("恢复失败"));
    EXPECT_EQ(prompts.last().text, QStringLiteral("项目状态无法完整恢复：\neditor 状态无法恢复"));
    EXPECT_EQ(window.epw->n_rows, 7 * 24);  // the project's data stays
    // Without a project path, save() has no file to write to and turns to Save As. This is what
    // keeps the good project from being overwritten.
    EXPECT_TRUE(window.origin().project_path.isEmpty());
    EXPECT_TRUE(window.project_dirty);
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral(" *")));
    EXPECT_FALSE(window.session().restoring());
    // The time series section follows the editor's in the restore order, so its absence shows that
    // the restore ended at the first failure.
    EXPECT_FALSE(journal.take().contains(QStringLiteral("timeseries:restore(timeseries)")));  // stopped there

    prompts.files = {QString()};  // Ctrl+S asks for a name; cancelled
    EXPECT_FALSE(window.session().save());
    EXPECT_EQ(prompts.dialogs.back().title, QStringLiteral("项目另存为"));
    EXPECT_EQ(read_file(in_dir(QStringLiteral("good.tvl"))), good);
}

TEST_F(ProjectHandlingTest, TheSourceCheckReportsHowTheRecordedEpwCompares) {
    // One day: the check reads the recorded digest and the file, never the length of the year.
    const QString a = day(QStringLiteral("A.epw"));
    const QString digest_of_a = sha256_upper(a);
    // The function changes the source file between the save and the load. An empty last field
    // means that no box is expected and ends the case early.
    struct Case {
        const char* name;
        QString policy;
        std::function<void()> after_save;
        QString status;
        QString text;
        QString path_line;
    };
    const Case cases[] = {
        {"match", QStringLiteral("full"), [] {}, QStringLiteral("match"), QStringLiteral("源 EPW 哈希一致"), {}},
        {"changed", QStringLiteral("full"),
         [&] { ASSERT_TRUE(QFile::remove(a)); EpwBuilder::days(QDate(2003, 1, 1), 1).write(dir, QStringLiteral("A.epw")); },
         QStringLiteral("changed"), QStringLiteral("源 EPW 已改变；已使用保存时的内嵌快照"), a},
        // A sparse file of 20 GiB: were it hashed, the load would take minutes; no EPW is so large.
        {"another size", QStringLiteral("full"),
         [&] { QFile file(a); ASSERT_TRUE(file.open(QIODevice::WriteOnly)); ASSERT_TRUE(file.resize(qint64(20) << 30)); },
         QStringLiteral("changed"), QStringLiteral("源 EPW 已改变（文件超过 EPW 上限 64 MB）；已使用保存时的内嵌快照"), a},
        {"missing", QStringLiteral("full"), [&] { ASSERT_TRUE(QFile::remove(a)); }, QStringLiteral("missing"),
         QStringLiteral("源 EPW 不存在；已使用项目内嵌快照"), a},
        {"untracked", QStringLiteral("filename"), [] {}, QStringLiteral("untracked"),
         QStringLiteral("项目按隐私设置未记录源EPW完整路径；已使用内嵌快照"), QStringLiteral("未记录")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        day(QStringLiteral("A.epw"));  // as it was
        // A new window for each case keeps the path policy and the recorded source of one case out
        // of the next.
        MainWindow window;
        auto& prompts = test::script(window);
        // The policy has to be set before the save, because it decides whether the full path
        // enters the project. Under "filename" the load cannot look for the source and reports it
        // as untracked.
        window.project_path_policy = c.policy;
        window.load_file(a);
        prompts.boxes.clear();  // the part year's coverage box
        const QString project = in_dir(QStringLiteral("%1.tvl").arg(QLatin1String(c.name)));
        ASSERT_TRUE(window.session().save_to(project));
        c.after_save();
        const json result = window.load_project(project);
        EXPECT_EQ(result["source_status"], c.status.toStdString());
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已恢复 · ") + c.text);
        // The 24 rows come from the snapshot inside the project, so they are there even in the
        // case where the source has been deleted.
        EXPECT_EQ(window.epw->n_rows, 24);
        EXPECT_EQ(window.origin().source_sha256, digest_of_a);  // as recorded, under either policy
        if (c.path_line.isEmpty()) {
            EXPECT_TRUE(prompts.boxes.empty());
            continue;
        }
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.last().title, QStringLiteral("源 EPW 校验提示"));
        EXPECT_EQ(prompts.last().text, c.text + QStringLiteral("\n\n项目分析不会改用外部文件，因此保存结果仍可复现。\n源路径：") +
                                           c.path_line);
        // Quietly, the same status but no box.
        window.load_project(project, false);
        // The quiet load leaves the count at 1; the result of the check is told in the status bar
        // alone.
        EXPECT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已恢复 · ") + c.text);
        if (c.status == u"untracked") {
            EXPECT_TRUE(window.origin().file_path.isEmpty());
            // No source path is known, so there is nothing to read again and the window says so.
            // For the same reason Save As below has no file name to build on and proposes
            // "Tavoline.tvl".
            window.session().reload_source();
            EXPECT_EQ(prompts.last().text, QStringLiteral("源 EPW 文件不存在。"));
            prompts.files = {QString()};
            window.session().save_as();
            EXPECT_EQ(prompts.dialogs.back().start, QStringLiteral("Tavoline.tvl"));
        }
    }
}

// Projects saved before the source's size was recorded still open and are checked by their
// digest; the size of the file that matched is recorded by the next save.
TEST_F(ProjectHandlingTest, AProjectWithoutTheSourceSizeGetsItFromTheMatchingFile) {
    const QString a = day(QStringLiteral("A.epw"));
    // A missing entry is returned as JSON null, which keeps "not recorded" apart from a size of
    // zero.
    const auto recorded_size = [](const QString& project) {
        return project_io::load(project).manifest["source_epw"].value("size_bytes", nlohmann::json());
    };
    project_io::SaveOptions options;
    options.source_sha256 = sha256_upper(a);  // a digest without a size, as older versions wrote
    const QString old = write_project(QStringLiteral("old.tvl"), a, options);
    ASSERT_TRUE(recorded_size(old).is_null());

    MainWindow window;
    test::script(window);
    // Without a recorded size the digest alone decides, and it matches.
    EXPECT_EQ(window.load_project(old, false)["source_status"], "match");
    // The digest proves that this file is the recorded one, so its size may be added to the
    // record.
    EXPECT_EQ(window.origin().source_size, QFileInfo(a).size());
    const QString resaved = in_dir(QStringLiteral("resaved.tvl"));
    ASSERT_TRUE(window.session().save_to(resaved));
    EXPECT_EQ(recorded_size(resaved), QFileInfo(a).size());

    // A source that no longer matches gives no size to the recorded digest.
    EpwBuilder::days(QDate(2003, 1, 1), 1).write(dir, QStringLiteral("A.epw"));
    // The file now holds a day of another year under the same name, so the digest differs. Its
    // size would describe a file the recorded digest does not belong to, and so the size stays
    // unset.
    EXPECT_EQ(window.load_project(old, false)["source_status"], "changed");
    EXPECT_EQ(window.origin().source_size, std::nullopt);
}

TEST_F(ProjectHandlingTest, TheAnalysisCheckComparesTheSavedSnapshotWithAFreshOne) {
    const QString a = day();
    // This window supplies a real snapshot of the same day; the saved variants below are made from
    // it by changing single fields.
    MainWindow probe;
    test::script(probe);
    probe.load_file(a);
    // The analysis is run before the snapshot is taken, so that the snapshot holds a result to
    // compare with.
    probe.comfort->refresh_analysis(false, true);
    const json fresh = probe.comfort->analysis_snapshot(false);

    struct Case {
        const char* name;
        json saved;
        json consistent;
        json mismatches;
        bool recalculated;
        QString result_text;
        bool box;
    };
    // From one fresh snapshot come three variants: a wrong period under schema 3, the same wrong
    // period under schema 1, and an unchanged one under schema 3.
    json differs = fresh;
    differs["analysis_schema"] = 3;
    differs["period"] = "不是这个时段";
    json legacy = differs;
    legacy["analysis_schema"] = 1;
    json same = fresh;
    same["analysis_schema"] = 3;
    // With schema 3 a difference counts as a failed check and brings the box. With schema 1 the
    // same difference is listed, but consistency is null and the result is marked as recalculated,
    // without a box. An empty snapshot gives null and adds nothing to the status line.
    const Case cases[] = {
        {"differs", differs, false, {"period"}, false, QStringLiteral(" · 分析结果复算不一致"), true},
        {"legacy", legacy, json(), {"period"}, true, QStringLiteral(" · 旧版分析摘要已按项目参数重新计算"), false},
        {"same", same, true, json::array(), false, QStringLiteral(" · 分析结果复算一致"), false},
        {"none", json::object(), json(), json::array(), false, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project_io::SaveOptions options;
        // The load looks for the saved comfort result under this key of the snapshot.
        options.analysis_snapshot = {{"comfort_and_strategy", c.saved}};
        const QString project = write_project(QStringLiteral("%1.tvl").arg(QLatin1String(c.name)), a, options);
        MainWindow window;
        auto& prompts = test::script(window);
        const json result = window.load_project(project);
        EXPECT_EQ(result["analysis_consistent"], c.consistent);
        EXPECT_EQ(result["analysis_mismatches"], c.mismatches);
        EXPECT_EQ(result["analysis_recalculated"], c.recalculated);
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已恢复 · 源 EPW 哈希一致") + c.result_text);
        ASSERT_EQ(prompts.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(prompts.last().title, QStringLiteral("分析复现校验未通过"));
            // The list in the box shows a readable name for the field: "period" appears as "分析时段".
            EXPECT_EQ(prompts.last().text, QStringLiteral("当前版本复算结果与项目保存摘要不一致。\n不一致项目：分析时段\n"
                                                          "工作数据仍已通过 SHA-256 校验；请在数据质量中心查看来源，并重新确认计算版本。"));
        }
    }
}

TEST_F(ProjectHandlingTest, TheSavedTabIsLimitedToThePagesThere) {
    const QString a = day();
    // With ten pages the indices run from 0 to 9, so 15 becomes 9 and -3 becomes 0. The fraction
    // is cut, 4.7 to 4, a number written as text is read, "6" to 6, and text that is no number or
    // null falls back to 0.
    const std::pair<json, int> cases[] = {{15, 9}, {-3, 0}, {4.7, 4}, {"6", 6}, {"abc", 0}, {json(), 0}};
    int k = 0;
    for (const auto& [saved, expected] : cases) {
        project_io::SaveOptions options;
        options.state = {{"main", {{"active_tab", saved}}}};
        const QString project = write_project(QStringLiteral("tab%1.tvl").arg(k++), a, options);
        MainWindow window;
        test::script(window);
        // Tab 3 is not among the expected results, so a load that ignored the saved value would be
        // caught in each case.
        window.tabs->setCurrentIndex(3);
        EXPECT_TRUE(window.load_project(project)["ok"].get<bool>()) << saved.dump();
        EXPECT_EQ(window.tabs->currentIndex(), expected) << saved.dump();
    }
}

// Saved controls that no longer fit are skipped one by one; the rest still come back.
TEST_F(ProjectHandlingTest, SavedControlsThatDoNotFitAreSkippedOneByOne) {
    const QString a = day();
    MainWindow window;
    test::script(window);
    window.load_file(a);
    const QString combo_before = find_named<QComboBox>(*window.design, "fmt_sel")->currentText();
    project_io::SaveOptions options;
    options.state = {{"tab_controls",
                      {{"design", {{"fmt_sel", {{"type", "combo"}, {"text", "不存在的格式"}}}}},
                       {"windrose",
                        {{"ds", {{"type", "number"}, {"value", 12}}},
                         {"de", {{"type", "text"}, {"value", "30"}}},  // of another kind
                         {"calm", {{"type", "number"}, {"value", "0.5"}}},  // a value it cannot take
                         {"spd_lo", {{"type", "text"}, {"value", 1.5}}},
                         {"chk_calm", {{"type", "checked"}, {"value", 1}}},
                         {"unknown", {{"type", "checked"}, {"value", true}}}}},
                       {"export", "not a record"}}}};
    const QString project = write_project(QStringLiteral("controls.tvl"), a, options);
    // The values are read before the load from the window that then loads, so finding them
    // unchanged shows that their records were skipped.
    const int de_before = find_named<QSpinBox>(*window.windrose, "de")->value();
    const double calm_before = find_named<QDoubleSpinBox>(*window.windrose, "calm")->value();
    ASSERT_TRUE(window.load_project(project)["ok"].get<bool>());
    EXPECT_EQ(find_named<QComboBox>(*window.design, "fmt_sel")->currentText(), combo_before);
    // This record fits and is applied although others of the same page do not.
    EXPECT_EQ(find_named<QSpinBox>(*window.windrose, "ds")->value(), 12);
    EXPECT_EQ(find_named<QSpinBox>(*window.windrose, "de")->value(), de_before);
    EXPECT_EQ(find_named<QDoubleSpinBox>(*window.windrose, "calm")->value(), calm_before);
    // A number is accepted for a text field and written out as "1.5". In the same way a 1 counts
    // as true for the check box below.
    EXPECT_EQ(find_named<QLineEdit>(*window.windrose, "spd_lo")->text(), QStringLiteral("1.5"));
    EXPECT_TRUE(find_named<QCheckBox>(*window.windrose, "chk_calm")->isChecked());
}

// A real drop: the event goes to the widget under the pointer and reaches the window,
// which accepts drops.
TEST_F(ProjectHandlingTest, DroppingAFileOnTheWindowOpensIt) {
    MainWindow window;
    auto& prompts = test::script(window);
    window.show();
    const QString a = common();
    // The list starts with a text file that is of no use to the window, so the window has to look
    // through the dropped names for one it can open.
    const auto drop = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(in_dir(QStringLiteral("notes.txt"))), QUrl::fromLocalFile(path)});
        // The events go to the page in the current tab, not to the window, so they have to travel
        // up to the parent that accepts drops.
        QWidget* target = window.tabs->currentWidget();
        const QPoint at(10, 10);
        // Qt gives a drop to the widget that accepted the drag before, so the enter event must be
        // sent and accepted first.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    };
    drop(a);
    ASSERT_TRUE(window.epw);
    EXPECT_EQ(window.origin().file_path, absolute(a));
    EXPECT_TRUE(prompts.boxes.empty());

    ASSERT_TRUE(window.session().save_to(in_dir(QStringLiteral("p.tvl"))));
    // The project must be dirty, or the second drop would open the file without a question.
    window.record_change(QStringLiteral("改"));
    prompts.answers = {QMessageBox::Discard};
    drop(in_dir(QStringLiteral("p.tvl")));
    EXPECT_EQ(prompts.titles(), QStringList{QStringLiteral("未保存的项目")});
    // The same drop takes the .tvl name to the project load, which sets a project path; an EPW
    // load would have left it empty.
    EXPECT_EQ(window.origin().project_path, absolute(in_dir(QStringLiteral("p.tvl"))));
    EXPECT_FALSE(window.project_dirty);
}

// What the reader opens, the project holds: a whole year with one 8,000-character flag saves,
// reopens with that flag whole and is autosaved.
TEST_F(ProjectHandlingTest, AYearWithALongFlagSavesReopensWholeAndIsAutosaved) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    QList<QByteArray> lines = read_file(chicago).split('\n');
    QList<QByteArray> fields = lines[8 + 3999].split(',');
    fields[5] = QByteArray(8000, 'A');
    lines[8 + 3999] = fields.join(',');
    const QString path = in_dir(QStringLiteral("long_flag.epw"));
    touch(path, lines.join('\n'));

    MainWindow window;
    auto& prompts = test::script(window);
    window.load_file(path);
    ASSERT_TRUE(window.epw);
    // The reader must keep all 8,000 characters; if it cut them, the comparisons after saving
    // would agree on the shortened text.
    ASSERT_EQ(window.epw->flags[3999], QString(8000, u'A'));
    prompts.files = {in_dir(QStringLiteral("long.tvl"))};
    ASSERT_TRUE(window.session().save_as());
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已保存：") + in_dir(QStringLiteral("long.tvl")));
    EXPECT_EQ(prompts.titles().filter(QStringLiteral("保存失败")), QStringList());

    // The save has just cleaned the project, so a change is recorded to give the autosave
    // something to write.
    window.record_change(QStringLiteral("改"));
    window.session().autosave();
    EXPECT_EQ(project_io::load(window.session().recovery_path()).epw->flags, window.epw->flags);
    // The autosave leaves the message of the user's save in the status bar, so it reports neither
    // success nor failure there.
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("项目已保存：") + in_dir(QStringLiteral("long.tvl")));

    MainWindow other;
    test::script(other);
    ASSERT_TRUE(other.load_project(in_dir(QStringLiteral("long.tvl")), false)["ok"].get<bool>());
    EXPECT_EQ(other.epw->flags, window.epw->flags);
}

// Two windows with one project: a save over the file that something else wrote since this
// window read or wrote it asks first, and No keeps what is there; a file only touched asks
// nothing.
TEST_F(ProjectHandlingTest, ASaveOverAProjectFileChangedOnDiskAsksFirst) {
    const QString project = absolute(in_dir(QStringLiteral("shared.tvl")));
    MainWindow first;
    auto& one = test::script(first);
    first.load_file(day());
    ASSERT_TRUE(first.session().save_to(project));
    MainWindow second;
    auto& two = test::script(second);
    // Both windows now know the file in the same state. From here the one that saves first makes
    // the other's view of it old.
    ASSERT_TRUE(second.load_project(project, false)["ok"].get<bool>());

    first.record_change(QStringLiteral("第一个窗口的编辑"));
    ASSERT_TRUE(first.session().save());  // its own file as it wrote it: no question
    // These bytes are what must still be in the file after the second window's save is refused.
    const QByteArray firsts = read_file(project);

    second.record_change(QStringLiteral("第二个窗口的编辑"));
    two.answers = {QMessageBox::No};
    EXPECT_FALSE(second.session().save());
    ASSERT_EQ(two.boxes.size(), 1u);
    EXPECT_EQ(two.last().icon, QMessageBox::Warning);
    EXPECT_EQ(two.last().title, QStringLiteral("项目文件已被更改"));
    EXPECT_EQ(two.last().text,
              QStringLiteral("本窗口上次打开或保存项目之后，项目文件已被其他窗口或程序改写：\n%1\n\n覆盖将丢失那些更改。是否仍要覆盖？")
                  .arg(QDir::toNativeSeparators(project)));
    EXPECT_EQ(two.last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(two.last().default_button, QMessageBox::No);
    EXPECT_EQ(read_file(project), firsts);
    // A refused save leaves the changes unsaved, so they are not lost when the window is closed
    // later.
    EXPECT_TRUE(second.project_dirty);

    two.answers = {QMessageBox::Yes};
    ASSERT_TRUE(second.session().save());
    EXPECT_FALSE(second.project_dirty);
    // The last log entry in the file tells whose save is on disk.
    EXPECT_EQ(project_io::load(project).manifest["change_log"].back()["action"], "第二个窗口的编辑");

    // Now the first window's view is the old one: its save asks in its turn, Save As too.
    first.record_change(QStringLiteral("再改"));
    one.answers = {QMessageBox::No};
    one.files = {project};
    EXPECT_FALSE(first.session().save_as());
    // The boxes are filtered by title because this window also showed the coverage box of its
    // one-day file.
    EXPECT_EQ(one.titles().filter(QStringLiteral("项目文件已被更改")).size(), 1);
    EXPECT_EQ(project_io::load(project).manifest["change_log"].back()["action"], "第二个窗口的编辑");

    // The same bytes under a new time are no change.
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The modification time moves one hour ahead while the content stays. Qt needs the file open
    // to set it.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    second.record_change(QStringLiteral("又改"));
    EXPECT_TRUE(second.session().save());
    // The two boxes are the ones answered No and Yes before. A third would mean that the new time
    // alone was taken for a change.
    EXPECT_EQ(two.boxes.size(), 2u);
}

}  // namespace
}  // namespace tavoline
