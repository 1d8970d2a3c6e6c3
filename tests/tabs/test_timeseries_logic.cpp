// The time-series page's period texts, time axis choice, readout texts and statistics tables.

#include "core/epw_io.h"
#include "tabs/timeseries/timeseries_export.h"
#include "tabs/timeseries/timeseries_filters.h"
#include "tabs/timeseries/timeseries_interaction.h"
#include "tabs/timeseries/timeseries_shared.h"
#include "charts/plot/ticker.h"
#include "support/epw_builder.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavoline {
namespace {

namespace tfil = timeseries_filters;
using timeseries_charts::HoverCode;
using Kind = tfil::Granularity::Kind;

// Record numbers start at 1: with `missing` = 5, records 1 to 5 lose their reading and array
// indices 0 to 4 hold the marker; with 0 the file stays complete.
std::shared_ptr<const EPWData> year_with_missing_drybulb(int missing) {
    // The folder is deleted when this function returns, so the file has to be parsed before then;
    // the shared object that goes back to the test no longer depends on it.
    QTemporaryDir dir;
    auto b = test::EpwBuilder::common_year();
    b.edit([missing](int record, QStringList& cells) {
        // The seventh field of an EPW record is the dry-bulb temperature, and 99.9 is the format's
        // own mark for a missing value there.
        if (record <= missing) cells[6] = QStringLiteral("99.9");
    });
    return std::make_shared<const EPWData>(epw_io::parse(b.write(dir)));
}

TEST(TimeseriesFilters, HourLabelFollowsTheRangeAndCrossing) {
    // The hours per day follow from the two ends: 22 to 6 across midnight is 2 + 6 = 8, and 6 to
    // 22 is 16. The last row is the degenerate crossing from 24 to 0, which leaves 0 + 0 hours and
    // must not read as a whole day.
    const struct {
        int start, end;
        bool cross;
        const char16_t* text;
    } cases[] = {{0, 24, false, u"全天 · 每天24小时"},
                 {22, 6, true, u"22:00–06:00 · 跨午夜 · 每天8小时"},
                 {6, 22, false, u"06:00–22:00 · 每天16小时"},
                 {24, 0, true, u"24:00–00:00 · 跨午夜 · 每天0小时"}};
    for (const auto& c : cases) EXPECT_EQ(tfil::hour_label(c.start, c.end, c.cross), QString::fromUtf16(c.text));
}

TEST(TimeseriesFilters, GranularityBySelection) {
    EXPECT_EQ(tfil::time_granularity({{7, {4}}}).kind, Kind::day);
    // Days with gaps between them are still one month; only the outermost days, 5 and 20, are
    // reported.
    const auto month = tfil::time_granularity({{5, {5, 9, 20}}});
    EXPECT_EQ(month.kind, Kind::month);
    EXPECT_EQ(month.first_day, 5);
    EXPECT_EQ(month.last_day, 20);
    // Once two months are involved the days no longer matter, and the months are listed in
    // ascending order.
    const auto months = tfil::time_granularity({{3, {1}}, {7, {2, 3}}});
    EXPECT_EQ(months.kind, Kind::months);
    EXPECT_EQ(months.months, (std::vector<int>{3, 7}));
    EXPECT_EQ(tfil::time_granularity({}).kind, Kind::none);
}

TEST(TimeseriesFilters, SummaryCountsDependOnTheVariableNotTheTheory) {
    const auto data = year_with_missing_drybulb(5);
    tfil::Selection all;
    // Days 1 to 31 go into each month, so dates such as 30 February are selected too. They match
    // no record, which is why the theoretical count below is 8,760 and not 12 × 31 × 24 = 8,928.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d) all[m].insert(d);
    const AnalysisPeriod whole(all);
    // Five missing readings leave 8,760 − 5 = 8,755 valid hours.
    EXPECT_EQ(tfil::period_summary(all, whole, data.get(), QStringLiteral("drybulb")),
              QStringLiteral("全年 · 全天 · 理论8,760小时 · 有效8,755 · 排除5"));
    // Same period and same file, but humidity has no gaps, so the dry-bulb gaps must not reduce
    // its count.
    EXPECT_EQ(tfil::period_summary(all, whole, data.get(), QStringLiteral("rh")),
              QStringLiteral("全年 · 全天 · 理论8,760小时 · 有效8,760 · 排除0"));
    EXPECT_EQ(tfil::period_summary({}, AnalysisPeriod{}, data.get(), QStringLiteral("drybulb")),
              QStringLiteral("（未选择） · 全天 · 理论0小时 · 有效0 · 排除0"));
    // A selection of the whole year yields no mask at all, and filtering without a mask returns
    // the same pointer instead of a copy.
    EXPECT_FALSE(tfil::sel_mask(*data, all, whole).has_value());
    EXPECT_EQ(tfil::filtered_obj(data, tfil::sel_mask(*data, all, whole)), data);
    // The quality view is a separate object in which the missing marker has become NaN.
    const auto view = tfil::quality_view(data, QStringLiteral("drybulb"));
    EXPECT_NE(view, data);
    EXPECT_TRUE(std::isnan(view->get(QStringLiteral("drybulb"))[0]));
    EXPECT_EQ(data->get(QStringLiteral("drybulb"))[0], 99.9);  // the working data stays as it was
}

TEST(TimeseriesShared, DayOfYearFollowsTheCanonicalCalendar) {
    using timeseries_shared::doy_to_md;
    // January and February of a common year have 31 + 28 = 59 days, so day 60 is 1 March; a leap
    // year puts 29 February there.
    EXPECT_EQ(doy_to_md(60, false), std::pair(3, 1));
    EXPECT_EQ(doy_to_md(60, true), std::pair(2, 29));
    EXPECT_EQ(doy_to_md(365, false), std::pair(12, 31));
    EXPECT_EQ(doy_to_md(366, true), std::pair(12, 31));
    // A day number past the end of the year is held at 31 December.
    EXPECT_EQ(doy_to_md(400, false), std::pair(12, 31));
}

TEST(TimeseriesInteraction, TimeTextsOfStateAndIntervalStamps) {
    using timeseries_interaction::fmt_x;
    // Midnight at the start of 21 July is the end of 20 July, so the texts below must name the
    // 20th and hour 24, not the 21st and hour 0.
    const double stamp = plot::date_to_num(QDateTime(QDate(2001, 7, 21), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(fmt_x(HoverCode::ts_full, stamp, false, false), QStringLiteral("07月20日 24时"));
    EXPECT_EQ(fmt_x(HoverCode::ts_day, stamp, false, false), QStringLiteral("20日 24时"));
    EXPECT_EQ(fmt_x(HoverCode::ts_hour, stamp, false, false), QStringLiteral("24时"));
    // With the first flag set, the stamp closes an interval, and the text names the hour that ends
    // there.
    EXPECT_EQ(fmt_x(HoverCode::ts_full, stamp, true, false), QStringLiteral("07月20日 23–24时"));
    EXPECT_EQ(fmt_x(HoverCode::ts_hour, stamp, true, false), QStringLiteral("23–24时"));
    // Ten hours earlier, as a fraction of a day, is 14:00 on the 20th.
    EXPECT_EQ(fmt_x(HoverCode::ts_full, stamp - 10.0 / 24, false, false), QStringLiteral("07月20日 14时"));
    EXPECT_EQ(fmt_x(HoverCode::month, 3.0, false, false), QStringLiteral("3月"));
    // Weeks and ranks count from 0 and are shown from 1, while months and days of the year already
    // count from 1.
    EXPECT_EQ(fmt_x(HoverCode::week, 0.0, false, false), QStringLiteral("第1周"));
    EXPECT_EQ(fmt_x(HoverCode::doy, 60.0, false, false), QStringLiteral("3月1日"));
    EXPECT_EQ(fmt_x(HoverCode::rankh, 4.0, false, false), QStringLiteral("第5小时"));
    EXPECT_EQ(timeseries_interaction::readout_text(QStringLiteral("平均"), QStringLiteral("3月"), 12.344, QStringLiteral("°C")),
              QStringLiteral("平均\n3月\n12.34 °C"));
}

TEST(TimeseriesInteraction, SnapsWithinToleranceToTheVerticallyNearestCurve) {
    using timeseries_interaction::nearest_point;
    const std::vector<timeseries_interaction::Curve> curves{{{0, 1, 2, 3}, {0, 0, 0, 0}, QStringLiteral("低")},
                                                            {{0, 1, 2, 3}, {10, 10, 10, 10}, QStringLiteral("高")}};
    // The nearest x is 1 on both curves, so height decides: the pointer at 8 is 2 away from the
    // curve at 10 and 8 away from the one at 0.
    const auto snap = nearest_point(curves, QPointF(1.2, 8), 3.0, 10.0);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->curve, 1u);
    EXPECT_EQ(snap->x, 1.0);
    // The median spacing of 1 gives a tolerance of 0.75, so a pointer in the wide gap snaps to nothing.
    const std::vector<timeseries_interaction::Curve> gap{{{0, 1, 2, 10}, {0, 0, 0, 0}, {}}};
    // The spacings are 1, 1 and 8. The pointer at 6 is 4 away from both neighbours; the one at 2.7
    // is only 0.7 away from the point at 2 and still snaps.
    EXPECT_FALSE(nearest_point(gap, QPointF(6, 0), 10.0, 1.0));
    EXPECT_TRUE(nearest_point(gap, QPointF(2.7, 0), 10.0, 1.0));
    // A zero third argument gives no snap, although the pointer's x lies exactly on a point.
    EXPECT_FALSE(nearest_point(curves, QPointF(1, 1), 0.0, 1.0));
}

TEST(TimeseriesExport, SummaryTablesCoverTheCalendar) {
    const auto data = year_with_missing_drybulb(0);
    timeseries_export::StatsInput in;
    in.field = QStringLiteral("drybulb");
    in.label = QStringLiteral("干球温度 (°C)");
    // View and filtered data are the same object here, so no reading is lost to quality or period.
    // The input is reused below with only the mode changed.
    in.view = in.filtered = data;
    in.mode = timeseries_charts::ChartMode::daily;
    const auto daily = timeseries_export::stats_for_mode(in);
    ASSERT_EQ(daily.rows.size(), 365u);
    EXPECT_EQ(daily.rows.front()[0], QStringLiteral("1月1日"));
    // Row 59, counted from 0, is day 60 of a common year.
    EXPECT_EQ(daily.rows[59][0], QStringLiteral("3月1日"));
    EXPECT_EQ(daily.rows.back()[0], QStringLiteral("12月31日"));
    in.mode = timeseries_charts::ChartMode::weekly;
    const auto weekly = timeseries_export::stats_for_mode(in);
    // 365 days make 52 full weeks and one day over, which gets no 53rd row.
    ASSERT_EQ(weekly.rows.size(), 52u);
    EXPECT_EQ(weekly.rows.front()[0], QStringLiteral("1月·第1周"));
    EXPECT_EQ(weekly.rows.back()[0], QStringLiteral("12月·第52周"));
    in.mode = timeseries_charts::ChartMode::hourly_profile;
    const auto profile = timeseries_export::stats_for_mode(in);
    // One column for the row label and 24 for the hours, with one row per month.
    EXPECT_EQ(profile.headers.size(), 25);
    EXPECT_EQ(profile.headers[1], QStringLiteral("00–01"));
    EXPECT_EQ(profile.rows.size(), 12u);
    in.mode = timeseries_charts::ChartMode::threshold_test;
    const auto threshold = timeseries_export::stats_for_mode(in);
    EXPECT_EQ(threshold.rows[1][1], QStringLiteral("—"));
    const QByteArray csv = timeseries_export::stats_csv(profile);
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // The header and twelve months make 13 lines, so the last line is terminated as well.
    EXPECT_EQ(csv.count("\r\n"), 13);
}

TEST(TimeseriesExport, HourlyTableOverAnEmptySelection) {
    const auto data = year_with_missing_drybulb(0);
    timeseries_export::StatsInput in;
    in.mode = timeseries_charts::ChartMode::hourly;
    in.field = QStringLiteral("drybulb");
    in.view = in.filtered = data;
    // The mask exists but lets no record through, unlike an absent mask.
    in.mask = BoolMask::Constant(data->n_rows, false);
    EXPECT_TRUE(timeseries_export::stats_for_mode(in).rows.empty());  // nothing drawn yet
    timeseries_charts::AnnualStat empty;
    empty.time_max = empty.time_min = QStringLiteral("—");
    in.annual_stat = empty;
    const auto table = timeseries_export::stats_for_mode(in);
    // Five summary rows and the heading of the hourly part remain; with no record selected, no
    // data row follows the heading.
    ASSERT_EQ(table.rows.size(), 6u);
    EXPECT_EQ(table.rows[1][2], QStringLiteral("—"));
    EXPECT_EQ(table.rows[4][2], QStringLiteral("0 小时"));
    EXPECT_EQ(table.rows[5][0], QStringLiteral("── 逐时数据（0 条） ──"));
}

}  // namespace
}  // namespace tavoline
