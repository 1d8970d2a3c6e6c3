#include "core/stats.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/epw_builder.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using tavoline::test::EpwBuilder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Stat = ProfileStatistic;

using tavoline::NaN;

// Equal within 1e-12 relative, NaN equal to NaN.
void expect_values(const Eigen::ArrayXd& actual, const std::vector<double>& expected) {
    EXPECT_TRUE(tavoline::test::same_values(actual, expected, 1e-12));
}

class StatsTest : public ::testing::Test {
protected:
    EPWData parse(const EpwBuilder& builder) { return epw_io::parse(builder.write(dir)); }
    // `value(date, hour)` as the dry bulb of every record of the builder's calendar.
    EPWData with_drybulb(const EpwBuilder& builder, const std::function<double(QDate, int)>& value) {
        EPWData data = parse(builder);
        for (Eigen::Index i = 0; i < data.n_rows; ++i)
            data.get("drybulb")[i] = value(QDate(int(data.year[i]), int(data.month[i]), int(data.day[i])), int(data.hour[i]));
        return data;
    }

    QTemporaryDir dir;
};

// 30 December 2001 to 1 January 2002, the dry bulb 10 x day + hour (1..24, 11..34, 21..44),
// with three records taken out: 31 December hour 23 repeats hour 22, and on 1 January hour 5
// is missing and hour 6 is out of bounds. 30 December is day 364 in ISO week 52; 31 December
// (day 365) and 1 January (day 1, after the year-end rollover) are ISO week 1.
class HandComputedProfiles : public StatsTest {
protected:
    void SetUp() override {
        data = with_drybulb(EpwBuilder::days(QDate(2001, 12, 30), 3),
                            [](QDate date, int hour) { return 10.0 * QDate(2001, 12, 30).daysTo(date) + hour; });
        data.hour[24 + 22] = 22;
        data.get("drybulb")[48 + 4] = 99.9;
        data.get("drybulb")[48 + 5] = 75;
    }

    EPWData data;
};

