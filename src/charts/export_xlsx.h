#pragma once
// The export page's workbook: every hourly record as numbers, then the design results, the
// monthly analysis and their audit trail, all read from the sealed climate-report snapshot so
// that the workbook shows the numbers of every other report.

#include "core/epw_io.h"
#include "core/report_snapshot.h"

#include <QString>

#include <memory>

namespace tavoline {

class ProgressSink;

namespace xlsx_book {
class Workbook;
}

namespace export_xlsx {

// The audit JSON goes into cells of at most this many characters (a cell holds 32,767).
inline constexpr qsizetype JSON_PIECE_CHARS = 30000;

struct WorkbookSize {
    qsizetype rows = 0;
    int columns = 0;
};

// Writes `path` itself (a background job gives its part file). FileError when the workbook
// cannot be written; the climate snapshot's failures pass through; TaskCancelled through
// `progress`.
WorkbookSize write_xlsx(const QString& path, const std::shared_ptr<const EPWData>& data,
                        ProgressSink* progress = nullptr);

// Adds "设计结果", "月度分析" and "结果溯源".
void append_analysis_sheets(xlsx_book::Workbook& book, const ReportSnapshot& snapshot);

// `text` in pieces of at most `piece` characters, a character never split.
QStringList split_characters(const QString& text, qsizetype piece = JSON_PIECE_CHARS);

}  // namespace export_xlsx
}  // namespace tavoline
