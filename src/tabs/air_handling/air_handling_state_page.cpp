// The page's project section: written from the model and the view options, and restored whole
// with fresh ids from 1 that every saved reference follows.

#include "tabs/air_handling/air_handling_tab.h"

#include "core/errors.h"
#include "core/hvac_units.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "tabs/air_handling/air_handling_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>

namespace tavoline {
namespace {

namespace as = air_handling_sources;

nlohmann::json id_or_null(const std::optional<std::int64_t>& id) { return id ? nlohmann::json(*id) : nlohmann::json(); }

}  // namespace

nlohmann::ordered_json AirHandlingTab::project_state() const {
    const QString& policy = main.project_path_policy;
    nlohmann::ordered_json states = nlohmann::ordered_json::array();
    for (const AirState* s : sm.all()) {
        nlohmann::ordered_json meta = s->meta.is_object() ? nlohmann::ordered_json(s->meta) : nlohmann::ordered_json::object();
        if (meta.contains("file") && meta["file"].is_string()) {
            meta["file"] = as::recorded_path(QString::fromStdString(meta["file"].get<std::string>()), policy).toStdString();
        }
        states.push_back({{"id", s->id},
                          {"name", s->name.toStdString()},
                          {"source", s->source.toStdString()},
                          {"tdb", s->dry_bulb},
                          {"w_gkg", s->humidity_ratio},
                          {"pressure_kpa", s->pressure_kPa},
                          {"air_flow_m3h", s->air_flow_m3h},
                          {"meta", std::move(meta)}});
    }
    nlohmann::ordered_json processes = nlohmann::ordered_json::array();
    for (const Process* p : pm.all()) {
        processes.push_back({{"id", p->id},
                             {"name", p->name.toStdString()},
                             {"type", p->type.toStdString()},
                             {"from_id", p->from_id},
                             {"to_id", p->to_id},
                             {"air_flow_m3h", p->air_flow_m3h}});
    }
    const auto bundle = [&policy](const auto& b) -> nlohmann::ordered_json {
        if (!b) return nullptr;
        nlohmann::ordered_json j = nlohmann::ordered_json::parse(b->to_json().dump());
        j["path"] = as::recorded_path(b->path, policy).toStdString();
        return j;
    };
    const QVariant ptype = cb_ptype->currentData();
    return {{"reference_pressure_kpa", model_.pressure_kpa()},
            {"unit_system", model_.unit_system().toStdString()},
            {"ddy", bundle(_ddy_bundle)},
            {"stat", bundle(_stat_bundle)},
            {"states", std::move(states)},
            {"processes", std::move(processes)},
            {"selected_state_id", id_or_null(sm.selected_id())},
            {"selected_process_id", id_or_null(pm.selected_id())},
            {"selection_sequence", model_.selection()},
            {"view",
             {{"labels", chk_labels->isChecked()},
              {"projection", chk_projection->isChecked()},
              {"fit", chk_fit_view->isChecked()},
              {"arrow", chk_arrow->isChecked()},
              {"process_type", ptype.isValid() && !ptype.isNull() ? nlohmann::ordered_json(ptype.toString().toStdString()) : nlohmann::ordered_json()},
              {"flow_m3h", _flow_si()},
              {"line_style", cb_ls->currentData().isValid() ? cb_ls->currentData().toString().toStdString() : "auto"},
              {"line_width", sp_lw->value()}}}};
}

void AirHandlingTab::restore_project_state(const nlohmann::ordered_json& state) {
    // Read whole first: a damaged section raises here, before the model changes.
    const std::optional<air_handling_state::SavedSection> saved = air_handling_state::read_section(state);
    if (!saved) return;
    std::vector<std::int64_t> selection;
    {
        // The model changes in many steps here and is shown once, at the end.
        const QScopedValueRollback<bool> held(_redraw_held, true);
        selection = restore_model(*saved);
        restore_controls(*saved);
    }
    model_.commit({AirChange::Structure | AirChange::Units, {}, {}}, std::move(selection));
    // The data change before the restore counted the points of the model it replaced.
    _show_data_notice(stale_source_count());
}

std::vector<std::int64_t> AirHandlingTab::restore_model(const air_handling_state::SavedSection& section) {
    pm.reset_ids();
    sm.reset_ids();
    air_handling_state::IdMap state_ids;
    std::vector<AirState*> restored;
    for (const air_handling_state::SavedState& row : section.states) {
        try {
            AirState& s = sm.create(row.tdb, row.w_gkg, row.name, row.source, row.pressure_kpa.value_or(model_.pressure_kpa()), row.air_flow_m3h, row.meta);
            if (row.id) state_ids.try_emplace(*row.id, s.id);
            restored.push_back(&s);
        } catch (const ValueError&) {
            // an impossible moist-air state is skipped, as an unreadable row is
        }
    }
    const auto mapped = [](const air_handling_state::IdMap& ids, std::int64_t saved_id) -> std::optional<std::int64_t> {
        const auto it = ids.find(saved_id);
        return it == ids.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    };
    for (AirState* s : restored) air_handling_state::remap_upstream(s->meta, state_ids);

    air_handling_state::IdMap process_ids;
    for (const air_handling_state::SavedProcess& row : section.processes) {
        const auto from = mapped(state_ids, row.from_id), to = mapped(state_ids, row.to_id);
        if (!from || !to) continue;
        try {
            const Process& p = pm.create(*from, *to, row.type, row.name, row.air_flow_m3h);
            if (row.id) process_ids.try_emplace(*row.id, p.id);
            else if (row.id_absent) process_ids.try_emplace(p.id, p.id);
        } catch (const ValueError&) {
            // a kind outside the process kinds is skipped
        }
    }
    pm.select(section.selected_process ? mapped(process_ids, *section.selected_process) : std::nullopt);
    std::vector<std::int64_t> selection;
    // A saved selected state is the whole selection: files that kept a click order beside a
    // different selected state showed the state ringed on the chart.
    if (const auto selected = section.selected_state ? mapped(state_ids, *section.selected_state) : std::nullopt) {
        selection.push_back(*selected);
    } else {
        for (const std::int64_t id : section.selection_sequence) {
            if (const auto m = mapped(state_ids, id)) selection.push_back(*m);
        }
    }
    return selection;
}

void AirHandlingTab::restore_controls(const air_handling_state::SavedSection& section) {
    const int units = cb_units->findData(section.unit_system);
    if (units >= 0) cb_units->setCurrentIndex(units);

    _ddy_bundle = section.ddy;
    _stat_bundle = section.stat;
    _show_aux_status();
    _populate_ddy_controls();
    _ddy_comparison = _compare_ddy_to_current();

    const air_handling_state::SavedView& v = section.view;
    chk_labels->setChecked(v.labels);
    chk_projection->setChecked(v.projection);
    chk_fit_view->setChecked(v.fit);
    if (v.has_process_type) {
        const int at = v.process_type ? cb_ptype->findData(*v.process_type) : 0;
        if (at >= 0) cb_ptype->setCurrentIndex(at);
    }
    sp_flow->setValue(std::round(hvac_units::flow(v.flow_m3h.value_or(_flow_si()), model_.unit_system())));
    if (v.line_style) {
        // The automatic item carries no style; projects of earlier versions name the item by its text.
        int at = *v.line_style == u"auto" ? 0 : cb_ls->findData(*v.line_style);
        if (at < 0) at = cb_ls->findText(*v.line_style);
        if (at >= 0) cb_ls->setCurrentIndex(at);
    }
    if (v.line_width) sp_lw->setValue(*v.line_width);
    chk_arrow->setChecked(v.arrow);
}

}  // namespace tavoline
