#pragma once
// Which pressure a year of weather stands at: the median of its valid station pressures, unless
// that contradicts the site's elevation, when the standard atmosphere of the elevation is the
// better reference. Every page that takes a pressure from the data asks here.

#include "core/psychrometrics.h"

#include <QString>

#include <limits>
#include <span>

namespace tavoline {

class EPWData;

namespace station_pressure {

// Weather moves a station's pressure by a few per cent around the standard atmosphere of its
// height; a median further off than this says the pressure column, its unit or the elevation
// is wrong, and the elevation's pressure is the better reference.
inline constexpr double CONTRADICTION_FRACTION = 0.03;

// The median of the station pressures (Pa) between 50 and 120 kPa, in kPa; `default_kpa`
// without one.
double reference_pressure_kpa(std::span<const double> station_pa, double default_kpa = psychrometrics::P_DEFAULT);

struct Check {
    double median_kpa = std::numeric_limits<double>::quiet_NaN();  // NaN without a valid pressure
    double standard_kpa = std::numeric_limits<double>::quiet_NaN();
    bool contradicts = false;  // beyond the fraction, both values known
    QString notice;            // why the elevation's pressure is recommended; empty unless contradicts
};
// The median of the valid station pressures against the standard atmosphere at the elevation;
// a NaN elevation contradicts nothing.
Check check(std::span<const double> station_pa, double elevation_m);

struct DataPressure {
    Check check;  // of the data's pressure column and elevation (none without a location)
    double kpa = psychrometrics::P_DEFAULT;  // the elevation's where the median contradicts it, else the median
};
DataPressure data_pressure(const EPWData& data);

}  // namespace station_pressure
}  // namespace tavoline
