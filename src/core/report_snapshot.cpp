/*
 * Gathers the climate results of one dataset and degree-day base into a JSON payload, seals it
 * with a fingerprint of its own content, and lays a sealed payload out as audit rows. A caller
 * either brings a snapshot, which is validated against the dataset and base, or gets one through
 * the weather result cache, which runs the calculation only on a miss. The seal is taken before
 * the id joins the payload, so checking it means removing the id first.
 */
#include "core/report_snapshot.h"

#include "core/analysis_methods.h"
#include "core/design_conditions.h"
#include "core/errors.h"
#include "core/project_io.h"
#include "core/result_cache.h"
#include "core/windrose.h"

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using ordered_json = nlohmann::ordered_json;

ordered_json wind_block(const EPWData& ds) {
    const WindSeries wind = design_conditions::wind_series(ds);
    // Both arrays are sized to the valid records and filled without gaps: k moves on only when a
    // record is kept. With validity 1, 0, 1 the record at i = 2 lands in slot 1.
    Eigen::ArrayXd dirs(wind.valid.count()), speeds(wind.valid.count());
    for (Eigen::Index i = 0, k = 0; i < wind.valid.size(); ++i) {
        if (!wind.valid[i]) continue;
        dirs[k] = wind.direction[i];
        speeds[k++] = wind.speed[i];
    }
    // The same options object drives the calculation and fills the parameters below, so the block
    // reports the settings it was computed with.
    const windrose::WindroseOptions defaults;
    const WindroseResult rose = windrose::compute_windrose(dirs, speeds, defaults);
    ordered_json block = rose.to_json();
    block["quality"] = design_conditions::_quality_summary(wind.quality).to_json();
    block["parameters"] = {{"n_sectors", defaults.n_sectors},
                           {"speed_step", defaults.speed_step},
                           {"calm_threshold", defaults.calm_threshold},
                           {"bin_mode", "centered"}};
    return block;
}

ordered_json calculate_payload(const std::shared_ptr<const EPWData>& dataset, double base_c) {
    const EPWData& ds = *dataset;
    ordered_json payload = {
        {"input_sha256", project_io::working_sha256(ds).toStdString()},
        {"base_c", base_c},
        {"registry", analysis_methods::algorithm_registry().to_json()},
        {"design", design_conditions::compute_design(dataset).to_json()},
        {"degree_days", design_conditions::degree_days(dataset, base_c).to_json()},
        {"monthly", design_conditions::monthly_temperature_summary(ds).to_json()},
        {"histogram", design_conditions::temperature_histogram(ds).to_json()},
        {"windrose", wind_block(ds)},
        {"psychrometric", design_conditions::psychrometric_series(ds).to_json()},
    };
    // Hashed while the payload has no snapshot_id; validate() must rebuild exactly this state. The
    // canonical form sorts keys, so their order here does not affect the id.
    payload["snapshot_id"] = result_cache::fingerprint(payload).toStdString();
    return payload;
}

// A missing or non-text entry gives empty text, which matches no fingerprint, so damaged payloads
// fail a comparison instead of raising a JSON error.
std::string text_at(const ordered_json& payload, const char* key) {
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Copies of a snapshot share this one constant payload; only read() and audit() duplicate the
// JSON.
ReportSnapshot::ReportSnapshot(ordered_json payload)
    : payload_(std::make_shared<const ordered_json>(std::move(payload))) {}

ordered_json ReportSnapshot::read() const { return *payload_; }

ordered_json ReportSnapshot::audit() const {
    ordered_json copy = *payload_;
    // Erasing by key throws on JSON that is no object, hence the test. The snapshot_id kept here
    // still covers the full payload, series included.
    if (copy.is_object()) copy.erase("psychrometric");
    return copy;
}

void ReportSnapshot::validate(const EPWData& dataset, double base_c) const {
    const ordered_json& p = *payload_;
    const bool object = p.is_object();
    const auto base = object ? p.find("base_c") : p.end();
    const auto registry = object ? p.find("registry") : p.end();
    // The digest comes from project_io, not from the cache, so this check does not depend on
    // note_edit. The base must match exactly: 18.3 against 18.31 fails. Registry comparison of
    // ordered JSON also takes in key order.
    const bool same_inputs = object && text_at(p, "input_sha256") == project_io::working_sha256(dataset).toStdString() &&
                             base != p.end() && base->is_number() && base->get<double>() == base_c &&
                             registry != p.end() && *registry == analysis_methods::algorithm_registry().to_json();
    if (!same_inputs) throw ValueError(u"分析结果与当前数据或参数不一致，请重新分析后导出"_s);
    ordered_json content = p;
    // The payload is known to be an object by now, so the erase cannot throw.
    content.erase("snapshot_id");
    if (result_cache::fingerprint(content).toStdString() != text_at(p, "snapshot_id"))
        throw ValueError(u"分析结果快照校验失败，请重新分析"_s);
}

namespace report_snapshot {

ReportSnapshot climate_snapshot(const std::shared_ptr<const EPWData>& dataset, double base_c,
                                const std::optional<ReportSnapshot>& snapshot) {
    if (snapshot) {
        if (!dataset) throw ValueError(u"尚未载入气象数据"_s);
        snapshot->validate(*dataset, base_c);
        return *snapshot;
    }
    // The base belongs to the cache signature: without it, a result for 18.3 would be served for
    // 10. The calculation may capture by reference because it runs before weather_result returns.
    return ReportSnapshot(result_cache::weather_result(
        dataset, "climate_report", [&] { return calculate_payload(dataset, base_c); },
        nlohmann::json{{"base_c", base_c}}));
}

std::vector<AuditRow> audit_rows(const ReportSnapshot& snapshot) {
    const ordered_json payload = snapshot.read();
    const auto base = payload.find("base_c");
    const auto design = payload.find("design");
    // Absent entries become empty text or null, so the number and order of rows stay fixed.
    return {
        {u"结果快照SHA-256"_s, text_at(payload, "snapshot_id")},
        {u"工作数据SHA-256"_s, text_at(payload, "input_sha256")},
        {u"计算范围"_s, "当前EPW全部记录；按结果所需字段排除无效记录"},
        {u"度日基准°C"_s, base != payload.end() ? *base : ordered_json()},
        {u"有效数据摘要"_s,
         design_conditions::quality_summary_text(design != payload.end() ? *design : ordered_json())
             .toStdString()},
        {u"计算方法与结果JSON"_s, result_cache::canonical_json(snapshot.audit())},
    };
}

}  // namespace report_snapshot
}  // namespace tavoline
