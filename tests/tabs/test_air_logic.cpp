// The air-handling page's rules that need no page: chart labels, views, zoom, the saturation
// limit, the click order of the state table and the mixing form's ratio line.

#include "core/hvac_units.h"
#include "core/psychrometrics.h"
#include "charts/psychro_chart.h"
#include "tabs/air_handling/air_handling_chart.h"
#include "tabs/air_handling/air_handling_dialogs.h"
#include "tabs/air_handling/air_handling_tables.h"
#include "support/table_cells.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace tavoline {
namespace {

namespace ac = air_handling_chart;

// An hourly weather name becomes month·day·hour with the zero of the hour kept, as 12月31日03时 gives
// E12·31·03. Design and mixing points shrink to one character. Other names keep their first two
// characters, which also covers "EPW_x", a name with the prefix but no date, and "Z", which is
// shorter than two.
TEST(AirChartRules, AbbreviationsOfStateNames) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"EPW_7月21日15时", u"E7·21·15"}, {u"EPW_12月31日03时", u"E12·31·03"}, {u"夏季设计点 0.4%", u"夏"},
        {u"冬季设计点 99.6%", u"冬"},      {u"混合点(A+B)", u"混"},           {u"S12", u"S1"},
        {u"EPW_x", u"EP"},                 {u"Z", u"Z"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ac::abbr(QString::fromUtf16(name)), QString::fromUtf16(expected)) << QString::fromUtf16(name).toStdString();
    }
}

// The label is pushed to the side opposite the summed directions of the processes at a point, and
// its anchors flip with it. With no net direction it falls back to the upper right, offset (7, 8).
TEST(AirChartRules, LabelGoesAwayFromProcesses) {
    const QPointF at(20, 8);
    EXPECT_EQ(ac::label_offset_for(at, {}), (ac::LabelPlacement{{7, 8}, ac::HAnchor::Left, ac::VAnchor::Bottom}));
    // Processes leading right and up: label left and below.
    EXPECT_EQ(ac::label_offset_for(at, {{30, 8}, {20, 12}}),
              (ac::LabelPlacement{{-9, -9}, ac::HAnchor::Right, ac::VAnchor::Top}));
    // Two processes that cancel, and one to a coincident point, count as none.
    EXPECT_EQ(ac::label_offset_for(at, {{30, 8}, {10, 8}, {20, 8}}).offset_pt, QPointF(7, 8));
}

// A lone point at 25 °C gets 8 °C on either side, while one at 58 °C has its right edge stopped at
// 60. The top follows the highest point between two bounds: 10 g/kg gives 13, 5 g/kg gives the
// floor of 12 and 80 g/kg gives the cap of 90. Without points there is no view at all, so callers
// must test the optional.
TEST(AirChartRules, FittedView) {
    EXPECT_FALSE(ac::fitted_view({}));
    const plot::View one = *ac::fitted_view({{25, 10}});
    EXPECT_DOUBLE_EQ(one.x0, 17);
    EXPECT_DOUBLE_EQ(one.x1, 33);
    EXPECT_DOUBLE_EQ(one.y0, 0);
    EXPECT_DOUBLE_EQ(one.y1, 13);
    const plot::View hot = *ac::fitted_view({{58, 5}});
    EXPECT_DOUBLE_EQ(hot.x0, 47.5);
    EXPECT_DOUBLE_EQ(hot.x1, 60);
    EXPECT_DOUBLE_EQ(hot.y1, 12);  // everything below 9.2 g/kg
    EXPECT_DOUBLE_EQ(ac::fitted_view({{-30, 1}, {70, 80}})->y1, 90);
}

