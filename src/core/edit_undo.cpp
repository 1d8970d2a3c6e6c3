/*
 * Keeps the values an edit overwrites as one dense block and can compare them with the matrix,
 * show them or write them back. Cell (i, j) of the block belongs to cell (records_[i], fields_[j])
 * of the matrix, and each method depends on that pairing. The block is copied before the edit is
 * written, then narrowed once against the written matrix. Source texts travel beside it, and only
 * if they were asked for.
 */
#include "core/edit_undo.h"

#include <algorithm>
#include <utility>

namespace tavoline {

// values_ is declared before records_ and fields_, so it is sized from the parameters before they
// are moved from. Reordering the members would size the block from emptied vectors.
EditorUndoSnapshot::EditorUndoSnapshot(const DataMatrix& data, std::vector<Eigen::Index> records,
                                       std::vector<int> fields, std::size_t log_length)
    : values_(Eigen::Index(records.size()), Eigen::Index(fields.size())),
      records_(std::move(records)),
      fields_(std::move(fields)),
      log_length_(log_length) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        for (std::size_t j = 0; j < fields_.size(); ++j) values_(Eigen::Index(i), Eigen::Index(j)) = data(records_[i], fields_[j]);
    }
}

void EditorUndoSnapshot::narrow(const DataMatrix& after) {
    // The block is compared with the matrix once; a repeated call must not drop cells because of
    // later edits.
    if (narrowed_) return;
    DataMatrix now(values_.rows(), values_.cols());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        for (std::size_t j = 0; j < fields_.size(); ++j) now(Eigen::Index(i), Eigen::Index(j)) = after(records_[i], fields_[j]);
    }
    // Positions within the block.
    const matrix_change::MatrixChange change = matrix_change::changed_bits(values_, now);
    DataMatrix kept(Eigen::Index(change.records.size()), Eigen::Index(change.fields.size()));
    std::vector<Eigen::Index> records;
    std::vector<int> fields;
    // With block records {10, 11, 12}, a change at position 2 becomes record 12.
    for (const std::int64_t i : change.records) records.push_back(records_[std::size_t(i)]);
    for (const int j : change.fields) fields.push_back(fields_[std::size_t(j)]);
    // The result stays rectangular: changes at (10, 0) and (12, 3) keep four cells, two of them
    // unchanged.
    for (std::size_t i = 0; i < change.records.size(); ++i) {
        for (std::size_t j = 0; j < change.fields.size(); ++j)
            kept(Eigen::Index(i), Eigen::Index(j)) = values_(change.records[i], change.fields[j]);
    }
    values_ = std::move(kept);
    records_ = std::move(records);
    fields_ = std::move(fields);
    narrowed_ = true;
}

matrix_change::MatrixChange EditorUndoSnapshot::change(const DataMatrix& now, bool now_is_reference) const {
    // The kept block alone: every cell outside it holds the value it had.
    matrix_change::MatrixChange change;
    std::vector<bool> field_changed(fields_.size(), false);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        bool any = false;
        for (std::size_t j = 0; j < fields_.size(); ++j) {
            const double kept = values_(Eigen::Index(i), Eigen::Index(j));
            const double current = now(records_[i], fields_[j]);
            // The second argument of close is the reference, so the order decides which side the
            // tolerance is measured from.
            if (!(now_is_reference ? matrix_change::close(kept, current) : matrix_change::close(current, kept))) {
                any = true;
                field_changed[j] = true;
            }
        }
        if (any) change.records.push_back(records_[i]);
    }
    for (std::size_t j = 0; j < fields_.size(); ++j) {
        if (field_changed[j]) change.fields.push_back(fields_[j]);
    }
    return change;
}

matrix_change::MatrixChange EditorUndoSnapshot::edit_change(const DataMatrix& now) const { return change(now, true); }

matrix_change::MatrixChange EditorUndoSnapshot::undo_change(const DataMatrix& now) const { return change(now, false); }

// The binary search needs records_ ascending. A cell outside the block was not changed by the
// edit, so its current value is also its earlier one.
double EditorUndoSnapshot::before(const DataMatrix& now, Eigen::Index record, int field) const {
    const auto r = std::lower_bound(records_.begin(), records_.end(), record);
    const auto f = std::find(fields_.begin(), fields_.end(), field);
    if (r == records_.end() || *r != record || f == fields_.end()) return now(record, field);
    return values_(r - records_.begin(), f - fields_.begin());
}

// Between the two calls the block holds the edited values, so before() and restore() would hand
// those out instead of the earlier ones.
void EditorUndoSnapshot::swap_block(DataMatrix& data) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        for (std::size_t j = 0; j < fields_.size(); ++j)
            std::swap(values_(Eigen::Index(i), Eigen::Index(j)), data(records_[i], fields_[j]));
    }
}

void EditorUndoSnapshot::restore(DataMatrix& data) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        for (std::size_t j = 0; j < fields_.size(); ++j) data(records_[i], fields_[j]) = values_(Eigen::Index(i), Eigen::Index(j));
    }
}

// Must run before the edit replaces the texts. Both tables are kept whole, and narrow() does not
// shrink them.
void EditorUndoSnapshot::keep_source_texts(const EPWData& data) {
    source_texts_ = SourceTexts{data.source_decimals, data.weather_code_texts};
}

void EditorUndoSnapshot::restore(EPWData& data) const {
    restore(data.data);
    // Without kept texts, those already in `data` stay as they are.
    if (!source_texts_) return;
    data.source_decimals = source_texts_->decimals;
    data.weather_code_texts = source_texts_->weather_codes;
}

std::size_t EditorUndoSnapshot::bytes() const {
    return std::size_t(values_.size()) * sizeof(double) + records_.size() * sizeof(Eigen::Index) +
           fields_.size() * sizeof(int) + (source_texts_ ? source_texts_->decimals.size() : 0);
}

}  // namespace tavoline
