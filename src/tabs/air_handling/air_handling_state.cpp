/*
 * Turns the saved JSON of the air-handling page into plain structs, with two ways of meeting bad
 * input. Rows of states and processes, saved ids and the DDY/STAT records are read leniently: an
 * unusable row is dropped, an unusable field becomes empty, NaN or a default. Lists and view
 * options are read strictly through damaged(), whose exception leaves read_section before its
 * caller has touched the model. Ids come out exactly as saved; remap_upstream is a separate step
 * that needs the finished map from old to fresh ids.
 */
#include "tabs/air_handling/air_handling_state.h"

#include "core/air_state.h"
#include "core/errors.h"
#include "core/hvac_process.h"
#include "core/hvac_units.h"

#include <algorithm>
#include <cmath>

namespace tavoline::air_handling_state {
namespace {

using Json = nlohmann::json;

// Never returns, so callers can use the value right after their check without an else branch.
[[noreturn]] void damaged(const QString& part) {
    throw ValueError(QStringLiteral("空气处理工程数据已损坏：%1").arg(part));
}

// A JSON float is not accepted as an id, even a whole one: 3 gives 3, while 3.0, "3" and null give
// none.
std::optional<std::int64_t> integer(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) return std::int64_t(v.get<std::uint64_t>());
    return std::nullopt;
}

// Integers convert to double, but numeric text is not parsed: 25 gives 25.0, "25" gives none.
std::optional<double> number(const Json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// For plain double fields that have no other way to say "missing"; ddy_from_json later tests such
// values with isfinite.
double number_or_nan(const Json& record, const char* key) { return number(record, key).value_or(std::nan("")); }

// A missing key, a non-text value and an empty text all come back empty, so callers that must tell
// them apart check contains() first.
QString text(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QStringList texts(const Json& record, const char* key) {
    QStringList out;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_array()) return out;
    for (const Json& v : *it) {
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    }
    return out;
}

// Missing and null both mean "not saved" and take the fallback; any other non-boolean, such as 0
// or "true", refuses the whole section.
bool flag(const Json& view, const char* key, bool fallback) {
    const auto it = view.find(key);
    if (it == view.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) damaged(QStringLiteral("视图选项 %1 不是布尔值").arg(QString::fromLatin1(key)));
    return it->get<bool>();
}

std::optional<double> view_number(const Json& view, const char* key) {
    const auto it = view.find(key);
    if (it == view.end() || it->is_null()) return std::nullopt;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
        damaged(QStringLiteral("视图选项 %1 不是有效数值").arg(QString::fromLatin1(key)));
    }
    return it->get<double>();
}

const Json& list_of(const Json& section, const char* key) {
    // Static because a reference is returned: it must outlive the call. Otherwise the result
    // points into `section`, which has to stay alive while the caller loops.
    static const Json empty = Json::array();
    const auto it = section.find(key);
    if (it == section.end() || it->is_null()) return empty;
    if (!it->is_array()) damaged(QStringLiteral("%1 不是列表").arg(QString::fromLatin1(key)));
    return *it;
}

// Dry bulb and humidity ratio are required. For the optional fields a missing key keeps the
// default, but a key holding a non-number, null included, drops the whole row.
std::optional<SavedState> read_state(const Json& row) {
    if (!row.is_object()) return std::nullopt;
    const auto tdb = number(row, "tdb"), w = number(row, "w_gkg");
    if (!tdb || !w) return std::nullopt;
    SavedState s;
    s.tdb = *tdb;
    s.w_gkg = *w;
    s.name = text(row, "name");
    s.source = row.contains("source") ? text(row, "source") : QString::fromUtf16(air_state::USER_DEFINED);
    if (!air_state::is_source(s.source)) return std::nullopt;
    if (row.contains("pressure_kpa")) {
        s.pressure_kpa = number(row, "pressure_kpa");
        if (!s.pressure_kpa) return std::nullopt;
    }
    if (row.contains("air_flow_m3h")) {
        const auto flow = number(row, "air_flow_m3h");
        if (!flow) return std::nullopt;
        s.air_flow_m3h = *flow;
    }
    const auto meta = row.find("meta");
    if (meta != row.end() && meta->is_object()) s.meta = *meta;
    // An id that is missing or not an integer does not drop the row; the state is kept with no id.
    if (const auto id = row.find("id"); id != row.end()) s.id = integer(*id);
    return s;
}

// Both end ids must be integers. Whether they name states that were themselves kept is not checked
// here.
std::optional<SavedProcess> read_process(const Json& row) {
    if (!row.is_object()) return std::nullopt;
    const auto from = row.contains("from_id") ? integer(row["from_id"]) : std::nullopt;
    const auto to = row.contains("to_id") ? integer(row["to_id"]) : std::nullopt;
    if (!from || !to) return std::nullopt;
    SavedProcess p;
    p.from_id = *from;
    p.to_id = *to;
    p.type = row.contains("type") ? text(row, "type") : QStringLiteral("CUSTOM");
    p.name = text(row, "name");
    if (row.contains("air_flow_m3h")) {
        const auto flow = number(row, "air_flow_m3h");
        if (!flow) return std::nullopt;
        p.air_flow_m3h = *flow;
    }
    const auto id = row.find("id");
    // Keeps two cases apart that both leave `id` empty: no id saved (missing or null) sets
    // id_absent, while an unusable id such as "a" leaves it false.
    p.id_absent = id == row.end() || id->is_null();
    if (!p.id_absent) p.id = integer(*id);
    return p;
}

std::optional<std::int64_t> optional_id(const Json& section, const char* key) {
    const auto it = section.find(key);
    return it == section.end() ? std::nullopt : integer(*it);
}

}  // namespace

