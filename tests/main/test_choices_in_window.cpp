// Choices act by the item the user picked, never by the words it shows: on every page of the
// real window, whatever the labels read, in the projects and settings of earlier versions
// (which named items by their texts) and in what is stored now (the items' keys).

#include "main/main_window.h"

#include "charts/timeseries_charts.h"
#include "core/epw_io.h"
#include "core/project_io.h"
#include "core/windrose.h"
#include "tabs/design/design_analysis.h"
#include "tabs/editor/editor_edits.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/cmap_picker.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/choose.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/timeseries_choice.h"
#include "tabs/windrose_choice.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;
using test::choose;
using test::find_named;

class ChoicesInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        chicago = test::test_data_file(u"chicago.epw"_s);
        if (!chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        window = std::make_unique<MainWindow>();
        test::script(*window);
        auto editor_prompts = std::make_unique<test::FakePrompts>();  // the editor's previews
        prompts = editor_prompts.get();
        window->editor->set_prompts(std::move(editor_prompts));
        window->load_file(*chicago);
        ASSERT_TRUE(window->epw);
    }
    WindroseTab& windrose() const { return dynamic_cast<WindroseTab&>(*window->windrose); }
    QComboBox& box(TabPage* page, const char* name) const { return *find_named<QComboBox>(*page, name); }

    std::optional<QString> chicago;
    std::unique_ptr<MainWindow> window;
    test::FakePrompts* prompts = nullptr;
};

// Each choice made by its key, and what it does; done once as shipped and once with every item
// of every combo box of the window reading another text, the effects must be the same.
TEST_F(ChoicesInWindowTest, EveryChoiceActsTheSameWhateverItsLabelReads) {
    struct Case {
        const char* what;
        std::function<void()> choose;
        std::function<QString()> effect;
    };
    MainWindow& w = *window;
    const std::vector<Case> cases{
        {"design standard",
         [&] { choose(box(w.design, "fmt_sel"), design_analysis::Standard::gb); },
         [&] {
             const auto* table = find_named<QTableWidget>(*w.design, "ashrae_table");
             return u"%1 %2"_s.arg(table->rowCount()).arg(table->item(0, 0) ? table->item(0, 0)->text() : QString());
         }},
        {"degree-day base",
         [&] { choose(box(w.design, "base_sel"), 10.0); },
         [&] { return find_named<QLabel>(*w.design, "hdd_w")->text(); }},
        {"sector count and speed step",
         [&] {
             choose(box(w.windrose, "n_sec"), 8);
             choose(box(w.windrose, "step"), 3.0);
             windrose().draw_guarded();
         },
         [&] {
             const auto& kept = windrose().kept_rose();
             return kept ? u"%1 %2"_s.arg(kept->sector_count).arg(kept->rose.edges.size()) : u"none"_s;
         }},
        {"sector alignment and legend place",
         [&] {
             choose(box(w.windrose, "bm"), windrose::BinMode::start);
             choose(box(w.windrose, "leg"), windrose_chart::LegendPlace::bottom_bar);
         },
         [&] {
             const windrose_chart::RoseParameters p = windrose().current_parameters();
             return u"%1 %2"_s.arg(QLatin1String(windrose_chart::bin_mode_name(p.bin_mode)), p.legend_key);
         }},
        {"reference pressure",
         [&] { choose(box(w.psychro, "pressure_mode"), psychro_data::PressureMode::elevation); },
         [&] {
             return QString::number(dynamic_cast<PsychroTab&>(*w.psychro)._reference_pressure(*w.epw).kPa, 'g', 17) +
                    (find_named<QDoubleSpinBox>(*w.psychro, "custom_pressure")->isEnabled() ? u" custom"_s : u""_s);
         }},
        {"comparison of a conditional edit",
         [&] {
             box(w.editor, "cvar").setCurrentIndex(0);
             choose(box(w.editor, "cop"), editor_edits::Comparison::less_equal);
             find_named<QDoubleSpinBox>(*w.editor, "cval")->setValue(-5.0);
             prompts->boxes.clear();
             dynamic_cast<EditorTab&>(*w.editor).preview_condition();
         },
         [&] {
             // The count of records the condition holds for; the box also names the field by its label.
             const QString text = prompts->boxes.empty() ? QString() : prompts->boxes.back().text;
             const qsizetype at = text.indexOf(u"命中记录");
             return at < 0 ? text : text.mid(at).section(u'\n', 0, 0);
         }},
        {"time-series mode",
         [&] { test::choose_chart_mode(*w.timeseries, timeseries_charts::ChartMode::duration); },
         [&] { return find_named<QLabel>(*w.timeseries, "mode_hint")->text(); }},
    };
    std::vector<QString> shipped;
    for (const Case& c : cases) {
        c.choose();
        shipped.push_back(c.effect());
    }
    // Every choice back to its first item, then every label reworded (colour maps are named,
    // not labelled: their names are what the plots look up).
    std::vector<QComboBox*> boxes;
    for (QComboBox* b : window->findChildren<QComboBox*>()) {
        if (!qobject_cast<CmapPicker*>(b)) boxes.push_back(b);
    }
    for (QComboBox* b : boxes) {
        if (b->count() > 0) b->setCurrentIndex(0);
    }
    for (QComboBox* b : boxes) {
        for (int i = 0; i < b->count(); ++i) b->setItemText(i, u"选项 %1"_s.arg(i + 1));
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        cases[k].choose();
        EXPECT_EQ(cases[k].effect(), shipped[k]) << cases[k].what;
    }
}

