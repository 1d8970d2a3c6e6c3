// What the real window says about a station's own facts: a companion STAT of another station is
// not taken for the file's, a station pressure that contradicts the elevation is flagged where
// the pressure is chosen, and the design table names its coincident columns.

#include "main/main_window.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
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
    const auto zone_button = [&] { return find_named<QPushButton>(*window.overview, "ashrae_source_btn")->text(); };
    const auto pressure_warning = [&] {
        tab_page::show_page(window, window.psychro);
        QTest::qWait(50);
        const QLabel* label = find_named<QLabel>(*window.psychro, "pressure_warning");
        return label->isVisible() ? label->text() : QString();
    };
    const auto air_hint = [&] {
        tab_page::show_page(window, window.air_handling);
        QTest::qWait(50);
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

}  // namespace
}  // namespace tavoline
