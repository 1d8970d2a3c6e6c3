/*
 * Computes NumPy-like statistics over Eigen arrays and throws ValueError when sizes, percentages,
 * bin counts, ranges or edges break the stated rules. The percentile and median entry points
 * differ only in a flag that says whether a NaN spoils the result or is left out; both sort a
 * private copy, so the caller's array keeps its order. The histograms put one value at a time into
 * a bin found from the edges. Array versions of min, max and clip run the scalar versions element
 * by element, so the two cannot disagree. No state survives a call.
 */
#include "core/array_ops.h"

#include "core/errors.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavoline::array_ops {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void check_same_size(Eigen::Index a, Eigen::Index b) {
    if (a != b) throw ValueError(QStringLiteral("数组长度不一致：%1 与 %2").arg(qlonglong(a)).arg(qlonglong(b)));
}

void check_percent(double q) {
    // The range test is negated so that a NaN q, for which both comparisons are false, is refused
    // as well.
    if (!(q >= 0.0 && q <= 100.0)) throw ValueError(QStringLiteral("百分位数必须在 0 到 100 之间"));
}

// The values in ascending order without NaN; tells whether any NaN was left out.
std::vector<double> sorted_without_nan(const Values& values, bool* had_nan) {
    std::vector<double> sorted;
    sorted.reserve(std::size_t(values.size()));
    *had_nan = false;
    for (const double x : values) {
        // NaN has no place in the ordering std::sort relies on, so it must be gone before the
        // sort. Infinities stay and sort to the ends.
        if (std::isnan(x)) {
            *had_nan = true;
        } else {
            sorted.push_back(x);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// numpy's linear method on sorted values: virtual index (n - 1) * q / 100 and its
// monotonic lerp, which works from the nearer neighbour. An exact hit or two equal
// neighbours give the sample itself, which keeps infinite samples from turning into NaN.
double percentile_of_sorted(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return kNaN;
    const std::size_t last = sorted.size() - 1;
    // For {10, 20, 30, 40} and q = 40 the index is about 1.2, so a = 20, b = 30, t is about 0.2
    // and the result is about 22.
    const double index = double(last) * (q / 100.0);
    // Taken for q = 100 and for a single sample. It also guarantees that sorted[i + 1] below
    // exists.
    if (index >= double(last)) return sorted[last];
    const double below = std::floor(index);
    const std::size_t i = std::size_t(below);
    const double t = index - below;
    const double a = sorted[i];
    const double b = sorted[i + 1];
    if (t == 0.0 || a == b) return a;
    const double diff = b - a;
    return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

// Every q is checked before the sort, and one sort serves them all. Without skip_nan, a single NaN
// among the values turns the whole output into NaN.
Eigen::ArrayXd percentiles(const Values& values, const Values& qs, bool skip_nan) {
    for (const double q : qs) check_percent(q);
    bool had_nan = false;
    const std::vector<double> sorted = sorted_without_nan(values, &had_nan);
    Eigen::ArrayXd out(qs.size());
    for (Eigen::Index k = 0; k < qs.size(); ++k) {
        out[k] = had_nan && !skip_nan ? kNaN : percentile_of_sorted(sorted, qs[k]);
    }
    return out;
}

double median_of(const Values& values, bool skip_nan) {
    bool had_nan = false;
    const std::vector<double> sorted = sorted_without_nan(values, &had_nan);
    if ((had_nan && !skip_nan) || sorted.empty()) return kNaN;
    // With four values mid is 2, so {1, 2, 3, 10} averages elements 1 and 2 and gives 2.5.
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
}

void check_edges(const Values& edges) {
    if (edges.size() < 2) throw ValueError(QStringLiteral("直方图至少需要两个分组边界"));
    for (Eigen::Index i = 0; i < edges.size(); ++i) {
        if (std::isnan(edges[i])) throw ValueError(QStringLiteral("直方图的分组边界不能为 NaN"));
        // Equal neighbours pass and make a bin of zero width. bin_of steps past all equal edges,
        // so such a bin stays empty unless it is the last one.
        if (i > 0 && edges[i] < edges[i - 1]) {
            throw ValueError(QStringLiteral("直方图的分组边界必须单调递增"));
        }
    }
}

// The bin of x, or -1 outside the edges (and for NaN): the last i with edges[i] <= x,
// where x on the last edge belongs to the last bin.
Eigen::Index bin_of(const Values& edges, double x) {
    const Eigen::Index last = edges.size() - 1;
    if (!(x >= edges[0] && x <= edges[last])) return -1;
    // With edges {0, 1, 2}, x = 1 finds the edge 2 at index 2 and lands in bin 1. For x = 2
    // nothing is greater, so i becomes 2 and the min below brings it back to bin 1.
    const Eigen::Index i = Eigen::Index(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()) - 1;
    return std::min(i, last - 1);
}

// Sums in the order given, carrying the rounding error of each addition (Neumaier).
// Non-finite terms are summed apart so that they cannot poison the correction.
class NeumaierSum {
public:
    void add(double x) {
        if (!std::isfinite(x)) {
            special_ += x;
            has_special_ = true;
            return;
        }
        const double t = sum_ + x;
        // The part lost in rounding is recovered from the larger operand, hence the comparison of
        // magnitudes. Adding 1, 1e100, 1, -1e100 leaves sum_ at 0 and correction_ at 2, so the
        // result is 2 where a plain sum gives 0.
        correction_ += std::abs(sum_) >= std::abs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }

    double result() const {
        // When the finite terms have overflowed too, both parts are added, so an overflow to
        // +infinity meeting a -infinity term gives NaN.
        if (has_special_) return std::isfinite(sum_) ? special_ : special_ + sum_;
        // After an overflow the correction holds an infinity or NaN, and adding it would hide the
        // infinite result.
        if (!std::isfinite(sum_)) return sum_;  // overflow
        return sum_ + correction_;
    }

private:
    double sum_ = 0.0;
    double correction_ = 0.0;
    double special_ = 0.0;
    bool has_special_ = false;
};

template <class Op>
Eigen::ArrayXd elementwise(const Values& a, const Values& b, Op op) {
    check_same_size(a.size(), b.size());
    Eigen::ArrayXd out(a.size());
    for (Eigen::Index i = 0; i < a.size(); ++i) out[i] = op(a[i], b[i]);
    return out;
}

template <class Op>
Eigen::ArrayXd elementwise(const Values& a, double b, Op op) {
    Eigen::ArrayXd out(a.size());
    for (Eigen::Index i = 0; i < a.size(); ++i) out[i] = op(a[i], b);
    return out;
}

}  // namespace

double percentile(const Values& values, double q) {
    return percentiles(values, Eigen::ArrayXd::Constant(1, q), false)[0];
}

Eigen::ArrayXd percentile(const Values& values, const Values& qs) { return percentiles(values, qs, false); }

double nanpercentile(const Values& values, double q) {
    return percentiles(values, Eigen::ArrayXd::Constant(1, q), true)[0];
}

Eigen::ArrayXd nanpercentile(const Values& values, const Values& qs) { return percentiles(values, qs, true); }

double median(const Values& values) { return median_of(values, false); }

double nanmedian(const Values& values) { return median_of(values, true); }

Histogram histogram(const Values& values, int bins, double lo, double hi) {
    if (bins < 1) throw ValueError(QStringLiteral("直方图的分组数必须为正整数"));
    if (!std::isfinite(lo) || !std::isfinite(hi)) throw ValueError(QStringLiteral("直方图的范围必须为有限值"));
    if (lo > hi) throw ValueError(QStringLiteral("直方图范围的上限必须大于下限"));
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    // Edges as numpy.linspace makes them: i * step + lo, the last one exactly hi.
    Histogram result{Counts::Zero(bins), Eigen::ArrayXd(bins + 1)};
    const double span = hi - lo;
    const double step = span / bins;
    for (int i = 0; i < bins; ++i) {
        // The step is zero when a tiny span divided by bins underflows. Forming i / bins first
        // lets the edges still move off lo.
        result.edges[i] = (step == 0.0 ? (double(i) / bins) * span : double(i) * step) + lo;
    }
    result.edges[bins] = hi;
    // This is a view of result.edges, not a copy, so that array must not be resized while the loop
    // runs.
    const Values edges(result.edges);
    for (const double x : values) {
        // The negated test also skips NaN.
        if (!(x >= lo && x <= hi)) continue;
        // The scaled position is only a guess within an ulp of an edge; the edges decide.
        const double f = (x - lo) / span * bins;
        // The guess is clamped to a real bin before the edges are read. With lo = 0, hi = 10 and 5
        // bins, x = 10 scales to 5 and is put in bin 4, which closes the last bin.
        Eigen::Index i = f >= 0.0 && f < bins ? Eigen::Index(f) : (f >= bins ? bins - 1 : 0);
        while (i > 0 && x < edges[i]) --i;
        while (i < bins - 1 && x >= edges[i + 1]) ++i;
        ++result.counts[i];
    }
    return result;
}

Histogram histogram(const Values& values, const Values& edges) {
    check_edges(edges);
    Histogram result{Counts::Zero(edges.size() - 1), edges};
    for (const double x : values) {
        const Eigen::Index i = bin_of(edges, x);
        if (i >= 0) ++result.counts[i];
    }
    return result;
}

Histogram2d histogram2d(const Values& x, const Values& y, const Values& x_edges, const Values& y_edges) {
    check_same_size(x.size(), y.size());
    check_edges(x_edges);
    check_edges(y_edges);
    Histogram2d result{Counts2d::Zero(x_edges.size() - 1, y_edges.size() - 1), x_edges, y_edges};
    for (Eigen::Index k = 0; k < x.size(); ++k) {
        const Eigen::Index i = bin_of(x_edges, x[k]);
        const Eigen::Index j = bin_of(y_edges, y[k]);
        // A pair counts only when both coordinates fall inside their edges; a NaN in either one
        // drops it.
        if (i >= 0 && j >= 0) ++result.counts(i, j);
    }
    return result;
}

bool isclose(double a, double b, double rtol, double atol) {
    if (std::isfinite(a) && std::isfinite(b)) return std::abs(a - b) <= atol + rtol * std::abs(b);
    // The tolerance formula cannot serve here: an infinite b would make the tolerance infinite for
    // a positive rtol and let any finite a pass. Plain equality accepts equal infinities and
    // rejects NaN.
    return a == b;
}

Mask isclose(const Values& a, const Values& b, double rtol, double atol) {
    check_same_size(a.size(), b.size());
    Mask out(a.size());
    for (Eigen::Index i = 0; i < a.size(); ++i) out[i] = isclose(a[i], b[i], rtol, atol);
    return out;
}

Mask isclose(const Values& a, double b, double rtol, double atol) {
    Mask out(a.size());
    for (Eigen::Index i = 0; i < a.size(); ++i) out[i] = isclose(a[i], b, rtol, atol);
    return out;
}

// On ties the first operand wins, as in numpy's loops.
double nan_min(double a, double b) { return a <= b || std::isnan(a) ? a : b; }

// A NaN in a is caught by the isnan test. A NaN in b makes the comparison false, so b itself is
// returned.
double nan_max(double a, double b) { return a >= b || std::isnan(a) ? a : b; }

// The lower bound is applied first, so hi wins when the bounds cross: x = 5, lo = 8, hi = 3 gives
// 8, then 3.
double nan_clip(double x, double lo, double hi) { return nan_min(nan_max(x, lo), hi); }

Eigen::ArrayXd nan_min(const Values& a, const Values& b) {
    return elementwise(a, b, [](double p, double q) { return nan_min(p, q); });
}

Eigen::ArrayXd nan_min(const Values& a, double b) {
    return elementwise(a, b, [](double p, double q) { return nan_min(p, q); });
}

Eigen::ArrayXd nan_max(const Values& a, const Values& b) {
    return elementwise(a, b, [](double p, double q) { return nan_max(p, q); });
}

Eigen::ArrayXd nan_max(const Values& a, double b) {
    return elementwise(a, b, [](double p, double q) { return nan_max(p, q); });
}

Eigen::ArrayXd nan_clip(const Values& x, double lo, double hi) {
    return elementwise(x, lo, [hi](double p, double q) { return nan_clip(p, q, hi); });
}

Eigen::ArrayXd nan_clip(const Values& x, const Values& lo, const Values& hi) {
    // Only hi needs a check here, since nan_max compares the sizes of x and lo.
    check_same_size(x.size(), hi.size());
    const Eigen::ArrayXd lifted = nan_max(x, lo);
    return nan_min(lifted, hi);
}

double compensated_sum(const Values& values) {
    NeumaierSum sum;
    for (const double x : values) sum.add(x);
    return sum.result();
}

double compensated_mean(const Values& values) {
    if (values.size() == 0) return kNaN;
    return compensated_sum(values) / double(values.size());
}

double nanmean(const Values& values) {
    NeumaierSum sum;
    Eigen::Index count = 0;
    for (const double x : values) {
        // NaN is dropped from both the sum and the count; infinities take part in both.
        if (std::isnan(x)) continue;
        sum.add(x);
        ++count;
    }
    return count == 0 ? kNaN : sum.result() / double(count);
}

}  // namespace tavoline::array_ops
