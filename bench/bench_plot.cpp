// A psychrometric-sized chart: a year of hourly points (8,760, coloured by a variable) over a
// grid and constant-property lines, rendered into a 1,200 × 800 image.

#include "charts/plot/export.h"
#include "charts/plot/figure.h"

#include <QGuiApplication>

#include "gui_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

namespace {

using namespace tavoline::plot;

// 12 × 8 at 100 per unit gives the 1,200 × 800 image. With halo set, the points are drawn twice.
std::unique_ptr<Figure> psychro_sized_chart(bool halo) {
    auto fig = std::make_unique<Figure>(12.0, 8.0, 100.0);
    Axes* a = fig->add_subplot(1, 1, 1);
    // Lines like a chart skeleton: nine curves of 160 samples, seventeen straight lines.
    for (int rh = 10; rh <= 90; rh += 10) {
        std::vector<double> x, y;
        for (int i = 0; i < 160; ++i) {
            // Dividing by 159, not 160, puts the last sample exactly on 60, the right edge of the
            // view.
            const double t = -20 + 80.0 * i / 159;
            x.push_back(t);
            // Grows e-fold every 16 degrees: the 90 curve reaches about 145 at t = 60, far above
            // the upper limit of 30, so part of it falls outside the axes.
            y.push_back(rh / 100.0 * 3.8 * std::exp(0.0625 * t));
        }
        a->plot(x, y, {.color = "#246bce", .linewidth = 0.85, .alpha = 0.9, .zorder = 1});
    }
    for (int h = 0; h <= 160; h += 10) {
        // For h = 160 the line runs from (159, 0) to (33.3, 26.7). From h = 70 on, the starting
        // point lies right of the view.
        a->plot(std::vector<double>{h / 1.006, h / 3.0 - 20}, std::vector<double>{0, h / 6.0},
                {.color = "#33875c", .linewidth = 0.7, .alpha = 0.75, .zorder = 1});
    }
    std::vector<double> x, y, c;
    for (int i = 0; i < 8760; ++i) {
        const double day = i / 24.0;
        // A yearly swing of 14 and a daily one of 5, as 0.2618 is about 2π / 24; t stays between
        // -7 and 31.
        const double t = 12 - 14 * std::cos(day / 365.0 * 2 * std::numbers::pi) + 5 * std::sin(i * 0.2618);
        x.push_back(t);
        // The second sine spreads the points by up to 1 either way, and the floor of 0.5 keeps
        // them above the axis. The highest is below 16, so every point lies inside the limits set
        // below.
        y.push_back(std::max(0.5, 0.55 * 3.8 * std::exp(0.0625 * t) + std::sin(i * 1.7)));
        // Runs through 0 to 12 about every 32 points, so neighbours in the array differ in colour.
        c.push_back(std::fmod(i * 0.37, 12.0));
    }
    // The same points, larger and in one colour, placed under the coloured ones by the lower
    // zorder.
    if (halo) a->scatter(x, y, {.s = 5 + 24, .color = "#173a36", .edgecolor = Color::none(), .alpha = 0.82, .zorder = 3.0});
    Scatter* s = a->scatter(x, y, {.s = 5, .c = c, .cmap = get_cmap(u"viridis"), .edgecolor = Color::none(),
                                   .alpha = 0.52, .zorder = 3.2});
    // Set explicitly because the lines reach well beyond this range on both axes.
    a->set_xlim(-20, 60);
    a->set_ylim(0, 30);
    a->xaxis().set_major_locator(std::make_shared<MultipleLocator>(5));
    // Steps of 1 over 80 units make 81 minor positions on x, against 17 major ones.
    a->xaxis().set_minor_locator(std::make_shared<MultipleLocator>(1));
    a->yaxis().set_major_locator(std::make_shared<MultipleLocator>(5));
    a->yaxis().set_minor_locator(std::make_shared<MultipleLocator>(1));
    // Both grids have zorder 0, below the lines at 1 and the points at 3 and above.
    a->grid(true, {.which = Which::Major, .color = std::optional<Color>("#c2cbd5"), .linewidth = 0.7, .alpha = 0.9, .zorder = 0});
    a->grid(true, {.which = Which::Minor, .color = std::optional<Color>("#ebeff3"), .linewidth = 0.35, .alpha = 0.8, .zorder = 0});
    a->set_xlabel(QStringLiteral("干球温度 DBT (°C)"), {.size = 10, .weight = FontWeight::Bold});
    a->set_ylabel(QStringLiteral("含湿量 W (g/kg 干空气)"), {.size = 10, .weight = FontWeight::Bold});
    a->set_title(QStringLiteral("焓湿图（全年逐时数据点）"), {.font = {.size = 12.5, .weight = FontWeight::Bold}});
    // Takes its colours from the scatter's mapping, so the coloured scatter has to exist first.
    fig->colorbar(s->mapping(), a, {.orientation = Orientation::Horizontal, .pad = 0.2, .shrink = 0.38, .aspect = 32});
    return fig;
}

// Rendering only: what a redraw of an unchanged chart costs.
void BM_RenderPsychroSizedScatter(benchmark::State& state) {
    // Built once outside the loop; each pass draws the same figure again.
    const auto fig = psychro_sized_chart(false);
    for (auto _ : state) {
        QImage img = render_image(*fig);
        // constBits() gives the pixels without the detaching copy that bits() may make.
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 8760);
}
BENCHMARK(BM_RenderPsychroSizedScatter)->Unit(benchmark::kMillisecond);

// Building the figure from the arrays and rendering it, as a full chart redraw does.
void BM_BuildAndRenderPsychroSizedScatter(benchmark::State& state) {
    for (auto _ : state) {
        // Also destroyed in each pass, so the time includes tearing the figure down.
        const auto fig = psychro_sized_chart(state.range(0) != 0);
        QImage img = render_image(*fig);
        benchmark::DoNotOptimize(img.constBits());
    }
    // Counts hours, not markers: with the halo 17,520 markers are drawn for the same 8,760 items.
    state.SetItemsProcessed(state.iterations() * 8760);
}
BENCHMARK(BM_BuildAndRenderPsychroSizedScatter)->Arg(0)->Arg(1)->ArgName("halo")->Unit(benchmark::kMillisecond);

}  // namespace

TAVOLINE_GUI_BENCHMARK_MAIN()
