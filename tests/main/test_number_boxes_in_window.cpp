// A number typed outside a box's range is refused in view of the user on every page, never
// turned into another number: 150 typed into the air-handling dry bulb (to 60 °C) read 15, and
// 60 typed into the comfort point's temperature (to 40 °C) read 6.

#include "main/main_window.h"

#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"
#include "tabs/psychro/psychro_data.h"
#include "ui/number_box.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/choose.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/windrose_choice.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class NumberBoxesInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        window = std::make_unique<MainWindow>();
        test::script(*window);
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The value a box holds, whole-number boxes included.
    static double value_of(const QAbstractSpinBox& box) {
        if (const auto* real = qobject_cast<const QDoubleSpinBox*>(&box)) return real->value();
        return static_cast<const QSpinBox&>(box).value();
    }
    static void type(QAbstractSpinBox& box, const QString& text) {
        box.setFocus();
        box.selectAll();
        QTest::keyClicks(&box, text);
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(NumberBoxesInWindowTest, OutOfRangeNumbersAreRefusedVisiblyOnEveryPage) {
    int custom_preset = 0;  // the preset box's items carry their place
    while (windrose_chart::PRESETS()[std::size_t(custom_preset)].preset.kind != windrose_chart::Preset::Kind::custom)
        ++custom_preset;
    struct Case {
        QWidget* (*page)(MainWindow&);
        const char* box;
        QString typed;     // outside the range
        QString range;     // as the box tells it
        QString accepted;  // a value inside, which the box takes
        double accepted_value;
        const char* mode = nullptr;  // the combo whose choice enables the box, and that choice
        QVariant choice{};
    };
    const Case cases[] = {
        {[](MainWindow& m) -> QWidget* { return m.air_handling; }, "ed_new_t", u"150"_s, u"-100.00 – 60.00 °C"_s, u"35"_s, 35.0},
        {[](MainWindow& m) -> QWidget* { return m.air_handling; }, "ed_new_rh", u"150"_s, u"1.00 – 100.00 %"_s, u"45"_s, 45.0},
        {[](MainWindow& m) -> QWidget* { return m.air_handling; }, "ed_new_rh", u"-5"_s, u"1.00 – 100.00 %"_s, u"5"_s, 5.0},
        {[](MainWindow& m) -> QWidget* { return m.air_handling; }, "sp_flow", u"2000000"_s, u"0 – 1000000 m³/h"_s, u"4200"_s, 4200.0},
        {[](MainWindow& m) -> QWidget* { return m.comfort; }, "point_tdb", u"60"_s, u"5.0 – 40.0 °C"_s, u"30"_s, 30.0},
        {[](MainWindow& m) -> QWidget* { return m.psychro; }, "custom_pressure", u"150"_s, u"50.000 – 120.000 kPa"_s, u"95.5"_s, 95.5,
         "pressure_mode", int(psychro_data::PressureMode::custom)},
        {[](MainWindow& m) -> QWidget* { return m.windrose; }, "calm", u"5"_s, u"0.00 – 3.00"_s, u"1.5"_s, 1.5},
        {[](MainWindow& m) -> QWidget* { return m.windrose; }, "ds", u"400"_s, u"1 – 366"_s, u"40"_s, 40.0, "preset", custom_preset},
        {[](MainWindow& m) -> QWidget* { return m.timeseries; }, "pdf_bins", u"500"_s, u"10 – 200"_s, u"120"_s, 120.0},
        {[](MainWindow& m) -> QWidget* { return m.editor; }, "d_scale", u"50"_s, u"-10.000 – 10.000"_s, u"2.5"_s, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        SCOPED_TRACE(c.typed.toStdString());
        QWidget* page = c.page(*window);
        window->tabs->setCurrentWidget(page);
        if (c.mode != nullptr) test::choose(*find_named<QComboBox>(*page, c.mode), c.choice);
        auto* box = find_named<QAbstractSpinBox>(*page, c.box);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        const double held = value_of(*box);

        type(*box, c.typed);
        EXPECT_TRUE(box->text().startsWith(c.typed)) << "kept as typed: " << box->text().toStdString();
        EXPECT_TRUE(box->property(number_box::OUT_OF_RANGE).toBool());
        EXPECT_EQ(value_of(*box), held);
        EXPECT_TRUE(box->toolTip().contains(c.range)) << box->toolTip().toStdString();

        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(value_of(*box), held) << "refused, never another number";
        EXPECT_TRUE(box->property(number_box::OUT_OF_RANGE).toBool()) << "still marked after the refusal";
        EXPECT_TRUE(box->toolTip().startsWith(u"已拒绝 %1：超出范围 %2"_s.arg(c.typed, c.range))) << box->toolTip().toStdString();

        type(*box, c.accepted);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(value_of(*box), c.accepted_value);
        EXPECT_FALSE(box->property(number_box::OUT_OF_RANGE).toBool());
        EXPECT_FALSE(box->toolTip().contains(u"超出范围"_s));
    }
}

// Leaving the box for a button refuses its text as Enter does: a typed point is made at the
// value the box shows, never at the number left of a refused one.
TEST_F(NumberBoxesInWindowTest, LeavingABoxForItsButtonRefusesTheText) {
    window->tabs->setCurrentWidget(window->air_handling);
    auto& air = dynamic_cast<AirHandlingTab&>(*window->air_handling);
    auto* t = find_named<QDoubleSpinBox>(air, "ed_new_t");
    type(*t, u"150"_s);
    QTest::mouseClick(find_named<QPushButton>(air, "btn_add_state"), Qt::LeftButton);
    ASSERT_EQ(air.model().states().size(), 1u);
    EXPECT_EQ(air.model().states().all().front()->dry_bulb, t->value());
    EXPECT_NE(air.model().states().all().front()->dry_bulb, 15.0);
    EXPECT_TRUE(t->property(number_box::OUT_OF_RANGE).toBool());
    EXPECT_TRUE(t->toolTip().startsWith(u"已拒绝 150"_s)) << t->toolTip().toStdString();
}

// The mark of a refused number goes once the box holds its value through whatever else set it:
// a project opened, the theme switched, the page's reset, the box disabled, a value set by the
// program. Each road starts from 130 refused in the psychrometric page's custom pressure.
TEST_F(NumberBoxesInWindowTest, ARefusedMarkGoesByEveryRoadThatSetsTheBoxsValue) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    window->load_file(chicago);
    auto& psychro = *window->psychro;
    window->tabs->setCurrentWidget(&psychro);
    auto* mode = find_named<QComboBox>(psychro, "pressure_mode");
    auto* box = find_named<QDoubleSpinBox>(psychro, "custom_pressure");
    test::choose(*mode, int(psychro_data::PressureMode::custom));
    QTemporaryDir dir;
    const QString project = dir.filePath(u"custom.tvl"_s);
    ASSERT_TRUE(window->session().save_to(project));
    const auto refuse = [&] {
        test::choose(*mode, int(psychro_data::PressureMode::custom));
        ASSERT_TRUE(box->isEnabled());
        type(*box, u"130"_s);
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(box->property(number_box::OUT_OF_RANGE).toBool());
        ASSERT_TRUE(box->toolTip().startsWith(u"已拒绝 130"_s)) << box->toolTip().toStdString();
    };
    const auto expect_cleared = [&](const char* road) {
        EXPECT_FALSE(box->property(number_box::OUT_OF_RANGE).toBool()) << road;
        EXPECT_FALSE(box->toolTip().contains(u"已拒绝"_s)) << road << ": " << box->toolTip().toStdString();
        EXPECT_TRUE(dynamic_cast<NumberBox&>(*box).range_note().isEmpty()) << road;
    };
    // Held values: the box keeps what it had, so none of these roads changes its value.
    refuse();
    ASSERT_EQ(window->load_project(project, false)["ok"], true);
    expect_cleared("project load");

    refuse();
    window->toggle_theme();
    expect_cleared("theme switch");
    window->toggle_theme();

    refuse();
    find_named<QPushButton>(psychro, "btn_reset")->click();
    expect_cleared("reset");

    refuse();
    test::choose(*mode, int(psychro_data::PressureMode::median));
    ASSERT_FALSE(box->isEnabled());
    expect_cleared("disabled");

    refuse();
    box->setValue(box->value() - 1.0);
    expect_cleared("a value set by the program");
}

}  // namespace
}  // namespace tavoline
