/*
 * Derives climate design figures from one weather file's hourly records: percentile dry bulbs with
 * coincident means, degree days, day and month summaries, extremes and yearly radiation. Each
 * analysis starts from cleaned values and a validity mask; summaries and percentiles use the valid
 * records, and results are cached per dataset and written to JSON. Dates are grouped into year
 * blocks, and annual figures average over the whole ones. A figure that cannot be computed is NaN
 * rather than 0, and the formatting functions at the end turn the JSON form into display text.
 */
#include "core/design_conditions.h"

#include "core/array_ops.h"
#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/psychrometrics.h"
#include "core/record_years.h"
#include "core/result_cache.h"
#include "core/text_format.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <iterator>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using ordered_json = nlohmann::ordered_json;

std::string u8(const QString& text) { return text.toStdString(); }

ordered_json string_list(const QStringList& list) {
    ordered_json out = ordered_json::array();
    for (const QString& s : list) out.push_back(u8(s));
    return out;
}

// Serves numeric arrays and boolean masks alike. A NaN element stays a floating-point value here
// and becomes null when nlohmann dumps the document.
template <class Array>
ordered_json json_array(const Array& values) {
    ordered_json out = ordered_json::array();
    for (Eigen::Index i = 0; i < values.size(); ++i) out.push_back(values[i]);
    return out;
}

ordered_json mask_json(const QualityMask& m) {
    ordered_json causes = ordered_json::object();
    for (const auto& [key, indices] : m.causes) causes[u8(key)] = indices;
    ordered_json status = ordered_json::array();
    for (const RecordStatus s : m.status) status.push_back(u8(data_quality::record_status_text(s)));
    return {{"method_id", u8(m.method_id)},
            {"algorithm_version", u8(m.algorithm_version)},
            {"time_method_id", u8(m.time_method_id)},
            {"time_algorithm_version", u8(m.time_algorithm_version)},
            {"module", u8(m.module)},
            {"module_label", u8(m.module_label)},
            {"required_fields", string_list(m.required_fields)},
            {"valid", json_array(m.valid)},
            {"excluded", json_array(m.excluded)},
            {"missing", json_array(m.missing)},
            {"invalid", json_array(m.invalid)},
            {"suspect", json_array(m.suspect)},
            {"status", std::move(status)},
            {"causes", std::move(causes)},
            {"valid_count", m.valid_count},
            {"excluded_count", m.excluded_count},
            {"applicability", u8(m.applicability)}};
}

// The values where the mask holds, in record order.
Eigen::ArrayXd selected(const Eigen::ArrayXd& values, const BoolMask& mask) {
    // The mask's count fixes the length, so k cannot run past the end; values must be as long as
    // the mask. The result is packed: 5, 6, 7 under 1, 0, 1 gives 5, 7. Two series therefore stay
    // aligned only when selected with the same mask.
    Eigen::ArrayXd out(mask.count());
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < mask.size(); ++i)
        if (mask[i]) out[k++] = values[i];
    return out;
}

Eigen::ArrayXd finite_only(const Eigen::ArrayXd& values) { return selected(values, values.isFinite()); }

// NaN values under a true mask are dropped first, so the divisor is the number of finite values.
// With none left the answer is NaN, since 0 would pass for a real measurement.
double masked_mean(const Eigen::ArrayXd& values, const BoolMask& mask) {
    const Eigen::ArrayXd v = finite_only(selected(values, mask));
    return v.size() == 0 ? NaN : array_ops::compensated_mean(v);
}

// The emptiness test has to come first: Eigen's maxCoeff has no defined result on an empty array.
double finite_max(const Eigen::ArrayXd& values) {
    const Eigen::ArrayXd v = finite_only(values);
    return v.size() == 0 ? NaN : v.maxCoeff();
}

double finite_min(const Eigen::ArrayXd& values) {
    const Eigen::ArrayXd v = finite_only(values);
    return v.size() == 0 ? NaN : v.minCoeff();
}

// Speed-unweighted vector mean of the unit vectors, in [0, 360); calm hours count too.
double vector_mean_direction(const Eigen::ArrayXd& directions, const BoolMask& mask) {
    // Averaging sines and cosines avoids the break at north: 350° and 30° have mean sine 0.163 and
    // mean cosine 0.925, whose angle is 10°, where the plain average would be 190°.
    const Eigen::ArrayXd d = finite_only(selected(directions, mask)) * (std::numbers::pi / 180.0);
    if (d.size() == 0) return NaN;
    const double s = d.sin().mean(), c = d.cos().mean();
    if (s == 0.0 && c == 0.0) return 0.0;
    const double deg = std::atan2(s, c) * 180.0 / std::numbers::pi;
    // atan2 answers in -180 to 180, so a full turn is added before taking the remainder: -90
    // becomes 270, while 90 becomes 450 and then 90 again.
    const double wrapped = std::fmod(deg + 360.0, 360.0);
    return wrapped >= 360.0 ? 0.0 : wrapped;
}

QString policy_text() { return u"仅24个有效且时间索引不重复的逐时记录形成日平均；不插值。"_s; }

QString annual_mean_policy(std::int64_t years) {
    return years == 0 ? u"记录分属多个自然年但没有完整的自然年，年度值无法计算。"_s
                      : u"记录分属多个自然年：按各自日期分日，年度值为%1个完整自然年的年均。"_s.arg(years);
}

QString sample_policy(std::int64_t years) {
    return u"记录的年份不能区分各年（重复、混杂或日期不在其年份中）：记录作为一个样本，按先后顺序每跨一次年末计一个年周期，"
           u"年度值为%1个完整年周期的年均。"_s.arg(years);
}

// Month and day of the calendar records (month 1..12, day 1..31) as key month × 100 + day.
constexpr int KEY_SPACE = 12 * 100 + 31 + 1;

// Keys run from 101 for 1 January to 1231 for 31 December, all below KEY_SPACE, so a key can index
// a block directly. Out-of-range input gives -1, which DayBlocks::slot turns into no slot.
int day_key(std::int64_t month, std::int64_t day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
    return int(month * 100 + day);
}

// Days in the calendar year, 29 February counted in a leap year.
int days_in_year(std::int64_t year) { return QDate::isLeapYear(int(year)) ? 366 : 365; }

// The day slots of the records: one block of day keys for all records within one year end
// cycle (a typical year's dates are its days), one block per cycle where the records run across
// year ends; and which blocks are whole years, the ones annual figures take.
struct DayBlocks {
    record_years::Layout years;
    // One flag per slot, KEY_SPACE slots to a block, set by any record dated there whether its
    // values are valid or not.
    std::vector<char> present;
    // One flag per block; the number set becomes the divisor of the annual averages.
    std::vector<char> whole_block;

    bool by_cycle() const { return years.basis != record_years::Basis::dates; }
    // The record's slot; none where its date is out of range.
    std::optional<std::size_t> slot(const EPWData& ds, Eigen::Index i) const {
        const int key = day_key(ds.month[i], ds.day[i]);
        if (key < 0) return std::nullopt;
        if (!by_cycle()) return std::size_t(key);
        // Division and remainder by KEY_SPACE undo this sum: 29 February in cycle 2 is 229 + 2 ×
        // 1232 = 2693, and 2693 / 1232 gives block 2 with key 229 left over.
        return std::size_t(key) + std::size_t(years.cycle[i]) * KEY_SPACE;
    }
    bool counted(std::size_t slot) const { return whole_block[slot / KEY_SPACE] != 0; }
};

