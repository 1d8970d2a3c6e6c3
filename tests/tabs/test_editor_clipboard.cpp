// The structured clipboard: the table the editor copies, the plan a pasted text becomes, and
// the paste through the page with the offscreen clipboard.
#include "core/project_io.h"
#include "tabs/editor/editor_clipboard_plan.h"
#include "tabs/editor/editor_edits.h"
#include "test_editor_host.h"

#include "support/epw_builder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

namespace tavoline {
namespace {

using editor_clipboard::build_clipboard_plan;
using editor_clipboard::clipboard_is_structured;
using editor_clipboard::structured_table;
using test::EditorFixture;

struct EditorClipboardTest : EditorFixture {
    void SetUp() override {
        EditorFixture::SetUp();
        load();
        for (Eigen::Index i = 0; i < data().n_rows; ++i) all.push_back(i);
    }
    QString table(const QStringList& fields, std::vector<Eigen::Index> records = {}) {
        return structured_table(data(), records.empty() ? all : records, fields);
    }
    editor_clipboard::ClipboardPastePlan plan(const QString& text, int start = 0, bool allow = false) {
        return build_clipboard_plan(text, data(), QStringLiteral("drybulb"), all, start, allow);
    }
    std::vector<Eigen::Index> all;
};

TEST_F(EditorClipboardTest, TableCarriesDigestRowsAndRecordNumbers) {
    const QStringList lines = table({QStringLiteral("drybulb"), QStringLiteral("pres_weather_codes")}, {0, 5}).split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("#TAVOLINE_EPW\t1\tSHA256=%1\tROWS=72").arg(project_io::working_sha256(data())));
    EXPECT_EQ(lines[1], u"EPW记录号\t月\t日\t时段\t干球温度 (°C)\t现时天气代码");
    EXPECT_TRUE(lines[3].startsWith(u"6\t1\t1\t05:00–06:00\t"));
    EXPECT_TRUE(clipboard_is_structured(lines.join(u'\n')));
    EXPECT_TRUE(clipboard_is_structured(lines.mid(1).join(u'\n')));
    EXPECT_FALSE(clipboard_is_structured(QStringLiteral("1.5\n2.5")));
}

TEST_F(EditorClipboardTest, SortedAndEditedTableComesBackToItsRecords) {
    QStringList lines = table({QStringLiteral("drybulb")}).split(u'\n');
    QStringList rows = lines.mid(2);
    std::mt19937 shuffle(7);
    std::shuffle(rows.begin(), rows.end(), shuffle);
    rows[0] = rows[0].section(u'\t', 0, 3) + QStringLiteral("\t 12.25 ");
    const qint64 record = rows[0].section(u'\t', 0, 0).toLongLong();
    const QString text = QStringLiteral("\xFEFF") + lines[0] + QStringLiteral("\r\n") + lines[1] + QStringLiteral("\r\n\r\n") +
                         rows.join(QStringLiteral("\r"));
    const auto p = plan(text);
    EXPECT_TRUE(p.errors.isEmpty()) << p.errors.join(u'\n').toStdString();
    EXPECT_EQ(p.fingerprint_status, u"match");
    // The other 71 cells come back as they were copied: they are no change.
    ASSERT_EQ(p.changes.size(), 1U);
    EXPECT_EQ(p.unchanged, 71);
    EXPECT_EQ(p.changes[0].record, record - 1);
    EXPECT_EQ(p.changes[0].value, 12.25);

    // Legacy: no metadata line, month and day still checked.
    const auto legacy = plan(lines.mid(1).join(u'\n'));
    EXPECT_EQ(legacy.fingerprint_status, u"legacy");
    EXPECT_TRUE(legacy.errors.isEmpty());
}

TEST_F(EditorClipboardTest, PlanErrors) {
    const QString fresh = table({QStringLiteral("drybulb")}, {0, 1});
    QStringList lines = fresh.split(u'\n');
    const auto with_row = [&](int index, const QString& row) {
        QStringList copy = lines;
        copy[index] = row;
        return copy.join(u'\n');
    };
    struct Case {
        QString text;
        QString error;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("剪贴板为空")},
        {lines[0], QStringLiteral("剪贴板没有数据表")},
        {with_row(0, QStringLiteral("#TAVOLINE_EPW\t1\tSHA256=%1\tROWS=72").arg(QString(64, u'A'))),
         QStringLiteral("数据指纹与当前EPW工作数据不一致；请从当前项目重新“复制到Excel”后再粘贴")},
        {with_row(0, QStringLiteral("#TAVOLINE_EPW\t1\tROWS=72")), QStringLiteral("Tavoline元数据行缺少SHA256数据指纹")},
        {with_row(0, QString(lines[0]).replace(QStringLiteral("ROWS=72"), QStringLiteral("ROWS=71"))), QStringLiteral("元数据记录数与当前EPW不一致")},
        {with_row(2, QStringLiteral("1\t2\t1\tx\t5")), QStringLiteral("第3行月与EPW记录号不匹配")},
        {with_row(2, QStringLiteral("inf\t1\t1\tx\t5")), QStringLiteral("第3行的EPW记录号无效")},
        {with_row(2, QStringLiteral("73\t1\t1\tx\t5")), QStringLiteral("第3行的EPW记录号超出范围")},
        {with_row(3, QStringLiteral("1\t1\t1\tx\t5")), QStringLiteral("EPW记录号1重复")},
        {with_row(2, QStringLiteral("1\t1\t1\tx\tabc")), QStringLiteral("第3行“干球温度 (°C)”不是数字")},
        {with_row(2, QStringLiteral("1\t1\t1\tx\t80")), QStringLiteral("第3行“干球温度 (°C)”高于允许上限 70")},
        {with_row(2, QStringLiteral("1\t1\t1\tx\t99.9")), QStringLiteral("第3行“干球温度 (°C)”将写入EPW缺失编码；请先勾选高级确认项")},
        {with_row(2, QStringLiteral("1\t1\t1\tx\t1e308")), QStringLiteral("第3行“干球温度 (°C)”高于允许上限 70")},
        {with_row(1, QStringLiteral("EPW记录号\t月\t日\t备注")), QStringLiteral("表头中没有可识别的EPW变量列")},
        {with_row(1, QStringLiteral("EPW记录号\tdrybulb\t干球温度 (°C)")), QStringLiteral("表头中存在重复的EPW变量列")},
        {QStringLiteral("1\t2"), QStringLiteral("检测到多列数据。请使用“复制到Excel”生成带表头和记录号的结构化表格。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_TRUE(plan(c.text).errors.contains(c.error)) << plan(c.text).errors.join(u'\n').toStdString();
    }
    // Allowed, a missing code is written and counted.
    const auto allowed = plan(with_row(2, QStringLiteral("1\t1\t1\tx\t99.9")), 0, true);
    EXPECT_TRUE(allowed.errors.isEmpty());
    EXPECT_EQ(allowed.missing_values, 1);

    // Failing in every cell: each failure counts, and the first of them are told.
    QStringList failing{QStringLiteral("EPW记录号\t干球温度 (°C)\t相对湿度 (%)")};
    for (int r = 1; r <= 72; ++r) failing << QStringLiteral("%1\tabc\t-1").arg(r);
    const auto refused = plan(failing.join(u'\n'));
    EXPECT_EQ(refused.error_count, 144);
    ASSERT_EQ(refused.errors.size(), editor_clipboard::KEPT_ERRORS);
    EXPECT_EQ(refused.errors[0], QStringLiteral("第2行“干球温度 (°C)”不是数字"));
    EXPECT_EQ(refused.errors[1], QStringLiteral("第2行“相对湿度 (%)”低于允许下限 0"));
    EXPECT_EQ(refused.errors.last(), QStringLiteral("第51行“相对湿度 (%)”低于允许下限 0"));
    // A number beyond the code is no code, whatever the confirmation says.
    EXPECT_EQ(plan(with_row(2, QStringLiteral("1\t1\t1\tx\t1e308")), 0, true).errors,
              QStringList{QStringLiteral("第3行“干球温度 (°C)”高于允许上限 70")});
}

TEST_F(EditorClipboardTest, QuickColumnAddressesVisibleRows) {
    const auto p = plan(QStringLiteral("1\n\n3\n"), 10);
    EXPECT_EQ(p.mode, u"quick");
    EXPECT_EQ(p.skipped, 1);
    ASSERT_EQ(p.changes.size(), 2U);
    EXPECT_EQ(p.changes[0].record, 10);
    EXPECT_EQ(p.changes[1].record, 12);
    QStringList values;
    for (int i = 0; i < 25; ++i) values << QStringLiteral("1");
    const auto over = plan(values.join(u'\n'), 72 - 24);
    EXPECT_TRUE(over.errors.contains(QStringLiteral("粘贴数据超过当前筛选结果的末行")));
}

// A paste is measured before it is split: more characters than a few years of every field
// take, a line of more cells than the editor's table and a sheet's own columns, or more lines
// than any dataset has records, is refused at once, however the rest looks.
TEST_F(EditorClipboardTest, PasteBeyondAnyTableIsRefusedBeforeItIsSplit) {
    const QString header = table({QStringLiteral("drybulb")}, {0}).split(u'\n').mid(0, 2).join(u'\n');
    const QString wide_row = QStringLiteral("1\t1\t1\tx\t5") + QStringLiteral("\t").repeated(64 - 5);
    const QString widest_row = QStringLiteral("1\t1\t1\tx\t5") + QStringLiteral("\t").repeated(64 - 4);
    QStringList every_field;
    for (int k = 0; k < epw_io::N_DATA; ++k) every_field << epw_io::field_name(k);
    // A leap year of every field, the way the editor copies it, each value five characters wide.
    QString year = table(every_field, {0});
    const QString line = year.split(u'\n').last().section(u'\t', 0, 3) + QStringLiteral("\t-12.5").repeated(epw_io::N_DATA);
    year += (u'\n' + line).repeated(8784);
    struct Case {
        const char* what;
        QString text;
        QString error;  // empty: not refused for its size
    };
    const Case cases[] = {
        {"a structured line of 64 cells", header + u'\n' + wide_row, {}},
        {"a structured line of 65 cells", header + u'\n' + widest_row, QStringLiteral("粘贴内容第3行超过 64 列，不是可粘贴的表格")},
        {"one long line of a quick paste", QStringLiteral("1\t").repeated(200000),
         QStringLiteral("粘贴内容第1行超过 64 列，不是可粘贴的表格")},
        {"a quick paste of every record", QStringLiteral("1\n").repeated(epw_io::MAX_RECORDS + 2), {}},
        {"more lines than any dataset has records", QStringLiteral("\n").repeated(epw_io::MAX_RECORDS + 3),
         QStringLiteral("粘贴内容超过 105410 行：一次粘贴最多 105410 行（105408 条记录，另加元数据行与表头行），请分批粘贴")},
        {"a year of every field, four times over", year.repeated(4), {}},
        {"more characters than any paste needs", QString(8'000'001, u'1'), QStringLiteral("粘贴内容超过 8000000 个字符，请分批粘贴")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = plan(c.text);
        if (c.error.isEmpty()) {
            EXPECT_NE(p.mode, u"oversized");
        } else {
            EXPECT_EQ(p.mode, u"oversized");
            EXPECT_EQ(p.errors, QStringList{c.error});
            EXPECT_TRUE(p.changes.empty());
        }
    }
}

// Records that run across a year end are named with their year wherever the editor names them:
// the copied table carries a year column that a paste checks, and the lists of records name it.
TEST(EditorRecordsOfSeveralYears, TheCopiedTableAndTheRecordListsNameTheYear) {
    QTemporaryDir dir;
    const EPWData two = epw_io::parse(test::EpwBuilder::days(QDate(2018, 12, 31), 2).write(dir));
    const QStringList lines = structured_table(two, {23, 24}, {QStringLiteral("drybulb")}).split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], u"EPW记录号\t年\t月\t日\t时段\t干球温度 (°C)");
    EXPECT_TRUE(lines[2].startsWith(u"24\t2018\t12\t31\t23:00–24:00\t"));
    EXPECT_TRUE(lines[3].startsWith(u"25\t2019\t1\t1\t00:00–01:00\t"));
    const std::vector<Eigen::Index> all{23, 24};
    EXPECT_TRUE(build_clipboard_plan(lines.join(u'\n'), two, QStringLiteral("drybulb"), all, 0, false).errors.isEmpty());
    QStringList wrong = lines;
    wrong[3].replace(QStringLiteral("\t2019\t"), QStringLiteral("\t2018\t"));
    EXPECT_EQ(build_clipboard_plan(wrong.join(u'\n'), two, QStringLiteral("drybulb"), all, 0, false).errors,
              QStringList{QStringLiteral("第4行年与EPW记录号不匹配")});

    BoolMask flags = BoolMask::Constant(two.n_rows, false);
    flags(24) = true;
    EXPECT_EQ(editor_edits::record_list(two, flags), u"EPW记录25（2019年1月1日 00:00–01:00）");
    // One year keeps its texts.
    const EPWData one = epw_io::parse(test::EpwBuilder::days(QDate(2018, 12, 30), 2).write(dir, QStringLiteral("one.epw")));
    EXPECT_EQ(editor_edits::record_list(one, flags), u"EPW记录25（12月31日 00:00–01:00）");
    EXPECT_EQ(structured_table(one, {24}, {QStringLiteral("drybulb")}).section(u'\n', 1, 1), u"EPW记录号\t月\t日\t时段\t干球温度 (°C)");
}

TEST_F(EditorClipboardTest, NineDigitCodesSurviveTheRoundTrip) {
    data().get("pres_weather_codes")(3) = 999999999;
    page->on_data_changed();
    // Read back as the very value it holds: no change, and no error.
    const auto p = plan(table({QStringLiteral("pres_weather_codes")}, {3}), 0, true);
    EXPECT_TRUE(p.errors.isEmpty());
    EXPECT_TRUE(p.changes.empty());
    EXPECT_EQ(p.unchanged, 1);
    data().get("pres_weather_codes")(3) = 123456789;
    const QString copied = table({QStringLiteral("pres_weather_codes")}, {3});
    const auto back = plan(QString(copied).replace(QStringLiteral("123456789"), QStringLiteral("999999999")), 0, true);
    ASSERT_EQ(back.changes.size(), 1U);
    EXPECT_EQ(back.changes[0].value, 999999999.0);
}

TEST_F(EditorClipboardTest, PasteThroughThePage) {
    named<QCheckBox>("chk_psy")->setChecked(false);
    page->_copy_for_excel();
    QString copied = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(copied.startsWith(u"#TAVOLINE_EPW\t"));
    QStringList lines = copied.split(u'\n');
    lines[2] = lines[2].section(u'\t', 0, 3) + QStringLiteral("\t-4.5");
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    prompts->answer = QMessageBox::No;
    page->_paste();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].default_button, QMessageBox::No);
    EXPECT_TRUE(prompts->boxes[0].text.contains(u"数据指纹：已校验，与当前EPW工作数据一致"));
    EXPECT_TRUE(host.commits.empty());
    prompts->answer = QMessageBox::Yes;
    page->_paste();
    EXPECT_EQ(value("drybulb", 0), -4.5);
    EXPECT_EQ(host.change_log.back().action, u"Excel粘贴");
    EXPECT_EQ(host.change_log.back().affected, 1);  // the one cell that changed; the others were as copied
    EXPECT_EQ(page->undo_stack().size(), 1U);

    // The data changed since the copy: refused whole.
    prompts->boxes.clear();
    page->_paste();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].title, u"粘贴检查未通过");
    EXPECT_TRUE(prompts->boxes[0].text.startsWith(u"为避免部分写入，本次未修改任何数据。\n\n• 数据指纹"));

    // Thirteen errors: twelve listed and the count of the rest.
    QStringList bad{QStringLiteral("EPW记录号\t干球温度 (°C)")};
    for (int i = 1; i <= 13; ++i) bad << QStringLiteral("%1\tabc").arg(i);
    QGuiApplication::clipboard()->setText(bad.join(u'\n'));
    prompts->boxes.clear();
    page->_paste();
    EXPECT_EQ(prompts->boxes[0].text.count(u"• "), 12);
    EXPECT_TRUE(prompts->boxes[0].text.endsWith(u"……另有1项"));

    // Quick paste needs a start cell in the edit column.
    QGuiApplication::clipboard()->setText(QStringLiteral("1.5"));
    prompts->boxes.clear();
    page->_paste();
    EXPECT_EQ(prompts->boxes[0].text, u"快速单列粘贴前，请先选中当前编辑变量列的起始单元格。");
    auto* view = named<QTableView>("view");
    view->selectionModel()->select(model().index(2, 1), QItemSelectionModel::Select);
    prompts->boxes.clear();
    page->_paste();
    EXPECT_EQ(prompts->boxes[0].text, u"快速单列粘贴必须从蓝色的当前编辑变量列开始。");
}

