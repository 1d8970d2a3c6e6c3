#include "core/design_conditions.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"
#include "support/test_data.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
namespace dc = design_conditions;
using test::EpwBuilder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using tavoline::NaN;

class DesignTest : public ::testing::Test {
protected:
    // The builder's records with the dry bulb (and optionally more) set per record index.
    std::shared_ptr<EPWData> dataset(const EpwBuilder& builder, const std::function<void(EPWData&, Eigen::Index)>& set = {}) {
        auto data = std::make_shared<EPWData>(epw_io::parse(builder.write(dir)));
        if (set)
            for (Eigen::Index i = 0; i < data->n_rows; ++i) set(*data, i);
        return data;
    }

    QTemporaryDir dir;
};

std::vector<std::string> keys_of(const DesignResult& r) {
    std::vector<std::string> keys;
    for (const auto& kv : r.values) keys.push_back(kv.first);
    return keys;
}

TEST_F(DesignTest, ConstantYearGivesExactDegreeDaysPercentilesAndOneBin) {
    const auto data = dataset(EpwBuilder::common_year(), [](EPWData& d, Eigen::Index i) { d.get("drybulb")[i] = 10.0; });
    const DesignResult r = dc::compute_design(data);

    EXPECT_NEAR(r.value("HDD_18.3"), 365 * 8.3, 1e-9);
    EXPECT_EQ(r.value("CDD_10.0"), 0.0);
    for (const char* key : {"cool_0.4_DB", "cool_1.0_DB", "cool_2.0_DB", "heat_99.6_DB", "heat_99.0_DB", "heat_98.0_DB",
                            "heat_96.0_DB", "gb_winter_heat", "gb_winter_ac", "gb_summer_ac_db", "DB_mean"})
        EXPECT_EQ(r.value(key), 10.0) << key;

    std::vector<std::string> expected{"HDD_10.0", "CDD_10.0", "HDD_14.0", "CDD_14.0",
                                      "HDD_18.3", "CDD_18.3", "HDD_21.1", "CDD_21.1"};
    for (const char* q : {"0.4", "1.0", "2.0"})
        for (const char* s : {"DB", "MCWB", "DP", "HR", "EN", "WS", "WD"})
            expected.push_back(std::string("cool_") + q + "_" + s);
    for (const char* p : {"99.6", "99.0", "98.0", "96.0"})
        for (const char* s : {"DB", "MCWB", "WS", "WD"})
            expected.push_back(std::string("heat_") + p + "_" + s);
    for (const char* k : {"gb_winter_heat", "gb_winter_ac", "hot_month", "cold_month", "gb_winter_vent", "gb_summer_vent",
                          "gb_summer_ac_db", "gb_summer_ac_wb", "gb_summer_ac_hr", "gb_summer_ac_en", "DB_max", "DB_min",
                          "DB_mean", "DP_max", "DP_min", "MCWB_max", "RH_mean", "WS_max", "GHI_sum"})
        expected.push_back(k);
    EXPECT_THAT(keys_of(r), ElementsAreArray(expected));

    const nlohmann::ordered_json j = r.to_json();
    EXPECT_EQ(j.begin().key(), "_provenance");
    EXPECT_EQ(std::next(j.begin()).key(), "_quality");
    EXPECT_TRUE(j["hot_month"].is_number_integer());
    EXPECT_EQ(j["_provenance"]["method_id"], "TAVOLINE_DESIGN_FROM_CURRENT_EPW");
    EXPECT_EQ(j["_provenance"]["registered_method"], analysis_methods::algorithm_registry().at("design").to_json());
    EXPECT_EQ(j["_quality"]["groups"]["temperature"]["status"], "complete");

    EXPECT_EQ(dc::quality_summary_text(&r), u"温度有效 8,760/8,760 小时；湿空气伴随量有效 8,760/8,760 小时；度日有效 365/365 天"_s);
    EXPECT_EQ(dc::quality_summary_text(nullptr), u"温度有效 0/0 小时；湿空气伴随量有效 0/0 小时；度日有效 0/0 天"_s);
    EXPECT_EQ(dc::quality_summary_text(j), dc::quality_summary_text(&r));

    const TemperatureHistogram h = dc::temperature_histogram(*data);
    EXPECT_THAT(test::values_of(h.edges), ElementsAre(10.0, 11.0));
    EXPECT_THAT(std::vector<std::int64_t>(h.counts.begin(), h.counts.end()), ElementsAre(8760));
}

