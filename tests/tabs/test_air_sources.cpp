// Where the air-handling page's states come from and how they stay tied to the data; the
// calculation book written from the page; the page's project section.

#include "air_page_fixture.h"
#include "charts/hvac_report.h"
#include "core/errors.h"
#include "core/result_cache.h"
#include "support/choose.h"
#include "support/epw_builder.h"
#include "support/test_data.h"
#include "tabs/air_handling/air_handling_sources.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include <set>

namespace tavoline {
namespace {

using namespace air_test;

// Adds loading and in-place editing of weather data to the page fixture. Both helpers first bring
// the host fully up to date and only then call on_data_changed(), the step on which the page
// checks its states against the data.
class AirSourcesTest : public AirPageTest {
protected:
    // Data, file path and revision all go into the host before the page is told, because the page
    // looks at the host during on_data_changed(). Calling it earlier would test the page against a
    // mix of the old and new file.
    void load(const QString& path, std::int64_t revision = 0) {
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(path)));
        host.data_origin.file_path = path;
        test::advance_revision(host, revision);
        page->on_data_changed();
    }
    void load_days(QDate start, int days) { load(test::EpwBuilder::days(start, days).write(dir)); }
    // Edits the working data in place as the editor does, then tells the page.
    void edit(const char16_t* field, Eigen::Index record, double delta) {
        // The delta is added to the current value, so repeated edits of one record accumulate:
        // 0.004 followed by 0.002 leaves it 0.006 above the loaded value. Records count from 0.
        test::arrange(host).get(field)(record) += delta;
        test::advance_revision(host, host.data_revision + 1);
        page->on_data_changed();
    }
    void choose(const char* combo, int number) { test::choose(*w<QComboBox>(combo), number); }
    QStringList day_list() {
        QStringList out;
        for (int i = 0; i < w<QComboBox>("cb_day")->count(); ++i) out << w<QComboBox>("cb_day")->itemText(i);
        return out;
    }
    const test::Box& last_asked() const { return prompts->last(); }
    QString status() { return w<QLabel>("lbl_aux_status")->text(); }
    // A state without the key gives an empty string, so this helper cannot tell a removed reason
    // from an empty one. Tests that care about the difference look into meta directly.
    static QString reason(const AirState& s) { return QString::fromStdString(s.meta.value("stale_reason", std::string())); }
};

// Goes through the sources of the day list in turn: the bare calendar when nothing is loaded, a
// full leap year, then a file covering part of one month. Each step relies on the combo choices
// left by the one before.
TEST_F(AirSourcesTest, EpwHourImportAndDayList) {
    click("btn_import_hour");
    EXPECT_EQ(last_asked().text, QStringLiteral("请先加载 EPW 文件。"));
    EXPECT_EQ(day_list().size(), 31);
    choose("cb_month", 2);
    EXPECT_EQ(day_list().size(), 28);  // without data, a common year

    load(test::EpwBuilder::leap_year().write(dir));
    EXPECT_EQ(day_list().size(), 29);
    choose("cb_month", 12);
    choose("cb_day", 31);
    // The combo index counts hours from 0, so 23 is the last hour of the day. The state's name
    // shows it as 24, while meta keeps 23.
    w<QComboBox>("cb_hour")->setCurrentIndex(23);
    click("btn_import_hour");
    const AirState& s = *page->model().states().selected();
    EXPECT_EQ(s.name, QStringLiteral("EPW_12月31日24时"));  // the state at the end of its hour
    // A leap year holds 366 × 24 = 8784 records, so its last hour has index 8783. A common-year
    // calendar would land one day off for dates after February.
    EXPECT_EQ(s.meta["source_index"], 8783);
    EXPECT_EQ(s.meta["hour"], 23);

    // Data covering 10-20 June: the June list is those days, and the shown day survives a refill.
    load_days(QDate(2001, 6, 10), 11);
    choose("cb_month", 6);
    ASSERT_EQ(day_list().front(), QStringLiteral("10"));
    ASSERT_EQ(day_list().back(), QStringLiteral("20"));
    choose("cb_day", 15);
    // The spy is created after day 15 is chosen, so it counts only signals from the refill. A
    // refill that cleared and reselected the day without blocking signals would fail here even
    // though the final text is the same.
    QSignalSpy changes(w<QComboBox>("cb_day"), &QComboBox::currentIndexChanged);
    page->on_data_changed();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(w<QComboBox>("cb_day")->currentText(), QStringLiteral("15"));
    w<QComboBox>("cb_hour")->setCurrentIndex(0);
    click("btn_import_hour");
    EXPECT_EQ(page->model().states().selected()->name, QStringLiteral("EPW_6月15日01时"));
    choose("cb_month", 7);
    // July lies outside the loaded days, so the list is empty and there is no day to import. The
    // click must then report the missing hour and leave the states as they were.
    EXPECT_TRUE(day_list().isEmpty());
    const auto before = page->model().states().size();
    click("btn_import_hour");
    EXPECT_EQ(last_asked().text, QStringLiteral("该时刻无数据（日期可能不存在）。"));
    EXPECT_EQ(page->model().states().size(), before);
}

