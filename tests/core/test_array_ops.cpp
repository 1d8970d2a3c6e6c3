/*
 * Checks the numeric array helpers behind the ao alias against fixed results: percentiles and
 * medians, one- and two-dimensional histograms, tolerant comparison, bounds, and compensated sums
 * and means. Most tests walk a table of local Case rows, then add assertions for the array
 * overloads and for refused input, which must throw ValueError. NaN is the common thread:
 * percentile, median and the compensated functions let it through to the result, nanpercentile,
 * nanmedian and nanmean skip it, while nan_min, nan_max and nan_clip propagate it despite their
 * prefix. The tests share no state and can run in any order.
 */
#include "core/array_ops.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ao = tavoline::array_ops;
using tavoline::ValueError;

namespace {

using tavoline::test::arr;
using tavoline::test::kInf;
using tavoline::NaN;

// Copies the counts into a std::vector so that EXPECT_EQ can compare them with a braced list and
// print both sides on a mismatch.
std::vector<std::int64_t> counts(const ao::Counts& c) { return {c.begin(), c.end()}; }

using tavoline::test::same_value;
using tavoline::test::values_of;

// ---------------------------------------------------------------------------------------
// Percentiles and medians

TEST(ArrayOpsPercentile, LinearInterpolationAsNumpy) {
    struct Case {
        Eigen::ArrayXd values;
        double q;
        double expected;
    };
    // The rank of a percentile is q / 100 * (n - 1) in the sorted values, with linear
    // interpolation between neighbours. For {10, 7, 4, 3, 2, 1} at 33 the rank is 0.33 * 5 = 1.65,
    // between the sorted values 2 and 3, which gives 2.65.
    const Case cases[] = {
        {arr({1, 2, 3, 4}), 25, 1.75},
        {arr({1, 2, 3, 4}), 50, 2.5},
        {arr({1, 2, 3, 4}), 75, 3.25},
        {arr({4, 3, 2, 1}), 0, 1},
        {arr({4, 3, 2, 1}), 100, 4},
        {arr({10, 7, 4, 3, 2, 1}), 50, 3.5},  // numpy's documented example
        {arr({10, 7, 4, 3, 2, 1}), 33, 2.65},
        {arr({3, 1, 2}), 75, 2.5},
        {arr({5}), 37, 5},
        {arr({-2.5, -2.5, 7}), 40, -2.5},
        // An infinite sample is returned as it is instead of becoming NaN.
        {arr({1, kInf}), 100, kInf},
        {arr({-kInf, 0}), 0, -kInf},
        {arr({-kInf, 0}), 50, -kInf},
        // Any NaN makes the result NaN; no values give NaN.
        {arr({1, NaN, 3}), 50, NaN},
        {arr({NaN}), 0, NaN},
        {Eigen::ArrayXd(), 50, NaN},
    };
    // The rows that expect NaN need same_value, because NaN compares unequal to itself and
    // EXPECT_EQ would fail on a correct result.
    for (const auto& c : cases) EXPECT_TRUE(same_value(ao::percentile(c.values, c.q), c.expected)) << "percentile";

    // Exact where numpy's lerp is exact.
    EXPECT_EQ(ao::percentile(arr({1, 2, 3, 4}), 25), 1.75);
    // The array overload answers in the order of the requested percents, here from values that are
    // not sorted beforehand.
    EXPECT_EQ(values_of(ao::percentile(arr({4, 1, 3, 2}), arr({0, 25, 50, 100}))), (std::vector<double>{1, 1.75, 2.5, 4}));
}

TEST(ArrayOpsPercentile, NanVariantsSkipNan) {
    EXPECT_EQ(ao::nanpercentile(arr({1, NaN, 3, NaN}), 50), 2.0);
    // Dropping the NaN must happen before the rank is taken: four values remain, so the rank is
    // 0.25 * 3 = 0.75 and the result 1.75, as for the same data without the gap.
    EXPECT_EQ(ao::nanpercentile(arr({NaN, 4, 1, 3, 2}), 25), 1.75);
    EXPECT_TRUE(std::isnan(ao::nanpercentile(arr({NaN, NaN}), 50)));
    const Eigen::ArrayXd several = ao::nanpercentile(arr({NaN, 1, 2}), arr({0, 100}));
    EXPECT_EQ(values_of(several), (std::vector<double>{1, 2}));
    // One NaN among the values spoils all requested percents, even the 0th and 100th, whose
    // neighbours are ordinary numbers.
    const Eigen::ArrayXd poisoned = ao::percentile(arr({NaN, 1, 2}), arr({0, 100}));
    EXPECT_TRUE(poisoned.isNaN().all());
}

TEST(ArrayOpsPercentile, RefusesPercentOutsideRange) {
    // NaN is in the list because a test written as q < 0 || q > 100 is false for it and would let
    // it pass.
    for (const double q : {-0.001, 100.001, NaN, kInf}) {
        EXPECT_THROW(ao::percentile(arr({1, 2}), q), ValueError) << q;
        EXPECT_THROW(ao::nanpercentile(arr({1, 2}), q), ValueError) << q;
    }
    // One percent out of range refuses the whole call, so no partly filled result is returned.
    EXPECT_THROW(ao::percentile(arr({1, 2}), arr({50, 101})), ValueError);
}

TEST(ArrayOpsPercentile, MedianAsNumpy) {
    struct Case {
        Eigen::ArrayXd values;
        double median;
        double nanmedian;
    };
    // The two expected columns differ just in the row {NaN, 1, 2}: the median is NaN there, and
    // nanmedian averages 1 and 2.
    const Case cases[] = {
        {arr({1, 3, 2}), 2, 2},
        {arr({4, 1, 3, 2}), 2.5, 2.5},
        {arr({10, 7, 4, 3, 2, 1}), 3.5, 3.5},  // numpy's documented example
        {arr({NaN, 1, 2}), NaN, 1.5},
        {arr({NaN}), NaN, NaN},
        {Eigen::ArrayXd(), NaN, NaN},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same_value(ao::median(c.values), c.median)) << "median";
        EXPECT_TRUE(same_value(ao::nanmedian(c.values), c.nanmedian)) << "nanmedian";
    }
    // A segment of a larger array works without a copy at the call site.
    const Eigen::ArrayXd year = Eigen::ArrayXd::LinSpaced(8760, 0, 8759);
    // LinSpaced makes each value equal to its index, so the segment holds 24 to 47 and its median
    // is the mean of 35 and 36.
    EXPECT_EQ(ao::median(year.segment(24, 24)), 35.5);
}

