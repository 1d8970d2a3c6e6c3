/*
 * Computes what happens to moist air between two states and keeps the flows of a network of such
 * processes consistent. compute_process derives mass flow, loads and differences, apply_kind adds
 * the figures and text of the kind, and the findings of process_issues follow; a stored copy of
 * the inputs lets current_result reuse the outcome. ProcessManager owns the processes and finds
 * their ends by id. Its balance() spreads dry air along the graph, solves mixing points again and
 * then refreshes results, while the network checks derive dry air afresh from the present volume
 * flows.
 */
#include "core/air_process.h"

#include "core/analysis_methods.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "core/psychrometrics.h"
#include "core/result_cache.h"
#include "core/text_format.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace tavoline {

namespace air_process {

namespace {

// Stands for a figure that cannot be computed; num() shows it as a dash, and comparisons with it
// are false, which several tests below rely on.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Humidity changes (g/kg) below which a process counts as at constant humidity ratio.
constexpr double IDENTIFY_DW = 0.05;
// Temperature change (K) that must be exceeded, together with IDENTIFY_DW, before a pair of states
// is identified as cooling with dehumidification.
constexpr double IDENTIFY_DT = 0.05;
// Humidity change (g/kg) that the direction rules still accept for a sensible process. It is wider
// than IDENTIFY_DW: with ΔW = 0.2 a process declared as heating passes its rule, whereas
// auto_identify would call the same pair humidification.
constexpr double KIND_DW_LIMIT = 0.3;
constexpr double DIRECTION_EPS = 0.01;
constexpr double PRESSURE_MISMATCH_KPA = 0.05;
// Height (g/kg) above saturation that a process line may reach before it is an error; it absorbs
// small differences for states that lie on the curve.
constexpr double SATURATION_EXCESS_GKG = 0.02;
constexpr int SATURATION_CHECK_POINTS = 81;
// Sampling finds the interval of the crossing and bisection refines it. From -40 to 14 °C the
// samples stand about 0.027 K apart, and 60 halvings of that go below the resolution of a double.
constexpr int ADP_SAMPLES = 2000;
constexpr int ADP_BISECTIONS = 60;
constexpr double ADP_LOW_C = -40.0;
constexpr double ADP_HIGH_C = 80.0;
// Lets the search run slightly above the inlet dew point, so that rounding does not lose a
// crossing that lies right at it.
constexpr double ADP_DEW_POINT_MARGIN_K = 0.5;
// Distance in humidity (g/kg) that the outlet may have from the line between inlet and apparatus
// dew point before the coil figures are withheld.
constexpr double ADP_LINE_TOLERANCE_GKG = 0.3;

struct KindInfo {
    const char16_t* code;
    const char16_t* cn;
    const char16_t* color;
    const char16_t* linestyle;
};

// CUSTOM must stay last: proc_style takes the last row as the style of an unknown code. The codes
// are also compared as text in apply_kind, the direction rules and the mixing logic, so renaming
// one here means renaming it there.
constexpr std::array<KindInfo, 8> KINDS{{
    {u"HEATING", u"显热加热", u"#d62728", u"-"},
    {u"SENSIBLE_COOLING", u"显热冷却", u"#1f77b4", u"-"},
    {u"COOLING_DEHUMIDIFICATION", u"冷却除湿", u"#0b3d91", u"--"},
    {u"HUMIDIFICATION", u"加湿", u"#17becf", u"-"},
    {u"DEHUMIDIFICATION", u"除湿", u"#9467bd", u"--"},
    {u"MIXING", u"混合", u"#2ca02c", u":"},
    {u"REHEAT", u"再热", u"#ff7f0e", u"-"},
    {u"CUSTOM", u"自定义", u"#7f7f7f", u"-"},
}};

// The pointer refers to the static table and is null for an unknown code; the match is
// case-sensitive.
const KindInfo* kind_info(const QString& code) {
    for (const KindInfo& k : KINDS) {
        if (code == QStringView(k.code)) return &k;
    }
    return nullptr;
}

// Fixed decimals, "—" for a value that cannot be computed.
QString num(double value, int decimals) {
    return std::isfinite(value) ? text_format::qfixed_shown(value, decimals) : QString::fromUtf16(text_format::NOT_AVAILABLE);
}

QString num(const std::optional<double>& value, int decimals) { return num(value.value_or(NaN), decimals); }

// Joins with one blank. kind_warnings later splits at a blank followed by the warning mark, so
// each text added should begin with that mark.
void add_warning(QString& all, const QString& text) {
    if (!all.isEmpty()) all += u' ';
    all += text;
}

struct AdpFigures {
    std::optional<double> adp_C, bypass, contact;
    QString warning;
};

double sat_w_gkg(double t, double p_kPa) { return 1000.0 * psychrometrics::sat_humidity_ratio(t, p_kPa); }

// Averages the bypass share found from temperature with the one found from humidity. With an inlet
// at 26 °C, an outlet at 14 °C and a dew point of 12 °C the temperature share is 2/14 = 0.143. A
// coordinate in which the inlet practically equals the dew point is left out to avoid dividing by
// almost zero; if both are, there is no factor.
std::optional<double> bypass_factor(const MoistAirState& in, const MoistAirState& out, double t_adp, double w_adp) {
    double sum = 0.0;
    int count = 0;
    if (std::abs(in.Tdb - t_adp) > 1e-6) {
        sum += (out.Tdb - t_adp) / (in.Tdb - t_adp);
        ++count;
    }
    if (std::abs(in.W_gkg - w_adp) > 1e-6) {
        sum += (out.W_gkg - w_adp) / (in.W_gkg - w_adp);
        ++count;
    }
    if (count == 0) return std::nullopt;
    // Rounding or an outlet slightly off the line can push the mean outside the range of a share.
    return std::clamp(sum / count, 0.0, 1.0);
}

// Where the line inlet -> outlet, extended beyond the outlet, meets saturation at or below the
// inlet dew point.
std::optional<double> adp_temperature(const MoistAirState& in, const MoistAirState& out) {
    const double dT = out.Tdb - in.Tdb;
    const double dW = out.W_gkg - in.W_gkg;
    // A vertical line has no slope over temperature, so the search below cannot be set up.
    if (std::abs(dT) < 1e-9) return std::nullopt;
    const double slope = dW / dT;
    const double p = in.p_kPa;
    // Height of the line above the saturation curve at temperature t, in g/kg: negative in
    // unsaturated air, zero at the crossing that is sought. The inlet pressure is used along the
    // whole line.
    const auto f = [&](double t) { return out.W_gkg + slope * (t - out.Tdb) - sat_w_gkg(t, p); };

    // The search covers the side beyond the outlet: colder than both ends for a cooling process,
    // warmer than both for a heating one.
    const double lo = dT < 0 ? ADP_LOW_C : std::max(in.Tdb, out.Tdb);
    const double hi = dT < 0 ? std::min(in.Tdb, out.Tdb) : ADP_HIGH_C;
    const double ceiling = in.DPT + ADP_DEW_POINT_MARGIN_K;
    std::vector<double> samples;
    for (int i = 0; i < ADP_SAMPLES; ++i) {
        const double t = lo + (hi - lo) * i / (ADP_SAMPLES - 1);
        // The product is positive only for temperatures beyond the outlet in the direction of the
        // process. The ceiling usually leaves nothing for a heating process: an inlet at 20 °C
        // with a dew point of 12 °C allows up to 12.5 °C, while its samples start at 20 °C, so no
        // apparatus dew point results.
        if ((t - out.Tdb) * dT > 0 && t <= ceiling) samples.push_back(t);
    }
    // Walk away from the outlet.
    if (dT < 0) std::reverse(samples.begin(), samples.end());
    // A sign change needs two samples. States with NaN temperatures end here as well, since their
    // comparisons reject every sample.
    if (samples.size() < 2) return std::nullopt;

    double f_prev = f(samples[0]);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double f_cur = f(samples[i]);
        // The first sign change met is the crossing nearest to the outlet; the line may cut the
        // curved saturation line a second time further away.
        if ((f_prev > 0 && f_cur < 0) || (f_prev < 0 && f_cur > 0)) {
            double near = samples[i - 1], far = samples[i], f_near = f_prev;
            for (int k = 0; k < ADP_BISECTIONS; ++k) {
                const double mid = 0.5 * (near + far);
                const double f_mid = f(mid);
                // Invariant: f changes sign between near and far. If it does so between near and
                // mid, far moves in; otherwise near moves and takes its value along, so that
                // f_near keeps belonging to near.
                if (f_near * f_mid <= 0) {
                    far = mid;
                } else {
                    near = mid;
                    f_near = f_mid;
                }
            }
            return 0.5 * (near + far);
        }
        f_prev = f_cur;
    }
    return std::nullopt;
}

// Fills the three coil figures together or leaves adp_C empty with a warning, so a reader can test
// adp_C before using the others.
AdpFigures coil_figures(const MoistAirState& in, const MoistAirState& out) {
    AdpFigures r;
    const std::optional<double> t_adp = adp_temperature(in, out);
    if (!t_adp) {
        r.warning = QStringLiteral("⚠ 进风→出风延长线不与饱和线相交于进风露点以下，无法确定机器露点 ADP；请确认过程是否为冷却除湿");
        return r;
    }
    const MoistAirState adp = hvac_process::sat_state_at_T(*t_adp, in.p_kPa);
    // Humidity at the outlet temperature on the straight line from inlet to dew point. For an
    // inlet of 26 °C and 11 g/kg, a dew point of 12 °C and 8.7 g/kg and an outlet at 14 °C this is
    // 11 - 2.3 · 12/14 = 9.03 g/kg.
    const double w_line = in.W_gkg + (adp.W_gkg - in.W_gkg) * (out.Tdb - in.Tdb) / (*t_adp - in.Tdb);
    const double off_line = out.W_gkg - w_line;
    // The negated comparison also sends a NaN offset to the warning.
    if (!(std::abs(off_line) <= ADP_LINE_TOLERANCE_GKG)) {
        r.warning = QStringLiteral("⚠ 出风点偏离 进风→机器露点 连线 (ΔW=%1 g/kg)，ADP/BF 仅供参考；请确认出风是否为表冷器直接出风")
                        .arg(num(off_line, 2));
        return r;
    }
    r.adp_C = *t_adp;
    r.bypass = bypass_factor(in, out, *t_adp, adp.W_gkg);
    if (r.bypass) r.contact = 1.0 - *r.bypass;
    return r;
}

// Largest height of the straight process line above saturation, in g/kg; negative if the whole
// line is unsaturated, NaN if no sample is finite. Checking the ends is not enough because the
// saturation curve is convex: between saturated air at 0 °C (3.8 g/kg) and at 30 °C (27.3 g/kg)
// the midpoint carries about 15.6 g/kg, but air at 15 °C and standard pressure holds only about
// 10.7.
double max_saturation_excess(const MoistAirState& in, const MoistAirState& out) {
    const Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(SATURATION_CHECK_POINTS, in.Tdb, out.Tdb);
    const Eigen::ArrayXd w = Eigen::ArrayXd::LinSpaced(SATURATION_CHECK_POINTS, in.W_gkg, out.W_gkg);
    const double p_mean = 0.5 * (in.p_kPa + out.p_kPa);
    const Eigen::ArrayXd excess = w - 1000.0 * psychrometrics::sat_humidity_ratio(t, p_mean);
    double worst = NaN;
    for (const double e : excess) {
        // Since worst starts as NaN, the negated comparison accepts the first finite value; a
        // plain e > worst would reject them all.
        if (std::isfinite(e) && !(e <= worst)) worst = e;
    }
    return worst;
}

// `holds` receives outlet minus inlet. The lambdas capture nothing, so they convert to plain
// function pointers and the table can be constexpr.
struct DirectionRule {
    const char16_t* kind;
    bool (*holds)(double dT, double dW);
    const char16_t* message;
};

// MIXING and CUSTOM have no row and so no required direction. A kind added to KINDS gets a
// direction check only if a row is added here.
constexpr std::array<DirectionRule, 6> DIRECTION_RULES{{
    {u"HEATING", [](double dT, double dW) { return dT > DIRECTION_EPS && std::abs(dW) <= KIND_DW_LIMIT; },
     u"显热加热应升温且近似等含湿量"},
    {u"REHEAT", [](double dT, double dW) { return dT > DIRECTION_EPS && std::abs(dW) <= KIND_DW_LIMIT; },
     u"再热应升温且近似等含湿量"},
    {u"SENSIBLE_COOLING", [](double dT, double dW) { return dT < -DIRECTION_EPS && std::abs(dW) <= KIND_DW_LIMIT; },
     u"显热冷却应降温且近似等含湿量"},
    {u"COOLING_DEHUMIDIFICATION", [](double dT, double dW) { return dT < -DIRECTION_EPS && dW < -DIRECTION_EPS; },
     u"冷却除湿应同时降低干球温度和含湿量"},
    {u"HUMIDIFICATION", [](double, double dW) { return dW > DIRECTION_EPS; }, u"加湿过程的含湿量应增加"},
    {u"DEHUMIDIFICATION", [](double, double dW) { return dW < -DIRECTION_EPS; }, u"除湿过程的含湿量应降低"},
}};

// Leaves the scope empty, because the process name can change after the computation; all_findings
// fills it in when the findings are listed.
ValidationIssue issue(const char* severity, const char* code, const QString& message) {
    return {QString::fromLatin1(severity), QString::fromLatin1(code), QString(), message};
}

// Collects all findings instead of stopping at the first. Those of severity "error" make
// compute_process mark the result invalid, while a wrong direction is a warning and leaves it
// usable.
std::vector<ValidationIssue> process_issues(const Process& process, const MoistAirState& in, const MoistAirState& out) {
    std::vector<ValidationIssue> issues;
    if (!in.valid || !out.valid) {
        issues.push_back(issue("error", "invalid_state", QStringLiteral("起点或终点不是有效湿空气状态")));
    }
    if (std::abs(in.p_kPa - out.p_kPa) > PRESSURE_MISMATCH_KPA) {
        issues.push_back(issue("error", "pressure_mismatch", QStringLiteral("起点与终点参考压力不一致，不能直接连接计算")));
    }
    if (process.from_id == process.to_id) {
        issues.push_back(issue("error", "same_endpoint", QStringLiteral("过程起点和终点不能是同一个状态点")));
    }
    const double excess = max_saturation_excess(in, out);
    // False for a NaN excess, so states without any finite sample add no saturation finding; the
    // validity test above covers invalid ends.
    if (excess > SATURATION_EXCESS_GKG) {
        issues.push_back(issue("error", "crosses_saturation",
                               QStringLiteral("过程线穿越饱和边界（最大超出 %1 g/kg），中间状态将发生凝结").arg(num(excess, 2))));
    }
    // The one finding of a process that goes the wrong way for its kind, with what it does:
    // the kind's own check of the humidity change says the same and is not repeated.
    const double dT = out.Tdb - in.Tdb, dW = out.W_gkg - in.W_gkg;
    for (const DirectionRule& rule : DIRECTION_RULES) {
        // For example, a HEATING process from 20 to 30 °C with ΔW = 0.5 g/kg breaks its rule, as
        // 0.5 exceeds the limit of 0.3.
        if (process.type == QStringView(rule.kind) && !rule.holds(dT, dW)) {
            issues.push_back(issue("warning", "direction",
                                   QStringLiteral("%1（当前 ΔT=%2°C，ΔW=%3 g/kg）")
                                       .arg(QString::fromUtf16(rule.message), num(dT, 2), num(dW, 2))));
        }
    }
    return issues;
}

// The kind's figures, warnings and note on top of the common part of the result.
void apply_kind(const Process& process, const MoistAirState& in, const MoistAirState& out, ProcessResult& r) {
    const QString& kind = process.type;
    const double dT = r.delta_T, dW = r.delta_W;
    QString warnings;
    if (kind == u"COOLING_DEHUMIDIFICATION") {
        const AdpFigures coil = coil_figures(in, out);
        r.adp_C = coil.adp_C;
        r.bypass = coil.bypass;
        r.contact = coil.contact;
        add_warning(warnings, coil.warning);
        r.note = QStringLiteral("冷却除湿（表冷器模型）：全冷量 %1 kW（显热 %2/潜热 %3），析湿量 %4 g/s，SHR=%5；"
                                "机器露点 ADP=%6，旁通系数 BF=%7（接触系数 η=%8）。")
                     .arg(num(r.q_total_kw, 2), num(r.q_sens_kw, 2), num(r.q_lat_kw, 2),
                          num(std::abs(r.moisture_gs), 2), num(r.shr, 2),
                          r.adp_C ? num(r.adp_C, 1) + QStringLiteral("°C") : num(r.adp_C, 1), num(r.bypass, 3),
                          num(r.contact, 2));
    } else if (kind == u"HEATING" || kind == u"REHEAT") {
        r.note = QStringLiteral("%1：等含湿量过程，显热量 %2 kW，出风 RH 降至 %3%。")
                     .arg(proc_type_cn(kind), num(r.q_sens_kw, 2), num(out.RH, 1));
    } else if (kind == u"SENSIBLE_COOLING") {
        // An outlet below the inlet dew point means water would condense. The 0.2 K keeps an
        // outlet that practically sits at the dew point quiet: with a dew point of 14.0 °C, 13.9
        // passes and 13.7 warns.
        if (out.Tdb < in.DPT - 0.2) {
            add_warning(warnings, QStringLiteral("⚠ 出风干球 %1°C 低于进风露点 %2°C，实际将发生析湿（应为冷却除湿）")
                                      .arg(num(out.Tdb, 1), num(in.DPT, 1)));
        }
        r.note = QStringLiteral("显热冷却：等含湿量，显冷量 %1 kW，出风 RH 升至 %2%（未饱和无析湿）。")
                     .arg(num(std::abs(r.q_sens_kw), 2), num(out.RH, 1));
    } else if (kind == u"HUMIDIFICATION") {
        // A band of ±0.5 K counts as isothermal. A spray that cools the air by 6 K is therefore
        // described as adiabatic humidification, and a rise of 2 K as heated humidification.
        const QString variant = std::abs(dT) <= 0.5 ? QStringLiteral("蒸汽加湿（近似等温）")
                                : dT < -0.5         ? QStringLiteral("绝热加湿（喷淋/湿膜，沿等焓线）")
                                                    : QStringLiteral("加热加湿（如水温高于气温）");
        r.note = QStringLiteral("%1：加湿量 %2 g/s，潜热 %3 kW，出风 RH %4%。")
                     .arg(variant, num(r.moisture_gs, 2), num(r.q_lat_kw, 2), num(out.RH, 1));
    } else if (kind == u"DEHUMIDIFICATION") {
        // Same band as for humidification, with the meaning of the sides reversed: a rise points
        // to a sorbent, a drop to a cooling process better modelled by the coil kind.
        const QString variant = dT > 0.5               ? QStringLiteral("化学/固体除湿（近似等焓升温）")
                                : std::abs(dT) <= 0.5 ? QStringLiteral("等温除湿（理想化）")
                                                      : QStringLiteral("降温除湿（建议改用冷却除湿类型以获得 ADP/BF 分析）");
        r.note = QStringLiteral("%1：除湿量 %2 g/s，潜热 %3 kW。")
                     .arg(variant, num(std::abs(r.moisture_gs), 2), num(r.q_lat_kw, 2));
    } else if (kind == u"MIXING") {
        // The difference between a branch's inlet and the mixing point is heat exchanged between
        // the streams. Leaving the loads in place would count it as plant load wherever loads are
        // summed; the differences in temperature, humidity and enthalpy stay.
        r.shr.reset();
        r.q_sens_kw = r.q_lat_kw = r.q_total_kw = r.moisture_gs = 0.0;
        r.note = QStringLiteral("混合支路（%1 → 混合点）：绝热混合无外加负荷，混合点由两股气流按质量流量加权（杠杆定律）确定。")
                     .arg(proc_type_cn(kind));
    } else {
        r.note = QStringLiteral("自定义过程：ΔT=%1°C ΔW=%2 g/kg Δh=%3 kJ/kg，全热 %4 kW，热湿比 ε=%5 kJ/kg。")
                     .arg(num(dT, 2), num(dW, 2), num(r.delta_H, 2), num(r.q_total_kw, 2), num(r.epsilon, 0));
    }
    r.warning = warnings;
}

// Describes the result from the basis that compute_process stored with it, so it needs no access
// to the present states. The registry is built on the first call and shared by later ones.
nlohmann::ordered_json provenance(const ProcessResult::Basis& basis) {
    static const MethodRegistry registry = analysis_methods::algorithm_registry();
    nlohmann::ordered_json p = registry.at("air_handling").to_json();
    nlohmann::ordered_json inputs = {{"from", basis.from.to_json()},
                                     {"to", basis.to.to_json()},
                                     {"volume_flow_m3h", basis.volume_flow_m3h},
                                     {"mass_flow_kgs", basis.mass_flow_kgs},
                                     {"process_type", basis.process_type.toStdString()}};
    // The digest covers exactly the inputs listed above and must be taken before they are moved
    // into the answer. Adding a key there changes the digest of otherwise equal inputs.
    const std::string digest = result_cache::fingerprint(inputs).toStdString();
    p["input_parameters"] = std::move(inputs);
    p["input_sha256"] = digest;
    p["psychrometrics"] = registry.at("psychrometrics").to_json();
    return p;
}

}  // namespace

