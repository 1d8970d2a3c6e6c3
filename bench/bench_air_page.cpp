// The air-handling page on a year of data with a template system: one drag step of a state
// used by processes (the state re-solved, its items moved and the overlay painted over the
// kept chart), which must not render the chart again. And restoring a project section of many
// states with a long selection, at several sizes, which must grow linearly.

#include "air_states.h"
#include "smoke.h"
#include "tabs/page_host_double.h"
#include "tabs/air_handling/air_handling_tab.h"

#include "charts/plot/figure.h"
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
        page = new AirHandlingTab(host);
        host.tabs->addTab(page, QStringLiteral("空气处理"));
        host.window().resize(1500, 950);
        host.window().show();
        page->on_data_changed();
        const auto outdoor = page->model().states().create(33, 16, QStringLiteral("OA")).id;
        const auto ret = page->model().states().create(26, 10.5, QStringLiteral("RA")).id;
        page->model().processes().create(outdoor, ret, std::nullopt, {}, 3600);
        const auto mixed = page->model().states().create(28, 12, QStringLiteral("MA")).id;
        page->model().processes().create(outdoor, mixed, QStringLiteral("MIXING"));
        page->model().processes().create(ret, mixed, QStringLiteral("MIXING"));
        dragged = mixed;
        page->model().commit({AirChange::Structure});
        canvas()->background();
        QApplication::processEvents();
    }
    FigureCanvas* canvas() { return test::find_named<MplCanvas>(*page, "canvas")->canvas; }
    QPointF pixel(double t, double w) { return canvas()->figure().axes().front()->data_to_pixel({t, w}); }

    test::PageHostDouble host;
    AirHandlingTab* page = nullptr;
    std::int64_t dragged = 0;
};

std::unique_ptr<Page> g_page;

void BM_AirDragStep(benchmark::State& state) {
    if (!g_page) g_page = std::make_unique<Page>();
    Page& p = *g_page;
    FigureCanvas* canvas = p.canvas();
    const AirState& s = *p.page->model().states().get(p.dragged);
    const QPointF start = p.pixel(s.dry_bulb, s.humidity_ratio);
    QMouseEvent press(QEvent::MouseButtonPress, start, canvas->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    const QPointF a = p.pixel(24, 9), b = p.pixel(30, 13);
    bool flip = false;
    for (auto _ : state) {
        const QPointF at = (flip = !flip) ? a : b;
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QApplication::processEvents();  // the overlay repaint the step requested
    }
    QMouseEvent release(QEvent::MouseButtonRelease, a, canvas->mapToGlobal(a), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &release);
}
BENCHMARK(BM_AirDragStep)->Unit(benchmark::kMillisecond);

void BM_AirRestoreManyStates(benchmark::State& state) {
    test::PageHostDouble host;
    auto* page = new AirHandlingTab(host);
    host.tabs->addTab(page, QStringLiteral("空气处理"));
    host.window().resize(1500, 950);
    host.window().show();
    const nlohmann::json section = bench::many_air_states(int(state.range(0)));
    for (auto _ : state) {
        page->restore_project_state(section);
        QApplication::processEvents();  // the chart painted, as the user waits for it
    }
    state.counters["states"] = double(page->model().states().size());
}
// Sizes that show the growth; a smoke run shows on a small section that restoring still runs.
void state_counts(benchmark::internal::Benchmark* b) {
    if (tavoline::bench::smoke_run()) {
        b->Arg(150);
    } else {
        b->Arg(1500)->Arg(3000)->Arg(6000)->Arg(15000);
    }
}
BENCHMARK(BM_AirRestoreManyStates)->Apply(state_counts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAVOLINE_SETTINGS_FILE", QByteArray("/tmp/tavoline_bench_air_page.ini"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_page.reset();
    return 0;
}
