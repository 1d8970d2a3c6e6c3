#pragma once
// The radiation half of the outdoor-comfort engine: the solar position of each hour-ending EPW
// record, the projected-area factor of a standing or sitting person, and the mean radiant
// temperature of a person in an open field, in the shade and in the sun, from the EPW
// radiation fields. Element-wise over whole hourly arrays; pure functions.

#include "core/array_ops.h"
#include "core/method_ids.h"
#include "core/time_model.h"

#include <QStringView>

#include <Eigen/Core>

#include <cmath>

namespace tavoline::outdoor_comfort {

using method_ids::MRT_QUICK_METHOD_ID;
using method_ids::MRT_QUICK_VERSION;
using method_ids::MRT_SOLAR_METHOD_ID;
using method_ids::MRT_SOLAR_VERSION;

using Values = array_ops::Values;
using IntValues = Eigen::Ref<const IntColumn>;

inline constexpr double SIGMA = 5.670374419e-08;  // Stefan–Boltzmann constant, W/(m² K⁴)

struct SolarAngles {
    Eigen::ArrayXd altitude;  // degrees, negative below the horizon
    Eigen::ArrayXd azimuth;   // degrees clockwise from north, 0..360
};

// The sun at the midpoint of each hour-ending record (hour 1 is taken at 00:30 local standard
// time). The year is a leap year when any record given is dated 29 February. A single value
// stands for every record; other lengths must agree (ValueError). NaN for a record with an
// impossible month, day or hour, and for all records when the location is not finite.
SolarAngles solar_position(const IntValues& months, const IntValues& days, const Values& epw_hours,
                           double latitude, double longitude, double timezone);

// The fraction of the body surface projected onto a plane normal to the beam: the sitting
// table when `posture` is "sitting" in any case, else the standing one. A negative or
// non-finite `body_azimuth` stands for an occupant averaged over every facing direction.
// 0 for records with the sun at or below the horizon or without a finite position.
Eigen::ArrayXd solar_projected_area_factor(const Values& altitude, const Values& solar_azimuth,
                                           QStringView posture = u"standing", double body_azimuth = -1.0);

// Surface and body assumptions of the open-field MRT; clipped into their ranges before use.
struct MrtParameters {
    double albedo = 0.2;                  // 0..1
    double projected_area_factor = 0.25;  // 0..0.7; used when no per-record factor is given
    double shortwave_absorptivity = 0.7;  // 0.1..1
    double emissivity = 0.97;             // 0.7..1
    double sky_view_factor = 0.5;         // 0.05..0.95
    double shade_transmittance = 0.0;     // 0..1
};

struct MrtScenarios {
    Eigen::ArrayXd shade;  // °C
    Eigen::ArrayXd sun;    // °C
};

// EPW radiation that cannot be used: a value that is no finite number ...
inline bool radiation_missing(double horiz_ir, double ghi, double dni, double dhi) {
    return !(std::isfinite(horiz_ir) && std::isfinite(ghi) && std::isfinite(dni) && std::isfinite(dhi));
}
// ... or a finite value that is physically impossible.
inline bool radiation_outlier(double horiz_ir, double ghi, double dni, double dhi) {
    return (std::isfinite(horiz_ir) && (horiz_ir <= 0.0 || horiz_ir > 1500.0)) || ghi < 0.0 || dni < 0.0 ||
           dhi < 0.0;
}

// Shade and sun MRT per record from the dry bulb (°C) and the EPW radiation (Wh/m², read as the
// mean W/m² of the hour). NaN where the dry bulb is not finite or the radiation is missing or
// impossible. One value stands for every record; other lengths must agree (ValueError).
MrtScenarios epw_mrt_scenarios(const Values& tdb, const Values& horiz_ir, const Values& ghi, const Values& dni,
                               const Values& dhi, const MrtParameters& parameters = {});
// The same with one projected-area factor per record (or one value for all) in place of the
// parameter's.
MrtScenarios epw_mrt_scenarios(const Values& tdb, const Values& horiz_ir, const Values& ghi, const Values& dni,
                               const Values& dhi, const Values& projected_area_factor,
                               const MrtParameters& parameters = {});

}  // namespace tavoline::outdoor_comfort
