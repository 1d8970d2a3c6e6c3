// A year of weather repeated over consecutive calendar years, as engineers open such a file:
// the overview's zone figures, the design page's degree days and both climate reports give that
// year's figures, said to be yearly means, and the reports export.

#include "main/main_window.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "core/climate_zones.h"
#include "core/design_conditions.h"
#include "core/epw_io.h"
#include "core/text_format.h"
#include "tabs/design/design_analysis.h"
#include "tabs/design/design_export.h"
#include "tabs/export/export_job.h"
#include "tabs/overview/overview_widgets.h"
#include "tabs/tab_page.h"
#include "ui/mpl_canvas.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/pdf_text.h"
#include "support/recording_sink.h"
#include "support/repeated_years.h"
#include "support/test_data.h"
#include "tabs/timeseries_choice.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <string_view>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;
namespace dc = design_conditions;

// A run of calendar years by its start and length: {2015, 3} covers 2015, 2016 and 2017. The
// length must be above zero, since the expected means divide by it.
struct YearsCase {
    int first;
    int years;
};

// IsolatedSettings is already the fixture, so only the parameter interface is mixed in to give
// GetParam.
class MultiYearInWindowTest : public test::IsolatedSettings, public ::testing::WithParamInterface<YearsCase> {};

// The value of the row whose key starts with `key`, with the key as shown.
std::pair<QString, QString> row_of(const KeyValuePanel& panel, const QString& key) {
    // The match is by prefix because the page appends the note on yearly means to some keys. The
    // first matching row wins, so a key must not also begin an earlier row.
    for (int i = 0; i < panel.row_count(); ++i)
        if (panel.row(i).first.startsWith(key)) return panel.row(i);
    // An empty pair makes a missing row fail its comparison instead of stopping the test.
    return {};
}

