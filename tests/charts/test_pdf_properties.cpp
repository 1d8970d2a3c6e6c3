// Subject, keywords and author of chart PDFs, set with qpdf after QPdfWriter and read back
// with qpdf; a document that cannot be processed is reported, and nothing is written.

#include "charts/pdf_properties.h"

#include "core/errors.h"
#include "charts/plot/export.h"
#include "charts/plot/figure.h"

#include "support/epw_builder.h"
#include "ui/qt_printers.h"

#include <gtest/gtest.h>

// Stands before the qpdf headers because they read it while being included. At 4 they leave out
// the old PointerHolder class, so buffers come as std::shared_ptr, the type minimal_pdf holds.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavoline {
namespace {

// Holds copies of what was read, so it stays usable after the QPDF object that supplied it is
// gone.
struct ReadBack {
    std::map<std::string, QString> info;  // "/Subject" -> text
    int pages = 0;
};

// Parses the bytes afresh with qpdf, so a test sees what a reader of the finished PDF would see.
// Without an /Info dictionary the map stays empty, and a later at() throws and fails the test.
ReadBack read_back(const QByteArray& pdf) {
    QPDF doc;
    // qpdf reads from this memory without copying it, so pdf has to outlive doc. The first
    // argument is just a label for qpdf's messages.
    doc.processMemoryFile("read-back.pdf", pdf.constData(), std::size_t(pdf.size()));
    ReadBack out;
    QPDFObjectHandle info = doc.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        for (const std::string& key : info.getKeys()) {
            QPDFObjectHandle v = info.getKey(key);
            // getUTF8Value undoes the PDF string encoding, so Chinese text can be compared
            // directly. Values that are not strings are skipped.
            if (v.isString()) out.info[key] = QString::fromStdString(v.getUTF8Value());
        }
    }
    out.pages = int(QPDFPageDocumentHelper(doc).getAllPages().size());
    return out;
}

using tavoline::test::read_file;

// A small valid PDF made by qpdf, with a title of its own.
QByteArray minimal_pdf() {
    QPDF doc;
    doc.emptyPDF();
    // The PDF format wants the trailer's /Info to be a reference, hence an indirect object instead
    // of a dictionary placed in the trailer itself.
    QPDFObjectHandle info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("焓湿图"));
    info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString("old author"));
    doc.getTrailer().replaceKey("/Info", info);
    QPDFWriter w(doc);
    w.setOutputMemory();
    w.write();
    const std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    // This constructor copies the bytes, so the result does not depend on the writer or its
    // buffer, which both end with the function.
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

std::unique_ptr<plot::Figure> small_figure() {
    auto fig = std::make_unique<plot::Figure>(4.0, 3.0, 100.0);
    plot::Axes* ax = fig->add_subplot(1, 1, 1);
    const std::vector<double> x{0, 1, 2}, y{3, 1, 2};
    ax->plot(x, y);
    ax->set_title(QStringLiteral("干球温度"));
    return fig;
}

// The subject is JSON with quotes and Chinese text, so a mistake in escaping or in Unicode
// encoding would show up as a difference when it is read back.
const plot::PdfProperties kProps{
    .title = QStringLiteral("气候报告"),
    .creator = QStringLiteral("Tavoline 栖岚"),
    .author = QStringLiteral("栖岚 Tavoline 2026.100"),
    .subject = QStringLiteral("{\"working_sha256\":\"ABC\",\"城市\":\"芝加哥\"}"),
    .keywords = QStringLiteral("EPW; 焓湿图; psychrometric"),
};

