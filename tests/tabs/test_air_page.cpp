// The air-handling page on a test host: workflows, tables, the chart's mouse handling and the
// record sent from the psychrometric page.

#include "core/epw_io.h"
#include "core/hvac_units.h"
#include "core/psychrometrics.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/pdf_text.h"
#include "air_page_fixture.h"
#include "charts/hvac_report.h"
#include "charts/plot/artists.h"
#include "charts/plot/figure.h"
#include "page_host_double.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "support/test_data.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/prompts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include <gtest/gtest.h>

namespace tavoline {

namespace {

using namespace air_test;

// The chart is built lazily: with no state in the table there are no axes, so ax() is null here,
// and the first added point is what makes it non-null in the next test.
TEST_F(AirPageTest, ConstructorDrawsNothingAndControlsStartAsBuilt) {
    EXPECT_EQ(AirPageChart{*page}.ax(), nullptr);
    EXPECT_EQ(states()->model()->rowCount(), 0);
    auto* flow = w<QDoubleSpinBox>("sp_flow");
    EXPECT_EQ(flow->value(), 3600);
    // Zero stands for automatic flow: the box shows words in place of a number, and 1 kg/s is the
    // mass flow named there.
    flow->setValue(0);
    EXPECT_EQ(flow->text(), QStringLiteral("自动（1 kg/s）"));
    EXPECT_EQ(w<QDoubleSpinBox>("ed_new_t")->minimum(), psychrometrics::MIN_T_C);  // the engine's own limit
    EXPECT_EQ(w<QDoubleSpinBox>("ed_new_t")->maximum(), 60);
    EXPECT_EQ(w<QComboBox>("cb_ptype")->count(), 9);
    EXPECT_EQ(w<QComboBox>("cb_template")->count(), 4);
    // The table is still empty, so there is no source point a sync could act on.
    EXPECT_FALSE(w<QPushButton>("btn_sync_selected_source")->isEnabled());
    // A fixed count, so adding or dropping a click-tracked control on the page has to be matched
    // here.
    EXPECT_EQ(page->dirty_tracked_widgets().clicks.size(), 19u);
}

TEST_F(AirPageTest, CustomPointFillsTheTableAndDrawsTheChart) {
    add(26, 60);
    EXPECT_NE(AirPageChart{*page}.ax(), nullptr);
    ASSERT_EQ(states()->model()->rowCount(), 1);
    // The column numbers are fixed positions in the table: 1 is the name, 2 the source, 3 the dry
    // bulb and 4 the relative humidity. Tests below address cells by the same numbers, so moving a
    // column breaks them.
    EXPECT_EQ(test::cell_text(*states(), 0, 1), QStringLiteral("S1"));
    EXPECT_EQ(test::cell_text(*states(), 0, 2), QStringLiteral("用户输入"));
    EXPECT_EQ(test::cell_text(*states(), 0, 3), QStringLiteral("26.0"));
    EXPECT_EQ(hint(), QStringLiteral("已添加状态点 S1（26.0°C / 60%）。"));
    // The model keeps the origin as the same text the source column shows, so the check reads it
    // from the state's metadata and not from the table.
    EXPECT_EQ(page->model().states().all().front()->meta.value("origin", ""), "用户输入");
}

TEST_F(AirPageTest, ProcessFollowsClickOrderAndRefusesOtherCounts) {
    const auto a = add(30, 30);
    const auto b = add(20, 30);
    // A process needs exactly two ends. One selected row leaves the model as it was and answers in
    // the hint line, not with a message box.
    pick_rows({a});
    click("btn_create_proc");
    EXPECT_EQ(page->model().processes().size(), 0u);
    EXPECT_TRUE(hint().startsWith(u"请先在状态点表按住 Ctrl"));
    // Same humidity ratio, 30 -> 20 °C: sensible cooling; clicked b then a runs b -> a.
    page->model().states().get(b)->set_TW(20, page->model().states().get(a)->humidity_ratio);
    // The order given to pick_rows is the click order, and the first click becomes the start: 30
    // °C to 20 °C at equal humidity ratio is sensible cooling.
    pick_rows({a, b});
    click("btn_create_proc");
    ASSERT_EQ(page->model().processes().size(), 1u);
    const Process& p = *page->model().processes().all().front();
    EXPECT_EQ(p.from_id, a);
    EXPECT_EQ(p.type, QStringLiteral("SENSIBLE_COOLING"));
    // The same pair clicked the other way round makes a second process from b to a beside the
    // first, so the table ends with two rows.
    pick_rows({b, a});
    click("btn_create_proc");
    EXPECT_EQ(page->model().processes().all().back()->from_id, b);
    EXPECT_EQ(procs()->model()->rowCount(), 2);
}

TEST_F(AirPageTest, CopiedProcessGivesADuplicateWarning) {
    const auto a = add(30, 30);
    const auto b = add(20, 50);
    pick_rows({a, b});
    click("btn_create_proc");
    // The process just created is the one copied, with no row picked in between. The copy keeps
    // the name with an apostrophe added.
    click("btn_copy_proc");
    EXPECT_EQ(page->model().processes().size(), 2u);
    EXPECT_EQ(page->model().processes().all().back()->name, page->model().processes().all().front()->name + QLatin1Char('\''));
    // The number of warnings is read from the model and put into the expected label, so another
    // rule that also warns about this pair does not break the test. What must hold is at least one
    // warning and a label that agrees with the count.
    const int warnings = page->model().counts().warnings;
    EXPECT_GE(warnings, 1);
    // A pass beside warnings counts them.
    EXPECT_TRUE(w<QLabel>("lbl_validation")->text().startsWith(QStringLiteral("校验通过（%1 条警告）").arg(warnings)))
        << w<QLabel>("lbl_validation")->text().toStdString();
}

TEST_F(AirPageTest, SummerAllAirTemplate) {
    const auto outdoor = add(34, 50);
    const auto ret = add(26, 50);
    // This template needs two states. With the outdoor state alone the page asks for the right
    // selection in a box and creates nothing, so the two added points are still the whole model.
    pick_rows({outdoor});
    click("btn_apply_template");
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, QStringLiteral("系统模板"));
    EXPECT_EQ(page->model().states().size(), 2u);

