// The workflows of the air-handling page: typed and picked points, processes, mixing,
// templates, copies, moves, deletions, the unit switch, validation and the jump to the
// psychrometric chart. Each reports in the hint line or a box and ends with a full redraw
// when it changed the model.

#include "tabs/air_handling/air_handling_tab.h"

#include "core/errors.h"
#include "core/hvac_units.h"
#include "core/text_format.h"
#include "tabs/air_handling/air_handling_chart.h"
#include "tabs/air_handling/air_handling_tables.h"
#include "ui/prompts.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <set>

namespace tavoline {
namespace {

using text_format::qfixed;

QString validation_line(int errors, int warnings) {
    if (errors > 0) return QStringLiteral("校验发现：%1 个错误，%2 个警告；详见过程属性或计算书。").arg(errors).arg(warnings);
    if (warnings > 0) return QStringLiteral("校验通过（%1 条警告）：无错误；警告详见过程属性或计算书。").arg(warnings);
    return QStringLiteral("校验通过：未发现过程方向、饱和边界或拓扑异常。");
}

// The findings under the check's line, as the book lists them; a long list ends with its count.
QString findings_list(const std::vector<ValidationIssue>& findings) {
    constexpr std::size_t SHOWN = 12;
    QStringList lines;
    for (std::size_t i = 0; i < findings.size() && i < SHOWN; ++i) {
        const ValidationIssue& f = findings[i];
        lines << QStringLiteral("[%1] %2：%3")
                     .arg(f.severity == u"error" ? QStringLiteral("错误") : QStringLiteral("警告"),
                          f.scope.isEmpty() ? QStringLiteral("系统") : f.scope, f.message);
    }
    if (findings.size() > SHOWN) lines << QStringLiteral("……另有 %1 条，详见计算书").arg(findings.size() - SHOWN);
    return lines.isEmpty() ? QString() : QStringLiteral("\n\n") + lines.join(u'\n');
}

QString names_of_used(const std::vector<std::pair<QString, std::size_t>>& used) {
    QStringList parts;
    for (const auto& [name, n] : used) parts << QStringLiteral("%1（%2 个过程）").arg(name).arg(n);
    return parts.join(QStringLiteral("、"));
}

}  // namespace

void AirHandlingTab::_on_pick_toggled(bool on) {
    _pick_mode = on;
    hint(on ? QStringLiteral("图上取点模式：点击焓湿图任意位置创建自定义状态点；取消勾选退出。") : QString());
}

void AirHandlingTab::_add_custom_state() {
    const double tdb = hvac_units::temperature_to_si(ed_new_t->value(), _unit_system);
    const double rh = ed_new_rh->value();
    nlohmann::json meta = nlohmann::json::object();
    meta["origin"] = "用户输入";
    AirState& s = sm.create_from_TRH(tdb, rh, {}, QString::fromUtf16(air_state::USER_DEFINED), _p_kPa, 0.0, meta);
    select_states({s.id});
    const QString text = QStringLiteral("已添加状态点 %1（%2°C / %3%）。").arg(s.name, qfixed(tdb, 1), qfixed(rh, 0));
    redraw();
    hint(text);
}

double AirHandlingTab::_flow_si() const { return hvac_units::flow_to_si(sp_flow->value(), _unit_system); }

void AirHandlingTab::_create_proc_from_selection() {
    const std::vector<std::int64_t> ids = _selected_state_ids();
    if (ids.size() != 2) {
        hint(QStringLiteral("请先在状态点表按住 Ctrl 依次点选两行（先点选 = 起点，后点选 = 终点）。"));
        return;
    }
    const QVariant kind = cb_ptype->currentData();
    Process& p = pm.create(ids[0], ids[1], kind.isValid() ? std::optional<QString>(kind.toString()) : std::nullopt, {},
                           _flow_si());
    pm.balance();  // a process that continues a stream carries its air
    pm.select(p.id);
    const QString text = QStringLiteral("已创建过程 %1（%2）：%3 → %4（箭头指向后者）。")
                             .arg(p.name, air_process::proc_type_cn(p.type), sm.get(ids[0])->name, sm.get(ids[1])->name);
    redraw();
    hint(text);
}

void AirHandlingTab::_change_unit_system() {
    const QString next = hvac_units::normalize(cb_units->currentData().toString());
    if (next == _unit_system) return;
    const double tdb_c = hvac_units::temperature_to_si(ed_new_t->value(), _unit_system);
    const double flow_si = _flow_si();
    _unit_system = next;
    const bool ip = next == QLatin1String(hvac_units::IP);
    {
        const QSignalBlocker bt(ed_new_t);
        const QSignalBlocker bf(sp_flow);
        const double low = air_handling_chart::INPUT_T_LO, high = air_handling_chart::VIEW_T_HI;
        ed_new_t->setRange(hvac_units::temperature(low, next), hvac_units::temperature(high, next));
        ed_new_t->setSuffix(ip ? QStringLiteral(" °F") : QStringLiteral(" °C"));
        sp_flow->setRange(0.0, hvac_units::flow(1'000'000.0, next));
        sp_flow->setSuffix(ip ? QStringLiteral(" cfm") : QStringLiteral(" m³/h"));
    }
    ed_new_t->setValue(hvac_units::temperature(tdb_c, next));
    sp_flow->setValue(std::round(hvac_units::flow(flow_si, next)));
    _fill_tables();
    _fill_inspectors();
    _sync_table_selection();
}

std::optional<std::int64_t> AirHandlingTab::state_for_single_use(bool last) const {
    if (sm.selected_id()) return sm.selected_id();
    if (_sel_seq.empty()) return std::nullopt;
    return last ? _sel_seq.back() : _sel_seq.front();
}

void AirHandlingTab::_move_selected_state(int offset) {
    _selected_state_ids();
    const auto id = state_for_single_use(true);
    if (id && sm.move(*id, offset)) redraw();
}

void AirHandlingTab::_move_selected_process(int offset) {
    if (const auto id = pm.selected_id(); id && pm.move(*id, offset)) redraw();
}

void AirHandlingTab::_copy_state() {
    _selected_state_ids();
    const auto id = state_for_single_use(false);
    AirState* copy = id ? sm.copy(*id) : nullptr;
    if (copy == nullptr) return;
    select_states({copy->id});
    redraw();
}

void AirHandlingTab::_copy_process() {
    std::optional<std::int64_t> id = pm.selected_id();
    if (!id) {
        const QItemSelection ranges = tbl_proc->selectionModel()->selection();
        if (ranges.size() == 1 && ranges.front().height() == 1) id = air_handling_tables::row_id(*tbl_proc, ranges.front().top());
    }
    Process* copy = id ? pm.copy(*id) : nullptr;
    if (copy == nullptr) return;
    pm.select(copy->id);
    redraw();
}

// The selected state is always a member of the click order, which is therefore the whole selection.
std::vector<std::int64_t> AirHandlingTab::_selected_template_states() { return _selected_state_ids(); }

void AirHandlingTab::_apply_template() {
    const std::vector<std::int64_t> ids = _selected_template_states();
    const QString key = cb_template->currentData().toString();
    const bool all_air = key.endsWith(u"all_air");
    if (ids.size() != (all_air ? 2u : 1u)) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("系统模板"),
                          QStringLiteral("请在状态点表%1。")
                              .arg(all_air ? QStringLiteral("按住 Ctrl 依次选择室外/新风点、回风点") : QStringLiteral("选择一个室外/新风点")));
        return;
    }
    TemplateOptions defaults;
    defaults.total_flow_m3h = _flow_si() > 0 ? _flow_si() : 3600.0;
    dialogs_->unit_system = _unit_system;
    const auto options = dialogs_->template_options(this, all_air, key.startsWith(u"summer"), defaults);
    if (!options) return;
    try {
        const TemplatePlan plan = hvac_templates::build_plan(key, sm.get(ids[0]), all_air ? sm.get(ids[1]) : nullptr, *options);
        _instantiate_template(plan);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("模板生成失败"), e.message());
        redraw();  // points made before the refusal stay and are shown
    }
}

