#pragma once
// The user's ASHRAE zone choice as the page keeps it: a JSON record saved in projects as it
// stands (a CSV choice carries its matched row), checked on the way back in.

#include "core/climate_zones.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tavoline::overview_state {

using Override = std::optional<nlohmann::json>;

// The `climate_zone` section: {"ashrae_override": record or null}.
nlohmann::json project_state(const Override& ashrae_override);

// The override a saved section holds. A record whose zone is not one of the 19 codes, or
// without a source or an edition, gives none, silently: it falls back to the estimate.
Override restored_override(const nlohmann::json& state);

// What the classification takes of the record.
AshraeZoneOverride core_override(const nlohmann::json& record);

// The override a dialog choice makes: a manual one, or a CSV row with the file it came from.
nlohmann::json manual_override(const QString& zone, const QString& source, const QString& edition);
nlohmann::json csv_match(const StationZoneEntry& entry, const QString& mapping_file);

// A text field of the record; empty when absent or not text.
QString text_field(const nlohmann::json& record, const char* key);

}  // namespace tavoline::overview_state