    // Order matters here too: outdoor air first, return air second. The mixed state's upstream
    // list at the end of the test holds them in that order.
    pick_rows({outdoor, ret});
    click("btn_apply_template");
    // The template adds three states to the two picked (mixed, after the coil, supply) and four
    // processes: two mixing branches, then one process to the coil state and one to the supply.
    EXPECT_EQ(page->model().states().size(), 5u);
    EXPECT_EQ(page->model().processes().size(), 4u);
    // The last state of the chain is left selected, which is how the test finds the supply without
    // knowing its id.
    const AirState* supply = page->model().states().selected();
    ASSERT_NE(supply, nullptr);
    EXPECT_EQ(supply->meta.value("role", ""), "SUPPLY_AIR");
    EXPECT_EQ(supply->source, QStringLiteral("HVAC_SYSTEM"));
    EXPECT_TRUE(hint().startsWith(u"已生成模板："));
    // States are listed in creation order, so index 2 is the first one the template made, right
    // after the two user points.
    const AirState* mixed = page->model().states().all()[2];
    EXPECT_EQ(mixed->meta["upstream"], (nlohmann::json{outdoor, ret}));
}

TEST_F(AirPageTest, TemplateRefusalIsReported) {
    const auto outdoor = add(34, 50);
    w<QComboBox>("cb_template")->setCurrentIndex(2);  // summer fresh air
    // The dialog double answers as soon as the button is clicked, so its supply temperature has to
    // be set before the click.
    dialogs->supply_c = 5.0;                           // below the coil's dew point
    pick_rows({outdoor});
    click("btn_apply_template");
    ASSERT_FALSE(prompts->boxes.empty());
    // The title separates the two refusals: a wrong selection is reported as 系统模板, while a plan
    // that cannot be built from valid input is reported as 模板生成失败.
    EXPECT_EQ(prompts->boxes.back().title, QStringLiteral("模板生成失败"));
}

TEST_F(AirPageTest, MixingTwoStreams) {
    const auto a = add(34, 50);
    const auto b = add(26, 50);
    pick_rows({a});
    click("btn_mix");
    EXPECT_EQ(prompts->boxes.back().title, QStringLiteral("混合"));
    pick_rows({a, b});
    click("btn_mix");
    // The flow dialog starts from the page's flow box, still at its initial 3600 m³/h.
    EXPECT_EQ(dialogs->offered_flow, 3600);
    ASSERT_EQ(page->model().states().size(), 3u);
    const AirState& m = *page->model().states().selected();
    EXPECT_EQ(m.name, QStringLiteral("混合点(S1+S2)"));
    // A near-even split lands near (34 + 26) / 2 = 30 °C. The tolerances are wide because the
    // balance is made on dry air mass: equal volumes at two temperatures weigh differently, and
    // volumes do not add up exactly.
    EXPECT_NEAR(m.dry_bulb, 30, 0.2);
    EXPECT_NEAR(m.air_flow_m3h, 3600, 60);
    ASSERT_EQ(page->model().processes().size(), 2u);
    // One branch per inlet, in selection order, each named after the state it starts from.
    EXPECT_EQ(page->model().processes().all()[0]->name, QStringLiteral("S1→混"));
    EXPECT_EQ(page->model().processes().all()[1]->type, QStringLiteral("MIXING"));
    EXPECT_TRUE(hint().startsWith(u"已生成混合点"));
}

TEST_F(AirPageTest, SupersaturatedMixtureCreatesNothing) {
    // Mixing is a straight line between the states, and the saturation curve bends below it. An
    // even mix by mass would sit near 15 °C with about (1.6 + 46) / 2 = 24 g/kg, while saturated
    // air at 15 °C holds under 11 g/kg.
    const auto cold = add(-10, 100);
    const auto warm = add(40, 95);
    pick_rows({cold, warm});
    click("btn_mix");
    // The refusal is all or nothing: neither the mix point nor one of its two branches may stay
    // behind.
    EXPECT_EQ(page->model().states().size(), 2u);
    EXPECT_EQ(page->model().processes().size(), 0u);
    EXPECT_EQ(prompts->boxes.back().title, QStringLiteral("混合"));
}

TEST_F(AirPageTest, DeletingAUsedStateAsksFirst) {
    const auto a = add(30, 30);
    const auto b = add(20, 50);
    const auto c = add(15, 80);
    // State b is the end of the first process and the start of the second, so deleting it has to
    // take both along.
    pick_rows({a, b});
    click("btn_create_proc");
    pick_rows({b, c});
    click("btn_create_proc");
    // The answer is set before the deletion, since the prompt double replies at once. With No the
    // three states stay.
    prompts->answer = QMessageBox::No;
    pick_rows({b});
    click("btn_del_state");
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, QStringLiteral("以下状态点被过程引用：S2（2 个过程）。\n删除将一并删除关联过程，继续？"));
    EXPECT_EQ(page->model().states().size(), 3u);
    prompts->answer = QMessageBox::Yes;
    // The Delete key on the table goes the same way as the button and asks again. The refused
    // deletion left b selected: removing a or c would have left one process, not none.
    QTest::keyClick(states(), Qt::Key_Delete);
    EXPECT_EQ(page->model().states().size(), 2u);
    EXPECT_EQ(page->model().processes().size(), 0u);
}

