// The psychrometric chart built from control values without a widget: the plan a set of
// controls stands for, and that the page draws exactly that plan.

#include "tabs/psychro/psychro_figure.h"
#include "tabs/psychro/psychro_tab.h"

#include "charts/plot/export.h"
#include "core/settings_store.h"
#include "page_host_double.h"
#include "psychro_page_controls.h"
#include "support/find_named.h"
#include "support/epw_builder.h"
#include "support/choose.h"
#include "ui/mpl_canvas.h"
#include "core/text_format.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace tavoline {
namespace {

// Field by field: the options hold arrays, which have no equality of their own.
void expect_same_options(const PsychroPlotOptions& a, const PsychroPlotOptions& b) {
    EXPECT_EQ(a.title, b.title);
    // ASSERT leaves this helper only, not the test that called it. It is needed before the
    // dereference below: with one side empty, *b.rh would have no value to read.
    ASSERT_EQ(a.rh.has_value(), b.rh.has_value());
    if (a.rh) {
        // Eigen compares element by element, and all() makes one answer of it. NaN does not equal
        // itself, so a NaN at the same place in both arrays would still count as a difference.
        EXPECT_TRUE((*a.rh == *b.rh).all());
    }
    // Compared as the kPa value the chart works with, not as the stored field.
    EXPECT_EQ(psychro_chart::chart_pressure_kpa(a.pressure_pa), psychro_chart::chart_pressure_kpa(b.pressure_pa));
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.fit_range, b.fit_range);
    EXPECT_EQ(a.scatter_color, b.scatter_color);
    EXPECT_EQ(a.point_size_mode, b.point_size_mode);
    ASSERT_EQ(a.color_var.has_value(), b.color_var.has_value());
    if (a.color_var) {
        EXPECT_TRUE((*a.color_var == *b.color_var).all());
    }
    EXPECT_EQ(a.color_label, b.color_label);
    EXPECT_EQ(a.color_cmap, b.color_cmap);
    EXPECT_EQ(a.color_ticks, b.color_ticks);
    EXPECT_EQ(a.frequency_normalize, b.frequency_normalize);
    EXPECT_EQ(a.frequency_precision, b.frequency_precision);
    EXPECT_EQ(a.show_ashrae, b.show_ashrae);
    EXPECT_EQ(a.show_givoni, b.show_givoni);
    EXPECT_EQ(a.givoni_keys, b.givoni_keys);
    // The loop runs over the points of a and reads b at the same index, so the counts must agree
    // first. The order of the marks counts as well.
    ASSERT_EQ(a.marked_points.size(), b.marked_points.size());
    for (std::size_t i = 0; i < a.marked_points.size(); ++i) {
        EXPECT_EQ(a.marked_points[i].label, b.marked_points[i].label);
        EXPECT_EQ(a.marked_points[i].tdb_C, b.marked_points[i].tdb_C);
        EXPECT_EQ(a.marked_points[i].W_gkg, b.marked_points[i].W_gkg);
    }
    EXPECT_EQ(a.skeleton, b.skeleton);
    EXPECT_EQ(a.show_legend, b.show_legend);
}

// Writes a small file and parses it, giving the tests a data set of 14 * 24 = 336 records of which
// 312 can be plotted. The page tests below derive from it and so work on the same data.
class PsychroFigureTest : public ::testing::Test {
protected:
    // Two summer weeks; records 1..24 of 1 July carry no relative humidity.
    void SetUp() override {
        const QString path = test::EpwBuilder::days(QDate(2001, 7, 1), 14)
                                 .header(0, QStringLiteral("LOCATION,Harbour,,CHN,TEST,000001,30.0,120.0,8.0,350.0"))
                                 .edit([](int record, QStringList& cells) {
                                     // The record number is 1-based, so this covers rows 0 to 23.
                                     // Cell 6 is the dry bulb and cell 8 the relative humidity.
                                     if (record <= 24) cells[6 + 2] = QStringLiteral("999");
                                 })
                                 .write(dir);
        data = epw_io::parse(path);
    }

