// The page's side of the two tables: refills, the click order, cell edits and the inspector.

#include "tabs/air_handling/air_handling_tab.h"

#include "core/errors.h"
#include "core/hvac_units.h"
#include "tabs/air_handling/air_handling_tables.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QPointF>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline {
namespace {

namespace at = air_handling_tables;

// Read from the selection's ranges, which the table selects as whole rows: selectedRows()
// tests every row against every range, quadratic in a long restored selection.
std::vector<std::int64_t> selected_row_ids(const QTableView& table) {
    // Ranges may overlap, so rows are gathered in a set first: each row counts once and the ids
    // come out in display order. A row without an id is skipped.
    std::vector<std::int64_t> ids;
    const QItemSelectionModel* sel = table.selectionModel();
    if (sel == nullptr) return ids;
    std::set<int> rows;
    for (const QItemSelectionRange& range : sel->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) rows.insert(r);
    }
    for (const int r : rows) {
        if (const auto id = at::row_id(table, r)) ids.push_back(*id);
    }
    return ids;
}

}  // namespace

void AirHandlingTab::_fill_tables() {
    at::populate_state_table(*tbl_state, sm.all(), model_.unit_system());
    at::populate_process_table(*tbl_proc, pm.all(), model_.unit_system());
}

void AirHandlingTab::_fill_inspectors() { ins_proc->setText(at::inspector_html(pm.selected(), sm, model_.unit_system())); }

// The order of steps matters: the tables are refilled before the selection is synchronised,
// because a refill may reset the view's selection and the sync looks rows up by their new
// positions. Structure, view and pressure changes ask for a full redraw, while changed values
// alone only shift existing items on the overlay.
void AirHandlingTab::_on_model_changed(const AirChange& change) {
    if (change.has(AirChange::Units)) _show_units();
    if (change.has(AirChange::View)) _show_view();
    if (change.has(AirChange::Structure) || change.has(AirChange::View) || change.has(AirChange::Pressure)) {
        _redraw_when_seen();
    } else if (change.has(AirChange::Values) && _ax != nullptr) {
        // As a drag frame: only the moved states' items and their processes' arrows move.
        for (const std::int64_t id : change.moved) {
            // An id in the moved list may no longer have a state, so it is looked up and skipped
            // if absent.
            if (const AirState* s = sm.get(id)) _update_overlay_positions(*s);
        }
        canvas->canvas->draw_overlay();
    }
    show_check_line();
    if (change.what & (AirChange::Values | AirChange::Structure | AirChange::Units)) _fill_tables();
    _sync_table_selection();
    _refresh_selection_rings();
    if (!change.note.isEmpty()) hint(change.note);
}

// Starts from the model's current order, not from the table, because the table knows which rows
// are selected but not in which order they were clicked.
void AirHandlingTab::_on_state_row() {
    std::vector<std::int64_t> order = model_.selection();
    at::update_click_order(order, selected_row_ids(*tbl_state));
    model_.select(std::move(order));
}

void AirHandlingTab::_on_proc_row() {
    const QModelIndexList cells = tbl_proc->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) return;
    const int row = cells.front().row();
    // selectedIndexes lists every cell, so one selected row yields many entries. The controls can
    // show only one process, and a selection spanning several rows leaves them and the selected
    // process as they were.
    if (std::any_of(cells.begin(), cells.end(), [row](const QModelIndex& i) { return i.row() != row; })) return;
    const auto id = at::row_id(*tbl_proc, row);
    Process* p = id ? pm.get(*id) : nullptr;
    if (p == nullptr) return;
    sp_flow->setValue(hvac_units::flow(p->air_flow_m3h, model_.unit_system()));
    const int kind = cb_ptype->findData(p->type);
    // findData gives -1 for a type that is not in the list; the first entry is shown then instead
    // of an empty box.
    cb_ptype->setCurrentIndex(kind < 0 ? 0 : kind);
    model_.select_process(p->id);
}

