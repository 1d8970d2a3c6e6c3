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

const QString UTCI_TITLE = QStringLiteral("UTCI室外辐射情景 · %1");
const QString DRAFT_EDITED = QStringLiteral("参数已修改；当前图表仍使用上一次已应用设置。");

}  // namespace

UtciSettings ComfortTab::_current_utci_settings() const { return utci_form->settings(); }

void ComfortTab::_show_utci_state(const QString& state, const QString& note) {
    // A draft in the form stays pending whatever the last run did: its values are not those
    // of the result on show, and the note keeps telling of the draft, not of what ran before.
    if (_current_utci_settings() != _applied_utci) {
        section_utci->setTitle(UTCI_TITLE.arg(QStringLiteral("待应用")));
        utci_apply_note->setText(_draft_note.isEmpty() ? DRAFT_EDITED : _draft_note);
        return;
    }
    section_utci->setTitle(UTCI_TITLE.arg(state));
    if (!note.isEmpty()) utci_apply_note->setText(note);
}

void ComfortTab::_mark_utci_pending() {
    _draft_note = DRAFT_EDITED;
    section_utci->setTitle(UTCI_TITLE.arg(QStringLiteral("待应用")));
    utci_apply_note->setText(_draft_note);
}

void ComfortTab::_apply_utci_settings() {
    _applied_utci = _current_utci_settings();
    section_utci->setTitle(UTCI_TITLE.arg(QStringLiteral("正在分析")));
    utci_apply_note->setText(QStringLiteral("参数已提交；正在后台计算UTCI与连续风险时段…"));
    _dirty = true;
    _save_settings();
    if (request_analysis(false, true) || _analysis_controller->active()) return;
    // Nothing runs in the background: a hidden window has already computed, or there was
    // nothing to compute; a title saying "analysing" would never be replaced.
    _show_utci_state(QStringLiteral("已应用"), result && !_dirty ? QStringLiteral("分析完成；UTCI、遮阳改善与连续风险时段已更新。")
                                                                 : QStringLiteral("参数已应用"));
}

std::array<std::pair<CollapsibleSection*, const char*>, 4> ComfortTab::_named_sections() const {
    return {{{section_utci, "utci"}, {section_layers, "layers"}, {section_pmv, "pmv"}, {section_export, "export"}}};
}

void ComfortTab::_set_pmv_applied_title() {
    section_pmv->setTitle(QStringLiteral("室内PMV人工设定工况 · %1套 · 已应用").arg(_applied_specs.size()));
}

void ComfortTab::_apply_scenarios() {
    if (!_invalid_scenario_cells.empty()) {
        std::set<QString> errors;
        for (const auto& [cell, error] : _invalid_scenario_cells) errors.insert(error);
        QStringList lines{QStringLiteral("工况表中仍有无效单元格，请修正红色单元格后再应用。"), QString()};
        lines.append(QStringList(errors.begin(), errors.end()));
        prompts().message(this, QMessageBox::Warning, QStringLiteral("工况设置无效"), lines.join(u'\n'));
        return;
    }
    try {
        (void)comfort_inputs::scenarios_from_specs(_scenario_specs);
    } catch (const TavolineError& error) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("工况设置无效"), error.message());
        return;
    }
    _applied_specs = _scenario_specs;
    _sync_scenario_choice();
    _set_pmv_applied_title();
    scenario_form->pmv_preview->setText(QStringLiteral("全部工况已应用；PMV/PPD及时间映射已更新。"));
    _dirty = true;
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
    _scenario_specs = comfort_inputs::default_specs();
    _applied_specs = _scenario_specs;
    _sync_scenario_choice(QStringLiteral("heating"));
    utci_form->load(UtciSettings{});
    _applied_utci = _current_utci_settings();
    _independent_marked = false;
    section_utci->setTitle(UTCI_TITLE.arg(QStringLiteral("已应用")));
    _set_pmv_applied_title();
    _update_scenarios();
    _update_psychro_parameter_hint();
    _dirty = true;
    _save_settings();
    request_analysis(true, true);
}

std::optional<QString> ComfortTab::_strategy_choice() const {
    const QVariant data = strategy_layer_choice->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toString();
}

void ComfortTab::_select_strategy(const std::optional<QString>& key) {
    const int index = key ? strategy_layer_choice->findData(*key) : 0;
    if (index >= 0) strategy_layer_choice->setCurrentIndex(index);
}