TEST(PdfProperties, SetsSubjectKeywordsAndAuthorAndKeepsTheRest) {
    // Title is left empty in the argument, yet the document's own title must survive. For author,
    // subject and keywords an empty value means removal instead.
    const QByteArray out = pdf_properties::apply(
        minimal_pdf(), {.author = kProps.author, .subject = kProps.subject, .keywords = kProps.keywords});
    const ReadBack r = read_back(out);
    EXPECT_EQ(r.info.at("/Subject"), kProps.subject);
    EXPECT_EQ(r.info.at("/Keywords"), kProps.keywords);
    EXPECT_EQ(r.info.at("/Author"), kProps.author);
    EXPECT_EQ(r.info.at("/Title"), QStringLiteral("焓湿图"));

    // An empty value removes the entry; all empty leaves the document as it is.
    const ReadBack cleared = read_back(pdf_properties::apply(out, {.subject = QStringLiteral("s")}));
    EXPECT_FALSE(cleared.info.contains("/Author"));
    EXPECT_FALSE(cleared.info.contains("/Keywords"));
    EXPECT_EQ(cleared.info.at("/Subject"), QStringLiteral("s"));
    // The comparison is byte for byte, so rewriting the file with equal properties but other bytes
    // would fail too.
    EXPECT_EQ(pdf_properties::apply(out, {}), out);
}

TEST(PdfProperties, UnreadableDocumentsAreReportedNotPassedOn) {
    const QByteArray good = minimal_pdf();
    // The three inputs are text that is no PDF, a PDF cut in half, which loses the cross-reference
    // table and trailer at its end, and no bytes.
    const std::vector<QByteArray> bad{QByteArray("not a pdf at all"), good.left(good.size() / 2), QByteArray()};
    for (const QByteArray& pdf : bad) {
        try {
            pdf_properties::apply(pdf, {.subject = QStringLiteral("s")});
            // Reached when apply returns instead of throwing. ADD_FAILURE does not leave the test,
            // so the remaining inputs are still tried.
            ADD_FAILURE() << "accepted " << pdf.size() << " bytes";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法写入 PDF 文档属性："))) << e.message().toStdString();
        }
    }
}

// Chart exports go through the installed hook.
class ChartPdf : public ::testing::Test {
protected:
    ChartPdf() { pdf_properties::install(); }
    // The hook outlives a test, and AFailedPropertiesStepWritesNothing replaces it. Installing it
    // again here keeps that replacement from reaching later tests.
    ~ChartPdf() override { pdf_properties::install(); }
    QTemporaryDir dir;
};

TEST_F(ChartPdf, ExportsCarryEveryPropertyAndTheirPages) {
    ASSERT_TRUE(plot::has_pdf_properties_hook());
    const QString one = dir.filePath(QStringLiteral("chart.pdf"));
    const auto fig = small_figure();
    plot::save_pdf(*fig, one, kProps);
    const ReadBack r = read_back(read_file(one));
    EXPECT_EQ(r.pages, 1);
    EXPECT_EQ(r.info.at("/Title"), kProps.title);
    EXPECT_EQ(r.info.at("/Creator"), kProps.creator);
    EXPECT_EQ(r.info.at("/Author"), kProps.author);
    EXPECT_EQ(r.info.at("/Subject"), kProps.subject);
    EXPECT_EQ(r.info.at("/Keywords"), kProps.keywords);

    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    plot::PdfDocument doc(report, kProps);
    // The same figure goes in as the first and third page, so adding a page must leave the figure
    // fit for another use.
    doc.add_page(*fig);
    doc.add_page(*small_figure());
    doc.add_page(*fig);
    doc.finish();
    const ReadBack r3 = read_back(read_file(report));
    EXPECT_EQ(r3.pages, 3);
    EXPECT_EQ(r3.info.at("/Subject"), kProps.subject);
}

TEST_F(ChartPdf, AFailedPropertiesStepWritesNothing) {
    const QString path = dir.filePath(QStringLiteral("chart.pdf"));
    {
        // The inner block closes the file, which flushes the old content to disk before save_pdf
        // works on the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the previous export");
    }
    // A damaged document reaching the step.
    plot::set_pdf_properties_hook([](const QByteArray& pdf, const plot::PdfProperties& p) {
        // Keeping a third of the bytes makes apply throw FileError from inside the export, after
        // the page has been drawn.
        return pdf_properties::apply(pdf.left(pdf.size() / 3), {.subject = p.subject});
    });
    EXPECT_THROW(plot::save_pdf(*small_figure(), path, kProps), FileError);
    EXPECT_EQ(read_file(path), QByteArray("the previous export"));
}

}  // namespace
}  // namespace tavoline
