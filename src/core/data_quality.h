#pragma once
// Which hourly records an analysis may use, and why not: one quality mask per named
// analysis, so every page excludes the same records for the same reasons; and the
// data-quality report of the quality page (missing values, static ranges, BSRN shortwave
// screening, cross-field and time-sequence problems, coverage, import repairs, exclusions).

#include "core/epw_io.h"
#include "core/method_ids.h"
#include "core/option_table.h"
#include "core/progress.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tavoline {

// Per-record status; the texts of the values are stable export codes.
enum class RecordStatus : unsigned char { VALID, SUSPECT, INVALID, MISSING, OUT_OF_MODEL_DOMAIN };

// Record indices hit by one cause, ascending, keyed "drybulb:missing", "rh:range",
// "glob_horiz_rad:bsrn_physical", "time:invalid_or_duplicate" and the like.
using QualityCauses = std::vector<std::pair<QString, std::vector<std::int64_t>>>;

struct QualityMask {
    QString method_id;
    QString algorithm_version;
    QString time_method_id;
    QString time_algorithm_version;
    QString module;        // the analysis key in lower case
    QString module_label;  // its label, or the key when it has none
    QStringList required_fields;
    BoolMask valid;
    BoolMask excluded;  // missing or invalid
    BoolMask missing;
    BoolMask invalid;
    BoolMask suspect;  // as flagged, also on excluded records
    std::vector<RecordStatus> status;
    // In insertion order; a cause is present only when it hits a record.
    QualityCauses causes;
    std::int64_t valid_count = 0;
    std::int64_t excluded_count = 0;
    QString applicability;

    // The indices of one cause, or null when the cause hits nothing.
    const std::vector<std::int64_t>* cause(QStringView key) const;
};

// BSRN limits of one shortwave field, in Wh/m² read as mean irradiance over the hour.
struct ShortwaveFieldScreening {
    QString field;
    Eigen::ArrayXd values;  // the field's cleaned values that were screened
    BoolMask physical;  // above the physically possible limit
    BoolMask rare;      // above the extremely rare limit, not above the physical one
    Eigen::ArrayXd physical_limit;
    Eigen::ArrayXd rare_limit;
    QString formula;
};

struct ShortwaveScreening {
    BoolMask geometry_ok;  // extraterrestrial radiation usable: Sa > 0 and H0 >= 0, both finite
    Eigen::ArrayXd mu0;    // cosine of the solar zenith angle, 0 where the geometry is not usable
    // glob_horiz_rad, dir_norm_rad, diff_horiz_rad in this order.
    std::array<ShortwaveFieldScreening, 3> fields;

    // The screening of one of the three fields; KeyError for another name.
    const ShortwaveFieldScreening& field(QAnyStringView name) const;
};

// The record indices of one report row, in the order found. A damaged file gives a row per
// repaired cell, each with one index: that one lives in the row, more in one heap block.
class RecordIndices {
public:
    using value_type = std::int64_t;
    using const_iterator = const std::int64_t*;
    using iterator = const_iterator;
    using size_type = std::size_t;

    RecordIndices() = default;
    RecordIndices(std::initializer_list<std::int64_t> indices)
        : RecordIndices(std::span<const std::int64_t>(indices.begin(), indices.size())) {}
    explicit RecordIndices(std::span<const std::int64_t> indices);
    RecordIndices(const RecordIndices& other) : RecordIndices(std::span<const std::int64_t>(other.begin(), other.size())) {}
    RecordIndices(RecordIndices&& other) noexcept;
    RecordIndices& operator=(const RecordIndices& other);
    RecordIndices& operator=(RecordIndices&& other) noexcept;
    ~RecordIndices() = default;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const std::int64_t* data() const noexcept { return heap_ ? heap_.get() : &single_; }
    const std::int64_t* begin() const noexcept { return data(); }
    const std::int64_t* end() const noexcept { return data() + size_; }
    std::int64_t front() const { return data()[0]; }
    std::int64_t back() const { return data()[size_ - 1]; }
    std::int64_t operator[](std::size_t i) const { return data()[i]; }

