/*
 * Reads a PDF by running pdftotext as a separate process for each call and taking its standard
 * output. The three readers differ in the options they pass to run_pdftotext, which adds the
 * encoding and the output target and turns a missing or failing tool into a test failure. The
 * empty text it then returns passes on to them, so they give back an empty text or no words
 * instead of throwing.
 */
#include "support/pdf_text.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace tavoline::test {
namespace {

// What pdftotext writes with `options` for the file; empty and a test failure when it cannot.
QString run_pdftotext(const QStringList& options, const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext not found: install poppler-utils (scripts/install-deps.sh)";
        return {};
    }
    QProcess process;
    // The arguments go to the tool as a list without a shell, so blanks in the path need no
    // quoting. The last "-" sends the text to standard output instead of a file.
    process.start(tool, options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // The wait also gives false when the process never started. The exit code means something only
    // after a normal exit, so that is checked before it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// In drawing order: each drawn line stays one line, however wide its gaps.
QString pdf_text(const QString& path) { return run_pdftotext({QStringLiteral("-raw")}, path); }

QString pdf_reading_text(const QString& path, int page) {
    const QString number = QString::number(page);
    return run_pdftotext({QStringLiteral("-f"), number, QStringLiteral("-l"), number}, path);
}

std::vector<PdfWord> pdf_words(const QString& path, int page) {
    const QString number = QString::number(page);
    QXmlStreamReader xml(run_pdftotext({QStringLiteral("-bbox"), QStringLiteral("-f"), number, QStringLiteral("-l"), number}, path));
    std::vector<PdfWord> words;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"word") continue;
        const QXmlStreamAttributes a = xml.attributes();
        const auto at = [&](const char* key) { return a.value(QLatin1StringView(key)).toDouble(); };
        const QRectF box(QPointF(at("xMin"), at("yMin")), QPointF(at("xMax"), at("yMax")));
        // The box has to be taken from the start tag first: readElementText moves the reader on to
        // the closing tag, which has no attributes.
        words.push_back({box, xml.readElementText()});
    }
    return words;
}

QString compact(QString text) {
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

}  // namespace tavoline::test