// A table of several fields comes back to each field's own column; RH and the dew point are
// refused together only when both columns carry values.
TEST_F(EditorClipboardTest, MultiFieldPasteWritesEachFieldAndKeepsRhAndDewPointApart) {
    named<QCheckBox>("chk_psy")->setChecked(false);
    const QStringList fields{QStringLiteral("wind_speed"), QStringLiteral("rh"), QStringLiteral("dewpoint")};
    QStringList lines = table(fields, {0, 1}).split(u'\n');
    // Values the data does not hold yet: a cell that keeps its value is no change.
    lines[2] = lines[2].section(u'\t', 0, 3) + QStringLiteral("\t3.25\t55\t4");
    lines[3] = lines[3].section(u'\t', 0, 3) + QStringLiteral("\t4.5\t65\t");
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    page->_paste();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].title, u"粘贴检查未通过");
    EXPECT_EQ(prompts->boxes[0].text, u"相对湿度和露点不能在同一次粘贴中同时作为独立输入。\n请删除其中一列后重试，Tavoline会自动计算另一项。");
    EXPECT_TRUE(host.commits.empty());

    lines[2] = lines[2].section(u'\t', 0, 5) + u'\t';  // the dew point left blank
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    prompts->boxes.clear();
    page->_paste();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_TRUE(prompts->boxes[0].text.contains(u"变量：相对湿度 (%)、风速 (m/s)")) << prompts->boxes[0].text.toStdString();
    EXPECT_TRUE(prompts->boxes[0].text.contains(u"空白跳过：2"));
    EXPECT_EQ(value("wind_speed", 0), 3.25);
    EXPECT_EQ(value("wind_speed", 1), 4.5);
    EXPECT_EQ(value("rh", 0), 55.0);
    EXPECT_EQ(value("rh", 1), 65.0);
    ASSERT_EQ(host.commits.size(), 1U);
    EXPECT_EQ(host.commits[0].fields, (QStringList{QStringLiteral("rh"), QStringLiteral("wind_speed")}));
    EXPECT_EQ(host.change_log.back().affected, 2);
    EXPECT_EQ(host.change_log.back().after, u"3.25～65");
}

}  // namespace
}  // namespace tavoline
