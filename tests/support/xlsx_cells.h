#pragma once
// What an XLSX workbook holds, read straight from its ZIP members: the sheet names in
// workbook order and the cell values of one sheet.

#include "core/npy_io.h"

#include <QString>
#include <QStringList>

#include <map>

namespace tavoline::test {

// Cell values of sheet `sheet` (1-based) by reference ("A1"), shared and inline strings resolved.
std::map<QString, QString> sheet_cells(npy_io::ZipReader& zip, int sheet);

// The sheet names in workbook order.
QStringList sheet_names(npy_io::ZipReader& zip);

// The XML of sheet `sheet` (1-based), for what the cell values do not show (panes, widths).
QString sheet_xml(npy_io::ZipReader& zip, int sheet);

}  // namespace tavoline::test
