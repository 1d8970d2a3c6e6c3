// The overview's ASHRAE zone choice in the real window: saved in the project's climate_zone
// section, restored on load, and kept when another file opens.

#include "main/main_window.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "tabs/overview/overview_tab.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;
using test::EpwBuilder;

class OverviewInWindowTest : public test::IsolatedSettings {
protected:
    QTemporaryDir dir;
};

TEST_F(OverviewInWindowTest, ZoneChoiceSurvivesAProjectRoundTripAndAnotherFile) {
    MainWindow window;
    test::script(window);
    window.load_file(EpwBuilder::common_year().write(dir, u"a.epw"_s));
    auto& overview = dynamic_cast<OverviewTab&>(*window.overview);
    const json csv_choice = {{"zone", "4C"}, {"source", "owner list"}, {"edition", "2025"}, {"origin", "csv"},
                             {"match_method", "WMO_EXACT"}, {"wmo", "999001"}, {"line", 2}, {"distance_km", 0.0},
                             {"mapping_file", "zones.csv"}};
    overview.set_ashrae_override(csv_choice);

    // The export page reaches the choice through the link, never through the page's class.
    auto* link = window.link<ClimateClassificationSource>();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->ashrae_override()->zone, u"4C");
    EXPECT_EQ((*link->current_classification())["ashrae"]["zone"], "4C");

    const QString project = dir.filePath(u"p.tvl"_s);
    ASSERT_TRUE(window.session().save_to(project));
    overview.set_ashrae_override(std::nullopt);
    window.load_project(project, false);
    EXPECT_EQ(overview.ashrae_override_record(), csv_choice);
    EXPECT_EQ(test::find_named<QPushButton>(overview, "ashrae_source_btn")->text(), u"区号来源：CSV映射 · 4C（点击修改）");

    window.load_file(EpwBuilder::leap_year().write(dir, u"b.epw"_s));
    EXPECT_EQ(overview.ashrae_override_record(), csv_choice);
    EXPECT_EQ(test::find_named<QPushButton>(overview, "ashrae_source_btn")->text(), u"区号来源：CSV映射 · 4C（点击修改）");
}

}  // namespace
}  // namespace tavoline
