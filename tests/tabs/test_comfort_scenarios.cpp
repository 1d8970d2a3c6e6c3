// The indoor scenario editor and the independent PMV point: the plain rules of keys, copies,
// table cells and texts, then the editor on a page beside the psychrometric chart.

#include "tabs/comfort/comfort_figures.h"
#include "tabs/comfort/comfort_scenarios.h"
#include "tabs/comfort/comfort_tab.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "charts/plot/ticker.h"
#include "core/errors.h"
#include "page_host_double.h"
#include "comfort_page_on_host.h"
#include "psychro_page_on_host.h"
#include "tabs/fake_prompts.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "ui/mpl_canvas.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QAbstractItemDelegate>
#include <QTableWidget>
#include <QTest>

namespace tavoline {
namespace {

namespace cs = comfort_scenarios;
using test::find_named;

// Builds the expected list from UTF-8 literals in the given order, so a whole table row or axis
// can be compared at once and a missing, extra or swapped entry fails the check.
QStringList texts(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) out << QString::fromUtf8(item);
    return out;
}

// Relies on heating being the first default entry. It returns by value, so a test may change its
// copy and call this again to get the untouched defaults for comparison.
ScenarioSpec heating() { return comfort_inputs::default_specs().front().second; }

TEST(ComfortScenarioRules, TheDefaultIndependentPointAndItsTexts) {
    // The empty braces take the member defaults of the inputs, so the texts below also pin those
    // defaults: 24.0°C air and radiant temperature, 50% humidity, 0.10 m/s, 1.1 met and 0.70 clo.
    const IndependentPointResult point = cs::calculate_point({});
    EXPECT_EQ(cs::point_clipboard_text(point),
              QStringLiteral("Ta=24.0°C, MRT=24.0°C, RH=50.0%, v=0.10m/s, met=1.1, clo=0.70, PMV=-0.05, PPD=5.1%"));
    EXPECT_EQ(cs::point_label(point), QStringLiteral("PMV -0.05　PPD 5.1%　操作温度 24.0°C　舒适"));
    EXPECT_EQ(cs::point_boundary_note(point), QStringLiteral("Fanger PMV/PPD工程参考；不自动构成ASHRAE 55合规结论。"));

    // An independent mean radiant temperature enters the operative temperature; a fast air
    // speed adds the caveat; the point judges by ±0.5 alone.
    PointInputs warm;
    warm.mrt_equal = false;
    warm.mrt = 34.0;
    // Lies above the 0.20 m/s named in the caveat, while the default 0.10 lies below it, so the
    // two points cover the note with and without its extra sentence.
    warm.air_speed = 0.25;
    const IndependentPointResult hot = cs::calculate_point(warm);
    EXPECT_DOUBLE_EQ(hot.tr, 34.0);
    // The air temperature is still the default 24.0, so the operative temperature is the plain
    // mean (24 + 34) / 2 = 29.0.
    EXPECT_DOUBLE_EQ(hot.operative, 29.0);
    EXPECT_GT(hot.pmv, 0.5);
    EXPECT_FALSE(hot.comfortable);
    EXPECT_EQ(hot.state, QStringLiteral("偏热"));
    EXPECT_TRUE(cs::point_boundary_note(hot).endsWith(
        QStringLiteral(" 当前风速>0.20 m/s，正式舒适性合规评价还需核对升高风速/SET方法。")));
}

TEST(ComfortScenarioRules, NewKeysFillTheFirstGapAndCopiesLoseTheirCalendar) {
    ScenarioSpecs defs = comfort_inputs::default_specs();
    for (int n = 1; n <= 3; ++n) {
        // The key is chosen from the keys already in the set, so each added spec must be put into
        // defs before the next round. Otherwise custom_1 would come back three times.
        const ScenarioSpec added = cs::added_spec(cs::new_custom_key(defs));
        EXPECT_EQ(added.key, QStringLiteral("custom_%1").arg(n));
        EXPECT_EQ(added.name, QStringLiteral("自定义工况%1").arg(n));
        EXPECT_FALSE(added.enabled);
        // A new scenario has no calendar yet, which is why it starts disabled: once enabled in
        // this state it is refused for having neither months nor date ranges.
        EXPECT_TRUE(added.months.isEmpty() && added.ranges.isEmpty());
        EXPECT_DOUBLE_EQ(added.tdb, 24.0);  // the transition default
        defs.emplace_back(added.key, added);
    }
    // Leaves custom_2 and custom_3. A key made from the number of custom entries plus one would be
    // custom_3 and collide, whereas the search for the first gap gives custom_1.
    std::erase_if(defs, [](const auto& entry) { return entry.first == QStringLiteral("custom_1"); });
    EXPECT_EQ(cs::new_custom_key(defs), QStringLiteral("custom_1"));

    // Copies the spec out of the set, so the date range added next gives the copy something to
    // lose without changing defs.
    ScenarioSpec cooling = *cs::find(defs, QStringLiteral("cooling"));
    cooling.ranges = QStringLiteral("06-01~08-31");
    const ScenarioSpec copy = cs::copied_spec(cooling, QStringLiteral("custom_1"));
    EXPECT_EQ(copy.name, QStringLiteral("制冷工况 副本"));
    EXPECT_FALSE(copy.enabled);
    // Starts from the source and changes just the five fields that a copy may change. The
    // comparison of whole specs then also catches a value such as the temperature or clothing
    // getting lost on the way.
    ScenarioSpec expected = cooling;
    expected.key = copy.key;
    expected.name = copy.name;
    expected.enabled = false;
    expected.months.clear();
    expected.ranges.clear();
    EXPECT_EQ(copy, expected);
}

TEST(ComfortScenarioRules, TableCellsWriteTheirFieldOrRefuseBeforeWriting) {
    struct Case {
        int column;
        const char* text;
        bool checked;
        std::function<bool(const ScenarioSpec&)> holds;
    };
    // Text is trimmed before use, so " 45 " gives 45.0 and a name of blanks keeps the old name.
    // Setting one kind of calendar clears the other, and a bare "12,1" counts as months. As
    // heating starts with its radiant temperature tied to the air, typing 45 moves both.
    const Case cases[] = {
        {cs::ENABLED, "", false, [](const ScenarioSpec& d) { return !d.enabled; }},
        {cs::NAME, "  办公  ", false, [](const ScenarioSpec& d) { return d.name == QStringLiteral("办公"); }},
        {cs::NAME, "   ", false, [](const ScenarioSpec& d) { return d.name == QStringLiteral("供暖工况"); }},
        {cs::TIME_RULE, "日期:11-15~03-15", false,
         [](const ScenarioSpec& d) { return d.ranges == QStringLiteral("11-15~03-15") && d.months.isEmpty(); }},
        {cs::TIME_RULE, "月份:1,2", false,
         [](const ScenarioSpec& d) { return d.months == QStringLiteral("1,2") && d.ranges.isEmpty(); }},
        {cs::TIME_RULE, "12,1", false, [](const ScenarioSpec& d) { return d.months == QStringLiteral("12,1"); }},
        {cs::TDB, " 45 ", false, [](const ScenarioSpec& d) { return d.tdb == 45.0 && d.tr == 45.0; }},
        // A typed MRT does not hold while the mode follows the air temperature.
        {cs::MRT, "30", false, [](const ScenarioSpec& d) { return d.tr == 22.0; }},
        {cs::MRT_MODE, "独立值", false, [](const ScenarioSpec& d) { return !d.mrt_equal; }},
        {cs::MRT_MODE, "是", false, [](const ScenarioSpec& d) { return d.mrt_equal; }},
        {cs::LIMIT, "±0.8 PMV", false, [](const ScenarioSpec& d) { return d.limit == 0.8; }},
        {cs::CLO, "0.85", false, [](const ScenarioSpec& d) { return d.clo == 0.85; }},
    };
    for (const Case& c : cases) {
        // A fresh spec for each case keeps the cases independent: the MRT case expects 22.0 and
        // would see 45.0 if the air temperature case before it had left its result behind.
        ScenarioSpec def = heating();
        cs::apply_cell(def, c.column, QString::fromUtf8(c.text), c.checked);
        EXPECT_TRUE(c.holds(def)) << c.column << " " << c.text;
    }
    // Qt's number parsing accepts "nan" and "inf", so a successful conversion is not enough to
    // accept a cell; the value must be finite too.
    for (const char* bad : {"abc", "nan", "inf", ""}) {
        ScenarioSpec def = heating();
        EXPECT_THROW(cs::apply_cell(def, cs::RH, QString::fromUtf8(bad), false), ValueError) << bad;
        // A refusal has to leave the spec as it was, because the page goes on using the last good
        // value while the cell shows the rejected text.
        EXPECT_EQ(def, heating()) << bad;
    }
}

TEST(ComfortScenarioRules, RowCellsShowPendingStateAndHoursOnlyWhenApplied) {
    const ScenarioSpec def = heating();
    // The second argument is the applied version of the scenario and the third its hours. Passing
    // the same spec twice means nothing is pending, so the hours may be shown.
    cs::ScenarioRow row = cs::scenario_row(def, &def, 3624);
    ASSERT_EQ(row.cells.size(), cs::COLUMN_COUNT);
    EXPECT_FALSE(row.pending);
    // Skips the check box cell and compares the eleven cells from the name to the PMV. The PMV
    // cell is compared with itself here, since only its sign is pinned, on the next line.
    EXPECT_EQ(row.cells.mid(1, 11),
              texts({"供暖工况", "月份:11,12,1,2,3", "22.0", "40.0", "等于Ta", "22.0", "0.10", "1.1", "1.00", "±0.5"}) + QStringList{row.cells[cs::PMV]});
    EXPECT_TRUE(row.cells[cs::PMV].startsWith(u'-'));
    EXPECT_EQ(row.cells[cs::HOURS], QStringLiteral("3,624"));
    EXPECT_EQ(row.cells[cs::OCCUPANCY], QStringLiteral("00:00–24:00"));

    ScenarioSpec office = def;
    // The default months are left in place, so the date text expected below also shows that ranges
    // take precedence over months when both are set.
    office.ranges = QStringLiteral("06-01~08-31");
    office.occupied_start = 8;
    office.occupied_end = 18;
    // The 3,624 hours were counted for the applied spec, not for this edited one, so the row must
    // show a dash although a number is passed in.
    row = cs::scenario_row(office, &def, 3624);
    EXPECT_TRUE(row.pending);
    EXPECT_EQ(row.cells[cs::TIME_RULE], QStringLiteral("日期:06-01~08-31"));
    EXPECT_EQ(row.cells[cs::HOURS], QStringLiteral("—"));
    EXPECT_TRUE(row.cells[cs::STATE].endsWith(QStringLiteral(" · 待应用")));
    EXPECT_EQ(row.cells[cs::OCCUPANCY], QStringLiteral("08:00–18:00"));
    EXPECT_EQ(cs::scenario_row(def, nullptr, std::nullopt).cells[cs::HOURS], QStringLiteral("—"));

    ScenarioSpec broken = def;
    broken.months = QStringLiteral("13");
    // The broken spec is also given as the applied one. It is therefore not pending, and the
    // invalid state can come only from month 13.
    row = cs::scenario_row(broken, &broken, std::nullopt);
    EXPECT_EQ(row.cells[cs::STATE], QStringLiteral("参数无效"));
    EXPECT_EQ(row.cells[cs::PMV], QStringLiteral("—"));
}

TEST(ComfortScenarioRules, PreviewNamesTheFirstProblem) {
    ScenarioSpec def = heating();
    EXPECT_TRUE(cs::preview_text(def).startsWith(QStringLiteral("预览：PMV -")));
    EXPECT_TRUE(cs::preview_text(def).contains(QStringLiteral(" · 尚未应用")));
    // Start 10 and end 8 break the rule 0 ≤ start < end ≤ 24. The preview then gives the reason in
    // place of a PMV.
    def.occupied_start = 10;
    def.occupied_end = 8;
    EXPECT_EQ(cs::preview_text(def), QStringLiteral("参数待检查：供暖工况的每日占用时段必须满足 0≤开始<结束≤24"));
    def = heating();
    def.months = QStringLiteral("1,13");
    EXPECT_EQ(cs::preview_text(def), QStringLiteral("参数待检查：月份必须是1至12，多个值用逗号分隔"));
    def.ranges = QStringLiteral("06-01~08-31");  // months are not read beside ranges
    EXPECT_TRUE(cs::preview_text(def).startsWith(QStringLiteral("预览：")));
    def = heating();
    // With months cleared and no range set, no hour of the year can belong to the scenario, so the
    // preview reports the missing calendar although the comfort values are still valid.
    def.months.clear();
    EXPECT_EQ(cs::preview_text(def), QStringLiteral("参数待检查：供暖工况没有设置月份或精确日期段"));
}

// Each bar is judged by its own scenario's criterion.
TEST(ComfortScenarioRules, BarsTakeTheColourOfTheirOwnCriterion) {
    ScenarioSpecs defs = comfort_inputs::default_specs();  // PMV about -0.16, +0.09, -0.06
    cs::find(defs, QStringLiteral("heating"))->tdb = 18.0;   // cold
    cs::find(defs, QStringLiteral("cooling"))->tdb = 30.0;   // warm
    // This pointer is used again after drawing. It stays valid because nothing is added to or
    // removed from defs in between.
    ScenarioSpec* transition = cs::find(defs, QStringLiteral("transition"));
    transition->tdb = 26.0;  // warm by ±0.5, comfortable by ±1.0
    transition->limit = 1.0;
    plot::Figure figure;
    comfort_figures::draw_scenarios(figure, defs);
    std::vector<plot::Color> colors;
    // The axes may hold other patches besides the bars, so they are picked by their gid.
    // Collecting them in artist order ties each colour to its scenario: heating, cooling,
    // transition.
    for (plot::Artist* artist : figure.axes().front()->artists())
        if (auto* bar = dynamic_cast<plot::Patch*>(artist); bar && bar->options().gid == QStringLiteral("scenario_bar"))
            colors.push_back(bar->options().facecolor);
    EXPECT_EQ(colors, (std::vector<plot::Color>{"#4f7dc9", "#d9634e", "#27a87d"}));
    // Without this check a green third bar could also mean that 26.0°C is comfortable under ±0.5,
    // and the test would no longer tell the two criteria apart.
    EXPECT_GT(comfort_inputs::spec_metrics(*transition).pmv, 0.5);  // warm by the default criterion
}

// Puts both pages on one host, so that applying or marking on the comfort page can be seen on the
// psychrometric page. Dialogs go to the fake prompts, which record each message box and supply the
// answers a test has queued.
class ComfortScenarioPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        psychro = test::add_psychro_page(host, dir);
        page = test::add_comfort_page(host);
        prompts = test::install_prompts(*page);
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
    }
    // An environment variable belongs to the whole process, so it would stay in force for later
    // tests if it were not removed here.
    void TearDown() override { qunsetenv(settings_store::SETTINGS_FILE_ENV); }

    QTableWidget* table() { return find_named<QTableWidget>(*page, "scenario_table"); }
    QPushButton* button(const char* name) { return find_named<QPushButton>(*page, name); }
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    QString pmv_title() { return find_named<CollapsibleSection>(*page, "section_pmv")->title(); }
    QStringList names() {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r) out << cell(r, cs::NAME);
        return out;
    }
    QDoubleSpinBox* spin(const char* name) { return find_named<QDoubleSpinBox>(*page, name); }
    // Types into a cell as the user does once editing ends.
    void edit(int row, int column, const QString& text) { table()->item(row, column)->setText(text); }
    // Chinese reaches a box as an input method's commit, in place of the selection.
    static void type_over(QLineEdit& box, const QString& text) {
        // A commit string replaces the current selection, so selecting the whole text first turns
        // an insertion into a replacement. The event is delivered synchronously, and the page has
        // handled it when this helper returns.
        box.selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(&box, &commit);
    }

    // Members are destroyed in reverse order, so the directory declared first outlives the host
    // and its files are still there while the host is torn down.
    QTemporaryDir dir;
    test::PageHostDouble host;
    PsychroTab* psychro = nullptr;
    ComfortTab* page = nullptr;
    test::FakePrompts* prompts = nullptr;
};

