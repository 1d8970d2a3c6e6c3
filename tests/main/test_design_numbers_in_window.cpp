// Numbers an engineer takes from the real window on two real years: the winter design point
// carries the humidity of its own hours, a station pressure that contradicts the elevation is
// not the one computed with unless the user chooses it, and the DDY comparison compares design
// dry bulbs only.

#include "main/main_window.h"

#include "core/array_ops.h"
#include "core/design_conditions.h"
#include "core/epw_io.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"
#include "core/weather_aux.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/psychro/psychro_data.h"
#include "ui/keyed_combo.h"
#include "ui/page_builder.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/choose.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/page_probes.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class DesignNumbersInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        tokyo = test::test_data_file(u"tokyo.epw"_s);
        chicago = test::test_data_file(u"chicago.epw"_s);
        if (!tokyo || !chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        window = std::make_unique<MainWindow>();
        test::script(*window);
    }

    void open(const QString& path) {
        window->load_file(path);
        ASSERT_TRUE(window->epw);
    }
    PsychroTab& psychro() const { return dynamic_cast<PsychroTab&>(*window->psychro); }
    AirHandlingTab& air() const { return dynamic_cast<AirHandlingTab&>(*window->air_handling); }
    QComboBox* pressure_mode() const { return find_named<QComboBox>(*window->psychro, "pressure_mode"); }
    QLabel* pressure_warning() const { return find_named<QLabel>(*window->psychro, "pressure_warning"); }
    double psychro_kpa() const {
        PsychroTab& page = psychro();
        test::click_draw(page);
        return page.plot_data()->p_kPa;
    }
    // The comfort analysis of one day (the psychrometric page's period): the pressure is the year's.
    double comfort_kpa() const {
        find_named<QRadioButton>(*window->psychro, "rb_day")->setChecked(true);
        window->comfort->refresh_analysis(false, true);
        const auto& result = window->comfort->analysis().result();
        return result ? result->pressure_kpa : std::nan("");
    }
    const AirState& design_point(const char* button) const {
        find_named<QPushButton>(*window->air_handling, button)->click();
        return *air().model().states().get(*air().model().states().selected_id());
    }

    std::optional<QString> tokyo, chicago;
    std::unique_ptr<MainWindow> window;
};

double median_station_kpa(const EPWData& data) {
    const Eigen::ArrayXd p = epw_io::clean_values(u"pressure", data.get(u"pressure"));
    return array_ops::median(p) / 1000.0;
}

// chicago.epw: 38 hours at or below the 99.6 % dry bulb of −20.0 °C, with a mean humidity ratio
// near 0.36 g/kg (RH about 56 % at −20 °C), where the mean coincident wet bulb of those colder
// hours gave 0.06 g/kg and RH 9 %. The expectation is made here from the file's own hours.
TEST_F(DesignNumbersInWindowTest, ChicagoWinterDesignPointHasTheHumidityOfItsHours) {
    open(*chicago);
    const EPWData& data = *window->epw;
    const double p = median_station_kpa(data);
    EXPECT_DOUBLE_EQ(air().model().pressure_kpa(), p);
    const double design_db = design_conditions::compute_design(window->epw).value("heat_99.6_DB");
    const Eigen::ArrayXd tdb = epw_io::clean_values(u"drybulb", data.get(u"drybulb"));
    const Eigen::ArrayXd rh = epw_io::clean_values(u"rh", data.get(u"rh"));
    double w_sum = 0.0;
    int hours = 0;
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        if (!(tdb[i] <= design_db) || !std::isfinite(rh[i])) continue;
        w_sum += 1000.0 * psychrometrics::humidity_ratio_from_relative_humidity(tdb[i], p, rh[i] / 100.0);
        ++hours;
    }
    const double w = w_sum / hours;
    const double expected_rh = 100.0 * psychrometrics::relative_humidity_from_humidity_ratio(design_db, p, w / 1000.0);
    EXPECT_EQ(hours, 38);
    EXPECT_NEAR(expected_rh, 56.0, 1.0);

    const AirState& winter = design_point("btn_design_w");
    EXPECT_EQ(winter.name, u"冬季设计点 99.6%"_s);
    EXPECT_DOUBLE_EQ(winter.dry_bulb, design_db);
    EXPECT_NEAR(winter.relative_humidity, expected_rh, 1.0);
    EXPECT_NEAR(winter.humidity_ratio, w, 0.005);
    EXPECT_GT(winter.dew_point, -30.0);  // not the −42.8 °C of nearly dry air
    EXPECT_EQ(winter.meta["method"], "当前EPW逐时重算：采暖99.6%干球/同批小时平均含湿量");
    EXPECT_TRUE(QString::fromStdString(winter.meta["humidity_basis"].get<std::string>()).contains(u" 38 个有效小时"_s));
    const QString tip = find_named<QPushButton>(*window->air_handling, "btn_design_w")->toolTip();
    EXPECT_TRUE(tip.contains(u"平均含湿量"_s)) << tip.toStdString();

    // The summer point keeps the 0.4 % dry bulb with its mean coincident wet bulb.
    const DesignResult design = design_conditions::compute_design(window->epw);
    const AirState& summer = design_point("btn_design_s");
    EXPECT_DOUBLE_EQ(summer.dry_bulb, design.value("cool_0.4_DB"));
    EXPECT_NEAR(summer.wet_bulb, design.value("cool_0.4_MCWB"), 0.01);
}

