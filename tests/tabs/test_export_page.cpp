// The export page on a test host: its buttons and dialogs, the quick CSVs, the background
// exports of a real year with their outcomes on the strip and in the boxes, cancellation,
// a data change during a job, refusals and failures.

#include "tabs/export/export_tab.h"

#include "core/npy_io.h"
#include "page_host_double.h"
#include "tabs/fake_prompts.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "support/xlsx_cells.h"
#include "ui/background_task.h"
#include "ui/task_progress.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::Box;
using test::find_named;
using test::FakePrompts;

const char* const BUTTONS[] = {"btn", "btn_c", "btn_s", "btn_x", "btn_all", "btn_r", "btn_pdf"};

class ExportPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = new ExportTab(host);
        host.export_tab = page;
        host.tabs->addTab(page, u"导出"_s);
        prompts = test::install_prompts(*page);
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
    }

    void load(const QString& path) {
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(path)));
        host.data_origin.file_path = path;
    }
    bool load_chicago() {
        const auto path = test::test_data_file(u"chicago.epw"_s);
        if (path) load(*path);
        return path.has_value();
    }
    void load_year() { load(test::EpwBuilder::common_year().write(src, u"year.epw"_s)); }

    QString target(const QString& name) const { return out.filePath(name); }
    QStringList files() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Presses the button with the save dialog answering `name` in the output folder.
    void press(const char* button, const QString& name) {
        prompts->save_path = name.isEmpty() ? QString() : target(name);
        find_named<QPushButton>(*page, button)->click();
    }
    bool wait_idle() const {
        return QTest::qWaitFor([this] { return !controller().active(); }, 120000);
    }

    BackgroundTaskController& controller() const { return test::find_only<BackgroundTaskController>(*page); }
    TaskProgressPanel& strip() const { return test::find_only<TaskProgressPanel>(*page); }
    QString strip_text() const { return strip().label->text(); }
    bool buttons_enabled(bool enabled) const {
        for (const char* name : BUTTONS)
            if (find_named<QPushButton>(*page, name)->isEnabled() != enabled) return false;
        return true;
    }
    const Box& only_box() const {
        EXPECT_EQ(prompts->boxes.size(), 1u);
        return prompts->boxes.back();
    }

    QTemporaryDir src;
    QTemporaryDir out;
    test::PageHostDouble host;
    ExportTab* page = nullptr;
    FakePrompts* prompts = nullptr;
};

TEST_F(ExportPageTest, ControlsAndTheirDialogs) {
    std::map<QString, QStringList> groups;
    for (const QGroupBox* group : page->findChildren<QGroupBox*>()) {
        for (const QPushButton* button : group->findChildren<QPushButton*>()) groups[group->title()] << button->objectName();
    }
    EXPECT_EQ(groups, (std::map<QString, QStringList>{
                          {u"导出 EPW（格式化 + 自动往返校验）"_s, {u"btn"_s}},
                          {u"导出 CSV"_s, {u"btn_c"_s, u"btn_s"_s, u"btn_x"_s, u"btn_all"_s}},
                          {u"分析报告"_s, {u"btn_r"_s, u"btn_pdf"_s}},
                      }));
    EXPECT_TRUE(find_named<QCheckBox>(*page, "chk")->isChecked());
    EXPECT_FALSE(strip().isVisibleTo(page));

    // Without data every button says so and asks nothing.
    for (const char* name : BUTTONS) find_named<QPushButton>(*page, name)->click();
    ASSERT_EQ(prompts->boxes.size(), 7u);
    for (const Box& box : prompts->boxes) {
        EXPECT_EQ(box.title, u"提示"_s);
        EXPECT_EQ(box.text, u"请先打开 EPW 文件。"_s);
    }
    EXPECT_TRUE(prompts->dialog_lines().isEmpty());

    // With data each asks for its target; a cancelled dialog ends the action.
    prompts->boxes.clear();
    load(test::EpwBuilder::days(QDate(2001, 6, 1), 1).write(src, u"day.epw"_s));
    for (const char* name : BUTTONS) press(name, {});
    EXPECT_EQ(prompts->dialog_lines(), (QStringList{
                                  u"导出 EPW|%1|EPW (*.epw)"_s.arg(QDir(src.path()).filePath(u"modified.epw"_s)),
                                  u"导出 CSV|epw_hourly.csv|CSV (*.csv)"_s,
                                  u"导出统计摘要|epw_summary.csv|CSV (*.csv)"_s,
                                  u"导出 Excel|epw_data.xlsx|Excel (*.xlsx)"_s,
                                  u"批量导出 CSV|epw_all_variables.csv|CSV (*.csv)"_s,
                                  u"导出报告|tavoline_report.html|HTML (*.html)"_s,
                                  u"导出 PDF 报告|climate_report.pdf|PDF (*.pdf)"_s,
                              }));
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_FALSE(controller().active());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ExportPageTest, QuickCsvsFromARealYear) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    for (const auto& [button, name, first_line] :
         {std::tuple{"btn_c", u"epw_hourly.csv"_s, u"\uFEFF,drybulb,dewpoint,rh,"_s},
          std::tuple{"btn_s", u"epw_summary.csv"_s, u"\uFEFF变量,年均,最小,最大\r\n"_s}}) {
        prompts->boxes.clear();
        press(button, name);
        const Box& box = only_box();
        EXPECT_EQ(box.title, u"完成"_s);
        EXPECT_EQ(box.text, u"已导出："_s + target(name));
        EXPECT_TRUE(test::read_file(target(name)).startsWith(first_line.toUtf8())) << name.toStdString();
    }
    EXPECT_EQ(QString::fromUtf8(test::read_file(target(u"epw_hourly.csv"_s))).count(u"\r\n"_s), 8761);

    // A folder that does not exist: the error in a box, nothing written.
    prompts->boxes.clear();
    press("btn_c", u"missing/epw_hourly.csv"_s);
    const Box& failed = only_box();
    EXPECT_EQ(failed.icon, QMessageBox::Critical);
    EXPECT_EQ(failed.title, u"导出失败"_s);
    EXPECT_FALSE(failed.text.isEmpty());
    EXPECT_EQ(files(), (QStringList{u"epw_hourly.csv"_s, u"epw_summary.csv"_s}));
}