bool is_proc_type(const QString& code) { return kind_info(code) != nullptr; }

// An unknown code is returned as it came, so it stays visible in texts.
QString proc_type_cn(const QString& code) {
    const KindInfo* k = kind_info(code);
    return k ? QString::fromUtf16(k->cn) : code;
}

ProcStyle proc_style(const QString& code) {
    const KindInfo* k = kind_info(code);
    if (k == nullptr) k = &KINDS.back();
    return {QString::fromUtf16(k->color), QString::fromUtf16(k->linestyle)};
}

// The order of the tests matters: a nearly constant humidity is settled first, then joint cooling
// and drying, so that ΔT = -8, ΔW = -2 is not taken for plain dehumidification, as ΔT = +3, ΔW =
// -2 is. Equal states give SENSIBLE_COOLING. CUSTOM is reached when ΔW is NaN. REHEAT and MIXING
// are not deduced, since two states alone cannot tell them from other kinds.
QString auto_identify(const AirState& start, const AirState& end) {
    const double dT = end.dry_bulb - start.dry_bulb;
    const double dW = end.humidity_ratio - start.humidity_ratio;
    if (std::abs(dW) <= IDENTIFY_DW) return dT > 0 ? QStringLiteral("HEATING") : QStringLiteral("SENSIBLE_COOLING");
    if (dT < -IDENTIFY_DT && dW < -IDENTIFY_DW) return QStringLiteral("COOLING_DEHUMIDIFICATION");
    if (dW > IDENTIFY_DW) return QStringLiteral("HUMIDIFICATION");
    if (dW < -IDENTIFY_DW) return QStringLiteral("DEHUMIDIFICATION");
    return QStringLiteral("CUSTOM");
}

