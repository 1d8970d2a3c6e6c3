// Design-day and climate-report readers: synthetic objects for each rule, the real companion
// files for what real files hold.

#include "core/errors.h"
#include "core/psychrometrics.h"
#include "core/weather_aux.h"
#include "support/expect_error.h"
#include "support/test_data.h"

#include <QCryptographicHash>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using weather_aux::ddy_from_bytes;
using weather_aux::stat_from_bytes;

// A SizingPeriod:DesignDay object; `fields` replaces the default fields by position.
QString design_day(const std::map<int, QString>& fields) {
    // Positions that later tests replace: 0 name, 1 month, 2 day, 3 day type, 4 maximum dry bulb,
    // 8 humidity type, 9 wet bulb or dew point, 11 humidity ratio, 12 enthalpy, 14 pressure, 15
    // wind speed, 16 wind direction. With nothing replaced the day is valid: 33.3 °C dry bulb with
    // a 23.7 °C wet bulb.
    QStringList f = {u"Test Clg .4% DB"_s, u"7"_s, u"21"_s, u"SummerDesignDay"_s, u"33.3"_s, u"10.5"_s,
                     u"DefaultMultipliers"_s, QString(), u"Wetbulb"_s, u"23.7"_s, QString(), QString(),
                     QString(), QString(), u"98934."_s, u"5.2"_s, u"230"_s};
    // Keys must lie within 0 to 16, since the list is indexed without growing it.
    for (const auto& [i, v] : fields) f[i] = v;
    // The closing semicolon and newline let objects be joined by plain concatenation. Values are
    // not escaped, so a comma inside one adds further fields, which the overlong-object test
    // relies on.
    return u"SizingPeriod:DesignDay,\n  "_s + f.join(u",\n  "_s) + u";\n"_s;
}

// The elevation is the last field, after latitude, longitude and time zone. The "!- Name" remark
// makes the reader cope with a comment in the middle of an object.
QString site(double elevation) {
    return u"Site:Location,\n  Test Site,  !- Name\n  41.98, -87.92, -6.0, %1;\n"_s.arg(elevation);
}

// Parses text that must hold exactly one design day. A helper that returns a value cannot use
// ASSERT, so a wrong count is recorded as a failure and an empty result yields a default condition
// instead of calling front() on an empty vector.
DesignDayCondition only_day(const QString& text) {
    const DdyBundle b = ddy_from_bytes(text.toUtf8(), u"t.ddy"_s);
    EXPECT_EQ(b.conditions.size(), 1u);
    return b.conditions.empty() ? DesignDayCondition{} : b.conditions.front();
}

TEST(DdyReader, PressureFromTheFieldOrFromTheElevation) {
    // A usable pressure field wins over the site: 98934 Pa becomes 98.934 kPa although the
    // location is at 1500 m.
    const DesignDayCondition field = only_day(site(1500) + design_day({}));
    EXPECT_DOUBLE_EQ(field.pressure_kpa, 98.934);
    EXPECT_EQ(field.pressure_source, u"DDY设计日大气压");

    // Zero, blank and 950 are all passed over in favour of the elevation, so being positive is not
    // enough for a pressure field to be accepted.
    for (const QString& value : {u"0"_s, QString(), u"950"_s}) {
        const DesignDayCondition c = only_day(site(1500) + design_day({{14, value}}));
        EXPECT_NEAR(c.pressure_kpa, 84.556, 5e-4) << value.toStdString();
        // Exact equality holds because the same function computes both sides; the rounded 84.556
        // above pins the number independently of that function.
        EXPECT_EQ(c.pressure_kpa, psychrometrics::standard_pressure_from_elevation_kpa(1500.0));
        EXPECT_EQ(c.pressure_source, u"按DDY海拔估算");
    }
    // With neither a pressure nor a location, the reader falls back to the standard sea-level
    // pressure.
    const DesignDayCondition no_site = only_day(design_day({{14, QString()}}));
    EXPECT_DOUBLE_EQ(no_site.pressure_kpa, 101.325);
}

