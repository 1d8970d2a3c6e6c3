#pragma once
// What differs between two data matrices of the same shape: the fields and records an edit
// changed, found either by value (closeness) or bit for bit (what an undo must give back).

#include "core/epw_io.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavoline::matrix_change {

// Closeness of a to the reference b: |a − b| <= 1e-8 + 1e-5·|b|; two NaN are close.
bool close(double a, double b);

// What differs, `reference` being b.
struct MatrixChange {
    std::vector<int> fields;  // field indices, in EPW order
    std::vector<std::int64_t> records;
};
MatrixChange changed(const DataMatrix& other, const DataMatrix& reference);
// The same bit for bit: -0 differs from 0, and any NaN is the same as any other.
MatrixChange changed_bits(const DataMatrix& other, const DataMatrix& reference);

// The same with the test of sameness given: `same(other value, reference value)`.
template <class Same>
MatrixChange differing(const DataMatrix& other, const DataMatrix& reference, Same&& same) {
    MatrixChange change;
    std::vector<bool> field_changed(std::size_t(reference.cols()), false);
    for (Eigen::Index r = 0; r < reference.rows(); ++r) {
        bool any = false;
        for (Eigen::Index c = 0; c < reference.cols(); ++c) {
            if (!same(other(r, c), reference(r, c))) {
                any = true;
                field_changed[std::size_t(c)] = true;
            }
        }
        if (any) change.records.push_back(r);
    }
    for (std::size_t c = 0; c < field_changed.size(); ++c) {
        if (field_changed[c]) change.fields.push_back(int(c));
    }
    return change;
}

}  // namespace tavoline::matrix_change