    // A member, so the directory outlives SetUp: tests write further files into it, and the page
    // tests keep their settings file there.
    QTemporaryDir dir;
    EPWData data;
};

// Each case changes the default controls and checks the options that come out of
// psychro_figure::plan. No page or figure is made, so a failure here lies in the mapping and not
// in widgets or drawing.
TEST_F(PsychroFigureTest, ControlValuesBecomeTheChartOptions) {
    // set edits a fresh set of control values; check then looks at just the options the case is
    // about. What holds for all the cases is checked once in the loop.
    struct Case {
        const char* name;
        std::function<void(PsychroControlValues&)> set;
        std::function<void(const PsychroPlotOptions&)> check;
    };
    const Case cases[] = {
        {"defaults", [](PsychroControlValues&) {},
         [](const PsychroPlotOptions& o) {
             // The title is put together from the chart's name, the place in the file's LOCATION
             // header and the text of the period.
             EXPECT_EQ(o.title, QStringLiteral("焓湿图 — Harbour — 全年"));
             EXPECT_EQ(o.mode, ChartMode::Scatter);
             EXPECT_TRUE(o.fit_range);
             EXPECT_EQ(o.scatter_color, plot::Color(psychro_chart::C_PTS));
             EXPECT_EQ(o.point_size_mode, QStringLiteral("auto"));
             EXPECT_EQ(o.skeleton, (psychro_chart::SkeletonChoices{{QStringLiteral("rh"), QStringLiteral("enthalpy"),
                                                                     QStringLiteral("wetbulb"), QStringLiteral("volume")},
                                                                    true}));
             EXPECT_FALSE(o.color_var);
             EXPECT_FALSE(o.show_ashrae || o.show_givoni);
         }},
        {"frequency grid ignores the colour-by choice",
         [](PsychroControlValues& c) {
             // Month colouring is asked for on purpose together with the grid. Cells are coloured
             // by their count, so the choice must not leave a colour variable behind.
             c.frequency = true;
             c.frequency_share = true;
             c.frequency_bins = psychro_data::GridPrecision::fine;
             c.color_by = psychro_data::ColourBy::month;
         },
         [](const PsychroPlotOptions& o) {
             EXPECT_EQ(o.mode, ChartMode::Frequency);
             EXPECT_TRUE(o.frequency_normalize);
             EXPECT_EQ(o.frequency_precision, QStringLiteral("fine"));
             EXPECT_FALSE(o.color_var);
         }},
        {"coloured by hour",
         [](PsychroControlValues& c) { c.color_by = psychro_data::ColourBy::hour; },
         [](const PsychroPlotOptions& o) {
             ASSERT_TRUE(o.color_var);
             // 2 July 01:00 is the first record with a humidity: EPW hour 1, observed at 01:00;
             // its hour 24 is observed at midnight.
             EXPECT_EQ((*o.color_var)(0), 1.0);
             // Positions in the colour array count plotted points, not records: position 22 is
             // hour 23 of 2 July. The next one, EPW hour 24, becomes 0 and not 24, which keeps the
             // values within 0 to 23.
             EXPECT_EQ((*o.color_var)(22), 23.0);
             EXPECT_EQ((*o.color_var)(23), 0.0);
             EXPECT_EQ(o.color_label, QStringLiteral("时刻（小时）"));
             // A cyclic colour map, so 23 and 0 lie next to each other in colour as they do in
             // time. The last tick is 23 because no value reaches 24.
             EXPECT_EQ(o.color_cmap, QStringLiteral("twilight_shifted"));
             EXPECT_EQ(o.color_ticks, (std::vector<double>{0, 6, 12, 18, 23}));
         }},
        {"layers, labels, legend and view",
         [](PsychroControlValues& c) {
             // Two of the four line families are switched off and the other two must keep their
             // order. The label switch ends up as the second member of the skeleton choices.
             c.enthalpy_lines = c.volume_lines = false;
             c.line_labels = c.legend = c.fit = false;
             c.point_size = psychro_data::PointSize::large;
         },
         [](const PsychroPlotOptions& o) {
             EXPECT_EQ(o.skeleton, (psychro_chart::SkeletonChoices{{QStringLiteral("rh"), QStringLiteral("wetbulb")}, false}));
             EXPECT_FALSE(o.show_legend);
             EXPECT_FALSE(o.fit_range);
             EXPECT_EQ(o.point_size_mode, QStringLiteral("large"));
         }},
        {"overlays and a chosen pressure",
         [](PsychroControlValues& c) {
             c.ashrae = c.givoni = true;
             c.pressure_mode = psychro_data::PressureMode::custom;
             c.custom_pressure_kpa = 95.5;
         },
         [](const PsychroPlotOptions& o) {
             EXPECT_TRUE(o.show_ashrae);
             EXPECT_TRUE(o.show_givoni);
             // The keys come from the extras and not from the controls; the control only decides
             // whether the overlay is shown.
             EXPECT_EQ(o.givoni_keys, QStringList{QStringLiteral("passive_solar")});
             // The control holds kPa and the option field is named for Pa. Going through
             // chart_pressure_kpa, the value must come back as exactly 95.5.
             EXPECT_EQ(psychro_chart::chart_pressure_kpa(o.pressure_pa), 95.5);
         }},
    };
    PsychroChartExtras extras;
    // Handed to all the cases alike, although only the overlay case looks at the keys.
    extras.strategy_keys = QStringList{QStringLiteral("passive_solar")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh values in each turn, so no case inherits a setting from the one before.
        PsychroControlValues controls;
        c.set(controls);
        const auto plan = psychro_figure::plan(data, controls, extras);
        // plan gives nothing when the period has no valid record, and the checks below dereference
        // it.
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->period.source_indices.size(), 13u * 24u);  // the first day has no humidity
        EXPECT_EQ(plan->period.omitted, 24);
        ASSERT_TRUE(plan->options.rh);
        // The options carry the humidity of the period, already without the 24 omitted records. It
        // must match the plotted points in length and order: 312 values, not 336.
        EXPECT_TRUE((*plan->options.rh == plan->period.rh).all());
        c.check(plan->options);
    }
}