std::map<QString, std::int64_t> AirHandlingTab::_instantiate_template(const TemplatePlan& plan) {
    std::map<QString, std::int64_t> ids{{QStringLiteral("outdoor"), plan.existing_outdoor}};
    if (plan.existing_return) ids[QStringLiteral("return")] = *plan.existing_return;
    for (const PlanState& ps : plan.states) {
        nlohmann::json upstream = nlohmann::json::array();
        for (const nlohmann::json& u : ps.upstream) {
            if (u.is_string()) {
                const auto it = ids.find(QString::fromStdString(u.get<std::string>()));
                upstream.push_back(it != ids.end() ? nlohmann::json(it->second) : u);
            } else {
                upstream.push_back(u);
            }
        }
        nlohmann::json meta = nlohmann::json::object();
        meta["origin"] = "空气处理系统模板";
        meta["template_key"] = plan.template_key.toStdString();
        meta["template_name"] = plan.template_name.toStdString();
        meta["role"] = ps.role.toStdString();
        meta["upstream"] = upstream;
        const TemplateAssumptions& a = plan.assumptions;
        meta["assumptions"] = {{"cooling_leaving_c", a.cooling_leaving_c}, {"cooling_leaving_rh", a.cooling_leaving_rh},
                               {"supply_c", a.supply_c}, {"heating_leaving_c", a.heating_leaving_c},
                               {"winter_supply_rh", a.winter_supply_rh}};
        // The flow basis of the whole stream, for the calculation book.
        meta["flow_basis"] = {{"reference", plan.flow_reference.toStdString()},
                              {"flow_m3h", plan.total_flow_m3h},
                              {"mass_flow_kgs", plan.mass_flow_kgs}};
        AirState& s = sm.create(ps.tdb, ps.w_gkg, ps.name, QStringLiteral("HVAC_SYSTEM"), plan.pressure_kpa, ps.flow_m3h, meta);
        ids[ps.key] = s.id;
    }
    for (const PlanProcess& pp : plan.processes) {
        pm.create(ids.at(pp.from), ids.at(pp.to), pp.type, pp.name, pp.flow_m3h);
    }
    pm.balance();  // the coil carries the sum of the branches to the last bit
    if (const auto it = ids.find(QStringLiteral("supply")); it != ids.end()) select_states({it->second});
    redraw();
    hint(QStringLiteral("已生成模板：%1。所有状态点和过程均可继续编辑。").arg(plan.template_name));
    return ids;
}

