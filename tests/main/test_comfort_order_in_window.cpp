// The comfort scenarios in the order the user made them, through a project: added and copied
// on a whole real year, saved, opened in another window, and shown and exported there
// in that order; every section whose members have an order of their own keeps it in the file.

#include "main/main_window.h"

#include "core/json_text.h"
#include "core/npy_io.h"
#include "core/project_io.h"
#include "tabs/comfort/comfort_scenarios.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/psychro/psychro_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/pdf_text.h"
#include "support/test_data.h"
#include "support/xlsx_cells.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace tavoline {
namespace {

using test::find_named;
namespace cs = comfort_scenarios;

constexpr int EXPORT_WAIT_MS = 600'000;

QStringList table_names(const ComfortTab& page) {
    const auto* table = find_named<QTableWidget>(page, "scenario_table");
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r) names << table->item(r, cs::NAME)->text();
    return names;
}

QStringList choice_keys(const ComfortTab& page) {
    const auto* choice = find_named<QComboBox>(page, "scenario_choice");
    QStringList keys;
    for (int i = 0; i < choice->count(); ++i) keys << choice->itemData(i).toString();
    return keys;
}

// The names in the order of their first place in `text`; names it does not hold are left out.
QStringList order_in(const QString& text, const QStringList& names) {
    QStringList found;
    for (const QString& name : names)
        if (text.contains(name)) found << name;
    std::stable_sort(found.begin(), found.end(),
                     [&text](const QString& a, const QString& b) { return text.indexOf(a) < text.indexOf(b); });
    return found;
}

// Every cell of every sheet, sheet by sheet and row by row, as one text.
QString workbook_text(const QString& path) {
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(path);
    const int sheets = int(test::sheet_names(zip).size());
    QString text;
    static const QRegularExpression reference(QStringLiteral("^([A-Z]+)(\\d+)$"));
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        std::vector<std::tuple<int, int, QString>> cells;
        for (const auto& [ref, value] : test::sheet_cells(zip, sheet)) {
            const QRegularExpressionMatch m = reference.match(ref);
            int column = 0;
            for (const QChar c : m.captured(1)) column = column * 26 + (c.unicode() - 'A' + 1);
            cells.emplace_back(m.captured(2).toInt(), column, value);
        }
        std::sort(cells.begin(), cells.end());
        for (const auto& cell : cells) text += std::get<2>(cell) + u'\n';
    }
    return text;
}

QString file_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList latin(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names) out << QString::fromLatin1(name);
    return out;
}

// The member names of an object, in the order the file holds them.
QStringList keys_of(const nlohmann::ordered_json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys << QString::fromStdString(key);
    return keys;
}

class ComfortOrderTest : public test::IsolatedSettings {
protected:
    QPushButton* button(ComfortTab& page, const char* name) { return find_named<QPushButton>(page, name); }
    QTemporaryDir dir;
};

TEST_F(ComfortOrderTest, ScenariosKeepTheUsersOrderThroughAProjectOnThePageAndInEveryExport) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString project = dir.filePath(QStringLiteral("order.tvl"));
    QStringList names;
    QStringList keys;
    {
        MainWindow window;
        test::script(window);
        window.load_file(chicago);
        ComfortTab& page = *window.comfort;
        auto* table = find_named<QTableWidget>(page, "scenario_table");
        // A new scenario comes last and a copy of heating after it; heating stays first, ahead
        // of cooling, which sorting would put before it.
        button(page, "btn_add_scenario")->click();
        table->setCurrentCell(0, cs::NAME);
        button(page, "btn_copy_scenario")->click();
        names = table_names(page);
        keys = choice_keys(page);
        ASSERT_EQ(names, (QStringList{QStringLiteral("供暖工况"), QStringLiteral("制冷工况"), QStringLiteral("过渡季工况"),
                                      QStringLiteral("自定义工况1"), QStringLiteral("供暖工况 副本")}));
        QStringList sorted = keys;
        sorted.sort();
        ASSERT_NE(keys, sorted) << "the order must be one that sorting would lose";
        // The copy shares heating's months: the apply warns of the conflict.
        page.set_prompts(std::make_unique<test::ScriptedPrompts>());
        button(page, "btn_apply")->click();
        ASSERT_TRUE(page.has_result());
        ASSERT_TRUE(window.save_project_to(project));
    }

    const ProjectManifest manifest = project_io::read_manifest(project);
    const auto& comfort = manifest["state"]["comfort"];
    EXPECT_EQ(keys_of(comfort["scenario_specs"]), keys);
    EXPECT_EQ(keys_of(comfort["applied_specs"]), keys);

    MainWindow window;
    test::script(window);
    ASSERT_EQ(window.load_project(project)["ok"], true);
    ComfortTab& page = *window.comfort;
    EXPECT_EQ(table_names(page), names);
    EXPECT_EQ(choice_keys(page), keys);
    ASSERT_TRUE(page.has_result());

    auto prompts = std::make_unique<test::ScriptedPrompts>();
    test::ScriptedPrompts& answers = *prompts;
    page.set_prompts(std::move(prompts));
    const std::pair<const char*, const char*> exports[] = {
        {"btn_csv", "report.csv"}, {"btn_xlsx", "report.xlsx"}, {"btn_html", "report.html"}, {"btn_pdf", "report.pdf"}};
    for (const auto& [name, file] : exports) {
        const QString target = dir.filePath(QString::fromLatin1(file));
        answers.files.push_back(target);
        button(page, name)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button(page, "btn_csv")->isEnabled(); }, EXPORT_WAIT_MS)) << name;
        ASSERT_TRUE(QFile::exists(target)) << name;
        const QString text = QString::fromLatin1(file).endsWith(u".xlsx") ? workbook_text(target)
                             : QString::fromLatin1(file).endsWith(u".pdf") ? test::pdf_text(target)
                                                                            : file_text(target);
        const QStringList shown = order_in(text, names);
        EXPECT_GE(shown.size(), 2) << name;
        QStringList expected = names;
        expected.removeIf([&shown](const QString& n) { return !shown.contains(n); });
        EXPECT_EQ(shown, expected) << name;
    }
}