// A view that overhangs an edge is shifted, not trimmed, so panning does not change the zoom:
// -25..5 moves by 5 to -20..10. Only a span larger than the chart is cut, as -5..100 g/kg is to
// 0..90.
TEST(AirChartRules, ViewClampKeepsSpans) {
    const struct {
        plot::View in, out;
    } cases[] = {
        {{-25, 5, 0, 10}, {-20, 10, 0, 10}},
        {{50, 70, 0, 10}, {40, 60, 0, 10}},
        {{-30, 70, 0, 10}, {-20, 60, 0, 10}},  // wider than the chart: cut
        {{0, 10, -2, 10}, {0, 10, 0, 12}},
        {{0, 10, 85, 95}, {0, 10, 80, 90}},
        {{0, 10, -5, 100}, {0, 10, 0, 90}},
    };
    for (const auto& c : cases) EXPECT_EQ(ac::clamp_view(c.in), c.out) << c.in.x0 << " " << c.in.y0;
}

TEST(AirChartRules, SevereColdMovesTheLowLimit) {
    // A design point at -20.0 °C sits wholly inside once the limit is the tick below it.
    const double t_low = psychro_chart::view_t_low(-20.0);
    // The limit moves a whole step down even though -20 is itself a tick, so that the point does
    // not lie on the chart's edge.
    EXPECT_EQ(t_low, -25.0);
    EXPECT_DOUBLE_EQ(ac::fitted_view({{-20, 0.5}, {20, 8}})->x0, -20.0);  // the fixed range cut it at its edge
    EXPECT_DOUBLE_EQ(ac::fitted_view({{-20, 0.5}, {20, 8}}, t_low)->x0, -25.0);
    EXPECT_EQ(ac::clamp_view({-30, 0, 0, 10}, -35.0), (plot::View{-30, 0, 0, 10}));
    // The view starts 5 °C below the lowered limit and is shifted by that much, keeping its 40 °C
    // span.
    EXPECT_EQ(ac::clamp_view({-40, 0, 0, 10}, -35.0), (plot::View{-35, 5, 0, 10}));
    EXPECT_TRUE(ac::zoom_view({-35, 55, 0, 50}, {20, 20}, false, -35.0) == std::nullopt);  // 110 °C > 95
    // 70 °C times 1.22 is 85.4 °C, which still fits into the 95 °C between -35 and 60, so this
    // zoom is granted.
    EXPECT_TRUE(ac::zoom_view({-30, 40, 0, 50}, {20, 20}, false, -35.0));
    EXPECT_EQ(ac::clamp_point(-32, 0.2, 101.325, -35.0).x(), -32.0);
}

// One wheel step scales the distances from the cursor to each edge by 1.22, which keeps the value
// under the cursor in place. A step that would pass a width limit gives no view instead of a
// clamped one: 80 °C would grow to 97.6 °C, wider than the chart.
TEST(AirChartRules, WheelZoomKeepsCursorAndRefusesLimits) {
    EXPECT_FALSE(ac::zoom_view({-20, 60, 0, 50}, {20, 20}, false));  // full width out
    EXPECT_FALSE(ac::zoom_view({10, 12.2, 0, 30}, {11, 10}, true));  // 2.2 / 1.22 < 2
    const plot::View in = *ac::zoom_view({0, 40, 0, 30}, {10, 10}, true);
    EXPECT_NEAR(in.x0, 10 - 10 / 1.22, 1e-12);
    EXPECT_NEAR(in.x1, 10 + 30 / 1.22, 1e-12);
    EXPECT_NEAR(in.y1, 10 + 20 / 1.22, 1e-12);
    // The lower edge lies 4.5 below the cursor, and 4.5 times 1.22 is 5.49, which would put it at
    // -0.49 g/kg before the clamp.
    const plot::View out = *ac::zoom_view({0, 40, 0.5, 30}, {10, 5}, false);
    EXPECT_DOUBLE_EQ(out.y0, 0.0);  // never below 0 g/kg
}