TEST(DdyReader, HumidityConditionsGiveOneHumidityRatio) {
    struct Case {
        const char* what;
        std::map<int, QString> fields;
        double w_gkg;  // NaN: unusable
        QString warning;
    };
    const double NaN = std::nan("");
    // Each row changes the humidity type in field 8, the values it draws on, or the dry bulb. A
    // ratio of 0.012 is taken as kg/kg and multiplied by 1000, while 12 is taken as g/kg already,
    // so both give 12 g/kg. A schedule day is rescued by a ratio in field 11 but still carries a
    // warning.
    const Case cases[] = {
        {"ratio in kg/kg", {{8, u"HumidityRatio"_s}, {11, u"0.012"_s}}, 12.0, {}},
        {"ratio in g/kg", {{8, u"HumidityRatio"_s}, {11, u"12"_s}}, 12.0, {}},
        {"schedule with a ratio", {{8, u"Schedule"_s}, {11, u"0.01"_s}}, 10.0, u"湿度类型无法识别，采用DDY中的含湿量字段"_s},
        {"schedule without one", {{8, u"Schedule"_s}}, NaN, u"不支持基于日程的湿度条件，且没有可用的湿球/露点/含湿量/焓值"_s},
        {"wet bulb above dry bulb", {{8, u"Wet Bulb"_s}, {9, u"35"_s}}, NaN, u"设计日干球与湿度条件位于饱和线以上"_s},
        {"wet bulb without a value falls to no humidity", {{8, u"WETBULB"_s}, {9, QString()}}, NaN,
         u"不支持基于日程的湿度条件，且没有可用的湿球/露点/含湿量/焓值"_s},
        {"negative ratio", {{8, u"HumidityRatio"_s}, {11, u"-3"_s}}, NaN, u"设计日湿度条件无法转换为有效含湿量"_s},
        {"no dry bulb", {{4, u"n/a"_s}}, NaN, u"设计日缺少最高干球温度"_s},
    };
    for (const Case& c : cases) {
        const DesignDayCondition d = only_day(design_day(c.fields));
        EXPECT_EQ(d.warning, c.warning) << c.what;
        // NaN in the table stands for an unusable day, so validity must be the exact opposite of
        // it.
        EXPECT_EQ(d.valid(), !std::isnan(c.w_gkg)) << c.what;
        // The EXPECT above does not stop the loop, so both conditions are tested again before the
        // state is dereferenced or compared with NaN.
        if (d.valid() && !std::isnan(c.w_gkg)) {
            EXPECT_NEAR(d.state->w_gkg, c.w_gkg, 1e-9) << c.what;
        }
    }

    // "Wet Bulb" in any case or spacing is the wet-bulb type.
    const DesignDayCondition spaced = only_day(design_day({{8, u" wet bulb"_s}}));
    const DesignDayCondition plain = only_day(design_day({}));
    // ASSERT stops the test here, because the next lines read through both states.
    ASSERT_TRUE(spaced.valid() && plain.valid());
    EXPECT_DOUBLE_EQ(spaced.state->w_gkg, plain.state->w_gkg);
    EXPECT_NEAR(plain.state->twb_c, 23.7, 0.01);

    // Enthalpy is accepted in J/kg or kJ/kg: 50000 and 50 must describe the same air, with an
    // enthalpy of 50 kJ/kg.
    const DesignDayCondition j = only_day(design_day({{8, u"Enthalpy"_s}, {12, u"50000"_s}}));
    const DesignDayCondition kj = only_day(design_day({{8, u"Enthalpy"_s}, {12, u"50"_s}}));
    ASSERT_TRUE(j.valid() && kj.valid());
    EXPECT_DOUBLE_EQ(j.state->w_gkg, kj.state->w_gkg);
    EXPECT_NEAR(kj.state->h_kjkg, 50.0, 1e-6);

    // The dew point is read from field 9, the same position that holds the wet bulb for the other
    // type.
    const DesignDayCondition dew = only_day(design_day({{8, u"Dewpoint"_s}, {9, u"20"_s}}));
    ASSERT_TRUE(dew.valid());
    EXPECT_NEAR(dew.state->dpt_c, 20.0, 0.01);
}

TEST(DdyReader, WarningsNameUnusableDaysOnly) {
    // Both days use a schedule, but the second has a ratio to fall back on. Its own condition
    // keeps a warning, yet it is usable, so the bundle's list must name the first day alone.
    const QString text = design_day({{0, u"Htg A"_s}, {3, u"WinterDesignDay"_s}, {8, u"Schedule"_s}}) +
                         design_day({{0, u"Clg B"_s}, {8, u"Schedule"_s}, {11, u"0.01"_s}});
    const DdyBundle b = ddy_from_bytes(text.toUtf8(), u"t.ddy"_s);
    ASSERT_EQ(b.conditions.size(), 2u);
    // The bundle puts the day's name and a full-width colon before the warning text, so that a
    // reader can tell which day it concerns.
    EXPECT_EQ(b.warnings, QStringList{u"Htg A：不支持基于日程的湿度条件，且没有可用的湿球/露点/含湿量/焓值"_s});
    EXPECT_FALSE(b.location.present);
    // An absent location is written as an empty JSON value, not as an object full of zeros.
    EXPECT_TRUE(b.to_json()["location"].empty());

    // A file without design days is no error: it gives one warning for the whole file, and the
    // location is still read.
    const DdyBundle empty = ddy_from_bytes(site(10).toUtf8(), u"t.ddy"_s);
    EXPECT_TRUE(empty.conditions.empty());
    EXPECT_EQ(empty.warnings, QStringList{u"文件中没有 SizingPeriod:DesignDay 对象"_s});
    EXPECT_EQ(empty.location.name, u"Test Site");
    EXPECT_DOUBLE_EQ(empty.location.elevation, 10.0);
}

