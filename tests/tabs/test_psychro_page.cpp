// The psychrometric page driven offscreen on a real year (chicago.epw) and small synthetic files.

#include "tabs/psychro/psychro_tab.h"

#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"

#include "core/errors.h"
#include "charts/psychro_chart.h"
#include "core/settings_store.h"
#include "core/text_format.h"
#include "page_host_double.h"
#include "psychro_page_controls.h"
#include "psychro_page_on_host.h"
#include "support/epw_builder.h"
#include "support/test_data.h"
#include "tabs/psychro/elided_label.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/prompts.h"
#include "tabs/psychro/psychro_marks.h"
#include "tabs/psychro/psychro_tables.h"
#include "ui/theme.h"
#include "support/find_named.h"
#include "support/widget_pixels.h"
#include "tabs/fake_prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::find_named;

using test::FakePrompts;

// An air-handling page that takes records, as the real one will.
class ImportingAirPage : public AirHandlingTab {
public:
    using AirHandlingTab::AirHandlingTab;
    // Records the request and reports success, so a test can check both which record was sent and
    // whether the caller asked for the tab to be switched. Nothing is imported.
    bool import_epw_source_index(Eigen::Index record, bool switch_tab = true) override {
        imported.emplace_back(record, switch_tab);
        return true;
    }
    // One entry for each call, in call order. Comparing the whole vector therefore also proves
    // that no extra call was made.
    std::vector<std::pair<Eigen::Index, bool>> imported;
};