// A name typed into the form is the scenario's name wherever the edited set is shown, before
// it is applied; taken back, nothing stays pending.
TEST_F(ComfortScenarioPageTest, AFormEditReachesTheTableTheBarsAndThePendingTitle) {
    const auto bar_names = [&] {
        // The axes are looked up again on each call, because an edit redraws the figure and a
        // pointer kept from before might not belong to the new drawing. The bars stand at 0, 1 and
        // 2, where the axis formatter returns their names.
        plot::Axes* bars = find_named<MplCanvas>(*page, "scenario_canvas")->figure.axes().front();
        const std::vector<double> at{0, 1, 2};
        return bars->xaxis().major_formatter()->labels(at);
    };
    ASSERT_EQ(bar_names(), texts({"供暖工况", "制冷工况", "过渡季工况"}));
    auto* name = find_named<QLineEdit>(*page, "scenario_name");
    type_over(*name, QStringLiteral("冬季办公"));
    EXPECT_EQ(bar_names(), texts({"冬季办公", "制冷工况", "过渡季工况"}));
    EXPECT_EQ(cell(0, cs::NAME), QStringLiteral("冬季办公"));
    EXPECT_EQ(pmv_title(), QStringLiteral("室内PMV人工设定工况 · 待应用"));

    // Pending is decided by comparing the edited set with the applied one, not by remembering that
    // something was typed. Restoring the old name therefore brings back the applied title without
    // a click on apply.
    type_over(*name, QStringLiteral("供暖工况"));
    EXPECT_EQ(bar_names(), texts({"供暖工况", "制冷工况", "过渡季工况"}));
    EXPECT_EQ(pmv_title(), QStringLiteral("室内PMV人工设定工况 · 3套 · 已应用"));
}

