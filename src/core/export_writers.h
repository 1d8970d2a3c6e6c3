#pragma once
// The export page's data files and the read-back check of a written EPW file. No widgets:
// the quick CSVs run on the GUI thread with the live data, the all-variables CSV and the
// check on a worker thread with a detached copy, reporting to the job's progress sink.

#include "core/epw_io.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavoline {

class ProgressSink;

namespace export_writers {

// Records between two progress reports, so that a cancellation takes effect this soon.
inline constexpr Eigen::Index PROGRESS_EVERY = 256;

// "年", "月", "日", "时", "分钟", then the 29 field identifiers in EPW order.
const QStringList& hourly_headers();

// A field's value at source precision: an integer rounded half to even, or fixed decimals.
// KeyError for an unknown field.
QString formatted_epw_value(QAnyStringView field, double value);

// The values of one field that read back other than they were meant, each within half a unit
// of the last decimal written for it: what the written decimals could not carry.
struct RoundedField {
    QString field;
    qsizetype count = 0;
    double largest = 0.0;  // the largest difference

    friend bool operator==(const RoundedField&, const RoundedField&) = default;
};

struct RoundtripCheck {
    bool passed = false;  // everything read back exactly as meant
    QString message;      // "OK" when passed
    // Filled when the file is right but for values it could hold only rounded (no pass).
    std::vector<RoundedField> rounded;

    // The file is wrong: not only rounded.
    bool failed() const { return !passed && rounded.empty(); }
};

// "rh 8,346 个（最大差 0.5）、horiz_ir 12 个（最大差 0.004）".
QString rounding_text(const std::vector<RoundedField>& rounded);

// Reads `path` back and compares it with `data`, the dataset it was written from, value for
// value. Never raises for a bad file: the answer says what differs.
RoundtripCheck verify_epw_roundtrip(const QString& path, const EPWData& data);

// The hourly table with canonical timestamps, every stored value at full precision.
void write_hourly_csv(const QString& path, const EPWData& data);

// Annual figures of six fields and the monthly dry-bulb figures, quality-masked.
void write_summary_csv(const QString& path, const EPWData& data);

struct TableSize {
    int columns = 0;
    Eigen::Index rows = 0;
};

// The 34 hourly columns at source precision. Writes `path` itself (a background job gives
// its part file); TaskCancelled through `progress`.
TableSize write_all_variables_csv(const QString& path, const EPWData& data, ProgressSink* progress = nullptr);

}  // namespace export_writers
}  // namespace tavoline