// A point above the saturation curve drops straight down onto it with its temperature unchanged.
// The curve function returns kg/kg while the chart works in g/kg, hence the factor 1000.
TEST(AirChartRules, PointsStayOnTheChartAndBelowSaturation) {
    const double p = 101.325;
    const QPointF above = ac::clamp_point(25, 80, p);
    EXPECT_DOUBLE_EQ(above.x(), 25);
    EXPECT_NEAR(above.y(), psychrometrics::sat_humidity_ratio(25, p) * 1000, 1e-9);
    EXPECT_EQ(ac::clamp_point(75, -3, p), QPointF(60, 0));
    // A higher pressure saturates lower.
    EXPECT_LT(ac::clamp_point(30, 80, 110).y(), ac::clamp_point(30, 80, p).y());
}

// The offset is perpendicular to the process line and 12 long. A process whose ends coincide has
// no normal, so it gets a zero offset rather than a division by zero length.
TEST(AirChartRules, ProcessLabelOffsetIsNormal) {
    EXPECT_EQ(ac::process_label_offset({0, 0}, {10, 0}), QPointF(0, 12));
    EXPECT_EQ(ac::process_label_offset({0, 0}, {0, 0}), QPointF(0, 0));
}

// Each call passes the whole current selection: ids no longer in it are dropped, those that stay
// keep their place, and new ones are appended in ascending order. Thus [1] with the selection {5,
// 1, 4, 2} keeps 1 in front and adds 2, 4, 5.
TEST(AirTableRules, ClickOrderFollowsTheUser) {
    std::vector<std::int64_t> order;
    air_handling_tables::update_click_order(order, {3});
    air_handling_tables::update_click_order(order, {1, 3});
    EXPECT_EQ(order, (std::vector<std::int64_t>{3, 1}));
    air_handling_tables::update_click_order(order, {1});
    EXPECT_EQ(order, (std::vector<std::int64_t>{1}));
    air_handling_tables::update_click_order(order, {5, 1, 4, 2});  // a Shift range: ascending
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 4, 5}));
    air_handling_tables::update_click_order(order, {});
    EXPECT_TRUE(order.empty());
}

// A row is found by its id however the states changed since the last fill: refilled in a new
// order, a state gone, a state added; a state removed before the refill shows nothing.
TEST(AirTableRules, RowsAreFoundByIdAfterEveryChange) {
    namespace at = air_handling_tables;
    AirStateManager sm;
    for (int i = 0; i < 6; ++i) sm.create(20.0 + i, 8.0);
    const std::unique_ptr<QTableView> table(at::create_state_table(nullptr, sm));
    QTableView& t = *table;
    // Checks the lookup both ways, row to id and id to row, against the manager's order. A failed
    // ASSERT leaves only this lambda, so the test carries on with its next step.
    const auto refill_and_check = [&](const char* after) {
        at::populate_state_table(t, sm.all(), QStringLiteral("SI"));
        ASSERT_EQ(t.model()->rowCount(), int(sm.size())) << after;
        for (int r = 0; r < t.model()->rowCount(); ++r) {
            const auto id = at::row_id(t, r);
            ASSERT_TRUE(id) << after;
            EXPECT_EQ(*id, sm.all()[std::size_t(r)]->id) << after;
            EXPECT_EQ(at::row_of(t, *id), r) << after;
            EXPECT_EQ(test::cell_text(t, r, at::S_ID), QString::number(*id)) << after;
        }
    };
    refill_and_check("fill");
    EXPECT_EQ(at::row_of(t, 999), -1);
    EXPECT_FALSE(at::row_id(t, -1));
    // Six rows are numbered 0 to 5, so this is the first row past the end.
    EXPECT_FALSE(at::row_id(t, 6));
    // The id is copied because the state changes position next and is then removed; the number
    // stays usable for asking where it went.
    const std::int64_t first = sm.all().front()->id;
    sm.move(first, 3);
    refill_and_check("refill");
    EXPECT_EQ(at::row_of(t, first), 3);
    sm.remove(first);
    refill_and_check("remove");
    EXPECT_EQ(at::row_of(t, first), -1);
    const std::int64_t added = sm.create(30.0, 8.0).id;
    refill_and_check("insert");
    // Five states remained in rows 0 to 4, so the new one is appended as row 5.
    EXPECT_EQ(at::row_of(t, added), 5);
    // No refill follows, so the table still has row 5 while its state is gone; the cell must come
    // out blank.
    sm.remove(added);
    EXPECT_EQ(test::cell_text(t, 5, at::S_TDB), QString());
}

