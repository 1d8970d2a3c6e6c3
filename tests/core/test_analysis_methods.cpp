/*
 * Checks the registry that describes each calculation engine and the manifest that describes how a
 * comfort result was made. The registry tests pin the keys, their order and sampled ids and
 * versions, then show that callers get independent copies. The manifest tests call
 * comfort_method_manifest twice over: with an empty or malformed result, to see the defaults, and
 * with a filled one, to see which values are copied, replaced or computed. Key order is part of
 * what is asserted, so the JSON stays in ordered_json and is read back through keys_of.
 */
#include "core/analysis_methods.h"

#include "core/errors.h"
#include "core/method_ids.h"
#include "core/psychrometrics.h"
#include "core/time_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavoline;
using nlohmann::ordered_json;
using ::testing::ElementsAre;

// Returns the keys in the order they were inserted, which ordered_json keeps. A plain
// nlohmann::json would sort them by text, and the order checks below would then prove nothing.
std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(MethodRegistry, ListsEveryEngineInOrderWithItsOwnConstants) {
    const MethodRegistry registry = analysis_methods::algorithm_registry();
    std::vector<std::string> keys;
    for (const auto& [key, entry] : registry.entries) {
        keys.push_back(key);
        EXPECT_TRUE(entry.entry_point.starts_with("Tavoline.core.")) << key;
        EXPECT_FALSE(entry.applicability.empty()) << key;
        // Comparing two booleans tests both directions at once: givoni must carry a coordinate
        // source, and the other entries must leave the optional empty.
        EXPECT_EQ(entry.coordinate_source.has_value(), key == "givoni") << key;
    }
    EXPECT_THAT(keys, ElementsAre("psychrometrics", "pmv", "utci", "mrt_quick", "mrt_solar", "givoni", "design",
                                  "degree_days", "windrose", "air_handling", "quality", "time"));

    struct Sample {
        const char* key;
        const char* id;
        const char* version;
        const char* entry_point;
    };
    const Sample samples[] = {
        {"psychrometrics", "TAVOLINE_ASHRAE_PSYCHROMETRIC_ENGINE", "Tavoline ASHRAE psychrometric engine v88.4.20",
         "Tavoline.core.psychrometrics.from_Tdb_p_RH"},
        {"mrt_solar", "TAVOLINE_OPEN_FIELD_MRT_SOLAR_POSITION", "Tavoline solar-position/projected-area MRT v86",
         "Tavoline.core.outdoor_comfort.analyze_utci"},
        {"design", "TAVOLINE_DESIGN_FROM_CURRENT_EPW", "v88.4.23", "Tavoline.core.design_conditions.compute_design"},
        {"windrose", "TAVOLINE_WIND_DIRECTION_SPEED_FREQUENCY", "v88.2", "Tavoline.core.windrose.compute_windrose"},
        {"quality", "TAVOLINE_ANALYSIS_QUALITY_MASK", "1.1-v88.4.23", "Tavoline.core.data_quality.analysis_quality"},
        {"time", "TAVOLINE_EPW_HOUR_ENDING", "1.0.1-v88.3.1", "Tavoline.core.time_model.sequence_report"},
    };
    // The samples cover half of the twelve entries. Ids and versions are written out as literals
    // here, so changing a constant in the engine fails the test instead of passing unnoticed.
    for (const Sample& s : samples) {
        const MethodEntry& e = registry.at(s.key);
        EXPECT_EQ(e.method_id, s.id);
        EXPECT_EQ(e.algorithm_version, s.version);
        EXPECT_EQ(e.entry_point, s.entry_point);
    }
    EXPECT_EQ(*registry.at("givoni").coordinate_source,
              "Tavoline参数化简化筛查坐标；非单一标准原文复刻，发布前需持续校核");
    // Looking up an unregistered key throws; it does not insert an empty entry as operator[] on a
    // map would.
    EXPECT_THROW(registry.at("pmv_v2"), KeyError);

    // The engines' public names and the registry share one set of constants.
    EXPECT_EQ(std::string(time_model::TIME_MODEL_ID), registry.at("time").method_id);
    EXPECT_EQ(std::string(psychrometrics::PSYCHROMETRIC_METHOD_VERSION), registry.at("psychrometrics").algorithm_version);
}

TEST(MethodRegistry, JsonKeepsTheOrderOfEntriesInputsAndOutputs) {
    const ordered_json j = analysis_methods::algorithm_registry().to_json();
    // An entry without a coordinate source leaves that key out altogether; it is not written as
    // null.
    EXPECT_THAT(keys_of(j["psychrometrics"]),
                ElementsAre("method_id", "algorithm_version", "entry_point", "inputs", "outputs", "applicability"));
    // Tdb, p, RH is the insertion order. Sorted as text it would read RH, Tdb, p, so this line
    // would catch a switch to a sorting JSON type.
    EXPECT_THAT(keys_of(j["psychrometrics"]["inputs"]), ElementsAre("Tdb", "p", "RH"));
    EXPECT_EQ(j["psychrometrics"]["inputs"]["RH"], "fraction 0–1");
    EXPECT_THAT(keys_of(j["air_handling"]["outputs"]), ElementsAre("load", "moisture", "SHR", "ADP", "BF"));
    EXPECT_EQ(keys_of(j["givoni"]).back(), "coordinate_source");
    EXPECT_EQ(j["degree_days"]["outputs"]["hdd"], "°C·d");
}

