#pragma once
// What the data-quality page shows and writes, as free functions of plain values: the cell
// texts of the issue table, the note, the provenance lines, the cards and the CSV report.
// The page only places these texts in its widgets.

#include "core/data_quality.h"
#include "tabs/page_host.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace tavoline::quality_view {

// Record numbers listed per issue in the table; the rest is "…".
inline constexpr std::size_t LISTED_RECORDS = 20;

enum IssueColumn : int {
    SEVERITY,
    CATEGORY,
    VARIABLE,
    COUNT,
    FIRST,
    REASON,
    HANDLING,
    RECORDS,
    ISSUE_COLUMNS,
};

QStringList issue_headers();
QStringList change_headers();

// The first LISTED_RECORDS stored indices as 1-based numbers joined by ",", then "…" when
// more are stored; "—" without any.
QString record_numbers_text(const RecordIndices& indices);

// The member that holds a text column (SEVERITY, CATEGORY, VARIABLE, FIRST, REASON or
// HANDLING).
QString QualityIssue::*issue_text_member(int column);

// The table's text of one cell of a report row.
QString issue_cell_text(const QualityRows& rows, std::size_t row, int column);

// The text colour of a severity cell.
QColor severity_colour(QStringView severity);

// The note above the issue table.
QString issue_note(const QualityReport& report, bool has_data);

// Where the shown data came from. `source_sha256` none reads as not recorded.
struct Provenance {
    QString project_path;
    QString file_path;
    std::optional<QString> source_sha256;
    QString working_sha256;
};
// "尚未载入数据。" without data, else the four lines.
QString provenance_text(const std::optional<Provenance>& provenance);
// The window's digest of the source as its data was read; none when not known.
std::optional<QString> source_digest(const PageHost& main);

// A change-log cell as the table shows it, in column order.
QStringList change_cells(const ChangeLogEntry& entry);

// A tooltip that shows `text` as it stands: text that Qt would take for rich text is
// escaped, so that a file's content never renders as markup.
QString literal_tooltip(const QString& text);

// The CSV report: counts, issues in report order, the change log oldest first.
QByteArray csv_report(const QualityReport& report, const QString& file_path,
                      const std::vector<ChangeLogEntry>& change_log);

// `name` with ".csv" appended unless it ends so in any case.
QString with_csv_suffix(const QString& name);

}  // namespace tavoline::quality_view
