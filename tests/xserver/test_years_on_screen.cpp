// Files of several actual years on the screen: the time-series page's hourly curve with a line a
// year and the design page with its yearly means at 1366 × 768, the editor's year column and the
// 逐日 chart of two joined years at both common window sizes, in both themes.

#include "main/main_window.h"

#include "tabs/tab_page.h"

#include "support/find_named.h"
#include "support/repeated_years.h"
#include "support/test_data.h"
#include "tabs/timeseries_choice.h"
#include "xserver/on_screen.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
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
        theme::apply_theme(*qApp, theme);
        MainWindow window;
        ASSERT_NO_FATAL_FAILURE(test::open_on_screen(window, {1366, 768}, path));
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

// Chicago's year numbered 2018 and Tokyo's 2019, filtered to 1 January: two days of 24 rows,
// each under its year, and the year column holds its years uncut.
TEST_F(YearsOnScreen, TheEditorOfTwoJoinedYears) {
    const auto tokyo = test::test_data_file(QStringLiteral("tokyo.epw"));
    if (!tokyo) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or tokyo.epw missing";
    const QString joined =
        test::write_years(dir, {{*test::test_data_file(QStringLiteral("chicago.epw")), 2018}, {*tokyo, 2019}},
                          QStringLiteral("joined.epw"));
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (const char* theme_name : {"dark", "light"}) {
            const QString tag =
                QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(QLatin1String(theme_name));
            SCOPED_TRACE(tag.toStdString());
            theme::apply_theme(*qApp, QString::fromLatin1(theme_name));
            MainWindow window;
            ASSERT_NO_FATAL_FAILURE(test::open_on_screen(window, size, joined));
            tab_page::show_page(window, window.editor);
            QTest::mouseClick(test::find_named<QRadioButton>(*window.editor, "rb_day_f"), Qt::LeftButton);
            test::find_named<QComboBox>(*window.editor, "f_dmonth")->setCurrentIndex(0);
            test::find_named<QComboBox>(*window.editor, "f_day")->setCurrentIndex(0);
            QTest::mouseClick(test::find_named<QPushButton>(*window.editor, "btn_filter"), Qt::LeftButton);
            auto* view = test::find_named<QTableView>(*window.editor, "view");
            ASSERT_EQ(view->model()->rowCount(), 48);
            ASSERT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("年"));
            view->scrollTo(view->model()->index(20, 0));
            EXPECT_FALSE(test::settled_pixels(*window.editor, QStringLiteral("years2_editor_") + tag).isNull());
            EXPECT_LE(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(0), view->columnWidth(0));
        }
    }
}

// Tokyo's year as 2015 and Chicago's as 2016 in one file: the 逐日 chart at both window sizes
// in both themes, one point a date, 29 February among them.
TEST_F(YearsOnScreen, DailyChartOfTwoJoinedYears) {
    const auto tokyo = test::test_data_file(QStringLiteral("tokyo.epw"));
    if (!tokyo) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or tokyo.epw missing";
    const QString joined =
        test::write_years(dir, {{*tokyo, 2015}, {*test::test_data_file(QStringLiteral("chicago.epw")), 2016, true}},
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
