/*
 * Turns a quality report, its provenance and the change log into display texts and CSV bytes,
 * keeping no state between calls. Header lists and cell functions are tied together by position
 * alone: issue texts follow IssueColumn, change texts follow change_headers, so a column moved in
 * one must move in the others. The CSV report builds on the same headers and change_cells, but
 * passes text that may come from a file through csv_io::outside or logged first.
 */
#include "tabs/quality/quality_view.h"

#include "core/csv_io.h"
#include "core/errors.h"
#include "core/project_io.h"
#include "core/text_format.h"

#include <QTextDocument>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::quality_view {
namespace {

using text_format::qgrouped;

QString plain_number(std::int64_t value) { return QString::number(value); }

// Texts of a change log restored from a project file are outside input; a cell that reads
// as a number is data, not a formula, and stays as written.
csv_io::Cell logged(const QString& text) {
    bool number = false;
    text.toDouble(&number);
    return number ? csv_io::Cell(text) : csv_io::outside(text);
}

}  // namespace

// One header per IssueColumn, in enum order. The record index column has to stay last, because
// csv_report cuts the list there.
QStringList issue_headers() {
    return {u"级别"_s, u"类别"_s, u"变量"_s, u"记录数"_s, u"首条位置"_s, u"原因/判据"_s, u"当前处理"_s, u"记录索引"_s};
}

QStringList change_headers() {
    return {u"时间"_s, u"操作"_s, u"字段"_s, u"影响记录"_s, u"变更前"_s, u"变更后"_s, u"说明"_s};
}

QString record_numbers_text(const RecordIndices& indices) {
    if (indices.empty()) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    QString text;
    // Caps the loop, not the stored list: 20 indices are listed in full without an ellipsis, 21
    // give the first 20 numbers and then the ellipsis.
    const std::size_t listed = std::min(indices.size(), LISTED_RECORDS);
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0) text += u',';
        // Stored indices count from 0 and the shown numbers from 1, so {0, 4, 9} reads "1,5,10".
        text += QString::number(indices[i] + 1);
    }
    if (indices.size() > LISTED_RECORDS) text += u'…';
    return text;
}

// Any column without a case of its own, COUNT and RECORDS included, ends up at the handling text,
// so callers must sort those out first, as issue_cell_text does.
QString QualityIssue::*issue_text_member(int column) {
    switch (column) {
        case SEVERITY: return &QualityIssue::severity;
        case CATEGORY: return &QualityIssue::category;
        case VARIABLE: return &QualityIssue::variable;
        case FIRST: return &QualityIssue::first;
        case REASON: return &QualityIssue::reason;
        default: return &QualityIssue::handling;
    }
}

// An unknown column gives an empty text; `row` is not checked here and must be a row of `rows`.
QString issue_cell_text(const QualityRows& rows, std::size_t row, int column) {
    switch (column) {
        case COUNT: return qgrouped(rows.count(row));
        case RECORDS: return record_numbers_text(rows.indices(row));
        case SEVERITY:
        case CATEGORY:
        case VARIABLE:
        case FIRST:
        case REASON:
        case HANDLING: return rows.text(row, issue_text_member(column));
        default: return {};
    }
}

QColor severity_colour(QStringView severity) {
    if (const std::optional<Severity> key = label_key(SEVERITIES, severity)) {
        switch (*key) {
            case Severity::error: return QColor(0xe1, 0x5b, 0x64);
            case Severity::warning: return QColor(0xe3, 0xa2, 0x3b);
            case Severity::notice: return QColor(0x5a, 0x9f, 0xff);
        }
    }
    // Reached when the text is not the label of any severity; the cell then gets a neutral light
    // grey.
    return QColor(0xcd, 0xd3, 0xdf);
}

QString issue_note(const QualityReport& report, bool has_data) {
    if (!has_data) return u"尚未载入 EPW。"_s;
    if (report.issues.empty()) return u"未发现缺失、异常或年度覆盖问题；各分析模块无需排除记录。"_s;
    // The first arg fills %1 with the number of issue groups, not of records; the two-text arg
    // then fills the markers left, %2 and %3, in one pass.
    return u"共 %1 组问题。核心分析字段缺失 %2 条；可选/辅助字段缺失 %3 条。记录数按 EPW 行去重后显示在上方；“分析排除”不会修改原始数据。"_s
        .arg(qsizetype(report.issues.size()))
        .arg(qgrouped(report.summary.core_missing), qgrouped(report.summary.optional_missing));
}