TEST_F(ComfortScenarioPageTest, AddCopyDeleteAndDefaultsChangeOnlyTheEditedSet) {
    for (int i = 0; i < 3; ++i) button("btn_add_scenario")->click();
    EXPECT_EQ(names(), texts({"供暖工况", "制冷工况", "过渡季工况", "自定义工况1", "自定义工况2", "自定义工况3"}));
    EXPECT_EQ(table()->item(3, cs::ENABLED)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table()->item(3, cs::NAME)->background().color(), QColor(QStringLiteral("#5a4728")));
    EXPECT_EQ(cell(3, cs::STATE).right(6), QStringLiteral(" · 待应用"));
    EXPECT_EQ(find_named<QLineEdit>(*page, "scenario_name")->text(), QStringLiteral("自定义工况3"));
    EXPECT_EQ(pmv_title(), QStringLiteral("室内PMV人工设定工况 · 待应用"));
    // The edited set now has six scenarios and the applied one still three. Adding, copying,
    // deleting and resetting reach the applied set only through the apply button.
    EXPECT_EQ(page->project_state()["applied_specs"].size(), 3u);

    // Row 3 holds custom_1. After its deletion custom_2 and custom_3 remain, so the next addition
    // takes the free number 1 but is still placed in the last row.
    table()->setCurrentCell(3, cs::NAME);
    button("btn_delete_scenario")->click();
    button("btn_add_scenario")->click();
    EXPECT_EQ(names().last(), QStringLiteral("自定义工况1"));
    EXPECT_EQ(find_named<QComboBox>(*page, "scenario_choice")->currentData().toString(), QStringLiteral("custom_1"));

    // A click on a row shows its scenario in the form; copying takes the table's current row.
    const QRect second = table()->visualItemRect(table()->item(1, cs::TDB));
    // The rectangle of an item is in viewport coordinates, so the click has to be sent to the
    // viewport and not to the table itself.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(find_named<QLineEdit>(*page, "scenario_name")->text(), QStringLiteral("制冷工况"));
    button("btn_copy_scenario")->click();
    EXPECT_EQ(names().last(), QStringLiteral("制冷工况 副本"));
    // The copy has lost the months of its source, which leaves the prefix with nothing after it.
    EXPECT_EQ(cell(table()->rowCount() - 1, cs::TIME_RULE), QStringLiteral("月份:"));

    button("btn_default_scenarios")->click();
    EXPECT_EQ(names(), texts({"供暖工况", "制冷工况", "过渡季工况"}));
    EXPECT_EQ(find_named<QComboBox>(*page, "scenario_choice")->currentData().toString(), QStringLiteral("heating"));

    // Goes from three rows to one with two deletions, neither of which asks or warns. The third
    // click finds the last scenario and is refused with a message, leaving the row in place.
    while (table()->rowCount() > 1) {
        table()->setCurrentCell(0, cs::NAME);
        button("btn_delete_scenario")->click();
    }
    EXPECT_TRUE(prompts->boxes.empty());
    button("btn_delete_scenario")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, QStringLiteral("无法删除"));
    EXPECT_EQ(prompts->boxes[0].text, QStringLiteral("至少需要保留一个室内工况。"));
    EXPECT_EQ(table()->rowCount(), 1);
}

