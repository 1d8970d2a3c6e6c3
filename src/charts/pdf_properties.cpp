#include "charts/pdf_properties.h"

#include "core/errors.h"
#include "charts/plot/export.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <string>
#include <utility>

namespace tavoline::pdf_properties {
namespace {

void set_entry(QPDFObjectHandle& info, const char* key, const QString& value) {
    if (value.isEmpty()) {
        info.removeKey(key);
    } else {
        info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
    }
}

}  // namespace

QByteArray apply(const QByteArray& pdf, const Properties& properties) {
    if (properties.author.isEmpty() && properties.subject.isEmpty() && properties.keywords.isEmpty()) return pdf;
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        // The input comes from our own writer: a document that needs repair is a fault to
        // report, not to paper over.
        doc.setAttemptRecovery(false);
        doc.processMemoryFile("chart.pdf", pdf.constData(), std::size_t(pdf.size()));
        QPDFObjectHandle trailer = doc.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        set_entry(info, "/Author", properties.author);
        set_entry(info, "/Subject", properties.subject);
        set_entry(info, "/Keywords", properties.keywords);

        QPDFWriter writer(doc);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception& e) {
        throw FileError(QStringLiteral("无法写入 PDF 文档属性：%1").arg(QString::fromUtf8(e.what())));
    }
}

void install() {
    plot::set_pdf_properties_hook([](const QByteArray& pdf, const plot::PdfProperties& p) {
        return apply(pdf, {.author = p.author, .subject = p.subject, .keywords = p.keywords});
    });
}

}  // namespace tavoline::pdf_properties
