// The time-series page's redraw of each of its twelve modes over a whole year: the quality
// view and the selection, the chart built into a cleared figure and rendered at 1,200 × 700,
// as a change of any control costs. Chicago's year when TAVOLINE_TEST_DATA names it, else a
// synthetic common year.

#include "charts/plot/export.h"
#include "charts/plot/figure.h"
#include "charts/timeseries_charts.h"
#include "core/epw_io.h"
#include "tabs/timeseries/timeseries_filters.h"
#include "tabs/timeseries/timeseries_shared.h"
#include "ui/analysis_period_widgets.h"

#include "gui_benchmark_main.h"
#include "shared_year.h"


#include <memory>

namespace {

using namespace tavoline;
namespace tch = timeseries_charts;
namespace tfil = timeseries_filters;


void BM_TimeseriesRedraw(benchmark::State& state) {
    const Option<tch::ChartMode> mode = tch::CHART_MODES.at(std::size_t(state.range(0)));
    state.SetLabel(QString::fromUtf16(mode.label).toStdString());
    const auto data = bench::shared_year();
    const QString field = QStringLiteral("drybulb");
    tfil::Selection all;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= MonthDaySelector::month_length(m); ++d) all[m].insert(d);
    const AnalysisPeriod period(all);
    plot::Figure figure(12.0, 7.0, 100.0);
    for (auto _ : state) {
        tch::ChartRequest r;
        r.mode = mode.key;
        r.field = field;
        r.label = timeseries_shared::var_label(field);
        r.view = tfil::quality_view(data, field);
        r.mask = tfil::sel_mask(*r.view, all, period);
        r.filtered = tfil::filtered_obj(r.view, r.mask);
        r.period_text = tfil::period_text(all, period);
        r.granularity = tfil::time_granularity(all);
        r.label2 = timeseries_shared::var_label(tch::second_field(field, r.field2));
        figure.clear();
        benchmark::DoNotOptimize(tch::draw(figure, r));
        QImage img = plot::render_image(figure);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_TimeseriesRedraw)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

}  // namespace

TAVOLINE_GUI_BENCHMARK_MAIN();
