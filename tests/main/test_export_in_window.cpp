// The export page in the real window: its reports classify the site with the overview's
// ASHRAE zone choice, reached through the page link.

#include "core/transforms.h"
#include "main/main_window.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/export/export_job.h"
#include "tabs/export_tab_probe.h"
#include "tabs/overview/overview_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;

class ExportInWindowTest : public test::IsolatedSettings {
protected:
    QTemporaryDir dir;
};

TEST_F(ExportInWindowTest, ReportClassificationFollowsTheOverviewsZoneChoice) {
    MainWindow window;
    test::script(window);
    window.load_file(test::EpwBuilder::common_year().write(dir, u"a.epw"_s));
    ASSERT_TRUE(window.epw);
    const json estimated = export_job::climate_classification(window, *window.epw)["ashrae"];
    EXPECT_EQ(estimated, (*window.link<ClimateClassificationSource>()->current_classification())["ashrae"]);

    auto& overview = dynamic_cast<OverviewTab&>(*window.overview);
    overview.set_ashrae_override(json{{"zone", "7"}, {"source", "owner list"}, {"edition", "2025"}, {"origin", "manual"}});
    const auto chosen = export_job::climate_classification(window, *window.epw)["ashrae"];
    EXPECT_EQ(chosen["zone"], "7");
    EXPECT_NE(chosen["zone"], estimated["zone"]);
}

// Where users meet the read-back check and a failed export: an edited real year passes the
// check, and a failure shows its Chinese message in the box and on the strip, never a type name.
TEST_F(ExportInWindowTest, EditedYearExportsCheckedAndFailuresShowTheirMessageOnly) {
    const auto chicago = test::test_data_file(u"chicago.epw"_s);
    if (!chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    MainWindow window;
    test::ScriptedPrompts& prompts = test::script(window);
    window.load_file(*chicago);
    ASSERT_TRUE(window.epw);
    // One dry-bulb cell set to 3 °C with its humidity recomputed, as the editor does it.
    window.epw->get("drybulb")[100] = 3.0;
    BoolMask edited = BoolMask::Constant(window.epw->n_rows, false);
    edited[100] = true;
    ASSERT_EQ(transforms::enforce_psychro(*window.epw, u"dewpoint", edited, true), 1);
    window.commit_epw_edit(QStringList{u"drybulb"_s, u"rh"_s}, std::vector<std::int64_t>{100}, u"编辑单元格"_s);
    const double rh = window.epw->get("rh")[100];
    ASSERT_NE(rh, std::round(rh));  // a humidity the whole-number field cannot hold
    auto& page = dynamic_cast<ExportTab&>(*window.export_tab);
    const ExportTabProbe probe{page};
    const auto run = [&](const char* button, const QString& path) {
        prompts.boxes.clear();
        prompts.files.push_back(path);
        test::find_named<QPushButton>(page, button)->click();
        return QTest::qWaitFor([&] { return !probe.controller().active(); }, 120000);
    };
    ASSERT_TRUE(test::find_named<QCheckBox>(page, "chk")->isChecked());
    ASSERT_TRUE(run("btn", dir.filePath(u"edited.epw"_s)));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().title, u"完成"_s) << prompts.last().text.toStdString();
    EXPECT_TRUE(prompts.last().text.endsWith(u"（往返校验通过）"_s)) << prompts.last().text.toStdString();

    const QString locked = dir.filePath(u"climate_report.pdf"_s);
    QFile old(locked);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    ASSERT_TRUE(run("btn_pdf", locked));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.last().title, u"导出失败"_s);
    EXPECT_FALSE(prompts.last().text.contains(u"tavoline::"_s)) << prompts.last().text.toStdString();
    EXPECT_GT(prompts.last().text.size(), QString(u"生成PDF综合报告未完成；现有目标文件保持不变。\n\n"_s).size());
    EXPECT_FALSE(probe.strip().label->text().contains(u"tavoline::"_s));
}

}  // namespace
}  // namespace tavoline