TEST_F(ExportPageTest, BackgroundExportsOfARealYear) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    const struct {
        const char* button;
        const char* name;
        bool check;
        QString text;
    } cases[] = {
        {"btn", "modified.epw", true, u"已导出 EPW：\n%1\n（往返校验通过）"_s},
        {"btn", "unchecked.epw", false, u"已导出 EPW：\n%1\n（未执行往返校验）"_s},
        {"btn_all", "epw_all_variables.csv", true, u"已导出 34 列 × 8760 行：\n%1"_s},
        {"btn_x", "epw_data.xlsx", true, u"已导出 8760 行 × 34 列到：\n%1"_s},
    };
    for (const auto& c : cases) {
        prompts->boxes.clear();
        const QString name = QLatin1StringView(c.name);
        test::write_file(out, name, QByteArray("old"));
        find_named<QCheckBox>(*page, "chk")->setChecked(c.check);
        press(c.button, name);
        EXPECT_TRUE(strip().isVisibleTo(page));
        EXPECT_TRUE(buttons_enabled(false)) << c.name;
        EXPECT_TRUE(find_named<QCheckBox>(*page, "chk")->isEnabled());
        ASSERT_TRUE(wait_idle()) << c.name;
        EXPECT_TRUE(buttons_enabled(true)) << c.name;
        const Box& box = only_box();
        EXPECT_EQ(box.title, u"完成"_s) << box.text.toStdString();
        EXPECT_EQ(box.text, c.text.arg(target(name)));
        EXPECT_TRUE(strip_text().startsWith(u"导出完成（"_s)) << strip_text().toStdString();
        EXPECT_TRUE(strip_text().endsWith(u" 秒）"_s));
        EXPECT_NE(test::read_file(target(name)), QByteArray("old"));
    }
    EXPECT_EQ(files(), (QStringList{u"epw_all_variables.csv"_s, u"epw_data.xlsx"_s, u"modified.epw"_s, u"unchecked.epw"_s}));
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(target(u"epw_data.xlsx"_s));
    EXPECT_EQ(test::sheet_names(zip), (QStringList{u"逐时数据"_s, u"设计结果"_s, u"月度分析"_s, u"结果溯源"_s}));
    const auto hourly = test::sheet_cells(zip, 1);
    EXPECT_EQ(hourly.count(u"AH8761"_s), 1u);
    EXPECT_EQ(hourly.count(u"A8762"_s), 0u);
}