std::optional<DdyBundle> ddy_from_json(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    DdyBundle b;
    b.path = text(record, "path");
    b.sha256 = text(record, "sha256");
    b.warnings = texts(record, "warnings");
    b.wmo = text(record, "wmo");
    // An empty location record counts as no location, so `present` stays false.
    if (const auto loc = record.find("location"); loc != record.end() && loc->is_object() && !loc->empty()) {
        b.location.present = true;
        b.location.name = text(*loc, "name");
        b.location.latitude = number_or_nan(*loc, "latitude");
        b.location.longitude = number_or_nan(*loc, "longitude");
        b.location.timezone = number_or_nan(*loc, "timezone");
        b.location.elevation = number(*loc, "elevation").value_or(0.0);
    }
    const auto days = record.find("conditions");
    if (days == record.end() || !days->is_array()) return b;
    for (const Json& d : *days) {
        if (!d.is_object()) continue;
        DesignDayCondition c;
        c.name = text(d, "name");
        c.category = text(d, "category");
        // Worked out again from the condition's name on each load, not taken from the record.
        c.drybulb_basis = weather_aux::drybulb_basis_of(c.name);
        // Kept out of int's range no further than needed to stay invalid: 1e300 must not overflow.
        c.month = int(std::clamp(number(d, "month").value_or(1), 0.0, 99.0));
        // A missing day becomes 1, fractions are cut off (15.9 gives 15), and out-of-range values
        // stay recognisably wrong: -3 gives 0, 250 gives 99.
        c.day = int(std::clamp(number(d, "day").value_or(1), 0.0, 99.0));
        c.day_type = text(d, "day_type");
        c.humidity_type = text(d, "humidity_type");
        c.daily_range_c = number_or_nan(d, "daily_range_c");
        c.pressure_kpa = number_or_nan(d, "pressure_kpa");
        c.pressure_source = text(d, "pressure_source");
        c.wind_speed_ms = number_or_nan(d, "wind_speed_ms");
        c.wind_direction_deg = number_or_nan(d, "wind_direction_deg");
        c.warning = text(d, "warning");
        // The null default fails is_boolean(), so d["valid"] is not evaluated for a missing key,
        // which operator[] on a const record does not allow.
        const bool valid = d.value("valid", Json()).is_boolean() && d["valid"].get<bool>();
        const double tdb = number_or_nan(d, "tdb_c"), w = number_or_nan(d, "w_gkg");
        // Usable only when the values a state is made of are all there.
        if (valid && std::isfinite(tdb) && std::isfinite(w) && std::isfinite(c.pressure_kpa)) {
            // Relative humidity, enthalpy, wet bulb and dew point may still be NaN here; they do
            // not decide whether the state exists.
            c.state = DesignDayState{tdb,
                                     number_or_nan(d, "rh_pct"),
                                     w,
                                     number_or_nan(d, "h_kjkg"),
                                     number_or_nan(d, "twb_c"),
                                     number_or_nan(d, "dpt_c")};
        }
        // Added even without a state, so an unusable design day still appears in the bundle with
        // its name and warning.
        b.conditions.push_back(std::move(c));
    }
    return b;
}