namespace {

// The key of the cached result. An input that compute_process starts to depend on must be added
// here, or current_result would keep returning an outdated result.
ProcessInputs inputs_of(const Process& process, const AirState& start, const AirState& end) {
    return {process.from_id, process.to_id, process.type, process.air_flow_m3h,
            start.dry_bulb, start.humidity_ratio, start.pressure_kPa,
            end.dry_bulb, end.humidity_ratio, end.pressure_kPa};
}

}  // namespace

const ProcessResult& compute_process(Process& process, const AirState& start, const AirState& end) {
    // Volume flow is taken at the inlet: 3600 m³/h at 0.85 m³/kg is 1.176 kg/s of dry air. Without
    // a flow the loads are computed for 1 kg/s and so read as kW per kg/s.
    const double m = process.air_flow_m3h > 0 ? process.air_flow_m3h / 3600.0 / start.specific_volume : 1.0;
    process.mass_flow_kgs = m;
    const MoistAirState in = start.solved();
    const MoistAirState out = end.solved();

    ProcessResult r;
    const LoadRecord loads = hvac_process::loads_between(in, out, m);
    r.q_sens_kw = loads.q_sens_kw;
    r.q_lat_kw = loads.q_lat_kw;
    r.q_total_kw = loads.q_total_kw;
    r.moisture_gs = loads.moisture_gs;
    r.delta_T = out.Tdb - in.Tdb;
    r.delta_W = out.W_gkg - in.W_gkg;
    r.delta_H = out.H - in.H;
    // Derived back from the mass, so a process without a flow shows the volume of its nominal 1
    // kg/s, such as 3060 m³/h at 0.85 m³/kg.
    r.vol_flow_m3h = m * in.Volume * 3600.0;
    r.type_cn = proc_type_cn(process.type);
    // ΔW is in g/kg and the ratio in kJ per kg of water, hence the 1000: Δh = -20 and ΔW = -4 give
    // 5000. Near-zero ΔW leaves it empty instead of producing a huge number.
    if (std::abs(r.delta_W) > 1e-6) r.epsilon = r.delta_H / (r.delta_W / 1000.0);
    // What the loads give, whatever the kind: an ideal heating comes out at 1 by itself, and a
    // kind's nominal figure must never stand beside loads that contradict it.
    if (std::abs(r.q_total_kw) > 1e-9) r.shr = std::abs(r.q_sens_kw) / std::abs(r.q_total_kw);

    apply_kind(process, in, out, r);

    // Comes after apply_kind, which replaces the warning text. A finding is stored as an issue and
    // also appended to the warning with its mark; kind_warnings relies on the two wordings being
    // equal.
    r.validation_issues = process_issues(process, in, out);
    for (const ValidationIssue& i : r.validation_issues) {
        if (i.severity == u"error") r.valid = false;
        add_warning(r.warning, QStringLiteral("⚠ ") + i.message);
    }
    r.basis = ProcessResult::Basis{in, out, process.air_flow_m3h, m, process.type};
    process.results = std::move(r);
    // Set together with the results: the two must change as a pair for current_result to trust
    // them. The returned reference points into the process and shows the new figures after the
    // next computation.
    process.computed_from = inputs_of(process, start, end);
    return *process.results;
}

