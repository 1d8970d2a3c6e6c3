#pragma once
// The indoor scenario editor and the independent PMV point as plain values: new keys and
// copies, the sixteen cells of a scenario table row and the edit of one cell, the preview
// and note texts, and the independent point with its texts. No widgets.

#include "core/comfort_calculation.h"
#include "core/comfort_inputs.h"
#include "tabs/comfort/comfort_settings.h"
#include "core/option_table.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tavoline {

// The point form's values.
struct PointInputs {
    double tdb = 24.0;
    double rh = 50.0;
    double mrt = 24.0;
    bool mrt_equal = true;
    double air_speed = 0.1;
    double met = 1.1;
    double clo = 0.7;
};

namespace comfort_scenarios {

enum Column : int {
    ENABLED,
    NAME,
    TIME_RULE,
    TDB,
    RH,
    MRT_MODE,
    MRT,
    AIR_SPEED,
    MET,
    CLO,
    LIMIT,
    PMV,
    PPD,
    STATE,
    HOURS,
    OCCUPANCY,
    COLUMN_COUNT
};
// Cells from PMV on are computed, never edited.
inline constexpr int FIRST_READ_ONLY = PMV;

QStringList headers();

// Whether a scenario's MRT follows its air temperature: the MRT_MODE cell's choices.
enum class MrtMode { equal_to_air, independent };
inline constexpr OptionTable<MrtMode, 2> MRT_MODES{{
    {MrtMode::equal_to_air, u"等于Ta"},
    {MrtMode::independent, u"独立值"},
}};

// The first of custom_1, custom_2, … the set does not use.
QString new_custom_key(const ScenarioSpecs& defs);
// A disabled copy of the transition default without calendar, "自定义工况<n>".
ScenarioSpec added_spec(const QString& key);
// `source` under `key`, disabled and without calendar, " 副本" appended to its name.
ScenarioSpec copied_spec(const ScenarioSpec& source, const QString& key);
// A disabled scenario without calendar holding the point's indoor state.
ScenarioSpec point_spec(const IndependentPointResult& point, bool mrt_equal, const QString& key);

const ScenarioSpec* find(const ScenarioSpecs& defs, const QString& key);
ScenarioSpec* find(ScenarioSpecs& defs, const QString& key);

// A finite number, else ValueError.
double finite_number(const QString& text);

// Writes the edited cell into `def` (a time rule even when it will not parse); ValueError
// before any write for a number cell that holds no finite number.
void apply_cell(ScenarioSpec& def, int column, const QString& text, bool checked);

// "供暖工况的…" advisory messages of a scenario definition that converts.
QStringList advisories(const ScenarioSpec& def);

struct ScenarioRow {
    QStringList cells;  // COLUMN_COUNT texts; ENABLED is empty, its check mark is `enabled`
    bool pending = false;
};
// `applied` is the definition of the same key in the applied set, `hours` the scenario's hours in
// the current result; the hours show only on a row that is not pending.
ScenarioRow scenario_row(const ScenarioSpec& def, const ScenarioSpec* applied, std::optional<std::int64_t> hours);
// The PMV, PPD and state cells after a successful cell edit.
QStringList edited_metric_cells(const ScenarioSpec& def);

QString preview_text(const ScenarioSpec& def);
// The result's assignment in hours; zeros without a result.
QString scenario_note(const ComfortResult* result);
// The scenario's summary hours in `result`, none without one.
std::optional<std::int64_t> summary_hours(const ComfortResult* result, const QString& key);
QString parameter_hint(const ScenarioSpecs& applied);

IndependentPointResult calculate_point(const PointInputs& inputs);
QString point_label(const IndependentPointResult& point);
QString point_boundary_note(const IndependentPointResult& point);
QString point_clipboard_text(const IndependentPointResult& point);

}  // namespace comfort_scenarios
}  // namespace tavoline
