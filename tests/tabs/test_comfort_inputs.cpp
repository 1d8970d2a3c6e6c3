// The comfort page's inputs: the UTCI draft and its apply, the stored settings and the
// project section.

#include "tabs/comfort/comfort_tab.h"
#include "tabs/comfort/comfort_utci_form.h"

#include "core/settings_store.h"
#include "page_host_double.h"
#include "comfort_page_on_host.h"
#include "psychro_page_on_host.h"
#include "support/find_named.h"
#include "tabs/fake_prompts.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

namespace tavoline {
namespace {

using test::find_named;

// The tests follow the comfort page's inputs between four places: the widgets that hold the draft,
// the applied values, the settings file and the project state. An edit changes the draft, the
// apply button moves it to the applied values and into the store, and restoring a project fills
// draft and applied values without touching the store. Each test has its own settings file, chosen
// through an environment variable that must be set before the page is built. A test that needs
// stored values writes them first and then calls open_page.
class ComfortInputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv(settings_store::SETTINGS_FILE_ENV, dir.filePath(QStringLiteral("settings.ini")).toUtf8());
    }
    void TearDown() override {
        // Deleted while the variable is still set, so that nothing the page may do on its way out
        // can reach the user's real settings. Deleting null is harmless if a test opened no page.
        delete page;
        qunsetenv(settings_store::SETTINGS_FILE_ENV);
    }
    // Not part of SetUp, because the page reads the store as it is built and some tests prepare
    // that store beforehand.
    void open_page() {
        psychro = test::add_psychro_page(host, dir);
        page = test::add_comfort_page(host);
    }
    // A new object on each call, read from the same file the page uses; a temporary writes its
    // changes out when it is destroyed.
    QSettings store() { return QSettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat); }
    QString utci_title() { return find_named<CollapsibleSection>(*page, "section_utci")->title(); }
    QDoubleSpinBox* spin(const char* name) { return find_named<QDoubleSpinBox>(*page, name); }
    QComboBox* combo(const char* name) { return find_named<QComboBox>(*page, name); }

    QTemporaryDir dir;
    test::PageHostDouble host;
    PsychroTab* psychro = nullptr;
    ComfortTab* page = nullptr;
};

TEST_F(ComfortInputsTest, FirstStartShowsTheDefaultsApplied) {
    open_page();
    const nlohmann::json state = page->project_state();
    EXPECT_EQ(state["applied_specs"].size(), 3u);
    // Compared as a whole: on a first start nothing may be pending.
    EXPECT_EQ(state["applied_utci"], state["draft_utci"]);
    EXPECT_EQ(state["applied_utci"]["wind_factor"], 1.0);
    EXPECT_EQ(state["sections"], (nlohmann::json{{"utci", true}, {"layers", true}, {"pmv", false}, {"export", false}}));
    EXPECT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 已应用"));
    EXPECT_EQ(find_named<CollapsibleSection>(*page, "section_pmv")->title(), QStringLiteral("室内PMV人工设定工况 · 3套 · 已应用"));
}

TEST_F(ComfortInputsTest, StoredSettingsLoadWithFallbacksAndBadNumbersTakeDefaults) {
    {
        // The inner scope destroys this object, and so writes its values, before the page is
        // opened.
        QSettings s = store();
        // An older key holding one scenario with few fields. It replaces the three default
        // scenarios, and the fields it lacks are filled in, as the checks below show.
        s.setValue(QStringLiteral("comfort/v85_scenarios"),
                   QStringLiteral(R"({"office":{"name":"办公","months":"1,2","tdb":21.0}})"));
        s.setValue(QStringLiteral("comfort/utci_wind_factor"), 0.7);
        // Two kinds of bad number: "nan" does parse, but to a value that is not finite, while
        // "abc" does not parse at all. Both end at the defaults, 0.2 and 0.5.
        s.setValue(QStringLiteral("comfort/utci_albedo"), QStringLiteral("nan"));
        s.setValue(QStringLiteral("comfort/utci_sky_view"), QStringLiteral("abc"));
        // Upper case and a word other than "true", yet it must be read as true.
        s.setValue(QStringLiteral("comfort/utci_boundary_estimate"), QStringLiteral("YES"));
        s.setValue(QStringLiteral("comfort/v85_section_pmv"), QStringLiteral("true"));
    }
    open_page();
    const nlohmann::json state = page->project_state();
    ASSERT_EQ(state["applied_specs"].size(), 1u);
    const auto& office = state["applied_specs"]["office"];
    EXPECT_EQ(office["name"], "办公");
    EXPECT_EQ(office["tdb"], 21.0);
    EXPECT_EQ(office["tr"], 21.0);  // the radiant temperature follows the air's, as the form keeps it
    EXPECT_EQ(office["occupied_start"], 0);  // older scenarios claim the whole day
    EXPECT_EQ(office["occupied_end"], 24);
    EXPECT_EQ(state["applied_utci"]["albedo"], 0.2);
    EXPECT_EQ(state["applied_utci"]["sky_view_factor"], 0.5);
    EXPECT_EQ(state["applied_utci"]["allow_boundary_estimate"], true);
    EXPECT_EQ(state["sections"]["pmv"], true);
    // The suburban preset is chosen and locks the multiplier; loading marks nothing pending.
    EXPECT_EQ(combo("wind_environment")->currentText(), QStringLiteral("郊区（0.70×）"));
    EXPECT_FALSE(spin("wind_factor")->isEnabled());
    EXPECT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 已应用"));
    EXPECT_EQ(find_named<QLabel>(*page, "utci_apply_note")->text(), QStringLiteral("参数已应用"));

    // The next save writes the scenarios under the current key only.
    find_named<QPushButton>(*page, "btn_apply_utci")->click();
    QSettings s = store();
    EXPECT_TRUE(s.value(QStringLiteral("comfort/v86_scenarios")).toString().contains(QStringLiteral("办公")));
}

