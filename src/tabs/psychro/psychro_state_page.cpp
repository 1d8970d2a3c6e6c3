// PsychroTab: chart preferences in the settings store, the defaults button and the project section.

#include "tabs/psychro/psychro_tab.h"

#include "core/settings_store.h"
#include "tabs/psychro/psychro_state.h"
#include "ui/keyed_combo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

namespace tavoline {
namespace {

constexpr char KEY_CUSTOM_PRESSURE[] = "psychro/custom_pressure";


}  // namespace

// The preferences stored for the chart's combo and check boxes, by settings key.
std::vector<std::pair<const char*, QComboBox*>> PsychroTab::_setting_combos() const {
    // Loading and saving both walk this list, so a box added here is covered by both. The key is
    // what the settings store is searched by: renaming one loses the preference saved under the
    // old name.
    return {{"psychro/point_size", point_size},       {"psychro/pressure_mode", pressure_mode},
            {"psychro/frequency_metric", freq_metric}, {"psychro/frequency_bins", freq_bins},
            {"psychro/scatter_color", scatter_color}, {"psychro/export_quality", export_quality}};
}

std::vector<std::pair<const char*, QCheckBox*>> PsychroTab::_setting_checks() const {
    return {{"psychro/snap", chk_snap},         {"psychro/snap_only", chk_snap_only},
            {"psychro/rh_lines", chk_rh_lines}, {"psychro/h_lines", chk_h_lines},
            {"psychro/wb_lines", chk_wb_lines}, {"psychro/v_lines", chk_v_lines},
            {"psychro/line_labels", chk_line_labels}, {"psychro/legend", chk_legend}};
}

void PsychroTab::_load_chart_settings() {
    QSettings& settings = settings_store::app_settings();
    for (const auto& [key, box] : _setting_combos()) {
        // The box's present value is the default of the lookup, so a preference that was not
        // stored leaves the box as it was built.
        keyed_combo::restore(*box, settings.value(QLatin1String(key), keyed_combo::stored(*box)));
    }
    for (const auto& [key, box] : _setting_checks()) {
        box->setChecked(settings.value(QLatin1String(key), box->isChecked()).toBool());
    }
    // A stored value that is not a finite number is ignored and the spin box keeps its value.
    if (const auto p = psychro_state::stored_pressure(
            settings.value(QLatin1String(KEY_CUSTOM_PRESSURE), custom_pressure->value()))) {
        custom_pressure->setValue(*p);
    }
    _update_ui();
}

// Every draw stores the page's preferences; only those that changed reach the disk.
void PsychroTab::_save_chart_settings() {
    settings_store::Changes changes(settings_store::app_settings());
    // The pressure mode is the exception: its box may show a mode the page itself started for this
    // file, so the chosen mode is stored instead. Storing the box would turn that start into a
    // lasting preference.
    for (const auto& [key, box] : _setting_combos())
        changes.set(QLatin1String(key), box == pressure_mode ? QVariant(int(_chosen_pressure_mode()))
                                                             : keyed_combo::stored(*box));
    for (const auto& [key, box] : _setting_checks()) changes.set(QLatin1String(key), box->isChecked());
    changes.set(QLatin1String(KEY_CUSTOM_PRESSURE), _basis.custom_pressure_kpa());
}

void PsychroTab::_restore_defaults() {
    keyed_combo::select(*point_size, psychro_data::PointSize::automatic);
    keyed_combo::select(*pressure_mode, psychro_data::PressureMode::median);
    // The argument true skips the early return for data already handled, so the restored mode is
    // tested again against the loaded file and may be replaced by the page's start.
    if (main.epw) _start_pressure_mode(true);
    custom_pressure->setValue(101.325);
    keyed_combo::select(*freq_metric, psychro_data::FrequencyUnit::hours);
    keyed_combo::select(*freq_bins, psychro_data::GridPrecision::automatic);
    map_var->setCurrentIndex(0);
    scatter_color->setCurrentIndex(0);
    // The default export quality is the second entry, unlike the two boxes above, which go back to
    // their first.
    export_quality->setCurrentIndex(1);
    chk_snap->setChecked(true);
    chk_snap_only->setChecked(false);
    for (QCheckBox* box : {chk_rh_lines, chk_h_lines, chk_wb_lines, chk_v_lines, chk_line_labels, chk_legend, chk_fit}) {
        box->setChecked(true);
    }
    // The selection and the marks are cleared before the final draw. Clearing existing marks also
    // marks the project as changed and redraws by itself; with an empty list that call does
    // nothing.
    _clear_selection(true);
    _clear_all_marks();
    _save_chart_settings();
    _update_ui();
    if (main.epw) draw();
}

// A file whose median station pressure contradicts its elevation starts at the elevation's
// pressure, and so does the comfort page that computes at this page's pressure. That start is the
// page's, not the user's: while it stands, the next file and the stored preference begin from the
// mode the user left. An edit of the same data keeps a mode the user chose.
void PsychroTab::_start_pressure_mode(bool fresh) {
    const EPWData& data = *main.epw;
    // The start is worked out again for a fresh request, for another dataset, or while an earlier
    // start still stands. The last case lets an edit that changes the pressures end or renew the
    // start; otherwise the same data keeps the user's mode.
    if (!fresh && !_pressure_started && _pressure_data_id == data.instance_id()) return;
    _pressure_data_id = data.instance_id();
    // The chosen mode has to be read before the box and the basis are changed below, since it is
    // derived from _pressure_started and the basis.
    const psychro_data::PressureMode chosen = _chosen_pressure_mode();
    const psychro_data::PressureMode start = psychro_data::starting_pressure_mode(data, chosen);
    {
        const QSignalBlocker quiet(pressure_mode);  // neither a choice nor a change of the project
        keyed_combo::select(*pressure_mode, start);
    }
    // With the box's signals blocked, nothing else reports the new mode, so the basis is written
    // by hand.
    _write_basis();
    // The flag stands only while the page's mode differs from the chosen one: if the user has
    // median and the file calls for the elevation's pressure it becomes true, and if both agree it
    // becomes false.
    _pressure_started = start != chosen;
    _update_ui();
}

psychro_data::PressureMode PsychroTab::_chosen_pressure_mode() const {
    // While the page's start stands, the basis holds the substituted mode, so median is reported
    // as the user's choice instead.
    return _pressure_started ? psychro_data::PressureMode::median : _basis.pressure_mode();
}

void PsychroTab::_show_pressure(const ReferencePressure& pressure, const EPWData& dataset) {
    pressure_info->setText(psychro_data::pressure_info_text(pressure));
    const QString warning = psychro_data::pressure_warning_text(dataset, _basis.pressure_mode());
    pressure_warning->setText(warning);
    pressure_warning->setVisible(!warning.isEmpty());
}

nlohmann::ordered_json PsychroTab::project_state() const {
    const PeriodControls& c = _basis.period();
    nlohmann::ordered_json checks = nlohmann::ordered_json::object();
    for (const auto& [name, box] : section_checks()) checks[name.toStdString()] = box->isChecked();
    nlohmann::ordered_json combos = nlohmann::ordered_json::object();
    for (const auto& [name, box] : section_combos()) {
        const QVariant key = keyed_combo::stored(*box);
        // A text key is written as text and any other key as a whole number, the two forms that
        // parse_project_state accepts for combos.
        combos[name.toStdString()] = key.typeId() == QMetaType::QString ? nlohmann::ordered_json(key.toString().toStdString())
                                                                        : nlohmann::ordered_json(key.toLongLong());
    }
    nlohmann::ordered_json marks = nlohmann::ordered_json::array();
    for (Eigen::Index m : _marks) marks.push_back(std::int64_t(m));
    // The names and value types here must match what parse_project_state reads. Months and days
    // are written from 1, hence the + 1 on the day lists' positions, while the hour is written as
    // it is. A basis without a mode is saved as year, and a negative season index as an empty
    // text.
    return {
        {"date_mode", psychro_state::DATE_MODE_NAMES[std::size_t(c.mode.value_or(DateMode::Year))]},
        {"season", c.season >= 0 ? season_btns[std::size_t(c.season)].first.toStdString() : std::string()},
        {"month", c.month},
        {"day_month", c.day_month},
        {"day", day_sel->currentIndex() + 1},
        {"hour_month", c.hour_month},
        {"hour_day", hour_day->currentIndex() + 1},
        {"hour", c.hour},
        {"custom_start", {c.start_month, c.start_day}},
        {"custom_end", {c.end_month, c.end_day}},
        {"display_mode", rb_density->isChecked() ? "density" : "scatter"},
        {"checks", checks},
        {"combos", combos},
        {"custom_pressure_kpa", _basis.custom_pressure_kpa()},
        {"marked_source_indices", marks},
        {"selected_source_index",
         _selected_source_idx ? nlohmann::ordered_json(std::int64_t(*_selected_source_idx)) : nlohmann::ordered_json(nullptr)},
    };
}

void PsychroTab::restore_project_state(const nlohmann::ordered_json& section) {
    // Checked whole first: a malformed section changes nothing.
    const std::optional<PsychroProjectState> state = psychro_state::parse_project_state(section);
    if (!state) return;
    const PsychroProjectState& s = *state;
    // The buttons must stand in the order of DateMode, since the mode's value is the index.
    QRadioButton* modes[] = {rb_year, rb_month, rb_day, rb_hour, rb_season, rb_custom};
    modes[std::size_t(s.date_mode)]->setChecked(true);
    // Saved months count from 1 and list positions from 0. Clamping takes care of out-of-range
    // values: 13 gives 12 and then 11, which is December.
    month_sel->setCurrentIndex(std::clamp(s.month - 1, 0, 11));
    day_month->setCurrentIndex(std::clamp(s.day_month - 1, 0, 11));
    // The day list depends on the month, so the month is set first, then the list is rebuilt, and
    // the day is chosen last. A saved day of 31 in a list of 30 gives position 29. The inner max
    // keeps the upper bound from falling below 0 for an empty list, for which std::clamp would be
    // undefined.
    _refresh_day_options();
    day_sel->setCurrentIndex(std::clamp(s.day - 1, 0, std::max(0, day_sel->count() - 1)));
    hour_month->setCurrentIndex(std::clamp(s.hour_month - 1, 0, 11));
    // The same order holds for the hour's own month and day: its list is rebuilt before the day is
    // chosen.
    _refresh_hour_day_options();
    hour_day->setCurrentIndex(std::clamp(s.hour_day - 1, 0, std::max(0, hour_day->count() - 1)));
    hour_h->setCurrentIndex(std::clamp(s.hour, 0, 23));
    if (s.custom_start) date_start->setDate(QDate(2000, s.custom_start->first, s.custom_start->second));
    if (s.custom_end) date_end->setDate(QDate(2000, s.custom_end->first, s.custom_end->second));
    for (const auto& [label, button] : season_btns) button->setChecked(label == s.season);
    (s.density ? rb_density : rb_scatter)->setChecked(true);
    // Boxes are matched by name, so a saved name the page does not have is ignored, and a box the
    // section does not mention keeps its state. The combos below follow the same rule.
    const auto checks = section_checks();
    for (const auto& [name, value] : s.checks) {
        for (const auto& [own, box] : checks) {
            if (own == name) box->setChecked(value);
        }
    }
    const auto combos = section_combos();
    for (const auto& [name, text] : s.combos) {
        for (const auto& [own, box] : combos) {
            if (own != name) continue;
            keyed_combo::restore(*box, text);
            if (box == pressure_mode) _pressure_started = false;  // the mode a project names is a choice
        }
    }
    if (s.custom_pressure_kpa) custom_pressure->setValue(*s.custom_pressure_kpa);
    const EPWData* data = main.epw.get();
    // Marks can only be checked against a row count, so without a dataset the list is emptied
    // rather than filled with unchecked records.
    _marks = data ? psychro_state::restored_marks(s.marked_source_indices, data->n_rows) : std::vector<Eigen::Index>{};
    // The old selection and its status text belong to the state before the restore and are cleared
    // even when the section names no record, or one outside the data.
    _selected_idx.reset();
    _selected_source_idx.reset();
    _selection_status_text.clear();
    _sel_tw.reset();
    if (data && s.selected_source_index && *s.selected_source_index >= 0 && *s.selected_source_index < data->n_rows) {
        _selected_source_idx = Eigen::Index(*s.selected_source_index);
        // Position 0 is a placeholder that makes the selection count as set; the record in
        // _selected_source_idx is what identifies the point. Until the position is found again, it
        // must not be used to read plotted values.
        _selected_idx = 0;  // found again by the draw
    }
    _data_obj_id = data ? std::optional<std::uint64_t>(data->instance_id()) : std::nullopt;
    // Out of sight the chart is drawn when shown; the selection it would keep is found at once.
    const bool later = data && postpone_until_shown(Postponed::data, [this] { draw(); });
    if (later) _find_selection(_weather_for_current_period(*data));
    _sync_mark_controls();
    _update_ui();
    // A postponed draw has been handed over above, so drawing here is left to the case where the
    // page is not waiting to be shown.
    if (data && !later) draw();
}

}  // namespace tavoline