TEST_F(ComfortScenarioPageTest, RefusedCellsBlockApplyUntilMended) {
    button("btn_add_scenario")->click();  // custom_1, without calendar
    // Enabling is the step that makes the missing calendar matter: the same scenario was accepted
    // while it was disabled. The cell turns red and its tooltip carries the reason.
    table()->item(3, cs::ENABLED)->setCheckState(Qt::Checked);
    QTableWidgetItem* enabled = table()->item(3, cs::ENABLED);
    EXPECT_EQ(enabled->background().color(), QColor(QStringLiteral("#7a3038")));
    EXPECT_EQ(enabled->toolTip(), QStringLiteral("自定义工况1没有设置月份或精确日期段"));
    edit(0, cs::RH, QStringLiteral("abc"));
    EXPECT_EQ(cell(0, cs::RH), QStringLiteral("abc"));
    // The cell keeps the rejected text so that the user can mend it, while the edited set keeps
    // its last valid humidity of 40.0.
    EXPECT_EQ(page->project_state()["scenario_specs"]["heating"]["rh"], 40.0);

    // One click reports both refused cells in a single box, in row order, and applies nothing, so
    // the good scenarios do not go through without the bad ones.
    button("btn_apply")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, QStringLiteral("工况设置无效"));
    EXPECT_EQ(prompts->boxes[0].text, QStringLiteral("工况表中仍有无效单元格，请修正红色单元格后再应用。\n\n"
                                                     "不是有效数字：abc\n自定义工况1没有设置月份或精确日期段"));
    EXPECT_EQ(page->project_state()["applied_specs"].size(), 3u);

    // Mending the humidity clears that cell's own mark at once. The calendar is typed into another
    // cell than the one marked, so the enabled cell stays refused and the second apply below still
    // opens a box.
    edit(0, cs::RH, QStringLiteral("45"));
    edit(3, cs::TIME_RULE, QStringLiteral("7,8"));
    EXPECT_EQ(table()->item(0, cs::RH)->toolTip(), QString());
    EXPECT_TRUE(cell(0, cs::STATE).endsWith(QStringLiteral(" · 待应用")));
    // The mark of the enabled cell stands until that cell is edited again or the table refilled.
    button("btn_apply")->click();
    ASSERT_EQ(prompts->boxes.size(), 2u);
    // Switching off and on again makes the page check the enabled cell anew, now with months 7 and
    // 8 present. The third apply then goes through and the count of boxes stays at two.
    table()->item(3, cs::ENABLED)->setCheckState(Qt::Unchecked);
    table()->item(3, cs::ENABLED)->setCheckState(Qt::Checked);
    button("btn_apply")->click();
    EXPECT_EQ(prompts->boxes.size(), 2u);
    EXPECT_EQ(pmv_title(), QStringLiteral("室内PMV人工设定工况 · 4套 · 已应用"));
    const nlohmann::json applied = page->project_state()["applied_specs"];
    EXPECT_EQ(applied["heating"]["rh"], 45.0);
    EXPECT_EQ(applied["custom_1"]["months"], "7,8");
    EXPECT_EQ(applied["custom_1"]["enabled"], true);
}

