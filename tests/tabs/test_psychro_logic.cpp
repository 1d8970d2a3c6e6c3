// The pure logic of the psychrometric page: view limits, zoom, snapping, frequency cells,
// readout texts, marks, table cells, CSV and clipboard texts, and the project section check.

#include "core/errors.h"
#include "core/hvac_process.h"
#include "tabs/psychro/psychro_chart_interaction.h"
#include "tabs/psychro/psychro_marks.h"
#include "tabs/psychro/psychro_state.h"
#include "tabs/psychro/psychro_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavoline {
namespace {

namespace pci = psychro_chart_interaction;

// A view is x0, x1, y0, y1. Its span is kept where it fits and shifted back inside -20 to 60 °C
// and 0 to 90 g/kg; a span that does not fit becomes the whole range of that axis.
TEST(PsychroView, ClampKeepsTheSpanInsideTheViewRange) {
    struct Case {
        plot::View in, out;
    };
    // The axes are handled apart from each other. In the fourth case the 100 °C span is cut to
    // -20..60, while the 25 g/kg span is only moved from -5..20 to 0..25.
    const Case cases[] = {
        {{-25, 5, 0, 30}, {-20, 10, 0, 30}},   // pan past the left edge stops there
        {{40, 70, 10, 40}, {30, 60, 10, 40}},  // and past the right edge
        {{0, 30, 0, 95}, {0, 30, 0, 90}},      // a view taller than the range becomes the range
        {{-30, 70, -5, 20}, {-20, 60, 0, 25}},
        {{0, 30, 5, 40}, {0, 30, 5, 40}},
    };
    for (const Case& c : cases) EXPECT_EQ(pci::clamp_view(c.in), c.out) << c.in.x0 << " " << c.in.y0;
}

TEST(PsychroView, AChartWidenedForSevereColdPansAndZoomsAsFarAsItsOwnLowEnd) {
    // The second argument replaces -20 as the low end. The span of 30 is kept and moved to start
    // at -25.
    EXPECT_EQ(pci::clamp_view({-30, 0, 0, 30}, -25.0), (plot::View{-25, 5, 0, 30}));
    EXPECT_EQ(pci::clamp_view({-24, 6, 0, 30}, -25.0), (plot::View{-24, 6, 0, 30}));
    EXPECT_EQ(pci::clamp_view({-40, 70, 0, 30}, -25.0), (plot::View{-25, 60, 0, 30}));
    // Zooming in from the full widened range is allowed: the new view is smaller than the 85 °C
    // that a low end of -25 gives.
    EXPECT_TRUE(pci::wheel_zoom({-25, 60, 0, 90}, {20, 10}, 1.0, -25.0));
    EXPECT_FALSE(pci::wheel_zoom({-25, 60, 0, 80}, {20, 10}, -1.0, -25.0));  // 95 °C wide: refused
    EXPECT_TRUE(pci::wheel_zoom({-20, 55, 0, 70}, {20, 10}, -1.0, -30.0));    // 84 °C fits -30..60
}

// One wheel step changes both spans by a factor of 1.12, and the point under the cursor keeps its
// place. A step that would leave the permitted spans gives an empty optional, so the caller keeps
// the view it has.
TEST(PsychroView, WheelZoomsAboutTheCursorWithinTheSpanLimits) {
    const auto in = pci::wheel_zoom({-20, 60, 0, 90}, {20, 10}, 1.0);
    ASSERT_TRUE(in.has_value());
    // The cursor is at 20, which is 40 from the left edge, and 40 / 1.12 = 35.714, so the edge
    // moves to 20 - 35.714 = -15.714. The lower edge follows in the same way: 10 - 10 / 1.12 =
    // 1.071.
    EXPECT_NEAR(in->x0, -15.714, 1e-3);
    EXPECT_NEAR(in->x1, 55.714, 1e-3);
    EXPECT_NEAR(in->y0, 1.071, 1e-3);
    EXPECT_NEAR(in->y1, 81.429, 1e-3);
    EXPECT_FALSE(pci::wheel_zoom({-20, 60, 0, 90}, {20, 10}, -1.0));  // wider than the range: refused
    // 2.1 / 1.12 = 1.875, below the limit of 2. The humidity span alone would have allowed the
    // step, so one axis is enough to refuse it.
    EXPECT_FALSE(pci::wheel_zoom({10, 12.1, 5, 20}, {11, 10}, 1.0));   // below 2 °C: refused
    EXPECT_FALSE(pci::wheel_zoom({10, 30, 5, 7.1}, {11, 6}, 1.0));     // below 2 g/kg: refused
    // No wheel movement gives no new view.
    EXPECT_FALSE(pci::wheel_zoom({10, 30, 5, 25}, {11, 6}, 0.0));
    // The lower edge would come to 5 - 4.9 * 1.12 = -0.488, a negative humidity ratio. The step is
    // still carried out because its span fits; just the edge is corrected.
    const auto out = pci::wheel_zoom({0, 10, 0.1, 10}, {1, 5}, -1.0);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->y0, 0.0);  // raised to 0
}

