#pragma once
// Empirical design conditions, degree days over complete days, monthly and daily dry-bulb
// summaries and a 1 °C histogram of one weather file. Each result uses only the records that
// the quality mask of its own field group admits; nothing is interpolated or filled in, and a
// value that cannot be computed is NaN (shown as "—").

#include "core/analysis_methods.h"
#include "core/data_quality.h"
#include "core/epw_io.h"
#include "core/method_ids.h"

#include <QString>
#include <QStringList>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavoline {

// A quality mask condensed to what a result reports about its inputs.
struct QualitySummary {
    QString method_id;
    QString algorithm_version;
    QStringList required_fields;
    std::int64_t theoretical_hours = 0;
    std::int64_t valid_hours = 0;
    std::int64_t excluded_hours = 0;
    QString status;  // "complete", "partial" or "unavailable"
    std::vector<std::pair<QString, std::int64_t>> exclusion_reasons;  // cause -> records
    QString applicability;

    nlohmann::ordered_json to_json() const;
};

struct DailyTemperatureSummary {
    QString method_id;
    QString algorithm_version;
    IntColumn year;   // the day's own year where records run through calendar years, else 0
    IntColumn month;  // one entry per calendar day present, ascending
    IntColumn day;
    Eigen::ArrayXd mean;  // NaN unless the day is complete
    IntColumn valid_hour_count;
    BoolMask complete;  // exactly 24 valid records
    BoolMask counted;   // the day is of a year that annual figures take (every day but of an incomplete year)
    // Annual figures are the sum over the counted complete days divided by `years`: the complete
    // calendar years where the records run through them, else 1 (one year of dates, typical or real).
    std::int64_t years = 1;
    bool calendar_years = false;
    // The years do not tell the records' years apart: `years` counts the complete year end
    // cycles of the records taken as one sample.
    bool sample = false;
    // The counted days.
    std::int64_t theoretical_days = 0;
    std::int64_t valid_days = 0;
    std::int64_t excluded_days = 0;
    QualitySummary hour_quality;
    QString policy;

    nlohmann::ordered_json to_json() const;
};

struct DegreeDayResult {
    QString method_id;
    QString algorithm_version;
    double base_c = 18.3;
    double hdd = 0.0;  // °C·d a year over complete days; NaN without one
    double cdd = 0.0;
    std::array<double, 12> monthly_hdd{};  // January first; NaN for a month without a complete day
    std::array<double, 12> monthly_cdd{};
    std::int64_t theoretical_days = 0;
    std::int64_t valid_days = 0;
    std::int64_t excluded_days = 0;
    std::int64_t years = 1;  // the day counts are over this many years
    bool sample = false;     // of cycles of one sample, not calendar years
    QString policy;

    nlohmann::ordered_json to_json() const;
};

struct MonthlyTemperatureRow {
    int month = 0;
    double mean = 0.0;  // °C over the valid records, NaN without one
    double minimum = 0.0;
    double maximum = 0.0;
    std::int64_t theoretical_hours = 0;  // every record of the month
    std::int64_t valid_hours = 0;
    std::int64_t excluded_hours = 0;
};

struct MonthlyTemperatureSummary {
    QString method_id;
    QString algorithm_version;
    std::array<MonthlyTemperatureRow, 12> rows{};
    QualitySummary quality;

    nlohmann::ordered_json to_json() const;
};

struct TemperatureHistogram {
    Eigen::ArrayXd edges;  // whole degrees; empty without a valid value
    Eigen::Array<std::int64_t, Eigen::Dynamic, 1> counts;  // one fewer than the edges
    double bin_width_c = 1.0;
    QualitySummary quality;

    nlohmann::ordered_json to_json() const;
};

// Cleaned columns (missing codes as NaN) with the validity of their field group.
struct TemperatureSeries {
    Eigen::ArrayXd drybulb;
    BoolMask valid;
    QualityMask quality;
};

struct PsychrometricSeries {
    Eigen::ArrayXd drybulb;      // °C
    Eigen::ArrayXd rh;           // %
    Eigen::ArrayXd pressure_pa;  // Pa
    BoolMask valid;
    QualityMask quality;

    nlohmann::ordered_json to_json() const;
};

