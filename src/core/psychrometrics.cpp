#include "core/psychrometrics.h"

#include "core/array_ops.h"
#include "core/errors.h"
#include "core/parallel_chunks.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>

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

// Relative humidity of a wet-bulb state with the dry bulb's saturation pressure already known.
double relative_humidity_with_pws(double Tdb, double Twb, double p, double pws_db) {
    return part_pressure_kPa(Tdb, Twb, p) / pws_db;
}

// The searches below run several elements side by side. One search is a chain of steps each
// waiting on the last, which leaves most of the core idle; independent chains interleaved keep
// it busy. Every lane does exactly what a lone search does, so a lane's result never depends
// on its neighbours, and a single element is simply one lane.
constexpr int LANES = 4;

template <int L>
using Lanes = std::array<double, L>;

bool same_bits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

// x where `pick`, else y, without a branch: the side a bisection step takes is as good as
// random, and a mispredicted jump would discard the other lanes' work in flight.
double select(bool pick, double x, double y) {
    const std::uint64_t mask = -std::uint64_t(pick);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(x) & mask) | (std::bit_cast<std::uint64_t>(y) & ~mask));
}

// How a step judges the midpoint.
enum Side : int { UNJUDGED = -1, LOW = 0, HIGH = 1 };

// One bisection step of every lane, the midpoint replacing the end that `side` names; false
// when no lane's bracket changed. Such a step is a fixed point: every later one would repeat
// it, so the search may end there on the very result the remaining steps would give.
template <int L, class Judge>
bool bisect_step(Lanes<L>& a, Lanes<L>& b, const Judge& side) {
    bool moved = false;
    for (int j = 0; j < L; ++j) {
        const double mid = (a[j] + b[j]) / 2.0;
        const int s = side(j, mid);
        const bool low = s == LOW;
        const bool high = s == HIGH;
        moved |= (low & !same_bits(a[j], mid)) | (high & !same_bits(b[j], mid));
        a[j] = select(low, mid, a[j]);
        b[j] = select(high, mid, b[j]);
    }
    return moved;
}

// Inverts the saturation pressure by a fixed number of bisection steps in [lo, hi].
template <int L>
Lanes<L> dew_points(const Lanes<L>& pw, double lo, double hi, int max_iter) {
    // Comparing logarithms spares the exp of most steps. Only near the root could the rounding
    // of log and exp decide, and there the pressures themselves are compared, so that every step
    // goes the way the comparison of pressures sends it (saturated states keep their dew point
    // at the dry bulb). A NaN outside the range compares false either way.
    constexpr double ROUNDING_BAND = 1e-12;  // far above the few 1e-15 that log and exp can err
    Lanes<L> ln_pw_Pa, a, b;
    for (int j = 0; j < L; ++j) ln_pw_Pa[j] = std::log(pw[j]) + 3.0 * std::numbers::ln10;
    a.fill(lo);
    b.fill(hi);
    const auto side = [&](int j, double mid) -> int {
        const double ln_pws = ln_sat_pressure_Pa(mid);
        const bool below = std::abs(ln_pws - ln_pw_Pa[j]) > ROUNDING_BAND ? ln_pws < ln_pw_Pa[j]
                                                                          : std::exp(ln_pws) / 1000.0 < pw[j];
        return below ? LOW : HIGH;
    };
    for (int k = 0; k < max_iter && bisect_step<L>(a, b, side); ++k) {
    }
    Lanes<L> out;
    for (int j = 0; j < L; ++j) out[j] = std::isfinite(pw[j]) && pw[j] > 0.0 ? (a[j] + b[j]) / 2.0 : NaN;
    return out;
}

template <int L>
Lanes<L> dew_points_of_humidity_ratios(const Lanes<L>& Tdb, const Lanes<L>& W, const Lanes<L>& p) {
    Lanes<L> pw;
    for (int j = 0; j < L; ++j) pw[j] = vapour_pressure_from_humidity_ratio_kPa(W[j], p[j]);
    Lanes<L> out = dew_points<L>(pw, MIN_T_C, MAX_T_C, DEW_POINT_ITERATIONS);
    for (int j = 0; j < L; ++j) out[j] = nan_min(out[j], Tdb[j]);
    return out;
}

