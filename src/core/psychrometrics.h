#pragma once
// Moist-air properties: saturation pressure, humidity ratio, relative humidity, dew point, wet bulb,
// enthalpy, specific heat and specific volume. Pure functions without state, safe on any thread.
//
// Units: temperatures °C, pressures kPa, humidity ratio kg/kg dry air, relative humidity as a
// fraction, enthalpy kJ/kg dry air, specific heat kJ/(kg·K), specific volume m³/kg dry air.
//
// Every function has a scalar form and an array form. The array form broadcasts its arguments like
// numpy: each may be a single value or an array, arrays of length 1 stretch, arrays of other
// different lengths are refused with ValueError. A value that cannot be computed is NaN; no function
// raises for data. Only three results are bounded instead: the humidity ratio of the psychrometric
// equation is floored at 0, a dew point from a wet bulb is capped at the dry bulb, and the dew-point
// search stays within its bracket (−100..200 °C by default).

#include "core/method_ids.h"

#include <QAnyStringView>

#include <Eigen/Core>

#include <optional>

namespace tavoline {

// Wet bulb, dew point, humidity ratio and enthalpy of a state given by dry bulb and relative humidity.
struct PsychroRhResult {
    double twb_C;
    double tdew_C;
    double W_kgkg;
    double h_kJkg;
};

struct PsychroRhArrays {
    Eigen::ArrayXd twb_C;
    Eigen::ArrayXd tdew_C;
    Eigen::ArrayXd W_kgkg;
    Eigen::ArrayXd h_kJkg;
};

// Wet bulb and relative humidity of a state given by dry bulb and dew point.
struct PsychroTdewResult {
    double twb_C;
    double RH_fraction;
};

struct PsychroTdewArrays {
    Eigen::ArrayXd twb_C;
    Eigen::ArrayXd RH_fraction;
};

// An argument of an array form of psychrometrics: a single value or a borrowed Eigen array (no copy).
// Implicit, so that a double or an array may stand for any argument; the array must outlive the call,
// which holds for any named array or temporary passed directly.
class PsychroArg {
public:
    PsychroArg(double value) noexcept : value_(value) {}
    PsychroArg(const Eigen::ArrayXd& values) noexcept
        : data_(values.data()), size_(values.size()), stride_(values.size() == 1 ? 0 : 1), is_array_(true) {}

    Eigen::Index size() const noexcept { return size_; }

    // The element at position i of the broadcast shape.
    double operator[](Eigen::Index i) const noexcept { return is_array_ ? data_[i * stride_] : value_; }

private:
    double value_ = 0.0;
    const double* data_ = nullptr;
    Eigen::Index size_ = 1;
    Eigen::Index stride_ = 0;
    bool is_array_ = false;
};

}  // namespace tavoline

