/*
 * Computes the index as air temperature plus a polynomial offset, 256 elements at a time. For each
 * block, utci broadcasts the inputs, marks the usable elements and stores the four polynomial
 * variables in a Block; polynomial_offset then evaluates them, and utci adds the air temperature
 * or writes NaN. The sums find their coefficients through term_index, which assumes one fixed
 * table order, so a static_assert checks that order at compile time. A regenerated table must keep
 * it or the build stops.
 */
#include "core/utci.h"

#include "core/outdoor_inputs.h"
#include "core/utci_coefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tavoline::outdoor_comfort {

using detail::element;

namespace {

using utci_detail::UTCI_TERM_COUNT;
using utci_detail::UTCI_TERMS;

constexpr int DEGREE = 6;

// The evaluator addresses the table by powers, so it relies on the generated order: Pa powers
// outermost, Ta powers innermost, each ascending.
constexpr int term_index(int ta, int va, int dt, int pa) {
    // Counts terms in table order until the powers match. With all other powers zero, va = 1 gives
    // 7, because the pure ta powers 0 to 6 take the first seven places.
    int i = 0;
    for (int p = 0; p <= DEGREE; ++p)
        for (int d = 0; d <= DEGREE - p; ++d)
            for (int v = 0; v <= DEGREE - p - d; ++v)
                for (int t = 0; t <= DEGREE - p - d - v; ++t, ++i)
                    if (t == ta && v == va && d == dt && p == pa) return i;
    // Powers that add up to more than 6 have no term; the bounds of the sums below keep them from
    // asking for one.
    return -1;
}

// Walks the same nesting as term_index and compares the powers stored at each place. The final
// count also rejects a table with entries left over.
constexpr bool terms_in_order() {
    int i = 0;
    for (int pa = 0; pa <= DEGREE; ++pa)
        for (int dt = 0; dt <= DEGREE - pa; ++dt)
            for (int va = 0; va <= DEGREE - pa - dt; ++va)
                for (int ta = 0; ta <= DEGREE - pa - dt - va; ++ta, ++i) {
                    const auto& t = UTCI_TERMS[i];
                    if (t.ta != ta || t.va != va || t.dtmrt != dt || t.pa != pa) return false;
                }
    return i == UTCI_TERM_COUNT;
}
static_assert(terms_in_order());

// Powers 0..6 of the four variables of one element.
struct Powers {
    double ta[DEGREE + 1], va[DEGREE + 1], dt[DEGREE + 1], pa[DEGREE + 1];
};

// Needs room for seven values. The zeroth power is 1 even for x = 0, so the constant term
// survives.
inline void fill_powers(double x, double* p) {
    p[0] = 1.0;
    for (int k = 1; k <= DEGREE; ++k) p[k] = p[k - 1] * x;
}

// The sequence 0 to N with N included, since a sum over powers needs the highest one too.
template <int N>
using Upto = std::make_integer_sequence<int, N + 1>;

// The polynomial as nested sums unrolled at compile time: the same fixed order of operations
// for every element, and straight-line code that the element loop vectorises.
template <int Va, int Dt, int Pa, int... Ta>
[[gnu::always_inline]] inline double sum_ta(const Powers& p, std::integer_sequence<int, Ta...>) {
    // A left fold: terms are added from the lowest ta power upward, and regrouping them could
    // change the rounding.
    return (... + (UTCI_TERMS[term_index(Ta, Va, Dt, Pa)].coefficient * p.ta[Ta]));
}

template <int Dt, int Pa, int... Va>
[[gnu::always_inline]] inline double sum_va(const Powers& p, std::integer_sequence<int, Va...>) {
    // The outer powers use up part of the degree: with Pa 2 and Dt 1, Va runs from 0 to 3, and
    // with Va 3 only Ta 0 is left.
    return (... + (p.va[Va] * sum_ta<Va, Dt, Pa>(p, Upto<DEGREE - Pa - Dt - Va>{})));
}

template <int Pa, int... Dt>
[[gnu::always_inline]] inline double sum_dt(const Powers& p, std::integer_sequence<int, Dt...>) {
    return (... + (p.dt[Dt] * sum_va<Dt, Pa>(p, Upto<DEGREE - Pa - Dt>{})));
}

template <int... Pa>
[[gnu::always_inline]] inline double sum_pa(const Powers& p, std::integer_sequence<int, Pa...>) {
    return (... + (p.pa[Pa] * sum_dt<Pa>(p, Upto<DEGREE - Pa>{})));
}

// Short enough that the block stays in the first-level cache.
constexpr int BLOCK = 256;

struct Block {
    double ta[BLOCK];
    double va[BLOCK];
    double dt[BLOCK];
    double pa[BLOCK];
};

// Four elements a step where the processor has AVX2; without FMA contraction, so every
// processor rounds each operation alike.
[[gnu::target_clones("avx2", "default")]] void polynomial_offset(const Block& in, int count, double* out) {
    for (int j = 0; j < count; ++j) {
        Powers p;
        fill_powers(in.ta[j], p.ta);
        fill_powers(in.va[j], p.va);
        fill_powers(in.dt[j], p.dt);
        fill_powers(in.pa[j], p.pa);
        out[j] = sum_pa(p, Upto<DEGREE>{});
    }
}

}  // namespace

