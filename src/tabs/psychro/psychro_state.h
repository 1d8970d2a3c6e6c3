#pragma once
// The psychrometric page's project section, read and checked whole before any of it is
// applied, and the keys of its chart preferences in the settings store.

#include "tabs/psychro/psychro_data.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

// A checked project section; what it does not give is left to the page's current state.
struct PsychroProjectState {
    DateMode date_mode = DateMode::Year;
    QString season;  // "" for none
    int month = 1, day_month = 1, day = 1, hour_month = 1, hour_day = 1, hour = 0;
    std::optional<std::pair<int, int>> custom_start, custom_end;  // valid dates of the year 2000
    bool density = false;
    std::vector<std::pair<QString, bool>> checks;
    std::vector<std::pair<QString, QString>> combos;  // an item's key as text, or its text
    std::optional<double> custom_pressure_kpa;  // finite only
    std::vector<std::int64_t> marked_source_indices;
    std::optional<std::int64_t> selected_source_index;
};

namespace psychro_state {

inline constexpr std::array<const char*, 6> DATE_MODE_NAMES{"year", "month", "day", "hour", "season", "custom"};

// Checks a whole section (a map; anything else is no section: none). Values of the wrong
// type raise ValueError "焓湿图项目状态格式无效：%s" before anything is applied.
std::optional<PsychroProjectState> parse_project_state(const nlohmann::json& section);

// Saved marks inside 0 .. n_rows − 1, each once, the first ten.
std::vector<Eigen::Index> restored_marks(const std::vector<std::int64_t>& saved, Eigen::Index n_rows);

// A stored custom pressure: a finite number, else none.
std::optional<double> stored_pressure(const QVariant& value);

}  // namespace psychro_state
}  // namespace tavoline