    friend bool operator==(const RecordIndices& a, const RecordIndices& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::uint32_t size_ = 0;
    std::int64_t single_ = 0;
    std::unique_ptr<std::int64_t[]> heap_;  // when more than one
};

// How grave a finding is, gravest first; a row carries its label, which the report's CSV
// and its table show.
enum class Severity { error, warning, notice };
inline constexpr OptionTable<Severity, 3> SEVERITIES{{
    {Severity::error, u"错误"},
    {Severity::warning, u"警告"},
    {Severity::notice, u"提示"},
}};

// One row of the quality report. Rows of one kind share their texts (implicitly shared).
struct QualityIssue {
    QString severity;  // a label of SEVERITIES
    QString category;
    QString variable;  // the field's label, its identifier without one, "—" without field
    QString field;     // identifier, empty without field
    std::int64_t count = 0;
    RecordIndices indices;              // the first 200 records hit, 0-based, in order found
    QString first;                      // "%s（EPW记录%d）" of the first hit, "—" without one
    QString reason;
    QString handling;

    friend bool operator==(const QualityIssue&, const QualityIssue&) = default;
};

namespace data_quality::detail {
struct RepairRows;
}

// The rows of a quality report in report order. A damaged file gives a row per repaired cell,
// millions at most: those rows stay their import records and are made, texts and all, only
// when read. The few other rows are stored whole.
class QualityRows {
public:
    // Reads rows by value: a repair row is made as it is read.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QualityIssue;
        using difference_type = std::ptrdiff_t;
        using reference = QualityIssue;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const QualityRows* rows, std::size_t row) : rows_(rows), row_(row) {}
        QualityIssue operator*() const { return (*rows_)[row_]; }
        const_iterator& operator++() {
            ++row_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++row_;
            return before;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const QualityRows* rows_ = nullptr;
        std::size_t row_ = 0;
    };

    QualityRows() = default;
    QualityRows(std::vector<QualityIssue> rows);  // NOLINT(google-explicit-constructor): rows as they are
    QualityRows(std::initializer_list<QualityIssue> rows) : QualityRows(std::vector<QualityIssue>(rows)) {}
    // `rows` in report order, the rows of `repairs` shown before row `repairs_at` of them.
    QualityRows(std::vector<QualityIssue> rows, std::size_t repairs_at,
                std::shared_ptr<const data_quality::detail::RepairRows> repairs);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    QualityIssue operator[](std::size_t row) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Parts of one row, without making the rest of it.
    QString text(std::size_t row, QString QualityIssue::*member) const;
    std::int64_t count(std::size_t row) const;
    RecordIndices indices(std::size_t row) const;
    // Per row, the rank of its `member` text among the distinct texts of that member, in
    // code-point order: the report's own order of texts, for sorting by one number each.
    std::vector<std::uint32_t> text_ranks(QString QualityIssue::*member) const;

    // Row by row.
    friend bool operator==(const QualityRows& a, const QualityRows& b);

private:
    std::size_t repair_count() const;
    // The repair row at `row`, or none for a stored row; `stored` is then its index in rows_.
    std::optional<std::size_t> repair_at(std::size_t row, std::size_t& stored) const;

    std::vector<QualityIssue> rows_;
    std::size_t repairs_at_ = 0;
    std::shared_ptr<const data_quality::detail::RepairRows> repairs_;
};

struct QualityReport {
    // Record counts; each record counts once per entry.
    struct Summary {
        std::int64_t total = 0;
        std::int64_t missing = 0;           // at least one missing field
        std::int64_t core_missing = 0;      // a missing core analysis field
        std::int64_t optional_missing = 0;  // a missing optional field
        std::int64_t abnormal = 0;          // range, shortwave limit, component or dew-point test
        std::int64_t excluded = 0;          // excluded by at least one summarised analysis

        friend bool operator==(const Summary&, const Summary&) = default;
    };

