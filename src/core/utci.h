#pragma once
// The Universal Thermal Climate Index by the operational approximation of its procedure: a
// sixth-order polynomial in air temperature, 10 m wind speed, radiant-minus-air temperature
// and vapour pressure. Whole arrays; pure functions.

#include "core/array_ops.h"
#include "core/method_ids.h"

#include <Eigen/Core>

namespace tavoline::outdoor_comfort {

using method_ids::UTCI_METHOD_ID;
using method_ids::UTCI_METHOD_VERSION;

// The ITS-90 saturation vapour pressure over water that the procedure is fitted with, in hPa;
// kept apart from the psychrometric engine's so that the index stays the procedure's own.
double utci_saturation_vapour_pressure_hPa(double ta_C);

// UTCI in °C per element, from air temperature (°C), mean radiant temperature (°C), wind speed
// at 10 m (m/s) and relative humidity (%). One value stands for every element; other lengths
// must agree (ValueError). NaN where an input is not finite or the RH lies outside 0..100;
// with `limit_inputs` also outside the fitted domain, bounds included: Ta -50..50 °C,
// Tmrt - Ta -30..70 K, wind 0.5..17 m/s.
Eigen::ArrayXd utci(const array_ops::Values& tdb, const array_ops::Values& tr,
                    const array_ops::Values& wind_speed_10m, const array_ops::Values& rh_pct,
                    bool limit_inputs = true);

}  // namespace tavoline::outdoor_comfort
