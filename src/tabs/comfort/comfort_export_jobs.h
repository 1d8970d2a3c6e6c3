#pragma once
// The comfort report exports without widgets: the snapshot the page freezes for a job, the
// sections every report is made of (55 metadata rows, scenarios, the independent point, the
// strategy and UTCI periods, the hourly rows), the CSV writer, the glue to the workbook, HTML
// and PDF writers, and the job that writes a hidden part file and then replaces the target.

#include "core/comfort_calculation.h"
#include "tabs/comfort/comfort_settings.h"
#include "tabs/comfort/comfort_views.h"

#include "charts/comfort_report.h"
#include "core/epw_io.h"
#include "core/progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

// Everything a report reads, taken on the GUI thread; the job reads nothing else.
struct ComfortExportSnapshot {
    int schema = 1;
    std::shared_ptr<const ComfortResult> result;
    std::shared_ptr<const EPWData> epw;
    QString file_path;  // empty when the window records none
    // Of the source as it was read when the data was opened (or as its project recorded it);
    // empty when not known. A report never reads the source again: it may have been replaced.
    QString source_sha256;
    UtciSettings applied_utci;
    ScenarioSpecs applied_specs;
    std::optional<IndependentPointResult> independent_result;
};

struct ComfortExportResult {
    QString kind;
    QString path;
    std::optional<std::int64_t> rows;  // CSV and XLSX
};

namespace comfort_export_jobs {

QStringList scenario_headers();     // 15
QStringList point_headers();        // 10
QStringList period_headers();       // 6
QStringList utci_period_headers();  // 6

inline const QStringList KINDS{QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("html"),
                               QStringLiteral("pdf")};

// The applied inputs are those the result was computed with, not the page's current ones: a
// result outlives a later apply that failed or was cancelled, and its report must state the
// assumptions that produced its numbers.
ComfortExportSnapshot build_snapshot(std::shared_ptr<const ComfortResult> result, std::shared_ptr<const EPWData> epw,
                                     QString file_path, QString source_sha256,
                                     std::optional<IndependentPointResult> independent_result);

// `path` with "." + kind appended unless it already ends so, in any case.
QString with_suffix(const QString& path, const QString& kind);

// "()", "(((6, 1), (8, 31)),)", "(((11, 15), (3, 15)), ((6, 1), (6, 30)))"; the documents show
// the first as "按月份".
ReportValue date_ranges_value(const std::vector<DateRange>& ranges);
// "2026-03-01T14:05:09+08:00".
QString iso_with_offset(const QDateTime& time);

using MetadataRow = std::pair<QString, ReportValue>;
// `profiles` are the UTCI risk profiles (heat first).
std::vector<MetadataRow> metadata_rows(const ComfortExportSnapshot& snapshot,
                                       const std::vector<UtciRiskProfile>& profiles,
                                       const QDateTime& written = QDateTime::currentDateTime());
std::vector<ReportRow> scenario_rows(const ComfortExportSnapshot& snapshot);
std::vector<ReportRow> point_rows(const ComfortExportSnapshot& snapshot);
std::vector<ReportRow> strategy_period_rows(const ComfortExportSnapshot& snapshot);
// Heat periods, then cold periods, each in time order.
std::vector<ReportRow> utci_period_rows(const std::vector<UtciRiskProfile>& profiles);
ReportRow hourly_row(const ComfortResult& result, Eigen::Index position);

// Every section of the report of `snapshot`; the hourly rows are made as they are read.
ComfortReportContent report_content(const ComfortExportSnapshot& snapshot);

// Writers: the whole file at `path`; the row count for CSV (at least 1) and XLSX.
std::int64_t write_csv(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress = nullptr);
std::int64_t write_xlsx(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress = nullptr);
void write_html(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress = nullptr);
void write_pdf(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress = nullptr);

// Writes the report of `kind` beside `target` and replaces it only after a complete,
// uncancelled write. ValueError for an unknown kind, before anything is written.
ComfortExportResult run_export_job(ProgressSink& context, const QString& kind, const QString& target,
                                   const ComfortExportSnapshot& snapshot);

}  // namespace comfort_export_jobs
}  // namespace tavoline