TEST_F(AirPageTest, ClearAllRestartsIds) {
    click("btn_clear_all");
    EXPECT_TRUE(prompts->boxes.empty());  // nothing to clear, nothing asked
    add(30, 30);
    add(20, 50);
    click("btn_clear_all");
    // The question gives both counts and says that numbering starts again, so the user knows later
    // points reuse the old ids.
    EXPECT_EQ(prompts->boxes.back().text, QStringLiteral("将删除全部 2 个状态点和 0 个过程，且 ID 重新从 1 计数。继续？"));
    EXPECT_EQ(page->model().states().size(), 0u);
    add(25, 50);
    // Two points existed before the clear, so the name S1 shows that numbering really went back to
    // the start.
    EXPECT_EQ(page->model().states().all().front()->name, QStringLiteral("S1"));
}

TEST_F(AirPageTest, ASevereColdPointIsTypedAndDrawnWhole) {
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        w<QCheckBox>("chk_fit_view")->setChecked(fit);
        // Both passes share one page, so the points of the first pass have to go before the second
        // adds its own.
        click("btn_clear_all");
        add(20, 50);
        const std::int64_t id = add(-30, 60);
        const AirState& s = *page->model().states().get(id);
        EXPECT_EQ(s.dry_bulb, -30.0);
        // The axes are fetched after the points are added, since a structural change may build the
        // chart anew and leave an earlier pointer behind.
        plot::Axes& ax = *AirPageChart{*page}.ax();
        EXPECT_EQ(ax.xlim().first, -35.0);  // the tick below the point, not the fixed -20
        // Clear of the left edge (a state this dry lies on the bottom edge at any dry bulb).
        EXPECT_GT(AirPageChart{*page}.pixel_of(s).x(), ax.pixel_rect().left() + 6.0);
        // A pan stops at that end.
        const plot::View v = ax.view();
        // The view already starts at -35, so this asks for -40. The axes hold the limit
        // themselves, without the toolbar or the mouse being involved.
        ax.set_view({v.x0 - 5, v.x1 - 5, v.y0, v.y1});
        EXPECT_EQ(ax.xlim().first, -35.0);
    }
}

