#include "core/psychrometrics.h"

#include "core/array_ops.h"
#include "core/errors.h"
#include "core/parallel_chunks.h"

#include <QString>

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

namespace tavoline::psychrometrics {

using array_ops::nan_clip;
using array_ops::nan_max;
using array_ops::nan_min;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double KELVIN_OFFSET = 273.15;
constexpr double C_WB_COLD_TERM = 0.24;  // wet-bulb coefficient of the ice form
constexpr double SPEC_VOLUME_VAPOUR_TERM = 1.607858;

// Hyland–Wexler (1983): C1..C7 over ice, C8..C13 over liquid water; T in K, pws in Pa.
constexpr double C1 = -5674.5359;
constexpr double C2 = 6.3925247;
constexpr double C3 = -0.009677843;
constexpr double C4 = 6.2215701e-07;
constexpr double C5 = 2.0747825e-09;
constexpr double C6 = -9.484024e-13;
constexpr double C7 = 4.1635019;
constexpr double C8 = -5800.2206;
constexpr double C9 = 1.3914993;
constexpr double C10 = -0.048640239;
constexpr double C11 = 4.1764768e-05;
constexpr double C12 = -1.4452093e-08;
constexpr double C13 = 6.5459673;

template <class... T>
bool all_finite(T... values) {
    return (std::isfinite(values) && ...);
}

enum class Target { RH, Tdew };

Target parse_target(QAnyStringView target_name) {
    if (target_name == QAnyStringView(u"RH")) return Target::RH;
    if (target_name == QAnyStringView(u"Tdew")) return Target::Tdew;
    throw ValueError(QStringLiteral("target_name 必须为 'RH' 或 'Tdew'"));
}

// The common length of the arguments under broadcasting; checked before any element is read.
Eigen::Index broadcast_size(std::initializer_list<Eigen::Index> sizes) {
    Eigen::Index n = 1;
    for (const Eigen::Index size : sizes) {
        if (size == 1 || size == n) continue;
        if (n != 1) {
            throw ValueError(QStringLiteral("湿空气计算的数组参数长度不一致（%1 与 %2），无法逐元素对应")
                                 .arg(qlonglong(n))
                                 .arg(qlonglong(size)));
        }
        n = size;
    }
    return n;
}

// One pass over the broadcast shape, the scalar kernel applied element by element.
template <class Kernel, class... Args>
Eigen::ArrayXd map_elements(const Kernel& kernel, const Args&... args) {
    const Eigen::Index n = broadcast_size({args.size()...});
    Eigen::ArrayXd out(n);
    for (Eigen::Index i = 0; i < n; ++i) out[i] = kernel(args[i]...);
    return out;
}

// Below this length the pool costs more than it saves.
std::atomic<Eigen::Index> parallel_min_size{1024};

// Element by element over [0, n); long arrays in chunks on the thread pool.
template <class Element>
void for_each_element(Eigen::Index n, const Element& element) {
    if (n < parallel_min_size.load(std::memory_order_relaxed)) {
        for (Eigen::Index i = 0; i < n; ++i) element(i);
        return;
    }
    parallel_chunks::run(n, [&](std::int64_t begin, std::int64_t end) {
        for (Eigen::Index i = begin; i < end; ++i) element(i);
    });
}

// map_elements for the iterative kernels, whose elements are costly enough to share out.
template <class Kernel, class... Args>
Eigen::ArrayXd map_elements_shared(const Kernel& kernel, const Args&... args) {
    const Eigen::Index n = broadcast_size({args.size()...});
    Eigen::ArrayXd out(n);
    for_each_element(n, [&](Eigen::Index i) { out[i] = kernel(args[i]...); });
    return out;
}

// ln of the saturation pressure in Pa; NaN outside −100..200 °C.
double ln_sat_pressure_Pa(double T) {
    if (!(T >= MIN_T_C && T <= MAX_T_C)) return NaN;
    const double tk = T + KELVIN_OFFSET;
    const double tk2 = tk * tk;
    const double tk3 = tk2 * tk;
    return T <= TRIPLE_POINT_WATER_C
               ? C1 / tk + C2 + C3 * tk + C4 * tk2 + C5 * tk3 + C6 * (tk2 * tk2) + C7 * std::log(tk)
               : C8 / tk + C9 + C10 * tk + C11 * tk2 + C12 * tk3 + C13 * std::log(tk);
}

// Relative humidity of a wet-bulb state with the dry bulb's saturation pressure already known, so
// that the solver's iterations need not recompute it.
double relative_humidity_with_pws(double Tdb, double Twb, double p, double pws_db) {
    return part_pressure_kPa(Tdb, Twb, p) / pws_db;
}

double dew_point_of_humidity_ratio(double Tdb, double W, double p) {
    return nan_min(dew_point_from_vapour_pressure_kPa(vapour_pressure_from_humidity_ratio_kPa(W, p)), Tdb);
}

double solve_twb_element(double Tdb, double p, Target kind, double target, const std::optional<double>& lo,
                         const std::optional<double>& hi, int max_iter) {
    const double pws_db = sat_pressure_kPa(Tdb);  // NaN unless Tdb is finite and within range
    if (!(std::isfinite(p) && p > pws_db)) return NaN;

    double lower = NaN;
    double target_rh = NaN;
    if (kind == Target::RH) {
        if (!(std::isfinite(target) && target >= 0.0 && target <= 1.0)) return NaN;
        lower = target == 0.0 ? MIN_T_C : dew_point_from_vapour_pressure_kPa(target * pws_db);
        target_rh = target;
    } else {
        if (!(std::isfinite(target) && target <= Tdb)) return NaN;
        lower = nan_min(target, Tdb);
        target_rh = nan_clip(sat_pressure_kPa(target) / pws_db, 0.0, 1.0);
    }
    // A dew point below the saturation range has no relative-humidity equivalent: every residual
    // would be NaN and the untouched bracket midpoint would pass for a wet bulb.
    if (!std::isfinite(target_rh)) return NaN;

    double a = nan_max(nan_min(lower, Tdb), MIN_T_C);
    double b = nan_min(Tdb, MAX_T_C);
    if (lo) a = nan_max(a, *lo);
    if (hi) b = nan_min(b, *hi);

    // Fixed step count, no convergence test: every element costs the same and results reproduce.
    double mid = (a + b) / 2.0;
    for (int k = 0; k < max_iter; ++k) {
        const double residual = relative_humidity_with_pws(Tdb, mid, p, pws_db) - target_rh;
        if (residual > 0.0) {
            b = mid;
        } else if (residual <= 0.0) {
            a = mid;
        }
        mid = (a + b) / 2.0;
    }
    return mid;
}

}  // namespace

