#include "tabs/editor/editor_clipboard_plan.h"

#include "core/project_io.h"
#include "core/time_model.h"
#include "tabs/editor/editor_shared.h"

#include <QSet>

#include <cmath>
#include <vector>

namespace tavoline::editor_clipboard {

namespace {

constexpr char16_t BOM = u'\xFEFF';
constexpr char16_t RECORD_TITLE[] = u"EPW记录号";

QStringView without_bom(QStringView text) { return text.startsWith(BOM) ? text.mid(1) : text; }

bool is_blank(QStringView line) { return line.trimmed().isEmpty(); }

// A paste beyond these is refused before it is split. The editor's own table has a record
// number, month, day and hour beside at most every field, and never more lines than the
// largest dataset has records; a sheet may add some columns of its own. A year of every
// field as the editor copies it is one to two million characters: the limit on characters
// holds four such years and keeps any paste it lets through quick to check.
constexpr qsizetype MAX_PASTE_COLUMNS = 64;
constexpr qsizetype MAX_PASTE_LINES = epw_io::MAX_RECORDS + 2;  // with the metadata line and the header
constexpr qsizetype MAX_PASTE_CHARS = 8'000'000;

// Hands each line to `visit` until it returns false. Lines end at CR LF, CR and LF only; a
// break at the very end opens no further line.
template <class Visit>
void for_each_line(QStringView text, Visit&& visit) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        if (!visit(text.mid(start, i - start))) return;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) visit(text.mid(start));
}

// Why the paste is refused before it is split into lines and cells; empty when it is not.
QString oversized(QStringView text) {
    if (text.size() > MAX_PASTE_CHARS) {
        return QStringLiteral("粘贴内容超过 %1 个字符，请分批粘贴").arg(MAX_PASTE_CHARS);
    }
    qsizetype lines = 0;
    QString refusal;
    for_each_line(text, [&](QStringView line) {
        if (++lines > MAX_PASTE_LINES) {
            refusal = QStringLiteral("粘贴内容超过 %1 行：一次粘贴最多 %1 行（%2 条记录，另加元数据行与表头行），请分批粘贴")
                          .arg(MAX_PASTE_LINES)
                          .arg(epw_io::MAX_RECORDS);
        } else if (line.count(u'\t') >= MAX_PASTE_COLUMNS) {
            refusal = QStringLiteral("粘贴内容第%1行超过 %2 列，不是可粘贴的表格").arg(lines).arg(MAX_PASTE_COLUMNS);
        }
        return refusal.isEmpty();
    });
    return refusal;
}

// The trimmed cells of a line between its tabs, empty ones kept, into `cells`: one list serves
// every line of a paste, which may have thousands.
void split_cells(QStringView line, QList<QStringView>& cells) {
    cells.clear();
    for (qsizetype start = 0;;) {
        const qsizetype tab = line.indexOf(u'\t', start);
        cells.push_back(line.mid(start, (tab < 0 ? line.size() : tab) - start).trimmed());
        if (tab < 0) return;
        start = tab + 1;
    }
}

QList<QStringView> cells_of(QStringView line) {
    QList<QStringView> cells;
    split_cells(line, cells);
    return cells;
}

bool begins_with(QStringView line, QStringView head) {
    line = without_bom(line.trimmed());
    return line.startsWith(head) && line.mid(head.size()).startsWith(u'\t');
}

// A record number, month or day cell: a finite number truncated toward zero.
std::optional<std::int64_t> whole_cell(QStringView cell) {
    const std::optional<double> value = editor_shared::parse_number(cell);
    if (!value || !std::isfinite(*value) || std::abs(*value) > 9e15) return std::nullopt;
    return std::int64_t(std::trunc(*value));
}

// Every error is counted; the texts of the first KEPT_ERRORS are kept, more than the editor
// ever lists. `text` makes one and runs only for those: a paste that fails in every cell costs
// no more than one that passes.
template <class Text>
void add_error(ClipboardPastePlan& plan, const Text& text) {
    if (plan.errors.size() < KEPT_ERRORS) plan.errors << text();
    ++plan.error_count;
}

