#pragma once
// The export page's background job and what surrounds it: the job itself, which sees only
// plain inputs and a detached copy of the data, its completion text, and the classification
// the climate reports receive.

#include "core/epw_io.h"
#include "core/export_writers.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace tavoline {

class PageHost;
class ProgressSink;

// What a successful job hands back; each kind fills its own fields.
struct ExportJobResult {
    QString kind{};
    QString path{};         // the target
    bool verified = false;  // epw: the read-back check ran
    // epw: the values the check passed rounded at the writer's most decimals; empty otherwise.
    std::vector<export_writers::RoundedField> rounded{};
    // epw: values that were no finite number, written as their field's missing code.
    std::int64_t missing_codes = 0;
    // epw: why the read-back check failed; the target then holds what it held before.
    QString check_failure{};
    int columns = 0;        // all_csv, xlsx
    qsizetype rows = 0;     // all_csv, xlsx: records, the header row not counted
    int pages = 0;          // pdf
    // epw: why the file was written in another encoding than the source's; empty otherwise.
    QString encoding_note{};
    // Empty unless the replaced target's owner or group could not be kept.
    QString replace_note{};
};

namespace export_job {

inline constexpr char KIND_EPW[] = "epw";
inline constexpr char KIND_ALL_CSV[] = "all_csv";
inline constexpr char KIND_XLSX[] = "xlsx";
inline constexpr char KIND_HTML[] = "html";
inline constexpr char KIND_PDF[] = "pdf";

// Writes a hidden part file beside `target` and puts it in the target's place only after a
// complete write and a last cancellation test; the part file is gone on every other exit.
// The reports ("html", "pdf") need `classification`. Raises on any failure, TaskCancelled
// when cancelled before the replace.
ExportJobResult run_export_job(ProgressSink& context, const QString& kind, const QString& target,
                               const std::shared_ptr<const EPWData>& snapshot,
                               const std::optional<nlohmann::ordered_json>& classification = std::nullopt,
                               bool verify_roundtrip = false);

// The completion message of a successful job.
QString _success_text(const ExportJobResult& result);

// Whether the completion is a warning (a failed check that kept the target) rather than done.
inline bool warns(const ExportJobResult& result) { return !result.check_failure.isEmpty(); }

// The site's climate zones as the overview shows them: the user's ASHRAE zone choice and
// the source EPW's path (for a companion STAT file). Raises what the classification raises.
nlohmann::ordered_json climate_classification(const PageHost& main, const EPWData& dataset);

}  // namespace export_job
}  // namespace tavoline
