#pragma once
// The design report file: design conditions of both styles, degree days, extremes and the
// audit rows, all read from the climate report snapshot that the other reports share.

#include "core/design_conditions.h"
#include "core/epw_io.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tavoline::design_export {

inline constexpr char REPORT_NAME[] = "design_report.csv";

// The file's bytes. ValueError "设计参数已过期，请刷新设计参数后导出" when `design` was computed
// on other data than `data` holds now.
QByteArray report_bytes(const DesignResult& design, const std::shared_ptr<const EPWData>& data, double base_c);

// Writes report_bytes atomically to `path`: on any failure an existing file stays as it was.
void write_design_report(const QString& path, const DesignResult& design,
                         const std::shared_ptr<const EPWData>& data, double base_c);

}  // namespace tavoline::design_export
