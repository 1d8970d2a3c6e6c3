#pragma once
// What a written PDF holds, read back with qpdf: its page count and sizes and the document
// information the reports fill in.

#include <QSizeF>
#include <QString>

#include <vector>

namespace tavoline::test {

struct PdfReadBack {
    int pages = 0;
    QString title;
    QString creator;
    QString subject;
    QString keywords;
    std::vector<QSizeF> page_sizes;  // points
};

PdfReadBack read_pdf(const QString& path);

}  // namespace tavoline::test