// Three days of 24 hours, dry bulb −10 + 0.5·i and wind speed 0.1·i for record i, so that
// each design level selects a known set of hours.
TEST_F(DesignTest, CoincidentMeansTakeTheHoursBeyondEachLevel) {
    const auto data = dataset(EpwBuilder::days(QDate(2001, 1, 1), 3), [](EPWData& d, Eigen::Index i) {
        d.get("drybulb")[i] = -10.0 + 0.5 * double(i);
        d.get("wind_speed")[i] = 0.1 * double(i);
        d.get("wind_dir")[i] = i == 70 ? 350.0 : i == 71 ? 10.0 : 180.0;
    });
    const DesignResult r = dc::compute_design(data);

    EXPECT_NEAR(r.value("cool_0.4_DB"), -10.0 + 0.5 * 71 * 0.996, 1e-9);
    EXPECT_NEAR(r.value("cool_0.4_WS"), 7.1, 1e-9);  // record 71 only
    EXPECT_NEAR(r.value("cool_2.0_WS"), 7.05, 1e-9);  // records 70 and 71
    EXPECT_NEAR(r.value("cool_2.0_WD"), 0.0, 1e-9);  // 350° and 10° average to north, not south
    EXPECT_NEAR(r.value("heat_99.6_DB"), -10.0 + 0.5 * 71 * 0.004, 1e-9);
    EXPECT_NEAR(r.value("heat_99.6_WS"), 0.0, 1e-12);  // record 0 only
    EXPECT_NEAR(r.value("heat_96.0_WS"), 0.1, 1e-9);  // records 0, 1 and 2
    EXPECT_NEAR(r.value("heat_96.0_WD"), 180.0, 1e-9);

    // Fewer than five complete days: the highest day mean; one day in three: a third of the way.
    EXPECT_NEAR(r.value("gb_winter_heat"), 19.75, 1e-9);
    EXPECT_NEAR(r.value("gb_winter_ac"), -4.25 + (2.0 / 3.0) * 12.0, 1e-9);
    EXPECT_EQ(r.value("hot_month"), 1.0);
    EXPECT_NEAR(r.value("gb_summer_vent"), (-10.0 + 0.5 * 13 - 10.0 + 0.5 * 37 - 10.0 + 0.5 * 61) / 3.0, 1e-9);

    // The wet bulb of the hottest hour lies below its dry bulb, the dew point below that.
    EXPECT_LT(r.value("cool_0.4_MCWB"), r.value("cool_0.4_DB"));
    EXPECT_LT(r.value("cool_0.4_DP"), r.value("cool_0.4_MCWB"));
    EXPECT_DOUBLE_EQ(r.value("WS_max"), 7.1);
}

TEST_F(DesignTest, FewerThanFiftyHoursPutTheSummerLevelAtTheLowestValue) {
    const auto data = dataset(EpwBuilder::days(QDate(2001, 7, 1), 1),
                              [](EPWData& d, Eigen::Index i) { d.get("drybulb")[i] = 20.0 + double(i % 5); });
    const DesignResult r = dc::compute_design(data);
    EXPECT_EQ(r.value("gb_summer_ac_db"), 20.0);
    EXPECT_EQ(r.value("gb_winter_heat"), r.value("DB_mean"));  // one complete day
}