// Sections whose members come in an order of their own are read back in it: the comfort state
// and snapshot (with its strategies) and the psychrometric state with its checks and combos.
TEST_F(ComfortOrderTest, OrderedSectionsOfAProjectKeepTheirOrderInTheFile) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString project = dir.filePath(QStringLiteral("sections.tvl"));
    MainWindow window;
    test::script(window);
    window.load_file(chicago);
    window.comfort->refresh_analysis(false, true);
    ASSERT_TRUE(window.comfort->has_result());
    const nlohmann::ordered_json comfort = window.comfort->project_state();
    const nlohmann::ordered_json psychro = dynamic_cast<const PsychroTab&>(*window.psychro).project_state();
    const nlohmann::ordered_json snapshot = window.comfort->result_snapshot();
    ASSERT_TRUE(window.save_project_to(project));

    const ProjectManifest manifest = project_io::read_manifest(project);
    const auto& state = manifest["state"];
    EXPECT_EQ(keys_of(state["comfort"]),
              (latin({"scenario_specs", "applied_specs", "applied_utci", "draft_utci", "visible_strategy",
                           "independent_result", "independent_marked", "editing_key", "independent_inputs", "sections"})));
    EXPECT_EQ(keys_of(state["comfort"]["sections"]), (latin({"utci", "layers", "pmv", "export"})));
    EXPECT_EQ(keys_of(state["comfort"]["scenario_specs"]), (latin({"heating", "cooling", "transition"})));
    EXPECT_EQ(keys_of(state["psychrometric"]).mid(0, 3), (latin({"date_mode", "season", "month"})));
    EXPECT_EQ(keys_of(state["psychrometric"]["checks"]).first(), QStringLiteral("chk_snap"));
    EXPECT_EQ(keys_of(state["psychrometric"]["combos"]).first(), QStringLiteral("map_var"));
    const auto& saved = manifest["analysis_snapshot"]["comfort_and_strategy"];
    EXPECT_EQ(keys_of(saved),
              (latin({"analysis_schema", "methods", "period", "reference_pressure_kpa", "pressure_source",
                           "source_indices", "strategies", "strategy_union_hours", "utci_sun_valid_hours",
                           "indoor_comfortable_hours"})));
    // Each whole section as it was made, member for member in order.
    EXPECT_EQ(json_text::dump(state["comfort"], {.keys = json_text::KeyOrder::Insertion}),
              json_text::dump(comfort, {.keys = json_text::KeyOrder::Insertion}));
    EXPECT_EQ(json_text::dump(state["psychrometric"], {.keys = json_text::KeyOrder::Insertion}),
              json_text::dump(psychro, {.keys = json_text::KeyOrder::Insertion}));
    EXPECT_EQ(json_text::dump(saved, {.keys = json_text::KeyOrder::Insertion}),
              json_text::dump(snapshot, {.keys = json_text::KeyOrder::Insertion}));
    // The container's own records stay sorted.
    QStringList own = keys_of(manifest);
    QStringList sorted = own;
    sorted.sort();
    EXPECT_EQ(own, sorted);
}

}  // namespace
}  // namespace tavoline