// Holds a shown page on a host double, with the prompts replaced so that no dialog waits for a
// person. The page starts without data: a test calls load_chicago() or load() before it uses
// pixel_of() or hottest(), which both read the drawn chart.
class PsychroPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = test::add_psychro_page(host, dir);
        prompts = test::install_prompts(*page);
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
        host.window().resize(1500, 950);
        host.window().show();
        // The window must be exposed before a test goes on, because Qt paints a widget only then
        // and load() waits for a painted canvas.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }
    // The environment belongs to the process and not to the fixture. A settings path left set
    // would still be seen by the next test, after this test's temporary folder is gone.
    void TearDown() override { qunsetenv(settings_store::SETTINGS_FILE_ENV); }

    // Returns false when the weather file is absent, so that the caller can skip instead of fail.
    // The optional path is dereferenced only after that check.
    bool load_chicago() {
        const auto path = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!path) return false;
        load(epw_io::parse(*path));
        return true;
    }
    // Installs the data on the host and tells the page, then returns only when the canvas has
    // rendered, no redraw is pending and the posted events are delivered. Callers may read texts,
    // geometry and draw counts at once.
    void load(EPWData data) {
        test::put_data(host, std::make_shared<EPWData>(std::move(data)));
        // The spy is connected before the page hears of the data. A render that came during
        // on_data_changed() would otherwise be missed, and the wait below would run to its limit.
        QSignalSpy rendered(find_named<MplCanvas>(*page, "canvas")->canvas, &FigureCanvas::drawn);
        page->on_data_changed();
        // The canvas renders when idle; a draw the controls scheduled runs too, however late a
        // loaded machine fires its timer, so that it never lands in what a test counts next.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !rendered.isEmpty() && !test::redraw_timer(*page).isActive(); }, 60000));
        // Delivers what the render left in the queue, such as layout requests, so that pixel
        // positions computed by the test match the final geometry.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Writes the builder's file into the temporary folder and parses it again, so synthetic data
    // takes the same way in as a real weather file.
    EPWData synthetic(const test::EpwBuilder& builder) { return epw_io::parse(builder.write(dir)); }

    // The figure pixel of a plotted record.
    QPointF pixel_of(Eigen::Index plotted) const {
        // The argument is a position in the plotted arrays and not a record of the file;
        // source_indices translates one into the other. A chart must be drawn, since the optional
        // is dereferenced unchecked. The x value is the dry bulb and the y value the humidity
        // ratio in g/kg.
        const PsychroPlotData& drawn = *page->plot_data();
        return page->chart_axes()->data_to_pixel({drawn.tdb(plotted), drawn.w_gkg(plotted)});
    }
    void move_to(QPointF pixel) {
        // The event is built by hand and sent straight to the canvas, so the result does not
        // depend on where the real pointer is. sendEvent returns after the handlers have run, and
        // the readouts can be checked on the next line.
        QMouseEvent move(QEvent::MouseMove, pixel, find_named<MplCanvas>(*page, "canvas")->canvas->mapToGlobal(pixel), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(find_named<MplCanvas>(*page, "canvas")->canvas, &move);
    }
    void click_at(QPointF pixel) {
        // mouseClick takes whole pixels, so the click can land up to half a pixel from the asked
        // position on each axis. Offsets used in the tests need to stay clear of a radius by more
        // than that.
        QTest::mouseClick(find_named<MplCanvas>(*page, "canvas")->canvas, Qt::LeftButton, Qt::NoModifier, pixel.toPoint());
    }
    void wheel_at(QPointF pixel, Qt::KeyboardModifiers modifiers, int delta = 120) {
        // The pixel delta is null and the angle delta carries the movement, as with a wheel that
        // has notches. The default of 120 is one notch, because Qt counts in eighths of a degree
        // and a usual notch is 15 degrees.
        QWheelEvent wheel(pixel, find_named<MplCanvas>(*page, "canvas")->canvas->mapToGlobal(pixel), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(find_named<MplCanvas>(*page, "canvas")->canvas, &wheel);
    }
    // Position of the highest dry bulb among the plotted records. No plotted point lies further
    // right on the chart, so a test can step to the right of it without coming closer to a warmer
    // point.
    Eigen::Index hottest() const {
        Eigen::Index i = 0;
        page->plot_data()->tdb.maxCoeff(&i);
        return i;
    }

    // Declared before the host, so it is destroyed after it: the folder with the settings file
    // still exists while the host goes down.
    QTemporaryDir dir;
    test::PageHostDouble host;
    // Set in SetUp and not deleted by the fixture; the page was added to the host.
    PsychroTab* page = nullptr;
    FakePrompts* prompts = nullptr;
};

// Runs without any data and as one long sequence: each block starts from the control states that
// the block before it left behind, so moving a block can change what it proves.
TEST_F(PsychroPageTest, ConstructionDefaultsAndVisibilityRules) {
    EXPECT_TRUE(find_named<QRadioButton>(*page, "rb_year")->isChecked());
    EXPECT_TRUE(find_named<QRadioButton>(*page, "rb_scatter")->isChecked());
    EXPECT_EQ(find_named<QDoubleSpinBox>(*page, "custom_pressure")->value(), 101.325);
    EXPECT_EQ(find_named<QDoubleSpinBox>(*page, "custom_pressure")->decimals(), 3);
    EXPECT_EQ(find_named<QComboBox>(*page, "export_quality")->currentText(), QStringLiteral("高清 200 dpi"));
    EXPECT_EQ(test::readout(*page, "vol").text(), QStringLiteral("v —m³/kg"));
    EXPECT_EQ(find_named<QLabel>(*page, "hover_lbl")->text(), QStringLiteral(" 移动鼠标查看空气状态；点击散点查看对应月、日、时"));
    // With neither data nor a selection nor a mark, each of these six actions has nothing to work
    // on. The object name in the message tells which button failed.
    for (QPushButton* b : {find_named<QPushButton>(*page, "btn_marked"), find_named<QPushButton>(*page, "btn_send_air"), find_named<QPushButton>(*page, "btn_add_mark"), find_named<QPushButton>(*page, "btn_mark_list"),
                           find_named<QPushButton>(*page, "btn_clear_marks"), find_named<QPushButton>(*page, "btn_apply")}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_EQ(find_named<QPushButton>(*page, "btn_mark_list")->text(), QStringLiteral("标记点比较（0）"));
    // isHidden() is asked instead of isVisible() because it reports the widget's own flag.
    // isVisible() would also be false when a parent is not shown, and the check would pass for the
    // wrong reason.
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_clear_analysis_highlight")->isHidden());
    EXPECT_TRUE(find_named<QWidget>(*page, "freq_controls")->isHidden());
    EXPECT_FALSE(find_named<QDoubleSpinBox>(*page, "custom_pressure")->isEnabled());

    // A frequency chart has no single points, so the choices that colour points are disabled and
    // the grid's own controls appear.
    find_named<QRadioButton>(*page, "rb_density")->setChecked(true);
    EXPECT_FALSE(find_named<QCheckBox>(*page, "chk_pmv")->isEnabled());
    EXPECT_FALSE(find_named<QComboBox>(*page, "map_var")->isEnabled());
    EXPECT_FALSE(find_named<QComboBox>(*page, "scatter_color")->isEnabled());
    EXPECT_FALSE(find_named<QWidget>(*page, "freq_controls")->isHidden());
    find_named<QRadioButton>(*page, "rb_scatter")->setChecked(true);
    // Back in scatter mode the colour choice would be open again, but a mapped variable now
    // supplies the colours. The fixed colour therefore stays disabled for a second, separate
    // reason.
    find_named<QComboBox>(*page, "map_var")->setCurrentIndex(2);
    EXPECT_FALSE(find_named<QComboBox>(*page, "scatter_color")->isEnabled());
    find_named<QCheckBox>(*page, "chk_snap")->setChecked(false);
    EXPECT_FALSE(find_named<QCheckBox>(*page, "chk_snap_only")->isEnabled());
    // Index 2 is the user's own pressure, the mode in which the number box can be edited. Index 0,
    // the default, left it disabled above.
    find_named<QComboBox>(*page, "pressure_mode")->setCurrentIndex(2);
    EXPECT_TRUE(find_named<QDoubleSpinBox>(*page, "custom_pressure")->isEnabled());
    find_named<QRadioButton>(*page, "rb_hour")->setChecked(true);
    EXPECT_FALSE(find_named<QWidget>(*page, "hour_row")->isHidden());
    EXPECT_TRUE(find_named<QWidget>(*page, "day_row")->isHidden());
    // The dew-point action is unlocked by its check box alone; a button without an action yet
    // stays disabled and says why.
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_export")->isEnabled());
    find_named<QCheckBox>(*page, "chk_cons")->setChecked(true);
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_apply")->isEnabled());
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_send_air")->isEnabled());
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_send_air")->toolTip().isEmpty());
    find_named<QCheckBox>(*page, "chk_cons")->setChecked(false);
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_apply")->isEnabled());

    // The theme restyles the season buttons and the status strip, never the readout bar.
    const QString readout = find_named<QWidget>(*page, "ro_bar")->styleSheet();
    // Backgrounds sampled beside the text: the season button's left edge, the strip's and the
    // toolbar's right ends.
    QPushButton* season = test::row_buttons(*page, "season_row")[0];
    auto* strip = find_named<QLabel>(*page, "hover_lbl");
    QWidget* toolbar = find_named<MplCanvas>(*page, "canvas")->toolbar;
    // The colour samplers are lambdas that render the widget anew at each call, so the same three
    // can be used after the light and after the dark switch.
    const auto season_bg = [&] { return test::rendered_color(*season, {3, season->height() / 2}); };
    const auto strip_bg = [&] { return test::rendered_color(*strip, {strip->width() - 3, strip->height() - 3}); };
    const auto toolbar_bg = [&] { return test::rendered_color(*toolbar, {toolbar->width() - 3, toolbar->height() / 2}); };
    // The window switches the application's sheet (which colours every chart toolbar) and then the pages.
    host.theme_mode = PageHost::Theme::light;
    theme::apply_theme(*qApp, PageHost::theme_key(host.theme_mode));
    page->on_theme_changed();
    EXPECT_TRUE(test::same_color(season_bg(), QColor(0xf6, 0xf8, 0xfb))) << season_bg().name().toStdString();
    EXPECT_TRUE(test::same_color(strip_bg(), QColor(0xee, 0xf3, 0xf7))) << strip_bg().name().toStdString();
    EXPECT_TRUE(test::same_color(toolbar_bg(), QColor(0xee, 0xf2, 0xf5))) << toolbar_bg().name().toStdString();
    host.theme_mode = PageHost::Theme::dark;
    theme::apply_theme(*qApp, PageHost::theme_key(host.theme_mode));
    page->on_theme_changed();
    EXPECT_TRUE(test::same_color(season_bg(), QColor(0x1c, 0x22, 0x30))) << season_bg().name().toStdString();
    EXPECT_TRUE(test::same_color(strip_bg(), QColor(0x16, 0x1a, 0x24))) << strip_bg().name().toStdString();
    EXPECT_TRUE(test::same_color(toolbar_bg(), QColor(0x16, 0x1a, 0x24))) << toolbar_bg().name().toStdString();
    EXPECT_EQ(find_named<QWidget>(*page, "ro_bar")->styleSheet(), readout);
    // The style sheet belongs to the application, which outlives this test. It is cleared so that
    // later tests measure unstyled widgets.
    qApp->setStyleSheet({});

    // Without data a date mode schedules nothing and a draw does nothing.
    test::redraw_timer(*page).stop();
    // The timer was stopped just before. If it is active after this change, this change alone can
    // have started it.
    find_named<QRadioButton>(*page, "rb_month")->setChecked(true);
    EXPECT_FALSE(test::redraw_timer(*page).isActive());
    test::click_draw(*page);
    EXPECT_FALSE(page->plot_data().has_value());

    // Season buttons: at most one on; a click on the one that is on leaves none.
    test::row_buttons(*page, "season_row")[1]->click();
    test::row_buttons(*page, "season_row")[2]->click();
    EXPECT_FALSE(test::row_buttons(*page, "season_row")[1]->isChecked());
    EXPECT_TRUE(test::row_buttons(*page, "season_row")[2]->isChecked());
    test::row_buttons(*page, "season_row")[2]->click();
    EXPECT_FALSE(test::row_buttons(*page, "season_row")[2]->isChecked());
    // Preset 4 is the winter range, which starts on 1 December and ends on 29 February. The end
    // lies before the start within the same year, so the range wraps over New Year. Both dates
    // carry the leap year 2000, without which 29 February would not be a valid QDate.
    test::row_buttons(*page, "custom_preset_row")[4]->click();
    EXPECT_EQ(find_named<QDateEdit>(*page, "date_start")->date(), QDate(2000, 12, 1));
    EXPECT_EQ(find_named<QDateEdit>(*page, "date_end")->date(), QDate(2000, 2, 29));
}

TEST_F(PsychroPageTest, AYearOnChicagoAndEveryPeriodMode) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    ASSERT_TRUE(page->plot_data().has_value());
    // A full year without a leap day: 365 × 24 = 8760. Every hour of the file is usable, which is
    // why the status line below reports 0 excluded.
    EXPECT_EQ(page->plot_data()->source_indices.size(), 8760u);
    // The pressure is taken from the plot itself, so this text checks its place and its three
    // decimals and not the value. The automatic point size comes to 5 pt² at this number of
    // points.
    EXPECT_EQ(find_named<QLabel>(*page, "hover_lbl")->text(),
              QStringLiteral(" 全年  |  有效小时 8,760  |  排除 0  |  参考压力 %1 kPa  |  点尺寸 自动（推荐） / 5 pt²")
                  .arg(text_format::qfixed(page->plot_data()->p_kPa, 3)));
    EXPECT_EQ(page->chart_axes()->title(), QStringLiteral("焓湿图 — Chicago Ohare Intl Ap — 全年"));

    // One period choice: the clicks that set it, the name the chart must then carry and the number
    // of hours it must hold. The names are UTF-16 literals and are converted with fromUtf16 where
    // they are compared.
    struct Case {
        std::function<void()> set;
        const char16_t* period;
        std::size_t count;
    };
    // The cases depend on their order. The fourth turns winter on with 31 + 31 + 28 = 90 days, and
    // the fifth clicks the same button again, which leaves no season and so the whole year of 8760
    // hours. The summer preset has 30 + 31 + 31 = 92 days.
    const Case cases[] = {
        {[&] { find_named<QRadioButton>(*page, "rb_month")->setChecked(true), find_named<QComboBox>(*page, "month_sel")->setCurrentIndex(6); }, u"7月", 744},
        {[&] { find_named<QRadioButton>(*page, "rb_day")->setChecked(true), find_named<QComboBox>(*page, "day_month")->setCurrentIndex(6), find_named<QComboBox>(*page, "day_sel")->setCurrentIndex(14); },
         u"7月15日", 24},
        {[&] {
             // Combo indexes count from 0, dates from 1: index 6 is July and index 14 is the 15th.
             // Hours start at 0, so index 13 is the hour from 13:00 to 14:00, a single record.
             find_named<QRadioButton>(*page, "rb_hour")->setChecked(true), find_named<QComboBox>(*page, "hour_month")->setCurrentIndex(6), find_named<QComboBox>(*page, "hour_day")->setCurrentIndex(14);
             find_named<QComboBox>(*page, "hour_h")->setCurrentIndex(13);
         },
         u"7月15日 13:00–14:00", 1},
        {[&] { find_named<QRadioButton>(*page, "rb_season")->setChecked(true), test::row_buttons(*page, "season_row")[3]->click(); }, u"冬", 90 * 24},
        {[&] { test::row_buttons(*page, "season_row")[3]->click(); }, u"自定义季节", 8760},
        {[&] { find_named<QRadioButton>(*page, "rb_custom")->setChecked(true), test::row_buttons(*page, "custom_preset_row")[2]->click(); }, u"6月1日–8月31日", 92 * 24},
        {[&] { find_named<QRadioButton>(*page, "rb_year")->setChecked(true); }, u"全年", 8760},
    };
    // Each case is drawn by the button instead of waiting for the delayed redraw, so the plot can
    // be read directly after the click.
    for (const Case& c : cases) {
        c.set();
        test::click_draw(*page);
        EXPECT_EQ(page->plot_data()->period, QString::fromUtf16(c.period));
        EXPECT_EQ(page->plot_data()->source_indices.size(), c.count) << QString::fromUtf16(c.period).toStdString();
    }

    // The three pressure modes and the pressure line.
    find_named<QComboBox>(*page, "pressure_mode")->setCurrentIndex(2);
    // Mode 2 takes this number as it is. Both the pressure line and the status strip must show it
    // padded to three decimals, 95.500.
    find_named<QDoubleSpinBox>(*page, "custom_pressure")->setValue(95.5);
    test::click_draw(*page);
    EXPECT_EQ(find_named<QLabel>(*page, "pressure_info")->text(), QStringLiteral("参考压力 95.500 kPa · 用户自定义"));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().contains(QStringLiteral("参考压力 95.500 kPa")));
    // Mode 1 derives the pressure from the station's elevation. For 201.0 m the standard
    // atmosphere gives 98.934 kPa; the label is checked rounded, the plot's value against the
    // shared function.
    find_named<QComboBox>(*page, "pressure_mode")->setCurrentIndex(1);
    test::click_draw(*page);
    EXPECT_EQ(find_named<QLabel>(*page, "pressure_info")->text(), QStringLiteral("参考压力 98.934 kPa · 站点海拔 201.0 m 标准大气"));
    EXPECT_NEAR(page->plot_data()->p_kPa, psychrometrics::standard_pressure_from_elevation_kpa(201.0), 1e-12);
    // Mode 0 takes the median of the file's station pressures. Only the end of the text is
    // checked, because the number comes from the data.
    find_named<QComboBox>(*page, "pressure_mode")->setCurrentIndex(0);
    test::click_draw(*page);
    EXPECT_TRUE(find_named<QLabel>(*page, "pressure_info")->text().endsWith(QStringLiteral(" kPa · EPW 全年有效站压中位数")));

    // Overlays add their zones; a frequency chart leaves its grid for the hover.
    const std::size_t plain = page->chart_axes()->artists().size();
    // The number of artists was taken from the last draw just above, so it is a fair base. The two
    // overlays together have to add at least five artists to it.
    find_named<QCheckBox>(*page, "chk_ashrae")->setChecked(true);
    find_named<QCheckBox>(*page, "chk_givoni")->setChecked(true);
    test::click_draw(*page);
    EXPECT_GT(page->chart_axes()->artists().size(), plain + 4);
    find_named<QRadioButton>(*page, "rb_density")->setChecked(true);
    test::click_draw(*page);
    // A reference into the page's plot data. It holds only until the next draw replaces that data,
    // so no redraw may come between here and the last use of the grid.
    const std::optional<FrequencyGrid>& grid = page->plot_data()->chart.frequency;
    ASSERT_TRUE(grid);
    // Hovering a cell shows its edges, hours and share.
    Eigen::Index ix = 0, iy = 0;
    // Takes the fullest cell, which surely contains hours. The first index is the dry-bulb bin and
    // the second the humidity bin.
    grid->counts.maxCoeff(&ix, &iy);
    // There is one edge more than there are bins, so bin i runs from edge i to edge i + 1. The
    // middle of the cell keeps the pointer clear of its neighbours.
    const QPointF centre((grid->x_edges(ix) + grid->x_edges(ix + 1)) / 2, (grid->y_edges(iy) + grid->y_edges(iy + 1)) / 2);
    move_to(page->chart_axes()->data_to_pixel(centre));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().startsWith(QStringLiteral(" ■ 频率网格  |  DBT %1–")
                                                       .arg(text_format::qfixed(grid->x_edges(ix), 2))));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().contains(QStringLiteral("  |  %1 小时  |  ").arg(grid->counts(ix, iy))));

    // A view change from outside (the toolbar's pan) is clamped and keeps its span; Chicago's
    // coldest hour (−22.8 °C) puts the low end at −25.
    page->chart_axes()->set_view({-35.0, -5.0, 0.0, 20.0});
    // The asked view runs from −35 to −5, a span of 30. With the low end moved to −25 the high end
    // becomes −25 + 30 = 5. Clamping each end by itself would have left −5 and shortened the span.
    EXPECT_EQ(page->chart_axes()->view(), (plot::View{-25.0, 5.0, 0.0, 20.0}));
}

