/*
 * Turns scenario definitions into table cells, previews and notes, and turns typed cell text back
 * into definitions. The functions hold no state of their own: they work on the scenario sets,
 * results and point inputs passed to them. Text written by scenario_row is in a form that
 * apply_cell can read back, so prefixes and column order must agree between the two. PMV and PPD
 * come from spec_metrics for scenarios and for the independent point alike. Input that cannot be
 * used is reported by exceptions, which the display functions turn into text where they catch
 * them.
 */
#include "tabs/comfort/comfort_scenarios.h"

#include "core/comfort_analysis.h"
#include "core/errors.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tavoline::comfort_scenarios {
namespace {

using text_format::qgrouped;

const QString PENDING = QStringLiteral(" · 待应用");
// Used both to build keys and to cut the number out of them again in added_spec.
const QString CUSTOM_PREFIX = QStringLiteral("custom_");

// The sign is written for positive values as well: 0.5 becomes "+0.50".
QString signed2(double value) { return QString::asprintf("%+.2f", value); }
QString hour_text(int hour) { return QString::asprintf("%02d:00", hour); }

// Gives a new scenario its key but leaves it switched off and without months or date ranges. Daily
// occupied hours are kept. The argument is a copy, so the source does not change.
ScenarioSpec without_calendar(ScenarioSpec def, const QString& key) {
    def.key = key;
    def.enabled = false;
    def.months.clear();
    def.ranges.clear();
    return def;
}

// Template for new scenarios, returned by value so that nothing refers to the temporary list. If
// the defaults have no such entry, a default-constructed spec is used.
ScenarioSpec transition_default() {
    for (auto& [key, def] : comfort_inputs::default_specs())
        if (key == QStringLiteral("transition")) return def;
    return {};
}

// PMV and PPD cells, "—" where no PMV can be computed.
std::pair<QString, QString> metric_texts(const SpecMetrics& metrics) {
    // PMV alone decides: when it is not finite, PPD is shown as a dash too, whatever its value.
    if (!std::isfinite(metrics.pmv)) return {QStringLiteral("—"), QStringLiteral("—")};
    return {signed2(metrics.pmv), QString::asprintf("%.1f", metrics.ppd)};
}

// Other spellings of "MRT follows the air" that older tables took.
inline constexpr OptionTable<MrtMode, 2> MRT_MODE_ALIASES{{
    {MrtMode::equal_to_air, u"等于室温"},
    {MrtMode::equal_to_air, u"是"},
}};

// Tries the current labels, then the older spellings. Text known to neither counts as independent
// and is not an error.
MrtMode mrt_mode_of(const QString& text) {
    return label_key(MRT_MODES, text).value_or(label_key(MRT_MODE_ALIASES, text).value_or(MrtMode::independent));
}

}  // namespace

// The order must match the cells built in scenario_row and the column constants used by
// apply_cell.
QStringList headers() {
    return {QStringLiteral("启用"),   QStringLiteral("工况名称"), QStringLiteral("时间规则"), QStringLiteral("Ta°C"),
            QStringLiteral("RH%"),    QStringLiteral("MRT模式"),  QStringLiteral("MRT°C"),    QStringLiteral("风速m/s"),
            QStringLiteral("met"),    QStringLiteral("clo"),      QStringLiteral("判据"),     QStringLiteral("PMV"),
            QStringLiteral("PPD%"),   QStringLiteral("状态"),     QStringLiteral("交集小时"), QStringLiteral("每日占用")};
}

// Finds the lowest free number: with custom_1 and custom_3 present it returns custom_2. Numbers of
// deleted scenarios are therefore used again.
QString new_custom_key(const ScenarioSpecs& defs) {
    for (int n = 1;; ++n) {
        const QString key = CUSTOM_PREFIX + QString::number(n);
        if (!find(defs, key)) return key;
    }
}