// 1 to 4 March at 0, 10, 20 and 20 °C. Day 1 loses one hour to a missing code; the first
// record of day 3 is re-dated to 2 March hour 24 (at 30 °C), so day 2 has its 24 hours plus a
// repeat, which is excluded, and day 3 keeps 23 hours.
TEST_F(DesignTest, OnlyDaysOfTwentyFourValidDistinctHoursCount) {
    const auto data = dataset(EpwBuilder::days(QDate(2001, 3, 1), 4), [](EPWData& d, Eigen::Index i) {
        d.get("drybulb")[i] = i < 24 ? 0.0 : i < 48 ? 10.0 : 20.0;
        if (i == 5) d.get("drybulb")[i] = 99.9;
    });
    data->day[48] = 2;
    data->hour[48] = 24;
    data->get("drybulb")[48] = 30.0;

    const DailyTemperatureSummary daily = dc::daily_temperature_summary(*data);
    EXPECT_THAT(std::vector<std::int64_t>(daily.day.begin(), daily.day.end()), ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(std::vector<std::int64_t>(daily.valid_hour_count.begin(), daily.valid_hour_count.end()),
                ElementsAre(23, 24, 23, 24));
    EXPECT_THAT(std::vector<bool>(daily.complete.begin(), daily.complete.end()), ElementsAre(false, true, false, true));
    EXPECT_TRUE(std::isnan(daily.mean[0]));
    EXPECT_EQ(daily.mean[1], 10.0);  // the repeat at 30 °C takes no part
    EXPECT_EQ(daily.theoretical_days, 4);

    const DegreeDayResult dd = dc::degree_days(data, 18.3);
    EXPECT_EQ(dd.valid_days, 2);
    EXPECT_EQ(dd.excluded_days, 2);
    EXPECT_NEAR(dd.hdd, 8.3, 1e-9);
    EXPECT_NEAR(dd.cdd, 1.7, 1e-9);
    EXPECT_TRUE(std::isnan(dd.monthly_hdd[0]));
    EXPECT_NEAR(dd.monthly_hdd[2], 8.3, 1e-9);
    // The incomplete days' hours still count in the hourly results.
    EXPECT_EQ(dc::compute_design(data).value("DB_min"), 0.0);
}

TEST_F(DesignTest, EqualMonthlyMeansGiveTheEarlierMonth) {
    const auto data = dataset(EpwBuilder::days(QDate(2001, 1, 31), 2),
                              [](EPWData& d, Eigen::Index i) { d.get("drybulb")[i] = 5.0; });
    const DesignResult r = dc::compute_design(data);
    EXPECT_EQ(r.value("hot_month"), 1.0);
    EXPECT_EQ(r.value("cold_month"), 1.0);
    EXPECT_EQ(r.value("gb_winter_vent"), 5.0);

    const MonthlyTemperatureSummary m = dc::monthly_temperature_summary(*data);
    EXPECT_EQ(m.rows[1].valid_hours, 24);
    EXPECT_TRUE(std::isnan(m.rows[2].mean));  // March has no record: NaN, and no count
    EXPECT_EQ(m.rows[2].theoretical_hours, 0);
}

TEST_F(DesignTest, MissingFieldGroupsBlankOnlyTheirOwnValues) {
    const auto data = dataset(EpwBuilder::days(QDate(2001, 1, 1), 2), [](EPWData& d, Eigen::Index i) {
        d.get("rh")[i] = 999.0;
        d.get("glob_horiz_rad")[i] = 9999.0;
    });
    const DesignResult r = dc::compute_design(data);
    for (const char* key : {"cool_0.4_MCWB", "cool_0.4_DP", "cool_0.4_HR", "cool_0.4_EN", "heat_99.6_MCWB", "gb_summer_ac_wb",
                            "gb_summer_ac_hr", "DP_max", "MCWB_max", "RH_mean", "GHI_sum"})
        EXPECT_TRUE(std::isnan(r.value(key))) << key;
    for (const char* key : {"cool_0.4_DB", "cool_0.4_WS", "HDD_18.3", "gb_winter_heat", "DB_max", "WS_max"})
        EXPECT_TRUE(std::isfinite(r.value(key))) << key;
    EXPECT_EQ(r.quality.group("psychrometric").status, u"unavailable"_s);
    EXPECT_EQ(r.quality.group("psychrometric").exclusion_reasons.front().second, 48);
    EXPECT_EQ(r.quality.group("temperature").status, u"complete"_s);
}

TEST_F(DesignTest, RefusalsAndEmptyResults) {
    const auto none = dataset(EpwBuilder::days(QDate(2001, 1, 1), 2),
                              [](EPWData& d, Eigen::Index i) { d.get("drybulb")[i] = 99.9; });
    for (const auto& design : {dc::compute_design, dc::design_preview})
        EXPECT_EQ(test::message_of<ValueError>([&] { design(none); }), u"当前EPW没有可用于设计参数的有效干球温度记录"_s);
    const DegreeDayResult dd = dc::degree_days(none);
    EXPECT_TRUE(std::isnan(dd.hdd));
    EXPECT_EQ(dd.valid_days, 0);
    for (const double v : dd.monthly_hdd) EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(dc::temperature_histogram(*none).edges.size(), 0);

    for (const double base : {NaN, test::kInf})
        EXPECT_EQ(test::message_of<ValueError>([&] { dc::degree_days(none, base); }), u"度日基准温度必须为有限数值"_s);
}

TEST_F(DesignTest, HistogramEdgesRunInWholeDegreesAroundTheValues) {
    const auto data = dataset(EpwBuilder::days(QDate(2001, 1, 1), 1), [](EPWData& d, Eigen::Index i) {
        d.get("drybulb")[i] = i == 0 ? -3.2 : i == 1 ? 4.9 : 99.9;
    });
    const TemperatureHistogram h = dc::temperature_histogram(*data);
    EXPECT_THAT(test::values_of(h.edges), ElementsAre(-4, -3, -2, -1, 0, 1, 2, 3, 4, 5));
    EXPECT_THAT(std::vector<std::int64_t>(h.counts.begin(), h.counts.end()), ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 1));
}

