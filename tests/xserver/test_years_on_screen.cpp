// A file of three actual years on the screen: the time-series page's hourly curve with a line a
// year and the design page with its yearly means show whole what they paint, at 1366 × 768 in
// both themes.

#include "main/main_window.h"

#include "tabs/tab_page.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "support/find_named.h"
#include "support/repeated_years.h"
#include "support/test_data.h"
#include "tabs/timeseries_choice.h"
#include "xserver/on_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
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
        theme::apply_theme(*qApp, theme);
        MainWindow window;
        test::script(window);
        window.resize(1366, 768);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.load_file(path);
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

}  // namespace
}  // namespace tavoline
