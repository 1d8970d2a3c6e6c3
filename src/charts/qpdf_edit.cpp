#include "charts/qpdf_edit.h"

#include "core/errors.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace tavoline::qpdf_edit {

QByteArray edit(const QByteArray& pdf, const QString& failure, const std::function<bool(QPDF&)>& edit) {
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        // The input comes from our own writer: a document that needs repair is a fault to
        // report, not to paper over.
        doc.setAttemptRecovery(false);
        doc.processMemoryFile("document.pdf", pdf.constData(), std::size_t(pdf.size()));
        if (!edit(doc)) return pdf;
        QPDFWriter writer(doc);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception& e) {
        throw FileError(failure.arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace tavoline::qpdf_edit
