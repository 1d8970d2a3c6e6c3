#pragma once
// The export page's data files and the read-back check of a written EPW file. No widgets:
// the quick CSVs run on the GUI thread with the live data, the all-variables CSV and the
// check on a worker thread with a detached copy, reporting to the job's progress sink.

#include "core/epw_io.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>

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

struct RoundtripCheck {
    bool passed = false;
    QString message;  // "OK" when passed
};

// Reads `path` back and compares it with `data`, the dataset it was written from. Never
// raises for a bad file: the answer says what differs.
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
