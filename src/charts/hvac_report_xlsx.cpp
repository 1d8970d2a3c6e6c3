// The calculation book as an XLSX workbook. libxlsxwriter writes into a private temporary
// folder; only a workbook that closed without error reaches the target, through file_io.

#include "charts/hvac_report.h"
#include "charts/xlsx_book.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_text.h"
#include "core/text_format.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tavoline::hvac_report {

namespace {

using Row = nlohmann::ordered_json;

// Both sides of the picture are set independently, so a chart with proportions other than 880 to
// 560 is stretched to fit.
constexpr double CHART_WIDTH_PX = 880.0;
constexpr double CHART_HEIGHT_PX = 560.0;
constexpr double EXCEL_DPI = 96.0;
constexpr double MIN_WIDTH = 10.0;
constexpr double MAX_WIDTH = 48.0;

// Keeps its place marker, because the base workbook receives it as a pattern while fail fills it
// in directly.
const QString FAILURE = QStringLiteral("无法写入 Excel 计算书：%1");

[[noreturn]] void fail(const QString& what) { throw FileError(FAILURE.arg(what)); }

// The text a value shows as, for column widths; counted in code points.
std::size_t display_length(const Row& v) {
    if (v.is_null()) return 0;
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toUcs4().size();
    // Counts the full digits of the stored number, so a long fraction widens its column up to the
    // limit.
    if (v.is_number_float()) return text_format::py_repr(v.get<double>()).size();
    if (v.is_boolean()) return v.get<bool>() ? 4 : 5;
    return json_text::dump(v).size();
}

// Adds record tables and a scaled picture to the shared workbook class, whose check is applied to
// the library calls that report an error.
class Workbook : public xlsx_book::Workbook {
public:
    // The folder name passed on here must match the one export_xlsx creates beforehand. The header
    // format is made once and shared by all sheets.
    explicit Workbook(const QString& path)
        : xlsx_book::Workbook(path, FAILURE, path + QStringLiteral(".parts")) {
        header_ = header_format(0x176B77, true);
    }

    // Header row, one row per record, frozen header, filter and fitted widths.
    void table(lxw_worksheet* ws, const std::vector<Row>& rows) {
        // The code below reads the first row for its columns, so an empty list has to leave here;
        // such a sheet gets neither filter nor frozen header.
        if (rows.empty()) {
            check(worksheet_write_string(ws, 0, 0, "无记录", nullptr));
            return;
        }
        std::vector<std::string> columns;
        for (const auto& [key, value] : rows.front().items()) columns.push_back(key);
        std::vector<std::size_t> widths(columns.size(), 0);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            check(worksheet_write_string(ws, 0, lxw_col_t(c), columns[c].c_str(), header_));
            widths[c] = QString::fromStdString(columns[c]).toUcs4().size();
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // Cells are found by key, unlike in the HTML table: a row lacking a key leaves
                // that cell empty, and a key absent from the first row is not written.
                const auto it = rows[r].find(columns[c]);
                if (it == rows[r].end()) continue;
                write(ws, lxw_row_t(r + 1), lxw_col_t(c), *it);
                widths[c] = std::max(widths[c], display_length(*it));
            }
        }
        worksheet_freeze_panes(ws, 1, 0);
        // Row 0 is the header, so the record count is also the index of the last row: three
        // records fill rows 1 to 3.
        check(worksheet_autofilter(ws, 0, 0, lxw_row_t(rows.size()), lxw_col_t(columns.size() - 1)));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A longest text of 5 gives 7 and is raised to 10, 20 gives 22, and 100 is held at 48,
            // so long JSON does not stretch the sheet.
            const double width = std::clamp(double(widths[c]) + 2.0, MIN_WIDTH, MAX_WIDTH);
            check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr));
        }
    }

    void image(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QByteArray& png) {
        QImage img;
        // Decoding checks the data and yields its size and resolution; the original PNG bytes are
        // what goes into the sheet.
        if (!img.loadFromData(png, "PNG")) fail(QStringLiteral("图表不是有效的 PNG 图像"));
        // The library scales by 96 / the image's own resolution; undo that for an exact size.
        const double dpi = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() * 0.0254 : EXCEL_DPI;
        const double dpi_y = img.dotsPerMeterY() > 0 ? img.dotsPerMeterY() * 0.0254 : EXCEL_DPI;
        lxw_image_options options{};
        // An image 1760 pixels wide at 192 dpi would be shown at 880, so the scale must come out
        // as 1: 880 / 1760 * 192 / 96 = 1.
        options.x_scale = CHART_WIDTH_PX / img.width() * dpi / EXCEL_DPI;
        options.y_scale = CHART_HEIGHT_PX / img.height() * dpi_y / EXCEL_DPI;
        check(worksheet_insert_image_buffer_opt(ws, row, col, reinterpret_cast<const unsigned char*>(png.constData()),
                                                std::size_t(png.size()), &options));
    }