TEST(DesignFormatting, AvailabilityAndValueTexts) {
    using J = nlohmann::ordered_json;
    EXPECT_EQ(dc::format_value(NaN), u"—"_s);
    EXPECT_EQ(dc::format_value(std::optional<double>()), u"—"_s);
    EXPECT_EQ(dc::format_value(J("abc")), u"—"_s);
    EXPECT_EQ(dc::format_value(21.0, 0, u"°C"_s), u"21 °C"_s);
    EXPECT_EQ(dc::format_value(-0.04, 1), u"-0.0"_s);
    EXPECT_EQ(dc::format_value(J(3.25), 2), u"3.25"_s);

    EXPECT_TRUE(dc::is_available(J("3.5")));
    EXPECT_TRUE(dc::is_available(0.0));
    for (const J& v : {J(NaN), J(test::kInf), J(nullptr), J("x"), J("")}) EXPECT_FALSE(dc::is_available(v)) << v.dump();
    EXPECT_FALSE(dc::is_available(std::optional<double>()));

    // Counts of a damaged copy that are no whole number in range read as 0.
    const J damaged = {{"_quality",
                        {{"groups", {{"temperature", {{"valid_hours", 1e300}, {"theoretical_hours", 24.0}}},
                                     {"psychrometric", {{"valid_hours", "12"}}}}},
                         {"degree_days", {{"valid_days", NaN}, {"theoretical_days", 1}}}}}};
    EXPECT_EQ(dc::quality_summary_text(damaged), u"温度有效 0/24 小时；湿空气伴随量有效 0/24 小时；度日有效 0/1 天"_s);

    const auto hc = dc::hdd_cdd(test::arr({10.0, NaN, 20.0}), 18.0);
    EXPECT_EQ(hc.hdd, 8.0);
    EXPECT_EQ(hc.cdd, 2.0);
    EXPECT_TRUE(std::isnan(dc::hdd_cdd(test::arr({NaN}), 18.0).hdd));
}

// The header's design line states long-term values of a station (many years of hourly
// observations); a typical year is stitched from typical months, so its percentiles differ by a
// kelvin or so, and its mean coincident wet bulb is taken over every hour beyond the level, not
// at the level alone.
struct StatedDesign {
    int coldest_month;
    double heat_996, heat_990, cool_04, cool_04_mcwb, cool_10, cool_20;
};

StatedDesign stated(const EPWData& data) {
    const QStringList f = data.header_raw.design_conditions.value_or(QString()).split(u',');
    const qsizetype h = f.indexOf(u"Heating"_s), c = f.indexOf(u"Cooling"_s);
    return {f[h + 1].toInt(),    f[h + 2].toDouble(), f[h + 3].toDouble(), f[c + 3].toDouble(),
            f[c + 4].toDouble(), f[c + 5].toDouble(), f[c + 7].toDouble()};
}

struct RealDesign {
    DesignResult result;
    StatedDesign stated;
};

std::optional<RealDesign> real_design(const char* name) {
    const auto path = test::test_data_file(QString::fromLatin1(name));
    if (!path) return std::nullopt;
    const auto data = std::make_shared<EPWData>(epw_io::parse(*path));
    RealDesign d{dc::compute_design(data), stated(*data)};
    const DesignResult& r = d.result;
    std::cout << name << ": heat 99.6/99.0 " << r.value("heat_99.6_DB") << "/" << r.value("heat_99.0_DB") << ", cool 0.4/1/2 "
              << r.value("cool_0.4_DB") << "/" << r.value("cool_1.0_DB") << "/" << r.value("cool_2.0_DB") << ", MCWB 0.4 "
              << r.value("cool_0.4_MCWB") << ", months hot/cold " << r.value("hot_month") << "/" << r.value("cold_month")
              << ", HDD18.3 " << r.value("HDD_18.3") << ", CDD10 " << r.value("CDD_10.0") << ", CDD18.3 "
              << r.value("CDD_18.3") << ", DB min/max " << r.value("DB_min") << "/" << r.value("DB_max") << ", valid days "
              << r.quality.degree_days.valid_days << "\n";
    return d;
}