// tokyo.epw states 6 m and a median station pressure of 93.1 kPa: all three pages compute at the
// elevation's 101.25 kPa from the start, the psychrometric page says so in the warning colour, and
// the median stays a choice that the comfort page follows and the air page does not. chicago.epw
// computes at its median as before, and a project that names the median opens at the median.
TEST_F(DesignNumbersInWindowTest, ContradictedStationPressureIsNotComputedWithUnlessChosen) {
    using psychro_data::PressureMode;
    const auto mode = [&] { return keyed_combo::current(*pressure_mode(), PressureMode::custom); };
    const double standard = 101.325 * std::pow(1.0 - 2.25577e-05 * 6.0, 5.2559);  // 101.253 kPa at 6 m

    open(*tokyo);
    EXPECT_EQ(mode(), PressureMode::elevation);
    EXPECT_FALSE(window->project_dirty);  // the start is no change of the user's
    EXPECT_NEAR(psychro_kpa(), standard, 1e-9);
    EXPECT_NEAR(comfort_kpa(), standard, 1e-9);
    EXPECT_NEAR(air().model().pressure_kpa(), standard, 1e-9);
    EXPECT_NEAR(design_point("btn_design_s").pressure_kPa, standard, 1e-9);
    EXPECT_FALSE(pressure_warning()->isHidden());
    EXPECT_TRUE(pressure_warning()->text().startsWith(u"⚠ EPW站压中位数 93.10 kPa 与站点海拔 6 m 的标准大气压 101.25 kPa"_s))
        << pressure_warning()->text().toStdString();
    EXPECT_TRUE(pressure_warning()->text().endsWith(u"本页已按此计算，仍可改选 EPW 全年中位压力"_s));
    EXPECT_TRUE(pressure_warning()->styleSheet().contains(QLatin1String(page_builder::colours::WARNING_TEXT_DARK)));
    // The start is the page's, not a preference: the stored mode stays the median.
    EXPECT_EQ(QSettings(settings_file, QSettings::IniFormat).value("psychro/pressure_mode").toInt(), int(PressureMode::median));

    // Without a contradiction the next file starts from the median again.
    open(*chicago);
    const double chicago_median = median_station_kpa(*window->epw);
    EXPECT_EQ(mode(), PressureMode::median);
    EXPECT_DOUBLE_EQ(psychro_kpa(), chicago_median);
    EXPECT_DOUBLE_EQ(comfort_kpa(), chicago_median);
    EXPECT_DOUBLE_EQ(air().model().pressure_kpa(), chicago_median);
    EXPECT_TRUE(pressure_warning()->isHidden());

    // The user chooses tokyo's median: the comfort page follows, the air page keeps the elevation's.
    open(*tokyo);
    EXPECT_EQ(mode(), PressureMode::elevation);
    test::choose(*pressure_mode(), PressureMode::median);
    const double tokyo_median = median_station_kpa(*window->epw);
    EXPECT_NEAR(tokyo_median, 93.1, 0.05);
    EXPECT_DOUBLE_EQ(psychro_kpa(), tokyo_median);
    EXPECT_DOUBLE_EQ(comfort_kpa(), tokyo_median);
    EXPECT_NEAR(air().model().pressure_kpa(), standard, 1e-9);
    EXPECT_TRUE(pressure_warning()->text().endsWith(u"（“按站点海拔计算”）"_s)) << pressure_warning()->text().toStdString();

    QTemporaryDir dir;
    const QString project = dir.filePath(u"tokyo_median.tvl"_s);
    ASSERT_TRUE(window->session().save_to(project));
    window = std::make_unique<MainWindow>();
    test::script(*window);
    window->load_project(project);
    ASSERT_TRUE(window->epw);
    EXPECT_EQ(mode(), PressureMode::median);
    EXPECT_DOUBLE_EQ(psychro_kpa(), tokyo_median);
}