TEST_F(PsychroPageTest, ElevationPressureOfASyntheticHighlandFile) {
    // The last field of the LOCATION line is the elevation, here 1000.0 m. The standard atmosphere
    // gives about 89.875 kPa there, far enough from sea level that a pressure not derived from
    // this header would be noticed.
    load(synthetic(test::EpwBuilder::days(QDate(2001, 7, 1), 3)
                       .header(0, QStringLiteral("LOCATION,Highland,,CHN,TEST,000001,30.0,100.0,8.0,1000.0"))));
    find_named<QComboBox>(*page, "pressure_mode")->setCurrentIndex(1);
    test::click_draw(*page);
    EXPECT_EQ(find_named<QLabel>(*page, "pressure_info")->text(), QStringLiteral("参考压力 89.875 kPa · 站点海拔 1000.0 m 标准大气"));
    EXPECT_NEAR(page->plot_data()->p_kPa, 89.875, 1e-3);
}

// Checks which control changes schedule a redraw, and that changes within the interval are merged.
// The draw counter and the timer's remaining time are the two witnesses.
TEST_F(PsychroPageTest, ControlChangesAreDebouncedIntoOneDraw) {
    load(synthetic(test::EpwBuilder::days(QDate(2001, 7, 1), 3)));
    const std::uint64_t before = page->draw_count();
    QTimer* debounce = &test::redraw_timer(*page);
    debounce->setTimerType(Qt::PreciseTimer);  // a coarse timer may report up to 5 % more or less
    find_named<QCheckBox>(*page, "chk_fit")->setChecked(false);
    // Must hold before the wait below: an inactive timer reports a remaining time of −1, which
    // would end the loop at once and make the later comparison meaningless.
    ASSERT_TRUE(debounce->isActive());
    EXPECT_TRUE(debounce->isSingleShot());
    EXPECT_EQ(debounce->interval(), 200);
    // No event is processed until the second change, so the timer cannot fire in between
    // however slow the machine: the second change must restart it.
    // Half the interval gone leaves the restart a margin of 100 ms however loaded the machine.
    while (debounce->remainingTime() > debounce->interval() / 2) QTest::qSleep(1);
    // At most 100 ms are left here. A restarted timer has close to 200 ms, so a greater value
    // after the second change shows that the countdown began again.
    const int waited_left = debounce->remainingTime();
    find_named<QCheckBox>(*page, "chk_legend")->setChecked(false);
    EXPECT_GT(debounce->remainingTime(), waited_left);
    EXPECT_EQ(page->draw_count(), before);
    // qWaitFor runs the event loop, which is the first chance for the timer to fire since the two
    // changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !debounce->isActive(); }, 60000));
    EXPECT_EQ(page->draw_count(), before + 1);  // two changes, one draw
    // These three controls do not alter the picture: one governs hovering, one the export and one
    // unlocks an action. None of them may start the timer.
    find_named<QCheckBox>(*page, "chk_snap")->setChecked(false);
    find_named<QComboBox>(*page, "export_quality")->setCurrentIndex(2);
    find_named<QCheckBox>(*page, "chk_cons")->setChecked(true);
    EXPECT_FALSE(test::redraw_timer(*page).isActive());
    find_named<QRadioButton>(*page, "rb_month")->setChecked(true);  // rb_year turns off (nothing) and rb_month on (one draw)
    EXPECT_TRUE(test::redraw_timer(*page).isActive());
}

