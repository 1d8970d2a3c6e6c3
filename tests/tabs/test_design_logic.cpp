// The design page's derived texts: insight rules, the base of a combo text, the summary line
// and the table rows.

#include "core/not_a_number.h"
#include "tabs/design/design_analysis.h"
#include "tabs/design/design_tables.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

// A result whose rules all stay silent unless a case sets a value.
DesignResult quiet_result(std::vector<std::pair<std::string, double>> overrides) {
    DesignResult r;
    // Each number lies inside the silent band of its rule: humidity 50 between 30 and 75,
    // radiation 1.2e6 between the poor and rich limits, the extremes short of 40, -10 and 20. NaN
    // keeps the degree day and month rules quiet.
    r.values = {{"HDD_18.3", NaN}, {"CDD_18.3", NaN}, {"RH_mean", 50.0}, {"GHI_sum", 1.2e6},
                {"DB_max", 30.0},  {"DB_min", 0.0},   {"WS_max", 10.0},  {"hot_month", NaN},
                {"cold_month", NaN}};
    // Replaces values of keys that are already listed and adds none, so a case must use one of the
    // keys above to have an effect.
    for (const auto& [key, v] : overrides)
        for (auto& [k, old] : r.values)
            if (k == key) old = v;
    return r;
}

TEST(DesignInsightsTest, EachRuleAddsAtMostOneLineWithStrictLimits) {
    struct Case {
        std::vector<std::pair<std::string, double>> values;
        QStringList lines;  // before the quality summary
    };
    // A climate is led by heating when HDD is more than twice CDD: 2001 against 1000 qualifies,
    // 2000 does not and counts as mixed. The reverse holds for cooling, with 201 against 100. Two
    // zeros are mixed, and one missing value silences the rule, as does a missing month. The
    // extremes at exactly 40, -10 and 20 stay silent too.
    const std::vector<Case> cases{
        {{}, {}},
        {{{"HDD_18.3", 2001}, {"CDD_18.3", 1000}}, {u"供暖主导气候 — 优先考虑保温、气密性、被动太阳能"_s}},
        {{{"HDD_18.3", 2000}, {"CDD_18.3", 1000}}, {u"冷暖混合气候 — 需同时满足供暖与制冷策略"_s}},
        {{{"HDD_18.3", 100}, {"CDD_18.3", 201}}, {u"制冷主导气候 — 优先考虑遮阳、自然通风、蒸发冷却"_s}},
        {{{"HDD_18.3", 0}, {"CDD_18.3", 0}}, {u"冷暖混合气候 — 需同时满足供暖与制冷策略"_s}},
        {{{"HDD_18.3", 3000}}, {}},  // CDD unavailable
        {{{"RH_mean", 75.5}}, {u"高湿气候 — 需考虑除湿、防霉设计"_s}},
        {{{"RH_mean", 75.0}}, {}},
        {{{"RH_mean", 29.9}}, {u"干燥气候 — 蒸发冷却潜力大，需加湿策略"_s}},
        {{{"RH_mean", NaN}}, {}},
        {{{"GHI_sum", 1.5001e6}}, {u"太阳能资源丰富 — 适合光伏/光热利用"_s}},
        {{{"GHI_sum", 0.999e6}}, {u"太阳能资源一般 — 主动式太阳能收益有限"_s}},
        {{{"GHI_sum", NaN}}, {}},
        {{{"DB_max", 40.1}, {"DB_min", -10.1}, {"WS_max", 20.1}},
         {u"极端高温 >40°C — 设备选型注意裕量"_s, u"极端低温 <-10°C — 管道防冻、基础保温"_s,
          u"最大风速 >20 m/s — 注意围护结构风荷载与渗风"_s}},
        {{{"DB_max", 40.0}, {"DB_min", -10.0}, {"WS_max", 20.0}}, {}},
        {{{"hot_month", 7}, {"cold_month", 1}}, {u"最热月 7月 / 最冷月 1月"_s}},
        {{{"hot_month", 7}}, {}},
    };
    for (const Case& c : cases) {
        const DesignResult r = quiet_result(c.values);
        QStringList expected = c.lines;
        // The quality summary closes the list even when no rule speaks. It is taken from its own
        // function, so this test fixes its place and not its wording.
        expected << design_conditions::quality_summary_text(&r);
        EXPECT_EQ(design_analysis::build_insights(r), expected) << expected.join(u'|').toStdString();
    }
}