// What the two tables show beside the texts, and which entries reach the page: only an entry
// into an editable cell that differs from what the cell shows, before the cell is told changed.
TEST(AirTableRules, CellsShowTheManagersAndPassOnlyChangingEntries) {
    namespace at = air_handling_tables;
    AirStateManager sm;
    ProcessManager pm(sm);
    // The reference is used again after the next create, so the test relies on the manager keeping
    // a state at its address as more are added.
    AirState& a = sm.create(30, 10, QStringLiteral("<b>A</b>"), QStringLiteral("EPW"));
    a.meta = {{"source_stale", true}};
    const auto b = sm.create(20, 10, QStringLiteral("B")).id;
    pm.create(a.id, a.id, QStringLiteral("HEATING"));  // one end twice: an error
    pm.create(a.id, b, QStringLiteral("SENSIBLE_COOLING"));
    // The tables have no parent, so these pointers own them. They are declared after the managers
    // they show and are therefore destroyed before them.
    const std::unique_ptr<QTableView> states(at::create_state_table(nullptr, sm));
    const std::unique_ptr<QTableView> procs(at::create_process_table(nullptr, pm));
    at::populate_state_table(*states, sm.all(), QStringLiteral("SI"));
    at::populate_process_table(*procs, pm.all(), QStringLiteral("SI"));
    const QAbstractItemModel& s = *states->model();
    const QAbstractItemModel& p = *procs->model();

    EXPECT_EQ(test::cell_text(*states, 0, at::S_SOURCE), QStringLiteral("EPW时刻（需同步）"));
    EXPECT_EQ(s.index(0, at::S_SOURCE).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(QString::fromLatin1(at::STALE_COLOR)));
    // An invalid value, not a default colour, leaves the ordinary cell to the view's own style.
    EXPECT_FALSE(s.index(1, at::S_SOURCE).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(s.index(0, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("[需同步：当前EPW已变化]｜EPW逐时导入"));
    EXPECT_EQ(s.index(0, at::S_ID).data(Qt::UserRole).toLongLong(), a.id);
    EXPECT_EQ(s.headerData(at::S_TDB, Qt::Horizontal).toString(), QStringLiteral("干球°C"));
    EXPECT_EQ(s.headerData(at::S_TDB, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("干球温度（可双击编辑）"));
    // The cell carries the name with its markup characters as typed; escaping belongs to the
    // inspector's HTML, checked in the next test.
    EXPECT_EQ(test::cell_text(*procs, 1, 3), QStringLiteral("<b>A</b>→B"));
    EXPECT_EQ(p.index(0, 4).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(QStringLiteral("#5b2630")));
    EXPECT_TRUE(p.index(0, 4).data(Qt::ToolTipRole).toString().contains(u"⚠"));
    EXPECT_FALSE(p.index(1, 4).data(Qt::BackgroundRole).isValid());

    // All entries go into row 0. `editable` is the cell's flag and `passed` says whether the entry
    // is reported; an editable cell showing the same text has the first without the second.
    struct Case {
        QTableView* table;
        int column;
        QString entry;
        bool editable, passed;
    } const cases[] = {
        {states.get(), at::S_NAME, QStringLiteral("甲"), true, true},
        {states.get(), at::S_NAME, QStringLiteral("<b>A</b>"), true, false},  // as shown
        {states.get(), at::S_TDB, QStringLiteral("30"), true, true},          // the same value, other text
        {states.get(), at::S_TDB, QStringLiteral("30.0"), true, false},
        {states.get(), at::S_RH, QStringLiteral("abc"), true, true},          // the page refuses it
        {states.get(), 5, QStringLiteral("9"), false, false},                 // a derived column
        {states.get(), at::S_ID, QStringLiteral("9"), false, false},
        {procs.get(), at::P_NAME, QStringLiteral("管路一"), true, true},
        {procs.get(), at::P_SENSIBLE, QStringLiteral("5"), true, true},
        {procs.get(), at::P_LATENT, QStringLiteral("5"), true, true},
        {procs.get(), at::P_FLOW, QStringLiteral("0"), true, false},
        {procs.get(), at::P_FLOW, QStringLiteral("100"), true, true},
        {procs.get(), 9, QStringLiteral("5"), false, false},
    };
    // The listener only records and stores nothing in the managers, so the cells keep their first
    // texts through all cases. That is why "<b>A</b>" still counts as unchanged after 甲 was
    // entered, and why 30 differs from the shown 30.0.
    for (const Case& c : cases) {
        at::AirTableModel& model = at::model_of(*c.table);
        // Both signals write into one list, so the comparison covers their order as well as their
        // content: the page hears of the edit first, and the view is told to repaint that single
        // cell afterwards.
        std::vector<std::string> heard;
        const auto on_edit = QObject::connect(&model, &at::AirTableModel::edited, [&](int row, int column, const QString& text) {
            heard.push_back("edited " + std::to_string(row) + "," + std::to_string(column) + " " + text.toStdString());
        });
        const auto on_change = QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
            heard.push_back("changed " + std::to_string(from.row()) + "," + std::to_string(to.column()));
        });
        const std::string what = std::to_string(c.column) + " " + c.entry.toStdString();
        EXPECT_EQ(test::commit_entry(*c.table, 0, c.column, c.entry), c.passed) << what;
        const std::string at_cell = "0," + std::to_string(c.column);
        const std::vector<std::string> expected = c.passed ? std::vector<std::string>{"edited " + at_cell + " " + c.entry.toStdString(), "changed " + at_cell}
                                                           : std::vector<std::string>{};
        EXPECT_EQ(heard, expected) << what;
        EXPECT_EQ(bool(model.flags(model.index(0, c.column)) & Qt::ItemIsEditable), c.editable) << what;
        // The models outlive this pass of the loop, but the lambdas refer to its `heard`; a
        // connection left in place would write to a destroyed vector in the next case.
        QObject::disconnect(on_edit);
        QObject::disconnect(on_change);
    }
}

// Surrounding blanks are accepted, while other text and an empty entry give no number instead of
// zero.
TEST(AirTableRules, NumbersAndEscapedInspector) {
    EXPECT_EQ(air_handling_tables::parse_number(QStringLiteral(" 25.5 ")), 25.5);
    EXPECT_FALSE(air_handling_tables::parse_number(QStringLiteral("abc")));
    EXPECT_FALSE(air_handling_tables::parse_number(QString()));
    AirStateManager sm;
    ProcessManager pm(sm);
    const auto a = sm.create(30, 10, QStringLiteral("<img src=x>")).id;
    const auto b = sm.create(20, 10, QStringLiteral("B")).id;
    // Markup stands in both a state's name and the process's own name, because the inspector puts
    // both into HTML and each must be escaped there.
    Process& p = pm.create(a, b, std::nullopt, QStringLiteral("<b>P</b>"));
    const QString html = air_handling_tables::inspector_html(&p, sm, QStringLiteral("SI"));
    EXPECT_FALSE(html.contains(u"<img"));
    EXPECT_TRUE(html.contains(u"&lt;img src=x&gt;"));
    EXPECT_TRUE(html.contains(u"&lt;b&gt;P&lt;/b&gt;"));
}

// The shares come from each flow over the sum, as 1000 of 4000 gives 25%. The flows are taken as
// already being in the named unit: 1059 and 1059 with IP read 2118 cfm, with no conversion.
TEST(AirMixingForm, RatioLine) {
    EXPECT_EQ(mixing_ratio_text(QStringLiteral("OA"), QStringLiteral("RA"), 1800, 1800),
              QStringLiteral("混合比例 OA : RA ≈ 50% : 50%；混合点风量 = 3600 m³/h"));
    EXPECT_EQ(mixing_ratio_text(QStringLiteral("OA"), QStringLiteral("RA"), 1000, 3000),
              QStringLiteral("混合比例 OA : RA ≈ 25% : 75%；混合点风量 = 4000 m³/h"));
    EXPECT_EQ(mixing_ratio_text(QStringLiteral("OA"), QStringLiteral("RA"), 1059, 1059, QStringLiteral("IP")),
              QStringLiteral("混合比例 OA : RA ≈ 50% : 50%；混合点风量 = 2118 cfm"));
}

// The page's two forms speak the unit system chosen: flows in cfm, states in °F and gr/lb in
// IP, and what they return is SI.
TEST(AirForms, SpeakTheChosenUnits) {
    const std::unique_ptr<AirHandlingDialogs> forms = make_qt_air_handling_dialogs();
    forms->unit_system = QStringLiteral("IP");
    QStringList seen;
    // Reads the open form, sets each flow box to `value` in its own unit and accepts.
    const auto answer = [&](double value) {
        QTimer::singleShot(0, [&seen, value] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            for (auto* box : dialog->findChildren<QDoubleSpinBox*>()) {
                // The text is noted before the box is changed, so `seen` holds what the form
                // proposed: 3600 m³/h appears as 2119 cfm.
                seen << box->suffix() + QLatin1Char('=') + box->text();
                if (box->suffix() == u" cfm") box->setValue(value);
            }
            for (auto* label : dialog->findChildren<QLabel*>()) seen << label->text();
            dialog->accept();
        });
    };
    answer(1000.0);
    const auto flows = forms->mixing_flows(nullptr, {QStringLiteral("OA"), 26.0, 10.0}, {QStringLiteral("RA"), 20.0, 8.0}, 3600.0);
    ASSERT_TRUE(flows);
    // The 1000 typed as cfm comes back as about 1699 m³/h.
    EXPECT_NEAR(flows->first, 1000.0 / hvac_units::M3H_TO_CFM, 1e-9);
    EXPECT_TRUE(seen.contains(QStringLiteral(" cfm=2119 cfm"))) << seen.join(u'|').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("OA（78.8°F / 70.0 gr/lb）"))) << seen.join(u'|').toStdString();
    EXPECT_FALSE(seen.join(u'|').contains(u"m³/h")) << seen.join(u'|').toStdString();

    // Cleared so that the search for °C below looks at the second form alone.
    seen.clear();
    answer(2000.0);
    const auto options = forms->template_options(nullptr, true, true, TemplateOptions{});
    ASSERT_TRUE(options);
    EXPECT_NEAR(options->total_flow_m3h, 2000.0 / hvac_units::M3H_TO_CFM, 1e-9);
    // Only the flow boxes were changed, so the temperatures show the round trip of the defaults:
    // 12.5 °C is offered as 54.50 °F and must return as 12.5.
    EXPECT_NEAR(options->cooling_leaving_c, 12.5, 1e-9);
    EXPECT_NEAR(options->supply_c, 18.0, 1e-9);
    EXPECT_TRUE(seen.contains(QStringLiteral(" °F=54.50 °F"))) << seen.join(u'|').toStdString();
    EXPECT_FALSE(seen.join(u'|').contains(u"°C")) << seen.join(u'|').toStdString();
}

}  // namespace
}  // namespace tavoline