// States on the chart's edges are drawn whole and labelled inside the plot area: a state at
// 0 g/kg keeps its whole marker above the axis, and a label that its processes push out of
// the axes (below the bottom edge, into the tick labels, or past the right edge) turns back in.
TEST_F(AirPageTest, EdgeStatesAreDrawnWholeAndLabelledInside) {
    // These states go straight into the model's collection, which allows exact humidity ratios and
    // chosen names. The page does not hear of it until the commit in the loop.
    const auto dry = page->model().states().create(25.0, 0.0, QStringLiteral("Ch")).id;
    const auto above = page->model().states().create(25.0, 8.0, QStringLiteral("上方")).id;
    // The process rises straight up from the dry state, so the free side for its label is below,
    // where the axis and its tick labels are.
    page->model().processes().create(dry, above);
    const auto hot = page->model().states().create(58.0, 1.0, QStringLiteral("热端")).id;
    const auto cooler = page->model().states().create(45.0, 1.0).id;
    // This process ends at 58 °C near the right edge and comes from the left, which pushes the
    // label of its end state towards the outside.
    page->model().processes().create(cooler, hot);
    page->model().states().create(-30.0, 0.2, QStringLiteral("寒点"));
    for (const bool fit : {false, true}) {
        for (const bool names : {false, true}) {
            SCOPED_TRACE(testing::Message() << "fit " << fit << " names " << names);
            w<QCheckBox>("chk_fit_view")->setChecked(fit);
            w<QCheckBox>("chk_labels")->setChecked(names);
            // Announces a structural change, so the chart is drawn with the states added above and
            // with this pass's fit and label settings.
            page->model().commit({AirChange::Structure});
            rendered();
            const AirPageChart probe{*page};
            plot::Axes& ax = *probe.ax();
            const QRectF area = ax.figure().axes_rect_px(ax);
            // Half the width of the marker with its outline: sqrt(90) / 2 + 0.7 is about 5.44,
            // turned into pixels by the figure's own scale so that the check holds at any
            // resolution.
            const double reach = ax.figure().px(std::sqrt(90.0) / 2.0 + 0.7);
            for (const AirState* s : page->model().states().all()) {
                SCOPED_TRACE(s->name.toStdString());
                const QPointF at = probe.pixel_of(*s);
                // The fitted view starts at 0 g/kg, as a handbook chart does: a state of dry air
                // sits on that axis; every other edge is kept clear of the markers.
                const QRectF marker(at - QPointF(reach, reach), at + QPointF(reach, reach));
                // Pixel y grows downwards, so this lowers the bottom edge. A marker centred on the
                // axis reaches one radius below it, and the allowance applies just to the state at
                // exactly 0 g/kg in the fitted view.
                const QRectF room = fit && s->humidity_ratio == 0.0 ? area.adjusted(0, 0, 0, 2.0 * reach) : area;
                EXPECT_TRUE(room.contains(marker)) << at.x() << "," << at.y() << " in " << area.top() << "-" << area.bottom();
                const plot::Text& label = *probe.label_of(s->id);
                // The box is measured from the label's final position and options, after any turn
                // back inside, and its bounding rectangle covers the whole text.
                const QRectF box = plot::text_box_px(ax, label.position(), label.text(), label.options()).boundingRect();
                EXPECT_TRUE(area.contains(box)) << box.left() << "," << box.top() << " " << box.right() << "," << box.bottom();
            }
        }
    }
}