struct WindSeries {
    Eigen::ArrayXd direction;  // degrees
    Eigen::ArrayXd speed;      // m/s
    BoolMask valid;
    QualityMask quality;
};

struct RadiationSeries {
    Eigen::ArrayXd ghi;  // Wh/m²
    BoolMask valid;
    QualityMask quality;
};

struct DesignProvenance {
    QString input_sha256;
    MethodEntry registered_method;

    nlohmann::ordered_json to_json() const;
};

struct DegreeDayQuality {
    std::int64_t theoretical_days = 0;
    std::int64_t valid_days = 0;
    std::int64_t excluded_days = 0;
    QString policy;
    std::int64_t years = 1;
    bool sample = false;
};

struct DesignQuality {
    // temperature, psychrometric, humidity, wind, radiation
    std::vector<std::pair<std::string, QualitySummary>> groups;
    DegreeDayQuality degree_days;

    // The summary of one group; KeyError for another name.
    const QualitySummary& group(std::string_view name) const;
    nlohmann::ordered_json to_json() const;
};

// One flat record of design values in the order they are filled ("HDD_18.3", "cool_0.4_DB",
// "heat_99.6_MCWB", "gb_winter_heat", … "GHI_sum"); NaN marks an unavailable value.
struct DesignResult {
    DesignProvenance provenance;
    DesignQuality quality;
    std::vector<std::pair<std::string, double>> values;

    // KeyError "未知设计参数：%s" for a key the record does not hold.
    double value(std::string_view key) const;
    bool contains(std::string_view key) const;
    // `_provenance`, `_quality`, then the values; the two month numbers as integers.
    nlohmann::ordered_json to_json() const;
};

