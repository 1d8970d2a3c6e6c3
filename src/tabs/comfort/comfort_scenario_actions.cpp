// The comfort page's scenario editor (form, choice list, table, bar chart and the edits of the
// edited set) and the independent PMV point.

#include "tabs/comfort/comfort_tab.h"

#include "tabs/comfort/comfort_figures.h"
#include "tabs/comfort/comfort_point_form.h"
#include "tabs/comfort/comfort_scenarios.h"

#include "core/errors.h"
#include "ui/mpl_canvas.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/table_fill.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

namespace tavoline {
namespace {

namespace cs = comfort_scenarios;

// Background of a cell whose last edit raised an error, shown with the message as its tooltip.
const QColor INVALID_CELL(QStringLiteral("#7a3038"));
// Background of an input cell in a scenario whose edited version differs from the applied one or
// has no applied one.
const QColor PENDING_CELL(QStringLiteral("#5a4728"));

// Covers the input columns from the name to the criterion. The tick box before them and the
// computed columns after them keep their normal background even in a pending row.
bool pending_column(int column) { return column >= cs::NAME && column <= cs::LIMIT; }

// Each row carries its scenario key in the user data of its ENABLED item, so rows are matched by
// key and not by position. A row without that item, such as row -1 when nothing is current, gives
// an empty string, and callers look the key up before using it.
QString row_key(const QTableWidget* table, int row) {
    const QTableWidgetItem* item = table->item(row, cs::ENABLED);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

}  // namespace

// Connects the controls of the scenario editor and the point form, each through guarded_slot, then
// fills the form with the scenario named by _editing_key.
void ComfortTab::_wire_scenarios() {
    const auto slot = [this](auto handler) { return page_builder::guarded_slot(this, std::move(handler)); };
    connect(scenario_form, &ScenarioForm::edited, this, slot([this](ScenarioField field) { _scenario_form_edited(field); }));
    connect(scenario_form->scenario_choice, &QComboBox::currentIndexChanged, this,
            slot([this](int index) { _scenario_choice_changed(index); }));
    connect(btn_manage_pmv, &QPushButton::clicked, this, slot([this] { result_tabs->setCurrentWidget(indoor_page); }));
    connect(scenario_table, &QTableWidget::cellChanged, this,
            slot([this](int row, int column) { _scenario_table_changed(row, column); }));
    connect(scenario_table, &QTableWidget::cellClicked, this, slot([this](int row, int) { _scenario_table_clicked(row); }));
    connect(btn_add_scenario, &QPushButton::clicked, this, slot([this] { _add_scenario(); }));
    connect(btn_copy_scenario, &QPushButton::clicked, this, slot([this] { _copy_scenario(); }));
    connect(btn_delete_scenario, &QPushButton::clicked, this, slot([this] { _delete_scenario(); }));
    connect(btn_default_scenarios, &QPushButton::clicked, this, slot([this] { _default_scenarios(); }));
    connect(btn_point_calculate, &QPushButton::clicked, this, slot([this] { _calculate_independent_point(); }));
    connect(btn_point_save, &QPushButton::clicked, this, slot([this] { _save_independent_point(); }));
    connect(btn_point_mark, &QPushButton::clicked, this, slot([this] { _mark_independent_point(); }));
    connect(btn_point_copy, &QPushButton::clicked, this, slot([this] { _copy_independent_point(); }));
    _load_editor(_editing_key);
}

// Edits a copy of the whole set and hands it back only after `edit` returns. If `edit` throws, the
// copy is dropped and the stored set stays as it was. An unknown key returns false without calling
// `edit`.
bool ComfortTab::_edit_definition(const QString& key, const std::function<void(ScenarioSpec&)>& edit) {
    ScenarioSpecs specs = analysis_->edited_specs();
    ScenarioSpec* def = cs::find(specs, key);
    if (!def) return false;
    edit(*def);
    analysis_->set_edited_specs(std::move(specs));
    return true;
}

// An unknown key leaves both the form and _editing_key alone, so the form keeps showing the
// scenario that its edits are written to.
void ComfortTab::_load_editor(const QString& key) {
    const ScenarioSpec* def = cs::find(analysis_->edited_specs(), key);
    if (!def) return;
    _editing_key = key;
    scenario_form->load(*def);
}

// Rebuilds the choice list from the edited set and shows the preferred scenario, or the one being
// edited if none is given. A key that is no longer in the list falls back to the first entry.
void ComfortTab::_sync_scenario_choice(const std::optional<QString>& preferred) {
    const QString wanted = preferred.value_or(_editing_key);
    QComboBox* choice = scenario_form->scenario_choice;
    {
        // Clearing and refilling the box changes its index. Unblocked, that would run
        // _scenario_choice_changed on a half-built list and move _editing_key; the load after this
        // block replaces those signals.
        const QSignalBlocker blocker(choice);
        choice->clear();
        for (const auto& [key, def] : analysis_->edited_specs()) choice->addItem(def.name, key);
        const int index = choice->findData(wanted);
        choice->setCurrentIndex(index >= 0 ? index : 0);
    }
    _load_editor(choice->currentData().toString());
}

// Copies just the announced field into the scenario being edited, then previews the stored result.
// The second lookup can be dereferenced because the edit has just found the same key.
void ComfortTab::_scenario_form_edited(ScenarioField field) {
    if (!_edit_definition(_editing_key, [&](ScenarioSpec& def) { scenario_form->write(field, def); })) return;
    scenario_form->pmv_preview->setText(cs::preview_text(*cs::find(analysis_->edited_specs(), _editing_key)));
}

void ComfortTab::_scenario_choice_changed(int index) {
    // Qt reports index -1 when a combo box has no current item, and there is no scenario to load
    // then.
    if (index < 0) return;
    _load_editor(scenario_form->scenario_choice->itemData(index).toString());
    _update_psychro_parameter_hint();
    auto* chart = main.link<ComfortOverlaySwitches>();
    if (chart && main.epw && chart->comfort_overlays().pmv) chart->redraw_comfort_overlays();
}

// Rebuilds every row from the edited set, with the applied set and the current result supplying
// the pending state and the hours, then redraws the bars.
void ComfortTab::_update_scenarios() {
    // Creating items and setting their check state can raise cellChanged. The flag makes
    // _scenario_table_changed ignore those signals, which would otherwise be taken for user edits.
    const QScopedValueRollback guard(_updating_scenario_table, true);
    // Error marks are stored by row and column, so they mean nothing once the rows are rebuilt.
    _invalid_scenario_cells.clear();
    const ComfortResult* current = analysis_->result().get();
    const ScenarioSpecs& specs = analysis_->edited_specs();
    table_fill::fill(*scenario_table, int(specs.size()), [&](int r) {
        const auto& [key, def] = specs[std::size_t(r)];
        const cs::ScenarioRow row =
            cs::scenario_row(def, cs::find(analysis_->applied_specs(), key), cs::summary_hours(current, key));
        table_fill::Row items;
        for (int c = 0; c < cs::COLUMN_COUNT; ++c) {
            auto* item = new QTableWidgetItem(row.cells[c]);
            if (c == cs::ENABLED) {
                // The flags leave out ItemIsEditable: this cell is ticked, not typed into. It also
                // holds the key that row_key reads.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(def.enabled ? Qt::Checked : Qt::Unchecked);
                item->setData(Qt::UserRole, key);
            } else if (c >= cs::FIRST_READ_ONLY) {
                // Computed columns can be selected but not edited.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            if (row.pending && pending_column(c)) item->setBackground(PENDING_CELL);
            items.push_back(item);
        }
        return items;
    });
    _draw_scenario_bars();
}

void ComfortTab::_draw_scenario_bars() {
    // The figure is drawn from this member copy, not from the list held by the analysis.
    drawn_specs_ = analysis_->edited_specs();
    scenario_canvas->clear_axes();
    comfort_figures::draw_scenarios(scenario_canvas->figure, drawn_specs_);
    scenario_canvas->draw();
}

// Writes one cell into the edited set, checks the whole scenario, then refreshes the dependent
// cells and the form. Text such as "abc" in a number column throws inside the edit, so nothing is
// stored. A readable number that scenario_from_spec rejects has already been stored when the error
// marks the cell. Either way the method stops there, before the metrics and the form are touched.
void ComfortTab::_scenario_table_changed(int row, int column) {
    if (_updating_scenario_table) return;
    const QString key = row_key(scenario_table, row);
    QTableWidgetItem* item = scenario_table->item(row, column);
    if (!cs::find(analysis_->edited_specs(), key) || !item) return;
    // The table shows this edit already: the model's change redraws the bars, not the table.
    const QScopedValueRollback guard(_updating_scenario_table, true);
    try {
        _edit_definition(key, [&](ScenarioSpec& def) { cs::apply_cell(def, column, item->text(), item->checkState() == Qt::Checked); });
        (void)comfort_inputs::scenario_from_spec(*cs::find(analysis_->edited_specs(), key));
    } catch (const TavolineError& error) {
        item->setBackground(INVALID_CELL);
        item->setToolTip(error.message());
        _invalid_scenario_cells[{row, column}] = error.message();
        return;
    }
    // Looked up again because the edit replaced the whole list, so no earlier pointer into it may
    // be used.
    const ScenarioSpec& def = *cs::find(analysis_->edited_specs(), key);
    const QStringList metrics = cs::edited_metric_cells(def);
    // The three strings are PMV, PPD and state, written to the column PMV and the two after it.
    // These columns must stay adjacent and in this order.
    for (int i = 0; i < metrics.size(); ++i)
        if (QTableWidgetItem* cell = scenario_table->item(row, cs::PMV + i)) cell->setText(metrics[i]);
    const ScenarioSpec* applied = cs::find(analysis_->applied_specs(), key);
    // Typing the applied value back, for example 22 to 23 and then to 22 again, makes both
    // versions equal and clears the colour of this cell.
    const bool pending = !applied || !(*applied == def);
    item->setBackground(pending && pending_column(column) ? QBrush(PENDING_CELL) : QBrush());
    item->setToolTip(QString());
    _invalid_scenario_cells.erase({row, column});
    // Rebuilding the choice list picks up a changed name, and the form moves to the scenario
    // edited in the table.
    _sync_scenario_choice(key);
}

void ComfortTab::_scenario_table_clicked(int row) {
    const QString key = row_key(scenario_table, row);
    if (cs::find(analysis_->edited_specs(), key)) _sync_scenario_choice(key);
}

// Prefers the current table row. With no current row, or a key that is not in the edited set, it
// falls back to the scenario shown in the form.
QString ComfortTab::_selected_scenario_key() const {
    const QString key = row_key(scenario_table, scenario_table->currentRow());
    return cs::find(analysis_->edited_specs(), key) ? key : _editing_key;
}

void ComfortTab::_insert_scenario(ScenarioSpec def) {
    // Copied before `def` is moved from. The entry's key and def.key must agree: lookups in the
    // set use the first, while summary_hours compares the second.
    const QString key = def.key;
    ScenarioSpecs specs = analysis_->edited_specs();
    specs.emplace_back(key, std::move(def));
    analysis_->set_edited_specs(std::move(specs));
    _sync_scenario_choice(key);
}

void ComfortTab::_add_scenario() { _insert_scenario(cs::added_spec(cs::new_custom_key(analysis_->edited_specs()))); }

void ComfortTab::_copy_scenario() {
    const ScenarioSpecs& specs = analysis_->edited_specs();
    const ScenarioSpec* source = cs::find(specs, _selected_scenario_key());
    // `source` points into the current list, so the copy has to be complete before
    // _insert_scenario replaces that list. The arguments are evaluated first, which gives this
    // order.
    if (source) _insert_scenario(cs::copied_spec(*source, cs::new_custom_key(specs)));
}

void ComfortTab::_delete_scenario() {
    // At least one scenario must remain, and the call to front() below relies on it.
    if (analysis_->edited_specs().size() <= 1) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("无法删除"), QStringLiteral("至少需要保留一个室内工况。"));
        return;
    }
    const QString key = _selected_scenario_key();
    ScenarioSpecs specs = analysis_->edited_specs();
    std::erase_if(specs, [&key](const auto& entry) { return entry.first == key; });
    const QString first = specs.front().first;
    // The set is stored before the choice list is rebuilt, because the rebuild reads it back from
    // the analysis.
    analysis_->set_edited_specs(std::move(specs));
    _sync_scenario_choice(first);
}

void ComfortTab::_default_scenarios() {
    // Replaces the whole edited set, custom scenarios included.
    analysis_->set_edited_specs(comfort_inputs::default_specs());
    _sync_scenario_choice(QStringLiteral("heating"));
}

void ComfortTab::_update_psychro_parameter_hint() {
    // The hint counts applied scenarios, so edits that are still pending do not change it.
    if (auto* chart = main.link<ComfortOverlaySwitches>()) chart->set_pmv_hint(cs::parameter_hint(analysis_->applied_specs()));
}

// Reads the form afresh, keeps the result and updates both labels. Saving, marking and copying all
// go through here, so they use the inputs as they stand and not an earlier calculation.
IndependentPointResult ComfortTab::_calculate_independent_point() {
    const IndependentPointResult point = cs::calculate_point(point_form->inputs());
    _independent_result = point;
    point_result_label->setText(cs::point_label(point));
    point_boundary_note->setText(cs::point_boundary_note(point));
    return point;
}

void ComfortTab::_save_independent_point() {
    const IndependentPointResult point = _calculate_independent_point();
    // The result holds only the resolved radiant temperature, so whether it follows the air
    // temperature is read from the check box.
    _insert_scenario(
        cs::point_spec(point, point_form->point_mrt_equal->isChecked(), cs::new_custom_key(analysis_->edited_specs())));
    indoor_tabs->setCurrentIndex(0);
}

void ComfortTab::_mark_independent_point() {
    _calculate_independent_point();
    _independent_marked = true;
    {
        // Ticked silently, because the overlays are pushed explicitly below, after the chart's
        // previous switch state has been read.
        const QSignalBlocker blocker(chk_pmv_layer);
        chk_pmv_layer->setChecked(true);
    }
    if (auto* chart = main.link<ComfortOverlaySwitches>()) {
        // Ticking the chart's switch redraws it; an already ticked one needs a redraw for the new point.
        const bool switch_was_on = chart->comfort_overlays().pmv;
        _push_overlays_to_psychro();
        if (switch_was_on) chart->redraw_comfort_overlays();
    }
    _show_psychro();
}

void ComfortTab::_copy_independent_point() {
    QApplication::clipboard()->setText(cs::point_clipboard_text(_calculate_independent_point()));
}

}  // namespace tavoline