struct WetBulbBracket {
    std::optional<double> lo;
    std::optional<double> hi;
    int max_iter = WET_BULB_ITERATIONS;
};

// The wet bulb whose relative humidity meets the target. A step asks whether the vapour
// pressure of the wet-bulb state at `mid` exceeds the target's; through the psychrometric
// equation that is a comparison of the saturation pressure at `mid` with a bound linear in it,
// so the humidity ratio, the vapour pressure and their divisions are never formed.
template <int L>
Lanes<L> wet_bulbs(const Lanes<L>& Tdb, const Lanes<L>& p, Target kind, const Lanes<L>& target,
                   const WetBulbBracket& bracket) {
    Lanes<L> pws_db, target_rh, lower;
    std::array<bool, L> valid{};
    for (int j = 0; j < L; ++j) {
        pws_db[j] = sat_pressure_kPa(Tdb[j]);  // NaN unless Tdb is finite and within range
        const double t = target[j];
        valid[j] = std::isfinite(p[j]) && p[j] > pws_db[j] && std::isfinite(t) &&
                   (kind == Target::RH ? t >= 0.0 && t <= 1.0 : t <= Tdb[j]);
        if (kind == Target::RH) {
            target_rh[j] = t;
            lower[j] = valid[j] && t > 0.0 ? t * pws_db[j] : NaN;  // the dew point's vapour pressure
        } else {
            target_rh[j] = nan_clip(sat_pressure_kPa(t) / pws_db[j], 0.0, 1.0);
            lower[j] = nan_min(t, Tdb[j]);
        }
    }
    if (kind == Target::RH) {
        lower = dew_points<L>(lower, MIN_T_C, MAX_T_C, DEW_POINT_ITERATIONS);
        for (int j = 0; j < L; ++j)
            if (target[j] == 0.0) lower[j] = MIN_T_C;
    }

    Lanes<L> a, b, bound_W;
    for (int j = 0; j < L; ++j) {
        // A dew point below the saturation range has no relative-humidity equivalent: every
        // residual would be NaN and the untouched bracket midpoint would pass for a wet bulb.
        valid[j] = valid[j] && std::isfinite(target_rh[j]);
        if (!valid[j]) {
            a[j] = b[j] = bound_W[j] = 0.0;  // settles at once, holding up no other lane
            continue;
        }
        a[j] = nan_max(nan_min(lower[j], Tdb[j]), MIN_T_C);
        b[j] = nan_min(Tdb[j], MAX_T_C);
        if (bracket.lo) a[j] = nan_max(a[j], *bracket.lo);
        if (bracket.hi) b[j] = nan_min(b[j], *bracket.hi);
        const double pw = target_rh[j] * pws_db[j];
        bound_W[j] = WATER_AIR_MASS_RATIO * pw / (p[j] - pw);  // the target's humidity ratio
    }
    // W(mid) > W_t, with W = (A·ws − c_pa·(Tdb − mid)) / D, D > 0 and ws = R·pws / (p − pws),
    // reads pws·(A·R + q) > q·p for q = W_t·D + c_pa·(Tdb − mid). The floor of W at 0 changes
    // nothing, as W_t ≥ 0. Where ws has no value (pws ≥ p, or outside the range) the step
    // cannot be judged and the bracket stays, as the residual's NaN left it.
    const auto side = [&](int j, double mid) -> int {
        if (!valid[j]) return LOW;
        const double pws = sat_pressure_kPa(mid);
        if (!(pws < p[j])) return UNJUDGED;
        const bool warm = mid >= 0.0;  // the form switches at 0 °C, the saturation pressure at 0.01 °C
        const double A = warm ? C_WB_WARM - C_WB_TERM * mid : C_WB_COLD - C_WB_COLD_TERM * mid;
        const double D = warm ? C_WB_WARM + HFG_TDB * Tdb[j] - HFG_TWB * mid
                              : C_WB_COLD + HFG_TDB * Tdb[j] - HFG_TWB_COLD * mid;
        const double q = bound_W[j] * D + C_PA * (Tdb[j] - mid);
        const double lhs = pws * (A * WATER_AIR_MASS_RATIO + q);
        const double rhs = q * p[j];
        const int high = lhs > rhs;
        const int low = lhs <= rhs;
        return high - (1 - high - low);  // neither for a NaN
    };
    for (int k = 0; k < bracket.max_iter && bisect_step<L>(a, b, side); ++k) {
    }
    Lanes<L> out;
    for (int j = 0; j < L; ++j) out[j] = valid[j] ? (a[j] + b[j]) / 2.0 : NaN;
    return out;
}

