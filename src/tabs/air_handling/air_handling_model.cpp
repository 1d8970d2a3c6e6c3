#include "tabs/air_handling/air_handling_model.h"

#include "core/errors.h"
#include "core/hvac_units.h"
#include "core/text_format.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline {
namespace {

using text_format::qfixed;

// Closer than this to the mix of its inlets, a mix let go by hand is still their mix.
constexpr double MIX_TOLERANCE = 1e-9;

}  // namespace

AirHandlingModel::AirHandlingModel(QObject* parent) : QObject(parent) {}

AirFindingCounts AirHandlingModel::counts() const {
    AirFindingCounts c;
    for (const ValidationIssue& f : findings_) (f.severity == u"error" ? c.errors : c.warnings)++;
    return c;
}

QString AirHandlingModel::check_line() const {
    const AirFindingCounts c = counts();
    if (c.errors > 0) return QStringLiteral("校验发现：%1 个错误，%2 个警告；详见过程属性或计算书。").arg(c.errors).arg(c.warnings);
    if (c.warnings > 0) return QStringLiteral("校验通过（%1 条警告）：无错误；警告详见过程属性或计算书。").arg(c.warnings);
    return QStringLiteral("校验通过：未发现过程方向、饱和边界或拓扑异常。");
}

std::optional<std::int64_t> AirHandlingModel::single_state(bool last) const {
    if (states_.selected_id()) return states_.selected_id();
    if (selection_.empty()) return std::nullopt;
    return last ? selection_.back() : selection_.front();
}

QStringList AirHandlingModel::selected_names() const {
    QStringList names;
    for (const std::int64_t id : selection_) {
        if (const AirState* s = states_.get(id)) names << s->name;
    }
    return names;
}

void AirHandlingModel::keep_selection() {
    std::erase_if(selection_, [this](std::int64_t id) { return states_.get(id) == nullptr; });
    states_.select(selection_.size() == 1 ? std::optional<std::int64_t>(selection_.front()) : std::nullopt);
    processes_.select(processes_.selected_id());  // a deleted process leaves it
}

void AirHandlingModel::select(std::vector<std::int64_t> ids) {
    std::vector<std::int64_t> unique;
    for (const std::int64_t id : ids) {
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
    }
    if (unique == selection_) return;
    selection_ = std::move(unique);
    keep_selection();
    Q_EMIT changed({AirChange::Selection, {}, {}});
}

void AirHandlingModel::select_process(std::optional<std::int64_t> id) {
    const Process* p = id ? processes_.get(*id) : nullptr;
    processes_.select(p ? std::optional<std::int64_t>(p->id) : std::nullopt);
    selection_ = p ? std::vector<std::int64_t>{p->to_id} : std::vector<std::int64_t>{};
    keep_selection();
    Q_EMIT changed({AirChange::Selection, {}, {}});
}

QString AirHandlingModel::moved_by_hand(AirState& s) {
    if (hand_rule_) hand_rule_(s);
    if (!air_process::is_mixed_air(s)) return {};
    // The user's placement wins over the rule that made the point: an engineer who drags a mix
    // means the air there, and a later move elsewhere must not undo it. The check then reports
    // that it no longer balances its branches, until a sync or a new share re-solves it.
    const std::optional<MixingResult> mix = air_process::mix_of_inlets(states_, processes_, s.id);
    const bool on_mix = mix && std::abs(mix->st_out.Tdb - s.dry_bulb) < MIX_TOLERANCE &&
                        std::abs(mix->st_out.W_gkg - s.humidity_ratio) < MIX_TOLERANCE;
    if (!s.meta.is_object()) s.meta = nlohmann::json::object();
    if (on_mix || !mix) {
        s.meta.erase(air_process::MIX_HELD);
        return {};
    }
    s.meta[air_process::MIX_HELD] = true;
    return QStringLiteral("混合点 %1 留在手动位置（%2°C / %3 g/kg），不再等于其入口的混合；"
                          "「同步」或修改支路风量可按入口重新求解。")
        .arg(s.name, qfixed(s.dry_bulb, 1), qfixed(s.humidity_ratio, 2));
}

void AirHandlingModel::release_drag(std::int64_t id, QPointF origin) {
    AirState* s = states_.get(id);
    if (s == nullptr) return;
    AirChange change{AirChange::Values, {id}, {}};
    if (QPointF(s->dry_bulb, s->humidity_ratio) != origin) change.note = moved_by_hand(*s);
    for (const std::int64_t mix : processes_.balance(std::nullopt, id)) change.moved.push_back(mix);
    processes_.recompute_of(id);
    commit(std::move(change));
}

