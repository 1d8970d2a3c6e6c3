// The psychrometric page's period, pressure and option mapping, on small synthetic files.

#include "tabs/analysis_basis.h"
#include "tabs/psychro/psychro_data.h"

#include "support/epw_builder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using psychro_data::get_mask;
using psychro_data::period_text;

// The temporary directory lives only inside this call: it is removed with the written EPW file
// when the function returns. The tests can therefore use nothing but the returned EPWData, which
// holds what was read and needs no file behind it. A test that needs the path later must keep its
// own QTemporaryDir.
EPWData parse(const test::EpwBuilder& builder) {
    const QTemporaryDir dir;
    return epw_io::parse(builder.write(dir));
}

// 15 July, EPW hour 14 of the leap year: record 4718 (1-based).
constexpr int JULY_15_H14 = (31 + 29 + 31 + 30 + 31 + 30 + 14) * 24 + 14;

// One leap-year file serves all the cases. Column 8 is the relative humidity and 999 its missing
// value, so exactly one record of the 8784 is selected by a mask but cannot be plotted. Whether a
// case omits 1 or 0 records then tells whether its period reaches 15 July, hour 14.
TEST(PsychroData, EveryDateModeGivesItsMaskCountsAndText) {
    const EPWData data = parse(test::EpwBuilder::leap_year().cell(JULY_15_H14, 8, QStringLiteral("999")));
    // selected counts the records the mask lets through and omitted those among them that lack a
    // value, so the plotted number is the difference and needs no field of its own.
    struct Case {
        PeriodControls controls;
        std::int64_t selected;
        std::int64_t omitted;
        const char16_t* text;
    };
    // Starts from default controls, so a case names just the fields its mode needs. The edit runs
    // after the mode is set, and the parameter is generic because each lambda has its own type.
    const auto with = [](DateMode mode, auto edit) {
        PeriodControls c;
        c.mode = mode;
        edit(c);
        return c;
    };
    const auto none = [](PeriodControls&) {};
    // The hour counts follow the leap calendar: 366 * 24 = 8784 for the year, 31 * 24 = 744 for
    // July, 92 days for June to August, and 31 + 31 + 29 = 91 days for December to February. A
    // period without a mode behaves as the whole year. The hour control is the start of the
    // interval, so 13 selects EPW hour 14 and reads 13:00–14:00. A custom range includes both its
    // end days: 5 March to 5 March gives 24 hours, and a start after the end runs across the year
    // end.
    const Case cases[] = {
        {with(DateMode::Year, none), 8784, 1, u"全年"},
        {PeriodControls{.mode = std::nullopt}, 8784, 1, u"全年"},
        {with(DateMode::Month, [](PeriodControls& c) { c.month = 7; }), 744, 1, u"7月"},
        {with(DateMode::Day, [](PeriodControls& c) { c.day_month = 7, c.day = 15; }), 24, 1, u"7月15日"},
        {with(DateMode::Hour, [](PeriodControls& c) { c.hour_month = 7, c.hour_day = 15, c.hour = 13; }), 1, 1,
         u"7月15日 13:00–14:00"},
        {with(DateMode::Hour, [](PeriodControls& c) { c.hour_month = 7, c.hour_day = 15, c.hour = 0; }), 1, 0,
         u"7月15日 00:00–01:00"},
        {with(DateMode::Season, [](PeriodControls& c) { c.season = 1; }), 92 * 24, 1, u"夏"},
        {with(DateMode::Season, [](PeriodControls& c) { c.season = 3; }), 91 * 24, 0, u"冬"},
        {with(DateMode::Season, none), 8784, 1, u"自定义季节"},
        {with(DateMode::Custom,
              [](PeriodControls& c) { c.start_month = 12, c.start_day = 1, c.end_month = 2, c.end_day = 29; }),
         91 * 24, 0, u"12月1日–2月29日"},
        {with(DateMode::Custom,
              [](PeriodControls& c) { c.start_month = 3, c.start_day = 5, c.end_month = 3, c.end_day = 5; }),
         24, 0, u"3月5日–3月5日"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const BoolMask mask = get_mask(data, c.controls);
        // The mask has one entry per record of the file, not per selected record. The weather is
        // taken row by row from it, so a wrong size must stop the test here.
        ASSERT_EQ(mask.size(), data.n_rows);
        const PeriodWeather w = psychro_data::weather_for_period(data, mask);
        EXPECT_EQ(w.selected_count, c.selected) << text.toStdString();
        EXPECT_EQ(w.omitted, c.omitted) << text.toStdString();
        // For 15 July this is 24 - 1 = 23. For the single hour 13 it is 1 - 1 = 0: a period may
        // select a record and still plot nothing, and the arrays then come back empty.
        EXPECT_EQ(std::int64_t(w.source_indices.size()), c.selected - c.omitted) << text.toStdString();
        // The arrays and the labels are parallel: position k in tdb, rh, source_indices and
        // time_labels means the same record.
        EXPECT_EQ(w.tdb.size(), w.rh.size());
        EXPECT_EQ(w.time_labels.size(), qsizetype(w.source_indices.size()));
        EXPECT_EQ(period_text(c.controls), text);
    }
    // The record with a missing RH is counted but not plotted.
    const PeriodWeather year = psychro_data::weather_for_period(data, get_mask(data, PeriodControls{}));
    // source_indices are 0-based rows of the file while the constant is a 1-based record number,
    // so record 4718 is row 4717.
    EXPECT_EQ(std::count(year.source_indices.begin(), year.source_indices.end(), JULY_15_H14 - 1), 0);
    EXPECT_EQ(year.time_labels.value(0), QStringLiteral("01月01日 01:00"));
    // Each label is its own record's, past the skipped one too; there are none outside the period.
    const QStringList labels = year.time_labels.all();
    // The labels are indexed with positions in source_indices below, so the sizes have to agree
    // before the loop runs.
    ASSERT_EQ(labels.size(), qsizetype(year.source_indices.size()));
    // The positions lie at the start, on both sides of the gap and at the end. Up to position 4716
    // the position equals the row; from 4717 on the row is one higher, because row 4717 was left
    // out. A label taken by position instead of through source_indices would be an hour early from
    // there on.
    for (qsizetype k : {qsizetype(0), qsizetype(JULY_15_H14 - 2), qsizetype(JULY_15_H14 - 1), labels.size() - 1}) {
        const Eigen::Index r = year.source_indices[std::size_t(k)];
        EXPECT_EQ(labels[k], psychro_data::format_epw_time(data.month(r), data.day(r), data.hour(r)));
        EXPECT_EQ(year.time_labels.value(k), labels[k]);
    }
    EXPECT_EQ(year.time_labels.value(JULY_15_H14 - 1), QStringLiteral("07月15日 15:00"));  // the next record's
    // value() accepts an index outside the list and answers with an empty text, so a caller need
    // not check the range first.
    EXPECT_TRUE(year.time_labels.value(-1).isEmpty());
    EXPECT_TRUE(year.time_labels.value(labels.size()).isEmpty());
    // 29 February is inside the winter range across the year end.
    PeriodControls feb29;
    // The default mode would select the whole year, so it has to be set along with the day. The 24
    // hours also show that the file's own leap day is found.
    feb29.mode = DateMode::Day;
    feb29.day_month = 2;
    feb29.day = 29;
    EXPECT_EQ(get_mask(data, feb29).count(), 24);
}

// A point is a state, observed at its EPW stamp.
TEST(PsychroData, RecordTimesAreTheirStamps) {
    EXPECT_EQ(psychro_data::format_epw_time(1, 5, 1), QStringLiteral("01月05日 01:00"));
    // Hour 24 keeps its own day and is written 24:00; it does not become 00:00 of 6 January. The
    // label so matches the stamp in the file.
    EXPECT_EQ(psychro_data::format_epw_time(1, 5, 24), QStringLiteral("01月05日 24:00"));
    EXPECT_EQ(psychro_data::format_epw_time(7, 11, 14), QStringLiteral("07月11日 14:00"));
}

// The days offered for a month come from the records when the month has any, and from the calendar
// when it has none. The calls take a pointer because the list is also needed before a file is
// loaded.
TEST(PsychroData, DayListsFollowTheFilesCalendar) {
    // Twenty days from 15 January reach 3 February, so January holds 15 to 31, which is 17 days,
    // and the list must not begin at 1.
    const EPWData late_start = parse(test::EpwBuilder::days(QDate(2001, 1, 15), 20));
    const std::vector<int> january = psychro_data::valid_days_for_month(&late_start, 1);
    ASSERT_EQ(january.size(), 17u);
    EXPECT_EQ(january.front(), 15);
    EXPECT_EQ(january.back(), 31);
    EXPECT_EQ(psychro_data::valid_days_for_month(&late_start, 3).size(), 31u);  // no March records

    const EPWData common = parse(test::EpwBuilder::common_year());
    // February follows the year of the file: 28 days here. Without a file, as in the next check,
    // 29 days are offered, so 29 February can still be chosen.
    EXPECT_EQ(psychro_data::valid_days_for_month(&common, 2).size(), 28u);
    EXPECT_EQ(psychro_data::valid_days_for_month(nullptr, 2).size(), 29u);
}

// A median that contradicts the elevation is said beside the choice, and a new file starts at the
// elevation's pressure with the median still open to choose; a median that fits says nothing.
TEST(PsychroData, MedianPressureThatContradictsTheElevationIsFlagged) {
    using enum psychro_data::PressureMode;
    const auto median_mode = median, elevation_mode = elevation, custom_mode = custom;
    // Only the header is replaced: its last field sets the elevation to 1000 m, while the
    // pressures stay those the builder writes, near 101.3 kPa. The standard atmosphere at 1000 m
    // is about 89.87 kPa, so the two differ by more than 11 kPa.
    const EPWData high = parse(test::EpwBuilder::days(QDate(2001, 7, 1), 2)
                                   .header(0, QStringLiteral("LOCATION,Highland,,CHN,TEST,000001,30.0,100.0,8.0,1000.0")));
    // The last argument is the custom pressure. It has to be passed in each mode but does not
    // count in this one.
    const ReferencePressure at_median = psychro_data::reference_pressure(high, median_mode, 101.325);
    EXPECT_EQ(psychro_data::pressure_info_text(at_median),
              QStringLiteral("参考压力 %1 kPa · EPW 全年有效站压中位数").arg(at_median.kPa, 0, 'f', 3));
    // The checks cover the wording and the elevation's pressure. The full notice is reused below
    // as the common start of both warning texts, so those checks do not repeat its figures.
    const QString notice = psychro_data::median_pressure_notice(high);
    EXPECT_TRUE(notice.startsWith(QStringLiteral("⚠ EPW站压中位数 "))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("与站点海拔 1000 m 的标准大气压 89.87 kPa 相差 "))) << notice.toStdString();
    // The notice is the same in both modes but the ending differs: in median mode it points to the
    // elevation choice, in elevation mode it says that this is already in use and that the median
    // can still be chosen.
    EXPECT_EQ(psychro_data::pressure_warning_text(high, median_mode),
              notice + QStringLiteral("（“按站点海拔计算”）"));
    EXPECT_EQ(psychro_data::pressure_warning_text(high, elevation_mode),
              notice + QStringLiteral("；本页已按此计算，仍可改选 EPW 全年中位压力"));
    // With a custom pressure neither the median nor the elevation is used, so their contradiction
    // is not reported.
    EXPECT_EQ(psychro_data::pressure_warning_text(high, custom_mode), QString());
    // Only the median choice gives way to a contradiction. A custom choice is kept, since the
    // user's own number does not depend on the file's pressures.
    EXPECT_EQ(psychro_data::starting_pressure_mode(high, median_mode), elevation_mode);
    EXPECT_EQ(psychro_data::starting_pressure_mode(high, custom_mode), custom_mode);

    // The builder's pressures lie near 101.3 kPa, 1.2 % from the standard atmosphere at its 100 m.
    const EPWData fitting = parse(test::EpwBuilder::days(QDate(2001, 7, 1), 2));
    // A fitting median must leave all three answers unchanged: no notice, no warning in either
    // mode, and the starting mode as it was given.
    EXPECT_TRUE(psychro_data::median_pressure_notice(fitting).isEmpty());
    for (const auto mode : {median_mode, elevation_mode}) EXPECT_EQ(psychro_data::pressure_warning_text(fitting, mode), QString());
    EXPECT_EQ(psychro_data::starting_pressure_mode(fitting, median_mode), median_mode);

    // The same rule on two measured files, one on each side of it. They are looked up at run time,
    // so the synthetic checks above have already run when they are absent.
    for (const auto& [file, flagged] : {std::pair{u"tokyo.epw"_s, true}, std::pair{u"chicago.epw"_s, false}}) {
        const auto path = test::test_data_file(file);
        // GTEST_SKIP returns from the whole test, not just from this turn of the loop, so nothing
        // that must always run may follow it.
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        const QString real = psychro_data::median_pressure_notice(epw_io::parse(*path));
        EXPECT_EQ(!real.isEmpty(), flagged) << real.toStdString();
        if (flagged) {
            EXPECT_TRUE(real.contains(u"与站点海拔 6 m 的标准大气压 101.25 kPa"_s)) << real.toStdString();
        }
    }
}