template <int L>
struct RhStates {
    Lanes<L> twb, tdew, W, h;
};

template <int L>
RhStates<L> rh_states(const Lanes<L>& Tdb, const Lanes<L>& p, const Lanes<L>& RH_fraction) {
    RhStates<L> s;
    s.twb = wet_bulbs<L>(Tdb, p, Target::RH, RH_fraction, {});
    for (int j = 0; j < L; ++j) s.W[j] = humidity_ratio(Tdb[j], s.twb[j], p[j]);
    s.tdew = dew_points_of_humidity_ratios<L>(Tdb, s.W, p);
    for (int j = 0; j < L; ++j) s.h[j] = enthalpy_from_humidity_ratio(Tdb[j], s.W[j]);
    return s;
}

// The element's arguments gathered into lanes; a lane of one for single values.
template <int L, class... Args>
std::array<Lanes<L>, sizeof...(Args)> gather(Eigen::Index first, const Args&... args) {
    std::array<Lanes<L>, sizeof...(Args)> out;
    std::size_t k = 0;
    ((void)[&](const PsychroArg& arg) {
         for (int j = 0; j < L; ++j) out[k][std::size_t(j)] = arg[first + j];
         ++k;
     }(args), ...);
    return out;
}

template <int L>
void scatter(Eigen::ArrayXd& out, Eigen::Index first, const Lanes<L>& values) {
    for (int j = 0; j < L; ++j) out[first + j] = values[std::size_t(j)];
}

// The iterative kernels over [0, n): groups of LANES, the rest one by one; long arrays in chunks
// on the thread pool. `group` is called as group.template operator()<L>(first).
template <class Group>
void for_each_group(Eigen::Index n, const Group& group) {
    const auto range = [&](Eigen::Index begin, Eigen::Index end) {
        Eigen::Index i = begin;
        for (; i + LANES <= end; i += LANES) group.template operator()<LANES>(i);
        for (; i < end; ++i) group.template operator()<1>(i);
    };
    if (n < parallel_min_size.load(std::memory_order_relaxed)) {
        range(0, n);
        return;
    }
    parallel_chunks::run(n, [&](std::int64_t begin, std::int64_t end) { range(begin, end); });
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
    return dew_points<1>({pw}, lo, hi, max_iter)[0];
}

double standard_pressure_from_elevation_kpa(double elevation_m) {
    const double z = std::isfinite(elevation_m) ? std::clamp(elevation_m, -500.0, 10000.0) : 0.0;
    return P_DEFAULT * std::pow(1.0 - 2.25577e-05 * z, 5.2559);
}

double dew_point(double Tdb, double Twb, double p) {
    return dew_points_of_humidity_ratios<1>({Tdb}, {humidity_ratio(Tdb, Twb, p)}, {p})[0];
}

double relative_humidity(double Tdb, double Twb, double p) {
    return relative_humidity_with_pws(Tdb, Twb, p, sat_pressure_kPa(Tdb));
}

double enthalpy(double Tdb, double Twb, double p) {
    return enthalpy_from_humidity_ratio(Tdb, humidity_ratio(Tdb, Twb, p));
}

double solve_twb(double Tdb, double p, QAnyStringView target_name, double target, std::optional<double> lo,
                 std::optional<double> hi, int max_iter) {
    return wet_bulbs<1>({Tdb}, {p}, parse_target(target_name), {target}, {lo, hi, max_iter})[0];
}

