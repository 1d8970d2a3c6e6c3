#pragma once
// The text layer of a PDF as a reader copies or searches it: poppler's pdftotext, which the
// test dependencies install. A missing tool fails the test rather than skipping it.

#include <QRectF>
#include <QString>

#include <vector>

namespace tavoline::test {

// The text of every page in drawing order; an empty text and a test failure when pdftotext
// is not installed or cannot read the file.
QString pdf_text(const QString& path);

// One page (from 1) in the reading order pdftotext finds by itself, as a reader who copies the
// page gets it: gaps it takes for column breaks part a line.
QString pdf_reading_text(const QString& path, int page);

// The words of one page (from 1) as pdftotext finds them, with their boxes in points from the
// page's top left; none and a test failure when the tool cannot read the file.
struct PdfWord {
    QRectF box;
    QString text;
};
std::vector<PdfWord> pdf_words(const QString& path, int page);

// `text` without its blanks and line breaks: pdftotext lays lines out anew, so lines of the page
// are looked for in the text with both sides compacted.
QString compact(QString text);

}  // namespace tavoline::test