// The locals below bear the names of the modes, so the enumerators are written out in full here
// instead of being brought in with using enum.
TEST(PsychroData, ThreePressureModes) {
    const EPWData high = parse(test::EpwBuilder::days(QDate(2001, 7, 1), 2)
                                   .header(0, QStringLiteral("LOCATION,Highland,,CHN,TEST,000001,30.0,100.0,8.0,1000.0")));
    const ReferencePressure elevation = psychro_data::reference_pressure(high, psychro_data::PressureMode::elevation, 101.325);
    // The tolerance is finer than the three decimals of the text below, where 89.87452 is rounded
    // up to 89.875.
    EXPECT_NEAR(elevation.kPa, 89.87452, 1e-4);
    // The info line names the pressure only; a contradiction is said beside the choice.
    EXPECT_EQ(psychro_data::pressure_info_text(elevation),
              QStringLiteral("参考压力 89.875 kPa · 站点海拔 1000.0 m 标准大气"));

    const ReferencePressure custom = psychro_data::reference_pressure(high, psychro_data::PressureMode::custom, 50.0);
    // A custom value is handed through unchanged, so an exact comparison is right here. The file's
    // 1000 m has no influence on it.
    EXPECT_EQ(custom.kPa, 50.0);
    EXPECT_EQ(psychro_data::pressure_info_text(custom),
              QStringLiteral("参考压力 50.000 kPa · 用户自定义"));

    // Median mode over every record; all missing gives the standard pressure.
    const EPWData missing = parse(test::EpwBuilder::days(QDate(2001, 7, 1), 2).edit([](int, QStringList& cells) {
        cells[9] = QStringLiteral("999999");
    }));
    // The 60.0 is there to be ignored: were the custom value the fallback for missing pressures,
    // the result would be 60 instead of 101.325. The source text still names the median.
    const ReferencePressure median = psychro_data::reference_pressure(missing, psychro_data::PressureMode::median, 60.0);
    EXPECT_EQ(median.kPa, 101.325);
    EXPECT_EQ(median.source, QStringLiteral("EPW 全年有效站压中位数"));
    const EPWData halves = parse(test::EpwBuilder::days(QDate(2001, 7, 1), 1).edit([](int record, QStringList& cells) {
        // The cells are in Pa and the result in kPa. With 12 records at 90000 and 12 at 100000 the
        // two middle values differ, and the median is their mean: (90 + 100) / 2 = 95.
        cells[9] = record <= 12 ? QStringLiteral("90000") : QStringLiteral("100000");
    }));
    EXPECT_DOUBLE_EQ(psychro_data::reference_pressure(halves, psychro_data::PressureMode::median, 60.0).kPa, 95.0);

    const EPWData sea = parse(test::EpwBuilder::days(QDate(2001, 7, 1), 1)
                                  .header(0, QStringLiteral("LOCATION,Coast,,CHN,TEST,000002,30.0,120.0,8.0,0")));
    // An elevation of 0 is a valid height and not a missing one: it gives the sea-level pressure
    // and is written out as 0.0 m. The 60.0 would show if it were taken for missing.
    const ReferencePressure zero = psychro_data::reference_pressure(sea, psychro_data::PressureMode::elevation, 60.0);
    EXPECT_DOUBLE_EQ(zero.kPa, 101.325);
    EXPECT_EQ(zero.source, QStringLiteral("站点海拔 0.0 m 标准大气"));
}

