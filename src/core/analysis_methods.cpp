/*
 * Describes calculation methods as plain data and builds from it the JSON record that goes with a
 * comfort result. No calculation runs here: units, limits and entry points are texts that nothing
 * in this code enforces. algorithm_registry fills the table, the registry's lookups scan it by
 * key, and comfort_method_manifest joins entries from a fresh table with blocks copied out of the
 * result. The two are tied by key names and by the coordinate source that the table sets on the
 * givoni entry.
 */
#include "core/analysis_methods.h"

#include "core/errors.h"
#include "core/method_ids.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace tavoline {
namespace {

using nlohmann::ordered_json;
namespace ids = method_ids;

ordered_json units_json(const UnitList& units) {
    ordered_json out = ordered_json::object();
    for (const auto& [name, unit] : units) out[name] = unit;
    return out;
}

// Fills MethodEntry by position, so the order must follow the struct's fields: several are
// strings, and two swapped ones would still compile. The path gets its common prefix here, so
// callers pass only the part after it.
MethodEntry entry(const char* id, const char* version, const char* path, UnitList inputs,
                  UnitList outputs, const char* applicability) {
    return {id,
            version,
            std::string("Tavoline.core.") + path,
            std::move(inputs),
            std::move(outputs),
            applicability,
            std::nullopt};
}

// Taking the container type as a parameter lets the const and the mutable lookup share one scan,
// each with its own kind of iterator. The first match wins, and end() means not found.
template <class Entries>
auto find_entry(Entries& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(),
                        [key](const auto& item) { return item.first == key; });
}