// chicago.ddy beside chicago.epw: the wind and humidification days carry the mean coincident dry
// bulb of other hours (−3.5 °C for "Htg Wind 99.6%") and have no design dry bulb to compare; the
// heating and cooling design days compare as before and alone make the largest difference.
TEST_F(DesignNumbersInWindowTest, ChicagoDdyComparisonLeavesCoincidentDryBulbsOut) {
    const auto ddy = test::test_data_file(u"chicago.ddy"_s);
    if (!ddy) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    open(*chicago);
    ASSERT_TRUE(air().import_ddy_from(*ddy));
    const DesignResult design = design_conditions::compute_design(window->epw);
    const std::vector<DdyComparisonRow> rows = weather_aux::compare_ddy_to_epw(air().ddy_bundle()->conditions, design);
    const auto row = [&](QStringView tail) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const DdyComparisonRow& r) { return r.name.endsWith(tail); });
        EXPECT_NE(it, rows.end()) << tail.toString().toStdString();
        return it == rows.end() ? DdyComparisonRow{} : *it;
    };
    const DdyComparisonRow wind = row(u"Ann Htg Wind 99.6% Condns WS=>MCDB");
    EXPECT_NEAR(wind.ddy_tdb_c, -3.5, 1e-9);
    EXPECT_FALSE(wind.delta_tdb_c);
    EXPECT_TRUE(wind.to_json()["delta_tdb_c"].is_null());
    EXPECT_FALSE(row(u"Ann Hum_n 99.6% Condns DP=>MCDB").delta_tdb_c);
    EXPECT_FALSE(row(u"Ann Clg .4% Condns WB=>MDB").delta_tdb_c);
    EXPECT_NEAR(*row(u"Ann Htg 99.6% Condns DB").delta_tdb_c, -20.0 - design.value("heat_99.6_DB"), 1e-9);
    EXPECT_TRUE(row(u"Ann Htg 99% Condns DB").delta_tdb_c);

    double largest = 0.0;
    int compared = 0;
    for (const char* tail : {"Ann Htg 99.6% Condns DB", "Ann Htg 99% Condns DB", "Ann Clg .4% Condns DB=>MWB",
                             "Ann Clg 1% Condns DB=>MWB", "Ann Clg 2% Condns DB=>MWB"}) {
        largest = std::max(largest, std::abs(*row(QString::fromLatin1(tail)).delta_tdb_c));
        ++compared;
    }
    EXPECT_LT(largest, 2.0);
    const QString status = find_named<QLabel>(*window->air_handling, "lbl_aux_status")->text();
    EXPECT_TRUE(status.endsWith(u" · 与当前单年EPW对照 %1 项，最大干球差 %2°C"_s.arg(compared).arg(text_format::qfixed(largest, 1))))
        << status.toStdString();
    // A project section holds the bundle, not the kinds: they are read again from the names.
    air().restore_project_state(air().project_state());
    EXPECT_EQ(find_named<QLabel>(*window->air_handling, "lbl_aux_status")->text(), status);
    const auto context = air()._report_context();
    EXPECT_EQ(context["DDY-EPW对照"], u"%1项，最大干球差 %2°C"_s.arg(compared).arg(text_format::qfixed(largest, 2)).toStdString());
}

}  // namespace
}  // namespace tavoline
