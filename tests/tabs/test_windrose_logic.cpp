// The wind-rose page's pure parts: periods, typed numbers, statistics, provenance and figures.

#include "charts/plot/artists.h"
#include "core/csv_io.h"
#include "core/epw_io.h"
#include "core/result_cache.h"
#include "tabs/windrose/windrose_chart.h"
#include "tabs/windrose/windrose_period.h"
#include "tabs/windrose/windrose_stats.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using windrose::BinMode;

// One record per day at noon over the given dates (month, day pairs), with wind columns set.
EPWData calendar(const std::vector<std::pair<int, int>>& dates) {
    // Only the row count, month and day are filled here. A test that needs the year, hour,
    // location or wind values has to add them itself, as the monthly grid test does.
    EPWData d;
    d.n_rows = Eigen::Index(dates.size());
    d.month.resize(d.n_rows);
    d.day.resize(d.n_rows);
    for (Eigen::Index i = 0; i < d.n_rows; ++i) {
        d.month[i] = dates[std::size_t(i)].first;
        d.day[i] = dates[std::size_t(i)].second;
    }
    return d;
}

Eigen::ArrayXd arr(std::initializer_list<double> v) {
    Eigen::ArrayXd a(Eigen::Index(v.size()));
    Eigen::Index i = 0;
    for (const double x : v) a[i++] = x;
    return a;
}

// A standard vector can be compared with EXPECT_EQ in length and values at once, and a failure
// prints its elements.
std::vector<double> vec(const Eigen::ArrayXd& a) { return {a.begin(), a.end()}; }

TEST(WindrosePeriod, DayNumbersFollowTheCalendarOfTheData) {
    // 30 February and month 13 do not exist and get 0, a number no real day has.
    const std::vector<int> common = windrose_period::day_numbers(calendar({{3, 1}, {12, 31}, {2, 30}, {13, 1}}));
    EXPECT_EQ(common, (std::vector<int>{60, 365, 0, 0}));
    // No year is set, so the presence of 29 February alone makes the calendar a leap one: 1 March
    // moves from 60 to 61 and 31 December from 365 to 366.
    const std::vector<int> leap = windrose_period::day_numbers(calendar({{2, 29}, {3, 1}, {12, 31}}));
    EXPECT_EQ(leap, (std::vector<int>{60, 61, 366}));
}