// Dates are marked in a first pass, because only then can the distinct dates of a block be
// compared with the length of its year. Records sharing a date set the same flag, so 24 hourly
// records count as one day.
DayBlocks day_blocks(const EPWData& ds) {
    DayBlocks b{record_years::layout(ds.time_columns()), {}, {}};
    // At least one block is kept, so present and whole_block are not empty when the layout reports
    // no cycles.
    const std::size_t blocks = b.by_cycle() ? std::size_t(std::max<Eigen::Index>(b.years.cycles(), 1)) : 1;
    b.present.assign(blocks * KEY_SPACE, 0);
    for (Eigen::Index i = 0; i < ds.n_rows; ++i)
        if (const auto slot = b.slot(ds, i)) b.present[*slot] = 1;
    // A calendar year counts when every date of it is present; a cycle of a sample of several
    // when it holds a year's dates (366 with a 29 February); one block, a year's dates or not.
    b.whole_block.assign(blocks, 1);
    // The single block of a typical year or a one-cycle sample skips this test and stays whole, so
    // it yields annual figures even when dates are missing. A lone calendar year is tested.
    if (blocks > 1 || b.years.basis == record_years::Basis::calendar_years)
        for (std::size_t k = 0; k < blocks; ++k) {
            const auto begin = b.present.begin() + std::ptrdiff_t(k * KEY_SPACE);
            const int days = b.years.basis == record_years::Basis::calendar_years ? days_in_year(b.years.cycle_year[k])
                                                                                   : 365 + b.years.cycle_feb29[k];
            // A leap calendar year with one date missing has 365 flags against 366 days, so it is
            // not whole and its records stay out of the annual figures.
            b.whole_block[k] = std::count(begin, begin + KEY_SPACE, 1) >= days;
        }
    return b;
}

// A yearly sum: over the valid records of the whole calendar years, divided by their number
// (one where a typical year's dates are the year); NaN without a whole year or a valid record.
double annual_mean_sum(const EPWData& ds, const Eigen::ArrayXd& values, const BoolMask& valid, std::int64_t years) {
    // Rebuilt from the same dates as in daily_summary_of, so the hours kept belong to the whole
    // years counted there. The caller has to pass that same count as years.
    const DayBlocks blocks = day_blocks(ds);
    BoolMask taken = valid;
    for (Eigen::Index i = 0; i < ds.n_rows; ++i) {
        if (!taken[i]) continue;
        const auto slot = blocks.slot(ds, i);
        taken[i] = slot && blocks.counted(*slot);
    }
    if (years <= 0 || !taken.any()) return NaN;
    // Hours missing from a whole year are neither filled in nor scaled up: two whole years summing
    // to 3,000,000 give 1,500,000 however many valid hours stand behind them.
    return array_ops::compensated_sum(selected(values, taken)) / double(years);
}

// One decimal is part of the key's spelling: 0.4 between cool_ and _ gives cool_0.4_. PREVIEW_KEYS
// has to match that spelling exactly.
std::string key_with_number(std::string_view prefix, double number, std::string_view suffix = {}) {
    std::string key(prefix);
    key += text_format::fixed(number, 1);
    key += suffix;
    return key;
}

// The companions of the records in `hours`, psychrometric-valid ones, NaN elsewhere. Each
// record's companions are its own, whichever others are computed beside it.
struct Companions {
    // Indexed by record at full length, so the masks of the other series apply directly; in °C,
    // °C, g/kg and kJ/kg.
    Eigen::ArrayXd wet_bulb, dew_point, humidity_ratio_gkg, enthalpy;
};

Companions psychrometric_companions(const PsychrometricSeries& psy, const BoolMask& hours) {
    const Eigen::Index n = psy.drybulb.size();
    Companions c{Eigen::ArrayXd::Constant(n, NaN), Eigen::ArrayXd::Constant(n, NaN),
                 Eigen::ArrayXd::Constant(n, NaN), Eigen::ArrayXd::Constant(n, NaN)};
    // The three inputs are packed with the same mask, so entry k of each belongs to the same
    // record. An empty selection returns the all-NaN arrays without calling the psychrometric
    // routine.
    const Eigen::ArrayXd tdb = selected(psy.drybulb, hours);
    if (tdb.size() == 0) return c;
    // The routine takes kPa and a fraction, while the series holds Pa and percent: 101325 becomes
    // 101.325 and 50 becomes 0.5.
    const Eigen::ArrayXd p_kpa = selected(psy.pressure_pa, hours) / 1000.0;
    const Eigen::ArrayXd rh = selected(psy.rh, hours) / 100.0;
    const PsychroRhArrays r = psychrometrics::from_Tdb_p_RH(tdb, p_kpa, rh);
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        // k advances on selected records only, in the order selected() packed them; advancing it
        // on skipped records would put results on the wrong hours.
        if (!hours[i]) continue;
        c.wet_bulb[i] = r.twb_C[k];
        c.dew_point[i] = r.tdew_C[k];
        c.humidity_ratio_gkg[i] = 1000.0 * r.W_kgkg[k];
        c.enthalpy[i] = r.h_kJkg[k];
        ++k;
    }
    return c;
}

DegreeDayResult degree_days_of(const DailyTemperatureSummary& daily, double base_c) {
    DegreeDayResult r;
    r.method_id = QString::fromLatin1(design_conditions::DEGREE_DAY_METHOD_ID);
    r.algorithm_version = QString::fromLatin1(design_conditions::DEGREE_DAY_METHOD_VERSION);
    r.base_c = base_c;
    // An empty selection gives NaN from hdd_cdd, and zero whole years gives NaN here before any
    // division. A month without a complete day is therefore NaN while the annual total still sums
    // the other days.
    const auto annual = [&daily, base_c](const BoolMask& days) {
        const auto totals = design_conditions::hdd_cdd(selected(daily.mean, days), base_c);
        if (daily.years == 0) return design_conditions::HddCdd{NaN, NaN};
        const double years = double(daily.years);
        return design_conditions::HddCdd{totals.hdd / years, totals.cdd / years};
    };
    // complete says that the mean rests on 24 hours, counted that the day lies in a whole year. If
    // two whole years hold 5000 heating degree days together, hdd is 2500.
    const BoolMask counted = daily.complete && daily.counted;
    const auto totals = annual(counted);
    r.hdd = totals.hdd;
    r.cdd = totals.cdd;
    for (int m = 1; m <= 12; ++m) {
        const auto month = annual(counted && (daily.month == std::int64_t(m)));
        r.monthly_hdd[std::size_t(m - 1)] = month.hdd;
        r.monthly_cdd[std::size_t(m - 1)] = month.cdd;
    }
    r.theoretical_days = daily.theoretical_days;
    r.valid_days = daily.valid_days;
    r.excluded_days = daily.excluded_days;
    r.years = daily.years;
    r.sample = daily.sample;
    r.policy = daily.policy;
    return r;
}

