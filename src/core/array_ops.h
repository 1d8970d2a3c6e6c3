#pragma once
// The numpy semantics the engines are written against: percentiles with linear
// interpolation, histograms with a closed last bin, isclose, NaN-propagating min/max/clip
// and compensated sums. Every function takes any Eigen expression through a Ref.

#include <Eigen/Core>

#include <cstdint>
#include <span>

namespace tavoline::array_ops {

using Values = Eigen::Ref<const Eigen::ArrayXd>;
using Counts = Eigen::Array<std::int64_t, Eigen::Dynamic, 1>;
using Counts2d = Eigen::Array<std::int64_t, Eigen::Dynamic, Eigen::Dynamic>;
using Mask = Eigen::Array<bool, Eigen::Dynamic, 1>;

// The values of an array as the span that the figure model takes.
inline std::span<const double> span_of(const Eigen::ArrayXd& a) { return {a.data(), std::size_t(a.size())}; }

// numpy.percentile with the default linear method; q in [0, 100], else ValueError.
// Any NaN in the values gives NaN; no values give NaN.
double percentile(const Values& values, double q);
Eigen::ArrayXd percentile(const Values& values, const Values& qs);
// numpy.nanpercentile: NaN values are left out; NaN when none remain.
double nanpercentile(const Values& values, double q);
Eigen::ArrayXd nanpercentile(const Values& values, const Values& qs);
// numpy.median (mean of the two middle values for an even count) and numpy.nanmedian.
double median(const Values& values);
double nanmedian(const Values& values);

struct Histogram {
    Counts counts;         // one per bin
    Eigen::ArrayXd edges;  // bins + 1
};

struct Histogram2d {
    Counts2d counts;  // x bins by y bins
    Eigen::ArrayXd x_edges;
    Eigen::ArrayXd y_edges;
};

// numpy.histogram: every bin half-open [a, b) except the last, which is closed; values
// outside the edges and NaN are not counted. Equal-width bins over [lo, hi] (lo == hi
// widens the range by 0.5 on each side); bins >= 1 and a finite range with lo <= hi.
Histogram histogram(const Values& values, int bins, double lo, double hi);
// Explicit edges, non-decreasing and not NaN (ValueError otherwise).
Histogram histogram(const Values& values, const Values& edges);
// numpy.histogram2d with explicit edges: the same rules on each axis; x and y pair up.
Histogram2d histogram2d(const Values& x, const Values& y, const Values& x_edges, const Values& y_edges);

// numpy.isclose: |a - b| <= atol + rtol * |b| (not symmetric); infinities are close only
// to the same infinity; NaN is never close.
bool isclose(double a, double b, double rtol = 1e-5, double atol = 1e-8);
Mask isclose(const Values& a, const Values& b, double rtol = 1e-5, double atol = 1e-8);
Mask isclose(const Values& a, double b, double rtol = 1e-5, double atol = 1e-8);

// numpy.minimum, numpy.maximum and numpy.clip: NaN in any operand gives NaN.
// Arrays of different sizes raise ValueError.
double nan_min(double a, double b);
double nan_max(double a, double b);
double nan_clip(double x, double lo, double hi);
Eigen::ArrayXd nan_min(const Values& a, const Values& b);
Eigen::ArrayXd nan_min(const Values& a, double b);
Eigen::ArrayXd nan_max(const Values& a, const Values& b);
Eigen::ArrayXd nan_max(const Values& a, double b);
Eigen::ArrayXd nan_clip(const Values& x, double lo, double hi);
Eigen::ArrayXd nan_clip(const Values& x, const Values& lo, const Values& hi);

// Neumaier's compensated sum: the rounding error stays near one unit in the last place
// however long the series and however much of it cancels. NaN or opposite infinities
// give NaN, an infinity gives that infinity, and a sum beyond the double range overflows.
double compensated_sum(const Values& values);
// compensated_sum / count; NaN for no values.
double compensated_mean(const Values& values);
// The mean of the values that are not NaN; NaN when there are none.
double nanmean(const Values& values);

}  // namespace tavoline::array_ops