// Expected figures come from two single-year files, one leap and one common, weighted by how often
// each kind of year occurs in the run, and are then looked for in the pages, the CSV and both
// reports.
TEST_P(MultiYearInWindowTest, FiguresAreThoseOfTheRepeatedYear) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const YearsCase c = GetParam();
    QTemporaryDir dir;
    const auto read = [](const QString& path) { return std::make_shared<EPWData>(epw_io::parse(path)); };
    // A leap year holds 24 more hours than a common one, so its sums and day counts can differ;
    // each kind needs its own reference.
    const auto leap = read(test::write_repeated_years(dir, chicago, 2016, 1, u"leap.epw"_s));
    const auto common = read(test::write_repeated_years(dir, chicago, 2017, 1, u"common.epw"_s));
    int leaps = 0;
    // 2015 to 2017 gives 1, 2016 to 2019 gives 1, and 2012 to 2023 gives 3 (2012, 2016 and 2020).
    for (int y = c.first; y < c.first + c.years; ++y) leaps += QDate::isLeapYear(y) ? 1 : 0;
    // For 2015 to 2017 this is (1 × leap + 2 × common) / 3. The integer counts multiply doubles
    // first, so the division keeps its fraction.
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
    // Averaged first and rounded to a whole number last; rounding each year beforehand could shift
    // the last digit.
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
    // The whole pair is compared, so the note in the key is checked along with the figure.
    EXPECT_EQ(row_of(china, u"≤5°C 天数"_s), std::pair(u"≤5°C 天数"_s + note, days(zone_mean("days_le5"))));
    EXPECT_EQ(row_of(china, u"≥25°C 天数"_s), std::pair(u"≥25°C 天数"_s + note, days(zone_mean("days_ge25"))));
    EXPECT_EQ(row_of(ashrae, u"HDD(18°C)"_s), std::pair(u"HDD(18°C)"_s + note, degree_days(zone_mean("hdd18"))));
    EXPECT_EQ(row_of(ashrae, u"CDD(10°C)"_s), std::pair(u"CDD(10°C)"_s + note, degree_days(zone_mean("cdd10"))));
    // A zone code is a category and has no mean. It is compared with the common year's alone,
    // which relies on the leap day not moving the site to another zone.
    EXPECT_EQ(row_of(china, u"分区代号"_s).second, u"第 %1 区"_s.arg(QString::fromStdString(zones_common["china"]["code"])));
    EXPECT_EQ(row_of(ashrae, u"ASHRAE 气候区"_s).second, QString::fromStdString(zones_common["ashrae"]["zone"]));

    tab_page::show_page(window, window.design);
    const auto* summary = find_named<QLabel>(*window.design, "hdd_w");
    // The dash stands until the design figures arrive, so the wait keeps events running, for up to
    // 60 seconds, before the text is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary->text() != u"—"_s; }, 60000));
    EXPECT_TRUE(summary->text().startsWith(u"HDD "_s + hdd)) << summary->text().toStdString();
    // Every day of the file is valid: the days a year are the years' own, 365.33 for 2015–2017.
    const QString year_days = dc::days_a_year(double(leaps * 366 + (c.years - leaps) * 365), c.years);
    // Both %1 markers are filled by the one arg call. For 2015 to 2017 that is (366 + 2 × 365) / 3
    // = 1096 / 3, shown as 365.33 on either side of the slash.
    EXPECT_TRUE(summary->text().contains(u"有效 %1/%1 天"_s.arg(year_days) + note)) << summary->text().toStdString();

    // Radiation, a sum a year, is the yearly mean as well: the overview, the card, the design CSV.
    const QString radiation = dc::format_value(design_mean("GHI_sum") / 1000.0, 0, u"kWh/m²"_s);
    tab_page::show_page(window, window.overview);
    const auto* preview = find_named<QLabel>(*window.overview, "_dc_preview");
    EXPECT_TRUE(preview->text().contains(u"年总辐射: "_s + radiation + note)) << preview->text().toStdString();
    tab_page::show_page(window, window.design);
    const QList<QLabel*> labels = window.design->findChildren<QLabel*>();
    // The card's label is found by its entire text, so a longer text that merely contains the
    // figure does not count.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [&](const QLabel* l) { return l->text() == radiation + note; }))
        << radiation.toStdString();
    const QString csv = QString::fromUtf8(
        design_export::report_bytes(dc::compute_design(window.epw), window.epw, design_analysis::DEFAULT_BASE));
    // The CSV key carries the unit, so the value after the comma is formatted without one.
    EXPECT_TRUE(csv.contains(u"年总辐射(kWh/m²)"_s + note + u","_s + dc::format_value(design_mean("GHI_sum") / 1000.0, 0)))
        << csv.toStdString();

    const auto classification = export_job::climate_classification(window, *window.epw);
    for (const char* kind : {export_job::KIND_HTML, export_job::KIND_PDF}) {
        const QString target = dir.filePath(u"report."_s + QLatin1StringView(kind));
        test::RecordingSink sink;
        ASSERT_NO_THROW(export_job::run_export_job(sink, QLatin1StringView(kind), target, window.epw, classification)) << kind;
        const bool html = std::string_view(kind) == export_job::KIND_HTML;
        // Text drawn from the PDF is compacted, so the expected strings are tried below in
        // compacted form as well as in plain form.
        const QString text = html ? QString::fromUtf8(test::read_file(target)) : test::compact(test::pdf_text(target));
        EXPECT_TRUE(text.contains(test::compact(hdd)) || text.contains(hdd)) << kind;
        EXPECT_TRUE(text.contains(note)) << kind;
        EXPECT_TRUE(text.contains(test::compact(radiation + note)) || text.contains(radiation + note)) << kind;
    }
}

// Three actual years, 2015 to 2017, the coldest hour made 2016's alone: the hourly curve draws
// every year over the one axis year, one line each told apart, the minimum's marker stands on
// 2016's line at its record, and the box names the year of its dates.
class MultiYearTimeSeriesInWindow : public test::IsolatedSettings {};

