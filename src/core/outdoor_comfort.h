#pragma once
// The outdoor UTCI analysis of the selected EPW hours: shade and sun mean radiant temperature
// in quick (fixed projected area) or solar (sun position) mode, the index for both, the
// wind-domain rule with optional boundary estimates, radiation checks, a status per record,
// the ten stress categories, and the one summary every consumer reports.

#include "core/data_quality.h"
#include "core/method_ids.h"
#include "core/outdoor_mrt.h"
#include "core/progress.h"
#include "core/time_model.h"
#include "core/utci.h"

#include <QString>
#include <QStringList>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tavoline {

struct UtciCategory {
    const char16_t* label;
    double lower;  // inclusive; the next category's lower bound is this one's exclusive upper
};

struct MethodStampText {
    QString method_id;
    QString algorithm_version;

    nlohmann::ordered_json to_json() const;
    friend bool operator==(const MethodStampText&, const MethodStampText&) = default;
};

struct UtciMethods {
    MethodStampText utci;
    MethodStampText mrt;  // of the MRT mode used

    nlohmann::ordered_json to_json() const;  // {"utci": ..., "mrt": ...}
};

// The user's assumptions as passed in, before any clipping.
struct UtciAssumptions {
    double wind_factor = 1.0;
    double albedo = 0.2;
    double projected_area_factor = 0.25;
    double shortwave_absorptivity = 0.7;
    double emissivity = 0.97;
    double sky_view_factor = 0.5;
    double shade_transmittance = 0.0;
    bool allow_boundary_estimate = false;

    nlohmann::ordered_json to_json() const;
    friend bool operator==(const UtciAssumptions&, const UtciAssumptions&) = default;
};

struct UtciScenario {
    QString posture = QStringLiteral("standing");
    double body_azimuth = -1.0;  // negative: averaged over every facing direction
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> timezone;

    nlohmann::ordered_json to_json() const;  // absent location values as null
    friend bool operator==(const UtciScenario&, const UtciScenario&) = default;
};

struct UtciCategoryHours {
    std::int64_t shade = 0;
    std::int64_t sun = 0;
    friend bool operator==(const UtciCategoryHours&, const UtciCategoryHours&) = default;
};

struct UtciSummary {
    QString method_id;
    QString algorithm_version;
    std::int64_t valid_shade_hours = 0;
    std::int64_t valid_sun_hours = 0;
    std::int64_t heat_stress_sun_hours = 0;    // sun UTCI >= 26
    std::int64_t cold_stress_shade_hours = 0;  // shade UTCI < 9
    std::int64_t wind_outside_low_hours = 0;
    std::int64_t wind_outside_high_hours = 0;
    std::int64_t boundary_estimate_hours = 0;
    std::int64_t radiation_filtered_hours = 0;
    std::int64_t delta_valid_hours = 0;
    std::optional<double> delta_mean_c;  // none without a finite sun-minus-shade difference
    std::optional<double> delta_p95_c;
    std::optional<double> delta_max_c;
    std::int64_t delta_ge_1c_hours = 0;
    std::array<UtciCategoryHours, 10> category_hours{};  // in UTCI_CATEGORY_ORDER

    // Keys in field order; category_hours keyed by label; absent statistics as null.
    nlohmann::ordered_json to_json() const;
    friend bool operator==(const UtciSummary&, const UtciSummary&) = default;
};

// Arrays have one element per record of the input.
struct UtciResult {
    Eigen::ArrayXd mrt_shade;  // °C, NaN where excluded
    Eigen::ArrayXd mrt_sun;
    Eigen::ArrayXd utci_shade;  // °C, NaN where excluded or outside the model domain
    Eigen::ArrayXd utci_sun;
    Eigen::ArrayXd utci_delta;  // sun minus shade
    QStringList category_shade;
    QStringList category_sun;
    Eigen::ArrayXd wind_raw;   // EPW wind x wind_factor, m/s
    Eigen::ArrayXd wind_used;  // given to the index
    Eigen::ArrayXd solar_altitude;  // degrees in solar mode, NaN in quick mode
    Eigen::ArrayXd solar_azimuth;
    Eigen::ArrayXd projected_area_used;
    QString calculation_mode_requested;
    QString calculation_mode_used;  // "solar" or "quick"
    QString method_version;         // of the MRT mode used
    UtciMethods methods;
    QStringList warnings;  // in the order they arose
    BoolMask wind_outside_low;
    BoolMask wind_outside_high;
    BoolMask wind_clipped_low;
    BoolMask wind_clipped_high;
    BoolMask boundary_estimate;
    BoolMask radiation_missing;
    BoolMask radiation_invalid;
    BoolMask radiation_clipped;  // the same as radiation_invalid
    std::vector<RecordStatus> quality_code;
    UtciAssumptions assumptions;
    UtciScenario scenario;
    UtciSummary summary;
};

// The hourly inputs and the user's choices. Every per-record array that is given must have one
// element per record of `tdb`.
struct UtciRequest {
    Eigen::ArrayXd tdb;         // °C
    Eigen::ArrayXd rh_pct;      // %
    Eigen::ArrayXd wind_speed;  // EPW wind speed, m/s
    Eigen::ArrayXd horiz_ir;    // EPW radiation, Wh/m²
    Eigen::ArrayXd ghi;
    Eigen::ArrayXd dni;
    Eigen::ArrayXd dhi;
    UtciAssumptions assumptions;
    QString calculation_mode = QStringLiteral("quick");
    UtciScenario scenario;
    // Needed only in solar mode; EPW hours 1..24.
    std::optional<IntColumn> months;
    std::optional<IntColumn> days;
    std::optional<IntColumn> hours;
    // Statuses of the analysis quality mask of the UTCI analysis.
    std::optional<std::vector<RecordStatus>> analysis_status;
    std::optional<BoolMask> radiation_physical_invalid;
};

namespace outdoor_comfort {

using method_ids::UTCI_SUMMARY_METHOD_ID;
using method_ids::UTCI_SUMMARY_VERSION;

inline constexpr std::array<UtciCategory, 10> UTCI_CATEGORY_ORDER = {{
    {u"极端冷应激", -std::numeric_limits<double>::infinity()},
    {u"很强冷应激", -40.0},
    {u"强冷应激", -27.0},
    {u"中等冷应激", -13.0},
    {u"轻微冷应激", 0.0},
    {u"无热应激", 9.0},
    {u"中等热应激", 26.0},
    {u"强热应激", 32.0},
    {u"很强热应激", 38.0},
    {u"极端热应激", 46.0},
}};
inline constexpr char16_t UTCI_CATEGORY_INVALID[] = u"无效";

inline constexpr double WIND_DOMAIN_LOW = 0.5;  // m/s at 10 m
inline constexpr double WIND_DOMAIN_HIGH = 17.0;

// The position of a value in UTCI_CATEGORY_ORDER; none for a value that is not finite.
std::optional<int> utci_category_index(double value);
QStringList utci_categories(const array_ops::Values& values);

// The counts and statistics of a result's arrays; an empty array counts nothing, and empty
// category lists are derived from the UTCI arrays.
UtciSummary summarize_utci_analysis(const UtciResult& outdoor);

// The whole hourly analysis. Refuses (ValueError) per-record arrays of different lengths
// before reading any element; otherwise refuses nothing: records that cannot be evaluated carry
// NaN and a status. Cancellation points at the start, after the mode choice, after the MRT,
// after each of the two UTCI evaluations, after assembling the result and after the summary.
UtciResult analyze_utci(const UtciRequest& request, ProgressSink* progress = nullptr);

}  // namespace outdoor_comfort
}  // namespace tavoline
