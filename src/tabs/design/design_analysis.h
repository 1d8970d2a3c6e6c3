#pragma once
// What the design page derives from a design result and the degree days, apart from widgets:
// the base temperatures, the summary line, the cards and cells, and the rule-based insights.

#include "core/design_conditions.h"
#include "core/option_table.h"

#include <QString>
#include <QStringList>

#include <array>

namespace tavoline::design_analysis {

// The base temperatures of the degree days, °C, in the base box's order; each item carries
// its number.
inline constexpr std::array<double, 4> BASE_TEMPS{10.0, 14.0, 18.3, 21.1};
inline constexpr double DEFAULT_BASE = 18.3;
// "18.3°C".
QString base_label(double base_c);

enum class Standard { ashrae, gb };
inline constexpr OptionTable<Standard, 2> STANDARDS{{
    {Standard::ashrae, u"ASHRAE Fundamentals"},
    {Standard::gb, u"GB 50176-2016 (近似)"},
}};

// "HDD … °C·d  |  CDD … °C·d  (基准 b°C；有效 v/t 天)".
QString degree_day_summary(const DegreeDayResult& dd);

// A value shown under a title: the design key (or a degree-day total), decimals, unit, and
// for the cards the value colour.
struct CardSpec {
    const char16_t* title;
    const char* key;
    int decimals;
    const char16_t* unit;
    const char* color;
    double scale = 1.0;  // the annual radiation sum is shown in kWh
    bool yearly_sum = false;  // a sum a year: over several years, the mean, so noted
};
extern const std::array<CardSpec, 8> EXTREME_CARDS;

struct CellSpec {
    const char* key;  // object name of the value label
    const char16_t* title;
    const char* design_key;  // empty: a degree-day total of the chosen base
    const char16_t* unit;
    int decimals;
};
extern const std::array<CellSpec, 8> OUTDOOR_CELLS;

// "采暖度日 HDD（基准 b°C）" and "制冷度日 CDD（基准 b°C）".
QString hdd_cell_title(double base_c);
QString cdd_cell_title(double base_c);

// One line per rule that holds, the quality summary always last.
QStringList build_insights(const DesignResult& design);
// The insight lines as the page shows them: "· " before each, an empty line between.
QString insight_text(const QStringList& lines);

}  // namespace tavoline::design_analysis
