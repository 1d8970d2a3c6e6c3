/*
 * Checks which hourly EPW records an AnalysisPeriod selects, and how a period is saved and read
 * back. A period joins a set of calendar days with a daily hour range; a record must match both to
 * be in mask(). The fixture parses one common and one leap year once and shares them among its
 * tests, which compare the selected records or their count with hand-written expectations. The
 * AnalysisPeriodState tests need no weather data: they cover the saved form, the fallbacks for
 * unusable values and the errors for unreadable ones.
 */
#include "core/analysis_period.h"

#include "core/errors.h"
#include "core/json_text.h"
#include "support/expect_error.h"
#include "support/epw_builder.h"
#include "support/string_lists.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using tavoline::test::EpwBuilder;
using json = nlohmann::json;
using Days = AnalysisPeriod::DaySelection;

using tavoline::test::s;

// Converts the shared helper's QString to UTF-8 so it compares directly with the char literals in
// the case tables. The test:: qualifier matters: without it the call would resolve to this
// template again.
template <class Error, class F>
std::string message_of(F&& action) {
    return test::message_of<Error>(std::forward<F>(action)).toStdString();
}

// Does not check last_day against the month's length, which lets a test ask for 31 April on
// purpose.
Days all_days_of(int month, int last_day) {
    std::set<int> days;
    for (int d = 1; d <= last_day; ++d) days.insert(d);
    return {{month, days}};
}

// The (month, day, hour) of every selected record.
struct Stamp {
    // Equality allows whole vectors to be compared, and GoogleTest finds PrintTo by argument
    // lookup, so a failure prints "3/5 h9" instead of raw bytes.
    std::int64_t month, day, hour;
    friend bool operator==(const Stamp&, const Stamp&) = default;
    friend void PrintTo(const Stamp& t, std::ostream* os) { *os << t.month << "/" << t.day << " h" << t.hour; }
};

// Returns stamps in record order and not in the order the range runs. The mask must come from the
// same data, since one index reads both.
std::vector<Stamp> selected(const EPWData& data, const BoolMask& mask) {
    std::vector<Stamp> out;
    for (Eigen::Index i = 0; i < mask.size(); ++i)
        if (mask[i]) out.push_back({data.month[i], data.day[i], data.hour[i]});
    return out;
}

class AnalysisPeriodTest : public ::testing::Test {
protected:
    // Runs once for the suite because parsing a full year for each test would be wasteful. The
    // directory and its files vanish when this function returns, so tests have only the parsed
    // data. They share it, and one that needs changed values must copy it first.
    static void SetUpTestSuite() {
        QTemporaryDir dir;
        year = new EPWData(epw_io::parse(EpwBuilder::common_year().write(dir)));
        // Both files go into the same directory, so the second gets its own name.
        leap = new EPWData(epw_io::parse(EpwBuilder::leap_year().write(dir, u"leap.epw"_s)));
    }
    static void TearDownTestSuite() {
        delete year;
        delete leap;
    }

    static EPWData* year;
    static EPWData* leap;
};

EPWData* AnalysisPeriodTest::year = nullptr;
EPWData* AnalysisPeriodTest::leap = nullptr;

