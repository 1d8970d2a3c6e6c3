// The design-conditions page on a test host: display, format and base switches, refusals,
// the deferred redraw and the report export through the page's button.

#include "tabs/design/design_tab.h"

#include "core/project_io.h"
#include "core/result_cache.h"
#include "core/settings_store.h"
#include "design_fixture.h"
#include "tabs/fake_prompts.h"
#include "page_host_double.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "support/widget_pixels.h"
#include "support/choose.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::EpwBuilder;
using test::find_named;

using test::FakePrompts;

// Each test gets its own fixture, with a new temporary folder, host and page. The folder is
// declared before the host, so it is destroyed after it and the settings path stays valid while
// the host goes away.
class DesignPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the page is built, so that a settings path looked up during construction
        // already points into the temporary folder.
        qputenv(settings_store::SETTINGS_FILE_ENV, dir.filePath(u"settings.ini"_s).toUtf8());
        page = new DesignTab(host);
        host.design = page;
        host.tabs->addTab(page, u"设计参数"_s);
        prompts = test::install_prompts(*page);
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
    }

    // The data has to be in the host before the page is told about it. Tests that write to the
    // arrays without coming through here leave the page on its earlier result, which several of
    // them rely on.
    void load(std::shared_ptr<EPWData> data) {
        test::put_data(host, std::move(data));
        page->on_data_changed();
    }
    void load(const EpwBuilder& builder) { load(test::read_design_data(builder, dir)); }
    // Returns false when the sample file is absent, so that the caller can skip the test instead
    // of failing it.
    bool load_real(const char* name) {
        const auto path = test::test_data_file(QString::fromLatin1(name));
        if (!path) return false;
        load(std::make_shared<EPWData>(epw_io::parse(*path)));
        return true;
    }

    QString text(const char* name) const { return find_named<QLabel>(*page, name)->text(); }
    QTableWidget& table() const { return *find_named<QTableWidget>(*page, "ashrae_table"); }
    QComboBox& combo(const char* name) const { return *find_named<QComboBox>(*page, name); }
    // Each cell of the column must hold an item, since QTableWidget returns null for a cell that
    // was never set. A table without rows gives an empty list.
    QStringList table_column(int c) const {
        QStringList cells;
        for (int r = 0; r < table().rowCount(); ++r) cells << table().item(r, c)->text();
        return cells;
    }
    // Value labels are told from the other labels on a card by the word "bold" in their own style
    // sheet. If that styling moved elsewhere the list would be empty and loops over it would check
    // nothing; the count of 16 in the first test guards against that.
    QStringList card_values() const {
        QStringList values;
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->parent() && l->parent()->objectName() == u"design_card"_s && l->styleSheet().contains(u"bold"_s))
                values << l->text();
        return values;
    }
    // The click is delivered synchronously, so the recorded boxes can be read on the next line. A
    // disabled button would ignore it.
    void export_report() { QTest::mouseClick(find_named<QPushButton>(*page, "btn_export"), Qt::LeftButton); }

    QTemporaryDir dir;
    test::PageHostDouble host;
    DesignTab* page = nullptr;
    FakePrompts* prompts = nullptr;
};

TEST_F(DesignPageTest, BuiltPageShowsDashesAndWaitsForData) {
    EXPECT_EQ(text("hdd_w"), u"—"_s);
    EXPECT_EQ(text("insight_lbl"), u"打开 EPW 后自动分析…"_s);
    EXPECT_EQ(card_values().size(), 16);
    for (const QString& v : card_values()) EXPECT_EQ(v, u"—"_s);
    EXPECT_EQ(table().rowCount(), 0);
    page->on_data_changed();  // without data: nothing
    EXPECT_FALSE(page->design.has_value());
    export_report();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, u"提示"_s);
    EXPECT_EQ(prompts->boxes[0].text, u"请先打开 EPW 文件。"_s);
}