TEST(WindrosePeriod, SelectionByPreset) {
    const EPWData common = calendar({{11, 30}, {12, 1}, {12, 31}, {1, 15}, {2, 28}, {3, 1}, {6, 2}});
    const EPWData leap = calendar({{11, 29}, {11, 30}, {12, 30}, {12, 31}, {2, 29}});
    const auto picked = [](const EPWData& d, const QString& preset, int ds, int de) {
        // value() throws for an unknown preset text, so a misspelt label fails the test instead of
        // selecting something else.
        const BoolMask m = windrose_period::selection_mask(d, windrose_period::day_numbers(d),
                                                           windrose_chart::preset_of(preset).value(), ds, de);
        std::vector<int> rows;
        for (Eigen::Index i = 0; i < m.size(); ++i) {
            if (m[i]) rows.push_back(int(i));
        }
        return rows;
    };
    struct Case {
        const EPWData* data;
        QString preset;
        int ds, de;
        std::vector<int> rows;
    };
    // The first row has a reversed range of 5 to 4 that the whole-year preset ignores. In a common
    // year day 335 is 1 December; in a leap year it is 30 November and 31 December is day 366, so
    // the last leap record but one drops out. A custom range of 200 to 100 selects nothing and
    // does not wrap round the year's end.
    const Case cases[] = {
        {&common, u"全年"_s, 5, 4, {0, 1, 2, 3, 4, 5, 6}},
        {&common, u"12月"_s, 1, 365, {1, 2}},
        {&common, u"冬季(12-2月)"_s, 1, 365, {1, 2, 3, 4}},  // whatever the boxes show
        {&common, u"自定义"_s, 335, 365, {1, 2}},
        {&leap, u"自定义"_s, 335, 365, {1, 2}},  // 30 Nov … 30 Dec on a leap calendar
        {&common, u"自定义"_s, 200, 100, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(picked(*c.data, c.preset, c.ds, c.de), c.rows) << c.preset.toStdString();
}

TEST(WindrosePeriod, PresetRangesAndLegendKeys) {
    const auto range = [](const QString& label) { return windrose_chart::preset_range(windrose_chart::preset_of(label).value()); };
    // The legend box's text as a stored project holds it.
    const auto legend = [](const QString& label) {
        // A text that matches no legend place falls back to the top right, so an unknown stored
        // value still gives a usable key.
        return windrose_period::legend_key(
            label_key(windrose_chart::LEGEND_PLACES, label).value_or(windrose_chart::LegendPlace::top_right));
    };
    // March begins after 31 + 28 = 59 days and ends on day 90; these ranges count in a common
    // year.
    EXPECT_EQ(range(u"3月"_s), (std::pair{60, 90}));
    EXPECT_EQ(range(u"秋季(9-11月)"_s), (std::pair{244, 334}));
    // December to February is not one run of day numbers, so the range shown is the full year
    // while the selection goes by month.
    EXPECT_EQ(range(u"冬季(12-2月)"_s), (std::pair{1, 365}));
    // The custom preset and the grid of twelve small roses have no range of their own.
    EXPECT_FALSE(range(u"自定义"_s));
    EXPECT_FALSE(range(u"12个月小玫瑰图"_s));
    EXPECT_EQ(legend(u"左上"_s), u"top_left"_s);
    EXPECT_EQ(legend(u"底部(连续条)"_s), u"bottom_bar"_s);
    EXPECT_EQ(legend(u"别的"_s), u"top_right"_s);
}

TEST(WindrosePeriod, TypedNumbers) {
    EXPECT_EQ(windrose_period::parse_step(u"2.5"_s), 2.5);
    // Text that is no number gives the default step of 2, but "nan" and "inf" count as numbers and
    // are passed on, so the caller has to deal with them.
    EXPECT_EQ(windrose_period::parse_step(u"abc"_s), 2.0);
    EXPECT_TRUE(std::isnan(windrose_period::parse_step(u"nan"_s)));
    EXPECT_TRUE(std::isinf(windrose_period::parse_step(u"inf"_s)));
    // The two layers mean different things: an empty inner value is a blank box, so no limit,
    // while an empty outer value is text that cannot serve as a limit.
    EXPECT_EQ(windrose_period::parse_limit(u"  "_s), std::optional<std::optional<double>>(std::optional<double>{}));
    EXPECT_EQ(windrose_period::parse_limit(u" 3 "_s), std::optional<std::optional<double>>(3.0));
    for (const QString& bad : {u"x"_s, u"nan"_s, u"inf"_s, u"-inf"_s}) EXPECT_FALSE(windrose_period::parse_limit(bad));
}

TEST(WindroseChart, EdgesWithAndWithoutLimits) {
    const Eigen::ArrayXd dirs = arr({10, 100, 200, 300});
    const Eigen::ArrayXd speeds = arr({0.3, 1.0, 4.0, 9.5});
    const windrose_chart::RoseParameters p;
    struct Case {
        std::optional<double> lo, hi;
        std::vector<double> edges;
    };
    // Edges grow in steps of 2 from the lower limit until they reach the top: 9.5 needs 10 when
    // starting at 0 and 11 when starting at 3, and an upper limit of 5 needs 6. An upper limit
    // below the lower one still leaves a single bin, 4 to 6.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {0, 2, 4, 6, 8, 10}},
        {3.0, std::nullopt, {3, 5, 7, 9, 11}},
        {0.0, 5.0, {0, 2, 4, 6}},
        {4.0, 1.0, {4, 6}},
    };
    for (const Case& c : cases) EXPECT_EQ(vec(windrose_chart::compute_windrose(dirs, speeds, p, c.lo, c.hi).edges), c.edges);
    // 4.0 m/s lies in the 4–6 bin; 1.0 below the lower limit 3 counts in the first bin.
    const WindroseResult r = windrose_chart::compute_windrose(dirs, speeds, p);
    // One record out of four is 25 percent; bin 2 is the third one, from 4 to 6.
    EXPECT_DOUBLE_EQ(r.frequency(2, windrose::sector_index(200, 16)), 25.0);
    // Only the 0.3 m/s record counts as calm. Calm is a share of the same four records, not of the
    // remaining three.
    EXPECT_DOUBLE_EQ(r.calm, 25.0);
    const WindroseResult limited = windrose_chart::compute_windrose(dirs, speeds, p, 3.0, std::nullopt);
    EXPECT_DOUBLE_EQ(limited.frequency(0, windrose::sector_index(100, 16)), 25.0);
}

TEST(WindroseStats, HeaderAndAngleRanges) {
    const Eigen::ArrayXd edges = arr({0, 2, 4, 6, 8, 10});
    const Eigen::ArrayXXd freq = Eigen::ArrayXXd::Zero(5, 16);
    // Sixteen sectors are 22.5° wide, so a centred north sector runs from −11.25° to 11.25° and is
    // shown in whole degrees. The last bin's heading is open, "≥8", although its upper edge is 10.
    const auto centred = windrose_stats::statistics_rows(freq, edges, 16, BinMode::centered, 100);
    EXPECT_EQ(centred.header, (QStringList{u"扇区"_s, u"角度范围"_s, u"0–2"_s, u"2–4"_s, u"4–6"_s, u"6–8"_s, u"≥8"_s,
                                           u"合计"_s}));
    EXPECT_EQ(centred.rows.front().mid(0, 2), (QStringList{u"N"_s, u"-11–11"_s}));
    // Here the first sector starts at 0° and ends at 22.5°. It is headed by its middle, 11.25°,
    // instead of a compass name.
    const auto aligned = windrose_stats::statistics_rows(freq, edges, 16, BinMode::start, 100);
    EXPECT_EQ(aligned.rows.front().mid(0, 2), (QStringList{u"11°"_s, u"0–22"_s}));
    // Half-metre steps keep distinct headers.
    const auto half = windrose_stats::statistics_rows(Eigen::ArrayXXd::Zero(3, 8), arr({0, 0.5, 1, 1.5}), 8,
                                                      BinMode::centered, 10);
    EXPECT_EQ(half.header.mid(2, 3), (QStringList{u"0–0.5"_s, u"0.5–1"_s, u"≥1"_s}));
}

TEST(WindroseStats, CellsAndTotalsByMode) {
    // Rows are speed bins and columns are sectors; only sector 0 has values.
    Eigen::ArrayXXd freq = Eigen::ArrayXXd::Zero(2, 4);
    freq(0, 0) = 1.004;
    freq(1, 0) = 1.004;
    const Eigen::ArrayXd edges = arr({0, 2, 4});
    struct Case {
        windrose_stats::StatMode mode;
        QStringList cells;  // bin 1, bin 2, total of sector 0
    };
    // The total is rounded from the exact sum, not from the rounded cells: 1.004 + 1.004 = 2.008
    // shows as 2.01%, although the cells read 1.00%. Of 8,760 hours, 1.004% is 87.95, shown as 88,
    // and 2.008% is 175.9, shown as 176.
    const Case cases[] = {
        {windrose_stats::StatMode::freq, {u"1.00%"_s, u"1.00%"_s, u"2.01%"_s}},
        {windrose_stats::StatMode::hours, {u"88"_s, u"88"_s, u"176"_s}},
        {windrose_stats::StatMode::both, {u"88 (1.00%)"_s, u"88 (1.00%)"_s, u"176 (2.01%)"_s}},
    };
    for (const Case& c : cases) {
        const auto t = windrose_stats::statistics_rows(freq, edges, 4, BinMode::centered, 8760, c.mode);
        EXPECT_EQ(t.rows.front().mid(2), c.cells);
    }
}

TEST(WindroseStats, CsvLayout) {
    const windrose_stats::StatisticsTable table{{u"扇区"_s, u"合计"_s}, {{u"N"_s, u"1, 2"_s}}};
    // The JSON text contains a quote on purpose: JSON puts a backslash before it, and CSV then
    // doubles every quote, so both kinds of escaping appear in the fourth line.
    const QByteArray bytes = windrose_stats::statistics_csv(table, u"全年"_s, 3.456, {{"a", "x\"y"}, {"b", 2.0}});
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 5);  // four rows, each ended by CR LF
    EXPECT_EQ(lines[0], u"风玫瑰统计 — 全年,calm 3.46%"_s);
    EXPECT_EQ(lines[1], u"扇区,合计"_s);
    // The comma inside the cell forces quotes around it; the plain cell stays bare.
    EXPECT_EQ(lines[2], u"N,\"1, 2\""_s);
    EXPECT_EQ(lines[3], u"计算方法与输入JSON,\"{\"\"a\"\":\"\"x\\\"\"y\"\",\"\"b\"\":2.0}\""_s);
    EXPECT_TRUE(lines[4].isEmpty());
}