void add_error(ClipboardPastePlan& plan, const QString& text) {
    add_error(plan, [&text] { return text; });
}

struct Line {
    int number;  // among the non-blank lines, from 1
    QStringView text;
};

void read_metadata(QStringView line, const EPWData& dataset, ClipboardPastePlan& plan) {
    QString sha;
    QStringView rows;
    bool has_rows = false;
    const QList<QStringView> cells = cells_of(without_bom(line.trimmed()));
    for (qsizetype i = 2; i < cells.size(); ++i) {
        const qsizetype eq = cells[i].indexOf(u'=');
        if (eq < 0) continue;
        const QString key = cells[i].left(eq).trimmed().toString().toUpper();
        const QStringView value = cells[i].mid(eq + 1).trimmed();
        if (key == u"SHA256") sha = value.toString().toUpper();
        if (key == u"ROWS") {
            rows = value;
            has_rows = true;
        }
    }
    if (sha.isEmpty()) {
        plan.fingerprint_status = QStringLiteral("invalid");
        add_error(plan, QStringLiteral("Tavoline元数据行缺少SHA256数据指纹"));
    } else if (sha == project_io::working_sha256(dataset).toUpper()) {
        plan.fingerprint_status = QStringLiteral("match");
    } else {
        plan.fingerprint_status = QStringLiteral("mismatch");
        add_error(plan, QStringLiteral("数据指纹与当前EPW工作数据不一致；请从当前项目重新“复制到Excel”后再粘贴"));
    }
    if (has_rows && !rows.isEmpty()) {
        bool ok = false;
        const qlonglong count = rows.toLongLong(&ok);
        if (!ok) add_error(plan, QStringLiteral("元数据ROWS记录数无效"));
        else if (count != dataset.n_rows) add_error(plan, QStringLiteral("元数据记录数与当前EPW不一致"));
    }
}

// One value cell of either table, whose value now is `current`. `name()` says which cell it is
// in a message (its line, and its column's title in a structured table); it is called only for
// a cell that fails.
template <class Name>
void plan_value(QStringView cell, double current, Eigen::Index record, const QString& field,
                const editor_shared::FieldRules& rules, bool allow_missing, const Name& name,
                ClipboardPastePlan& plan) {
    if (cell.isEmpty()) {
        ++plan.skipped;
        return;
    }
    const std::optional<double> value = editor_shared::parse_number(cell);
    if (!value) {
        add_error(plan, [&] { return name() + QStringLiteral("不是数字"); });
        return;
    }
    // A cell that would keep its value is no change: the preview counts what is written, and
    // what the data already holds (a copy pasted back) is not judged again.
    if (editor_shared::as_copied(current, *value)) {
        ++plan.unchanged;
        return;
    }
    const editor_shared::Verdict verdict = rules.validate(*value);
    if (!verdict.ok) {
        add_error(plan, [&] { return name() + verdict.reason; });
        return;
    }
    if (rules.is_missing(*value)) {
        ++plan.missing_values;
        if (!allow_missing) {
            add_error(plan, [&] { return name() + QStringLiteral("将写入EPW缺失编码；请先勾选高级确认项"); });
            return;
        }
    }
    plan.changes.push_back({record, field, *value});
}

