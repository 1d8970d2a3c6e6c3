// A file of three actual years on the screen: the time-series page's hourly curve with a line a
// year and the design page with its yearly means show whole what they paint, at 1366 × 768 in
// both themes.

#include "main/main_window.h"

#include "tabs/tab_page.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/repeated_years.h"
#include "support/test_data.h"
#include "tabs/timeseries_choice.h"
#include "xserver/x_server.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace tavoline {
namespace {

class YearsOnScreen : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        if (!test::on_own_x_server()) GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/install-deps.sh installs them)";
        const auto chicago = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or chicago.epw missing";
        path = test::write_repeated_years(dir, *chicago, 2015, 3);
    }
    void TearDown() override {
        qApp->setStyleSheet({});
        IsolatedSettings::TearDown();
    }

    // The screen's pixels where the page stands, after they stopped changing; kept when asked.
    QImage on_screen(QWidget& page, const QString& name) {
        QImage seen, before;
        const bool settled = QTest::qWaitFor(
            [&] {
                QTest::qWait(50);
                const QPoint at = page.mapToGlobal(QPoint(0, 0));
                before = seen;
                seen = page.screen()->grabWindow(0, at.x(), at.y(), page.width(), page.height()).toImage();
                return !before.isNull() && before == seen;
            },
            5000);
        EXPECT_TRUE(settled) << "the pixels of " << name.toStdString() << " kept changing";
        const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
        if (!shots.isEmpty()) seen.save(shots + u'/' + name + QStringLiteral(".png"));
        return seen;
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
        EXPECT_FALSE(on_screen(*window.timeseries, QStringLiteral("years3_timeseries_") + theme).isNull());

        tab_page::show_page(window, window.design);
        const auto* summary = test::find_named<QLabel>(*window.design, "hdd_w");
        ASSERT_TRUE(QTest::qWaitFor([&] { return summary->text() != QStringLiteral("—"); }, 60000));
        EXPECT_TRUE(summary->text().contains(QStringLiteral("（3个完整自然年的年均）"))) << summary->text().toStdString();
        EXPECT_FALSE(on_screen(*window.design, QStringLiteral("years3_design_") + theme).isNull());
    }
}

}  // namespace
}  // namespace tavoline