TEST(DdyReader, FieldsDefaultAndCategoriesFollowNameThenDayType) {
    struct Case {
        QString name, day_type, category;
    };
    // The name decides where it can, and the day type is the fallback. "Winter cooling test" is
    // heating despite its summer day type, the Chinese summer name is cooling although its day
    // type says nothing, and "Ann Hum 1%" matches neither way and becomes other.
    const Case cases[] = {
        {u"Ann Htg 99.6%"_s, u"WinterDesignDay"_s, u"heating"_s},
        {u"Winter cooling test"_s, u"SummerDesignDay"_s, u"heating"_s},  // heating is tested first
        {u"夏季空调"_s, u"CustomDay1"_s, u"cooling"_s},
        {u"Ann Clg 1%"_s, u"SummerDesignDay"_s, u"cooling"_s},
        {u"Ann Hum 1%"_s, u"CustomDay1"_s, u"other"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(only_day(design_day({{0, c.name}, {3, c.day_type}})).category, c.category) << c.name.toStdString();

    // Four damaged fields at once: a blank name gets a placeholder, a month of 7.9 is cut to 7
    // rather than rounded to 8, a day too large for an int becomes 1, and a wind speed that is no
    // number becomes NaN. None of them makes the parse throw.
    const DesignDayCondition d =
        only_day(design_day({{0, QString()}, {1, u"7.9"_s}, {2, u"1e300"_s}, {15, u"calm"_s}}));
    EXPECT_EQ(d.name, u"未命名设计日");
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 1);  // beyond any int: the default
    EXPECT_TRUE(std::isnan(d.wind_speed_ms));
}

// Memory and time follow the file: more design days than any real file holds are refused
// before one is evaluated, the rest of an overlong object is passed over, and the location
// may still follow the days.
TEST(DdyReader, DesignDaysBeyondTheLimitAreRefusedAndOverlongObjectsPassedOver) {
    const QString day = design_day({});
    QString at_limit;
    // Exactly the limit must still be accepted, so the refusal below is shown to start at one
    // more.
    for (qsizetype i = 0; i < weather_aux::MAX_DESIGN_DAYS; ++i) at_limit += day;
    const DdyBundle full = ddy_from_bytes((at_limit + site(100)).toUtf8(), u"t.ddy"_s);
    EXPECT_EQ(qsizetype(full.conditions.size()), weather_aux::MAX_DESIGN_DAYS);
    EXPECT_TRUE(full.location.present);
    // The last day keeps its own 98.934 kPa, which shows that it was read in full and did not take
    // its pressure from the site.
    EXPECT_NEAR(full.conditions.back().pressure_kpa, 98.934, 1e-9);

    // One day over the limit refuses the whole file; the message gives the limit and the file
    // name.
    EXPECT_EQ(test::message_of<ValueError>([&] { ddy_from_bytes((at_limit + day).toUtf8(), u"t.ddy"_s); }),
              u"DDY 文件中的设计日超过 1000 个上限：t.ddy"_s);

    // Field 16 turns into "230" followed by 100,000 surplus fields. The wanted fields come first,
    // so the direction is still 230 and the day stays valid.
    const QString overlong = design_day({{16, u"230"_s + QString(u",1"_s).repeated(100000)}});
    const DesignDayCondition d = only_day(site(0) + overlong);
    EXPECT_DOUBLE_EQ(d.wind_direction_deg, 230.0);
    EXPECT_TRUE(d.valid());
}

TEST(DdyReader, Gb18030FileWithChineseCommentsParses) {
    const QString text = u"! 上海设计日，由气象站资料整理\n"_s + site(5) +
                         design_day({{0, u"上海 夏季空调 .4%"_s}, {3, u"SummerDesignDay"_s}});
    const QByteArray bytes = QStringEncoder("GB18030").encode(text);
    // If the two encodings were equal, the test would pass without ever trying the GB18030 path.
    ASSERT_NE(bytes, text.toUtf8());
    const DdyBundle b = ddy_from_bytes(bytes, u"sh.ddy"_s);
    ASSERT_EQ(b.conditions.size(), 1u);
    EXPECT_EQ(b.conditions[0].name, u"上海 夏季空调 .4%");
    EXPECT_TRUE(b.conditions[0].valid());
    // The hash is taken over the bytes as they came, before decoding, and written as upper-case
    // hex. Hashing the decoded text would give another value for this file.
    EXPECT_EQ(b.sha256, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper()));
}

