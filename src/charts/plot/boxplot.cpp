/*
 * Reduces samples to box-plot statistics and draws them with the ordinary polygon and line calls
 * of the axes. Each data set passes through boxplot_stats, which sorts its finite values and reads
 * the quartiles off them by interpolation, and the resulting numbers become a box, a median,
 * whiskers, caps and outlier markers around one x position. Ticks and x limits are set last, from
 * the full list of positions.
 */
#include "charts/plot/axes.h"

#include "charts/plot/ticker.h"

#include <algorithm>
#include <cmath>

namespace tavoline::plot {

namespace {

// Linear interpolation between the sorted values, as percentiles are usually taken.
double percentile(const std::vector<double>& sorted, double q) {
    // The sorted values must not be empty, or size() - 1 wraps around. For {1, 2, 3, 4} and q =
    // 0.25, pos is 0.75, so the result lies three quarters of the way from 1 to 2, at 1.75.
    const double pos = q * double(sorted.size() - 1);
    const auto lo = std::size_t(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - double(lo));
}

}  // namespace

BoxStats boxplot_stats(std::span<const double> values, double whis) {
    std::vector<double> v;
    for (double x : values) {
        // NaN would break the ordering that the sort and the binary searches rely on, and count
        // therefore covers the finite values alone.
        if (std::isfinite(x)) v.push_back(x);
    }
    BoxStats s;
    s.count = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.q1 = percentile(v, 0.25);
    s.median = percentile(v, 0.5);
    s.q3 = percentile(v, 0.75);
    const double iqr = s.q3 - s.q1;
    const double lo = s.q1 - whis * iqr, hi = s.q3 + whis * iqr;
    // Whiskers end on real values, not on the fences. For {1, 2, 3, 4, 100} and whis = 1.5 the
    // quartiles are 2 and 4 and the fences -1 and 7, so the whiskers reach 1 and 4 and 100 becomes
    // a flier.
    s.whislo = *std::lower_bound(v.begin(), v.end(), lo);
    s.whishi = *(std::upper_bound(v.begin(), v.end(), hi) - 1);
    for (double x : v) {
        if (x < s.whislo || x > s.whishi) s.fliers.push_back(x);
    }
    return s;
}

BoxplotResult Axes::boxplot(const std::vector<std::vector<double>>& data, const BoxplotOptions& o) {
    BoxplotResult out;
    std::vector<double> positions = o.positions;
    // Missing positions follow the data index counted from 1: a single given position 5 with three
    // data sets yields 5, 2, 3.
    for (std::size_t i = positions.size(); i < data.size(); ++i) positions.push_back(double(i + 1));
    const double w = o.widths;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const BoxStats s = boxplot_stats(data[i], o.whis);
        // A set without finite values draws nothing but keeps its tick and label, so the entries
        // of the result need not line up with the data indices.
        if (s.count == 0) continue;
        const double x = positions[i];
        PatchOptions po;
        po.facecolor = o.patch_artist ? o.box_facecolor : Color::none();
        po.edgecolor = o.box_edgecolor;
        po.linewidth = o.box_linewidth;
        po.alpha = o.box_alpha;
        po.zorder = o.zorder;
        po.label = QStringLiteral("_box");
        out.boxes.push_back(add_polygon({{x - w / 2, s.q1}, {x + w / 2, s.q1}, {x + w / 2, s.q3}, {x - w / 2, s.q3}}, po));
        auto line = [&](std::vector<double> xs, std::vector<double> ys, const Color& c, double lw, LineStyle ls) {
            LineOptions lo;
            lo.color = c;
            lo.linewidth = lw;
            lo.linestyle = ls;
            lo.zorder = o.zorder;
            lo.solid_capstyle = CapStyle::Butt;
            lo.label = QStringLiteral("_box");
            return plot(xs, ys, lo);
        };
        out.medians.push_back(line({x - w / 2, x + w / 2}, {s.median, s.median}, o.median_color, o.median_linewidth,
                                   LineStyle::Solid));
        // Whiskers and caps are pushed in pairs for each drawn box, the lower one first.
        out.whiskers.push_back(line({x, x}, {s.q1, s.whislo}, o.whisker_color, o.whisker_linewidth, o.whisker_linestyle));
        out.whiskers.push_back(line({x, x}, {s.q3, s.whishi}, o.whisker_color, o.whisker_linewidth, o.whisker_linestyle));
        out.caps.push_back(line({x - w / 4, x + w / 4}, {s.whislo, s.whislo}, o.whisker_color, o.whisker_linewidth,
                                LineStyle::Solid));
        out.caps.push_back(line({x - w / 4, x + w / 4}, {s.whishi, s.whishi}, o.whisker_color, o.whisker_linewidth,
                                LineStyle::Solid));
        // A box without outliers adds no entry here, so fliers can be shorter than boxes.
        if (!s.fliers.empty()) {
            LineOptions fo;
            fo.linestyle = LineStyle::None;
            fo.marker = o.flier_marker;
            fo.markersize = o.flier_size;
            fo.markerfacecolor = o.flier_facecolor;
            fo.markeredgecolor = o.flier_edgecolor;
            fo.color = o.flier_edgecolor;
            fo.zorder = o.zorder;
            fo.label = QStringLiteral("_box");
            out.fliers.push_back(plot(std::vector<double>(s.fliers.size(), x), s.fliers, fo));
        }
    }
    QStringList labels = o.labels;
    for (qsizetype i = labels.size(); i < qsizetype(positions.size()); ++i) {
        labels << format_number(u"%g", positions[std::size_t(i)]);
    }
    set_xticks(positions, labels);
    if (autoscale_x() && !positions.empty()) {
        const auto [lo, hi] = std::minmax_element(positions.begin(), positions.end());
        // Half a unit is left on each side of the outermost positions: 1, 2, 3 give limits 0.5 to
        // 3.5.
        set_xlim(*lo - 0.5, *hi + 0.5);
    }
    return out;
}

}  // namespace tavoline::plot
