#include "core/utci.h"

#include "core/outdoor_inputs.h"
#include "core/utci_coefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavoline::outdoor_comfort {

using detail::element;

namespace {

using utci_detail::UTCI_TERM_COUNT;
using utci_detail::UTCI_TERMS;

constexpr int DEGREE = 6;

// The evaluator walks the table backwards as nested Horner schemes, so it relies on the
// generated order: Pa powers outermost, Ta powers innermost, each ascending.
constexpr bool terms_in_walk_order() {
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
static_assert(terms_in_walk_order());

// Short enough that the block's working arrays stay in the first-level cache, long enough that
// each inner loop vectorises.
constexpr int BLOCK = 256;

struct Block {
    double ta[BLOCK];
    double va[BLOCK];
    double dt[BLOCK];
    double pa[BLOCK];
};

// The polynomial offset of `count` elements: Horner in Pa over Horner in dTmrt over Horner in va
// over Horner in Ta, one term a multiply-add per element.
void polynomial_offset(const Block& in, int count, double* out) {
    double q[BLOCK], r[BLOCK], s[BLOCK];
    const utci_detail::UtciTerm* term = UTCI_TERMS + UTCI_TERM_COUNT;
    std::fill_n(out, count, 0.0);
    for (int pa = DEGREE; pa >= 0; --pa) {
        std::fill_n(q, count, 0.0);
        for (int dt = DEGREE - pa; dt >= 0; --dt) {
            std::fill_n(r, count, 0.0);
            for (int va = DEGREE - pa - dt; va >= 0; --va) {
                std::fill_n(s, count, 0.0);
                for (int ta = DEGREE - pa - dt - va; ta >= 0; --ta) {
                    const double k = (--term)->coefficient;
                    for (int j = 0; j < count; ++j) s[j] = s[j] * in.ta[j] + k;
                }
                for (int j = 0; j < count; ++j) r[j] = r[j] * in.va[j] + s[j];
            }
            for (int j = 0; j < count; ++j) q[j] = q[j] * in.dt[j] + r[j];
        }
        for (int j = 0; j < count; ++j) out[j] = out[j] * in.pa[j] + q[j];
    }
}

}  // namespace

double utci_saturation_vapour_pressure_hPa(double ta_C) {
    constexpr double g[] = {-2836.5744,       -6028.076559,  19.54263612,   -0.02737830188,
                            1.6261698e-05,    7.0229056e-10, -1.8680009e-13};
    const double t = ta_C + 273.15;
    double sum = 2.7150305 * std::log(t);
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
        const int count = int(std::min<Eigen::Index>(BLOCK, n - start));
        for (int j = 0; j < count; ++j) {
            const Eigen::Index i = start + j;
            const double ta = element(tdb, i);
            const double dt = element(tr, i) - ta;
            const double va = element(wind_speed_10m, i);
            const double rh = element(rh_pct, i);
            bool ok = std::isfinite(ta) && std::isfinite(dt) && std::isfinite(va) && rh >= 0.0 && rh <= 100.0;
            if (ok && limit_inputs)
                ok = ta >= -50.0 && ta <= 50.0 && dt >= -30.0 && dt <= 70.0 && va >= 0.5 && va <= 17.0;
            usable[j] = ok;
            // Unusable elements are evaluated at zero, which costs nothing and raises nothing.
            block.ta[j] = ok ? ta : 0.0;
            block.va[j] = ok ? va : 0.0;
            block.dt[j] = ok ? dt : 0.0;
            block.pa[j] = ok ? utci_saturation_vapour_pressure_hPa(ta) * rh / 1000.0 : 0.0;
        }
        polynomial_offset(block, count, offset);
        for (int j = 0; j < count; ++j) result[start + j] = usable[j] ? block.ta[j] + offset[j] : NaN;
    }
    return result;
}

}  // namespace tavoline::outdoor_comfort