void plan_structured(const std::vector<Line>& lines, const EPWData& dataset, bool allow_missing,
                     ClipboardPastePlan& plan) {
    plan.mode = QStringLiteral("structured");
    if (plan.fingerprint_status == u"not_provided") plan.fingerprint_status = QStringLiteral("legacy");
    const QList<QStringView> header = cells_of(lines.front().text);
    struct FieldColumn {
        qsizetype column;
        QString field;
        QStringView title;
        editor_shared::FieldRules rules;
        ConstFieldView values;
    };
    std::vector<FieldColumn> field_columns;
    QSet<QString> seen_fields;
    qsizetype year_column = -1;
    qsizetype month_column = -1;
    qsizetype day_column = -1;
    for (qsizetype c = 0; c < header.size(); ++c) {
        const QStringView title = without_bom(header[c]);
        // The year, month and day heads of the table the editor copies out ("年", "月", "日").
        if (title == u"年" && year_column < 0) year_column = c;
        if (title == u"月" && month_column < 0) month_column = c;
        if (title == u"日" && day_column < 0) day_column = c;
        if (const auto field = editor_shared::variable_from_header(title.toString())) {
            if (seen_fields.contains(*field)) {
                add_error(plan, QStringLiteral("表头中存在重复的EPW变量列"));
                return;
            }
            seen_fields.insert(*field);
            field_columns.push_back({c, *field, title, editor_shared::FieldRules(*field), dataset.get(*field)});
        }
    }
    if (field_columns.empty()) {
        add_error(plan, QStringLiteral("表头中没有可识别的EPW变量列"));
        return;
    }
    std::vector<bool> seen_records(std::size_t(dataset.n_rows) + 1, false);
    QList<QStringView> cells;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const int n = lines[k].number;
        split_cells(lines[k].text, cells);
        const std::optional<std::int64_t> number = whole_cell(without_bom(cells.value(0)));
        if (!number) {
            add_error(plan, [&] { return QStringLiteral("第%1行的EPW记录号无效").arg(n); });
            continue;
        }
        if (*number < 1 || *number > dataset.n_rows) {
            add_error(plan, [&] { return QStringLiteral("第%1行的EPW记录号超出范围").arg(n); });
            continue;
        }
        if (seen_records[std::size_t(*number)]) {
            add_error(plan, [&] { return QStringLiteral("EPW记录号%1重复").arg(*number); });
            continue;
        }
        seen_records[std::size_t(*number)] = true;
        const Eigen::Index record = Eigen::Index(*number - 1);
        bool calendar_ok = true;
        const auto check = [&](qsizetype column, const char16_t* title, std::int64_t expected) {
            if (column < 0) return;
            const std::optional<std::int64_t> got = column < cells.size() ? whole_cell(cells[column]) : std::nullopt;
            if (!got) {
                add_error(plan, [&] { return QStringLiteral("第%1行%2无效").arg(n).arg(QString::fromUtf16(title)); });
                calendar_ok = false;
            } else if (*got != expected) {
                add_error(plan, [&] { return QStringLiteral("第%1行%2与EPW记录号不匹配").arg(n).arg(QString::fromUtf16(title)); });
                calendar_ok = false;
            }
        };
        check(year_column, u"年", dataset.year(record));
        check(month_column, u"月", dataset.month(record));
        check(day_column, u"日", dataset.day(record));
        if (!calendar_ok) continue;
        for (const FieldColumn& fc : field_columns) {
            const auto name = [&] { return QStringLiteral("第%1行“%2”").arg(n).arg(fc.title); };
            plan_value(cells.value(fc.column), fc.values(record), record, fc.field, fc.rules, allow_missing, name,
                       plan);
        }
    }
}

void plan_quick(const QList<QStringView>& column, const EPWData& dataset, const QString& edit_field,
                const std::vector<Eigen::Index>& visible, int start_row, bool allow_missing, ClipboardPastePlan& plan) {
    plan.mode = QStringLiteral("quick");
    for (QStringView line : column) {
        if (line.contains(u'\t')) {
            plan.changes.clear();
            plan.skipped = 0;
            plan.missing_values = 0;
            plan.unchanged = 0;
            plan.errors = {QStringLiteral("检测到多列数据。请使用“复制到Excel”生成带表头和记录号的结构化表格。")};
            plan.error_count = 1;
            return;
        }
    }
    const editor_shared::FieldRules rules(edit_field);
    const ConstFieldView values = dataset.get(edit_field);
    for (qsizetype k = 0; k < column.size(); ++k) {
        const QStringView cell = column[k].trimmed();
        if (cell.isEmpty()) {
            ++plan.skipped;
            continue;
        }
        const qsizetype row = start_row + k;
        if (row >= qsizetype(visible.size())) {
            add_error(plan, QStringLiteral("粘贴数据超过当前筛选结果的末行"));
            return;
        }
        const auto name = [k] { return QStringLiteral("第%1行").arg(k + 1); };
        const Eigen::Index record = visible[std::size_t(row)];
        plan_value(cell, values(record), record, edit_field, rules, allow_missing, name, plan);
    }
}

}  // namespace