// Values typed into the table that the form's controls cannot hold survive showing the
// scenario in the form and editing another field there.
TEST_F(ComfortScenarioPageTest, TheFormWritesBackOnlyTheFieldTheUserChanged) {
    edit(0, cs::TDB, QStringLiteral("45"));
    edit(0, cs::LIMIT, QStringLiteral("±0.8"));
    EXPECT_EQ(find_named<QComboBox>(*page, "comfort_limit")->currentText(), QStringLiteral("±0.8 PMV"));
    // A spin box clamps a value outside its range. If this change wrote back the whole form, the
    // 45.0 typed in the table could be replaced by the clamped number, so only the humidity may be
    // written.
    spin("indoor_rh")->setValue(55.0);
    const nlohmann::json heating = page->project_state()["scenario_specs"]["heating"];
    EXPECT_EQ(heating["tdb"], 45.0);
    EXPECT_EQ(heating["tr"], 45.0);
    EXPECT_EQ(heating["limit"], 0.8);
    EXPECT_EQ(heating["rh"], 55.0);
    EXPECT_TRUE(find_named<QLabel>(*page, "pmv_preview")->text().startsWith(QStringLiteral("预览：PMV")));

    // Index 7 of the end list is 8 o'clock, not 7. Together with the start chosen here the period
    // would end before it begins, which the form accepts as input but the preview and apply both
    // refuse with the same sentence.
    find_named<QComboBox>(*page, "occupied_start")->setCurrentIndex(10);
    find_named<QComboBox>(*page, "occupied_end")->setCurrentIndex(7);  // 08:00
    EXPECT_EQ(find_named<QLabel>(*page, "pmv_preview")->text(),
              QStringLiteral("参数待检查：供暖工况的每日占用时段必须满足 0≤开始<结束≤24"));
    button("btn_apply")->click();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, QStringLiteral("供暖工况的每日占用时段必须满足 0≤开始<结束≤24"));

    // The form follows the chosen scenario; leaving one changes nothing in it.
    auto* choice = find_named<QComboBox>(*page, "scenario_choice");
    choice->setCurrentIndex(1);
    EXPECT_EQ(find_named<QLineEdit>(*page, "scenario_name")->text(), QStringLiteral("制冷工况"));
    // The box must be unticked first, since a tied radiant temperature follows the air
    // temperature. Once it is free, changing the air temperature to 27.0 afterwards must leave it
    // at 29.0.
    find_named<QCheckBox>(*page, "mrt_equal")->setChecked(false);
    spin("mrt")->setValue(29.0);
    spin("indoor_tdb")->setValue(27.0);
    const nlohmann::json cooling = page->project_state()["scenario_specs"]["cooling"];
    EXPECT_EQ(cooling["mrt_equal"], false);
    EXPECT_EQ(cooling["tr"], 29.0);
    EXPECT_EQ(cooling["tdb"], 27.0);
    EXPECT_EQ(page->project_state()["scenario_specs"]["heating"]["tdb"], 45.0);
    EXPECT_EQ(page->project_state()["scenario_specs"]["heating"]["limit"], 0.8);
}

