#pragma once
// What the user has in sight and in hand in the editor's table: the current cell, the
// selection and the scroll position. A reset of the model drops all three; the editor resets
// it after every write of the data in place, where rows and columns stay what they were, and
// gives them back afterwards.

#include <QModelIndex>

#include <vector>

class QTableView;

namespace tavoline {

class TablePlace {
public:
    explicit TablePlace(const QTableView& view);

    // Puts the place back on a model of the same shape; cells beyond a smaller one are dropped.
    void restore(QTableView& view) const;

private:
    struct Block {
        int top, left, bottom, right;
    };
    int current_row_ = -1;
    int current_column_ = -1;
    std::vector<Block> selection_;
    int horizontal_ = 0;
    int vertical_ = 0;
};

}  // namespace tavoline