TEST_F(AirSourcesTest, MissingHumidityCannotBeImported) {
    // Cell 8 of an EPW data row is relative humidity, and 999 is its missing code. Record 3 in
    // this callback is the one imported below as source index 2.
    load(test::EpwBuilder::days(QDate(2001, 7, 1), 1).edit([](int record, QStringList& cells) {
        if (record == 3) cells[8] = QStringLiteral("999");
    }).write(dir));
    EXPECT_FALSE(page->import_epw_source_index(2, false));
    EXPECT_EQ(page->model().states().size(), 0u);
    EXPECT_TRUE(last_asked().text.startsWith(u"不能创建无效湿空气状态点"));
}

// Staleness is judged by the size of the difference from the imported values, not by the fact that
// the revision moved. It must also clear itself when the data comes back.
TEST_F(AirSourcesTest, StaleMarkingFollowsTheThresholds) {
    load_days(QDate(2001, 7, 21), 2);
    ASSERT_TRUE(page->import_epw_source_index(5, false));
    // This reference is held while another state is added and the data is edited, so the test also
    // depends on the store keeping existing states at their addresses.
    AirState& s = *page->model().states().selected();
    const std::int64_t user = add(24, 50);
    edit(u"drybulb", 5, 0.004);
    EXPECT_FALSE(air_handling_sources::is_stale(s));
    // The two edits add up to 0.006. The first 0.004 was within the dry-bulb threshold, and the
    // comparison is with the imported value, so small steps cannot creep past it unnoticed.
    edit(u"drybulb", 5, 0.002);
    EXPECT_TRUE(air_handling_sources::is_stale(s));
    EXPECT_EQ(reason(s), QStringLiteral("原EPW温湿度或参考压力已变化"));
    EXPECT_TRUE(hint().startsWith(u"当前EPW已修改：1个从EPW导入的状态点"));
    // A state entered by the user has no EPW record behind it, so the same edit leaves it
    // unmarked.
    EXPECT_FALSE(air_handling_sources::is_stale(*page->model().states().get(user)));
    EXPECT_TRUE(w<QPushButton>("btn_sync_all_sources")->isEnabled());
    // Back within the threshold: fresh again, reason gone.
    edit(u"drybulb", 5, -0.006);
    EXPECT_FALSE(air_handling_sources::is_stale(s));
    // Checked on meta itself, because reason() would return an empty string for a key left behind
    // with an empty value as well.
    EXPECT_FALSE(s.meta.contains("stale_reason"));
}

TEST_F(AirSourcesTest, ShorterFileMakesTheRecordUnrecomputableAndItsSyncFails) {
    load_days(QDate(2001, 7, 1), 3);
    // Three days give 72 records, so index 60 falls on the third day. The one-day file loaded next
    // has only indices 0 to 23, which leaves this state without its record.
    ASSERT_TRUE(page->import_epw_source_index(60, false));
    AirState& s = *page->model().states().selected();
    // Copied by value, since s refers to the live state and would show a changed temperature on
    // both sides of the final comparison.
    const double tdb = s.dry_bulb;
    load_days(QDate(2001, 7, 1), 1);
    EXPECT_EQ(page->model().states().size(), 1u);
    EXPECT_EQ(reason(s), QStringLiteral("当前EPW来源无法复算：原EPW记录已不存在"));
    click("btn_sync_all_sources");
    // The failed sync replaces the earlier reason with its own and counts the point in the hint.
    // The state stays in the model with its old dry bulb.
    EXPECT_EQ(reason(s), QStringLiteral("同步失败：原EPW记录已不存在"));
    EXPECT_TRUE(hint().endsWith(u"；1 个点同步失败，请查看来源提示。"));
    EXPECT_EQ(s.dry_bulb, tdb);
}