TEST(DdyComparison, KeysComeFromTheDayName) {
    struct Case {
        QString name, day_type, key;
    };
    // The key joins the category and the percentage with one decimal, so ".4%" and "0.4%" meet at
    // cool_0.4 and "99%" becomes heat_99.0. A name without a percentage falls to 99.6 for heating
    // and 1.0 for cooling.
    const Case cases[] = {
        {u"Ann Htg 99.6% Condns DB"_s, u"WinterDesignDay"_s, u"heat_99.6"_s},
        {u"Ann Htg 99% Condns DB"_s, u"WinterDesignDay"_s, u"heat_99.0"_s},
        {u"Ann Htg Condns DB"_s, u"WinterDesignDay"_s, u"heat_99.6"_s},
        {u"Ann Clg .4% Condns DB=>MWB"_s, u"SummerDesignDay"_s, u"cool_0.4"_s},
        {u"Ann Clg 0.4% Condns DB=>MWB"_s, u"SummerDesignDay"_s, u"cool_0.4"_s},
        {u"Ann Clg 2% Condns DB=>MWB"_s, u"SummerDesignDay"_s, u"cool_2.0"_s},
        {u"Ann Clg Condns DB=>MWB"_s, u"SummerDesignDay"_s, u"cool_1.0"_s},
    };
    std::vector<DesignDayCondition> days;
    // The wet bulb must drop to -6 along with the dry bulb of -5: the default 23.7 would lie above
    // the dry bulb and make each day unusable, leaving no row to check.
    for (const Case& c : cases) days.push_back(only_day(design_day({{0, c.name}, {3, c.day_type}, {4, u"-5"_s}, {9, u"-6"_s}})));
    days.push_back(only_day(design_day({{0, u"Ann Hum 1%"_s}, {3, u"CustomDay1"_s}})));  // other: no row
    days.push_back(only_day(design_day({{0, u"Clg bad"_s}, {8, u"Schedule"_s}})));       // unusable: no row

    // Records each key in the order of the lookups, which the index arithmetic below depends on.
    QStringList asked;
    // Stands in for the EPW design result and gives three kinds of answer: a number, NaN for a
    // value that is present but not finite, and nullopt for no value.
    const auto design = [&](const QString& key) -> std::optional<double> {
        asked << key;
        if (key == u"cool_2.0_DB") return std::nan("");
        if (key.startsWith(u"cool_1.0")) return std::nullopt;
        return -3.0;
    };
    const std::vector<DdyComparisonRow> rows = weather_aux::compare_ddy_to_epw(days, design);
    // Of the nine days, the other and the unusable one are dropped without a row, so rows and
    // cases share an index.
    ASSERT_EQ(rows.size(), std::size(cases));
    // Row i makes two lookups, the dry bulb at position 2i and the coincident wet bulb at 2i + 1.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(asked[qsizetype(2 * i)], cases[i].key + u"_DB"_s) << i;
        EXPECT_EQ(asked[qsizetype(2 * i + 1)], cases[i].key + u"_MCWB"_s) << i;
    }
    // The difference is DDY minus EPW: -5 - (-3) = -2.
    EXPECT_DOUBLE_EQ(*rows[0].delta_tdb_c, -2.0);
    // Row 5 is the 2 % day, whose NaN is passed on in the row but must not reach the difference.
    // Row 6 is the day without a percentage, for which the lookup found nothing, so both stay
    // empty and the JSON holds null.
    EXPECT_TRUE(std::isnan(*rows[5].epw_tdb_c));  // as found
    EXPECT_FALSE(rows[5].delta_tdb_c);
    EXPECT_FALSE(rows[6].epw_tdb_c);
    EXPECT_FALSE(rows[6].delta_tdb_c);
    EXPECT_TRUE(rows[6].to_json()["delta_tdb_c"].is_null());
}