TEST_F(PsychroPageTest, HoverReadsAKnownRecordWithoutRedrawingTheFigure) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    // Created after the data was loaded, so the renders of loading are not counted and the
    // expected number at the end is exactly zero.
    QSignalSpy renders(find_named<MplCanvas>(*page, "canvas")->canvas, &FigureCanvas::drawn);
    const Eigen::Index i = hottest();
    // Translates the plotted position into the record of the file. The status line counts records
    // from 1, hence the record + 1 in the text below.
    const Eigen::Index record = page->plot_data()->source_indices[std::size_t(i)];
    move_to(pixel_of(i));
    EXPECT_EQ(test::readout(*page, "dbt").text(),
              QStringLiteral("DBT %1°C").arg(text_format::qfixed(page->plot_data()->tdb(i), 2)));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().startsWith(QStringLiteral(" ● 实际EPW数据点  |  %1  |  EPW记录 %2  |  干球 ")
                                                       .arg(page->plot_data()->time_labels.value(int(i)))
                                                       .arg(record + 1)));
    EXPECT_TRUE(test::crosshair_shown(*page));
    // The snap radius follows from the marker size. For the small markers of a full year it is 8
    // pixels, so the step of 9.5 used below is outside even after rounding.
    EXPECT_DOUBLE_EQ(psychro_chart_interaction::hover_snap_radius(page->plot_data()->marker_area), 8.0);
    // 9 px away from an isolated point is beyond the year's snap radius: a free coordinate.
    move_to(pixel_of(i) + QPointF(9.5, 0));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().startsWith(QStringLiteral(" ◇ 自由焓湿坐标")));
    find_named<QCheckBox>(*page, "chk_snap_only")->setChecked(true);
    // The same place as before, now with free coordinates switched off: the readouts go back to
    // dashes and the crosshair disappears instead of staying at the last point.
    move_to(pixel_of(i) + QPointF(9.5, 0));
    EXPECT_EQ(test::readout(*page, "dbt").text(), QStringLiteral("DBT —°C"));
    EXPECT_FALSE(test::crosshair_shown(*page));
    find_named<QCheckBox>(*page, "chk_snap_only")->setChecked(false);
    // Beyond saturation: only dry bulb and humidity ratio.
    const QPointF wet = page->chart_axes()->data_to_pixel({10.0, 12.0});
    // At 10 °C air near sea-level pressure holds somewhat under 8 g/kg, so 12 g/kg lies above the
    // saturation curve. No relative humidity exists there, and the readout shows a dash.
    move_to(wet);
    EXPECT_EQ(find_named<QLabel>(*page, "hover_lbl")->text(), QString::fromUtf16(psychro_chart_interaction::STATUS_BEYOND_SATURATION));
    EXPECT_EQ(test::readout(*page, "rh").text(), QStringLiteral("RH —%"));
    QCoreApplication::processEvents();  // runs any render the hover might have scheduled
    EXPECT_EQ(renders.count(), 0);      // hover paints the overlay only
}

TEST_F(PsychroPageTest, ClickSelectsWithinThirtyPixelsAndMarksRenumber) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    const Eigen::Index i = hottest();
    const Eigen::Index record = page->plot_data()->source_indices[std::size_t(i)];
    // 25 pixels away is far outside the hover radius of 8 but within the 30 that a click allows,
    // so a click selects where hovering would only read a free coordinate.
    click_at(pixel_of(i) + QPointF(25, 0));
    ASSERT_EQ(page->selected_record(), record);
    EXPECT_TRUE(find_named<QPushButton>(*page, "btn_marked")->isEnabled());
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().startsWith(QStringLiteral(" ★ ")));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().contains(QStringLiteral("室内PMV尚未映射")));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().contains(QStringLiteral("  |  策略：")));

    // A click in pan mode belongs to the toolbar.
    find_named<MplCanvas>(*page, "canvas")->toolbar->pan();
    // This corner is empty chart area, where a click clears the selection, as the end of this test
    // shows. An unchanged selection therefore proves that the page ignored the click.
    click_at(QPointF(page->chart_axes()->pixel_rect().topLeft()) + QPointF(4, 4));
    EXPECT_EQ(page->selected_record(), record);
    // pan() is a toggle: this second call leaves pan mode, and the later clicks select again.
    find_named<MplCanvas>(*page, "canvas")->toolbar->pan();

    // Marks: duplicates refused, renumbered on removal, ten at most, the project dirty.
    const int dirty = host.dirty_marks;
    // The base count is taken before the first click. Two clicks follow, but the refused duplicate
    // must not mark the project as changed, so only one is added.
    find_named<QPushButton>(*page, "btn_add_mark")->click();
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().startsWith(QStringLiteral(" 已加入 M1：")));
    find_named<QPushButton>(*page, "btn_add_mark")->click();
    EXPECT_EQ(find_named<QLabel>(*page, "hover_lbl")->text(), QStringLiteral(" 该数据点已经在持久标记列表中。"));
    EXPECT_EQ(host.dirty_marks, dirty + 1);
    test::restore_marks(*page, {record, 100, 200});
    // Replacing the list of marks leaves the selection alone. The later steps need it, because the
    // add button works on the selected record.
    ASSERT_EQ(page->selected_record(), record);
    find_named<QPushButton>(*page, "btn_mark_list")->click();
    auto* compare = page->findChild<MarkedPointsDialog*>(QStringLiteral("_marked_compare_dlg"));
    ASSERT_NE(compare, nullptr);
    // Row 1 is the second mark, record 100. Removing it leaves the hottest record and 200.
    compare->table->selectRow(1);
    test::button_titled(*compare, u"删除表中选中标记").click();
    EXPECT_EQ(page->marks(), (std::vector<Eigen::Index>{record, 200}));
    const PsychroPlotData& drawn = *page->plot_data();
    // The labels are not stored with the marks but follow from their position. After the removal
    // record 200 moves up from third to second place and becomes M2.
    const auto plotted =
        psychro_marks::marked_points_for_plot(page->marks(), drawn.source_indices, drawn.tdb, drawn.rh, drawn.p_kPa);
    ASSERT_EQ(plotted.size(), 2u);
    EXPECT_EQ(plotted[1].label, QStringLiteral("M2"));
    // None of these is the selected hottest record, so the refusal that follows comes from the
    // limit of ten and not from the check for duplicates.
    test::restore_marks(*page, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(page->marks().size(), 10u);
    find_named<QPushButton>(*page, "btn_add_mark")->click();
    EXPECT_EQ(prompts->boxes.back().title, QStringLiteral("标记点上限"));
    EXPECT_EQ(page->marks().size(), 10u);

    // The comparison lists every usable mark; the first difference row is zero.
    test::restore_marks(*page, {record, 100});
    // The pointer found earlier is used again on purpose: opening the list a second time has to
    // refresh the existing dialog, title and tables included.
    find_named<QPushButton>(*page, "btn_mark_list")->click();
    EXPECT_EQ(compare->windowTitle(), QStringLiteral("标记点属性与比较（2）"));
    // Differences are taken against the first mark, so its own row is M1 − M1 and reads zero,
    // shown with a sign.
    EXPECT_EQ(compare->delta_model->index(0, 0).data().toString(), QStringLiteral("M1 − M1"));
    EXPECT_EQ(compare->delta_model->index(0, 3).data().toString(), QStringLiteral("+0.00"));

    // A click on empty chart area clears the selection.
    click_at(QPointF(page->chart_axes()->pixel_rect().topLeft()) + QPointF(4, 4));
    EXPECT_FALSE(page->selected_record().has_value());
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_send_air")->isEnabled());
}

