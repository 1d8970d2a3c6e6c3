// The export page in the real window: its reports classify the site with the overview's
// ASHRAE zone choice, reached through the page link.

#include "main/main_window.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "tabs/export/export_job.h"
#include "tabs/overview/overview_tab.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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

}  // namespace
}  // namespace tavoline
