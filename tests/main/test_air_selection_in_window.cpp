// The air-handling page has one selection of states, on a whole real year in the real window:
// however a point became selected, the state table highlights it, the chart rings it, and
// every action meets exactly those points. The fault this guards against: after a table
// click, a new point was ringed on the chart while the table kept the old row, and 删除选中点
// deleted the old row's point.

#include "main/main_window.h"

#include "core/epw_io.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/table_cells.h"
#include "support/test_data.h"
#include "support/working_data.h"
#include "tabs/air_answering_dialogs.h"
#include "tabs/air_page_chart.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>
#include <set>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;
using Ids = std::vector<std::int64_t>;

// Takes the list by value, so the caller keeps its own order, which for Ctrl-clicks is the click
// order. Both sides of a comparison pass through here, so {7, 5} matches {5, 7}, while a repeated
// or missing id still differs.
Ids sorted(Ids ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

class AirSelectionInWindowTest : public test::IsolatedSettings {
protected:
    // The data check comes before the window is built, so a skipped run leaves the window null.
    // Prompts and dialogs are replaced before the window is shown and before any button is
    // clicked, so that a question gets a scripted answer instead of waiting for a user.
    void SetUp() override {
        IsolatedSettings::SetUp();
        chicago = test::test_data_file(u"chicago.epw"_s);
        ddy = test::test_data_file(u"chicago.ddy"_s);
        if (!chicago || !ddy) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        window = std::make_unique<MainWindow>();
        test::script(*window);
        // The raw pointer is taken before the move, since the unique_ptr is null afterwards.
        auto owned = std::make_unique<test::FakePrompts>();
        prompts = owned.get();
        air().set_prompts(std::move(owned));
        air().set_dialogs(std::make_unique<air_test::AnsweringDialogs>());
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_file(*chicago);
        ASSERT_EQ(window->epw->n_rows, 8760);
        window->tabs->setCurrentWidget(window->air_handling);
        // The "DDY day" way needs entries in the design condition list, so a failed import stops
        // the test here.
        ASSERT_TRUE(air().import_ddy_from(*ddy));
    }

    // A cast to a reference throws std::bad_cast if the page has another type, so no null can come
    // back.
    AirHandlingTab& air() const { return dynamic_cast<AirHandlingTab&>(*window->air_handling); }
    template <class W>
    W* w(const char* name) const {
        return find_named<W>(*window->air_handling, name);
    }
    void click(const char* button) const { w<QPushButton>(button)->click(); }
    QTableView* states() const { return w<QTableView>("tbl_state"); }
    QTableView* procs() const { return w<QTableView>("tbl_proc"); }
    FigureCanvas* fc() const { return w<MplCanvas>("canvas")->canvas; }
    QString hint() const { return w<QLabel>("proc_hint")->text(); }
    // The id must still be in the model: the lookup is dereferenced unchecked, and a deleted point
    // gives none.
    const AirState& state(std::int64_t id) const { return *air().model().states().get(id); }
    // Goes by the largest id and not by the last row, because points can be moved up and down the
    // table. The model must not be empty, as max_element would then give the end iterator.
    std::int64_t newest() const {
        Ids ids;
        for (const AirState* s : air().model().states().all()) ids.push_back(s->id);
        return *std::max_element(ids.begin(), ids.end());
    }

    // Types both values and clicks the button, as a user would. If no point were added, newest()
    // would return an older id, so callers also check the count or the shown selection.
    std::int64_t add(double t, double rh) const {
        w<QDoubleSpinBox>("ed_new_t")->setValue(t);
        w<QDoubleSpinBox>("ed_new_rh")->setValue(rh);
        click("btn_add_state");
        return newest();
    }
    // Clicks state-table rows as a user does, Ctrl held after the first.
    void pick_rows(std::initializer_list<std::int64_t> ids) const {
        // An earlier step may have left another page or the process table in front, so both are
        // switched back before the cells are clicked.
        window->tabs->setCurrentWidget(window->air_handling);
        w<QTabWidget>("tables")->setCurrentWidget(states());
        bool first = true;
        for (const std::int64_t id : ids) {
            // The row is looked up again for each id, because a row number is not tied to a point.
            // The assertion leaves just this helper, and the calling test goes on with its next
            // line.
            const int row = test::row_showing(*states(), id);
            ASSERT_GE(row, 0) << id;
            const QRect cell = test::cell_rect(*states(), row);
            // The plain first click replaces whatever was selected, and the Ctrl-clicks add to it.
            // Ctrl toggles, so an id given twice would end up unselected.
            QTest::mouseClick(states()->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier, cell.center());
            first = false;
        }
    }
    // The spy counts just the drawings that finish after it is made. Call this while a drawing is
    // still due; one already finished is not seen, and the wait would run to its 60 seconds and
    // fail.
    void rendered() const {
        QSignalSpy spy(fc(), &FigureCanvas::drawn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 60000));
    }
    // Qt tells the button that caused the event from the buttons held after it: a press has Left
    // and Left, a move has NoButton and Left, a release has Left and NoButton. The position is in
    // canvas coordinates, and sendEvent handles the event before it returns, so a local event is
    // enough.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton) const {
        QMouseEvent e(type, at, fc()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(fc(), &e);
    }
    void chart_click(QPointF at) const {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    QPointF pixel_of(std::int64_t id) const { return AirPageChart{air()}.pixel_of(state(id)); }

    // What the user sees selected: the highlighted table rows and the ringed points.
    Ids table_selection() const {
        Ids ids;
        for (const QModelIndex& index : states()->selectionModel()->selectedRows()) {
            ids.push_back(test::cell_text(*states(), index.row(), 0).toLongLong());
        }
        return sorted(ids);
    }
    Ids ringed() const { return AirPageChart{air()}.ringed(); }
    // Two separate expectations, so a failure tells whether the table, the chart or both are
    // wrong. An empty list demands no highlighted row and no ring.
    void expect_shown(const Ids& ids) const {
        EXPECT_EQ(table_selection(), sorted(ids));
        EXPECT_EQ(ringed(), sorted(ids));
    }
    // A fresh model of three typed points, S1 highlighted by a table click: the selection
    // every later way of selecting must replace.
    Ids three_points_s1_in_the_table() {
        // The Yes is queued only when there are points to clear; an answer nobody takes would wait
        // for the next question and answer that one instead.
        if (air().model().states().size() > 0) {
            prompts->answers.push_back(QMessageBox::Yes);
            click("btn_clear_all");
        }
        // A braced list is evaluated left to right, so made[0] is the 30/40 point, made[1] the
        // 24/50 one and made[2] the 18/60 one. The chart is then awaited, as later steps read
        // pixels and rings from it.
        const Ids made{add(30, 40), add(24, 50), add(18, 60)};
        rendered();
        pick_rows({made[0]});
        return made;
    }

    std::optional<QString> chicago, ddy;
    std::unique_ptr<MainWindow> window;
    // The page owns the object once SetUp has handed it over; tests queue answers and read the
    // boxes asked through this pointer, and must not delete it.
    test::FakePrompts* prompts = nullptr;
};

// Every way a point becomes selected, each followed by 删除选中点: the table and the chart show
// the same points, and the deletion asks about and removes exactly those.
TEST_F(AirSelectionInWindowTest, EveryWayOfSelectingShowsOneSelectionThatDeleteMeets) {
    // The returned ids may be from made or new ones, and an empty list means that nothing may stay
    // selected.
    struct Way {
        const char* name;
        // Selects and returns the points that must now be selected.
        std::function<Ids(const Ids& made)> select;
    };
    const std::vector<Way> ways{
        {"table click", [&](const Ids& m) { pick_rows({m[1]}); return Ids{m[1]}; }},
        {"Ctrl-click", [&](const Ids& m) { pick_rows({m[0], m[2]}); return Ids{m[0], m[2]}; }},
        {"typed point", [&](const Ids&) { return Ids{add(22, 45)}; }},
        {"picked on the chart",
         [&](const Ids&) {
             // With the box ticked, a press on the chart makes a point. It is unticked again
             // because later ways click the chart to select or drag existing points.
             w<QCheckBox>("chk_pick")->setChecked(true);
             mouse(QEvent::MouseButtonPress, AirPageChart{air()}.pixel_at(35, 8), Qt::LeftButton);
             mouse(QEvent::MouseButtonRelease, AirPageChart{air()}.pixel_at(35, 8), Qt::NoButton);
             w<QCheckBox>("chk_pick")->setChecked(false);
             return Ids{newest()};
         }},
        {"EPW hour", [&](const Ids&) { click("btn_import_hour"); return Ids{newest()}; }},
        {"design point", [&](const Ids&) { click("btn_design_s"); return Ids{newest()}; }},
        {"DDY day",
         [&](const Ids&) {
             auto* days = w<QComboBox>("cb_design_condition");
             int usable = 0;
             // Skips the entries that cannot be chosen. The count is tested first, so the loop
             // ends at count() when no entry is enabled.
             while (usable < days->count() && !(days->model()->flags(days->model()->index(usable, 0)) & Qt::ItemIsEnabled))
                 ++usable;
             days->setCurrentIndex(usable);
             click("btn_add_design_condition");
             // Shows that the newest id really is the design day's point, and not an older one
             // left because nothing was added.
             EXPECT_EQ(state(newest()).source, u"DESIGN_CONDITION"_s);
             return Ids{newest()};
         }},
        {"template",
         [&](const Ids&) {
             auto* templates = w<QComboBox>("cb_template");
             templates->setCurrentIndex(templates->findData(u"summer_fresh_air"_s));
             click("btn_apply_template");
             EXPECT_EQ(air().model().states().selected()->source, u"HVAC_SYSTEM"_s);
             // A template can add several points, so the largest id need not be the selected one;
             // the model is asked, and the table and chart are then held to its answer.
             return Ids{*air().model().states().selected_id()};
         }},
        {"copy", [&](const Ids&) { click("btn_copy_state"); return Ids{newest()}; }},
        {"chart click", [&](const Ids& m) { chart_click(pixel_of(m[2])); return Ids{m[2]}; }},
        {"drag",
         [&](const Ids& m) {
             const AirPageChart probe{air()};
             // Press, move with the button held, release: the point goes from 24/50 to a new place
             // but keeps its id, so the result is m[1] and no new point is expected.
             mouse(QEvent::MouseButtonPress, pixel_of(m[1]), Qt::LeftButton);
             mouse(QEvent::MouseMove, probe.pixel_at(26, 9), Qt::LeftButton, Qt::NoButton);
             mouse(QEvent::MouseButtonRelease, probe.pixel_at(26, 9), Qt::NoButton);
             return Ids{m[1]};
         }},
        {"process row",
         [&](const Ids& m) {
             // The process runs from m[1] to m[2], in click order. Clicking its row must select
             // its end point, so m[2] alone is expected.
             pick_rows({m[1], m[2]});
             click("btn_create_proc");
             w<QTabWidget>("tables")->setCurrentWidget(procs());
             QTest::mouseClick(procs()->viewport(), Qt::LeftButton, Qt::NoModifier,
                               test::cell_rect(*procs(), 0).center());
             return Ids{m[2]};
         }},
        {"empty chart", [&](const Ids&) { chart_click(AirPageChart{air()}.pixel_at(-10, 60)); return Ids{}; }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const Ids made = three_points_s1_in_the_table();
        const std::size_t points = air().model().states().size();
        const Ids selected = way.select(made);
        for (const std::int64_t id : selected) {
            // The model held just the three made points, so any other id must have raised the
            // count above 3. The test is "greater" and not "one more", because a template may add
            // several.
            if (std::find(made.begin(), made.end(), id) == made.end()) {
                EXPECT_GT(air().model().states().size(), points) << "a new point";
            }
        }
        expect_shown(selected);
        // selected_id() names a point only when exactly one is selected: Ctrl-clicking m[0] and
        // m[2] gives nullopt, just as an empty selection does.
        EXPECT_EQ(air().model().states().selected_id(), selected.size() == 1 ? std::optional(selected.front()) : std::nullopt);

        // Taken after the selection, so it includes points the way itself added. Erasing the
        // selected ids below leaves the expected remainder: with three made points and one typed,
        // four ids go down to three.
        std::set<std::int64_t> before;
        for (const AirState* s : air().model().states().all()) before.insert(s->id);
        const std::size_t boxes = prompts->boxes.size();
        prompts->answers.push_back(QMessageBox::Yes);
        click("btn_del_state");
        if (selected.empty()) {
            // With nothing selected no question may be asked, so the queued Yes is still there and
            // is dropped before it can answer a later one.
            prompts->answers.clear();
            EXPECT_EQ(prompts->boxes.size(), boxes);
            EXPECT_EQ(hint(), u"请先在状态点表选中要删除的行。"_s);
            EXPECT_EQ(air().model().states().size(), before.size());
            continue;
        }
        ASSERT_EQ(prompts->boxes.size(), boxes + 1) << "a deletion asks first";
        for (const std::int64_t id : selected) {
            EXPECT_FALSE(air().model().states().get(id)) << id;
            before.erase(id);
        }
        std::set<std::int64_t> after;
        for (const AirState* s : air().model().states().all()) after.insert(s->id);
        // Comparing whole sets catches a point deleted by mistake as well as one wrongly kept.
        EXPECT_EQ(after, before) << "only the shown points are deleted";
        expect_shown({});
    }
}

// After the faulty sequence (S1 clicked in the table, then a new point S4), each action meets
// S4 alone; with two points Ctrl-clicked, the two-point actions meet them in click order.
TEST_F(AirSelectionInWindowTest, EveryActionMeetsTheShownSelection) {
    const Ids made = three_points_s1_in_the_table();
    const std::int64_t s4 = add(26, 55);
    expect_shown({s4});
    const QString s4_name = state(s4).name;

    // A refused deletion keeps every point.
    prompts->answers.push_back(QMessageBox::No);
    click("btn_del_state");
    EXPECT_TRUE(prompts->last().text.contains(s4_name)) << prompts->last().text.toStdString();
    EXPECT_FALSE(prompts->last().text.contains(state(made[0]).name));
    EXPECT_EQ(air().model().states().size(), 4u);

    click("btn_copy_state");
    EXPECT_EQ(state(newest()).name, s4_name + u"'"_s);
    expect_shown({newest()});

    pick_rows({made[0]});
    const std::int64_t s6 = add(27, 52);
    click("btn_state_up");
    const std::vector<AirState*> order = air().model().states().all();
    ASSERT_EQ(order.size(), 6u);
    // Six points now exist: three made, S4, its copy and this one, which sat at index 5 and moves
    // to 4. Had S1 been meant, it would already be at the top, and index 4 would still hold the
    // copy.
    EXPECT_EQ(order[4]->id, s6) << "the new point moved up, not S1";
    EXPECT_EQ(order[0]->id, made[0]);

    pick_rows({made[0]});
    add(28, 50);
    click("btn_locate_chart");
    const auto& located = dynamic_cast<PsychroTab&>(*window->psychro).air_state_highlight();
    ASSERT_TRUE(located);
    EXPECT_EQ(located->state_id, newest());
    window->tabs->setCurrentWidget(window->air_handling);

    // Two-point actions refuse one shown point, whatever was Ctrl-clicked before.
    pick_rows({made[0], made[2]});
    // Adding a point replaces the Ctrl-clicked pair, so one point is shown when the two-point
    // actions are tried.
    const std::int64_t one = add(29, 45);
    click("btn_create_proc");
    EXPECT_EQ(air().model().processes().size(), 0u);
    EXPECT_TRUE(hint().startsWith(u"请先在状态点表按住 Ctrl"_s));
    // This refusal comes as a message box, and so does the template's, while the process button
    // answers in the hint line.
    click("btn_mix");
    EXPECT_EQ(prompts->last().title, u"混合"_s);
    auto* templates = w<QComboBox>("cb_template");
    templates->setCurrentIndex(templates->findData(u"summer_all_air"_s));
    const std::size_t before_template = air().model().states().size();
    click("btn_apply_template");
    EXPECT_EQ(prompts->last().title, u"系统模板"_s);
    EXPECT_EQ(air().model().states().size(), before_template);

    // And meet the two shown in click order.
    pick_rows({made[2], one});
    expect_shown({made[2], one});
    click("btn_create_proc");
    ASSERT_EQ(air().model().processes().size(), 1u);
    EXPECT_EQ(air().model().processes().all().front()->from_id, made[2]);
    EXPECT_EQ(air().model().processes().all().front()->to_id, one);
    EXPECT_EQ(procs()->selectionModel()->selectedRows().size(), 1) << "the new process is highlighted as selected";
    // Making a process or a mixed point moves the selection, so the pair is clicked again before
    // each action that needs it.
    pick_rows({made[1], one});
    click("btn_mix");
    const AirState& mixed = state(newest());
    // JSON arrays compare in order, so this checks the click order as well as the two ids.
    EXPECT_EQ(mixed.meta["upstream"], nlohmann::json::array({made[1], one}));
    pick_rows({made[1], one});
    // The summer_all_air entry chosen for the refused attempt is still current, so the template is
    // not picked again.
    click("btn_apply_template");
    bool from_outdoor = false;
    for (const AirState* s : air().model().states().all()) {
        // value() supplies an empty string for points without a template key. The contains() test
        // must come before the lookup, because reading a missing key from a const object is not
        // allowed.
        if (s->meta.value("template_key", std::string()) == "summer_all_air" && s->meta.contains("upstream"))
            from_outdoor |= s->meta["upstream"] == nlohmann::json::array({made[1], one});
    }
    EXPECT_TRUE(from_outdoor) << "the mixing point of the template comes from the two shown points";
}

// 同步选中EPW点 is enabled for, and syncs, the stale EPW point the chart and table show as
// selected, not the typed point the table highlighted before.
TEST_F(AirSelectionInWindowTest, SyncMeetsTheShownPoint) {
    const Ids made = three_points_s1_in_the_table();
    click("btn_import_hour");
    const std::int64_t epw = newest();
    const double before = state(epw).dry_bulb;
    // Raises the dry-bulb data by 1.5 beneath the imported point, then commits that column as an
    // edit; the point keeps its old value until it is synced.
    test::arrange(*window).get(u"drybulb") += 1.5;
    window->commit_epw_edit(QStringList{u"drybulb"_s});
    pick_rows({made[0]});
    // With the typed S1 selected there is nothing to sync, so the button must be off; the chart
    // click on the EPW point then has to turn it on.
    EXPECT_FALSE(w<QPushButton>("btn_sync_selected_source")->isEnabled());
    chart_click(pixel_of(epw));
    expect_shown({epw});
    ASSERT_TRUE(w<QPushButton>("btn_sync_selected_source")->isEnabled());
    click("btn_sync_selected_source");
    EXPECT_NEAR(state(epw).dry_bulb, before + 1.5, 0.05);
    // S1, highlighted in the table just before, must keep exactly the 30.0 it was typed with.
    EXPECT_EQ(state(made[0]).dry_bulb, 30.0);
}

}  // namespace
}  // namespace tavoline