TEST_F(ComfortInputsTest, WindEnvironmentLocksPresetsAndCustomKeepsTheValue) {
    // 0.4000001 still counts as the 0.4 preset, so a rounding error does not turn a preset into a
    // custom value. 0.55 matches no preset and gives 3, the custom entry.
    for (const auto& [factor, index] : std::vector<std::pair<double, int>>{{1.0, 0}, {0.4, 2}, {0.4000001, 2}, {0.55, 3}})
        EXPECT_EQ(comfort_utci::wind_environment_index(factor), index) << factor;
    open_page();
    // Choosing a preset writes its factor into the locked field and makes the draft pending, just
    // as typing would.
    combo("wind_environment")->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(spin("wind_factor")->value(), 0.7);
    EXPECT_FALSE(spin("wind_factor")->isEnabled());
    EXPECT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 待应用"));
    combo("wind_environment")->setCurrentIndex(3);
    EXPECT_TRUE(spin("wind_factor")->isEnabled());
    // The custom entry unlocks the field and starts from the preset's 0.7 instead of jumping to a
    // default.
    EXPECT_DOUBLE_EQ(spin("wind_factor")->value(), 0.7);
}

TEST_F(ComfortInputsTest, ModeSwitchesWhichFieldsApply) {
    open_page();
    // In the first mode the projected factor is typed in and the posture is not used; the second
    // mode swaps the two.
    EXPECT_TRUE(spin("projected")->isEnabled());
    EXPECT_FALSE(combo("posture")->isEnabled());
    combo("calculation_mode")->setCurrentIndex(1);
    EXPECT_FALSE(spin("projected")->isEnabled());
    EXPECT_TRUE(combo("posture")->isEnabled());
    EXPECT_TRUE(combo("body_orientation")->isEnabled());
    EXPECT_EQ(find_named<CollapsibleSection>(*page, "utci_advanced")->title(), QStringLiteral("高级辐射参数 · 太阳位置感知"));
}

TEST_F(ComfortInputsTest, DraftStaysPendingUntilAppliedAndApplyWithoutDataStores) {
    open_page();
    spin("albedo")->setValue(0.45);
    EXPECT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 待应用"));
    // The applied value stays at the default 0.2 while the field shows 0.45.
    EXPECT_EQ(page->project_state()["applied_utci"]["albedo"], 0.2);
    EXPECT_FALSE(store().contains(QStringLiteral("comfort/utci_albedo")));  // drafts never reach the store

    find_named<QPushButton>(*page, "btn_apply_utci")->click();
    EXPECT_EQ(page->project_state()["applied_utci"]["albedo"], 0.45);
    EXPECT_DOUBLE_EQ(store().value(QStringLiteral("comfort/utci_albedo")).toDouble(), 0.45);
    // There is no weather data to analyse, so applying stores the values and starts no work.
    EXPECT_FALSE(page->has_running_work());
    // Nothing was started, so the title does not claim an analysis in progress.
    EXPECT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 已应用"));
    EXPECT_EQ(find_named<QLabel>(*page, "range_label")->text(), QStringLiteral("尚未载入 EPW"));
}