// Marks and highlights are given as 0-based rows of the file, while the plan holds positions
// within the chosen period. This follows both through that translation, including rows that fall
// outside the period or have no humidity.
TEST_F(PsychroFigureTest, MarksAndHighlightsCountOnlyInsideThePeriod) {
    PsychroControlValues controls;
    controls.period.mode = DateMode::Day;
    controls.period.day_month = 7;
    controls.period.day = 3;  // records 48..71
    PsychroChartExtras extras;
    // A mark keeps the number of its place in this list. Row 100 is not drawn, yet row 50 stays M2
    // and row 60 stays M3, so the labels do not change with the period.
    extras.marks = {100, 50, 60};            // M1 lies outside the day
    // Rows 49 and 70 lie within 48 to 71 and are the two that count.
    extras.analysis_highlight = {10, 49, 70, 200};  // 10: no humidity; 200: another day
    extras.analysis_highlight_label = QStringLiteral("过热");
    controls.point_size = psychro_data::PointSize::medium;
    const auto plan = psychro_figure::plan(data, controls, extras);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->options.marked_points.size(), 2u);
    EXPECT_EQ(plan->options.marked_points[0].label, QStringLiteral("M2"));
    // Row 50 is position 50 - 48 = 2 in the period, since no record of 3 July is omitted. Reading
    // position 50 would be past the 24 values.
    EXPECT_EQ(plan->options.marked_points[0].tdb_C, plan->period.tdb(2));
    EXPECT_EQ(plan->options.marked_points[0].W_gkg, plan->w_gkg(2));
    EXPECT_EQ(plan->options.marked_points[1].label, QStringLiteral("M3"));
    EXPECT_EQ(plan->highlighted, 2);
    // The status text is built from the plan, the controls and the extras together. Its highlight
    // count is the 2 inside the day and not the 4 that were passed in, and the pressure is the
    // plan's own, written with three decimals.
    EXPECT_EQ(psychro_figure::data_status_text(*plan, controls, extras),
              QStringLiteral(" 7月3日  |  有效小时 24  |  排除 0  |  参考压力 %1 kPa  |  点尺寸 中 / 18 pt²"
                             "  |  分析高亮：过热（2小时）")
                  .arg(text_format::qfixed(plan->pressure.kPa, 3)));

    // A period without a valid record has no chart.
    controls.period.day = 1;
    EXPECT_FALSE(psychro_figure::plan(data, controls, extras));
}