// Recomputes when an end, the kind, the flow or the states' temperature, humidity or pressure
// differ from the stored inputs, so it can be called freely after a change that may have had no
// effect.
const ProcessResult& current_result(Process& process, const AirState& start, const AirState& end) {
    if (process.results && process.computed_from == inputs_of(process, start, end)) return *process.results;
    return compute_process(process, start, end);
}

// Mixes two free states without any process. A stream without a flow counts as 1 kg/s here, so two
// missing flows mix half and half, but one missing flow beside a real one still carries weight.
MixingResult compute_mixing(const AirState& a, const AirState& b, double flow_a_m3h, double flow_b_m3h) {
    const MoistAirState sa = hvac_process::state_from_TW(a.dry_bulb, a.humidity_ratio, a.pressure_kPa);
    const MoistAirState sb = hvac_process::state_from_TW(b.dry_bulb, b.humidity_ratio, b.pressure_kPa);
    const double m_a = flow_a_m3h > 0 ? flow_a_m3h / 3600.0 / sa.Volume : 1.0;
    const double m_b = flow_b_m3h > 0 ? flow_b_m3h / 3600.0 / sb.Volume : 1.0;
    const MixingRecord mix = hvac_process::proc_mixing(sa, sb, m_a, m_b);
    return {mix.st_out, mix.m_dot_kgs, mix.vol_flow_m3h, mix.note};
}

