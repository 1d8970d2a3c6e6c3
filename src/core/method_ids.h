#pragma once
// The identifier and version of every numeric method the program stamps on its results.
// Engines and the method registry both read them from here, so neither includes the other.
// A version belongs to its engine and changes only with it, never with the release.

namespace tavoline::method_ids {

inline constexpr char PSYCHROMETRIC_METHOD_ID[] = "TAVOLINE_ASHRAE_PSYCHROMETRIC_ENGINE";
inline constexpr char PSYCHROMETRIC_METHOD_VERSION[] = "Tavoline ASHRAE psychrometric engine v88.4.20";

inline constexpr char PMV_METHOD_ID[] = "TAVOLINE_FANGER_PMV_SCENARIO";
inline constexpr char PMV_METHOD_VERSION[] = "Fanger PMV/PPD engineering reference / Tavoline v88.3";

inline constexpr char UTCI_METHOD_ID[] = "COST730_UTCI_OPERATIONAL_APPROXIMATION";
inline constexpr char UTCI_METHOD_VERSION[] = "COST-730 operational approximation / Tavoline v86";
inline constexpr char UTCI_SUMMARY_METHOD_ID[] = "TAVOLINE_UTCI_RESULT_SUMMARY";
inline constexpr char UTCI_SUMMARY_VERSION[] = "Tavoline UTCI result summary v88.4.19";

inline constexpr char MRT_QUICK_METHOD_ID[] = "TAVOLINE_OPEN_FIELD_MRT_FIXED_PROJECTION";
inline constexpr char MRT_QUICK_VERSION[] = "Tavoline open-field fixed-projection MRT v86";
inline constexpr char MRT_SOLAR_METHOD_ID[] = "TAVOLINE_OPEN_FIELD_MRT_SOLAR_POSITION";
inline constexpr char MRT_SOLAR_VERSION[] = "Tavoline solar-position/projected-area MRT v86";

inline constexpr char GIVONI_METHOD_ID[] = "TAVOLINE_GIVONI_SIMPLIFIED_SCREENING";
inline constexpr char GIVONI_METHOD_VERSION[] = "Tavoline simplified Givoni-Milne screening zones v88.3";
inline constexpr char GIVONI_COORDINATE_SOURCE[] =
    "Tavoline参数化简化筛查坐标；非单一标准原文复刻，发布前需持续校核";

inline constexpr char DESIGN_METHOD_ID[] = "TAVOLINE_DESIGN_FROM_CURRENT_EPW";
inline constexpr char DESIGN_METHOD_VERSION[] = "v88.4.23";
inline constexpr char DEGREE_DAY_METHOD_ID[] = "TAVOLINE_COMPLETE_DAY_MEAN_DEGREE_DAYS";
inline constexpr char DEGREE_DAY_METHOD_VERSION[] = "v88.4.23";

inline constexpr char WINDROSE_METHOD_ID[] = "TAVOLINE_WIND_DIRECTION_SPEED_FREQUENCY";
inline constexpr char WINDROSE_METHOD_VERSION[] = "v88.2";

inline constexpr char HVAC_METHOD_ID[] = "TAVOLINE_STEADY_DRY_AIR_PROCESS";
inline constexpr char HVAC_METHOD_VERSION[] = "v88.4.20";

inline constexpr char ANALYSIS_MASK_ID[] = "TAVOLINE_ANALYSIS_QUALITY_MASK";
inline constexpr char ANALYSIS_MASK_VERSION[] = "1.1-v88.4.23";

inline constexpr char TIME_MODEL_ID[] = "TAVOLINE_EPW_HOUR_ENDING";
inline constexpr char TIME_MODEL_VERSION[] = "1.0.1-v88.3.1";

// The comfort method manifest itself.
inline constexpr char METHOD_MANIFEST_ID[] = "TAVOLINE_ANALYSIS_METHOD_MANIFEST";
inline constexpr char METHOD_MANIFEST_VERSION[] = "v88.4.24";

}  // namespace tavoline::method_ids
