/*
 * Opens a PDF with qpdf and copies its document information and page boxes into a plain struct
 * that tests can compare.
 */
#include "pdf_read_back.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace tavoline::test {

PdfReadBack read_pdf(const QString& path) {
    QPDF doc;
    doc.processFile(path.toStdString().c_str());
    PdfReadBack out;
    QPDFObjectHandle info = doc.getTrailer().getKey("/Info");
    const auto text = [&info](const char* key) {
        // A missing dictionary or key gives an empty string, so the caller sees a failed
        // comparison.
        return info.isDictionary() && info.hasKey(key) ? QString::fromStdString(info.getKey(key).getUTF8Value())
                                                       : QString();
    };
    out.title = text("/Title");
    out.creator = text("/Creator");
    out.subject = text("/Subject");
    out.keywords = text("/Keywords");
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        // Subtracting the lower left corner keeps the size right for a box that does not start at
        // the origin.
        out.page_sizes.emplace_back(box.urx - box.llx, box.ury - box.lly);
        ++out.pages;
    }
    return out;
}

}  // namespace tavoline::test
