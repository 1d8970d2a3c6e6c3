#pragma once
// Short array literals and NaN-aware comparisons for tests of element-wise code.

#include "core/not_a_number.h"

#include <Eigen/Core>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace tavoline::test {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// An array of the given values, in order.
template <class T>
Eigen::Array<T, Eigen::Dynamic, 1> column(std::initializer_list<T> values) {
    Eigen::Array<T, Eigen::Dynamic, 1> a(Eigen::Index(values.size()));
    Eigen::Index i = 0;
    for (const T& v : values) a[i++] = v;
    return a;
}
inline Eigen::ArrayXd arr(std::initializer_list<double> values) { return column(values); }
inline Eigen::Array<std::int64_t, Eigen::Dynamic, 1> ints(std::initializer_list<std::int64_t> values) {
    return column(values);
}
inline Eigen::Array<bool, Eigen::Dynamic, 1> bools(std::initializer_list<bool> values) { return column(values); }

inline std::vector<double> values_of(const Eigen::ArrayXd& a) { return {a.begin(), a.end()}; }

// The same double to the bit: a computation repeated another way gives exactly this value.
inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
// The same shape and the same doubles to the bit, as a table of records is stored.
inline bool same_bits(const Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>& a,
                      const Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(double)) == 0;
}

// Equal as numbers (to 4 ulps, or within `rel` of the expected value when given), NaN equal to NaN.
inline ::testing::AssertionResult same_value(double actual, double expected, double rel = 0.0) {
    if (std::isnan(expected)) {
        if (std::isnan(actual)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual << " is not NaN";
    }
    const bool ok = rel > 0.0 ? std::abs(actual - expected) <= rel * std::abs(expected)
                              : ::testing::internal::FloatingPoint<double>(actual).AlmostEquals(
                                    ::testing::internal::FloatingPoint<double>(expected));
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// Element by element as same_value, after the lengths.
inline ::testing::AssertionResult same_values(const Eigen::ArrayXd& actual, const std::vector<double>& expected,
                                              double rel = 0.0) {
    if (actual.size() != Eigen::Index(expected.size())) {
        return ::testing::AssertionFailure() << actual.size() << " values, expected " << expected.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (auto r = same_value(actual[Eigen::Index(i)], expected[i], rel); !r) return r << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tavoline::test