TEST(PsychroView, SnapRadiusAndNearestPoint) {
    // The smallest size here gives 8 and the largest 18, both exactly, with the two usual sizes in
    // between. A tiny point so stays easy to hit and a huge one does not catch the cursor from far
    // away.
    EXPECT_DOUBLE_EQ(pci::hover_snap_radius(5.0), 8.0);
    EXPECT_NEAR(pci::hover_snap_radius(38.0), 13.25, 0.01);
    EXPECT_NEAR(pci::hover_snap_radius(56.0), 15.22, 0.01);
    EXPECT_DOUBLE_EQ(pci::hover_snap_radius(500.0), 18.0);
    const std::vector<QPointF> points{{10, 10}, {20, 10}, {0, 10}, {40, 40}};
    EXPECT_EQ(pci::nearest_point(points, {15, 10}, 8.0), 0);  // a tie goes to the first
    // The distance is sqrt(2² + 3²) = 3.6, within the radius of 8. The result is a position in the
    // list and not a record.
    EXPECT_EQ(pci::nearest_point(points, {38, 37}, 8.0), 3);
    // The two closest points are both about 18 away. Nothing within the radius is an empty result,
    // the same as for an empty list.
    EXPECT_FALSE(pci::nearest_point(points, {30, 25}, 8.0));
    EXPECT_FALSE(pci::nearest_point({}, {0, 0}, 30.0));
}

TEST(PsychroView, FrequencyCellHoldsItsLowerEdges) {
    FrequencyGrid grid;
    // Edges are one more than cells: three edges give two cells on each axis, and counts is
    // indexed with the x cell first.
    grid.x_edges = Eigen::ArrayXd::LinSpaced(3, 0.0, 10.0);  // 0, 5, 10
    grid.y_edges = Eigen::ArrayXd::LinSpaced(3, 0.0, 4.0);   // 0, 2, 4
    grid.counts = array_ops::Counts2d::Zero(2, 2);
    grid.counts(1, 0) = 3;
    // The total is set apart from the counts, whose sum is 3. The share must use it: 3 / 8 = 37.5
    // %, where the sum would give 100 %.
    grid.total = 8;
    // Both coordinates lie exactly on an edge. The 5.0 ends cell 0 and starts cell 1, and it
    // belongs to cell 1, because a cell holds its lower edges.
    const auto cell = pci::frequency_cell(grid, 5.0, 0.0);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->ix, 1);
    EXPECT_EQ(cell->count, 3);
    EXPECT_DOUBLE_EQ(cell->share, 37.5);
    EXPECT_EQ(pci::frequency_status(*cell),
              QStringLiteral(" ■ 频率网格  |  DBT 5.00–10.00°C  |  W 0.00–2.00 g/kg  |  3 小时  |  占所选时段 37.500%"));
    EXPECT_FALSE(pci::frequency_cell(grid, 10.0, 1.0));  // the top edge belongs to no cell
    // Outside on one axis is enough: 4.5 is above the last y edge although 3.0 is a good x, and
    // the next check is below the first x edge.
    EXPECT_FALSE(pci::frequency_cell(grid, 3.0, 4.5));
    EXPECT_FALSE(pci::frequency_cell(grid, -0.1, 1.0));
}

