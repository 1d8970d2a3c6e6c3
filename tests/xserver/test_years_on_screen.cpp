// Files of actual years on the screen: three years of one station (the time-series page's hourly
// curve with a line a year, the design page with its yearly means) at 1366 × 768, and two years
// of two stations (the 逐日 chart) at both window sizes, in both themes.

#include "main/main_window.h"

#include "tabs/tab_page.h"

#include "support/find_named.h"
#include "support/repeated_years.h"
#include "support/test_data.h"
#include "tabs/timeseries_choice.h"
#include "xserver/on_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

namespace tavoline {
namespace {

class YearsOnScreen : public test::OnScreenTest {
protected:
    void SetUp() override {
        OnScreenTest::SetUp();
        if (IsSkipped()) return;
        const auto chicago = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or chicago.epw missing";
        path = test::write_repeated_years(dir, *chicago, 2015, 3);
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(YearsOnScreen, TimeSeriesAndDesignPagesOfThreeYears) {
    for (const char* theme_name : {"light", "dark"}) {
        const QString theme = QString::fromLatin1(theme_name);
        const auto shown = test::window_on_screen(QSize(1366, 768), theme, path);
        MainWindow& window = *shown;
        ASSERT_TRUE(window.epw);
        ASSERT_EQ(window.epw->n_rows, 26304);

        tab_page::show_page(window, window.timeseries);
        test::choose_chart_mode(*window.timeseries, timeseries_charts::ChartMode::hourly);
        EXPECT_FALSE(test::settled_pixels(*window.timeseries, QStringLiteral("years3_timeseries_") + theme).isNull());

        tab_page::show_page(window, window.design);
        const auto* summary = test::find_named<QLabel>(*window.design, "hdd_w");
        ASSERT_TRUE(QTest::qWaitFor([&] { return summary->text() != QStringLiteral("—"); }, 60000));
        EXPECT_TRUE(summary->text().contains(QStringLiteral("（3个完整自然年的年均）"))) << summary->text().toStdString();
        EXPECT_FALSE(test::settled_pixels(*window.design, QStringLiteral("years3_design_") + theme).isNull());
    }
}

// Tokyo's year as 2015 and Chicago's as 2016 in one file: the 逐日 chart at both window sizes
// in both themes, one point a date, 29 February among them.
TEST_F(YearsOnScreen, DailyChartOfTwoJoinedYears) {
    const auto tokyo = test::test_data_file(QStringLiteral("tokyo.epw"));
    if (!tokyo) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or tokyo.epw missing";
    const QString joined =
        test::write_years(dir, {{*tokyo, 2015}, {*test::test_data_file(QStringLiteral("chicago.epw")), 2016}},
                          QStringLiteral("joined.epw"));
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (const char* theme_name : {"light", "dark"}) {
            const QString theme = QString::fromLatin1(theme_name);
            const auto window = test::window_on_screen(size, theme, joined);
            ASSERT_TRUE(window->epw);
            tab_page::show_page(*window, window->timeseries);
            test::choose_chart_mode(*window->timeseries, timeseries_charts::ChartMode::daily);
            const QString name = QStringLiteral("years2_daily_%1_%2").arg(size.width()).arg(theme);
            EXPECT_FALSE(test::settled_pixels(*window->timeseries, name).isNull());
        }
    }
}

}  // namespace
}  // namespace tavoline