// A day is set beside the design value it stands for, or beside none: a monthly day stands for
// one month of a design result that holds annual levels only, and a stated percentage the result
// does not hold has nothing to stand beside (it once fell back to the annual 1 %).
TEST(DdyComparison, MonthlyDaysAndUnheldPercentagesAreLeftOut) {
    struct Case {
        QString name, day_type;
        std::optional<QString> key;  // none: left out
        DdyOmission omission;
    };
    // A month counts whether short, as in "Sept", or in full, and it takes precedence over the
    // percentage: the July 0.4 % day is left out although cool_0.4 is held. Heating 98 % is held
    // but 99.9 % is not. A cooling "4%" asks for cool_0.4, while 5 % and 10 % match no level.
    const Case cases[] = {
        {u"Cooling Design Day Jan 5% Condns DB=>MCWB"_s, u"SummerDesignDay"_s, std::nullopt, DdyOmission::Monthly},
        {u"Cooling Design Day Jul 0.4% Condns DB=>MCWB"_s, u"SummerDesignDay"_s, std::nullopt, DdyOmission::Monthly},
        {u"Sept Clg 2% Condns DB=>MCWB"_s, u"SummerDesignDay"_s, std::nullopt, DdyOmission::Monthly},
        {u"Heating Design Day December 99.6% Condns DB"_s, u"WinterDesignDay"_s, std::nullopt, DdyOmission::Monthly},
        {u"Ann Clg 5% Condns DB=>MWB"_s, u"SummerDesignDay"_s, std::nullopt, DdyOmission::UnheldPercentage},
        {u"Ann Clg 10% Condns DB=>MWB"_s, u"SummerDesignDay"_s, std::nullopt, DdyOmission::UnheldPercentage},
        {u"Ann Htg 99.9% Condns DB"_s, u"WinterDesignDay"_s, std::nullopt, DdyOmission::UnheldPercentage},
        {u"Ann Htg 98% Condns DB"_s, u"WinterDesignDay"_s, u"heat_98.0"_s, DdyOmission::None},
        {u"Ann Clg 2.0% Condns DB=>MWB"_s, u"SummerDesignDay"_s, u"cool_2.0"_s, DdyOmission::None},
        {u"Ann Clg 4% Condns DB=>MWB"_s, u"SummerDesignDay"_s, u"cool_0.4"_s, DdyOmission::None},
        // A station's own words are no month: the day says it is annual.
        {u"Cape May County Ap Ann Clg .4% Condns DB=>MWB"_s, u"SummerDesignDay"_s, u"cool_0.4"_s, DdyOmission::None},
        {u"Marseille Ann Htg 99% Condns DB"_s, u"WinterDesignDay"_s, u"heat_99.0"_s, DdyOmission::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QStringList asked;
        const auto design = [&](const QString& key) -> std::optional<double> {
            asked << key;
            // Any key gets an answer here, so an empty result for a left-out day cannot come from
            // a failed lookup.
            return 30.0;
        };
        const DesignDayCondition day = only_day(design_day({{0, c.name}, {3, c.day_type}, {4, u"33"_s}}));
        const std::vector<DdyComparisonRow> rows = weather_aux::compare_ddy_to_epw({day}, design);
        // A left-out day still gets a row with its reason, unlike a day of category other or an
        // unusable one, which gets none.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].omission, c.omission);
        if (c.key) {
            EXPECT_EQ(asked, (QStringList{*c.key + u"_DB"_s, *c.key + u"_MCWB"_s}));
            // 33 °C in the DDY less the constant 30 gives 3.
            EXPECT_DOUBLE_EQ(*rows[0].delta_tdb_c, 3.0);
        } else {
            // The decision falls before any lookup: a left-out day must not query the design
            // result at all.
            EXPECT_TRUE(asked.isEmpty()) << asked.join(u' ').toStdString();
            EXPECT_FALSE(rows[0].epw_tdb_c || rows[0].delta_tdb_c || rows[0].epw_twb_c);
            EXPECT_FALSE(rows[0].to_json()["omission"].is_null());
        }
    }
}

// A day chosen by another quantity carries a mean coincident dry bulb: read once from its name,
// kept by the condition, and such a day gets no dry-bulb difference.
TEST(DdyComparison, CoincidentDryBulbsHaveNoDifference) {
    // In names with an arrow, the quantity before it chose the day: DB makes the dry bulb a design
    // value, while WS, DP, WB and Enth make it coincident. Names without an arrow go by words such
    // as wind or dehumidification, and a plain winter day counts as design.
    const std::pair<const char16_t*, DryBulbBasis> cases[] = {
        {u"Ann Htg 99.6% Condns DB", DryBulbBasis::Design},
        {u"Ann Clg .4% Condns DB=>MWB", DryBulbBasis::Design},
        {u"Ann Htg Wind 99.6% Condns WS=>MCDB", DryBulbBasis::Coincident},
        {u"Ann Hum_n 99% Condns DP=>MCDB", DryBulbBasis::Coincident},
        {u"Ann Clg 1% Condns WB=>MDB", DryBulbBasis::Coincident},
        {u"Ann Clg 2% Condns DP=>MDB", DryBulbBasis::Coincident},
        {u"Ann Clg .4% Condns Enth=>MDB", DryBulbBasis::Coincident},
        {u"Winter wind design day", DryBulbBasis::Coincident},
        {u"Summer dehumidification 1%", DryBulbBasis::Coincident},
        {u"冬季设计日", DryBulbBasis::Design},
    };
    for (const auto& [name, basis] : cases) {
        // The winter day type gives even the humidity-named day a category. Without one it would
        // be other and have no row, and the size check below would fail.
        const DesignDayCondition c = only_day(design_day({{0, QString::fromUtf16(name)}, {3, u"WinterDesignDay"_s}, {4, u"-5"_s}, {9, u"-6"_s}}));
        EXPECT_EQ(c.drybulb_basis, basis) << QString::fromUtf16(name).toStdString();
        // The lookup always answers -3, so a missing difference can come from the basis alone.
        const std::vector<DdyComparisonRow> rows = weather_aux::compare_ddy_to_epw({c}, [](const QString&) { return -3.0; });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].delta_tdb_c.has_value(), basis == DryBulbBasis::Design) << QString::fromUtf16(name).toStdString();
    }
}

// ---- STAT ----------------------------------------------------------------------------------

