/*
 * Turns an AnalysisRequest into a ComfortResult: it picks the usable records of the period, runs
 * climate screening, indoor PMV and outdoor UTCI on them, and adds a manifest with digests. The
 * analyses share one set of rows, so position i means the same hour in each per-row array, and
 * source_indices leads from there back to the EPW record. The manifest is built last because it
 * reads the finished parts of the result. Two further functions serve the callers: one builds a
 * cache key, the other tells whether a request still matches the present state.
 */
#include "tabs/comfort/comfort_calculation.h"

#include "core/analysis_methods.h"
#include "core/data_quality.h"
#include "core/epw_fields.h"
#include "core/project_io.h"
#include "core/result_cache.h"
#include "core/sha256.h"
#include "core/text_format.h"
#include "core/time_model.h"

#include <limits>

namespace tavoline {

nlohmann::ordered_json ComfortAnalysisQuality::to_json() const {
    return {{"method_id", method_id.toStdString()},
            {"algorithm_version", algorithm_version.toStdString()},
            {"utci_valid", utci_valid},
            {"utci_excluded", utci_excluded}};
}

// Searches the key/name pairs in order; a key without a pair comes back unchanged, so the caller
// still has a text to show.
QString ComfortResult::strategy_name(const QString& key) const {
    for (const auto& [own, name] : strategy_names)
        if (own == key) return name;
    return key;
}

namespace comfort_calculation {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Gathers by index: with rows {2, 5}, out[0] is column[2] and out[1] is column[5]. The entries of
// `rows` must be valid positions in `column`.
Eigen::ArrayXd take(const Eigen::ArrayXd& column, const IntColumn& rows) {
    Eigen::ArrayXd out(rows.size());
    for (Eigen::Index i = 0; i < rows.size(); ++i) out[i] = column[rows[i]];
    return out;
}

IntColumn take(const IntColumn& column, const IntColumn& rows) {
    IntColumn out(rows.size());
    for (Eigen::Index i = 0; i < rows.size(); ++i) out[i] = column[rows[i]];
    return out;
}

// The whole column is cleaned first and the rows are picked afterwards, because `rows` holds
// record numbers of the full data.
Eigen::ArrayXd cleaned(const EPWData& data, const char* field, const IntColumn& rows) {
    return take(epw_io::clean_values(field, data.get(field)), rows);
}

// Per analysed record: whether any of the cause's records is it.
BoolMask flagged(const QualityMask& mask, const std::vector<QString>& causes, Eigen::Index n_records,
                 const IntColumn& rows) {
    // Marks are collected per EPW record first and then carried over to row positions. A record
    // hit by several causes is still one flag, and a null list for a cause adds nothing.
    BoolMask per_record = BoolMask::Constant(n_records, false);
    for (const QString& cause : causes) {
        if (const auto* hits = mask.cause(cause))
            for (const std::int64_t record : *hits)
                if (record >= 0 && record < n_records) per_record[record] = true;
    }
    BoolMask out(rows.size());
    for (Eigen::Index i = 0; i < rows.size(); ++i) out[i] = per_record[rows[i]];
    return out;
}

nlohmann::json indices_json(const IntColumn& indices) {
    return nlohmann::json(std::vector<std::int64_t>(indices.begin(), indices.end()));
}

// Rows that no scenario covers stay NaN. The masks are indexed by row position, not by EPW record,
// and where two scenarios cover the same row the later summary overwrites the earlier one.
IndoorValues indoor_values(const IndoorScenarioResult& indoor, Eigen::Index count) {
    IndoorValues values{Eigen::ArrayXd::Constant(count, NaN), Eigen::ArrayXd::Constant(count, NaN),
                        Eigen::ArrayXd::Constant(count, NaN)};
    for (const ScenarioSummary& summary : indoor.summaries) {
        for (Eigen::Index i = 0; i < count && i < summary.mask.size(); ++i) {
            if (!summary.mask[i]) continue;
            values.tdb[i] = summary.scenario.tdb;
            values.tr[i] = summary.scenario.tr;
            values.rh[i] = summary.scenario.rh;
        }
    }
    return values;
}

}  // namespace

ComfortCacheKey make_cache_key(std::uint64_t epw_id, std::int64_t revision, const QString& period,
                               const BoolMask& mask, double pressure_kpa, const ScenarioSpecs& defs,
                               const UtciSettings& utci) {
    // One byte per record, 1 or 0, makes the mask hashable. Two masks that differ in a single
    // record therefore give different bytes even when the period text is the same.
    QByteArray bytes(qsizetype(mask.size()), '\0');
    for (Eigen::Index i = 0; i < mask.size(); ++i) bytes[qsizetype(i)] = mask[i] ? '\1' : '\0';
    // The values are positional, so their order must follow the members of the key type. Pressure
    // enters as text with 9 decimals, which makes pressures equal at that precision share a key.
    return {epw_id,
            revision,
            period,
            Sha256::hash(bytes),
            text_format::fixed(pressure_kpa, 9),
            comfort_inputs::signature_text(comfort_inputs::scenarios_to_json(defs)),
            comfort_inputs::signature_text(comfort_inputs::utci_to_json(utci))};
}

// Reads outdoor, indoor, analysis_quality and omitted, so it may only be called once those four
// are filled in.
nlohmann::ordered_json manifest_source(const ComfortResult& result) {
    nlohmann::ordered_json outdoor{{"methods", result.outdoor.methods.to_json()},
                                   {"summary", result.outdoor.summary.to_json()}};
    nlohmann::ordered_json indoor{{"unassigned_hours", result.indoor.unassigned_hours},
                                  {"conflict_hours", result.indoor.conflict_hours},
                                  {"applicability", result.indoor.applicability.toStdString()}};
    return {{"outdoor", std::move(outdoor)},
            {"indoor", std::move(indoor)},
            {"analysis_quality", result.analysis_quality.to_json()},
            {"omitted", result.omitted}};
}

std::shared_ptr<const ComfortResult> calculate_analysis_request(const AnalysisRequest& request) {
    ProgressSink* progress = request._task_context;
    const EPWData& data = *request.epw;
    const Eigen::Index n = data.n_rows;

    progress::report(progress, 3, QStringLiteral("正在检查气象数据质量…"));
    const QualityMask psychro = data_quality::analysis_quality(data, QStringLiteral("psychrometric"));

    progress::report(progress, 12, QStringLiteral("正在整理分析时段与有效记录…"));
    std::vector<std::int64_t> selected;
    std::vector<std::int64_t> valid;
    // `selected` takes each record of the period, `valid` just those that also pass the
    // psychrometric check. With 5 records in the period and 1 failing, the sizes are 5 and 4, and
    // `omitted` later becomes 1. Records beyond the end of a shorter mask count as outside the
    // period.
    for (Eigen::Index i = 0; i < n && i < request.period_mask.size(); ++i) {
        if (!request.period_mask[i]) continue;
        selected.push_back(i);
        if (psychro.valid[i]) valid.push_back(i);
    }
    auto result = std::make_shared<ComfortResult>();
    ComfortResult& r = *result;
    // The map is only a view of `valid`; the assignment copies the numbers into the result, which
    // outlives the local vector.
    r.source_indices = Eigen::Map<const IntColumn>(valid.data(), Eigen::Index(valid.size()));
    // An alias of the result's own member: changing source_indices further down would change the
    // rows under all later steps.
    const IntColumn& rows = r.source_indices;
    const Eigen::Index count = rows.size();
    const Eigen::ArrayXd tdb = cleaned(data, "drybulb", rows);
    const Eigen::ArrayXd rh = cleaned(data, "rh", rows);
    r.months = take(data.month, rows);
    r.days = take(data.day, rows);
    r.hours = take(data.hour, rows);
    r.time_labels.reserve(qsizetype(count));
    const TimeColumns time = data.time_columns();
    const bool with_year = time_model::spans_years(time);
    const QString state = QString::fromLatin1(time_model::SEMANTIC_STATE);
    for (Eigen::Index i = 0; i < count; ++i) {
        // Cancellation is tested at row 0 and then once in 512 rows, which keeps the check cheap.
        if (i % 512 == 0) progress::check_cancelled(progress);
        r.time_labels.append(time_model::format_record(time, rows[i], state, true, with_year));
    }
    // Without a usable record the result is a null pointer, so callers must test it before
    // reading. Leaving here also keeps empty columns out of the analyses below.
    if (count == 0) return nullptr;

    progress::report(progress, 22, QStringLiteral("正在筛查风速与辐射数据…"));
    UtciRequest utci;
    utci.tdb = tdb;
    utci.rh_pct = rh;
    utci.wind_speed = cleaned(data, "wind_speed", rows);
    utci.horiz_ir = cleaned(data, "horiz_ir", rows);
    utci.ghi = cleaned(data, "glob_horiz_rad", rows);
    utci.dni = cleaned(data, "dir_norm_rad", rows);
    utci.dhi = cleaned(data, "diff_horiz_rad", rows);
    // This second mask removes no rows. A record that fails it stays in the result, hands its
    // status to the UTCI step and is counted as excluded: 100 rows with 97 passing give 97 valid
    // and 3 excluded.
    const QualityMask utci_mask = data_quality::analysis_quality(data, QStringLiteral("utci"));
    std::vector<RecordStatus> status(static_cast<std::size_t>(count));
    std::int64_t utci_valid = 0;
    for (Eigen::Index i = 0; i < count; ++i) {
        // The mask is indexed by EPW record and `status` by row position, hence the step through
        // rows[i].
        status[std::size_t(i)] = utci_mask.status[std::size_t(rows[i])];
        if (utci_mask.valid[rows[i]]) ++utci_valid;
    }
    utci.analysis_status = std::move(status);
    utci.radiation_physical_invalid =
        flagged(utci_mask,
                {QStringLiteral("glob_horiz_rad:bsrn_physical"), QStringLiteral("dir_norm_rad:bsrn_physical"),
                 QStringLiteral("diff_horiz_rad:bsrn_physical")},
                n, rows);

    progress::report(progress, 34, QStringLiteral("正在计算焓湿状态与被动策略…"));
    // Assigns the base-class part alone; members declared in ComfortResult itself, filled above,
    // keep their values.
    static_cast<ClimateScreeningResult&>(r) = comfort_analysis::analyze_climate(tdb, rh, request.pressure_kpa, r.months);

    progress::report(progress, 45, QStringLiteral("正在计算人工室内PMV工况…"));
    r.indoor = comfort_analysis::analyze_indoor_scenarios(r.months, r.days, request.scenarios, r.hours);

    progress::report(progress, 54, QStringLiteral("正在计算室外辐射情景与UTCI…"));
    utci.assumptions = comfort_inputs::utci_assumptions(request.utci_settings);
    utci.calculation_mode = request.utci_settings.calculation_mode;
    utci.scenario = comfort_inputs::utci_scenario(request.utci_settings, data.location);
    utci.months = r.months;
    utci.days = r.days;
    utci.hours = r.hours;
    r.outdoor = outdoor_comfort::analyze_utci(utci, progress);

    progress::report(progress, 84, QStringLiteral("正在汇总工况覆盖率与逐时结果…"));
    // Needs r.indoor from the PMV step, whose summaries carry the masks.
    r.indoor_values = indoor_values(r.indoor, count);
    r.period = request.period;
    r.pressure_kpa = request.pressure_kpa;
    r.pressure_source = request.pressure_source;
    r.omitted = std::int64_t(selected.size()) - count;
    r.analysis_quality = {utci_mask.method_id, utci_mask.algorithm_version, utci_valid, count - utci_valid};
    for (const ComfortZone& zone : comfort_analysis::passive_strategy_zones())
        r.strategy_names.emplace_back(zone.key, zone.name);
    r.utci_settings = request.utci_settings;
    r.scenario_inputs = request.scenario_inputs;

    progress::report(progress, 94, QStringLiteral("正在生成方法与结果追溯信息…"));
    const nlohmann::ordered_json utci_inputs = comfort_inputs::utci_to_json(request.utci_settings);
    // The manifest and the digest record scenario_inputs, while the indoor analysis ran on
    // request.scenarios; the two must describe the same scenarios for the record to be true.
    const nlohmann::ordered_json pmv_inputs = comfort_inputs::scenarios_to_json(request.scenario_inputs);
    r.method_manifest = analysis_methods::comfort_method_manifest(manifest_source(r), utci_inputs, pmv_inputs);
    const QString input_sha256 = project_io::working_sha256(data);
    r.method_manifest["input_sha256"] = input_sha256.toStdString();
    // Hashed before analysis_sha256 is added to the manifest, since a digest cannot cover itself.
    // Converting to nlohmann::json sorts the object keys, so the insertion order of the ordered
    // blocks does not matter. Listing the selected records beside the used ones makes the digest
    // change when the period gains a record that was left out as invalid.
    const nlohmann::json digest_source{
        {"input_sha256", input_sha256.toStdString()},
        {"source_indices", indices_json(rows)},
        {"selected_indices", nlohmann::json(selected)},
        {"pressure_kpa", request.pressure_kpa},
        {"utci", nlohmann::json(utci_inputs)},
        {"pmv", nlohmann::json(pmv_inputs)},
        {"methods", nlohmann::json(r.method_manifest)},
    };
    r.method_manifest["analysis_sha256"] = result_cache::fingerprint(digest_source).toStdString();

    progress::report(progress, 100, QStringLiteral("分析完成，正在更新界面…"));
    return result;
}

// One difference is enough to make a request stale. Scenarios are compared through their
// signature, UTCI settings by value.
bool analysis_request_is_stale(const AnalysisRequest& request, const AnalysisPresent& present) {
    return request.revision != present.revision || present.epw_id != request.epw_id ||
           present.period != request.period || !(request.utci_settings == present.utci_settings) ||
           request.scenario_signature != present.scenario_signature;
}

}  // namespace comfort_calculation
}  // namespace tavoline
