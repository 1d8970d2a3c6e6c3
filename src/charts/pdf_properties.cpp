/*
 * Writes author, subject and keywords into the document information of a finished PDF, inside a
 * qpdf edit. The hook that install registers copies plot's properties into this namespace's type
 * and passes them to apply.
 */
#include "charts/pdf_properties.h"

#include "charts/plot/export.h"
#include "charts/qpdf_edit.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

namespace tavoline::pdf_properties {
namespace {

void set_entry(QPDFObjectHandle& info, const char* key, const QString& value) {
    // An empty value removes the key, since an entry already in the document would otherwise
    // outlive it.
    if (value.isEmpty()) {
        info.removeKey(key);
    } else {
        info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
    }
}

}  // namespace

QByteArray apply(const QByteArray& pdf, const Properties& properties) {
    // With nothing to set, the bytes go back without a parse, and entries already in the document
    // stay.
    if (properties.author.isEmpty() && properties.subject.isEmpty() && properties.keywords.isEmpty()) return pdf;
    return qpdf_edit::edit(pdf, QStringLiteral("无法写入 PDF 文档属性：%1"), [&](QPDF& doc) {
        QPDFObjectHandle trailer = doc.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A PDF need not have an information dictionary. A new one is made indirect, as the format
        // requires of the trailer's /Info.
        if (!info.isDictionary()) {
            info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        set_entry(info, "/Author", properties.author);
        set_entry(info, "/Subject", properties.subject);
        set_entry(info, "/Keywords", properties.keywords);
        return true;
    });
}

void install() {
    plot::set_pdf_properties_hook([](const QByteArray& pdf, const plot::PdfProperties& p) {
        return apply(pdf, {.author = p.author, .subject = p.subject, .keywords = p.keywords});
    });
}

}  // namespace tavoline::pdf_properties