TEST(DesignRealFiles, ChicagoAgreesWithItsStatedDesignConditions) {
    const auto d = real_design("chicago.epw");
    if (!d) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or chicago.epw missing";
    const DesignResult& r = d->result;
    const StatedDesign& s = d->stated;
    EXPECT_EQ(r.value("cold_month"), s.coldest_month);
    EXPECT_NEAR(r.value("heat_99.6_DB"), s.heat_996, 1.5);
    EXPECT_NEAR(r.value("heat_99.0_DB"), s.heat_990, 1.5);
    EXPECT_NEAR(r.value("cool_0.4_DB"), s.cool_04, 1.5);
    EXPECT_NEAR(r.value("cool_1.0_DB"), s.cool_10, 1.5);
    EXPECT_NEAR(r.value("cool_2.0_DB"), s.cool_20, 1.5);
    EXPECT_NEAR(r.value("cool_0.4_MCWB"), s.cool_04_mcwb, 2.0);
    EXPECT_GT(r.value("cool_0.4_MCWB"), s.cool_04_mcwb);  // hotter hours than the level itself
    EXPECT_EQ(r.quality.degree_days.valid_days, 365);
}

// Tokyo's header line belongs to another station (the location line carries a foreign
// station number): its 99.6 % heating level lies far below the coldest hour of the file, so
// no tolerance could honestly join them; the file's own values are checked for plausibility.
TEST(DesignRealFiles, TokyoHeaderStatesAnotherStation) {
    const auto d = real_design("tokyo.epw");
    if (!d) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or tokyo.epw missing";
    const DesignResult& r = d->result;
    EXPECT_GT(r.value("DB_min") - d->stated.heat_996, 10.0);
    EXPECT_EQ(r.value("cold_month"), d->stated.coldest_month);
    EXPECT_LT(r.value("heat_99.6_DB"), r.value("heat_99.0_DB"));
    EXPECT_LT(r.value("cool_2.0_DB"), r.value("cool_0.4_DB"));
    EXPECT_GT(r.value("CDD_18.3"), 0.0);
    EXPECT_EQ(r.quality.degree_days.valid_days, 365);
}

// The overview's preview computes the companions of the hours its figures select alone; each
// figure it holds is the whole calculation's to the bit, on both real years and on one whose
// humidity is missing in some of the hottest and coldest hours, so that the psychrometric hours
// differ from the dry-bulb ones where the coincident means are taken.
TEST(DesignRealFiles, PreviewHoldsTheWholeCalculationsFiguresBitForBit) {
    const std::vector<std::string> shown{"HDD_18.3",     "CDD_18.3",       "cool_0.4_DB", "cool_0.4_MCWB", "cool_0.4_DP",
                                         "heat_99.6_DB", "heat_99.6_MCWB", "RH_mean",     "GHI_sum"};
    for (const char* name : {"chicago.epw", "tokyo.epw"}) {
        const auto path = test::test_data_file(QString::fromLatin1(name));
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or " << name << " missing";
        const EPWData year = epw_io::parse(*path);
        auto gaps = std::make_shared<EPWData>(year);
        const Eigen::ArrayXd db = gaps->get("drybulb");
        for (Eigen::Index i = 0; i < gaps->n_rows; ++i)
            if ((db[i] >= 30.0 || db[i] <= -5.0) && i % 3 == 0) gaps->get("rh")[i] = 999.0;
        for (const auto& data : {std::make_shared<const EPWData>(year), std::shared_ptr<const EPWData>(gaps)}) {
            SCOPED_TRACE(name);
            const DesignResult all = dc::compute_design(data);
            const DesignResult preview = dc::design_preview(data);
            EXPECT_THAT(keys_of(preview), ElementsAreArray(shown));
            for (const std::string& key : shown) {
                EXPECT_TRUE(test::same_bits(preview.value(key), all.value(key))) << key;
                EXPECT_TRUE(std::isfinite(preview.value(key))) << key;
            }
            EXPECT_EQ(preview.quality.to_json(), all.quality.to_json());
            EXPECT_EQ(dc::quality_summary_text(&preview), dc::quality_summary_text(&all));
        }
        EXPECT_LT(dc::compute_design(gaps).quality.group("psychrometric").valid_hours,
                  dc::compute_design(gaps).quality.group("temperature").valid_hours);
    }
}

}  // namespace
