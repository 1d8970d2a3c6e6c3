#pragma once
// The page's project section "air_handling" read into plain values before anything of the page
// changes, so that a damaged section is refused whole; and the DDY/STAT bundles rebuilt from
// their saved records, tolerating any shape (a saved bundle is displayed, never trusted).

#include "core/weather_aux.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavoline::air_handling_state {

struct SavedState {
    std::optional<std::int64_t> id;  // none: created but nothing maps to it
    double tdb = 0.0, w_gkg = 0.0;
    std::optional<double> pressure_kpa;
    double air_flow_m3h = 0.0;
    QString name, source;
    nlohmann::json meta = nlohmann::json::object();
};

struct SavedProcess {
    std::int64_t from_id = 0, to_id = 0;
    std::optional<std::int64_t> id;
    bool id_absent = false;  // maps to the new id
    QString type, name;
    double air_flow_m3h = 0.0;
};

struct SavedView {
    bool labels = false, projection = false, fit = false, arrow = true;
    bool has_process_type = false;
    std::optional<QString> process_type;  // none: the automatic item
    std::optional<double> flow_m3h;
    std::optional<QString> line_style;
    std::optional<double> line_width;
};

struct SavedSection {
    QString unit_system;
    std::optional<DdyBundle> ddy;
    std::optional<StatBundle> stat;
    std::vector<SavedState> states;  // rows that cannot become a state are already dropped
    std::vector<SavedProcess> processes;
    std::optional<std::int64_t> selected_state, selected_process;
    std::vector<std::int64_t> selection_sequence;
    SavedView view;
};

// None for a section that is not a record. ValueError naming the part for a section whose
// shape is broken (a list that is no list, a view value of the wrong type).
std::optional<SavedSection> read_section(const nlohmann::json& section);

std::optional<DdyBundle> ddy_from_json(const nlohmann::json& record);
std::optional<StatBundle> stat_from_json(const nlohmann::json& record);

// Saved ids to the fresh ids of a restore; a saved id given twice keeps its first.
using IdMap = std::unordered_map<std::int64_t, std::int64_t>;

// Replaces each integer of `upstream` that `ids` maps; other values stay as saved.
void remap_upstream(nlohmann::json& meta, const IdMap& ids);

}  // namespace tavoline::air_handling_state
