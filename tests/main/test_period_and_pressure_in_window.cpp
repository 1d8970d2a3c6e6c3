// The psychrometric chart and the comfort request read one period and one pressure, on a whole
// real year in the real window: after each road that sets them (the controls used by keyboard
// and mouse, the defaults button, a project load, a new file) both read what the controls
// show, and reading them changes nothing on any page.

#include "main/main_window.h"

#include "tabs/analysis_basis.h"
#include "tabs/page_links.h"
#include "tabs/psychro/psychro_data.h"
#include "tabs/psychro/psychro_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_probes.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using psychro_data::PressureMode;
using test::find_named;

// What the controls stand for after a road: the period text and the pressure the file gives
// for the shown pressure choice.
struct Expected {
    QString period;
    ReferencePressure pressure;
};

class PeriodAndPressureInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        chicago = test::test_data_file(u"chicago.epw"_s);
        tokyo = test::test_data_file(u"tokyo.epw"_s);
        if (!chicago || !tokyo) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        window = std::make_unique<MainWindow>();
        prompts = &test::script(*window);
        prompts->answer = QMessageBox::Discard;  // the changes made here are not to be kept
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_file(*chicago);
        ASSERT_EQ(window->epw->n_rows, 8760);
        window->tabs->setCurrentWidget(window->psychro);
    }

    PsychroTab& psychro() const { return dynamic_cast<PsychroTab&>(*window->psychro); }
    const AnalysisBasis& basis() const { return window->link<AnalysisPeriodSource>()->analysis_basis(); }
    template <class W>
    W& widget(const char* name) const {
        return *find_named<W>(*window->psychro, name);
    }

    void click(const char* name) const { QTest::mouseClick(&widget<QAbstractButton>(name), Qt::LeftButton); }
    // Moves a combo box by keys, as a user does without opening its list.
    void keys(const char* name, Qt::Key key, int times = 1) const {
        auto& box = widget<QComboBox>(name);
        box.setFocus();
        for (int i = 0; i < times; ++i) QTest::keyClick(&box, key);
    }
    void type_custom_pressure(const QString& text) const {
        auto& box = widget<QDoubleSpinBox>("custom_pressure");
        box.setFocus();
        box.selectAll();
        QTest::keyClicks(&box, text);
        QTest::keyClick(&box, Qt::Key_Return);
    }

    // The chart, once its pending redraw has run, and the comfort request both read `expected`.
    void expect_both_read(const Expected& expected, const char* road) const {
        SCOPED_TRACE(road);
        PsychroTab& page = psychro();
        QTRY_VERIFY_WITH_TIMEOUT(!test::redraw_timer(page).isActive(), 10000);
        ASSERT_TRUE(page.plot_data());
        const PsychroPlotData& chart = *page.plot_data();
        EXPECT_EQ(chart.period, expected.period);
        EXPECT_EQ(chart.p_kPa, expected.pressure.kPa);
        EXPECT_EQ(chart.pressure_source, expected.pressure.source);
        EXPECT_EQ(widget<QLabel>("pressure_info").text(), psychro_data::pressure_info_text(expected.pressure));

        // What the comfort analysis reads is the chart's: its valid records plotted, the others omitted.
        const ComfortBasis basis = window->comfort->basis();
        EXPECT_EQ(basis.period, expected.period);
        EXPECT_EQ(basis.pressure_kpa, expected.pressure.kPa);
        EXPECT_EQ(basis.pressure_source, expected.pressure.source);
        for (const Eigen::Index record : chart.source_indices) EXPECT_TRUE(basis.mask(record)) << record;
        EXPECT_EQ(basis.mask.count(), std::int64_t(chart.source_indices.size()) + chart.omitted);
    }

    std::optional<QString> chicago, tokyo;
    std::unique_ptr<MainWindow> window;
    test::FakePrompts* prompts = nullptr;
};