// Never returns, which is why both at() overloads can dereference their iterator right after the
// check. The length is passed because a string_view need not end in a null character.
[[noreturn]] void unknown_method(std::string_view key) {
    throw KeyError(QStringLiteral("未知分析方法：%1")
                       .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

// A member of a JSON record, or an empty record when the value or the member is not one.
const ordered_json& object_member(const ordered_json& record, const char* key) {
    // The shared empty object allows a reference to be returned in every case without a copy;
    // otherwise the reference points into the record and lives only as long as that does. As the
    // result is an object either way, callers may chain calls and use find() or value() with no
    // type check.
    static const ordered_json empty = ordered_json::object();
    if (!record.is_object()) return empty;
    const auto it = record.find(key);
    return it != record.end() && it->is_object() ? *it : empty;
}

// A count of the record: its number, or 0 when absent or not a number.
ordered_json count_member(const ordered_json& record, const char* key) {
    if (record.is_object()) {
        const auto it = record.find(key);
        if (it != record.end() && it->is_number()) return *it;
    }
    return 0;
}

// Stays in integers while both counts are integers and the sum fits int64. A real operand or an
// overflow moves the sum to double, which may round large values: 2 and 1.5 give 3.5.
ordered_json sum_counts(const ordered_json& a, const ordered_json& b) {
    std::int64_t sum = 0;
    if (a.is_number_integer() && b.is_number_integer() &&
        !__builtin_add_overflow(a.get<std::int64_t>(), b.get<std::int64_t>(), &sum))
        return sum;
    return a.get<double>() + b.get<double>();
}

// Only null turns into an empty object; other values, even non-objects, are copied as they are.
ordered_json inputs_copy(const ordered_json& inputs) {
    return inputs.is_null() ? ordered_json::object() : inputs;
}

ordered_json stamp(const MethodEntry& method) {
    return {{"method_id", method.method_id}, {"algorithm_version", method.algorithm_version}};
}

}  // namespace

ordered_json MethodEntry::to_json() const {
    ordered_json out = {{"method_id", method_id},
                        {"algorithm_version", algorithm_version},
                        {"entry_point", entry_point},
                        {"inputs", units_json(inputs)},
                        {"outputs", units_json(outputs)},
                        {"applicability", applicability}};
    // Without a source the key is left out, not written as null, so readers must test for its
    // presence.
    if (coordinate_source) out["coordinate_source"] = *coordinate_source;
    return out;
}

// The reference points into entries, so it ends when that vector reallocates or the registry is
// destroyed.
const MethodEntry& MethodRegistry::at(std::string_view key) const {
    const auto it = find_entry(entries, key);
    if (it == entries.end()) unknown_method(key);
    return it->second;
}

MethodEntry& MethodRegistry::at(std::string_view key) {
    const auto it = find_entry(entries, key);
    if (it == entries.end()) unknown_method(key);
    return it->second;
}

bool MethodRegistry::contains(std::string_view key) const {
    return find_entry(entries, key) != entries.end();
}

// A later entry with the same key would overwrite the earlier one in the JSON, whereas at() finds
// the earlier, so keys must be unique.
ordered_json MethodRegistry::to_json() const {
    ordered_json out = ordered_json::object();
    for (const auto& [key, method] : entries) out[key] = method.to_json();
    return out;
}

namespace analysis_methods {

MethodRegistry algorithm_registry() {
    MethodRegistry registry;
    // emplace_back does not look for duplicates, and the order of these calls becomes the order of
    // the JSON. A key that comfort_method_manifest uses can't be renamed here alone, as its at()
    // call would then throw KeyError.
    auto& e = registry.entries;
    e.emplace_back("psychrometrics",
                   entry(ids::PSYCHROMETRIC_METHOD_ID, ids::PSYCHROMETRIC_METHOD_VERSION,
                         "psychrometrics.from_Tdb_p_RH",
                         {{"Tdb", "°C"}, {"p", "kPa"}, {"RH", "fraction 0–1"}},
                         {{"Twb", "°C"}, {"W", "kg/kg dry air"}, {"h", "kJ/kg dry air"}, {"Tdew", "°C"}},
                         "有效湿空气状态；压力大于水蒸气分压力；不把过饱和状态夹成RH=100%。"));
    // Humidity is in percent here but a fraction in the psychrometrics entry: 50 in one is 0.5 in
    // the other.
    e.emplace_back("pmv",
                   entry(ids::PMV_METHOD_ID, ids::PMV_METHOD_VERSION,
                         "comfort_analysis.analyze_indoor_scenarios",
                         {{"tdb", "°C"},
                          {"tr", "°C"},
                          {"rh", "%"},
                          {"air_speed", "m/s"},
                          {"met", "met"},
                          {"clo", "clo"},
                          {"calendar", "月/日/时与占用计划"}},
                         {{"pmv", "1"}, {"ppd", "%"}, {"hours", "h"}},
                         "人工室内情景，检查pmv_applicability；不直接将EPW室外温湿度作为室内条件。"));
    // The middle limit is on the difference Tr-Ta, not on Tr itself: at Ta = 30 °C, Tr may run
    // from 0 to 100 °C.
    e.emplace_back("utci",
                   entry(ids::UTCI_METHOD_ID, ids::UTCI_METHOD_VERSION, "outdoor_comfort.utci",
                         {{"tdb", "°C"}, {"tr", "°C"}, {"wind_speed_10m", "m/s"}, {"rh_pct", "%"}},
                         {{"utci", "°C"}},
                         "操作近似式：-50≤Ta≤50°C，-30≤Tr-Ta≤70°C，0.5≤v10≤17m/s；边界估算须标记。"));
    e.emplace_back("mrt_quick",
                   entry(ids::MRT_QUICK_METHOD_ID, ids::MRT_QUICK_VERSION,
                         "outdoor_comfort.epw_mrt_scenarios",
                         {{"tdb", "°C"},
                          {"radiation", "W/m²（逐时EPW Wh/m²折算）"},
                          {"surface_and_body_parameters", "无量纲"}},
                         {{"tr_shade", "°C"}, {"tr_sun", "°C"}},
                         "开阔场地固定人体投影系数近似；不包含建筑几何遮挡。"));
    e.emplace_back("mrt_solar",
                   entry(ids::MRT_SOLAR_METHOD_ID, ids::MRT_SOLAR_VERSION,
                         "outdoor_comfort.analyze_utci",
                         {{"location", "deg / UTC h"},
                          {"calendar", "月日时"},
                          {"radiation", "W/m²"},
                          {"posture_and_orientation", "姿态 / deg"}},
                         {{"mrt_shade", "°C"}, {"mrt_sun", "°C"}},
                         "太阳位置/人体投影面积工程近似；与UTCI一起计算，非街谷微气候模拟。"));
    e.emplace_back("givoni",
                   entry(ids::GIVONI_METHOD_ID, ids::GIVONI_METHOD_VERSION,
                         "comfort_analysis.analyze_climate",
                         {{"tdb", "°C"}, {"rh_pct", "%"}, {"pressure_kpa", "kPa"}},
                         {{"strategy_hours", "h"}, {"strategy_fraction", "%"}},
                         "固定简化多边形气候潜力筛查；策略可重叠，非建筑节能保证。"));
    // Must stay directly after the givoni entry is added: back() would otherwise mark another
    // entry, and comfort_method_manifest would dereference an empty optional.
    e.back().second.coordinate_source = ids::GIVONI_COORDINATE_SOURCE;
    // Units differ from the psychrometrics entry: pressure is in Pa instead of kPa, and the
    // humidity ratio in g/kg instead of kg/kg, so 0.010 there is 10 here.
    e.emplace_back("design",
                   entry(ids::DESIGN_METHOD_ID, ids::DESIGN_METHOD_VERSION,
                         "design_conditions.compute_design",
                         {{"weather", "EPW逐时字段；压力Pa、温度°C、RH%、风m/s、辐射Wh/m²"}},
                         {{"temperature", "°C"},
                          {"humidity_ratio", "g/kg"},
                          {"enthalpy", "kJ/kg"},
                          {"wind", "m/s / deg"},
                          {"radiation_sum", "Wh/m²"}},
                         "当前EPW经验分位数与伴随量；按字段分别筛查，不替代官方长期设计条件。"));
    e.emplace_back("degree_days",
                   entry(ids::DEGREE_DAY_METHOD_ID, ids::DEGREE_DAY_METHOD_VERSION,
                         "design_conditions.degree_days",
                         {{"drybulb", "°C"}, {"base", "°C"}, {"calendar", "月日时"}},
                         {{"hdd", "°C·d"}, {"cdd", "°C·d"}, {"valid_days", "d"}},
                         "只使用24个有效且不重复逐时记录的完整日；不补齐缺失日。"));
    e.emplace_back("windrose",
                   entry(ids::WINDROSE_METHOD_ID, ids::WINDROSE_METHOD_VERSION,
                         "windrose.compute_windrose",
                         {{"wdir", "来向 deg"},
                          {"wspd", "m/s"},
                          {"calm_threshold", "m/s"},
                          {"n_sectors", "count"},
                          {"speed_step", "m/s"},
                          {"bin_mode", "centered/start"}},
                         {{"frequency", "% of valid selected hours"}, {"calm", "%"}},
                         "频率分母包含静风；时间和物理质量筛查由调用前的中央掩码执行。"));
    e.emplace_back("air_handling",
                   entry(ids::HVAC_METHOD_ID, ids::HVAC_METHOD_VERSION, "air_process.compute_process",
                         {{"states", "°C / g/kg / kPa"}, {"volume_flow", "m³/h"}, {"process_type", "过程类型"}},
                         {{"load", "kW"}, {"moisture", "g/s"}, {"SHR", "1"}, {"ADP", "°C"}, {"BF", "1"}},
                         "稳态干空气质量基准；负荷统一调用hvac_process.loads_between；ADP/BF仅对可行冷却除湿过程。"));
    e.emplace_back("quality",
                   entry(ids::ANALYSIS_MASK_ID, ids::ANALYSIS_MASK_VERSION,
                         "data_quality.analysis_quality",
                         {{"weather", "EPW"}, {"module", "分析模块"}, {"variable", "可选字段"}},
                         {{"valid", "boolean"}, {"excluded", "boolean"}, {"causes", "record indices"}},
                         "缺失、物理越界和非法/重复时间被排除；可疑记录单独标记。"));
    e.emplace_back("time",
                   entry(ids::TIME_MODEL_ID, ids::TIME_MODEL_VERSION, "time_model.sequence_report",
                         {{"calendar", "EPW年/月/日/时/分"}}, {{"diagnostics", "record indices"}},
                         "EPW小时1–24；保留来源月日，区分时刻值与前一时段累计值。"));
    return registry;
}

ComfortMethodManifest comfort_method_manifest(const ordered_json& comfort_result,
                                              const ordered_json& utci_inputs,
                                              const ordered_json& pmv_inputs) {
    const MethodRegistry registry = algorithm_registry();
    const ordered_json& outdoor = object_member(comfort_result, "outdoor");
    const ordered_json& indoor = object_member(comfort_result, "indoor");
    const ordered_json& methods = object_member(outdoor, "methods");
    const ordered_json& quality = object_member(comfort_result, "analysis_quality");
    const ordered_json& summary = object_member(outdoor, "summary");

    ordered_json registered = ordered_json::object();
    // A chosen subset: design, degree_days, windrose and air_handling are left out.
    for (const char* key : {"psychrometrics", "pmv", "utci", "mrt_quick", "mrt_solar", "givoni",
                            "quality", "time"})
        registered[key] = registry.at(key).to_json();

    ordered_json psychrometrics = stamp(registry.at("psychrometrics"));
    psychrometrics["applicability"] = "ASHRAE湿空气关系式；输入压力、温度和湿度必须处于物理有效域";

    // The copied method blocks come first; the added keys replace same-named entries.
    ordered_json utci = object_member(methods, "utci");
    utci["input_parameters"] = inputs_copy(utci_inputs);
    utci["excluded_hours"] = count_member(quality, "utci_excluded");
    // An absent or empty summary gets the current identifiers. Otherwise the summary's own are
    // taken, and a missing one becomes null instead of being filled in: a summary holding only a
    // method_id gives that id and a null version.
    if (summary.empty()) {
        utci["summary_method_id"] = ids::UTCI_SUMMARY_METHOD_ID;
        utci["summary_algorithm_version"] = ids::UTCI_SUMMARY_VERSION;
    } else {
        utci["summary_method_id"] = summary.value("method_id", ordered_json());
        utci["summary_algorithm_version"] = summary.value("algorithm_version", ordered_json());
    }
    utci["applicability"] = "EPW开阔场地工程筛选；非建筑街谷或构件遮阳模拟";

    // As with utci, any method identifiers come from the result's own block, not from the
    // registry, so without that block only the keys added here remain. The UTCI inputs are used
    // again because the caller passes no separate ones for this block.
    ordered_json mrt = object_member(methods, "mrt");
    mrt["input_parameters"] = inputs_copy(utci_inputs);
    mrt["applicability"] = "EPW辐射驱动的开阔场地人体辐射情景；非详细遮阳模型";

    ordered_json pmv = stamp(registry.at("pmv"));
    pmv["input_parameters"] = inputs_copy(pmv_inputs);
    // The two kinds of left-out hours are added, and a missing count adds 0: 20 unassigned and 4
    // conflicting hours give 24.
    pmv["excluded_hours"] =
        sum_counts(count_member(indoor, "unassigned_hours"), count_member(indoor, "conflict_hours"));
    // The result's own text wins only if it is a non-empty string. is_string must be tested before
    // get_ref, which throws on another type, and the explicit ordered_json gives both branches one
    // type.
    const auto own = indoor.find("applicability");
    pmv["applicability"] = own != indoor.end() && own->is_string() && !own->get_ref<const std::string&>().empty()
                               ? *own
                               : ordered_json("人工室内情景");

    const MethodEntry& givoni_entry = registry.at("givoni");
    ordered_json givoni = stamp(givoni_entry);
    givoni["coordinate_source"] = *givoni_entry.coordinate_source;
    givoni["excluded_hours"] = count_member(comfort_result, "omitted");
    givoni["applicability"] = "EPW室外气候策略潜力筛查；不等同于建筑能耗模拟";

    // Under quality goes the result's own analysis_quality block, copied whole, not a method stamp
    // as under time; the entry of the quality method is under registered_methods.
    return {{"registered_methods", std::move(registered)},
            {"manifest",
             {{"method_id", ids::METHOD_MANIFEST_ID}, {"algorithm_version", ids::METHOD_MANIFEST_VERSION}}},
            {"time", stamp(registry.at("time"))},
            {"quality", quality},
            {"psychrometrics", std::move(psychrometrics)},
            {"utci", std::move(utci)},
            {"mrt", std::move(mrt)},
            {"pmv", std::move(pmv)},
            {"givoni", std::move(givoni)}};
}

}  // namespace analysis_methods
}  // namespace tavoline