// Empty paths get a fallback text, but the source digest does so only when it is none: a present
// but empty digest would leave its line blank. source_digest therefore turns an empty digest into
// none.
QString provenance_text(const std::optional<Provenance>& provenance) {
    if (!provenance) return u"尚未载入数据。"_s;
    const Provenance& p = *provenance;
    return QStringList{
        u"项目："_s + (p.project_path.isEmpty() ? u"尚未保存为 .tvl"_s : p.project_path),
        u"源EPW："_s + (p.file_path.isEmpty() ? u"项目内嵌快照（无外部路径）"_s : p.file_path),
        u"源文件 SHA-256："_s + p.source_sha256.value_or(u"源文件不存在/未记录"_s),
        u"当前工作数据 SHA-256："_s + p.working_sha256,
    }
        .join(u'\n');
}

std::optional<QString> source_digest(const PageHost& main) {
    // Of the source as the data was read from it; the file at the path may be another now.
    if (main.origin().source_sha256.isEmpty()) return std::nullopt;
    return main.origin().source_sha256;
}

// csv_report reads these cells by index and takes cells[3], the affected count, as a plain number,
// so the order matters there as well.
QStringList change_cells(const ChangeLogEntry& entry) {
    return {entry.time, entry.action, entry.field, plain_number(entry.affected), entry.before, entry.after, entry.note};
}

QString literal_tooltip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // The wrapper makes the whole text rich text, so Qt decodes the escapes back to the original
    // characters; pre-wrap keeps line breaks and runs of spaces that would otherwise collapse.
    return u"<p style=\"white-space:pre-wrap\">"_s + text.toHtmlEscaped() + u"</p>"_s;
}

QByteArray csv_report(const QualityReport& report, const QString& file_path,
                      const std::vector<ChangeLogEntry>& change_log) {
    const QualityReport::Summary& s = report.summary;
    csv_io::Writer csv;
    csv.add_row({u"Tavoline 数据质量报告"_s});
    csv.add_row({u"源EPW"_s, csv_io::outside(file_path)});
    csv.add_row({u"EPW记录"_s, plain_number(s.total)});
    csv.add_row({u"核心分析字段缺失记录"_s, plain_number(s.core_missing)});
    csv.add_row({u"可选/辅助字段缺失记录"_s, plain_number(s.optional_missing)});
    csv.add_row({u"含异常值记录"_s, plain_number(s.abnormal)});
    csv.add_row({u"被分析模块排除记录"_s, plain_number(s.excluded)});
    csv.add_empty_row();
    // RECORDS is 7, so this keeps the seven headers before the record index column, matching the
    // seven cells of each issue row below.
    csv.add_row(issue_headers().mid(0, RECORDS));
    for (const QualityIssue& issue : report.issues) {
        // Variables and reasons of import repairs quote the file's own cells.
        csv.add_row({issue.severity, issue.category, csv_io::outside(issue.variable), plain_number(issue.count),
                     issue.first, csv_io::outside(issue.reason), issue.handling});
    }
    csv.add_empty_row();
    QStringList change_header = change_headers();
    change_header.front() = u"变更时间"_s;
    csv.add_row(change_header);
    for (const ChangeLogEntry& entry : change_log) {
        const QStringList cells = change_cells(entry);
        // The array size is the number of change columns; a new column needs a header, a cell in
        // change_cells and an entry here.
        std::array<csv_io::Cell, 7> row{logged(cells[0]), logged(cells[1]), logged(cells[2]), cells[3],
                                        logged(cells[4]), logged(cells[5]), logged(cells[6])};
        csv.add_row(row);
    }
    return csv.bytes();
}

// "report.CSV" stays as it is, while "report.txt" becomes "report.txt.csv".
QString with_csv_suffix(const QString& name) {
    return name.endsWith(u".csv"_s, Qt::CaseInsensitive) ? name : name + u".csv"_s;
}

}  // namespace tavoline::quality_view
