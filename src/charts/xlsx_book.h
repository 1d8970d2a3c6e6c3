#pragma once
// The one way the document writers drive libxlsxwriter: every return code checked, a failure
// raised as a FileError with the writer's own sentence and the reason in Chinese, and no file
// written unless close() is reached.

#include <QString>

#include <xlsxwriter.h>

#include <cstdint>

namespace tavoline::xlsx_book {

// The Chinese reason of a library code. A failed file operation gives the reason of its
// `error_number` (errno), when it left one, as file_io does; a code without a Chinese text
// keeps the library's words only as a detail.
QString error_reason(lxw_error error, int error_number = 0);

class Workbook {
public:
    // `failure` is the message of a FileError with %1 for the reason. libxlsxwriter keeps
    // its scratch files in `scratch_folder` (an existing folder), else in the system's.
    // Constant memory streams each sheet row by row: rows must then be written in order and
    // never revisited.
    Workbook(const QString& path, QString failure, const QString& scratch_folder = {}, bool constant_memory = false);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return wb_; }
    lxw_worksheet* sheet(const char* name);
    lxw_format* format();
    // Bold white text on a solid fill of `background` (0xRRGGBB).
    lxw_format* header_format(std::uint32_t background, bool centred);

    void check(lxw_error error) const;
    [[noreturn]] void fail(const QString& reason) const;

    // A number, or an empty cell for one that is not finite: a NaN would make the sheet's
    // XML invalid.
    void number_or_blank(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, double value,
                         lxw_format* cell_format = nullptr) const;
    void text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QString& value,
              lxw_format* cell_format = nullptr) const;

    // Writes the file; the workbook is spent afterwards.
    void close();

private:
    QString failure_;
    QByteArray scratch_;
    lxw_workbook* wb_ = nullptr;
};

}  // namespace tavoline::xlsx_book