TEST(PsychroData, ControlTextsMapToChartOptions) {
    // The text goes through two steps: label_key finds the key for a label, and the mapping turns
    // that key into the chart's word. A label without a key gives an empty optional, which
    // value_or turns into the automatic size.
    const std::pair<const char16_t*, const char*> sizes[] = {
        {u"自动（推荐）", "auto"}, {u"小", "small"}, {u"中", "medium"}, {u"大", "large"}, {u"巨大", "auto"}};
    for (const auto& [text, mode] : sizes) {
        EXPECT_EQ(psychro_data::point_size_mode(label_key(psychro_data::POINT_SIZES, text)
                                                      .value_or(psychro_data::PointSize::automatic)),
                  QLatin1String(mode));
    }
    const std::pair<const char16_t*, const char*> bins[] = {
        {u"自动", "auto"}, {u"粗", "coarse"}, {u"中", "medium"}, {u"细", "fine"}, {u"", "auto"}};
    for (const auto& [text, mode] : bins) {
        EXPECT_EQ(psychro_data::frequency_precision(label_key(psychro_data::GRID_PRECISIONS, text)
                                                          .value_or(psychro_data::GridPrecision::automatic)),
                  QLatin1String(mode));
    }
    // The four switches stand for rh, enthalpy, wetbulb and volume in this order, and the result
    // lists those that are on in the same order. The lists are compared with their order, so
    // swapped arguments would fail.
    EXPECT_EQ(psychro_data::skeleton_layers(true, true, true, true),
              (QStringList{QStringLiteral("rh"), QStringLiteral("enthalpy"), QStringLiteral("wetbulb"),
                           QStringLiteral("volume")}));
    EXPECT_EQ(psychro_data::skeleton_layers(false, true, false, true),
              (QStringList{QStringLiteral("enthalpy"), QStringLiteral("volume")}));
    EXPECT_TRUE(psychro_data::skeleton_layers(false, false, false, false).isEmpty());
}