namespace tavoline::psychrometrics {

using method_ids::PSYCHROMETRIC_METHOD_ID;
using method_ids::PSYCHROMETRIC_METHOD_VERSION;

inline constexpr double R_DA = 0.287042;                  // gas constant of dry air, kJ/(kg·K)
inline constexpr double WATER_AIR_MASS_RATIO = 0.621945;  // molar mass of water vapour / dry air
inline constexpr double C_PA = 1.006;                     // specific heat of dry air, kJ/(kg·K)
inline constexpr double W_CENT = 2501.0;                  // enthalpy of water vapour at 0 °C, kJ/kg
inline constexpr double HFG_TDB = 1.86;                   // specific heat of water vapour, kJ/(kg·K)
inline constexpr double HFG_TWB = 4.186;                  // specific heat of liquid water
inline constexpr double HFG_TWB_COLD = 2.1;               // specific heat of ice
inline constexpr double C_WB_WARM = 2501.0;               // psychrometric equation over water
inline constexpr double C_WB_TERM = 2.326;
inline constexpr double C_WB_COLD = 2830.0;               // psychrometric equation over ice
inline constexpr double P_DEFAULT = 101.325;              // standard sea-level pressure, kPa
inline constexpr double TRIPLE_POINT_WATER_C = 0.01;      // ice/water switch of the saturation pressure
inline constexpr double MIN_T_C = -100.0;
inline constexpr double MAX_T_C = 200.0;

inline constexpr int DEW_POINT_ITERATIONS = 64;
inline constexpr int WET_BULB_ITERATIONS = 60;

// Standard-atmosphere pressure at an elevation in metres; a non-finite elevation counts as
// sea level, and the elevation is clamped to −500..10,000 m, where the formula holds.
double standard_pressure_from_elevation_kpa(double elevation_m);

// Saturation vapour pressure over water (above 0.01 °C) or ice; NaN outside −100..200 °C.
double sat_pressure_kPa(double T);
Eigen::ArrayXd sat_pressure_kPa(const PsychroArg& T);

double sat_humidity_ratio(double T, double p);
Eigen::ArrayXd sat_humidity_ratio(const PsychroArg& T, const PsychroArg& p);

double humidity_ratio_from_vapour_pressure_kPa(double pw, double p);
Eigen::ArrayXd humidity_ratio_from_vapour_pressure_kPa(const PsychroArg& pw, const PsychroArg& p);

double vapour_pressure_from_humidity_ratio_kPa(double W, double p);
Eigen::ArrayXd vapour_pressure_from_humidity_ratio_kPa(const PsychroArg& W, const PsychroArg& p);

double vapour_pressure_from_relative_humidity_kPa(double T, double RH_fraction);
Eigen::ArrayXd vapour_pressure_from_relative_humidity_kPa(const PsychroArg& T, const PsychroArg& RH_fraction);

double humidity_ratio_from_relative_humidity(double T, double p, double RH_fraction);
Eigen::ArrayXd humidity_ratio_from_relative_humidity(const PsychroArg& T, const PsychroArg& p, const PsychroArg& RH_fraction);

// NaN for an over-saturated pair, never 1.
double relative_humidity_from_humidity_ratio(double T, double p, double W);
Eigen::ArrayXd relative_humidity_from_humidity_ratio(const PsychroArg& T, const PsychroArg& p, const PsychroArg& W);

double enthalpy_from_humidity_ratio(double T, double W);
Eigen::ArrayXd enthalpy_from_humidity_ratio(const PsychroArg& T, const PsychroArg& W);

double humidity_ratio_from_enthalpy(double T, double h);
Eigen::ArrayXd humidity_ratio_from_enthalpy(const PsychroArg& T, const PsychroArg& h);

double dry_bulb_from_enthalpy_humidity_ratio(double h, double W);
Eigen::ArrayXd dry_bulb_from_enthalpy_humidity_ratio(const PsychroArg& h, const PsychroArg& W);

double moist_air_specific_heat(double W);
Eigen::ArrayXd moist_air_specific_heat(const PsychroArg& W);

double spec_volume_from_humidity_ratio(double T, double W, double p);
Eigen::ArrayXd spec_volume_from_humidity_ratio(const PsychroArg& T, const PsychroArg& W, const PsychroArg& p);

double dry_bulb_from_spec_volume_humidity_ratio(double v, double W, double p);
Eigen::ArrayXd dry_bulb_from_spec_volume_humidity_ratio(const PsychroArg& v, const PsychroArg& W, const PsychroArg& p);

// The psychrometric equation: humidity ratio from dry bulb and wet bulb, floored at 0.
double humidity_ratio(double Tdb, double Twb, double p);
Eigen::ArrayXd humidity_ratio(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p);

double part_pressure_kPa(double Tdb, double Twb, double p);
Eigen::ArrayXd part_pressure_kPa(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p);

// Inverts the saturation pressure by a fixed number of bisection steps in [lo, hi], so that a result
// below 0.01 °C is a frost point. A vapour pressure beyond the bracket gives the bracket end.
double dew_point_from_vapour_pressure_kPa(double pw, double lo = MIN_T_C, double hi = MAX_T_C,
                                          int max_iter = DEW_POINT_ITERATIONS);
Eigen::ArrayXd dew_point_from_vapour_pressure_kPa(const PsychroArg& pw, double lo = MIN_T_C, double hi = MAX_T_C,
                                                  int max_iter = DEW_POINT_ITERATIONS);

// Dew point of a wet-bulb state, capped at the dry bulb.
double dew_point(double Tdb, double Twb, double p);
Eigen::ArrayXd dew_point(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p);

// Vapour pressure over saturation pressure at the dry bulb, without any 0..1 rule.
double relative_humidity(double Tdb, double Twb, double p);
Eigen::ArrayXd relative_humidity(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p);

double enthalpy(double Tdb, double Twb, double p);
Eigen::ArrayXd enthalpy(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p);

// The wet bulb whose relative humidity meets the target, by a fixed number of bisection steps.
// target_name is "RH" (target a fraction 0..1) or "Tdew" (target a dew point in °C, not above the
// dry bulb); any other name throws ValueError. lo and hi narrow the search bracket.
double solve_twb(double Tdb, double p, QAnyStringView target_name, double target,
                 std::optional<double> lo = std::nullopt, std::optional<double> hi = std::nullopt,
                 int max_iter = WET_BULB_ITERATIONS);
Eigen::ArrayXd solve_twb(const PsychroArg& Tdb, const PsychroArg& p, QAnyStringView target_name, const PsychroArg& target,
                         std::optional<double> lo = std::nullopt, std::optional<double> hi = std::nullopt,
                         int max_iter = WET_BULB_ITERATIONS);

// Wet bulb by the solver, then dew point, humidity ratio and enthalpy of that wet bulb.
PsychroRhResult from_Tdb_p_RH(double Tdb, double p, double RH_fraction);
PsychroRhArrays from_Tdb_p_RH(const PsychroArg& Tdb, const PsychroArg& p, const PsychroArg& RH_fraction);

// Wet bulb by the solver, then the relative humidity of that wet bulb.
PsychroTdewResult from_Tdb_p_Tdew(double Tdb, double p, double Tdew);
PsychroTdewArrays from_Tdb_p_Tdew(const PsychroArg& Tdb, const PsychroArg& p, const PsychroArg& Tdew);

namespace detail {
// The iterative array forms (dew point, wet bulb and the states built on them) run arrays of at
// least this many elements in chunks on the thread pool. Returns the previous length. For tests
// that hold the chunked run to the serial one.
Eigen::Index set_parallel_min_size(Eigen::Index n);
}  // namespace detail

}  // namespace tavoline::psychrometrics
