#pragma once
// One sealed set of climate-report results (design conditions, degree days, monthly
// temperatures, histogram, annual wind rose, psychrometric series) per data digest and
// degree-day base, so that every report and export shows the same numbers; and the check
// that a held snapshot still belongs to the current data, base and method registry.

#include "core/epw_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace tavoline {

// Immutable; hands out copies only, so it may travel between threads.
class ReportSnapshot {
public:
    // Seals a payload (as read() gave it, for example one restored from a saved copy).
    explicit ReportSnapshot(nlohmann::ordered_json payload);

    // A deep copy of the payload.
    nlohmann::ordered_json read() const;
    // ValueError "分析结果与当前数据或参数不一致，请重新分析后导出" when the digest, the base or
    // the registry differ; "分析结果快照校验失败，请重新分析" when the content no longer matches
    // its snapshot_id.
    void validate(const EPWData& dataset, double base_c = 18.3) const;
    // The payload without the hourly psychrometric series.
    nlohmann::ordered_json audit() const;

private:
    std::shared_ptr<const nlohmann::ordered_json> payload_;
};

struct AuditRow {
    QString label;
    nlohmann::ordered_json value;  // a text, or the base as a number
};

namespace report_snapshot {

// With a snapshot: validates it and returns it. Without: a snapshot of the payload cached
// under "climate_report" and {base_c}. Failures of the design calculation pass through.
ReportSnapshot climate_snapshot(const std::shared_ptr<const EPWData>& dataset, double base_c = 18.3,
                                const std::optional<ReportSnapshot>& snapshot = std::nullopt);

// The six traceability rows every report prints; writers that print the audit JSON apart
// use the first five.
std::vector<AuditRow> audit_rows(const ReportSnapshot& snapshot);

}  // namespace report_snapshot
}  // namespace tavoline
