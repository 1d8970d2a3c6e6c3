#pragma once
// One edit of a PDF that our own writer made, through qpdf: read, changed in place, written
// again. Internal to the PDF finishing passes.

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include <QByteArray>
#include <QString>

#include <functional>

namespace tavoline::qpdf_edit {

// `pdf` after `edit`, which returns whether it changed anything (unchanged bytes when not).
// FileError with `failure` (%1 for qpdf's reason) when the document cannot be read or written.
QByteArray edit(const QByteArray& pdf, const QString& failure, const std::function<bool(QPDF&)>& edit);

}  // namespace tavoline::qpdf_edit