bool clipboard_is_structured(const QString& text) {
    QList<QStringView> lines;  // the first two that are not blank
    for_each_line(text, [&lines](QStringView line) {
        if (!line.trimmed().isEmpty()) lines << line;
        return lines.size() < 2;
    });
    if (lines.isEmpty()) return false;
    if (begins_with(lines[0], QStringView(editor_shared::CLIPBOARD_PREFIX))) return lines.size() > 1 && begins_with(lines[1], RECORD_TITLE);
    return begins_with(lines[0], RECORD_TITLE);
}

QString structured_table(const EPWData& dataset, const std::vector<Eigen::Index>& records, const QStringList& fields) {
    QStringList lines;
    lines << QStringList{QString::fromUtf16(editor_shared::CLIPBOARD_PREFIX), QStringLiteral("1"),
                         QStringLiteral("SHA256=") + project_io::working_sha256(dataset).toUpper(),
                         QStringLiteral("ROWS=%1").arg(dataset.n_rows)}
                 .join(u'\t');
    // Where the records run across a year end, a date alone could be any of their years.
    const bool with_year = time_model::spans_years(dataset.time_columns());
    QStringList header{QString::fromUtf16(RECORD_TITLE), QStringLiteral("月"), QStringLiteral("日"), QStringLiteral("时段")};
    if (with_year) header.insert(1, QStringLiteral("年"));
    for (const QString& field : fields) header << editor_shared::label(field);
    lines << header.join(u'\t');
    std::vector<ConstFieldView> columns;
    for (const QString& field : fields) columns.push_back(dataset.get(field));
    for (const Eigen::Index r : records) {
        QStringList cells{QString::number(r + 1), QString::number(dataset.month(r)), QString::number(dataset.day(r)),
                          editor_shared::hour_interval_text(dataset.hour(r))};
        if (with_year) cells.insert(1, QString::number(dataset.year(r)));
        for (const ConstFieldView& column : columns) cells << editor_shared::copy_text(column(r));
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

ClipboardPastePlan build_clipboard_plan(const QString& text, const EPWData& dataset, const QString& edit_field,
                                        const std::vector<Eigen::Index>& visible, int start_row, bool allow_missing) {
    ClipboardPastePlan plan;
    if (const QString refusal = oversized(text); !refusal.isEmpty()) {
        plan.mode = QStringLiteral("oversized");
        add_error(plan, refusal);
        return plan;
    }
    QList<QStringView> all_lines;  // views into `text`, which outlives them
    for_each_line(text, [&all_lines](QStringView line) {
        all_lines << line;
        return true;
    });
    std::vector<Line> lines;
    int number = 0;
    qsizetype first_index = -1;  // of the first non-blank line in all_lines
    for (qsizetype i = 0; i < all_lines.size(); ++i) {
        if (is_blank(all_lines[i])) continue;
        if (first_index < 0) first_index = i;
        lines.push_back({++number, all_lines[i]});
    }
    if (lines.empty()) {
        plan.mode = QStringLiteral("empty");
        add_error(plan, QStringLiteral("剪贴板为空"));
        return plan;
    }
    qsizetype body_from = 0;  // into all_lines, for the quick column
    if (begins_with(lines.front().text, QStringView(editor_shared::CLIPBOARD_PREFIX))) {
        read_metadata(lines.front().text, dataset, plan);
        lines.erase(lines.begin());
        body_from = first_index + 1;
    }
    if (lines.empty()) {
        plan.mode = QStringLiteral("empty");
        if (plan.errors.isEmpty()) add_error(plan, QStringLiteral("剪贴板没有数据表"));
        return plan;
    }
    if (without_bom(cells_of(lines.front().text).value(0)) == RECORD_TITLE) {
        plan_structured(lines, dataset, allow_missing, plan);
    } else {
        plan_quick(all_lines.mid(body_from), dataset, edit_field, visible, start_row, allow_missing, plan);
    }
    return plan;
}

}  // namespace tavoline::editor_clipboard
