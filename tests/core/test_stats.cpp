#include "core/stats.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/epw_builder.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
