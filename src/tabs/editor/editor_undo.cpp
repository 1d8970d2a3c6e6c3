/*
 * Holds the values an edit replaced and gives them back. A snapshot starts as the whole matrix;
 * narrow() reduces it once to the block of records and fields that hold a difference, and from
 * then on values_ is addressed through records_ and fields_. swap_whole belongs to the time before
 * that call.
 */
#include "tabs/editor/editor_undo.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace tavoline {

namespace {

// 0.0 and -0.0 compare equal yet count as different here, while two NaNs count as the same
// whatever their bits.
bool same_bits_or_nan(double a, double b) { return a == b ? std::signbit(a) == std::signbit(b) : std::isnan(a) && std::isnan(b); }

}  // namespace

EditorUndoSnapshot::EditorUndoSnapshot(DataMatrix before, std::size_t log_length)
    : values_(std::move(before)), log_length_(log_length) {}

void EditorUndoSnapshot::narrow(const DataMatrix& after) {
    if (narrowed_) return;
    editor_edits::MatrixChange change = editor_edits::differing(values_, after, same_bits_or_nan);
    records_ = std::move(change.records);
    fields_ = std::move(change.fields);
    // The block is the full product of records and fields: changes at (5, 2) and (9, 7) also keep
    // (5, 7) and (9, 2). It is filled before values_ is replaced, since the source cells are
    // numbered as in the whole matrix.
    DataMatrix kept(Eigen::Index(records_.size()), Eigen::Index(fields_.size()));
    for (std::size_t i = 0; i < records_.size(); ++i) {
        for (std::size_t j = 0; j < fields_.size(); ++j) kept(Eigen::Index(i), Eigen::Index(j)) = values_(records_[i], fields_[j]);
    }
    values_ = std::move(kept);
    narrowed_ = true;
}

editor_edits::MatrixChange EditorUndoSnapshot::change(const DataMatrix& now, bool now_is_reference) const {
    // The second argument is the reference, so the order of the two matrices decides which side
    // closeness is measured against.
    if (!narrowed_) return now_is_reference ? editor_edits::changed(values_, now) : editor_edits::changed(now, values_);
    // The kept block alone: every cell outside it holds the value it had.
    editor_edits::MatrixChange change;
    std::vector<bool> field_changed(fields_.size(), false);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        bool any = false;
        for (std::size_t j = 0; j < fields_.size(); ++j) {
            const double kept = values_(Eigen::Index(i), Eigen::Index(j));
            const double current = now(records_[i], fields_[j]);
            if (!(now_is_reference ? editor_edits::close(kept, current) : editor_edits::close(current, kept))) {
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

editor_edits::MatrixChange EditorUndoSnapshot::edit_change(const DataMatrix& now) const { return change(now, true); }

editor_edits::MatrixChange EditorUndoSnapshot::undo_change(const DataMatrix& now) const { return change(now, false); }

double EditorUndoSnapshot::before(const DataMatrix& now, Eigen::Index record, int field) const {
    if (!narrowed_) return values_(record, field);
    // The binary search needs records_ ascending. A cell outside the block was left alone by the
    // edit, so its current value is the answer.
    const auto r = std::lower_bound(records_.begin(), records_.end(), record);
    const auto f = std::find(fields_.begin(), fields_.end(), field);
    if (r == records_.end() || *r != record || f == fields_.end()) return now(record, field);
    return values_(r - records_.begin(), f - fields_.begin());
}

void EditorUndoSnapshot::swap_whole(DataMatrix& data) {
    Q_ASSERT(!narrowed_);
    values_.swap(data);
}

void EditorUndoSnapshot::restore(DataMatrix& data) const {
    if (!narrowed_) {
        data = values_;
        return;
    }
    for (std::size_t i = 0; i < records_.size(); ++i) {
        for (std::size_t j = 0; j < fields_.size(); ++j) data(records_[i], fields_[j]) = values_(Eigen::Index(i), Eigen::Index(j));
    }
}

std::size_t EditorUndoSnapshot::bytes() const {
    // Two records by two fields take 32 + 16 + 8 = 56 bytes where an index has 8 bytes and an int
    // 4.
    return std::size_t(values_.size()) * sizeof(double) + records_.size() * sizeof(Eigen::Index) +
           fields_.size() * sizeof(int);
}

}  // namespace tavoline
