// The comfort scenarios in the order the user made them, through a project: added, copied and
// deleted on a whole real year, saved, opened in another window, and shown and exported there
// in that order. And every section of the project file whose members have an order of their
// own keeps it in the written bytes, while the container's own records stay sorted.

#include "main/main_window.h"

#include "charts/plot/axes.h"
#include "charts/plot/ticker.h"
#include "core/comfort_analysis.h"
#include "core/json_text.h"
#include "core/npy_io.h"
#include "core/project_io.h"
#include "core/settings_store.h"
#include "tabs/comfort/comfort_scenarios.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/tab_page.h"
#include "ui/mpl_canvas.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/pdf_text.h"
#include "support/test_data.h"
#include "support/xlsx_cells.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_probes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

namespace tavoline {
namespace {

using test::find_named;
namespace cs = comfort_scenarios;

constexpr int ANALYSIS_WAIT_MS = 300'000;
constexpr int INDOOR_TAB = 2;

QPushButton* button(const ComfortTab& page, const char* name) { return find_named<QPushButton>(page, name); }

QStringList table_names(const ComfortTab& page) {
    const auto* table = find_named<QTableWidget>(page, "scenario_table");
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r) names << table->item(r, cs::NAME)->text();
    return names;
}

QStringList choice_names(const ComfortTab& page) {
    const auto* choice = find_named<QComboBox>(page, "scenario_choice");
    QStringList names;
    for (int i = 0; i < choice->count(); ++i) names << choice->itemText(i);
    return names;
}

QStringList choice_keys(const ComfortTab& page) {
    const auto* choice = find_named<QComboBox>(page, "scenario_choice");
    QStringList keys;
    for (int i = 0; i < choice->count(); ++i) keys << choice->itemData(i).toString();
    return keys;
}

// The categories of the PMV bar chart, left to right.
QStringList bar_names(const ComfortTab& page) {
    const auto* canvas = find_named<MplCanvas>(page, "scenario_canvas");
    const std::vector<plot::Axes*> axes = canvas->figure.axes();
    if (axes.size() != 1) return {};
    const plot::Axis& x = axes.front()->xaxis();
    const std::vector<double> ticks = x.major_locator()->ticks(0.0, 0.0, {});
    return x.major_formatter()->labels(ticks);
}

// The user clicks the scenario's name in the PMV table.
void click_row(ComfortTab& page, const QString& name) {
    auto* table = find_named<QTableWidget>(page, "scenario_table");
    const QList<QTableWidgetItem*> found = table->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    table->scrollToItem(found.front());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(found.front()).center());
    ASSERT_EQ(table->currentRow(), found.front()->row()) << name.toStdString();
}

// The user picks the scenario in the form's choice list, types its months and switches it on.
void enable_with_months(ComfortTab& page, const QString& name, const QString& months) {
    auto* choice = find_named<QComboBox>(page, "scenario_choice");
    const int index = choice->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    choice->setCurrentIndex(index);
    auto* edit = find_named<QLineEdit>(page, "scenario_months");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, months);
    auto* enabled = find_named<QCheckBox>(page, "scenario_enabled");
    ASSERT_FALSE(enabled->isChecked());
    enabled->click();
}

// The members' names of an object, in the order it holds them.
QStringList keys_of(const nlohmann::ordered_json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys << QString::fromStdString(key);
    return keys;
}

QStringList latin(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names) out << QString::fromLatin1(name);
    return out;
}

QString file_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// --- the scenario rows of each export, in the order written

// The first cells of the rows that follow the scenario section's header, up to its blank line.
QStringList csv_scenarios(const QString& path) {
    const QStringList lines = file_text(path).split(QStringLiteral("\r\n"));
    QStringList names;
    qsizetype row = lines.indexOf(QRegularExpression(QStringLiteral("室内工况,月份,.*")));
    if (row < 0) return names;
    while (++row < lines.size() && !lines[row].isEmpty()) names << lines[row].section(u',', 0, 0);
    return names;
}

// Column A of the scenario sheet below its header.
QStringList xlsx_scenarios(const QString& path) {
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(path);
    const int sheet = int(test::sheet_names(zip).indexOf(QStringLiteral("室内工况"))) + 1;
    if (sheet == 0) return {};
    const std::map<QString, QString> cells = test::sheet_cells(zip, sheet);
    QStringList names;
    for (int row = 2;; ++row) {
        const auto cell = cells.find(QStringLiteral("A%1").arg(row));
        if (cell == cells.end()) return names;
        names << cell->second;
    }
}

