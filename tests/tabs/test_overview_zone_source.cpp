// The ASHRAE zone-source dialog, its accept rules and the saved override.

#include "tabs/overview/overview_tab.h"
#include "tabs/overview/overview_zone_source.h"

#include "support/epw_builder.h"
#include "support/find_named.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_host_double.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;
using overview_zone_source::Choice;
using overview_zone_source::Refusal;
using overview_zone_source::ZoneSourceDialog;
using test::find_named;

// Checks how an ASHRAE zone choice becomes an override record, from raw dialog fields to the saved
// project state. The first two tests call the accept and restore functions directly on JSON
// records, without widgets or files. The fixture tests put a synthetic station into a host double,
// open the dialog on a real overview page and click its buttons, while fake prompts supply file
// paths and collect message boxes. An accepted dialog leaves its result on the page, so a later
// dialog in the same test opens on what an earlier one stored.
const json MANUAL = {{"zone", "5B"}, {"source", "业主表"}, {"edition", "2025"}, {"origin", "manual"}, {"match_method", "MANUAL"}};
// Unlike a manual record, this one also carries the match fields (WMO, line, distance, mapping
// file), which must survive both an unchanged accept and a restore.
const json CSV = {{"zone", "4A"}, {"source", "s"}, {"edition", "e"}, {"origin", "csv"}, {"match_method", "WMO_EXACT"},
                  {"wmo", "999001"}, {"line", 2}, {"distance_km", 0.0}, {"mapping_file", "zones.csv"}};

TEST(ZoneSourceAccept, RulesByModeFieldsAndPendingMatch) {
    using Outcome = std::variant<overview_state::Override, Refusal>;
    // A refusal yields its title and an accepted outcome yields an empty string, so a wrongly
    // accepted input fails the title comparison instead of throwing.
    const auto refusal = [](const Outcome& o) { return std::holds_alternative<Refusal>(o) ? std::get<Refusal>(o).title : QString(); };
    const auto value = [](const Outcome& o) { return std::get<overview_state::Override>(o); };

    // Estimate mode ignores the other fields: neither the invalid zone 9Z nor the existing manual
    // record matters, and the accepted result is an empty override.
    EXPECT_EQ(value(overview_zone_source::accepted_override({u"estimate"_s, u"9Z"_s, {}, {}, {}}, MANUAL)), std::nullopt);
    EXPECT_EQ(refusal(overview_zone_source::accepted_override({u"manual"_s, u"9Z"_s, u"s"_s, u"e"_s, {}}, {})), u"区号无效");
    // An edition of two spaces counts as missing, so fields are trimmed before the completeness
    // check.
    EXPECT_EQ(refusal(overview_zone_source::accepted_override({u"manual"_s, u"5B"_s, u"s"_s, u"  "_s, {}}, {})), u"来源不完整");
    // Input is normalised on accept: 5b becomes 5B and the spaces around the source go, which
    // makes the result equal to the stored manual record.
    EXPECT_EQ(value(overview_zone_source::accepted_override({u"manual"_s, u"5b"_s, u" 业主表 "_s, u"2025"_s, {}}, {})), MANUAL);

    // CSV mode: empty fields first, then a missing match; a manual override does not count as one.
    EXPECT_EQ(std::get<Refusal>(overview_zone_source::accepted_override({u"csv"_s, u"0A"_s, {}, {}, {}}, {})).text,
              u"必须填写数据来源和版本/日期。");
    // Both text fields are filled here, so the refusal can come only from the missing match; the
    // current record has a manual origin and cannot supply one.
    EXPECT_EQ(std::get<Refusal>(overview_zone_source::accepted_override({u"csv"_s, u"5B"_s, u"业主表"_s, u"2025"_s, {}}, MANUAL)).text,
              u"请先导入并匹配站点CSV。");
    // A CSV override keeps its match fields; a pending match replaces it.
    json kept = CSV;
    kept["source"] = "new";
    EXPECT_EQ(value(overview_zone_source::accepted_override({u"csv"_s, u"4A"_s, u"new"_s, u"e"_s, {}}, CSV)), kept);
    json pending = CSV;
    pending["line"] = 7;
    json taken = pending;
    taken["zone"] = "3C";
    EXPECT_EQ(value(overview_zone_source::accepted_override({u"csv"_s, u"3C"_s, u"s"_s, u"e"_s, pending}, CSV)), taken);
}

