#pragma once
// The text layer of a PDF as a reader copies or searches it: poppler's pdftotext, which the
// test dependencies install. A missing tool fails the test rather than skipping it.

#include <QString>

namespace tavoline::test {

// The text of every page in drawing order; an empty text and a test failure when pdftotext
// is not installed or cannot read the file.
QString pdf_text(const QString& path);

// `text` without its blanks and line breaks: pdftotext lays lines out anew, so lines of the page
// are looked for in the text with both sides compacted.
QString compact(QString text);

}  // namespace tavoline::test
