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

// The findings under the check's line, as the book lists them; a long list ends with its count.
QString findings_list(const std::vector<ValidationIssue>& findings) {
    // At most twelve findings are listed, and a closing line counts the rest: 15 findings give 12
    // lines and a line that speaks of 3 more.
    constexpr std::size_t SHOWN = 12;
    QStringList lines;
    for (std::size_t i = 0; i < findings.size() && i < SHOWN; ++i) {
        const ValidationIssue& f = findings[i];
        // Any severity other than "error" reads as a warning, and a finding without a scope is put
        // down to the system as a whole.
        lines << QStringLiteral("[%1] %2：%3")
                     .arg(f.severity == u"error" ? QStringLiteral("错误") : QStringLiteral("警告"),
                          f.scope.isEmpty() ? QStringLiteral("系统") : f.scope, f.message);
    }
    if (findings.size() > SHOWN) lines << QStringLiteral("……另有 %1 条，详见计算书").arg(findings.size() - SHOWN);
    // The blank line in front sets the list off from the check's line. An empty list gives an
    // empty text, so the caller can append the result without a test.
    return lines.isEmpty() ? QString() : QStringLiteral("\n\n") + lines.join(u'\n');
}

// Each pair holds a point's name and the number of processes that use it.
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

// The fields hold values in the displayed units, so the temperature is converted before it enters
// the model. Relative humidity is a percentage in both systems and goes in as typed.
void AirHandlingTab::_add_custom_state() {
    NewAirState n;
    n.tdb = hvac_units::temperature_to_si(ed_new_t->value(), model_.unit_system());
    n.rh = ed_new_rh->value();
    n.source = QString::fromUtf16(air_state::USER_DEFINED);
    n.pressure_kpa = model_.pressure_kpa();
    n.meta = {{"origin", "用户输入"}};
    // The callback holds n by reference, so it may run only while add_state is running. The name
    // comes from the stored state, the two values from the input.
    model_.add_state(n, [this, &n](const AirState& s) {
        return QStringLiteral("已添加状态点 %1（%2 / %3%）。").arg(s.name, model_.shown_temperature(n.tdb), qfixed(*n.rh, 0));
    });
}

// Reads the flow field in m³/h, on the premise that the field already speaks the model's unit
// system. During a unit switch that does not hold, so _show_units converts with _units_shown
// instead.
double AirHandlingTab::_flow_si() const { return hvac_units::flow_to_si(sp_flow->value(), model_.unit_system()); }

// The click order carries the direction: the first id is the start of the process, the second its
// end.
void AirHandlingTab::_create_proc_from_selection() {
    const std::vector<std::int64_t> ids = _selected_state_ids();
    if (ids.size() != 2) {
        hint(QStringLiteral("请先在状态点表按住 Ctrl 依次点选两行（先点选 = 起点，后点选 = 终点）。"));
        return;
    }
    const QVariant kind = cb_ptype->currentData();
    // An item without data is passed as no kind at all, not as an empty string.
    model_.add_process(ids[0], ids[1], kind.isValid() ? std::optional<QString>(kind.toString()) : std::nullopt, _flow_si());
}

// This writes to the model alone; the selector and the input fields are brought in line by
// _show_units.
void AirHandlingTab::_change_unit_system() { model_.set_unit_system(cb_units->currentData().toString()); }