TEST(ZoneSourceState, RestoreValidatesAndNormalises) {
    json lower = MANUAL;
    lower["zone"] = "4a";
    json expected = MANUAL;
    expected["zone"] = "4A";
    // Restoring upper-cases the zone, so a saved 4a compares equal to 4A from then on.
    EXPECT_EQ(overview_state::restored_override({{"ashrae_override", lower}}), expected);
    EXPECT_EQ(overview_state::restored_override({{"ashrae_override", CSV}}), CSV);  // every field as stored

    json blank_edition = MANUAL;
    blank_edition["edition"] = "  ";
    json bad_zone = MANUAL;
    bad_zone["zone"] = "9";
    json no_source = MANUAL;
    no_source.erase("source");
    // Each state breaks one condition: no object, no key, a null or non-object value, an empty
    // record, a blank edition, an invalid zone or a missing source. They must give no override
    // rather than throw, and the dumped state names the failing case.
    for (const json& state : {json(nullptr), json::object(), json{{"ashrae_override", nullptr}}, json{{"ashrae_override", "4A"}},
                              json{{"ashrae_override", json::object()}}, json{{"ashrae_override", blank_edition}},
                              json{{"ashrae_override", bad_zone}}, json{{"ashrae_override", no_source}}})
        EXPECT_EQ(overview_state::restored_override(state), std::nullopt) << state.dump();
}

class ZoneSourceDialogTest : public ::testing::Test {
protected:
    // The data goes into the host before the page is refreshed, because the page reads the station
    // from there. Adding the page to the tab widget hands over its ownership, so the fixture keeps
    // a plain pointer and never deletes it.
    void SetUp() override {
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir))));
        page = new OverviewTab(host);
        host.tabs->addTab(page, u"概览"_s);
        prompts = test::install_prompts(*page);
        prompts->open_path = QString();  // a dialog no file is queued for is cancelled
        prompts->save_path = QString();
        page->on_data_changed();
    }

    // The dialog is constructed but not executed, so no modal loop blocks the test and its widgets
    // can be driven directly.
    std::unique_ptr<ZoneSourceDialog> open() { return std::make_unique<ZoneSourceDialog>(*page); }
    static void ok(ZoneSourceDialog& d) {
        QTest::mouseClick(find_named<QDialogButtonBox>(d, "buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    // Selects by item data rather than by the displayed Chinese text. An unknown mode gives index
    // -1, which clears the selection.
    static void choose(ZoneSourceDialog& d, const char* mode) {
        auto* combo = find_named<QComboBox>(d, "mode");
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(mode)));
    }
    QString button_text() const { return find_named<QPushButton>(*page, "ashrae_source_btn")->text(); }
    // The file is flushed and closed when f goes out of scope, so the returned path is ready to be
    // read by the import.
    QString csv(const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return path;
    }
    // A latitude `km` north of the synthetic station (40 °N, 75 °W).
    static QByteArray north_of_station(double km) {
        // Moving along a meridian makes the distance a plain arc: km divided by the radius is the
        // angle in radians, then converted to degrees. For 24.96 km that adds about 0.2245
        // degrees, and ten decimals keep rounding far below the distances compared.
        return QByteArray::number(40.0 + km / 6371.0088 * 180.0 / std::numbers::pi, 'f', 10);
    }

    test::PageHostDouble host;
    QTemporaryDir dir;
    OverviewTab* page = nullptr;
    test::FakePrompts* prompts = nullptr;
};

TEST_F(ZoneSourceDialogTest, OpensOnTheEstimateWithOnlyTheTemplateButtonLive) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), u"ASHRAE 气候区号来源");
    EXPECT_GE(d->minimumWidth(), 560);
    EXPECT_EQ(find_named<QComboBox>(*d, "mode")->currentText(), u"Tavoline综合推定（默认）");
    EXPECT_EQ(find_named<QComboBox>(*d, "zone")->currentText(), u"0A");
    EXPECT_EQ(find_named<QComboBox>(*d, "zone")->count(), 19);
    for (const char* name : {"zone", "source", "edition", "import_csv"}) EXPECT_FALSE(find_named<QWidget>(*d, name)->isEnabled()) << name;
    EXPECT_TRUE(find_named<QPushButton>(*d, "save_template")->isEnabled());
    choose(*d, "csv");
    EXPECT_TRUE(find_named<QPushButton>(*d, "import_csv")->isEnabled());
    // Choosing CSV mode does not unlock the source field; before an import the import button is
    // the way forward.
    EXPECT_FALSE(find_named<QLineEdit>(*d, "source")->isEnabled());
    choose(*d, "manual");
    EXPECT_TRUE(find_named<QLineEdit>(*d, "source")->isEnabled());
    EXPECT_FALSE(find_named<QPushButton>(*d, "import_csv")->isEnabled());
}

