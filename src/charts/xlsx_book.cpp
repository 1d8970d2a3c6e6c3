#include "charts/xlsx_book.h"

#include "core/errors.h"

#include <QFile>

#include <utility>

namespace tavoline {

XlsxBook::XlsxBook(const QString& path, const QString& tmpdir, QString document, bool constant_memory)
    : document_(std::move(document)), tmpdir_(QFile::encodeName(tmpdir).toStdString()) {
    lxw_workbook_options options{};
    options.tmpdir = tmpdir_.data();
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    const QByteArray file = QFile::encodeName(path);
    wb_ = workbook_new_opt(file.constData(), &options);
    if (wb_ == nullptr) fail(QStringLiteral("无法创建工作簿"));
}

XlsxBook::~XlsxBook() {
    if (wb_ != nullptr) workbook_close(wb_);
}

lxw_worksheet* XlsxBook::sheet(const char* name) {
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
    if (ws == nullptr) fail(QStringLiteral("无法添加工作表"));
    return ws;
}

lxw_format* XlsxBook::header_format(std::uint32_t background, bool centred) {
    lxw_format* format = workbook_add_format(wb_);
    if (format == nullptr) fail(QStringLiteral("无法创建单元格格式"));
    format_set_bold(format);
    format_set_font_color(format, 0xFFFFFF);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, background);
    if (centred) format_set_align(format, LXW_ALIGN_CENTER);
    return format;
}

void XlsxBook::check(lxw_error error) const {
    if (error != LXW_NO_ERROR) fail(QString::fromUtf8(lxw_strerror(error)));
}

void XlsxBook::fail(const QString& what) const {
    throw FileError(QStringLiteral("无法写入 %1：%2").arg(document_, what));
}

void XlsxBook::close() {
    lxw_workbook* wb = std::exchange(wb_, nullptr);
    check(workbook_close(wb));
}

}  // namespace tavoline
