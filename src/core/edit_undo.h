#pragma once
// One step of the undo stack: the values an edit replaced. It is taken before the
// write as the block of the records and fields the edit may write, which the edit names;
// once the edit is written it keeps only the fields and records whose values changed, so that
// thirty steps cost what they changed rather than thirty copies of the file.

#include "core/epw_io.h"
#include "core/matrix_change.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavoline {

class EditorUndoSnapshot {
public:
    // The values of `records` × `fields` of `data` (both ascending), before an edit that
    // writes no cell outside them.
    EditorUndoSnapshot(const DataMatrix& data, std::vector<Eigen::Index> records, std::vector<int> fields,
                       std::size_t log_length);

    // Keeps the values of the cells that differ from `after` (bit for bit: undo gives back
    // exactly what was there), as the block of the fields and records they lie in.
    void narrow(const DataMatrix& after);
    bool narrowed() const { return narrowed_; }

    // What the edit changed, the current values being the reference of closeness.
    matrix_change::MatrixChange edit_change(const DataMatrix& now) const;
    // What undoing it changes, the kept values being the reference.
    matrix_change::MatrixChange undo_change(const DataMatrix& now) const;
    // The value a cell had before the edit.
    double before(const DataMatrix& now, Eigen::Index record, int field) const;

    // Trades the kept values with the cells of `data` they came from, to show the data as they
    // were while a write waits for an answer; a second call trades them back.
    void swap_block(DataMatrix& data);

    // Puts the kept values back into `data`, which has the shape of the matrix it was made of.
    void restore(DataMatrix& data) const;
    // Keeps what the source file's texts told of the cells (their decimals and the spelling of
    // the weather codes) for an edit that replaces them.
    void keep_source_texts(const EPWData& data);
    // The kept values and the kept source texts put back.
    void restore(EPWData& data) const;

    // The memory the kept values take.
    std::size_t bytes() const;
    std::size_t log_length() const { return log_length_; }

private:
    matrix_change::MatrixChange change(const DataMatrix& now, bool now_is_reference) const;

    struct SourceTexts {
        std::vector<std::uint8_t> decimals;
        QStringList weather_codes;
    };

    DataMatrix values_;  // records_ × fields_
    std::optional<SourceTexts> source_texts_;
    std::vector<Eigen::Index> records_;
    std::vector<int> fields_;
    std::size_t log_length_ = 0;
    bool narrowed_ = false;
};

}  // namespace tavoline
