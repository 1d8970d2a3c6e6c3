/*
 * Writes the hourly records and, where the data allow it, the analysis results into one workbook.
 * write_xlsx fills the hourly sheet straight from the EPW columns, then takes a climate snapshot
 * and passes it to append_analysis_sheets, which reads its JSON payload for the design and monthly
 * sheets and its audit data for the last one. The sheet functions share the open workbook, and
 * sheets are created in the order of the calls. The book has to be closed after the last of them.
 */
#include "charts/export_xlsx.h"

#include "charts/climate_report_payload.h"
#include "charts/xlsx_book.h"
#include "core/design_conditions.h"
#include "core/json_members.h"
#include "core/export_writers.h"
#include "core/progress.h"
#include "core/result_cache.h"
#include "core/text_format.h"

#include <algorithm>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::export_xlsx {
namespace {

using ordered_json = nlohmann::ordered_json;
using json_members::element;
using json_members::member;
using climate_report::payload::number;

constexpr double DEGREE_DAY_BASE_C = 18.3;
constexpr double COLUMN_A_WIDTH = 30.0;
constexpr double COLUMN_B_WIDTH = 32.0;

// Frozen below the first row, the two label columns wide enough to read.
lxw_worksheet* analysis_sheet(xlsx_book::Workbook& book, const char* name) {
    lxw_worksheet* ws = book.sheet(name);
    // This libxlsxwriter call returns nothing, so unlike the column widths it has no result to
    // check.
    worksheet_freeze_panes(ws, 1, 0);
    book.check(worksheet_set_column(ws, 0, 0, COLUMN_A_WIDTH, nullptr));
    book.check(worksheet_set_column(ws, 1, 1, COLUMN_B_WIDTH, nullptr));
    return ws;
}

void header_row(xlsx_book::Workbook& book, lxw_worksheet* ws, std::initializer_list<QString> titles) {
    lxw_col_t c = 0;
    for (const QString& title : titles) book.text(ws, 0, c++, title);
}

void design_sheet(xlsx_book::Workbook& book, const ordered_json& design) {
    lxw_worksheet* ws = analysis_sheet(book, "设计结果");
    header_row(book, ws, {u"结果键"_s, u"值"_s});
    // The sheet and its titles already exist at this point, so a payload without a design object
    // gives a sheet with titles alone.
    if (!design.is_object()) return;
    lxw_row_t r = 1;
    for (const auto& [key, value] : design.items()) {
        // Skipped before the row counter moves, so a private key leaves no blank line: the keys a,
        // _b and c fill rows 1 and 2.
        if (key.starts_with('_')) continue;
        book.text(ws, r, 0, QString::fromStdString(key));
        book.number_or_blank(ws, r, 1, number(value));
        ++r;
    }
}

void monthly_sheet(xlsx_book::Workbook& book, const ordered_json& payload) {
    lxw_worksheet* ws = analysis_sheet(book, "月度分析");
    header_row(book, ws, {u"月份"_s, u"干球均值°C"_s, u"干球最小°C"_s, u"干球最大°C"_s, u"HDD °C·d"_s, u"CDD °C·d"_s,
                          u"有效小时"_s, u"排除小时"_s});
    const ordered_json& rows = member(member(payload, "monthly"), "rows");
    const ordered_json& degree_days = member(payload, "degree_days");
    if (!rows.is_array()) return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ordered_json& row = rows[i];
        // The eight values follow the order of the eight titles above. Degree days are matched by
        // position, not by month number, so monthly_hdd and monthly_cdd must be in the same order
        // as the rows.
        const double cells[] = {number(member(row, "month")),
                                number(member(row, "mean")),
                                number(member(row, "minimum")),
                                number(member(row, "maximum")),
                                number(element(member(degree_days, "monthly_hdd"), i)),
                                number(element(member(degree_days, "monthly_cdd"), i)),
                                number(member(row, "valid_hours")),
                                number(member(row, "excluded_hours"))};
        lxw_col_t c = 0;
        for (double v : cells) book.number_or_blank(ws, lxw_row_t(i + 1), c++, v);
    }
}

