#pragma once
// Columns of the record-major data matrix, read a block of records at a time into contiguous
// arrays. A loop that tests each value as it loads it holds only a few records'
// loads in flight; once the matrix no longer sits in the cache (several years) it waits on
// memory record by record. The copy loop is short and has no branches, so the processor runs
// far ahead of it, and the tests then read values that are already in the cache.

#include "core/epw_io.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace tavoline::epw_io {

// Calls visit(k, first, values) for each block of records and each k, where `values` holds
// column columns[k] of records first, first + 1, … in order.
template <class Visit>
void for_record_blocks(const DataMatrix& data, std::span<const int> columns, Visit&& visit) {
    constexpr Eigen::Index BLOCK = 256;
    const Eigen::Index n = data.rows();
    const Eigen::Index stride = data.cols();
    const std::size_t width = columns.size();
    std::vector<double> block(width * std::size_t(BLOCK));
    const double* row = data.data();
    for (Eigen::Index first = 0; first < n; first += BLOCK) {
        const Eigen::Index count = std::min(BLOCK, n - first);
        for (Eigen::Index i = 0; i < count; ++i, row += stride)
            for (std::size_t k = 0; k < width; ++k) block[k * BLOCK + std::size_t(i)] = row[columns[k]];
        for (std::size_t k = 0; k < width; ++k)
            visit(k, first, std::span<const double>(block.data() + k * BLOCK, std::size_t(count)));
    }
}

// One column (a strided view of the matrix or any array): visit(first, values) for each block.
template <class Visit>
void for_value_blocks(const FieldValues& column, Visit&& visit) {
    constexpr Eigen::Index BLOCK = 256;
    std::array<double, std::size_t(BLOCK)> block;
    for (Eigen::Index first = 0; first < column.size(); first += BLOCK) {
        const Eigen::Index count = std::min(BLOCK, column.size() - first);
        for (Eigen::Index i = 0; i < count; ++i) block[std::size_t(i)] = column[first + i];
        visit(first, std::span<const double>(block.data(), std::size_t(count)));
    }
}

}  // namespace tavoline::epw_io
