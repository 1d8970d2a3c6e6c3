#pragma once
// The method registry: every numeric engine with its identifier, version, entry point, inputs
// and outputs with units and its applicability; and the method manifest of a comfort result.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavoline {

// Name and unit text, in registry order.
using UnitList = std::vector<std::pair<std::string, std::string>>;

// One engine. Texts are UTF-8.
struct MethodEntry {
    std::string method_id;
    std::string algorithm_version;
    std::string entry_point;
    UnitList inputs;
    UnitList outputs;
    std::string applicability;
    std::optional<std::string> coordinate_source;  // the Givoni entry only

    // Keys in the order method_id, algorithm_version, entry_point, inputs, outputs,
    // applicability[, coordinate_source].
    nlohmann::ordered_json to_json() const;
    friend bool operator==(const MethodEntry&, const MethodEntry&) = default;
};

// Engine key -> entry, in the fixed registry order. A value: callers may change their copy.
class MethodRegistry {
public:
    std::vector<std::pair<std::string, MethodEntry>> entries;

    // KeyError "未知分析方法：%s" for a key the registry does not hold.
    const MethodEntry& at(std::string_view key) const;
    MethodEntry& at(std::string_view key);
    bool contains(std::string_view key) const;

    nlohmann::ordered_json to_json() const;
    friend bool operator==(const MethodRegistry&, const MethodRegistry&) = default;
};

// The record stamped on comfort results (keys registered_methods, manifest, time, quality,
// psychrometrics, utci, mrt, pmv, givoni).
using ComfortMethodManifest = nlohmann::ordered_json;

namespace analysis_methods {

// A new registry: psychrometrics, pmv, utci, mrt_quick, mrt_solar, givoni, design,
// degree_days, windrose, air_handling, quality, time.
MethodRegistry algorithm_registry();

// The manifest of one comfort result (a JSON record reading `outdoor`, `indoor`,
// `analysis_quality` and `omitted`, each of which may be absent) and the applied UTCI and
// PMV inputs (deep-copied; null counts as none). Absent or malformed blocks count as empty.
ComfortMethodManifest comfort_method_manifest(const nlohmann::ordered_json& comfort_result,
                                              const nlohmann::ordered_json& utci_inputs = nullptr,
                                              const nlohmann::ordered_json& pmv_inputs = nullptr);

}  // namespace analysis_methods
}  // namespace tavoline
