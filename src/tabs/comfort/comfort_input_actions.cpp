// The comfort page's inputs: applying the UTCI assumptions and the scenarios, restoring the
// defaults, the per-user settings and the project section.

#include "tabs/comfort/comfort_tab.h"

#include "tabs/comfort/comfort_point_form.h"
#include "tabs/comfort/comfort_utci_form.h"

#include "core/errors.h"
#include "core/json_members.h"
#include "core/settings_store.h"
#include "ui/background_task.h"
#include "ui/prompts.h"
#include "ui/task_progress.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <set>

namespace tavoline {
namespace {

using json = nlohmann::json;


}  // namespace

// The draft has to be applied before saving, because _save_settings writes the applied assumptions
// and not the form's.
void ComfortTab::_apply_utci_settings() {
    analysis_->apply_utci();
    _save_settings();
    request_analysis(false, true);
}

// The names are keys in the stored settings and in the project's "sections" object. project_state
// spells the same four out by itself, so a renamed or added section has to change in both places,
// and saved states under an old name are no longer found.
std::array<std::pair<CollapsibleSection*, const char*>, 4> ComfortTab::_named_sections() const {
    return {{{section_utci, "utci"}, {section_layers, "layers"}, {section_pmv, "pmv"}, {section_export, "export"}}};
}

// Two checks come before any change: cells marked invalid, then a trial conversion of the edited
// scenarios. If either fails, the applied scenarios, the settings and the analysis stay as they
// were.
void ComfortTab::_apply_scenarios() {
    if (!_invalid_scenario_cells.empty()) {
        // The set merges equal messages: three bad cells with two different errors give two lines.
        std::set<QString> errors;
        for (const auto& [cell, error] : _invalid_scenario_cells) errors.insert(error);
        QStringList lines{QStringLiteral("工况表中仍有无效单元格，请修正红色单元格后再应用。"), QString()};
        lines.append(QStringList(errors.begin(), errors.end()));
        prompts().message(this, QMessageBox::Warning, QStringLiteral("工况设置无效"), lines.join(u'\n'));
        return;
    }
    // The converted scenarios are thrown away; the call is made for the error it throws on specs
    // that cannot be used.
    try {
        (void)comfort_inputs::scenarios_from_specs(analysis_->edited_specs());
    } catch (const TavolineError& error) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("工况设置无效"), error.message());
        return;
    }
    // From here the edited scenarios are the applied ones, which is what _save_settings writes
    // below.
    analysis_->apply_specs();
    _sync_scenario_choice();
    scenario_form->pmv_preview->setText(QStringLiteral("全部工况已应用；PMV/PPD及时间映射已更新。"));
    _save_settings();
    request_analysis(true, true);
    _update_psychro_parameter_hint();
}