// The first cell of each data row of the scenario table.
QStringList html_scenarios(const QString& path) {
    const QString html = file_text(path);
    const qsizetype start = html.indexOf(QStringLiteral("<h2>室内工况</h2>"));
    const qsizetype end = html.indexOf(QStringLiteral("</table>"), start);
    if (start < 0 || end < 0) return {};
    static const QRegularExpression first_cell(QStringLiteral("<tr><td[^>]*>([^<]*)</td>"));
    QStringList names;
    for (const QRegularExpressionMatch& m : first_cell.globalMatch(html.mid(start, end - start))) names << m.captured(1);
    return names;
}

// The scenario page's table as a reader copies it: `names` in the order of their first place
// between the table's last header and the note under it.
QStringList pdf_scenarios(const QString& path, const QStringList& names) {
    const QString text = test::compact(test::pdf_text(path));
    const qsizetype start = text.indexOf(QStringLiteral("输入适用性"));
    const qsizetype end = text.indexOf(QStringLiteral("PMV只使用人工设定室内参数"), start);
    if (start < 0 || end < 0) return {};
    const QString table = text.mid(start, end - start);
    QStringList found;
    for (const QString& name : names)
        if (table.contains(test::compact(name))) found << name;
    std::sort(found.begin(), found.end(), [&table](const QString& a, const QString& b) {
        return table.indexOf(test::compact(a)) < table.indexOf(test::compact(b));
    });
    return found;
}

class ComfortOrderTest : public test::IsolatedSettings {
protected:
    // `window` on the comfort page with its first analysis done.
    static void open_on_page(MainWindow& window) {
        window.resize(1366, 768);
        window.show();
        window.tabs->setCurrentWidget(window.comfort);
        find_named<QTabWidget>(*window.comfort, "result_tabs")->setCurrentIndex(INDOOR_TAB);
        QApplication::processEvents();
        wait_for_result(*window.comfort);
    }
    static void wait_for_result(const ComfortTab& page) {
        const ComfortTabProbe probe{page};
        QTRY_VERIFY_WITH_TIMEOUT(!probe.analysis_controller().active() && page.has_result(), ANALYSIS_WAIT_MS);
    }

    QTemporaryDir dir;
};

TEST_F(ComfortOrderTest, ScenariosKeepTheUsersOrderThroughAProjectOnThePageAndInEveryExport) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString project = dir.filePath(QStringLiteral("order.tvl"));
    // Transition first, the user's own scenario next, then heating and cooling again as copies:
    // an order that neither the keys nor the names sorted would give.
    const QStringList names{QStringLiteral("过渡季工况"), QStringLiteral("自定义工况1"), QStringLiteral("供暖工况 副本"),
                            QStringLiteral("制冷工况 副本")};
    const QStringList keys = latin({"transition", "custom_1", "custom_2", "custom_3"});
    {
        MainWindow window;
        test::install_prompts(*window.comfort);
        test::script(window);
        window.load_file(chicago);
        open_on_page(window);
        ComfortTab& page = *window.comfort;
        button(page, "btn_add_scenario")->click();
        click_row(page, QStringLiteral("供暖工况"));
        button(page, "btn_copy_scenario")->click();
        click_row(page, QStringLiteral("制冷工况"));
        button(page, "btn_copy_scenario")->click();
        click_row(page, QStringLiteral("供暖工况"));
        button(page, "btn_delete_scenario")->click();
        click_row(page, QStringLiteral("制冷工况"));
        button(page, "btn_delete_scenario")->click();
        // The copies come without a calendar and switched off: they take the months back.
        enable_with_months(page, names[2], QStringLiteral("11,12,1,2,3"));
        enable_with_months(page, names[3], QStringLiteral("6,7,8"));
        ASSERT_EQ(table_names(page), names);
        ASSERT_EQ(choice_keys(page), keys);
        button(page, "btn_apply")->click();
        wait_for_result(page);
        ASSERT_EQ(table_names(page), names);
        // The applied set reaches the next start in its order too.
        const QString stored = settings_store::app_settings().value(QStringLiteral("comfort/v86_scenarios")).toString();
        EXPECT_EQ(keys_of(json_text::parse_ordered(stored.toStdString())), keys);
        ASSERT_TRUE(window.session().save_to(project));
    }

    const nlohmann::ordered_json comfort = project_io::load(project).manifest["state"]["comfort"];
    EXPECT_EQ(keys_of(comfort["scenario_specs"]), keys);
    EXPECT_EQ(keys_of(comfort["applied_specs"]), keys);

    MainWindow window;
    test::FakePrompts& answers = *test::install_prompts(*window.comfort);
    test::script(window);
    ASSERT_EQ(window.load_project(project)["ok"], true);
    open_on_page(window);
    ComfortTab& page = *window.comfort;
    EXPECT_EQ(table_names(page), names);
    EXPECT_EQ(choice_names(page), names);
    EXPECT_EQ(choice_keys(page), keys);
    EXPECT_EQ(bar_names(page), names);

    struct Export {
        const char* button;
        const char* file;
        QStringList (*rows)(const QString&);
    };
    const Export exports[] = {{"btn_csv", "report.csv", csv_scenarios},
                              {"btn_xlsx", "report.xlsx", xlsx_scenarios},
                              {"btn_html", "report.html", html_scenarios},
                              {"btn_pdf", "report.pdf", nullptr}};
    for (const Export& e : exports) {
        const QString target = dir.filePath(QString::fromLatin1(e.file));
        answers.files.push_back(target);
        button(page, e.button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && button(page, "btn_csv")->isEnabled(), ANALYSIS_WAIT_MS);
        const QStringList written = e.rows ? e.rows(target) : pdf_scenarios(target, names);
        EXPECT_EQ(written, names) << e.file;
    }
}

