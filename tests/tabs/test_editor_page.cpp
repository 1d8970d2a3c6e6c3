// The data editor on a test host: the table and filter, cell and bulk edits with their
// consistency step and undo, reset, exports and the project section.
#include "core/epw_fields.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "support/choose.h"
#include "tabs/editor/editor_edits.h"
#include "test_editor_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>

#include <cmath>
#include <cstring>

namespace tavoline {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::EditorFixture;
using test::EpwBuilder;

using EditorPageTest = EditorFixture;

// Three fixed columns come before the data fields, and the field being edited leads the displayed
// ones, so its cells stay in column 3 whichever field the test selects.
constexpr int EDIT_COLUMN = 3;

// No model exists until data is loaded, so model() may be called only after load(). The leap year
// gives 366 × 24 = 8,784 records, against which the row label and the February filter below are
// checked.
TEST_F(EditorPageTest, TableShowsTheEditFieldAndFollowsTheFilter) {
    EXPECT_EQ(named<QRadioButton>("rb_all")->text(), u"全部（未加载）");
    EXPECT_EQ(page->model(), nullptr);
    load(EpwBuilder::leap_year());
    EXPECT_EQ(named<QRadioButton>("rb_all")->text(), u"全部（8,784 行）");
    ASSERT_EQ(model().columnCount(), 4);
    EXPECT_EQ(model().headerData(3, Qt::Horizontal).toString(), u"干球温度 (°C)");
    EXPECT_FALSE(model().headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model().index(0, 2).data().toString(), u"00:00–01:00");
    EXPECT_TRUE(model().flags(model().index(0, EDIT_COLUMN)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model().flags(model().index(0, 2)).testFlag(Qt::ItemIsEditable));

    // The month box counts from zero, so index 1 is February: 29 days × 24 hours = 696 rows in
    // this leap year.
    named<QComboBox>("f_month")->setCurrentIndex(1);
    named<QRadioButton>("rb_month_f")->setChecked(true);
    EXPECT_EQ(model().rowCount(), 696);
    EXPECT_EQ(hint_text(), u"已筛选 696 行");
    named<QComboBox>("f_dmonth")->setCurrentIndex(1);
    // Day index 29 is the 30th, a day February lacks. The filter then matches no row; it is not
    // moved to the nearest real day.
    named<QComboBox>("f_day")->setCurrentIndex(29);
    named<QRadioButton>("rb_day_f")->setChecked(true);
    EXPECT_EQ(model().rowCount(), 0);

    // Another file: every record and the edit field alone again.
    page->apply_column_preset(3);
    // This load starts from an empty day filter and a preset with several columns, so 72 rows (3 ×
    // 24) and a single displayed field show that both were reset.
    load();
    EXPECT_EQ(model().rowCount(), 72);
    EXPECT_EQ(model().disp_vars(), QStringList{QStringLiteral("drybulb")});
}

// Values no reader makes but a damaged or foreign project can carry: the table shows them as
// "—", in the cell and its tooltip, never as "nan" or "inf".
TEST_F(EditorPageTest, NonFiniteValuesShowAsADash) {
    load();
    // These values go straight into the matrix, past the entry checks that would refuse them. The
    // model learns nothing of such a write, hence the reset before its cells are read.
    data().get("drybulb")(0) = std::nan("");
    data().get("drybulb")(1) = INFINITY;
    data().get("drybulb")(2) = -INFINITY;
    model().reset();
    for (int row = 0; row < 3; ++row) {
        const QModelIndex cell = model().index(row, EDIT_COLUMN);
        EXPECT_EQ(cell.data().toString(), u"—") << row;
        const QString tip = cell.data(Qt::ToolTipRole).toString();
        // The value may close the tooltip or be followed by further lines, so both endings are
        // accepted.
        EXPECT_TRUE(tip.endsWith(u"= —") || tip.contains(u"= —\n")) << tip.toStdString();
        EXPECT_FALSE(tip.contains(u"nan", Qt::CaseInsensitive) || tip.contains(u"inf", Qt::CaseInsensitive));
    }
    // Row 3 was left alone and must still show its number with two decimals, so the dash is tied
    // to non-finite values and not to the column.
    EXPECT_EQ(model().index(3, EDIT_COLUMN).data().toString(), text_format::qfixed(data().get("drybulb")(3), 2));
}

TEST_F(EditorPageTest, PresetsAndSearchPutTheEditFieldFirst) {
    load();
    page->apply_column_preset(3);  // 风环境
    // The edit field counts towards the three variables in the hint. With rh being edited, the
    // same preset gives rh, wind_dir and wind_speed, as the project round trip below shows.
    EXPECT_EQ(model().disp_vars(), (QStringList{QStringLiteral("drybulb"), QStringLiteral("wind_dir"), QStringLiteral("wind_speed")}));
    EXPECT_EQ(hint_text(), u"已应用“风环境”列预设：3个变量");
    // A search matches part of a label, makes the match it settles on the edit field and moves it
    // to the front. The label above the table and the hint must both follow that change.
    page->_search_var(QStringLiteral("辐射"));
    EXPECT_EQ(model().var(), u"ext_horiz_rad");
    EXPECT_EQ(model().disp_vars().front(), u"ext_horiz_rad");
    EXPECT_EQ(named<QLabel>("lbl_editing")->text(), u"当前编辑：地球外水平辐射 (Wh/m²)");
    EXPECT_TRUE(hint_text().startsWith(u"搜索「辐射」→ 地球外水平辐射 (Wh/m²)（共 "));
    page->_search_var(QStringLiteral("xyz"));
    // Exactly one box means that the preset and the successful search raised none; only the search
    // without a match interrupts the user.
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].text, u"未找到包含 \"xyz\" 的变量。");
    page->toggle_displayed_field(QStringLiteral("wind_dir"));
    EXPECT_FALSE(model().disp_vars().contains(QStringLiteral("wind_dir")));
}

