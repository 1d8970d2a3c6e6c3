/*
 * Moves the user's ASHRAE zone choice between three forms: the JSON record the page holds, the
 * section saved in a project, and the struct the classification takes. A section read back is
 * checked before it becomes a record again, whereas the struct is filled from whatever text the
 * record has.
 */
#include "tabs/overview/overview_state.h"

#include "core/errors.h"

namespace tavoline::overview_state {

using namespace Qt::StringLiterals;
using nlohmann::json;

QString text_field(const json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

json project_state(const Override& ashrae_override) {
    // No choice is written as null, not left out; restored_override reads null and a missing key
    // alike.
    return {{"ashrae_override", ashrae_override ? *ashrae_override : json(nullptr)}};
}

Override restored_override(const json& state) {
    if (!state.is_object()) return std::nullopt;
    const auto it = state.find("ashrae_override");
    if (it == state.end() || !it->is_object() || it->empty()) return std::nullopt;
    json record = *it;
    try {
        // The normalized code replaces the saved spelling, so later readers meet one form; a
        // ValueError discards the whole record.
        record["zone"] = climate_zones::normalize_ashrae_zone(text_field(record, "zone")).toStdString();
    } catch (const ValueError&) {
        return std::nullopt;
    }
    // Text made of blanks alone counts as missing.
    if (text_field(record, "source").trimmed().isEmpty() || text_field(record, "edition").trimmed().isEmpty())
        return std::nullopt;
    return record;
}

AshraeZoneOverride core_override(const json& record) {
    return {text_field(record, "zone"), text_field(record, "origin"), text_field(record, "source"),
            text_field(record, "edition"), text_field(record, "match_method")};
}

json manual_override(const QString& zone, const QString& source, const QString& edition) {
    return {{"zone", zone.toStdString()},
            {"source", source.toStdString()},
            {"edition", edition.toStdString()},
            {"origin", "manual"},
            {"match_method", "MANUAL"}};
}

json csv_match(const StationZoneEntry& entry, const QString& mapping_file) {
    // Going through text gives a plain json whatever JSON type to_json returns. The keys set
    // afterwards replace any of the same name.
    json record = json::parse(entry.to_json().dump());
    record["origin"] = "csv";
    record["mapping_file"] = mapping_file.toStdString();
    return record;
}

}  // namespace tavoline::overview_state