bool AirHandlingModel::set_state_values(std::int64_t id, double tdb_c, double rh_pct) {
    AirState* s = states_.get(id);
    if (s == nullptr) return false;
    const QPointF before(s->dry_bulb, s->humidity_ratio);
    try {
        s->set_TRH(tdb_c, rh_pct);
    } catch (const TavolineError&) {
        return false;  // a pair that is no moist-air state: the tables show the old value again
    }
    if (QPointF(s->dry_bulb, s->humidity_ratio) == before) return false;
    // A typed value may move a state far: the chart is drawn again, labels placed anew.
    AirChange change{AirChange::Values | AirChange::Structure, {id}, moved_by_hand(*s)};
    for (const std::int64_t mix : processes_.balance(std::nullopt, id)) change.moved.push_back(mix);
    commit(std::move(change));
    return true;
}

bool AirHandlingModel::rename_state(std::int64_t id, const QString& name) {
    AirState* s = states_.get(id);
    if (s == nullptr || name.isEmpty() || name == s->name) return false;
    s->name = name;
    commit({AirChange::Structure, {}, {}});
    return true;
}

bool AirHandlingModel::rename_process(std::int64_t id, const QString& name) {
    Process* p = processes_.get(id);
    if (p == nullptr || name.isEmpty() || name == p->name) return false;
    p->name = name;
    commit({AirChange::Structure, {}, {}});
    return true;
}

void AirHandlingModel::set_process_flow(std::int64_t id, double flow_m3h) {
    Process* p = processes_.get(id);
    if (p == nullptr) return;
    const AirState* mix = states_.get(p->to_id);
    const bool held = mix && air_process::is_held_mix(*mix);
    const QPointF before = mix ? QPointF(mix->dry_bulb, mix->humidity_ratio) : QPointF();
    processes_.set_flow(id, flow_m3h);
    AirChange change{AirChange::Values | AirChange::Structure, {}, {}};
    for (const AirState* s : states_.all()) change.moved.push_back(s->id);
    if (held && mix && !air_process::is_held_mix(*mix) && QPointF(mix->dry_bulb, mix->humidity_ratio) != before) {
        change.note = QStringLiteral("混合点 %1 已按新的支路风量重新求解。").arg(mix->name);
    }
    commit(std::move(change));
}

void AirHandlingModel::delete_states(const std::vector<std::int64_t>& ids) {
    for (const std::int64_t id : ids) {
        processes_.delete_processes_of(id);
        states_.remove(id);
    }
    commit({AirChange::Structure | AirChange::Selection, {}, {}});
}

void AirHandlingModel::delete_processes(const std::vector<std::int64_t>& ids) {
    for (const std::int64_t id : ids) processes_.remove(id);
    commit({AirChange::Structure, {}, {}});
}

void AirHandlingModel::clear() {
    processes_.reset_ids();
    states_.reset_ids();
    selection_.clear();
    commit({AirChange::Structure | AirChange::Selection, {}, {}});
}

void AirHandlingModel::set_unit_system(const QString& system) {
    const QString next = hvac_units::normalize(system);
    if (next == unit_system_) return;
    unit_system_ = next;
    Q_EMIT changed({AirChange::Units, {}, {}});
}

void AirHandlingModel::set_pressure(double kpa) {
    if (kpa == pressure_kpa_) return;
    pressure_kpa_ = kpa;
    Q_EMIT changed({AirChange::Pressure, {}, {}});
}

