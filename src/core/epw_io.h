#pragma once
// The working weather dataset and the EPW file format: reader, writer, coverage warnings
// and the detached snapshot that background jobs receive.

#include "core/epw_fields.h"
#include "core/text_encoding.h"
#include "core/time_model.h"

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavoline {

class ProgressSink;

// The station of header line 1, entries in the order of that line.
struct Location {
    QString city;
    QString state;
    QString country;
    QString source;
    QString wmo;
    double latitude = 0.0;
    double longitude = 0.0;
    double timezone = 0.0;
    double elevation = 0.0;

    friend bool operator==(const Location&, const Location&) = default;
};

// The eight header lines, verbatim. An absent line differs from an empty one: the writer
// puts a default in place of an absent line only.
struct HeaderRaw {
    std::optional<QString> location;
    std::optional<QString> design_conditions;
    std::optional<QString> typical_extreme;
    std::optional<QString> ground_temperatures;
    std::optional<QString> holidays;
    std::optional<QString> comments1;
    std::optional<QString> comments2;
    std::optional<QString> data_periods;

    bool empty() const;
    friend bool operator==(const HeaderRaw&, const HeaderRaw&) = default;
};

struct HeaderKey {
    std::string_view name;
    std::optional<QString> HeaderRaw::*line;
};

// The keys of the header lines in file order (line 1 to 8).
inline constexpr std::array<HeaderKey, 8> HEADER_KEYS{{
    {"location", &HeaderRaw::location},
    {"design_conditions", &HeaderRaw::design_conditions},
    {"typical_extreme", &HeaderRaw::typical_extreme},
    {"ground_temperatures", &HeaderRaw::ground_temperatures},
    {"holidays", &HeaderRaw::holidays},
    {"comments1", &HeaderRaw::comments1},
    {"comments2", &HeaderRaw::comments2},
    {"data_periods", &HeaderRaw::data_periods},
}};

// Why the reader repaired a cell with its field's fill code.
enum class ImportReason : std::uint8_t {
    missing,       // the column is absent or the cell empty
    not_a_number,  // the cell holds text that is no number
    stored,        // restored with texts of its own that the reader does not give
};

// One data cell that the reader repaired. A damaged file has millions of them, so a record
// is a few bytes and its texts are made from it only when shown or written.
struct ImportIssue {
    std::int64_t record = 0;   // 1-based record number
    std::uint32_t detail = 0;  // not_a_number: its quoted cell; stored: its texts (in ImportIssues)
    std::uint8_t field = 0;    // index in the field table; unused when stored
    ImportReason reason = ImportReason::missing;

    std::int64_t line() const { return record + 8; }  // 1-based file line

    friend bool operator==(const ImportIssue&, const ImportIssue&) = default;
};

// The repaired cells of a dataset in the order read, with the few texts they quote. Copies
// share everything until one of them changes.
class ImportIssues {
public:
    // What an issue shows: the field's identifier, the reason and how it was handled.
    struct Texts {
        QString field;
        QString reason;
        QString handling;

        friend bool operator==(const Texts&, const Texts&) = default;
    };

    std::size_t size() const { return std::size_t(issues_.size()); }
    bool empty() const { return issues_.isEmpty(); }
    const ImportIssue& operator[](std::size_t i) const { return issues_[qsizetype(i)]; }
    const ImportIssue* begin() const { return issues_.constData(); }
    const ImportIssue* end() const { return issues_.constData() + issues_.size(); }
    void clear();

    void add_missing(std::int64_t record, int field);
    // `quote` from quote(): consecutive cells of the same text share one.
    void add_not_a_number(std::int64_t record, int field, std::uint32_t quote);
    // Keeps a non-number cell's text as the reason shows it; its number for add_not_a_number.
    std::uint32_t quote(const QString& cell);
    // An issue given by its texts (a project's): texts the reader gives become its compact
    // record, any others are kept as they are.
    void add(std::int64_t record, const Texts& texts);

    QString field_text(const ImportIssue& issue) const;
    QString reason_text(const ImportIssue& issue) const;
    QString handling_text(const ImportIssue& issue) const;
    Texts texts(const ImportIssue& issue) const;

    // Issue by issue, by record and texts.
    friend bool operator==(const ImportIssues& a, const ImportIssues& b);

private:
    QList<ImportIssue> issues_;
    QStringList quotes_;
    QList<Texts> stored_;
};

// Record-major n_rows x 29: a field column is a view with stride 29.
using DataMatrix = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using FieldView = Eigen::Map<Eigen::ArrayXd, 0, Eigen::InnerStride<>>;
using ConstFieldView = Eigen::Map<const Eigen::ArrayXd, 0, Eigen::InnerStride<>>;

// A column copy of the dataset indexed by the bucket timestamps, on the records' own years where
// they form a calendar (time_model::dated_index): the 29 fields in table order, then year,
// month, day and hour.
struct EPWFrame {
    std::vector<LocalTimestamp> index;
    Eigen::ArrayXXd fields;  // n x 29, each column contiguous
    IntColumn year;
    IntColumn month;
    IntColumn day;
    IntColumn hour;

    Eigen::Index size() const { return fields.rows(); }
    // The 33 column names in order.
    static QStringList column_names();
};

// A process-unique number that every dataset object takes on construction and again on
// copy and assignment, so that "the same dataset" never depends on an address.
class DatasetInstanceId {
public:
    DatasetInstanceId() : value_(next()) {}
    DatasetInstanceId(const DatasetInstanceId&) : value_(next()) {}
    DatasetInstanceId& operator=(const DatasetInstanceId&) {
        value_ = next();
        return *this;
    }
    std::uint64_t value() const { return value_; }

private:
    static std::uint64_t next();
    std::uint64_t value_;
};

// The working dataset. Invariant: every time column, `flags` and the rows of `data` have
// `n_rows` entries; missing values are stored as their EPW codes. A new dataset is empty.
class EPWData {
public:
    std::optional<Location> location;
    HeaderRaw header_raw;
    Eigen::Index n_rows = 0;
    bool leap = false;
    std::optional<std::int64_t> year0;
    IntColumn year;
    IntColumn month;
    IntColumn day;
    IntColumn hour;
    IntColumn minute;
    QStringList flags;
    DataMatrix data;
    QString source_file;
    ImportIssues import_issues;
    // The encoding of the file read, which the writer keeps.
    text_encoding::Encoding encoding = text_encoding::Encoding::Utf8;
    // The present-weather code cells as read (empty for a cell that was no number), so that
    // an unchanged code keeps its text. Ignored unless it has n_rows entries.
    QStringList weather_code_texts;
    // Record-major like `data`: the decimals a cell's text carried where they exceed its
    // field's format (a relative humidity of 94.38), 0 elsewhere; empty while no cell does.
    // The writer gives every cell at least these decimals, so that nothing the source held is
    // rounded away. Ignored unless it has n_rows x 29 entries.
    std::vector<std::uint8_t> source_decimals;
    // Zero-based indices of the records that held more fields than an EPW record has (beyond
    // one blank field that a trailing comma gives): a decimal comma ("1,5") splits one value
    // in two and moves every later field. Told at the opening; a project does not keep it.
    std::vector<std::int64_t> overlong_records;

    std::uint64_t instance_id() const { return instance_id_.value(); }

    TimeColumns time_columns() const { return {year, month, day, hour, minute}; }

    // A time column ("year", "month", "day", "hour", "minute"); KeyError otherwise.
    const IntColumn& get_time(QAnyStringView name) const;

    // A live view of a field's column: writes through it change `data`. KeyError for a name
    // outside the field table.
    FieldView get(QAnyStringView field);
    ConstFieldView get(QAnyStringView field) const;
    FieldView field(int index);
    ConstFieldView field(int index) const;

    // Fills a field's column with one value, or stores n_rows values (ValueError otherwise).
    void set(QAnyStringView field, double value);
    void set(QAnyStringView field, const epw_io::FieldValues& values);

    bool has_feb29() const;
    // What `leap` is set from once the records are in: a full leap year of rows, or any
    // record dated 29 February.
    bool holds_leap_year() const { return n_rows == 8784 || has_feb29(); }
    // "闰年全年（366天 / 8,784小时）", "普通全年（365天 / 8,760小时）" or "非标准时段（%d行）".
    QString coverage_label() const;
    // Bucket timestamps of all records; ValueError when a record has an invalid date or time.
    std::vector<LocalTimestamp> datetime_index() const;
    SequenceReport time_quality_report() const;
    EPWFrame to_dataframe() const;

private:
    DatasetInstanceId instance_id_;
};

namespace epw_io {

// Files beyond these are refused before anything is allocated for their content.
inline constexpr qint64 MAX_FILE_BYTES = 64 * 1024 * 1024;
inline constexpr qsizetype MAX_RECORDS = 105'408;  // twelve leap years of hours
inline constexpr qsizetype MAX_CELL_CHARS = 64 * 1024;  // a header line or one cell
// Decimals kept of a source cell; a text that carries more is rounded there.
inline constexpr int MAX_SOURCE_DECIMALS = 30;

// A detached deep copy for background jobs; null for null.
std::shared_ptr<const EPWData> immutable_snapshot(const EPWData* data);
std::shared_ptr<const EPWData> immutable_snapshot(const std::shared_ptr<const EPWData>& data);

// The label of record `index` (0-based) for field `name`: its interval for interval fields,
// its stamp otherwise; `with_year` puts the record's year first ("2016年1月18日 06:00"), as
// dates of a file of several years need (time_model::spans_years).
QString record_time_text(const EPWData& data, Eigen::Index index, QAnyStringView name = {},
                         bool pad = true, bool with_year = false);

// The bytes of a file as the reader read them.
struct FileDigest {
    QString sha256;  // upper-case hexadecimal
    std::int64_t size = 0;
};

// Reads an EPW file in UTF-8 (a byte-order mark stays in header line 1), GB 18030 or
// Windows-1252, remembering which. Refusals raise ValueError; a path that is no regular file
// or cannot be read, FileError. Bad data cells are repaired with the field's fill code and
// listed in `import_issues`. `digest`, when given, receives the digest of the very bytes
// read, which the data then came from.
EPWData parse(const QString& path, FileDigest* digest = nullptr);

namespace detail {
// `parse` with every file read as decoded text, the way a file that is not ASCII is read: what
// the raw-byte reading of ASCII files must always agree with.
EPWData parse_decoded(const QString& path);
}  // namespace detail

// The present-weather code texts as read that the writer would not give by itself, by record
// index: what a copy of the dataset elsewhere must keep for a file written from it to keep them.
std::vector<std::pair<Eigen::Index, QString>> unusual_weather_code_texts(const EPWData& data);

// What an annual-coverage warning is about: the year's length and leap day, the years the
// records name (one running back, repeated or skipped, a date its year lacks), or the time
// sequence (which the quality report lists in rows of its own).
enum class CoverageKind { year_length, years, time_sequence, field_count };
struct CoverageIssue {
    CoverageKind kind;
    QString text;
};
// Annual-coverage warnings, in their fixed order.
std::vector<CoverageIssue> coverage_issues(const EPWData& data);

// The physical ranges of the station's header values: latitude and longitude in degrees, the
// time zone in hours from UTC, the elevation in metres.
inline constexpr double LATITUDE_LIMIT = 90.0, LONGITUDE_LIMIT = 180.0;
inline constexpr double TIMEZONE_LOWEST = -12.0, TIMEZONE_HIGHEST = 14.0;
inline constexpr double ELEVATION_LOWEST = -500.0, ELEVATION_HIGHEST = 10000.0;
// The header values of `location` that are no number or lie outside their range, each named
// with its value and its range, e.g. "海拔 9e+99 m（应在 -500～10000 m）"; empty when all are sound.
QStringList implausible_location_values(const Location& location);
// The station's elevation when it is a number within its range; none otherwise.
std::optional<double> plausible_elevation(const EPWData& data);

struct WriteResult {
    text_encoding::Encoding encoding = text_encoding::Encoding::Utf8;  // of the file written
    // Values that were no finite number (missing cells some readers give as NaN), written as
    // their field's missing code.
    std::int64_t missing_codes_written = 0;
    // Empty, or why the file was written in another encoding than the dataset's, and the
    // notice of a replaced file whose owner could not be kept, one per line.
    QString note;
};

// The most decimals the writer gives a value that no source text set: a value computed from
// others (a recomputed relative humidity) is written to this many, which keeps every analysis
// of the file read again to the digits shown, well within the 15 significant digits a double
// carries at the largest magnitudes of any field.
inline constexpr int MAX_WRITTEN_DECIMALS = 8;

// A value as the writer writes it with `decimals`: none rounds half to even, as integer fields do.
std::string cell_text(double value, int decimals);

// Whether a difference between `value` and the number it reads back as, written with
// `decimals`, is no difference: below a billionth of the last decimal, or within a few units
// of the value's floating-point resolution (arithmetic noise such as 3.8000000000000003).
bool negligible(double difference, double value, int decimals);

// The fewest decimals from `least` on at which `value` is written without a difference that
// is not negligible, at most MAX_WRITTEN_DECIMALS (or `least` when that is more).
int needed_decimals(double value, int least);

// The decimals the writer gives field `field` of record `record`: its format's, more where
// the source's cell carried more, and more where the value itself needs them.
int written_decimals(const EPWData& data, Eigen::Index record, int field);

// Writes the dataset with LF line ends in its encoding, or in UTF-8 when that encoding cannot
// hold the header or flag texts (the result says so). Everything is checked and formatted
// before the file is touched, and the target is replaced only after a complete write.
// `design_conditions` replaces header line 2. A value that is no finite number is written as
// its field's missing code and counted. ValueError for data that cannot be written,
// FileError when the file cannot be written; a background job may cancel through `progress`
// until the target is replaced (TaskCancelled).
WriteResult write(const QString& path, const EPWData& data,
                  const std::optional<QString>& design_conditions = std::nullopt, ProgressSink* progress = nullptr);

}  // namespace epw_io
}  // namespace tavoline
