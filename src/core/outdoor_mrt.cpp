/*
 * Turns dates, place and EPW radiation into mean radiant temperatures for a person in shade and in
 * sun. solar_position gives the sun's angles, solar_projected_area_factor reads from them the
 * share of the body that the beam strikes, and epw_mrt_scenarios balances absorbed longwave and
 * shortwave radiation against the body's emission. All three accept inputs of one value or of a
 * common length and take elements through element(). Records that cannot be evaluated yield NaN
 * angles and temperatures, but a projected area of zero.
 */
#include "core/outdoor_mrt.h"

#include "core/outdoor_inputs.h"

#include <QString>

#include <algorithm>
#include <array>
#include <limits>
#include <numbers>

namespace tavoline::outdoor_comfort {

using detail::element;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Multiplying by DEG turns degrees into radians and dividing by it turns radians into degrees.
constexpr double DEG = std::numbers::pi / 180.0;

// Python's float modulo: the result takes the sign of the divisor.
double floor_mod(double x, double m) {
    // std::fmod keeps the sign of x, so -30 by 360 leaves -30, which becomes 330 here. The
    // divisors used in this code are positive.
    const double r = std::fmod(x, m);
    return r < 0.0 ? r + m : r;
}

// ---------------------------------------------------------------------------------------------
// Projected-area tables: rows are the relative azimuth 0..180° in 15° steps (0 = sun straight
// ahead), columns the solar altitude 0..90° in 15° steps.

constexpr int AZIMUTH_NODES = 13;
constexpr int ALTITUDE_NODES = 7;
constexpr double NODE_STEP = 15.0;
using AreaTable = std::array<std::array<double, ALTITUDE_NODES>, AZIMUTH_NODES>;

// The last column is the same in every row, because with the sun overhead the facing direction
// makes no difference. The same holds for the sitting table.
constexpr AreaTable FP_STANDING = {{
    {0.35, 0.35, 0.314, 0.258, 0.206, 0.144, 0.082},
    {0.342, 0.342, 0.31, 0.252, 0.2, 0.14, 0.082},
    {0.33, 0.33, 0.3, 0.244, 0.19, 0.132, 0.082},
    {0.31, 0.31, 0.275, 0.228, 0.175, 0.124, 0.082},
    {0.283, 0.283, 0.251, 0.208, 0.16, 0.114, 0.082},
    {0.252, 0.252, 0.228, 0.188, 0.15, 0.108, 0.082},
    {0.23, 0.23, 0.214, 0.18, 0.148, 0.108, 0.082},
    {0.242, 0.242, 0.222, 0.18, 0.153, 0.112, 0.082},
    {0.274, 0.274, 0.245, 0.203, 0.165, 0.116, 0.082},
    {0.304, 0.304, 0.27, 0.22, 0.174, 0.121, 0.082},
    {0.328, 0.328, 0.29, 0.234, 0.183, 0.125, 0.082},
    {0.344, 0.344, 0.304, 0.244, 0.19, 0.128, 0.082},
    {0.347, 0.347, 0.308, 0.246, 0.191, 0.128, 0.082},
}};

constexpr AreaTable FP_SITTING = {{
    {0.29, 0.324, 0.305, 0.303, 0.262, 0.224, 0.177},
    {0.292, 0.328, 0.294, 0.288, 0.268, 0.227, 0.177},
    {0.288, 0.332, 0.298, 0.29, 0.264, 0.222, 0.177},
    {0.274, 0.326, 0.294, 0.289, 0.252, 0.214, 0.177},
    {0.254, 0.308, 0.28, 0.276, 0.241, 0.202, 0.177},
    {0.23, 0.282, 0.262, 0.26, 0.233, 0.193, 0.177},
    {0.216, 0.26, 0.248, 0.244, 0.22, 0.186, 0.177},
    {0.234, 0.258, 0.236, 0.227, 0.208, 0.18, 0.177},
    {0.262, 0.26, 0.224, 0.208, 0.196, 0.176, 0.177},
    {0.28, 0.26, 0.21, 0.192, 0.184, 0.17, 0.177},
    {0.298, 0.256, 0.194, 0.174, 0.168, 0.168, 0.177},
    {0.306, 0.25, 0.18, 0.156, 0.156, 0.166, 0.177},
    {0.3, 0.24, 0.168, 0.152, 0.152, 0.164, 0.177},
}};

using AreaProfile = std::array<double, ALTITUDE_NODES>;

// Each altitude column averaged over the relative azimuth 0..180° by the trapezoid rule.
constexpr AreaProfile orientation_average(const AreaTable& table) {
    AreaProfile means{};
    for (int j = 0; j < ALTITUDE_NODES; ++j) {
        double sum = 0.0;
        // Twelve strips of 15° cover the 180° that the sum is divided by, so a constant column
        // keeps its value: 0.082 at 90° altitude stays 0.082.
        for (int k = 0; k + 1 < AZIMUTH_NODES; ++k) sum += (table[k][j] + table[k + 1][j]) / 2.0 * NODE_STEP;
        means[j] = sum / 180.0;
    }
    return means;
}

constexpr AreaProfile FP_STANDING_AVERAGE = orientation_average(FP_STANDING);
constexpr AreaProfile FP_SITTING_AVERAGE = orientation_average(FP_SITTING);

// The cell of a clipped coordinate and the position inside it; the top node falls into the
// last cell at its upper edge.
struct Cell {
    int index;
    double fraction;
};

Cell cell_of(double x, int last_cell) {
    // For an altitude of 40° the position is 2.67, giving index 2 and fraction 0.67. At 90° the
    // position is 6, the index is held at 5 and the fraction becomes 1, so reading index + 1 stays
    // inside the table.
    const double position = std::clamp(x / NODE_STEP, 0.0, double(last_cell + 1));
    const int index = std::min(int(position), last_cell);
    return {index, position - index};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Solar position

SolarAngles solar_position(const IntValues& months, const IntValues& days, const Values& epw_hours,
                           double latitude, double longitude, double timezone) {
    const Eigen::Index n =
        detail::broadcast_length({{"month", months.size()}, {"day", days.size()}, {"epw_hour", epw_hours.size()}});
    // Both arrays start as NaN, so a record skipped in the loop below, or a location that is not
    // finite, needs no further marking.
    SolarAngles angles{Eigen::ArrayXd::Constant(n, NaN), Eigen::ArrayXd::Constant(n, NaN)};
    if (!(std::isfinite(latitude) && std::isfinite(longitude) && std::isfinite(timezone))) return angles;

    // The input carries no year, so a single 29 February anywhere makes the whole series a leap
    // year. That lets the date itself pass the day check and moves later dates by one: 1 March is
    // day 61 instead of 60.
    bool leap = false;
    for (Eigen::Index i = 0; i < n && !leap; ++i) leap = element(months, i) == 2 && element(days, i) == 29;
    std::array<int, 12> month_days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (leap) month_days[1] = 29;
    std::array<int, 12> days_before{};
    for (int m = 1; m < 12; ++m) days_before[m] = days_before[m - 1] + month_days[m - 1];
    const double year_days = leap ? 366.0 : 365.0;

    const double phi = latitude * DEG;
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::int64_t month = element(months, i);
        const std::int64_t day = element(days, i);
        const double hour = element(epw_hours, i);
        // The month has to be checked before it is used as an index into month_days on the next
        // line.
        if (month < 1 || month > 12 || !std::isfinite(hour)) continue;
        if (day < 1 || day > month_days[month - 1]) continue;

        const double day_of_year = double(days_before[month - 1] + day);
        // An EPW hour names the end of its interval, so the sun is taken at the middle: hour 12
        // stands for 11.5. The clamp brings hour 0 to 0.5 and hours above 24 to 23.5.
        const double local_time = std::clamp(hour, 1.0, 24.0) - 0.5;
        // The angle of the year in radians, zero at noon on 1 January. It drives both series
        // below, the equation of time in minutes and the declination in radians.
        const double g = 2.0 * std::numbers::pi / year_days * (day_of_year - 1.0 + (local_time - 12.0) / 24.0);
        const double equation_of_time = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                                  0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
        const double declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                                   0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                                   0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
        // All terms are minutes: four per degree of longitude and sixty per hour of time zone. At
        // 120° east in zone 8 the two cancel (480 - 480) and only the equation of time remains.
        const double time_offset = equation_of_time + 4.0 * longitude - 60.0 * timezone;
        // The offset can push the time over midnight. Minute 30 with an offset of -60 gives -30,
        // which wraps to 1410 of the day before.
        const double true_solar_time = floor_mod(local_time * 60.0 + time_offset, 1440.0);
        // A minute of solar time is a quarter degree, and solar noon at 720 minutes gives 0;
        // mornings are negative, afternoons positive.
        const double hour_angle = (true_solar_time / 4.0 - 180.0) * DEG;

        // Rounding can carry the sum slightly beyond 1 in size, where std::acos would return NaN.
        const double cos_zenith = std::clamp(
            sin_phi * std::sin(declination) + cos_phi * std::cos(declination) * std::cos(hour_angle), -1.0, 1.0);
        angles.altitude[i] = 90.0 - std::acos(cos_zenith) / DEG;
        const double azimuth = std::atan2(std::sin(hour_angle),
                                          std::cos(hour_angle) * sin_phi - std::tan(declination) * cos_phi);
        // atan2 measures from south with west positive; adding 180° turns this into a bearing
        // clockwise from north, so a sun due south gives 180.
        angles.azimuth[i] = floor_mod(azimuth / DEG + 180.0, 360.0);
    }
    return angles;
}

// ---------------------------------------------------------------------------------------------
// Projected-area factor

Eigen::ArrayXd solar_projected_area_factor(const Values& altitude, const Values& solar_azimuth, QStringView posture,
                                           double body_azimuth) {
    const Eigen::Index n =
        detail::broadcast_length({{"altitude", altitude.size()}, {"solar_azimuth", solar_azimuth.size()}});
    // Any posture other than sitting, in whatever case, uses the standing table.
    const bool sitting = posture.compare(u"sitting", Qt::CaseInsensitive) == 0;
    const AreaTable& table = sitting ? FP_SITTING : FP_STANDING;
    const AreaProfile& averaged = sitting ? FP_SITTING_AVERAGE : FP_STANDING_AVERAGE;
    // A NaN facing direction cannot be placed against the sun: it counts as not given.
    const bool orientation_averaged = !(std::isfinite(body_azimuth) && body_azimuth >= 0.0);

    // Zero stays for a sun at or below the horizon and for angles that are not finite, so the
    // direct beam then adds nothing.
    Eigen::ArrayXd factor = Eigen::ArrayXd::Zero(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double alt = element(altitude, i);
        const double az = element(solar_azimuth, i);
        if (!(std::isfinite(alt) && std::isfinite(az) && alt > 0.0)) continue;
        const Cell a = cell_of(std::min(alt, 90.0), ALTITUDE_NODES - 2);
        if (orientation_averaged) {
            factor[i] = (1.0 - a.fraction) * averaged[a.index] + a.fraction * averaged[a.index + 1];
            continue;
        }
        // Folds the difference of the two bearings into 0..180°, the range of the table rows,
        // treating left and right alike. A sun at 350° and a body facing 10° give 520, then 160,
        // then -20, and so 20°.
        const double relative = std::abs(floor_mod(az - body_azimuth + 180.0, 360.0) - 180.0);
        const Cell s = cell_of(relative, AZIMUTH_NODES - 2);
        const auto& row = table[s.index];
        const auto& next = table[s.index + 1];
        // Bilinear interpolation between the four surrounding nodes: first along altitude within
        // two neighbouring azimuth rows, then between those rows. The four weights add up to 1.
        factor[i] = (1.0 - s.fraction) * ((1.0 - a.fraction) * row[a.index] + a.fraction * row[a.index + 1]) +
                    s.fraction * ((1.0 - a.fraction) * next[a.index] + a.fraction * next[a.index + 1]);
    }
    return factor;
}

// ---------------------------------------------------------------------------------------------
// Open-field MRT

MrtScenarios epw_mrt_scenarios(const Values& tdb, const Values& horiz_ir, const Values& ghi, const Values& dni,
                               const Values& dhi, const MrtParameters& parameters) {
    // An array of one element stands for every record, so the fixed factor takes the same path as
    // factors computed per record.
    const Eigen::ArrayXd factor = Eigen::ArrayXd::Constant(1, parameters.projected_area_factor);
    return epw_mrt_scenarios(tdb, horiz_ir, ghi, dni, dhi, factor, parameters);
}

MrtScenarios epw_mrt_scenarios(const Values& tdb, const Values& horiz_ir, const Values& ghi, const Values& dni,
                               const Values& dhi, const Values& projected_area_factor,
                               const MrtParameters& parameters) {
    using array_ops::nan_clip;
    const Eigen::Index n = detail::broadcast_length({{"tdb", tdb.size()},
                                                     {"horiz_ir", horiz_ir.size()},
                                                     {"ghi", ghi.size()},
                                                     {"dni", dni.size()},
                                                     {"dhi", dhi.size()},
                                                     {"projected_area_factor", projected_area_factor.size()}});
    // The parameters are limited once, before the loop. The sky view stays within 0.05..0.95, so
    // sky and ground both keep a share, and the emissivity of at least 0.7 keeps the divisor below
    // away from zero.
    const double albedo = nan_clip(parameters.albedo, 0.0, 1.0);
    const double f_sky = nan_clip(parameters.sky_view_factor, 0.05, 0.95);
    const double f_ground = 1.0 - f_sky;
    const double emissivity = nan_clip(parameters.emissivity, 0.7, 1.0);
    const double absorptivity = nan_clip(parameters.shortwave_absorptivity, 0.1, 1.0);
    const double transmittance = nan_clip(parameters.shade_transmittance, 0.0, 1.0);
    const double emitted = emissivity * SIGMA;

    MrtScenarios mrt{Eigen::ArrayXd(n), Eigen::ArrayXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        const double ta = element(tdb, i);
        const double ir = element(horiz_ir, i);
        const double g = element(ghi, i);
        const double b = element(dni, i);
        const double d = element(dhi, i);
        // The record is rejected as a whole, for shade as well as sun, even when only one of the
        // radiation values is at fault.
        if (!std::isfinite(ta) || radiation_missing(ir, g, b, d) || radiation_outlier(ir, g, b, d)) {
            mrt.shade[i] = mrt.sun[i] = NaN;
            continue;
        }
        const double fp = nan_clip(element(projected_area_factor, i), 0.0, 0.7);
        // The ground is taken at air temperature.
        const double ground = std::clamp(ta + 273.15, 150.0, 380.0);
        // The sky share takes the measured infrared, the ground share the black-body emission at
        // the ground temperature, and the body absorbs both by its emissivity.
        const double longwave = emissivity * (f_sky * ir + f_ground * SIGMA * ground * ground * ground * ground);
        // Diffuse sky light and global radiation reflected by the ground reach the body in both
        // scenarios.
        const double diffuse = f_sky * d + f_ground * albedo * g;
        // Shade and sun differ only in the direct beam. A transmittance of 0 removes it from the
        // shade case, and 1 makes the two cases equal.
        const double shade = absorptivity * (diffuse + transmittance * fp * b);
        const double sun = absorptivity * (diffuse + fp * b);
        // Solves emissivity * SIGMA * T^4 = absorbed radiation for T and converts it to °C.
        // Without shortwave the emissivity cancels out. The floor of 1.0 keeps the root at 1 K or
        // more, whatever the sum of the terms.
        mrt.shade[i] = std::pow(std::max((longwave + shade) / emitted, 1.0), 0.25) - 273.15;
        mrt.sun[i] = std::pow(std::max((longwave + sun) / emitted, 1.0), 0.25) - 273.15;
    }
    return mrt;
}

}  // namespace tavoline::outdoor_comfort