TEST_F(PsychroPageTest, ALongStatusEndsInAnEllipsisWithTheWholeTextInItsTooltip) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    // Narrower than the window of the fixture, so that the long status line of a selected record
    // no longer fits.
    host.window().resize(1280, 800);
    click_at(pixel_of(hottest()));
    ASSERT_TRUE(page->selected_record().has_value());
    auto* strip = find_named<ElidedLabel>(*page, "hover_lbl");
    const QString whole = strip->text();
    // The waits end as soon as what they wait for is so; their limits only bound a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->width() <= 1280; }, 60000));
    EXPECT_LE(strip->geometry().right(), find_named<MplCanvas>(*page, "canvas")->width());  // never widens the page
    // A precondition and not a result: if the text fitted, the checks for the ellipsis below would
    // prove nothing.
    ASSERT_GT(strip->fontMetrics().horizontalAdvance(whole), strip->contentsRect().width());
    EXPECT_TRUE(strip->shown_text().endsWith(u'…'));
    // Cutting off the last character removes the ellipsis. What is left has to be the beginning of
    // the whole text, so nothing is lost in the middle.
    EXPECT_TRUE(whole.startsWith(strip->shown_text().chopped(1)));

    // The tooltip event is sent by hand, since a real one needs the pointer to rest on the widget
    // for a while.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), strip->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(strip, &help);
    EXPECT_EQ(QToolTip::text(), whole);
    QToolTip::hideText();
    // Hiding a tooltip may take a moment. Without this wait the last check could still see the old
    // tooltip and fail.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 60000));

    // A text that fits is drawn whole and has no tooltip.
    strip->setText(QStringLiteral(" 短"));
    EXPECT_EQ(strip->shown_text(), QStringLiteral(" 短"));
    QApplication::sendEvent(strip, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(PsychroPageTest, TheDateCombosShowTheirWholeTexts) {
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    theme::apply_theme(*app, QStringLiteral("dark"));  // its padding is what narrows the text field
    for (const char* mode : {"rb_day", "rb_hour"}) {
        find_named<QRadioButton>(*page, mode)->setChecked(true);
        for (const char* name : {"day_month", "day_sel", "hour_month", "hour_day", "hour_h"}) {
            auto* combo = find_named<QComboBox>(*page, name);
            // Each mode shows only its own row, so the combos of the other one are passed over.
            // isVisibleTo(page) asks only about the widgets up to the page.
            if (!combo->isVisibleTo(page)) continue;
            ASSERT_TRUE(QTest::qWaitFor([&] { return combo->isVisible() && combo->width() > 0; }, 60000)) << name;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // Asks the style for the part of the box that holds the text, without the arrow and
            // the padding. The width of the whole widget would hide a text that is cut off.
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            int widest = 0;
            for (int i = 0; i < combo->count(); ++i) {
                // Looks at all entries and not just the current one, because the box must not cut
                // off whichever item is chosen later.
                widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
            }
            EXPECT_GE(field.width(), widest) << name;
        }
    }
    app->setStyleSheet({});
}

TEST_F(PsychroPageTest, CtrlWheelZoomsAndAPlainWheelDoesNot) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    const plot::View before = page->chart_axes()->view();
    const QPointF centre = page->chart_axes()->pixel_rect().center();
    // Read before zooming, because the same pixel stands for a different value once the view has
    // changed, unless the zoom is anchored as the check below expects.
    const QPointF data = *page->chart_axes()->pixel_to_data(centre);
    wheel_at(centre, Qt::NoModifier);
    EXPECT_EQ(page->chart_axes()->view(), before);
    wheel_at(centre, Qt::ControlModifier);
    const plot::View after = page->chart_axes()->view();
    // One notch divides the span by 1.12; a span of 56 would become 50.
    EXPECT_NEAR(after.x1 - after.x0, (before.x1 - before.x0) / 1.12, 1e-6);
    // The value under the pointer must stay under it. That is so exactly when its distance from
    // the left edge shrinks by the same factor as the span.
    EXPECT_NEAR(data.x() - after.x0, (data.x() - before.x0) / 1.12, 1e-6);

    // Home with an empty view history returns to the view of the last draw.
    ASSERT_EQ(find_named<MplCanvas>(*page, "canvas")->toolbar->history_size(), 0u);
    // The wheel zoom has put nothing into the toolbar's history, as asserted just above, so Home
    // cannot take its target from there.
    find_named<MplCanvas>(*page, "canvas")->toolbar->action(QStringLiteral("Home"))->trigger();
    EXPECT_EQ(page->chart_axes()->view(), before);
}