TEST(WindroseStats, ProvenanceRecordsInputsAndDigest) {
    // Four sectors at 20 percent and 20 percent calm add up to 100.
    const WindroseResult rose{Eigen::ArrayXXd::Constant(1, 4, 20.0), arr({0, 2}), 20.0};
    // Row 1 lies in the period but is not valid, and row 3 is valid but outside it. The two masks
    // differ in both directions, so mixing them up would show.
    BoolMask period(5), valid(5);
    period << true, true, true, false, true;
    valid << true, false, true, true, true;
    const windrose_stats::ProvenanceInputs in{.input_sha256 = u"AB"_s,
                                              .parameters = {.sector_count = 4},
                                              .period = period,
                                              .valid = valid,
                                              .quality_method = u"QM"_s,
                                              .quality_version = u"1"_s};
    nlohmann::json p = windrose_stats::build_provenance(rose, in);
    EXPECT_EQ(p["selected_indices"], nlohmann::json({0, 1, 2, 4}));
    EXPECT_EQ(p["valid_indices"], nlohmann::json({0, 2, 4}));
    // Only row 1 counts as excluded; row 3 was never selected.
    EXPECT_EQ(p["excluded_hours"], 1);
    // Comparing values would not notice a changed type, since the JSON library treats 2 and 2.0 as
    // equal. They are written differently, though, and would give another digest.
    EXPECT_TRUE(p["input_parameters"]["sector_count"].is_number_integer());
    EXPECT_TRUE(p["input_parameters"]["speed_step"].is_number_float());
    EXPECT_EQ(p["input_parameters"]["speed_edges"], nlohmann::json({0.0, 2.0}));
    EXPECT_EQ(p["method_id"], p["method_id"].get<std::string>());
    for (const char* key : {"method_id", "algorithm_version", "entry_point", "inputs", "outputs", "applicability"})
        EXPECT_TRUE(p.contains(key)) << key;
    const std::string digest = p["result_sha256"];
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(QString::fromStdString(digest), QString::fromStdString(digest).toUpper());
    // The digest cannot cover itself, so it is taken out before the hashed content is rebuilt.
    p.erase("result_sha256");
    // The digest covers the results together with their provenance, so a change in any recorded
    // input changes it even if the frequencies stay the same.
    const nlohmann::json whole{{"frequency", {{20.0, 20.0, 20.0, 20.0}}}, {"edges", {0.0, 2.0}}, {"calm", 20.0},
                               {"provenance", p}};
    EXPECT_EQ(QString::fromStdString(digest), result_cache::fingerprint(whole));
}

