/*
 * Decides cell by cell whether two matrices agree, by tolerance or by value and sign, and leaves
 * the collecting of fields and records to differing().
 */
#include "core/matrix_change.h"

#include <cmath>

namespace tavoline::matrix_change {

bool close(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Equal infinities must pass here, as the next test refuses whatever is not finite.
    if (a == b) return true;
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    return std::abs(a - b) <= 1e-8 + 1e-5 * std::abs(b);
}

MatrixChange changed(const DataMatrix& other, const DataMatrix& reference) {
    return differing(other, reference, [](double a, double b) { return close(a, b); });
}

MatrixChange changed_bits(const DataMatrix& other, const DataMatrix& reference) {
    return differing(other, reference, [](double a, double b) {
        return a == b ? std::signbit(a) == std::signbit(b) : std::isnan(a) && std::isnan(b);
    });
}

}  // namespace tavoline::matrix_change
