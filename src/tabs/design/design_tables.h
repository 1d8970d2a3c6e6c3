#pragma once
// The design tables as rows of texts, shared by the page's table and the report file so that
// both read every value from the same keys with the same decimals.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace tavoline::design_tables {

// Column heads of the ASHRAE-style table, in both the page and the report.
QStringList ashrae_cols();

// The page leaves the cooling wind direction without decimals and marks the heating rows'
// moist-air cells "—"; the report keeps one decimal and leaves those cells empty.
struct AshraeLayout {
    int cooling_wd_decimals;
    QString heating_gap;
};
AshraeLayout page_layout();
AshraeLayout report_layout();

// Three cooling rows, then two heating rows, each of nine cells; values without unit.
std::vector<QStringList> ashrae_rows(const nlohmann::ordered_json& design, const AshraeLayout& layout);

struct GbItem {
    const char16_t* title;
    const char* key;
    const char16_t* meaning;
};
extern const std::array<GbItem, 6> GB_ITEMS;

// The value under `key` of a design result's JSON form; NaN when it is absent or not a number.
double value_at(const nlohmann::ordered_json& design, const char* key);

}  // namespace tavoline::design_tables