// The MRT mode cell offers its two choices instead of taking typed text.
TEST_F(ComfortScenarioPageTest, TheMrtModeIsChosenFromItsTwoChoices) {
    QTableWidgetItem* mode = table()->item(0, cs::MRT_MODE);
    ASSERT_EQ(mode->text(), QStringLiteral("等于Ta"));
    table()->setCurrentItem(mode);
    // Opening the editor makes the column's delegate create its combo box as a child of the
    // table's viewport, where the next line finds it.
    table()->editItem(mode);
    auto* editor = table()->viewport()->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    QStringList choices;
    for (int i = 0; i < editor->count(); ++i) choices << editor->itemText(i);
    EXPECT_EQ(choices, texts({"等于Ta", "独立值"}));
    EXPECT_EQ(editor->currentIndex(), 0);

    editor->setCurrentIndex(1);
    // Hands the choice to the model through the delegate directly, so the test needs no focus
    // change or key press to end the editing.
    table()->itemDelegateForColumn(cs::MRT_MODE)
        ->setModelData(editor, table()->model(), table()->model()->index(0, cs::MRT_MODE));
    EXPECT_EQ(cell(0, cs::MRT_MODE), QStringLiteral("独立值"));
    EXPECT_EQ(page->project_state()["scenario_specs"]["heating"]["mrt_equal"], false);
    EXPECT_TRUE(cell(0, cs::STATE).endsWith(QStringLiteral(" · 待应用")));
}