TEST_F(AirPageTest, UnitSwitchChangesDisplayOnly) {
    add(25, 50);
    auto* units = w<QComboBox>("cb_units");
    const std::size_t artists = AirPageChart{*page}.artist_count();
    units->setCurrentIndex(1);
    // 25 × 1.8 + 32 = 77 °F: the value waiting in the input box is converted, not kept as a bare
    // number.
    EXPECT_NEAR(w<QDoubleSpinBox>("ed_new_t")->value(), 77.0, 1e-9);
    // 3600 m³/h is 2118.9 cfm, shown as a whole number. Converted back, 2119 cfm is 3600.2 m³/h,
    // and the box must still return to 3600 at the end of the test.
    EXPECT_EQ(w<QDoubleSpinBox>("sp_flow")->value(), 2119);
    EXPECT_TRUE(states()->model()->headerData(3, Qt::Horizontal).toString().endsWith(u"°F"));
    EXPECT_EQ(test::cell_text(*states(), 0, 4), QStringLiteral("50.0"));  // RH stays in percent
    EXPECT_EQ(AirPageChart{*page}.artist_count(), artists);
    // A dry bulb typed in °F into the cell's editor lands in °C at the same RH.
    const QModelIndex tdb = states()->model()->index(0, 3);
    states()->setCurrentIndex(tdb);
    states()->edit(tdb);
    // The editor exists only while the cell is being edited, so a null here means that editing did
    // not start.
    auto* editor = qobject_cast<QLineEdit*>(states()->indexWidget(tdb));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("77.0"));
    editor->setText(QStringLiteral("86"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits queued
    // (86 - 32) / 1.8 = 30 °C. Since the relative humidity stays at 50%, the humidity ratio has to
    // change with the dry bulb.
    EXPECT_NEAR(page->model().states().all().front()->dry_bulb, 30.0, 1e-9);
    EXPECT_NEAR(page->model().states().all().front()->relative_humidity, 50.0, 1e-6);
    // The limits are converted with the unit: -148 °F is -100 °C and 140 °F is 60 °C.
    EXPECT_EQ(w<QDoubleSpinBox>("ed_new_t")->minimum(), -148);
    EXPECT_EQ(w<QDoubleSpinBox>("ed_new_t")->maximum(), 140);
    units->setCurrentIndex(0);
    // The cell edit moved the state to 30 °C, but the box for new points still holds its own 25
    // °C.
    EXPECT_NEAR(w<QDoubleSpinBox>("ed_new_t")->value(), 25.0, 1e-9);
    EXPECT_EQ(w<QDoubleSpinBox>("sp_flow")->value(), 3600);
    EXPECT_EQ(w<QDoubleSpinBox>("ed_new_t")->minimum(), psychrometrics::MIN_T_C);
}

TEST_F(AirPageTest, RefusedCellEntriesKeepTheState) {
    add(25, 50);
    // One entry is a number out of range for a relative humidity, the other no number at all. Both
    // leave the state alone, and the cell shows the old value again.
    for (const char* text : {"120", "abc"}) {
        test::commit_entry(*states(), 0, 4, QString::fromLatin1(text));
        EXPECT_NEAR(page->model().states().all().front()->relative_humidity, 50.0, 1e-6);
        EXPECT_EQ(test::cell_text(*states(), 0, 4), QStringLiteral("50.0"));
    }
}

TEST_F(AirPageTest, ProcessLoadAndFlowEditsStayConsistent) {
    const auto a = add(15, 50);
    const auto b = add(30, 20);
    // The humidity ratio is set after adding because add() takes a relative humidity. With both
    // ends equal the process is purely sensible, which the load checks below rely on.
    page->model().states().get(b)->set_TW(30, page->model().states().get(a)->humidity_ratio);
    pick_rows({a, b});
    click("btn_create_proc");
    // Typing a load solves for the flow. The direction of the process fixes the sign, so -10 on a
    // heating from 15 to 30 °C counts as 10 kW, about 0.66 kg/s of dry air.
    test::commit_entry(*procs(), 0, 7, QStringLiteral("-10"));  // magnitude of a heating load
    const Process& p = *page->model().processes().all().front();
    EXPECT_GT(p.air_flow_m3h, 0);
    EXPECT_NEAR(p.results->q_sens_kw, 10.0, 1e-6);
    // A negative flow is brought to zero and stored as such; the cell then shows 0, not the typed
    // text.
    test::commit_entry(*procs(), 0, 15, QStringLiteral("-50"));
    EXPECT_EQ(page->model().processes().all().front()->air_flow_m3h, 0.0);
    EXPECT_EQ(test::cell_text(*procs(), 0, 15), QStringLiteral("0"));
    const double flow = page->model().processes().all().front()->air_flow_m3h;
    // The flow for a latent load comes from dividing by the difference in humidity ratio, which is
    // zero here. No flow could give 5 kW, so the entry must leave the flow unchanged.
    test::commit_entry(*procs(), 0, 8, QStringLiteral("5"));  // no latent component at equal W
    EXPECT_EQ(page->model().processes().all().front()->air_flow_m3h, flow);
}

TEST_F(AirPageTest, DragMovesOnlyTheOverlayAndClampsToTheChart) {
    const auto a = add(25, 50);
    const auto b = add(20, 50);
    pick_rows({a, b});
    click("btn_create_proc");
    rendered();
    const AirPageChart probe{*page};
    plot::Axes* ax = probe.ax();
    const QPointF start = probe.pixel_of(*page->model().states().get(a));
    // Adding the points and the process has marked the page dirty already, so the count starts
    // again to measure the drag alone.
    host.dirty_marks = 0;
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The press already selects the state; the moves that follow carry it along.
    EXPECT_EQ(page->model().states().selected_id(), a);
    // Above saturation: held on the curve.
    mouse(QEvent::MouseMove, probe.pixel_at(10, 20), Qt::LeftButton, Qt::NoButton);
    const AirState& s = *page->model().states().get(a);
    // The pointer is at 10 °C and 20 g/kg, while saturated air at 10 °C holds under 8 g/kg. The
    // dry bulb follows the pointer and the humidity ratio is pulled down to the curve.
    EXPECT_DOUBLE_EQ(s.dry_bulb, 10.0);
    EXPECT_NEAR(s.humidity_ratio, psychrometrics::sat_humidity_ratio(10, s.pressure_kPa) * 1000, 1e-6);
    mouse(QEvent::MouseMove, probe.pixel_at(30, 12), Qt::LeftButton, Qt::NoButton);
    // Moves in between do not mark the page dirty. The release marks it once, so a whole drag
    // counts as one change.
    EXPECT_EQ(host.dirty_marks, 0);
    mouse(QEvent::MouseButtonRelease, probe.pixel_at(30, 12), Qt::NoButton);
    // The same axes object shows that the drag redrew without building a new chart, so pointers
    // taken before it, such as the probe's, stay valid.
    EXPECT_EQ(probe.ax(), ax);  // not rebuilt
    EXPECT_EQ(host.dirty_marks, 1);
    // The process is computed again from the dragged start: end minus start, about 20 - 30 = -10
    // K. The state's actual dry bulb is used because the pixel position need not give exactly 30.
    EXPECT_NEAR(page->model().processes().all().front()->results->delta_T, 20.0 - page->model().states().get(a)->dry_bulb, 1e-9);
    EXPECT_EQ(test::cell_text(*states(), 0, 3), QStringLiteral("%1").arg(page->model().states().get(a)->dry_bulb, 0, 'f', 1));
}

TEST_F(AirPageTest, PressOnEmptyAreaClearsSelectionAndZoomModeBlocksClicks) {
    const auto a = add(25, 50);
    rendered();
    const AirPageChart probe{*page};
    // This spot is far above the saturation curve and away from the one state. Adding that state
    // had selected it, so there is a selection for the press to clear.
    mouse(QEvent::MouseButtonPress, probe.pixel_at(-10, 60), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, probe.pixel_at(-10, 60), Qt::NoButton);
    EXPECT_FALSE(page->model().states().selected_id());
    // While the toolbar's zoom is on, the mouse belongs to the toolbar: a press right on the state
    // must not select it.
    w<MplCanvas>("canvas")->toolbar->zoom();
    mouse(QEvent::MouseButtonPress, probe.pixel_of(*page->model().states().get(a)), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, probe.pixel_of(*page->model().states().get(a)), Qt::NoButton);
    EXPECT_FALSE(page->model().states().selected_id());
}

TEST_F(AirPageTest, PickModeCreatesOnTheSaturationCurve) {
    add(25, 50);
    rendered();
    w<QCheckBox>("chk_pick")->setChecked(true);
    // Reset after the set-up, so that the single mark expected below belongs to the picked point.
    host.dirty_marks = 0;
    const AirPageChart probe{*page};
    // The press alone creates the point, with no release needed. The position lies above
    // saturation, so the new state goes onto the curve as a dragged one does.
    mouse(QEvent::MouseButtonPress, probe.pixel_at(10, 20), Qt::LeftButton);
    ASSERT_EQ(page->model().states().size(), 2u);
    const AirState& s = *page->model().states().selected();
    EXPECT_NEAR(s.humidity_ratio, psychrometrics::sat_humidity_ratio(s.dry_bulb, 101.325) * 1000, 1e-6);
    EXPECT_EQ(host.dirty_marks, 1);
    EXPECT_TRUE(hint().startsWith(u"已创建 S2"));
}

TEST_F(AirPageTest, CtrlWheelZoomsAndPlainWheelDoesNot) {
    add(25, 50);
    rendered();
    const AirPageChart probe{*page};
    const plot::View full = probe.ax()->view();
    const QPointF at = probe.pixel_at(20, 10);
    // Without Ctrl the wheel leaves the view alone, so scrolling the page over the chart does not
    // change the zoom.
    wheel(at, Qt::NoModifier, 120);
    EXPECT_EQ(probe.ax()->view(), full);
    wheel(at, Qt::ControlModifier, -120);  // out of the full view: refused
    EXPECT_EQ(probe.ax()->view(), full);
    wheel(at, Qt::ControlModifier, 120);
    const plot::View in = probe.ax()->view();
    // 120 is one notch of a standard wheel, and one notch inwards divides the visible width by
    // 1.22.
    EXPECT_NEAR(in.x1 - in.x0, (full.x1 - full.x0) / 1.22, 1e-9);
}

TEST_F(AirPageTest, FittedViewFollowsTheStates) {
    add(25, 50);
    w<QCheckBox>("chk_fit_view")->setChecked(true);
    const plot::View v = AirPageChart{*page}.ax()->view();
    // A single state at 25 °C gets 8 K on either side: 17 to 33.
    EXPECT_DOUBLE_EQ(v.x0, 17);
    EXPECT_DOUBLE_EQ(v.x1, 33);
}

TEST_F(AirPageTest, LocateGoesThroughTheChartLink) {
    auto* chart = new ChartDouble(host);
    host.psychro = chart;
    // Both steps are needed: the page reaches the chart through the host's link, and the chart
    // must be among the tabs to become the current one.
    host.tabs->insertTab(0, chart, QStringLiteral("焓湿图"));
    add(25, 50);
    click("btn_locate_chart");
    EXPECT_EQ(chart->shown, QStringList{QStringLiteral("S1")});
    EXPECT_EQ(host.tabs->currentWidget(), chart);
}

TEST_F(AirPageTest, RecordFromTheWeatherDataArrivesAsAState) {
    EXPECT_FALSE(page->import_epw_source_index(0));  // no data
    // Two days give 48 hourly records, numbered 0 to 47, so 48 below is the first index past the
    // end.
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::days(QDate(2001, 7, 21), 2).write(dir))));
    test::advance_revision(host, 3);
    // The page has to hear of the new data before it can take records from it.
    page->on_data_changed();
    EXPECT_FALSE(page->import_epw_source_index(48));
    EXPECT_FALSE(page->import_epw_source_index(-1));
    ASSERT_TRUE(page->import_epw_source_index(15, true));
    const AirState& s = *page->model().states().selected();
    EXPECT_EQ(s.name, QStringLiteral("EPW_7月21日16时"));  // record 15 is hour 16, observed at 16:00
    EXPECT_EQ(s.source, QStringLiteral("EPW"));
    // The record number and the data revision are kept with the state, so a later sync can find
    // the same record again and tell which data it came from.
    EXPECT_EQ(s.meta["source_index"], 15);
    EXPECT_EQ(s.meta["source_revision"], 3);
    EXPECT_NEAR(s.pressure_kPa, page->model().pressure_kpa(), 1e-12);
    EXPECT_NEAR(s.dry_bulb, host.epw->get(u"drybulb")(15), 1e-9);
    EXPECT_EQ(host.tabs->currentWidget(), page);
}

