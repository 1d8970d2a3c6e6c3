/*
 * Carries the comfort page's inputs between typed values and two outer forms, the QSettings
 * entries under "comfort/" and JSON. Reading starts from a value that already exists and
 * overwrites a field only when the entry is usable, through the take overloads for JSON and the
 * stored_ helpers for settings. Scenario sets from both forms end in specs_over, which builds a
 * new set in the order of the object it is given. The independent point is stricter: one bad
 * number rejects it whole. Scenarios and section states are written under the v86 names, while
 * read also accepts older ones.
 */
#include "tabs/comfort/comfort_settings.h"

#include "core/settings_store.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace tavoline::comfort_settings {
namespace {

using json = nlohmann::json;

// Compares text because an INI file hands back strings, while a native bool converts to "true" or
// "false". Other words, such as "on", read as false.
bool truthy(const QVariant& value) {
    const QString text = value.toString().trimmed().toLower();
    return text == QStringLiteral("1") || text == QStringLiteral("true") || text == QStringLiteral("yes");
}

// Goes through text so that a stored number and a string such as " 0.7 " read alike; a missing key
// or unreadable text gives the fallback.
double stored_number(QSettings& settings, const char* key, double fallback) {
    const QVariant value = settings.value(QString::fromLatin1(key));
    if (!value.isValid()) return fallback;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    // toDouble reads "nan" and "inf"; neither is an assumption the engine can use.
    return ok && std::isfinite(number) ? number : fallback;
}

// Only a missing key gives the fallback; an entry that exists but is empty is returned as empty
// text.
QString stored_text(QSettings& settings, const char* key, const QString& fallback) {
    const QVariant value = settings.value(QString::fromLatin1(key));
    return value.isValid() ? value.toString() : fallback;
}

// The overload follows the type of the field, and Json is a template parameter because scenarios
// arrive as ordered_json and UTCI values as json. Integers count as numbers, so 24 reads as 24.0.
template <class Json>
void take(const Json& object, const char* key, double& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number() && std::isfinite(it->template get<double>())) field = it->template get<double>();
}
// Stricter than truthy: the JSON values 1 and "true" are not booleans and leave the field alone.
template <class Json>
void take(const Json& object, const char* key, bool& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_boolean()) field = it->template get<bool>();
}
template <class Json>
void take(const Json& object, const char* key, QString& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) field = QString::fromStdString(it->template get<std::string>());
}
// Clamps in 64 bits before narrowing to int, so a large value cannot wrap: 1000 becomes 99 and -7
// becomes -1. A number written as 8.0 is a float and is ignored, and null does not clear an hour
// already held.
template <class Json>
void take(const Json& object, const char* key, std::optional<int>& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number_integer()) field = int(std::clamp<std::int64_t>(it->template get<std::int64_t>(), -1, 99));
}

// Works on its own copy of the base definition. The radiant temperature is settled after all
// fields are in, because tdb or mrt_equal may just have changed: a base with mrt_equal set and
// both temperatures at 24, given only tdb 26, comes back with tr 26.
template <class Json>
ScenarioSpec spec_over_json(ScenarioSpec def, const Json& object) {
    take(object, "key", def.key);
    take(object, "name", def.name);
    take(object, "months", def.months);
    take(object, "ranges", def.ranges);
    take(object, "enabled", def.enabled);
    take(object, "tdb", def.tdb);
    take(object, "rh", def.rh);
    take(object, "tr", def.tr);
    take(object, "mrt_equal", def.mrt_equal);
    take(object, "air_speed", def.air_speed);
    take(object, "met", def.met);
    take(object, "clo", def.clo);
    take(object, "limit", def.limit);
    take(object, "occupied_start", def.occupied_start);
    take(object, "occupied_end", def.occupied_end);
    // The analysis reads tr; a stored scenario may carry tdb alone or a stale tr beside mrt_equal.
    if (def.mrt_equal) def.tr = def.tdb;
    return def;
}