// ---------------------------------------------------------------------------------------
// Histograms

TEST(ArrayOpsHistogram, ExplicitEdgesFollowNumpy) {
    struct Case {
        Eigen::ArrayXd values;
        Eigen::ArrayXd edges;
        std::vector<std::int64_t> expected;
    };
    // Bins include their lower edge and exclude their upper one, except the last, which includes
    // both. With edges {0, 1, 1, 2} the value 1 therefore skips the empty bin [1, 1) and lands in
    // [1, 2]. Values outside the edges, and NaN, are counted nowhere.
    const Case cases[] = {
        {arr({1, 2, 1}), arr({0, 1, 2, 3}), {0, 2, 1}},              // numpy's documented example
        {arr({1, 2, 1, 1, 0, 1}), arr({0, 1, 2, 3}), {1, 4, 1}},      // numpy's documented example
        {arr({0, 1, 2, 3}), arr({0, 1, 2, 3}), {1, 1, 2}},            // the last bin is closed
        {arr({-0.1, 3.1, NaN, kInf, -kInf}), arr({0, 1, 2, 3}), {0, 0, 0}},
        {arr({-kInf, 0, kInf, NaN}), arr({-kInf, 0, kInf}), {1, 2}},  // infinite edges hold infinities
        {arr({1, 1.5}), arr({0, 1, 1, 2}), {0, 0, 2}},                // an empty bin between equal edges
        {arr({2}), arr({0, 2, 2}), {0, 1}},                           // the closed last bin may be a point
        {Eigen::ArrayXd(), arr({0, 1}), {0}},
    };
    for (const auto& c : cases) {
        const ao::Histogram h = ao::histogram(c.values, c.edges);
        EXPECT_EQ(counts(h.counts), c.expected);
        EXPECT_EQ(values_of(h.edges), values_of(c.edges));
    }
}

