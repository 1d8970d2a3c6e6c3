#include "tabs/comfort/comfort_figures.h"

#include "charts/legend_room.h"
#include "charts/plot/colormap.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavoline::comfort_figures {
namespace {

using plot::Axes;

using text_format::month_labels;

// January at the bottom, cells stretched over the axes.
void month_hour_grid(plot::Figure& figure, Axes& ax, const std::vector<double>& values, const QString& cmap,
                     int hour_step, const QString& bar_label, double fraction, double pad) {
    plot::ImageOptions image;
    image.cmap = plot::get_cmap(cmap);
    image.origin = plot::Origin::Lower;
    image.extent[0] = -0.5;
    image.extent[1] = 23.5;
    image.extent[2] = -0.5;
    image.extent[3] = 11.5;
    plot::Image* img = ax.imshow(values, 12, 24, image);
    std::vector<double> rows(12);
    for (int m = 0; m < 12; ++m) rows[std::size_t(m)] = m;
    ax.set_yticks(rows, month_labels());
    std::vector<double> hours;
    QStringList hour_labels;
    for (int h = 0; h < 24; h += hour_step) {
        hours.push_back(h);
        hour_labels.append(QStringLiteral("%1时").arg(h, 2, 10, QLatin1Char('0')));
    }
    ax.set_xticks(hours, hour_labels);
    ax.tick_params({.labelsize = 7.5});
    // Eight hour labels do not fit side by side in a third of the figure.
    if (hour_step < 3) ax.tick_params({.axis = plot::AxisSel::X, .labelrotation = 0.0});
    else ax.tick_params({.axis = plot::AxisSel::X, .labelrotation = 45.0});
    plot::ColorbarOptions bar;
    bar.fraction = fraction;
    if (pad > 0) bar.pad = pad;
    bar.label = bar_label;
    bar.label_size = 8;
    bar.ticklabel_size = 7.5;
    figure.colorbar(img->mapping(), &ax, bar);
}

// A month label on every row only where a row is as tall as a label; on a shorter axes every
// second, third, fourth or sixth month, the first of these whose labels clear one another.
// Call it once the figure is laid out.
void fit_month_labels(const plot::Figure& figure, Axes& ax) {
    const double row = ax.pixel_rect().height() / 12.0;
    const double label = figure.px(7.5) * 1.15;
    if (row >= label) return;
    int step = 12;
    for (const int candidate : {2, 3, 4, 6}) {
        if (row * candidate >= label) {
            step = candidate;
            break;
        }
    }
    std::vector<double> rows;
    QStringList labels;
    for (int m = 0; m < 12; m += step) {
        rows.push_back(m);
        labels.append(month_labels()[m]);
    }
    ax.set_yticks(rows, labels);
}

// Of the monthly curves' range, above the highest: room for the legend's one row, which then
// goes where it covers no curve.
constexpr double LEGEND_HEADROOM = 0.3;

// The range of the monthly curves, the comfort band kept in view.
std::pair<double, double> monthly_range(const UtciAggregates& a) {
    double lo = 9.0, hi = 26.0;
    for (const auto* series : {&a.shade, &a.sun, &a.delta}) {
        for (const double v : *series) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    return {lo, hi};
}

plot::Font title_font() {
    plot::Font font;
    font.size = 10;
    return font;
}

}  // namespace

void draw_utci(plot::Figure& figure, const UtciAggregates& a, const TimingProfile& heat) {
    const std::vector<Axes*> axes = figure.subplots(1, 3);
    Axes& monthly = *axes[0];
    const std::vector<double> months{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    monthly.axhspan(9.0, 26.0, {.facecolor = "#52a77a", .alpha = 0.1});
    monthly.plot(months, a.shade, {.color = "#2e91b7", .marker = plot::Marker::Circle, .markersize = 4, .label = QStringLiteral("遮挡直射")});
    monthly.plot(months, a.sun, {.color = "#d9634e", .marker = plot::Marker::Circle, .markersize = 4, .label = QStringLiteral("无遮挡日照")});
    monthly.plot(months, a.delta,
                 {.color = "#7768ae", .linewidth = 1.0, .linestyle = plot::LineStyle::Dashed,
                  .marker = plot::Marker::Circle, .markersize = 3.5, .label = QStringLiteral("ΔUTCI")});
    monthly.set_xticks(months);
    monthly.set_xlabel(QStringLiteral("月份"));
    monthly.set_ylabel(QStringLiteral("月平均UTCI (°C)"));
    monthly.set_title(QStringLiteral("月度UTCI"), {.font = title_font()});
    monthly.grid(true, {.alpha = 0.22});
    monthly.tick_params({.labelsize = 7.5});
    const auto [y_lo, y_hi] = monthly_range(a);
    legend_room::make_room(monthly, y_lo, y_hi, LEGEND_HEADROOM);
    monthly.legend(plot::LegendOptions{.loc = plot::Loc::Best, .ncol = 3, .fontsize = 7.5});

    std::vector<double> heat_grid(12 * 24);
    for (int m = 0; m < 12; ++m)
        for (int h = 0; h < 24; ++h) heat_grid[std::size_t(m * 24 + h)] = double(heat.heatmap(m, h));
    axes[1]->set_title(QStringLiteral("无遮挡热应激 月份×小时"), {.font = title_font()});
    month_hour_grid(figure, *axes[1], heat_grid, QStringLiteral("YlOrRd"), 3, QStringLiteral("发生小时数"), 0.04, 0);

    axes[2]->set_title(QStringLiteral("遮阳改善 ΔUTCI 月份×小时"), {.font = title_font()});
    month_hour_grid(figure, *axes[2], {a.delta_grid.begin(), a.delta_grid.end()}, QStringLiteral("YlGnBu"), 3,
                    QStringLiteral("平均改善°C"), 0.04, 0);
    figure.tight_layout(1.0);
    fit_month_labels(figure, *axes[1]);
    fit_month_labels(figure, *axes[2]);
}

void draw_strategy_profile(plot::Figure& figure, const StrategyRow& row) {
    Axes* ax = figure.add_subplot(1, 1, 1);
    std::vector<double> grid(12 * 24);
    for (int m = 0; m < 12; ++m)
        for (int h = 0; h < 24; ++h) grid[std::size_t(m * 24 + h)] = double(row.profile.heatmap(m, h));
    month_hour_grid(figure, *ax, grid, QStringLiteral("YlGnBu"), 2, QStringLiteral("小时数"), 0.035, 0.025);
    ax->set_xlabel(QStringLiteral("一天中的小时"));
    // Each cell counts the zone's hours in one month at one clock hour, as the colour bar says.
    ax->set_title(row.name + QStringLiteral(" · 月份×小时分布"), {.font = title_font()});
    figure.tight_layout(1.1);
    fit_month_labels(figure, *ax);
}

void draw_scenarios(plot::Figure& figure, const ScenarioSpecs& defs) {
    Axes* ax = figure.add_subplot(1, 1, 1);
    std::vector<double> x, heights;
    std::vector<plot::Color> colors;
    QStringList names;
    for (const auto& [key, def] : defs) {
        const double pmv = comfort_inputs::spec_metrics(def).pmv;
        x.push_back(double(x.size()));
        names.append(def.name);
        // A PMV that cannot be computed has no bar; its label still names the scenario.
        heights.push_back(std::isfinite(pmv) ? pmv : 0.0);
        colors.emplace_back(std::abs(pmv) <= def.limit ? "#27a87d" : pmv < 0 ? "#4f7dc9" : "#d9634e");
    }
    ax->axhspan(-0.5, 0.5, {.facecolor = "#27a87d", .alpha = 0.1});
    ax->bar(x, heights, {.width = 0.55, .colors = colors, .zorder = 2.0, .gid = QStringLiteral("scenario_bar")});
    ax->axhline(0.0, {.color = "#657487", .linewidth = 0.8});
    // The band's edges stay in view, so that near-neutral bars read against the criterion.
    double low = -0.5, high = 0.5;
    for (double h : heights) {
        low = std::min(low, h);
        high = std::max(high, h);
    }
    const double margin = 0.1 * (high - low);
    ax->set_ylim(low - margin, high + margin);
    ax->set_xticks(x, names);
    ax->set_ylabel(QStringLiteral("PMV"));
    ax->set_title(QStringLiteral("人工室内工况 PMV/PPD"), {.font = title_font()});
    ax->grid(true, {.axis = plot::AxisSel::Y, .alpha = 0.22});
    ax->spine(plot::Side::Top).visible = false;
    ax->spine(plot::Side::Right).visible = false;
    figure.tight_layout(1.2);
}

}  // namespace tavoline::comfort_figures
