// The psychrometric page on a year of data: one full redraw (period, pressure, chart and
// layout, rendered as the canvas shows it) and one hover step over a plotted record, which
// must not render the figure again.

#include "tabs/page_host_double.h"
#include "tabs/psychro_page_controls.h"
#include "tabs/psychro/psychro_tab.h"

#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavoline;

struct Page {
    Page() {
        QTemporaryDir dir;
        const auto real = test::test_data_file(QStringLiteral("chicago.epw"));
        const QString path = real ? *real : test::EpwBuilder::common_year().write(dir);
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(path)));
        page = new PsychroTab(host);
        host.tabs->addTab(page, QStringLiteral("焓湿图"));
        host.window().resize(1500, 950);
        host.window().show();
        page->on_data_changed();
        QApplication::processEvents();
    }
    MplCanvas* canvas() { return test::find_named<MplCanvas>(*page, "canvas"); }

    test::PageHostDouble host;
    PsychroTab* page = nullptr;
};

// Made after the application object and destroyed before it.
std::unique_ptr<Page> g_page;

Page& shared_page() {
    if (!g_page) g_page = std::make_unique<Page>();
    return *g_page;
}

void BM_PageFullRedraw(benchmark::State& state) {
    Page& p = shared_page();
    for (auto _ : state) {
        test::click_draw(*p.page);
        benchmark::DoNotOptimize(p.canvas()->canvas->background());
    }
}
BENCHMARK(BM_PageFullRedraw)->Unit(benchmark::kMillisecond);

// One mouse move over a plotted record; with_paint also runs the overlay repaint it requested.
void hover_steps(benchmark::State& state, bool with_paint) {
    Page& p = shared_page();
    test::click_draw(*p.page);
    p.canvas()->canvas->background();
    FigureCanvas* canvas = p.canvas()->canvas;
    const auto& data = *p.page->plot_data();
    const QPointF a = p.page->chart_axes()->data_to_pixel({data.tdb(100), data.w_gkg(100)});
    const QPointF b = p.page->chart_axes()->data_to_pixel({data.tdb(4000), data.w_gkg(4000)});
    bool flip = false;
    for (auto _ : state) {
        const QPointF at = (flip = !flip) ? a : b;
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        if (with_paint) QApplication::processEvents();
    }
}

void BM_PageHoverStep(benchmark::State& state) { hover_steps(state, true); }
BENCHMARK(BM_PageHoverStep)->Unit(benchmark::kMicrosecond);

void BM_PageHoverLogic(benchmark::State& state) { hover_steps(state, false); }
BENCHMARK(BM_PageHoverLogic)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAVOLINE_SETTINGS_FILE", QByteArray("/tmp/tavoline_bench_psychro_page.ini"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The chart as drawn, to compare the pixels of two builds.
    if (const QString png = qEnvironmentVariable("TAVOLINE_BENCH_PNG"); !png.isEmpty()) {
        shared_page().canvas()->canvas->background().save(png);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_page.reset();
    return 0;
}