TEST(PsychroReadout, TextsOfAStateAndOfWhatWasNotComputed) {
    // A null state is the normal reset of the readout and gives a dash in all seven places. The
    // order is fixed: DBT, W, WBT, RH, h, DPT, v, and the checks below use it by index.
    const auto reset = pci::readout_texts(nullptr);
    EXPECT_EQ(reset, (std::array<QString, 7>{QStringLiteral("DBT —°C"), QStringLiteral("W —g/kg"),
                                             QStringLiteral("WBT —°C"), QStringLiteral("RH —%"),
                                             QStringLiteral("h —kJ/kg"), QStringLiteral("DPT —°C"),
                                             QStringLiteral("v —m³/kg")}));
    const MoistAirState state = hvac_process::state_from_TW(25.0, 10.0, 101.325);
    const auto texts = pci::readout_texts(&state);
    EXPECT_EQ(texts[0], QStringLiteral("DBT 25.00°C"));
    EXPECT_EQ(texts[1], QStringLiteral("W 10.00 g/kg"));
    EXPECT_EQ(texts[3], QStringLiteral("RH 50.6%"));
    EXPECT_EQ(texts[6], QStringLiteral("v 0.858 m³/kg"));
    // Only the start is compared, which leaves the last digits of the enthalpy open.
    EXPECT_TRUE(texts[4].startsWith(QStringLiteral("h 50.6")));
    // A copy with one value taken out: that place shows the dash while the others keep their
    // numbers.
    MoistAirState partial = state;
    partial.Twb = NAN;  // never "nan"
    EXPECT_EQ(pci::readout_texts(&partial)[2], QStringLiteral("WBT —°C"));
    // For a point that is no possible state, the two coordinates are still known and shown, but
    // the quantities derived from them are not.
    const auto invalid = pci::invalid_readout_texts(20.0, 15.7);
    EXPECT_EQ(invalid[0], QStringLiteral("DBT 20.00°C"));
    EXPECT_EQ(invalid[1], QStringLiteral("W 15.70 g/kg"));
    EXPECT_EQ(invalid[3], QStringLiteral("RH —%"));
    // Saturated air at 20 °C and this pressure holds about 14.7 g/kg, so 15.7 lies above the
    // saturation line.
    EXPECT_FALSE(hvac_process::is_valid_TW(20.0, 15.7, 101.325));
}

TEST(PsychroReadout, ScenarioTextsAndSignedNumbers) {
    // A missing name and missing numbers are different cases: without a name nothing is mapped,
    // while a name with NaN is a scenario with no values assigned. PMV is written with its sign
    // and two decimals, PPD with one.
    EXPECT_EQ(pci::scenario_text(std::nullopt, NAN, NAN), QStringLiteral("室内PMV尚未映射"));
    EXPECT_EQ(pci::scenario_text(QStringLiteral("办公"), NAN, NAN), QStringLiteral("办公：未分配"));
    EXPECT_EQ(pci::scenario_text(QStringLiteral("办公"), 0.42, 8.71), QStringLiteral("办公 PMV +0.42 / PPD 8.7%"));
    EXPECT_EQ(pci::scenario_text(QStringLiteral("卧室"), -0.8, 18.5), QStringLiteral("卧室 PMV -0.80 / PPD 18.5%"));
    // The sign is taken from the number itself, so negative zero keeps its minus and positive zero
    // gets a plus.
    EXPECT_EQ(pci::signed_num(-0.0, 2), QStringLiteral("-0.00"));
    EXPECT_EQ(pci::signed_num(0.0, 2), QStringLiteral("+0.00"));
    EXPECT_EQ(pci::signed_num(NAN, 2), QStringLiteral("—"));
}

TEST(PsychroMarks, TenAtMostAndNumberedByPosition) {
    std::vector<Eigen::Index> marks;
    EXPECT_EQ(psychro_marks::add_mark(marks, 5), psychro_marks::AddResult::Added);
    EXPECT_EQ(psychro_marks::add_mark(marks, 5), psychro_marks::AddResult::Duplicate);
    // Rows 10 to 18 are nine more marks, which with row 5 makes the full ten. The results are not
    // looked at here because the size check that follows covers them.
    for (Eigen::Index r = 10; r < 19; ++r) psychro_marks::add_mark(marks, r);
    EXPECT_EQ(marks.size(), 10u);
    // Row 99 is new, so it is the limit and not a duplicate that refuses it.
    EXPECT_EQ(psychro_marks::add_mark(marks, 99), psychro_marks::AddResult::Full);

    // Marks 7, 3, 9: 3 is not plotted, so M1 and M3 are drawn and M2 is skipped.
    const std::vector<Eigen::Index> plotted{7, 8, 9};
    // tdb and rh run parallel to plotted: row 9 is at position 2 and so has 22 °C, which is what
    // M3 must carry.
    Eigen::ArrayXd tdb(3), rh(3);
    tdb << 20, 21, 22;
    rh << 50, 50, 50;
    const auto points = psychro_marks::marked_points_for_plot({7, 3, 9}, plotted, tdb, rh, 101.325);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].label, QStringLiteral("M1"));
    EXPECT_EQ(points[1].label, QStringLiteral("M3"));
    EXPECT_DOUBLE_EQ(points[1].tdb_C, 22.0);
    // Air at 20 °C and 50 % holds about 7.26 g/kg at 101.325 kPa. The humidity ratio is computed
    // from the state, as the inputs hold only temperature and relative humidity.
    EXPECT_NEAR(points[0].W_gkg, 7.26, 0.01);

    // The first two calls differ in the flag alone and must give different colours. With the flag
    // off the sign of the value decides between the last two.
    const QStringList colours{psychro_marks::scenario_color(true, -0.8), psychro_marks::scenario_color(false, -0.8),
                              psychro_marks::scenario_color(false, 0.8)};
    EXPECT_EQ(colours, (QStringList{QStringLiteral("#27a87d"), QStringLiteral("#4f7dc9"), QStringLiteral("#d9634e")}));
}

