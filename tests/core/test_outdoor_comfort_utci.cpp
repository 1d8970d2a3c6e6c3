/*
 * Checks the outdoor comfort calculation in three layers: the UTCI kernel on plain arrays, the
 * hourly analysis built on it, and the summary of a finished analysis. The analysis tests build a
 * UtciRequest, change the fields under test, and compare the values, record statuses, warnings and
 * method names that come back. The summary tests either feed hand-made results or recount the
 * result of a real analysis. NaN marks an hour without a value, so most checks ask whether a
 * result is finite. Category labels and warning texts are compared literally, so changing their
 * wording makes tests fail.
 */
#include "core/outdoor_comfort.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace oc = tavoline::outdoor_comfort;
using Eigen::ArrayXd;
using tavoline::RecordStatus;
using tavoline::UtciRequest;
using tavoline::UtciResult;
using tavoline::test::arr;
using tavoline::test::ints;
using tavoline::NaN;

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps each number in an array of one and takes the single result back, so scalar expectations
// run through the same array kernel as whole years. With limit false the kernel also computes
// outside the wind domain.
double utci1(double ta, double tr, double va, double rh, bool limit = true) {
    return oc::utci(arr({ta}), arr({tr}), arr({va}), arr({rh}), limit)[0];
}

// One record per entry of `tdb`, a mild overcast hour unless a test changes it.
UtciRequest request(const ArrayXd& tdb) {
    // Every column gets the length of tdb, because analyze_utci refuses per-record arrays of
    // different lengths. A test that replaces a column must keep that length. Calendar columns and
    // supplied statuses stay unset until a test needs them.
    const Eigen::Index n = tdb.size();
    UtciRequest rq;
    rq.tdb = tdb;
    rq.rh_pct = ArrayXd::Constant(n, 50.0);
    rq.wind_speed = ArrayXd::Constant(n, 2.0);
    rq.horiz_ir = ArrayXd::Constant(n, 350.0);
    rq.ghi = ArrayXd::Constant(n, 300.0);
    rq.dni = ArrayXd::Constant(n, 200.0);
    rq.dhi = ArrayXd::Constant(n, 100.0);
    return rq;
}

// This hour lies inside the domain and comes out as VALID, so any other status can be put down to
// the one field a test changed.
UtciRequest one_hour() { return request(arr({25.0})); }

// Tests compare the whole warning list with these texts, which also shows that no second warning
// was added.
const QString NA_WARNING = QStringLiteral("超出0.5–17m/s适用域的风速已返回N/A；可手动启用边界估算。");
const QString ESTIMATE_WARNING = QStringLiteral("超出0.5–17m/s的风速已按UTCI边界值估算，并标记为SUSPECT。");
const QString FALLBACK_WARNING = QStringLiteral("EPW位置或月日时信息不完整，已回退到固定投影系数快速情景。");

// Counts the cancellation points it passes and cancels at the chosen one.
class CountingSink : public tavoline::ProgressSink {
public:
    // Points are counted from 1, so the default of 0 matches none of them and such a sink only
    // counts.
    explicit CountingSink(int cancel_at = 0) : cancel_at_(cancel_at) {}
    // A progress report is a cancellation point as well, so both kinds of call land in one count.
    void report(int, const QString&) override { check_cancelled(); }
    void check_cancelled() override {
        // The count goes up before the comparison, so after the throw calls holds the number of
        // the point that cancelled.
        if (++calls == cancel_at_) throw tavoline::TaskCancelled();
    }
    int calls = 0;

private:
    int cancel_at_;
};

// ---------------------------------------------------------------------------------------------

