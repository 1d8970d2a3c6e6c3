// A year of weather repeated over consecutive calendar years is still that year: every annual
// figure (degree days, day counts, the zones' inputs) is the mean over the complete years, not
// a sum over dates merged across years. (Twelve years are opened in the window's test.)

#include "core/climate_zones.h"
#include "core/design_conditions.h"
#include "core/epw_io.h"
#include "core/text_format.h"

#include "support/epw_builder.h"
#include "support/repeated_years.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

#include <memory>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
namespace dc = design_conditions;

std::shared_ptr<const EPWData> read(const QString& path) { return std::make_shared<EPWData>(epw_io::parse(path)); }

struct YearsCase {
    int first;
    int years;
};

class MultiYearFigures : public ::testing::TestWithParam<YearsCase> {};

TEST_P(MultiYearFigures, AreTheMeanOfTheRepeatedYear) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const YearsCase c = GetParam();
    QTemporaryDir dir;
    const auto leap = read(test::write_repeated_years(dir, chicago, 2016, 1, u"leap.epw"_s));
    const auto common = read(test::write_repeated_years(dir, chicago, 2017, 1, u"common.epw"_s));
    const auto many = read(test::write_repeated_years(dir, chicago, c.first, c.years));
    int leaps = 0;
    for (int y = c.first; y < c.first + c.years; ++y) leaps += QDate::isLeapYear(y) ? 1 : 0;
    ASSERT_GT(leaps, 0);
    const auto mean = [&](double in_leap, double in_common) {
        return (leaps * in_leap + (c.years - leaps) * in_common) / c.years;
    };
    const auto expect_mean = [&](double value, double in_leap, double in_common, const char* what) {
        const double expected = mean(in_leap, in_common);
        EXPECT_NEAR(value, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
    };

    for (const double base : dc::DESIGN_BASES_C) {
        const DegreeDayResult dd = dc::degree_days(many, base);
        const DegreeDayResult l = dc::degree_days(leap, base), k = dc::degree_days(common, base);
        EXPECT_EQ(dd.years, c.years);
        expect_mean(dd.hdd, l.hdd, k.hdd, "HDD");
        expect_mean(dd.cdd, l.cdd, k.cdd, "CDD");
        for (std::size_t m = 0; m < 12; ++m) {
            expect_mean(dd.monthly_hdd[m], l.monthly_hdd[m], k.monthly_hdd[m], "monthly HDD");
            expect_mean(dd.monthly_cdd[m], l.monthly_cdd[m], k.monthly_cdd[m], "monthly CDD");
        }
        EXPECT_EQ(dc::days_a_year(double(dd.valid_days), dd.years),
                  text_format::qplain(mean(double(l.valid_days), double(k.valid_days))));
    }
    const DesignResult design = dc::compute_design(many);
    const DesignResult design_leap = dc::compute_design(leap), design_common = dc::compute_design(common);
    for (const char* key : {"HDD_10.0", "CDD_10.0", "HDD_18.3", "CDD_18.3", "HDD_21.1"})
        expect_mean(design.value(key), design_leap.value(key), design_common.value(key), key);
    EXPECT_TRUE(dc::quality_summary_text(&design).endsWith(u"（%1个完整自然年的年均）"_s.arg(c.years)))
        << dc::quality_summary_text(&design).toStdString();

    const auto zones = climate_zones::classify(*many);
    const auto zl = climate_zones::classify(*leap), zc = climate_zones::classify(*common);
    for (const char* key : {"hdd18", "cdd10", "days_le5", "days_ge25"})
        expect_mean(zones[key].get<double>(), zl[key].get<double>(), zc[key].get<double>(), key);
    EXPECT_EQ(zones["china"], zc["china"]);
    EXPECT_EQ(zones["ashrae"]["zone"], zc["ashrae"]["zone"]);
    EXPECT_EQ(zones["years"], c.years);
}

INSTANTIATE_TEST_SUITE_P(ConsecutiveYears, MultiYearFigures,
                         ::testing::Values(YearsCase{2016, 4}),
                         [](const auto& info) { return std::to_string(info.param.years) + "Years"; });

TEST(DailySummaryYears, OnlyCompleteCalendarYearsCountAndATypicalYearKeepsItsDates) {
    QTemporaryDir dir;
    // The last two days of 2016, the whole of 2017, the first three days of 2018.
    const auto partial = read(test::EpwBuilder::days(QDate(2016, 12, 30), 2 + 365 + 3).write(dir, u"p.epw"_s));
    const DailyTemperatureSummary s = dc::daily_temperature_summary(*partial);
    EXPECT_TRUE(s.calendar_years);
    EXPECT_EQ(s.years, 1);
    EXPECT_EQ(s.theoretical_days, 365);
    ASSERT_EQ(s.year.size(), 370);
    EXPECT_EQ(s.year[0], 2016);
    EXPECT_FALSE(s.counted[0]);
    EXPECT_TRUE(s.counted[2]);
    EXPECT_EQ(s.year[369], 2018);
    EXPECT_FALSE(s.counted[369]);

    // Source years that change from month to month, rising by one into the next month.
    const auto typical = read(test::EpwBuilder::common_year()
                                  .edit([](int, QStringList& cells) {
                                      const int month = cells[1].toInt();
                                      cells[0] = QString::number(month % 2 == 1 ? 2002 : 2003);
                                  })
                                  .write(dir, u"t.epw"_s));
    const DailyTemperatureSummary t = dc::daily_temperature_summary(*typical);
    EXPECT_FALSE(t.calendar_years);
    EXPECT_EQ(t.years, 1);
    EXPECT_EQ(t.theoretical_days, 365);
    EXPECT_EQ(t.valid_days, 365);
}

// chicago.epw is a typical year whose months come from years 1977 to 2002: its days are its
// dates, and its figures are those it always gave.
TEST(DailySummaryYears, ARealTypicalYearKeepsItsFigures) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const auto data = read(chicago);
    const DailyTemperatureSummary s = dc::daily_temperature_summary(*data);
    EXPECT_FALSE(s.calendar_years);
    EXPECT_EQ(s.years, 1);
    const DesignResult design = dc::compute_design(data);
    EXPECT_NEAR(design.value("HDD_18.3"), 3505.64, 0.01);
    EXPECT_NEAR(design.value("CDD_10.0"), 1743.38, 0.01);
    EXPECT_EQ(design.quality.degree_days.valid_days, 365);
    EXPECT_TRUE(dc::quality_summary_text(&design).endsWith(u"度日有效 365/365 天"_s));
}

}  // namespace
}  // namespace tavoline
