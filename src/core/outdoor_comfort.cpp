/*
 * Computes UTCI for shade and sun from parallel hourly arrays and condenses the result into counts
 * and statistics. analyze_utci checks lengths, scales the wind, flags radiation, settles the
 * projected area, then passes the radiant temperatures to the index. Only after both index runs
 * does a loop blank excluded records and set statuses, so differences, category labels and the
 * summary, which are built last, see the blanked values. NaN marks a record without a value, and
 * it drops out of counts because comparisons with it are false. The category table links values,
 * labels and count positions by index, and the to_json methods turn the results into ordered JSON.
 */
#include "core/outdoor_comfort.h"

#include "core/array_ops.h"
#include "core/not_a_number.h"
#include "core/outdoor_inputs.h"

#include <cmath>
#include <limits>
#include <string>

namespace tavoline {

namespace {

// A default-constructed JSON value is null, so an absent number keeps its key in the output.
nlohmann::ordered_json optional_json(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

}  // namespace

nlohmann::ordered_json MethodStampText::to_json() const {
    return {{"method_id", method_id.toStdString()}, {"algorithm_version", algorithm_version.toStdString()}};
}

nlohmann::ordered_json UtciMethods::to_json() const { return {{"utci", utci.to_json()}, {"mrt", mrt.to_json()}}; }

nlohmann::ordered_json UtciAssumptions::to_json() const {
    return {{"wind_factor", wind_factor},
            {"albedo", albedo},
            {"projected_area_factor", projected_area_factor},
            {"shortwave_absorptivity", shortwave_absorptivity},
            {"emissivity", emissivity},
            {"sky_view_factor", sky_view_factor},
            {"shade_transmittance", shade_transmittance},
            {"allow_boundary_estimate", allow_boundary_estimate}};
}

nlohmann::ordered_json UtciScenario::to_json() const {
    return {{"posture", posture.toStdString()},
            {"body_azimuth", body_azimuth},
            {"latitude", optional_json(latitude)},
            {"longitude", optional_json(longitude)},
            {"timezone", optional_json(timezone)}};
}

nlohmann::ordered_json UtciSummary::to_json() const {
    nlohmann::ordered_json categories = nlohmann::ordered_json::object();
    // Position k means the same category in category_hours and in UTCI_CATEGORY_ORDER. The keys
    // are inserted in that order, from extreme cold to extreme heat, and ordered_json keeps it.
    for (std::size_t k = 0; k < category_hours.size(); ++k) {
        const QString label = QString::fromUtf16(outdoor_comfort::UTCI_CATEGORY_ORDER[k].label);
        categories[label.toStdString()] = {{"shade", category_hours[k].shade}, {"sun", category_hours[k].sun}};
    }
    return {{"method_id", method_id.toStdString()},
            {"algorithm_version", algorithm_version.toStdString()},
            {"valid_shade_hours", valid_shade_hours},
            {"valid_sun_hours", valid_sun_hours},
            {"heat_stress_sun_hours", heat_stress_sun_hours},
            {"cold_stress_shade_hours", cold_stress_shade_hours},
            {"wind_outside_low_hours", wind_outside_low_hours},
            {"wind_outside_high_hours", wind_outside_high_hours},
            {"boundary_estimate_hours", boundary_estimate_hours},
            {"radiation_filtered_hours", radiation_filtered_hours},
            {"delta_valid_hours", delta_valid_hours},
            {"delta_mean_c", optional_json(delta_mean_c)},
            {"delta_p95_c", optional_json(delta_p95_c)},
            {"delta_max_c", optional_json(delta_max_c)},
            {"delta_ge_1c_hours", delta_ge_1c_hours},
            {"category_hours", std::move(categories)}};
}

namespace outdoor_comfort {

namespace {

std::int64_t count_finite(const Eigen::ArrayXd& values) { return values.isFinite().count(); }

// Hours per category of a label list, or of the values when the list is empty.
std::array<std::int64_t, 10> category_counts(const QStringList& labels, const Eigen::ArrayXd& values) {
    std::array<std::int64_t, 10> counts{};
    // The reference keeps the temporary list alive for the whole function, so either source can be
    // read the same way below.
    const QStringList& used = labels.isEmpty() ? utci_categories(values) : labels;
    // The label for invalid values matches no category and is counted nowhere, so the ten counts
    // add up to the records that have a category.
    for (const QString& label : used)
        for (std::size_t k = 0; k < UTCI_CATEGORY_ORDER.size(); ++k)
            if (label == QStringView(UTCI_CATEGORY_ORDER[k].label)) {
                ++counts[k];
                break;
            }
    return counts;
}

// SUSPECT is not a reason to exclude: such a record keeps its values and only carries the status.
// The index is valid because analyze_utci has already compared the length of the statuses with the
// other inputs.
bool excluded_by_caller(const std::optional<std::vector<RecordStatus>>& statuses, Eigen::Index i) {
    if (!statuses) return false;
    const RecordStatus s = (*statuses)[std::size_t(i)];
    return s == RecordStatus::MISSING || s == RecordStatus::INVALID;
}

}  // namespace

std::optional<int> utci_category_index(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // The search runs from the hottest category down, so the first lower bound reached is the
    // right one. For 27.0 the bounds 46, 38 and 32 fail and 26 holds, giving index 6; exactly 26.0
    // gives 6 as well.
    for (int k = int(UTCI_CATEGORY_ORDER.size()) - 1; k > 0; --k)
        if (value >= UTCI_CATEGORY_ORDER[std::size_t(k)].lower) return k;
    // Index 0 needs no test, since its lower bound is minus infinity: -50.0 passes no other bound
    // and ends here.
    return 0;
}

QStringList utci_categories(const array_ops::Values& values) {
    // Shared label texts: a year of labels then costs no allocation per record.
    static const std::array<QString, 11> texts = [] {
        std::array<QString, 11> t;
        for (std::size_t k = 0; k < UTCI_CATEGORY_ORDER.size(); ++k)
            t[k] = QString::fromUtf16(UTCI_CATEGORY_ORDER[k].label);
        // Slot 10 follows the ten categories and holds the label for values that are not finite;
        // the value_or(10) below relies on that position.
        t[10] = QString::fromUtf16(UTCI_CATEGORY_INVALID);
        return t;
    }();
    QStringList labels;
    labels.reserve(values.size());
    for (const double v : values) labels.append(texts[std::size_t(utci_category_index(v).value_or(10))]);
    return labels;
}

// Reads the finished arrays and masks of the result, so it has to run after the blanking of
// excluded records and after utci_delta is set.
UtciSummary summarize_utci_analysis(const UtciResult& r) {
    UtciSummary s;
    s.method_id = QString::fromLatin1(UTCI_SUMMARY_METHOD_ID);
    s.algorithm_version = QString::fromLatin1(UTCI_SUMMARY_VERSION);
    s.valid_shade_hours = count_finite(r.utci_shade);
    s.valid_sun_hours = count_finite(r.utci_sun);
    // A NaN record fails both this comparison and the cold one, so neither count needs a separate
    // validity test. The 26.0 and 9.0 limits are the lower bounds of categories 6 and 5 in
    // UTCI_CATEGORY_ORDER.
    s.heat_stress_sun_hours = (r.utci_sun >= 26.0).count();
    s.cold_stress_shade_hours = (r.utci_shade < 9.0).count();
    s.wind_outside_low_hours = r.wind_outside_low.count();
    s.wind_outside_high_hours = r.wind_outside_high.count();
    s.boundary_estimate_hours = r.boundary_estimate.count();
    s.radiation_filtered_hours = r.radiation_clipped.count();

    // The finite differences are packed into an array of exactly their number, so that the mean,
    // percentile and maximum work on real values alone. Of {1.2, NaN, 0.4} the array keeps {1.2,
    // 0.4}.
    Eigen::ArrayXd deltas(count_finite(r.utci_delta));
    Eigen::Index next = 0;
    for (const double d : r.utci_delta)
        if (std::isfinite(d)) deltas[next++] = d;
    s.delta_valid_hours = deltas.size();
    // The maximum of an empty array is undefined in Eigen. Without any finite difference the three
    // statistics stay unset and are written as null.
    if (deltas.size() > 0) {
        s.delta_mean_c = array_ops::compensated_mean(deltas);
        s.delta_p95_c = array_ops::percentile(deltas, 95.0);
        s.delta_max_c = deltas.maxCoeff();
    }
    s.delta_ge_1c_hours = (deltas >= 1.0).count();

    const auto shade = category_counts(r.category_shade, r.utci_shade);
    const auto sun = category_counts(r.category_sun, r.utci_sun);
    for (std::size_t k = 0; k < s.category_hours.size(); ++k) s.category_hours[k] = {shade[k], sun[k]};
    return s;
}

// The steps depend on each other: wind and radiation masks first, then the mode, the radiant
// temperatures, the index, the statuses, and last the differences, labels and summary.
UtciResult analyze_utci(const UtciRequest& rq, ProgressSink* progress) {
    progress::check_cancelled(progress);
    const Eigen::Index n = rq.tdb.size();
    // An optional array that was not given reports the length n, so it passes the length check
    // below; one that was given reports its real size and must match.
    const auto given = [n](const auto& optional_array) {
        return optional_array ? Eigen::Index(optional_array->size()) : n;
    };
    detail::require_equal_lengths({{"tdb", n},
                                   {"rh_pct", rq.rh_pct.size()},
                                   {"wind_speed", rq.wind_speed.size()},
                                   {"horiz_ir", rq.horiz_ir.size()},
                                   {"ghi", rq.ghi.size()},
                                   {"dni", rq.dni.size()},
                                   {"dhi", rq.dhi.size()},
                                   {"months", given(rq.months)},
                                   {"days", given(rq.days)},
                                   {"hours", given(rq.hours)},
                                   {"analysis_status", given(rq.analysis_status)},
                                   {"radiation_physical_invalid", given(rq.radiation_physical_invalid)}});
    const UtciAssumptions& a = rq.assumptions;
    const bool allow = a.allow_boundary_estimate;

    UtciResult r;
    r.assumptions = a;
    r.scenario = rq.scenario;

    // Wind domain and radiation checks count every record, excluded ones included.
    r.wind_raw = rq.wind_speed * a.wind_factor;
    // An infinite wind would pass the upper comparison. The finite test keeps it out of both
    // masks, and the record loop treats it as missing instead.
    r.wind_outside_low = r.wind_raw.isFinite() && r.wind_raw < WIND_DOMAIN_LOW;
    r.wind_outside_high = r.wind_raw.isFinite() && r.wind_raw > WIND_DOMAIN_HIGH;
    // Clipping happens only with the caller's consent. Without it both clipped masks are false, so
    // boundary_estimate is false too, while the outside masks still report the hours.
    r.wind_clipped_low = allow ? r.wind_outside_low : BoolMask::Constant(n, false);
    r.wind_clipped_high = allow ? r.wind_outside_high : BoolMask::Constant(n, false);
    r.boundary_estimate = r.wind_clipped_low || r.wind_clipped_high;
    // With estimates allowed, 0.3 m/s becomes 0.5 and 20 m/s becomes 17; otherwise the index
    // receives the raw wind. wind_raw stays untouched for the masks and the missing test.
    r.wind_used = allow ? array_ops::nan_clip(r.wind_raw, WIND_DOMAIN_LOW, WIND_DOMAIN_HIGH) : r.wind_raw;

    r.radiation_missing.resize(n);
    // Outliers are held apart from missing radiation because the two lead to different statuses
    // below, INVALID and MISSING, although radiation_invalid joins them.
    BoolMask outlier(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double ir = rq.horiz_ir[i], g = rq.ghi[i], b = rq.dni[i], d = rq.dhi[i];
        r.radiation_missing[i] = radiation_missing(ir, g, b, d);
        outlier[i] = radiation_outlier(ir, g, b, d) || (rq.radiation_physical_invalid && (*rq.radiation_physical_invalid)[i]);
    }
    r.radiation_invalid = r.radiation_missing || outlier;
    r.radiation_clipped = r.radiation_invalid;

    // The mode is matched without regard to case. Empty text means quick, and any text other than
    // solar also runs as quick, with a warning only when solar was asked for.
    const QString requested = rq.calculation_mode.isEmpty() ? QStringLiteral("quick") : rq.calculation_mode.toLower();
    r.calculation_mode_requested = requested;
    const UtciScenario& sc = rq.scenario;
    // The sun's position needs all six of these; a single absent one sends the whole series to the
    // fixed projected area, not just some records.
    const bool solar_inputs = rq.months && rq.days && rq.hours && sc.latitude && sc.longitude && sc.timezone;
    if (requested == u"solar" && solar_inputs) {
        SolarAngles sun = solar_position(*rq.months, *rq.days, rq.hours->cast<double>(), *sc.latitude,
                                         *sc.longitude, *sc.timezone);
        // The factor has to be computed before the angles are moved into the result, because the
        // moves leave them unspecified.
        r.projected_area_used = solar_projected_area_factor(sun.altitude, sun.azimuth, sc.posture, sc.body_azimuth);
        r.solar_altitude = std::move(sun.altitude);
        r.solar_azimuth = std::move(sun.azimuth);
        r.calculation_mode_used = QStringLiteral("solar");
    } else {
        if (requested == u"solar")
            r.warnings << QStringLiteral("EPW位置或月日时信息不完整，已回退到固定投影系数快速情景。");
        // Quick mode fills arrays of full length as well, so consumers can index every per-record
        // array the same way in both modes.
        r.solar_altitude = Eigen::ArrayXd::Constant(n, NaN);
        r.solar_azimuth = Eigen::ArrayXd::Constant(n, NaN);
        r.projected_area_used = Eigen::ArrayXd::Constant(n, a.projected_area_factor);
        r.calculation_mode_used = QStringLiteral("quick");
    }
    const bool solar = r.calculation_mode_used == u"solar";
    r.method_version = QString::fromLatin1(solar ? MRT_SOLAR_VERSION : MRT_QUICK_VERSION);
    r.methods = {{QString::fromLatin1(UTCI_METHOD_ID), QString::fromLatin1(UTCI_METHOD_VERSION)},
                 {QString::fromLatin1(solar ? MRT_SOLAR_METHOD_ID : MRT_QUICK_METHOD_ID), r.method_version}};
    progress::check_cancelled(progress);

    const MrtParameters mrt_parameters{a.albedo,     a.projected_area_factor, a.shortwave_absorptivity,
                                       a.emissivity, a.sky_view_factor,       a.shade_transmittance};
    MrtScenarios mrt =
        epw_mrt_scenarios(rq.tdb, rq.horiz_ir, rq.ghi, rq.dni, rq.dhi, r.projected_area_used, mrt_parameters);
    progress::check_cancelled(progress);
    r.utci_shade = utci(rq.tdb, mrt.shade, r.wind_used, rq.rh_pct);
    progress::check_cancelled(progress);
    r.utci_sun = utci(rq.tdb, mrt.sun, r.wind_used, rq.rh_pct);
    progress::check_cancelled(progress);
    // The moves wait until both index runs have read the radiant temperatures.
    r.mrt_shade = std::move(mrt.shade);
    r.mrt_sun = std::move(mrt.sun);

    // Each record starts as VALID. A computed problem, a status from the caller and a boundary
    // estimate can then replace this in turn, the later step winning.
    r.quality_code.assign(std::size_t(n), RecordStatus::VALID);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double rh = rq.rh_pct[i];
        const bool rh_outside = rh < 0.0 || rh > 100.0;
        const bool missing = !std::isfinite(rq.tdb[i]) || !std::isfinite(rh) || !std::isfinite(r.wind_raw[i]) ||
                             r.radiation_missing[i];
        // Blanking all four values together keeps shade and sun comparable: a record is excluded
        // for both or for neither. The radiation test covers outliers as well as missing values.
        if (missing || r.radiation_invalid[i] || rh_outside || excluded_by_caller(rq.analysis_status, i))
            r.mrt_shade[i] = r.mrt_sun[i] = r.utci_shade[i] = r.utci_sun[i] = NaN;

        // Taken after the blanking, so it is false for every excluded record. Where nothing was
        // excluded, a false value means the index gave no result for at least one scenario.
        const bool both_finite = std::isfinite(r.utci_shade[i]) && std::isfinite(r.utci_sun[i]);
        RecordStatus& status = r.quality_code[std::size_t(i)];
        if (missing)
            status = RecordStatus::MISSING;
        else if (outlier[i] || rh_outside)
            status = RecordStatus::INVALID;
        else if (!both_finite)
            status = RecordStatus::OUT_OF_MODEL_DOMAIN;
        // A caller's MISSING, INVALID or SUSPECT replaces the status computed above; any other
        // supplied value leaves it as it is.
        if (rq.analysis_status) {
            const RecordStatus supplied = (*rq.analysis_status)[std::size_t(i)];
            if (supplied == RecordStatus::MISSING || supplied == RecordStatus::INVALID ||
                supplied == RecordStatus::SUSPECT)
                status = supplied;
        }
        // A clipped wind downgrades only records that still have both values, so an excluded hour
        // with 0.3 m/s wind is not relabelled as an estimate.
        if (r.boundary_estimate[i] && both_finite) status = RecordStatus::SUSPECT;
    }
    // Subtracting after the blanking makes the difference NaN wherever either scenario has no
    // value.
    r.utci_delta = r.utci_sun - r.utci_shade;

    if ((r.wind_outside_low || r.wind_outside_high).any())
        r.warnings << (allow ? QStringLiteral("超出0.5–17m/s的风速已按UTCI边界值估算，并标记为SUSPECT。")
                             : QStringLiteral("超出0.5–17m/s适用域的风速已返回N/A；可手动启用边界估算。"));
    r.category_shade = utci_categories(r.utci_shade);
    r.category_sun = utci_categories(r.utci_sun);
    progress::check_cancelled(progress);
    r.summary = summarize_utci_analysis(r);
    progress::check_cancelled(progress);
    return r;
}

}  // namespace outdoor_comfort
}  // namespace tavoline
