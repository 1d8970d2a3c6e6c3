// The settings file is written when a preference changes and never by an action that changes
// none: a redraw of the psychrometric chart, an edit of the data and its undo leave the file as
// it was, whichever page is in sight. The file itself is watched (its inode, size and time),
// as the disk sees it. An edit or a newly opened file out of the chart's sight is drawn when
// the chart is next shown, as the same chart an immediate redraw gives.

#include "main/main_window.h"

#include "tabs/editor/editor_tab.h"
#include "tabs/editor/editor_table.h"
#include "tabs/psychro/psychro_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/file_stamp.h"
#include "support/find_named.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <string_view>

namespace tavoline {
namespace {

using test::FileStamp;
using test::find_named;

class SettingsWritesTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        window = std::make_unique<MainWindow>();
        test::script(*window);
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_file(test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(dir));
        auto* var = find_named<QComboBox>(*window->editor, "var");
        var->setCurrentIndex(var->findData(QStringLiteral("drybulb")));
        show(window->psychro);
    }

    PsychroTab& psychro() const { return static_cast<PsychroTab&>(*window->psychro); }
    std::uint64_t draws() const { return psychro().draw_count(); }
    // The page in sight, once every refresh and posted event it set off has run.
    void show(QWidget* page) const {
        window->tabs->setCurrentWidget(page);
        settle();
    }
    void settle() const {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->background_tasks_active(); }, 60000));
        QCoreApplication::processEvents();
    }
    // A new dry bulb typed into the editor's first record, as its delegate commits it.
    void edit(double value) const {
        auto& editor = static_cast<EditorTab&>(*window->editor);
        EPWTableModel& model = *editor.model();
        for (int c = EPWTableModel::BASE_COLUMNS; c < model.columnCount(); ++c) {
            if (model._var_of(c) == u"drybulb") {
                ASSERT_TRUE(model.setData(model.index(0, c), QString::number(value)));
                return;
            }
        }
        FAIL() << "no dry-bulb column";
    }
    void undo() const { find_named<QPushButton>(*window->editor, "btn_undo")->click(); }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SettingsWritesTest, ARedrawAnEditAndAnUndoWriteNoSettingsFile) {
    const FileStamp stored = FileStamp::of(settings_file);
    ASSERT_NE(stored.inode, ino_t(0)) << "the first draw stores the chart's preferences";
    struct Case {
        const char* action;
        QWidget* in_sight;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"redraw", window->psychro, [&] { psychro().redraw_comfort_overlays(); }},
        {"edit, chart in sight", window->psychro, [&] { edit(34.5); }},
        {"undo, chart in sight", window->psychro, [&] { undo(); }},
        {"edit in the editor", window->editor, [&] { edit(36.5); }},
        {"undo in the editor", window->editor, [&] { undo(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        show(c.in_sight);
        const std::uint64_t before = draws();
        const std::int64_t revision = window->data_revision;
        c.act();
        settle();
        EXPECT_EQ(FileStamp::of(settings_file), stored);
        if (c.in_sight == window->psychro) {
            EXPECT_EQ(draws(), before + 1);
        }
        if (std::string_view(c.action) != "redraw") {
            EXPECT_GT(window->data_revision, revision);
        }
    }
    // Shown again, the chart catches up on the edit and its undo with one draw, and writes nothing.
    const std::uint64_t before = draws();
    show(window->psychro);
    EXPECT_EQ(draws(), before + 1);
    EXPECT_EQ(FileStamp::of(settings_file), stored);

    // A changed preference is written, once, and reads back from the file.
    auto* legend = find_named<QCheckBox>(psychro(), "chk_legend");
    const bool shown = legend->isChecked();
    legend->setChecked(!shown);  // redrawn once the redraw timer runs out
    ASSERT_TRUE(QTest::qWaitFor([&] { return FileStamp::of(settings_file) != stored; }, 60000));
    EXPECT_EQ(QSettings(settings_file, QSettings::IniFormat).value(QStringLiteral("psychro/legend")).toBool(), !shown);
}

// The chart drawn on being shown after edits out of its sight is the one an immediate draw of
// the edited data gives: the same points, period and status.
TEST_F(SettingsWritesTest, AChartOutOfSightCatchesUpOnEditsWhenShown) {
    const std::uint64_t first = draws();
    show(window->editor);
    edit(35.5);
    settle();
    edit(33.5);
    settle();
    EXPECT_EQ(draws(), first);
    show(window->psychro);
    EXPECT_EQ(draws(), first + 1);
    PsychroTab& page = psychro();
    ASSERT_TRUE(page.plot_data().has_value());
    const PsychroPlotData caught_up = *page.plot_data();
    ASSERT_EQ(caught_up.source_indices.front(), 0);
    EXPECT_EQ(caught_up.tdb(0), 33.5);
    const QString status = find_named<QLabel>(psychro(), "hover_lbl")->text();
    test::click_draw(page);
    ASSERT_TRUE(page.plot_data().has_value());
    EXPECT_TRUE((caught_up.tdb == page.plot_data()->tdb).all());
    EXPECT_TRUE((caught_up.rh == page.plot_data()->rh).all());
    EXPECT_EQ(caught_up.source_indices, page.plot_data()->source_indices);
    EXPECT_EQ(caught_up.p_kPa, page.plot_data()->p_kPa);
    EXPECT_EQ(status, find_named<QLabel>(psychro(), "hover_lbl")->text());
}

// A file opened while the chart is out of sight ends the last file's marks and selection at
// once and is drawn when the chart is shown, as the chart an immediate draw gives.
TEST_F(SettingsWritesTest, AFileOpenedOutOfTheChartsSightEndsItsMarksAtOnceAndIsDrawnWhenShown) {
    PsychroTab& page = psychro();
    test::restore_marks(page, {1, 5}, 5);
    ASSERT_EQ(page.marks(), (std::vector<Eigen::Index>{1, 5}));
    ASSERT_EQ(page.selected_record(), 5);
    show(window->editor);
    const std::uint64_t first = draws();
    window->load_file(test::EpwBuilder::days(QDate(2001, 7, 1), 2).write(dir, QStringLiteral("other.epw")));
    settle();
    EXPECT_EQ(draws(), first) << "drawn out of sight";
    EXPECT_TRUE(page.marks().empty());
    EXPECT_FALSE(page.selected_record().has_value());
    EXPECT_FALSE(find_named<QPushButton>(psychro(), "btn_clear_marks")->isEnabled());
    EXPECT_TRUE(psychro().project_state().at("marked_source_indices").empty());

    show(window->psychro);
    EXPECT_EQ(draws(), first + 1);
    ASSERT_TRUE(page.plot_data().has_value());
    const PsychroPlotData caught_up = *page.plot_data();
    EXPECT_EQ(caught_up.source_indices.size(), 48u);
    const QString status = find_named<QLabel>(psychro(), "hover_lbl")->text();
    test::click_draw(page);
    EXPECT_TRUE((caught_up.tdb == page.plot_data()->tdb).all());
    EXPECT_EQ(caught_up.source_indices, page.plot_data()->source_indices);
    EXPECT_EQ(caught_up.p_kPa, page.plot_data()->p_kPa);
    EXPECT_EQ(status, find_named<QLabel>(psychro(), "hover_lbl")->text());
}

}  // namespace
}  // namespace tavoline
