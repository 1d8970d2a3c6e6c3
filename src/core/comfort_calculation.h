#pragma once
// The one comfort analysis: a request built on the GUI thread from the chart's period and
// pressure and the applied inputs, and the pure calculation that turns it into a
// ComfortResult on any thread. The request's cache key lets an unchanged request reuse the
// current result; the stale test decides whether a finished result still fits the page.

#include "core/comfort_inputs.h"

#include "core/comfort_analysis.h"
#include "core/epw_io.h"
#include "core/outdoor_comfort.h"
#include "core/progress.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavoline {

// Compared for equality only, never stored.
struct ComfortCacheKey {
    std::uint64_t epw_id = 0;
    std::int64_t revision = 0;
    QString period;
    QByteArray mask_hash;
    std::string pressure;  // kPa to 9 decimals
    std::string defs;
    std::string utci;

    friend bool operator==(const ComfortCacheKey&, const ComfortCacheKey&) = default;
};

struct AnalysisRequest {
    ComfortCacheKey cache_key;
    std::int64_t revision = 0;
    std::uint64_t epw_id = 0;
    QString period;
    double pressure_kpa = 101.325;
    QString pressure_source;
    BoolMask period_mask;
    std::shared_ptr<const EPWData> epw;
    std::vector<IndoorScenario> scenarios;
    ScenarioSpecs scenario_inputs;
    std::string scenario_signature;
    UtciSettings utci_settings;
    bool show_message = false;
    // Background runs only; a request without one reports nothing and cannot be cancelled.
    ProgressSink* _task_context = nullptr;
};

struct ComfortAnalysisQuality {
    QString method_id;
    QString algorithm_version;
    std::int64_t utci_valid = 0;
    std::int64_t utci_excluded = 0;

    nlohmann::ordered_json to_json() const;
};

// Per-record values of the scenario that alone covers a record; NaN elsewhere.
struct IndoorValues {
    Eigen::ArrayXd tdb;
    Eigen::ArrayXd tr;
    Eigen::ArrayXd rh;
};

// Every per-record array has one entry per analysed (valid) record, in source order.
struct ComfortResult : ClimateScreeningResult {
    QString period;
    QString pressure_source;
    IntColumn source_indices;
    QStringList time_labels;
    std::int64_t omitted = 0;
    IntColumn months;
    IntColumn days;
    IntColumn hours;
    // The records' own years where they run across a year end, as their labels name them.
    std::optional<IntColumn> years;
    IndoorScenarioResult indoor;
    IndoorValues indoor_values;
    UtciResult outdoor;
    ComfortAnalysisQuality analysis_quality;
    std::vector<std::pair<QString, QString>> strategy_names;  // key -> name, zone order
    nlohmann::ordered_json method_manifest;
    // The inputs this result was computed with, so that a report states the assumptions that
    // produced its numbers even after the page's applied inputs moved on.
    UtciSettings utci_settings;
    ScenarioSpecs scenario_inputs;

    // The zone name of a strategy key; the key itself when unknown.
    QString strategy_name(const QString& key) const;
};

// What the page holds when a finished request is judged.
struct AnalysisPresent {
    std::int64_t revision = 0;
    std::optional<std::uint64_t> epw_id;  // none without data
    std::optional<QString> period;        // none without the chart page
    UtciSettings utci_settings;
    std::string scenario_signature;

    friend bool operator==(const AnalysisPresent&, const AnalysisPresent&) = default;
};

namespace comfort_calculation {

ComfortCacheKey make_cache_key(std::uint64_t epw_id, std::int64_t revision, const QString& period,
                               const BoolMask& mask, double pressure_kpa, const ScenarioSpecs& defs,
                               const UtciSettings& utci);

// None when no selected record is valid. Reports its stages through the request's context,
// which is also where cancellation arrives (TaskCancelled).
std::shared_ptr<const ComfortResult> calculate_analysis_request(const AnalysisRequest& request);

bool analysis_request_is_stale(const AnalysisRequest& request, const AnalysisPresent& present);

// The manifest's view of a result: the blocks it reads, as JSON.
nlohmann::ordered_json manifest_source(const ComfortResult& result);

}  // namespace comfort_calculation
}  // namespace tavoline