TEST_F(DesignPageTest, RealYearFillsEveryPartAndTheFormatSwitchSwapsTheTable) {
    if (!load_real("chicago.epw")) GTEST_SKIP() << "chicago.epw not available";
    // The pattern covers the whole line: whole-number degree days, the default base and a full
    // year of valid days.
    EXPECT_TRUE(QRegularExpression(u"^HDD \\d+ °C·d  \\|  CDD \\d+ °C·d  \\(基准 18.3°C；有效 365/365 天\\)$"_s)
                    .match(text("hdd_w"))
                    .hasMatch())
        << text("hdd_w").toStdString();
    for (const QString& v : card_values()) EXPECT_NE(v, u"—"_s);
    EXPECT_TRUE(text("st_hdd_title").startsWith(u"采暖度日 HDD（基准 18.3°C）"_s));

    EXPECT_EQ(table().columnCount(), 9);
    EXPECT_EQ(table().rowCount(), 5);
    EXPECT_EQ(table_column(0), (QStringList{u"供冷"_s, u"供冷"_s, u"供冷"_s, u"供暖"_s, u"供暖"_s}));
    // Row 3 is the first heating row, after the three cooling ones. It has no value in column 4
    // and shows a dash there, not an empty cell.
    EXPECT_EQ(table().item(3, 4)->text(), u"—"_s);
    EXPECT_TRUE(table().item(0, 0)->font().bold());
    EXPECT_TRUE(text("std_note").startsWith(u"ASHRAE统计口径 — "_s));

    // Changing the format alone rebuilds the table, from 9 columns by 5 rows to 3 by 6, with no
    // new data announced.
    combo("fmt_sel").setCurrentIndex(1);
    EXPECT_EQ(table().columnCount(), 3);
    EXPECT_EQ(table().rowCount(), 6);
    EXPECT_TRUE(table().item(0, 1)->text().endsWith(u" °C"_s));
    EXPECT_TRUE(text("std_note").startsWith(u"GB 50176统计口径 — "_s));
    EXPECT_TRUE(text("insight_lbl").startsWith(u"· 供暖主导气候"_s)) << text("insight_lbl").toStdString();
}

TEST_F(DesignPageTest, BaseChangeRedisplaysWithoutRecomputingTheDesignResult) {
    load(EpwBuilder::days(QDate(2001, 1, 1), 40));
    // Both texts are taken before the edit, as the reference for what the base switch must leave
    // alone.
    const QString cooling_db = table().item(0, 2)->text();
    const QString insights = text("insight_lbl");
    // An unannounced edit: a recomputation would show it in the table.
    test::arrange(host).get(u"drybulb") += 5.0;
    test::choose(combo("base_sel"), 10.0);
    EXPECT_EQ(table().item(0, 2)->text(), cooling_db);
    EXPECT_EQ(text("insight_lbl"), insights);  // still the 18.3 °C comparison
    EXPECT_TRUE(text("hdd_w").contains(u"基准 10.0°C"_s));
    EXPECT_EQ(text("st_hdd_title"), u"采暖度日 HDD（基准 10.0°C）"_s);
    EXPECT_EQ(text("st_cdd_title"), u"制冷度日 CDD（基准 10.0°C）"_s);
    // The chart title carries the base too, so a redraw that kept the old base would show up here.
    EXPECT_EQ(find_named<MplCanvas>(*page, "hdd_canvas")->figure.axes().front()->title(),
              u"月度 HDD/CDD（基准 10.0°C，日平均法）"_s);
}

TEST_F(DesignPageTest, RefusedComputationClearsTheOldFilesNumbers) {
    // A valid file comes first, so that there are numbers on the page for the refusal to clear.
    load(EpwBuilder::days(QDate(2001, 1, 1), 3));
    ASSERT_TRUE(page->design.has_value());
    // Cell 6 of an EPW record is the dry bulb and 99.9 is its missing code. The edit ignores the
    // row index, so no record keeps a valid temperature.
    load(EpwBuilder::days(QDate(2001, 1, 1), 3).edit([](int, QStringList& cells) { cells[6] = u"99.9"_s; }));
    EXPECT_FALSE(page->design.has_value());
    const QString refusal = u"设计参数不可计算：当前EPW没有可用于设计参数的有效干球温度记录"_s;
    EXPECT_EQ(text("std_note"), refusal);
    EXPECT_EQ(text("insight_lbl"), refusal);
    EXPECT_EQ(text("hdd_w"), u"—"_s);
    for (const QString& v : card_values()) EXPECT_EQ(v, u"—"_s);
    EXPECT_EQ(table().rowCount(), 0);
    // Export repeats the reason for the refusal, where a page without data asks for a file to be
    // opened.
    export_report();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, u"提示"_s);
    EXPECT_EQ(prompts->boxes[0].text, refusal);
}

TEST_F(DesignPageTest, ShowingThePageRedrawsTheChartsOnce) {
    host.window().resize(1366, 768);
    load(EpwBuilder::days(QDate(2001, 1, 1), 3));
    host.window().show();
    EXPECT_TRUE(page->_layout_redraw_pending);
    // The redraw runs later from the event loop. The wait ends as soon as the flag drops; 60
    // seconds is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->_layout_redraw_pending; }, 60000));
    EXPECT_FALSE(find_named<MplCanvas>(*page, "bin_canvas")->figure.axes().empty());
}