PsychroRhResult from_Tdb_p_RH(double Tdb, double p, double RH_fraction) {
    const RhStates<1> s = rh_states<1>({Tdb}, {p}, {RH_fraction});
    return {s.twb[0], s.tdew[0], s.W[0], s.h[0]};
}

PsychroTdewResult from_Tdb_p_Tdew(double Tdb, double p, double Tdew) {
    const double twb = wet_bulbs<1>({Tdb}, {p}, Target::Tdew, {Tdew}, {})[0];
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
    Eigen::ArrayXd out(pw.size());
    for_each_group(pw.size(), [&]<int L>(Eigen::Index i) {
        const auto [w] = gather<L>(i, pw);
        scatter<L>(out, i, dew_points<L>(w, lo, hi, max_iter));
    });
    return out;
}

Eigen::ArrayXd dew_point(const PsychroArg& Tdb, const PsychroArg& Twb, const PsychroArg& p) {
    Eigen::ArrayXd out(broadcast_size({Tdb.size(), Twb.size(), p.size()}));
    for_each_group(out.size(), [&]<int L>(Eigen::Index i) {
        const auto [db, wb, pk] = gather<L>(i, Tdb, Twb, p);
        Lanes<L> W;
        for (int j = 0; j < L; ++j) W[j] = humidity_ratio(db[j], wb[j], pk[j]);
        scatter<L>(out, i, dew_points_of_humidity_ratios<L>(db, W, pk));
    });
    return out;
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
    Eigen::ArrayXd out(broadcast_size({Tdb.size(), p.size(), target.size()}));
    const Target kind = parse_target(target_name);
    const WetBulbBracket bracket{lo, hi, max_iter};
    for_each_group(out.size(), [&]<int L>(Eigen::Index i) {
        const auto [db, pk, t] = gather<L>(i, Tdb, p, target);
        scatter<L>(out, i, wet_bulbs<L>(db, pk, kind, t, bracket));
    });
    return out;
}

PsychroRhArrays from_Tdb_p_RH(const PsychroArg& Tdb, const PsychroArg& p, const PsychroArg& RH_fraction) {
    const Eigen::Index n = broadcast_size({Tdb.size(), p.size(), RH_fraction.size()});
    PsychroRhArrays out{Eigen::ArrayXd(n), Eigen::ArrayXd(n), Eigen::ArrayXd(n), Eigen::ArrayXd(n)};
    for_each_group(n, [&]<int L>(Eigen::Index i) {
        const auto [db, pk, rh] = gather<L>(i, Tdb, p, RH_fraction);
        const RhStates<L> s = rh_states<L>(db, pk, rh);
        scatter<L>(out.twb_C, i, s.twb);
        scatter<L>(out.tdew_C, i, s.tdew);
        scatter<L>(out.W_kgkg, i, s.W);
        scatter<L>(out.h_kJkg, i, s.h);
    });
    return out;
}

PsychroTdewArrays from_Tdb_p_Tdew(const PsychroArg& Tdb, const PsychroArg& p, const PsychroArg& Tdew) {
    const Eigen::Index n = broadcast_size({Tdb.size(), p.size(), Tdew.size()});
    PsychroTdewArrays out{Eigen::ArrayXd(n), Eigen::ArrayXd(n)};
    for_each_group(n, [&]<int L>(Eigen::Index i) {
        const auto [db, pk, dew] = gather<L>(i, Tdb, p, Tdew);
        const Lanes<L> twb = wet_bulbs<L>(db, pk, Target::Tdew, dew, {});
        scatter<L>(out.twb_C, i, twb);
        for (int j = 0; j < L; ++j) out.RH_fraction[i + j] = relative_humidity(db[j], twb[j], pk[j]);
    });
    return out;
}

namespace detail {

Eigen::Index set_parallel_min_size(Eigen::Index n) { return parallel_min_size.exchange(n); }

}  // namespace detail
}  // namespace tavoline::psychrometrics