void ComfortTab::_load_settings() {
    const comfort_settings::StoredSettings stored = comfort_settings::read(settings_store::app_settings());
    if (stored.defs) {
        _scenario_specs = *stored.defs;
        _applied_specs = _scenario_specs;
    }
    utci_form->load(stored.utci);
    // The applied record is what was stored, even where the form cannot show it.
    _applied_utci = stored.utci;
    // Selecting what the store holds must not write it back.
    _restoring = true;
    _select_strategy(stored.visible_strategy);
    _restoring = false;
    const auto sections = _named_sections();
    for (const auto& [section, name] : sections) section->setExpanded(stored.sections.at(QString::fromLatin1(name)));
    _sync_scenario_choice(_scenario_specs.front().first);
    _update_scenarios();
    sync_overlays_from_psychro();
    _update_psychro_parameter_hint();
    _show_utci_state(QStringLiteral("已应用"));
    _set_pmv_applied_title();
}

void ComfortTab::_save_settings() const {
    comfort_settings::write(settings_store::app_settings(), _applied_specs, _applied_utci, _strategy_choice());
}

void ComfortTab::_save_section_state(const QString& name, bool expanded) const {
    comfort_settings::write_section(settings_store::app_settings(), name, expanded);
}

nlohmann::ordered_json ComfortTab::project_state() const {
    nlohmann::ordered_json state;
    state["scenario_specs"] = comfort_inputs::scenarios_to_json(_scenario_specs);
    state["applied_specs"] = comfort_inputs::scenarios_to_json(_applied_specs);
    state["applied_utci"] = comfort_inputs::utci_to_json(_applied_utci);
    state["draft_utci"] = comfort_inputs::utci_to_json(_current_utci_settings());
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

void ComfortTab::restore_project_state(const nlohmann::ordered_json& state) {
    if (!state.is_object()) return;
    const auto member = [&state](const char* key) -> const nlohmann::ordered_json& {
        return json_members::member(state, key);
    };
    if (auto defs = comfort_settings::scenarios_from_json(member("scenario_specs"), _scenario_specs)) _scenario_specs = std::move(*defs);
    if (auto applied = comfort_settings::scenarios_from_json(member("applied_specs"), _applied_specs))
        _applied_specs = std::move(*applied);
    else
        _applied_specs = _scenario_specs;

    _applied_utci = comfort_settings::utci_over_json(_applied_utci, member("applied_utci"));
    const UtciSettings draft = comfort_settings::utci_over_json(_applied_utci, member("draft_utci"));
    utci_form->load(draft);

    const auto& strategy = member("visible_strategy");
    _restoring = true;
    if (strategy.is_null()) _select_strategy(std::nullopt);
    else if (strategy.is_string()) _select_strategy(QString::fromStdString(strategy.get<std::string>()));
    _restoring = false;

    _independent_result = comfort_settings::point_from_json(member("independent_result"));
    const auto& marked = member("independent_marked");
    _independent_marked = marked.is_boolean() && marked.get<bool>();
    point_form->restore(member("independent_inputs"));

    const auto& editing = member("editing_key");
    const QString wanted = editing.is_string() ? QString::fromStdString(editing.get<std::string>()) : QString();
    const bool held = std::any_of(_scenario_specs.begin(), _scenario_specs.end(),
                                  [&wanted](const auto& entry) { return entry.first == wanted; });
    _sync_scenario_choice(held ? wanted : _scenario_specs.front().first);

    const auto& sections = member("sections");
    if (sections.is_object()) {
        const auto pairs = _named_sections();
        for (const auto& [section, name] : pairs) {
            const auto it = sections.find(name);
            if (it != sections.end() && it->is_boolean()) section->setExpanded(it->get<bool>());
        }
    }

    if (_current_utci_settings() != _applied_utci) {
        section_utci->setTitle(UTCI_TITLE.arg(QStringLiteral("待应用")));
        _draft_note = QStringLiteral("已恢复尚未应用的参数草稿；当前结果仍使用上一次已应用设置。");
        utci_apply_note->setText(_draft_note);
    } else {
        section_utci->setTitle(UTCI_TITLE.arg(QStringLiteral("已应用")));
        utci_apply_note->setText(QStringLiteral("参数已应用；UTCI与连续风险时段使用此设置。"));
    }
    _set_pmv_applied_title();
    _dirty = true;
    _cache_key.reset();
    _clear_result();
    _update_psychro_parameter_hint();
}

}  // namespace tavoline