TEST_F(PsychroFigureTest, TheStripCountsValidHoursTheViewCannotShow) {
    // Three hours of 3 July above the chart's 60 °C; every hour of 4 July at -30 °C, which the
    // chart widens for.
    const QString path = test::EpwBuilder::days(QDate(2001, 7, 1), 14)
                             .edit([](int record, QStringList& cells) {
                                 if (record >= 49 && record <= 51) cells[6] = QStringLiteral("65.0");
                                 if (record >= 73 && record <= 96) cells[6] = QStringLiteral("-30.0");
                             })
                             .write(dir, QStringLiteral("hot_cold.epw"));
    // Parsed on its own: the fixture's data stays as it was, and this test works on the second
    // file alone.
    const EPWData extreme = epw_io::parse(path);
    PsychroControlValues controls;
    // Both settings must give the same answers: the 65 °C hours cannot be shown whether or not the
    // view is fitted to the data.
    for (const bool fit : {true, false}) {
        SCOPED_TRACE(fit);
        controls.fit = fit;
        controls.period.mode = DateMode::Day;
        controls.period.day_month = 7;
        controls.period.day = 3;
        auto plan = psychro_figure::plan(extreme, controls, {});
        ASSERT_TRUE(plan);
        // The hours outside the view are valid and stay in the period. They are counted apart from
        // the omitted ones, so the text shows 排除 0 beside 视图外 3.
        EXPECT_EQ(plan->outside_view, 3);
        EXPECT_TRUE(psychro_figure::data_status_text(*plan, controls, {}).contains(u"  |  排除 0  |  视图外 3  |  参考压力"));
        controls.period.day = 4;
        // The plan is a result for the controls it was made from, so a changed day needs a new
        // one.
        plan = psychro_figure::plan(extreme, controls, {});
        ASSERT_TRUE(plan);
        // Cold is treated differently from heat: the chart's lower end moves down, so none of the
        // 24 hours at -30 °C is lost and the entry disappears from the text.
        EXPECT_EQ(plan->outside_view, 0);
        EXPECT_FALSE(psychro_figure::data_status_text(*plan, controls, {}).contains(u"视图外"));
        plot::Figure fig(9.0, 6.0, 100.0);
        // The axis starts 5 °C below the -30 °C of the data, and does so with the fit off as well.
        EXPECT_EQ(psychro_figure::draw(fig, *plan, {}).ax->xlim().first, -35.0);
    }
}