double sat_pressure_kPa(double T) { return std::exp(ln_sat_pressure_Pa(T)) / 1000.0; }  // as the dew point's search

double sat_humidity_ratio(double T, double p) {
    return humidity_ratio_from_vapour_pressure_kPa(sat_pressure_kPa(T), p);
}

double humidity_ratio_from_vapour_pressure_kPa(double pw, double p) {
    if (!(all_finite(pw, p) && pw >= 0.0 && p > pw)) return NaN;
    return WATER_AIR_MASS_RATIO * pw / (p - pw);
}

double vapour_pressure_from_humidity_ratio_kPa(double W, double p) {
    if (!(all_finite(W, p) && W >= 0.0 && p > 0.0)) return NaN;
    return p * W / (WATER_AIR_MASS_RATIO + W);
}

double vapour_pressure_from_relative_humidity_kPa(double T, double RH_fraction) {
    if (!(RH_fraction >= 0.0 && RH_fraction <= 1.0)) return NaN;
    return RH_fraction * sat_pressure_kPa(T);
}

double humidity_ratio_from_relative_humidity(double T, double p, double RH_fraction) {
    return humidity_ratio_from_vapour_pressure_kPa(vapour_pressure_from_relative_humidity_kPa(T, RH_fraction), p);
}

double relative_humidity_from_humidity_ratio(double T, double p, double W) {
    const double rh = vapour_pressure_from_humidity_ratio_kPa(W, p) / sat_pressure_kPa(T);
    return (rh >= 0.0 && rh <= 1.0) ? rh : NaN;
}

