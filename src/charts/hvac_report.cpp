/*
 * Turns the workspace's states and processes into a CalculationBook of finished display rows.
 * collect converts the stored values to the chosen unit system, asks source_detail for the origin
 * text of each state, adds up the loads and gathers the findings. The writers then need no unit
 * conversion: they walk the rows in key order and share issue_rows, while format_cell and
 * traceability_json give them the printed cells and the audit text. Meta is loosely typed JSON, so
 * it is read through small helpers that turn missing or unsuitable entries into defaults.
 */
#include "charts/hvac_report.h"

#include "core/json_text.h"
#include "core/text_format.h"
#include "core/time_model.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>

namespace tavoline::hvac_report {

namespace {

using Row = nlohmann::ordered_json;

std::string u8(const QString& text) { return text.toStdString(); }

// Python's str() of a stored value, for texts built from meta.
template <class Json>
QString text_of(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.template get<std::string>());
    if (v.is_number_float()) return QString::fromStdString(text_format::py_repr(v.template get<double>()));
    if (v.is_boolean()) return v.template get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.is_null()) return QStringLiteral("None");
    // Integers, arrays and objects end up here. Strings had to be taken first, because a JSON dump
    // would put quotation marks around them.
    return QString::fromStdString(json_text::dump(v));
}

// meta[key] when truthy, else none.
std::optional<QString> meta_text(const nlohmann::json& meta, const char* key) {
    if (!meta.is_object()) return std::nullopt;
    const auto it = meta.find(key);
    if (it == meta.end() || !json_text::truthy(*it)) return std::nullopt;
    return text_of(*it);
}