TEST_F(PsychroFigureTest, OnlyTheChosenHighlightsAreDrawn) {
    // The axes hold artists of several kinds, so the scatters are picked out by their type. This
    // counts scatter artists, not points: two rings drawn in one scatter count as one.
    const auto count_scatters = [](const plot::Axes& ax) {
        int n = 0;
        for (const plot::Artist* a : ax.artists()) n += dynamic_cast<const plot::Scatter*>(a) != nullptr ? 1 : 0;
        return n;
    };
    PsychroControlValues controls;
    PsychroChartExtras extras;
    // Present in the extras in both drawings. Only the control set further down makes the
    // difference between them.
    extras.scenarios = {{QStringLiteral("办公"), 24.0, 50.0, 0.2, true}};
    plot::Figure plain_fig(8.0, 6.0, 80.0);
    // The plan is a temporary that lives until the end of this statement, so draw must take what
    // it needs from it at once. It is dereferenced without a check because the year has valid
    // records.
    const PsychroFigure plain = psychro_figure::draw(plain_fig, *psychro_figure::plan(data, controls, extras), extras);
    EXPECT_EQ(count_scatters(*plain.ax), 1);  // the points; the scenarios were not asked for

    controls.scenarios = true;
    extras.air_state = ChartHighlight{QStringLiteral("送风"), 16.0, 9.0, 3};
    // Rows 30 and 31 belong to 2 July, after the 24 rows without humidity, so both are plotted and
    // can be ringed.
    extras.analysis_highlight = {30, 31};
    plot::Figure fig(8.0, 6.0, 80.0);
    const PsychroFigure all = psychro_figure::draw(fig, *psychro_figure::plan(data, controls, extras), extras);
    // The sum is 5. The air state has two artists, and the two highlighted hours share one.
    EXPECT_EQ(count_scatters(*all.ax), 1 + 2 + 1 + 1);  // points, air state ring and dot, scenario, rings
    // The frequency grid exists only when the frequency mode was drawn, and these controls keep
    // the scatter default.
    EXPECT_FALSE(all.chart.frequency);
}

// The page on a real widget tree: what it draws is the plan of its control values.
template <class W>
W* widget(PsychroTab& page, const char* name) {
    return test::find_named<W>(page, name);
}

// Puts a real page in a shown window with the fixture's data loaded. The order in SetUp matters:
// data and directory first, then the settings path, then the page, and the data notice last.
class PsychroPageFigureTest : public PsychroFigureTest {
protected:
    void SetUp() override {
        PsychroFigureTest::SetUp();
        // Set before the page is built, so that settings looked up from then on point into the
        // temporary directory and not at the user's own file.
        qputenv(settings_store::SETTINGS_FILE_ENV, dir.filePath(QStringLiteral("settings.ini")).toUtf8());
        page = new PsychroTab(host);
        // Adding the page to the tabs gives it a Qt parent that deletes it, which is why the
        // fixture holds a plain pointer and has no delete.
        host.tabs->addTab(page, QStringLiteral("焓湿图"));
        host.window().resize(1400, 900);
        host.window().show();
        // Showing a window is not immediate, and its layout and canvas size are used later. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
        test::put_data(host, std::make_shared<EPWData>(data));
        // The host only holds the data; the page is told of it by this call, so it has to come
        // after put_data.
        page->on_data_changed();
    }
    // The variable belongs to the process, so it would otherwise reach later tests and point at a
    // removed directory.
    void TearDown() override { qunsetenv(settings_store::SETTINGS_FILE_ENV); }

    // Declared in the derived class, so it is destroyed before the directory of the base class:
    // the window and its page are gone before their settings file is.
    test::PageHostDouble host;
    PsychroTab* page = nullptr;
};