// The result replaces a set and is not merged into it: a scenario of `current` that `value` does
// not name is absent from it. `current` only supplies the starting values for keys that appear in
// both.
template <class Json>
std::optional<ScenarioSpecs> specs_over(const Json& value, const ScenarioSpecs& current) {
    if (!value.is_object() || value.empty()) return std::nullopt;
    ScenarioSpecs defs;
    // The last default scenario is the base for a key that `current` does not hold.
    const ScenarioSpec fresh = comfort_inputs::default_specs().back().second;
    for (const auto& [key, item] : value.items()) {
        // One malformed entry is skipped without losing the others.
        if (!item.is_object()) continue;
        const QString name = QString::fromStdString(key);
        // A field of the wrong type keeps the value the page holds for that scenario.
        const auto held = std::find_if(current.begin(), current.end(), [&name](const auto& e) { return e.first == name; });
        ScenarioSpec def = spec_over_json(held != current.end() ? held->second : fresh, item);
        // The object's own key wins over a "key" field inside the item, so the pair's first and
        // the definition's key agree.
        def.key = name;
        // Older stored scenarios lack the occupancy; they claim the whole day.
        if (!item.contains("occupied_start")) def.occupied_start = 0;
        // The test is on the item alone, so a missing hour also overrides one held in `current`:
        // held hours 8 to 18 become 0 to 24 when the item names neither.
        if (!item.contains("occupied_end")) def.occupied_end = 24;
        // Both arguments are passed by reference and the pair builds its first before its second,
        // so the key is copied before def is moved from.
        defs.emplace_back(def.key, std::move(def));
    }
    // An object whose items were all skipped counts as no set, not as an empty one.
    if (defs.empty()) return std::nullopt;
    return defs;
}

std::optional<ScenarioSpecs> specs_from_text(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    // Ordered: the stored order is the order of the choice list.
    const auto parsed = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    // With exceptions turned off, broken text parses to a discarded value, which is not an object
    // and so gives none here. The empty `current` puts each scenario over the default base.
    return specs_over(parsed, {});
}

}  // namespace

StoredSettings read(QSettings& settings) {
    StoredSettings out;
    // Goes from the newest key to the oldest, and the first one present ends the search. If its
    // text yields no scenarios, defs stays none and the older keys are not tried.
    for (const char* key : {"comfort/v86_scenarios", "comfort/v85_scenarios", "comfort/v84_scenarios"}) {
        const QVariant value = settings.value(QString::fromLatin1(key));
        if (!value.isValid()) continue;
        out.defs = specs_from_text(value.toString());
        break;
    }
    // u refers into the result, so the defaults of UtciSettings serve as the fallbacks below.
    UtciSettings& u = out.utci;
    u.calculation_mode = stored_text(settings, "comfort/utci_mode", u.calculation_mode);
    u.posture = stored_text(settings, "comfort/utci_posture", u.posture);
    u.body_azimuth = stored_number(settings, "comfort/utci_body_azimuth", u.body_azimuth);
    UtciAssumptions& a = u.assumptions;
    a.wind_factor = stored_number(settings, "comfort/utci_wind_factor", a.wind_factor);
    a.albedo = stored_number(settings, "comfort/utci_albedo", a.albedo);
    a.projected_area_factor = stored_number(settings, "comfort/utci_projected", a.projected_area_factor);
    a.shortwave_absorptivity = stored_number(settings, "comfort/utci_shortwave_abs", a.shortwave_absorptivity);
    a.emissivity = stored_number(settings, "comfort/utci_emissivity", a.emissivity);
    a.sky_view_factor = stored_number(settings, "comfort/utci_sky_view", a.sky_view_factor);
    a.shade_transmittance = stored_number(settings, "comfort/utci_shade_transmittance", a.shade_transmittance);
    // Unlike the numbers above, a missing entry gives false whatever default the struct has.
    a.allow_boundary_estimate = truthy(settings.value(QStringLiteral("comfort/utci_boundary_estimate"), false));

    const QVariant strategy = settings.value(QStringLiteral("comfort/visible_strategy"));
    // Empty text counts as no choice, the same as a missing key.
    if (strategy.isValid() && !strategy.toString().isEmpty()) out.visible_strategy = strategy.toString();

    for (const char* name : SECTION_NAMES) {
        const QString section = QString::fromLatin1(name);
        // The v86 state wins over the v85 one; with neither stored, utci and layers are open while
        // pmv and export are closed.
        QVariant value = settings.value(QStringLiteral("comfort/v86_section_%1").arg(section));
        if (!value.isValid()) value = settings.value(QStringLiteral("comfort/v85_section_%1").arg(section));
        out.sections[section] =
            value.isValid() ? truthy(value) : (section == QStringLiteral("utci") || section == QStringLiteral("layers"));
    }
    return out;
}