TEST_F(EditorPageTest, CellEntriesAreValidatedSilently) {
    load();
    // With the consistency step off, a refusal can come only from the entry checks, and the 99.9
    // written later is not tested against the dew point.
    named<QCheckBox>("chk_psy")->setChecked(false);
    const double before = value("drybulb", 0);
    // Beyond the range but short of the code, or far beyond it: a number out of range, not a code.
    for (const char* text : {"abc", "nan", "inf", "70.01", "80", "150", "1e308"}) {
        EXPECT_FALSE(type_cell(0, EDIT_COLUMN, QString::fromLatin1(text))) << text;
    }
    // A refused entry must leave no trace at all: the same value, no undo step, no log entry and
    // no message box. The false returned by setData is the one signal.
    EXPECT_EQ(value("drybulb", 0), before);
    EXPECT_TRUE(page->undo_stack().empty());
    EXPECT_TRUE(host.change_log.empty());
    EXPECT_TRUE(prompts->boxes.empty());

    // 99.9 lies above the limit of 70 but is the missing code for dry bulb, so it is accepted
    // where 80 and 150 were not. The cell is then marked by its background and tooltip.
    ASSERT_TRUE(type_cell(1, EDIT_COLUMN, QStringLiteral("99.9")));
    EXPECT_EQ(value("drybulb", 1), 99.9);
    EXPECT_EQ(model().index(1, EDIT_COLUMN).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0x4a, 0x15, 0x15));
    EXPECT_TRUE(model().index(1, EDIT_COLUMN).data(Qt::ToolTipRole).toString().contains(u"EPW缺失值代码"));
    // Publication is queued, and type_cell runs the event loop, so the commit has arrived by now.
    // Commits hold zero-based records while the log's note counts from one: row 1 is record 1 here
    // and EPW记录2 there.
    ASSERT_EQ(host.commits.size(), 1U);
    EXPECT_EQ(host.commits[0].records, std::vector<std::int64_t>{1});
    EXPECT_EQ(host.commits[0].reason, u"已编辑 1 个单元格（Ctrl+Z 可撤销）");
    ASSERT_EQ(host.change_log.size(), 1U);
    EXPECT_EQ(host.change_log[0].action, u"编辑单元格");
    EXPECT_EQ(host.change_log[0].after, u"99.9");
    EXPECT_EQ(host.change_log[0].note, u"EPW记录2");
}

