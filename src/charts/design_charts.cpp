/*
 * Draws two charts into a figure owned by the caller. Each draw function clears the figure first,
 * so it can be called again with new data, then adds a single axes and sets its bars, ticks,
 * titles and margins. Both leave out data they cannot plot but still draw the labelled axes, so an
 * empty result remains a readable chart.
 */
#include "charts/design_charts.h"

#include "charts/plot/axes.h"
#include "charts/plot/legend.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::design_charts {
namespace {

constexpr double BAR_ALPHA = 0.85;
constexpr double HEADROOM = 1.35;  // the axes' top over the tallest bar

void light_grid(plot::Axes& ax, plot::AxisSel axis) {
    ax.grid(true, {.axis = axis, .linewidth = 0.3, .alpha = 0.3});
}

// One series of monthly bars at `offset` from the month, each value of at least 0.5 written above it.
void monthly_bars(plot::Axes& ax, const MonthlyValues& values, double offset, const char* color,
                  const QString& label, double top) {
    std::vector<double> x, h;
    for (std::size_t m = 0; m < values.size(); ++m) {
        if (!std::isfinite(values[m])) continue;
        // Month m is centred on x = m, January at 0. With offsets of -0.2 and 0.2 and a width of
        // 0.4, the January bars cover -0.4 to 0 and 0 to 0.4: the pair touches, and 0.2 stays free
        // before February.
        x.push_back(double(m) + offset);
        h.push_back(values[m]);
    }
    // A series without a finite month adds no bars and so no legend entry.
    if (x.empty()) return;
    ax.bar(x, h, {.width = 0.4, .color = color, .alpha = BAR_ALPHA, .label = label});
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A smaller value would be written as 0 above a bar that is hardly visible.
        if (h[i] < 0.5) continue;
        ax.text(x[i], h[i] + 0.01 * top, text_format::qfixed(h[i], 0),
                {.font = {.size = 6.5}, .color = color, .ha = plot::HAlign::Center, .va = plot::VAlign::Bottom});
    }
}

}  // namespace

QStringList months_cn() { return text_format::month_labels(); }

void draw_hdd_chart(plot::Figure& figure, const MonthlyValues& hdds, const MonthlyValues& cdds, double base_c) {
    figure.clear();
    plot::Axes& ax = *figure.add_subplot(1, 1, 1);
    // Starting at 1.0 keeps the axis from collapsing when all months are zero or NaN; it then runs
    // from 0 to 1.35. With a tallest month of 400 it reaches 540, and the labels sit 4 above their
    // bars.
    double top = 1.0;
    for (const MonthlyValues* series : {&hdds, &cdds})
        for (double v : *series)
            if (std::isfinite(v)) top = std::max(top, v);
    monthly_bars(ax, hdds, -0.2, HDD_COLOR, u"HDD"_s, top);
    monthly_bars(ax, cdds, 0.2, CDD_COLOR, u"CDD"_s, top);

    // The outermost bars end at -0.4 and 11.4, which leaves 0.2 free on either side.
    ax.set_xlim(-0.6, 11.6);
    // Room above the tallest bar and its label for the legend's one row: in a cold climate
    // January and December stand tallest, in a hot one July, and a legend in a corner or in
    // the middle would cover one of them.
    ax.set_ylim(0.0, HEADROOM * top);
    std::vector<double> ticks(12);
    for (int m = 0; m < 12; ++m) ticks[std::size_t(m)] = m;
    ax.set_xticks(ticks, months_cn());
    ax.tick_params({.axis = plot::AxisSel::X, .labelsize = 8.0});
    ax.tick_params({.axis = plot::AxisSel::Y, .labelsize = 8.0});
    ax.set_ylabel(u"°C·d"_s, {.size = 9.0});
    ax.set_title(u"月度 HDD/CDD（基准 %1°C，日平均法）"_s.arg(text_format::qfixed(base_c, 1)),
                 {.font = {.size = 10.0}});
    if (!ax.artists().empty()) ax.legend(plot::LegendOptions{.loc = plot::Loc::UpperCenter, .ncol = 2, .fontsize = 8.0});
    light_grid(ax, plot::AxisSel::Y);
    figure.subplots_adjust(0.105, 0.2, 0.985, 0.8);
}

const char* bin_color(double lower_edge_c) {
    // Both limits count as neutral: the bin from 0 °C and the bin from 26 °C are green, the bin
    // from 27 °C is orange.
    if (lower_edge_c < 0.0) return HDD_COLOR;
    if (lower_edge_c > 26.0) return CDD_COLOR;
    return NEUTRAL_COLOR;
}

void draw_bin_chart(plot::Figure& figure, const TemperatureHistogram& histogram) {
    figure.clear();
    plot::Axes& ax = *figure.add_subplot(1, 1, 1);
    const Eigen::Index bins = histogram.counts.size();
    // The edges must number one more than the counts, for example 41 edges for 40 bins. Otherwise
    // the bars are left out and the axes stay empty.
    if (bins > 0 && histogram.edges.size() == bins + 1) {
        std::vector<double> x, h;
        std::vector<plot::Color> colors;
        for (Eigen::Index i = 0; i < bins; ++i) {
            x.push_back(histogram.edges[i]);
            h.push_back(double(histogram.counts[i]));
            colors.emplace_back(bin_color(histogram.edges[i]));
        }
        // The width is fixed at one degree and is not taken from the edges, so it fits 1 °C bins.
        ax.bar(x, h, {.width = 1.0, .colors = std::move(colors), .alpha = BAR_ALPHA});
    }
    ax.set_xlabel(u"干球温度 (°C)"_s, {.size = 9.0});
    ax.set_ylabel(u"小时数"_s, {.size = 9.0});
    ax.tick_params({.labelsize = 8.0});
    ax.set_title(u"温度频度分布（1°C bin）"_s, {.font = {.size = 10.0}});
    light_grid(ax, plot::AxisSel::Both);
    figure.subplots_adjust(0.13, 0.23, 0.95, 0.8);
}

}  // namespace tavoline::design_charts