TEST(PsychroTables, CellsClipboardAndCsvBytes) {
    using psychro_tables::CellFormat;
    Eigen::ArrayXd v(3);
    v << 1.005, NAN, -3.0;
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    // A NaN cell shows a dash instead of a number.
    EXPECT_EQ(psychro_tables::format_cell(v, 0, {CellFormat::Kind::Fixed, 2}), QStringLiteral("1.00"));
    EXPECT_EQ(psychro_tables::format_cell(v, 1, {CellFormat::Kind::Fixed, 2}), QStringLiteral("—"));
    EXPECT_EQ(psychro_tables::format_cell(v, 2, {CellFormat::Kind::Integer}), QStringLiteral("-3"));
    EXPECT_EQ(psychro_tables::format_cell(v, 2, {CellFormat::Kind::SignedFixed, 2}), QStringLiteral("-3.00"));

    const QStringList headers{QStringLiteral("a"), QStringLiteral("b")};
    const std::vector<QStringList> rows{{QStringLiteral("1,5"), QStringLiteral("say \"hi\"")},
                                        {QStringLiteral("x"), QStringLiteral("line\nbreak")}};
    // Clipboard text is separated by tabs, quotes nothing and ends without a line break, so the
    // break inside the last cell goes out as it is.
    EXPECT_EQ(psychro_tables::clipboard_text(headers, rows), QStringLiteral("a\tb\n1,5\tsay \"hi\"\nx\tline\nbreak"));
    // The bytes start with the UTF-8 byte order mark, and rows end in CRLF. Cells with a comma, a
    // quote or a line break are quoted and inner quotes doubled, while a break inside a cell stays
    // a plain LF. The literal is split after the mark because the following a and b are hex digits
    // and would be read into the last escape.
    EXPECT_EQ(psychro_tables::csv_bytes(headers, rows),
              QByteArray("\xEF\xBB\xBF" "a,b\r\n\"1,5\",\"say \"\"hi\"\"\"\r\nx,\"line\nbreak\"\r\n"));
    EXPECT_EQ(psychro_tables::with_csv_suffix(QStringLiteral("/t/a")), QStringLiteral("/t/a.csv"));
    // The suffix is recognised in any case, so .CSV is kept as typed and not extended to .CSV.csv.
    EXPECT_EQ(psychro_tables::with_csv_suffix(QStringLiteral("/t/a.CSV")), QStringLiteral("/t/a.CSV"));
    EXPECT_EQ(psychro_tables::with_csv_suffix(QStringLiteral("/t/a.csv")), QStringLiteral("/t/a.csv"));
}

TEST(PsychroTables, ModelSortsNumbersByValueAndFiltersFixedStrings) {
    using psychro_tables::CellFormat;
    StateTableModel model(QStringList{QStringLiteral("t"), QStringLiteral("rec"), QStringLiteral("dbt")});
    Eigen::ArrayXd rec(5), dbt(5);
    // Chosen so that sorting as text would give another order: 100 would come before 99, and 10.00
    // before 9.00.
    rec << 100, 99, 3, 4, 5;
    dbt << 9.0, -1.5, 10.0, -5.0, NAN;
    model.set_columns({QStringList{QStringLiteral("01月01日 (a)"), QStringLiteral("b"), QStringLiteral("c"),
                                   QStringLiteral("d"), QStringLiteral("e")},
                       rec, dbt},
                      {CellFormat{}, CellFormat{CellFormat::Kind::Integer}, CellFormat{CellFormat::Kind::Fixed, 2}});
    StateTableProxy proxy;
    proxy.setSourceModel(&model);
    // The user role hands the proxy the numbers, while the display role holds the formatted texts.
    // With the display role the sort would go by characters.
    proxy.setSortRole(Qt::UserRole);
    // -1 makes the filter look in all columns, so a row stays if one of its cells matches.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.sort(2, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < proxy.rowCount(); ++r) order << proxy.index(r, 2).data().toString();
    // The row without a value comes last, after the largest number.
    EXPECT_EQ(order, (QStringList{QStringLiteral("-5.00"), QStringLiteral("-1.50"), QStringLiteral("9.00"),
                                  QStringLiteral("10.00"), QStringLiteral("—")}));
    proxy.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(proxy.index(3, 1).data().toString(), QStringLiteral("99"));
    EXPECT_EQ(proxy.index(4, 1).data().toString(), QStringLiteral("100"));
    proxy.setFilterFixedString(QStringLiteral("(A"));  // not a pattern: no error, matches literally
    EXPECT_EQ(proxy.rowCount(), 1);
    // Taken literally again. As a pattern the point would match all five rows.
    proxy.setFilterFixedString(QStringLiteral("."));
    EXPECT_EQ(proxy.rowCount(), 4);  // the four finite dry bulbs have a point
    // The row header counts from 1, so row index 2 reads 3.
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toInt(), 3);
}