TEST_F(ComfortInputsTest, ProjectRestoresDraftsAndToleratesMalformedFields) {
    open_page();
    spin("albedo")->setValue(0.6);
    combo("strategy_layer_choice")->setCurrentIndex(6);
    const nlohmann::json saved = page->project_state();
    // Kept to show at the end that the restore did not rewrite the stored scenarios. If nothing
    // was stored, both readings are empty and the check still holds.
    const QByteArray stored_before = store().value(QStringLiteral("comfort/v86_scenarios")).toByteArray();

    // A fresh page, as after a restart, beside the same chart.
    host.comfort = nullptr;
    delete page;
    page = new ComfortTab(host);
    host.comfort = page;
    // The choice made above may have stored this key; with it removed, finding it again after the
    // restore would mean that the restore wrote it.
    store().remove(QStringLiteral("comfort/visible_strategy"));
    nlohmann::json state = saved;
    // Without applied scenarios the drafts must serve as the applied ones, so the two are compared
    // below.
    state.erase("applied_specs");
    // One bad field must not spoil its scenario: tdb falls back to 22.0 while rh takes the new
    // 35.0.
    state["scenario_specs"]["heating"]["tdb"] = "warm";  // wrong type keeps the default
    state["scenario_specs"]["heating"]["rh"] = 35.0;
    state["independent_result"] = {{"tdb", 24.0}};         // incomplete: no point
    state["independent_marked"] = "yes";
    // The number 1 is not a boolean, so "export" keeps its closed state while "pmv" opens.
    state["sections"] = {{"pmv", true}, {"export", 1}};
    page->restore_project_state(state);

    // The ordered type also compares the order of keys, so the scenarios must agree in sequence as
    // well as in content.
    const nlohmann::ordered_json restored = page->project_state();
    EXPECT_EQ(restored["draft_utci"]["albedo"], 0.6);
    EXPECT_EQ(restored["applied_utci"]["albedo"], 0.2);
    EXPECT_EQ(utci_title(), QStringLiteral("UTCI室外辐射情景 · 待应用"));
    EXPECT_EQ(restored["applied_specs"], restored["scenario_specs"]);
    EXPECT_EQ(restored["applied_specs"]["heating"]["rh"], 35.0);
    EXPECT_EQ(restored["applied_specs"]["heating"]["tdb"], 22.0);
    EXPECT_TRUE(restored["independent_result"].is_null());
    EXPECT_EQ(restored["independent_marked"], false);
    EXPECT_EQ(restored["visible_strategy"], saved["visible_strategy"]);
    EXPECT_EQ(restored["sections"]["pmv"], true);
    EXPECT_EQ(restored["sections"]["export"], false);
    // Opening a project leaves the user's own settings as they were.
    EXPECT_FALSE(store().contains(QStringLiteral("comfort/visible_strategy")));
    EXPECT_EQ(store().value(QStringLiteral("comfort/v86_scenarios")).toByteArray(), stored_before);

    page->restore_project_state(nlohmann::json::array());  // not an object: ignored
    // The whole state is compared, so a state that is not an object may not reset even one field.
    EXPECT_EQ(page->project_state(), restored);
}

TEST_F(ComfortInputsTest, RestoreDefaultsKeepsTheStrategyChoice) {
    open_page();
    // Set to something other than the first entry, so a reset that cleared it would show.
    combo("strategy_layer_choice")->setCurrentIndex(3);
    spin("albedo")->setValue(0.6);
    // Applied and stored first, so that the reset has to undo the stored value and not merely the
    // draft.
    find_named<QPushButton>(*page, "btn_apply_utci")->click();
    // The reset discards what was set, so it asks first; the answer here is to go on.
    auto* prompts = test::install_prompts(*page);
    // The answer must be set before the click, because the prompt is asked for while the click is
    // handled.
    prompts->answer = QMessageBox::Ok;
    find_named<QPushButton>(*page, "btn_reset")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes.front().title, QStringLiteral("恢复默认"));
    const nlohmann::json state = page->project_state();
    EXPECT_EQ(state["applied_utci"]["albedo"], 0.2);
    // The reset applies the defaults at once and leaves no pending draft behind.
    EXPECT_EQ(state["draft_utci"], state["applied_utci"]);
    EXPECT_EQ(combo("strategy_layer_choice")->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(store().value(QStringLiteral("comfort/utci_albedo")).toDouble(), 0.2);
}

}  // namespace
}  // namespace tavoline
