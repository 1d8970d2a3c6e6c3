// The data editor's table over a leap year with all 29 fields displayed: refiltering by month,
// reading every displayed cell as the view does, and painting the table page by page from the
// first row to the last.

#include "tabs/page_host_double.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/editor/editor_table.h"

#include "support/epw_builder.h"
#include "support/find_named.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavoline;

struct Page {
    Page() {
        QTemporaryDir dir;
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::leap_year().write(dir))));
        page = new EditorTab(host);
        host.tabs->addTab(page, QStringLiteral("数据编辑"));
        host.window().resize(1366, 768);
        host.window().show();
        page->on_data_changed();
        QStringList all;
        for (int k = 0; k < epw_io::N_DATA; ++k) all << epw_io::field_name(k);
        page->model()->set_disp_vars(all);
        QApplication::processEvents();
    }
    test::PageHostDouble host;
    EditorTab* page = nullptr;
};

std::unique_ptr<Page> g_page;

Page& page() {
    if (!g_page) g_page = std::make_unique<Page>();
    return *g_page;
}

void BM_EditorFilterByMonth(benchmark::State& state) {
    EPWTableModel& model = *page().page->model();
    const EPWData& data = *page().host.epw;
    std::int64_t month = 1;
    for (auto _ : state) {
        model.set_filter(data.month == month);
        month = month % 12 + 1;
    }
    model.set_filter(BoolMask::Constant(data.n_rows, true));
}
BENCHMARK(BM_EditorFilterByMonth)->Unit(benchmark::kMicrosecond);

// 8,784 rows × 32 columns of display text, plus foreground and background for the fields.
void BM_EditorReadEveryCell(benchmark::State& state) {
    EPWTableModel& model = *page().page->model();
    for (auto _ : state) {
        std::size_t chars = 0;
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex index = model.index(r, c);
                chars += std::size_t(index.data().toString().size());
                benchmark::DoNotOptimize(index.data(Qt::ForegroundRole));
                benchmark::DoNotOptimize(index.data(Qt::BackgroundRole));
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * model.rowCount() * model.columnCount());
}
BENCHMARK(BM_EditorReadEveryCell)->Unit(benchmark::kMillisecond);

// One painted page of the scrolled table: the time per frame of scrolling the whole year.
void BM_EditorScrollFrame(benchmark::State& state) {
    auto* view = test::find_named<QTableView>(*page().page, "view");
    QScrollBar* bar = view->verticalScrollBar();
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_EditorScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_page.reset();
    return 0;
}