// The chart toolbar's 保存图片 writes the system as the canvas shows it: the states and their
// names are animated artists, and every format holds them.
TEST_F(AirPageTest, SavedChartHoldsTheStatesOfATemplate) {
    if (!template_system_on_chicago()) GTEST_SKIP() << "chicago.epw not available";
    ASSERT_GE(page->model().states().all().size(), 4u);
    w<QCheckBox>("chk_labels")->setChecked(true);  // whole names, not their abbreviations
    // The label option and the commit come before rendering, so the saved files show whole names.
    page->model().commit({AirChange::Structure});
    rendered();

    NavigationToolbar* toolbar = w<MplCanvas>("canvas")->toolbar;
    ASSERT_NE(toolbar, nullptr);
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    // The files go to the screenshot folder when one is named, for a look by eye, and otherwise to
    // the test's temporary directory.
    const QString folder = shots.isEmpty() ? dir.path() : shots;
    const QString stem = folder + QStringLiteral("/air_template_chart.");
    for (const char* suffix : {"png", "svg", "pdf"}) toolbar->save_figure_to(stem + QLatin1String(suffix));
    // The names are searched for as plain text, so the SVG has to hold its labels as text and not
    // as outlines.
    const QString svg = QString::fromUtf8(test::read_file(stem + QStringLiteral("svg")));
    // Text taken from a PDF may be spaced differently from the original, so both the page text and
    // each name are compacted before comparing.
    const QString pdf = test::compact(test::pdf_text(stem + QStringLiteral("pdf")));
    for (const AirState* state : page->model().states().all()) {
        EXPECT_TRUE(svg.contains(state->name)) << state->name.toStdString();
        EXPECT_TRUE(pdf.contains(test::compact(state->name))) << state->name.toStdString();
    }
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(AirPageTest, Screenshots) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    if (!template_system_on_chicago()) GTEST_SKIP() << "chicago.epw not available";
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host.window().resize(size);
        for (const char* mode : {"dark", "light"}) {
            theme::apply_theme(*app, QString::fromLatin1(mode));
            // A new theme or window size does not change the model, so a structural change is
            // announced to have the chart drawn again with the new colours.
            page->model().commit({AirChange::Structure});
            rendered();
            // Layout and paint events still in the queue are handled first, or the grab could show
            // the page half updated.
            QCoreApplication::processEvents();
            page->grab().save(QStringLiteral("%1/air_%2x%3_%4.png").arg(out).arg(size.width()).arg(size.height()).arg(QLatin1String(mode)));
        }
    }

    // The other sources, then the calculation book in each format for a look.
    click("btn_design_s");
    click("btn_design_w");
    const auto ddy = test::test_data_file(QStringLiteral("chicago.ddy"));
    const auto stat = test::test_data_file(QStringLiteral("chicago.stat"));
    // Both files are optional: without them the remaining pictures are still taken, just without
    // these sources.
    if (ddy && stat) {
        ASSERT_TRUE(page->import_ddy_from(*ddy));
        click("btn_add_design_condition");
        ASSERT_TRUE(page->import_stat_from(*stat));
    }
    // A dry state with a process above it, and a cooling that cannot dry: edge labels and a
    // long check text in the book.
    const auto dry = page->model().states().create(24.0, 0.1, QStringLiteral("Chicago干燥")).id;
    page->model().processes().create(dry, page->model().states().create(24.0, 6.0, QStringLiteral("加湿后")).id, QStringLiteral("HUMIDIFICATION"));
    // Both ends hold 10 g/kg, whose dew point is near 14 °C, so cooling to 20 °C condenses
    // nothing. The declared type contradicts that.
    page->model().processes().create(page->model().states().create(30.0, 10.0, QStringLiteral("进风")).id, page->model().states().create(20.0, 10.0, QStringLiteral("出风")).id,
                    QStringLiteral("COOLING_DEHUMIDIFICATION"), QStringLiteral("表冷"), 3600);
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host.window().resize(size);
        page->model().commit({AirChange::Structure});
        rendered();
        QCoreApplication::processEvents();
        page->grab().save(QStringLiteral("%1/air_edges_%2x%3.png").arg(out).arg(size.width()).arg(size.height()));
    }
    for (const char* suffix : {"html", "xlsx", "pdf"})
        page->export_calculation_to(QStringLiteral("%1/air_book.%2").arg(out, QLatin1String(suffix)));
    // The button's parent is the group that holds it, so the grab shows the whole set of source
    // controls.
    auto* sources = find_named<QPushButton>(*page, "btn_import_hour")->parentWidget();
    sources->grab().save(QStringLiteral("%1/air_sources.png").arg(out));
    find_named<QPushButton>(*page, "btn_import_ddy")->parentWidget()->grab().save(QStringLiteral("%1/air_ddy.png").arg(out));
    page->grab().save(QStringLiteral("%1/air_with_sources.png").arg(out));
}

}  // namespace
}  // namespace tavoline