// EPW hours are hour-ending: hour h covers h-1 to h. A plain range therefore selects start < h <=
// end, so 8 to 18 gives hours 9 to 18, ten in all. A crossing range selects h > start or h <= end,
// so 22 to 6 gives 23, 24 and 1 to 6, eight in all. From 24 to 0 neither part matches and the
// period is empty.
TEST_F(AnalysisPeriodTest, DailyHourRanges) {
    struct Case {
        int start, end;
        bool cross;
        std::vector<std::int64_t> hours;  // EPW hours selected on each day
        int hours_per_day;
        const char* text;
    };
    const std::vector<Case> cases{
        {8, 18, false, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 10, "08:00–18:00"},
        {22, 6, true, {1, 2, 3, 4, 5, 6, 23, 24}, 8, "22:00–06:00（跨午夜）"},
        {0, 24, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 24, "全天"},
        {24, 0, true, {}, 0, "24:00–00:00（跨午夜）"},
        {0, 1, false, {1}, 1, "00:00–01:00"},
        {23, 24, false, {24}, 1, "23:00–24:00"},
        {1, 0, true, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 23,
         "01:00–00:00（跨午夜）"},
    };
    const AnalysisPeriod::DaySelection one_day{{3, {5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AnalysisPeriod period(one_day, c.start, c.end, c.cross);
        EXPECT_EQ(period.hours_per_day(), c.hours_per_day);
        EXPECT_EQ(s(period.hour_text()), c.text);
        // 24 to 0 across midnight is not a whole day, although its ends are the same two numbers:
        // it selects nothing.
        EXPECT_EQ(period.is_all_day(), c.start == 0 && c.end == 24 && !c.cross);
        std::vector<Stamp> expected;
        // All hours belong to the one selected date. For 22 to 6 these are the early hours of 5
        // March itself, not those of the 6th.
        for (const auto h : c.hours) expected.push_back({3, 5, h});
        EXPECT_EQ(selected(*year, period.mask(*year)), expected);
        // The hour mask alone repeats the range on all 365 days.
        EXPECT_EQ(period.hour_mask(*year).count(), 365 * Eigen::Index(c.hours.size()));
    }
}

// Equal ends are refused in both modes, so a range never has to be read as either zero or 24
// hours.
TEST_F(AnalysisPeriodTest, RangesThatDoNotFitAreRefused) {
    struct Case {
        int start, end;
        bool cross;
        const char* message;
    };
    const std::vector<Case> cases{
        {-1, 24, false, "起始小时必须在0到24之间"},
        {25, 30, false, "起始小时必须在0到24之间"},  // tested before the end hour
        {0, 25, false, "结束小时必须在0到24之间"},
        {8, 8, false, "不跨午夜时段的起始小时必须小于结束小时"},
        {18, 8, false, "不跨午夜时段的起始小时必须小于结束小时"},
        {6, 22, true, "跨午夜时段的起始小时必须大于结束小时"},
        {6, 6, true, "跨午夜时段的起始小时必须大于结束小时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(message_of<ValueError>([&] { AnalysisPeriod({}, c.start, c.end, c.cross); }), c.message);
    }
}

TEST_F(AnalysisPeriodTest, DaySelectionIsNormalisedAndMatchesCalendarDays) {
    // Months outside 1 to 12, days outside 1 to 31 and months left without days are dropped
    // silently. The day limit is 31 whatever the month, so 30 February survives.
    const AnalysisPeriod period({{0, {1}}, {13, {1}}, {2, {0, 29, 30, 32}}, {4, {}}});
    EXPECT_EQ(period.selected_days(), (Days{{2, {29, 30}}}));
    // 30 February stays selected and matches nothing; 29 February matches the leap day only.
    std::vector<Stamp> feb29;
    for (std::int64_t h = 1; h <= 24; ++h) feb29.push_back({2, 29, h});
    EXPECT_EQ(selected(*leap, period.mask(*leap)), feb29);
    EXPECT_EQ(period.mask(*year).count(), 0);

    // A whole month, a single day, nothing.
    EXPECT_EQ(AnalysisPeriod(all_days_of(1, 31)).mask(*year).count(), 31 * 24);
    EXPECT_EQ(AnalysisPeriod(all_days_of(4, 31)).mask(*year).count(), 30 * 24);  // 31 April matches nothing
    const AnalysisPeriod single({{12, {31}}}, 20, 22);
    EXPECT_EQ(selected(*year, single.mask(*year)), (std::vector<Stamp>{{12, 31, 21}, {12, 31, 22}}));
    // Without days nothing is selected, even though the default hour range covers the whole day.
    for (const AnalysisPeriod& empty : {AnalysisPeriod(), AnalysisPeriod({}, 22, 6, true)}) {
        EXPECT_EQ(empty.date_mask(*year).count(), 0);
        EXPECT_EQ(empty.mask(*year).count(), 0);
    }

    // Several months, not contiguous.
    const AnalysisPeriod winter({{1, {1, 2}}, {12, {31}}}, 22, 6, true);
    // Three days of eight hours each. The night of 31 December does not run on into another date.
    EXPECT_EQ(winter.mask(*year).count(), 3 * 8);
}

TEST_F(AnalysisPeriodTest, WholeDayPassesEveryHourAndBucketsLimitTheOthers) {
    // A copy, because the parsed year is shared by the suite.
    EPWData data = *year;
    data.hour[0] = 0;    // bucket 0
    data.hour[1] = 25;   // bucket 23
    data.hour[2] = 99;   // bucket 23
    const AnalysisPeriod all_day;
    EXPECT_TRUE(all_day.hour_mask(data).all());
    // The bucket is the hour minus one, limited to 0 to 23. Hour 0 would give -1 and lands in
    // bucket 0; hours 25 and 99 land in 23, which is the one this range selects.
    const AnalysisPeriod late({}, 23, 24);
    const BoolMask mask = late.hour_mask(data);
    EXPECT_FALSE(mask[0]);
    EXPECT_TRUE(mask[1]);
    EXPECT_TRUE(mask[2]);
    EXPECT_TRUE(AnalysisPeriod({}, 0, 1).hour_mask(data)[0]);
}

TEST(AnalysisPeriodState, SavedFormAndRoundTrip) {
    const AnalysisPeriod period({{10, {3, 1}}, {2, {29}}, {1, {31, 2}}}, 22, 6, true);
    // Months are saved in numeric order, so "10" follows "2", and days ascend whatever order they
    // were given in.
    EXPECT_EQ(json_text::dump(period.to_state(), {.keys = json_text::KeyOrder::Insertion}),
              R"({"selected_days":{"1":[2,31],"2":[29],"10":[1,3]},"start_hour":22,"end_hour":6,"cross_midnight":true})");
    // Converting to plain json re-sorts the month keys as text, "1", "10", "2", so reading must
    // not depend on their order.
    EXPECT_EQ(AnalysisPeriod::from_state(json(period.to_state())), period);
    const AnalysisPeriod whole;
    EXPECT_EQ(AnalysisPeriod::from_state(json(whole.to_state())), whole);
    EXPECT_NE(AnalysisPeriod({}, 8, 18), AnalysisPeriod({}, 8, 17));
}

// Hours that are readable but form no valid range fall back together to the whole day, while the
// saved days are kept. The fallback days apply only when selected_days is absent or the state is
// no object; an empty selection counts as a choice. Fractions are cut toward zero (8.9 gives 8,
// -0.5 gives 0), strings may hold whole numbers, and cross_midnight also accepts values such as 1
// or "yes".
TEST(AnalysisPeriodState, FromStateReadsWholeNumbersAndFallsBack) {
    const Days saved{{3, {1, 2}}};
    const Days fallback{{7, {4}}};
    struct Case {
        const char* form;
        AnalysisPeriod expected;
    };
    const std::vector<Case> cases{
        {R"({"selected_days":{"3":[1,2]},"start_hour":25,"end_hour":6})", AnalysisPeriod(saved)},
        {R"({"selected_days":{"3":[1,2]},"start_hour":22,"end_hour":6})", AnalysisPeriod(saved)},  // not crossing
        {R"({"selected_days":{"3":[1,2]},"start_hour":6,"end_hour":22,"cross_midnight":true})", AnalysisPeriod(saved)},
        {R"({"start_hour":8,"end_hour":18})", AnalysisPeriod(fallback, 8, 18)},
        {R"({"selected_days":{},"start_hour":8,"end_hour":18})", AnalysisPeriod({}, 8, 18)},
        {R"({"selected_days":{" 3 ":["1",2.9]},"start_hour":8.9,"end_hour":"18"})", AnalysisPeriod(saved, 8, 18)},
        {R"({"selected_days":{"3":[1,2,40],"13":[1]},"start_hour":-0.5,"end_hour":24})", AnalysisPeriod(saved)},
        {R"({"selected_days":{"3":[1,2]},"start_hour":22,"end_hour":6,"cross_midnight":1})", AnalysisPeriod(saved, 22, 6, true)},
        {R"({"selected_days":{"3":[1,2]},"start_hour":"+22","end_hour":6,"cross_midnight":"yes"})", AnalysisPeriod(saved, 22, 6, true)},
        {R"({"selected_days":{"3":[1,2]},"start_hour":99999999999999999999,"end_hour":6})", AnalysisPeriod(saved)},
        {R"([1,2,3])", AnalysisPeriod(fallback)},
        {R"(null)", AnalysisPeriod(fallback)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(AnalysisPeriod::from_state(json_text::parse(c.form), fallback), c.expected);
    }
    EXPECT_EQ(AnalysisPeriod::from_state(json::object()), AnalysisPeriod());
}

// Unlike an impossible range, a value that cannot be read as a number throws. A wrong JSON type
// gives TypeError, and true is not taken as 1. Text that is no whole number gives ValueError:
// "8.5" fails as a string although the number 8.9 is truncated.
TEST(AnalysisPeriodState, HoursAndDaysThatAreNoWholeNumbersFail) {
    const std::vector<const char*> type_errors{
        R"({"start_hour":true})",
        R"({"end_hour":null})",
        R"({"start_hour":[8]})",
        R"({"selected_days":{"3":[true]}})",
        R"({"selected_days":{"3":5}})",
        R"({"selected_days":[[3,[1]]]})",
    };
    for (const char* form : type_errors) {
        SCOPED_TRACE(form);
        EXPECT_THROW(AnalysisPeriod::from_state(json_text::parse(form)), TypeError);
    }
    const std::vector<const char*> value_errors{
        R"({"start_hour":"8.5"})",
        R"({"start_hour":"eight"})",
        R"({"end_hour":""})",
        R"({"selected_days":{"March":[1]}})",
        R"({"selected_days":{"3":["1x"]}})",
        R"({"start_hour":NaN})",
    };
    for (const char* form : value_errors) {
        SCOPED_TRACE(form);
        EXPECT_THROW(AnalysisPeriod::from_state(json_text::parse(form)), ValueError);
    }
    // The message quotes the offending text, so the user can find it in the saved state.
    EXPECT_EQ(message_of<ValueError>([] { AnalysisPeriod::from_state(json_text::parse(R"({"start_hour":"eight"})")); }),
              "无法将 \"eight\" 读作整数");
}

}  // namespace
