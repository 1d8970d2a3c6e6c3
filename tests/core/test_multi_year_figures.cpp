// A year of weather repeated over consecutive calendar years is still that year: every annual
// figure (degree days, day counts, the zones' inputs) is the mean over the complete years, not
// a sum over dates merged across years. (Twelve years are opened in the window's test.)

#include "core/climate_zones.h"
#include "core/data_quality.h"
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
#include <ostream>
#include <set>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
namespace dc = design_conditions;

// The result is shared and read-only, so the same parsed file can be handed to several
// calculations without being changed by one of them.
std::shared_ptr<const EPWData> read(const QString& path) { return std::make_shared<EPWData>(epw_io::parse(path)); }

struct YearsCase {
    int first;
    int years;
};

class MultiYearFigures : public ::testing::TestWithParam<YearsCase> {};

TEST_P(MultiYearFigures, AreTheMeanOfTheRepeatedYear) {
    // The macro puts the path of the file into scope under the name chicago.
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const YearsCase c = GetParam();
    // The directory and the files written into it are removed when this object goes out of scope
    // at the end of the test.
    QTemporaryDir dir;
    // One leap year and one common year serve as references from which the many-year result is
    // predicted. They need different file names, since all the files share one directory.
    const auto leap = read(test::write_repeated_years(dir, chicago, 2016, 1, u"leap.epw"_s));
    const auto common = read(test::write_repeated_years(dir, chicago, 2017, 1, u"common.epw"_s));
    const auto many = read(test::write_repeated_years(dir, chicago, c.first, c.years));
    int leaps = 0;
    for (int y = c.first; y < c.first + c.years; ++y) leaps += QDate::isLeapYear(y) ? 1 : 0;
    // Both parameter sets contain 2016 as their one leap year. Without a leap year the mean would
    // equal the common reference and the weighting would go untested.
    ASSERT_GT(leaps, 0);
    const auto mean = [&](double in_leap, double in_common) {
        // Each reference is weighted by how many years are of its kind. For 2016 to 2019, day
        // counts of 366 and 365 give (1 * 366 + 3 * 365) / 4 = 365.25.
        return (leaps * in_leap + (c.years - leaps) * in_common) / c.years;
    };
    const auto expect_mean = [&](double value, double in_leap, double in_common, const char* what) {
        const double expected = mean(in_leap, in_common);
        // The tolerance is relative for large figures and has a floor for small ones: an expected
        // 3500 allows 3.5e-6, an expected 0 still allows 1e-9.
        EXPECT_NEAR(value, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
    };

    for (const double base : dc::DESIGN_BASES_C) {
        const DegreeDayResult dd = dc::degree_days(many, base);
        const DegreeDayResult l = dc::degree_days(leap, base), k = dc::degree_days(common, base);
        EXPECT_EQ(dd.years, c.years);
        expect_mean(dd.hdd, l.hdd, k.hdd, "HDD");
        expect_mean(dd.cdd, l.cdd, k.cdd, "CDD");
        // Months are compared one by one because shifts between them could cancel out in the
        // annual total.
        for (std::size_t m = 0; m < 12; ++m) {
            expect_mean(dd.monthly_hdd[m], l.monthly_hdd[m], k.monthly_hdd[m], "monthly HDD");
            expect_mean(dd.monthly_cdd[m], l.monthly_cdd[m], k.monthly_cdd[m], "monthly CDD");
        }
        // The valid days are a total over all years, and the text shows them per year. With every
        // day valid, the three-year case has 1096 days and gives 365.33 after rounding to two
        // decimals.
        EXPECT_EQ(dc::days_a_year(double(dd.valid_days), dd.years),
                  text_format::qplain(text_format::round_half_even(mean(double(l.valid_days), double(k.valid_days)), 2)));
    }
    const DesignResult design = dc::compute_design(many);
    const DesignResult design_leap = dc::compute_design(leap), design_common = dc::compute_design(common);
    for (const char* key : {"HDD_10.0", "CDD_10.0", "HDD_18.3", "CDD_18.3", "HDD_21.1", "GHI_sum"})
        expect_mean(design.value(key), design_leap.value(key), design_common.value(key), key);
    // The text gives the annual mean in thousands of the stored unit, followed by the number of
    // complete years it was taken over.
    EXPECT_EQ(dc::annual_radiation_text(design.to_json()),
              dc::format_value(design.value("GHI_sum") / 1000.0, 0, u"kWh/m²"_s) + u"（%1个完整自然年的年均）"_s.arg(c.years));
    // With a single year there is nothing to average, so the note about the mean has to be absent.
    EXPECT_EQ(dc::annual_radiation_text(design_common.to_json()),
              dc::format_value(design_common.value("GHI_sum") / 1000.0, 0, u"kWh/m²"_s));
    EXPECT_TRUE(dc::quality_summary_text(&design).endsWith(u"（%1个完整自然年的年均）"_s.arg(c.years)))
        << dc::quality_summary_text(&design).toStdString();

    const auto zones = climate_zones::classify(*many);
    const auto zl = climate_zones::classify(*leap), zc = climate_zones::classify(*common);
    for (const char* key : {"hdd18", "cdd10", "days_le5", "days_ge25"})
        expect_mean(zones[key].get<double>(), zl[key].get<double>(), zc[key].get<double>(), key);
    // Zones are classes and cannot be averaged. The many-year result is therefore held to the
    // common year, the kind that makes up most of each parameter set.
    EXPECT_EQ(zones["china"], zc["china"]);
    EXPECT_EQ(zones["ashrae"]["zone"], zc["ashrae"]["zone"]);
    EXPECT_EQ(zones["years"], c.years);
}

// The generated names are "4Years" and "3Years". Names within a suite must be unique, so another
// case of the same length would need a different naming rule.
INSTANTIATE_TEST_SUITE_P(ConsecutiveYears, MultiYearFigures,
                         ::testing::Values(YearsCase{2016, 4}, YearsCase{2015, 3}),
                         [](const auto& info) { return std::to_string(info.param.years) + "Years"; });

// Files of consecutive actual years, with and without leap years, and typical years: no hour is
// missing, and the coverage and the day counts are those of the file's own years.
struct SequenceYearsCase {
    const char* name;
    int first;  // 0: the real typical year `source` as it is
    int years;
    // The default spares the rows that use this file; the Tokyo row overrides it.
    const char* source = "chicago.epw";
};

// GoogleTest finds this through the namespace of its argument, so it must stay in the same
// namespace as the struct. Without it, a failure would print the raw bytes of the parameter.
void PrintTo(const SequenceYearsCase& c, std::ostream* os) { *os << c.name; }

class MultiYearTimeModel : public ::testing::TestWithParam<SequenceYearsCase> {};

TEST_P(MultiYearTimeModel, MissNoHourAndCountTheFilesOwnDays) {
    const SequenceYearsCase c = GetParam();
    const auto found = test::test_data_file(QString::fromLatin1(c.source));
    // A missing source file skips the case and does not fail it, so the suite still runs where the
    // data are not installed.
    if (!found) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or " << c.source << " missing";
    const QString source = *found;
    QTemporaryDir dir;
    const auto data = read(c.first == 0 ? source : test::write_repeated_years(dir, source, c.first, c.years));
    std::int64_t days = 0;
    // A typical file decides by its own 29 February. Actual years are added up from the calendar,
    // so 2015 to 2017 give 365 + 366 + 365 = 1096 days.
    if (c.first == 0)
        days = data->has_feb29() ? 366 : 365;
    else
        for (int y = c.first; y < c.first + c.years; ++y) days += QDate(y, 1, 1).daysInYear();
    // This stops the test at once on a wrong row count, since the checks that follow are all
    // stated in terms of these days.
    ASSERT_EQ(data->n_rows, days * 24);

    const SequenceReport report = data->time_quality_report();
    EXPECT_TRUE(report.gap_after.empty()) << report.to_json().dump();
    EXPECT_EQ(report.missing_hour_count, 0);
    EXPECT_TRUE(report.duplicate_indices.empty());
    EXPECT_TRUE(report.out_of_order_indices.empty());
    EXPECT_EQ(report.valid_record_count, data->n_rows);

    // Issues of other kinds are allowed; just the one about the time sequence would contradict the
    // report above.
    for (const epw_io::CoverageIssue& issue : epw_io::coverage_issues(*data))
        EXPECT_NE(issue.kind, epw_io::CoverageKind::time_sequence) << issue.text.toStdString();
    // The two full-year labels depend on the day count alone. Two common years make 730 days and
    // get the general label with 17520 rows.
    const QString label = days == 366   ? u"闰年全年（366天 / 8,784小时）"_s
                          : days == 365 ? u"普通全年（365天 / 8,760小时）"_s
                                        : u"非标准时段（%1行）"_s.arg(data->n_rows);
    EXPECT_EQ(data->coverage_label(), label);
    for (const QualityIssue& row : data_quality::inspect(data.get()).issues)
        EXPECT_NE(row.category, u"时间缺口"_s) << row.reason.toStdString();

    std::set<QDate> dates;
    const auto index = data->datetime_index();
    for (std::size_t i = 0; i < index.size(); ++i) {
        dates.insert(index[i].date);
        if (i > 0) {
            // The distance in hours between neighbours must be 1, also across midnight: from hour
            // 23 to hour 0 of the next day it is 24 + 0 - 23 = 1. Typical files are held to this
            // too, so their index must run on even where the source years of the months jump.
            ASSERT_EQ(index[i - 1].date.daysTo(index[i].date) * 24 + index[i].hour - index[i - 1].hour, 1) << i;
        }
    }
    // The set merges the hours of a day, so its size counts distinct dates. Dates of different
    // years stay apart, which a merge by month and day would not do.
    EXPECT_EQ(std::int64_t(dates.size()), days);
    const DailyTemperatureSummary s = dc::daily_temperature_summary(*data);
    // Typical rows carry 0 years as a marker but still count as one year.
    EXPECT_EQ(s.years, std::max(c.years, 1));
    EXPECT_EQ(s.theoretical_days, days);
    EXPECT_EQ(s.valid_days, days);
    EXPECT_EQ(s.excluded_days, 0);
}

// The spans put leap years in the middle, at the end or nowhere. The longest, 2001 to 2012, holds
// three of them and comes to 4383 days.
INSTANTIATE_TEST_SUITE_P(TimeModel, MultiYearTimeModel,
                         ::testing::Values(SequenceYearsCase{"TwoCommonYears", 2017, 2},
                                           SequenceYearsCase{"TwoYearsWithALeapYear", 2003, 2},
                                           SequenceYearsCase{"ThreeYearsAroundALeapYear", 2015, 3},
                                           SequenceYearsCase{"ThreeCommonYears", 2021, 3},
                                           SequenceYearsCase{"TwelveYears", 2001, 12},
                                           SequenceYearsCase{"OneActualLeapYear", 2016, 1},
                                           SequenceYearsCase{"OneActualCommonYear", 2017, 1},
                                           SequenceYearsCase{"TypicalYearChicago", 0, 0},
                                           SequenceYearsCase{"TypicalYearTokyo", 0, 0, "tokyo.epw"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DailySummaryYears, OnlyCompleteCalendarYearsCountAndATypicalYearKeepsItsDates) {
    QTemporaryDir dir;
    // The last two days of 2016, the whole of 2017, the first three days of 2018.
    const auto partial = read(test::EpwBuilder::days(QDate(2016, 12, 30), 2 + 365 + 3).write(dir, u"p.epw"_s));
    const DailyTemperatureSummary s = dc::daily_temperature_summary(*partial);
    EXPECT_TRUE(s.calendar_years);
    EXPECT_EQ(s.years, 1);
    EXPECT_EQ(s.theoretical_days, 365);
    // The per-day arrays cover the whole file, 2 + 365 + 3 days, including days that do not count.
    // Checking the size first keeps the indexes below in range.
    ASSERT_EQ(s.year.size(), 370);
    EXPECT_EQ(s.year[0], 2016);
    EXPECT_FALSE(s.counted[0]);
    // Index 2 is 1 January 2017, the first day of the complete year; indexes 0 and 369 are 30
    // December 2016 and 3 January 2018.
    EXPECT_TRUE(s.counted[2]);
    EXPECT_EQ(s.year[369], 2018);
    EXPECT_FALSE(s.counted[369]);

    // Source years that change from month to month, rising by one into the next month.
    const auto typical = read(test::EpwBuilder::common_year()
                                  .edit([](int, QStringList& cells) {
                                      // Cell 0 is the year and cell 1 the month, so January
                                      // becomes 2002, February 2003, March 2002 again. Such a
                                      // sequence must be read as one typical year and not as
                                      // pieces of several.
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
    // Fixed reference values: any change to the degree-day calculation larger than 0.01 shows up
    // here.
    EXPECT_NEAR(design.value("HDD_18.3"), 3505.64, 0.01);
    EXPECT_NEAR(design.value("CDD_10.0"), 1743.38, 0.01);
    EXPECT_EQ(design.quality.degree_days.valid_days, 365);
    // The summary ends with the plain day count, without the note about a mean that several years
    // add.
    EXPECT_TRUE(dc::quality_summary_text(&design).endsWith(u"度日有效 365/365 天"_s));
}

}  // namespace
}  // namespace tavoline
