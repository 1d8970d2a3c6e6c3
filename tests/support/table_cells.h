#pragma once
// A table view's cells as tests meet them: the text shown, the row of an id in column 0, the
// rectangle a click lands in, and an entry committed as the cell's editor commits it.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QRect>
#include <QString>

#include <cstdint>

namespace tavoline::test {

inline QString cell_text(const QAbstractItemView& view, int row, int column) {
    return view.model()->index(row, column).data().toString();
}

// The first row whose column 0 shows `id`; -1 for none.
inline int row_showing(const QAbstractItemView& view, std::int64_t id) {
    for (int r = 0; r < view.model()->rowCount(); ++r) {
        if (cell_text(view, r, 0).toLongLong() == id) return r;
    }
    return -1;
}

// Scrolled to first, so that a click on it reaches the cell.
inline QRect cell_rect(QAbstractItemView& view, int row, int column = 0) {
    const QModelIndex index = view.model()->index(row, column);
    view.scrollTo(index);
    return view.visualRect(index);
}

inline bool commit_entry(QAbstractItemView& view, int row, int column, const QString& text) {
    return view.model()->setData(view.model()->index(row, column), text, Qt::EditRole);
}

}  // namespace tavoline::test