TEST(ArrayOpsHistogram, EqualWidthBinsUseLinspaceEdges) {
    // Five of the eight values are counted: 0 and 0.5 in the first bin, 1 in the second, 9.99 and
    // the closing edge 10 in the last. 10.01, -0.01 and NaN are dropped.
    const ao::Histogram h = ao::histogram(arr({0, 0.5, 1, 9.99, 10, 10.01, -0.01, NaN}), 10, 0, 10);
    EXPECT_EQ(counts(h.counts), (std::vector<std::int64_t>{2, 1, 0, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(h.edges.size(), 11);
    EXPECT_EQ(h.edges[10], 10.0);

    // Edges are i * step + lo, and a value belongs to the bin its edges give it, even
    // where the scaled position rounds across an edge (0.3 < 3 * 0.1).
    const ao::Histogram tenths = ao::histogram(arr({0.3, 3 * 0.1, 0.7, 1.0}), 10, 0, 1);
    // In doubles 3 * 0.1 is slightly above 0.3 and 7 * 0.1 slightly above 0.7. So 0.3 belongs to
    // bin 2 and 0.7 to bin 6, where truncating value * 10 would place them one bin higher.
    EXPECT_EQ(tenths.edges[3], 3 * 0.1);
    EXPECT_EQ(tenths.edges[7], 7 * 0.1);
    EXPECT_EQ(counts(tenths.counts), (std::vector<std::int64_t>{0, 0, 1, 1, 0, 0, 1, 0, 0, 1}));

    // Both counting paths agree on every edge value.
    const Eigen::ArrayXd many = Eigen::ArrayXd::LinSpaced(1001, -3, 47);
    // The edges of the first call are fed back as explicit edges, so a disagreement between the
    // equal-width count and the edge search shows up on the same 1001 values.
    EXPECT_EQ(counts(ao::histogram(many, 37, -3, 47).counts),
              counts(ao::histogram(many, ao::histogram(many, 37, -3, 47).edges).counts));

    // A single-valued range is widened by a half on each side.
    const ao::Histogram point = ao::histogram(arr({5, 5}), 1, 5, 5);
    EXPECT_EQ(values_of(point.edges), (std::vector<double>{4.5, 5.5}));
    EXPECT_EQ(counts(point.counts), (std::vector<std::int64_t>{2}));
}

TEST(ArrayOpsHistogram, RefusesBadBins) {
    EXPECT_THROW(ao::histogram(arr({1}), 0, 0, 1), ValueError);
    EXPECT_THROW(ao::histogram(arr({1}), 4, 2, 1), ValueError);
    // An infinite range has no finite bin width, so it is refused here although explicit edges may
    // be infinite.
    EXPECT_THROW(ao::histogram(arr({1}), 4, 0, kInf), ValueError);
    EXPECT_THROW(ao::histogram(arr({1}), 4, NaN, 1), ValueError);
    EXPECT_THROW(ao::histogram(arr({1}), arr({0, 2, 1})), ValueError);
    EXPECT_THROW(ao::histogram(arr({1}), arr({0, NaN, 1})), ValueError);
    EXPECT_THROW(ao::histogram(arr({1}), arr({0})), ValueError);
    EXPECT_THROW(ao::histogram2d(arr({1, 2}), arr({1}), arr({0, 3}), arr({0, 3})), ValueError);
    EXPECT_THROW(ao::histogram2d(arr({1}), arr({1}), arr({0, 3}), arr({3, 0})), ValueError);
}

TEST(ArrayOpsHistogram, TwoDimensionsUseTheRulesPerAxis) {
    // Read as pairs, the inputs are (0, 0), (1, 1), (2, 2), (0.5, 1.5), (NaN, 0), (3, 0) and (0.5,
    // -1). The last three have one coordinate without a bin, which drops the whole pair. Rows of
    // counts follow x and columns follow y.
    const ao::Histogram2d h = ao::histogram2d(arr({0, 1, 2, 0.5, NaN, 3, 0.5}), arr({0, 1, 2, 1.5, 0, 0, -1}),
                                              arr({0, 1, 2}), arr({0, 1, 2}));
    ASSERT_EQ(h.counts.rows(), 2);
    ASSERT_EQ(h.counts.cols(), 2);
    EXPECT_EQ(h.counts(0, 0), 1);  // (0, 0)
    EXPECT_EQ(h.counts(0, 1), 1);  // (0.5, 1.5)
    EXPECT_EQ(h.counts(1, 0), 0);
    EXPECT_EQ(h.counts(1, 1), 2);  // (1, 1) and (2, 2) on both closed last edges
    EXPECT_EQ(values_of(h.x_edges), (std::vector<double>{0, 1, 2}));
}

// ---------------------------------------------------------------------------------------
// Comparisons and NaN-propagating bounds

TEST(ArrayOpsIsclose, NumpyDocumentedResults) {
    struct Case {
        double a, b;
        double atol;
        bool close;
    };
    // Two values are close when |a - b| <= atol + 1e-5 * |b|. For 1e10 and 1.00001e10 the
    // difference is 1e5 and the limit 100001, so they pass; 1.0001e10 is 1e6 away and fails.
    // Infinities match only themselves, and NaN matches nothing even under an infinite atol.
    const Case cases[] = {
        {1e10, 1.00001e10, 1e-8, true},    {1e-7, 1e-8, 1e-8, false},   {1e-8, 1e-9, 1e-8, true},
        {1e10, 1.0001e10, 1e-8, false},    {1.0, 1.0, 1e-8, true},      {NaN, NaN, 1e-8, false},
        {1e-8, 0.0, 1e-8, true},           {1e-7, 0.0, 1e-8, false},    {1e-100, 0.0, 0.0, false},
        {1e-10, 1e-20, 1e-8, true},        {1e-10, 0.999999e-10, 0.0, true},
        {kInf, kInf, 1e-8, true},          {-kInf, -kInf, 1e-8, true},  {kInf, -kInf, 1e-8, false},
        {kInf, 1e308, 1e-8, false},        {1.0, NaN, kInf, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ao::isclose(c.a, c.b, 1e-5, c.atol), c.close) << c.a << " " << c.b;

    // The tolerance scales with the second operand only.
    EXPECT_TRUE(ao::isclose(1.0, 2.0, 0.5, 0.0));
    // The difference is 1 both times, but the limit is 0.5 * 2 = 1 with 2 as the second operand
    // and 0.5 * 1 = 0.5 here.
    EXPECT_FALSE(ao::isclose(2.0, 1.0, 0.5, 0.0));

    const ao::Mask m = ao::isclose(arr({1e10, 1e-7, NaN}), arr({1.00001e10, 1e-8, NaN}));
    EXPECT_EQ(std::vector<bool>(m.begin(), m.end()), (std::vector<bool>{true, false, false}));
    const ao::Mask s = ao::isclose(arr({1.0, 1.000001, 1.1, kInf}), 1.0);
    EXPECT_EQ(std::vector<bool>(s.begin(), s.end()), (std::vector<bool>{true, true, false, false}));
    // Lengths must agree exactly: an array of one element is not stretched to fit, unlike the
    // scalar overload.
    EXPECT_THROW(ao::isclose(arr({1, 2}), arr({1})), ValueError);
}

TEST(ArrayOpsBounds, NanPropagatesThroughMinMaxClip) {
    struct Case {
        double a, b, min, max;
    };
    // NaN is tried on both sides because std::min and std::max give a different answer depending
    // on which argument is NaN.
    const Case cases[] = {
        {1, 2, 1, 2}, {2, 1, 1, 2}, {-kInf, 0, -kInf, 0}, {NaN, 1, NaN, NaN}, {1, NaN, NaN, NaN},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same_value(ao::nan_min(c.a, c.b), c.min)) << "nan_min";
        EXPECT_TRUE(same_value(ao::nan_max(c.a, c.b), c.max)) << "nan_max";
    }
    struct ClipCase {
        double x, lo, hi, expected;
    };
    // The lower bound is applied first and the upper one last. For {5, 3, 1} that is max(5, 3) =
    // 5, then min(5, 1) = 1; the opposite order would give 3.
    const ClipCase clips[] = {
        {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {kInf, 0, 10, 10},
        {5, 3, 1, 1},  // crossed bounds give the upper one, as numpy.clip does
        {NaN, 0, 10, NaN}, {5, NaN, 10, NaN}, {5, 0, NaN, NaN},
    };
    for (const auto& c : clips) EXPECT_TRUE(same_value(ao::nan_clip(c.x, c.lo, c.hi), c.expected)) << "nan_clip";

    const Eigen::ArrayXd a = arr({1, NaN, 5, -3});
    const Eigen::ArrayXd b = arr({2, 0, NaN, -4});
    const Eigen::ArrayXd mn = ao::nan_min(a, b);
    const Eigen::ArrayXd mx = ao::nan_max(a, b);
    EXPECT_EQ(mn[0], 1);
    EXPECT_TRUE(std::isnan(mn[1]) && std::isnan(mn[2]));
    EXPECT_EQ(mn[3], -4);
    EXPECT_EQ(mx[0], 2);
    EXPECT_TRUE(std::isnan(mx[1]) && std::isnan(mx[2]));
    EXPECT_EQ(mx[3], -3);

    const Eigen::ArrayXd floored = ao::nan_max(a, 0.0);
    EXPECT_EQ(floored[0], 1);
    EXPECT_TRUE(std::isnan(floored[1]));
    EXPECT_EQ(floored[3], 0);
    EXPECT_TRUE(ao::nan_min(arr({1, 2}), NaN).isNaN().all());

    const Eigen::ArrayXd clipped = ao::nan_clip(arr({-5, 0.5, 5, NaN}), 0.0, 1.0);
    EXPECT_EQ(clipped[0], 0);
    EXPECT_EQ(clipped[1], 0.5);
    EXPECT_EQ(clipped[2], 1);
    EXPECT_TRUE(std::isnan(clipped[3]));
    // Each element has its own bounds: -5 rises to 0, 0.5 rises to 1, and 5 becomes NaN because
    // its lower bound is NaN.
    const Eigen::ArrayXd per_element = ao::nan_clip(arr({-5, 0.5, 5}), arr({0, 1, NaN}), arr({1, 2, 10}));
    EXPECT_EQ(per_element[0], 0);
    EXPECT_EQ(per_element[1], 1);
    EXPECT_TRUE(std::isnan(per_element[2]));

    EXPECT_THROW(ao::nan_min(arr({1, 2}), arr({1})), ValueError);
    EXPECT_THROW(ao::nan_clip(arr({1, 2}), arr({0, 0}), arr({1})), ValueError);
}

// ---------------------------------------------------------------------------------------
// Sums and means

TEST(ArrayOpsSum, CompensatedSumRecoversCancelledDigits) {
    EXPECT_EQ(ao::compensated_sum(Eigen::ArrayXd::Constant(10, 0.1)), 1.0);        // plain: 0.9999999999999999
    EXPECT_EQ(ao::compensated_sum(Eigen::ArrayXd::Constant(8760, 0.1)), 876.0);    // plain: 876.0000000001306
    EXPECT_EQ(ao::compensated_sum(arr({1e100, 1.0, -1e100})), 1.0);                // plain: 0.0
    // Both ones vanish when added to 1e100, the first because the new term is the larger one. The
    // correction has to record the lost part of whichever operand is smaller; plain Kahan
    // summation would return 0 here.
    EXPECT_EQ(ao::compensated_sum(arr({1.0, 1e100, 1.0, -1e100})), 2.0);
    EXPECT_EQ(ao::compensated_sum(Eigen::ArrayXd()), 0.0);

    struct Case {
        Eigen::ArrayXd values;
        double expected;
    };
    // Once the running sum is infinite, a correction computed from it is inf - inf = NaN, so it
    // must not be added blindly: {1, inf} has to stay inf. In the last row the partial sum
    // overflows to inf before -inf arrives, which gives NaN.
    const Case special[] = {
        {arr({1, kInf}), kInf},
        {arr({1e100, -kInf, 1}), -kInf},
        {arr({kInf, -kInf}), NaN},
        {arr({1, NaN}), NaN},
        {arr({1e308, 1e308}), kInf},            // overflow
        {arr({1e308, 1e308, -kInf}), NaN},
    };
    for (const auto& c : special) EXPECT_TRUE(same_value(ao::compensated_sum(c.values), c.expected)) << "compensated_sum";
}

TEST(ArrayOpsSum, MeansOfNoValuesAreNan) {
    EXPECT_EQ(ao::compensated_mean(Eigen::ArrayXd::Constant(10, 0.1)), 0.1);
    EXPECT_EQ(ao::compensated_mean(arr({1, 2})), 1.5);
    EXPECT_TRUE(std::isnan(ao::compensated_mean(Eigen::ArrayXd())));
    EXPECT_TRUE(std::isnan(ao::compensated_mean(arr({1, NaN}))));
    // The divisor is the number of values kept: 3 / 2 = 1.5, not 3 / 3. When none is kept the mean
    // is NaN, not zero.
    EXPECT_EQ(ao::nanmean(arr({1, NaN, 2})), 1.5);
    EXPECT_TRUE(std::isnan(ao::nanmean(arr({NaN, NaN}))));
    EXPECT_TRUE(std::isnan(ao::nanmean(Eigen::ArrayXd())));
    // Infinity is a value, not a gap, so nanmean keeps it.
    EXPECT_EQ(ao::nanmean(arr({kInf, NaN, 1})), kInf);
}

}  // namespace
