// The comfort analysis check of a project through the real window: a project saved and opened
// again recalculates to its stored summary; one whose comfort inputs were changed afterwards
// does not, and the box names what differs.

#include "main/main_window.h"

#include "core/project_io.h"
#include "tabs/comfort/comfort_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"

#include <gtest/gtest.h>

#include <QDate>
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
        ASSERT_TRUE(window.save_project_to(project));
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

}  // namespace
}  // namespace tavoline