// Sums and counts: 30 Dec 300 / 24, 31 Dec 540 - 33 = 507 / 23, 1 Jan 780 - 25 - 26 = 729 / 22.
TEST_F(HandComputedProfiles, AnnualMonthlyWeeklyDaily) {
    const AnnualStats annual = stats::annual_stats(data, "drybulb");
    EXPECT_NEAR(annual.mean, 1536.0 / 69, 1e-12);
    EXPECT_EQ(annual.min, 1);
    EXPECT_EQ(annual.max, 44);

    const ProfileTable monthly = stats::monthly_profile(data, "drybulb");
    EXPECT_THAT(monthly.index, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    EXPECT_THAT(monthly.columns, ElementsAre(Stat::mean, Stat::min, Stat::max));
    expect_values(monthly.column(Stat::mean), {729.0 / 22, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, 807.0 / 47});
    expect_values(monthly.column(Stat::min), {21, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, 1});
    expect_values(monthly.column(Stat::max), {44, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, 34});

    // Both from one cleaning, to the bit.
    const stats::AnnualAndMonthly both = stats::annual_and_monthly(data, "drybulb", {Stat::max, Stat::mean});
    EXPECT_TRUE(test::same_bits(both.annual.mean, annual.mean));
    EXPECT_TRUE(test::same_bits(both.annual.min, annual.min));
    EXPECT_TRUE(test::same_bits(both.annual.max, annual.max));
    EXPECT_THAT(both.monthly.columns, ElementsAre(Stat::mean, Stat::max));
    for (const Stat s : {Stat::mean, Stat::max})
        EXPECT_TRUE(test::same_bits(both.monthly.column(s), monthly.column(s)));

    const ProfileTable weekly = stats::weekly_profile(data, "drybulb");
    EXPECT_THAT(weekly.index, ElementsAre(1, 52));
    expect_values(weekly.column(Stat::mean), {1236.0 / 45, 12.5});
    expect_values(weekly.column(Stat::min), {11, 1});
    expect_values(weekly.column(Stat::max), {44, 24});

    const ProfileTable daily = stats::daily_profile(data, "drybulb");
    EXPECT_THAT(daily.index, ElementsAre(1, 364, 365));
    expect_values(daily.column(Stat::mean), {729.0 / 22, 12.5, 507.0 / 23});
    expect_values(daily.column(Stat::min), {21, 1, 11});
    expect_values(daily.column(Stat::max), {44, 24, 34});
}

TEST_F(HandComputedProfiles, MonthByHour) {
    const Eigen::ArrayXXd profile = stats::hourly_profile_by_month(data, "drybulb");
    ASSERT_EQ(profile.rows(), 12);
    ASSERT_EQ(profile.cols(), 24);
    std::vector<double> january, december;
    for (int hour = 1; hour <= 24; ++hour) {
        january.push_back(hour == 5 || hour == 6 ? NaN : 20.0 + hour);
        december.push_back(hour == 23 ? 23.0 : hour + 5.0);  // mean of hour and 10 + hour
    }
    expect_values(profile.row(0).transpose(), january);
    expect_values(profile.row(11).transpose(), december);
    EXPECT_TRUE(profile.middleRows(1, 10).isNaN().all());
}

TEST_F(HandComputedProfiles, RequestedStatisticsAndTheirOrder) {
    const std::vector<Stat> request{Stat::max, Stat::mean};
    EXPECT_THAT(stats::monthly_profile(data, "drybulb", request).columns, ElementsAre(Stat::mean, Stat::max));
    const ProfileTable weekly = stats::weekly_profile(data, "drybulb", request);
    EXPECT_THAT(weekly.columns, ElementsAre(Stat::max, Stat::mean));
    expect_values(weekly.values.col(0), {44, 24});
    const ProfileTable daily = stats::daily_profile(data, "drybulb", {Stat::min, Stat::min});
    EXPECT_THAT(daily.columns, ElementsAre(Stat::min));
    EXPECT_THROW(daily.column(Stat::max), KeyError);
}

TEST_F(StatsTest, CalendarKeysOfCommonAndLeapYears) {
    // Common year on the 2001 calendar: week 1 holds 1 to 7 January and 31 December.
    const EPWData common = with_drybulb(EpwBuilder::common_year(), [](QDate date, int) {
        if (date.month() == 12 && date.day() == 31) return 8.0;
        return date.dayOfYear() <= 7 ? 0.0 : 20.0 + date.dayOfYear() / 20.0;
    });
    const ProfileTable weekly = stats::weekly_profile(common, "drybulb");
    EXPECT_EQ(weekly.index.front(), 1);
    EXPECT_EQ(weekly.index.back(), 52);
    EXPECT_EQ(weekly.index.size(), std::size_t(52));
    expect_values(weekly.values.row(0).transpose(), {1.0, 0.0, 8.0});  // (7 x 0 + 8) / 8 days
    const ProfileTable daily = stats::daily_profile(common, "drybulb");
    EXPECT_EQ(daily.index.size(), std::size_t(365));
    EXPECT_EQ(daily.values(59, 0), 23.0);  // day 60 is 1 March

    // Leap year on the 2000 calendar: week 52 holds 1 and 2 January and 25 to 31 December.
    const EPWData leap = with_drybulb(EpwBuilder::leap_year(), [](QDate date, int) {
        if (date.month() == 1 && date.day() <= 2) return 9.0;
        return date.month() == 12 && date.day() >= 25 ? 0.0 : 30.0;
    });
    const ProfileTable leap_weekly = stats::weekly_profile(leap, "drybulb");
    EXPECT_EQ(leap_weekly.index.front(), 1);
    EXPECT_EQ(leap_weekly.index.back(), 52);
    expect_values(leap_weekly.values.row(51).transpose(), {2.0, 0.0, 9.0});  // (2 x 9) / 9 days
    expect_values(leap_weekly.values.row(0).transpose(), {30.0, 30.0, 30.0});
    EXPECT_EQ(stats::daily_profile(leap, "drybulb").index.size(), std::size_t(366));
}

// Each row of the daily and weekly profiles holds the records of its own calendar date (or of
// the week that date falls in on the year-2000 calendar, 2001's for a file without 29 February),
// whatever year they are of: files of one, two and three actual years, a typical year, a year
// from 1 July and a leap year from 1 March (a selection without February).
TEST_F(StatsTest, DailyAndWeeklyRowsHoldTheRecordsOfTheirOwnDate) {
    struct Case {
        const char* name;
        EpwBuilder builder;
        std::size_t days;  // rows of the daily profile
    };
    EpwBuilder typical = EpwBuilder::common_year();
    typical.edit([](int, QStringList& cells) { cells[0] = QString::number(1990 + cells[1].toInt()); });
    const Case cases[] = {
        {"typical year", typical, 365},
        {"leap year", EpwBuilder::leap_year(2016), 366},
        {"two actual years", EpwBuilder::days(QDate(2015, 1, 1), 731), 366},
        {"three actual years", EpwBuilder::days(QDate(2015, 1, 1), 1096), 366},
        {"from 1 July", EpwBuilder::days(QDate(2015, 7, 1), 366), 366},
        {"leap year from 1 March", EpwBuilder::days(QDate(2016, 3, 1), 31), 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value of the record's own date and hour: the same date of two years differs.
        const EPWData data = with_drybulb(c.builder, [](QDate date, int hour) {
            return -20.0 + double(date.toJulianDay() % 97) * 0.4 + hour * 0.05;
        });
        bool feb29 = false;
        for (Eigen::Index i = 0; i < data.n_rows; ++i) feb29 = feb29 || (data.month[i] == 2 && data.day[i] == 29);
        // Independently: the records grouped by month and day, and by the ISO week of that date.
        std::map<std::pair<int, int>, std::vector<double>> by_date;
        std::map<int, std::vector<double>> by_week;
        for (Eigen::Index i = 0; i < data.n_rows; ++i) {
            const double v = data.get("drybulb")[i];
            by_date[{int(data.month[i]), int(data.day[i])}].push_back(v);
            by_week[QDate(feb29 ? 2000 : 2001, int(data.month[i]), int(data.day[i])).weekNumber()].push_back(v);
        }
        const auto expect_row = [](const ProfileTable& p, std::size_t r, const std::vector<double>& v) {
            const double sum = std::accumulate(v.begin(), v.end(), 0.0);
            EXPECT_NEAR(p.values(Eigen::Index(r), 0), sum / double(v.size()), 1e-9) << "row " << r;
            EXPECT_EQ(p.values(Eigen::Index(r), 1), *std::min_element(v.begin(), v.end())) << "row " << r;
            EXPECT_EQ(p.values(Eigen::Index(r), 2), *std::max_element(v.begin(), v.end())) << "row " << r;
        };

        const ProfileTable daily = stats::daily_profile(data, "drybulb");
        ASSERT_EQ(daily.index.size(), c.days);
        ASSERT_EQ(by_date.size(), c.days);
        std::size_t r = 0;
        for (const auto& [date, values] : by_date) {
            const QDate labelled = daily.day_date(daily.index[r]);
            EXPECT_EQ(std::pair(labelled.month(), labelled.day()), date) << "row " << r;
            expect_row(daily, r++, values);
        }
        // The days of year run on: 1 March is day 60 without a 29 February, 61 with one.
        const auto march_first = std::find_if(by_date.begin(), by_date.end(),
                                              [](const auto& e) { return e.first == std::pair(3, 1); });
        if (march_first != by_date.end()) {
            EXPECT_EQ(daily.index[std::size_t(std::distance(by_date.begin(), march_first))], feb29 ? 61 : 60);
        }

        const ProfileTable weekly = stats::weekly_profile(data, "drybulb");
        ASSERT_EQ(weekly.index.size(), by_week.size());
        r = 0;
        for (const auto& [week, values] : by_week) {
            EXPECT_EQ(weekly.index[r], week);
            expect_row(weekly, r++, values);
        }
    }
}

TEST_F(StatsTest, AFieldWithoutValues) {
    EPWData data = parse(EpwBuilder::days(QDate(2001, 3, 1), 2));
    data.set("rh", 999.0);
    const AnnualStats annual = stats::annual_stats(data, "rh");
    EXPECT_TRUE(std::isnan(annual.mean) && std::isnan(annual.min) && std::isnan(annual.max));
    const ProfileTable monthly = stats::monthly_profile(data, "rh");
    EXPECT_EQ(monthly.values.rows(), 12);
    EXPECT_TRUE(monthly.values.isNaN().all());
    EXPECT_THAT(stats::weekly_profile(data, "rh").index, IsEmpty());
    EXPECT_EQ(stats::daily_profile(data, "rh").values.rows(), 0);
    EXPECT_TRUE(stats::hourly_profile_by_month(data, "rh").isNaN().all());
}

TEST_F(StatsTest, MeansAreCompensated) {
    // A field without bounds or missing threshold: a naive running sum loses both ones.
    EPWData data = parse(EpwBuilder::days(QDate(2001, 3, 1), 1));
    data.set("pres_weather_codes", 0.0);
    data.get("pres_weather_codes")[0] = 1e16;
    data.get("pres_weather_codes")[1] = 1;
    data.get("pres_weather_codes")[2] = -1e16;
    data.get("pres_weather_codes")[3] = 1;
    EXPECT_EQ(stats::annual_stats(data, "pres_weather_codes").mean, 2.0 / 24);
}

TEST_F(StatsTest, InvalidTimesAndUnknownFieldsFailInEveryFunction) {
    EPWData data = parse(EpwBuilder::days(QDate(2001, 3, 1), 1));
    data.month[5] = 13;
    const std::vector<std::pair<const char*, std::function<void(const EPWData&, const char*)>>> functions{
        {"annual", [](const EPWData& d, const char* f) { stats::annual_stats(d, f); }},
        {"monthly", [](const EPWData& d, const char* f) { stats::monthly_profile(d, f); }},
        {"annual and monthly", [](const EPWData& d, const char* f) { stats::annual_and_monthly(d, f); }},
        {"weekly", [](const EPWData& d, const char* f) { stats::weekly_profile(d, f); }},
        {"daily", [](const EPWData& d, const char* f) { stats::daily_profile(d, f); }},
        {"month by hour", [](const EPWData& d, const char* f) { stats::hourly_profile_by_month(d, f); }},
    };
    for (const auto& [name, function] : functions) {
        SCOPED_TRACE(name);
        try {
            function(data, "drybulb");
            ADD_FAILURE() << "no exception";
        } catch (const ValueError& e) {
            EXPECT_TRUE(e.message().startsWith(u"EPW记录6的时间“"_s)) << e.message().toStdString();
        }
        EXPECT_THROW(function(data, "solar_closure"), KeyError);
    }
}

}  // namespace