// The base is part of the cache key, and NaN or infinity has no JSON number form, so such a base
// is refused before the cache is asked.
void require_finite_base(double base_c) {
    if (!std::isfinite(base_c)) throw ValueError(u"度日基准温度必须为有限数值"_s);
}

// The degree days at a base, cached; `daily` gives the day summary they are counted from when
// they are not, so that a caller holding it already does not have it taken again.
template <class Daily>
DegreeDayResult cached_degree_days(const std::shared_ptr<const EPWData>& dataset, double base_c, Daily&& daily) {
    require_finite_base(base_c);
    // daily() runs inside the callable, so it is not called for a cached answer. The base is the
    // sole parameter that tells stored results of one dataset apart; any further input to
    // degree_days_of has to be added to the key.
    return result_cache::weather_result(
        dataset, "degree_days", [&] { return degree_days_of(daily(), base_c); }, nlohmann::json{{"base_c", base_c}});
}

QString format_quality_line(std::int64_t temperature, std::int64_t psychro, std::int64_t total, std::int64_t days,
                            std::int64_t all_days, std::int64_t years, const QString& note) {
    using design_conditions::days_a_year;
    using text_format::qgrouped;
    // %2 is used twice, so the psychrometric hours are shown against the temperature total. Days
    // pass through days_a_year, which turns totals over several years into a yearly average.
    return u"温度有效 %1/%2 小时；湿空气伴随量有效 %3/%2 小时；度日有效 %4/%5 天%6"_s.arg(
        qgrouped(temperature), qgrouped(total), qgrouped(psychro), days_a_year(double(days), years),
        days_a_year(double(all_days), years), note);
}

// Walks the path one object at a time and answers 0 for a missing step, a non-object on the way or
// a value that is not a number, so an incomplete record still gives a line of text.
std::int64_t count_at(const ordered_json& record, std::initializer_list<const char*> path) {
    const ordered_json* node = &record;
    for (const char* key : path) {
        if (!node->is_object()) return 0;
        const auto it = node->find(key);
        if (it == node->end()) return 0;
        node = &*it;
    }
    if (node->is_number_integer()) return node->get<std::int64_t>();
    // A count read back from a damaged copy may be any real; only a representable one converts.
    const double v = node->is_number_float() ? node->get<double>() : 0.0;
    // Converting a real outside the range of std::int64_t is undefined, so the limit lies just
    // under 2^63, about 9.22e18. Fractions are cut toward zero.
    return std::isfinite(v) && std::abs(v) < 9.0e18 ? std::int64_t(v) : 0;
}

// The years a record's annual figures are over; 1 where a record written before years were
// counted holds none.
std::int64_t years_at(const ordered_json& record, std::initializer_list<const char*> path) {
    // The default differs from count_at: a missing step means 1 year, whereas an entry that is
    // present but null, negative or not numeric becomes 0, which reads as no whole year.
    const ordered_json* node = &record;
    for (const char* key : path) {
        if (!node->is_object() || !node->contains(key)) return 1;
        node = &node->at(key);
    }
    return std::max<std::int64_t>(count_at(*node, {}), 0);
}

// A heating design dry bulb and the hours it stands for: the valid dry bulbs at or below it.
struct HeatingHours {
    double drybulb;
    BoolMask hours;
};

// The comparison includes the level itself, so a level equal to the coldest record still selects
// that record. A NaN dry bulb compares false and drops out.
HeatingHours heating_hours(const TemperatureSeries& temp, double drybulb) {
    return {drybulb, temp.valid && (temp.drybulb <= drybulb)};
}

// Throwing here keeps an empty sample away from the callers, which take percentiles of the values
// or divide by their number.
Eigen::ArrayXd valid_drybulbs(const TemperatureSeries& temp) {
    if (temp.quality.valid_count == 0) throw ValueError(u"当前EPW没有可用于设计参数的有效干球温度记录"_s);
    return selected(temp.drybulb, temp.valid);
}

}  // namespace

namespace design_conditions {
namespace {

// The series and summaries of one dataset from its time report, taken once: every mask of the
// design figures checks the same records' times.
TemperatureSeries temperature_series_of(const EPWData& ds, const SequenceReport& sequence);
PsychrometricSeries psychrometric_series_of(const EPWData& ds, const SequenceReport& sequence);
WindSeries wind_series_of(const EPWData& ds, const SequenceReport& sequence);
RadiationSeries radiation_series_of(const EPWData& ds, const SequenceReport& sequence);
DailyTemperatureSummary daily_summary_of(const EPWData& ds, const TemperatureSeries& temp);
MonthlyTemperatureSummary monthly_summary_of(const EPWData& ds, const TemperatureSeries& temp);

}  // namespace
}  // namespace design_conditions

