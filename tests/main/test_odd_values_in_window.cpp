// Odd and hostile values as a file brings them, in the real window from the open to the export:
// header values outside their physical range are named at the open and never chosen over the
// records' own pressures; cells of a subnormal, of a number beyond the doubles and of the code
// for unlimited visibility are told for what they are and written back in their fields' formats.

#include "main/main_window.h"

#include "core/data_quality.h"
#include "tabs/analysis_basis.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/tab_page.h"
#include "ui/keyed_combo.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using psychro_data::PressureMode;
using test::find_named;

// Runs two synthetic two-day weather files through a real main window and checks what the user is
// told and what is written back. The first test loads one bad header value at a time, reads the
// site message from the scripted prompts, then looks at the pressure choice on the chart page. The
// second follows four odd cells from the load through the quality report to an exported file,
// which is read back as text. Prompts are scripted before each load, so the messages can be read
// afterwards.
class OddValuesInWindow : public test::IsolatedSettings {
protected:
    // Outlives the windows, which are locals of the test bodies, so the files they loaded are
    // removed only after the windows are gone.
    QTemporaryDir dir;
};

TEST_F(OddValuesInWindow, HeaderValuesOutOfRangeAreNamedAtOpenAndNeverChooseThePressure) {
    struct Case {
        const char* name;
        const char* values;  // latitude, longitude, time zone, elevation
        const char16_t* named;
    };
    // Each row puts one value out of range and leaves the other three plausible, so exactly one
    // finding is due.
    const Case cases[] = {
        {"elevation 9e99", "40.00,-75.00,-5.0,9e99", u"海拔 9e+99 m（应在 -500～10000 m）"},
        {"latitude nan", "nan,-75.00,-5.0,100.0", u"纬度 nan°（应在 -90～90°）"},
        {"latitude 95", "95,-75.00,-5.0,100.0", u"纬度 95°（应在 -90～90°）"},
        {"longitude -700", "40.00,-700,-5.0,100.0", u"经度 -700°（应在 -180～180°）"},
        {"time zone 1000", "40.00,-75.00,1000,100.0", u"时区 1000 h（应在 -12～14 h）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow window;
        test::FakePrompts& prompts = test::script(window);
        const QString path = test::EpwBuilder::days(QDate(2001, 7, 1), 2)
                                 .header(0, u"LOCATION,Odd City,ST,TST,SYNTHETIC,999001,"_s + QLatin1StringView(c.values))
                                 .write(dir, QString::fromLatin1(c.name) + u".epw"_s);
        window.load_file(path);
        ASSERT_TRUE(window.epw);
        // Looked up by title, so other boxes raised during the load do not matter; the assertion
        // on the result must come before it is dereferenced.
        const auto told = std::find_if(prompts.boxes.begin(), prompts.boxes.end(),
                                       [](const test::Box& b) { return b.title == u"EPW 站点信息提示"; });
        ASSERT_NE(told, prompts.boxes.end());
        EXPECT_TRUE(told->text.contains(QString::fromUtf16(c.named))) << told->text.toStdString();
        // One bullet stands for one finding: a second would mean that a plausible value was named
        // too.
        EXPECT_EQ(told->text.count(u'•'), 1) << told->text.toStdString();
        // The chart keeps the records' median pressure, with no word of the header's elevation.
        tab_page::show_page(window, window.psychro);
        QTest::qWait(50);
        const auto* mode = find_named<QComboBox>(*window.psychro, "pressure_mode");
        EXPECT_EQ(keyed_combo::current(*mode, PressureMode::custom), PressureMode::median);
        EXPECT_TRUE(find_named<QLabel>(*window.psychro, "pressure_warning")->text().isEmpty());
        EXPECT_TRUE(find_named<QLabel>(*window.psychro, "pressure_info")->text().contains(u"EPW 全年有效站压中位数"))
            << find_named<QLabel>(*window.psychro, "pressure_info")->text().toStdString();
    }
}

TEST_F(OddValuesInWindow, OddCellsAreToldForWhatTheyAreAndWrittenInTheirFieldsFormats) {
    // Zero-based columns of a data line, used both to plant the cells and to read them back after
    // splitting on commas.
    constexpr int DRYBULB = 6, RH = 8, WIND_SPEED = 21, VISIBILITY = 24;
    const QString path = test::EpwBuilder::days(QDate(2001, 7, 1), 2)
                             .cell(3, DRYBULB, u"1e-320"_s)
                             .cell(3, RH, u"1e-320"_s)
                             .cell(4, WIND_SPEED, u"1e309"_s)
                             .cell(5, VISIBILITY, u"777.7"_s)
                             .write(dir, u"cells.epw"_s);
    MainWindow window;
    test::script(window);
    window.load_file(path);
    ASSERT_TRUE(window.epw);
    // The report arrives while events run, so the test waits for it; 2 days of 24 hours give the
    // 48 records.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.quality->report().summary.total == 48; }, 60000));
    const QualityRows& rows = window.quality->report().issues;
    // Stays false if no import repair is listed for wind speed; with several such rows, the last
    // decides.
    bool beyond_told = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QualityIssue row = rows[i];
        EXPECT_FALSE(row.field == u"visibility" && row.category == u"物理范围") << "777.7 km is unlimited visibility";
        if (row.field == u"wind_speed" && row.category == u"导入修复")
            beyond_told = row.reason == u"数值超出可表示范围（绝对值大于约 1.8e308）：1e309";
    }
    EXPECT_TRUE(beyond_told);

    auto& editor = dynamic_cast<EditorTab&>(*window.editor);
    auto owned = std::make_unique<test::FakePrompts>();
    // Taken before the move, because the pointer is empty once the editor owns the prompts.
    test::FakePrompts& prompts = *owned;
    editor.set_prompts(std::move(owned));
    window.tabs->setCurrentWidget(window.editor);
    const QString exported = dir.filePath(u"exported.epw"_s);
    prompts.files = {exported};
    QTest::mouseClick(find_named<QPushButton>(editor, "btn_epw"), Qt::LeftButton);
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << (prompts.boxes.empty() ? std::string() : prompts.last().text.toStdString());
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Records count from 1 here and eight header lines come first, so record 3 is lines[10].
    // Trimming drops any padding around the value.
    const auto cell = [&](int record, int column) { return QString::fromLatin1(lines[7 + record].split(',')[column]).trimmed(); };
    // 1e-320 is far below half of the last decimal, so two decimals leave 0.00.
    EXPECT_EQ(cell(3, DRYBULB), u"0.00"_s);
    EXPECT_EQ(cell(3, RH), u"0"_s);
    // 1e309 has no finite double, so the export carries the format's missing-value code for wind
    // speed.
    EXPECT_EQ(cell(4, WIND_SPEED), u"999.0"_s);
    EXPECT_EQ(cell(5, VISIBILITY), u"777.7"_s);
}

}  // namespace
}  // namespace tavoline