TEST_F(AirSourcesTest, SyncAsksWhenProcessesUseTheStateAndKeepsTheNetwork) {
    load_days(QDate(2001, 7, 21), 1);
    ASSERT_TRUE(page->import_epw_source_index(14, false));
    const std::int64_t epw = *page->model().states().selected_id();
    const std::int64_t other = add(20, 50);
    page->model().processes().create(epw, other);
    // The imported state is the start of one process and the end of the other. Both directions
    // must count as linked, which gives the 2 processes in the question and in the final hint.
    page->model().processes().create(other, epw);
    edit(u"drybulb", 14, 1.0);
    prompts->answer = QMessageBox::No;
    const auto asked = prompts->boxes.size();
    click("btn_sync_all_sources");
    // Exactly one question is asked for the whole sync, whatever the number of linked processes.
    ASSERT_EQ(prompts->boxes.size(), asked + 1);
    EXPECT_EQ(last_asked().title, QStringLiteral("同步EPW来源状态点"));
    EXPECT_TRUE(last_asked().text.startsWith(u"同步全部需同步点将更新 1 个状态点，并重新计算直接关联的 2 个空气处理过程。"));
    // Answering No leaves the state stale, so the same button can be clicked again below with Yes.
    EXPECT_TRUE(air_handling_sources::is_stale(*page->model().states().get(epw)));

    prompts->answer = QMessageBox::Yes;
    const int marks = host.dirty_marks;
    click("btn_sync_all_sources");
    const AirState& s = *page->model().states().get(epw);
    EXPECT_FALSE(air_handling_sources::is_stale(s));
    // The synced value is compared with the working data, which includes the edit of 1.0, and not
    // with the file on disk.
    EXPECT_NEAR(s.dry_bulb, host.epw->get(u"drybulb")(14), 1e-9);
    EXPECT_EQ(s.meta["source_revision"], host.data_revision);
    // The sync time is stored in UTC with its offset written out, so it reads the same in any time
    // zone.
    EXPECT_TRUE(QString::fromStdString(s.meta["source_synced_at"].get<std::string>()).endsWith(u"+00:00"));
    // The linked processes are recalculated in place: still two, neither dropped nor created a
    // second time.
    EXPECT_EQ(page->model().processes().size(), 2u);
    EXPECT_EQ(hint(), QStringLiteral("EPW来源同步完成：更新 1 个状态点，重算 2 个关联过程。"));
    EXPECT_GT(host.dirty_marks, marks);
    EXPECT_FALSE(w<QPushButton>("btn_sync_all_sources")->isEnabled());
}

TEST_F(AirSourcesTest, DesignPointsFromTheWorkingData) {
    load(test::EpwBuilder::common_year().write(dir));
    click("btn_design_s");
    const AirState& s = *page->model().states().selected();
    EXPECT_EQ(s.name, QStringLiteral("夏季设计点 0.4%"));
    EXPECT_EQ(s.source, QStringLiteral("DESIGN_CONDITION"));
    // A design point computed from the working EPW can be computed again, so it takes part in
    // syncing like an imported hour. A design day read from a DDY file does not, as
    // DdyAndStatImport checks.
    EXPECT_TRUE(air_handling_sources::is_syncable_source(s));
    EXPECT_EQ(hint(), QStringLiteral("已添加 夏季设计点 0.4%；该点是单年EPW重算值，不等同于长期站点设计条件。"));
    EXPECT_TRUE(w<QPushButton>("btn_design_w")->toolTip().startsWith(u"数据来源：当前 EPW 文件全年 8,760 个逐时状态。"));
    EXPECT_TRUE(w<QCheckBox>("chk_projection")->text().contains(u"8,760"));

    test::arrange(host).set(u"drybulb", 99.9);  // the missing code everywhere
    // The values were overwritten directly and this step advances no revision of its own, unlike
    // edit(). The cache has to hear of the change before the page recomputes the design point.
    result_cache::note_edit(*host.epw);  // as the window's commit of an edit does
    page->on_data_changed();
    // The first 12 characters are the fixed prefix up to and including the full-width colon. The
    // detail after it is left open.
    EXPECT_EQ(reason(s).left(12), QStringLiteral("当前EPW来源无法复算："));
    const auto n = page->model().states().size();
    click("btn_design_w");
    EXPECT_EQ(last_asked().title, QStringLiteral("设计工况计算失败"));
    EXPECT_EQ(last_asked().text, QStringLiteral("当前EPW没有可用于设计参数的有效干球温度记录"));
    // The calculation fails before a state is created, so the button adds nothing to the model.
    EXPECT_EQ(page->model().states().size(), n);
}

