#pragma once
// Moist-air quantities that tests of states and processes state their cases in.

#include "core/psychrometrics.h"

namespace tavoline::test {

// The standard sea-level pressure under the short name the formulae give it, kPa.
inline constexpr double P = psychrometrics::P_DEFAULT;

// The humidity ratio of saturated air, g/kg.
inline double sat_gkg(double T, double p = P) { return 1000.0 * psychrometrics::sat_humidity_ratio(T, p); }

}  // namespace tavoline::test
