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
// of the last decimal written for it: what the writer's most decimals could not carry.
struct RoundedField {
    QString field;
    qsizetype count = 0;
    double largest = 0.0;  // the largest difference

    friend bool operator==(const RoundedField&, const RoundedField&) = default;
};

struct RoundtripCheck {
    // Everything read back as meant at the precision written: differences below a billionth
    // of the last decimal are none, and a value carrying more decimals than the writer gives
    // any (epw_io::MAX_WRITTEN_DECIMALS) is rounded there.
    bool passed = false;
    // "OK" when passed without rounding; the rounding done when passed with it; else what is wrong.
    QString message;
    std::vector<RoundedField> rounded;  // the rounding done (a pass)
    // Values that were no finite number and read back as their field's missing code (a pass).
    std::int64_t missing_codes = 0;

    bool failed() const { return !passed; }
};

// "rh 8,346 个（最大差 0.5）、horiz_ir 12 个（最大差 0.004）".
QString rounding_text(const std::vector<RoundedField>& rounded);

// "124 个数值按最多 8 位小数舍入写出：rh 124 个（最大差 4.9e-09）"; empty for no rounding.
QString rounding_statement(const std::vector<RoundedField>& rounded);

// Reads `path` back and compares it with `data`, the dataset it was written from, value for
// value. Never raises for a bad file: the answer says what differs.
RoundtripCheck verify_epw_roundtrip(const QString& path, const EPWData& data);

// What writing an EPW file with its check gave.
struct CheckedEpwWrite {
    epw_io::WriteResult written;
    bool verified = false;  // the read-back check ran
    RoundtripCheck check;   // when verified
    // The new file is in the target's place: not when the check failed, which keeps what the
    // target held.
    bool replaced = false;
    QString replace_note;  // empty unless the replaced target's owner or group could not be kept
};

// Writes the dataset to a hidden part file beside `target`, reads it back and compares it with
// the dataset when `verify`, and only after a written file that passes puts it in the target's
// place. Raises what the writer raises (the target then untouched too); TaskCancelled through
// `progress` before the replace.
CheckedEpwWrite write_checked_epw(const QString& target, const EPWData& data, bool verify,
                                  ProgressSink* progress = nullptr);

// The lines a written EPW's message adds after its path: whether the check ran and passed,
// with the rounding it did, and how many missing codes stand for values that were no number.
QString check_note(bool verified, const std::vector<RoundedField>& rounded);
QString missing_codes_note(std::int64_t count);  // empty for none
// The warning of a failed check, which kept what `target` held.
QString check_failure_text(const QString& reason, const QString& target);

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