namespace {

// How far a mixing point may stand from the mix of its branches: the rounding of a state that
// was solved and stored, not a design difference.
constexpr double MIX_W_GKG = 0.01;
constexpr double MIX_H_KJKG = 0.05;
// Dry air that one stream carries differently along its processes: states are stored to the
// last bit, so anything beyond rounding is a design difference.
constexpr double STREAM_DRY_AIR_RELATIVE = 1e-6;

// The dry air (kg/s) a volume flow at a state carries; none given carries none.
double dry_air_of(double flow_m3h, const AirState& at) {
    // The test of the specific volume avoids a division by zero for a state that was not solved.
    return flow_m3h > 0.0 && at.specific_volume > 0.0 ? flow_m3h / 3600.0 / at.specific_volume : 0.0;
}

// The dry air of a process as the model stands: its volume flow at its inlet.
double dry_air_now(const AirStateManager& states, const Process& p) {
    // An inlet that no longer exists counts as carrying nothing, so callers need no test of their
    // own.
    const AirState* from = states.get(p.from_id);
    return from ? dry_air_of(p.air_flow_m3h, *from) : 0.0;
}

// Mixes humidity and enthalpy weighted by dry air, the two quantities that adiabatic mixing
// conserves, and derives the temperature from them. 1 kg/s at 8 g/kg with 3 kg/s at 12 g/kg gives
// 44/4 = 11 g/kg. `dry_air` chooses the weights: balance() and mix_of_inlets pass the carried dry
// air, the check the present volume flows. Fewer than two branches or one unusable inlet gives no
// mix.
template <class DryAir>
std::optional<MixingResult> mix_of_branches(const AirStateManager& states, const AirState& at,
                                            const std::vector<const Process*>& branches, DryAir dry_air) {
    if (branches.size() < 2) return std::nullopt;
    std::vector<std::pair<const AirState*, double>> inlets;
    double m = 0.0;
    for (const Process* p : branches) {
        const AirState* from = states.get(p->from_id);
        if (from == nullptr || !from->valid) return std::nullopt;
        inlets.emplace_back(from, dry_air(*p));
        m += inlets.back().second;
    }
    // With no flow known anywhere the inlets count equally; the resulting mass and volume flow are
    // then nominal, one kg/s per branch.
    if (m <= 0.0) {
        for (auto& inlet : inlets) inlet.second = 1.0;
        m = double(inlets.size());
    }
    double w = 0.0, h = 0.0;
    for (const auto& [from, share] : inlets) {
        w += share * from->humidity_ratio / 1000.0;
        h += share * from->enthalpy;
    }
    w /= m;
    h /= m;
    MixingResult r;
    // The psychrometric function takes humidity in kg/kg and the state in g/kg, hence the factor
    // of 1000. The pressure is that of the mixing point, not of its branches.
    r.st_out = hvac_process::state_from_TW(psychrometrics::dry_bulb_from_enthalpy_humidity_ratio(h, w), 1000.0 * w,
                                           at.pressure_kPa);
    r.m_dot_kgs = m;
    r.vol_flow_m3h = m * r.st_out.Volume * 3600.0;
    return r;
}

// The processes entering and leaving each state, both ends present, none from a state to itself.
struct Graph {
    // Non-owning pointers, filed once by start and once by end. The graph is a snapshot: flows may
    // change while it is used, but processes must not be added or removed. Parallel processes
    // appear separately, which the counting in balance() needs.
    std::map<std::int64_t, std::vector<Process*>> in, out;
    Graph(const AirStateManager& states, const std::vector<Process*>& processes) {
        for (Process* p : processes) {
            if (p->from_id == p->to_id || states.get(p->from_id) == nullptr || states.get(p->to_id) == nullptr) continue;
            out[p->from_id].push_back(p);
            in[p->to_id].push_back(p);
        }
    }
    const std::vector<Process*>& ins(std::int64_t id) const { return at(in, id); }
    const std::vector<Process*>& outs(std::int64_t id) const { return at(out, id); }
    // What enters a state as one stream: one process, or only mixing branches.
    bool one_stream_enters(std::int64_t id) const {
        // Several processes of other kinds ending in one state are alternatives rather than a sum,
        // so their flows must not be added.
        const std::vector<Process*>& i = ins(id);
        return i.size() == 1 ||
               (i.size() > 1 && std::all_of(i.begin(), i.end(), [](const Process* p) { return p->type == u"MIXING"; }));
    }

private:
    static const std::vector<Process*>& at(const std::map<std::int64_t, std::vector<Process*>>& m, std::int64_t id) {
        // Gives a state without processes a shared empty list, so callers can loop without a test
        // and the lookup does not insert into the map.
        static const std::vector<Process*> none;
        const auto it = m.find(id);
        return it == m.end() ? none : it->second;
    }
};

// The dry air entering a state as one stream, each process's given by `dry_air`; none where no
// one stream enters or a process entering it is computed per 1 kg/s.
template <class DryAir>
std::optional<double> entering(const Graph& g, std::int64_t id, DryAir dry_air) {
    if (!g.one_stream_enters(id)) return std::nullopt;
    double m = 0.0;
    for (const Process* p : g.ins(id)) {
        const double share = dry_air(*p);
        // One unknown share makes the whole sum unknown; adding up the rest would report too
        // little air. The negated form rejects NaN too.
        if (!(share > 0.0)) return std::nullopt;
        m += share;
    }
    return m;
}

std::vector<ValidationIssue> mass_balance_issues(const AirStateManager& states, const ProcessManager& processes) {
    const Graph g(states, processes.all());
    const auto now = [&](const Process& p) { return dry_air_now(states, p); };
    std::vector<ValidationIssue> issues;
    for (const AirState* s : states.all()) {
        const std::optional<double> m = entering(g, s->id, now);
        if (!m) continue;
        std::vector<const Process*> given;
        for (const Process* p : g.outs(s->id)) {
            if (p->air_flow_m3h > 0.0) given.push_back(p);
        }
        double leaving = 0.0;
        for (const Process* p : given) leaving += now(*p);
        // No stated outflow leaves nothing to compare. The tolerance is relative, so it is as
        // strict for a small stream as for a large one.
        if (given.empty() || std::abs(leaving - *m) <= STREAM_DRY_AIR_RELATIVE * *m) continue;
        if (given.size() == 1 && g.outs(s->id).size() == 1) {
            issues.push_back({QStringLiteral("error"), QStringLiteral("stream_mass_flow"), QStringLiteral("过程 %1").arg(given[0]->name),
                              QStringLiteral("干空气质量流量 %1 kg/s 与流入起点 %2 的 %3 kg/s 不符：同一气流各过程应为同一干空气质量流量")
                                  .arg(num(leaving, 5), s->name, num(*m, 5))});
        } else if (g.ins(s->id).size() > 1) {
            // A state that several processes leave is a split whose shares nobody stated; only a
            // mixing point's total must be what its branches bring.
            issues.push_back({QStringLiteral("error"), QStringLiteral("mixing_mass_balance"), QStringLiteral("混合点 %1").arg(s->name),
                              QStringLiteral("流出干空气 %1 kg/s 与各支路流入之和 %2 kg/s 不符，质量不守恒").arg(num(leaving, 4), num(*m, 4))});
        }
    }
    return issues;
}

// Mixes the branches afresh and compares the stored mixing point with the outcome. Humidity and
// enthalpy are judged separately, so one point can yield two findings.
std::vector<ValidationIssue> mixing_balance_issues(const AirStateManager& states, const ProcessManager& processes) {
    std::map<std::int64_t, std::vector<const Process*>> branches;
    for (const Process* p : processes.all()) {
        if (p->type == u"MIXING") branches[p->to_id].push_back(p);
    }
    const auto now = [&](const Process& p) { return dry_air_now(states, p); };
    std::vector<ValidationIssue> issues;
    for (const auto& [id, into] : branches) {
        const AirState* s = states.get(id);
        const std::optional<MixingResult> mix = s ? mix_of_branches(states, *s, into, now) : std::nullopt;
        // A point with one branch or an unusable inlet has no mix to be measured against and is
        // passed over.
        if (!mix || !mix->st_out.valid) continue;
        const QString scope = QStringLiteral("混合点 %1").arg(s->name);
        const auto error = [&](const char* code, const QString& message) {
            issues.push_back({QStringLiteral("error"), QString::fromLatin1(code), scope, message});
        };
        if (std::abs(s->humidity_ratio - mix->st_out.W_gkg) > MIX_W_GKG) {
            error("mixing_moisture_balance", QStringLiteral("含湿量 %1 g/kg 与各支路按干空气质量混合的 %2 g/kg 不符，水分不守恒")
                                                 .arg(num(s->humidity_ratio, 2), num(mix->st_out.W_gkg, 2)));
        }
        if (std::abs(s->enthalpy - mix->st_out.H) > MIX_H_KJKG) {
            error("mixing_energy_balance", QStringLiteral("焓 %1 kJ/kg 与各支路按干空气质量混合的 %2 kJ/kg 不符，能量不守恒")
                                               .arg(num(s->enthalpy, 2), num(mix->st_out.H, 2)));
        }
    }
    return issues;
}

}  // namespace

