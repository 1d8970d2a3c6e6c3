#pragma once
// The editor's table as a user works it in the window: cells clicked and typed into.

#include "tabs/editor/editor_table.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace tavoline::test {

// The first column of values: the field being edited.
inline constexpr int EDIT_COLUMN = EPWTableModel::BASE_COLUMNS;

// Runs the queued commits and publications an entry sets off.
inline void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Clicks a cell, scrolled into sight, Shift held when `extend`.
inline void click_cell(QTableView& view, int row, int column, bool extend = false) {
    const QModelIndex cell = view.model()->index(row, column);
    view.scrollTo(cell);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, extend ? Qt::ShiftModifier : Qt::NoModifier,
                      view.visualRect(cell).center());
}

// The cell editor the table has open. An editor closed by Enter is only hidden until the
// event loop deletes it, and a turn of processEvents() called from here does not: the open one
// is the one shown.
inline QLineEdit* open_editor(const QTableView& view) {
    for (QLineEdit* line : view.viewport()->findChildren<QLineEdit*>()) {
        if (line->isVisible()) return line;
    }
    return nullptr;
}

// Types into the current cell: the first key opens the cell's editor, the rest goes to it,
// and `end` closes it.
inline void type_into(QTableView& view, const QString& text, Qt::Key end = Qt::Key_Return) {
    QTest::keyClicks(&view, text.left(1));
    QLineEdit* line = open_editor(view);
    ASSERT_NE(line, nullptr) << "no cell editor opened";
    QTest::keyClicks(line, text.mid(1));
    QTest::keyClick(line, end);
    settle();
}

}  // namespace tavoline::test