void AirHandlingTab::_locate_selected_on_psychro() {
    _selected_state_ids();
    const auto id = state_for_single_use(true);
    const AirState* s = id ? sm.get(*id) : nullptr;
    auto* chart = main.link<ChartHighlights>();
    if (s == nullptr || chart == nullptr) return;
    chart->show_air_handling_state(*s);
    tab_page::show_page_of(main, chart);
}

AirHandlingTab::ValidationCounts AirHandlingTab::_run_validation(bool show_message) {
    ValidationCounts counts;
    for (Process* p : pm.all()) {
        const AirState* a = sm.get(p->from_id);
        const AirState* b = sm.get(p->to_id);
        // A result whose inputs are unchanged is reused: a redraw of a large network then
        // computes nothing the load or an edit already did.
        if (a != nullptr && b != nullptr) air_process::current_result(*p, *a, *b);
    }
    _network_issues = air_process::validate_network(sm, pm);
    // The check counts what the book will list, so that it never passes over a standing warning.
    const std::vector<ValidationIssue> findings = air_process::all_findings(sm.all(), pm.all(), _network_issues);
    for (const ValidationIssue& f : findings) (f.severity == u"error" ? counts.errors : counts.warnings)++;
    const QString text = validation_line(counts.errors, counts.warnings);
    lbl_validation->setText(text);
    lbl_validation->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(findings.empty() ? u"#36c58f" : u"#ffb74d"));
    if (show_message) prompts().message(this, QMessageBox::Information, QStringLiteral("工程校验"), text + findings_list(findings));
    return counts;
}