namespace {

// The figures the overview's preview shows; the heating and cooling ones of the design levels
// at either end, whose coincident means read the companions of only the hours they select.
constexpr std::string_view PREVIEW_KEYS[] = {"HDD_18.3",       "CDD_18.3",       "cool_0.4_DB", "cool_0.4_MCWB",
                                             "cool_0.4_DP",    "heat_99.6_DB",   "heat_99.6_MCWB", "RH_mean",
                                             "GHI_sum"};

// The scope decides which keys are stored and which hours get companions; masks, summaries and
// percentile levels are worked out in full for both.
enum class DesignScope { all, preview };

// The order of the steps matters: percentile levels come first, they select the hours, the hours
// decide which companions are computed, and the coincident means read those. Values are stored in
// the order of the put calls, which is also their order in the JSON.
DesignResult calculate_design(const std::shared_ptr<const EPWData>& dataset, DesignScope scope) {
    using namespace design_conditions;
    const EPWData& ds = *dataset;
    const SequenceReport sequence = ds.time_quality_report();
    const TemperatureSeries temp = temperature_series_of(ds, sequence);
    const Eigen::ArrayXd valid_db = valid_drybulbs(temp);
    const PsychrometricSeries psy = psychrometric_series_of(ds, sequence);
    const WindSeries wind = wind_series_of(ds, sequence);
    const RadiationSeries rad = radiation_series_of(ds, sequence);
    const QualityMask humidity = data_quality::analysis_quality(ds, sequence, u"design_humidity"_s);
    const DailyTemperatureSummary daily = daily_summary_of(ds, temp);
    const MonthlyTemperatureSummary monthly = monthly_summary_of(ds, temp);

    const auto wanted = [scope](std::string_view key) {
        return scope == DesignScope::all || std::find(std::begin(PREVIEW_KEYS), std::end(PREVIEW_KEYS), key) != std::end(PREVIEW_KEYS);
    };
    DesignResult result;
    // A value is computed only for a key the scope holds.
    const auto put = [&result, &wanted](std::string key, auto&& value) {
        // The value arrives as a callable, so a key out of scope costs little more than its name.
        // DesignResult::value returns the first match, so a key should be put once.
        if (wanted(key)) result.values.emplace_back(std::move(key), double(value()));
    };

    // This call stands outside put, so the preview also works out the degree days of each base.
    // daily is lent by reference, so no second day summary is built.
    for (const double base : DESIGN_BASES_C) {
        const DegreeDayResult dd = cached_degree_days(dataset, base, [&daily]() -> const DailyTemperatureSummary& { return daily; });
        put(key_with_number("HDD_", base), [&] { return dd.hdd; });
        put(key_with_number("CDD_", base), [&] { return dd.cdd; });
    }

    // The national items allow a number of days or hours a year: over several years, that many
    // times the years.
    const double years = double(std::max<std::int64_t>(daily.years, 1));
    // years is at least 1 even without a whole year, so the allowances of 50 hours, 5 days and 1
    // day below do not shrink to zero. n_hours is above zero because valid_drybulbs has refused an
    // empty sample.
    const double n_hours = double(valid_db.size());
    // Every dry-bulb percentile from one sort of the valid dry bulbs: cooling, heating, summer.
    Eigen::ArrayXd db_levels(Eigen::Index(COOLING_EXCEEDANCE_PCT.size() + HEATING_LOWER_PCT.size() + 1));
    Eigen::Index level = 0;
    // An exceedance becomes a percentile from below: a level exceeded 0.4% of the time is
    // percentile 99.6. The heating entries are lower percentiles already.
    for (const double q : COOLING_EXCEEDANCE_PCT) db_levels[level++] = 100.0 - q;
    for (const double p : HEATING_LOWER_PCT) db_levels[level++] = p;
    // The summer level leaves 50 hours a year above it: for one year of 8760 valid hours, 50 /
    // 8760 is 0.571%, giving percentile 99.429. With 40 hours the formula gives -25, which is
    // raised to 0.
    db_levels[level] = std::max(0.0, 100.0 - 50.0 * years / n_hours * 100.0);
    const Eigen::ArrayXd db_at = array_ops::nanpercentile(valid_db, db_levels);

    // The hours each level selects, and the companions of those whose keys the scope holds.
    const BoolMask& pv = psy.valid;
    const BoolMask& wv = wind.valid;
    std::vector<BoolMask> cooling_hours, heating_hours_of_level;
    // db_at keeps the order in which db_levels was filled, and level walks it in step with the
    // loops: cooling, heating, then summer. HEATING_PERCENTILES names the levels whose percentiles
    // HEATING_LOWER_PCT holds, so the two lists need equal length and order.
    level = 0;
    for (std::size_t k = 0; k < COOLING_EXCEEDANCE_PCT.size(); ++k)
        cooling_hours.push_back(temp.valid && (temp.drybulb >= db_at[level++]));
    for (std::size_t k = 0; k < HEATING_PERCENTILES.size(); ++k)
        heating_hours_of_level.push_back(heating_hours(temp, db_at[level++]).hours);
    // The full scope starts with all hours, as gb_summer_ac_wb and DP_max read the companions of
    // every psychrometric-valid record. The preview starts with none and adds the hours of its
    // levels.
    BoolMask companion_hours = BoolMask::Constant(ds.n_rows, scope == DesignScope::all);
    // A key that reads companions outside a cooling or heating level, such as DP_max, is not
    // covered by this test. Adding one to PREVIEW_KEYS means adding its hours to companion_hours
    // too; otherwise finite_max drops the NaN companions and the maximum covers too few records.
    const auto wants_companions = [&wanted](const std::string& prefix) {
        return wanted(prefix + "MCWB") || wanted(prefix + "DP") || wanted(prefix + "HR") || wanted(prefix + "EN");
    };
    for (std::size_t k = 0; k < COOLING_EXCEEDANCE_PCT.size(); ++k)
        if (wants_companions(key_with_number("cool_", COOLING_EXCEEDANCE_PCT[k], "_")))
            companion_hours = companion_hours || cooling_hours[k];
    for (std::size_t k = 0; k < HEATING_PERCENTILES.size(); ++k)
        if (wants_companions(key_with_number("heat_", HEATING_PERCENTILES[k], "_")))
            companion_hours = companion_hours || heating_hours_of_level[k];
    const Companions comp = psychrometric_companions(psy, companion_hours && pv);

    level = 0;
    for (std::size_t k = 0; k < COOLING_EXCEEDANCE_PCT.size(); ++k) {
        const double q = COOLING_EXCEEDANCE_PCT[k];
        const double t = db_at[level++];
        const BoolMask& hours = cooling_hours[k];
        const std::string prefix = key_with_number("cool_", q, "_");
        put(prefix + "DB", [&] { return t; });
        // Each coincident mean takes the selected hours that also pass the check of its own
        // fields, so a record that fails the wind check still counts for the wet bulb, and the
        // other way round.
        put(prefix + "MCWB", [&] { return masked_mean(comp.wet_bulb, hours && pv); });
        put(prefix + "DP", [&] { return masked_mean(comp.dew_point, hours && pv); });
        put(prefix + "HR", [&] { return masked_mean(comp.humidity_ratio_gkg, hours && pv); });
        put(prefix + "EN", [&] { return masked_mean(comp.enthalpy, hours && pv); });
        put(prefix + "WS", [&] { return masked_mean(wind.speed, hours && wv); });
        put(prefix + "WD", [&] { return vector_mean_direction(wind.direction, hours && wv); });
    }
    for (std::size_t k = 0; k < HEATING_PERCENTILES.size(); ++k) {
        const double t = db_at[level++];
        const BoolMask& hours = heating_hours_of_level[k];
        const std::string prefix = key_with_number("heat_", HEATING_PERCENTILES[k], "_");
        put(prefix + "DB", [&] { return t; });
        put(prefix + "MCWB", [&] { return masked_mean(comp.wet_bulb, hours && pv); });
        put(prefix + "WS", [&] { return masked_mean(wind.speed, hours && wv); });
        put(prefix + "WD", [&] { return vector_mean_direction(wind.direction, hours && wv); });
    }

    const Eigen::ArrayXd complete_means = design_conditions::annual_day_means(daily);
    const double n_days = double(complete_means.size());
    // Leaves 5 days a year below the level: 5 / 365 gives percentile 1.37, and two years give 10 /
    // 730, the same. Fewer than 5 days would pass 100, hence the bound; no days at all gives NaN
    // before the division.
    put("gb_winter_heat", [&] { return n_days == 0 ? NaN : array_ops::nanpercentile(complete_means, std::min(100.0, 5.0 * years / n_days * 100.0)); });
    put("gb_winter_ac", [&] { return n_days == 0 ? NaN : array_ops::nanpercentile(complete_means, std::min(100.0, 1.0 * years / n_days * 100.0)); });

    // Months count from 1, so 0 means none found yet. Strict comparisons keep the earlier month on
    // a tie. NaN means are skipped because a NaN taken first would never be replaced, ordering
    // comparisons with it being false.
    int hot = 0, cold = 0;
    for (const MonthlyTemperatureRow& row : monthly.rows) {
        if (!std::isfinite(row.mean)) continue;
        if (hot == 0 || row.mean > monthly.rows[std::size_t(hot - 1)].mean) hot = row.month;
        if (cold == 0 || row.mean < monthly.rows[std::size_t(cold - 1)].mean) cold = row.month;
    }
    put("hot_month", [&] { return hot == 0 ? NaN : double(hot); });
    put("cold_month", [&] { return cold == 0 ? NaN : double(cold); });
    put("gb_winter_vent", [&] { return cold == 0 ? NaN : monthly.rows[std::size_t(cold - 1)].mean; });
    // Averages the valid hour-14 dry bulbs of the hottest month over the years that hold it, whole
    // or not.
    put("gb_summer_vent", [&] { return hot == 0 ? NaN : masked_mean(temp.drybulb, temp.valid && (ds.month == std::int64_t(hot)) && (ds.hour == std::int64_t(14))); });

    // The cooling and heating loops have moved level past their own entries, so it now stands on
    // the last one, the summer level.
    const double summer_db = db_at[level];
    put("gb_summer_ac_db", [&] { return summer_db; });
    // The 50 hours are counted against the psychrometric-valid records here, which may number
    // fewer than the valid dry bulbs, so the percentile is worked out anew from m_hours.
    put("gb_summer_ac_wb", [&] {
        const double m_hours = double(pv.count());
        return m_hours == 0 ? NaN
                            : array_ops::nanpercentile(finite_only(selected(comp.wet_bulb, pv)),
                                                       std::max(0.0, 100.0 - 50.0 * years / m_hours * 100.0));
    });
    const BoolMask hottest = temp.valid && (temp.drybulb >= summer_db);
    put("gb_summer_ac_hr", [&] { return masked_mean(comp.humidity_ratio_gkg, hottest && pv); });
    put("gb_summer_ac_en", [&] { return masked_mean(comp.enthalpy, hottest && pv); });

    put("DB_max", [&] { return valid_db.maxCoeff(); });
    put("DB_min", [&] { return valid_db.minCoeff(); });
    put("DB_mean", [&] { return array_ops::compensated_mean(valid_db); });
    put("DP_max", [&] { return finite_max(selected(comp.dew_point, pv)); });
    put("DP_min", [&] { return finite_min(selected(comp.dew_point, pv)); });
    put("MCWB_max", [&] { return finite_max(selected(comp.wet_bulb, pv)); });
    put("RH_mean", [&] { return masked_mean(epw_io::clean_values(u"rh", ds.get(u"rh")), humidity.valid); });
    put("WS_max", [&] { return finite_max(selected(wind.speed, wv)); });
    put("GHI_sum", [&] { return annual_mean_sum(ds, rad.ghi, rad.valid, daily.years); });

    // quality_summary_text reads the temperature and psychrometric groups by these names; under
    // another name it would show 0 hours.
    result.quality.groups = {{"temperature", _quality_summary(temp.quality)},
                             {"psychrometric", _quality_summary(psy.quality)},
                             {"humidity", _quality_summary(humidity)},
                             {"wind", _quality_summary(wind.quality)},
                             {"radiation", _quality_summary(rad.quality)}};
    result.quality.degree_days = {daily.theoretical_days, daily.valid_days, daily.excluded_days, daily.policy, daily.years, daily.sample};
    result.provenance.registered_method = analysis_methods::algorithm_registry().at("design");
    // The cache's digest of the dataset: hashed again only when an edit was noted meanwhile.
    result.provenance.input_sha256 = result_cache::working_digest(dataset);
    return result;
}

}  // namespace