// A section whose members come in the format's order: where it is in project.json (a JSON
// pointer) and its members, exactly these in this order.
struct Ordered {
    const char* pointer;
    QStringList keys;
};

QStringList scenario_fields() {
    return latin({"key", "name", "months", "ranges", "enabled", "tdb", "rh", "tr", "mrt_equal", "air_speed", "met", "clo",
                  "limit", "occupied_start", "occupied_end"});
}

std::vector<Ordered> ordered_sections(const QStringList& strategies) {
    return {
        {"/state", latin({"main", "psychrometric", "comfort", "air_handling", "editor", "timeseries", "climate_zone",
                          "tab_controls"})},
        {"/state/tab_controls", latin({"overview", "windrose", "timeseries", "design", "export"})},
        {"/state/comfort", latin({"scenario_specs", "applied_specs", "applied_utci", "draft_utci", "visible_strategy",
                                  "independent_result", "independent_marked", "editing_key", "independent_inputs",
                                  "sections"})},
        {"/state/comfort/scenario_specs", latin({"heating", "cooling", "transition"})},
        {"/state/comfort/applied_specs", latin({"heating", "cooling", "transition"})},
        {"/state/comfort/independent_inputs", latin({"tdb", "rh", "mrt", "mrt_equal", "air_speed", "met", "clo"})},
        {"/state/comfort/sections", latin({"utci", "layers", "pmv", "export"})},
        {"/state/psychrometric",
         latin({"date_mode", "season", "month", "day_month", "day", "hour_month", "hour_day", "hour", "custom_start",
                "custom_end", "display_mode", "checks", "combos", "custom_pressure_kpa", "marked_source_indices",
                "selected_source_index"})},
        {"/state/psychrometric/checks",
         latin({"chk_snap", "chk_snap_only", "chk_rh_lines", "chk_h_lines", "chk_wb_lines", "chk_v_lines",
                "chk_line_labels", "chk_legend", "chk_fit", "chk_pmv", "chk_ashrae", "chk_givoni"})},
        {"/state/psychrometric/combos", latin({"map_var", "scatter_color", "point_size", "freq_metric", "freq_bins",
                                               "pressure_mode", "export_quality"})},
        {"/analysis_snapshot/comfort_and_strategy",
         latin({"analysis_schema", "methods", "period", "reference_pressure_kpa", "pressure_source", "source_indices",
                "strategies", "strategy_union_hours", "utci_sun_valid_hours", "indoor_comfortable_hours"})},
        {"/analysis_snapshot/comfort_and_strategy/strategies", strategies},
    };
}

nlohmann::ordered_json psychro_state(const MainWindow& window) {
    return dynamic_cast<const ProjectStatePage&>(*window.psychro).project_state();
}

nlohmann::ordered_json manifest_in(const QString& project) {
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(project);
    const QByteArray text = zip.read(project_io::MANIFEST_NAME, project_io::MAX_MANIFEST_BYTES).data;
    return json_text::parse_ordered(std::string_view(text.constData(), std::size_t(text.size())));
}