TEST_F(PsychroPageTest, PropertyDialogsCsvAndClipboard) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    find_named<QRadioButton>(*page, "rb_day")->setChecked(true);
    find_named<QComboBox>(*page, "day_month")->setCurrentIndex(6);
    find_named<QComboBox>(*page, "day_sel")->setCurrentIndex(14);
    // One day gives a table of 24 rows, small enough that the filtered counts below can be worked
    // out by hand.
    test::click_draw(*page);
    find_named<QPushButton>(*page, "btn_table")->click();
    StateTableDialog* table = page->findChild<StateTableDialog*>(QStringLiteral("_table_dlg"));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->windowTitle(), QStringLiteral("数据点属性 — 7月15日"));
    EXPECT_EQ(table->model->rowCount(), 24);
    EXPECT_EQ(table->cnt->text(), QStringLiteral("24 个有效小时 · 7月15日"));
    EXPECT_EQ(table->headers(), psychro_tables::TABLE_COLUMNS);

    // The count follows the filter.
    table->search->setText(QStringLiteral("07月15日 1"));
    // The hours are written with two digits, so a date followed by a 1 matches 10:00 to 19:00, ten
    // rows. The hour 01:00 begins with 0 and is left out.
    EXPECT_EQ(table->cnt->text(), QStringLiteral("筛选出 10 / 24 个有效小时 · 7月15日"));
    table->search->setText(QStringLiteral("07月15日 13:00"));
    ASSERT_EQ(table->proxy->rowCount(), 1);
    EXPECT_EQ(table->cnt->text(), QStringLiteral("筛选出 1 / 24 个有效小时 · 7月15日"));
    // Copies what the filter shows, with the headers first: one matching row gives two lines,
    // their cells separated by tabs.
    table->_copy();
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("07月15日 13:00\t")));
    EXPECT_EQ(table->cnt->text(), QStringLiteral("已复制 1 行到剪贴板"));

    // The name has no extension on purpose: the export has to add .csv, and the file is opened
    // under that name below.
    prompts->save_path = dir.filePath(QStringLiteral("props"));
    table->_export_csv();
    EXPECT_EQ(prompts->dialog_lines().back(), QStringLiteral("导出属性表|psychrometric_properties.csv|CSV (*.csv)"));
    QFile csv(dir.filePath(QStringLiteral("props.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
    // headers.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The header and the one filtered row, each ended by its own line break, the last one
    // included.
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(table->cnt->text(), QStringLiteral("已导出 1 行：%1").arg(csv.fileName()));

    // A write that fails says so and leaves the count line.
    prompts->save_path = dir.filePath(QStringLiteral("missing/folder/x.csv"));
    table->_export_csv();
    EXPECT_EQ(prompts->boxes.back().title, QStringLiteral("导出失败"));
    EXPECT_TRUE(table->cnt->text().startsWith(QStringLiteral("已导出 1 行")));

    // The selected-point table needs a selection first.
    find_named<QPushButton>(*page, "btn_marked")->setEnabled(true);
    // The button was enabled by hand just above, because without a selection it is disabled. This
    // reaches the check behind it, which answers with a message.
    find_named<QPushButton>(*page, "btn_marked")->click();
    EXPECT_EQ(prompts->boxes.back().text, QStringLiteral("请先在焓湿图中点击并标记一个逐时数据点。"));
    // The argument is a record of the file, the fourth hour of the day shown, and is read from the
    // old plot before the call replaces it.
    page->_locate_mark_source(page->plot_data()->source_indices[3]);  // switches to the year
    EXPECT_TRUE(find_named<QRadioButton>(*page, "rb_year")->isChecked());
    find_named<QPushButton>(*page, "btn_marked")->click();
    const auto* marked = page->findChild<StateTableDialog*>(QStringLiteral("_marked_table_dlg"));
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->model->rowCount(), 1);
    EXPECT_TRUE(marked->windowTitle().startsWith(QStringLiteral("已标记点属性参数 — ")));
}

TEST_F(PsychroPageTest, SettingsPersistUnderPsychroAndDefaultsRestore) {
    load(synthetic(test::EpwBuilder::days(QDate(2001, 7, 1), 2)));
    find_named<QComboBox>(*page, "point_size")->setCurrentIndex(2);
    find_named<QComboBox>(*page, "scatter_color")->setCurrentIndex(3);
    find_named<QCheckBox>(*page, "chk_v_lines")->setChecked(false);
    test::click_draw(*page);
    // A second reader on the file that the page writes, so the checks see what was stored and not
    // what the controls hold.
    QSettings ini(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("psychro"));
    EXPECT_EQ(ini.childKeys().size(), 15);
    ini.endGroup();
    EXPECT_EQ(ini.value(QStringLiteral("psychro/point_size")).toInt(), int(psychro_data::PointSize::medium));
    EXPECT_EQ(ini.value(QStringLiteral("psychro/v_lines")).toBool(), false);

    // A new page reads them; a stale colour and a non-finite pressure are ignored, 130 is kept at 120.
    ini.setValue(QStringLiteral("psychro/scatter_color"), QStringLiteral("旧颜色"));
    ini.setValue(QStringLiteral("psychro/custom_pressure"), QStringLiteral("nan"));
    // Puts the edited values into the file before the next page is built, since a page reads its
    // settings when it is constructed.
    ini.sync();
    {
        // A second page that lives only in this block and is not added to the tabs. It meets one
        // unknown colour and one pressure that is not a number, and falls back to the default for
        // these two alone.
        PsychroTab next(host);
        EXPECT_EQ(find_named<QComboBox>(next, "point_size")->currentText(), QStringLiteral("中"));
        EXPECT_EQ(find_named<QComboBox>(next, "scatter_color")->currentText(), QStringLiteral("Tavoline 深青绿"));
        EXPECT_EQ(find_named<QDoubleSpinBox>(next, "custom_pressure")->value(), 101.325);
        EXPECT_FALSE(find_named<QCheckBox>(next, "chk_v_lines")->isChecked());
    }
    ini.setValue(QStringLiteral("psychro/custom_pressure"), 130);
    ini.sync();
    {
        PsychroTab next(host);
        // 130 is a proper number but above the upper limit of the box, so it is brought down to
        // 120 and not replaced by the default of 101.325.
        EXPECT_EQ(find_named<QDoubleSpinBox>(next, "custom_pressure")->value(), 120.0);
    }

    // The month and the zone are set because a reset must leave them, while the marks and the
    // appearance settings must go.
    find_named<QRadioButton>(*page, "rb_month")->setChecked(true);
    find_named<QCheckBox>(*page, "chk_ashrae")->setChecked(true);
    test::restore_marks(*page, {1, 2, 3});
    ASSERT_EQ(page->marks().size(), 3u);
    find_named<QPushButton>(*page, "btn_reset")->click();
    EXPECT_TRUE(page->marks().empty());
    EXPECT_TRUE(find_named<QRadioButton>(*page, "rb_month")->isChecked());
    EXPECT_TRUE(find_named<QCheckBox>(*page, "chk_ashrae")->isChecked());
    EXPECT_EQ(find_named<QComboBox>(*page, "point_size")->currentIndex(), 0);
    EXPECT_TRUE(find_named<QCheckBox>(*page, "chk_v_lines")->isChecked());
}

// Settings and projects written while choices were stored by their texts open into the same
// items; what the page stores next is each item's key.
TEST_F(PsychroPageTest, ChoicesStoredAsTextsOpenAsTheirItemsAndAreStoredAsKeys) {
    // One stored choice: the object name of the combo, its path in the settings, the text as it
    // was stored and the key that takes its place. Box and setting names are kept apart because
    // they can differ, as freq_bins and frequency_bins do.
    struct Case {
        const char* box;
        const char* setting;
        const char16_t* text;  // as settings and projects held it
        // A QVariant because the keys differ in type: enum values and the resolution index are
        // integers, a colour is a string.
        QVariant key;
    };
    const Case cases[] = {
        {"pressure_mode", "psychro/pressure_mode", u"自定义压力", int(psychro_data::PressureMode::custom)},
        {"point_size", "psychro/point_size", u"大", int(psychro_data::PointSize::large)},
        {"freq_metric", "psychro/frequency_metric", u"时段占比 (%)", int(psychro_data::FrequencyUnit::share)},
        {"freq_bins", "psychro/frequency_bins", u"细", int(psychro_data::GridPrecision::fine)},
        {"scatter_color", "psychro/scatter_color", u"深蓝", u"#0d47a1"_s},
        {"export_quality", "psychro/export_quality", u"印刷 300 dpi", 2},
    };
    const QString ini_path = dir.filePath(QStringLiteral("settings.ini"));
    {
        // Kept in its own block so that the destructor writes the file before the first page reads
        // it.
        QSettings ini(ini_path, QSettings::IniFormat);
        for (const Case& c : cases) ini.setValue(QLatin1String(c.setting), QString::fromUtf16(c.text));
    }
    nlohmann::json combos = nlohmann::json::object();
    // A project names its choices by the box and not by the settings path.
    for (const Case& c : cases) combos[c.box] = QString::fromUtf16(c.text).toStdString();
    const auto expect_items = [&](const PsychroTab& tab, const char* where) {
        for (const Case& c : cases) {
            const auto* box = find_named<QComboBox>(tab, c.box);
            // Compared as strings, so that a key that came back in another variant type still
            // counts as equal when its value is.
            EXPECT_EQ(box->currentData().toString(), c.key.toString()) << where << " " << c.box;
            EXPECT_EQ(box->currentText(), QString::fromUtf16(c.text)) << where << " " << c.box;
        }
    };
    // Built only now, after the old texts are in the settings file, because the constructor reads
    // them.
    PsychroTab from_settings(host);
    expect_items(from_settings, "settings");
    find_named<QPushButton>(from_settings, "btn_reset")->click();  // stores the defaults' keys
    const QSettings ini(ini_path, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("psychro/pressure_mode")).toInt(), int(psychro_data::PressureMode::median));
    EXPECT_EQ(ini.value(QStringLiteral("psychro/scatter_color")).toString(), QString::fromLatin1(psychro_chart::C_PTS));

    // The reset above has stored the defaults, so this page starts with default items. What it
    // shows after the restore can come only from the project section.
    PsychroTab from_project(host);
    from_project.restore_project_state({{"combos", combos}});
    expect_items(from_project, "project");
    const nlohmann::json stored = from_project.project_state()["combos"];
    // The section restored held texts; the section written again holds keys, so a project changes
    // form the next time its state is taken.
    EXPECT_EQ(stored["pressure_mode"], int(psychro_data::PressureMode::custom));
    EXPECT_EQ(stored["point_size"], int(psychro_data::PointSize::large));
    EXPECT_EQ(stored["scatter_color"], "#0d47a1");
    EXPECT_EQ(stored["export_quality"], 2);
}