StatBundle stat_of(const QStringList& lines) { return stat_from_bytes(lines.join(u"\r\n"_s).toUtf8(), u"t.stat"_s); }

TEST(StatReader, ZoneLinesInEachForm) {
    struct Case {
        const char* what;
        QStringList lines;
        std::optional<QString> zone;
    };
    // A line needs ASHRAE, the climate zone phrase and an existing code, in either order. 9 and 1C
    // are no codes, and "4A区" fails because the Chinese character counts as part of the word. The
    // letter is stored in upper case, and a later match replaces an earlier one.
    const Case cases[] = {
        {"lower-case letter", {u"ASHRAE Climate Zone: 4a"_s}, u"4A"_s},
        {"words alone, ASHRAE after", {u"Climate Zone 3C (ASHRAE)"_s}, u"3C"_s},
        {"zone before the phrase", {u" - Climate type \"5A\" (ASHRAE Standard 196-2006 Climate Zone)**"_s}, u"5A"_s},
        {"older standard", {u"- Climate type \"7\" (ASHRAE Standards 90.1-2004 and 90.2-2004 Climate Zone)**"_s}, u"7"_s},
        {"zone 9", {u"ASHRAE Climate Zone 9"_s}, std::nullopt},
        {"no such code", {u"ASHRAE Climate Zone = 1C"_s}, std::nullopt},
        {"no word boundary", {u"ASHRAE Climate Zone 4A区"_s}, std::nullopt},
        {"Koppen class is no zone", {u"- Climate type \"Dfa\" (Köppen classification)**"_s}, std::nullopt},
        {"without ASHRAE", {u"Climate Zone 4A"_s}, std::nullopt},
        {"later wins", {u"ASHRAE Climate Zone -- 4A"_s, u"ASHRAE Climate Zone -- 5B"_s}, u"5B"_s},
    };
    for (const Case& c : cases) {
        const StatBundle b = stat_of(c.lines);
        EXPECT_EQ(b.ashrae_climate_zone, c.zone) << c.what;
        if (c.zone) {
            // The stored line is the one that supplied the zone, trimmed; with two matches that is
            // the last.
            EXPECT_EQ(b.ashrae_climate_zone_line, c.lines.back().trimmed()) << c.what;
        }
    }
}

TEST(StatReader, SiteLinesDesignSourceAndLineLists) {
    QStringList lines = {u" Location -- Somewhere  "_s, u"Elevation --   86m below sea level"_s,
                         u"Standard Pressure at Elevation --  102358Pa"_s,
                         u"- Heating/Cooling Degree Days/Hours calculated from this weather file."_s,
                         u"- Displaying Design Conditions from \"Climate Design Data 2009 ASHRAE Handbook\""_s};
    // Five lines more than are kept: the list stops at 20, so its last entry is number 19 and
    // later lines are dropped.
    for (int i = 0; i < 25; ++i) lines << u"Climate type \"Cfa\" (Köppen classification) %1"_s.arg(i);
    const StatBundle b = stat_of(lines);
    EXPECT_EQ(b.location, u"Somewhere");
    // "Below sea level" turns the printed 86 into -86; the unit written directly after the number,
    // as in "86m" or "102358Pa", must not prevent the reading.
    EXPECT_EQ(b.elevation_m, -86.0);
    EXPECT_EQ(b.pressure_pa, 102358.0);
    EXPECT_TRUE(b.weather_file_calculations_present);
    EXPECT_EQ(b.design_source, u"仅由当前天气文件计算");  // the first source line decides
    ASSERT_EQ(b.climate_lines.size(), 20);
    EXPECT_TRUE(b.climate_lines.back().endsWith(u" 19"));
    EXPECT_EQ(b.design_lines.size(), 1);  // "Heating/Cooling ..." has no blank after either word

    // A report with no known line is not refused: the source reads as unidentified, and absent
    // values stay empty or become null in JSON.
    const StatBundle none = stat_of({u"nothing to see"_s});
    EXPECT_EQ(none.design_source, u"未识别");
    EXPECT_FALSE(none.elevation_m);
    EXPECT_TRUE(none.to_json()["ashrae_climate_zone"].is_null());
}

TEST(StatReader, MissingFileIsAFileError) {
    EXPECT_THROW(weather_aux::parse_stat(u"/nonexistent/x.stat"_s), FileError);
    // The root directory exists but is no readable file, so this takes a different route to the
    // same error type as the missing path above.
    EXPECT_THROW(weather_aux::parse_ddy(u"/"_s), FileError);
}

// ---- real files ----------------------------------------------------------------------------