// One hour is edited in the file, its row is found again after loading, and that row is followed
// to its point on the drawn line.
TEST_F(MultiYearTimeSeriesInWindow, TheHourlyCurveDrawsEveryYearAndMarksWhatItDraws) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    QTemporaryDir dir;
    const QString path = test::write_repeated_years(dir, chicago, 2015, 3);
    QString text = QString::fromUtf8(test::read_file(path));
    // The leading newline ties the match to the start of a row, and the 1 added steps past it. A
    // failed search gives -1 + 1 = 0, which the next check catches.
    const qsizetype at = text.indexOf(u"\n2016,1,18,6,"_s) + 1;
    ASSERT_GT(at, 0);
    QStringList cells = text.mid(at, text.indexOf(u'\n', at) - at).split(u',');
    // Measured before the edit, because the new value may be longer or shorter than the old one
    // and the replacement must cover exactly the old row.
    const qsizetype length = cells.join(u',').size();
    // Counting from 0, cell 6 of an EPW row is the dry-bulb temperature, after year, month, day,
    // hour, minute and the flags.
    cells[6] = u"-40.0"_s;
    text.replace(at, length, cells.join(u','));
    // The window loads path, so this name has to be the same file for the edited hour to be seen.
    test::write_file(dir, u"years.epw"_s, text);

    MainWindow window;
    window.resize(1366, 768);
    window.show();
    test::script(window);
    window.load_file(path);
    ASSERT_TRUE(window.epw);
    // (365 + 366 + 365) × 24 = 26304 hours.
    ASSERT_EQ(window.epw->n_rows, 26304);
    // -1 marks a row not found; the year is part of the match because the same date and hour occur
    // in all three years.
    Eigen::Index coldest = -1;
    for (Eigen::Index i = 0; i < window.epw->n_rows; ++i)
        if (window.epw->year[i] == 2016 && window.epw->month[i] == 1 && window.epw->day[i] == 18 && window.epw->hour[i] == 6)
            coldest = i;
    ASSERT_GE(coldest, 0);

    tab_page::show_page(window, window.timeseries);
    const TabPage& page = *window.timeseries;
    test::choose_chart_mode(page, timeseries_charts::ChartMode::hourly);
    auto& figure = find_named<MplCanvas>(page, "canvas")->figure;
    ASSERT_FALSE(figure.axes().empty());
    const plot::Axes& axes = *figure.axes().front();
    const auto [x0, x1] = axes.xlim();
    std::map<QString, const plot::Line2D*> years;
    const plot::Scatter* minimum = nullptr;
    QStringList texts;
    for (plot::Artist* artist : axes.artists()) {
        // Lines without a label are passed over, leaving those that can be told apart by year.
        // Equal labels would share one map entry and fail the count of three.
        if (const auto* line = dynamic_cast<const plot::Line2D*>(artist); line && !line->label().isEmpty())
            years[line->label()] = line;
        if (const auto* dots = dynamic_cast<const plot::Scatter*>(artist);
            dots && dots->options().marker == plot::Marker::TriangleDown)
            minimum = dots;
        if (const auto* t = dynamic_cast<const plot::Text*>(artist)) texts << t->text();
    }
    ASSERT_EQ(years.size(), 3u);
    // 365 × 24 = 8760 and 366 × 24 = 8784, so the leap day's hours must be drawn too.
    const std::map<QString, std::size_t> hours{{u"2015年"_s, 8760}, {u"2016年"_s, 8784}, {u"2017年"_s, 8760}};
    for (const auto& [label, count] : hours) {
        ASSERT_TRUE(years.count(label)) << label.toStdString();
        const plot::Line2D& line = *years.at(label);
        EXPECT_EQ(line.xdata().size(), count) << label.toStdString();
        // Every hour of every year lies on the one axis year.
        const auto [lo, hi] = std::minmax_element(line.xdata().begin(), line.xdata().end());
        // The small margin allows for floating-point rounding at the ends of the axis.
        EXPECT_GE(*lo, x0 - 1e-9) << label.toStdString();
        EXPECT_LE(*hi, x1 + 1e-9) << label.toStdString();
    }
    ASSERT_TRUE(minimum);
    ASSERT_EQ(minimum->xdata().size(), 1u);
    const plot::Line2D& leap = *years.at(u"2016年"_s);
    // The 8760 rows of 2015 come first. With hours numbered 1 to 24, 18 January 06:00 lies 17 × 24
    // + 5 = 413 places into 2016.
    const auto k = std::size_t(coldest - 8760);  // the record's place on 2016's line
    EXPECT_DOUBLE_EQ(minimum->xdata().front(), leap.xdata()[k]);
    EXPECT_DOUBLE_EQ(minimum->ydata().front(), -40.0);
    EXPECT_DOUBLE_EQ(leap.ydata()[k], -40.0);
    // Exactly one text may carry the record, so a second box repeating it would fail.
    EXPECT_TRUE(texts.filter(u"最小 -40.00（2016年1月18日 06:00）"_s).size() == 1) << texts.join(u" | ").toStdString();
    const Eigen::ArrayXd drybulb = epw_io::clean_values(u"drybulb", window.epw->get(u"drybulb"));
    // The hours are counted from the finite values left after cleaning, not from the row count, as
    // a missing reading has no place in the total.
    const auto counted = drybulb.isFinite().count();
    EXPECT_TRUE(texts.filter(u"共 %1 小时"_s.arg(counted)).size() == 1) << texts.join(u" | ").toStdString();
}

// The runs put the leap year in the middle, at the start, and three times over. Tests are named by
// length, such as 3Years, so two runs of equal length would clash.
INSTANTIATE_TEST_SUITE_P(ConsecutiveYears, MultiYearInWindowTest,
                         ::testing::Values(YearsCase{2015, 3}, YearsCase{2016, 4}, YearsCase{2012, 12}),
                         [](const auto& info) { return std::to_string(info.param.years) + "Years"; });

}  // namespace
}  // namespace tavoline