TEST_F(ComfortScenarioPageTest, ApplyingStoresStartsAndTellsTheChart) {
    button("btn_apply")->click();
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(pmv_title(), QStringLiteral("室内PMV人工设定工况 · 3套 · 已应用"));
    EXPECT_EQ(find_named<QLabel>(*page, "pmv_preview")->text(), QStringLiteral("全部工况已应用；PMV/PPD及时间映射已更新。"));
    // The text is read from the other page, which shows that applying notifies the chart and does
    // not just update the comfort page.
    EXPECT_EQ(find_named<QLabel>(*psychro, "pmv_hint")->text(),
              QStringLiteral("显示已应用的 3 套人工室内工况及PMV；EPW室外点不参与PMV"));
    // Opens the settings file in the test's directory through an object of its own, so the
    // scenarios must have reached the store and not merely the page's memory.
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EXPECT_TRUE(store.value(QStringLiteral("comfort/v86_scenarios")).toString().contains(QStringLiteral("供暖工况")));
}

TEST_F(ComfortScenarioPageTest, TheIndependentPointIsCopiedSavedAndMarked) {
    button("btn_point_copy")->click();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("PMV=-0.05, PPD=5.1%")));
    EXPECT_EQ(find_named<QLabel>(*page, "point_result_label")->text(),
              QStringLiteral("PMV -0.05　PPD 5.1%　操作温度 24.0°C　舒适"));

    spin("point_tdb")->setValue(26.0);
    EXPECT_DOUBLE_EQ(spin("point_mrt")->value(), 26.0);  // follows while the box is ticked
    // Saving turns the point into an ordinary scenario of the edited set under the first free key.
    // It is disabled and not applied, so the chart still gets three points afterwards.
    button("btn_point_save")->click();
    const nlohmann::json saved = page->project_state()["scenario_specs"]["custom_1"];
    EXPECT_EQ(saved["name"], "独立PMV点");
    EXPECT_EQ(saved["tdb"], 26.0);
    EXPECT_EQ(saved["enabled"], false);
    EXPECT_EQ(find_named<QTabWidget>(*page, "indoor_tabs")->currentIndex(), 0);

    EXPECT_EQ(page->applied_scenario_points().size(), 3u);
    // Marking adds the point behind the applied scenarios without making it one of them. It also
    // ticks the chart's PMV box and brings the chart's page to the front.
    button("btn_point_mark")->click();
    const std::vector<ScenarioPoint> points = page->applied_scenario_points();
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.back().name, QStringLiteral("独立PMV点"));
    EXPECT_DOUBLE_EQ(points.back().tdb, 26.0);
    // Compares the flag with the point's own PMV instead of a fixed answer, so this line checks
    // the ±0.5 rule and not the value at 26.0°C.
    EXPECT_EQ(points.back().comfortable, std::abs(points.back().pmv) <= 0.5);
    EXPECT_TRUE(find_named<QCheckBox>(*psychro, "chk_pmv")->isChecked());
    EXPECT_EQ(host.tabs->currentWidget(), psychro);

    // The project carries the point and its inputs; the defaults button unmarks it.
    const nlohmann::json state = page->project_state();
    EXPECT_EQ(state["independent_inputs"]["tdb"], 26.0);
    EXPECT_EQ(state["independent_result"]["tdb"], 26.0);
    prompts->answers = {QMessageBox::Ok};  // 恢复默认 asks first
    button("btn_reset")->click();
    EXPECT_EQ(page->applied_scenario_points().size(), 3u);
    // The reset takes the point off the chart but keeps its calculated result, so being marked and
    // having a result are separate states.
    EXPECT_FALSE(page->project_state()["independent_result"].is_null());

    // A project's inputs come back with the form's coupling: an own MRT frees its field.
    page->restore_project_state({{"independent_inputs", {{"tdb", 20.0}, {"mrt", 28.0}, {"mrt_equal", false}, {"clo", "x"}}}});
    EXPECT_DOUBLE_EQ(spin("point_tdb")->value(), 20.0);
    EXPECT_DOUBLE_EQ(spin("point_mrt")->value(), 28.0);
    EXPECT_TRUE(spin("point_mrt")->isEnabled());
    // The text "x" is not a number, so that entry is passed over and clo stays at 0.70, while the
    // valid entries beside it are still restored.
    EXPECT_DOUBLE_EQ(spin("point_clo")->value(), 0.7);
}

