/*
 * Owns one libxlsxwriter workbook from creation to close and turns the library's error codes and
 * null pointers into FileError exceptions. Sheets and formats come from the workbook, cells go
 * through the checked helpers, and direct library calls made on get() can pass their return code
 * to check(). close() gives the workbook to the library and drops the pointer, so the destructor
 * has nothing left to free; afterwards no member that needs wb_ may be used.
 */
#include "charts/xlsx_book.h"

#include "core/errors.h"
#include "core/file_io.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <utility>

namespace tavoline::xlsx_book {
namespace {

// The library's codes in Chinese. Those of a failed file operation leave the system's reason
// in errno, which tells more (a full disk, a missing folder) than the code itself.
struct Translated {
    lxw_error code;
    const char16_t* text;
    // When set, errno supplies the reason and `text` is the fallback for an errno of 0.
    bool file_operation = false;
};
constexpr Translated TRANSLATED_ERRORS[] = {
    {LXW_ERROR_MEMORY_MALLOC_FAILED, u"内存不足"},
    {LXW_ERROR_CREATING_XLSX_FILE, u"无法创建工作簿文件", true},
    {LXW_ERROR_CREATING_TMPFILE, u"无法创建临时文件", true},
    {LXW_ERROR_READING_TMPFILE, u"无法读取临时文件", true},
    {LXW_ERROR_ZIP_FILE_OPERATION, u"写入工作簿压缩包失败", true},
    {LXW_ERROR_ZIP_PARAMETER_ERROR, u"工作簿压缩包参数错误"},
    {LXW_ERROR_ZIP_BAD_ZIP_FILE, u"工作簿压缩包损坏或过大"},
    {LXW_ERROR_ZIP_INTERNAL_ERROR, u"工作簿压缩包内部错误"},
    {LXW_ERROR_ZIP_FILE_ADD, u"无法向工作簿压缩包添加文件"},
    {LXW_ERROR_ZIP_CLOSE, u"无法完成工作簿压缩包"},
    {LXW_ERROR_FEATURE_NOT_SUPPORTED, u"不支持该功能"},
    {LXW_ERROR_NULL_PARAMETER_IGNORED, u"缺少参数"},
    {LXW_ERROR_PARAMETER_VALIDATION, u"参数无效"},
    {LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED, u"工作表名称超过 31 个字符"},
    {LXW_ERROR_INVALID_SHEETNAME_CHARACTER, u"工作表名称含有不允许的字符"},
    {LXW_ERROR_SHEETNAME_START_END_APOSTROPHE, u"工作表名称不能以撇号开头或结尾"},
    {LXW_ERROR_SHEETNAME_ALREADY_USED, u"工作表名称重复"},
    {LXW_ERROR_32_STRING_LENGTH_EXCEEDED, u"文字超过 32 个字符的上限"},
    {LXW_ERROR_128_STRING_LENGTH_EXCEEDED, u"文字超过 128 个字符的上限"},
    {LXW_ERROR_255_STRING_LENGTH_EXCEEDED, u"文字超过 255 个字符的上限"},
    {LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, u"单元格文字超过 32767 个字符的上限"},
    {LXW_ERROR_SHARED_STRING_INDEX_NOT_FOUND, u"找不到共享文字"},
    {LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, u"行号或列号超出工作表范围"},
    {LXW_ERROR_WORKSHEET_MAX_URL_LENGTH_EXCEEDED, u"超链接超过 2079 个字符的上限"},
    {LXW_ERROR_WORKSHEET_MAX_NUMBER_URLS_EXCEEDED, u"超链接数量超过 65530 个的上限"},
    {LXW_ERROR_IMAGE_DIMENSIONS, u"无法读取图片尺寸或分辨率"},
};

}  // namespace

// Takes the first table row with this code. A failed file creation with ENOENT gives the system's
// words for a missing folder, and with 0 the row's own text; a code outside the table ends in the
// fallback sentence with its number.
QString error_reason(lxw_error error, int error_number) {
    for (const Translated& t : TRANSLATED_ERRORS) {
        if (t.code != error) continue;
        if (t.file_operation && error_number != 0) return file_io::system_reason(error_number);
        return QString::fromUtf16(t.text);
    }
    return QStringLiteral("Excel 写入错误（错误码 %1，系统信息：%2）").arg(int(error)).arg(QString::fromUtf8(lxw_strerror(error)));
}

// tmpdir points into scratch_, a member, so those bytes live as long as the workbook. If creation
// fails, the throw skips the destructor, but wb_ is null then and nothing needs freeing.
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

// The library answers with a bare pointer here, so a refused name is reported without its
// particular reason.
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

// Adds a new format to the workbook on each call, so a caller should keep the pointer for all its
// header cells.
lxw_format* Workbook::header_format(std::uint32_t background, bool centred) {
    lxw_format* f = format();
    format_set_bold(f);
    format_set_font_color(f, 0xFFFFFF);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, background);
    if (centred) format_set_align(f, LXW_ALIGN_CENTER);
    return f;
}

// Passes no errno: outside close() it may be left over from an unrelated call, so the table text
// is used.
void Workbook::check(lxw_error error) const {
    if (error != LXW_NO_ERROR) fail(error_reason(error));
}

void Workbook::fail(const QString& reason) const { throw FileError(failure_.arg(reason)); }

void Workbook::number_or_blank(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, double value,
                               lxw_format* cell_format) const {
    // A skipped cell is not written at all, so it does not get `cell_format` either.
    if (std::isfinite(value)) check(worksheet_write_number(ws, row, col, value, cell_format));
}

void Workbook::text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QString& value,
                    lxw_format* cell_format) const {
    check(worksheet_write_string(ws, row, col, value.toUtf8().constData(), cell_format));
}

void Workbook::close() {
    // workbook_close frees the workbook even when it fails. Clearing wb_ first keeps the
    // destructor from freeing it a second time when fail() throws.
    lxw_workbook* wb = std::exchange(wb_, nullptr);
    // The file is written here, so a failure here is the one whose reason errno holds.
    errno = 0;
    const lxw_error error = workbook_close(wb);
    if (error != LXW_NO_ERROR) fail(error_reason(error, errno));
}

}  // namespace tavoline::xlsx_book