TEST_F(EditorPageTest, EditingRhRecomputesTheDewPoint) {
    load();
    named<QComboBox>("var")->setCurrentIndex(2);  // rh
    // The choice of which humidity quantity to keep is closed while RH itself is edited, since the
    // typed RH has to stand and the dew point is what gets recomputed.
    EXPECT_FALSE(named<QComboBox>("keep_var")->isEnabled());
    const double dew = value("dewpoint", 4);
    ASSERT_TRUE(type_cell(4, EDIT_COLUMN, QStringLiteral("95")));
    EXPECT_NE(value("dewpoint", 4), dew);
    ASSERT_EQ(host.change_log.size(), 1U);
    // One typed cell changes two fields but makes one log entry. The labels come in column order,
    // dew point (1) before RH (2), and not with the edited field first.
    EXPECT_EQ(host.change_log[0].field, u"露点温度 (°C)、相对湿度 (%)");
    EXPECT_TRUE(host.commits[0].fields.contains(QStringLiteral("dewpoint")));
}

// A dew point one degree above the dry bulb passes the range check and fails only in the
// consistency step. The refusal therefore has to take back the whole edit and, unlike a range
// error, explains itself in a box.
TEST_F(EditorPageTest, ConsistencyRefusalRollsBackEverything) {
    load();
    named<QComboBox>("var")->setCurrentIndex(1);  // dewpoint
    const double drybulb = value("drybulb", 3);
    const double dew = value("dewpoint", 3);
    // Refused, the entry is not taken: the cell keeps its value and its editor stays on it.
    ASSERT_FALSE(type_cell(3, EDIT_COLUMN, QString::number(drybulb + 1.0)));
    EXPECT_EQ(value("dewpoint", 3), dew);
    EXPECT_TRUE(page->undo_stack().empty());
    EXPECT_TRUE(host.commits.empty());
    EXPECT_TRUE(host.change_log.empty());
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].title, u"焓湿关系无效");
    // The message counts records from one, so row 3 appears as 4.
    EXPECT_TRUE(prompts->boxes[0].text.contains(u"4"));
    EXPECT_TRUE(prompts->boxes[0].text.endsWith(u"本次修改已完整撤销。"));
    EXPECT_TRUE(hint_text().startsWith(u"修改未应用："));

    // Without the switch the same value is written as typed.
    named<QCheckBox>("chk_psy")->setChecked(false);
    // QString::number keeps six significant digits by default, so the result is compared within a
    // tolerance and not for exact equality.
    ASSERT_TRUE(type_cell(3, EDIT_COLUMN, QString::number(drybulb + 1.0)));
    EXPECT_NEAR(value("dewpoint", 3), drybulb + 1.0, 1e-9);
}

TEST_F(EditorPageTest, BulkTransformIsAllOrNothing) {
    load();
    // An offset of 100 takes an hour at −2 °C to 98, above the limit of 70. Far more than eight
    // hours fail, but the message stops at eight bullets, and no value is written even for hours
    // that might have passed.
    named<QDoubleSpinBox>("d_offset")->setValue(100.0);
    page->apply_transform();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].title, u"变更检查未通过");
    EXPECT_EQ(prompts->boxes[0].text.count(u"• "), 8);
    EXPECT_TRUE(prompts->boxes[0].text.contains(u"EPW记录1：高于允许上限 70"));
    EXPECT_TRUE(page->undo_stack().empty());

    named<QCheckBox>("chk_psy")->setChecked(false);
    named<QDoubleSpinBox>("d_offset")->setValue(1.0);
    named<QDoubleSpinBox>("d_scale")->setValue(2.0);
    // The first value is read before the transform because the expected result is built from it.
    // The offset is applied before the scale: 5 would become (5 + 1) × 2 = 12, not 5 × 2 + 1 = 11.
    const double first = value("drybulb", 0);
    page->apply_transform();
    EXPECT_DOUBLE_EQ(value("drybulb", 0), (first + 1.0) * 2.0);
    ASSERT_EQ(host.change_log.size(), 1U);
    EXPECT_EQ(host.change_log[0].action, u"批量加/乘");
    // The two hours at −2 °C, which (x + 1) × 2 leaves as they were, are no changed records.
    EXPECT_EQ(host.change_log[0].affected, 70);
    EXPECT_EQ(host.change_log[0].note, u"(原值 + 1) × 2");
    // The hint uses the same count as the log, changed records only, so it says 70 although the
    // filter covers 72 rows.
    EXPECT_EQ(hint_text(), u"已变换 70 行");
}