// ---------------------------------------------------------------- records

ordered_json QualitySummary::to_json() const {
    ordered_json reasons = ordered_json::object();
    for (const auto& [cause, count] : exclusion_reasons) reasons[u8(cause)] = count;
    return {{"method_id", u8(method_id)},
            {"algorithm_version", u8(algorithm_version)},
            {"required_fields", string_list(required_fields)},
            {"theoretical_hours", theoretical_hours},
            {"valid_hours", valid_hours},
            {"excluded_hours", excluded_hours},
            {"status", u8(status)},
            {"exclusion_reasons", std::move(reasons)},
            {"applicability", u8(applicability)}};
}

// The day table is written as parallel columns: entry k of each array describes the same date.
// Means of incomplete days are NaN and turn into null in dumped text.
ordered_json DailyTemperatureSummary::to_json() const {
    return {{"method_id", u8(method_id)},
            {"algorithm_version", u8(algorithm_version)},
            {"year", json_array(year)},
            {"month", json_array(month)},
            {"day", json_array(day)},
            {"mean", json_array(mean)},
            {"valid_hour_count", json_array(valid_hour_count)},
            {"complete", json_array(complete)},
            {"counted", json_array(counted)},
            {"theoretical_days", theoretical_days},
            {"valid_days", valid_days},
            {"excluded_days", excluded_days},
            {"years", years},
            {"sample", sample},
            {"hour_quality", hour_quality.to_json()},
            {"policy", u8(policy)}};
}

ordered_json DegreeDayResult::to_json() const {
    return {{"method_id", u8(method_id)},
            {"algorithm_version", u8(algorithm_version)},
            {"base_c", base_c},
            {"hdd", hdd},
            {"cdd", cdd},
            {"monthly_hdd", monthly_hdd},
            {"monthly_cdd", monthly_cdd},
            {"theoretical_days", theoretical_days},
            {"valid_days", valid_days},
            {"excluded_days", excluded_days},
            {"years", years},
            {"sample", sample},
            {"policy", u8(policy)}};
}

ordered_json MonthlyTemperatureSummary::to_json() const {
    ordered_json out_rows = ordered_json::array();
    for (const MonthlyTemperatureRow& r : rows) {
        out_rows.push_back({{"month", r.month},
                            {"mean", r.mean},
                            {"minimum", r.minimum},
                            {"maximum", r.maximum},
                            {"theoretical_hours", r.theoretical_hours},
                            {"valid_hours", r.valid_hours},
                            {"excluded_hours", r.excluded_hours}});
    }
    return {{"method_id", u8(method_id)},
            {"algorithm_version", u8(algorithm_version)},
            {"rows", std::move(out_rows)},
            {"quality", quality.to_json()}};
}

ordered_json TemperatureHistogram::to_json() const {
    return {{"edges", json_array(edges)},
            {"counts", json_array(counts)},
            {"bin_width_c", bin_width_c},
            {"quality", quality.to_json()}};
}

ordered_json PsychrometricSeries::to_json() const {
    return {{"drybulb", json_array(drybulb)},
            {"rh", json_array(rh)},
            {"pressure_pa", json_array(pressure_pa)},
            {"valid", json_array(valid)},
            {"quality", mask_json(quality)}};
}

// The levels and the percentile rule travel with the result, so a stored copy states how it was
// obtained. By that rule, P = 50 over 4 values gives h = 1.5, halfway between the second and
// third.
ordered_json DesignProvenance::to_json() const {
    using namespace design_conditions;
    return {{"source_kind", "CURRENT_EPW_EMPIRICAL"},
            {"method_id", DESIGN_METHOD_ID},
            {"algorithm_version", DESIGN_METHOD_VERSION},
            {"official_long_term_value", false},
            {"note", "由当前EPW有效逐时样本经验重算；正式选型应核对官方长期设计条件。"},
            {"applicability", "单个EPW的经验筛查与方案对比，不代替多年站点设计参数。"},
            {"input_sha256", u8(input_sha256)},
            {"input_parameters",
             {{"cooling_exceedance_pct", COOLING_EXCEEDANCE_PCT},
              {"heating_percentiles", HEATING_PERCENTILES},
              {"percentile_method", "有效值升序排列后按最近秩线性插值：h=(n-1)·P/100"}}},
            {"registered_method", registered_method.to_json()}};
}