std::optional<MixingResult> mix_of_inlets(const AirStateManager& states, const ProcessManager& processes,
                                          std::int64_t state_id) {
    const AirState* at = states.get(state_id);
    if (at == nullptr) return std::nullopt;
    std::vector<const Process*> branches;
    for (const Process* p : processes.all()) {
        if (p->to_id == state_id && p->type == u"MIXING") branches.push_back(p);
    }
    // Weights with the dry air each branch carries, as balance() does, so the answer agrees with
    // the point balance() would set.
    return mix_of_branches(states, *at, branches, [](const Process& p) { return p.dry_air_kgs; });
}

std::vector<ValidationIssue> validate_network(const AirStateManager& states, const ProcessManager& processes) {
    std::vector<ValidationIssue> issues;
    std::map<std::pair<std::int64_t, std::int64_t>, QString> first_of_edge;
    for (const Process* p : processes.all()) {
        // emplace keeps the first name, so a third process on the same pair is also reported
        // against the first one.
        const auto [it, inserted] = first_of_edge.emplace(std::pair{p->from_id, p->to_id}, p->name);
        if (!inserted) {
            issues.push_back({QStringLiteral("warning"), QStringLiteral("duplicate_edge"), QStringLiteral("系统"),
                              QStringLiteral("过程 %1 与 %2 使用相同起点和终点").arg(it->second, p->name)});
        }
    }

    // Nodes in display order, then ends without a state in the order they appear.
    std::vector<std::int64_t> nodes;
    std::map<std::int64_t, std::size_t> index;
    // Gives an id its position in `nodes`, adding it on first sight. Processes may name states
    // that do not exist, and these still take part in the cycle search.
    const auto node = [&](std::int64_t id) {
        const auto [it, inserted] = index.emplace(id, nodes.size());
        if (inserted) nodes.push_back(id);
        return it->second;
    };
    for (const AirState* s : states.all()) node(s->id);
    std::vector<std::vector<std::size_t>> edges;
    for (const Process* p : processes.all()) {
        const std::size_t from = node(p->from_id);
        const std::size_t to = node(p->to_id);
        // node() may just have added entries; without the resize edges[from] could lie outside the
        // vector.
        edges.resize(nodes.size());
        edges[from].push_back(to);
    }
    edges.resize(nodes.size());

    // Iterative, so that a long chain cannot exhaust the stack.
    enum class Mark : unsigned char { New, InProgress, Finished };
    std::vector<Mark> mark(nodes.size(), Mark::New);
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next edge to follow
    bool cycle = false;
    for (std::size_t root = 0; root < nodes.size() && !cycle; ++root) {
        if (mark[root] != Mark::New) continue;
        mark[root] = Mark::InProgress;
        stack.emplace_back(root, 0);
        while (!stack.empty() && !cycle) {
            auto& [n, next] = stack.back();
            if (next == edges[n].size()) {
                mark[n] = Mark::Finished;
                stack.pop_back();
                continue;
            }
            // The child is copied and the edge counter advanced before the push below, because
            // growing the stack may invalidate the references n and next.
            const std::size_t child = edges[n][next++];
            if (mark[child] == Mark::InProgress) {
                cycle = true;
            } else if (mark[child] == Mark::New) {
                mark[child] = Mark::InProgress;
                stack.emplace_back(child, 0);
            }
        }
    }
    if (cycle) {
        issues.push_back({QStringLiteral("error"), QStringLiteral("cycle"), QStringLiteral("系统"),
                          QStringLiteral("过程网络存在闭环，顺序计算和负荷合计可能重复")});
    }
    for (auto more : {mass_balance_issues(states, processes), mixing_balance_issues(states, processes)}) {
        issues.insert(issues.end(), more.begin(), more.end());
    }
    return issues;
}

// Follows the single stream upwards from a state to the point where its flow is defined: the
// nearest mixing point, or a state that nothing enters. `chain` runs from the last process up to
// the first. There is no answer when nothing enters the state, when the state itself is a mixing
// point, or when a split or a loop lies on the way, because then the flow cannot be attributed to
// one stream.
std::optional<StreamBasis> stream_to(const AirStateManager& states, const ProcessManager& processes, std::int64_t state_id) {
    const Graph g(states, processes.all());
    const auto now = [&](const Process& p) { return dry_air_now(states, p); };
    std::vector<const Process*> chain;
    std::set<std::int64_t> seen{state_id};
    std::int64_t at = state_id;
    StreamBasis b;
    while (true) {
        const std::vector<Process*>& in = g.ins(at);
        if (in.size() > 1) {
            if (!g.one_stream_enters(at) || chain.empty()) return std::nullopt;
            b.mixed = true;
            break;
        }
        if (in.empty()) break;
        const Process* p = in.front();
        if (!chain.empty() && g.outs(at).size() != 1) return std::nullopt;  // a split
        chain.push_back(p);
        at = p->from_id;
        // A state seen before means a loop; without this test the walk would not end.
        if (!seen.insert(at).second) return std::nullopt;
    }
    if (chain.empty()) return std::nullopt;
    // The reference must feed this chain alone, or its air would be more than the chain carries.
    if (!chain.empty() && g.outs(at).size() != 1) return std::nullopt;
    b.reference = at;
    // Present for certain: the graph drops processes whose ends are missing, and `at` is the start
    // of one it kept.
    const AirState& ref = *states.get(at);
    if (b.mixed) {
        b.dry_air_kgs = entering(g, at, now).value_or(0.0);
        const nlohmann::json& up = ref.meta.is_object() && ref.meta.contains("upstream") ? ref.meta["upstream"] : nlohmann::json();
        if (up.is_array() && !up.empty() && up[0].is_number_integer() && b.dry_air_kgs > 0.0) {
            for (const Process* p : g.ins(at)) {
                // Share of the branch that starts at the first listed upstream state. With
                // branches of 1 and 3 kg/s and the first listed being the smaller, it is 0.25.
                if (p->from_id == up[0].get<std::int64_t>()) b.first_branch_share = now(*p) / b.dry_air_kgs;
            }
        }
    } else {
        b.dry_air_kgs = now(*chain.back());
    }
    // Expressed as volume at the reference state, which differs from the volume at the requested
    // state once the air is heated or cooled.
    b.volume_flow_m3h = b.dry_air_kgs * ref.specific_volume * 3600.0;
    // True when all processes of the chain carry the reference's dry air within tolerance; one
    // without a flow makes it false.
    b.one_mass = b.dry_air_kgs > 0.0 && std::all_of(chain.begin(), chain.end(), [&](const Process* p) {
        return std::abs(now(*p) - b.dry_air_kgs) <= STREAM_DRY_AIR_RELATIVE * b.dry_air_kgs;
    });
    return b;
}

