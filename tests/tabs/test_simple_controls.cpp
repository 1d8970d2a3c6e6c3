// The controls that project files store by attribute name: the names, their order and their
// entry types are a file format.

#include "tabs/design/design_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/overview/overview_tab.h"
#include "tabs/tab_page.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"

#include "tabs/page_host_double.h"

#include "ui/qt_printers.h"
#include "support/find_named.h"
#include "tabs/windrose_choice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <memory>
#include <set>
#include <vector>

namespace tavoline {
namespace {

using test::find_named;

using Expected = std::vector<std::pair<const char*, const char*>>;  // name, entry type

// Compares names and types in order, so moving an entry fails just as renaming one does. The size
// is asserted first because one index runs through both lists. An ASSERT that fails leaves this
// helper and not the test that called it.
void expect_registry(const TabPage& page, const Expected& expected) {
    const SimpleControls controls = page.simple_controls();
    ASSERT_EQ(controls.size(), expected.size());
    // Collects the names for two later checks: a repeated name makes the set smaller than the
    // list, and a name in follows must be found in it.
    std::set<QString> names;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, type] = expected[i];
        EXPECT_EQ(controls[i].name, QString::fromLatin1(name)) << i;
        // Must stop on null, since the checks below dereference the widget.
        ASSERT_NE(controls[i].widget, nullptr) << name;
        EXPECT_EQ(tab_page::simple_control_type(controls[i].widget), QString::fromLatin1(type)) << name;
        // The window finds widgets by these names as well; each one names one widget.
        EXPECT_EQ(controls[i].widget->objectName(), QString::fromLatin1(name));
        EXPECT_EQ(page.findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
        // Saved by its key: a label is only shown and may change.
        if (const auto* combo = qobject_cast<const QComboBox*>(controls[i].widget)) {
            // An item without data has no key to save, so a combo filled with labels alone fails
            // here; a combo without items passes.
            for (int item = 0; item < combo->count(); ++item)
                EXPECT_TRUE(combo->itemData(item).isValid()) << name << " item " << combo->itemText(item).toStdString();
        }
        names.insert(controls[i].name);
    }
    EXPECT_EQ(names.size(), expected.size());
    // A control follows one that is saved beside it.
    for (const SimpleControl& control : controls) {
        // An empty follows marks a control that depends on no other; otherwise it must name a
        // control of the same page, at any position in the list.
        if (!control.follows.isEmpty()) {
            EXPECT_TRUE(names.count(control.follows)) << control.name.toStdString();
        }
    }
}

// The pages in these tests are locals or temporaries built on host, so they are gone before the
// fixture destroys it.
class SimpleControlsTest : public ::testing::Test {
protected:
    test::PageHostDouble host;
};

// The three radio buttons are entered one by one as checked, so there is a state for each of them
// rather than one entry for the choice.
TEST_F(SimpleControlsTest, WindroseRegistry) {
    const WindroseTab page(host);
    expect_registry(page, {{"preset", "combo"},
                           {"ds", "number"},
                           {"de", "number"},
                           {"n_sec", "combo"},
                           {"step", "combo"},
                           {"calm", "number"},
                           {"cmap", "combo"},
                           {"bm", "combo"},
                           {"spd_lo", "text"},
                           {"spd_hi", "text"},
                           {"leg", "combo"},
                           {"chk_calm", "checked"},
                           {"rb_both", "checked"},
                           {"rb_freq", "checked"},
                           {"rb_hours", "checked"}});
    // An editable combo accepts text beyond its listed items; its entry type is combo all the
    // same.
    EXPECT_TRUE(find_named<QComboBox>(page, "step")->isEditable());
    EXPECT_EQ(find_named<QComboBox>(page, "preset")->count(), 19);  // year, monthly grid, 12 months, 4 seasons, custom
}

TEST_F(SimpleControlsTest, TimeseriesRegistry) {
    const TimeseriesTab page(host);
    expect_registry(page, {{"var", "combo"},
                           {"cat", "combo"},
                           {"mode", "combo"},
                           {"chk_mean", "checked"},
                           {"chk_max", "checked"},
                           {"chk_min", "checked"},
                           {"chk_cross_midnight", "checked"},
                           {"thr_cond", "combo"},
                           {"thr_lo", "number"},
                           {"thr_hi", "number"},
                           {"chk_mark", "checked"},
                           {"rng_lo", "number"},
                           {"rng_hi", "number"},
                           {"rng_step", "number"},
                           {"pdf_bins", "number"},
                           {"var2", "combo"}});
}

TEST_F(SimpleControlsTest, DesignExportAndOverviewRegistries) {
    // The temporary page lives until the end of the full expression, so its widgets stay valid
    // during the call.
    expect_registry(DesignTab(host), {{"base_sel", "combo"}, {"fmt_sel", "combo"}});
    expect_registry(ExportTab(host), {{"chk", "checked"}});
    // The overview registers no controls: with an empty list the loops do not run and the size
    // check carries the test.
    expect_registry(OverviewTab(host), {});
}

// The values at construction are what a project saved right after opening records.
TEST_F(SimpleControlsTest, ValuesAtConstruction) {
    // No data is put into the host, so the values below come from building the pages alone.
    const WindroseTab wind(host);
    EXPECT_EQ(find_named<QComboBox>(wind, "preset")->currentText(), QStringLiteral("全年"));
    EXPECT_EQ(find_named<QSpinBox>(wind, "ds")->value(), 1);
    // Days 1 to 365 match the preset 全年, the whole year.
    EXPECT_EQ(find_named<QSpinBox>(wind, "de")->value(), 365);
    EXPECT_EQ(find_named<QComboBox>(wind, "n_sec")->currentText(), QStringLiteral("16"));
    EXPECT_EQ(find_named<QComboBox>(wind, "step")->currentText(), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(find_named<QDoubleSpinBox>(wind, "calm")->value(), 0.5);
    // Looked up as a CmapPicker, its own class; the registry lists the same control as a combo.
    EXPECT_EQ(find_named<CmapPicker>(wind, "cmap")->currentText(), QStringLiteral("viridis"));
    EXPECT_EQ(find_named<QComboBox>(wind, "bm")->currentText(), QStringLiteral("0°居中"));
    EXPECT_EQ(find_named<QComboBox>(wind, "leg")->currentText(), QStringLiteral("左上"));
    EXPECT_TRUE(find_named<QRadioButton>(wind, "rb_both")->isChecked());
    // The three states are joined by or, so the assertion fails if one of them is on, without
    // telling which.
    EXPECT_FALSE(find_named<QRadioButton>(wind, "rb_freq")->isChecked() || find_named<QRadioButton>(wind, "rb_hours")->isChecked() || find_named<QCheckBox>(wind, "chk_calm")->isChecked());
    // The day boxes take input only for a custom range.
    EXPECT_FALSE(find_named<QSpinBox>(wind, "ds")->isEnabled());
    // Picks the preset by its kind and not by its label; the day boxes must then become enabled
    // through the change of preset alone.
    test::choose_preset(*find_named<QComboBox>(wind, "preset"), {windrose_chart::Preset::Kind::custom});
    EXPECT_TRUE(find_named<QSpinBox>(wind, "ds")->isEnabled() && find_named<QSpinBox>(wind, "de")->isEnabled());

    const TimeseriesTab ts(host);
    EXPECT_EQ(find_named<QComboBox>(ts, "var")->currentText(), QStringLiteral("干球温度 (°C)"));
    // The text above is what the user sees, the item data here is the key that gets saved, so both
    // are pinned.
    EXPECT_EQ(find_named<QComboBox>(ts, "var")->currentData().toString(), QStringLiteral("drybulb"));
    EXPECT_EQ(find_named<QComboBox>(ts, "cat")->currentText(), QStringLiteral("时序曲线"));
    EXPECT_EQ(find_named<QComboBox>(ts, "mode")->currentText(), QStringLiteral("逐时曲线"));
    EXPECT_TRUE(find_named<QCheckBox>(ts, "chk_mean")->isChecked() && find_named<QCheckBox>(ts, "chk_max")->isChecked() && find_named<QCheckBox>(ts, "chk_min")->isChecked());
    EXPECT_FALSE(find_named<QCheckBox>(ts, "chk_cross_midnight")->isChecked());
    EXPECT_EQ(find_named<QComboBox>(ts, "thr_cond")->currentText(), QStringLiteral("大于"));
    EXPECT_DOUBLE_EQ(find_named<QDoubleSpinBox>(ts, "thr_lo")->value(), 25.0);
    EXPECT_DOUBLE_EQ(find_named<QDoubleSpinBox>(ts, "thr_hi")->value(), 30.0);
    EXPECT_TRUE(find_named<QCheckBox>(ts, "chk_mark")->isChecked());
    EXPECT_DOUBLE_EQ(find_named<QDoubleSpinBox>(ts, "rng_lo")->value(), -10.0);
    EXPECT_DOUBLE_EQ(find_named<QDoubleSpinBox>(ts, "rng_hi")->value(), 40.0);
    EXPECT_DOUBLE_EQ(find_named<QDoubleSpinBox>(ts, "rng_step")->value(), 1.0);
    EXPECT_EQ(find_named<QSpinBox>(ts, "pdf_bins")->value(), 50);
    EXPECT_EQ(find_named<QComboBox>(ts, "var2")->currentText(), QStringLiteral("全球水平辐射 (Wh/m²)"));

    const DesignTab design(host);
    EXPECT_EQ(find_named<QComboBox>(design, "base_sel")->currentText(), QStringLiteral("18.3°C"));
    EXPECT_EQ(find_named<QComboBox>(design, "fmt_sel")->currentText(), QStringLiteral("ASHRAE Fundamentals"));

    // The temporary page is destroyed at the end of this statement, so the pointer to its check
    // box must not be kept.
    EXPECT_TRUE(find_named<QCheckBox>(ExportTab(host), "chk")->isChecked());
}

// The type follows from the widget's class, except for push buttons, where a checkable one gives
// checked and a plain one nothing. An empty type means that the widget is of no kind that can be
// stored. Both spin boxes share number, while the date edit has a type of its own although it too
// derives from QAbstractSpinBox.
TEST(SimpleControlType, KindsAreTestedInOrder) {
    QComboBox combo;
    QSpinBox spin;
    QDoubleSpinBox dspin;
    QLineEdit line;
    QDateEdit date;
    QPushButton plain;
    QPushButton checkable;
    // The sole difference between the two push buttons, so it alone accounts for their different
    // types.
    checkable.setCheckable(true);
    QWidget other;
    EXPECT_EQ(tab_page::simple_control_type(&combo), QStringLiteral("combo"));
    EXPECT_EQ(tab_page::simple_control_type(&spin), QStringLiteral("number"));
    EXPECT_EQ(tab_page::simple_control_type(&dspin), QStringLiteral("number"));
    EXPECT_EQ(tab_page::simple_control_type(&date), QStringLiteral("date"));
    EXPECT_EQ(tab_page::simple_control_type(&line), QStringLiteral("text"));
    EXPECT_EQ(tab_page::simple_control_type(&checkable), QStringLiteral("checked"));
    EXPECT_EQ(tab_page::simple_control_type(&plain), QString());
    EXPECT_EQ(tab_page::simple_control_type(&other), QString());
}

}  // namespace
}  // namespace tavoline