TEST(DesignInsightsTest, LinesAreLedByADotAndSeparatedByAnEmptyLine) {
    EXPECT_EQ(design_analysis::insight_text({u"a"_s, u"b"_s}), u"· a\n\n· b"_s);
}

TEST(DesignAnalysisTest, BasesAreShownAsTheirNumberInDegrees) {
    QStringList shown;
    // The label drops a needless decimal, giving 10 but 18.3, unlike the summary line, which
    // writes the same base as 10.0.
    for (const double base : design_analysis::BASE_TEMPS) shown << design_analysis::base_label(base);
    EXPECT_EQ(shown, QStringList({u"10°C"_s, u"14°C"_s, u"18.3°C"_s, u"21.1°C"_s}));
}

TEST(DesignAnalysisTest, SummaryShowsDashesAndCountsWithoutCompleteDays) {
    DegreeDayResult dd;
    dd.base_c = 10.0;
    // NaN stands for a sum that could not be formed and is shown as a dash. The day counts are
    // still printed, so the reader sees why: 0 of 3 days were complete.
    dd.hdd = dd.cdd = NaN;
    dd.valid_days = 0;
    dd.theoretical_days = 3;
    EXPECT_EQ(design_analysis::degree_day_summary(dd), u"HDD —  |  CDD —  (基准 10.0°C；有效 0/3 天)"_s);
    // The sums are rounded to whole degree days, so 1234.4 becomes 1234 and 55.5 becomes 56.
    dd.hdd = 1234.4;
    dd.cdd = 55.5;
    dd.valid_days = 365;
    dd.theoretical_days = 365;
    dd.base_c = 18.3;
    EXPECT_EQ(design_analysis::degree_day_summary(dd),
              u"HDD 1234 °C·d  |  CDD 56 °C·d  (基准 18.3°C；有效 365/365 天)"_s);
}

TEST(DesignTablesTest, HeatingRowsHaveNoMoistAirValuesAndWindDirectionDecimalsFollowTheLayout) {
    // Holds few of the possible keys and one explicit null. Absent and null values must both show
    // as dashes, and the table keeps its five rows although only two of them have data.
    nlohmann::ordered_json design = {{"cool_0.4_DB", 33.26}, {"cool_0.4_WD", 227.5}, {"heat_99.6_DB", -18.04},
                                     {"heat_99.6_WD", 292.6}, {"heat_99.6_WS", nullptr}};
    const auto page = design_tables::ashrae_rows(design, design_tables::page_layout());
    ASSERT_EQ(page.size(), 5u);
    // On the page the direction is a whole number, 227.5 becoming 228, while the dry bulb keeps
    // one decimal, 33.26 becoming 33.3.
    EXPECT_EQ(page[0], (QStringList{u"供冷"_s, u"0.4%"_s, u"33.3"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s,
                                    u"228"_s}));
    EXPECT_EQ(page[3], (QStringList{u"供暖"_s, u"99.6%"_s, u"-18.0"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s,
                                    u"293"_s}));
    const auto report = design_tables::ashrae_rows(design, design_tables::report_layout());
    // The report keeps the decimal of the cooling direction, 227.5, but still rounds the heating
    // one from 292.6 to 293. Its heating row also leaves columns 4 to 6 empty where the page
    // writes dashes.
    EXPECT_EQ(report[0][8], u"227.5"_s);
    EXPECT_EQ(report[3].mid(4, 3), (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(report[3][8], u"293"_s);
    // A row is matched to the headings by position alone, so a row of another length would put
    // values under the wrong heading.
    for (const QStringList& row : page) EXPECT_EQ(row.size(), design_tables::ashrae_cols().size());
    // Wet bulb, dew point, humidity ratio and enthalpy are means over the dry bulb's hours.
    EXPECT_EQ(design_tables::ashrae_cols().mid(3, 4),
              (QStringList{u"伴随湿球(°C)"_s, u"伴随露点(°C)"_s, u"伴随含湿量(g/kg)"_s, u"伴随焓(kJ/kg)"_s}));
}

}  // namespace
}  // namespace tavoline