TEST(RealCompanionFiles, StatReportsNameTheirZones) {
    struct Case {
        const char* file;
        const char* zone;
        double elevation;
    };
    for (const Case& c : {Case{"chicago.stat", "5A", 201.0}, Case{"tokyo.stat", "4A", 35.0}}) {
        const auto path = test::test_data_file(QString::fromLatin1(c.file));
        // Skipping returns from the whole test, so the remaining cases are not run either.
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        const StatBundle b = weather_aux::parse_stat(*path);
        EXPECT_EQ(b.ashrae_climate_zone, QString::fromLatin1(c.zone)) << c.file;
        EXPECT_TRUE(b.ashrae_climate_zone_line.contains(u"ASHRAE Standard")) << c.file;
        EXPECT_EQ(b.design_source, u"ASHRAE长期设计条件/站点匹配") << c.file;
        EXPECT_TRUE(b.weather_file_calculations_present) << c.file;
        // Windows-1252 bytes decode as such: the Köppen line keeps its letter.
        EXPECT_TRUE(b.climate_lines.filter(u"Köppen"_s).size() >= 1) << c.file;
        // A SHA-256 digest is 32 bytes, hence 64 hex digits.
        EXPECT_EQ(b.sha256.size(), 64) << c.file;
        EXPECT_TRUE(b.elevation_m.has_value()) << c.file;
    }
}

// The design rows of a real report, cells separated by tabs: each "Design Stat" header row
// names the columns of the row below it. Expected values as the files print them.
TEST(RealCompanionFiles, StatDesignRowsKeepTheirValues) {
    struct Case {
        const char* file;
        std::map<QString, QString> heating, cooling;
    };
    const Case cases[] = {
        {"chicago.stat",
         {{u"ColdestMonth"_s, u"1"_s}, {u"DB996"_s, u"-20"_s}, {u"DB990"_s, u"-16.6"_s}, {u"DP996"_s, u"-25.7"_s}},
         {{u"HottestMonth"_s, u"7"_s}, {u"DB004"_s, u"33.3"_s}, {u"WB_DB004"_s, u"23.7"_s}, {u"DB010"_s, u"31.6"_s}}},
        {"tokyo.stat",
         {{u"ColdestMonth"_s, u"1"_s}, {u"DB996"_s, u"-6.9"_s}, {u"DB990"_s, u"-5.1"_s}, {u"DP996"_s, u"-12.8"_s}},
         {{u"HottestMonth"_s, u"8"_s}, {u"DB004"_s, u"32.1"_s}, {u"WB_DB004"_s, u"26"_s}, {u"DB010"_s, u"30.9"_s}}},
    };
    for (const Case& c : cases) {
        const auto path = test::test_data_file(QString::fromLatin1(c.file));
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        const StatBundle b = weather_aux::parse_stat(*path);
        std::map<QString, std::map<QString, QString>> rows;  // "Heating"/"Cooling" -> column -> cell
        // Kept across lines, because a header row applies to the value row after it and each new
        // header replaces the last.
        QStringList heads;
        for (const QString& line : b.design_lines) {
            const QStringList cells = line.split(u'\t');
            if (cells.front() == u"Design Stat") heads = cells;
            if (cells.front() != u"Heating" && cells.front() != u"Cooling") continue;
            // Cell 0 is the row's label, so the columns start at 1. Both lengths bound the loop,
            // since a row may have more or fewer cells than its header.
            for (qsizetype i = 1; i < cells.size() && i < heads.size(); ++i) rows[cells.front()][heads[i]] = cells[i];
        }
        for (const auto& [kind, expected] : {std::pair{u"Heating"_s, c.heating}, std::pair{u"Cooling"_s, c.cooling}}) {
            // Must come before the lookups below, where operator[] would quietly add an empty row
            // and report every cell as different instead of the row as missing.
            ASSERT_TRUE(rows.contains(kind)) << c.file << " " << kind.toStdString();
            for (const auto& [column, value] : expected)
                EXPECT_EQ(rows[kind][column], value) << c.file << " " << column.toStdString();
        }
    }
}

// What each real companion file states about its station.
TEST(RealCompanionFiles, StationsOfTheCompanionFiles) {
    struct Case {
        const char* stat;
        const char* ddy;
        const char* wmo;
        double latitude, longitude, elevation;
    };
    // Coordinates are given in degrees and minutes, with west negative: 41°58′ is 41 + 58/60 =
    // 41.9667.
    for (const Case& c : {Case{"chicago.stat", "chicago.ddy", "725300", 41.0 + 58.0 / 60, -(87.0 + 55.0 / 60), 201.0},
                          Case{"tokyo.stat", "tokyo.ddy", "477150", 36.0 + 10.0 / 60, 140.0 + 25.0 / 60, 35.0}}) {
        const auto stat = test::test_data_file(QString::fromLatin1(c.stat));
        const auto ddy = test::test_data_file(QString::fromLatin1(c.ddy));
        if (!stat || !ddy) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        const StationIdentity s = weather_aux::parse_stat(*stat).station();
        EXPECT_EQ(s.wmo, QString::fromLatin1(c.wmo)) << c.stat;
        // A missing coordinate is compared as 0.0 and fails the check, where dereferencing an
        // empty optional would be undefined.
        EXPECT_NEAR(s.latitude.value_or(0.0), c.latitude, 1e-9) << c.stat;
        EXPECT_NEAR(s.longitude.value_or(0.0), c.longitude, 1e-9) << c.stat;
        EXPECT_EQ(s.elevation_m, c.elevation) << c.stat;
        const StationIdentity d = weather_aux::parse_ddy(*ddy).station();
        EXPECT_EQ(d.wmo, QString::fromLatin1(c.wmo)) << c.ddy;
        // The tolerance is wider than for the STAT report: 0.02° is slightly more than one minute
        // of arc (1/60 = 0.0167), so coordinates that differ by rounding to whole minutes still
        // agree.
        EXPECT_NEAR(d.latitude.value_or(0.0), c.latitude, 0.02) << c.ddy;
        EXPECT_NEAR(d.longitude.value_or(0.0), c.longitude, 0.02) << c.ddy;
        EXPECT_EQ(d.elevation_m, c.elevation) << c.ddy;
    }
}

