/*
 * Remembers a table view's current cell, selection and scroll position as plain numbers and puts
 * them back after a model reset. Model indexes would not outlive the reset, so restore() makes new
 * ones, fitted to the size the model has by then.
 */
#include "tabs/editor/editor_view_place.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace tavoline {

TablePlace::TablePlace(const QTableView& view) {
    if (const QItemSelectionModel* selection = view.selectionModel()) {
        const QModelIndex current = selection->currentIndex();
        if (current.isValid()) {
            current_row_ = current.row();
            current_column_ = current.column();
        }
        for (const QItemSelectionRange& range : selection->selection()) {
            selection_.push_back({range.top(), range.left(), range.bottom(), range.right()});
        }
    }
    horizontal_ = view.horizontalScrollBar()->value();
    vertical_ = view.verticalScrollBar()->value();
}

void TablePlace::restore(QTableView& view) const {
    const QAbstractItemModel* model = view.model();
    QItemSelectionModel* selection = view.selectionModel();
    if (model == nullptr || selection == nullptr) return;
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    // The scroll ranges follow the reset model only at the next layout; without it the old
    // position would be cut to the empty range.
    view.doItemsLayout();
    // A current cell outside the new size is dropped rather than moved; NoUpdate leaves the
    // selection to the step below.
    if (current_row_ >= 0 && current_row_ < rows && current_column_ < columns) {
        selection->setCurrentIndex(model->index(current_row_, current_column_), QItemSelectionModel::NoUpdate);
    }
    QItemSelection blocks;
    for (const Block& b : selection_) {
        if (b.top >= rows || b.left >= columns) continue;
        // A block that starts inside is cut at the edge: rows 2 to 9 become 2 to 5 in a table of 6
        // rows.
        blocks.select(model->index(b.top, b.left), model->index(std::min(b.bottom, rows - 1), std::min(b.right, columns - 1)));
    }
    selection->select(blocks, QItemSelectionModel::ClearAndSelect);
    // Scrolling comes last, because setting the current cell can itself scroll the view.
    view.horizontalScrollBar()->setValue(horizontal_);
    view.verticalScrollBar()->setValue(vertical_);
}

}  // namespace tavoline