namespace design_conditions {

using method_ids::DEGREE_DAY_METHOD_ID;
using method_ids::DEGREE_DAY_METHOD_VERSION;
using method_ids::DESIGN_METHOD_ID;
using method_ids::DESIGN_METHOD_VERSION;
inline constexpr char MONTHLY_METHOD_ID[] = "TAVOLINE_MONTHLY_TEMPERATURE_FROM_QUALITY_MASK";
inline constexpr char DESIGN_QUALITY_METHOD_ID[] = "TAVOLINE_DESIGN_RESULT_QUALITY";

inline constexpr std::array<double, 4> DESIGN_BASES_C{10.0, 14.0, 18.3, 21.1};
inline constexpr std::array<double, 3> COOLING_EXCEEDANCE_PCT{0.4, 1.0, 2.0};
inline constexpr std::array<double, 4> HEATING_PERCENTILES{99.6, 99.0, 98.0, 96.0};
// The percentile of the valid dry bulbs that each heating level takes, written out so that
// 100 − 99.6 does not carry its rounding error into the rank.
inline constexpr std::array<double, 4> HEATING_LOWER_PCT{0.4, 1.0, 2.0, 4.0};

// The humidity a winter design point can rest on: the heating design dry bulb of `percentile`
// (one of HEATING_PERCENTILES) and the mean humidity ratio of the hours it selects (at or below
// it, their humidity valid), each from its own dry bulb and relative humidity at `p_kpa`. The mean
// coincident wet bulb belongs to those colder hours: beside the design dry bulb it reads as
// nearly dry air. NaN humidity without such an hour; the refusals of compute_design.
struct HeatingDesignHumidity {
    double drybulb_c = 0.0;
    double humidity_ratio_gkg = 0.0;
    std::int64_t hours = 0;
};
HeatingDesignHumidity heating_design_humidity(const EPWData& dataset, double percentile, double p_kpa);

// The cooling design dry bulb of `exceedance` (one of COOLING_EXCEEDANCE_PCT) and the mean
// coincident wet bulb of the hours it selects, each hour's wet bulb from its own dry bulb and
// relative humidity at `p_kpa`: a page that solves the point at one pressure combines values of
// that pressure, where the design result's wet bulbs stand at each record's station pressure.
// NaN wet bulb without such an hour; the refusals of compute_design.
struct CoolingDesignWetBulb {
    double drybulb_c = 0.0;
    double wet_bulb_c = 0.0;
    std::int64_t hours = 0;
};
CoolingDesignWetBulb cooling_design_wet_bulb(const EPWData& dataset, double exceedance, double p_kpa);

// Cached per dataset and digest under "design". ValueError
// "当前EPW没有可用于设计参数的有效干球温度记录" without a valid dry bulb.
DesignResult compute_design(const std::shared_ptr<const EPWData>& dataset);

// The figures of compute_design that the overview's preview shows (HDD and CDD at 18.3 °C, the
// 0.4 % cooling DB, MCWB and DP, the 99.6 % heating DB and MCWB, RH_mean, GHI_sum), the same
// quality and provenance, and the same refusals, cached under "design_preview": the companions
// are computed for the hours those figures select alone.
DesignResult design_preview(const std::shared_ptr<const EPWData>& dataset);

// Cached under "degree_days" with {base_c}. ValueError "度日基准温度必须为有限数值" for a
// base that is NaN or infinite.
DegreeDayResult degree_days(const std::shared_ptr<const EPWData>& dataset, double base_c = 18.3);

// Days keyed by their month and day; where the records run through consecutive calendar years
// and a date comes again, by their own date, and annual figures are the mean over the complete
// years.
DailyTemperatureSummary daily_temperature_summary(const EPWData& dataset);
// The means of the complete days that annual figures take.
Eigen::ArrayXd annual_day_means(const DailyTemperatureSummary& daily);
MonthlyTemperatureSummary monthly_temperature_summary(const EPWData& dataset);
// As above from the dataset's temperature series, for a caller that holds it already.
DailyTemperatureSummary daily_temperature_summary(const EPWData& dataset, const TemperatureSeries& series);
MonthlyTemperatureSummary monthly_temperature_summary(const EPWData& dataset, const TemperatureSeries& series);
TemperatureHistogram temperature_histogram(const EPWData& dataset);

TemperatureSeries temperature_series(const EPWData& dataset);
PsychrometricSeries psychrometric_series(const EPWData& dataset);
WindSeries wind_series(const EPWData& dataset);
RadiationSeries radiation_series(const EPWData& dataset);

struct HddCdd {
    double hdd;
    double cdd;
};
// Over the finite daily means only; both NaN when there is none.
HddCdd hdd_cdd(const Eigen::Ref<const Eigen::ArrayXd>& daily_means, double base_c = 18.3);

QualitySummary _quality_summary(const QualityMask& mask);

// Whether a value is a finite number: a number, or a text that reads as one ("3.5").
bool is_available(double value);
bool is_available(const std::optional<double>& value);
bool is_available(const nlohmann::json& value);
bool is_available(const nlohmann::ordered_json& value);

// "—" when the value is not available; else the value with `precision` decimals, then a blank
// and the unit when one is given.
QString format_value(double value, int precision = 1, const QString& unit = {});
QString format_value(const std::optional<double>& value, int precision = 1, const QString& unit = {});
QString format_value(const nlohmann::ordered_json& value, int precision = 1, const QString& unit = {});

// A count of days over `years` as a yearly mean: "365", "365.25" (two decimals at most).
QString days_a_year(double days, std::int64_t years);
// "", or "（4个完整自然年的年均）" for an annual figure over several years; over the cycles of
// records taken as one sample, "（记录作为一个样本：2个完整年周期的年均）".
QString annual_mean_note(std::int64_t years, bool sample = false);

// The complete calendar years the annual figures of a design result (in its JSON form) are the
// mean of; 1 for a typical year and for a record written before years were counted.
std::int64_t annual_years(const nlohmann::ordered_json& design);
// Whether those years are cycles of the records taken as one sample.
bool annual_sample(const nlohmann::ordered_json& design);
// annual_mean_note of a design result's years.
QString annual_note(const nlohmann::ordered_json& design);
// The yearly global horizontal radiation in kWh/m² with 0 decimals and the annual-mean note:
// "1222 kWh/m²", "1222 kWh/m²（3个完整自然年的年均）".
QString annual_radiation_text(const nlohmann::ordered_json& design);

// "温度有效 a/t 小时；湿空气伴随量有效 b/t 小时；度日有效 d/D 天", the days a year with the
// annual-mean note over several years; missing counts read 0, missing years 1.
QString quality_summary_text(const DesignResult* design);
// The same from the JSON form of a design result (as a report snapshot holds it).
QString quality_summary_text(const nlohmann::ordered_json& design);

}  // namespace design_conditions
}  // namespace tavoline
