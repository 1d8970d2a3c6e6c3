#pragma once
// One libxlsxwriter workbook with the program's error handling: every return code is
// checked and a failure becomes a FileError naming the document; a book destroyed before
// close() is closed quietly (the partial file is the caller's to remove).

#include <QString>

#include <xlsxwriter.h>

#include <cstdint>
#include <string>

namespace tavoline {

class XlsxBook {
public:
    // `document` names the file in messages ("Excel 计算书"). Constant memory streams each
    // sheet row by row: rows must then be written in order and never revisited.
    XlsxBook(const QString& path, const QString& tmpdir, QString document, bool constant_memory = false);
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    lxw_worksheet* sheet(const char* name);
    // Bold white text on a solid fill of `background` (0xRRGGBB).
    lxw_format* header_format(std::uint32_t background, bool centred);

    void check(lxw_error error) const;
    [[noreturn]] void fail(const QString& what) const;
    // Writes the file; FileError when the library cannot.
    void close();

private:
    QString document_;
    std::string tmpdir_;
    lxw_workbook* wb_ = nullptr;
};

}  // namespace tavoline