TEST_F(ZoneSourceDialogTest, ManualChoiceIsLoggedOnceAndTheEstimateComesBack) {
    auto d = open();
    choose(*d, "manual");
    find_named<QComboBox>(*d, "zone")->setCurrentText(u"5B"_s);
    find_named<QLineEdit>(*d, "source")->setText(u"业主表"_s);
    find_named<QLineEdit>(*d, "edition")->setText(u"2025"_s);
    ok(*d);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_EQ(host.change_log.size(), 1u);
    // The expected entry borrows the time from the actual one, so the comparison covers the other
    // fields without depending on the clock.
    EXPECT_EQ(host.change_log[0], (ChangeLogEntry{host.change_log[0].time, u"设置ASHRAE气候区来源"_s, u"ashrae_climate_zone"_s, 1,
                                                  u"Tavoline综合推定"_s, u"5B"_s, u"用户提供来源；Tavoline未验证为官方站点值"_s}));
    EXPECT_EQ(page->ashrae_override_record(), MANUAL);
    EXPECT_EQ(button_text(), u"区号来源：人工指定 · 5B（点击修改）");

    auto again = open();  // opens on the choice; OK without change logs nothing
    EXPECT_EQ(find_named<QComboBox>(*again, "zone")->currentText(), u"5B");
    EXPECT_EQ(find_named<QLineEdit>(*again, "source")->text(), u"业主表");
    ok(*again);
    EXPECT_EQ(host.change_log.size(), 1u);

    auto back = open();
    choose(*back, "estimate");
    ok(*back);
    ASSERT_EQ(host.change_log.size(), 2u);
    EXPECT_EQ(host.change_log[1].before, u"5B");
    EXPECT_EQ(host.change_log[1].after, u"Tavoline综合推定");
    EXPECT_EQ(host.change_log[1].note, u"恢复综合推定");
    EXPECT_FALSE(page->ashrae_override_record());
    // Only the prefix is compared, because the estimated zone that follows depends on the
    // estimator and not on this dialog.
    EXPECT_TRUE(button_text().startsWith(u"区号来源：综合推定 · "_s)) << button_text().toStdString();
}

TEST_F(ZoneSourceDialogTest, RefusedOkKeepsTheDialogOpenAndTheOverview) {
    auto d = open();
    choose(*d, "manual");
    // The preselected zone 0A is valid and the text fields are still empty, so the refusal names
    // the incomplete source.
    ok(*d);
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, u"来源不完整");
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(host.change_log.empty());
    choose(*d, "csv");
    // Setting text from code works even while the field is disabled for user input, which is how
    // this reaches the missing-import check with complete fields.
    find_named<QLineEdit>(*d, "source")->setText(u"s"_s);
    find_named<QLineEdit>(*d, "edition")->setText(u"e"_s);
    ok(*d);
    EXPECT_EQ(prompts->boxes.back().title, u"尚未导入CSV");
    EXPECT_FALSE(page->ashrae_override_record());
}