namespace {

// The warnings of a process row that its validation issues do not already carry, without their
// "⚠ " mark; the row's text puts each after a blank.
QStringList kind_warnings(const ProcessResult& r) {
    static const QString mark = QStringLiteral("⚠ ");
    QStringList out;
    // Splitting at a blank plus mark removes the mark from all parts but the first, which is why
    // the loop strips it again.
    for (QString warning : r.warning.split(u' ' + mark)) {
        if (warning.startsWith(mark)) warning.remove(0, mark.size());
        warning = warning.trimmed();
        if (warning.isEmpty()) continue;
        const bool issue = std::any_of(r.validation_issues.begin(), r.validation_issues.end(),
                                       [&](const ValidationIssue& i) { return i.message == warning; });
        if (!issue) out << warning;
    }
    return out;
}

bool meta_flag(const nlohmann::json& meta, const char* key) {
    if (!meta.is_object()) return false;
    const auto it = meta.find(key);
    return it != meta.end() && json_text::truthy(*it);
}

}  // namespace

bool is_mixed_air(const AirState& state) {
    return state.meta.is_object() && state.meta.value("role", std::string()) == "MIXED_AIR";
}

// Takes only a genuine boolean true, which is stricter than meta_flag. balance() leaves a held mix
// where it stands, and set_flow lifts the hold when a branch gets a new flow.
bool is_held_mix(const AirState& state) {
    if (!is_mixed_air(state)) return false;
    const auto it = state.meta.find(MIX_HELD);
    return it != state.meta.end() && it->is_boolean() && it->get<bool>();
}

// A move by hand takes precedence, because the two cases need different remedies.
QString stale_message(const AirState& state) {
    if (meta_flag(state.meta, "moved_by_hand")) {
        return QStringLiteral("该点已被手动移动，不再等于其来源数值；同步可恢复来源数值，否则请按人工点核对后再出计算书");
    }
    return QStringLiteral("EPW来源数据已变化；该点仍保留导入时数值，需重新导入或确认后再出计算书");
}

// Gathers the network's findings first, then outdated states, then processes in the order given. A
// process without a result is skipped, so the list is complete only after results have been
// computed.
std::vector<ValidationIssue> all_findings(const std::vector<AirState*>& states, const std::vector<Process*>& processes,
                                          const std::vector<ValidationIssue>& network_issues) {
    std::vector<ValidationIssue> issues = network_issues;
    for (const AirState* s : states) {
        if (!meta_flag(s->meta, "source_stale")) continue;
        issues.push_back({QStringLiteral("warning"), QStringLiteral("stale_epw_state"), QStringLiteral("状态点 %1").arg(s->name),
                          stale_message(*s)});
    }
    for (const Process* p : processes) {
        if (!p->results) continue;
        const QString scope = QStringLiteral("过程 %1").arg(p->name);
        // Taken by value, so filling in the scope leaves the stored result unchanged.
        for (ValidationIssue issue : p->results->validation_issues) {
            if (issue.scope.isEmpty()) issue.scope = scope;
            issues.push_back(std::move(issue));
        }
        // The row's own warnings (an ADP that cannot be found, a humidity that does not change as
        // the kind requires) are findings too: the check and the book count what the rows show.
        for (const QString& warning : kind_warnings(*p->results))
            issues.push_back({QStringLiteral("warning"), QStringLiteral("process_warning"), scope, warning});
    }
    return issues;
}

}  // namespace air_process

nlohmann::ordered_json ProcessResult::provenance() const {
    return basis ? air_process::provenance(*basis) : nlohmann::ordered_json::object();
}

namespace {

// One counter for all managers, so ids do not repeat between them until reset_ids starts it over.
std::int64_t g_next_process_id = 1;

QString state_name(const AirStateManager& states, std::int64_t id) {
    const AirState* s = states.get(id);
    return s ? s->name : QStringLiteral("?");
}

}  // namespace

Process::Process(std::int64_t from, std::int64_t to, const QString& kind, const QString& name_, double air_flow)
    : type(kind), from_id(from), to_id(to), air_flow_m3h(air_flow) {
    // Checked before the id is drawn, so a refused kind uses up no number.
    if (!air_process::is_proc_type(kind)) throw ValueError(QStringLiteral("未知过程类型: %1").arg(kind));
    id = g_next_process_id++;
    name = name_.isEmpty() ? QStringLiteral("P%1").arg(id) : name_;
}

// Copies the stored figures without computing; before the first computation the row keeps its
// defaults. A missing end appears as a question mark.
ProcessRow Process::as_row(const AirStateManager& states) const {
    ProcessRow row;
    row.id = id;
    row.name = name;
    row.type_cn = results ? results->type_cn : air_process::proc_type_cn(type);
    row.from_name = state_name(states, from_id);
    row.to_name = state_name(states, to_id);
    row.flow_m3h = air_flow_m3h;
    if (results) {
        const ProcessResult& r = *results;
        row.dT = r.delta_T;
        row.dW = r.delta_W;
        row.dH = r.delta_H;
        row.qs = r.q_sens_kw;
        row.ql = r.q_lat_kw;
        row.qt = r.q_total_kw;
        row.moisture = r.moisture_gs;
        row.shr = r.shr;
        row.epsilon = r.epsilon;
        row.adp_C = r.adp_C;
        row.bypass = r.bypass;
        row.warning = r.warning;
    }
    return row;
}

// Computes before appending, so a process in the list already has its result. dry_air_kgs starts
// from the given volume flow at the inlet and stays 0 without one. A pair with equal ends is
// accepted and gets an error finding instead of an exception.
Process& ProcessManager::create(std::int64_t from_id, std::int64_t to_id, const std::optional<QString>& type,
                                const QString& name, double air_flow_m3h) {
    const AirState* from = states_.get(from_id);
    const AirState* to = states_.get(to_id);
    if (from == nullptr || to == nullptr) throw ValueError(QStringLiteral("过程端点状态不存在"));
    auto p = std::make_unique<Process>(from_id, to_id, type.value_or(air_process::auto_identify(*from, *to)), name,
                                       air_flow_m3h);
    p->dry_air_kgs = air_process::dry_air_of(air_flow_m3h, *from);
    air_process::compute_process(*p, *from, *to);
    return procs_.append(std::move(p));
}

std::optional<Process> ProcessManager::remove(std::int64_t id) { return procs_.remove(id); }

const Process* ProcessManager::get(std::int64_t id) const { return procs_.get(id); }

Process* ProcessManager::get(std::int64_t id) { return procs_.get(id); }

std::vector<Process*> ProcessManager::all() const { return procs_.all(); }

Process* ProcessManager::copy(std::int64_t id) {
    const Process* original = get(id);
    if (original == nullptr) return nullptr;
    // Goes through create(), so the copy gets its own id and a result from the present states; P3
    // becomes P3' at the end of the list.
    return &create(original->from_id, original->to_id, original->type, original->name + u'\'', original->air_flow_m3h);
}

