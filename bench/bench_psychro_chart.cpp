// A psychrometric chart of a year (8,760 hourly states): the full redraw of the page (chart
// built from the arrays, then rendered into a 1,200 × 800 image), as points and as a frequency
// grid with both overlays; and the skeleton rebuild that follows a zoom or pan.

#include "charts/plot/export.h"
#include "charts/plot_psychro.h"

#include <QGuiApplication>

#include "gui_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

using namespace tavoline;

// Synthetic, repeatable hourly year, so runs compare like with like. Temperature starts at 11 − 14
// + 0 = −3 at hour 0 and swings about a mean near 25 at midyear, plus or minus 5 within a day;
// humidity stays within 37 to 87.
struct Year {
    Eigen::ArrayXd tdb{8760}, rh{8760};
    Year() {
        for (Eigen::Index i = 0; i < 8760; ++i) {
            const double day = double(i) / 24.0;
            tdb[i] = 11 - 14 * std::cos(day / 365.0 * 2 * std::numbers::pi) +
                     5 * std::sin(double(i % 24) / 24.0 * 2 * std::numbers::pi);
            rh[i] = 62 + 25 * std::sin(double(i) * 0.7);
        }
    }
};

// Arg 0 draws points; arg 1 switches to the frequency grid and turns on both overlays, so its time
// covers all three.
void BM_PsychroChartYear(benchmark::State& state) {
    const Year year;
    const bool frequency = state.range(0) != 0;
    const PsychroPlotOptions options{.rh = year.rh,
                                     .title = QStringLiteral("焓湿图（全年逐时）"),
                                     .mode = frequency ? ChartMode::Frequency : ChartMode::Scatter,
                                     .fit_range = true,
                                     .show_ashrae = frequency,
                                     .show_givoni = frequency};
    for (auto _ : state) {
        // Built anew in each pass, so no artists pile up from the last one; 12 × 8 at 100 per unit
        // gives the 1,200 × 800 image.
        plot::Figure fig(12.0, 8.0, 100.0);
        plot::Axes* ax = fig.add_subplot(1, 1, 1);
        psychro_chart::plot_psychro(fig, *ax, year.tdb, options);
        QImage img = plot::render_image(fig);
        benchmark::DoNotOptimize(img.constBits());
    }
    // Counts hours, not redraws: ten passes report 87,600 items.
    state.SetItemsProcessed(state.iterations() * 8760);
}
BENCHMARK(BM_PsychroChartYear)->Arg(0)->Arg(1)->ArgName("frequency")->Unit(benchmark::kMillisecond);

void BM_PsychroSkeletonAfterZoom(benchmark::State& state) {
    const Year year;
    plot::Figure fig(12.0, 8.0, 100.0);
    plot::Axes* ax = fig.add_subplot(1, 1, 1);
    // Plotted once, outside the timed loop; each pass hands this same skeleton back to be redrawn.
    const PsychroChartState chart =
        psychro_chart::plot_psychro(fig, *ax, year.tdb, {.rh = year.rh, .title = QStringLiteral("焓湿图")});
    for (auto _ : state) {
        ax->set_view({5, 35, 0, 25});
        psychro_chart::redraw_skeleton(*ax, 101.325, chart.skeleton);
        psychro_chart::reclip_grid(*ax, 101.325);
        // The passes return nothing to keep, so this makes the compiler treat their memory writes
        // as observed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PsychroSkeletonAfterZoom)->Unit(benchmark::kMicrosecond);

}  // namespace

TAVOLINE_GUI_BENCHMARK_MAIN()