TEST_F(PeriodAndPressureInWindowTest, TheChartAndTheComfortRequestReadOnePeriodAndPressureAfterEveryRoad) {
    const QTemporaryDir dir;
    const QString project = dir.filePath(u"basis.tvl"_s);
    const auto on = [&](const EPWData& data, PressureMode mode, double custom_kpa) {
        return psychro_data::reference_pressure(data, mode, custom_kpa);
    };
    struct Road {
        const char* what;
        std::function<void()> take;
        std::function<Expected()> expected;
    };
    const std::vector<Road> roads{
        {"July and a typed custom pressure",
         [&] {
             click("rb_month");
             keys("month_sel", Qt::Key_Down, 6);
             keys("pressure_mode", Qt::Key_End);
             type_custom_pressure(u"95.5"_s);
         },
         [&] { return Expected{u"7月"_s, {95.5, u"用户自定义"_s}}; }},
        {"the defaults button",
         [&] { click("btn_reset"); },
         [&] { return Expected{u"7月"_s, on(*window->epw, PressureMode::median, 101.325)}; }},
        // February has no 31st: its day list falls back to the 1st, with the list's signals held back.
        {"the 31st of January, then February",
         [&] {
             click("rb_day");
             keys("day_sel", Qt::Key_End);
             keys("day_month", Qt::Key_Down);
         },
         [&] { return Expected{u"2月1日"_s, on(*window->epw, PressureMode::median, 101.325)}; }},
        {"a saved day and elevation, changed, then the project loaded",
         [&] {
             keys("day_month", Qt::Key_Down, 5);
             keys("day_sel", Qt::Key_Down, 14);
             keys("pressure_mode", Qt::Key_Home);
             keys("pressure_mode", Qt::Key_Down);
             ASSERT_TRUE(window->session().save_to(project));
             click("rb_year");
             keys("pressure_mode", Qt::Key_End);
             type_custom_pressure(u"88"_s);
             window->load_project(project);
         },
         [&] { return Expected{u"7月15日"_s, on(*window->epw, PressureMode::elevation, 101.325)}; }},
        // Tokyo's median station pressure contradicts its elevation: the page starts it at the
        // elevation's pressure, with the choice's signals held back.
        {"the median chosen, then a new file",
         [&] {
             keys("pressure_mode", Qt::Key_Home);
             window->load_file(*tokyo);
             ASSERT_EQ(widget<QComboBox>("pressure_mode").currentText(), u"按站点海拔计算"_s);
         },
         [&] { return Expected{u"7月15日"_s, on(*window->epw, PressureMode::elevation, 101.325)}; }},
        {"the median chosen on that file, then the defaults button",
         [&] {
             keys("pressure_mode", Qt::Key_Home);
             click("btn_reset");
             ASSERT_EQ(widget<QComboBox>("pressure_mode").currentText(), u"按站点海拔计算"_s);
         },
         [&] { return Expected{u"7月15日"_s, on(*window->epw, PressureMode::elevation, 101.325)}; }},
    };
    for (const Road& road : roads) {
        QSignalSpy announced(&basis(), &AnalysisBasis::changed);
        road.take();
        if (HasFatalFailure()) return;
        EXPECT_GT(announced.count(), 0) << road.what;
        expect_both_read(road.expected(), road.what);
    }
}

// Every text, choice and value the window's widgets show.
QStringList everything_shown(const QWidget& root) {
    QStringList out;
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        const QString name = w->objectName() + u": "_s;
        if (const auto* label = qobject_cast<const QLabel*>(w)) out << name + label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            out << name + button->text() + QString::number(button->isChecked()) + QString::number(button->isEnabled());
        if (const auto* combo = qobject_cast<const QComboBox*>(w)) out << name + QString::number(combo->currentIndex());
        if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) out << name + spin->text();
        if (w->isVisible()) out << name + u"shown"_s;
    }
    return out;
}

TEST_F(PeriodAndPressureInWindowTest, ReadingThePeriodAndPressureChangesNothing) {
    // A pressure typed but not drawn yet: a reader that wrote the page's pressure line would
    // show the new pressure before the chart is drawn at it.
    click("rb_season");
    keys("pressure_mode", Qt::Key_End);
    type_custom_pressure(u"97.25"_s);
    const QString line_before = widget<QLabel>("pressure_info").text();
    ASSERT_NE(line_before, psychro_data::pressure_info_text({97.25, u"用户自定义"_s})) << "drawn already";
    const QStringList shown_before = everything_shown(*window);
    const std::uint64_t revision = basis().revision();
    QSignalSpy announced(&basis(), &AnalysisBasis::changed);

    const auto* source = window->link<AnalysisPeriodSource>();
    EXPECT_EQ(source->_period_text(), u"自定义季节"_s);
    EXPECT_EQ(source->_get_mask(*window->epw).count(), 8760);
    EXPECT_EQ(source->_reference_pressure(*window->epw).kPa, 97.25);
    (void)psychro().project_state();

    EXPECT_EQ(widget<QLabel>("pressure_info").text(), line_before);
    EXPECT_EQ(everything_shown(*window), shown_before);
    EXPECT_EQ(basis().revision(), revision);
    EXPECT_EQ(announced.count(), 0);
}

}  // namespace
}  // namespace tavoline
