#include "charts/xlsx_book.h"

#include "core/errors.h"

#include <QFile>

#include <cmath>
#include <utility>

namespace tavoline::xlsx_book {

Workbook::Workbook(const QString& path, QString failure, const QString& scratch_folder, bool constant_memory)
    : failure_(std::move(failure)), scratch_(QFile::encodeName(scratch_folder)) {
    lxw_workbook_options options{};
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    if (!scratch_.isEmpty()) options.tmpdir = scratch_.data();
    const QByteArray file = QFile::encodeName(path);
    wb_ = workbook_new_opt(file.constData(), &options);
    if (wb_ == nullptr) fail(QStringLiteral("无法创建工作簿"));
}

Workbook::~Workbook() {
    // Not closed: a failure or a cancellation, so nothing may be written.
    if (wb_ != nullptr) lxw_workbook_free(wb_);
}

lxw_worksheet* Workbook::sheet(const char* name) {
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
    if (ws == nullptr) fail(QStringLiteral("无法添加工作表"));
    return ws;
}

lxw_format* Workbook::format() {
    lxw_format* f = workbook_add_format(wb_);
    if (f == nullptr) fail(QStringLiteral("无法添加单元格格式"));
    return f;
}

lxw_format* Workbook::header_format(std::uint32_t background, bool centred) {
    lxw_format* f = format();
    format_set_bold(f);
    format_set_font_color(f, 0xFFFFFF);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, background);
    if (centred) format_set_align(f, LXW_ALIGN_CENTER);
    return f;
}

void Workbook::check(lxw_error error) const {
    if (error != LXW_NO_ERROR) fail(QString::fromUtf8(lxw_strerror(error)));
}

void Workbook::fail(const QString& reason) const { throw FileError(failure_.arg(reason)); }

void Workbook::number_or_blank(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, double value,
                               lxw_format* cell_format) const {
    if (std::isfinite(value)) check(worksheet_write_number(ws, row, col, value, cell_format));
}

void Workbook::text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QString& value,
                    lxw_format* cell_format) const {
    check(worksheet_write_string(ws, row, col, value.toUtf8().constData(), cell_format));
}

void Workbook::close() {
    lxw_workbook* wb = std::exchange(wb_, nullptr);
    check(workbook_close(wb));
}

}  // namespace tavoline::xlsx_book
