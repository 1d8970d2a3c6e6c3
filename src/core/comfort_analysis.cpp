#include "core/comfort_analysis.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/parallel_chunks.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavoline {

using array_ops::nan_clip;

namespace {

template <class T>
const T* find_keyed(const std::vector<std::pair<QString, T>>& entries, QStringView key) {
    for (const auto& [k, value] : entries)
        if (k == key) return &value;
    return nullptr;
}

// A key-value record: a repeated key keeps its first position and takes the last value.
template <class T>
void set_keyed(std::vector<std::pair<QString, T>>& entries, const QString& key, T value) {
    for (auto& [k, existing] : entries) {
        if (k == key) {
            existing = std::move(value);
            return;
        }
    }
    entries.emplace_back(key, std::move(value));
}

void require_same_length(Eigen::Index a, Eigen::Index b, const char* message) {
    if (a != b) throw ValueError(QString::fromLatin1(message));
}

}  // namespace

ComfortParameters ComfortParameters::normalized() const {
    return {nan_clip(met, 0.7, 4.0), nan_clip(clo, 0.05, 3.0), nan_clip(air_speed, 0.0, 2.0),
            nan_clip(mrt_offset, -15.0, 15.0), nan_clip(comfort_limit, 0.3, 1.0)};
}

nlohmann::ordered_json ComfortParameters::to_dict() const {
    const ComfortParameters n = normalized();
    return {{"met", n.met},
            {"clo", n.clo},
            {"air_speed", n.air_speed},
            {"mrt_offset", n.mrt_offset},
            {"comfort_limit", n.comfort_limit}};
}

IndoorScenario IndoorScenario::normalized() const {
    IndoorScenario n = *this;
    n.months.clear();
    for (const int m : months)
        if (m >= 1 && m <= 12) n.months.push_back(m);
    std::sort(n.months.begin(), n.months.end());
    n.months.erase(std::unique(n.months.begin(), n.months.end()), n.months.end());
    n.tdb = nan_clip(tdb, 5.0, 40.0);
    n.rh = nan_clip(rh, 0.0, 100.0);
    n.tr = nan_clip(tr, -10.0, 60.0);
    n.air_speed = nan_clip(air_speed, 0.0, 2.0);
    n.met = nan_clip(met, 0.7, 4.0);
    n.clo = nan_clip(clo, 0.05, 3.0);
    n.comfort_limit = nan_clip(comfort_limit, 0.3, 1.0);
    return n;
}

const BoolMask* IndoorScenarioResult::mask(QStringView key) const { return find_keyed(masks, key); }

const BoolMask* ClimateScreeningResult::reference_mask(QStringView key) const {
    return find_keyed(reference_masks, key);
}

const BoolMask* ClimateScreeningResult::strategy_mask(QStringView key) const { return find_keyed(strategy_masks, key); }

