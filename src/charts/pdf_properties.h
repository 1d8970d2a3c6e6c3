#pragma once
// The document properties that QPdfWriter cannot write (subject, keywords, author), set in a
// finished PDF with qpdf. Installed once as the charts' PDF properties hook, so that every
// PDF export and report carries them.

#include <QByteArray>
#include <QString>

namespace tavoline::pdf_properties {

struct Properties {
    QString author{};
    QString subject{};
    QString keywords{};
};

// `pdf` with Author, Subject and Keywords of its document information set (empty ones
// removed), everything else kept; unchanged when all three are empty. FileError when the
// document cannot be read or written.
QByteArray apply(const QByteArray& pdf, const Properties& properties);

// Makes apply the hook of plot's PDF writer. Safe to call more than once.
void install();

}  // namespace tavoline::pdf_properties