TEST(RealCompanionFiles, ChicagoDesignDaysAgainstItsDesignConditions) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.ddy");
    const DdyBundle b = weather_aux::parse_ddy(path);
    EXPECT_EQ(b.location.name, u"Chicago Ohare Intl Ap_IL_USA Design_Conditions");
    EXPECT_DOUBLE_EQ(b.location.elevation, 201.0);
    // ASSERT guards the front() call below against an empty list.
    ASSERT_EQ(b.conditions.size(), 18u);
    EXPECT_TRUE(b.warnings.isEmpty()) << b.warnings.join(u'\n').toStdString();
    const DesignDayCondition& heat = b.conditions.front();
    EXPECT_EQ(heat.category, u"heating");
    EXPECT_EQ(heat.month, 1);
    EXPECT_EQ(heat.day, 21);
    EXPECT_DOUBLE_EQ(heat.pressure_kpa, 98.934);
    EXPECT_DOUBLE_EQ(heat.state->tdb_c, -20.0);
    EXPECT_DOUBLE_EQ(heat.wind_speed_ms, 4.9);

    // The EPW header's design conditions: heating 99.6 % -20 °C, cooling 0.4 % 33.3 °C / 23.7 °C.
    const std::map<QString, double> header = {{u"heat_99.6_DB"_s, -20.0}, {u"heat_99.0_DB"_s, -16.6},
                                              {u"cool_0.4_DB"_s, 33.3},   {u"cool_0.4_MCWB"_s, 23.7},
                                              {u"cool_1.0_DB"_s, 31.6},   {u"cool_2.0_DB"_s, 30.1}};
    const auto design = [&](const QString& key) -> std::optional<double> {
        const auto it = header.find(key);
        // Keys outside the table give nullopt, so a day at any other level gets no EPW value and
        // no difference.
        return it == header.end() ? std::nullopt : std::optional<double>(it->second);
    };
    const std::vector<DdyComparisonRow> rows = weather_aux::compare_ddy_to_epw(b.conditions, design);
    // Finds a row by the end of its name, because the names in the file begin with the station. A
    // miss is recorded as a failure and returns an empty row.
    const auto row = [&](QStringView name) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const DdyComparisonRow& r) { return r.name.endsWith(name); });
        EXPECT_NE(it, rows.end()) << name.toString().toStdString();
        return it == rows.end() ? DdyComparisonRow{} : *it;
    };
    EXPECT_DOUBLE_EQ(*row(u"Ann Htg 99.6% Condns DB").delta_tdb_c, 0.0);
    EXPECT_NEAR(*row(u"Ann Htg 99% Condns DB").delta_tdb_c, 0.0, 1e-9);
    const DdyComparisonRow cool = row(u"Ann Clg .4% Condns DB=>MWB");
    EXPECT_NEAR(*cool.delta_tdb_c, 0.0, 1e-9);
    // The DDY wet bulb comes out of the psychrometric state and needs a tolerance, while the EPW
    // one is the table's number passed through unchanged.
    EXPECT_NEAR(cool.ddy_twb_c, 23.7, 0.01);
    EXPECT_DOUBLE_EQ(*cool.epw_twb_c, 23.7);
    // The windiest hours' mean coincident −3.5 °C is no heating design dry bulb.
    const DdyComparisonRow wind = row(u"Ann Htg Wind 99.6% Condns WS=>MCDB");
    EXPECT_DOUBLE_EQ(wind.ddy_tdb_c, -3.5);
    EXPECT_FALSE(wind.delta_tdb_c);
    // Five rows are compared: heating at 99.6 % and 99 %, and cooling at 0.4 %, 1 % and 2 %. A
    // higher count would mean that a coincident or monthly day had slipped into the comparison.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const DdyComparisonRow& r) { return r.delta_tdb_c.has_value(); }), 5);
}

}  // namespace
}  // namespace tavoline