TEST_F(ComfortScenarioPageTest, IntersectionHoursComeFromTheResultForAppliedRowsOnly) {
    const auto path = test::test_data_file(QStringLiteral("chicago.epw"));
    if (!path) GTEST_SKIP() << "chicago.epw not available";
    EXPECT_EQ(cell(0, cs::HOURS), QStringLiteral("—"));
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(*path)));
    psychro->on_data_changed();
    // The data must be on the host before the pages are told of it, and the analysis is refreshed
    // only after that. The result is asserted directly after the refresh, as the hours below
    // depend on it.
    page->on_data_changed();
    page->refresh_analysis(false, true);
    ASSERT_TRUE(page->analysis().result());
    find_named<QTabWidget>(*page, "result_tabs")->setCurrentIndex(2);
    // The hours follow from the default months in a year of 365 days: heating has 151 days × 24 =
    // 3,624, cooling 122 × 24 = 2,928 and the transition 92 × 24 = 2,208. Together they make
    // 8,760, so no hour is left over or claimed twice.
    EXPECT_EQ(QStringList({cell(0, cs::HOURS), cell(1, cs::HOURS), cell(2, cs::HOURS)}),
              texts({"3,624", "2,928", "2,208"}));
    EXPECT_TRUE(find_named<QLabel>(*page, "scenario_note")->text().startsWith(
        QStringLiteral("已分配 8,760 小时 · 未分配 0 · 冲突 0。")));
    button("btn_add_scenario")->click();  // refills with the same result
    EXPECT_EQ(cell(1, cs::HOURS), QStringLiteral("2,928"));
    edit(1, cs::TDB, QStringLiteral("25"));
    // Adding a scenario is used here to refill the table. Cooling now differs from its applied
    // version and loses its hours, while the unchanged heating row keeps them.
    button("btn_add_scenario")->click();
    EXPECT_EQ(cell(1, cs::HOURS), QStringLiteral("—"));
    EXPECT_EQ(cell(0, cs::HOURS), QStringLiteral("3,624"));
    page->on_data_changed();  // the result is gone, and with it every row's hours
    EXPECT_EQ(cell(0, cs::HOURS), QStringLiteral("—"));
}

}  // namespace
}  // namespace tavoline