TEST_F(PsychroPageFigureTest, ThePageDrawsThePlanOfItsControls) {
    // Each case states one change twice: widgets makes it on the page and values makes it on plain
    // control values. The test is that both ways lead to the same options and the same picture.
    struct Case {
        const char* name;
        std::function<void(PsychroTab&)> widgets;
        std::function<void(PsychroControlValues&)> values;
    };
    const Case cases[] = {
        {"as built", [](PsychroTab&) {}, [](PsychroControlValues&) {}},
        {"one month, coloured by dew point, a scatter colour, small points",
         [](PsychroTab& p) {
             // Index 6 of the month list is the seventh month, matching month = 7 below. The other
             // indices are tied to their meaning in the same way by the values lambda, so a
             // reordered list of choices shows up as a difference.
             widget<QRadioButton>(p, "rb_month")->setChecked(true);
             widget<QComboBox>(p, "month_sel")->setCurrentIndex(6);
             widget<QComboBox>(p, "map_var")->setCurrentIndex(6);
             widget<QComboBox>(p, "scatter_color")->setCurrentIndex(3);
             widget<QComboBox>(p, "point_size")->setCurrentIndex(1);
         },
         [](PsychroControlValues& c) {
             c.period.mode = DateMode::Month;
             c.period.month = 7;
             c.color_by = psychro_data::ColourBy::dewpoint;
             c.point_color = plot::Color("#e64a19");
             c.point_size = psychro_data::PointSize::small;
         }},
        {"frequency shares, coarse, without volume lines and labels, fixed view, custom pressure",
         [](PsychroTab& p) {
             // July, the dew point, the colour and the small points are still set from the case
             // before. The frequency mode has to cope with a colour choice that is no longer used.
             widget<QRadioButton>(p, "rb_density")->setChecked(true);
             widget<QComboBox>(p, "freq_metric")->setCurrentIndex(1);
             widget<QComboBox>(p, "freq_bins")->setCurrentIndex(1);
             widget<QCheckBox>(p, "chk_v_lines")->setChecked(false);
             widget<QCheckBox>(p, "chk_line_labels")->setChecked(false);
             widget<QCheckBox>(p, "chk_fit")->setChecked(false);
             widget<QCheckBox>(p, "chk_ashrae")->setChecked(true);
             // Chosen by its value rather than by its place in the list, so this line does not
             // depend on the order of the entries. The mode comes before the number, as a user
             // would do it.
             test::choose(*widget<QComboBox>(p, "pressure_mode"), psychro_data::PressureMode::custom);
             widget<QDoubleSpinBox>(p, "custom_pressure")->setValue(97.25);
         },
         [](PsychroControlValues& c) {
             c.frequency = true;
             c.frequency_share = true;
             c.frequency_bins = psychro_data::GridPrecision::coarse;
             c.volume_lines = false;
             c.line_labels = false;
             c.fit = false;
             c.ashrae = true;
             c.pressure_mode = psychro_data::PressureMode::custom;
             c.custom_pressure_kpa = 97.25;
         }},
    };
    PsychroControlValues expected;  // the widget changes add up from case to case
    // The file's sea-level pressures contradict its 350 m: the page starts at the elevation's.
    expected.pressure_mode = psychro_data::starting_pressure_mode(data, expected.pressure_mode);
    // Makes the premise explicit. If the data no longer contradicted the elevation, the
    // comparisons below would start from a different mode than this test means to cover.
    ASSERT_EQ(expected.pressure_mode, psychro_data::PressureMode::elevation);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.widgets(*page);
        // The draw has to follow the widget changes, as the plot data read below are those of the
        // page's last drawing. The expected values are brought up to date before anything is
        // compared.
        test::click_draw(*page);
        c.values(expected);
        // Empty extras, because the page has no marks, highlights or scenarios in this test.
        const auto plan = psychro_figure::plan(data, expected, {});
        ASSERT_TRUE(plan);
        ASSERT_TRUE(page->plot_data());
        expect_same_options(page->plot_data()->plot_kw, plan->options);
        // Present only for a frequency drawing, so a grid left over from an earlier drawing would
        // be noticed.
        EXPECT_EQ(page->plot_data()->chart.frequency.has_value(), expected.frequency);

        // The same figure drawn without a widget paints the same pixels, although the page's
        // figure has been laid out by the draws before.
        const plot::Figure& shown = test::find_named<MplCanvas>(*page, "canvas")->figure;
        // The size and resolution are taken from the page's canvas, since the window decided them.
        // Other values would change the layout of the text and lines and make a comparison by
        // pixels meaningless.
        plot::Figure alone(shown.size_inches().width(), shown.size_inches().height(), shown.dpi());
        psychro_figure::draw(alone, *plan, {});
        const QImage a = plot::render_image(shown), b = plot::render_image(alone);
        ASSERT_EQ(a.size(), b.size());
        // The comparison is exact, with no tolerance. It also covers what the options do not hold,
        // such as something an earlier drawing left in the page's figure.
        EXPECT_TRUE(a == b);
    }
}

}  // namespace
}  // namespace tavoline
