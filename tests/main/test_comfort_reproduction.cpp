// The comfort analysis check of a project through the real window: a project saved and opened
// again recalculates to its stored summary; one whose comfort inputs were changed afterwards
// does not, and the box names what differs.

#include "main/main_window.h"

#include "core/project_io.h"
#include "tabs/comfort/comfort_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRadioButton>
#include <QStatusBar>

namespace tavoline {
namespace {

using nlohmann::json;

class ComfortReproductionTest : public test::IsolatedSettings {
protected:
    QTemporaryDir dir;
};

TEST_F(ComfortReproductionTest, AnUnchangedProjectPassesAndAChangedOneListsTheFields) {
    const QString epw = test::EpwBuilder::days(QDate(2001, 1, 1), 1).write(dir, QStringLiteral("day.epw"));
    const QString project = dir.filePath(QStringLiteral("comfort.tvl"));
    {
        MainWindow window;
        test::script(window);
        window.load_file(epw);
        window.comfort->refresh_analysis(false, true);
        ASSERT_TRUE(window.comfort->has_result());
        ASSERT_TRUE(window.session().save_to(project));
    }
    {
        MainWindow window;
        auto& prompts = test::script(window);
        const json result = window.load_project(project);
        EXPECT_EQ(result["analysis_consistent"], true);
        EXPECT_EQ(result["analysis_mismatches"], json::array());
        EXPECT_TRUE(prompts.boxes.empty());
        EXPECT_TRUE(window.statusBar()->currentMessage().endsWith(QStringLiteral(" · 分析结果复算一致")));
    }

    // The comfort inputs of the file are edited behind the program's back: a colder heating
    // scenario no longer gives the stored comfortable hours.
    const ProjectLoadResult loaded = project_io::load(project);
    project_io::SaveOptions options;
    options.state = loaded.manifest["state"];
    options.analysis_snapshot = loaded.manifest["analysis_snapshot"];
    options.source_path = epw;
    for (const char* set : {"scenario_specs", "applied_specs"}) options.state["comfort"][set]["heating"]["tdb"] = 15.0;
    const QString changed = project_io::save(dir.filePath(QStringLiteral("changed.tvl")), loaded.epw.get(), options).path;

    MainWindow window;
    auto& prompts = test::script(window);
    const json result = window.load_project(changed);
    EXPECT_EQ(result["analysis_consistent"], false);
    EXPECT_EQ(result["analysis_mismatches"], (json{"indoor_comfortable_hours"}));
    ASSERT_FALSE(prompts.boxes.empty());
    EXPECT_EQ(prompts.last().title, QStringLiteral("分析复现校验未通过"));
    EXPECT_TRUE(prompts.last().text.contains(QStringLiteral("不一致项目：室内工况舒适小时数\n")));
}

// An autosave between a change of the psychrometric period and the next analysis: the result
// on hand belongs to the old period, so the recovery file carries no snapshot of it and its
// recovery reports no failed reproduction. Before the change the snapshot is stored and holds.
TEST_F(ComfortReproductionTest, AnAutosaveStoresNoSnapshotOfInputsThatHaveMovedOn) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    const auto snapshot_in_recovery = [&window] {
        return project_io::load(window.session().recovery_path()).manifest["analysis_snapshot"]["comfort_and_strategy"];
    };
    test::script(window);
    window.load_file(chicago);
    window.comfort->refresh_analysis(false, true);
    ASSERT_TRUE(window.comfort->has_result());
    window.record_change(QStringLiteral("未保存的编辑"));
    window.session().autosave();
    EXPECT_FALSE(snapshot_in_recovery().empty());
    {
        MainWindow recovered;
        test::script(recovered);
        EXPECT_EQ(recovered.load_project(window.session().recovery_path())["analysis_consistent"], true);
    }

    test::find_named<QRadioButton>(*window.psychro, "rb_month")->setChecked(true);
    ASSERT_TRUE(window.comfort->has_result());  // the comfort page is not shown: nothing reanalyses
    window.session().autosave();
    EXPECT_TRUE(snapshot_in_recovery().empty());
    MainWindow recovered;
    test::script(recovered);
    const json result = recovered.load_project(window.session().recovery_path());
    EXPECT_NE(result["analysis_consistent"], false);
    EXPECT_FALSE(recovered.statusBar()->currentMessage().contains(QStringLiteral("复算不一致")));
}

}  // namespace
}  // namespace tavoline