double utci_saturation_vapour_pressure_hPa(double ta_C) {
    constexpr double g[] = {-2836.5744,       -6028.076559,  19.54263612,   -0.02737830188,
                            1.6261698e-05,    7.0229056e-10, -1.8680009e-13};
    const double t = ta_C + 273.15;
    double sum = 2.7150305 * std::log(t);
    // The first coefficient belongs to t to the power -2; each step raises the exponent by one, so
    // the seventh belongs to the fourth power.
    double power = 1.0 / (t * t);
    for (const double gi : g) {
        sum += gi * power;
        power *= t;
    }
    return 0.01 * std::exp(sum);
}

Eigen::ArrayXd utci(const array_ops::Values& tdb, const array_ops::Values& tr, const array_ops::Values& wind_speed_10m,
                    const array_ops::Values& rh_pct, bool limit_inputs) {
    const Eigen::Index n = detail::broadcast_length({{"tdb", tdb.size()},
                                                     {"tr", tr.size()},
                                                     {"wind_speed_10m", wind_speed_10m.size()},
                                                     {"rh_pct", rh_pct.size()}});
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    Eigen::ArrayXd result(n);
    Block block;
    bool usable[BLOCK];
    double offset[BLOCK];
    for (Eigen::Index start = 0; start < n; start += BLOCK) {
        // The last block may be short: 600 elements give 256, 256 and 88.
        const int count = int(std::min<Eigen::Index>(BLOCK, n - start));
        for (int j = 0; j < count; ++j) {
            const Eigen::Index i = start + j;
            const double ta = element(tdb, i);
            const double dt = element(tr, i) - ta;
            const double va = element(wind_speed_10m, i);
            const double rh = element(rh_pct, i);
            // A NaN humidity fails both comparisons, so it needs no finiteness test, and a
            // non-finite tr shows up in dt.
            bool ok = std::isfinite(ta) && std::isfinite(dt) && std::isfinite(va) && rh >= 0.0 && rh <= 100.0;
            if (ok && limit_inputs)
                ok = ta >= -50.0 && ta <= 50.0 && dt >= -30.0 && dt <= 70.0 && va >= 0.5 && va <= 17.0;
            usable[j] = ok;
            // Unusable elements are evaluated at zero, which costs nothing and raises nothing.
            block.ta[j] = ok ? ta : 0.0;
            block.va[j] = ok ? va : 0.0;
            block.dt[j] = ok ? dt : 0.0;
            // hPa times percent over 1000 gives kPa: 20 hPa at 50 % is 1.0 kPa.
            block.pa[j] = ok ? utci_saturation_vapour_pressure_hPa(ta) * rh / 1000.0 : 0.0;
        }
        polynomial_offset(block, count, offset);
        for (int j = 0; j < count; ++j) result[start + j] = usable[j] ? block.ta[j] + offset[j] : NaN;
    }
    return result;
}

}  // namespace tavoline::outdoor_comfort