TEST_F(EditorPageTest, ConditionPreviewCountsWhatTheEditChanges) {
    load();
    named<QCheckBox>("chk_psy")->setChecked(false);
    named<QComboBox>("cvar")->setCurrentIndex(0);
    test::choose(*named<QComboBox>("cop"), editor_edits::Comparison::greater);
    // Assigning to an ArrayXd copies the column, so these values stay as the reference after the
    // data has been edited.
    const Eigen::ArrayXd dry = data().get("drybulb");
    // Rounding the mean to a whole number lets the threshold pass through the spin box without
    // losing decimals, so the count made here and the page's own count use the same number.
    const double threshold = std::round(dry.mean());
    named<QDoubleSpinBox>("cval")->setValue(threshold);
    named<QDoubleSpinBox>("camt")->setValue(0.5);
    page->preview_condition();
    // The expected count is worked out apart from the page, with a strict comparison: an hour
    // exactly at the threshold is not a hit.
    const auto expected = (dry > threshold).count();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_TRUE(prompts->boxes[0].text.contains(QStringLiteral("命中记录：%1").arg(expected)));
    EXPECT_EQ(data().get("drybulb")(0), dry(0));  // a preview writes nothing
    page->apply_condition();
    // Adding 0.5 alters each hit, so the number of cells that differ from the copy equals the
    // previewed count. Preview and edit must select the same records.
    EXPECT_EQ((data().get("drybulb") != dry).count(), expected);
    EXPECT_EQ(host.change_log.back().affected, expected);
    EXPECT_EQ(host.change_log.back().note, QStringLiteral("干球温度 (°C) > %1；加 0.5").arg(threshold));
}

TEST_F(EditorPageTest, ThirtyUndosAfterThirtyOneEdits) {
    load();
    named<QCheckBox>("chk_psy")->setChecked(false);
    const double original = value("drybulb", 0);
    // The edits write 0, 1, … 30 into one cell. Each step remembers the value before it, and the
    // thirty-first pushes out the oldest step, the one holding the original value.
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(type_cell(0, EDIT_COLUMN, QString::number(i)));
    EXPECT_EQ(page->undo_stack().size(), 30U);
    for (int i = 0; i < 30; ++i) page->undo();
    EXPECT_EQ(value("drybulb", 0), 0.0);  // the first edit's value: its snapshot was dropped
    EXPECT_NE(value("drybulb", 0), original);
    EXPECT_EQ(host.commits.back().reason, u"撤销EPW修改");
    EXPECT_EQ(host.change_log.back().action, u"撤销");
    EXPECT_EQ(hint_text(), u"已撤销");
    prompts->boxes.clear();
    // Undoing with an empty stack is allowed and only tells the user so. The boxes were cleared
    // first so that the count covers this call alone.
    page->undo();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].text, u"无可撤销操作");
}

// Each step keeps the cells its write changed, found after the write (the consistency step's
// recomputed ones included), so thirty steps on a year cost a few kilobytes where thirty copies
// of the matrix took 60 MB; undoing them gives back every value, bit for bit, and only those.
TEST_F(EditorPageTest, UndoStepsKeepWhatTheWriteChangedAndGiveBackExactlyThat) {
    load(EpwBuilder::common_year());
    // The comparison is by bytes because == would treat 0.0 and -0.0 as equal and a NaN as
    // different from itself. Sizes are checked first so that memcmp stays within both matrices.
    const auto same = [](const DataMatrix& a, const DataMatrix& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(double)) == 0;
    };
    // states[k] is the matrix after k edits, with the loaded file at index 0, and records[k] holds
    // the rows changed by edit k + 1. Undoing step k must therefore restore states[k - 1] and
    // publish records[k - 1].
    std::vector<DataMatrix> states{data().data};
    std::vector<std::vector<std::int64_t>> records;
    // 29 cells typed with the dew point kept: dry bulb and the recomputed RH of one record each.
    for (int i = 0; i < 29; ++i) {
        // The rows run from 100 to 100 + 97 × 28 = 2816, all different and all inside the 8,760
        // hours, so no step touches a cell that another one changed.
        const int record = 100 + 97 * i;
        ASSERT_TRUE(type_cell(record, EDIT_COLUMN, QString::number(value("drybulb", record) + 0.37)));
        states.push_back(data().data);
        records.push_back({record});
    }
    // A month's dry bulbs shifted, with the consistency step switched off: one column of February.
    named<QCheckBox>("chk_psy")->setChecked(false);
    named<QComboBox>("f_month")->setCurrentIndex(1);
    named<QRadioButton>("rb_month_f")->setChecked(true);
    named<QDoubleSpinBox>("d_offset")->setValue(0.5);
    page->apply_transform();
    states.push_back(data().data);
    records.push_back({});
    // February of a common year starts after January's 31 × 24 = 744 hours and lasts 28 × 24 =
    // 672, giving rows 744 to 1415.
    for (std::int64_t r = 744; r < 744 + 672; ++r) records.back().push_back(r);

    ASSERT_EQ(page->undo_stack().size(), 30U);
    // A step stores old values, row indices and column numbers. Two values, one row and two
    // columns take 16 + 8 + 8 = 32 bytes where an index has 8 bytes and an int 4.
    const std::size_t cell_step = 2 * sizeof(double) + sizeof(Eigen::Index) + 2 * sizeof(int);
    std::size_t total = 0;
    for (std::size_t i = 0; i < 29; ++i) {
        EXPECT_EQ(page->undo_stack()[i].bytes(), cell_step) << i;
        total += page->undo_stack()[i].bytes();
    }
    // One column over 672 rows needs a value and an index per row but only a single column number.
    // With 8-byte values and indices that is 672 × 16 + 4 = 10,756 bytes, so all thirty steps come
    // to 11,684.
    EXPECT_EQ(page->undo_stack().back().bytes(), 672 * (sizeof(double) + sizeof(Eigen::Index)) + sizeof(int));
    total += page->undo_stack().back().bytes();
    EXPECT_LT(total, 20'000U);  // one copy of the matrix: 2 MB

    // The steps are undone newest first, and k stops at 1 because an unsigned counter cannot go
    // below zero.
    for (std::size_t k = 30; k > 0; --k) {
        page->undo();
        EXPECT_TRUE(same(data().data, states[k - 1])) << "after undoing step " << k;
        EXPECT_EQ(host.commits.back().records, records[k - 1]) << k;
    }
    EXPECT_TRUE(page->undo_stack().empty());
}

