#pragma once
// Shared pieces of the tables that the PDF reports paint.

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavoline::report_table {

// Columns a character takes in a table cell: two for CJK and other wide scripts, else one.
int display_width(QChar c);
int display_width(const QString& text);

// `text` in lines of at most `columns` display columns, broken only where a reader allows it
// (text_format::may_break_before); a word wider than a line keeps a line of its own.
QStringList wrap(const QString& text, int columns);

// Fractions of the table width after the widest text of each column (label or cell, counted
// in display columns, between 4 and 60), so that long names and warnings get room.
std::vector<double> column_widths(const QStringList& labels, const std::vector<QStringList>& cells);

}  // namespace tavoline::report_table