TEST(WindroseStats, HoverReadout) {
    Eigen::ArrayXXd freq = Eigen::ArrayXXd::Zero(2, 16);
    freq(0, 0) = 10.0;
    freq(1, 0) = 2.345;
    // 355° is the same as −5° and falls into the north sector. Its bins add up to 10 + 2.345 =
    // 12.345 percent, which is 123 of 1,000 hours.
    EXPECT_EQ(windrose_stats::hover_text(355.0, freq, 16, BinMode::centered, 1.5, 1000),
              u" 扇区 N (-11.2°–11.2°): 12.35%  (123 h)   |   calm 1.50%"_s);
    // The boundary at 11.25° belongs to the sector that begins there, not to north.
    EXPECT_TRUE(windrose_stats::hover_text(11.25, freq, 16, BinMode::centered, 1.5, 1000).startsWith(u" 扇区 NNE ("_s));
}

QStringList texts_of(const std::vector<plot::Artist*>& artists) {
    QStringList out;
    // The order of the artists is kept, which the monthly grid test relies on when it takes the
    // last text as the title.
    for (const plot::Artist* a : artists) {
        if (const auto* t = dynamic_cast<const plot::Text*>(a)) out << t->text();
    }
    return out;
}

TEST(WindroseChart, MonthlyGridSharesTheYearsEdges) {
    // January and March only, February absent: its rose is empty and its calm share 0.
    std::vector<std::pair<int, int>> dates;
    for (int d = 1; d <= 20; ++d) dates.push_back({1, d});
    for (int d = 1; d <= 20; ++d) dates.push_back({3, d});
    EPWData data = calendar(dates);
    data.year = IntColumn::Constant(data.n_rows, 2001);
    data.hour = IntColumn::Constant(data.n_rows, 12);
    data.minute = IntColumn::Constant(data.n_rows, 0);
    // The matrix must have its full size before the wind columns are fetched, because the values
    // are written into it through them.
    data.data = DataMatrix::Zero(data.n_rows, 29);
    data.location = Location{};
    data.location->city = u"Testville"_s;
    auto dir = data.get(u"wind_dir");
    auto spd = data.get(u"wind_speed");
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        // Steps of 17° spread the records over many sectors, and the remainder keeps the
        // directions below 360.
        dir[i] = double(i * 17 % 360);
        spd[i] = i < 20 ? 3.0 : 9.5;  // March holds the year's top speed
    }
    plot::Figure fig(12, 9);
    std::vector<int> months;
    // The callback collects the month numbers as the grid is drawn, which shows that February is
    // visited too.
    const Eigen::ArrayXd edges =
        windrose_chart::draw_monthly_grid(fig, data, {}, true, windrose_chart::GridVariant::Screen,
                                          [&](int m, const QString&) { months.push_back(m); });
    // The top speed of 9.5 sets the edges for all twelve roses; January alone, at 3.0, would have
    // stopped at 4.
    EXPECT_EQ(vec(edges), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(months.size(), 12u);
    int polar = 0;
    QStringList titles;
    for (plot::Axes* a : fig.axes()) {
        // Only the roses are polar; other axes in the figure are not counted.
        if (!a->is_polar()) continue;
        ++polar;
        titles << texts_of(a->artists()).last();
    }
    EXPECT_EQ(polar, 12);
    EXPECT_EQ(titles[1], u"2月 (calm 0.0%)"_s);
    EXPECT_EQ(titles[0], u"1月 (calm 0.0%)"_s);
    // Common edges mean common colours, so a single colour bar serves the whole grid.
    EXPECT_EQ(fig.colorbars().size(), 1u);
    EXPECT_TRUE(texts_of(fig.artists()).contains(u"12 个月风玫瑰图 — Testville"_s));
}

}  // namespace
}  // namespace tavoline