TEST(PsychroState, TheSectionIsCheckedWholeBeforeUse) {
    // Something that is no object has no section to read and gives an empty optional. An empty
    // object is a valid section in which everything has its default.
    EXPECT_FALSE(psychro_state::parse_project_state(nlohmann::json::array()));
    const auto empty = psychro_state::parse_project_state(nlohmann::json::object());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->date_mode, DateMode::Year);
    EXPECT_TRUE(empty->season.isEmpty());
    EXPECT_FALSE(empty->density);

    // The library turns a list of pairs that start with a text into an object and other lists into
    // arrays, so checks is an object and custom_start an array. The values are readable but partly
    // unusable, and those must fall back one by one without losing the rest.
    const auto s = psychro_state::parse_project_state(nlohmann::json{
        {"date_mode", "density"},
        {"hour", 13.0},
        {"custom_start", {2, 29}},
        {"custom_end", {2, 30}},
        {"custom_pressure_kpa", std::nan("")},
        {"checks", {{"chk_fit", false}, {"chk_pmv", 1}}},
        {"selected_source_index", nullptr},
    });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->date_mode, DateMode::Year);
    // A whole number stored as 13.0 is accepted as an integer. The 3.5 further down is not.
    EXPECT_EQ(s->hour, 13);
    // 29 February is accepted without knowing the year; 30 February exists in none and is dropped.
    EXPECT_EQ(s->custom_start, (std::pair{2, 29}));
    EXPECT_FALSE(s->custom_end.has_value());
    EXPECT_FALSE(s->custom_pressure_kpa.has_value());  // non-finite: ignored
    // The flag given as 1 is kept beside the one given as false.
    EXPECT_EQ(s->checks.size(), 2u);
    EXPECT_FALSE(s->selected_source_index.has_value());

    // Here the type of a value is wrong and not its range. One such value refuses the whole
    // section with a ValueError, so a caller never gets a half-read state.
    for (const nlohmann::json& bad : {nlohmann::json{{"month", "七"}}, nlohmann::json{{"combos", {{"map_var", true}}}},
                                      nlohmann::json{{"combos", {{"map_var", 3.5}}}},
                                      nlohmann::json{{"marked_source_indices", 5}},
                                      nlohmann::json{{"custom_pressure_kpa", "101"}},
                                      nlohmann::json{{"checks", {{"chk_fit", "yes"}}}}}) {
        EXPECT_THROW(psychro_state::parse_project_state(bad), ValueError) << bad.dump();
    }
    // With 8760 rows the last index is 8759, so 8760 and -1 are dropped, as is the second 5. What
    // is left keeps its order, because the place in the list gives a mark its number.
    EXPECT_EQ(psychro_state::restored_marks({5, 5, 8760, 7, -1}, 8760), (std::vector<Eigen::Index>{5, 7}));
    std::vector<std::int64_t> many(15);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::int64_t(i);
    // A stored list is cut to the same ten marks that add_mark allows.
    EXPECT_EQ(psychro_state::restored_marks(many, 8760).size(), 10u);
    // NaN can be read as a number, but it is no pressure and gives an empty result like plain text
    // does.
    EXPECT_FALSE(psychro_state::stored_pressure(QStringLiteral("nan")));
    EXPECT_FALSE(psychro_state::stored_pressure(QStringLiteral("abc")));
    EXPECT_EQ(psychro_state::stored_pressure(QStringLiteral("130")), 130.0);
}

}  // namespace
}  // namespace tavoline