// A shift of every hour over a file in which some hours held no valid moist-air state before
// the edit (a dew point above the dry bulb, RH above 100 %): whichever quantity is kept, those
// hours are named and the user chooses the way on before anything is written.
TEST_F(EditorPageTest, ShiftPastHoursInvalidAtTheSourceAsksTheWayOn) {
    // Yes leaves the invalid hours as they are and shifts the rest, No shifts every hour without
    // the consistency step, and Cancel writes nothing. Each answer is tried with either quantity
    // kept.
    struct Case {
        const char* keep;
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {{"dewpoint", QMessageBox::Yes}, {"dewpoint", QMessageBox::No}, {"dewpoint", QMessageBox::Cancel},
                          {"rh", QMessageBox::Yes},       {"rh", QMessageBox::No},       {"rh", QMessageBox::Cancel}};
    const auto invalid_at_source = [](int record, QStringList& cells) {
        // The builder passes one-based record numbers, so 11 to 15 are matrix rows 10 to 14. Cells
        // 6, 7 and 8 of a record are dry bulb, dew point and RH.
        if (record < 11 || record > 15) return;
        cells[7] = QString::number(cells[6].toDouble() + 0.5, 'f', 1);  // dew point above the dry bulb
        cells[8] = QString::number(100 + record % 3 + 1);                // RH 101-103 %
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keep) + " " + std::to_string(int(c.answer)));
        // Each case reloads the file and so starts from unedited data. The host and the prompts
        // live on across cases, and their lists are cleared by hand.
        load(EpwBuilder::days(QDate(2001, 1, 1), 3).edit(invalid_at_source));
        host.commits.clear();
        prompts->boxes.clear();
        auto* keep = named<QComboBox>("keep_var");
        keep->setCurrentIndex(keep->findData(QString::fromLatin1(c.keep)));
        const DataMatrix before = data().data;
        DataMatrix shown;
        // The callback copies the matrix while the question is on screen, which is how the test
        // can tell that nothing had been written by then. It refers to a local of this iteration,
        // so it is removed once the transform returns.
        prompts->during_message = [&] { shown = data().data; };
        prompts->answer = c.answer;
        named<QDoubleSpinBox>("d_offset")->setValue(-0.5);
        page->apply_transform();
        prompts->during_message = nullptr;

        ASSERT_EQ(prompts->boxes.size(), 1U);
        EXPECT_EQ(prompts->boxes[0].title, u"源数据焓湿不一致");
        EXPECT_TRUE(prompts->boxes[0].text.contains(u"以下 5 条记录"));
        EXPECT_TRUE(prompts->boxes[0].text.contains(u"EPW记录11（1月1日 10:00–11:00）、EPW记录12（1月1日 11:00–12:00）"));
        EXPECT_TRUE(prompts->boxes[0].text.contains(u"EPW记录15（1月1日 14:00–15:00）\n"));
        EXPECT_TRUE((shown == before).all()) << "the question comes before the write";

        const Eigen::Index dry = 0, dew = 1, rh = 2;
        if (c.answer == QMessageBox::Cancel) {
            EXPECT_TRUE((data().data == before).all());
            EXPECT_TRUE(host.commits.empty());
            EXPECT_TRUE(page->undo_stack().empty());
            EXPECT_EQ(hint_text(), u"修改未应用：已取消");
            // A cancelled edit leaves no undo step, so the checks of written values and the undo
            // at the end do not apply.
            continue;
        }
        ASSERT_EQ(host.commits.size(), 1U);
        const bool left = c.answer == QMessageBox::Yes;
        // With the five invalid hours left alone, 72 − 5 = 67 records change; otherwise all 72 do.
        EXPECT_EQ(host.commits[0].records.size(), left ? 67U : 72U);
        // Whichever quantity is kept, the other one has to be recomputed: the dew point when RH is
        // kept, RH when the dew point is kept.
        const Eigen::Index recomputed = QLatin1String(c.keep) == u"rh" ? dew : rh;
        for (Eigen::Index r = 0; r < 72; ++r) {
            const bool invalid = r >= 10 && r <= 14;
            if (invalid && left) {
                EXPECT_TRUE((data().data.row(r) == before.row(r)).all()) << r;
                continue;
            }
            EXPECT_DOUBLE_EQ(data().data(r, dry), before(r, dry) - 0.5) << r;
            if (!left) {
                // After No, the quantity that would have been recomputed must be exactly as
                // before, since only the dry bulb was written.
                EXPECT_EQ(data().data(r, recomputed), before(r, recomputed)) << r;
            }
        }
        if (left) {
            // Row 0 was valid at the source, so its dry bulb shift must have carried the
            // recomputed quantity along.
            EXPECT_NE(data().data(0, recomputed), before(0, recomputed));
            EXPECT_TRUE(hint_text().startsWith(u"已变换 72 行；5 条源数据焓湿无效的记录保持原样：EPW记录11（")) << hint_text().toStdString();
        } else {
            EXPECT_EQ(hint_text(), u"已变换 72 行（本次未保持焓湿一致）");
        }
        // One undo step gives back the file as it was.
        page->undo();
        EXPECT_TRUE((data().data == before).all());
    }
}

