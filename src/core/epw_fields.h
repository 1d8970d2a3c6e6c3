#pragma once
// The 29 data fields of an EPW record: their identifiers, output formats and missing-value
// codes, and the missing rules that turn stored codes into NaN for analysis.

#include "core/time_model.h"

#include <QAnyStringView>
#include <QString>

#include <Eigen/Core>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavoline::epw_io {

// Output format of a field: a rounded integer, or fixed-point text with 1 to 4 decimals.
enum class FieldFormat : unsigned char { i, f1, f2, f3, f4 };

constexpr int decimals(FieldFormat format) { return static_cast<int>(format); }

struct FieldSpec {
    std::string_view name;
    std::string_view unit;  // UTF-8
    FieldFormat format;
    // Exact codes that mean missing; the first is the reader's fill value.
    std::array<double, 2> missing_values;
    int missing_value_count;
    // Values at or above this are missing; none for the present-weather fields.
    std::optional<double> missing_at_or_above;

    constexpr double fill_value() const { return missing_values[0]; }
    // Non-finite, at or above the threshold, or within 1e-9 of an exact code. Inline: the
    // quality checks ask it of every cell.
    bool is_missing(double value) const {
        // Without a threshold only +inf would reach it, and that is not finite anyway.
        return !std::isfinite(value) || (missing_at_or_above && value >= *missing_at_or_above) || is_code(value);
    }
    // Within 1e-9 of an exact code: the file's own word for missing.
    bool is_code(double value) const {
        for (int c = 0; c < missing_value_count; ++c)
            if (std::abs(value - missing_values[std::size_t(c)]) <= 1e-9) return true;
        return false;
    }
};

inline constexpr int N_DATA = 29;

// In record column order: field k stands in column 6 + k and in column k of the data matrix.
inline constexpr std::array<FieldSpec, N_DATA> FIELDS{{
    {"drybulb", "°C", FieldFormat::f2, {99.9, 0}, 1, 99.9},
    {"dewpoint", "°C", FieldFormat::f2, {99.9, 0}, 1, 99.9},
    {"rh", "%", FieldFormat::i, {999, 0}, 1, 999},
    {"pressure", "Pa", FieldFormat::i, {999999, 0}, 1, 999999},
    {"ext_horiz_rad", "Wh/m²", FieldFormat::i, {9999, 0}, 1, 9999},
    {"ext_dir_norm_rad", "Wh/m²", FieldFormat::i, {9999, 0}, 1, 9999},
    {"horiz_ir", "Wh/m²", FieldFormat::i, {9999, 0}, 1, 9999},
    {"glob_horiz_rad", "Wh/m²", FieldFormat::i, {9999, 0}, 1, 9999},
    {"dir_norm_rad", "Wh/m²", FieldFormat::i, {9999, 0}, 1, 9999},
    {"diff_horiz_rad", "Wh/m²", FieldFormat::i, {9999, 0}, 1, 9999},
    {"glob_horiz_illum", "lux", FieldFormat::i, {999999, 0}, 1, 999900},
    {"dir_norm_illum", "lux", FieldFormat::i, {999999, 0}, 1, 999900},
    {"diff_horiz_illum", "lux", FieldFormat::i, {999999, 0}, 1, 999900},
    {"zenith_lum", "Cd/m²", FieldFormat::i, {9999, 0}, 1, 9999},
    {"wind_dir", "deg", FieldFormat::i, {999, 0}, 1, 999},
    {"wind_speed", "m/s", FieldFormat::f1, {999, 0}, 1, 999},
    {"tot_sky_cover", "tenths", FieldFormat::i, {99, 0}, 1, 99},
    {"opaq_sky_cover", "tenths", FieldFormat::i, {99, 0}, 1, 99},
    {"visibility", "km", FieldFormat::f1, {999, 9999}, 2, 9999},
    {"ceiling_hgt", "m", FieldFormat::i, {999, 99999}, 2, 99999},
    {"pres_weather_obs", "code", FieldFormat::i, {9, 0}, 1, std::nullopt},
    {"pres_weather_codes", "code", FieldFormat::i, {999999999, 0}, 1, std::nullopt},
    {"precip_water", "mm", FieldFormat::i, {999, 0}, 1, 999},
    {"aerosol", "optical depth", FieldFormat::f4, {0.999, 0}, 1, 0.999},
    {"snow_depth", "cm", FieldFormat::i, {999, 0}, 1, 999},
    {"days_since_snow", "days", FieldFormat::i, {99, 0}, 1, 99},
    {"albedo", "fraction", FieldFormat::f3, {999, 0}, 1, 999},
    {"liq_precip_depth", "mm", FieldFormat::f1, {999, 0}, 1, 999},
    {"liq_precip_rate", "mm/h", FieldFormat::f1, {99, 0}, 1, 99},
}};

// The time columns of a record in file order (columns 1 to 5), each with its name as users
// read it and the width in bytes of the integer a project keeps it in. The reader refuses a
// value beyond that width, so that whatever opens can be saved and opened again.
struct TimeField {
    std::string_view name;
    const char16_t* label;
    int bytes;

    constexpr std::int64_t lowest() const { return -(std::int64_t(1) << (8 * bytes - 1)); }
    constexpr std::int64_t highest() const { return (std::int64_t(1) << (8 * bytes - 1)) - 1; }
};

inline constexpr std::array<TimeField, 5> TIME_FIELDS{{
    {"year", u"年", 4},
    {"month", u"月", 2},
    {"day", u"日", 2},
    {"hour", u"时", 2},
    {"minute", u"分", 2},
}};

inline constexpr std::array<std::string_view, N_DATA> DATA_VAR_NAMES = [] {
    std::array<std::string_view, N_DATA> names{};
    for (int k = 0; k < N_DATA; ++k) names[k] = FIELDS[k].name;
    return names;
}();

// Values that describe the hour before their stamp and are labelled with that interval;
// the last two are derived quantities of the quality report.
inline constexpr std::array<std::string_view, 12> INTERVAL_VALUE_FIELDS{
    "ext_horiz_rad",    "ext_dir_norm_rad", "horiz_ir",         "glob_horiz_rad",
    "dir_norm_rad",     "diff_horiz_rad",   "glob_horiz_illum", "dir_norm_illum",
    "diff_horiz_illum", "liq_precip_depth", "diffuse_ratio",    "solar_closure"};

// A column of values, contiguous or a strided view into the data matrix.
using FieldValues = Eigen::Ref<const Eigen::ArrayXd, 0, Eigen::InnerStride<>>;

// The identifier of field `index` as text.
QString field_name(int index);

// Position of a field identifier in the table, or -1.
int field_index(QAnyStringView name);

// As field_index, but an unknown name raises KeyError "未知 EPW 数据字段: %s".
int require_field_index(QAnyStringView name);

bool is_interval_value(QAnyStringView name);

// The missing rule as a short diagnostic text ("≥99.9", "≥9999；精确值 999", "精确值 9");
// "NaN/Inf" for a name without rule.
QString missing_rule_text(QAnyStringView name);

// True where a value is non-finite, at or above the threshold, or within 1e-9 of an exact code.
BoolMask missing_mask(QAnyStringView name, const FieldValues& values);

// The values with every missing one replaced by NaN.
Eigen::ArrayXd clean_values(QAnyStringView name, const FieldValues& values);

}  // namespace tavoline::epw_io