private:
    // Numbers as numbers; no value and a number that cannot be computed as an empty cell.
    void write(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const Row& v) const {
        // No cell is written for null, which also makes the separator row of the summary blank.
        if (v.is_null()) return;
        if (v.is_number()) {
            // Integers pass through double as well, so one beyond 2^53 could be rounded.
            number_or_blank(ws, r, c, v.get<double>());
        } else if (v.is_boolean()) {
            check(worksheet_write_boolean(ws, r, c, v.get<bool>() ? 1 : 0, nullptr));
        } else if (v.is_string()) {
            check(worksheet_write_string(ws, r, c, v.get_ref<const std::string&>().c_str(), nullptr));
        } else {
            // Arrays and objects, which a context may hold, are written as JSON text.
            check(worksheet_write_string(ws, r, c, json_text::dump(v).c_str(), nullptr));
        }
    }

    lxw_format* header_ = nullptr;
};

std::vector<Row> summary_sheet_rows(const CalculationBook& book) {
    std::vector<Row> rows;
    const auto add = [&](const Row& label, const Row& value) {
        Row row;
        row["项目"] = label;
        row["内容"] = value;
        rows.push_back(std::move(row));
    };
    for (const auto& [k, v] : book.context.items()) add(k, v);
    // A blank row parts the context from the totals. It also means the list is never empty, so
    // this sheet always gets its header.
    add(nullptr, nullptr);
    for (const auto& [k, v] : book.summary.items()) add(k, v);
    return rows;
}

// One row per process, its provenance flattened to canonical JSON so that it fits in a single text
// cell.
std::vector<Row> method_rows(const CalculationBook& book) {
    std::vector<Row> rows;
    for (const auto& [id, provenance] : book.method_manifest.items()) {
        Row row;
        row["过程ID"] = id;
        row["计算方法与输入"] = json_text::canonical_json(provenance);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// Builds the workbook in a scratch folder and then copies its bytes to the target. A failure in
// any earlier step throws before the target is touched, and the folder is removed when dir goes
// out of scope.
void export_xlsx(const QString& path, const CalculationBook& book, const std::optional<QByteArray>& chart_png) {
    QTemporaryDir dir;
    if (!dir.isValid()) fail(QStringLiteral("无法创建临时文件夹"));
    const QString scratch = dir.filePath(QStringLiteral("book.xlsx"));
    {
        // Made before the workbook is constructed, since the constructor is given this folder.
        QDir().mkpath(scratch + QStringLiteral(".parts"));
        Workbook wb(scratch);
        lxw_worksheet* summary = wb.sheet("计算摘要");
        wb.table(summary, summary_sheet_rows(book));
        // Row 1, column 3 is cell D2. The summary table fills columns A and B, so the picture
        // covers none of it.
        if (chart_png) wb.image(summary, 1, 3, *chart_png);
        wb.table(wb.sheet("状态点"), book.states);
        wb.table(wb.sheet("过程计算"), book.processes);
        wb.table(wb.sheet("计算方法"), method_rows(book));
        wb.table(wb.sheet("工程校验"), issue_rows(book));
        // The file is complete only after close, so this must come before the read below; the
        // block also ends the workbook's life before the file is opened.
        wb.close();
    }
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly)) fail(file_io::device_reason(file));
    file_io::write_file(path, file.readAll());
}

}  // namespace tavoline::hvac_report