TEST_F(EditorPageTest, ResetRestoresTheSourceAndRefusesAnotherCalendar) {
    load();
    named<QCheckBox>("chk_psy")->setChecked(false);
    const double original = value("drybulb", 5);
    ASSERT_TRUE(type_cell(5, EDIT_COLUMN, QStringLiteral("33")));
    page->reset_source();
    EXPECT_EQ(value("drybulb", 5), original);
    EXPECT_EQ(host.change_log.back().action, u"重置为源文件");
    EXPECT_EQ(host.change_log.back().affected, 1);
    EXPECT_EQ(host.commits.back().records, std::vector<std::int64_t>{5});
    // The stack holds the typed edit and the reset itself.
    EXPECT_EQ(page->undo_stack().size(), 2U);  // a reset can be undone

    // Same length, other days: the values would land on other hours.
    const std::size_t log = host.change_log.size();
    QFile::remove(source);
    // The new file takes the old one's place, so the reset reads March days with the same 72
    // records. Matching lengths alone must not let it through.
    EpwBuilder::days(QDate(2001, 3, 1), 3).write(dir);
    ASSERT_TRUE(type_cell(5, EDIT_COLUMN, QStringLiteral("34")));
    page->reset_source();
    EXPECT_EQ(prompts->boxes.back().title, u"重置失败");
    EXPECT_EQ(value("drybulb", 5), 34.0);
    // The one new entry belongs to the edit to 34. The refused reset logs nothing and leaves that
    // value in place.
    EXPECT_EQ(host.change_log.size(), log + 1);
}