// A source with decimal humidity and radiation comes back value for value and passes; an edit
// that leaves a humidity with more decimals than the writer gives any is written rounded there,
// and the done box says which field, how many and by how much.
TEST_F(ExportPageTest, ReadBackCheckPassesWhatCameBackAtTheWrittenPrecision) {
    load(test::EpwBuilder::common_year()
             .edit([](int record, QStringList& cells) {
                 if (cells[8].toInt() < 100) cells[8] += u".%1"_s.arg(record % 100, 2, 10, QChar(u'0'));
                 cells[12] += u".5"_s;
             })
             .write(src, u"decimal.epw"_s));
    const struct {
        const char* what;
        double rh;
        QString ending;
    } cases[] = {
        {"unedited", std::nan(""), u"（往返校验通过）"_s},
        {"edited", 55.3333, u"（往返校验通过）"_s},
        {"recomputed", 170.0 / 3, u"（往返校验通过；1 个数值按最多 8 位小数舍入写出：rh 1 个（最大差 3.33e-09））"_s},
    };
    for (const auto& c : cases) {
        prompts->boxes.clear();
        if (!std::isnan(c.rh)) test::arrange(host).get("rh")[100] = c.rh;
        press("btn", u"modified.epw"_s);
        ASSERT_TRUE(wait_idle());
        const Box& box = only_box();
        EXPECT_EQ(box.title, u"完成"_s) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(c.ending)) << c.what << " " << box.text.toStdString();
        EPWData back = epw_io::parse(target(u"modified.epw"_s));
        back.data(100, 2) = host.epw->data(100, 2);  // rh of record 101, the one edited
        EXPECT_TRUE((back.data == host.epw->data).all()) << c.what;
        EXPECT_TRUE(buttons_enabled(true));
    }
    EXPECT_EQ(epw_io::parse(target(u"modified.epw"_s)).get("rh")[100], 56.66666667);
}

// A written file that reads back otherwise than meant (a flag text holding the separator) is a
// warning, not done: the file already at the target stays, and the strip says so.
TEST_F(ExportPageTest, AFailedReadBackCheckWarnsAndKeepsTheOldTarget) {
    load_year();
    test::write_file(out, u"kept.epw"_s, QByteArray("old"));
    test::arrange(host).flags[3] = u"A,B"_s;
    press("btn", u"kept.epw"_s);
    ASSERT_TRUE(wait_idle());
    const Box& box = only_box();
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, u"往返校验未通过"_s);
    EXPECT_TRUE(box.text.contains(u"现有目标文件保持不变"_s)) << box.text.toStdString();
    EXPECT_EQ(strip_text(), u"往返校验未通过；现有目标文件保持不变。"_s);
    EXPECT_EQ(test::read_file(target(u"kept.epw"_s)), QByteArray("old"));
    EXPECT_EQ(files(), QStringList{u"kept.epw"_s});
    EXPECT_TRUE(buttons_enabled(true));
}

TEST_F(ExportPageTest, CancelledExportKeepsTheOldTarget) {
    load_year();
    test::write_file(out, u"epw_data.xlsx"_s, QByteArray("old"));
    press("btn_x", u"epw_data.xlsx"_s);
    ASSERT_TRUE(controller().active());
    strip().cancel_button->click();
    EXPECT_EQ(strip_text(), u"已请求取消导出；现有目标文件不会被未完成结果替换。"_s);
    EXPECT_FALSE(strip().cancel_button->isEnabled());
    EXPECT_EQ(strip().progress->maximum(), 0);  // busy
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(strip_text(), u"导出已取消；现有目标文件保持不变。"_s);
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(test::read_file(target(u"epw_data.xlsx"_s)), QByteArray("old"));
    EXPECT_EQ(files(), QStringList{u"epw_data.xlsx"_s});
    EXPECT_TRUE(buttons_enabled(true));

    // With nothing running the request does nothing.
    strip().cancel_button->setEnabled(true);
    strip().cancel_button->click();
    EXPECT_EQ(strip_text(), u"导出已取消；现有目标文件保持不变。"_s);
}

TEST_F(ExportPageTest, DataChangeDuringAnExportDiscardsIt) {
    load_year();
    press("btn_all", u"epw_all_variables.csv"_s);
    ASSERT_TRUE(controller().active());
    // A second export while the first runs is refused under its own name.
    page->export_xlsx();
    EXPECT_EQ(strip_text(), u"导出Excel工作簿仍在运行，请勿重复提交。"_s);

    test::arrange(host).get("drybulb")[0] = 5.0;
    page->on_data_changed();
    EXPECT_EQ(strip_text(), u"输入数据已变化，正在停止旧导出；旧任务不会覆盖目标文件。"_s);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(strip_text(), u"数据或项目已变化，旧导出任务已丢弃。"_s);
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(buttons_enabled(true));

    // Without a running job a data change leaves the strip alone.
    page->on_data_changed();
    EXPECT_EQ(strip_text(), u"数据或项目已变化，旧导出任务已丢弃。"_s);
}

// A data change that arrives after the job replaced its target cannot take the file back: the
// strip reports the export as done rather than dropped.
TEST_F(ExportPageTest, DataChangeAfterTheReplaceReportsCompletion) {
    load_year();
    press("btn_all", u"late.csv"_s);
    QCoreApplication::processEvents();  // the one turn that hands the job to the pool
    // Then without turning the event loop, so that the job's outcome waits in the queue.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(target(u"late.csv"_s)) && waited.elapsed() < 120000) QThread::msleep(5);
    ASSERT_TRUE(QFile::exists(target(u"late.csv"_s)));
    page->on_data_changed();
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(strip_text().startsWith(u"导出完成（"_s)) << strip_text().toStdString();
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(files(), QStringList{u"late.csv"_s});
}