TEST(MethodRegistry, EveryCallBuildsAFreshCopy) {
    MethodRegistry mine = analysis_methods::algorithm_registry();
    mine.at("pmv").algorithm_version = "changed";
    // Removes "time", the last entry. Later calls must still return all twelve, so no caller can
    // alter what another one sees.
    mine.entries.pop_back();
    EXPECT_EQ(analysis_methods::algorithm_registry().at("pmv").algorithm_version,
              method_ids::PMV_METHOD_VERSION);
    EXPECT_EQ(analysis_methods::algorithm_registry().entries.size(), 12u);
}

TEST(ComfortMethodManifest, EmptyResultCountsAsEmptyBlocks) {
    const ordered_json m = analysis_methods::comfort_method_manifest(ordered_json::object());
    EXPECT_THAT(keys_of(m), ElementsAre("registered_methods", "manifest", "time", "quality", "psychrometrics",
                                        "utci", "mrt", "pmv", "givoni"));
    // The manifest registers only the eight methods behind a comfort result; design, degree_days,
    // windrose and air_handling stay out.
    EXPECT_THAT(keys_of(m["registered_methods"]),
                ElementsAre("psychrometrics", "pmv", "utci", "mrt_quick", "mrt_solar", "givoni", "quality", "time"));
    EXPECT_EQ(m["manifest"], ordered_json({{"method_id", "TAVOLINE_ANALYSIS_METHOD_MANIFEST"},
                                           {"algorithm_version", "v88.4.24"}}));
    EXPECT_EQ(m["time"]["method_id"], "TAVOLINE_EPW_HOUR_ENDING");
    EXPECT_EQ(m["quality"], ordered_json::object());
    // Counts absent from the result read as 0, so the key is present either way.
    EXPECT_EQ(m["utci"]["excluded_hours"], 0);
    EXPECT_EQ(m["pmv"]["excluded_hours"], 0);
    EXPECT_EQ(m["givoni"]["excluded_hours"], 0);
    EXPECT_EQ(m["pmv"]["applicability"], "人工室内情景");
    EXPECT_EQ(m["utci"]["input_parameters"], ordered_json::object());
    EXPECT_EQ(m["utci"]["summary_method_id"], "TAVOLINE_UTCI_RESULT_SUMMARY");
    EXPECT_EQ(m["utci"]["summary_algorithm_version"], "Tavoline UTCI result summary v88.4.19");
    EXPECT_EQ(m["givoni"]["coordinate_source"], method_ids::GIVONI_COORDINATE_SOURCE);
    EXPECT_EQ(m["psychrometrics"]["applicability"], "ASHRAE湿空气关系式；输入压力、温度和湿度必须处于物理有效域");

    // A malformed result is no result.
    EXPECT_EQ(analysis_methods::comfort_method_manifest(ordered_json({{"outdoor", 5}, {"indoor", "x"}})), m);
}

// The input gives the same fields values unlike the defaults, so each assertion shows which side
// wins.
TEST(ComfortMethodManifest, CopiesTheResultsBlocksAndAddsItsOwnKeys) {
    const ordered_json result = {
        {"outdoor",
         {{"methods",
           {{"utci", {{"method_id", "U"}, {"algorithm_version", "u1"}, {"applicability", "old"}}},
            {"mrt", {{"method_id", "M"}, {"mode", "solar"}}}}},
          {"summary", {{"method_id", "S"}, {"algorithm_version", "s1"}}}}},
        {"indoor", {{"unassigned_hours", 7}, {"conflict_hours", 3}, {"applicability", "自有说明"}}},
        {"analysis_quality", {{"utci_valid", 100}, {"utci_excluded", 12}}},
        {"omitted", 4}};
    ordered_json utci_inputs = {{"wind_factor", 0.67}};
    const ordered_json pmv_inputs = ordered_json::array({{{"name", "办公"}}});
    const ordered_json m = analysis_methods::comfort_method_manifest(result, utci_inputs, pmv_inputs);
    utci_inputs["wind_factor"] = 1.0;  // the manifest holds its own copy

    // Keys copied from the result come first and keep their places; the manifest's own keys
    // follow. Replacing applicability does not move it.
    EXPECT_THAT(keys_of(m["utci"]), ElementsAre("method_id", "algorithm_version", "applicability", "input_parameters",
                                                "excluded_hours", "summary_method_id", "summary_algorithm_version"));
    // For utci the manifest's own text replaces the "old" one from the result. For pmv below it is
    // the other way round: the text of the indoor block wins over the default.
    EXPECT_EQ(m["utci"]["applicability"], "EPW开阔场地工程筛选；非建筑街谷或构件遮阳模拟");
    EXPECT_EQ(m["utci"]["input_parameters"]["wind_factor"], 0.67);
    EXPECT_EQ(m["utci"]["excluded_hours"], 12);
    EXPECT_EQ(m["utci"]["summary_method_id"], "S");
    EXPECT_EQ(m["mrt"]["mode"], "solar");
    // The UTCI inputs are recorded under mrt as well; there is no separate argument for them.
    EXPECT_EQ(m["mrt"]["input_parameters"]["wind_factor"], 0.67);
    // Sum of unassigned and conflicting hours: 7 + 3 = 10. The utci count comes from utci_excluded
    // (12) and the givoni count from the top-level omitted (4).
    EXPECT_EQ(m["pmv"]["excluded_hours"], 10);
    EXPECT_EQ(m["pmv"]["applicability"], "自有说明");
    // Input parameters may also be an array, which is passed through unchanged.
    EXPECT_EQ(m["pmv"]["input_parameters"], pmv_inputs);
    EXPECT_EQ(m["givoni"]["excluded_hours"], 4);
    EXPECT_EQ(m["quality"], result["analysis_quality"]);
}

}  // namespace