// Follows the status line through a failed import, a DDY, a STAT beside it and a save and restore.
// The steps build on each other, so the order matters: the EPW is loaded first because the DDY
// line carries a comparison with it.
TEST_F(AirSourcesTest, DdyAndStatImport) {
    const auto ddy = test::test_data_file(QStringLiteral("chicago.ddy"));
    const auto stat = test::test_data_file(QStringLiteral("chicago.stat"));
    const auto epw = test::test_data_file(QStringLiteral("chicago.epw"));
    if (!ddy || !stat || !epw) GTEST_SKIP() << "weather data not available";
    // A file that cannot be read returns false and leaves the status line untouched. The same path
    // through the button below must also tell the user.
    EXPECT_FALSE(page->import_ddy_from(dir.filePath(QStringLiteral("none.ddy")), false));
    EXPECT_EQ(status(), QStringLiteral("尚未导入 DDY / STAT"));
    prompts->open_path = dir.filePath(QStringLiteral("none.ddy"));
    click("btn_import_ddy");
    EXPECT_EQ(last_asked().title, QStringLiteral("DDY导入失败"));

    load(*epw);
    prompts->open_path = *ddy;
    click("btn_import_ddy");
    ASSERT_TRUE(page->ddy_bundle());
    EXPECT_TRUE(status().startsWith(u"DDY："));
    EXPECT_EQ(status().count(u" · 与当前单年EPW对照"), 1);
    // The status line has to be rebuilt on each data change. Appending to the existing text would
    // repeat the comparison, and the count below would rise to 3.
    page->on_data_changed();
    page->on_data_changed();
    EXPECT_EQ(status().count(u" · 与当前单年EPW对照"), 1);
    auto* days = w<QComboBox>("cb_design_condition");
    EXPECT_EQ(std::size_t(days->count()), page->ddy_bundle()->conditions.size());
    // The item data of the combo holds the index into the bundle's conditions, so the condition is
    // looked up through it and not through the row number.
    const DesignDayCondition& c = page->ddy_bundle()->conditions[std::size_t(days->currentData().toInt())];
    ASSERT_TRUE(c.valid());
    click("btn_add_design_condition");
    const AirState& s = *page->model().states().selected();
    EXPECT_EQ(s.name, c.name);
    EXPECT_NEAR(s.pressure_kPa, c.pressure_kpa, 1e-12);
    // The state's values come from the DDY file, so changes to the working EPW have nothing to
    // sync into it.
    EXPECT_FALSE(air_handling_sources::is_syncable_source(s));
    EXPECT_EQ(s.meta["origin"], "EnergyPlus DDY");

    EXPECT_FALSE(status().contains(u"⚠"));  // chicago.ddy is the station of chicago.epw

    ASSERT_TRUE(page->import_stat_from(*stat));
    // Both files stay named: the STAT line above the DDY line and its comparison.
    const QStringList lines = status().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(u"STAT："));
    EXPECT_TRUE(lines[0].endsWith(u"（用于校核，不直接创建逐时点）"));
    EXPECT_TRUE(lines[1].startsWith(u"DDY："));
    EXPECT_EQ(lines[1].count(u" · 与当前单年EPW对照"), 1);

    // A reopened project shows the same line.
    const QString before = status();
    const nlohmann::json saved = page->project_state();
    // An empty section resets the page first. Without this the comparison below could pass on text
    // left over from before the restore.
    page->restore_project_state(nlohmann::json::object());
    EXPECT_EQ(status(), QStringLiteral("尚未导入 DDY / STAT"));
    page->restore_project_state(saved);
    EXPECT_EQ(status(), before);

    // Another station's report is the user's to import, but the status line says whose it is.
    if (const auto tokyo = test::test_data_file(QStringLiteral("tokyo.stat"))) {
        ASSERT_TRUE(page->import_stat_from(*tokyo));
        EXPECT_TRUE(status().contains(u"（用于校核，不直接创建逐时点） · ⚠ STAT属于其他站点：TOKYO HYAKURI - JPN，WMO 477150"))
            << status().toStdString();
    }
}