TEST(UtciPolynomial, ReproducesPublishedValues) {
    struct Case {
        double ta, tr, va, rh, expected, tolerance;
    };
    // Each tolerance is half a unit in the last decimal of the expected value: 5e-4 for 24.612 and
    // 0.05 for 25.2.
    const Case cases[] = {
        {25, 25, 1.0, 50, 24.612, 5e-4},
        {30, 50, 1.0, 80, 38.136, 5e-4},
        {25, 27, 1.0, 50, 25.2, 0.05},
    };
    for (const Case& c : cases) EXPECT_NEAR(utci1(c.ta, c.tr, c.va, c.rh), c.expected, c.tolerance) << c.ta;
    // The unit matters here: near 20 °C water vapour saturates at about 23.4 hPa, so a result near
    // 2.34 would be in kPa.
    EXPECT_NEAR(oc::utci_saturation_vapour_pressure_hPa(20.0), 23.39, 0.01);
}

TEST(UtciPolynomial, DomainBoundsAreInclusive) {
    struct Case {
        double ta, tr, va, rh;
        bool finite;
    };
    // The rows sit on and just beyond each bound: air from -50 to 50, radiant minus air from -30
    // to 70, wind from 0.5 to 17, humidity from 0 to 100. In the 50.01 and -50.01 rows the radiant
    // temperature moves with the air, so their difference stays 0 and only the air bound can
    // refuse them. Rows with air at 0 make the radiant temperature equal to the difference.
    const Case cases[] = {
        {50, 50, 1, 50, true},       {50.01, 50.01, 1, 50, false}, {-50, -50, 1, 50, true},
        {-50.01, -50.01, 1, 50, false}, {0, 70, 1, 50, true},      {0, 70.01, 1, 50, false},
        {0, -30, 1, 50, true},       {0, -30.01, 1, 50, false},    {20, 20, 0.5, 50, true},
        {20, 20, 0.49, 50, false},   {20, 20, 17, 50, true},       {20, 20, 17.01, 50, false},
        {20, 20, 1, 0, true},        {20, 20, 1, 100, true},       {20, 20, 1, 100.1, false},
        {20, 20, 1, -0.1, false},    {NaN, 20, 1, 50, false},     {20, NaN, 1, 50, false},
        {20, 20, NaN, 50, false},   {20, 20, 1, NaN, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::isfinite(utci1(c.ta, c.tr, c.va, c.rh)), c.finite) << c.ta << " " << c.tr << " " << c.va
                                                                         << " " << c.rh;
    // Without the limits only non-finite inputs and an impossible RH remain refused.
    EXPECT_TRUE(std::isfinite(utci1(20, 20, 0.3, 50, false)));
    EXPECT_TRUE(std::isnan(utci1(20, 20, 1, 101, false)));
}

// The kernel works in blocks; a long array must give what each element gives alone.
TEST(UtciPolynomial, LongArraysMatchElementwiseEvaluation) {
    const Eigen::Index n = 600;
    ArrayXd ta(n), tr(n), va(n), rh(n);
    // All inputs stay in the domain: air runs from -40 to 49.85, radiant minus air from -25 to 64,
    // wind from 0.5 to 16.5 and humidity from 0 to 100. The periods 90, 33 and 101 differ, so a
    // block shifted or computed twice would not match by chance.
    for (Eigen::Index i = 0; i < n; ++i) {
        ta[i] = -40.0 + 0.15 * double(i);
        tr[i] = ta[i] + double(i % 90) - 25.0;
        va[i] = 0.5 + double(i % 33) * 0.5;
        rh[i] = double(i % 101);
    }
    const ArrayXd all = oc::utci(ta, tr, va, rh);
    for (Eigen::Index i = 0; i < n; ++i) EXPECT_TRUE(tavoline::test::same_value(all[i], utci1(ta[i], tr[i], va[i], rh[i]))) << i;
    // One value stands for every element.
    EXPECT_TRUE(tavoline::test::same_values(oc::utci(arr({25, 30}), arr({25}), arr({1}), arr({50})),
                                            {utci1(25, 25, 1, 50), utci1(30, 25, 1, 50)}));
    // Three values against two are neither the same length nor a single value to repeat, so the
    // call is refused.
    EXPECT_THROW(oc::utci(arr({25, 30}), arr({25, 25, 25}), arr({1}), arr({50})), tavoline::ValueError);
}

TEST(UtciCategories, LowerBoundsAreInclusive) {
    // A bound belongs to the warmer category: -40.0001 is extreme cold but -40.0 is already the
    // next class, and 45.99 is very strong heat but 46.0 extreme. Infinity gets the invalid label
    // like NaN and does not fall into the hottest class.
    const ArrayXd values = arr({-40.0001, -40.0, -27.0, -13.0, -0.001, 0.0, 8.999, 9.0, 25.99, 26.0, 32.0, 38.0,
                                45.99, 46.0, NaN, tavoline::test::kInf});
    const QStringList expected = {u"极端冷应激"_s, u"很强冷应激"_s, u"强冷应激"_s,  u"中等冷应激"_s,
                                  u"中等冷应激"_s, u"轻微冷应激"_s, u"轻微冷应激"_s, u"无热应激"_s,
                                  u"无热应激"_s,   u"中等热应激"_s, u"强热应激"_s,  u"很强热应激"_s,
                                  u"很强热应激"_s, u"极端热应激"_s, u"无效"_s,     u"无效"_s};
    EXPECT_EQ(oc::utci_categories(values), expected);
}

// ---------------------------------------------------------------------------------------------

TEST(AnalyzeUtci, WindOutsideTheDomainIsNAUnlessEstimated) {
    UtciRequest rq = request(arr({25, 25, 25, 25}));
    // Hours 0 and 3 lie outside the wind range; hours 1 and 2 sit exactly on its ends and must
    // stay valid.
    rq.wind_speed = arr({0.3, 0.5, 17.0, 20.0});

    const UtciResult na = oc::analyze_utci(rq);
    EXPECT_TRUE(std::isnan(na.utci_shade[0]) && std::isnan(na.utci_sun[0]));
    EXPECT_TRUE(std::isfinite(na.utci_shade[1]) && std::isfinite(na.utci_shade[2]));
    EXPECT_EQ(na.quality_code, (std::vector{RecordStatus::OUT_OF_MODEL_DOMAIN, RecordStatus::VALID,
                                            RecordStatus::VALID, RecordStatus::OUT_OF_MODEL_DOMAIN}));
    EXPECT_EQ(std::vector<bool>(na.wind_outside_low.begin(), na.wind_outside_low.end()),
              (std::vector{true, false, false, false}));
    EXPECT_EQ(std::vector<bool>(na.wind_outside_high.begin(), na.wind_outside_high.end()),
              (std::vector{false, false, false, true}));
    // Without permission to estimate, the wind is flagged but not clipped, so the flags for
    // clipping and estimating stay clear.
    EXPECT_FALSE(na.wind_clipped_low.any() || na.boundary_estimate.any());
    EXPECT_EQ(na.warnings, QStringList{NA_WARNING});

    // The same request now computes the outside hours at the nearest bound: 0.3 becomes 0.5 and 20
    // becomes 17. wind_raw still shows what was given.
    rq.assumptions.allow_boundary_estimate = true;
    const UtciResult est = oc::analyze_utci(rq);
    EXPECT_TRUE(tavoline::test::same_values(est.wind_used, {0.5, 0.5, 17.0, 17.0}));
    EXPECT_TRUE(tavoline::test::same_values(est.wind_raw, {0.3, 0.5, 17.0, 20.0}));
    // Once clipped, hour 0 has exactly the inputs of hour 1, so the results must be equal and not
    // just close.
    EXPECT_EQ(est.utci_shade[0], est.utci_shade[1]);
    EXPECT_EQ(est.quality_code,
              (std::vector{RecordStatus::SUSPECT, RecordStatus::VALID, RecordStatus::VALID, RecordStatus::SUSPECT}));
    EXPECT_TRUE(est.wind_clipped_low[0] && est.wind_clipped_high[3] && est.boundary_estimate[0]);
    EXPECT_EQ(est.boundary_estimate.count(), 2);
    EXPECT_EQ(est.warnings, QStringList{ESTIMATE_WARNING});
    EXPECT_EQ(est.summary.boundary_estimate_hours, 2);

    // Estimation is still allowed here; with every wind inside the range there is nothing to warn
    // about.
    rq.wind_speed = arr({0.5, 1, 2, 17});
    EXPECT_TRUE(oc::analyze_utci(rq).warnings.isEmpty());
}

TEST(AnalyzeUtci, TemperatureAndRadiantDomain) {
    // Hour 0 breaks the air bound of 50 for both results. Hour 1 has ordinary air and low infrared
    // but a strong beam, so only its sun side leaves the domain.
    UtciRequest rq = request(arr({52.0, -20.0}));
    rq.horiz_ir = arr({350, 200});
    rq.ghi = arr({300, 300});
    rq.dni = arr({200, 900});
    rq.dhi = arr({100, 50});
    // A larger factor than the 0.25 of the quick mode's default lets the body take up more of the
    // beam, which drives the sun MRT past the limit.
    rq.assumptions.projected_area_factor = 0.7;
    const UtciResult r = oc::analyze_utci(rq);
    EXPECT_TRUE(std::isnan(r.utci_shade[0]) && std::isnan(r.utci_sun[0]));
    // The beam lifts the sun MRT more than 70 K above the air; the shade stays in the domain.
    ASSERT_GT(r.mrt_sun[1] - rq.tdb[1], 70.0);
    EXPECT_TRUE(std::isfinite(r.utci_shade[1]));
    EXPECT_TRUE(std::isnan(r.utci_sun[1]));
    // One side outside the domain is enough for the status: hour 1 keeps a finite shade value and
    // is still marked.
    EXPECT_EQ(r.quality_code, (std::vector{RecordStatus::OUT_OF_MODEL_DOMAIN, RecordStatus::OUT_OF_MODEL_DOMAIN}));
}

// Each row changes one valid hour and names the single status it must get. Together they set the
// order: a missing input wins over an impossible one, a supplied SUSPECT wins over the wind
// domain, and a supplied VALID does not hide a wind outside it.
TEST(AnalyzeUtci, RecordStatusesFollowTheirPrecedence) {
    struct Case {
        const char* what;
        void (*change)(UtciRequest&);
        RecordStatus expected;
        // True when a radiation input is missing, impossible or flagged by the caller. A missing
        // dry bulb, humidity or wind leaves it false.
        bool radiation_invalid;
    };
    const Case cases[] = {
        {"valid", [](UtciRequest&) {}, RecordStatus::VALID, false},
        {"dry bulb missing", [](UtciRequest& r) { r.tdb[0] = NaN; }, RecordStatus::MISSING, false},
        {"rh missing", [](UtciRequest& r) { r.rh_pct[0] = NaN; }, RecordStatus::MISSING, false},
        {"wind missing", [](UtciRequest& r) { r.wind_speed[0] = NaN; }, RecordStatus::MISSING, false},
        {"ghi missing", [](UtciRequest& r) { r.ghi[0] = NaN; }, RecordStatus::MISSING, true},
        {"missing beats outlier", [](UtciRequest& r) { r.ghi[0] = NaN, r.horiz_ir[0] = 0; }, RecordStatus::MISSING, true},
        {"rh above 100", [](UtciRequest& r) { r.rh_pct[0] = 101; }, RecordStatus::INVALID, false},
        {"ir zero", [](UtciRequest& r) { r.horiz_ir[0] = 0; }, RecordStatus::INVALID, true},
        {"negative dhi", [](UtciRequest& r) { r.dhi[0] = -1; }, RecordStatus::INVALID, true},
        {"caller flags radiation", [](UtciRequest& r) { r.radiation_physical_invalid = tavoline::test::bools({true}); },
         RecordStatus::INVALID, true},
        {"supplied missing", [](UtciRequest& r) { r.analysis_status = {{RecordStatus::MISSING}}; },
         RecordStatus::MISSING, false},
        {"supplied invalid", [](UtciRequest& r) { r.analysis_status = {{RecordStatus::INVALID}}; },
         RecordStatus::INVALID, false},
        {"supplied suspect beats the wind domain",
         [](UtciRequest& r) { r.analysis_status = {{RecordStatus::SUSPECT}}, r.wind_speed[0] = 0.3; },
         RecordStatus::SUSPECT, false},
        {"supplied valid keeps the domain",
         [](UtciRequest& r) { r.analysis_status = {{RecordStatus::VALID}}, r.wind_speed[0] = 0.3; },
         RecordStatus::OUT_OF_MODEL_DOMAIN, false},
    };
    for (const Case& c : cases) {
        UtciRequest rq = one_hour();
        c.change(rq);
        const UtciResult r = oc::analyze_utci(rq);
        EXPECT_EQ(r.quality_code.at(0), c.expected) << c.what;
        EXPECT_EQ(r.radiation_invalid[0], c.radiation_invalid) << c.what;
        EXPECT_EQ(r.radiation_clipped[0], c.radiation_invalid) << c.what;
        // The SUSPECT row also has a wind of 0.3, which has no value without estimation, so it
        // does not show that suspect hours in general lack one.
        const bool valid = c.expected == RecordStatus::VALID;
        EXPECT_EQ(std::isfinite(r.utci_shade[0]) && std::isfinite(r.utci_sun[0]), valid) << c.what;
        // Radiant temperatures are checked only for these two statuses, since a wind outside the
        // domain does not by itself rule out a radiant temperature.
        if (c.expected == RecordStatus::MISSING || c.expected == RecordStatus::INVALID) {
            EXPECT_TRUE(std::isnan(r.mrt_shade[0]) && std::isnan(r.mrt_sun[0])) << c.what;
        }
    }
}

TEST(AnalyzeUtci, SolarModeFallsBackWithoutLocationOrCalendar) {
    // Latitude and longitude are given but the time zone stays unset. That alone makes the
    // location incomplete, although the calendar columns are there.
    UtciRequest rq = one_hour();
    rq.calculation_mode = QStringLiteral("Solar");
    rq.months = ints({6});
    rq.days = ints({21});
    rq.hours = ints({13});
    rq.scenario.latitude = 39.93;
    rq.scenario.longitude = 116.28;
    const UtciResult r = oc::analyze_utci(rq);
    EXPECT_EQ(r.calculation_mode_requested, u"solar");
    EXPECT_EQ(r.calculation_mode_used, u"quick");
    EXPECT_EQ(r.method_version, QString::fromLatin1(oc::MRT_QUICK_VERSION));
    EXPECT_EQ(r.methods.mrt.method_id, QString::fromLatin1(oc::MRT_QUICK_METHOD_ID));
    EXPECT_EQ(r.warnings, QStringList{FALLBACK_WARNING});
    // Without a computed sun the altitude is NaN, which cannot be mistaken for a sun on the
    // horizon at 0.
    EXPECT_TRUE(std::isnan(r.solar_altitude[0]));
    EXPECT_EQ(r.projected_area_used[0], 0.25);

    rq.calculation_mode = QStringLiteral("street canyon");  // not a mode: quick, silently
    EXPECT_TRUE(oc::analyze_utci(rq).warnings.isEmpty());
    rq.calculation_mode.clear();
    EXPECT_EQ(oc::analyze_utci(rq).calculation_mode_requested, u"quick");
}

TEST(AnalyzeUtci, SolarModePlacesTheSun) {
    UtciRequest rq = request(arr({30, 30}));
    rq.horiz_ir = arr({400, 400});
    rq.ghi = arr({800, 800});
    // Both hours carry the same strong beam, so the night hour loses it only through the computed
    // position of the sun.
    rq.dni = arr({700, 700});
    rq.dhi = arr({150, 150});
    rq.calculation_mode = QStringLiteral("solar");
    rq.months = ints({6, 1});
    rq.days = ints({21, 1});
    rq.hours = ints({13, 1});
    rq.scenario = {.body_azimuth = NaN, .latitude = 39.93, .longitude = 116.28, .timezone = 8.0};
    const UtciResult r = oc::analyze_utci(rq);
    EXPECT_EQ(r.calculation_mode_used, u"solar");
    EXPECT_EQ(r.methods.mrt.method_id, QString::fromLatin1(oc::MRT_SOLAR_METHOD_ID));
    EXPECT_EQ(r.methods.mrt.algorithm_version, QString::fromLatin1(oc::MRT_SOLAR_VERSION));
    EXPECT_EQ(r.methods.utci.method_id, QString::fromLatin1(oc::UTCI_METHOD_ID));
    // At this latitude the midsummer sun peaks near 90 - 39.93 + 23.44 = 73.51 degrees. An
    // altitude of 73.267 at azimuth 191, a little west of south, fits the time shortly after that.
    EXPECT_NEAR(r.solar_altitude[0], 73.267, 5e-3);
    EXPECT_NEAR(r.solar_azimuth[0], 191.044, 5e-3);
    // A facing direction that is not a number is the averaged occupant.
    EXPECT_EQ(r.projected_area_used[0], oc::solar_projected_area_factor(arr({r.solar_altitude[0]}), arr({0.0}))[0]);
    EXPECT_GT(r.mrt_sun[0], r.mrt_shade[0]);
    // At night the beam counts for nothing, whatever the file says.
    EXPECT_EQ(r.projected_area_used[1], 0.0);
    EXPECT_EQ(r.mrt_sun[1], r.mrt_shade[1]);
    EXPECT_TRUE(r.warnings.isEmpty());
}

// A latitude that is set to NaN counts as given, unlike the unset time zone of the fallback test.
// Solar mode therefore stays in use, the sun has no position, and the beam factor is 0, which
// leaves the sun MRT equal to the shade MRT instead of NaN.
TEST(AnalyzeUtci, SolarModeWithoutAFiniteLatitudeHasNoBeam) {
    UtciRequest rq = one_hour();
    rq.calculation_mode = QStringLiteral("solar");
    rq.months = ints({6});
    rq.days = ints({21});
    rq.hours = ints({13});
    rq.scenario = {.latitude = NaN, .longitude = 116.28, .timezone = 8.0};
    const UtciResult r = oc::analyze_utci(rq);
    EXPECT_EQ(r.calculation_mode_used, u"solar");
    EXPECT_TRUE(std::isnan(r.solar_altitude[0]) && std::isnan(r.solar_azimuth[0]));
    EXPECT_EQ(r.projected_area_used[0], 0.0);
    EXPECT_EQ(r.mrt_sun[0], r.mrt_shade[0]);
}

// Parallel arrays of different lengths would be read past their ends; they are refused first.
TEST(AnalyzeUtci, RefusesPerRecordArraysOfDifferentLengths) {
    // Applies one change to a request of three records and returns the text of the ValueError that
    // the analysis throws.
    const auto message = [](void (*change)(UtciRequest&)) {
        UtciRequest rq = request(arr({25, 26, 27}));
        change(rq);
        CountingSink sink;
        return tavoline::test::message_of<tavoline::ValueError>([&] { oc::analyze_utci(rq, &sink); });
    };
    EXPECT_EQ(message([](UtciRequest& r) { r.dhi = arr({100, 100}); }),
              QStringLiteral("逐时输入数组长度不一致：tdb 有 3 个值，dhi 有 2 个值"));
    EXPECT_EQ(message([](UtciRequest& r) { r.analysis_status = std::vector<RecordStatus>(4); }),
              QStringLiteral("逐时输入数组长度不一致：tdb 有 3 个值，analysis_status 有 4 个值"));
    // Calendar columns must match the records too: in solar mode one month does not stand for all
    // three hours.
    EXPECT_EQ(message([](UtciRequest& r) {
                  r.calculation_mode = QStringLiteral("solar");
                  r.months = ints({6});
              }),
              QStringLiteral("逐时输入数组长度不一致：tdb 有 3 个值，months 有 1 个值"));
    // Only a refusal is required here; the wording for this column is left open.
    EXPECT_FALSE(message([](UtciRequest& r) { r.radiation_physical_invalid = tavoline::test::bools({true}); }).isEmpty());
}

TEST(AnalyzeUtci, PassesSevenCancellationPoints) {
    UtciRequest rq = request(arr({25, 30}));
    CountingSink counting;
    const UtciResult r = oc::analyze_utci(rq, &counting);
    EXPECT_EQ(counting.calls, 7);
    EXPECT_EQ(r.summary.valid_sun_hours, 2);
    // Cancelling at each point in turn shows that the exception leaves the analysis at once: had
    // it been swallowed, later points would have raised the count above the chosen one.
    for (int point = 1; point <= 7; ++point) {
        CountingSink cancelling(point);
        EXPECT_THROW(oc::analyze_utci(rq, &cancelling), tavoline::TaskCancelled) << point;
        EXPECT_EQ(cancelling.calls, point);
    }
}

TEST(AnalyzeUtci, KeepsAssumptionsAndScenarioAsGiven) {
    UtciRequest rq = one_hour();
    rq.assumptions.wind_factor = 0.5;
    rq.assumptions.sky_view_factor = 1.0;
    rq.assumptions.allow_boundary_estimate = true;
    rq.scenario.posture = QStringLiteral("sitting");
    rq.scenario.body_azimuth = 90.0;
    rq.scenario.timezone = 8.0;
    const UtciResult r = oc::analyze_utci(rq);
    EXPECT_EQ(r.assumptions, rq.assumptions);
    // The wind factor is applied before wind_raw is recorded: the request holds 2.0, and 2.0 x 0.5
    // = 1.0.
    EXPECT_EQ(r.wind_raw[0], 1.0);
    const nlohmann::ordered_json a = r.assumptions.to_json();
    EXPECT_EQ(a["sky_view_factor"], 1.0);  // before clipping
    EXPECT_EQ(a["allow_boundary_estimate"], true);
    const nlohmann::ordered_json s = r.scenario.to_json();
    // Comparing the dumped text also checks the order of the keys, and that an unset coordinate is
    // written as null.
    EXPECT_EQ(s.dump(), R"({"posture":"sitting","body_azimuth":90.0,"latitude":null,"longitude":null,"timezone":8.0})");
    EXPECT_EQ(r.methods.to_json()["utci"]["algorithm_version"], oc::UTCI_METHOD_VERSION);
}

// ---------------------------------------------------------------------------------------------

UtciResult scored(const ArrayXd& shade, const ArrayXd& sun) {
    // Flags and category labels stay empty, so the summary has to derive the categories from the
    // values and finds no flagged hours.
    UtciResult r;
    r.utci_shade = shade;
    r.utci_sun = sun;
    // NaN on either side makes the difference NaN, which takes the hour out of the difference
    // statistics.
    r.utci_delta = sun - shade;
    return r;
}

TEST(UtciSummary, CountsStressAndDifferences) {
    const tavoline::UtciSummary s =
        oc::summarize_utci_analysis(scored(arr({8.9, 9.0, 20, NaN, 30}), arr({10, 26.0, 25.9, 40, 31})));
    EXPECT_EQ(s.method_id, QString::fromLatin1(oc::UTCI_SUMMARY_METHOD_ID));
    EXPECT_EQ(s.algorithm_version, QString::fromLatin1(oc::UTCI_SUMMARY_VERSION));
    EXPECT_EQ(s.valid_shade_hours, 4);
    EXPECT_EQ(s.valid_sun_hours, 5);
    EXPECT_EQ(s.heat_stress_sun_hours, 3);    // 26.0 counts
    EXPECT_EQ(s.cold_stress_shade_hours, 1);  // 9.0 does not
    EXPECT_EQ(s.delta_valid_hours, 4);
    // Sorted differences 1, 1.1, 5.9, 17: position 0.95 x 3 = 2.85.
    EXPECT_NEAR(*s.delta_p95_c, 5.9 + 0.85 * (17 - 5.9), 1e-12);
    EXPECT_NEAR(*s.delta_mean_c, 25.0 / 4, 1e-12);
    EXPECT_EQ(*s.delta_max_c, 17.0);
    // The threshold is inclusive: the last hour differs by 31 - 30 = 1 exactly and is counted.
    EXPECT_EQ(s.delta_ge_1c_hours, 4);
    // Categories derived from the values when the result carries no labels.
    using H = tavoline::UtciCategoryHours;
    // Entries run from coldest to hottest, each with shade hours first and sun hours second. Shade
    // 8.9 is the one slight cold hour; 9.0 and 20 in shade and 10 and 25.9 in sun make {2, 2}. The
    // NaN shade hour is in no entry.
    const std::array<H, 10> expected = {H{0, 0}, H{0, 0}, H{0, 0}, H{0, 0}, H{1, 0},
                                        H{2, 2}, H{1, 2}, H{0, 0}, H{0, 1}, H{0, 0}};
    EXPECT_EQ(s.category_hours, expected);
    EXPECT_EQ(s.wind_outside_low_hours + s.boundary_estimate_hours + s.radiation_filtered_hours, 0);
}

TEST(UtciSummary, NoFiniteDifferenceLeavesTheStatisticsEmpty) {
    // Each hour has a value on one side only, so both sides have valid hours but no difference
    // exists. Empty statistics keep that apart from a difference of zero.
    const tavoline::UtciSummary s = oc::summarize_utci_analysis(scored(arr({20, NaN}), arr({NaN, 30})));
    EXPECT_EQ(s.delta_valid_hours, 0);
    EXPECT_FALSE(s.delta_mean_c || s.delta_p95_c || s.delta_max_c);
    const nlohmann::ordered_json j = s.to_json();
    EXPECT_TRUE(j["delta_mean_c"].is_null() && j["delta_p95_c"].is_null() && j["delta_max_c"].is_null());
    EXPECT_EQ(j["category_hours"]["无热应激"]["shade"], 1);
    EXPECT_EQ(j["category_hours"]["中等热应激"]["sun"], 1);
    // All ten categories are written, including those without hours.
    EXPECT_EQ(j["category_hours"].size(), 10u);
}

TEST(UtciSummary, AnalysisSummaryCountsItsFlags) {
    UtciRequest rq = request(arr({25, 25, 25, 25}));
    // Each of the first three hours has one defect, low wind, high wind or zero infrared, so each
    // counter must be 1 and only the last hour stays valid.
    rq.wind_speed = arr({0.3, 20, 2, 2});
    rq.horiz_ir = arr({350, 350, 0, 350});
    const UtciResult r = oc::analyze_utci(rq);
    // The summary stored in the result must be reproducible from the result's own arrays and
    // flags.
    EXPECT_EQ(r.summary, oc::summarize_utci_analysis(r));
    EXPECT_EQ(r.summary.wind_outside_low_hours, 1);
    EXPECT_EQ(r.summary.wind_outside_high_hours, 1);
    EXPECT_EQ(r.summary.radiation_filtered_hours, 1);
    EXPECT_EQ(r.summary.valid_shade_hours, 1);
    EXPECT_EQ(r.category_shade[3], u"无热应激");
    EXPECT_EQ(r.category_shade[0], u"无效");
}

}  // namespace