double enthalpy_from_humidity_ratio(double T, double W) {
    if (!(all_finite(T, W) && W >= 0.0)) return NaN;
    return C_PA * T + W * (W_CENT + HFG_TDB * T);
}

double humidity_ratio_from_enthalpy(double T, double h) {
    if (!all_finite(T, h)) return NaN;
    const double denominator = W_CENT + HFG_TDB * T;
    if (!(denominator > 0.0)) return NaN;
    const double W = (h - C_PA * T) / denominator;
    return W >= 0.0 ? W : NaN;
}

double dry_bulb_from_enthalpy_humidity_ratio(double h, double W) {
    if (!(all_finite(h, W) && W >= 0.0)) return NaN;
    const double denominator = C_PA + HFG_TDB * W;
    if (!(denominator > 0.0)) return NaN;
    return (h - W_CENT * W) / denominator;
}

double moist_air_specific_heat(double W) {
    if (!(std::isfinite(W) && W >= 0.0)) return NaN;
    return C_PA + HFG_TDB * W;
}

double spec_volume_from_humidity_ratio(double T, double W, double p) {
    if (!(all_finite(T, W, p) && W >= 0.0 && p > 0.0)) return NaN;
    return R_DA * (T + KELVIN_OFFSET) * (1.0 + SPEC_VOLUME_VAPOUR_TERM * W) / p;
}

double dry_bulb_from_spec_volume_humidity_ratio(double v, double W, double p) {
    if (!(all_finite(v, W, p) && v > 0.0 && W >= 0.0 && p > 0.0)) return NaN;
    return v * p / (R_DA * (1.0 + SPEC_VOLUME_VAPOUR_TERM * W)) - KELVIN_OFFSET;
}

double humidity_ratio(double Tdb, double Twb, double p) {
    const double ws = sat_humidity_ratio(Twb, p);
    if (!(std::isfinite(Tdb) && std::isfinite(ws))) return NaN;
    // The form switches at a wet bulb of 0 °C; ws itself switches to ice at 0.01 °C.
    const double W = Twb >= 0.0
                         ? ((C_WB_WARM - C_WB_TERM * Twb) * ws - C_PA * (Tdb - Twb)) /
                               (C_WB_WARM + HFG_TDB * Tdb - HFG_TWB * Twb)
                         : ((C_WB_COLD - C_WB_COLD_TERM * Twb) * ws - C_PA * (Tdb - Twb)) /
                               (C_WB_COLD + HFG_TDB * Tdb - HFG_TWB_COLD * Twb);
    return nan_max(W, 0.0);
}

double part_pressure_kPa(double Tdb, double Twb, double p) {
    return vapour_pressure_from_humidity_ratio_kPa(humidity_ratio(Tdb, Twb, p), p);
}

double dew_point_from_vapour_pressure_kPa(double pw, double lo, double hi, int max_iter) {
    if (!(std::isfinite(pw) && pw > 0.0)) return NaN;
    // Comparing logarithms spares the exp of most steps. Only near the root could the rounding
    // of log and exp decide, and there the pressures themselves are compared, so that every step
    // goes the way the comparison of pressures sends it (saturated states keep their dew point
    // at the dry bulb). A NaN outside the range compares false either way.
    constexpr double ROUNDING_BAND = 1e-12;  // far above the few 1e-15 that log and exp can err
    const double ln_pw_Pa = std::log(pw) + 3.0 * std::numbers::ln10;
    double a = lo;
    double b = hi;
    for (int k = 0; k < max_iter; ++k) {
        const double mid = (a + b) / 2.0;
        const double ln_pws = ln_sat_pressure_Pa(mid);
        const bool below = std::abs(ln_pws - ln_pw_Pa) > ROUNDING_BAND ? ln_pws < ln_pw_Pa
                                                                        : std::exp(ln_pws) / 1000.0 < pw;
        if (below) {
            a = mid;
        } else {
            b = mid;
        }
    }
    return (a + b) / 2.0;
}

double dew_point(double Tdb, double Twb, double p) {
    return dew_point_of_humidity_ratio(Tdb, humidity_ratio(Tdb, Twb, p), p);
}

double relative_humidity(double Tdb, double Twb, double p) {
    return relative_humidity_with_pws(Tdb, Twb, p, sat_pressure_kPa(Tdb));
}

