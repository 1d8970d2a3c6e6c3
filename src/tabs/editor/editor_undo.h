#pragma once
// One step of the editor's undo stack: the values an edit replaced. It is pushed as the whole
// data matrix, before the edit is known; once the edit is written it keeps only the fields and
// records whose values the edit changed, so that thirty steps cost what they changed rather
// than thirty copies of the file.

#include "core/epw_io.h"
#include "tabs/editor/editor_edits.h"

#include <cstddef>
#include <vector>

namespace tavoline {

class EditorUndoSnapshot {
public:
    EditorUndoSnapshot(DataMatrix before, std::size_t log_length);

    // Keeps the values of the cells that differ from `after` (bit for bit: undo gives back
    // exactly what was there), as the block of the fields and records they lie in.
    void narrow(const DataMatrix& after);
    bool narrowed() const { return narrowed_; }

    // What the edit changed, the current values being the reference of closeness.
    editor_edits::MatrixChange edit_change(const DataMatrix& now) const;
    // What undoing it changes, the kept values being the reference.
    editor_edits::MatrixChange undo_change(const DataMatrix& now) const;
    // The value a cell had before the edit.
    double before(const DataMatrix& now, Eigen::Index record, int field) const;

    // Trades the whole matrix it holds with `data`, to show the data as they were while a write
    // waits for an answer. Not once narrowed.
    void swap_whole(DataMatrix& data);

    // Puts the kept values back into `data`, which has the shape of the matrix it was made of.
    void restore(DataMatrix& data) const;

    // The memory the kept values take.
    std::size_t bytes() const;
    std::size_t log_length() const { return log_length_; }

private:
    editor_edits::MatrixChange change(const DataMatrix& now, bool now_is_reference) const;

    DataMatrix values_;  // the whole matrix, or records_ × fields_ once narrowed
    std::vector<Eigen::Index> records_;
    std::vector<int> fields_;
    std::size_t log_length_ = 0;
    bool narrowed_ = false;
};

}  // namespace tavoline