TEST_F(AirSourcesTest, InvalidDesignDaysCannotBeChosen) {
    QFile f(dir.filePath(QStringLiteral("bad.ddy")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The humidity type is Wetbulb but no wet-bulb value follows it, so the day's moisture cannot
    // be determined.
    f.write("SizingPeriod:DesignDay,\n  Broken Day,  !- Name\n  7, 21, SummerDesignDay, 33, 10, , , Wetbulb, , , , , , , 101325, 3, 0;\n");
    // Closing flushes the text to disk before the import opens the file by name.
    f.close();
    ASSERT_TRUE(page->import_ddy_from(f.fileName()));
    // Reading the file succeeds although none of its design days is usable: the count starts with
    // 0 and the add button stays off. The file names no station, so the line shows the unnamed
    // one.
    EXPECT_TRUE(status().startsWith(u"DDY：未命名站点 · 0/"));
    EXPECT_FALSE(w<QPushButton>("btn_add_design_condition")->isEnabled());
}

// ---- the calculation book

TEST_F(AirSourcesTest, CalculationBookThroughTheDialogInEachFormat) {
    load_days(QDate(2001, 7, 21), 1);
    const auto a = add(30, 40);
    const auto b = add(18, 60);
    page->model().processes().create(a, b);
    // Taken after the states and the process are created, so the later comparison covers the
    // exports alone.
    const int marks = host.dirty_marks;
    const auto before = page->project_state();
    struct Case {
        QString typed, filter, written;
        QByteArray magic;
    };
    // An extension typed by the user wins over the filter: x.XLSX becomes a workbook although HTML
    // is selected, and keeps its capitals. Only a bare name takes its extension from the filter,
    // as book becomes book.pdf. The magic bytes prove that the content matches, PK being the start
    // of the zip container of an xlsx file.
    const std::vector<Case> cases{
        {QStringLiteral("book"), QStringLiteral("PDF (*.pdf)"), QStringLiteral("book.pdf"), "%PDF"},
        {QStringLiteral("x.XLSX"), QStringLiteral("HTML (*.html)"), QStringLiteral("x.XLSX"), "PK"},
        {QStringLiteral("x.htm"), QStringLiteral("PDF (*.pdf)"), QStringLiteral("x.htm"), "<!DOCTYPE"},
        {QStringLiteral("plain"), QStringLiteral("Excel (*.xlsx)"), QStringLiteral("plain.xlsx"), "PK"},
    };
    for (const Case& c : cases) {
        prompts->save_path = dir.filePath(c.typed);
        prompts->save_filter = c.filter;
        click("btn_export_calc");
        QFile out(dir.filePath(c.written));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << c.written.toStdString();
        EXPECT_TRUE(out.read(16).trimmed().startsWith(c.magic)) << c.written.toStdString();
        EXPECT_EQ(last_asked().title, QStringLiteral("导出完成"));
    }
    ASSERT_FALSE(prompts->dialogs.empty());
    EXPECT_EQ(prompts->dialogs.back().start, u"Tavoline_空气处理计算书.html");
    EXPECT_TRUE(prompts->dialogs.back().filters.startsWith(u"HTML (*.html);;Excel (*.xlsx);;PDF (*.pdf)"));
    // Writing the book only reads the model: the project is not marked as changed and its section
    // stays equal.
    EXPECT_EQ(host.dirty_marks, marks);
    EXPECT_EQ(page->project_state(), before);

    // The folder does not exist, so the file cannot be opened and the failure must reach the user
    // in a dialog.
    prompts->save_path = dir.filePath(QStringLiteral("missing/folder/x.html"));
    prompts->save_filter = QStringLiteral("HTML (*.html)");
    click("btn_export_calc");
    EXPECT_EQ(last_asked().title, QStringLiteral("导出失败"));
}

TEST_F(AirSourcesTest, ReportContextRows) {
    const ReportContext empty = page->_report_context();
    EXPECT_EQ(empty["EPW文件"], "未加载");
    EXPECT_EQ(empty["站点"], "");
    EXPECT_FALSE(empty.contains("工作数据SHA-256"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : empty.items()) keys.push_back(k);
    // Compared as a sequence, so the order of the rows is fixed as well as their names. The hash
    // row appears only once data is loaded.
    EXPECT_EQ(keys, (std::vector<std::string>{"Tavoline版本", "EPW文件", "站点", "参考压力", "显示单位"}));
    load_days(QDate(2001, 7, 21), 1);
    const ReportContext ctx = page->_report_context();
    EXPECT_EQ(ctx["EPW文件"], QFileInfo(host.data_origin.file_path).fileName().toStdString());
    EXPECT_TRUE(ctx.contains("工作数据SHA-256"));
    // A page without states still gives a book, with an empty list of states.
    const CalculationBook book = page->export_calculation_to(dir.filePath(QStringLiteral("empty.html")));
    EXPECT_TRUE(book.states.empty());
}

// ---- the project section

TEST_F(AirSourcesTest, RestoreRenumbersAndFollowsEveryReference) {
    // Saved ids 4 and 7 become 1 and 2. State 9 has an unknown source and is left out, and process
    // 5, which starts from it, goes with it. The remaining ids must be translated wherever they
    // occur: in processes, in the selection and in meta.
    const nlohmann::json section = {
        {"unit_system", "ip"},
        {"states",
         {{{"id", 4}, {"name", "A"}, {"source", "USER_DEFINED"}, {"tdb", 26.0}, {"w_gkg", 10.0}},
          {{"id", 7}, {"name", "B"}, {"source", "CALCULATED"}, {"tdb", 20.0}, {"w_gkg", 8.0}, {"meta", {{"upstream", {4, 7, 99}}}}},
          {{"id", 9}, {"name", "X"}, {"source", "NOWHERE"}, {"tdb", 20.0}, {"w_gkg", 8.0}}}},
        {"processes",
         {{{"id", 3}, {"from_id", 7}, {"to_id", 4}, {"type", "HEATING"}},
          {{"id", 5}, {"from_id", 9}, {"to_id", 4}}}},
        {"selected_state_id", 7},
        {"selection_sequence", {7, 9, 4}},
        {"view", {{"flow_m3h", 3600}, {"labels", true}}}};
    page->restore_project_state(section);
    const auto all = page->model().states().all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->id, 1);
    EXPECT_EQ(all[1]->id, 2);
    // 4 and 7 are translated to 1 and 2. 99 matches no saved state and is kept as it was.
    EXPECT_EQ(all[1]->meta["upstream"], nlohmann::json({1, 2, 99}));
    ASSERT_EQ(page->model().processes().size(), 1u);
    // The saved process ran from 7 to 4, so it now runs from 2 to 1.
    EXPECT_EQ(page->model().processes().all()[0]->from_id, 2);
    EXPECT_EQ(page->model().processes().all()[0]->to_id, 1);
    EXPECT_EQ(page->model().states().selected_id(), 2);
    EXPECT_EQ(page->model().unit_system(), QStringLiteral("IP"));
    // The flow is saved in m³/h whatever the display unit: 3600 m³/h is about 2118.9 cfm, shown as
    // 2119 because the section asks for IP units.
    EXPECT_EQ(w<QDoubleSpinBox>("sp_flow")->value(), 2119);
    // The view section has no entry for the projection, and the box ends up unchecked.
    EXPECT_FALSE(w<QCheckBox>("chk_projection")->isChecked());
    EXPECT_TRUE(w<QCheckBox>("chk_labels")->isChecked());

    // Saved and restored again: the same model.
    const nlohmann::ordered_json saved = page->project_state();
    page->restore_project_state(saved);
    EXPECT_EQ(page->project_state()["states"], saved["states"]);
    // The saved selected state is the whole selection, though the file kept a longer click order.
    EXPECT_EQ(page->project_state()["selection_sequence"], nlohmann::json({2}));
    EXPECT_EQ(page->project_state()["selected_state_id"], 2);
}

// A long saved selection comes back on the rows of its states, in its click order: saved ids
// that run down from 5000 are renumbered from 1, the selection holds every third state and a
// run of fifty in a row, and processes join pairs of them.
TEST_F(AirSourcesTest, RestoredLongSelectionSelectsItsRows) {
    constexpr int COUNT = 600;
    nlohmann::json saved_states = nlohmann::json::array(), processes = nlohmann::json::array();
    nlohmann::json selection = nlohmann::json::array();
    std::vector<std::int64_t> expected;  // fresh ids, in the saved click order
    for (int i = 0; i < COUNT; ++i) {
        saved_states.push_back({{"id", 5000 - i}, {"name", "S" + std::to_string(i)}, {"tdb", 15.0 + i % 20}, {"w_gkg", 4.0 + i % 5}});
        // Each odd i joins the state before it to itself, for example 5000 to 4999 for i = 1. That
        // gives 300 processes for 600 states.
        if (i % 2 == 1) processes.push_back({{"from_id", 5000 - i + 1}, {"to_id", 5000 - i}, {"type", "HEATING"}});
    }
    // Runs downwards so that the click order is the reverse of the row order, which a restore that
    // sorted the selection would lose. The selection has 200 multiples of three plus 50 in the
    // run, less the 17 in both: 233 states.
    for (int i = COUNT - 1; i >= 0; --i) {
        if (i % 3 == 0 || (i >= 300 && i < 350)) {
            selection.push_back(5000 - i);
            // State i was saved as 5000 - i and is the (i + 1)th in the file, so its fresh id is i
            // + 1.
            expected.push_back(i + 1);
        }
    }
    selection.push_back(123456);  // a state not saved is left out
    page->restore_project_state({{"states", saved_states}, {"processes", processes}, {"selection_sequence", selection}});
    ASSERT_EQ(page->model().states().size(), std::size_t(COUNT));
    EXPECT_EQ(page->model().processes().size(), std::size_t(COUNT / 2));

    // Collected in a set because the selection model's order is not the click order. The order
    // itself is checked on the saved sequence below.
    std::set<std::int64_t> selected;
    for (const QModelIndex& index : states()->selectionModel()->selectedRows()) {
        EXPECT_EQ(test::cell_text(*states(), index.row(), 0).toLongLong(), index.row() + 1);  // rows in display order
        selected.insert(test::cell_text(*states(), index.row(), 0).toLongLong());
    }
    EXPECT_EQ(selected, std::set<std::int64_t>(expected.begin(), expected.end()));
    EXPECT_EQ(page->project_state()["selection_sequence"], nlohmann::json(expected));
}

TEST_F(AirSourcesTest, DamagedSectionIsRefusedWholeAndBundlesAreReadTolerantly) {
    add(25, 50);
    const nlohmann::ordered_json before = page->project_state();
    // The second case has a valid empty state list and a bad view. A restore that applied the
    // states before reading the view would already have removed the state added above.
    for (const nlohmann::json& bad : {nlohmann::json{{"states", "many"}},
                                      nlohmann::json{{"states", nlohmann::json::array()}, {"view", {{"flow_m3h", "fast"}}}},
                                      nlohmann::json{{"view", {{"line_width", nullptr}, {"labels", 3}}}}}) {
        EXPECT_THROW(page->restore_project_state(bad), ValueError) << bad.dump();
        EXPECT_EQ(page->project_state(), before);
    }
    // A DDY record of the wrong shapes gives a bundle of what can be read, nothing usable.
    page->restore_project_state({{"ddy", {{"path", 5}, {"conditions", {1, {{"name", "D"}, {"valid", true}, {"tdb_c", "hot"}, {"month", 1e300}}}}}}});
    ASSERT_TRUE(page->ddy_bundle());
    ASSERT_EQ(page->ddy_bundle()->conditions.size(), 1u);
    EXPECT_FALSE(page->ddy_bundle()->conditions[0].valid());
    EXPECT_FALSE(w<QPushButton>("btn_add_design_condition")->isEnabled());
    page->restore_project_state(nlohmann::json::object());
    EXPECT_EQ(w<QComboBox>("cb_design_condition")->count(), 0);
    EXPECT_EQ(status(), QStringLiteral("尚未导入 DDY / STAT"));
}

TEST_F(AirSourcesTest, FilenamePolicySavesBaseNamesOnly) {
    const auto ddy = test::test_data_file(QStringLiteral("chicago.ddy"));
    if (!ddy) GTEST_SKIP() << "chicago.ddy not available";
    ASSERT_TRUE(page->import_ddy_from(*ddy));
    // No weather data is loaded here: a DDY design day can be added without an EPW.
    click("btn_add_design_condition");
    host.project_path_policy = QStringLiteral("filename");
    const nlohmann::json saved = page->project_state();
    EXPECT_EQ(saved["ddy"]["path"], "chicago.ddy");
    EXPECT_EQ(saved["states"][0]["meta"]["file"], "chicago.ddy");
    // The base name is produced while saving and the page keeps the full path in memory, so
    // switching the policy back brings the whole path out again.
    host.project_path_policy = QStringLiteral("full");
    EXPECT_EQ(page->project_state()["ddy"]["path"], ddy->toStdString());
}

TEST_F(AirSourcesTest, StaleMarksSurviveARestore) {
    load_days(QDate(2001, 7, 21), 1);
    ASSERT_TRUE(page->import_epw_source_index(3, false));
    edit(u"drybulb", 3, 1.0);
    const nlohmann::json saved = page->project_state();
    // No data change follows the restore, so both the mark and the enabled button have to come
    // from the restore itself.
    page->restore_project_state(saved);
    EXPECT_TRUE(air_handling_sources::is_stale(*page->model().states().all().front()));
    EXPECT_TRUE(w<QPushButton>("btn_sync_all_sources")->isEnabled());
}

// meta is free JSON in a project file: entries of another type than the page writes must read as
// absent, before and after the data change that checks every source.
TEST_F(AirSourcesTest, MetaOfOtherTypesReadsAsAbsent) {
    load_days(QDate(2001, 7, 21), 1);
    // Three kinds of damage: a stale flag and a record index saved as text, an origin saved as a
    // number, and a correct origin beside a season held in an array.
    const nlohmann::json section = {
        {"states",
         {{{"id", 1}, {"name", "E"}, {"source", "EPW"}, {"tdb", 26.0}, {"w_gkg", 10.0},
           {"meta", {{"source_stale", "yes"}, {"source_index", "3"}}}},
          {{"id", 2}, {"name", "D"}, {"source", "DESIGN_CONDITION"}, {"tdb", 30.0}, {"w_gkg", 12.0},
           {"meta", {{"origin", 5}, {"design_season", 3}}}},
          {{"id", 3}, {"name", "G"}, {"source", "DESIGN_CONDITION"}, {"tdb", 30.0}, {"w_gkg", 12.0},
           {"meta", {{"origin", air_handling_sources::ORIGIN_DESIGN}, {"design_season", {"summer"}}}}}}}};
    ASSERT_NO_THROW(page->restore_project_state(section));
    const auto all = page->model().states().all();
    ASSERT_EQ(all.size(), 3u);
    for (const auto* s : all) EXPECT_FALSE(air_handling_sources::is_stale(*s)) << s->name.toStdString();
    EXPECT_FALSE(air_handling_sources::is_syncable_source(*all[1]));
    // The origin alone decides this, so the third state counts as syncable although its season
    // cannot be read.
    EXPECT_TRUE(air_handling_sources::is_syncable_source(*all[2]));
    // The data change makes the page look up the record or season of every source, the point where
    // a careless read of these entries would throw.
    ASSERT_NO_THROW(edit(u"drybulb", 3, 1.0));
    EXPECT_EQ(page->model().states().all().size(), 3u);
}

}  // namespace
}  // namespace tavoline