double enthalpy(double Tdb, double Twb, double p) {
    return enthalpy_from_humidity_ratio(Tdb, humidity_ratio(Tdb, Twb, p));
}

double solve_twb(double Tdb, double p, QAnyStringView target_name, double target, std::optional<double> lo,
                 std::optional<double> hi, int max_iter) {
    return solve_twb_element(Tdb, p, parse_target(target_name), target, lo, hi, max_iter);
}

PsychroRhResult from_Tdb_p_RH(double Tdb, double p, double RH_fraction) {
    const double twb =
        solve_twb_element(Tdb, p, Target::RH, RH_fraction, std::nullopt, std::nullopt, WET_BULB_ITERATIONS);
    const double W = humidity_ratio(Tdb, twb, p);
    return {twb, dew_point_of_humidity_ratio(Tdb, W, p), W, enthalpy_from_humidity_ratio(Tdb, W)};
}

PsychroTdewResult from_Tdb_p_Tdew(double Tdb, double p, double Tdew) {
    const double twb = solve_twb_element(Tdb, p, Target::Tdew, Tdew, std::nullopt, std::nullopt, WET_BULB_ITERATIONS);
    return {twb, relative_humidity(Tdb, twb, p)};
}

// Array forms: each runs its scalar kernel over the broadcast shape, so both forms agree bit for bit.

Eigen::ArrayXd sat_pressure_kPa(const PsychroArg& T) {
    return map_elements([](double t) { return sat_pressure_kPa(t); }, T);
}

Eigen::ArrayXd sat_humidity_ratio(const PsychroArg& T, const PsychroArg& p) {
    return map_elements([](double t, double pk) { return sat_humidity_ratio(t, pk); }, T, p);
}

Eigen::ArrayXd humidity_ratio_from_vapour_pressure_kPa(const PsychroArg& pw, const PsychroArg& p) {
    return map_elements([](double w, double pk) { return humidity_ratio_from_vapour_pressure_kPa(w, pk); }, pw, p);
}

Eigen::ArrayXd vapour_pressure_from_humidity_ratio_kPa(const PsychroArg& W, const PsychroArg& p) {
    return map_elements([](double w, double pk) { return vapour_pressure_from_humidity_ratio_kPa(w, pk); }, W, p);
}

Eigen::ArrayXd vapour_pressure_from_relative_humidity_kPa(const PsychroArg& T, const PsychroArg& RH_fraction) {
    return map_elements([](double t, double rh) { return vapour_pressure_from_relative_humidity_kPa(t, rh); }, T,
                        RH_fraction);
}

Eigen::ArrayXd humidity_ratio_from_relative_humidity(const PsychroArg& T, const PsychroArg& p,
                                                     const PsychroArg& RH_fraction) {
    return map_elements(
        [](double t, double pk, double rh) { return humidity_ratio_from_relative_humidity(t, pk, rh); }, T, p,
        RH_fraction);
}

Eigen::ArrayXd relative_humidity_from_humidity_ratio(const PsychroArg& T, const PsychroArg& p,
                                                     const PsychroArg& W) {
    return map_elements(
        [](double t, double pk, double w) { return relative_humidity_from_humidity_ratio(t, pk, w); }, T, p, W);
}

Eigen::ArrayXd enthalpy_from_humidity_ratio(const PsychroArg& T, const PsychroArg& W) {
    return map_elements([](double t, double w) { return enthalpy_from_humidity_ratio(t, w); }, T, W);
}

Eigen::ArrayXd humidity_ratio_from_enthalpy(const PsychroArg& T, const PsychroArg& h) {
    return map_elements([](double t, double hk) { return humidity_ratio_from_enthalpy(t, hk); }, T, h);
}

Eigen::ArrayXd dry_bulb_from_enthalpy_humidity_ratio(const PsychroArg& h, const PsychroArg& W) {
    return map_elements([](double hk, double w) { return dry_bulb_from_enthalpy_humidity_ratio(hk, w); }, h, W);
}

Eigen::ArrayXd moist_air_specific_heat(const PsychroArg& W) {
    return map_elements([](double w) { return moist_air_specific_heat(w); }, W);
}