std::map<QString, std::int64_t> AirHandlingModel::apply_template(const TemplatePlan& plan) {
    std::map<QString, std::int64_t> ids{{QStringLiteral("outdoor"), plan.existing_outdoor}};
    if (plan.existing_return) ids[QStringLiteral("return")] = *plan.existing_return;
    const TemplateAssumptions& a = plan.assumptions;
    const nlohmann::json assumptions = {{"cooling_leaving_c", a.cooling_leaving_c}, {"cooling_leaving_rh", a.cooling_leaving_rh},
                                        {"supply_c", a.supply_c}, {"heating_leaving_c", a.heating_leaving_c},
                                        {"winter_supply_rh", a.winter_supply_rh}};
    try {
        for (const PlanState& ps : plan.states) {
            nlohmann::json upstream = nlohmann::json::array();
            for (const nlohmann::json& u : ps.upstream) {
                const auto it = u.is_string() ? ids.find(QString::fromStdString(u.get<std::string>())) : ids.end();
                upstream.push_back(it != ids.end() ? nlohmann::json(it->second) : u);
            }
            nlohmann::json meta = nlohmann::json::object();
            meta["origin"] = "空气处理系统模板";
            meta["template_key"] = plan.template_key.toStdString();
            meta["template_name"] = plan.template_name.toStdString();
            meta["role"] = ps.role.toStdString();
            meta["upstream"] = upstream;
            meta["assumptions"] = assumptions;
            // The flow basis of the whole stream, for the calculation book.
            meta["flow_basis"] = {{"reference", plan.flow_reference.toStdString()},
                                  {"flow_m3h", plan.total_flow_m3h},
                                  {"mass_flow_kgs", plan.mass_flow_kgs}};
            const AirState& s =
                states_.create(ps.tdb, ps.w_gkg, ps.name, QStringLiteral("HVAC_SYSTEM"), plan.pressure_kpa, ps.flow_m3h, meta);
            ids[ps.key] = s.id;
        }
    } catch (const TavolineError&) {
        commit({AirChange::Structure, {}, {}});  // the states made before the refusal stay and are shown
        throw;
    }
    for (const PlanProcess& pp : plan.processes) processes_.create(ids.at(pp.from), ids.at(pp.to), pp.type, pp.name, pp.flow_m3h);
    processes_.balance();  // the coil carries the sum of the branches to the last bit
    std::optional<std::vector<std::int64_t>> selection;
    if (const auto it = ids.find(QStringLiteral("supply")); it != ids.end()) selection = std::vector<std::int64_t>{it->second};
    commit({AirChange::Structure, {}, QStringLiteral("已生成模板：%1。所有状态点和过程均可继续编辑。").arg(plan.template_name)},
           selection);
    return ids;
}

std::int64_t AirHandlingModel::mix(std::int64_t first, std::int64_t second, double flow_first_m3h, double flow_second_m3h) {
    const AirState* a = states_.get(first);
    const AirState* b = states_.get(second);
    if (a == nullptr || b == nullptr) throw ValueError(QStringLiteral("混合的状态点不存在"));
    const MixingResult mixed = air_process::compute_mixing(*a, *b, flow_first_m3h, flow_second_m3h);
    nlohmann::json meta = nlohmann::json::object();
    meta["origin"] = "两股空气混合计算";
    meta["role"] = "MIXED_AIR";
    meta["upstream"] = {a->id, b->id};
    const QString name = QStringLiteral("混合点(%1+%2)").arg(a->name, b->name);
    const AirState& m =
        states_.create(mixed.st_out.Tdb, mixed.st_out.W_gkg, name, QStringLiteral("CALCULATED"), pressure_kpa_, mixed.vol_flow_m3h, meta);
    processes_.create(a->id, m.id, QStringLiteral("MIXING"), a->name + QStringLiteral("→混"), flow_first_m3h);
    processes_.create(b->id, m.id, QStringLiteral("MIXING"), b->name, flow_second_m3h);
    const QString text = QStringLiteral("已生成混合点 %1（%2°C / %3 g/kg），风量 %4 m³/h（= %5 + %6）。")
                             .arg(m.name, qfixed(m.dry_bulb, 1), qfixed(m.humidity_ratio, 2), qfixed(m.air_flow_m3h, 0),
                                  qfixed(flow_first_m3h, 0), qfixed(flow_second_m3h, 0));
    commit({AirChange::Structure, {}, text}, std::vector<std::int64_t>{m.id});
    return m.id;
}

std::vector<std::int64_t> AirHandlingModel::resolve_mixes(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> released;
    for (const std::int64_t id : ids) {
        AirState* s = states_.get(id);
        if (s == nullptr || !air_process::is_held_mix(*s)) continue;
        s->meta.erase(air_process::MIX_HELD);
        released.push_back(id);
    }
    if (!released.empty()) processes_.balance();
    return released;
}

void AirHandlingModel::revalidate() {
    for (Process* p : processes_.all()) {
        const AirState* a = states_.get(p->from_id);
        const AirState* b = states_.get(p->to_id);
        // A result whose inputs are unchanged is reused: a large network then computes nothing
        // the load or an edit already did.
        if (a != nullptr && b != nullptr) air_process::current_result(*p, *a, *b);
    }
    network_issues_ = air_process::validate_network(states_, processes_);
    findings_ = air_process::all_findings(states_.all(), processes_.all(), network_issues_);
}

void AirHandlingModel::commit(AirChange change, std::optional<std::vector<std::int64_t>> select,
                              std::optional<std::int64_t> process) {
    if (select) {
        selection_.clear();
        for (const std::int64_t id : *select) {
            if (std::find(selection_.begin(), selection_.end(), id) == selection_.end()) selection_.push_back(id);
        }
        change.what |= AirChange::Selection;
    }
    if (process) {
        processes_.select(process);
        change.what |= AirChange::Selection;
    }
    keep_selection();
    revalidate();
    Q_EMIT changed(change);
}

}  // namespace tavoline
