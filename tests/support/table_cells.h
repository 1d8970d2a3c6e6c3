#pragma once
// A table view's cells as tests meet them: the text shown, the row of an id in column 0, the
// rectangle a click lands in, an entry committed as the cell's editor commits it, and one typed
// by the user's keys.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QTest>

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

// A click on the cell, F2, the text typed over the editor's and Return, as a user types it; false
// when no editor opened. The item delegate commits the entry on the next turn, which is let run.
inline bool type_into_cell(QAbstractItemView& view, int row, int column, const QString& text) {
    view.setFocus();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell_rect(view, row, column).center());
    QTest::keyClick(&view, Qt::Key_F2);
    // Found where the view opens it: an inactive window has no focus widget.
    QWidget* editor = view.viewport()->findChild<QDoubleSpinBox*>();
    if (!editor) editor = view.viewport()->findChild<QLineEdit*>();
    if (!editor) return false;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    return true;
}

}  // namespace tavoline::test