    QualityRows issues;  // sorted by severity, category, variable
    Summary summary;

    friend bool operator==(const QualityReport&, const QualityReport&) = default;
};

namespace data_quality {

// Method stamp of every quality mask.
using method_ids::ANALYSIS_MASK_ID;
using method_ids::ANALYSIS_MASK_VERSION;

inline constexpr char16_t APPLICABILITY[] = u"仅对所列必要输入、时间索引与已实现物理范围进行筛查";

struct FieldLabel {
    std::string_view field;
    std::u16string_view label;
};

// The Chinese name of every EPW data field, in the field table's order, then of two derived
// quantities: report rows, progress texts and change summaries all name fields by it.
inline constexpr std::array<FieldLabel, 31> LABELS{{
    {"drybulb", u"干球温度"},
    {"dewpoint", u"露点温度"},
    {"rh", u"相对湿度"},
    {"pressure", u"本站气压"},
    {"ext_horiz_rad", u"地外水平辐射"},
    {"ext_dir_norm_rad", u"地外法向直射辐射"},
    {"horiz_ir", u"天空红外辐射"},
    {"glob_horiz_rad", u"全球水平辐射"},
    {"dir_norm_rad", u"法向直射辐射"},
    {"diff_horiz_rad", u"散射水平辐射"},
    {"glob_horiz_illum", u"全球水平照度"},
    {"dir_norm_illum", u"法向直射照度"},
    {"diff_horiz_illum", u"散射水平照度"},
    {"zenith_lum", u"天顶亮度"},
    {"wind_dir", u"风向"},
    {"wind_speed", u"风速"},
    {"tot_sky_cover", u"总云量"},
    {"opaq_sky_cover", u"不透明云量"},
    {"visibility", u"能见度"},
    {"ceiling_hgt", u"云底高度"},
    {"pres_weather_obs", u"现时天气观测标志"},
    {"pres_weather_codes", u"现时天气代码"},
    {"precip_water", u"可降水量"},
    {"aerosol", u"气溶胶光学厚度"},
    {"snow_depth", u"雪深"},
    {"days_since_snow", u"距上次降雪天数"},
    {"albedo", u"反照率"},
    {"liq_precip_depth", u"液态降水深度"},
    {"liq_precip_rate", u"液态降水率"},
    {"solar_closure", u"太阳辐射三分量"},
    {"diffuse_ratio", u"散射/全球辐射"},
}};

// Inclusive static bounds; an absent bound does not limit.
struct FieldBounds {
    std::string_view field;
    std::optional<double> lower;
    std::optional<double> upper;
    // A code beyond the bounds that the files use for "unlimited", admitted as in range.
    std::optional<double> unlimited;