// Brings the unit selector and both inputs to the model's unit system. _units_shown records the
// units the numbers in the fields are in, which can lag behind the model until this has run.
void AirHandlingTab::_show_units() {
    const QString& next = model_.unit_system();
    {
        // Setting the index must not come back as a unit change by the user. An unknown key gives
        // -1 from findData, which falls to the first entry.
        const QSignalBlocker bu(cb_units);
        cb_units->setCurrentIndex(std::max(0, cb_units->findData(next)));
    }
    // Without this return, a call with no switch would still round the flow field.
    if (next == _units_shown) return;
    // The inputs keep the values they held, in the units they now speak.
    const double tdb_c = hvac_units::temperature_to_si(ed_new_t->value(), _units_shown);
    // Both values are read before the ranges change, because setRange clamps a value that no
    // longer fits and the original would be lost.
    const double flow_si = hvac_units::flow_to_si(sp_flow->value(), _units_shown);
    _units_shown = next;
    const bool ip = next == QLatin1String(hvac_units::IP);
    const QSignalBlocker bt(ed_new_t);
    const QSignalBlocker bf(sp_flow);
    const double low = air_handling_chart::INPUT_T_LO, high = air_handling_chart::VIEW_T_HI;
    // The range has to come before the value: 26 °C becomes 78.8 °F, and setValue would clip that
    // to a Celsius maximum below it.
    ed_new_t->setRange(hvac_units::temperature(low, next), hvac_units::temperature(high, next));
    ed_new_t->setSuffix(ip ? QStringLiteral(" °F") : QStringLiteral(" °C"));
    sp_flow->setRange(0.0, hvac_units::flow(1'000'000.0, next));
    sp_flow->setSuffix(ip ? QStringLiteral(" cfm") : QStringLiteral(" m³/h"));
    ed_new_t->setValue(hvac_units::temperature(tdb_c, next));
    // The flow is shown as a whole number: 3600 m³/h becomes 2119 cfm, and switching back gives
    // 3600.2, rounded to 3600 again.
    sp_flow->setValue(std::round(hvac_units::flow(flow_si, next)));
}

// The sign of the offset gives the direction. When the model names no single state, nothing moves.
void AirHandlingTab::_move_selected_state(int offset) {
    if (const auto id = model_.single_state(true)) model_.move_state(*id, offset);
}

void AirHandlingTab::_move_selected_process(int offset) {
    if (const auto id = pm.selected_id()) model_.move_process(*id, offset);
}

void AirHandlingTab::_copy_state() {
    if (const auto id = model_.single_state(false)) model_.copy_state(*id);
}

// The process marked as selected in pm comes first; the table's own selection is asked only when
// there is none.
void AirHandlingTab::_copy_process() {
    std::optional<std::int64_t> id = pm.selected_id();
    if (!id) {
        const QItemSelection ranges = tbl_proc->selectionModel()->selection();
        // Exactly one row must be selected. Rows 2 and 3 form one range of height 2, rows 2 and 5
        // form two ranges, and neither case yields an id.
        if (ranges.size() == 1 && ranges.front().height() == 1) id = air_handling_tables::row_id(*tbl_proc, ranges.front().top());
    }
    if (id) model_.copy_process(*id);
}

// The selected state is always a member of the click order, which is therefore the whole selection.
std::vector<std::int64_t> AirHandlingTab::_selected_template_states() { return model_.selection(); }

// The key's ending decides how many points are needed: an "all_air" template takes two, outdoor
// air first and return air second, and the others take one.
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
    // A flow field at zero would offer the dialog no usable start value, so 3600 m³/h stands in
    // for it.
    defaults.total_flow_m3h = _flow_si() > 0 ? _flow_si() : 3600.0;
    // The dialogs object is shared with the mixing workflow and keeps no link to the model, so the
    // unit system is set before each use.
    dialogs_->unit_system = model_.unit_system();
    const auto options = dialogs_->template_options(this, all_air, key.startsWith(u"summer"), defaults);
    if (!options) return;
    try {
        // The plan is built completely before the model is touched, so an error from build_plan
        // leaves the points and processes as they were. A one-point template passes null for the
        // return air.
        const TemplatePlan plan = hvac_templates::build_plan(key, sm.get(ids[0]), all_air ? sm.get(ids[1]) : nullptr, *options);
        model_.apply_template(plan);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("模板生成失败"), e.message());
    }
}

// Both a single state and a linked chart are needed; without either, the current page stays in
// front.
void AirHandlingTab::_locate_selected_on_psychro() {
    const auto id = model_.single_state(true);
    const AirState* s = id ? sm.get(*id) : nullptr;
    auto* chart = main.link<ChartHighlights>();
    if (s == nullptr || chart == nullptr) return;
    chart->show_air_handling_state(*s);
    tab_page::show_page_of(main, chart);
}

// The counts are returned whether or not the box is shown, so callers can use the check silently.
AirFindingCounts AirHandlingTab::_run_validation(bool show_message) {
    // Every road revalidates what it changed; the check itself finds again whatever changed them.
    model_.commit({});
    if (show_message) {
        // Only the findings pass through localized; the check's line is used just as the model
        // words it, the same text the page label carries.
        prompts().message(this, QMessageBox::Information, QStringLiteral("工程校验"),
                          model_.check_line() + hvac_units::localized(findings_list(model_.findings()), model_.unit_system()));
    }
    return model_.counts();
}