TEST_F(ExportPageTest, ReportsNeedTwelveMonthsOfDryBulb) {
    load_year();
    for (Eigen::Index i = 0; i < host.epw->n_rows; ++i)
        if (host.epw->month[i] == 3) test::arrange(host).get("drybulb")[i] = 99.9;
    for (const char* button : {"btn_r", "btn_pdf"}) {
        prompts->boxes.clear();
        press(button, u"report"_s);
        const Box& box = only_box();
        EXPECT_EQ(box.title, u"导出失败"_s);
        EXPECT_EQ(box.text, u"气候分区需要12个月均有有效干球温度记录"_s);
        EXPECT_FALSE(controller().active());
        EXPECT_TRUE(buttons_enabled(true));
        EXPECT_FALSE(strip().isVisibleTo(page));
    }
}

// Whatever the report writers answer, a failed job keeps the old target and names itself.
TEST_F(ExportPageTest, FailedReportJobKeepsTheOldTarget) {
    load_year();
    for (const auto& [button, name, task] : {std::tuple{"btn_r", u"tavoline_report.html"_s, u"生成HTML分析报告"_s},
                                             std::tuple{"btn_pdf", u"climate_report.pdf"_s, u"生成PDF综合报告"_s}}) {
        prompts->boxes.clear();
        test::write_file(out, name, QByteArray("old"));
        QFile::setPermissions(target(name), QFileDevice::ReadOwner);  // held open by a viewer
        press(button, name);
        ASSERT_TRUE(wait_idle());
        const Box& box = only_box();
        EXPECT_EQ(box.title, u"导出失败"_s);
        EXPECT_TRUE(box.text.startsWith(task + u"未完成；现有目标文件保持不变。"_s)) << box.text.toStdString();
        EXPECT_FALSE(box.text.contains(u"tavoline::"_s)) << box.text.toStdString();  // the message, not the type
        EXPECT_EQ(test::read_file(target(name)), QByteArray("old"));
    }
    EXPECT_EQ(files(), (QStringList{u"climate_report.pdf"_s, u"tavoline_report.html"_s}));
}

// A job refused before it did any work says it failed, not that it was cancelled, tells no
// step it never took, and says a file is kept only where there was one.
TEST_F(ExportPageTest, AJobRefusedAtOnceSaysItFailedAndWhatIsLeft) {
    load_year();
    struct Case {
        QString name;
        bool original;
        QString strip, box;
    };
    const Case cases[] = {
        {u"kept.epw"_s, true, u"导出失败；现有目标文件保持不变。"_s, u"导出并校验EPW未完成；现有目标文件保持不变。"_s},
        {u"没有的文件夹/new.epw"_s, false, u"导出失败；未创建目标文件。"_s, u"导出并校验EPW未完成；未创建目标文件。"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompts->boxes.clear();
        if (c.original) {
            test::write_file(out, c.name, QByteArray("old"));
            QFile::setPermissions(target(c.name), QFileDevice::ReadOwner);
        }
        QStringList told;
        const auto connection = QObject::connect(&controller(), &BackgroundTaskController::progressed,
                                                 [&told](int, const QString& text) { told << text; });
        press("btn", c.name);
        ASSERT_TRUE(wait_idle());
        QObject::disconnect(connection);
        EXPECT_TRUE(told.filter(u"正在准备"_s).isEmpty()) << told.join(u'|').toStdString();
        EXPECT_EQ(strip_text(), c.strip);
        EXPECT_EQ(strip().cancel_button->text(), u"未完成"_s);
        EXPECT_TRUE(only_box().text.startsWith(c.box)) << only_box().text.toStdString();
        EXPECT_EQ(QFileInfo::exists(target(c.name)), c.original);
    }
}

TEST_F(ExportPageTest, TargetWithoutSuffixIsWrittenAsChosen) {
    load(test::EpwBuilder::days(QDate(2001, 6, 1), 2).write(src, u"days.epw"_s));
    press("btn_all", u"export"_s);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(only_box().text, u"已导出 34 列 × 48 行：\n"_s + target(u"export"_s));
    EXPECT_EQ(files(), QStringList{u"export"_s});
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(ExportPageTest, Screenshots) {
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    find_named<QCheckBox>(*page, "chk")->setChecked(true);
    press("btn_all", u"epw_all_variables.csv"_s);
    ASSERT_TRUE(wait_idle());
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host.window().resize(size);
        host.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
        for (const char* mode : {"dark", "light"}) {
            theme::apply_theme(*app, QString::fromLatin1(mode));
            QCoreApplication::processEvents();
            host.window().grab().save(u"%1/export_%2x%3_%4.png"_s.arg(shots).arg(size.width()).arg(size.height()).arg(QLatin1String(mode)));
        }
    }
}

}  // namespace
}  // namespace tavoline