void audit_sheet(xlsx_book::Workbook& book, const ReportSnapshot& snapshot) {
    lxw_worksheet* ws = analysis_sheet(book, "结果溯源");
    const std::vector<AuditRow> rows = report_snapshot::audit_rows(snapshot);
    // The sixth row holds the whole JSON, which follows below in pieces.
    const std::size_t shown = std::min<std::size_t>(rows.size(), 5);
    // This sheet has no title row, so its data start in row 0. The counter runs on from the audit
    // rows into the JSON pieces.
    lxw_row_t r = 0;
    for (std::size_t i = 0; i < shown; ++i, ++r) {
        book.text(ws, r, 0, rows[i].label);
        const ordered_json& value = rows[i].value;
        if (value.is_string())
            book.text(ws, r, 1, QString::fromStdString(value.get<std::string>()));
        else
            book.number_or_blank(ws, r, 1, number(value));
    }
    // Excel allows at most 32,767 characters in a cell, so the JSON is spread over rows. Joining
    // the pieces in column B in order gives the same text again.
    const QStringList pieces =
        split_characters(QString::fromStdString(result_cache::canonical_json(snapshot.audit())));
    for (qsizetype p = 0; p < pieces.size(); ++p, ++r) {
        // The index starts at zero and is padded to four digits, as in _0000 and _0001, so that
        // sorting by label keeps the pieces in order.
        book.text(ws, r, 0, u"计算方法与结果JSON_%1"_s.arg(p, 4, 10, QChar(u'0')));
        book.text(ws, r, 1, pieces[p]);
    }
}

void hourly_sheet(xlsx_book::Workbook& book, const EPWData& data, ProgressSink* progress) {
    lxw_worksheet* ws = book.sheet("逐时数据");
    const QStringList& headers = export_writers::hourly_headers();
    for (qsizetype c = 0; c < headers.size(); ++c) book.text(ws, 0, lxw_col_t(c), headers[c]);
    const Eigen::Index n = data.n_rows;
    const QString total = text_format::qgrouped(n);
    // The five time columns come first and the N_DATA measured fields after them; hourly_headers()
    // has to list its titles in the same order.
    const IntColumn* times[] = {&data.year, &data.month, &data.day, &data.hour, &data.minute};
    for (Eigen::Index k = 0; k < n; ++k) {
        if (k % export_writers::PROGRESS_EVERY == 0) {
            // Multiplying before dividing keeps the integer result from dropping to zero: halfway
            // through 8760 rows this gives 4 + 35 = 39. The share stays below 74, under the 77
            // reported next by write_xlsx.
            progress::report(progress, int(4 + 70 * k / std::max<Eigen::Index>(1, n)),
                             u"正在写入Excel逐时数据：%1 / %2 行"_s.arg(text_format::qgrouped(k), total));
        }
        const auto row = lxw_row_t(k + 1);
        lxw_col_t c = 0;
        // The time columns are integers and cannot be NaN, so they are written directly; the
        // measured fields below go through number_or_blank.
        for (const IntColumn* column : times) book.check(worksheet_write_number(ws, row, c++, double((*column)[k]), nullptr));
        for (int f = 0; f < epw_io::N_DATA; ++f) book.number_or_blank(ws, row, c++, data.data(k, f));
    }
}

}  // namespace

// Counts characters rather than UTF-16 units, so a surrogate pair is never cut in half. With a
// piece of 2, the text "a", a pair and "b" gives "a" with the pair, then "b"; a lone high
// surrogate at the very end counts as one. An empty text gives no pieces. The piece size must be
// at least 1, since with 0 the end would never move and the loop would not finish.
QStringList split_characters(const QString& text, qsizetype piece) {
    QStringList pieces;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        for (qsizetype count = 0; count < piece && end < text.size(); ++count)
            end += text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        pieces << text.mid(start, end - start);
        start = end;
    }
    return pieces;
}

void append_analysis_sheets(xlsx_book::Workbook& book, const ReportSnapshot& snapshot) {
    // Kept in a local because the design and monthly sheets both read from it; the audit sheet
    // works from the snapshot itself.
    const ordered_json payload = snapshot.read();
    design_sheet(book, member(payload, "design"));
    monthly_sheet(book, payload);
    audit_sheet(book, snapshot);
}

WorkbookSize write_xlsx(const QString& path, const std::shared_ptr<const EPWData>& data, ProgressSink* progress) {
    progress::report(progress, 2, u"正在创建Excel工作簿…"_s);
    xlsx_book::Workbook book(path, u"无法写入 Excel 工作簿：%1"_s);
    hourly_sheet(book, *data, progress);
    progress::report(progress, 77, u"正在写入设计结果和月度分析…"_s);
    // The analysis needs at least one valid dry-bulb temperature. Without one no snapshot is
    // taken, and a sheet with a single note stands in place of the three analysis sheets.
    if (design_conditions::temperature_series(*data).valid.any()) {
        append_analysis_sheets(book, report_snapshot::climate_snapshot(data, DEGREE_DAY_BASE_C));
    } else {
        lxw_worksheet* ws = book.sheet("分析说明");
        book.text(ws, 0, 0, u"当前数据没有有效干球温度；仅导出原始逐时记录"_s);
    }
    progress::report(progress, 88, u"正在压缩并保存Excel文件…"_s);
    // Closed before the final progress report, so 100 is not shown if closing throws.
    book.close();
    progress::report(progress, 100, u"Excel导出完成。"_s);
    return {qsizetype(data->n_rows), int(export_writers::hourly_headers().size())};
}

}  // namespace tavoline::export_xlsx