// A project of an earlier version names each chosen item by its text: it opens into the same
// items, and the project saved next names them by their keys.
TEST_F(ChoicesInWindowTest, ProjectWithTextsOpensIntoTheSameChoicesAndIsSavedWithKeys) {
    int march = 0;
    while (windrose_chart::PRESETS()[std::size_t(march)].preset != windrose_chart::Preset{windrose_chart::Preset::Kind::month, 2})
        ++march;
    struct Case {
        const char* page;
        const char* box;
        const char16_t* text;
        json key;
    };
    const Case cases[] = {
        {"windrose", "preset", u"3月", march},
        {"windrose", "n_sec", u"8", 8},
        {"windrose", "step", u"3", 3.0},
        {"windrose", "bm", u"0°起始", int(windrose::BinMode::start)},
        {"windrose", "leg", u"右下", int(windrose_chart::LegendPlace::bottom_right)},
        {"design", "base_sel", u"10°C", 10.0},
        {"design", "fmt_sel", u"GB 50176-2016 (近似)", int(design_analysis::Standard::gb)},
        {"timeseries", "var", u"风速 (m/s)", "wind_speed"},
        {"timeseries", "cat", u"统计分析", 2},
        {"timeseries", "mode", u"箱线图", int(timeseries_charts::ChartMode::boxplot)},
    };
    json controls = json::object();
    for (const Case& c : cases) {
        controls[c.page][c.box] = {{"type", "combo"}, {"text", QString::fromUtf16(c.text).toStdString()}};
    }
    QTemporaryDir dir;
    project_io::SaveOptions options;
    options.source_path = *chicago;
    options.state = {{"tab_controls", controls}};
    const QString old_project = project_io::save(dir.filePath(u"old.tvl"_s), window->epw.get(), options).path;

    ASSERT_TRUE(window->load_project(old_project)["ok"].get<bool>());
    const auto page_of = [&](const char* name) -> TabPage* {
        const std::string_view n(name);
        return n == "windrose" ? window->windrose : n == "design" ? window->design : window->timeseries;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box(page_of(c.page), c.box).currentText(), QString::fromUtf16(c.text)) << c.box;
    }

    const QString new_project = dir.filePath(u"new.tvl"_s);
    ASSERT_TRUE(window->session().save_to(new_project));
    const json saved = project_io::load(new_project).manifest["state"]["tab_controls"];
    for (const Case& c : cases) {
        EXPECT_EQ(saved[c.page][c.box], (json{{"type", "combo"}, {"id", c.key}})) << c.box;
    }
}