void AirHandlingTab::_delete_state() {
    std::vector<std::int64_t> ids = _selected_template_states();
    if (ids.empty()) {
        hint(QStringLiteral("请先在状态点表选中要删除的行。"));
        return;
    }
    std::vector<std::pair<QString, std::size_t>> used;
    QStringList names;
    for (const std::int64_t id : ids) {
        const AirState* s = sm.get(id);
        if (s == nullptr) continue;
        names << s->name;
        if (const std::size_t n = pm.processes_of(id).size(); n > 0) used.emplace_back(s->name, n);
    }
    // A deletion cannot be undone: the user confirms the very points it removes.
    const QString question =
        used.empty() ? QStringLiteral("将删除状态点：%1。\n删除后无法撤销，继续？").arg(names.join(QStringLiteral("、")))
                     : QStringLiteral("以下状态点被过程引用：%1。\n删除将一并删除关联过程，继续？").arg(names_of_used(used));
    const auto answer = prompts().message(this, QMessageBox::Question, QStringLiteral("删除状态点"), question,
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    for (const std::int64_t id : ids) {
        pm.delete_processes_of(id);
        sm.remove(id);
    }
    select_states({});
    redraw();
}

void AirHandlingTab::_delete_process() {
    std::vector<std::int64_t> ids;
    std::set<int> rows;
    for (const QModelIndex& cell : tbl_proc->selectionModel()->selectedIndexes()) rows.insert(cell.row());
    for (const int r : rows) {
        if (const auto id = air_handling_tables::row_id(*tbl_proc, r)) ids.push_back(*id);
    }
    if (ids.empty() && pm.selected_id()) ids.push_back(*pm.selected_id());
    if (ids.empty()) {
        hint(QStringLiteral("请先在过程表选中要删除的行。"));
        return;
    }
    for (const std::int64_t id : ids) pm.remove(id);
    redraw();
}

void AirHandlingTab::_clear_all() {
    if (sm.size() == 0 && pm.size() == 0) return;
    const auto answer = prompts().message(
        this, QMessageBox::Question, QStringLiteral("一键清除"),
        QStringLiteral("将删除全部 %1 个状态点和 %2 个过程，且 ID 重新从 1 计数。继续？").arg(sm.size()).arg(pm.size()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    pm.reset_ids();
    sm.reset_ids();
    select_states({});
    redraw();
    hint(QStringLiteral("已清除全部状态点与过程，ID 已从 1 重新计数。"));
}

void AirHandlingTab::_mix_selected() {
    const std::vector<std::int64_t> ids = _selected_state_ids();
    if (ids.size() != 2) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("混合"),
                          QStringLiteral("请在底部「状态点表」中按住 Ctrl 依次选中两行（先选新风，后选回风），再点本按钮。"));
        return;
    }
    const AirState& a = *sm.get(ids[0]);
    const AirState& b = *sm.get(ids[1]);
    const double default_flow = _flow_si() > 0 ? _flow_si() : 3600.0;
    dialogs_->unit_system = _unit_system;
    const auto flows = dialogs_->mixing_flows(this, {a.name, a.dry_bulb, a.humidity_ratio},
                                              {b.name, b.dry_bulb, b.humidity_ratio}, default_flow);
    if (!flows) return;
    const auto [f1, f2] = *flows;
    const MixingResult mix = air_process::compute_mixing(a, b, f1, f2);
    nlohmann::json meta = nlohmann::json::object();
    meta["origin"] = "两股空气混合计算";
    meta["role"] = "MIXED_AIR";
    meta["upstream"] = {a.id, b.id};
    const QString name = QStringLiteral("混合点(%1+%2)").arg(a.name, b.name);
    AirState* mixed = nullptr;
    try {
        mixed = &sm.create(mix.st_out.Tdb, mix.st_out.W_gkg, name, QStringLiteral("CALCULATED"), _p_kPa, mix.vol_flow_m3h, meta);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("混合"), e.message());
        return;
    }
    pm.create(a.id, mixed->id, QStringLiteral("MIXING"), a.name + QStringLiteral("→混"), f1);
    pm.create(b.id, mixed->id, QStringLiteral("MIXING"), b.name, f2);
    select_states({mixed->id});
    const QString text = QStringLiteral("已生成混合点 %1（%2°C / %3 g/kg），风量 %4 m³/h（= %5 + %6）。")
                             .arg(mixed->name, qfixed(mixed->dry_bulb, 1), qfixed(mixed->humidity_ratio, 2),
                                  qfixed(mixed->air_flow_m3h, 0), qfixed(f1, 0), qfixed(f2, 0));
    redraw();
    hint(text);
}

}  // namespace tavoline