    bool admits(double value) const {
        if (unlimited && std::abs(value - *unlimited) <= 1e-9) return true;
        return !(lower && value < *lower) && !(upper && value > *upper);
    }
};

inline constexpr std::array<FieldBounds, 17> BOUNDS{{
    {"drybulb", -70.0, 70.0, std::nullopt},
    {"dewpoint", -70.0, 70.0, std::nullopt},
    {"rh", 0.0, 100.0, std::nullopt},
    {"pressure", 31000.0, 120000.0, std::nullopt},
    {"horiz_ir", 0.0, 1500.0, std::nullopt},
    {"glob_horiz_rad", 0.0, std::nullopt, std::nullopt},
    {"dir_norm_rad", 0.0, std::nullopt, std::nullopt},
    {"diff_horiz_rad", 0.0, std::nullopt, std::nullopt},
    {"wind_dir", 0.0, 360.0, std::nullopt},
    {"wind_speed", 0.0, 40.0, std::nullopt},
    {"tot_sky_cover", 0.0, 10.0, std::nullopt},
    {"opaq_sky_cover", 0.0, 10.0, std::nullopt},
    {"visibility", 0.0, 200.0, 777.7},
    {"ceiling_hgt", 0.0, 77777.0, std::nullopt},
    {"albedo", 0.0, 1.0, std::nullopt},
    {"liq_precip_depth", 0.0, std::nullopt, std::nullopt},
    {"liq_precip_rate", 0.0, std::nullopt, std::nullopt},
}};

// The analysis keys (AnalysisModuleKey) in table order.
inline constexpr std::array<std::string_view, 10> ANALYSIS_MODULE_KEYS{
    "psychrometric",   "windrose",         "utci",        "design_temperature", "design_psychrometric",
    "design_humidity", "design_wind",      "design_radiation", "climate_moisture", "timeseries"};

// The seven analyses whose exclusions the quality report summarises, in report order.
inline constexpr std::array<std::string_view, 7> REPORTED_MODULE_KEYS{
    "psychrometric", "windrose", "utci", "design_temperature", "design_psychrometric", "design_wind",
    "design_radiation"};

// Core analysis fields; every other field is optional.
inline constexpr std::array<std::string_view, 9> PRIMARY_ANALYSIS_FIELDS{
    "rh", "drybulb", "horiz_ir", "pressure", "wind_dir", "wind_speed", "dir_norm_rad", "diff_horiz_rad",
    "glob_horiz_rad"};

// The order of the report's severities: the severity's own, any other text after them.
int severity_rank(QStringView severity);

// "VALID", "SUSPECT", "INVALID", "MISSING", "OUT_OF_MODEL_DOMAIN".
QString record_status_text(RecordStatus status);
// The status of an export code; none for another text.
std::optional<RecordStatus> record_status_from_text(QStringView text);

// The field's label, or its identifier when it has none.
QString field_label(QAnyStringView field);

// The cells of one field that the reader took as missing although the file held more than the
// field's missing code: cells it repaired (empty, or no finite number such as "nan", "inf" or
// "1e309") and numbers at or beyond the field's missing threshold, which every analysis drops.
struct ReadAsMissing {
    std::array<std::int64_t, epw_io::N_DATA> repaired{};
    std::array<std::int64_t, epw_io::N_DATA> beyond_range{};

    std::int64_t total() const;
};
ReadAsMissing read_as_missing(const EPWData& data);
// Per field as users read the fields, e.g. "读取时有 3 个单元格按缺失处理：干球温度 2 个（无法读取
// 的数值 1 个，达到缺失阈值 99.9 的数值 1 个）、风速 1 个（无法读取的数值 1 个）"; empty when there
// is none.
QString read_as_missing_text(const ReadAsMissing& counts);
// The static bounds of a field, or null when it has none.
const FieldBounds* field_bounds(QAnyStringView field);

// The required fields and the label of an analysis key (any case); for "timeseries" the
// one field given. KeyError "未知分析模块或缺少变量：%s" for an unknown key or for
// "timeseries" without a field.
QStringList module_fields(const QString& key, const QString& field = {});
QString module_label(const QString& key);

// The quality mask of one analysis. `field` names the variable of "timeseries" and is
// ignored otherwise. KeyError as module_fields, and the dataset's KeyError for a
// "timeseries" field that is not a data field.
QualityMask analysis_quality(const EPWData& data, const QString& key, const QString& field = {});
// As above, with the dataset's time_quality_report() taken already: callers that build
// several masks of one dataset check its times once.
QualityMask analysis_quality(const EPWData& data, const SequenceReport& sequence, const QString& key,
                             const QString& field = {});

// BSRN physically possible and extremely rare limits of global, direct and diffuse
// shortwave radiation, from the extraterrestrial radiation of each record. With `fields`, only
// the screenings of the shortwave fields it names are computed; the others keep only their name.
ShortwaveScreening bsrn_shortwave_quality(const EPWData& data, const QStringList* fields = nullptr);

// The quality report of a dataset; null gives the empty report without any progress.
// Every progress report is a cancellation point (TaskCancelled).
QualityReport inspect(const EPWData* data, ProgressSink* progress = nullptr);

}  // namespace data_quality
}  // namespace tavoline