// Returns a reference into this object, which must therefore outlive its use. An unknown name
// throws instead of giving an empty summary.
const QualitySummary& DesignQuality::group(std::string_view name) const {
    for (const auto& [key, summary] : groups)
        if (key == name) return summary;
    throw KeyError(u"未知质量分组：%1"_s.arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
}

// annual_years, annual_sample and quality_summary_text look figures up by these names and this
// nesting, so a change here has to be made there as well.
ordered_json DesignQuality::to_json() const {
    ordered_json out_groups = ordered_json::object();
    for (const auto& [key, summary] : groups) out_groups[key] = summary.to_json();
    return {{"method_id", design_conditions::DESIGN_QUALITY_METHOD_ID},
            {"algorithm_version", design_conditions::DESIGN_METHOD_VERSION},
            {"groups", std::move(out_groups)},
            {"degree_days",
             {{"method_id", design_conditions::DEGREE_DAY_METHOD_ID},
              {"algorithm_version", design_conditions::DEGREE_DAY_METHOD_VERSION},
              {"theoretical_days", degree_days.theoretical_days},
              {"valid_days", degree_days.valid_days},
              {"excluded_days", degree_days.excluded_days},
              {"years", degree_days.years},
              {"sample", degree_days.sample},
              {"policy", u8(degree_days.policy)}}},
            {"policy", "按结果所需字段分别筛查；缺失、物理越界、重复或非法时间被排除；不插值、不以0替代不可计算结果。"}};
}

bool DesignResult::contains(std::string_view key) const {
    return std::any_of(values.begin(), values.end(), [key](const auto& kv) { return kv.first == key; });
}

// An absent key throws, while a key whose figure could not be computed returns NaN. A preview
// result holds no keys beyond PREVIEW_KEYS.
double DesignResult::value(std::string_view key) const {
    for (const auto& [k, v] : values)
        if (k == key) return v;
    throw KeyError(u"未知设计参数：%1"_s.arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

ordered_json DesignResult::to_json() const {
    ordered_json out = {{"_provenance", provenance.to_json()}, {"_quality", quality.to_json()}};
    for (const auto& [key, v] : values) {
        // Month numbers are stored as doubles and written as integers, 7 rather than 7.0. The
        // finite test comes first because converting NaN to an integer is undefined.
        const bool month = key == "hot_month" || key == "cold_month";
        if (month && std::isfinite(v)) out[key] = std::int64_t(v);
        else out[key] = v;
    }
    return out;
}

namespace design_conditions {

// ---------------------------------------------------------------- series

namespace {

// The mask is copied before q is moved into the result, so valid and quality.valid hold the same
// flags. The values are not filtered here; callers apply valid themselves.
TemperatureSeries temperature_series_of(const EPWData& ds, const SequenceReport& sequence) {
    QualityMask q = data_quality::analysis_quality(ds, sequence, u"design_temperature"_s);
    BoolMask valid = q.valid;
    return {epw_io::clean_values(u"drybulb", ds.get(u"drybulb")), std::move(valid), std::move(q)};
}

PsychrometricSeries psychrometric_series_of(const EPWData& ds, const SequenceReport& sequence) {
    QualityMask q = data_quality::analysis_quality(ds, sequence, u"design_psychrometric"_s);
    BoolMask valid = q.valid;
    return {epw_io::clean_values(u"drybulb", ds.get(u"drybulb")), epw_io::clean_values(u"rh", ds.get(u"rh")),
            epw_io::clean_values(u"pressure", ds.get(u"pressure")), std::move(valid), std::move(q)};
}

WindSeries wind_series_of(const EPWData& ds, const SequenceReport& sequence) {
    QualityMask q = data_quality::analysis_quality(ds, sequence, u"design_wind"_s);
    BoolMask valid = q.valid;
    return {epw_io::clean_values(u"wind_dir", ds.get(u"wind_dir")),
            epw_io::clean_values(u"wind_speed", ds.get(u"wind_speed")), std::move(valid), std::move(q)};
}

RadiationSeries radiation_series_of(const EPWData& ds, const SequenceReport& sequence) {
    QualityMask q = data_quality::analysis_quality(ds, sequence, u"design_radiation"_s);
    BoolMask valid = q.valid;
    return {epw_io::clean_values(u"glob_horiz_rad", ds.get(u"glob_horiz_rad")), std::move(valid), std::move(q)};
}

}  // namespace

TemperatureSeries temperature_series(const EPWData& ds) { return temperature_series_of(ds, ds.time_quality_report()); }

PsychrometricSeries psychrometric_series(const EPWData& ds) {
    return psychrometric_series_of(ds, ds.time_quality_report());
}

WindSeries wind_series(const EPWData& ds) { return wind_series_of(ds, ds.time_quality_report()); }

RadiationSeries radiation_series(const EPWData& ds) { return radiation_series_of(ds, ds.time_quality_report()); }

// Reduces the per-record mask to counts: 8000 valid and 760 excluded hours give 8760 theoretical
// hours and partial, while 0 valid and 8760 excluded give unavailable. Each cause's index list
// shrinks to its length.
QualitySummary _quality_summary(const QualityMask& mask) {
    QualitySummary s;
    s.method_id = mask.method_id;
    s.algorithm_version = mask.algorithm_version;
    s.required_fields = mask.required_fields;
    s.valid_hours = mask.valid_count;
    s.excluded_hours = mask.excluded_count;
    s.theoretical_hours = mask.valid_count + mask.excluded_count;
    s.status = mask.excluded_count == 0 ? u"complete"_s : mask.valid_count > 0 ? u"partial"_s : u"unavailable"_s;
    for (const auto& [cause, indices] : mask.causes) s.exclusion_reasons.emplace_back(cause, std::int64_t(indices.size()));
    s.applicability = mask.applicability;
    return s;
}

// ---------------------------------------------------------------- summaries

namespace {

// Sorts the records into date slots, then writes one row per date present. Rows come out block by
// block, and by month and day inside a block, whatever the order of the records.
DailyTemperatureSummary daily_summary_of(const EPWData& ds, const TemperatureSeries& temp) {
    const DayBlocks blocks = day_blocks(ds);
    const std::vector<char>& present = blocks.present;
    const std::vector<char>& whole_block = blocks.whole_block;
    const std::size_t slots = present.size();
    std::vector<std::int64_t> counts(slots, 0);
    std::vector<double> sums(slots, 0.0);
    for (Eigen::Index i = 0; i < ds.n_rows; ++i) {
        const auto slot = blocks.slot(ds, i);
        // An invalid record adds nothing here, though its date is marked in present. A day with
        // invalid records alone still gets a row, with count 0 and a NaN mean.
        if (!slot || !temp.valid[i]) continue;
        ++counts[*slot];
        sums[*slot] += temp.drybulb[i];
    }
    const auto days = Eigen::Index(std::count(present.begin(), present.end(), 1));
    DailyTemperatureSummary s;
    s.method_id = QString::fromLatin1(DEGREE_DAY_METHOD_ID);
    s.algorithm_version = QString::fromLatin1(DEGREE_DAY_METHOD_VERSION);
    s.year.resize(days);
    s.month.resize(days);
    s.day.resize(days);
    s.mean.resize(days);
    s.valid_hour_count.resize(days);
    s.complete.resize(days);
    s.counted.resize(days);
    Eigen::Index k = 0;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (!present[slot]) continue;
        const auto block = std::int64_t(slot / KEY_SPACE);
        const auto key = int(slot % KEY_SPACE);
        s.year[k] = blocks.by_cycle() ? blocks.years.cycle_year[std::size_t(block)] : 0;
        s.month[k] = key / 100;
        s.day[k] = key % 100;
        s.valid_hour_count[k] = counts[slot];
        // Exactly 24 is required: 23 valid hours leave the day incomplete, and so would 25. A sum
        // of 240 over 24 hours gives a mean of 10.
        s.complete[k] = counts[slot] == 24;
        s.mean[k] = s.complete[k] ? sums[slot] / 24.0 : NaN;
        s.counted[k] = blocks.counted(slot);
        ++k;
    }
    // The single block of a typical year counts as 1, so its annual figures are plain sums.
    s.years = std::count(whole_block.begin(), whole_block.end(), 1);
    s.calendar_years = blocks.years.basis == record_years::Basis::calendar_years;
    s.sample = blocks.years.basis == record_years::Basis::sample;
    // Days of partial years appear in the rows but not in these counts. One whole year of 365 days
    // with 3 incomplete gives 365, 362 and 3.
    s.theoretical_days = s.counted.count();
    s.valid_days = (s.complete && s.counted).count();
    s.excluded_days = s.theoretical_days - s.valid_days;
    s.hour_quality = _quality_summary(temp.quality);
    s.policy = policy_text();
    if (s.calendar_years) s.policy += annual_mean_policy(s.years);
    if (s.sample) s.policy += sample_policy(s.years);
    return s;
}

// Unlike the degree days, the monthly figures take every valid hour of the month, from partial
// years and incomplete days alike, and are not divided by the number of years.
MonthlyTemperatureSummary monthly_summary_of(const EPWData& ds, const TemperatureSeries& temp) {
    MonthlyTemperatureSummary s;
    s.method_id = QString::fromLatin1(MONTHLY_METHOD_ID);
    s.algorithm_version = QString::fromLatin1(DESIGN_METHOD_VERSION);
    for (int m = 1; m <= 12; ++m) {
        const BoolMask in_month = ds.month == std::int64_t(m);
        const Eigen::ArrayXd values = selected(temp.drybulb, in_month && temp.valid);
        MonthlyTemperatureRow& row = s.rows[std::size_t(m - 1)];
        row.month = m;
        // A month without valid hours keeps its row, with NaN figures, so rows stays indexed by
        // month number minus 1.
        const bool any = values.size() > 0;
        row.mean = any ? array_ops::compensated_mean(values) : NaN;
        row.minimum = any ? values.minCoeff() : NaN;
        row.maximum = any ? values.maxCoeff() : NaN;
        row.theoretical_hours = in_month.count();
        row.valid_hours = values.size();
        row.excluded_hours = row.theoretical_hours - row.valid_hours;
    }
    s.quality = _quality_summary(temp.quality);
    return s;
}

}  // namespace

DailyTemperatureSummary daily_temperature_summary(const EPWData& ds) { return daily_summary_of(ds, temperature_series(ds)); }

Eigen::ArrayXd annual_day_means(const DailyTemperatureSummary& daily) {
    return selected(daily.mean, daily.complete && daily.counted);
}

MonthlyTemperatureSummary monthly_temperature_summary(const EPWData& ds) {
    return monthly_summary_of(ds, temperature_series(ds));
}

// Spares a second quality check when the caller already holds the series. It must come from the
// same dataset, because its values and mask are matched to ds by record index.
DailyTemperatureSummary daily_temperature_summary(const EPWData& ds, const TemperatureSeries& series) {
    return daily_summary_of(ds, series);
}

MonthlyTemperatureSummary monthly_temperature_summary(const EPWData& ds, const TemperatureSeries& series) {
    return monthly_summary_of(ds, series);
}

TemperatureHistogram temperature_histogram(const EPWData& ds) {
    const TemperatureSeries temp = temperature_series(ds);
    TemperatureHistogram h;
    h.quality = _quality_summary(temp.quality);
    const Eigen::ArrayXd values = finite_only(selected(temp.drybulb, temp.valid));
    if (values.size() == 0) return h;
    // Whole-degree edges keep the maximum strictly inside: values from -3.2 to 31.0 give lo -4 and
    // hi 32, hence 37 edges and 36 bins. Without the added 1, a sample of one repeated
    // whole-degree value would have no bin at all.
    const double lo = std::floor(values.minCoeff()), hi = std::floor(values.maxCoeff()) + 1.0;
    h.edges = Eigen::ArrayXd::LinSpaced(Eigen::Index(hi - lo) + 1, lo, hi);
    h.counts = array_ops::histogram(values, h.edges).counts;
    return h;
}

// Each day adds its distance below the base to hdd or above it to cdd, the other side being
// clipped to 0: base 18 with means 10, 20 and 18 gives hdd 8 and cdd 2. Without a finite mean both
// are NaN, which keeps missing data apart from a true 0.
HddCdd hdd_cdd(const Eigen::Ref<const Eigen::ArrayXd>& daily_means, double base_c) {
    const Eigen::ArrayXd means = finite_only(daily_means);
    if (means.size() == 0) return {NaN, NaN};
    return {array_ops::compensated_sum((base_c - means).max(0.0)), array_ops::compensated_sum((means - base_c).max(0.0))};
}

// ---------------------------------------------------------------- cached results

DegreeDayResult degree_days(const std::shared_ptr<const EPWData>& dataset, double base_c) {
    return cached_degree_days(dataset, base_c, [&dataset] { return daily_temperature_summary(*dataset); });
}

// calculate_design asks the same cache for degree days while this request is still being worked
// out, so the cache has to allow nested requests.
DesignResult compute_design(const std::shared_ptr<const EPWData>& dataset) {
    return result_cache::weather_result(dataset, "design", [&] { return calculate_design(dataset, DesignScope::all); });
}

DesignResult design_preview(const std::shared_ptr<const EPWData>& dataset) {
    // Stored under its own name, so a preview with fewer keys is not handed out where the full
    // design is asked for.
    return result_cache::weather_result(dataset, "design_preview",
                                        [&] { return calculate_design(dataset, DesignScope::preview); });
}

// The hours follow the same percentile and comparison as the heating levels in calculate_design,
// but the humidity ratio is computed at the given p_kpa instead of each record's own pressure.
HeatingDesignHumidity heating_design_humidity(const EPWData& dataset, double percentile, double p_kpa) {
    // The percentile has to equal a listed level exactly; its position then picks the entry of
    // HEATING_LOWER_PCT.
    const auto level = std::find(HEATING_PERCENTILES.begin(), HEATING_PERCENTILES.end(), percentile);
    if (level == HEATING_PERCENTILES.end()) throw ValueError(u"未知采暖设计保证率：%1"_s.arg(percentile));
    const TemperatureSeries temp = temperature_series(dataset);
    const Eigen::ArrayXd valid_db = valid_drybulbs(temp);
    const auto [t, hours] = heating_hours(
        temp, array_ops::nanpercentile(valid_db, HEATING_LOWER_PCT[std::size_t(level - HEATING_PERCENTILES.begin())]));
    const PsychrometricSeries psy = psychrometric_series(dataset);
    const BoolMask chosen = hours && psy.valid;
    const Eigen::ArrayXd w = psychrometrics::humidity_ratio_from_relative_humidity(
        selected(psy.drybulb, chosen), p_kpa, Eigen::ArrayXd(selected(psy.rh, chosen) / 100.0));
    const Eigen::ArrayXd finite = finite_only(w);
    // hours counts the finite humidity ratios behind the mean, which can be fewer than the hours
    // selected by temperature. At 0 the ratio is NaN while drybulb_c is still given.
    return {.drybulb_c = t,
            .humidity_ratio_gkg = finite.size() == 0 ? NaN : 1000.0 * array_ops::compensated_mean(finite),
            .hours = std::int64_t(finite.size())};
}

// Works from the upper end: an exceedance of 0.4 takes percentile 99.6 and the valid hours at or
// above it. Wet bulbs are computed hour by hour at the given p_kpa and then averaged.
CoolingDesignWetBulb cooling_design_wet_bulb(const EPWData& dataset, double exceedance, double p_kpa) {
    if (std::find(COOLING_EXCEEDANCE_PCT.begin(), COOLING_EXCEEDANCE_PCT.end(), exceedance) == COOLING_EXCEEDANCE_PCT.end())
        throw ValueError(u"未知制冷设计保证率：%1"_s.arg(exceedance));
    const TemperatureSeries temp = temperature_series(dataset);
    const Eigen::ArrayXd valid_db = valid_drybulbs(temp);
    const double t = array_ops::nanpercentile(valid_db, 100.0 - exceedance);
    const PsychrometricSeries psy = psychrometric_series(dataset);
    const BoolMask chosen = temp.valid && (temp.drybulb >= t) && psy.valid;
    const Eigen::ArrayXd tdb = selected(psy.drybulb, chosen);
    const Eigen::ArrayXd wet = tdb.size() == 0 ? Eigen::ArrayXd()
                                               : psychrometrics::from_Tdb_p_RH(tdb, p_kpa, Eigen::ArrayXd(selected(psy.rh, chosen) / 100.0)).twb_C;
    const Eigen::ArrayXd finite = finite_only(wet);
    return {.drybulb_c = t,
            .wet_bulb_c = finite.size() == 0 ? NaN : array_ops::compensated_mean(finite),
            .hours = std::int64_t(finite.size())};
}

// ---------------------------------------------------------------- formatting

bool is_available(double value) { return std::isfinite(value); }
bool is_available(const std::optional<double>& value) { return value && std::isfinite(*value); }

// Reads a number, a boolean as 1 or 0, or text that parses after trimming; null, arrays, objects
// and other text give an empty optional. Text can also parse to NaN or infinity, which
// is_available then rejects.
template <class Json>
std::optional<double> number_of(const Json& value) {
    if (value.is_number()) return value.template get<double>();
    if (value.is_boolean()) return value.template get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(value.template get<std::string>()).trimmed().toDouble(&ok);
        if (ok) return v;
    }
    return std::nullopt;
}

bool is_available(const nlohmann::json& value) { return is_available(number_of(value)); }
bool is_available(const ordered_json& value) { return is_available(number_of(value)); }

// The unit is left off when there is no value, so the not-available mark stands alone. A negative
// precision counts as 0; 12.34 with precision 1 and unit °C gives 12.3 °C.
QString format_value(double value, int precision, const QString& unit) {
    if (!is_available(value)) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    const QString text = text_format::qfixed(value, std::max(0, precision));
    return unit.isEmpty() ? text : text + u' ' + unit;
}

QString format_value(const std::optional<double>& value, int precision, const QString& unit) {
    return format_value(value.value_or(NaN), precision, unit);
}

QString format_value(const ordered_json& value, int precision, const QString& unit) {
    return format_value(number_of(value), precision, unit);
}

// One year or none shows the plain count, so 0 whole years does not divide by zero. With more, 725
// days over 2 years become 362.5, rounded to two decimals with ties going to the even digit.
QString days_a_year(double days, std::int64_t years) {
    if (years <= 1) return text_format::qgrouped(std::int64_t(days));
    return text_format::qplain(text_format::round_half_even(days / double(years), 2));
}

// A sample gets a note whatever the number of years; a single calendar year gets an empty string,
// so callers can append the result without a test.
QString annual_mean_note(std::int64_t years, bool sample) {
    if (sample)
        return years > 1 ? u"（记录作为一个样本：%1个完整年周期的年均）"_s.arg(years)
               : years == 0 ? u"（记录作为一个样本，无完整年周期）"_s
                            : u"（记录作为一个样本）"_s;
    return years > 1 ? u"（%1个完整自然年的年均）"_s.arg(years) : years == 0 ? u"（无完整自然年）"_s : QString();
}

std::int64_t annual_years(const ordered_json& design) { return years_at(design, {"_quality", "degree_days", "years"}); }

// A missing flag, or one that is not a boolean, means false, so such a record is described by
// calendar years.
bool annual_sample(const ordered_json& design) {
    const auto quality = design.is_object() ? design.find("_quality") : design.end();
    if (quality == design.end() || !quality->is_object()) return false;
    const auto days = quality->find("degree_days");
    if (days == quality->end() || !days->is_object()) return false;
    const auto sample = days->find("sample");
    return sample != days->end() && sample->is_boolean() && sample->get<bool>();
}

QString annual_note(const ordered_json& design) { return annual_mean_note(annual_years(design), annual_sample(design)); }

QString annual_radiation_text(const ordered_json& design) {
    const auto it = design.is_object() ? design.find("GHI_sum") : design.end();
    // A sum of 1,500,000 Wh/m² is shown as 1500 kWh/m². A missing or non-numeric entry becomes NaN
    // and shows as not available, still followed by the annual note.
    const double ghi = it != design.end() && it->is_number() ? it->get<double>() : NaN;
    return format_value(ghi / 1000.0, 0, u"kWh/m²"_s) + annual_note(design);
}

// The quality is wrapped in the same nesting as the full JSON, so the other overload does the
// reading for both. Without a design the line shows zeros and carries no note.
QString quality_summary_text(const DesignResult* design) {
    if (design == nullptr) return format_quality_line(0, 0, 0, 0, 0, 1, {});
    return quality_summary_text(ordered_json{{"_quality", design->quality.to_json()}});
}

QString quality_summary_text(const ordered_json& design) {
    return format_quality_line(count_at(design, {"_quality", "groups", "temperature", "valid_hours"}),
                               count_at(design, {"_quality", "groups", "psychrometric", "valid_hours"}),
                               count_at(design, {"_quality", "groups", "temperature", "theoretical_hours"}),
                               count_at(design, {"_quality", "degree_days", "valid_days"}),
                               count_at(design, {"_quality", "degree_days", "theoretical_days"}),
                               annual_years(design), annual_note(design));
}

}  // namespace design_conditions
}  // namespace tavoline