TEST_F(PsychroPageTest, ProjectSectionRoundTripAndMalformedSections) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    find_named<QRadioButton>(*page, "rb_hour")->setChecked(true);
    find_named<QComboBox>(*page, "hour_month")->setCurrentIndex(6);
    find_named<QComboBox>(*page, "hour_day")->setCurrentIndex(14);
    find_named<QComboBox>(*page, "hour_h")->setCurrentIndex(13);
    find_named<QRadioButton>(*page, "rb_density")->setChecked(true);
    find_named<QCheckBox>(*page, "chk_givoni")->setChecked(true);
    find_named<QComboBox>(*page, "map_var")->setCurrentIndex(1);
    find_named<QDoubleSpinBox>(*page, "custom_pressure")->setValue(88.5);
    test::restore_marks(*page, {5, 4700});
    // Drawn once so that marks and period belong to a finished chart before the section is taken.
    test::click_draw(*page);
    const nlohmann::ordered_json section = page->project_state();
    EXPECT_EQ(section["date_mode"], "hour");
    EXPECT_EQ(section["hour"], 13);
    // The section stores the day of the month, 15, and not the combo's index of 14. A restore has
    // to subtract the one again.
    EXPECT_EQ(section["hour_day"], 15);
    EXPECT_EQ(section["marked_source_indices"], nlohmann::json({5, 4700}));
    EXPECT_EQ(section["checks"].size(), 12u);
    EXPECT_EQ(section["combos"].size(), 7u);

    // The JSON the project file holds, restored on a fresh page over the same data.
    const nlohmann::json saved = nlohmann::json::parse(section.dump());
    // A second page on the same host, so it sees the same weather data but none of the first
    // page's period or marks.
    PsychroTab other(host);
    other.restore_project_state(saved);
    EXPECT_TRUE(find_named<QRadioButton>(other, "rb_hour")->isChecked());
    EXPECT_EQ(find_named<QComboBox>(other, "hour_month")->currentIndex(), 6);
    EXPECT_EQ(find_named<QComboBox>(other, "hour_day")->currentIndex(), 14);
    EXPECT_EQ(find_named<QComboBox>(other, "hour_h")->currentIndex(), 13);
    EXPECT_TRUE(find_named<QRadioButton>(other, "rb_density")->isChecked());
    EXPECT_TRUE(find_named<QCheckBox>(other, "chk_givoni")->isChecked());
    EXPECT_EQ(find_named<QComboBox>(other, "map_var")->currentIndex(), 1);
    EXPECT_EQ(find_named<QDoubleSpinBox>(other, "custom_pressure")->value(), 88.5);
    EXPECT_EQ(other.marks(), (std::vector<Eigen::Index>{5, 4700}));  // kept by the restore's own draw
    // The strictest check of the round trip: a field that is saved but not restored would show up
    // here, even if no line above names it.
    EXPECT_EQ(other.project_state(), section);

    // A malformed section changes nothing at all.
    nlohmann::json bad = saved;
    bad["date_mode"] = "month";
    // The date mode above is valid, the day is text where a number belongs. If values were applied
    // while they are read, the page would already have gone to month when the error came; the hour
    // button still being on shows that the whole section is checked first.
    bad["hour_day"] = "十五";
    EXPECT_THROW(other.restore_project_state(bad), ValueError);
    EXPECT_TRUE(find_named<QRadioButton>(other, "rb_hour")->isChecked());
    // Bad marks are dropped; a selected record outside the period ends with no selection.
    other.restore_project_state({{"date_mode", "month"}, {"month", 1},
                                 {"marked_source_indices", {5, 5, 99999, 7}}, {"selected_source_index", 4700}});
    // The repeated 5 is kept once and 99999 lies beyond the 8760 records, which leaves 5 and 7.
    EXPECT_EQ(other.marks(), (std::vector<Eigen::Index>{5, 7}));
    // Record 4700 falls on 15 July (4700 / 24 is 195 full days), while the section asks for
    // January.
    EXPECT_FALSE(other.selected_record().has_value());
    // An empty section is valid and means the defaults: the whole year and no marks, not the state
    // the page had before.
    other.restore_project_state(nlohmann::json::object());
    EXPECT_TRUE(find_named<QRadioButton>(other, "rb_year")->isChecked());
    EXPECT_TRUE(other.marks().empty());
}

TEST_F(PsychroPageTest, AnotherFileWithAnEmptyPeriodClearsTheOldChart) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    AirState supply(14.0, 8.0, QStringLiteral("送风"));
    // Gives the state an id, so it stands for a stored air-handling state and not for a record of
    // the weather file.
    supply.id = 3;
    page->show_air_handling_state(supply);
    ASSERT_TRUE(page->air_state_highlight().has_value());
    page->set_analysis_highlight({1, 2, 3}, QStringLiteral("热应激"));
    page->_locate_mark_source(10);
    ASSERT_TRUE(find_named<QPushButton>(*page, "btn_marked")->isEnabled());
    find_named<QRadioButton>(*page, "rb_month")->setChecked(true);
    // July is chosen because the next file covers only the first two days of January, so the
    // period kept by the controls has no hours in it.
    find_named<QComboBox>(*page, "month_sel")->setCurrentIndex(6);
    test::click_draw(*page);
    find_named<QPushButton>(*page, "btn_table")->click();
    StateTableDialog* table = page->findChild<StateTableDialog*>(QStringLiteral("_table_dlg"));
    ASSERT_NE(table, nullptr);
    // July has 744 hours. The table is known to be full before the file changes, so the zero below
    // means that it was emptied.
    ASSERT_GT(table->model->rowCount(), 700);

    load(synthetic(test::EpwBuilder::days(QDate(2001, 1, 1), 2)));  // no July
    EXPECT_EQ(prompts->boxes.back().text, QStringLiteral("该时间段无有效干球温度、相对湿度或站压数据。"));
    EXPECT_FALSE(page->plot_data().has_value());
    EXPECT_EQ(page->chart_axes(), nullptr);
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_marked")->isEnabled());
    // The highlighted hours are positions in the old file and mean nothing in the new one. The
    // air-handling state is a temperature and a humidity of its own and stays valid.
    EXPECT_TRUE(page->analysis_highlight().empty());
    EXPECT_TRUE(page->air_state_highlight().has_value());  // the air-handling highlight stays
    // The open table lists none of the old file's rows, and its export writes the header only.
    EXPECT_EQ(table->model->rowCount(), 0);
    prompts->save_path = dir.filePath(QStringLiteral("after.csv"));
    table->_export_csv();
    QFile csv(*prompts->save_path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // One line break, the header's.
    EXPECT_EQ(csv.readAll().count("\r\n"), 1);
    click_at(QPointF(300, 300));                           // nothing of the old file to select
    EXPECT_FALSE(page->selected_record().has_value());

    // On the same file an empty period keeps the chart drawn last, its selection and its status
    // line, whose title and status name the period they show.
    find_named<QRadioButton>(*page, "rb_year")->setChecked(true);
    test::click_draw(*page);
    ASSERT_TRUE(page->plot_data().has_value());
    page->_locate_mark_source(10);
    ASSERT_TRUE(page->selected_record().has_value());
    // Notes everything that the failed draw below must leave alone, so that each part can be
    // compared afterwards.
    const QString status = find_named<QLabel>(*page, "hover_lbl")->text();
    const QString period = page->plot_data()->period;
    const int rows = table->model->rowCount();
    const std::size_t boxes = prompts->boxes.size();
    // The month combo still stands on July, so this draw finds no hours. The difference from the
    // case above is that the file has not changed, and the chart on screen still describes it.
    find_named<QRadioButton>(*page, "rb_month")->setChecked(true);
    test::click_draw(*page);
    EXPECT_EQ(prompts->boxes.size(), boxes + 1);
    EXPECT_EQ(prompts->boxes.back().text, QStringLiteral("该时间段无有效干球温度、相对湿度或站压数据。"));
    ASSERT_TRUE(page->plot_data().has_value());
    EXPECT_EQ(page->plot_data()->period, period);
    EXPECT_NE(page->chart_axes(), nullptr);
    ASSERT_TRUE(page->selected_record().has_value());
    EXPECT_EQ(*page->selected_record(), 10);
    EXPECT_EQ(find_named<QLabel>(*page, "hover_lbl")->text(), status);
    EXPECT_EQ(table->model->rowCount(), rows);
}

