// An undo step holds the cells its edit named, never a copy of the matrix; once the edit is
// written it keeps the ones that changed, and gives back exactly those, bit for bit.

#include "core/edit_undo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tavoline {
namespace {

DataMatrix numbered(Eigen::Index rows, Eigen::Index cols) {
    DataMatrix m(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) m(r, c) = double(r * 100 + c);
    }
    return m;
}

bool same_bits(const DataMatrix& a, const DataMatrix& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(double)) == 0;
}

TEST(EditorUndoSnapshot, HoldsTheNamedBlockThenWhatChangedAndGivesBackExactlyThat) {
    DataMatrix original = numbered(50, 35);
    original(7, 2) = 0.0;
    DataMatrix data = original;
    EditorUndoSnapshot step(data, {3, 7, 40}, {2, 9}, 4);
    EXPECT_EQ(step.bytes(), 6 * sizeof(double) + 3 * sizeof(Eigen::Index) + 2 * sizeof(int));
    EXPECT_EQ(step.log_length(), 4U);

    // The edit writes two of the six cells, one of them only in its sign.
    data(7, 2) = -0.0;
    data(40, 9) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(step.before(data, 40, 9), original(40, 9));
    EXPECT_EQ(step.before(data, 12, 9), data(12, 9));  // outside the block: as it is

    // Shown as it was while a question waits, and back again.
    step.swap_block(data);
    EXPECT_TRUE(same_bits(data, original));
    step.swap_block(data);
    EXPECT_TRUE(std::isnan(data(40, 9)));

    // Kept bit for bit: the block of the two records and two fields the changes lie in.
    step.narrow(data);
    EXPECT_TRUE(step.narrowed());
    EXPECT_EQ(step.bytes(), 4 * sizeof(double) + 2 * sizeof(Eigen::Index) + 2 * sizeof(int));
    // Reported by value: a zero is a zero whatever its sign.
    const matrix_change::MatrixChange undone = step.undo_change(data);
    EXPECT_EQ(undone.records, std::vector<std::int64_t>{40});
    EXPECT_EQ(undone.fields, std::vector<int>{9});
    step.restore(data);
    EXPECT_TRUE(same_bits(data, original));
}

}  // namespace
}  // namespace tavoline
