/*
 * Pins how hour records of a weather file become a sequence report, running ordinals, labels and
 * timestamps. Small builders make the five time columns, and each test passes a borrowed view of
 * them to the time model. Hours run from 1 to 24 and ordinals from 0. A file is placed on the 2001
 * calendar, or on 2000 when a valid 29 February occurs, and a year end raises the extended ordinal
 * by a whole cycle. The later tests rely on that same notion of cycles when they expect particular
 * years in the timestamps.
 */
#include "core/time_model.h"

#include "core/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <ostream>

namespace tavoline {
// gtest finds these printers by argument-dependent lookup, so they have to stand in the namespace
// of the printed types, outside the unnamed one below.
void PrintTo(const SequenceReport& report, std::ostream* os) { *os << report.to_json().dump(); }
void PrintTo(const LocalTimestamp& stamp, std::ostream* os) { *os << stamp.iso_text().toStdString(); }
}  // namespace tavoline

namespace {

using namespace tavoline;
using namespace tavoline::time_model;
using ::testing::ElementsAre;

// Owns the five columns; view() borrows them.
struct Columns {
    IntColumn year, month, day, hour, minute;
    // The Columns object must outlive the view, so tests keep it in a local or use the view within
    // the same full expression.
    TimeColumns view() const { return {year, month, day, hour, minute}; }
};

// Month, day and hour come first so that a row can stop there: {1, 1, 1} is hour 1 of 1 January
// 2001, minute 0. A fourth number is the year and a fifth the minute. Nothing is checked here, so
// invalid records can be made on purpose.
struct Rec {
    std::int64_t month, day, hour;
    std::int64_t year = 2001;
    std::int64_t minute = 0;
};

class ColumnBuilder {
public:
    ColumnBuilder& add(const Rec& r) {
        recs_.push_back(r);
        return *this;
    }
    // Every hour 1..24 of the days from `first` to `last`, with the dates' own years.
    ColumnBuilder& add_days(QDate first, QDate last) {
        // Both ends are included. QDate steps over the calendar, so a 29 February appears only in
        // real leap years.
        for (QDate d = first; d <= last; d = d.addDays(1))
            for (int h = 1; h <= 24; ++h) recs_.push_back({d.month(), d.day(), h, d.year()});
        return *this;
    }
    // Leaves the collected records in place, so the builder can be extended and built again.
    Columns build() const {
        const auto n = Eigen::Index(recs_.size());
        // Eigen leaves new arrays uninitialised; the loop must therefore fill all five columns at
        // every index. No records give five columns of length zero.
        Columns c{IntColumn(n), IntColumn(n), IntColumn(n), IntColumn(n), IntColumn(n)};
        for (Eigen::Index i = 0; i < n; ++i) {
            const Rec& r = recs_[std::size_t(i)];
            c.year[i] = r.year;
            c.month[i] = r.month;
            c.day[i] = r.day;
            c.hour[i] = r.hour;
            c.minute[i] = r.minute;
        }
        return c;
    }

private:
    std::vector<Rec> recs_;
};

Columns records(std::initializer_list<Rec> recs) {
    ColumnBuilder b;
    for (const Rec& r : recs) b.add(r);
    return b.build();
}

Columns days(QDate first, QDate last) { return ColumnBuilder().add_days(first, last).build(); }

// The second argument is a count, not an end: range(0, 8760) runs from 0 to 8759.
IntColumn range(std::int64_t first, std::int64_t count) {
    return IntColumn::LinSpaced(Eigen::Index(count), first, first + count - 1);
}

std::vector<std::int64_t> to_vector(const IntColumn& c) { return {c.begin(), c.end()}; }

LocalTimestamp stamp(int y, int m, int d, int h) { return {QDate(y, m, d), h}; }

// Whole days count 24 hours and the hour difference corrects them: from 31 December 23:00 to 1
// January 00:00 it is 24 + (0 - 23) = 1.
std::int64_t hours_between(const LocalTimestamp& a, const LocalTimestamp& b) {
    return a.date.daysTo(b.date) * 24 + (b.hour - a.hour);
}

// ---------------------------------------------------------------------------------------------
// Sequence report

struct SequenceCase {
    const char* name;
    // A function, so that the columns are built when the case runs and not while the table is
    // initialised.
    std::function<Columns()> columns;
    std::vector<std::int64_t> invalid;
    // Pairs in a vector, not a map, because the report's order is part of the comparison: year,
    // month, day, hour, minute, leaving out components without a fault.
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> components;
    // Positions of the repeats only; the first record of an hour is not listed.
    std::vector<std::int64_t> duplicates;
    std::vector<std::int64_t> out_of_order;
    // Each gap names the valid record before it, the valid record after it and the number of hours
    // between them.
    std::vector<SequenceGap> gaps;
    // Duplicates and records out of order still count as valid; only a component out of range
    // takes a record out.
    std::int64_t valid_count;
};

// Keeps test listings readable: gtest would otherwise print the parameter's bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// Turns a table row into a whole report, so one comparison covers every field. The total of
// missing hours is summed from the gaps and cannot disagree with them in a row.
SequenceReport expected_report(const SequenceCase& c) {
    SequenceReport r;
    r.method_id = "TAVOLINE_EPW_HOUR_ENDING";
    r.algorithm_version = "1.0.1-v88.3.1";
    r.invalid_indices = c.invalid;
    r.invalid_components = c.components;
    r.duplicate_indices = c.duplicates;
    r.out_of_order_indices = c.out_of_order;
    r.gap_after = c.gaps;
    for (const auto& g : c.gaps) r.missing_hour_count += g.missing_hours;
    r.valid_record_count = c.valid_count;
    return r;
}

// Columns after the function are invalid, components, duplicates, disorder, gaps and valid count.
// For the drop from day 301, 28 October hour 24 has ordinal 300 x 24 + 23 = 7223 and 5 January
// hour 1 has 8760 + 4 x 24 = 8856, so 8856 - 7223 - 1 = 1632 hours are missing. A drop that is no
// year end is listed as disorder and yields no gap.
const SequenceCase SEQUENCE_CASES[] = {
    {"FullCommonYear", [] { return days({2001, 1, 1}, {2001, 12, 31}); }, {}, {}, {}, {}, {}, 8760},
    {"FullLeapYear", [] { return days({2000, 1, 1}, {2000, 12, 31}); }, {}, {}, {}, {}, {}, 8784},
    {"JulyToJuneRollsOverOnce", [] { return days({2001, 7, 1}, {2002, 6, 30}); }, {}, {}, {}, {}, {}, 8760},
    {"TwoFullYears", [] { return days({2001, 1, 1}, {2002, 12, 31}); }, {}, {}, {}, {}, {}, 17520},
    {"PartialPeriodHasNoEdgeGaps", [] { return days({2001, 3, 1}, {2001, 3, 3}); }, {}, {}, {}, {}, {}, 72},
    {"Empty", [] { return records({}); }, {}, {}, {}, {}, {}, 0},
    // 15 October lies before day 301: the drop is disorder, not a year end.
    {"DropFromMidOctoberIsDisorder",
     [] { return records({{10, 15, 23}, {10, 15, 24}, {1, 5, 1}, {1, 5, 2}}); }, {}, {}, {}, {2}, {}, 4},
    // Day 300 (27 October on the common calendar) is one day short of a year end.
    {"DropFromDay300IsDisorder", [] { return records({{10, 27, 24}, {1, 1, 1}}); }, {}, {}, {}, {1}, {}, 2},
    // 28 October is day 301: a year end; the hours up to 5 January of the next year are missing.
    {"DropFromDay301IsRollover", [] { return records({{10, 28, 24}, {1, 5, 1}}); }, {}, {}, {}, {}, {{0, 1, 1632}}, 2},
    // 31 March (day 90) is the last day a year end may land on; 1 April is too late.
    {"DropTo31MarchIsRollover", [] { return records({{12, 31, 24}, {3, 31, 24}}); }, {}, {}, {}, {}, {{0, 1, 2159}}, 2},
    {"DropTo1AprilIsDisorder", [] { return records({{12, 31, 24}, {4, 1, 1}}); }, {}, {}, {}, {1}, {}, 2},
    // The invalid record is skipped and its neighbours, two hours apart, are compared directly.
    {"Hour25BetweenNeighbours", [] { return records({{1, 1, 1}, {1, 1, 25}, {1, 1, 3}}); },
     {1}, {{"hour", {1}}}, {}, {}, {{0, 2, 1}}, 2},
    {"Month13InvalidatesDay", [] { return records({{1, 1, 1}, {13, 1, 2}, {1, 1, 2}}); },
     {1}, {{"month", {1}}, {"day", {1}}}, {}, {}, {}, 2},
    {"Minutes0And60ValidMinute61Invalid",
     [] { return records({{1, 1, 1, 2001, 0}, {1, 1, 2, 2001, 60}, {1, 1, 3, 2001, 61}}); },
     {2}, {{"minute", {2}}}, {}, {}, {}, 2},
    {"DayLimitsAllow29FebruaryInAnyYear",
     [] { return records({{2, 29, 1, 2001}, {2, 30, 1}, {4, 31, 1}, {4, 0, 1}, {1, 31, 1}}); },
     {1, 2, 3}, {{"day", {1, 2, 3}}}, {}, {4}, {}, 2},
    {"ComponentsInFixedOrder",
     [] { return records({{0, 0, 0, 0, 61}, {1, 1, 1, 10000, 0}, {1, 1, 2, 9999, -1}}); },
     {0, 1, 2}, {{"year", {0, 1}}, {"month", {0}}, {"day", {0}}, {"hour", {0}}, {"minute", {0, 2}}}, {}, {}, {}, 0},
    {"DuplicateHoursInARow", [] { return records({{1, 1, 1}, {1, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 3}}); },
     {}, {}, {2, 3}, {}, {}, 5},
    // A repeat of an earlier hour after others is both a duplicate and a backward step.
    {"LateRepeatIsDuplicateAndDisorder", [] { return records({{1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {1, 1, 1}}); },
     {}, {}, {3}, {3}, {}, 4},
    // One 29 February moves every ordinal onto the leap calendar, whatever the year column.
    {"LeapCalendarFrom29February", [] { return records({{2, 28, 24, 2003}, {2, 29, 1, 2003}, {3, 1, 1, 2003}}); },
     {}, {}, {}, {}, {{1, 2, 23}}, 3},
    // Consecutive actual years: each year-end cycle is leap only where it holds a 29 February,
    // so the common years around a leap year miss no hour.
    {"TwoCommonYears", [] { return days({2017, 1, 1}, {2018, 12, 31}); }, {}, {}, {}, {}, {}, 17520},
    {"CommonThenLeapYear", [] { return days({2003, 1, 1}, {2004, 12, 31}); }, {}, {}, {}, {}, {}, 17544},
    {"LeapThenCommonYear", [] { return days({2004, 1, 1}, {2005, 12, 31}); }, {}, {}, {}, {}, {}, 17544},
    {"ThreeYearsAroundALeapYear", [] { return days({2015, 1, 1}, {2017, 12, 31}); }, {}, {}, {}, {}, {}, 26304},
    {"ThreeCommonYears", [] { return days({2021, 1, 1}, {2023, 12, 31}); }, {}, {}, {}, {}, {}, 26280},
    {"TwelveYearsWithThreeLeapYears", [] { return days({2001, 1, 1}, {2012, 12, 31}); }, {}, {}, {}, {}, {}, 105192},
    {"JulyToJuneThroughALeapFebruary", [] { return days({2015, 7, 1}, {2016, 6, 30}); }, {}, {}, {}, {}, {}, 8784},
    // A day really missing from the middle year is still a gap of 24 hours, and only that.
    {"ThreeYearsMissingOneDay",
     [] { return ColumnBuilder().add_days({2015, 1, 1}, {2016, 6, 30}).add_days({2016, 7, 2}, {2017, 12, 31}).build(); },
     {}, {}, {}, {}, {{(365 + 182) * 24 - 1, (365 + 182) * 24, 24}}, 26280},
};

class SequenceReportTable : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceReportTable, MatchesExpected) {
    const SequenceCase& c = GetParam();
    const Columns cols = c.columns();
    EXPECT_EQ(sequence_report(cols.view()), expected_report(c));
}

// The case name becomes part of the test name, so gtest needs it unique and made of letters,
// digits or underscores only.
INSTANTIATE_TEST_SUITE_P(TimeModel, SequenceReportTable, ::testing::ValuesIn(SEQUENCE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeModelOrdinals, CommonAndLeapYearsRunThroughTheirPeriod) {
    const Columns common = days({2001, 1, 1}, {2001, 12, 31});
    EXPECT_EQ(canonical_year(common.view()), 2001);
    // An ordinal is (day of year - 1) x 24 + hour - 1, so 31 December hour 24 gives 364 x 24 + 23
    // = 8759.
    EXPECT_EQ(to_vector(hour_ordinals(common.view())), to_vector(range(0, 8760)));

    // Source year 2003 is no leap year, yet a 29 February puts the file on the 2000 calendar.
    ColumnBuilder leap;
    leap.add_days({2003, 1, 1}, {2003, 2, 28});
    // 29 February 2003 is no valid QDate and add_days could not produce it, so its 24 records are
    // added by hand between the two runs.
    for (int h = 1; h <= 24; ++h) leap.add({2, 29, h, 2003});
    leap.add_days({2003, 3, 1}, {2003, 12, 31});
    const Columns l = leap.build();
    EXPECT_EQ(canonical_year(l.view()), 2000);
    EXPECT_EQ(to_vector(hour_ordinals(l.view())), to_vector(range(0, 8784)));
}

TEST(TimeModelOrdinals, InvalidRecordsGetMinusOneAndAnInvalid29FebruaryKeepsTheCommonCalendar) {
    const Columns c = records({{2, 29, 25}, {3, 1, 1}});
    EXPECT_EQ(canonical_year(c.view()), 2001);
    // 1 March is day 60 on the common calendar, hence 59 x 24. Had the invalid 29 February
    // switched the calendar, it would be 60 x 24.
    EXPECT_THAT(to_vector(hour_ordinals(c.view())), ElementsAre(-1, 59 * 24));
    EXPECT_THAT(to_vector(extended_ordinals(c.view())), ElementsAre(-1, 59 * 24));
}

TEST(TimeModelOrdinals, RolloversAddOnePeriodEach) {
    const Columns crossing = days({2001, 7, 1}, {2002, 6, 30});
    const IntColumn ext = extended_ordinals(crossing.view());
    // 1 July is day 182; the January records continue from P = 8760 on.
    EXPECT_EQ(to_vector(ext), to_vector(range(181 * 24, 8760)));
    // July to December have 184 days, so this is the first January record: 181 x 24 + 184 x 24 =
    // 8760.
    EXPECT_EQ(ext[184 * 24], 8760);

    const Columns two_years = days({2001, 1, 1}, {2002, 12, 31});
    EXPECT_EQ(to_vector(extended_ordinals(two_years.view())), to_vector(range(0, 17520)));
    // The plain ordinal starts again each year, so the last record has 8759 where the extended one
    // has 17519.
    EXPECT_EQ(to_vector(hour_ordinals(two_years.view())).back(), 8759);
}

TEST(TimeModelComponents, MasksPerComponentAndTheirUnion) {
    // One sound record and three faulty ones. Month 13 also marks the day, since no month length
    // exists to check it against. In the third record the fourth number is the year, so hour and
    // year are both 0.
    const Columns c = records({{1, 1, 1}, {13, 1, 1}, {1, 1, 0, 0}, {1, 1, 1, 2001, 61}});
    const auto masks = component_report(c.view());
    // Five components and their union under "invalid".
    ASSERT_EQ(masks.size(), 6u);
    auto as_vector = [](const BoolMask& m) { return std::vector<bool>(m.begin(), m.end()); };
    EXPECT_THAT(as_vector(masks.at("invalid")), ElementsAre(false, true, true, true));
    EXPECT_THAT(as_vector(masks.at("year")), ElementsAre(false, false, true, false));
    EXPECT_THAT(as_vector(masks.at("month")), ElementsAre(false, true, false, false));
    EXPECT_THAT(as_vector(masks.at("day")), ElementsAre(false, true, false, false));
    EXPECT_THAT(as_vector(masks.at("hour")), ElementsAre(false, false, true, false));
    EXPECT_THAT(as_vector(masks.at("minute")), ElementsAre(false, false, false, true));
    EXPECT_THAT(as_vector(valid_mask(c.view())), ElementsAre(true, false, false, false));
}

TEST(TimeModelComponents, ColumnsOfUnequalLengthAreRefused) {
    Columns c = records({{1, 1, 1}, {1, 1, 2}});
    // Only one column is short. Even format_record has to refuse, because the index 1 exists in
    // the other four columns but not in this one.
    c.minute.resize(1);
    EXPECT_THROW(sequence_report(c.view()), ValueError);
    EXPECT_THROW(datetime_index(c.view()), ValueError);
    EXPECT_THROW(format_record(c.view(), 1), ValueError);
}

// The JSON layout is shown and stored: keys in their fixed order, empty containers kept.
TEST(TimeModelReportJson, LayoutAndKeyOrder) {
    // Records 1 and 6 are invalid through month 13 and year 0. Record 3 repeats hour 2, the step
    // to hour 5 misses two hours, and hour 4 then arrives late. That late record is disorder and
    // does not shrink the gap already counted.
    const Columns c = records({{1, 1, 1}, {13, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 5}, {1, 1, 4}, {1, 1, 6, 0}});
    EXPECT_EQ(sequence_report(c.view()).to_json().dump(),
              R"({"method_id":"TAVOLINE_EPW_HOUR_ENDING","algorithm_version":"1.0.1-v88.3.1",)"
              R"("invalid_indices":[1,6],"invalid_components":{"year":[6],"month":[1],"day":[1]},)"
              R"("duplicate_indices":[3],"out_of_order_indices":[5],)"
              R"("gap_after":[{"after_index":3,"before_index":4,"missing_hours":2}],)"
              R"("missing_hour_count":2,"valid_record_count":5})");

    // A sound file still writes every key, with empty arrays and an empty object, so a reader need
    // not test for absent keys.
    const Columns clean = records({{1, 1, 1}});
    EXPECT_EQ(sequence_report(clean.view()).to_json().dump(),
              R"({"method_id":"TAVOLINE_EPW_HOUR_ENDING","algorithm_version":"1.0.1-v88.3.1",)"
              R"("invalid_indices":[],"invalid_components":{},"duplicate_indices":[],"out_of_order_indices":[],)"
              R"("gap_after":[],"missing_hour_count":0,"valid_record_count":1})");
}

// ---------------------------------------------------------------------------------------------
// Hour buckets and labels

TEST(TimeModelBuckets, HourMinusOneLimitedTo0Through23) {
    // Hours outside 1..24 are limited rather than refused: 0 and -7 land in bucket 0, and 25 in
    // bucket 23.
    const std::vector<std::pair<std::int64_t, int>> cases = {{1, 0}, {13, 12}, {24, 23}, {0, 0}, {25, 23}, {-7, 0}};
    IntColumn hours(Eigen::Index(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(hour_bucket(cases[i].first), cases[i].second) << "hour " << cases[i].first;
        hours[Eigen::Index(i)] = cases[i].first;
    }
    // The overload for a whole column must agree with the one for a single hour.
    EXPECT_THAT(to_vector(hour_bucket(hours)), ElementsAre(0, 12, 23, 0, 23, 0));
}

// A state is labelled with the record's own hour, a bucket with the hour before it, and an
// interval with both: hour 16 gives 16:00, 15:00 and 15:00–16:00.
struct LabelCase {
    std::int64_t month, day, hour;
    const char* semantic;
    bool pad;
    const char16_t* expected;
};

TEST(TimeModelLabels, AllSemanticsPaddedAndUnpadded) {
    // Hour 24 stays 24:00 on its own date and does not turn into 00:00 of the next day. Padding
    // concerns month and day only; hours keep two digits either way.
    const LabelCase cases[] = {
        {12, 31, 24, "state", true, u"12月31日 24:00"},
        {12, 31, 24, "bucket", true, u"12月31日 23:00"},
        {12, 31, 24, "interval", true, u"12月31日 23:00–24:00"},
        {3, 5, 16, "state", true, u"03月05日 16:00"},
        {3, 5, 16, "bucket", true, u"03月05日 15:00"},
        {3, 5, 16, "interval", true, u"03月05日 15:00–16:00"},
        {3, 5, 1, "state", false, u"3月5日 01:00"},
        {3, 5, 1, "bucket", false, u"3月5日 00:00"},
        {3, 5, 1, "interval", false, u"3月5日 00:00–01:00"},
        {11, 12, 10, "state", false, u"11月12日 10:00"},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(format_components(c.month, c.day, c.hour, QString::fromLatin1(c.semantic), c.pad),
                  QString::fromUtf16(c.expected))
            << c.month << "/" << c.day << " " << c.hour << " " << c.semantic << " pad=" << c.pad;
    }
    // Without further arguments the label is a padded state.
    EXPECT_EQ(format_components(3, 5, 16), QStringLiteral("03月05日 16:00"));
    EXPECT_EQ(interval_text(1), QStringLiteral("00:00–01:00"));
    EXPECT_EQ(interval_text(24), QStringLiteral("23:00–24:00"));
    // Position 5 follows "23:00" and must hold the en dash U+2013, which is easily mistaken for a
    // hyphen in the expected texts.
    EXPECT_EQ(interval_text(24).at(5), QChar(0x2013));
}

TEST(TimeModelLabels, FormatRecordReadsTheRecordAtTheIndex) {
    const Columns c = records({{1, 1, 1}, {12, 31, 24}});
    EXPECT_EQ(format_record(c.view(), 1), QStringLiteral("12月31日 24:00"));
    EXPECT_EQ(format_record(c.view(), 1, QStringLiteral("interval"), false), QStringLiteral("12月31日 23:00–24:00"));
    // Indices count from 0, so with two records 2 is already past the end; a negative index does
    // not count from the back.
    EXPECT_THROW(format_record(c.view(), 2), ValueError);
    EXPECT_THROW(format_record(c.view(), -1), ValueError);
}

TEST(TimeModelLabels, UnknownSemanticIsRefused) {
    const Columns c = records({{1, 1, 1}});
    // Codes are matched with their case, and an empty one does not stand for the default.
    for (const QString& code : {QStringLiteral("hourly"), QStringLiteral("State"), QString()}) {
        try {
            format_components(1, 1, 1, code);
            ADD_FAILURE() << "no error for " << code.toStdString();
        } catch (const ValueError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("未知EPW时间语义：") + code);
        }
        // The same refusal has to hold when the code arrives through a record, here a valid one,
        // so only the semantic can be at fault.
        EXPECT_THROW(format_record(c.view(), 0, code), ValueError);
    }
}

// ---------------------------------------------------------------------------------------------
// Timestamp index

TEST(TimeModelIndex, StartsAndEndsOfCommonAndLeapYears) {
    struct Case {
        QDate first, last;
        const char* semantic;
        LocalTimestamp start, end;
    };
    // A state stamp is one hour later than the bucket stamp. Hour 24 of 31 December therefore
    // becomes 00:00 on 1 January of the following year, while the bucket stays at 23:00 in the old
    // one.
    const Case cases[] = {
        {{2001, 1, 1}, {2001, 12, 31}, "bucket", stamp(2001, 1, 1, 0), stamp(2001, 12, 31, 23)},
        {{2001, 1, 1}, {2001, 12, 31}, "state", stamp(2001, 1, 1, 1), stamp(2002, 1, 1, 0)},
        // The year column plays no part: a leap year of any source lands on 2000.
        {{2008, 1, 1}, {2008, 12, 31}, "bucket", stamp(2000, 1, 1, 0), stamp(2000, 12, 31, 23)},
        {{2008, 1, 1}, {2008, 12, 31}, "state", stamp(2000, 1, 1, 1), stamp(2001, 1, 1, 0)},
    };
    for (const Case& c : cases) {
        const Columns cols = days(c.first, c.last);
        const auto index = datetime_index(cols.view(), QString::fromLatin1(c.semantic));
        ASSERT_EQ(index.size(), std::size_t(cols.view().size()));
        EXPECT_EQ(index.front(), c.start) << c.first.year() << " " << c.semantic;
        EXPECT_EQ(index.back(), c.end) << c.first.year() << " " << c.semantic;
        // Start and end alone would not reveal an hour skipped and another doubled, so each step
        // is checked. ASSERT stops at the first bad one instead of reporting thousands.
        for (std::size_t i = 1; i < index.size(); ++i)
            ASSERT_EQ(hours_between(index[i - 1], index[i]), 1) << "step at " << i;
    }
}

TEST(TimeModelIndex, DefaultsToBucketAndPlacesDaysOnTheCanonicalCalendar) {
    const Columns common = days({2001, 1, 1}, {2001, 12, 31});
    const auto index = datetime_index(common.view());
    // Hour 1 is stamped 00:00, which shows that the default is the bucket and not the state.
    EXPECT_EQ(index.front().iso_text(), QStringLiteral("2001-01-01 00:00:00"));
    EXPECT_EQ(index[59 * 24].day_of_year(), 60);  // 1 March
    EXPECT_EQ(index[59 * 24].date, QDate(2001, 3, 1));
    EXPECT_EQ(index.back().day_of_year(), 365);
    EXPECT_EQ(index.back().iso_week(), 1);  // 31 December 2001 is a Monday of ISO week 1

    const Columns leap = days({2000, 1, 1}, {2000, 12, 31});
    EXPECT_EQ(datetime_index(leap.view()).back().day_of_year(), 366);
}

TEST(TimeModelIndex, RolloversContinueInTheFollowingYears) {
    const Columns crossing = days({2001, 7, 1}, {2002, 6, 30});
    const auto index = datetime_index(crossing.view());
    EXPECT_EQ(index.front(), stamp(2001, 7, 1, 0));
    // The first January record comes 184 days after 1 July, and the year has to move on there.
    EXPECT_EQ(index[184 * 24], stamp(2002, 1, 1, 0));
    EXPECT_EQ(index.back(), stamp(2002, 6, 30, 23));

    const Columns two_years = days({1990, 1, 1}, {1991, 12, 31});
    const auto both = datetime_index(two_years.view(), QStringLiteral("state"));
    // The source years 1990 and 1991 are ignored and the first cycle is 2001. Index 8759 is hour
    // 24 of its last day, which as a state is already 1 January 2002.
    EXPECT_EQ(both[8759], stamp(2002, 1, 1, 0));
    EXPECT_EQ(both.back(), stamp(2003, 1, 1, 0));
}

// A 29 February after a year end needs a leap year for its cycle; the index still rises with
// the extended ordinal and keeps every month and day.
TEST(TimeModelIndex, TwentyNinthFebruaryInALaterCycleTakesTheNextLeapYear) {
    const Columns crossing = days({2003, 7, 1}, {2004, 6, 30});
    const auto index = datetime_index(crossing.view());
    const IntColumn ext = extended_ordinals(crossing.view());
    // The first cycle is 2003 rather than 2001, because the second one holds the 29 February and
    // must be 2004.
    EXPECT_EQ(index.front(), stamp(2003, 7, 1, 0));
    EXPECT_EQ(index.back(), stamp(2004, 6, 30, 23));
    for (Eigen::Index i = 0; i < crossing.view().size(); ++i) {
        ASSERT_EQ(index[std::size_t(i)].date.month(), crossing.month[i]);
        ASSERT_EQ(index[std::size_t(i)].date.day(), crossing.day[i]);
        if (i == 0) continue;
        ASSERT_LT(ext[i - 1], ext[i]);
        // The stamps must rise together with the ordinals, as either could be used to sort the
        // records.
        ASSERT_TRUE(index[std::size_t(i - 1)] < index[std::size_t(i)]) << "step at " << i;
    }

    // Cycles 0..3: two common cycles, a cycle with 29 February, a common one: the first year is
    // chosen so that the third is a leap year.
    const Columns cycles = records({{11, 1, 1}, {1, 1, 1}, {11, 1, 1}, {2, 29, 1}, {11, 1, 1}, {1, 1, 1}});
    // The years 2002 to 2005 give the third cycle 2004. Starting at 2001 would put its 29 February
    // into 2003, where that date does not exist.
    const auto sparse = datetime_index(cycles.view());
    EXPECT_THAT(sparse, ElementsAre(stamp(2002, 11, 1, 0), stamp(2003, 1, 1, 0), stamp(2003, 11, 1, 0),
                                    stamp(2004, 2, 29, 0), stamp(2004, 11, 1, 0), stamp(2005, 1, 1, 0)));

    // 29 February in two cycles one year apart: no run of years fits, the second takes the next
    // leap year.
    const Columns tight = records({{2, 29, 1}, {11, 1, 1}, {2, 29, 1}});
    // 2000 and 2001 cannot both hold the date, so the second cycle jumps to 2004. The order of the
    // records is kept, the distance of one year is not.
    EXPECT_THAT(datetime_index(tight.view()),
                ElementsAre(stamp(2000, 2, 29, 0), stamp(2000, 11, 1, 0), stamp(2004, 2, 29, 0)));
    // The drops from 1 November, day 305 or later, to January or February are year ends and must
    // not be reported as disorder.
    EXPECT_TRUE(sequence_report(cycles.view()).out_of_order_indices.empty());
}

// Consecutive actual years, common and leap alike, run hour by hour with one day per date.
TEST(TimeModelIndex, ConsecutiveActualYearsRiseHourByHour) {
    struct Case {
        int first, last;
        std::int64_t days;
    };
    // The day counts include the leap days: 365 + 366 + 365 = 1096 for 2015 to 2017, and 12 x 365
    // + 3 = 4383 for 2001 to 2012 with 2004, 2008 and 2012.
    for (const Case c : {Case{2015, 2017, 1096}, Case{2021, 2023, 1095}, Case{2001, 2012, 4383}}) {
        const Columns cols = days({c.first, 1, 1}, {c.last, 12, 31});
        const auto index = datetime_index(cols.view());
        std::set<QDate> dates;
        for (std::size_t i = 0; i < index.size(); ++i) {
            dates.insert(index[i].date);
            if (i > 0) {
                ASSERT_EQ(hours_between(index[i - 1], index[i]), 1) << c.first << " step at " << i;
            }
        }
        // Hourly steps and the number of distinct dates together show that the stamps cover as
        // many calendar days as the source years have.
        EXPECT_EQ(std::int64_t(dates.size()), c.days) << c.first;
        // A cycle is as long as its own year: with 2016 among the three years the last ordinal is
        // 1096 x 24 - 1 = 26303. A fixed 8760 hours per cycle would fall 24 short.
        EXPECT_EQ(extended_ordinals(cols.view())[cols.view().size() - 1], c.days * 24 - 1) << c.first;
    }
}

// Stamps of the records' own years where those form a calendar; elsewhere those of the index.
TEST(TimeModelIndex, DatedStampsTakeTheRecordsOwnYearsWhereTheyFormACalendar) {
    // Takes the columns by value, so y2015 can be relabelled several times and stay as it is.
    // Months, days and hours are kept.
    const auto relabel = [](Columns c, std::int64_t from, std::int64_t to) {
        c.year = (c.year == from).select(IntColumn::Constant(c.year.size(), to), c.year);
        return c;
    };
    // Strings the parts together in the order given, without sorting. Minutes are not carried over
    // and become 0.
    const auto join = [](std::initializer_list<Columns> parts) {
        ColumnBuilder b;
        for (const Columns& p : parts)
            for (Eigen::Index i = 0; i < p.year.size(); ++i) b.add({p.month[i], p.day[i], p.hour[i], p.year[i]});
        return b.build();
    };
    const Columns y2015 = days({2015, 1, 1}, {2015, 12, 31});
    Columns typical = days({2001, 1, 1}, {2001, 12, 31});
    // Years 1991 to 2002 rise with the months, so the records have their own years but not those
    // of one calendar year.
    typical.year = 1990 + typical.month;  // a typical year's source years change month by month
    // Built from 2016 to obtain a 29 February and then relabelled 2015, a year in which that date
    // does not exist.
    Columns feb29_in_2015 = days({2016, 1, 1}, {2016, 12, 31});
    feb29_in_2015.year.setConstant(2015);
    struct Case {
        const char* name;
        Columns columns;
        // True when the stamps must carry the records' own years, false when they must equal those
        // of datetime_index.
        bool own;
    };
    const Case cases[] = {
        {"two actual years", days({2015, 1, 1}, {2016, 12, 31}), true},
        {"three actual years", days({2015, 1, 1}, {2017, 12, 31}), true},
        {"July to June", days({2015, 7, 1}, {2016, 6, 30}), true},
        {"one actual leap year", days({2012, 1, 1}, {2012, 12, 31}), true},
        {"typical year", typical, false},
        {"years running back", join({relabel(y2015, 2015, 2016), y2015}), false},
        {"a year twice", join({y2015, y2015}), false},
        {"a year missing", join({y2015, relabel(y2015, 2015, 2017)}), false},
        {"29 February in a common year", feb29_in_2015, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeColumns t = c.columns.view();
        const std::vector<LocalTimestamp> dated = dated_index(t);
        ASSERT_EQ(dated.size(), std::size_t(t.size()));
        if (!c.own) {
            // The fallback concerns the whole file: one unsuitable place in the years, and no
            // record keeps its own.
            EXPECT_EQ(dated, datetime_index(t));
            continue;
        }
        // Dated stamps are buckets as well, hence the hour less one: hour 1 is stamped 0 and hour
        // 24 is stamped 23 on the same date.
        for (Eigen::Index i = 0; i < t.size(); ++i)
            ASSERT_EQ(dated[std::size_t(i)], stamp(int(t.year[i]), int(t.month[i]), int(t.day[i]), int(t.hour[i] - 1)))
                << "record " << i;
    }
    // An invalid date is an error and not a reason to fall back on the index. The temporary
    // columns live until the end of this expression, so the view stays usable.
    EXPECT_THROW(dated_index(records({{1, 1, 1}, {2, 30, 1}}).view()), ValueError);
}

TEST(TimeModelIndex, InvalidRecordIsReportedBeforeTheSemantic) {
    // The invalid records are at indices 2 and 3. Messages count from one, so the first is called
    // record 3, and the total is 2.
    const Columns bad = records({{1, 1, 1}, {1, 1, 2}, {1, 1, 0}, {13, 1, 1}});
    // The index does not support "interval", yet the message about the record must come first with
    // it too.
    for (const QString& semantic : {QStringLiteral("bucket"), QStringLiteral("interval")}) {
        try {
            datetime_index(bad.view(), semantic);
            ADD_FAILURE() << "no error";
        } catch (const ValueError& e) {
            // The first invalid record as it stands, how many there are, and where to mend them.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("EPW记录3的时间“"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("月1日0时0分”无效，无法建立时间索引（共 2 条无效记录）。\n"
                                                            "可在“数据质量”页查看无效记录，在“数据编辑”页修正其年月日时分。")))
                << e.message().toStdString();
        }
    }

    const Columns good = records({{1, 1, 1}});
    // With valid records the semantic itself is refused. "interval" is good for labels but not for
    // an index, which needs a single hour per record, and an empty code is no default.
    for (const QString& semantic : {QStringLiteral("interval"), QStringLiteral("")}) {
        try {
            datetime_index(good.view(), semantic);
            ADD_FAILURE() << "no error";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("datetime_index仅支持state或bucket语义"));
        }
    }
}

}  // namespace