Eigen::ArrayXd spec_volume_from_humidity_ratio(const PsychroArg& T, const PsychroArg& W, const PsychroArg& p) {
    return map_elements([](double t, double w, double pk) { return spec_volume_from_humidity_ratio(t, w, pk); }, T,
                        W, p);
}

Eigen::ArrayXd dry_bulb_from_spec_volume_humidity_ratio(const PsychroArg& v, const PsychroArg& W,
                                                        const PsychroArg& p) {
    return map_elements(
        [](double vk, double w, double pk) { return dry_bulb_from_spec_volume_humidity_ratio(vk, w, pk); }, v, W, p);
}

Eigen::ArrayXd humidity_ratio(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p) {
    return map_elements([](double db, double wb, double pk) { return humidity_ratio(db, wb, pk); }, Tdb, Twb, p);
}

Eigen::ArrayXd part_pressure_kPa(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p) {
    return map_elements([](double db, double wb, double pk) { return part_pressure_kPa(db, wb, pk); }, Tdb, Twb, p);
}

Eigen::ArrayXd dew_point_from_vapour_pressure_kPa(const PsychroArg& pw, double lo, double hi, int max_iter) {
    return map_elements_shared([=](double w) { return dew_point_from_vapour_pressure_kPa(w, lo, hi, max_iter); }, pw);
}

Eigen::ArrayXd dew_point(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p) {
    return map_elements_shared([](double db, double wb, double pk) { return dew_point(db, wb, pk); }, Tdb, Twb, p);
}

Eigen::ArrayXd relative_humidity(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p) {
    return map_elements([](double db, double wb, double pk) { return relative_humidity(db, wb, pk); }, Tdb, Twb, p);
}

Eigen::ArrayXd enthalpy(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p) {
    return map_elements([](double db, double wb, double pk) { return enthalpy(db, wb, pk); }, Tdb, Twb, p);
}

Eigen::ArrayXd solve_twb(const PsychroArg& Tdb, const PsychroArg& p, QAnyStringView target_name,
                         const PsychroArg& target, std::optional<double> lo, std::optional<double> hi,
                         int max_iter) {
    const Eigen::Index n = broadcast_size({Tdb.size(), p.size(), target.size()});
    const Target kind = parse_target(target_name);
    Eigen::ArrayXd out(n);
    for_each_element(n, [&](Eigen::Index i) { out[i] = solve_twb_element(Tdb[i], p[i], kind, target[i], lo, hi, max_iter); });
    return out;
}

PsychroRhArrays from_Tdb_p_RH(const PsychroArg& Tdb, const PsychroArg& p, const PsychroArg& RH_fraction) {
    const Eigen::Index n = broadcast_size({Tdb.size(), p.size(), RH_fraction.size()});
    PsychroRhArrays out{Eigen::ArrayXd(n), Eigen::ArrayXd(n), Eigen::ArrayXd(n), Eigen::ArrayXd(n)};
    for_each_element(n, [&](Eigen::Index i) {
        const PsychroRhResult r = from_Tdb_p_RH(Tdb[i], p[i], RH_fraction[i]);
        out.twb_C[i] = r.twb_C;
        out.tdew_C[i] = r.tdew_C;
        out.W_kgkg[i] = r.W_kgkg;
        out.h_kJkg[i] = r.h_kJkg;
    });
    return out;
}

PsychroTdewArrays from_Tdb_p_Tdew(const PsychroArg& Tdb, const PsychroArg& p, const PsychroArg& Tdew) {
    const Eigen::Index n = broadcast_size({Tdb.size(), p.size(), Tdew.size()});
    PsychroTdewArrays out{Eigen::ArrayXd(n), Eigen::ArrayXd(n)};
    for_each_element(n, [&](Eigen::Index i) {
        const PsychroTdewResult r = from_Tdb_p_Tdew(Tdb[i], p[i], Tdew[i]);
        out.twb_C[i] = r.twb_C;
        out.RH_fraction[i] = r.RH_fraction;
    });
    return out;
}

namespace detail {

Eigen::Index set_parallel_min_size(Eigen::Index n) { return parallel_min_size.exchange(n); }

}  // namespace detail
}  // namespace tavoline::psychrometrics