void AirHandlingTab::show_check_line() {
    lbl_validation->setText(model_.check_line());
    // Green means no findings at all; a single warning is enough for amber.
    lbl_validation->setStyleSheet(
        QStringLiteral("color:%1; font-size:10px;").arg(model_.findings().empty() ? u"#36c58f" : u"#ffb74d"));
}

// Asks before deleting, in one of three wordings: no point is used by a process, all are, or some
// are. The used points are named with their process counts, since those processes go too.
void AirHandlingTab::_delete_state() {
    std::vector<std::int64_t> ids = _selected_template_states();
    if (ids.empty()) {
        hint(QStringLiteral("请先在状态点表选中要删除的行。"));
        return;
    }
    std::vector<std::pair<QString, std::size_t>> used;
    const QStringList names = model_.selected_names();
    for (const std::int64_t id : ids) {
        const AirState* s = sm.get(id);
        // A point that is no longer in the store cannot be counted and is passed over.
        if (s == nullptr) continue;
        if (const std::size_t n = pm.processes_of(id).size(); n > 0) used.emplace_back(s->name, n);
    }
    // A deletion cannot be undone: the user confirms the very points it removes, each named.
    QString question;
    if (used.empty()) {
        question = QStringLiteral("将删除状态点：%1。\n删除后无法撤销，继续？").arg(names.join(QStringLiteral("、")));
    } else if (used.size() == std::size_t(names.size())) {
        question = QStringLiteral("以下状态点被过程引用：%1。\n删除将一并删除关联过程，继续？").arg(names_of_used(used));
    } else {
        question = QStringLiteral("将删除状态点：%1。\n其中被过程引用：%2；删除将一并删除关联过程，继续？")
                       .arg(names.join(QStringLiteral("、")), names_of_used(used));
    }
    // No is the default button, so pressing Enter by reflex deletes nothing.
    const auto answer = prompts().message(this, QMessageBox::Question, QStringLiteral("删除状态点"), question,
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    model_.delete_states(ids);
}

void AirHandlingTab::_delete_process() {
    std::vector<std::int64_t> ids;
    std::set<int> rows;
    // The selection is made of cells, and the set reduces it to rows: six selected cells in one
    // row still give one id.
    for (const QModelIndex& cell : tbl_proc->selectionModel()->selectedIndexes()) rows.insert(cell.row());
    for (const int r : rows) {
        if (const auto id = air_handling_tables::row_id(*tbl_proc, r)) ids.push_back(*id);
    }
    // With no row selected in the table, the process marked in pm is deleted instead.
    if (ids.empty() && pm.selected_id()) ids.push_back(*pm.selected_id());
    if (ids.empty()) {
        hint(QStringLiteral("请先在过程表选中要删除的行。"));
        return;
    }
    model_.delete_processes(ids);
}

void AirHandlingTab::_clear_all() {
    // With nothing to clear there is no question to ask.
    if (sm.size() == 0 && pm.size() == 0) return;
    const auto answer = prompts().message(
        this, QMessageBox::Question, QStringLiteral("一键清除"),
        QStringLiteral("将删除全部 %1 个状态点和 %2 个过程，且 ID 重新从 1 计数。继续？").arg(sm.size()).arg(pm.size()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    model_.clear();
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
    // Same starting flow as for the templates: the field's value, or 3600 m³/h when it is zero.
    const double default_flow = _flow_si() > 0 ? _flow_si() : 3600.0;
    dialogs_->unit_system = model_.unit_system();
    const auto flows = dialogs_->mixing_flows(this, {a.name, a.dry_bulb, a.humidity_ratio},
                                              {b.name, b.dry_bulb, b.humidity_ratio}, default_flow);
    if (!flows) return;
    // The flows follow the click order: f1 belongs to the first point picked, f2 to the second. A
    // cancelled dialog has already returned with the model unchanged.
    const auto [f1, f2] = *flows;
    try {
        model_.mix(a.id, b.id, f1, f2);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("混合"), e.message());
    }
}

}  // namespace tavoline