TEST_F(EditorPageTest, ExportsWriteTheFilterAndTheWholeDataset) {
    load(EpwBuilder::days(QDate(2001, 1, 1), 3));
    named<QRadioButton>("rb_day_f")->setChecked(true);
    prompts->save_path = dir.filePath(QStringLiteral("editor_data.csv"));
    page->_export_csv();
    EXPECT_EQ(prompts->dialogs.back().title, QStringLiteral("导出 CSV"));
    EXPECT_EQ(prompts->dialogs.back().start, QStringLiteral("editor_data.csv"));
    EXPECT_EQ(prompts->boxes.back().text, QStringLiteral("已导出: ") + *prompts->save_path);
    QFile csv(*prompts->save_path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so its line ends arrive unchanged: one header and 24
    // hours of the chosen day, each closed by CR LF, make 25.
    EXPECT_EQ(csv.readAll().count("\r\n"), 25);

    named<QCheckBox>("chk_psy")->setChecked(false);
    ASSERT_TRUE(type_cell(0, EDIT_COLUMN, QStringLiteral("12.5")));
    prompts->save_path = dir.filePath(QStringLiteral("out.epw"));
    page->_export_epw();
    EXPECT_EQ(prompts->dialogs.back().start, dir.filePath(u"test_edited.epw"_s));  // in the source's folder
    // The day filter is still on, yet the EPW export reports 72 rows: it ignores the filter,
    // unlike the CSV export.
    EXPECT_TRUE(prompts->boxes.back().text.endsWith(u"包含当前所有编辑结果（72 行逐时数据）。\n（往返校验通过）"))
        << prompts->boxes.back().text.toStdString();
    EXPECT_EQ(epw_io::parse(*prompts->save_path).get("drybulb")(0), 12.5);

    // A target that cannot be written keeps its old content.
    prompts->save_path = dir.filePath(QStringLiteral("missing/out.csv"));
    // The folder "missing" does not exist in the temporary directory, so the file cannot be
    // created and the user is told in a box.
    page->_export_csv();
    EXPECT_EQ(prompts->boxes.back().title, u"导出失败");
}

TEST_F(EditorPageTest, ProjectSectionRoundTrip) {
    load(EpwBuilder::common_year());
    named<QComboBox>("var")->setCurrentIndex(2);
    page->apply_column_preset(3);
    named<QComboBox>("f_month")->setCurrentIndex(6);
    named<QRadioButton>("rb_month_f")->setChecked(true);
    named<QCheckBox>("chk_psy")->setChecked(false);
    const nlohmann::ordered_json state = page->project_state();
    EXPECT_EQ(state.at("filter_mode"), "month");
    // Months are saved as calendar numbers, not as box positions: index 6 is stored as 7.
    EXPECT_EQ(state.at("filter_month"), 7);
    EXPECT_EQ(state.at("variable"), "rh");
    EXPECT_EQ(state.at("display_variables"), nlohmann::json::array({"rh", "wind_dir", "wind_speed"}));

    EditorTab& other = *new EditorTab(host);  // the host window owns it
    // The host passes published changes to the page named here, so it has to point at the new one
    // while that is under test.
    host.editor = &other;
    // The new page must take up the host's data first, because the filter and the displayed fields
    // are restored onto its model. July then gives 31 × 24 = 744 rows.
    other.on_data_changed();
    other.restore_project_state(state);
    EXPECT_EQ(other.project_state(), state);
    EXPECT_EQ(other.model()->rowCount(), 744);
    EXPECT_TRUE(test::find_named<QRadioButton>(other, "rb_month_f")->isChecked());

    // Damaged numbers are brought into range: month 0 becomes January (index 0) and day 40.7 the
    // 31st (index 30). An unknown variable leaves rh in place, and the absent consistency setting
    // returns to on although it had been off.
    other.restore_project_state({{"filter_month", 0}, {"filter_day", 40.7}, {"variable", "nope"}, {"display_variables", {"x"}}});
    EXPECT_EQ(test::find_named<QComboBox>(other, "f_month")->currentIndex(), 0);
    EXPECT_EQ(test::find_named<QComboBox>(other, "f_day")->currentIndex(), 30);
    EXPECT_EQ(other.model()->var(), u"rh");
    EXPECT_TRUE(test::find_named<QCheckBox>(other, "chk_psy")->isChecked());
    // A number of the wrong type is an error, unlike one out of range: the text "7" is not
    // converted.
    EXPECT_THROW(other.restore_project_state({{"filter_day", "7"}}), ValueError);
    host.editor = page;
}

}  // namespace
}  // namespace tavoline
