#pragma once
// Whether a companion file (a STAT report, a DDY design-day file) describes the station of
// the EPW it lies beside: the same WMO number, or nearly the same place and height. A file of
// another station states another climate, so its values must not pass for the EPW's own.

#include "core/epw_io.h"

#include <QString>

#include <optional>

namespace tavoline {

// What a companion file states about its station; what it does not state stays empty.
struct StationIdentity {
    QString name;
    QString wmo;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation_m;
};

namespace station_match {

// Station coordinates are given to a hundredth of a degree or to the minute (up to about
// 1 km of rounding); two stations this close and this alike in height share a climate.
inline constexpr double MAX_DISTANCE_KM = 5.0;
inline constexpr double MAX_ELEVATION_DIFFERENCE_M = 50.0;

enum class Verdict {
    same,     // the same WMO number, or within both limits
    other,    // states another station
    unknown,  // states too little (or the EPW has no station) to tell
};

struct Check {
    Verdict verdict = Verdict::unknown;
    QString reason;  // Chinese; how the verdict was reached
    bool same() const { return verdict == Verdict::same; }
};

// Great-circle distance on the mean Earth sphere.
double haversine_km(double lat1, double lon1, double lat2, double lon2);

// `kind` names the file in the reason ("配套STAT", "DDY").
Check check(const StationIdentity& companion, const std::optional<Location>& epw, const QString& kind);

}  // namespace station_match
}  // namespace tavoline