void ComfortTab::_restore_defaults() {
    // Nothing brings the scenarios and assumptions back once they are replaced.
    if (prompts().message(this, QMessageBox::Question, QStringLiteral("恢复默认"),
                          QStringLiteral("将放弃当前全部室内工况与UTCI假设（含未应用的修改），恢复为默认设置，"
                                         "此操作无法撤销。\n是否继续？"),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The form is loaded first because its settings are read back for both the applied and the
    // draft assumptions, so the two start out equal.
    utci_form->load(UtciSettings{});
    const ScenarioSpecs defaults = comfort_inputs::default_specs();
    analysis_->load_inputs(defaults, defaults, utci_form->settings(), utci_form->settings(),
                           ComfortAnalysisModel::InputsFrom::defaults);
    _sync_scenario_choice(QStringLiteral("heating"));
    // The independent point loses its mark, but its calculated result is kept.
    _independent_marked = false;
    _update_psychro_parameter_hint();
    _save_settings();
    request_analysis(true, true);
}

// Empty when the current entry carries no data, or when nothing is selected. An entry's key is
// returned as text.
std::optional<QString> ComfortTab::_strategy_choice() const {
    const QVariant data = strategy_layer_choice->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toString();
}

// No key selects the first entry. A key that the list does not hold gives index -1 and leaves the
// current choice alone.
void ComfortTab::_select_strategy(const std::optional<QString>& key) {
    const int index = key ? strategy_layer_choice->findData(*key) : 0;
    if (index >= 0) strategy_layer_choice->setCurrentIndex(index);
}

// Takes over the per-user settings. Without stored scenarios the model's current ones serve as
// both edited and applied, so the list is expected to hold at least one entry for front() below.
void ComfortTab::_load_settings() {
    const comfort_settings::StoredSettings stored = comfort_settings::read(settings_store::app_settings());
    const ScenarioSpecs specs = stored.defs ? *stored.defs : analysis_->edited_specs();
    utci_form->load(stored.utci);
    // The applied record is what was stored, even where the form cannot show it.
    analysis_->load_inputs(specs, specs, stored.utci, utci_form->settings(), ComfortAnalysisModel::InputsFrom::settings);
    // Selecting what the store holds must not write it back.
    _restoring = true;
    _select_strategy(stored.visible_strategy);
    _restoring = false;
    const auto sections = _named_sections();
    // at() relies on the stored sections holding all four names.
    for (const auto& [section, name] : sections) section->setExpanded(stored.sections.at(QString::fromLatin1(name)));
    _sync_scenario_choice(specs.front().first);
    sync_overlays_from_psychro();
    _update_psychro_parameter_hint();
}

// Writes applied values only, so edits not yet applied are left out of the user settings;
// project_state is where drafts are kept.
void ComfortTab::_save_settings() const {
    comfort_settings::write(settings_store::app_settings(), analysis_->applied_specs(), analysis_->applied_utci(),
                            _strategy_choice());
}

void ComfortTab::_save_section_state(const QString& name, bool expanded) const {
    comfort_settings::write_section(settings_store::app_settings(), name, expanded);
}

// Edited and applied inputs are stored separately, so a project reopens with its unapplied changes
// still unapplied. A missing strategy or independent result is written as null.
nlohmann::ordered_json ComfortTab::project_state() const {
    nlohmann::ordered_json state;
    state["scenario_specs"] = comfort_inputs::scenarios_to_json(analysis_->edited_specs());
    state["applied_specs"] = comfort_inputs::scenarios_to_json(analysis_->applied_specs());
    state["applied_utci"] = comfort_inputs::utci_to_json(analysis_->applied_utci());
    state["draft_utci"] = comfort_inputs::utci_to_json(utci_form->settings());
    const std::optional<QString> strategy = _strategy_choice();
    state["visible_strategy"] = strategy ? nlohmann::ordered_json(strategy->toStdString()) : nlohmann::ordered_json();
    state["independent_result"] =
        _independent_result ? comfort_settings::point_to_json(*_independent_result) : nlohmann::ordered_json();
    state["independent_marked"] = _independent_marked;
    state["editing_key"] = _editing_key.toStdString();
    state["independent_inputs"] = point_form->inputs_json();
    state["sections"] = {{"utci", section_utci->isExpanded()},
                         {"layers", section_layers->isExpanded()},
                         {"pmv", section_pmv->isExpanded()},
                         {"export", section_export->isExpanded()}};
    return state;
}

// Reads each member by itself, so one unusable entry does not stop the others. A state that is no
// object changes nothing.
void ComfortTab::restore_project_state(const nlohmann::ordered_json& state) {
    if (!state.is_object()) return;
    const auto member = [&state](const char* key) -> const nlohmann::ordered_json& {
        return json_members::member(state, key);
    };
    const ScenarioSpecs edited = comfort_settings::scenarios_from_json(member("scenario_specs"), analysis_->edited_specs())
                                     .value_or(analysis_->edited_specs());
    // Applied scenarios that cannot be read fall back to the edited ones just restored, not to
    // those the page held before.
    const ScenarioSpecs applied =
        comfort_settings::scenarios_from_json(member("applied_specs"), analysis_->applied_specs()).value_or(edited);
    const UtciSettings applied_utci = comfort_settings::utci_over_json(analysis_->applied_utci(), member("applied_utci"));
    // The draft is read over the applied assumptions, so these have to be restored first.
    utci_form->load(comfort_settings::utci_over_json(applied_utci, member("draft_utci")));
    analysis_->load_inputs(edited, applied, applied_utci, utci_form->settings(), ComfortAnalysisModel::InputsFrom::project);

    const auto& strategy = member("visible_strategy");
    _restoring = true;
    // Null means that no strategy was chosen and selects the first entry; a value that is neither
    // null nor a string leaves the choice as it is.
    if (strategy.is_null()) _select_strategy(std::nullopt);
    else if (strategy.is_string()) _select_strategy(QString::fromStdString(strategy.get<std::string>()));
    _restoring = false;

    _independent_result = comfort_settings::point_from_json(member("independent_result"));
    const auto& marked = member("independent_marked");
    // The type is tested first, since get<bool> throws on a value of another type.
    _independent_marked = marked.is_boolean() && marked.get<bool>();
    point_form->restore(member("independent_inputs"));

    const auto& editing = member("editing_key");
    const QString wanted = editing.is_string() ? QString::fromStdString(editing.get<std::string>()) : QString();
    // The key counts only if the restored scenarios still hold it; with "heating" saved but no
    // longer in the list, the first scenario is opened. A key that is not a string becomes empty
    // text and goes through the same test.
    const bool held = std::any_of(edited.begin(), edited.end(), [&wanted](const auto& entry) { return entry.first == wanted; });
    _sync_scenario_choice(held ? wanted : edited.front().first);

    const auto& sections = member("sections");
    if (sections.is_object()) {
        const auto pairs = _named_sections();
        for (const auto& [section, name] : pairs) {
            const auto it = sections.find(name);
            // A section that is missing here or is not a boolean keeps its present state.
            if (it != sections.end() && it->is_boolean()) section->setExpanded(it->get<bool>());
        }
    }

    _update_psychro_parameter_hint();
}

}  // namespace tavoline