// Gives 0 for a missing or non-numeric entry and drops a fraction, so 7.9 reads as 7. The range
// test comes before the cast because casting NaN or a value too large for the integer type is
// undefined.
long long meta_int(const nlohmann::json& meta, const char* key) {
    const auto it = meta.find(key);
    if (it == meta.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    // A damaged project could hold anything; out of range counts as absent.
    if (!std::isfinite(v) || std::abs(v) > 1e15) return 0;
    return static_cast<long long>(v);
}

bool meta_flag(const nlohmann::json& meta, const char* key) {
    if (!meta.is_object()) return false;
    const auto it = meta.find(key);
    return it != meta.end() && json_text::truthy(*it);
}

// Empty unless meta marks the source as stale, so callers can put it in front of their text
// without a test.
QString stale_prefix(const nlohmann::json& meta) {
    if (!meta_flag(meta, "source_stale")) return {};
    return QStringLiteral("[需同步：%1]｜").arg(meta_text(meta, "stale_reason").value_or(QStringLiteral("当前EPW已变化")));
}

// The severity as the book's reader reads it; an issue without one counts as a warning.
QString severity_cn(const QString& severity) {
    return severity == u"error" ? QStringLiteral("错误") : QStringLiteral("警告");
}

// An absent value becomes null rather than a missing key, which keeps the columns of every process
// row aligned.
nlohmann::ordered_json optional_number(const std::optional<double>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

QString source_detail(const AirState& state, const StateNames& names) {
    const nlohmann::json& meta = state.meta;
    if (state.source == u"EPW") {
        QString text = QStringLiteral("EPW逐时导入");
        // A stored index of 0 reads as record 1, and a stored hour of 23 as hour 24. Without
        // source_index the plain import text stands.
        if (meta.is_object() && meta.contains("source_index")) {
            // The meta keeps the hour's bucket; the record reads at its EPW stamp, one hour later.
            text = QStringLiteral("EPW记录 %1｜%2")
                       .arg(meta_int(meta, "source_index") + 1)
                       .arg(time_model::format_components(meta_int(meta, "month"), meta_int(meta, "day"),
                                                          meta_int(meta, "hour") + 1));
        }
        return stale_prefix(meta) + text;
    }
    if (state.source == u"DESIGN_CONDITION") {
        // The name falls back from condition_name to method and then to nothing; an empty or
        // otherwise falsy entry counts as missing.
        const QString name = meta_text(meta, "condition_name").value_or(meta_text(meta, "method").value_or(QString()));
        return stale_prefix(meta) +
               QStringLiteral("%1｜%2").arg(meta_text(meta, "origin").value_or(QStringLiteral("设计工况")), name);
    }
    if (state.source == u"CALCULATED" || state.source == u"HVAC_SYSTEM") {
        const QString head = meta_text(meta, "template_name")
                                 .value_or(meta_text(meta, "origin").value_or(QStringLiteral("上一步过程计算")));
        QString upstream;
        if (meta.is_object() && meta.contains("upstream") && meta["upstream"].is_array() && !meta["upstream"].empty()) {
            QStringList ids;
            for (const auto& id : meta["upstream"]) {
                // An empty StateNames must not be called, as that throws, so it is tested first.
                // An unknown id 7 prints as S7, and an id that is not an integer is never looked
                // up.
                const std::optional<QString> name =
                    names && id.is_number_integer() ? names(id.get<std::int64_t>()) : std::nullopt;
                ids << (name ? *name : QStringLiteral("S") + text_of(id));
            }
            upstream = QStringLiteral("｜上游状态 ") + ids.join(QStringLiteral(", "));
        }
        // All three values go into one arg call, so a percent sequence inside a template name is
        // not taken for a place marker.
        return QStringLiteral("%1｜%2%3").arg(head, meta_text(meta, "role").value_or(QStringLiteral("计算生成")), upstream);
    }
    return meta_text(meta, "origin").value_or(QStringLiteral("用户输入"));
}

// Both vectors are dereferenced unchecked, so they must hold no null pointers. The book copies
// what it needs and keeps no pointer to a state or process.
CalculationBook collect(const std::vector<AirState*>& states, const std::vector<Process*>& processes,
                        QAnyStringView system_code, const ReportContext& context,
                        const std::vector<ValidationIssue>& network_issues) {
    namespace hu = hvac_units;
    CalculationBook book;
    book.system = hu::normalize(system_code);
    // sys and L refer into the book itself, so the conversions below use the same system and
    // labels that the writers receive.
    const QString& sys = book.system;
    book.labels = hu::labels(sys);
    const UnitLabels& L = book.labels;
    // The default context is null. The book then keeps its own empty object, which the writers can
    // walk like any other.
    if (context.is_object()) book.context = context;
    // The unit is part of the column key: with a temperature label of °C, the dry-bulb column is
    // called 干球(°C).
    const auto key = [](const char16_t* pattern, const QString& unit) { return u8(QString::fromUtf16(pattern).arg(unit)); };

    const StateNames names = [&states](std::int64_t id) -> std::optional<QString> {
        const auto it = std::find_if(states.begin(), states.end(), [id](const AirState* s) { return s->id == id; });
        return it == states.end() ? std::nullopt : std::optional<QString>((*it)->name);
    };
    for (const AirState* s : states) {
        // Insertion order is column order. Each row must get the same keys in the same order,
        // since the writers take their headings from the first row.
        Row row;
        row["ID"] = s->id;
        row["名称"] = u8(s->name);
        row["来源"] = u8(source_detail(*s, names));
        row[key(u"干球(%1)", L.temperature)] = hu::temperature(s->dry_bulb, sys);
        row["RH(%)"] = s->relative_humidity;
        row[key(u"含湿量(%1)", L.humidity_ratio)] = hu::humidity_ratio(s->humidity_ratio, sys);
        row[key(u"焓(%1)", L.enthalpy)] = hu::enthalpy(s->enthalpy, sys);
        row[key(u"湿球(%1)", L.temperature)] = hu::temperature(s->wet_bulb, sys);
        row[key(u"露点(%1)", L.temperature)] = hu::temperature(s->dew_point, sys);
        row[key(u"比容(%1)", L.volume)] = hu::volume(s->specific_volume, sys);
        row[key(u"压力(%1)", hu::pressure_unit(sys))] = hu::pressure(s->pressure_kPa, sys);
        book.states.push_back(std::move(row));
    }

    // An end point that is not among the states shows as a question mark, so the process still
    // gets its row.
    const auto name_of = [&](std::int64_t id) {
        const auto it = std::find_if(states.begin(), states.end(), [&](const AirState* s) { return s->id == id; });
        return it == states.end() ? std::string("?") : u8((*it)->name);
    };
    double heating = 0.0, cooling = 0.0, humidifying = 0.0, drying = 0.0;
    for (const Process* p : processes) {
        // A process without results still gets a row and a manifest entry, filled from a default
        // ProcessResult; its type text then comes from the process itself.
        const ProcessResult r = p->results.value_or(ProcessResult{});
        Row row;
        row["ID"] = p->id;
        row["名称"] = u8(p->name);
        row["类型"] = u8(p->results ? r.type_cn : p->type);
        row["起点"] = name_of(p->from_id);
        row["终点"] = name_of(p->to_id);
        // A difference needs its own conversion: 10 K is a step of 18 °F, while converting it as a
        // temperature would give 50.
        row[key(u"ΔT(%1)", L.delta_temperature)] = hu::delta_temperature(r.delta_T, sys);
        row[key(u"ΔW(%1)", L.humidity_ratio)] = hu::humidity_ratio(r.delta_W, sys);
        row[key(u"Δh(%1)", L.enthalpy)] = hu::delta_enthalpy(r.delta_H, sys);
        row[key(u"显热(%1)", L.load)] = hu::load(r.q_sens_kw, sys);
        row[key(u"潜热(%1)", L.load)] = hu::load(r.q_lat_kw, sys);
        row[key(u"全热(%1)", L.load)] = hu::load(r.q_total_kw, sys);
        row[key(u"析湿/加湿(%1)", L.moisture)] = hu::moisture(r.moisture_gs, sys);
        row["SHR"] = optional_number(r.shr);
        row[key(u"ADP(%1)", L.temperature)] =
            r.adp_C ? nlohmann::ordered_json(hu::temperature(*r.adp_C, sys)) : nlohmann::ordered_json(nullptr);
        row["BF"] = optional_number(r.bypass);
        row[key(u"风量(%1)", L.flow)] = hu::flow(p->air_flow_m3h, sys);
        row["校验"] = u8(hu::localized(r.warning, sys));
        book.processes.push_back(std::move(row));

        // Keyed by the id as text, so of two processes with the same id the later entry would
        // replace the earlier.
        book.method_manifest[std::to_string(p->id)] = r.provenance();
        // Gains and losses are summed apart so that they do not cancel: loads of 5 and -3 kW give
        // 5 kW of heating and 3 kW of cooling, not a net 2. The sums stay in kW and g/s until the
        // summary converts them.
        heating += std::max(r.q_total_kw, 0.0);
        cooling += std::max(-r.q_total_kw, 0.0);
        humidifying += std::max(r.moisture_gs, 0.0);
        drying += std::max(-r.moisture_gs, 0.0);
    }

    book.issues = air_process::all_findings(states, processes, network_issues);
    // Messages are localized in the book itself, so each writer prints them as they are.
    for (ValidationIssue& issue : book.issues) issue.message = hu::localized(issue.message, sys);

    book.summary["状态点数"] = states.size();
    book.summary["过程数"] = processes.size();
    book.summary[key(u"制热量合计(%1)", L.load)] = hu::load(heating, sys);
    book.summary[key(u"制冷量合计(%1)", L.load)] = hu::load(cooling, sys);
    book.summary[key(u"加湿量合计(%1)", L.moisture)] = hu::moisture(humidifying, sys);
    book.summary[key(u"析湿量合计(%1)", L.moisture)] = hu::moisture(drying, sys);
    // One combined count: errors and warnings are not told apart here.
    book.summary["校验错误/警告"] = book.issues.size();
    return book;
}

// Null and non-finite reals share one mark. Counts are stored as integers and so pass to text_of
// without decimals, as do booleans, which print as True or False.
QString format_cell(const nlohmann::ordered_json& v) {
    if (v.is_null()) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? text_format::qfixed_shown(d, 3) : QString::fromUtf16(text_format::NOT_AVAILABLE);
    }
    return text_of(v);
}

std::vector<nlohmann::ordered_json> issue_rows(const CalculationBook& book) {
    std::vector<nlohmann::ordered_json> rows;
    for (const ValidationIssue& i : book.issues) {
        Row row;
        row["级别"] = u8(severity_cn(i.severity));
        // An issue without a scope is filed under the system as a whole.
        row["范围"] = u8(i.scope.isEmpty() ? QStringLiteral("系统") : i.scope);
        row["说明"] = u8(i.message);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Only the context and the method entries go in; the rows in display units stay out.
std::string traceability_json(const CalculationBook& book) {
    nlohmann::ordered_json doc;
    doc["context"] = book.context;
    doc["methods"] = book.method_manifest;
    return json_text::canonical_json(doc);
}

}  // namespace tavoline::hvac_report