ScenarioSpec added_spec(const QString& key) {
    ScenarioSpec def = without_calendar(transition_default(), key);
    // The name takes its number from the key, so custom_2 becomes "自定义工况2".
    def.name = QStringLiteral("自定义工况%1").arg(key.mid(CUSTOM_PREFIX.size()));
    return def;
}

ScenarioSpec copied_spec(const ScenarioSpec& source, const QString& key) {
    ScenarioSpec def = without_calendar(source, key);
    def.name += QStringLiteral(" 副本");
    return def;
}

// The criterion and the occupied hours come from the template, since a point has neither. The
// radiant temperature in `point` is already resolved, and `mrt_equal` records whether it should
// follow later changes of the air temperature.
ScenarioSpec point_spec(const IndependentPointResult& point, bool mrt_equal, const QString& key) {
    ScenarioSpec def = without_calendar(transition_default(), key);
    def.name = QStringLiteral("独立PMV点");
    def.tdb = point.tdb;
    def.rh = point.rh;
    def.tr = point.tr;
    def.mrt_equal = mrt_equal;
    def.air_speed = point.air_speed;
    def.met = point.met;
    def.clo = point.clo;
    return def;
}

// Linear search by the entry's key. The pointer leads into the given list, so it must not be kept
// after that list is changed or replaced.
const ScenarioSpec* find(const ScenarioSpecs& defs, const QString& key) {
    for (const auto& [k, def] : defs)
        if (k == key) return &def;
    return nullptr;
}

ScenarioSpec* find(ScenarioSpecs& defs, const QString& key) {
    // Shares the const search. Casting const away is valid because the caller passed a list that
    // is not const.
    return const_cast<ScenarioSpec*>(find(std::as_const(defs), key));
}

double finite_number(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // toDouble reads "nan" and "inf"; neither is a value a scenario can hold.
    if (!ok || !std::isfinite(value)) throw ValueError(QStringLiteral("不是有效数字：%1").arg(text.trimmed()));
    return value;
}

// Parses one cell into its field. A number that cannot be read throws before the assignment, so
// `def` keeps its old value.
void apply_cell(ScenarioSpec& def, int column, const QString& text, bool checked) {
    const QString trimmed = text.trimmed();
    switch (column) {
    case ENABLED: def.enabled = checked; break;
    case NAME:
        if (!trimmed.isEmpty()) def.name = trimmed;
        break;
    case TIME_RULE: {
        const QString date_prefix = QStringLiteral("日期:");
        const QString month_prefix = QStringLiteral("月份:");
        // Dates and months exclude each other, as the cell shows only one of them.
        // "日期:11-15~03-15" sets the ranges and clears the months; "月份:11,12" or plain "11,12" does
        // the reverse.
        if (trimmed.startsWith(date_prefix)) {
            def.ranges = trimmed.mid(date_prefix.size()).trimmed();
            def.months.clear();
        } else {
            def.months = (trimmed.startsWith(month_prefix) ? trimmed.mid(month_prefix.size()) : trimmed).trimmed();
            def.ranges.clear();
        }
        break;
    }
    case TDB: def.tdb = finite_number(text); break;
    case RH: def.rh = finite_number(text); break;
    case MRT_MODE: def.mrt_equal = mrt_mode_of(trimmed) == MrtMode::equal_to_air; break;
    case MRT: def.tr = finite_number(text); break;
    case AIR_SPEED: def.air_speed = finite_number(text); break;
    case MET: def.met = finite_number(text); break;
    case CLO: def.clo = finite_number(text); break;
    case LIMIT: {
        QString number = trimmed;
        // Accepts the text in the forms the page displays: "±0.7 PMV" becomes "0.7 ", and
        // finite_number trims the space.
        number.remove(QStringLiteral("±")).remove(QStringLiteral("PMV"));
        def.limit = finite_number(number);
        break;
    }
    // Computed columns leave the scenario unchanged and skip the step below.
    default: return;
    }
    // While the temperatures are tied, a typed MRT does not last: with Ta at 22, entering 25 ends
    // as 22. Choosing the tied mode also takes effect here.
    if (def.mrt_equal) def.tr = def.tdb;
}

