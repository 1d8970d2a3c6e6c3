/*
 * Builds complete moist-air records from a dry bulb with a humidity ratio or a relative humidity,
 * and derives adiabatic mixing, loads and volume flows from such records. A valid record is filled
 * in only by state_from_TW; the relative-humidity, saturation and mixing functions end in it, so
 * its saturation check covers them too. Unphysical input does not throw but gives a record with
 * valid false and NaN in the derived fields, and that NaN carries on through later arithmetic.
 * Nothing is shared between calls.
 */
#include "core/hvac_process.h"

#include "core/array_ops.h"
#include "core/errors.h"
#include "core/text_format.h"

#include <cmath>
#include <limits>

namespace tavoline {

// ordered_json keeps the pairs in the order written here, so moving a line changes the key order
// of the output.
nlohmann::ordered_json MoistAirState::to_json() const {
    return {{"Tdb", Tdb},
            {"W_gkg", W_gkg},
            {"W", W},
            {"RH", RH},
            {"H", H},
            {"DPT", DPT},
            {"Twb", Twb},
            {"Volume", Volume},
            {"p_kPa", p_kPa},
            {"valid", valid},
            {"status", status.toStdString()},
            {"reason", reason.toStdString()}};
}

namespace hvac_process {

namespace ps = psychrometrics;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The smallest load per kg/s that volumetric_flow_from_component_load divides by; a smaller one
// would give a huge, meaningless flow.
constexpr double MIN_COMPONENT_LOAD_KW = 1e-9;

MoistAirState invalid_state(double Tdb, double W_gkg, double p_kPa) {
    MoistAirState s;
    s.Tdb = Tdb;
    s.W_gkg = W_gkg;
    s.W = std::isfinite(W_gkg) ? W_gkg / 1000.0 : NaN;
    s.RH = s.H = s.DPT = s.Twb = s.Volume = NaN;
    s.p_kPa = p_kPa;
    s.valid = false;
    s.status = QString::fromUtf16(STATUS_INVALID);
    s.reason = QString::fromUtf16(REASON_INVALID);
    return s;
}

}  // namespace

bool is_valid_TW(double Tdb, double W_gkg, double p_kPa, double tolerance_gkg) {
    if (!(std::isfinite(Tdb) && std::isfinite(W_gkg) && std::isfinite(p_kPa))) return false;
    if (!(p_kPa > 0.0 && W_gkg >= 0.0)) return false;
    // A missing saturation humidity ratio (NaN) fails the comparison: no state exists there.
    return W_gkg <= 1000.0 * ps::sat_humidity_ratio(Tdb, p_kPa) + tolerance_gkg;
}

MoistAirState state_from_TW(double Tdb, double W_gkg, double p_kPa) {
    if (!is_valid_TW(Tdb, W_gkg, p_kPa)) return invalid_state(Tdb, W_gkg, p_kPa);

    MoistAirState s;
    s.Tdb = Tdb;
    s.W_gkg = W_gkg;
    s.W = W_gkg / 1000.0;
    s.p_kPa = p_kPa;
    const double pw = ps::vapour_pressure_from_humidity_ratio_kPa(s.W, p_kPa);
    // A state accepted within the tolerance band, or a saturated one whose ratio comes out a few
    // ulps above 1, is reported as saturated rather than left without RH and wet bulb.
    const double ratio = std::fmin(pw / ps::sat_pressure_kPa(Tdb), 1.0);
    s.RH = 100.0 * ratio;
    s.H = ps::enthalpy_from_humidity_ratio(Tdb, s.W);
    // Within the tolerance band pw can exceed the saturation pressure, which would put the dew
    // point above the dry bulb; the smaller of the two is kept.
    s.DPT = array_ops::nan_min(ps::dew_point_from_vapour_pressure_kPa(pw), Tdb);
    // Solved from the capped RH, so a point slightly above saturation gets the wet bulb of a
    // saturated state.
    s.Twb = ps::solve_twb(Tdb, p_kPa, u"RH", s.RH / 100.0);
    s.Volume = ps::spec_volume_from_humidity_ratio(Tdb, s.W, p_kPa);
    s.valid = true;
    s.status = QString::fromUtf16(STATUS_VALID);
    return s;
}

MoistAirState state_from_TRH(double Tdb, double RH_pct, double p_kPa) {
    if (!(std::isfinite(RH_pct) && RH_pct >= 0.0 && RH_pct <= 100.0)) {
        // The NaN ratio is certain to fail the check in state_from_TW, which returns the usual
        // invalid record with Tdb and the pressure kept; only the reason is then replaced.
        MoistAirState s = state_from_TW(Tdb, NaN, p_kPa);
        s.reason = QString::fromUtf16(REASON_RH_RANGE);
        return s;
    }
    const double W = ps::humidity_ratio_from_relative_humidity(Tdb, p_kPa, RH_pct / 100.0);
    return state_from_TW(Tdb, 1000.0 * W, p_kPa);
}

MoistAirState sat_state_at_T(double Tdb, double p_kPa) { return state_from_TRH(Tdb, 100.0, p_kPa); }

MixingRecord proc_mixing(const MoistAirState& a, const MoistAirState& b, double m_a_kgs, double m_b_kgs) {
    const double m = m_a_kgs + m_b_kgs;
    // Humidity and enthalpy mix by dry-air mass, and the temperature follows from both rather than
    // being averaged. With 0.3 kg/s at 0.018 and 0.7 kg/s at 0.010, W_m is 0.0054 + 0.0070 =
    // 0.0124.
    const double W_m = (m_a_kgs * a.W + m_b_kgs * b.W) / m;
    const double h_m = (m_a_kgs * a.H + m_b_kgs * b.H) / m;
    const double T_m = ps::dry_bulb_from_enthalpy_humidity_ratio(h_m, W_m);

    MixingRecord r;
    r.name = QStringLiteral("绝热混合");
    r.st_in = a;
    r.st_in_b = b;
    r.st_out = state_from_TW(T_m, 1000.0 * W_m, a.p_kPa);
    // For a mixture above saturation delta_T and delta_W stay usable, because an invalid record
    // keeps its inputs, while delta_H becomes NaN. The load fields keep their zero defaults.
    r.delta_T = r.st_out.Tdb - a.Tdb;
    r.delta_W = r.st_out.W_gkg - a.W_gkg;
    r.delta_H = r.st_out.H - a.H;
    r.m_dot_kgs = m;
    r.vol_flow_m3h = m * r.st_out.Volume * 3600.0;
    r.note = QStringLiteral("杠杆定律：混合点位于两状态点连线上，距 A 点比例 = m_b/(m_a+m_b) = %1%。")
                 .arg(text_format::qfixed(100.0 * m_b_kgs / m, 1));
    return r;
}

LoadRecord loads_between(const MoistAirState& start, const MoistAirState& end, double m_dot_kgs) {
    // Taken at the start humidity, so swapping start and end can change the size of the sensible
    // load when their moisture differs.
    const double cp = ps::moist_air_specific_heat(start.W);
    LoadRecord r;
    r.q_sens_kw = m_dot_kgs * cp * (end.Tdb - start.Tdb);
    r.q_total_kw = m_dot_kgs * (end.H - start.H);
    // The latent load is the remainder of the total, so the three always add up. At constant
    // humidity ratio the two are equal in exact arithmetic; what their difference keeps then is
    // the rounding of the enthalpies, and it is no load.
    r.q_lat_kw = r.q_total_kw - r.q_sens_kw;
    // The limit scales with the terms that were subtracted. At 1 kg/s with enthalpies 50 and 40,
    // cp 1.02 and 25 and 15 °C the sum is 130.8, which gives about 1.9e-12 kW. A NaN load fails
    // the comparison and stays NaN.
    const double rounding = 64.0 * std::numeric_limits<double>::epsilon() * std::abs(m_dot_kgs) *
                            (std::abs(start.H) + std::abs(end.H) + cp * (std::abs(start.Tdb) + std::abs(end.Tdb)));
    if (std::abs(r.q_lat_kw) <= rounding) {
        r.q_lat_kw = 0.0;
        r.q_total_kw = r.q_sens_kw;
    }
    r.moisture_gs = m_dot_kgs * (end.W_gkg - start.W_gkg);
    return r;
}

std::optional<double> volumetric_flow_from_component_load(double load_kw, const MoistAirState& start,
                                                          const MoistAirState& end, QAnyStringView component) {
    const bool sensible = component == QAnyStringView(u"sensible");
    if (!sensible && component != QAnyStringView(u"latent")) {
        throw ValueError(QStringLiteral("component must be 'sensible' or 'latent'"));
    }
    if (!(std::isfinite(load_kw) && std::isfinite(start.Volume) && start.Volume > 0.0)) return std::nullopt;
    // Loads are proportional to mass flow, so the load at 1 kg/s is the divisor that turns kW into
    // kg/s.
    const LoadRecord per_kgs = loads_between(start, end, 1.0);
    const double per = sensible ? per_kgs.q_sens_kw : per_kgs.q_lat_kw;
    if (!(std::isfinite(per) && std::abs(per) >= MIN_COMPONENT_LOAD_KW)) return std::nullopt;
    // 10 kW at 5 kW per kg/s needs 2 kg/s; at 0.85 m³/kg that is 2 · 0.85 · 3600 = 6120 m³/h. The
    // sign of the load is dropped.
    return std::abs(load_kw / per) * start.Volume * 3600.0;
}

}  // namespace hvac_process
}  // namespace tavoline
