#pragma once
// The climate report of the export page as an HTML page and as a PDF document.

#include "core/epw_io.h"
#include "core/progress.h"
#include "core/report_snapshot.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>
#include <optional>

namespace tavoline::climate_report {

// The complete HTML page.
QString build_html_report(const std::shared_ptr<const EPWData>& data, const nlohmann::ordered_json& classification,
                          const std::optional<ReportSnapshot>& snapshot = std::nullopt, ProgressSink* progress = nullptr);
// Writes the PDF to `path` (the job's part file) and returns its page count.
int write_pdf_report(const QString& path, const std::shared_ptr<const EPWData>& data,
                     const nlohmann::ordered_json& classification,
                     const std::optional<ReportSnapshot>& snapshot = std::nullopt, ProgressSink* progress = nullptr);
QString ashrae_report_text(const nlohmann::ordered_json& classification, QStringView separator = u" ");

}  // namespace tavoline::climate_report