// A message box runs its own event loop, so the user can click draw while the first draw is still
// waiting for the box to close. The hook on the prompts plays that user.
TEST_F(PsychroPageTest, ARedrawDoesNotReenterThroughItsMessageBox) {
    load(synthetic(test::EpwBuilder::days(QDate(2001, 1, 1), 2)));
    find_named<QRadioButton>(*page, "rb_month")->setChecked(true);
    find_named<QComboBox>(*page, "month_sel")->setCurrentIndex(6);
    const std::uint64_t before = page->draw_count();
    int nested = 0;
    prompts->during_message = [&] {
        // Only the first message acts. Without this guard a second box would start another draw
        // from within itself.
        if (nested++ == 0) {
            find_named<QRadioButton>(*page, "rb_year")->setChecked(true);
            test::click_draw(*page);  // from the box's event loop: deferred, not run inside
        }
    };
    test::click_draw(*page);
    EXPECT_EQ(prompts->boxes.size(), 1u);
    // Neither the draw that found no hours nor the one asked for from within the box counts so
    // far.
    EXPECT_EQ(page->draw_count(), before);
    // The request from the box was not lost but handed to the timer, which runs it after the first
    // draw has returned.
    EXPECT_TRUE(test::redraw_timer(*page).isActive());
    // The postponed draw uses the year chosen in the box, finds the two days and counts as one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->draw_count() == before + 1; }, 60000));
    EXPECT_FALSE(test::redraw_timer(*page).isActive());
}

TEST_F(PsychroPageTest, HighlightsAndTheAirHandlingLinks) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    find_named<QRadioButton>(*page, "rb_month")->setChecked(true);
    test::click_draw(*page);  // January
    // Both hours are in July, outside the January chart. The highlight is still held, so it can be
    // cleared, but the status does not mention it because nothing of it is shown.
    page->set_analysis_highlight({5000, 5001}, QStringLiteral("夏季"));
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_clear_analysis_highlight")->isHidden());
    EXPECT_FALSE(find_named<QLabel>(*page, "hover_lbl")->text().contains(QStringLiteral("分析高亮")));
    // The 3 is given twice and counts once, which makes two hours.
    page->set_analysis_highlight({3, 5, 3}, QStringLiteral("寒冷"));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().endsWith(QStringLiteral("  |  分析高亮：寒冷（2小时）")));

    // A state without a source record: the page keeps it as a highlight of its own and goes back
    // to the whole year.
    const AirState custom(14.0, 8.5, QStringLiteral("送风"));
    page->show_air_handling_state(custom);
    EXPECT_TRUE(find_named<QRadioButton>(*page, "rb_year")->isChecked());
    ASSERT_TRUE(page->air_state_highlight().has_value());
    EXPECT_EQ(page->air_state_highlight()->w_gkg, 8.5);
    // This state carries a source_index, so it is one of the plotted hours. The page selects
    // record 4000 and drops the separate highlight.
    const AirState epw(20.0, 5.0, {}, QStringLiteral("EPW"), 101.325, 0.0, {{"source_index", 4000}});
    page->show_air_handling_state(epw);
    EXPECT_FALSE(page->air_state_highlight().has_value());
    EXPECT_EQ(page->selected_record(), 4000);
    // The shell offers no import yet: the button stays disabled despite the selection.
    auto* send = find_named<QPushButton>(*page, "btn_send_air");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->toolTip(), QStringLiteral("空气处理页尚不能接收 EPW 时刻。"));
    send->click();  // nothing happens
    auto* air = new ImportingAirPage(host);
    host.air_handling = air;
    // addTab gives the tab widget ownership of the page, so the test does not delete it.
    host.tabs->addTab(air, QStringLiteral("空气处理"));
    // The same record is selected again so that the page looks at its buttons anew, now that the
    // host has a page that accepts records.
    page->_locate_mark_source(4000);
    ASSERT_TRUE(send->isEnabled());
    send->click();
    // Exactly one import, with the tab switch asked for. The click on the disabled button could
    // not have been recorded, since this page did not exist then.
    EXPECT_EQ(air->imported, (std::vector<std::pair<Eigen::Index, bool>>{{4000, true}}));

    // The comfort link goes through the comfort page and shows it.
    auto* comfort = new ComfortTab(host);
    host.comfort = comfort;
    host.tabs->addTab(comfort, QStringLiteral("人体热环境"));
    find_named<QCheckBox>(*page, "chk_ashrae")->setChecked(true);
    find_named<QPushButton>(*page, "btn_open_comfort")->click();
    EXPECT_EQ(host.tabs->currentWidget(), comfort);
    EXPECT_TRUE(find_named<QCheckBox>(*comfort, "chk_reference_layer")->isChecked());

    // An edit of the same dataset keeps the selection, the marks and the highlight.
    test::restore_marks(*page, {4000, 12});
    ASSERT_EQ(page->selected_record(), 4000);
    // Changes a value inside the dataset that is already installed. load() would install a new
    // one, after which the old file's selection and highlight are dropped, as another test shows.
    test::arrange(host).data(4000, 0) += 0.5;
    page->on_data_changed();
    EXPECT_EQ(page->selected_record(), 4000);
    EXPECT_EQ(page->marks(), (std::vector<Eigen::Index>{4000, 12}));
    // The highlight set much earlier survives without its duplicate.
    EXPECT_EQ(page->analysis_highlight(), (std::vector<Eigen::Index>{3, 5}));
    EXPECT_TRUE(find_named<QLabel>(*page, "hover_lbl")->text().startsWith(QStringLiteral(" ★ ")));
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(PsychroPageTest, Screenshots) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    // Two sizes, two themes and two chart kinds give eight pictures.
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host.window().resize(size);
        for (const char* mode : {"dark", "light"}) {
            theme::apply_theme(*app, QString::fromLatin1(mode));
            // The host's mode is set together with the application's style sheet, because the page
            // takes its own colours from the host.
            host.theme_mode = *PageHost::theme_of_key(QString::fromLatin1(mode));
            page->on_theme_changed();
            for (const bool density : {false, true}) {
                (density ? find_named<QRadioButton>(*page, "rb_density") : find_named<QRadioButton>(*page, "rb_scatter"))->setChecked(true);
                // A new spy for each picture, made before the draw. One kept from the round before
                // would already hold a signal, and the wait would end too early.
                QSignalSpy rendered(find_named<MplCanvas>(*page, "canvas")->canvas, &FigureCanvas::drawn);
                test::click_draw(*page);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !rendered.isEmpty(); }, 60000));
                // Only the scatter chart shows single points to select, so the frequency pictures
                // are taken without a click.
                if (!density) click_at(pixel_of(hottest()));  // the selection's status line
                QCoreApplication::processEvents();
                // The last arg() fills both remaining places at once, giving names such as
                // psychro_1366x768_dark_points.png.
                page->grab().save(QStringLiteral("%1/psychro_%2x%3_%4_%5.png")
                                      .arg(out)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(QLatin1String(mode), density ? QStringLiteral("frequency") : QStringLiteral("points")));
            }
        }
    }
}

}  // namespace
}  // namespace tavoline