TEST_F(ComfortOrderTest, OrderedSectionsKeepTheirOrderInTheFileAndSortedOnesStaySorted) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString project = dir.filePath(QStringLiteral("sections.tvl"));
    MainWindow window;
    test::install_prompts(*window.comfort);
    test::script(window);
    window.load_file(chicago);
    open_on_page(window);
    window.record_change(QStringLiteral("批量修改"), QStringLiteral("drybulb"), 24, QStringLiteral("1.0"),
                         QStringLiteral("2.0"));
    ASSERT_TRUE(window.session().save_to(project));
    const nlohmann::ordered_json file = manifest_in(project);

    // The strategies in the zones' own order, those of the result only.
    const nlohmann::ordered_json& saved = file["analysis_snapshot"]["comfort_and_strategy"];
    ASSERT_TRUE(saved.contains("strategies"));
    QStringList strategies;
    for (const ComfortZone& zone : comfort_analysis::passive_strategy_zones())
        if (saved["strategies"].contains(zone.key.toStdString())) strategies << zone.key;
    EXPECT_GE(strategies.size(), 5);

    for (const Ordered& section : ordered_sections(strategies)) {
        const auto pointer = nlohmann::ordered_json::json_pointer(section.pointer);
        ASSERT_TRUE(file.contains(pointer)) << section.pointer;
        EXPECT_EQ(keys_of(file[pointer]), section.keys) << section.pointer;
    }
    for (const char* list_key : {"scenario_specs", "applied_specs"})
        for (const auto& [key, scenario] : file["state"]["comfort"][list_key].items())
            EXPECT_EQ(keys_of(scenario), scenario_fields()) << list_key << '/' << key;
    for (const auto& [key, strategy] : saved["strategies"].items())
        EXPECT_EQ(keys_of(strategy), latin({"hours", "source_indices"})) << key;
    ASSERT_EQ(file["change_log"].size(), 1u);
    EXPECT_EQ(keys_of(file["change_log"][0]).mid(0, 6),
              latin({"time", "action", "field", "affected", "before", "after"}));

    // Each page's section is in the file as the page made it, and read back so.
    const nlohmann::ordered_json& state = file["state"];
    EXPECT_EQ(state["comfort"], window.comfort->project_state());
    EXPECT_EQ(state["psychrometric"], psychro_state(window));
    EXPECT_EQ(saved, window.comfort->result_snapshot());
    const ProjectManifest loaded = project_io::load(project).manifest;
    for (const char* key : {"state", "change_log", "analysis_snapshot"}) EXPECT_EQ(loaded[key], file[key]) << key;

    // The container's own records keep their keys sorted, as the format always wrote them.
    for (const char* pointer : {"", "/application", "/privacy", "/source_epw", "/working_data", "/epw_metadata",
                                "/epw_metadata/location", "/epw_metadata/header_raw"}) {
        const QStringList keys = keys_of(file[nlohmann::ordered_json::json_pointer(pointer)]);
        QStringList sorted = keys;
        sorted.sort();
        EXPECT_GE(keys.size(), 2) << pointer;
        EXPECT_EQ(keys, sorted) << pointer;
    }

    // A project written with every key sorted, as earlier versions did, opens with its
    // scenarios in the order it holds and every value in its place.
    const QString old = dir.filePath(QStringLiteral("sorted.tvl"));
    {
        npy_io::ZipReader zip = npy_io::ZipReader::open_file(project);
        const QByteArray snapshot = zip.read(project_io::SNAPSHOT_NAME, project_io::MAX_SNAPSHOT_BYTES).data;
        const std::string text = json_text::dump(file, {.layout = json_text::Layout::Indented,
                                                        .keys = json_text::KeyOrder::Sorted,
                                                        .non_finite = json_text::NonFinite::Tokens});
        QFile out(old);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(npy_io::zip_archive({{project_io::MANIFEST_NAME, QByteArray::fromStdString(text)},
                                       {project_io::SNAPSHOT_NAME, snapshot, npy_io::STORED}}));
    }
    MainWindow reopened;
    test::install_prompts(*reopened.comfort);
    test::script(reopened);
    ASSERT_EQ(reopened.load_project(old)["ok"], true);
    EXPECT_EQ(choice_keys(*reopened.comfort), latin({"cooling", "heating", "transition"}));
    EXPECT_EQ(nlohmann::json(reopened.comfort->project_state()), nlohmann::json(state["comfort"]));
    EXPECT_EQ(nlohmann::json(psychro_state(reopened)), nlohmann::json(state["psychrometric"]));
}

}  // namespace
}  // namespace tavoline