TEST_F(ZoneSourceDialogTest, CsvImportMatchesTheStation) {
    const QByteArray header = "wmo,latitude,longitude,zone,source,edition\n";
    struct Case {
        const char* name;
        QByteArray rows;
        const char16_t* note;  // empty: a box instead
        const char16_t* box;
    };
    const Case cases[] = {
        // The WMO row wins over a nearer coordinate row.
        {"wmo.csv", ",40.0,-75.0,3A,near,1\n999001,,,4A,list,2\n", u"已匹配CSV第3行：4A（WMO精确匹配）", nullptr},
        {"edge.csv", ",%1,-75.0,5A,near,1\n", u"已匹配CSV第2行：5A（坐标最近匹配 25.0 km）", nullptr},
        {"far.csv", ",%2,-75.0,5A,far,1\n", nullptr, u"未匹配"},
        {"twice.csv", "999001,,,4A,a,1\n999001,,,5A,b,1\n", nullptr, u"CSV无法使用"},
        {"bad.csv", "999001,,,4A,,\n", nullptr, u"CSV无法使用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray rows = c.rows;
        // The placeholders become real latitudes here; rows without them pass through unchanged.
        rows.replace("%1", north_of_station(24.96)).replace("%2", north_of_station(25.1));
        prompts->boxes.clear();
        prompts->files = {csv(QString::fromLatin1(c.name), header + rows)};
        // A new dialog per case, but on the same page: a case that matches leaves its override
        // there, and the next dialog opens on it.
        auto d = open();
        choose(*d, "csv");
        QTest::mouseClick(find_named<QPushButton>(*d, "import_csv"), Qt::LeftButton);
        if (c.note) {
            EXPECT_TRUE(prompts->boxes.empty());
            EXPECT_EQ(find_named<QLabel>(*d, "match_note")->text(), QString::fromUtf16(c.note));
            ok(*d);
            ASSERT_TRUE(page->ashrae_override_record());
            // The record holds the bare file name, not the full path of the temporary file.
            EXPECT_EQ((*page->ashrae_override_record())["mapping_file"], c.name);
            EXPECT_EQ((*page->ashrae_override_record())["origin"], "csv");
            EXPECT_TRUE(button_text().startsWith(u"区号来源：CSV映射 · "_s));
        } else {
            ASSERT_EQ(prompts->boxes.size(), 1u);
            EXPECT_EQ(prompts->boxes[0].title, QString::fromUtf16(c.box));
            // After a failed import the label still shows its column hint, so no match appears to
            // be pending.
            EXPECT_TRUE(find_named<QLabel>(*d, "match_note")->text().startsWith(u"CSV必需列"_s));
        }
    }
    EXPECT_EQ(prompts->dialog_titles().front(), u"导入ASHRAE站点区号映射");
}

TEST_F(ZoneSourceDialogTest, DuplicateWmoAndOversizeRefusalsName) {
    prompts->files = {csv(u"twice.csv"_s, "wmo,zone,source,edition\n999001,4A,a,1\n999001,5A,b,1\n")};
    auto d = open();
    choose(*d, "csv");
    QTest::mouseClick(find_named<QPushButton>(*d, "import_csv"), Qt::LeftButton);
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompts->boxes[0].text, u"CSV中同一WMO对应多个区号：999001");

    // The spaces alone make exactly 10 × 1024 × 1024 bytes; the 24-byte header takes the file just
    // over that size.
    const QString big = csv(u"big.csv"_s, "wmo,zone,source,edition\n" + QByteArray(10 * 1024 * 1024, ' '));
    prompts->files = {big};
    QTest::mouseClick(find_named<QPushButton>(*d, "import_csv"), Qt::LeftButton);
    EXPECT_EQ(prompts->boxes.back().title, u"CSV无法使用");
    EXPECT_EQ(prompts->boxes.back().text, u"站点区号CSV超过10 MB限制");
}

TEST_F(ZoneSourceDialogTest, TemplateGetsItsSuffixAndTheStation) {
    prompts->files = {dir.filePath(u"mine"_s)};
    auto d = open();
    QTest::mouseClick(find_named<QPushButton>(*d, "save_template"), Qt::LeftButton);
    const QString written = dir.filePath(u"mine.csv"_s);
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].title, u"模板已保存");
    EXPECT_EQ(prompts->boxes[0].text, u"请填写zone、source、edition后再导入：\n"_s + written);
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The template starts with a UTF-8 byte order mark and uses CRLF line ends. The station's WMO
    // number and coordinates are filled in, and the three columns the user must supply stay empty.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBFwmo,latitude,longitude,zone,source,edition\r\n999001,40.0,-75.0,,,\r\n"));

    // Opening a file for writing does not create missing folders, so this path makes the save
    // fail.
    prompts->files = {dir.filePath(u"no/such/folder/z.csv"_s)};
    QTest::mouseClick(find_named<QPushButton>(*d, "save_template"), Qt::LeftButton);
    EXPECT_EQ(prompts->boxes.back().title, u"模板保存失败");
}

TEST_F(ZoneSourceDialogTest, NoDataNoDialog) {
    test::put_data(host, nullptr);
    // The page still exists but its host has no data. A dialog run from here would wait for input
    // that the test never gives.
    overview_zone_source::configure_ashrae_zone(*page);  // returns at once instead of blocking
    EXPECT_TRUE(prompts->boxes.empty());
}

}  // namespace
}  // namespace tavoline