void write(QSettings& settings, const ScenarioSpecs& applied, const UtciSettings& u,
           const std::optional<QString>& visible_strategy) {
    settings_store::Changes changes(settings);
    // Compact output that keeps non-ASCII names as they are. The replace handler substitutes
    // invalid UTF-8, where the default handler would throw in the middle of saving.
    changes.set(QStringLiteral("comfort/v86_scenarios"),
                QString::fromStdString(comfort_inputs::scenarios_to_json(applied).dump(
                    -1, ' ', false, nlohmann::json::error_handler_t::replace)));
    changes.set(QStringLiteral("comfort/utci_mode"), u.calculation_mode);
    changes.set(QStringLiteral("comfort/utci_posture"), u.posture);
    changes.set(QStringLiteral("comfort/utci_body_azimuth"), u.body_azimuth);
    changes.set(QStringLiteral("comfort/utci_wind_factor"), u.assumptions.wind_factor);
    changes.set(QStringLiteral("comfort/utci_albedo"), u.assumptions.albedo);
    changes.set(QStringLiteral("comfort/utci_projected"), u.assumptions.projected_area_factor);
    changes.set(QStringLiteral("comfort/utci_shortwave_abs"), u.assumptions.shortwave_absorptivity);
    changes.set(QStringLiteral("comfort/utci_emissivity"), u.assumptions.emissivity);
    changes.set(QStringLiteral("comfort/utci_sky_view"), u.assumptions.sky_view_factor);
    changes.set(QStringLiteral("comfort/utci_shade_transmittance"), u.assumptions.shade_transmittance);
    changes.set(QStringLiteral("comfort/utci_boundary_estimate"), u.assumptions.allow_boundary_estimate);
    // No choice removes the entry; otherwise the next read would bring back the previous strategy.
    if (visible_strategy)
        changes.set(QStringLiteral("comfort/visible_strategy"), *visible_strategy);
    else
        changes.remove(QStringLiteral("comfort/visible_strategy"));
}

// Kept apart from write so that folding a section does not store the scenarios or UTCI values.
// read looks up only the names in SECTION_NAMES.
void write_section(QSettings& settings, const QString& name, bool expanded) {
    settings_store::Changes changes(settings);
    changes.set(QStringLiteral("comfort/v86_section_%1").arg(name), expanded);
}

std::optional<ScenarioSpecs> scenarios_from_json(const nlohmann::ordered_json& value, const ScenarioSpecs& current) {
    return specs_over(value, current);
}

// The JSON names differ from the settings keys for the same fields, for example
// "projected_area_factor" here and "comfort/utci_projected" in read, so a new field needs an entry
// in both places.
UtciSettings utci_over_json(UtciSettings u, const json& value) {
    if (!value.is_object()) return u;
    take(value, "calculation_mode", u.calculation_mode);
    take(value, "posture", u.posture);
    take(value, "body_azimuth", u.body_azimuth);
    take(value, "wind_factor", u.assumptions.wind_factor);
    take(value, "albedo", u.assumptions.albedo);
    take(value, "projected_area_factor", u.assumptions.projected_area_factor);
    take(value, "shortwave_absorptivity", u.assumptions.shortwave_absorptivity);
    take(value, "emissivity", u.assumptions.emissivity);
    take(value, "sky_view_factor", u.assumptions.sky_view_factor);
    take(value, "shade_transmittance", u.assumptions.shade_transmittance);
    take(value, "allow_boundary_estimate", u.assumptions.allow_boundary_estimate);
    return u;
}

// The keys must match those in point_from_json, which refuses a point that lacks one of the nine
// numbers.
nlohmann::ordered_json point_to_json(const IndependentPointResult& p) {
    return {{"name", p.name.toStdString()}, {"tdb", p.tdb},   {"rh", p.rh},         {"tr", p.tr},
            {"air_speed", p.air_speed},     {"met", p.met},   {"clo", p.clo},       {"pmv", p.pmv},
            {"ppd", p.ppd},                 {"operative", p.operative},             {"state", p.state.toStdString()},
            {"comfortable", p.comfortable}};
}

std::optional<IndependentPointResult> point_from_json(const json& value) {
    if (!value.is_object()) return std::nullopt;
    IndependentPointResult p;
    // Pairs each key with the address of its field in p, so one loop can both check and store.
    // Returning halfway is harmless to the caller, since p is local.
    for (const auto& [key, field] : std::array<std::pair<const char*, double*>, 9>{{{"tdb", &p.tdb},
                                                                                   {"rh", &p.rh},
                                                                                   {"tr", &p.tr},
                                                                                   {"air_speed", &p.air_speed},
                                                                                   {"met", &p.met},
                                                                                   {"clo", &p.clo},
                                                                                   {"pmv", &p.pmv},
                                                                                   {"ppd", &p.ppd},
                                                                                   {"operative", &p.operative}}}) {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_number() || !std::isfinite(it->template get<double>())) return std::nullopt;
        *field = it->template get<double>();
    }
    // These three are optional: a point without a "name" keeps the default one, and a missing
    // "comfortable" stays false.
    take(value, "name", p.name);
    take(value, "state", p.state);
    take(value, "comfortable", p.comfortable);
    return p;
}

}  // namespace tavoline::comfort_settings