// Pushes the model's selection into both tables. The selection models are blocked meanwhile, so
// the change is not reported back as if the user had made it.
void AirHandlingTab::_sync_table_selection() {
    {
        const QSignalBlocker block(tbl_state);
        const QSignalBlocker block_model(tbl_state->selectionModel());
        // One selection of runs of rows: selecting row by row merges each into all before it.
        std::vector<int> rows;
        for (const std::int64_t id : model_.selection()) {
            // A selected id may have no row; it is left out here but stays in the model's
            // selection.
            if (const int r = at::row_of(*tbl_state, id); r >= 0) rows.push_back(r);
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const QAbstractItemModel* model = tbl_state->model();
        QItemSelection selection;
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t j = i + 1;
            while (j < rows.size() && rows[j] == rows[j - 1] + 1) ++j;
            // Each range covers one run of consecutive rows across all columns: rows 2, 3, 4, 8
            // become 2–4 and 8–8. The inner loop leaves j one past the run, hence j - 1.
            selection.append(QItemSelectionRange(model->index(rows[i], 0), model->index(rows[j - 1], model->columnCount() - 1)));
            i = j;
        }
        // Replaces the old selection in a single step; an empty one simply clears it.
        tbl_state->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    {
        // The selected process is the one drawn bold and the one a delete or copy meets.
        const QSignalBlocker block(tbl_proc);
        const QSignalBlocker block_model(tbl_proc->selectionModel());
        const int row = pm.selected_id() ? at::row_of(*tbl_proc, *pm.selected_id()) : -1;
        if (row >= 0) tbl_proc->selectRow(row);
        else tbl_proc->clearSelection();
    }
    // The view was not told of the change while signals were blocked, so it has to be repainted
    // explicitly.
    tbl_state->viewport()->update();
    _update_source_sync_actions();
}


// The row is turned into an id at once, and the state is addressed by id from then on. Entries
// that are no number are dropped without touching the state.
void AirHandlingTab::_on_state_item_edited(int row, int column, const QString& entry) {
    const auto id = at::row_id(*tbl_state, row);
    AirState* s = id ? sm.get(*id) : nullptr;
    if (s == nullptr) return;
    const QString text = entry.trimmed();
    if (column == at::S_NAME) {
        model_.rename_state(s->id, text);
    } else if (column == at::S_TDB || column == at::S_RH) {
        const auto v = at::parse_number(text);
        if (!v) return;
        // The model takes dry bulb and relative humidity as a pair, so the value not edited is
        // passed from the state at full precision, not from its rounded cell text.
        const double tdb = column == at::S_TDB ? hvac_units::temperature_to_si(*v, model_.unit_system()) : s->dry_bulb;
        const double rh = column == at::S_RH ? *v : s->relative_humidity;
        model_.set_state_values(s->id, tdb, rh);
    }
}

// Renaming is handled first because it needs neither end state nor a number. A load is never
// stored as typed: it is turned into the air flow that would produce it.
void AirHandlingTab::_on_proc_item_edited(int row, int column, const QString& entry) {
    const auto id = at::row_id(*tbl_proc, row);
    Process* p = id ? pm.get(*id) : nullptr;
    if (p == nullptr) return;
    const QString text = entry.trimmed();
    if (column == at::P_NAME) {
        model_.rename_process(p->id, text);
        return;
    }
    const AirState* a = sm.get(p->from_id);
    const AirState* b = sm.get(p->to_id);
    const auto v = at::parse_number(text);
    if (a == nullptr || b == nullptr || !v) return;
    if (column == at::P_FLOW) {
        model_.set_process_flow(p->id, hvac_units::flow_to_si(*v, model_.unit_system()));
    } else if (column == at::P_SENSIBLE || column == at::P_LATENT) {
        // Only the magnitude counts, since the direction is already given by the two end states:
        // entering -5 or 5 leads to the same flow.
        const double kw = std::abs(hvac_units::load_to_si(*v, model_.unit_system()));
        const auto flow = hvac_process::volumetric_flow_from_component_load(
            kw, hvac_process::state_from_TW(a->dry_bulb, a->humidity_ratio, a->pressure_kPa),
            hvac_process::state_from_TW(b->dry_bulb, b->humidity_ratio, b->pressure_kPa),
            column == at::P_SENSIBLE ? u"sensible" : u"latent");
        // When no flow can be derived from the load, the process keeps its present one.
        if (flow) model_.set_process_flow(p->id, *flow);
    }
}

}  // namespace tavoline
