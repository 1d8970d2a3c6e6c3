#pragma once
// Filling a table widget. A header that fits its sections to their contents measures the whole
// column again for every item the table takes, so a year's list of periods, set item by item,
// is measured hundreds of thousands of times over. Every table widget of the program is filled
// here: painting, sorting and the fitting of its sections wait until the last item is in, and
// the columns are then fitted once. The sections built to fit their contents keep that width
// until the next fill or a change of one of their items, so that a theme switch, a show or a
// resize measures no text.

#include <QStringList>

#include <functional>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace tavoline::table_fill {

// The items of one row, from the first column on; a null item leaves its cell empty. The table
// takes every item; items past its last column are deleted.
using Row = std::vector<QTableWidgetItem*>;

// Replaces the table's rows with `rows` rows, row r made by `make_row(r)`.
void fill(QTableWidget& table, int rows, const std::function<Row(int row)>& make_row);

// Rows of plain text cells.
void fill_texts(QTableWidget& table, const std::vector<QStringList>& rows);

}  // namespace tavoline::table_fill