bool ProcessManager::move(std::int64_t id, int offset) { return procs_.move(id, offset); }

std::vector<Process*> ProcessManager::processes_of(std::int64_t state_id) const {
    std::vector<Process*> out;
    for (Process* p : procs_.all()) {
        if (p->from_id == state_id || p->to_id == state_id) out.push_back(p);
    }
    return out;
}

void ProcessManager::delete_processes_of(std::int64_t state_id) {
    procs_.remove_if([&](const Process& p) { return p.from_id == state_id || p.to_id == state_id; });
}

// Recomputes every process touching the state, whatever its cached inputs say. Neither flows nor
// mixing points follow; that is the task of balance().
void ProcessManager::recompute_of(std::int64_t state_id) {
    for (Process* p : processes_of(state_id)) {
        const AirState* from = states_.get(p->from_id);
        const AirState* to = states_.get(p->to_id);
        if (from != nullptr && to != nullptr) air_process::compute_process(*p, *from, *to);
    }
}

// Makes flows and mixing points agree in three passes: up from the anchor, down through all
// streams, then volume flows and results. Dry air is the quantity carried, because it stays
// constant when heating or cooling changes the volume. `anchor` is the process whose flow is to
// prevail, `held` a state that must not be moved. Returns the ids of the mixing points that were
// set again, even if their values came out the same.
std::vector<std::int64_t> ProcessManager::balance(std::optional<std::int64_t> anchor, std::optional<std::int64_t> held) {
    const std::vector<Process*> processes = all();
    const air_process::Graph g(states_, processes);
    const auto carried = [](const Process& p) { return p.dry_air_kgs; };

    // Up from the anchor: the stream it continues carries its dry air, each branch its share.
    if (Process* a = anchor ? get(*anchor) : nullptr; a != nullptr && a->dry_air_kgs > 0.0) {
        std::set<std::int64_t> seen;
        std::vector<std::pair<Process*, double>> todo{{a, a->dry_air_kgs}};
        while (!todo.empty()) {
            auto [p, m] = todo.back();
            todo.pop_back();
            // Each process is set once, which also ends the walk on a loop.
            if (!seen.insert(p->id).second) continue;
            p->dry_air_kgs = m;
            // Above a split the anchor is just one of several takers, so its flow says nothing
            // about the total.
            if (g.outs(p->from_id).size() != 1) continue;
            const std::optional<double> before = air_process::entering(g, p->from_id, carried);
            if (!before) continue;
            // Branches keep their proportions: if 1 and 3 kg/s enter and the anchor needs 2, they
            // become 0.5 and 1.5. `before` is summed before any of them is rewritten, which keeps
            // the shares right.
            for (Process* q : g.ins(p->from_id)) todo.emplace_back(q, q->dry_air_kgs * m / *before);
        }
    }

    // Down every stream, states in the order their processes flow (those on a cycle never come).
    std::map<std::int64_t, std::size_t> waiting;
    std::deque<std::int64_t> ready;
    for (const AirState* s : states_.all()) {
        // Counts the processes that still have to be settled before a state can be. A state is
        // thus handled after all its inlets, so a mix of mixes uses upstream points that are
        // already final.
        waiting[s->id] = g.ins(s->id).size();
        if (waiting[s->id] == 0) ready.push_back(s->id);
    }
    std::vector<std::int64_t> moved;
    while (!ready.empty()) {
        const std::int64_t id = ready.front();
        ready.pop_front();
        AirState& s = *states_.get(id);
        const std::optional<double> m = air_process::entering(g, id, carried);
        if (m && id != held && air_process::is_mixed_air(s) && !air_process::is_held_mix(s)) {
            std::vector<const Process*> branches(g.ins(id).begin(), g.ins(id).end());
            const std::optional<MixingResult> r = air_process::mix_of_branches(states_, s, branches, carried);
            if (r && r->st_out.valid) {
                try {
                    s.set_TW(r->st_out.Tdb, r->st_out.W_gkg);
                    moved.push_back(id);
                } catch (const TavolineError&) {
                    // a mix the state model refuses stays, and the check reports it
                }
            }
        }
        if (m) {
            // A single process leaving takes everything that enters. Where several leave, the
            // split was set by their own flows and is kept.
            if (g.outs(id).size() == 1) g.outs(id).front()->dry_air_kgs = *m;
            if (s.air_flow_m3h > 0.0) {
                s.mass_flow_kgs = *m;
                // Uses the specific volume after the point may have been moved above; done
                // earlier, mass and volume would belong to different states.
                s.air_flow_m3h = *m * s.specific_volume * 3600.0;
            }
        }
        for (const Process* p : g.outs(id)) {
            if (--waiting[p->to_id] == 0) ready.push_back(p->to_id);
        }
    }

    for (Process* p : processes) {
        const AirState* from = states_.get(p->from_id);
        const AirState* to = states_.get(p->to_id);
        if (from == nullptr || to == nullptr) continue;
        // Rewritten only where it moved: a flow one rounding off would recompute every result.
        const double flow = p->dry_air_kgs * from->specific_volume * 3600.0;
        // Volume follows from the carried mass at the inlet: 1.2 kg/s at 0.86 m³/kg is 3715.2
        // m³/h. A process that carries none keeps its flow as entered.
        if (p->dry_air_kgs > 0.0 && std::abs(flow - p->air_flow_m3h) > 1e-12 * flow) p->air_flow_m3h = flow;
        air_process::current_result(*p, *from, *to);
    }
    return moved;
}

// Makes the process the anchor of a balance, so its new flow spreads up and down the stream. A
// negative flow counts as zero, and then only this process is recomputed. An unknown id or a
// missing end changes nothing.
void ProcessManager::set_flow(std::int64_t id, double air_flow_m3h) {
    Process* p = get(id);
    const AirState* from = p ? states_.get(p->from_id) : nullptr;
    const AirState* to = p ? states_.get(p->to_id) : nullptr;
    if (from == nullptr || to == nullptr) return;
    p->air_flow_m3h = std::max(0.0, air_flow_m3h);
    if (AirState* mix = states_.get(p->to_id); mix && p->type == u"MIXING" && air_process::is_held_mix(*mix)) {
        // Must happen before balance(), which skips held points and would otherwise leave the mix
        // at the old proportions.
        mix->meta.erase(air_process::MIX_HELD);
    }
    p->dry_air_kgs = air_process::dry_air_of(p->air_flow_m3h, *from);
    if (p->dry_air_kgs > 0.0) {
        balance(id);
    } else {
        air_process::compute_process(*p, *from, *to);
    }
}

std::optional<std::int64_t> ProcessManager::select(std::optional<std::int64_t> id) {
    // An id that is not in the list clears the selection instead of keeping the previous one.
    selected_id_ = (id && get(*id) != nullptr) ? id : std::nullopt;
    return selected_id_;
}

// Looks the id up on each call rather than keeping a pointer, which would dangle once the process
// is removed.
Process* ProcessManager::selected() { return selected_id_ ? get(*selected_id_) : nullptr; }

void ProcessManager::clear() {
    procs_.clear();
    selected_id_.reset();
}

void ProcessManager::reset_ids() {
    // The list is emptied before the counter restarts; otherwise a new process could receive the
    // id of one still present.
    clear();
    g_next_process_id = 1;
}

}  // namespace tavoline