QStringList advisories(const ScenarioSpec& def) {
    return comfort_analysis::pmv_applicability(comfort_inputs::scenario_from_spec(def));
}

// Builds all cells of one row. A null `applied` means the scenario has no applied version and
// counts as pending.
ScenarioRow scenario_row(const ScenarioSpec& def, const ScenarioSpec* applied, std::optional<std::int64_t> hours) {
    ScenarioRow row;
    row.pending = !applied || !(*applied == def);
    QString state;
    QString pmv = QStringLiteral("—");
    QString ppd = QStringLiteral("—");
    // Both calls finish before any text is assigned, so after an error PMV and PPD still hold
    // their dashes and the state alone reports the problem.
    try {
        const QStringList issues = advisories(def);
        const SpecMetrics metrics = comfort_inputs::spec_metrics(def);
        std::tie(pmv, ppd) = metric_texts(metrics);
        state = metrics.state;
        if (!issues.isEmpty()) state += QStringLiteral(" · 输入待核查");
    } catch (const TavolineError&) {
        state = QStringLiteral("参数无效");
    }
    if (row.pending) state += PENDING;
    // Date ranges take precedence over months when both are filled. The prefixes are the ones
    // apply_cell looks for.
    const QString rule = def.ranges.trimmed().isEmpty() ? QStringLiteral("月份:") + def.months
                                                        : QStringLiteral("日期:") + def.ranges;
    // The hours were counted for the applied version, so a pending row shows a dash and not a
    // figure that belongs to other inputs.
    const QString hours_text = hours && !row.pending ? qgrouped(*hours) : QStringLiteral("—");
    // The first cell has no text because the table puts a check box there.
    row.cells = {QString(),
                 def.name,
                 rule,
                 QString::asprintf("%.1f", def.tdb),
                 QString::asprintf("%.1f", def.rh),
                 option_label(MRT_MODES, def.mrt_equal ? MrtMode::equal_to_air : MrtMode::independent),
                 QString::asprintf("%.1f", def.tr),
                 QString::asprintf("%.2f", def.air_speed),
                 QString::asprintf("%.1f", def.met),
                 QString::asprintf("%.2f", def.clo),
                 QString::asprintf("±%.1f", def.limit),
                 pmv,
                 ppd,
                 state,
                 hours_text,
                 hour_text(def.occupied_start.value_or(0)) + QStringLiteral("–") + hour_text(def.occupied_end.value_or(24))};
    return row;
}

// Does not catch errors, unlike scenario_row. The page calls it after scenario_from_spec has
// accepted the scenario.
QStringList edited_metric_cells(const ScenarioSpec& def) {
    const SpecMetrics metrics = comfort_inputs::spec_metrics(def);
    const auto [pmv, ppd] = metric_texts(metrics);
    return {pmv, ppd, metrics.state + PENDING};
}

QString preview_text(const ScenarioSpec& def) {
    try {
        const SpecMetrics metrics = comfort_inputs::spec_metrics(def);
        const QStringList issues = advisories(def);
        const QString check = issues.isEmpty() ? QString() : QStringLiteral(" · 输入待核查：") + issues.join(u"；");
        // The four texts are filled in by one call, so a percent sign followed by a digit inside a
        // state or message is not taken for another placeholder.
        return QStringLiteral("预览：PMV %1　PPD %2%　%3 · 尚未应用%4")
            .arg(signed2(metrics.pmv), QString::asprintf("%.1f", metrics.ppd), metrics.state, check);
    } catch (const TavolineError& error) {
        return QStringLiteral("参数待检查：%1").arg(error.message());
    }
}

