// The comfort page's monthly UTCI legend stands where it covers no curve: on a real year's
// results its one row went over the July and August peak at the size the page has at 1366×768.

#include "core/comfort_calculation.h"
#include "tabs/comfort/comfort_figures.h"
#include "core/comfort_inputs.h"
#include "tabs/comfort/comfort_views.h"

#include "core/epw_io.h"
#include "support/legend_cover.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QSizeF>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;

TEST(ComfortUtciLegend, CoversNoMonthlyCurveOfARealYear) {
    for (const char* name : {"chicago.epw", "tokyo.epw"}) {
        const auto path = test::test_data_file(QString::fromLatin1(name));
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        SCOPED_TRACE(name);
        AnalysisRequest r;
        r.epw = epw_io::immutable_snapshot(std::make_shared<EPWData>(epw_io::parse(*path)));
        r.period_mask = BoolMask::Constant(r.epw->n_rows, true);
        r.period = u"全年"_s;
        r.scenario_inputs = comfort_inputs::default_specs();
        r.scenarios = comfort_inputs::scenarios_from_specs(r.scenario_inputs);
        const std::shared_ptr<const ComfortResult> result = comfort_calculation::calculate_analysis_request(r);
        ASSERT_TRUE(result);
        // The chart's size in the window at 1366×768 and at 1920×1080, in inches.
        for (const QSizeF size : {QSizeF(9.2, 3.6), QSizeF(14.0, 5.0)}) {
            SCOPED_TRACE(size.width());
            plot::Figure figure(size.width(), size.height());
            comfort_figures::draw_utci(figure, comfort_views::utci_aggregates(*result),
                                       comfort_views::utci_risk_profiles(*result).at(0).profile);
            test::expect_legend_covers_no_data(figure, *figure.axes().front());
        }
    }
}

}  // namespace
}  // namespace tavoline
