// The records a project save assembles and a load reads back: simple-control captures, the
// analysis snapshot comparison, the change log and the project file name.

#include "main/project_state.h"

#include "core/project_io.h"

#include "support/epw_builder.h"

#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <limits>

namespace tavoline {
namespace {

using nlohmann::json;
namespace ps = project_state;

// Each row compares a saved snapshot with the current one and states all three parts of the
// answer. The mismatch list is filled even where no verdict is given, so the two have to be
// checked separately.
TEST(AnalysisSnapshotComparison, ComparesTheListedKeysAsJsonValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The verdict has three values: true, false, and none when there is no basis for one. An empty
    // object or a list as the saved value gives none with no mismatches. A legacy record that
    // differs also gives none, but still names the differing keys.
    struct Case {
        const char* what;
        json saved;
        json current;
        std::optional<bool> consistent;
        bool legacy;
        QStringList mismatches;
    };
    // A record counts as legacy when its schema is 1 or absent; the text "2" is accepted as schema
    // 2. The legacy row saves a pressure of 101.325 that the current side lacks and is still
    // consistent, while at schema 2 or 3 a differing pressure is a mismatch. The last row compares
    // 1 with a missing value for seven keys. Its expected order is the comparison's own, not the
    // alphabetical order in which a json object keeps its keys.
    const Case cases[] = {
        {"nothing saved", json::object(), {{"period", "x"}}, std::nullopt, false, {}},
        {"no record saved", json::array({1}), json::object(), std::nullopt, false, {}},
        {"legacy that differs", {{"analysis_schema", 1}, {"period", "1月"}}, {{"period", "全年"}}, std::nullopt, true,
         {QStringLiteral("period")}},
        {"legacy without schema ignores the pressure",
         {{"period", "全年"}, {"reference_pressure_kpa", 101.325}}, {{"period", "全年"}}, true, true, {}},
        {"pressure differs", {{"analysis_schema", 3}, {"reference_pressure_kpa", 101.325}},
         {{"reference_pressure_kpa", 101.3}}, false, false, {QStringLiteral("reference_pressure_kpa")}},
        {"whole number equals real", {{"analysis_schema", 2}, {"strategy_union_hours", 12}},
         {{"strategy_union_hours", 12.0}}, true, false, {}},
        {"NaN equals NaN", {{"analysis_schema", 2}, {"strategies", {{"x", nan}}}}, {{"strategies", {{"x", nan}}}}, true,
         false, {}},
        {"missing equals null", {{"analysis_schema", 2}, {"period", nullptr}}, json::object(), true, false, {}},
        {"other keys are not compared", {{"analysis_schema", 2}, {"note", "a"}}, {{"note", "b"}}, true, false, {}},
        {"deep lists", {{"analysis_schema", "2"}, {"source_indices", {1, 2, 3}}, {"utci_sun_valid_hours", 5}},
         {{"source_indices", {1, 2, 4}}, {"utci_sun_valid_hours", 5}}, false, false, {QStringLiteral("source_indices")}},
        {"all in order",
         {{"analysis_schema", 2}, {"period", 1}, {"source_indices", 1}, {"strategies", 1}, {"strategy_union_hours", 1},
          {"utci_sun_valid_hours", 1}, {"indoor_comfortable_hours", 1}, {"reference_pressure_kpa", 1}},
         json::object(), false, false,
         {QStringLiteral("period"), QStringLiteral("source_indices"), QStringLiteral("strategies"),
          QStringLiteral("strategy_union_hours"), QStringLiteral("utci_sun_valid_hours"),
          QStringLiteral("indoor_comfortable_hours"), QStringLiteral("reference_pressure_kpa")}},
    };
    for (const Case& c : cases) {
        const auto result = ps::compare_analysis_snapshot(c.saved, c.current);
        // Both sides are optionals, so an answer of false does not pass where no verdict is
        // expected, nor the reverse.
        EXPECT_EQ(result.consistent, c.consistent) << c.what;
        EXPECT_EQ(result.legacy, c.legacy) << c.what;
        EXPECT_EQ(result.mismatches, c.mismatches) << c.what;
    }
}

// The first seven keys are those the comparison can report. A key without a label comes back
// unchanged, so a mismatch still has something to show.
TEST(AnalysisSnapshotComparison, MismatchLabels) {
    const std::pair<const char*, const char*> labels[] = {
        {"period", "分析时段"},
        {"source_indices", "逐时数据索引"},
        {"strategies", "Givoni策略结果"},
        {"strategy_union_hours", "策略并集小时数"},
        {"utci_sun_valid_hours", "UTCI有效小时数"},
        {"indoor_comfortable_hours", "室内工况舒适小时数"},
        {"reference_pressure_kpa", "焓湿参考压力"},
        {"something_new", "something_new"},
    };
    for (const auto& [key, label] : labels) {
        EXPECT_EQ(ps::mismatch_label(QString::fromUtf8(key)), QString::fromUtf8(label));
    }
}

// Reals are cut toward zero, so -4.9 gives -4 where rounding down would give -5. Texts are
// stricter: blanks around the digits and a leading plus are accepted, but "1.5" is refused
// although the real 4.9 is taken. A boolean is not read as 0 or 1.
TEST(WholeNumber, TakesIntegersTruncatedRealsAndIntegerTexts) {
    const std::pair<json, std::optional<std::int64_t>> cases[] = {
        {7, 7},           {-3, -3},          {4.9, 4},           {-4.9, -4},       {" 12 ", 12},
        {"+5", 5},        {"1.5", std::nullopt}, {"abc", std::nullopt}, {json(), std::nullopt},
        {true, std::nullopt}, {json::array(), std::nullopt}, {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::uint64_t(18446744073709551615ull), std::nullopt},
    };
    // Infinity and the largest unsigned 64-bit value have no signed 64-bit counterpart, so they
    // must give no value instead of a converted one. In a failure message infinity prints as null,
    // as JSON has no form for it.
    for (const auto& [value, expected] : cases) EXPECT_EQ(ps::whole_number(value), expected) << value.dump();
}

TEST(ChangeLogRecords, RoundTripAndReadLeniently) {
    // The second entry leaves its texts empty and its count at zero, so the round trip also covers
    // fields that hold nothing.
    const std::vector<ChangeLogEntry> log{
        {QStringLiteral("2026-03-01T14:05:09+08:00"), QStringLiteral("批量变换"), QStringLiteral("drybulb"), 24,
         QStringLiteral("+0"), QStringLiteral("+1.5"), QStringLiteral("1月")},
        {QStringLiteral("2026-03-01T14:06:00+08:00"), QStringLiteral("重置"), {}, 0, {}, {}, {}}};
    const json records = ps::change_log_to_json(log);
    // Comparing with a literal record fixes the key names and value types of the stored form; a
    // round trip alone would still pass if writer and reader were renamed together.
    EXPECT_EQ(records[0], (json{{"time", "2026-03-01T14:05:09+08:00"},
                                {"action", "批量变换"},
                                {"field", "drybulb"},
                                {"affected", 24},
                                {"before", "+0"},
                                {"after", "+1.5"},
                                {"note", "1月"}}));
    EXPECT_EQ(ps::change_log_from_json(records), log);

    // Files written elsewhere: entries that are no record go, values become text.
    const json foreign = json::array({"not a record",
                                      {{"action", "编辑"}, {"affected", "3"}, {"before", 25.0}, {"after", 1e-05}},
                                      {{"affected", 2.9}, {"note", nullptr}, {"field", true}},
                                      {{"affected", "many"}}});
    const auto read = ps::change_log_from_json(foreign);
    // Four elements go in and the bare string is dropped, so read[0] is the second element of the
    // list.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].action, QStringLiteral("编辑"));
    EXPECT_EQ(read[0].affected, 3);
    // A real keeps its decimal point as text: 25.0 becomes "25.0", not "25".
    EXPECT_EQ(read[0].before, QStringLiteral("25.0"));
    EXPECT_EQ(read[0].after, QStringLiteral("1e-05"));
    // The count follows the whole-number rules above: the text "3" gives 3 and 2.9 is cut to 2.
    EXPECT_EQ(read[1].affected, 2);
    EXPECT_EQ(read[1].note, QString());
    EXPECT_EQ(read[1].field, QStringLiteral("True"));
    // A count that cannot be read becomes 0 and the entry itself is kept.
    EXPECT_EQ(read[2].affected, 0);
    EXPECT_TRUE(ps::change_log_from_json(json::object()).empty());
}

// The window asks before replacing a file under the name the writer will use; both must agree.
TEST(ProjectFileTarget, AgreesWithTheProjectWriter) {
    QTemporaryDir dir;
    const EPWData data = epw_io::parse(test::EpwBuilder::days(QDate(2001, 1, 1), 1).write(dir));
    // The names vary where the extension could be misjudged: none, a foreign one, another letter
    // case, a trailing dot, a leading dot. In "dir.d/plain" the last dot of the path belongs to
    // the directory, not to the file name.
    for (const char* name : {"a", "a.b.txt", "A.TVL", "b.tvl", "c.", "x.epw", ".hidden", "dir.d/plain"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The directory "dir.d" does not exist yet, and the save below needs it to create its
        // file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The expected name is the one the writer reports after a real save, so a change to the
        // naming rule on one side alone fails here.
        EXPECT_EQ(project_io::save(path, &data).path, ps::project_file_target(path)) << name;
    }
}

// A page with the kinds of controls a project stores; changing `cat` refills `mode`, so its
// saved text fits only after `cat` has been restored.
struct ControlPage {
    // The controls are children of the root widget, which deletes them when the page goes.
    ControlPage() {
        cat = new QComboBox(&root);
        cat->addItems({QStringLiteral("月"), QStringLiteral("日")});
        mode = new QComboBox(&root);
        // Filling an emptied combo box selects its first item, so choosing "日" leaves "最大"
        // selected. A test that then finds "最小" knows that the saved text was applied and not just
        // the refill.
        QObject::connect(cat, &QComboBox::currentIndexChanged, mode, [this](int index) {
            mode->clear();
            mode->addItems(index == 0 ? QStringList{QStringLiteral("平均")} : QStringList{QStringLiteral("最大"), QStringLiteral("最小")});
        });
        // "cat" took its first index before the handler was connected, so the matching item has to
        // be added by hand.
        mode->addItem(QStringLiteral("平均"));
        bins = new QSpinBox(&root);
        // The upper bound matters to the tests: a saved 500 ends up as 200.
        bins->setRange(10, 200);
        bins->setValue(50);
        step = new QDoubleSpinBox(&root);
        step->setRange(0.0, 10.0);
        step->setValue(0.5);
        day = new QDateEdit(QDate(2001, 1, 1), &root);
        label = new QLineEdit(QStringLiteral("标签"), &root);
        check = new QCheckBox(&root);
        radio = new QRadioButton(&root);
        plain = new QPushButton(&root);
    }
    // The list order is the order a capture must write. No entry names a control it follows, so
    // restoring "mode" after "cat" rests here on the order of names. The pointers are valid as
    // long as the page lives.
    SimpleControls controls() const {
        return {{QStringLiteral("cat"), cat},     {QStringLiteral("mode"), mode},   {QStringLiteral("bins"), bins},
                {QStringLiteral("step"), step},   {QStringLiteral("day"), day},     {QStringLiteral("label"), label},
                {QStringLiteral("check"), check}, {QStringLiteral("radio"), radio}, {QStringLiteral("plain"), plain}};
    }

    QWidget root;
    QComboBox* cat;
    QComboBox* mode;
    QSpinBox* bins;
    QDoubleSpinBox* step;
    QDateEdit* day;
    QLineEdit* label;
    QCheckBox* check;
    QRadioButton* radio;
    QPushButton* plain;  // not checkable: no saved kind
};

// An ordered_json compares its keys in sequence, so the expected literal checks order as well as
// content. The push button is listed among the controls but must leave no entry.
TEST(SimpleControls, CaptureWritesOneEntryPerSavedKind) {
    ControlPage page;
    // One checkable control is on and the other off, so both values appear in the capture.
    page.check->setChecked(true);
    // In the registry's order, as the page lists its controls.
    EXPECT_EQ(ps::capture_simple_controls(page.controls()),
              (nlohmann::ordered_json{{"cat", {{"type", "combo"}, {"text", "月"}}},
                    {"mode", {{"type", "combo"}, {"text", "平均"}}},
                    {"bins", {{"type", "number"}, {"value", 50}}},
                    {"step", {{"type", "number"}, {"value", 0.5}}},
                    {"day", {{"type", "date"}, {"value", {2001, 1, 1}}}},
                    {"label", {{"type", "text"}, {"value", "标签"}}},
                    {"check", {{"type", "checked"}, {"value", true}}},
                    {"radio", {{"type", "checked"}, {"value", false}}}}));
    // JSON equality treats 50 and 50.0 as equal, so the comparison above cannot tell whether the
    // integer spin box was stored as an integer; the type is checked separately.
    EXPECT_TRUE(ps::capture_simple_controls(page.controls())["bins"]["value"].is_number_integer());
    EXPECT_TRUE(ps::capture_simple_controls(page.controls())["step"]["value"].is_number_float());
}

// Had "mode" been restored first, "最小" would not be among its items, and the later change of "cat"
// would leave it at "最大". The entry "absent" matches no control and is passed over.
TEST(SimpleControls, RestoreAppliesWhatFitsInNameOrder) {
    ControlPage page;
    ps::restore_simple_controls(page.controls(), {{"mode", {{"type", "combo"}, {"text", "最小"}}},
                                                  {"cat", {{"type", "combo"}, {"text", "日"}}},
                                                  {"bins", {{"type", "number"}, {"value", 500}}},
                                                  {"step", {{"type", "number"}, {"value", 2}}},
                                                  {"day", {{"type", "date"}, {"value", {2001, 2, 28}}}},
                                                  {"label", {{"type", "text"}}},
                                                  {"check", {{"type", "checked"}, {"value", "yes"}}},
                                                  {"radio", {{"type", "checked"}, {"value", 1}}},
                                                  {"plain", {{"type", "checked"}, {"value", true}}},
                                                  {"absent", {{"type", "text"}, {"value", "x"}}}});
    EXPECT_EQ(page.cat->currentText(), QStringLiteral("日"));
    EXPECT_EQ(page.mode->currentText(), QStringLiteral("最小"));  // "cat" came first
    EXPECT_EQ(page.bins->value(), 200);                           // within the widget's range
    // A saved integer is accepted for a control that holds reals.
    EXPECT_EQ(page.step->value(), 2.0);
    EXPECT_EQ(page.day->date(), QDate(2001, 2, 28));
    EXPECT_EQ(page.label->text(), QString());  // no value: empty
    EXPECT_TRUE(page.check->isChecked());
    EXPECT_TRUE(page.radio->isChecked());
    EXPECT_FALSE(page.plain->isChecked());

    // Entries that do not fit are skipped one by one.
    ps::restore_simple_controls(page.controls(), {{"cat", {{"type", "combo"}, {"text", "年"}}},
                                                  {"mode", {{"type", "text"}, {"value", "最大"}}},
                                                  {"bins", {{"type", "number"}, {"value", 20.5}}},
                                                  {"step", {{"type", "number"}}},
                                                  {"day", {{"type", "date"}, {"value", {2001, 2, 30}}}},
                                                  {"label", {{"type", "text"}, {"value", {1, 2}}}},
                                                  {"check", "not a record"},
                                                  {"radio", {{"value", false}}}});
    // The expected values are those the first restore left, so a skipped entry keeps the control
    // as it was. Here "年" is not an item of the combo box, and the entry for "mode" is of the text
    // kind, which a combo box does not take.
    EXPECT_EQ(page.cat->currentText(), QStringLiteral("日"));
    EXPECT_EQ(page.mode->currentText(), QStringLiteral("最小"));
    // The integer spin box refuses 20.5 instead of cutting it to 20, unlike the whole-number
    // reading of 4.9 as 4.
    EXPECT_EQ(page.bins->value(), 200);
    // A missing value leaves a number alone, whereas it emptied the label in the first restore.
    EXPECT_EQ(page.step->value(), 2.0);
    // 30 February does not exist, so the earlier date stays.
    EXPECT_EQ(page.day->date(), QDate(2001, 2, 28));
    EXPECT_EQ(page.label->text(), QString());
    EXPECT_TRUE(page.check->isChecked());
    // This entry has a value but no type, and without a type it is not applied.
    EXPECT_TRUE(page.radio->isChecked());

    ps::restore_simple_controls(page.controls(), json::array());  // not a record: nothing
    // Zero, empty text, an empty list and null uncheck the box; other values check it, including
    // NaN and a list whose one element is zero. The box enters the loop checked, so the first row
    // has to clear it.
    const std::pair<json, bool> truth[] = {{0, false},  {"", false}, {json::array(), false}, {json(), false},
                                           {2, true},   {"x", true}, {std::nan(""), true},   {json::array({0}), true}};
    for (const auto& [value, checked] : truth) {
        // The label receives the same values, so null, lists and NaN also pass through the text
        // branch; the assertion covers the check box.
        ps::restore_simple_controls(page.controls(), {{"check", {{"type", "checked"}, {"value", value}}},
                                                      {"label", {{"type", "text"}, {"value", value}}}});
        EXPECT_EQ(page.check->isChecked(), checked) << value.dump();
    }
    ps::restore_simple_controls(page.controls(), {{"label", {{"type", "text"}, {"value", 3}}}});
    // A number saved for a text control is written out as its digits.
    EXPECT_EQ(page.label->text(), QStringLiteral("3"));
}

// A control whose items another one's choice sets is restored after that one, wherever the
// page lists it and whatever order the file keeps.
TEST(SimpleControls, AControlIsRestoredAfterTheOneItFollows) {
    ControlPage page;
    // The third field names the control this one follows. Both the list order and the name order
    // put "b_mode" ahead of "x_cat", so that link alone can bring about the right sequence.
    const SimpleControls controls{{QStringLiteral("b_mode"), page.mode, QStringLiteral("x_cat")},
                                  {QStringLiteral("x_cat"), page.cat}};
    ps::restore_simple_controls(controls, {{"b_mode", {{"type", "combo"}, {"text", "最小"}}},
                                           {"x_cat", {{"type", "combo"}, {"text", "日"}}}});
    EXPECT_EQ(page.cat->currentText(), QStringLiteral("日"));
    // Restored in name order, "最小" would have been looked up while the list still held just "平均",
    // and the refill would then have selected "最大".
    EXPECT_EQ(page.mode->currentText(), QStringLiteral("最小"));
}

}  // namespace
}  // namespace tavoline