// The basis announces a change once and nothing else; what it answers is what the rules give
// for its values, and answering announces nothing.
TEST(AnalysisBasis, AnnouncesEachChangeOnceAndAnswersByTheRules) {
    using enum psychro_data::PressureMode;
    const EPWData data = parse(test::EpwBuilder::leap_year());
    AnalysisBasis basis;
    // The spy must be connected before the first write, as it records only what is emitted after
    // that.
    QSignalSpy announced(&basis, &AnalysisBasis::changed);
    PeriodControls july;
    july.mode = DateMode::Month;
    july.month = 7;
    PeriodControls july_hour = july;
    july_hour.hour = 13;  // a control the month mode does not read is still part of the period
    // Each step writes through the basis and states how many signals that write may send. The
    // steps are not independent: a write counts as a change against the state the steps before it
    // left.
    struct Step {
        const char* what;
        std::function<void()> write;
        int announcements;
    };
    // The order carries the meaning. A repeat announces nothing because the step before it wrote
    // the same values, and the last two steps each alter one half of the pressure: first 95.5 to
    // 96.0 with the mode kept, then the mode with 96.0 kept.
    const std::vector<Step> steps{
        {"a period", [&] { basis.set_period(july); }, 1},
        {"the same period", [&] { basis.set_period(july); }, 0},
        {"another control of the period", [&] { basis.set_period(july_hour); }, 1},
        {"a pressure", [&] { basis.set_pressure(custom, 95.5); }, 1},
        {"the same pressure", [&] { basis.set_pressure(custom, 95.5); }, 0},
        {"the custom value alone", [&] { basis.set_pressure(custom, 96.0); }, 1},
        {"the mode alone", [&] { basis.set_pressure(elevation, 96.0); }, 1},
    };
    for (const Step& step : steps) {
        // The spy gathers signals over its whole life, so it is emptied before each write to count
        // that write alone.
        announced.clear();
        const std::uint64_t revision = basis.revision();
        step.write();
        EXPECT_EQ(announced.count(), step.announcements) << step.what;
        // The revision moves in step with the signal: up by one for a change, unchanged for a
        // repeat. A reader can compare revisions instead of listening.
        EXPECT_EQ(basis.revision(), revision + std::uint64_t(step.announcements)) << step.what;
    }

    announced.clear();
    const std::uint64_t revision = basis.revision();
    // The basis now holds July with hour 13. In month mode the hour has no part in the mask or the
    // text, so the text is still 7月.
    EXPECT_TRUE((basis.mask(data) == get_mask(data, july_hour)).all());
    EXPECT_EQ(basis.period_text(), u"7月"_s);
    const ReferencePressure expected = psychro_data::reference_pressure(data, elevation, 96.0);
    EXPECT_EQ(basis.reference_pressure(data).kPa, expected.kPa);
    EXPECT_EQ(basis.reference_pressure(data).source, expected.source);
    // The custom value survives the switch to elevation mode, although it takes no part in the
    // pressure there.
    EXPECT_EQ(basis.custom_pressure_kpa(), 96.0);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(basis.revision(), revision);
}

}  // namespace
}  // namespace tavoline