TEST_F(DesignPageTest, ExportWritesTheReportAndRefreshesAStaleResultFirst) {
    load(EpwBuilder::days(QDate(2001, 1, 1), 5));
    prompts->save_path = dir.filePath(u"out.csv"_s);
    // An edit the window notes but does not announce to the page: the page's digest is stale.
    test::arrange(host).get(u"visibility")[0] = 12.0;
    // The writer refuses a result whose digest no longer matches the data, so the export below can
    // succeed only if the page recomputes first.
    result_cache::note_edit(*host.epw);
    export_report();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, u"完成"_s);
    EXPECT_EQ(prompts->boxes[0].text, u"已导出："_s + *prompts->save_path);
    ASSERT_TRUE(QFile::exists(*prompts->save_path));
    // Equal digests show that the page now holds a result computed from the edited data.
    EXPECT_EQ(page->design->provenance.input_sha256, project_io::working_sha256(*host.epw));

    // Cleared so that the next count covers one export only.
    prompts->boxes.clear();
    // The folder "absent" is not created, so the write fails and the page has to report it.
    prompts->save_path = dir.filePath(u"absent/out.csv"_s);
    export_report();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompts->boxes[0].title, u"导出失败"_s);

    prompts->boxes.clear();
    prompts->save_path = QString();  // cancelled
    export_report();
    EXPECT_TRUE(prompts->boxes.empty());
    // The successful, the failed and the cancelled export each opened the dialog once, with the
    // same title, proposed name and filter.
    EXPECT_EQ(prompts->dialog_lines(), QStringList(3, u"导出设计报告|design_report.csv|CSV (*.csv)"_s));
}

TEST_F(DesignPageTest, SavedControlsAreTheTwoCombos) {
    const SimpleControls controls = page->simple_controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].name, u"base_sel"_s);
    EXPECT_EQ(controls[1].name, u"fmt_sel"_s);
    EXPECT_EQ(combo("base_sel").currentText(), u"18.3°C"_s);
    EXPECT_EQ(combo("fmt_sel").currentText(), u"ASHRAE Fundamentals"_s);
}

// Every card and the degree-day summary stand on the theme's own panel colour: light on the
// light page, dark on the dark one.
TEST_F(DesignPageTest, CardsAndTheSummaryFollowTheTheme) {
    host.window().resize(1366, 768);
    host.window().show();
    struct Case {
        const char* mode;
        bool light;
    };
    for (const Case& c : {Case{"light", true}, Case{"dark", false}}) {
        theme::apply_theme(*qApp, QString::fromLatin1(c.mode));
        // Lets pending style and paint events run before pixels are sampled.
        QApplication::processEvents();
        std::vector<QWidget*> panels{find_named<QLabel>(*page, "hdd_w")};
        for (QFrame* f : page->findChildren<QFrame*>(u"design_card"_s)) panels.push_back(f);
        // One summary label plus 16 cards.
        ASSERT_EQ(panels.size(), 17u);
        for (QWidget* panel : panels) {
            // Samples a point near the lower left corner: for a panel 100 pixels high, x 3 and y
            // 97.
            const QColor inside = test::rendered_color(*panel, QPoint(3, panel->height() - 3));
            // Lightness runs from 0 to 255, so 129 and above counts as light and 128 still as
            // dark.
            EXPECT_EQ(inside.lightness() > 128, c.light) << c.mode << ' ' << panel->objectName().toStdString() << ' '
                                                          << inside.name().toStdString();
        }
    }
    // The style sheet belongs to the application, not to the page, and would carry over into later
    // tests of the same process.
    qApp->setStyleSheet({});
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(DesignPageTest, Screenshots) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    // Two files, two sizes, two themes and two table formats give 16 pictures. A sample file that
    // is absent ends the run at that point.
    for (const char* file : {"chicago.epw", "tokyo.epw"}) {
        if (!load_real(file)) GTEST_SKIP() << file << " not available";
        host.window().show();
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            host.window().resize(size);
            for (const char* mode : {"dark", "light"}) {
                theme::apply_theme(*app, QString::fromLatin1(mode));
                for (int fmt : {0, 1}) {
                    combo("fmt_sel").setCurrentIndex(fmt);
                    // Called directly so that the charts are drawn for the new size and theme
                    // before the grab; the short wait then lets the event loop paint them.
                    page->_redraw_charts_after_layout();
                    QTest::qWait(50);
                    // The file name loses its extension, which gives for example
                    // design_chicago_1366x768_dark_ashrae.png.
                    page->grab().save(u"%1/design_%2_%3x%4_%5_%6.png"_s.arg(out, QString::fromLatin1(file).section(u'.', 0, 0))
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(QString::fromLatin1(mode), fmt ? u"gb"_s : u"ashrae"_s));
                }
            }
        }
    }
}

}  // namespace
}  // namespace tavoline
