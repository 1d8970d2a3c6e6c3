// A year of weather repeated over consecutive calendar years, as engineers open such a file:
// the overview's zone figures, the design page's degree days and both climate reports give that
// year's figures, said to be yearly means, and the reports export.

#include "main/main_window.h"

#include "core/climate_zones.h"
#include "core/design_conditions.h"
#include "core/epw_io.h"
#include "core/text_format.h"
#include "tabs/export/export_job.h"
#include "tabs/overview/overview_widgets.h"
#include "tabs/tab_page.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/pdf_text.h"
#include "support/recording_sink.h"
#include "support/repeated_years.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <string_view>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;
namespace dc = design_conditions;

struct YearsCase {
    int first;
    int years;
};

class MultiYearInWindowTest : public test::IsolatedSettings, public ::testing::WithParamInterface<YearsCase> {};

// The value of the row whose key starts with `key`, with the key as shown.
std::pair<QString, QString> row_of(const KeyValuePanel& panel, const QString& key) {
    for (int i = 0; i < panel.row_count(); ++i)
        if (panel.row(i).first.startsWith(key)) return panel.row(i);
    return {};
}

TEST_P(MultiYearInWindowTest, FiguresAreThoseOfTheRepeatedYear) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const YearsCase c = GetParam();
    QTemporaryDir dir;
    const auto read = [](const QString& path) { return std::make_shared<EPWData>(epw_io::parse(path)); };
    const auto leap = read(test::write_repeated_years(dir, chicago, 2016, 1, u"leap.epw"_s));
    const auto common = read(test::write_repeated_years(dir, chicago, 2017, 1, u"common.epw"_s));
    int leaps = 0;
    for (int y = c.first; y < c.first + c.years; ++y) leaps += QDate::isLeapYear(y) ? 1 : 0;
    const auto mean = [&](double in_leap, double in_common) {
        return (leaps * in_leap + (c.years - leaps) * in_common) / c.years;
    };
    const auto zones_leap = climate_zones::classify(*leap), zones_common = climate_zones::classify(*common);
    const auto zone_mean = [&](const char* key) {
        return mean(zones_leap[key].get<double>(), zones_common[key].get<double>());
    };
    const auto design_mean = [&](const char* key) {
        return mean(dc::compute_design(leap).value(key), dc::compute_design(common).value(key));
    };
    const QString note = u"（%1个完整自然年的年均）"_s.arg(c.years);
    const QString hdd = dc::format_value(design_mean("HDD_18.3"), 0, u"°C·d"_s);

    MainWindow window;
    window.resize(1366, 768);
    window.show();
    test::script(window);
    window.load_file(test::write_repeated_years(dir, chicago, c.first, c.years));
    ASSERT_TRUE(window.epw);

    tab_page::show_page(window, window.overview);
    const auto& china = *find_named<KeyValuePanel>(*window.overview, "cn_panel");
    const auto& ashrae = *find_named<KeyValuePanel>(*window.overview, "us_panel");
    const auto days = [](double v) { return u"%1  天"_s.arg(text_format::qplain(text_format::round_half_even(v, 2))); };
    const auto degree_days = [](double v) { return text_format::qshown(v, 0, u" °C·d"); };
    EXPECT_EQ(row_of(china, u"≤5°C 天数"_s), std::pair(u"≤5°C 天数"_s + note, days(zone_mean("days_le5"))));
    EXPECT_EQ(row_of(china, u"≥25°C 天数"_s), std::pair(u"≥25°C 天数"_s + note, days(zone_mean("days_ge25"))));
    EXPECT_EQ(row_of(ashrae, u"HDD(18°C)"_s), std::pair(u"HDD(18°C)"_s + note, degree_days(zone_mean("hdd18"))));
    EXPECT_EQ(row_of(ashrae, u"CDD(10°C)"_s), std::pair(u"CDD(10°C)"_s + note, degree_days(zone_mean("cdd10"))));
    EXPECT_EQ(row_of(china, u"分区代号"_s).second, u"第 %1 区"_s.arg(QString::fromStdString(zones_common["china"]["code"])));
    EXPECT_EQ(row_of(ashrae, u"ASHRAE 气候区"_s).second, QString::fromStdString(zones_common["ashrae"]["zone"]));

    tab_page::show_page(window, window.design);
    const auto* summary = find_named<QLabel>(*window.design, "hdd_w");
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary->text() != u"—"_s; }, 60000));
    EXPECT_TRUE(summary->text().startsWith(u"HDD "_s + hdd)) << summary->text().toStdString();
    EXPECT_TRUE(summary->text().contains(u"有效 365.25/365.25 天"_s + note)) << summary->text().toStdString();

    const auto classification = export_job::climate_classification(window, *window.epw);
    for (const char* kind : {export_job::KIND_HTML, export_job::KIND_PDF}) {
        const QString target = dir.filePath(u"report."_s + QLatin1StringView(kind));
        test::RecordingSink sink;
        ASSERT_NO_THROW(export_job::run_export_job(sink, QLatin1StringView(kind), target, window.epw, classification)) << kind;
        const bool html = std::string_view(kind) == export_job::KIND_HTML;
        const QString text = html ? QString::fromUtf8(test::read_file(target)) : test::compact(test::pdf_text(target));
        EXPECT_TRUE(text.contains(test::compact(hdd)) || text.contains(hdd)) << kind;
        EXPECT_TRUE(text.contains(note)) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(ConsecutiveYears, MultiYearInWindowTest,
                         ::testing::Values(YearsCase{2016, 4}, YearsCase{2012, 12}),
                         [](const auto& info) { return std::to_string(info.param.years) + "Years"; });

}  // namespace
}  // namespace tavoline
