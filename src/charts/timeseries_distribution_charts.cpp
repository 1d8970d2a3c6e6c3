// The box plot, PDF/CDF, duration curve and scatter of the time-series page. None needs the
// time index, so they draw also for records whose times cannot be indexed.

#include "charts/legend_room.h"
#include "charts/timeseries_chart_parts.h"
#include "core/array_ops.h"
#include "core/data_quality.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace tavoline::timeseries_charts::detail {

namespace tf = text_format;

namespace {

// Of the value range, above the highest value: room for the legend's two rows.
constexpr double LEGEND_HEADROOM = 0.45;

// Groups the selected finite values by each record's own month number and hands boxplot twelve
// lists in calendar order. The default outcome it returns carries HoverCode::none, so this chart
// has no readout.
ChartOutcome draw_boxplot(plot::Figure& fig, plot::Axes& ax, const ChartRequest& r) {
    const std::vector<double> v = values(*r.view, r.field);
    std::vector<std::vector<double>> months(12);
    for (Eigen::Index i = 0; i < r.view->n_rows; ++i) {
        const auto m = r.view->month[i];
        // The month test keeps m - 1 inside the twelve lists; a record with any other month number
        // is left out.
        if (m >= 1 && m <= 12 && selected(r.mask, std::size_t(i)) && std::isfinite(v[std::size_t(i)]))
            months[std::size_t(m - 1)].push_back(v[std::size_t(i)]);
    }
    // A month without values gets a single NaN, so no list is empty and box positions stay in step
    // with the labels 1 to 12.
    for (auto& m : months)
        if (m.empty()) m.push_back(plot::kNaN);
    QStringList labels;
    for (int m = 1; m <= 12; ++m) labels << QString::number(m);
    ax.boxplot(months, {.labels = labels, .patch_artist = true, .box_facecolor = MAIN_COLOR, .box_alpha = 0.6,
                        .median_color = "#ff7f0e", .whisker_linestyle = plot::LineStyle::Dashed,
                        .flier_size = 5, .flier_edgecolor = "grey"});
    ax.set_xlabel(QStringLiteral("月份"));
    ax.set_ylabel(r.label);
    ax.set_title(chart_title(QStringLiteral("月度箱线图"), r.label, r.period_text));
    light_grid(ax);
    // Headroom above the highest value for the legend, which then goes where it covers no month.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    // The NaN placeholders must be skipped here. If no month has a value, lo and hi keep their
    // starting infinities.
    for (const auto& m : months) {
        for (const double x : m) {
            if (!std::isfinite(x)) continue;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    // For values from -5 to 35 the range is 40, so the headroom asked for is 0.45 × 40 = 18 units.
    legend_room::make_room(ax, lo, hi, LEGEND_HEADROOM);
    using H = plot::LegendHandle;
    // These handles are built by hand and repeat the colours, alpha, dash and marker size given to
    // boxplot above; change both together.
    ax.legend({{H::patch(MAIN_COLOR, plot::Color::none(), 0.6), QStringLiteral("盒：中间 50% 数据")},
               {H::line("#ff7f0e", 2.0), QStringLiteral("盒内横线：中位数")},
               {H::line("grey", 1.0, plot::LineStyle::Dashed), QStringLiteral("须：正常范围")},
               {H::marker_only(plot::Marker::Circle, 5, "grey"), QStringLiteral("点：异常值")}},
              {.loc = plot::Loc::Best, .ncol = 2, .fontsize = 7.5});
    explain(fig, ax,
            QStringLiteral("箱线图：看每个月数据的分散程度。盒子越扁说明该月数值越集中；盒内横线为中位数，须为正常范围，须外圆点为"
                           "异常值。各月详细统计（均值/最小/最大）请点「统计表格」查看。"));
    style_ax(fig, ax, false, false);
    return {};
}

// Needs a non-empty v of finite values, since the minimum and maximum are dereferenced;
// draw_advanced ensures this. v is taken by value because it is sorted in place for the CDF.
ChartOutcome draw_pdf_cdf(plot::Figure& fig, plot::Axes& ax, const ChartRequest& r, std::vector<double> v) {
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    // A group count of zero or less becomes 1, so the vectors below have a valid size.
    const int bins = std::max(r.pdf_bins, 1);
    const Eigen::Map<const Eigen::ArrayXd> values_map(v.data(), Eigen::Index(v.size()));
    // mn and mx are iterators into v, so they must be read before the sort below puts other values
    // in their positions.
    const array_ops::Histogram h = array_ops::histogram(values_map, bins, *mn, *mx);
    std::vector<double> centres(static_cast<std::size_t>(bins)), density(static_cast<std::size_t>(bins));
    const double n = double(v.size());
    for (int k = 0; k < bins; ++k) {
        const double width = h.edges[k + 1] - h.edges[k];
        centres[std::size_t(k)] = (h.edges[k] + h.edges[k + 1]) / 2;
        // Dividing by count and width gives density per unit of the variable, so curves with
        // different group counts stay comparable: 10 of 100 values in a bin 2 wide give 10 / (100
        // × 2) = 0.05.
        density[std::size_t(k)] = double(h.counts[k]) / (n * width);
    }
    ax.plot(centres, density, {.color = MAIN_COLOR, .linewidth = 1.8,
                               .label = QStringLiteral("PDF 概率密度（%1 组）").arg(bins)});
    std::sort(v.begin(), v.end());
    std::vector<double> cdf(v.size());
    // The i-th smallest value gets the share of values up to and including it: four values read
    // 25, 50, 75 and 100 %, so the curve ends at 100.
    for (std::size_t i = 0; i < v.size(); ++i) cdf[i] = 100.0 * double(i + 1) / n;
    // Density and per cent have unrelated scales, so the CDF gets its own y axis over the same x
    // axis. Each axis then has its own legend, placed in opposite corners.
    plot::Axes& right = *ax.twinx();
    right.plot(v, cdf, {.color = "#f5871f", .linewidth = 1.8, .linestyle = plot::LineStyle::Dashed,
                        .label = QStringLiteral("CDF 累积分布")});
    ax.set_xlabel(r.label);
    ax.set_ylabel(QStringLiteral("概率密度"), {}, MAIN_COLOR);
    right.set_ylabel(QStringLiteral("累积 %"), {}, "#f5871f");
    ax.set_title(chart_title(QStringLiteral("PDF / CDF"), r.label, r.period_text));
    ax.legend({.loc = plot::Loc::UpperLeft, .fontsize = 8});
    right.legend({.loc = plot::Loc::UpperRight, .fontsize = 8});
    light_grid(ax);
    explain(fig, ax,
            QStringLiteral("PDF（蓝）：数值出现的密集程度，峰=最常见值；CDF（橙虚线）：小于某值的累计百分比，可读取保证率（如 50% "
                           "对应中位值）。左侧「分组数」可调整 PDF 精细程度。"));
    style_ax(fig, ax, false, false);
    return hover_only(HoverCode::val);
}

// Sorts its own copy in descending order and plots it against rank, so the value at rank k has k
// values at or above it before it.
ChartOutcome draw_duration(plot::Figure& fig, plot::Axes& ax, const ChartRequest& r, std::vector<double> v) {
    std::sort(v.begin(), v.end(), std::greater<>());
    std::vector<double> rank(v.size());
    std::iota(rank.begin(), rank.end(), 0.0);
    ax.plot(rank, v, {.color = MAIN_COLOR, .linewidth = 1.8});
    ax.set_xlabel(QStringLiteral("小时（按数值从大到小排序）"));
    ax.set_ylabel(r.label);
    ax.set_title(chart_title(mode_label(ChartMode::duration), r.label, r.period_text));
    light_grid(ax);
    const std::size_t n = v.size();
    for (const auto& [fraction, text] : {std::pair{0.1, u"10%保证"}, std::pair{0.5, u"50%保证"}}) {
        // With 8760 values the lines stand at v[876] and v[4380]. With 5 values the 10 % index is
        // 0 and that line is dropped, while the 50 % line uses v[2].
        const auto k = std::size_t(std::floor(double(n) * fraction));
        if (k == 0 || k >= n) continue;
        ax.axhline(v[k], {.color = "red", .linewidth = 1.0, .linestyle = plot::LineStyle::Dotted, .alpha = 0.6,
                          .gid = QStringLiteral("guarantee")});
        plot::TextOptions t;
        t.font.size = 8;
        t.color = "red";
        t.ha = plot::HAlign::Right;
        t.va = plot::VAlign::Center;
        // Right-aligned at 95 % of the count, so the text ends just short of the curve's right
        // end.
        ax.text(0.95 * double(n), v[k], QString::fromUtf16(text), t);
    }
    explain(fig, ax,
            QStringLiteral("历时曲线：把所选时段的数值从大到小排队。横轴读'超过某值有多少小时'，用于确定设计保证率（如采暖/空调设计温度）。"));
    style_ax(fig, ax, true, false);
    return hover_only(HoverCode::rankh);
}

// Pearson's r by two passes; none when either variable is constant.
std::optional<double> pearson(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = double(x.size());
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n, my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // Also covers empty input, where both sums stay 0, and NaN sums, which fail the comparison.
    // For x = 1, 2, 3 and y = 2, 4, 6 the result is 4 / sqrt(2 × 8) = 1.
    if (!(sxx > 0) || !(syy > 0)) return std::nullopt;
    return sxy / std::sqrt(sxx * syy);
}

// Pairs two variables record by record. Both value lists stay unfiltered until the loop, because
// the mask and the validity flags are indexed by record.
ChartOutcome draw_scatter(plot::Figure& fig, plot::Axes& ax, const ChartRequest& r) {
    const QString field2 = second_field(r.field, r.field2);
    const QString label2 = r.label2.isEmpty() ? field2 : r.label2;
    const std::vector<double> xv = values(*r.view, r.field);
    std::vector<double> yv = values(*r.view, field2);
    // The view reflects the quality of the x variable, so the second variable's validity is looked
    // up separately.
    const BoolMask valid2 = data_quality::analysis_quality(*r.view, QStringLiteral("timeseries"), field2).valid;
    std::vector<double> x, y;
    for (std::size_t i = 0; i < xv.size(); ++i) {
        if (!selected(r.mask, i) || !valid2[Eigen::Index(i)]) continue;
        // Both halves are pushed together or not at all, which keeps x and y the same length, as
        // pearson requires.
        if (std::isfinite(xv[i]) && std::isfinite(yv[i])) x.push_back(xv[i]), y.push_back(yv[i]);
    }
    ax.scatter(x, y, {.s = 2, .color = MAIN_COLOR, .edgecolor = plot::Color::none(), .alpha = 0.4});
    ax.set_xlabel(r.label);
    ax.set_ylabel(label2);
    ax.set_title(QStringLiteral("散点相关 — %1 vs %2（%3）").arg(short_name(r.label), short_name(label2), r.period_text));
    light_grid(ax);
    // Two points always lie on a line and would give r = ±1 or none, so the coefficient needs at
    // least three.
    if (x.size() > 2) {
        if (const auto rho = pearson(x, y)) {
            plot::TextOptions t;
            t.font.size = 9;
            t.va = plot::VAlign::Top;
            t.bbox = plot::TextBox{.style = plot::BoxStyle::Round, .pad = 0.3, .facecolor = "#fff", .edgecolor = "#ccc",
                                   .alpha = 0.85};
            // Axes coordinates pin the text to the upper left corner whatever the data range.
            ax.text(0.02, 0.96, QStringLiteral("相关系数 r = %1").arg(tf::qfixed(*rho, 2)), t, plot::Coords::Axes);
        }
    }
    explain(fig, ax,
            QStringLiteral("散点相关：每个点代表一小时。点越呈斜直线，说明两变量越相关（r 越接近 ±1）；成一团说明基本无关。"));
    style_ax(fig, ax, false, false);
    return hover_only(HoverCode::val);
}

}  // namespace

// Box plot and scatter branch off first because they need record positions, for months and for
// pairs. The other two work on a plain list of values, and any mode not tested for ends as the
// duration curve.
ChartOutcome draw_advanced(plot::Figure& fig, const ChartRequest& r) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    if (r.mode == ChartMode::boxplot) return draw_boxplot(fig, ax, r);
    if (r.mode == ChartMode::scatter) return draw_scatter(fig, ax, r);
    std::vector<double> v = selected_finite(values(*r.view, r.field), r.mask);
    // Guards both charts below, which rely on at least one value. The hover code returned matches
    // the one the drawn chart would give.
    if (v.empty()) {
        ax.set_axis_off();
        centred_text(ax, QStringLiteral("所选时段无有效数据"));
        return hover_only(r.mode == ChartMode::duration ? HoverCode::rankh : HoverCode::val);
    }
    if (r.mode == ChartMode::pdf_cdf) return draw_pdf_cdf(fig, ax, r, std::move(v));
    return draw_duration(fig, ax, r, std::move(v));
}

}  // namespace tavoline::timeseries_charts::detail
