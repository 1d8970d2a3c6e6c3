#include "charts/climate_report.h"

#include "core/errors.h"

namespace tavoline::climate_report {

QString build_html_report(const std::shared_ptr<const EPWData>&, const nlohmann::ordered_json&,
                          const std::optional<ReportSnapshot>&, ProgressSink*) {
    throw ValueError(QStringLiteral("未实现"));
}

int write_pdf_report(const QString&, const std::shared_ptr<const EPWData>&, const nlohmann::ordered_json&,
                     const std::optional<ReportSnapshot>&, ProgressSink*) {
    throw ValueError(QStringLiteral("未实现"));
}

QString ashrae_report_text(const nlohmann::ordered_json&, QStringView) { throw ValueError(QStringLiteral("未实现")); }

}  // namespace tavoline::climate_report