namespace comfort_analysis {

namespace {

bool valid_occupancy(const IndoorScenario& s) {
    return 0 <= s.occupied_start && s.occupied_start < s.occupied_end && s.occupied_end <= 24;
}

std::int64_t count(const BoolMask& mask) { return mask.count(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// PMV and PPD

namespace {

// Elements iterated side by side: enough independent chains to hide the latency of the division,
// few enough to stay in registers.
constexpr int PMV_LANES = 8;
using Lanes = Eigen::Array<double, PMV_LANES, 1>;

// Below this many elements the thread pool costs more than it saves.
constexpr Eigen::Index PMV_PARALLEL_MIN_SIZE = 1024;

constexpr double INF = std::numeric_limits<double>::infinity();

// The terms that depend on activity and clothing alone, shared by every element of a call.
struct Person {
    double m, mw, fcl, p1, p2, p3;
    double p5_base, tcla_divisor, hl1_base, hl2, hl3_factor, hl4_factor, hl5_factor, ts;

    Person(double met, double clo) {
        const ComfortParameters clipped = ComfortParameters{met, clo}.normalized();
        const double icl = 0.155 * clipped.clo;
        m = 58.15 * clipped.met;
        mw = m;  // no external work
        fcl = icl <= 0.078 ? 1.0 + 1.29 * icl : 1.05 + 0.645 * icl;
        p1 = icl * fcl;
        p2 = 3.96 * p1;
        p3 = 100.0 * p1;
        p5_base = 308.7 - 0.028 * mw;
        tcla_divisor = 3.5 * icl + 0.1;
        hl1_base = 5733.0 - 6.99 * mw;
        hl2 = mw > 58.15 ? 0.42 * (mw - 58.15) : 0.0;
        hl3_factor = 0.000017 * m;
        hl4_factor = 0.0014 * m;
        hl5_factor = 3.96 * fcl;
        ts = 0.303 * std::exp(-0.036 * m) + 0.028;
    }
};

// One call's inputs, each read at an element's position.
struct PmvInputs {
    const Values& tdb;
    const Values& rh_pct;
    const PsychroArg& air_speed;
    const std::optional<PsychroArg>& tr;

    double radiant(Eigen::Index i) const { return tr ? (*tr)[i] : tdb[i]; }
    // Whether the element has a PMV at all: a radiant temperature that is not a finite number
    // gives none either, so it need not be iterated on.
    bool evaluable(Eigen::Index i) const {
        const double rh = rh_pct[i];
        return std::isfinite(tdb[i]) && std::isfinite(rh) && rh >= 0.0 && rh <= 100.0 && std::isfinite(radiant(i));
    }
};

// The inputs of PMV_LANES elements side by side.
struct Block {
    Lanes tdb, rh_pct, radiant, air_speed;

    Block(const PmvInputs& in, const std::array<Eigen::Index, PMV_LANES>& element) {
        for (int j = 0; j < PMV_LANES; ++j) {
            const Eigen::Index i = element[std::size_t(j)];
            tdb[j] = in.tdb[i];
            rh_pct[j] = in.rh_pct[i];
            radiant[j] = in.radiant(i);
            air_speed[j] = nan_clip(in.air_speed[i], 0.0, 2.0);
        }
    }
    // ((radiant temperature + 273) / 100)^4
    Lanes radiant4() const { return ((radiant + 273.0) / 100.0).square().square(); }
};

// The clothing surface: xn = (surface temperature + 273) / 100 and the convective heat transfer
// coefficient hc.
struct ClothingSurface {
    Lanes xn, hc;
};

// The clothing surface by fixed-point iteration. Each element stops on its own step, so that it
// ends with the values it has when computed alone, whatever else is in the call; the lanes run
// until the last has stopped, and a stopped lane keeps its stopping values. A year's elements
// need 11 to 13 steps, so a lane seldom waits long.
ClothingSurface clothing_surface(const Person& person, const Block& in) {
    const Lanes ta = in.tdb + 273.0;
    const Lanes a = person.p1 * ta;
    const Lanes b = person.p5_base + person.p2 * in.radiant4();
    const Lanes forced = 12.1 * in.air_speed.sqrt();
    // Free convection, 2.38·|tcl − ta|^¼, exceeds the forced value only where |tcl − ta| is above
    // this; a little below it, the forced value is certain to win the maximum, and the lanes skip
    // the square roots while all of them are there. An air speed that is not a number leaves
    // free convection alone, as the maximum does.
    const Lanes free_below = forced.isNaN().select(-INF, (forced / 2.38).square().square() * (1.0 - 1e-9));
    // The step's numerator and denominator where forced convection wins, formed as the step forms
    // them.
    const Lanes forced_numerator = b + a * forced, forced_denominator = 100.0 + person.p3 * forced;
    const Lanes t = ta + (35.5 - in.tdb) / person.tcla_divisor;
    Lanes xn = t / 100.0, xf = t / 50.0, hc = forced;
    Lanes stop_xn = xn, stop_hc = forced;
    // 0 while a lane runs, +∞ once it has stopped, so that the smallest gated step tells whether
    // a running lane stops now without testing the lanes one by one. A step is a number unless
    // the iteration overflows, and such a lane ends unconverged as NaN.
    Lanes gate = Lanes::Zero();
    int running = PMV_LANES;
    for (int iteration = 0; iteration < PMV_MAX_ITERATIONS && running > 0; ++iteration) {
        xf = (xf + xn) / 2.0;
        const Lanes difference = (100.0 * xf - ta).abs();
        if ((free_below - difference).minCoeff() > 0.0) {
            hc = forced;
            xn = (forced_numerator - person.p2 * xf.square().square()) / forced_denominator;
        } else {
            hc = (2.38 * difference.sqrt().sqrt()).max(forced);
            xn = (b + a * hc - person.p2 * xf.square().square()) / (100.0 + person.p3 * hc);
        }
        const Lanes step = (xn - xf).abs();
        if ((step + gate).minCoeff() > PMV_TOLERANCE) continue;
        for (int j = 0; j < PMV_LANES; ++j) {
            if (gate[j] == INF || step[j] > PMV_TOLERANCE) continue;
            gate[j] = INF;
            stop_xn[j] = xn[j];
            stop_hc[j] = hc[j];
            --running;
        }
    }
    const auto stopped = gate == INF;  // else out of iterations: it ends where it is
    return {stopped.select(stop_xn, xn), stopped.select(stop_hc, hc)};
}

// Saturation pressures by air temperature, kept from earlier elements. A weather file gives its
// temperatures to a tenth of a degree, so a year has a few hundred of them, and most hours find
// theirs here instead of paying for a logarithm and an exponential.
class SaturationMemo {
public:
    SaturationMemo() { temperature_.fill(NaN); }  // the elements' temperatures are finite

    double operator()(double t) {
        const auto bits = std::bit_cast<std::uint64_t>(t);
        const auto slot = std::size_t((bits * 0x9E3779B97F4A7C15ULL) >> (64 - SLOT_BITS));  // Fibonacci hashing
        if (std::bit_cast<std::uint64_t>(temperature_[slot]) != bits) {
            temperature_[slot] = t;
            pressure_[slot] = psychrometrics::sat_pressure_kPa(t);
        }
        return pressure_[slot];
    }

private:
    static constexpr int SLOT_BITS = 10;
    std::array<double, std::size_t(1) << SLOT_BITS> temperature_;
    std::array<double, std::size_t(1) << SLOT_BITS> pressure_{};
};

// The heat balance once the clothing surface is known.
Lanes heat_balance(const Person& person, const Block& in, const ClothingSurface& surface,
                   SaturationMemo& saturation_of) {
    Lanes saturation;
    for (int j = 0; j < PMV_LANES; ++j) saturation[j] = saturation_of(in.tdb[j]);
    const Lanes pa = in.rh_pct / 100.0 * saturation * 1000.0;
    const Lanes tcl = 100.0 * surface.xn - 273.0;
    const Lanes hl1 = 0.00305 * (person.hl1_base - pa);
    const Lanes hl3 = person.hl3_factor * (5867.0 - pa);
    const Lanes hl4 = person.hl4_factor * (34.0 - in.tdb);
    const Lanes hl5 = person.hl5_factor * (surface.xn.square().square() - in.radiant4());
    const Lanes hl6 = person.fcl * surface.hc * (tcl - in.tdb);
    return person.ts * (person.mw - hl1 - person.hl2 - hl3 - hl4 - hl5 - hl6);
}

// PMV of the elements [begin, end) into pmv, PMV_LANES evaluable elements at a time; lanes past
// the last element repeat the first of their group.
void pmv_range(const Person& person, const PmvInputs& in, Eigen::Index begin, Eigen::Index end, double* pmv) {
    std::array<Eigen::Index, PMV_LANES> element{};
    SaturationMemo saturation;
    for (Eigen::Index i = begin; i < end;) {
        int count = 0;
        for (; i < end && count < PMV_LANES; ++i) {
            if (in.evaluable(i))
                element[std::size_t(count++)] = i;
            else
                pmv[i] = NaN;
        }
        if (count == 0) return;
        std::fill(element.begin() + count, element.end(), element[0]);
        const Block block(in, element);
        const Lanes values = heat_balance(person, block, clothing_surface(person, block), saturation);
        for (int j = 0; j < count; ++j) pmv[element[std::size_t(j)]] = values[j];
    }
}

}  // namespace

Eigen::ArrayXd pmv_fanger(const Values& tdb, const Values& rh_pct, double /*p_kpa*/, double met, double clo,
                          const PsychroArg& air_speed, std::optional<PsychroArg> tr) {
    const Eigen::Index n = tdb.size();
    require_same_length(n, rh_pct.size(), "tdb and rh_pct must have the same shape");
    if (tr && tr->size() != 1) require_same_length(n, tr->size(), "tr must have the same shape as tdb");
    if (air_speed.size() != 1) require_same_length(n, air_speed.size(), "air_speed must have the same shape as tdb");

    const Person person(met, clo);
    const PmvInputs in{tdb, rh_pct, air_speed, tr};
    Eigen::ArrayXd pmv(n);
    if (n < PMV_PARALLEL_MIN_SIZE) {
        pmv_range(person, in, 0, n, pmv.data());
    } else {
        parallel_chunks::run(n, [&](std::int64_t begin, std::int64_t end) {
            pmv_range(person, in, begin, end, pmv.data());
        });
    }
    return pmv;
}

Eigen::ArrayXd ppd_from_pmv(const Values& pmv) {
    // Below an exponent of −40, 95·e^x is under half a unit in the last place of 100, so PPD is
    // 100 to the last bit; holding the exponent there keeps the exponential away from subnormal
    // results, each of which costs a hundred times a normal one. Eigen's max keeps its first
    // operand where that is NaN.
    return 100.0 - 95.0 * (-0.03353 * pmv.square().square() - 0.2179 * pmv.square()).max(-40.0).exp();
}

// On the values as given: clipping first would hide an input beyond a bound (4.1 met is
// computed as 4.0, but it is still 4.1 met).
QStringList pmv_applicability(const IndoorScenario& s) {
    QStringList issues;
    if (!valid_occupancy(s)) issues << QStringLiteral("每日占用时段必须满足0≤开始<结束≤24");
    if (!(s.tdb >= 10.0 && s.tdb <= 30.0)) issues << QStringLiteral("空气温度超出Tavoline PMV常用工程核查范围10–30°C");
    if (!(s.tr >= 10.0 && s.tr <= 40.0))
        issues << QStringLiteral("平均辐射温度超出Tavoline PMV常用工程核查范围10–40°C");
    if (s.air_speed > 1.0) issues << QStringLiteral("空气速度高于1.0m/s，应另行核对升高风速/SET适用方法");
    if (!(s.met >= 0.8 && s.met <= 4.0)) issues << QStringLiteral("代谢率超出Tavoline PMV常用工程核查范围0.8–4.0met");
    if (s.clo > 2.0) issues << QStringLiteral("服装热阻高于2.0clo，结果仅作情景参考");
    return issues;
}

// ---------------------------------------------------------------------------------------------
// Calendar mapping of indoor scenarios

namespace {

// The value of a run of Unicode decimal digits (full-width digits included).
int digits_value(QStringView text) {
    int value = 0;
    for (const char32_t c : text.toUcs4()) value = value * 10 + QChar::digitValue(c);
    return value;
}

}  // namespace

std::vector<DateRange> parse_date_ranges(QStringView text) {
    static const QRegularExpression separators(QStringLiteral("[;；,，]+"));
    static const QRegularExpression piece_form(
        QStringLiteral("\\A\\s*(\\d{1,2})[-/.月](\\d{1,2})日?\\s*[~～至]\\s*(\\d{1,2})[-/.月](\\d{1,2})日?\\s*\\z"),
        QRegularExpression::UseUnicodePropertiesOption);

    std::vector<DateRange> ranges;
    const QString trimmed = text.trimmed().toString();
    for (const QString& piece : trimmed.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = piece_form.match(piece);
        if (!match.hasMatch()) throw ValueError(QStringLiteral("日期段格式应为 MM-DD~MM-DD，多个日期段用分号分隔"));
        const DateRange range{{digits_value(match.capturedView(1)), digits_value(match.capturedView(2))},
                              {digits_value(match.capturedView(3)), digits_value(match.capturedView(4))}};
        for (const MonthDay& md : {range.start, range.end}) {
            if (md.month < 1 || md.month > 12 || md.day < 1 || md.day > 31)
                throw ValueError(QStringLiteral("日期段中存在无效的月或日"));
        }
        ranges.push_back(range);
    }
    return ranges;
}

namespace {

void require_calendar_shapes(const IntColumn& months, const IntColumn& days) {
    require_same_length(months.size(), days.size(), "months and days must have the same shape");
}

void require_hours_shape(const IntColumn& months, const std::optional<IntColumn>& hours) {
    if (hours) require_same_length(months.size(), hours->size(), "hours must have the same shape as months");
}

// The calendar mask of a normalized scenario over arrays already checked for length.
BoolMask calendar_mask(const IntColumn& months, const IntColumn& days, const IndoorScenario& s,
                       const std::optional<IntColumn>& hours) {
    const Eigen::Index n = months.size();
    if (!s.enabled) return BoolMask::Constant(n, false);
    if (!valid_occupancy(s)) throw ValueError(QStringLiteral("每日占用时段必须满足 0≤开始<结束≤24"));

    BoolMask claimed(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (hours) {
            const int bucket = time_model::hour_bucket((*hours)[i]);
            if (bucket < s.occupied_start || bucket >= s.occupied_end) {
                claimed[i] = false;
                continue;
            }
        }
        bool in_calendar = false;
        if (!s.date_ranges.empty()) {
            const std::int64_t code = months[i] * 100 + days[i];
            for (const DateRange& r : s.date_ranges) {
                const std::int64_t start = r.start.month * 100 + r.start.day;
                const std::int64_t end = r.end.month * 100 + r.end.day;
                in_calendar = start <= end ? (start <= code && code <= end) : (code >= start || code <= end);
                if (in_calendar) break;
            }
        } else {
            in_calendar = std::find(s.months.begin(), s.months.end(), months[i]) != s.months.end();
        }
        claimed[i] = in_calendar;
    }
    return claimed;
}

}  // namespace

BoolMask scenario_calendar_mask(const IntColumn& months, const IntColumn& days, const IndoorScenario& scenario,
                                const std::optional<IntColumn>& hours) {
    require_calendar_shapes(months, days);
    require_hours_shape(months, hours);
    return calendar_mask(months, days, scenario.normalized(), hours);
}

IndoorScenarioResult analyze_indoor_scenarios(const IntColumn& months, const IntColumn& days,
                                              const std::vector<IndoorScenario>& scenarios,
                                              const std::optional<IntColumn>& hours) {
    require_calendar_shapes(months, days);
    IndoorScenarioResult r;
    for (const IndoorScenario& s : scenarios) r.scenarios.push_back(s.normalized());
    require_hours_shape(months, hours);

    const Eigen::Index n = months.size();
    std::vector<BoolMask> calendars;
    Eigen::ArrayXi membership = Eigen::ArrayXi::Zero(n);
    for (const IndoorScenario& s : r.scenarios) {
        calendars.push_back(calendar_mask(months, days, s, hours));
        membership += calendars.back().cast<int>();
    }
    r.conflict = membership > 1;
    r.assigned = membership == 1;
    r.unassigned = membership == 0;

    r.pmv = Eigen::ArrayXd::Constant(n, NaN);
    r.ppd = Eigen::ArrayXd::Constant(n, NaN);
    r.scenario_key = QStringList(n, QString());
    r.scenario_name = QStringList(n, QString::fromUtf16(NAME_UNASSIGNED));
    r.comfortable = BoolMask::Constant(n, false);
    for (Eigen::Index i = 0; i < n; ++i)
        if (r.conflict[i]) r.scenario_name[i] = QString::fromUtf16(NAME_CONFLICT);

    for (std::size_t k = 0; k < r.scenarios.size(); ++k) {
        const IndoorScenario& s = r.scenarios[k];
        const IndoorScenario& as_given = scenarios[k];
        const BoolMask owned = calendars[k] && !r.conflict;
        const double pmv = pmv_fanger(Eigen::ArrayXd::Constant(1, s.tdb), Eigen::ArrayXd::Constant(1, s.rh),
                                      psychrometrics::P_DEFAULT, s.met, s.clo, s.air_speed, s.tr)[0];
        const double ppd = ppd_from_pmv(Eigen::ArrayXd::Constant(1, pmv))[0];
        // Rows carry the comfort limit of the first scenario with their key.
        const auto first = std::find_if(r.scenarios.begin(), r.scenarios.end(),
                                        [&](const IndoorScenario& other) { return other.key == s.key; });
        const bool row_comfortable = std::isfinite(pmv) && std::abs(pmv) <= first->comfort_limit;
        for (Eigen::Index i = 0; i < n; ++i) {
            if (!owned[i]) continue;
            r.pmv[i] = pmv;
            r.ppd[i] = ppd;
            r.scenario_key[i] = s.key;
            r.scenario_name[i] = s.name;
            r.comfortable[i] = row_comfortable;
        }
        set_keyed(r.masks, s.key, owned);

        ScenarioSummary summary;
        summary.scenario = s;
        summary.mask = owned;
        summary.hours = count(owned);
        summary.pmv = pmv;
        summary.ppd = ppd;
        summary.comfortable = std::isfinite(pmv) && std::abs(pmv) <= s.comfort_limit;
        summary.applicability_issues = pmv_applicability(as_given);
        summary.applicable = summary.applicability_issues.isEmpty();
        r.summaries.push_back(std::move(summary));
    }

    r.assigned_hours = count(r.assigned);
    r.conflict_hours = count(r.conflict);
    r.unassigned_hours = count(r.unassigned);
    r.comfortable_hours = count(r.comfortable);
    r.method_id = QString::fromLatin1(PMV_METHOD_ID);
    r.algorithm_version = QString::fromLatin1(PMV_METHOD_VERSION);
    r.applicability = QString::fromUtf16(SCENARIO_APPLICABILITY);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Periods and the month-by-hour profile

std::vector<MaskPeriod> mask_time_periods(const BoolMask& mask, const IntColumn& months, const IntColumn& days,
                                          const IntColumn& hours, const std::optional<IntColumn>& source_indices,
                                          const std::optional<IntColumn>& years) {
    const Eigen::Index n = mask.size();
    require_same_length(n, months.size(), "months must have the same shape as mask");
    require_same_length(n, days.size(), "days must have the same shape as mask");
    require_same_length(n, hours.size(), "hours must have the same shape as mask");
    if (source_indices)
        require_same_length(n, source_indices->size(), "source_indices must have the same shape as mask");
    if (years) require_same_length(n, years->size(), "years must have the same shape as mask");

    const auto source = [&](Eigen::Index i) -> std::int64_t { return source_indices ? (*source_indices)[i] : i; };
    const auto named = [&](Eigen::Index i, const char* semantic) {
        const QString s = QString::fromLatin1(semantic);
        return years ? time_model::format_dated((*years)[i], months[i], days[i], hours[i], s)
                     : time_model::format_components(months[i], days[i], hours[i], s);
    };
    // A run of hours is an interval: from the start of its first hour to the end of its last,
    // which is the EPW stamp of that hour.
    const auto start = [&](Eigen::Index i) { return named(i, time_model::SEMANTIC_BUCKET); };
    const auto end = [&](Eigen::Index i) { return named(i, time_model::SEMANTIC_STATE); };

    std::vector<MaskPeriod> periods;
    Eigen::Index last = -1;  // the previous selected row
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!mask[i]) continue;
        if (last >= 0 && source(i) == source(last) + 1) {
            MaskPeriod& p = periods.back();
            p.end = end(i);
            p.end_source = source(i);
            ++p.hours;
        } else {
            periods.push_back({start(i), end(i), 1, source(i), source(i)});
        }
        last = i;
    }
    return periods;
}

TimingProfile timing_profile(const BoolMask& mask, const IntColumn& months, const IntColumn& days,
                             const IntColumn& hours, const std::optional<IntColumn>& source_indices,
                             const std::optional<IntColumn>& years) {
    TimingProfile profile;
    profile.periods = mask_time_periods(mask, months, days, hours, source_indices, years);
    for (Eigen::Index i = 0; i < mask.size(); ++i) {
        if (mask[i] && months[i] >= 1 && months[i] <= 12)
            ++profile.heatmap(months[i] - 1, time_model::hour_bucket(hours[i]));
    }
    for (int m = 0; m < 12; ++m) profile.month_hours[m] = profile.heatmap.row(m).sum();
    for (int h = 0; h < 24; ++h) profile.hour_hours[h] = profile.heatmap.col(h).sum();
    for (const MaskPeriod& p : profile.periods)
        if (!profile.longest || p.hours > profile.longest->hours) profile.longest = p;
    return profile;
}

// ---------------------------------------------------------------------------------------------
// Zones and the climate screening

Eigen::ArrayXd humidity_ratio_gkg(const PsychroArg& tdb, const PsychroArg& rh_pct, const PsychroArg& pressure_kpa) {
    Eigen::ArrayXd rh_fraction(rh_pct.size());
    for (Eigen::Index i = 0; i < rh_pct.size(); ++i) rh_fraction[i] = rh_pct[i] / 100.0;
    return 1000.0 * psychrometrics::humidity_ratio_from_relative_humidity(tdb, pressure_kpa, rh_fraction);
}

namespace {

struct ReferenceZoneSpec {
    const char* key;
    const char16_t* name;
    const char* color;
    const char16_t* rule;
    double t0, t1, rh0, rh1;
};

constexpr ReferenceZoneSpec REFERENCE_ZONES[] = {
    {"winter", u"冬季室内参考区", "#4f7dc9", u"20–24°C，30–60%RH", 20.0, 24.0, 30.0, 60.0},
    {"summer", u"夏季室内参考区", "#d49a2a", u"23–27°C，30–60%RH", 23.0, 27.0, 30.0, 60.0},
};

struct StrategyZoneSpec {
    const char* key;
    const char16_t* name;
    const char* color;
    const char16_t* description;
    std::vector<ZoneVertex> vertices;  // counter-clockwise
};

const std::vector<StrategyZoneSpec>& strategy_zone_specs() {
    static const std::vector<StrategyZoneSpec> specs{
        {"passive_solar", u"被动太阳能采暖", "#e09a2d", u"偏凉状态下利用太阳得热与蓄热的潜力",
         {{8, 2}, {20, 2}, {20, 12}, {8, 9}}},
        {"humidification", u"加湿", "#6f9ed6", u"温和但含湿量偏低时的加湿需求",
         {{10, 0.2}, {26, 0.2}, {26, 4.5}, {10, 4.5}}},
        {"natural_ventilation", u"自然通风", "#3c9b78", u"适中至偏热状态下扩大空气流动的潜力",
         {{20, 4}, {27, 4}, {33, 10}, {33, 18}, {24, 18}, {20, 12}}},
        {"thermal_mass", u"高热容量", "#8874c6", u"日温差可利用时通过围护结构蓄放热削峰",
         {{25, 3}, {36, 3}, {36, 15}, {29, 18}, {25, 12}}},
        {"night_ventilation", u"夜间通风蓄冷", "#5268ad", u"干热状态下利用夜间通风与热容量组合",
         {{27, 2}, {39, 2}, {39, 12}, {31, 16}, {27, 11}}},
        {"evaporative_cooling", u"蒸发冷却", "#2e91b7", u"空气较干且偏热时利用显热—潜热转换",
         {{24, 1.5}, {42, 1.5}, {42, 12}, {31, 17}, {24, 12}}},
        {"dehumidification", u"除湿", "#bd5a7a", u"含湿量偏高时的除湿处理需求",
         {{18, 12}, {34, 12}, {34, 26}, {18, 26}}},
    };
    return specs;
}

// Points on an edge or a vertex count as inside, and so do points this close outside.
constexpr double ZONE_EDGE_TOLERANCE = 5e-10;

double distance_to_segment(double x, double y, const ZoneVertex& a, const ZoneVertex& b) {
    const double dx = b.tdb_C - a.tdb_C;
    const double dy = b.W_gkg - a.W_gkg;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((x - a.tdb_C) * dx + (y - a.W_gkg) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (a.tdb_C + t * dx), y - (a.W_gkg + t * dy));
}

}  // namespace

std::vector<ComfortZone> comfort_reference_zones(double pressure_kpa) {
    const auto w = [&](double t, double rh) {
        return 1000.0 * psychrometrics::humidity_ratio_from_relative_humidity(t, pressure_kpa, rh / 100.0);
    };
    std::vector<ComfortZone> zones;
    for (const ReferenceZoneSpec& z : REFERENCE_ZONES) {
        ComfortZone zone;
        zone.key = QString::fromLatin1(z.key);
        zone.name = QString::fromUtf16(z.name);
        zone.color = QString::fromLatin1(z.color);
        zone.rule = QString::fromUtf16(z.rule);
        zone.vertices = {
            {z.t0, w(z.t0, z.rh0)}, {z.t1, w(z.t1, z.rh0)}, {z.t1, w(z.t1, z.rh1)}, {z.t0, w(z.t0, z.rh1)}};
        zones.push_back(std::move(zone));
    }
    return zones;
}

std::vector<ComfortZone> passive_strategy_zones() {
    std::vector<ComfortZone> zones;
    for (const StrategyZoneSpec& z : strategy_zone_specs()) {
        ComfortZone zone;
        zone.key = QString::fromLatin1(z.key);
        zone.name = QString::fromUtf16(z.name);
        zone.color = QString::fromLatin1(z.color);
        zone.vertices = z.vertices;
        zone.description = QString::fromUtf16(z.description);
        zone.method_id = QString::fromLatin1(GIVONI_METHOD_ID);
        zone.algorithm_version = QString::fromLatin1(GIVONI_METHOD_VERSION);
        zone.coordinate_source = QString::fromUtf8(GIVONI_COORDINATE_SOURCE);
        zones.push_back(std::move(zone));
    }
    return zones;
}

bool point_in_zone(const ComfortZone& zone, double tdb_C, double W_gkg) {
    if (!(std::isfinite(tdb_C) && std::isfinite(W_gkg)) || zone.vertices.size() < 3) return false;
    // A zone whose corners could not be computed (no humidity ratio at its pressure) holds nothing.
    for (const ZoneVertex& v : zone.vertices)
        if (!(std::isfinite(v.tdb_C) && std::isfinite(v.W_gkg))) return false;

    bool inside = false;
    const std::size_t n = zone.vertices.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const ZoneVertex& a = zone.vertices[i];
        const ZoneVertex& b = zone.vertices[j];
        if (distance_to_segment(tdb_C, W_gkg, a, b) <= ZONE_EDGE_TOLERANCE) return true;
        if ((a.W_gkg > W_gkg) != (b.W_gkg > W_gkg)) {
            const double x_cross = a.tdb_C + (W_gkg - a.W_gkg) * (b.tdb_C - a.tdb_C) / (b.W_gkg - a.W_gkg);
            if (tdb_C < x_cross) inside = !inside;
        }
    }
    return inside;
}

namespace {

BoolMask zone_mask(const ComfortZone& zone, const Eigen::ArrayXd& tdb, const Eigen::ArrayXd& w) {
    BoolMask mask(tdb.size());
    for (Eigen::Index i = 0; i < tdb.size(); ++i) mask[i] = point_in_zone(zone, tdb[i], w[i]);
    return mask;
}

}  // namespace

ClimateScreeningResult analyze_climate(const Values& tdb, const Values& rh_pct, double pressure_kpa,
                                       const std::optional<IntColumn>& months) {
    const Eigen::Index n = tdb.size();
    require_same_length(n, rh_pct.size(), "tdb and rh_pct must have the same shape");
    if (months) require_same_length(n, months->size(), "months must have the same shape as tdb");

    ClimateScreeningResult r;
    r.strategy_method = {QString::fromLatin1(GIVONI_METHOD_ID), QString::fromLatin1(GIVONI_METHOD_VERSION),
                         QString::fromUtf8(GIVONI_COORDINATE_SOURCE), QString::fromUtf16(SCREENING_APPLICABILITY),
                         pressure_kpa};
    r.count = n;
    r.pressure_kpa = pressure_kpa;
    r.tdb = tdb;
    r.rh = rh_pct;
    r.w = humidity_ratio_gkg(r.tdb, r.rh, pressure_kpa);

    r.reference_union = BoolMask::Constant(n, false);
    for (const ComfortZone& zone : comfort_reference_zones(pressure_kpa)) {
        BoolMask mask = zone_mask(zone, r.tdb, r.w);
        r.reference_union = r.reference_union || mask;
        r.reference_hours.emplace_back(zone.key, count(mask));
        r.reference_masks.emplace_back(zone.key, std::move(mask));
    }
    r.strategy_union = BoolMask::Constant(n, false);
    for (const ComfortZone& zone : passive_strategy_zones()) {
        BoolMask mask = zone_mask(zone, r.tdb, r.w);
        r.strategy_union = r.strategy_union || mask;
        r.strategy_hours.emplace_back(zone.key, count(mask));
        r.strategy_masks.emplace_back(zone.key, std::move(mask));
    }
    r.strategy_union_hours = count(r.strategy_union);

    const IntColumn row_months = months ? *months : IntColumn::Ones(n);
    for (int month = 1; month <= 12; ++month) {
        const BoolMask in_month = row_months == std::int64_t{month};
        const std::int64_t hours = count(in_month);
        const double rows = double(std::max<std::int64_t>(hours, 1));
        r.monthly.push_back({month, hours, 100.0 * double(count(in_month && r.reference_union)) / rows,
                             100.0 * double(count(in_month && r.strategy_union)) / rows});
    }
    return r;
}

QString matching_strategy_names(const ClimateScreeningResult& result, Eigen::Index index) {
    if (index < 0 || index >= result.count)
        throw ValueError(
            QStringLiteral("行索引%1超出范围（共%2行）").arg(qlonglong(index)).arg(qlonglong(result.count)));
    const std::vector<ComfortZone> zones = passive_strategy_zones();
    QStringList names;
    for (const auto& entry : result.strategy_masks) {
        const auto& key = entry.first;  // a structured binding could not be captured by older compilers
        const auto& mask = entry.second;
        if (index >= mask.size() || !mask[index]) continue;
        const auto zone = std::find_if(zones.begin(), zones.end(), [&](const ComfortZone& z) { return z.key == key; });
        names << (zone != zones.end() ? zone->name : key);
    }
    return names.isEmpty() ? QStringLiteral("无") : names.join(u"、");
}

}  // namespace comfort_analysis
}  // namespace tavoline