// The EPW-import boxes of the air-handling page show their two-digit numbers whole, in both
// themes at both window sizes: the text field of each box is as wide as its widest number.
TEST_F(ChoicesInWindowTest, ImportMonthAndDayBoxesShowTheirNumbersWhole) {
    window->show();
    window->tabs->setCurrentWidget(window->air_handling);
    // Dark last: the tests after this one find the theme the program starts in.
    for (const auto& [theme_key, size] : {std::pair{"light", QSize(1366, 768)}, std::pair{"light", QSize(1920, 1080)},
                                          std::pair{"dark", QSize(1366, 768)}, std::pair{"dark", QSize(1920, 1080)}}) {
        // The window follows the application's theme, as in the program.
        theme::apply_theme(*qApp, QString::fromLatin1(theme_key));
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const auto& [name, widest] : {std::pair{"cb_month", u"12"_s}, std::pair{"cb_day", u"31"_s},
                                           std::pair{"cb_day", u"23"_s}, std::pair{"cb_hour", u"23:00"_s}}) {
            QComboBox& b = box(window->air_handling, name);
            QStyleOptionComboBox option;
            option.initFrom(&b);
            option.currentText = widest;
            const QRect field = b.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &b);
            EXPECT_GE(field.width(), b.fontMetrics().horizontalAdvance(widest))
                << name << " " << widest.toStdString() << " at " << size.width() << " in " << theme_key;
        }
    }
}

// The wind rose's statistics and range follow what the page shows: the twelve-month grid states
// the range of the whole year it draws, and the statistics open in the display chosen.
TEST_F(ChoicesInWindowTest, WindRoseRangeAndStatisticsFollowThePage) {
    auto& page = windrose();
    auto& preset = box(window->windrose, "preset");
    const auto range = [&] { return find_named<QLabel>(page, "lbl_data_range")->text(); };
    test::choose_preset(preset, {windrose_chart::Preset::Kind::year});
    page.draw_guarded();
    const QString year = range();
    test::choose_preset(preset, {windrose_chart::Preset::Kind::month, 6});
    page.draw_guarded();
    const QString july = range();
    ASSERT_NE(july, year);
    test::choose_preset(preset, {windrose_chart::Preset::Kind::grid});
    page.draw_guarded();
    EXPECT_EQ(range(), year);

    test::choose_preset(preset, {windrose_chart::Preset::Kind::year});
    page.draw_guarded();
    struct Case {
        const char* radio;
        const char* dialog_mode;
        std::function<bool(const QString&)> cell_fits;
    };
    const Case cases[] = {
        {"rb_freq", "mode_频率", [](const QString& t) { return t.endsWith(u'%') && !t.contains(u'('); }},
        {"rb_hours", "mode_小时", [](const QString& t) { return !t.contains(u'%'); }},
        {"rb_both", "mode_小时+频率", [](const QString& t) { return t.endsWith(u"%)"); }},
    };
    for (const Case& c : cases) {
        find_named<QRadioButton>(page, c.radio)->click();
        find_named<QPushButton>(page, "btn_stats")->click();
        QDialog* dialog = page.stats_dialog();
        ASSERT_NE(dialog, nullptr) << c.radio;
        EXPECT_TRUE(find_named<QRadioButton>(*dialog, c.dialog_mode)->isChecked()) << c.radio;
        const auto* table = find_named<QTableWidget>(*dialog, "table");
        ASSERT_GT(table->rowCount(), 0);
        const QString cell = table->item(0, 2)->text();
        EXPECT_TRUE(c.cell_fits(cell)) << c.radio << " " << cell.toStdString();
        dialog->close();
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace tavoline