// Without a result the three counts read 0. The remark on inputs outside the checked range appears
// only when at least one summary has such issues.
QString scenario_note(const ComfortResult* result) {
    std::int64_t assigned = 0, unassigned = 0, conflict = 0;
    QString flagged;
    if (result) {
        assigned = result->indoor.assigned_hours;
        unassigned = result->indoor.unassigned_hours;
        conflict = result->indoor.conflict_hours;
        const auto n = std::count_if(result->indoor.summaries.begin(), result->indoor.summaries.end(),
                                     [](const ScenarioSummary& s) { return !s.applicability_issues.isEmpty(); });
        if (n > 0) flagged = QStringLiteral(" · %1套工况输入超出核查范围").arg(n);
    }
    return QStringLiteral("已分配 %1 小时 · 未分配 %2 · 冲突 %3。固定工况内PMV相同，小时数仅表示情景覆盖%4。")
        .arg(qgrouped(assigned), qgrouped(unassigned), qgrouped(conflict), flagged);
}

// An empty return means no result or no summary for this key. That differs from a count of 0,
// which is a real result and is shown as a number.
std::optional<std::int64_t> summary_hours(const ComfortResult* result, const QString& key) {
    if (!result) return std::nullopt;
    for (const ScenarioSummary& summary : result->indoor.summaries)
        if (summary.scenario.key == key) return summary.hours;
    return std::nullopt;
}

QString parameter_hint(const ScenarioSpecs& applied) {
    const auto enabled = std::count_if(applied.begin(), applied.end(), [](const auto& entry) { return entry.second.enabled; });
    return QStringLiteral("显示已应用的 %1 套人工室内工况及PMV；EPW室外点不参与PMV").arg(enabled);
}

IndependentPointResult calculate_point(const PointInputs& in) {
    ScenarioSpec def;
    def.tdb = in.tdb;
    def.rh = in.rh;
    def.tr = in.mrt_equal ? in.tdb : in.mrt;
    // The choice was settled in the line above, so the metrics use `tr` as it stands. With air at
    // 24 and an entered MRT of 30, the tied case gives 24 and the independent case 30.
    def.mrt_equal = false;
    def.air_speed = in.air_speed;
    def.met = in.met;
    def.clo = in.clo;
    def.limit = 0.5;  // the point has no criterion of its own
    const SpecMetrics metrics = comfort_inputs::spec_metrics(def);
    IndependentPointResult point;
    point.tdb = def.tdb;
    point.rh = def.rh;
    point.tr = def.tr;
    point.air_speed = def.air_speed;
    point.met = def.met;
    point.clo = def.clo;
    point.pmv = metrics.pmv;
    point.ppd = metrics.ppd;
    // Plain mean of air and radiant temperature: 24 and 30 give 27.
    point.operative = (def.tdb + def.tr) / 2.0;
    point.state = metrics.state;
    point.comfortable = metrics.comfortable;
    return point;
}

QString point_label(const IndependentPointResult& p) {
    return QStringLiteral("PMV %1　PPD %2%　操作温度 %3°C　%4")
        .arg(signed2(p.pmv), QString::asprintf("%.1f", p.ppd), QString::asprintf("%.1f", p.operative), p.state);
}

QString point_boundary_note(const IndependentPointResult& p) {
    QString note = QStringLiteral("Fanger PMV/PPD工程参考；不自动构成ASHRAE 55合规结论。");
    // The comparison is strict, so a speed set to 0.2 adds no remark and 0.25 does.
    if (p.air_speed > 0.2) note += QStringLiteral(" 当前风速>0.20 m/s，正式舒适性合规评价还需核对升高风速/SET方法。");
    return note;
}

QString point_clipboard_text(const IndependentPointResult& p) {
    // The arguments must follow the order of the format, and each must be a double, because
    // asprintf does not convert them. A doubled percent sign prints one.
    return QString::asprintf("Ta=%.1f°C, MRT=%.1f°C, RH=%.1f%%, v=%.2fm/s, met=%.1f, clo=%.2f, PMV=%+.2f, PPD=%.1f%%", p.tdb,
                             p.tr, p.rh, p.air_speed, p.met, p.clo, p.pmv, p.ppd);
}

}  // namespace tavoline::comfort_scenarios
