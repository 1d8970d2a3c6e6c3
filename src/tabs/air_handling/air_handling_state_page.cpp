// The page's project section: written from the model and the process inputs, and restored
// into the model whole, with fresh ids from 1 that every saved reference follows.

#include "tabs/air_handling/air_handling_tab.h"

#include "core/hvac_units.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "tabs/air_handling/air_handling_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace tavoline {
namespace as = air_handling_sources;

nlohmann::ordered_json AirHandlingTab::project_state() const {
    const QString& policy = main.project_path_policy;
    nlohmann::ordered_json m = model_.saved(policy);
    const auto bundle = [&policy](const auto& b) -> nlohmann::ordered_json {
        if (!b) return nullptr;
        nlohmann::ordered_json j = nlohmann::ordered_json::parse(b->to_json().dump());
        j["path"] = as::recorded_path(b->path, policy).toStdString();
        return j;
    };
    const QVariant ptype = cb_ptype->currentData();
    nlohmann::ordered_json& view = m["view"];
    return {{"reference_pressure_kpa", m["reference_pressure_kpa"]},
            {"unit_system", m["unit_system"]},
            {"ddy", bundle(_ddy_bundle)},
            {"stat", bundle(_stat_bundle)},
            {"states", std::move(m["states"])},
            {"processes", std::move(m["processes"])},
            {"selected_state_id", m["selected_state_id"]},
            {"selected_process_id", m["selected_process_id"]},
            {"selection_sequence", m["selection_sequence"]},
            {"view",
             {{"labels", view["labels"]},
              {"projection", view["projection"]},
              {"fit", view["fit"]},
              {"arrow", view["arrow"]},
              {"process_type", ptype.isValid() && !ptype.isNull() ? nlohmann::ordered_json(ptype.toString().toStdString()) : nlohmann::ordered_json()},
              {"flow_m3h", _flow_si()},
              {"line_style", view["line_style"]},
              {"line_width", view["line_width"]}}}};
}

void AirHandlingTab::restore_project_state(const nlohmann::ordered_json& state) {
    // Read whole first: a damaged section raises here, before the model changes.
    const std::optional<air_handling_state::SavedSection> saved = air_handling_state::read_section(state);
    if (!saved) return;
    model_.restore(*saved);
    restore_controls(*saved);
    hint({});  // what was done to the model it replaced is no news of this one
    // The data change before the restore counted the points of the model it replaced.
    _data_notice_shown = false;
    _show_data_notice(model_.stale_count());
}

void AirHandlingTab::restore_controls(const air_handling_state::SavedSection& section) {
    _ddy_bundle = section.ddy;
    _stat_bundle = section.stat;
    _show_aux_status();
    _populate_ddy_controls();
    _ddy_comparison = _compare_ddy_to_current();

    const air_handling_state::SavedView& v = section.view;
    if (v.has_process_type) {
        const int at = v.process_type ? cb_ptype->findData(*v.process_type) : 0;
        if (at >= 0) cb_ptype->setCurrentIndex(at);
    }
    sp_flow->setValue(std::round(hvac_units::flow(v.flow_m3h.value_or(_flow_si()), model_.unit_system())));
}

}  // namespace tavoline
