// What the real window says about a station's own facts: a companion STAT of another station is
// not taken for the file's, a station pressure that contradicts the elevation is flagged where
// the pressure is chosen, and the design table names its coincident columns.

#include "main/main_window.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/overview/overview_widgets.h"
#include "tabs/tab_page.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class StationFactsInWindowTest : public test::IsolatedSettings {};

// tokyo.epw (WMO 724120, 6 m, median station pressure 93.1 kPa) lies beside the report of
// TOKYO HYAKURI (WMO 477150); chicago.epw beside its own report, with a fitting pressure.
TEST_F(StationFactsInWindowTest, CompanionStationAndPressureOfTwoRealFiles) {
    const auto tokyo = test::test_data_file(u"tokyo.epw"_s);
    const auto chicago = test::test_data_file(u"chicago.epw"_s);
    if (!tokyo || !chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    MainWindow window;
    window.resize(1366, 768);
    window.show();
    test::script(window);
    // Each as the user reads it: on its page, which a page out of sight brings up to date when shown.
    const auto zone_button = [&] {
        tab_page::show_page(window, window.overview);
        return find_named<QPushButton>(*window.overview, "ashrae_source_btn")->text();
    };
    // The psychrometric page states the pressure as it draws the chart, which it does once shown.
    const auto pressure_warning = [&] {
        QSignalSpy drawn(find_named<MplCanvas>(*window.psychro, "canvas")->canvas, &FigureCanvas::drawn);
        tab_page::show_page(window, window.psychro);
        EXPECT_TRUE(drawn.count() > 0 || drawn.wait(60000));
        const QLabel* label = find_named<QLabel>(*window.psychro, "pressure_warning");
        return label->isVisible() ? label->text() : QString();
    };
    const auto air_hint = [&] {
        tab_page::show_page(window, window.air_handling);
        return find_named<QLabel>(*window.air_handling, "proc_hint")->text();
    };

    // For review, written only when TAVOLINE_SCREENSHOT_DIR names a folder.
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    const auto shoot = [&](TabPage* page, const QString& name) {
        if (shots.isEmpty()) return;
        tab_page::show_page(window, page);
        QTest::qWait(300);
        window.grab().save(QStringLiteral("%1/%2.png").arg(shots, name));
    };

    window.load_file(*tokyo);
    ASSERT_TRUE(window.epw);
    shoot(window.overview, u"station_tokyo_overview"_s);
    shoot(window.psychro, u"station_tokyo_psychro"_s);
    shoot(window.air_handling, u"station_tokyo_air"_s);
    EXPECT_TRUE(zone_button().startsWith(u"区号来源：综合推定 · "_s)) << zone_button().toStdString();
    const QString warning = pressure_warning();
    EXPECT_TRUE(warning.startsWith(u"⚠ EPW站压中位数 93.10 kPa 与站点海拔 6 m 的标准大气压 101.25 kPa 相差 "_s)) << warning.toStdString();
    EXPECT_TRUE(air_hint().startsWith(u"⚠ EPW站压中位数 93.10 kPa"_s)) << air_hint().toStdString();
    EXPECT_TRUE(air_hint().contains(u"本页已采用该值"_s)) << air_hint().toStdString();

    window.load_file(*chicago);
    ASSERT_TRUE(window.epw);
    EXPECT_EQ(zone_button(), u"区号来源：配套STAT · 5A（点击修改）"_s);
    EXPECT_EQ(pressure_warning(), QString());
    EXPECT_FALSE(air_hint().contains(u"⚠"_s)) << air_hint().toStdString();

    tab_page::show_page(window, window.design);
    auto* table = find_named<QTableWidget>(*window.design, "ashrae_table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->columnCount() == 9; }, 60000));
    shoot(window.design, u"station_chicago_design"_s);
    QStringList heads;
    // On the page a unit sits on a line of its own under its name.
    for (int c = 3; c <= 6; ++c) heads << table->horizontalHeaderItem(c)->text().remove(u'\n');
    EXPECT_EQ(heads, (QStringList{u"伴随湿球(°C)"_s, u"伴随露点(°C)"_s, u"伴随含湿量(g/kg)"_s, u"伴随焓(kJ/kg)"_s}));
}

// chicago.epw beside a STAT that gives no zone: one of 64 MB is refused by its size before it is
// read, one without its zone lines is read; the overview says which on its 配套STAT row.
TEST_F(StationFactsInWindowTest, CompanionStatThatGivesNoZoneIsSaidOnTheOverview) {
    const auto chicago = test::test_data_file(u"chicago.epw"_s);
    const auto report = test::test_data_file(u"chicago.stat"_s);
    if (!chicago || !report) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    QTemporaryDir dir;
    const QString epw = dir.filePath(u"chicago.epw"_s), stat = dir.filePath(u"chicago.stat"_s);
    ASSERT_TRUE(QFile::copy(*chicago, epw));
    {
        QFile huge(stat);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(64) << 20));  // sparse
    }
    MainWindow window;
    window.resize(1366, 768);
    window.show();
    test::script(window);
    const auto stat_row = [&] {
        const auto& panel = *find_named<KeyValuePanel>(*window.overview, "us_panel");
        return panel.row(panel.row_count() - 1);
    };
    // Each as the user reads it: on its page, which a page out of sight brings up to date when shown.
    const auto zone_button = [&] {
        tab_page::show_page(window, window.overview);
        return find_named<QPushButton>(*window.overview, "ashrae_source_btn")->text();
    };

    window.load_file(epw);
    ASSERT_TRUE(window.epw);
    if (const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(300);
        window.grab().save(shots + u"/companion_stat_refused.png"_s);
    }
    EXPECT_EQ(stat_row(), (std::pair{u"配套STAT"_s, u"配套STAT读取失败：文件超过 4 MB 上限："_s + stat}));
    EXPECT_TRUE(zone_button().startsWith(u"区号来源：综合推定 · "_s)) << zone_button().toStdString();

    QFile real(*report);
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    QByteArrayList kept;
    for (const QByteArray& line : real.readAll().split('\n'))
        if (!line.toLower().contains("climate")) kept << line;
    QFile rewritten(stat);
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rewritten.write(kept.join('\n'));
    rewritten.close();
    window.load_file(epw);
    EXPECT_EQ(stat_row(), (std::pair{u"配套STAT"_s, u"配套STAT未识别到完整ASHRAE气候区号"_s}));
    EXPECT_TRUE(zone_button().startsWith(u"区号来源：综合推定 · "_s)) << zone_button().toStdString();
}

}  // namespace
}  // namespace tavoline