std::optional<StatBundle> stat_from_json(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    StatBundle b;
    b.path = text(record, "path");
    b.sha256 = text(record, "sha256");
    b.location = text(record, "location");
    b.elevation_m = number(record, "elevation_m");
    b.pressure_pa = number(record, "pressure_pa");
    b.wmo = text(record, "wmo");
    b.latitude = number(record, "latitude");
    b.longitude = number(record, "longitude");
    const QString source = text(record, "design_source");
    // Missing or empty text leaves the field as StatBundle initialises it; the climate zone below
    // follows the same rule.
    if (!source.isEmpty()) b.design_source = source;
    b.climate_lines = texts(record, "climate_lines");
    b.design_lines = texts(record, "design_lines");
    const QString zone = text(record, "ashrae_climate_zone");
    if (!zone.isEmpty()) b.ashrae_climate_zone = zone;
    b.ashrae_climate_zone_line = text(record, "ashrae_climate_zone_line");
    b.weather_file_calculations_present = record.value("weather_file_calculations_present", Json()).is_boolean() &&
                                          record["weather_file_calculations_present"].get<bool>();
    return b;
}

std::optional<SavedSection> read_section(const Json& section) {
    if (!section.is_object()) return std::nullopt;
    SavedSection out;
    out.unit_system = hvac_units::normalize(text(section, "unit_system"));
    // A null or otherwise non-record bundle gives none and does not refuse the section;
    // project_state writes null when there is no bundle.
    if (const auto it = section.find("ddy"); it != section.end()) out.ddy = ddy_from_json(*it);
    if (const auto it = section.find("stat"); it != section.end()) out.stat = stat_from_json(*it);
    for (const Json& row : list_of(section, "states")) {
        if (auto s = read_state(row)) out.states.push_back(std::move(*s));
    }
    for (const Json& row : list_of(section, "processes")) {
        if (auto p = read_process(row)) out.processes.push_back(std::move(*p));
    }
    out.selected_state = optional_id(section, "selected_state_id");
    out.selected_process = optional_id(section, "selected_process_id");
    // Order and repeated ids are kept; entries that are not integers are skipped.
    for (const Json& v : list_of(section, "selection_sequence")) {
        if (const auto id = integer(v)) out.selection_sequence.push_back(*id);
    }
    const auto view_it = section.find("view");
    // An empty record stands in for a missing or null view, so the reads below need no special
    // case and yield their defaults.
    const Json view = view_it != section.end() && view_it->is_object() ? *view_it : Json::object();
    if (view_it != section.end() && !view_it->is_null() && !view_it->is_object()) damaged(QStringLiteral("view 不是记录"));
    SavedView& v = out.view;
    v.labels = flag(view, "labels", false);
    v.projection = flag(view, "projection", false);
    v.fit = flag(view, "fit", false);
    v.arrow = flag(view, "arrow", true);
    // Three outcomes for restore_controls: no key leaves the combo box alone, null selects its
    // first item, and text is looked up among the items' data.
    if (const auto it = view.find("process_type"); it != view.end()) {
        v.has_process_type = true;
        if (it->is_string()) v.process_type = QString::fromStdString(it->get<std::string>());
        else if (!it->is_null()) damaged(QStringLiteral("视图选项 process_type 不是文本"));
    }
    // None when not saved; restore_controls then falls back to the flow the page currently holds.
    v.flow_m3h = view_number(view, "flow_m3h");
    if (const auto it = view.find("line_style"); it != view.end() && !it->is_null()) {
        if (!it->is_string()) damaged(QStringLiteral("视图选项 line_style 不是文本"));
        v.line_style = QString::fromStdString(it->get<std::string>());
    }
    v.line_width = view_number(view, "line_width");
    return out;
}

void remap_upstream(Json& meta, const IdMap& ids) {
    if (!meta.is_object()) return;
    const auto it = meta.find("upstream");
    if (it == meta.end() || !it->is_array()) return;
    for (Json& v : *it) {
        const auto old = integer(v);
        if (!old) continue;
        // Each entry is looked up once by its old value, so overlapping old and fresh ids do not
        // chain: with 1→2 and 2→3, [1, 2, 9] becomes [2, 3, 9]. Running this twice on the same
        // meta would map the fresh ids again.
        if (const auto fresh = ids.find(*old); fresh != ids.end()) v = fresh->second;
    }
}

}  // namespace tavoline::air_handling_state
