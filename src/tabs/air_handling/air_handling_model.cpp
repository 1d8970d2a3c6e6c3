/*
 * Holds the points, processes, selection, units, pressure and view of the air-handling page and
 * tells listeners what changed. An edit alters states_ and processes_ and ends in commit(), which
 * settles the selection, validates again and emits changed() once. Units, pressure, view and plain
 * selection changes emit directly, without a new validation. Points taken from weather data are
 * compared with sources_ and marked when they differ; sync() later brings them back to their
 * source. Mixes follow their inlets through processes_.balance(), while one moved by hand is
 * flagged as held until it is released.
 */
#include "tabs/air_handling/air_handling_model.h"

#include "core/errors.h"
#include "core/hvac_units.h"
#include "core/text_format.h"
#include "tabs/air_handling/air_handling_chart.h"
#include "tabs/air_handling/air_handling_state.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline {
namespace {

namespace as = air_handling_sources;
using text_format::qfixed;

// Closer than this to the mix of its inlets, a mix let go by hand is still their mix.
constexpr double MIX_TOLERANCE = 1e-9;

// A point that matches its source again loses every mark of having left it.
void clear_stale(AirState& s) {
    // The metadata has to be an object here, since erasing a key from another kind of json value
    // throws; keys that are absent do no harm.
    for (const char* key : {"source_stale", "stale_reason", "moved_by_hand"}) s.meta.erase(key);
}

// Keeps the place of the first occurrence, which matters because the order of a selection carries
// the order of the clicks.
void unique_append(std::vector<std::int64_t>& ids, std::int64_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The line style a saved view names: a key, the automatic item, or, in files of earlier
// versions, the item's label.
std::optional<QString> saved_line_style(const QString& saved) {
    // Returns an empty string for the automatic style, the form in which the view keeps it and
    // which saved() writes as "auto". No value at all means the text is unknown, and the caller
    // then keeps its present style.
    if (saved == u"auto") return QString();
    for (const auto& o : air_handling_chart::LINE_STYLES) {
        if (QStringView(o.key) == saved) return saved;
    }
    if (const auto key = label_key(air_handling_chart::LINE_STYLES, saved)) return QString::fromUtf16(key->data(), qsizetype(key->size()));
    return std::nullopt;
}

}  // namespace

AirHandlingModel::AirHandlingModel(QObject* parent) : QObject(parent) {}

AirFindingCounts AirHandlingModel::counts() const {
    AirFindingCounts c;
    // Whatever is not exactly "error" counts as a warning, so a new severity would show up among
    // the warnings.
    for (const ValidationIssue& f : findings_) (f.severity == u"error" ? c.errors : c.warnings)++;
    return c;
}

// Uses the same two tests as plan_sync(), so the number equals the sources of a plan made for all
// points.
int AirHandlingModel::stale_count() const {
    const std::vector<AirState*> all = states_.all();
    return int(std::count_if(all.begin(), all.end(), [](const AirState* s) { return as::is_syncable_source(*s) && as::is_stale(*s); }));
}

// Works out what a sync would touch without changing anything, so that the user can be asked
// first. Ids that no longer exist are passed over. The ids should be distinct, because a repeated
// one would be listed twice.
SyncPlan AirHandlingModel::plan_sync(const std::vector<std::int64_t>& ids) const {
    SyncPlan plan;
    std::set<std::int64_t> processes;
    for (const std::int64_t id : ids) {
        const AirState* s = states_.get(id);
        if (s == nullptr) continue;
        const bool source = as::is_syncable_source(*s) && as::is_stale(*s);
        const bool held = air_process::is_held_mix(*s);
        if (source) plan.sources.push_back(id);
        if (held) plan.held.push_back(id);
        if (!source && !held) continue;
        // Collected in a set, so a process joining two planned points counts once, not twice.
        for (const Process* p : processes_.processes_of(id)) processes.insert(p->id);
    }
    plan.processes = int(processes.size());
    return plan;
}

int AirHandlingModel::needing_sync(const std::vector<std::int64_t>& ids) const { return int(plan_sync(ids).points()); }

// Errors take precedence over warnings. The line speaks of the findings of the last validation and
// does not start a new one.
QString AirHandlingModel::check_line() const {
    const AirFindingCounts c = counts();
    if (c.errors > 0) return QStringLiteral("校验发现：%1 个错误，%2 个警告；详见过程属性或计算书。").arg(c.errors).arg(c.warnings);
    if (c.warnings > 0) return QStringLiteral("校验通过（%1 条警告）：无错误；警告详见过程属性或计算书。").arg(c.warnings);
    return QStringLiteral("校验通过：未发现过程方向、饱和边界或拓扑异常。");
}

// A single selected point wins. With several selected, the states manager holds no selected id,
// and the click order decides: for {4, 7} the answer is 4, or 7 when the last is asked for.
std::optional<std::int64_t> AirHandlingModel::single_state(bool last) const {
    if (states_.selected_id()) return states_.selected_id();
    if (selection_.empty()) return std::nullopt;
    return last ? selection_.back() : selection_.front();
}

QString AirHandlingModel::shown_temperature(double tdb_c, int decimals) const {
    return qfixed(hvac_units::temperature(tdb_c, unit_system_), decimals) + hvac_units::labels(unit_system_).temperature;
}

QString AirHandlingModel::shown_point(double tdb_c, double w_gkg, int t_decimals, int w_decimals) const {
    return QStringLiteral("%1 / %2 %3")
        .arg(shown_temperature(tdb_c, t_decimals), qfixed(hvac_units::humidity_ratio(w_gkg, unit_system_), w_decimals),
             hvac_units::labels(unit_system_).humidity_ratio);
}

QString AirHandlingModel::shown_flow(double m3h) const {
    return qfixed(hvac_units::flow(m3h, unit_system_), 0) + QStringLiteral(" ") + hvac_units::labels(unit_system_).flow;
}

std::vector<std::int64_t> AirHandlingModel::state_ids() const {
    std::vector<std::int64_t> ids;
    for (const AirState* s : states_.all()) ids.push_back(s->id);
    return ids;
}

QStringList AirHandlingModel::selected_names() const {
    QStringList names;
    for (const std::int64_t id : selection_) {
        if (const AirState* s = states_.get(id)) names << s->name;
    }
    return names;
}

// Restores two rules after any change: the selection names only existing points, and the states
// manager has a selected point exactly when the selection holds one.
void AirHandlingModel::keep_selection() {
    std::erase_if(selection_, [this](std::int64_t id) { return states_.get(id) == nullptr; });
    states_.select(selection_.size() == 1 ? std::optional<std::int64_t>(selection_.front()) : std::nullopt);
    processes_.select(processes_.selected_id());  // a deleted process leaves it
}

// Order is kept and repeats are dropped, so {5, 3, 5} becomes {5, 3}. The order counts, because
// connecting or mixing two points depends on which was chosen first.
void AirHandlingModel::select(std::vector<std::int64_t> ids) {
    std::vector<std::int64_t> unique;
    for (const std::int64_t id : ids) unique_append(unique, id);
    // An equal selection emits nothing, so a view that answers the signal by selecting again does
    // not start a loop.
    if (unique == selection_) return;
    selection_ = std::move(unique);
    keep_selection();
    Q_EMIT changed({AirChange::Selection, {}, {}});
}

// Selecting a process also selects the point it ends in. An empty or unknown id clears both
// selections.
void AirHandlingModel::select_process(std::optional<std::int64_t> id) {
    const Process* p = id ? processes_.get(*id) : nullptr;
    processes_.select(p ? std::optional<std::int64_t>(p->id) : std::nullopt);
    selection_ = p ? std::vector<std::int64_t>{p->to_id} : std::vector<std::int64_t>{};
    keep_selection();
    Q_EMIT changed({AirChange::Selection, {}, {}});
}

// Called once the point already has its new values. Brings its marks in line with the new place
// and returns a note for the user, or an empty string when there is nothing to report.
QString AirHandlingModel::moved_by_hand(AirState& s) {
    mark_against_source(s, true);
    if (!air_process::is_mixed_air(s)) return {};
    // The user's placement wins over the rule that made the point: an engineer who drags a mix
    // means the air there, and a later move elsewhere must not undo it. The check then reports
    // that it no longer balances its branches, until a sync or a new share re-solves it.
    const std::optional<MixingResult> mix = air_process::mix_of_inlets(states_, processes_, s.id);
    // Temperature and humidity both have to agree within the tolerance, so rounding noise does not
    // count as leaving the mix.
    const bool on_mix = mix && std::abs(mix->st_out.Tdb - s.dry_bulb) < MIX_TOLERANCE &&
                        std::abs(mix->st_out.W_gkg - s.humidity_ratio) < MIX_TOLERANCE;
    // Needed before the erase below, which throws on metadata that is not an object.
    if (!s.meta.is_object()) s.meta = nlohmann::json::object();
    // Without a mix to compare with, there is nothing to hold the point against, so the flag is
    // removed just as for a point still on its mix.
    if (on_mix || !mix) {
        s.meta.erase(air_process::MIX_HELD);
        return {};
    }
    s.meta[air_process::MIX_HELD] = true;
    return QStringLiteral("混合点 %1 留在手动位置（%2），不再等于其入口的混合；"
                          "「同步」或修改支路风量可按入口重新求解。")
        .arg(s.name, shown_point(s.dry_bulb, s.humidity_ratio));
}

// The point has already moved during the drag; origin is where it started. Emits values without a
// structure change, unlike a typed value.
void AirHandlingModel::release_drag(std::int64_t id, QPointF origin) {
    AirState* s = states_.get(id);
    if (s == nullptr) return;
    AirChange change{AirChange::Values, {id}, {}};
    // A press and release on the spot must not mark the point as moved by hand.
    if (QPointF(s->dry_bulb, s->humidity_ratio) != origin) change.note = moved_by_hand(*s);
    // Mixes are settled before the processes of the point are recomputed, so the results start
    // from the final positions. The mixes that moved are passed on to the listeners.
    for (const std::int64_t mix : processes_.balance(std::nullopt, id)) change.moved.push_back(mix);
    processes_.recompute_of(id);
    commit(std::move(change));
}

// Returns false for an unknown point, for a pair the state refuses and for values that change
// nothing; true means the change was committed.
bool AirHandlingModel::set_state_values(std::int64_t id, double tdb_c, double rh_pct) {
    AirState* s = states_.get(id);
    if (s == nullptr) return false;
    const QPointF before(s->dry_bulb, s->humidity_ratio);
    try {
        s->set_TRH(tdb_c, rh_pct);
    } catch (const TavolineError&) {
        return false;  // a pair that is no moist-air state: the tables show the old value again
    }
    // Confirming a cell without altering it ends here, so the point gets no mark and no signal is
    // sent.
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

// A held mix at the end of this process may be released by the new flow, so its flag and position
// are noted before set_flow() and compared afterwards to decide on the message.
void AirHandlingModel::set_process_flow(std::int64_t id, double flow_m3h) {
    Process* p = processes_.get(id);
    if (p == nullptr) return;
    const AirState* mix = states_.get(p->to_id);
    const bool held = mix && air_process::is_held_mix(*mix);
    const QPointF before = mix ? QPointF(mix->dry_bulb, mix->humidity_ratio) : QPointF();
    processes_.set_flow(id, flow_m3h);
    AirChange change{AirChange::Values | AirChange::Structure, {}, {}};
    // Every point is reported as moved, since a new flow can shift mixes further down the stream
    // as well.
    for (const AirState* s : states_.all()) change.moved.push_back(s->id);
    if (held && mix && !air_process::is_held_mix(*mix) && QPointF(mix->dry_bulb, mix->humidity_ratio) != before) {
        change.note = QStringLiteral("混合点 %1 已按新的支路风量重新求解。").arg(mix->name);
    }
    commit(std::move(change));
}

// Processes go first, so that none is left pointing at a removed point. The commit comes after the
// whole batch, which means one validation and one signal for any number of ids.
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

// Processes are dropped before the points they refer to, in the same order as in delete_states()
// and restore().
void AirHandlingModel::clear() {
    processes_.reset_ids();
    states_.reset_ids();
    selection_.clear();
    commit({AirChange::Structure | AirChange::Selection, {}, {}});
}

// Stored values stay in SI; only their display changes, so nothing is computed again. Normalizing
// first means another spelling of the present unit is no change.
void AirHandlingModel::set_unit_system(const QString& system) {
    const QString next = hvac_units::normalize(system);
    if (next == unit_system_) return;
    unit_system_ = next;
    Q_EMIT changed({AirChange::Units, {}, {}});
}

// Points already made keep the pressure stored in them; the new value serves later work such as
// mixing two points.
void AirHandlingModel::set_pressure(double kpa) {
    if (kpa == pressure_kpa_) return;
    pressure_kpa_ = kpa;
    Q_EMIT changed({AirChange::Pressure, {}, {}});
}

// Turns a plan into real points and processes. The map starts with the points the user chose and
// grows by each point created, so plan keys such as "outdoor" can be replaced with actual ids. A
// plan has to list a point after those it names as upstream.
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
                // A text that matches a known key becomes that point's id; with "outdoor" mapped
                // to 3, the entry turns into 3. Entries of another type and unknown keys are kept
                // unchanged.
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
            // Registered at once, because later points may name this one as upstream and the
            // processes below look their ends up here.
            ids[ps.key] = s.id;
        }
    } catch (const TavolineError&) {
        commit({AirChange::Structure, {}, {}});  // the states made before the refusal stay and are shown
        throw;
    }
    // Runs after all points exist. A plan that names an unknown key makes at() throw, so keys have
    // to match exactly.
    for (const PlanProcess& pp : plan.processes) processes_.create(ids.at(pp.from), ids.at(pp.to), pp.type, pp.name, pp.flow_m3h);
    processes_.balance();  // the coil carries the sum of the branches to the last bit
    // The new supply point becomes the selection; a plan without one leaves the selection as it
    // was.
    std::optional<std::vector<std::int64_t>> selection;
    if (const auto it = ids.find(QStringLiteral("supply")); it != ids.end()) selection = std::vector<std::int64_t>{it->second};
    commit({AirChange::Structure, {}, QStringLiteral("已生成模板：%1。所有状态点和过程均可继续编辑。").arg(plan.template_name)},
           selection);
    return ids;
}

// Creates the mixed point and one process from each inlet, each carrying its own flow, and selects
// the new point. Returns its id.
std::int64_t AirHandlingModel::mix(std::int64_t first, std::int64_t second, double flow_first_m3h, double flow_second_m3h) {
    const AirState* a = states_.get(first);
    const AirState* b = states_.get(second);
    if (a == nullptr || b == nullptr) throw ValueError(QStringLiteral("混合的状态点不存在"));
    // Computed before anything is created, so flows that the calculation refuses leave the model
    // untouched. The two pointers are used again after create(), which relies on points staying at
    // fixed addresses.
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
    const QString text = QStringLiteral("已生成混合点 %1（%2），风量 %3（= %4 + %5）。")
                             .arg(m.name, shown_point(m.dry_bulb, m.humidity_ratio), shown_flow(m.air_flow_m3h),
                                  shown_flow(flow_first_m3h), shown_flow(flow_second_m3h));
    commit({AirChange::Structure, {}, text}, std::vector<std::int64_t>{m.id});
    return m.id;
}

// Removes the held flag from the given mixes and lets them be solved from their inlets again.
// Points that are gone or not held are skipped. Nothing is committed here; the caller has to do
// that.
std::vector<std::int64_t> AirHandlingModel::resolve_mixes(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> released;
    for (const std::int64_t id : ids) {
        AirState* s = states_.get(id);
        if (s == nullptr || !air_process::is_held_mix(*s)) continue;
        s->meta.erase(air_process::MIX_HELD);
        released.push_back(id);
    }
    // One pass after all flags are gone, so that mixes feeding one another are solved together.
    if (!released.empty()) processes_.balance();
    return released;
}

void AirHandlingModel::set_view(const AirViewOptions& view) {
    if (view == view_) return;
    view_ = view;
    Q_EMIT changed({AirChange::View, {}, {}});
}

// A given relative humidity takes precedence and the moisture content is then ignored. The
// callback runs after the point exists, so its message can use the final name and values.
std::int64_t AirHandlingModel::add_state(const NewAirState& n, const std::function<QString(const AirState&)>& said) {
    const AirState& s = n.rh ? states_.create_from_TRH(n.tdb, *n.rh, n.name, n.source, n.pressure_kpa, 0.0, n.meta)
                             : states_.create(n.tdb, n.w_gkg, n.name, n.source, n.pressure_kpa, 0.0, n.meta);
    commit({AirChange::Structure, {}, said ? said(s) : QString()}, std::vector<std::int64_t>{s.id});
    return s.id;
}

// Without a type the choice is left to create(), which is why the message reads the type from the
// new process and not from the argument.
std::int64_t AirHandlingModel::add_process(std::int64_t from, std::int64_t to, const std::optional<QString>& type, double flow_m3h) {
    const Process& p = processes_.create(from, to, type, {}, flow_m3h);
    processes_.balance();  // a process that continues a stream carries its air
    const QString text = QStringLiteral("已创建过程 %1（%2）：%3 → %4（箭头指向后者）。")
                             .arg(p.name, air_process::proc_type_cn(p.type), states_.get(from)->name, states_.get(to)->name);
    commit({AirChange::Structure, {}, text}, std::nullopt, p.id);
    return p.id;
}

std::optional<std::int64_t> AirHandlingModel::copy_state(std::int64_t id) {
    const AirState* copy = states_.copy(id);
    if (copy == nullptr) return std::nullopt;
    commit({AirChange::Structure, {}, {}}, std::vector<std::int64_t>{copy->id});
    return copy->id;
}

std::optional<std::int64_t> AirHandlingModel::copy_process(std::int64_t id) {
    const Process* copy = processes_.copy(id);
    if (copy == nullptr) return std::nullopt;
    // A copied branch is another stream into its mix: the mix and what follows it carry it.
    processes_.balance();
    commit({AirChange::Structure, {}, {}}, std::nullopt, copy->id);
    return copy->id;
}

bool AirHandlingModel::move_state(std::int64_t id, int offset) {
    if (!states_.move(id, offset)) return false;
    commit({AirChange::Structure, {}, {}});
    return true;
}

bool AirHandlingModel::move_process(std::int64_t id, int offset) {
    if (!processes_.move(id, offset)) return false;
    commit({AirChange::Structure, {}, {}});
    return true;
}

// Returns true when the point ends up marked as differing from its source. Points that cannot be
// synced are left alone. A source that cannot be evaluated counts as a difference, and its error
// text is kept for the reason.
bool AirHandlingModel::mark_against_source(AirState& s, bool by_hand) {
    if (!as::is_syncable_source(s)) return false;
    if (!s.meta.is_object()) s.meta = nlohmann::json::object();
    // Without data a point moved by hand cannot be told to match its source: it is the hand's.
    bool differs = true;
    QString failure;
    if (sources_) {
        try {
            const as::SourceValues e = sources_->expected(s);
            differs = as::deviates(s, e.tdb, e.w_gkg, sources_->pressure_kpa());
        } catch (const TavolineError& e) {
            failure = e.message();
        }
    }
    // Being back on the source removes the marks, even when the point was put there by hand.
    if (!differs) {
        clear_stale(s);
        return false;
    }
    s.meta["source_stale"] = true;
    // The reason is chosen in order: moved by hand, then a failed calculation, then a general
    // text. The general text is written only if no reason is stored, so an earlier, more exact one
    // survives a new comparison.
    if (by_hand) {
        s.meta["moved_by_hand"] = true;
        s.meta["stale_reason"] = as::MOVED_BY_HAND_REASON;
    } else if (!failure.isEmpty()) {
        s.meta["stale_reason"] = QStringLiteral("当前EPW来源无法复算：%1").arg(failure).toStdString();
    } else if (!s.meta.contains("stale_reason")) {
        s.meta["stale_reason"] = s.source == u"EPW" ? "原EPW温湿度或参考压力已变化" : "当前EPW重算设计点已经变化";
    }
    return true;
}

// Takes over new weather data, or none. Without data the default pressure applies and the marks on
// the points stay as they are.
void AirHandlingModel::follow_data(std::shared_ptr<as::AirSources> sources) {
    sources_ = std::move(sources);
    AirChange change{AirChange::Structure, {}, {}};
    const double kpa = sources_ ? sources_->pressure_kpa() : hvac_process::P_DEFAULT;
    if (kpa != pressure_kpa_) {
        pressure_kpa_ = kpa;
        change.what |= AirChange::Pressure;
    }
    // Marked, never moved: the user decides when a point follows its changed source.
    if (sources_) {
        // The by_hand argument is false because the data changed, not the point; this keeps an
        // existing reason such as a move by hand.
        for (AirState* s : states_.all()) mark_against_source(*s, false);
    }
    commit(std::move(change));
}

// Brings the planned points to their sources, then solves the mixes that depend on them and
// reports the counts. A point that fails keeps its old values and a mark with the reason, while
// the others go on.
SyncOutcome AirHandlingModel::sync(const SyncPlan& plan, const nlohmann::json& stamp) {
    SyncOutcome out;
    std::vector<std::int64_t> updated;
    for (const std::int64_t id : sources_ ? plan.sources : std::vector<std::int64_t>{}) {
        AirState* s = states_.get(id);
        // The plan may be older than the model, so a point that was deleted or already matches its
        // source again is skipped.
        if (s == nullptr || !as::is_syncable_source(*s) || !as::is_stale(*s)) continue;
        // A full copy, because the steps below change pressure, values and metadata one at a time
        // and any of them may fail.
        const AirState before = *s;
        try {
            const as::SourceValues e = sources_->expected(*s);
            // The pressure has to be in place before set_TW(), so that the other properties are
            // worked out for it.
            s->pressure_kPa = sources_->pressure_kpa();
            s->set_TW(e.tdb, e.w_gkg);
            // The volume flow is kept and the mass flow derived again: 3600 m³/h at 0.9 m³/kg
            // gives 3600 / 3600 / 0.9 = 1.11 kg/s. A point without flow gets 0.
            s->mass_flow_kgs = s->air_flow_m3h > 0.0 ? s->air_flow_m3h / 3600.0 / s->specific_volume : 0.0;
            // The stamp is written after the source's own updates, so it wins where both have the
            // same key.
            for (const auto& [key, value] : e.updates.items()) s->meta[key] = value;
            for (const auto& [key, value] : stamp.items()) s->meta[key] = value;
            clear_stale(*s);
        } catch (const TavolineError& e) {
            *s = before;  // a refused re-solve must not leave the new pressure behind
            s->meta["source_stale"] = true;
            s->meta["stale_reason"] = QStringLiteral("同步失败：%1").arg(e.message()).toStdString();
            ++out.failed;
            continue;
        }
        updated.push_back(id);
    }
    // Mixes downstream follow their synced inlets.
    const std::vector<std::int64_t> followed = updated.empty() ? std::vector<std::int64_t>{} : processes_.balance();
    // Held mixes are released only because the plan names them; they are counted as updated, so
    // two sources and one such mix give 3.
    const std::vector<std::int64_t> resolved = resolve_mixes(plan.held);
    out.updated = int(updated.size() + resolved.size());
    // The processes of the points updated, as the question counted them (a failed point keeps its own).
    std::set<std::int64_t> recomputed;
    // Uses the same set rule as plan_sync(), so a process between two updated points is counted
    // once.
    for (const std::int64_t id : updated) {
        for (const Process* p : processes_.processes_of(id)) recomputed.insert(p->id);
    }
    for (const std::int64_t id : resolved) {
        for (const Process* p : processes_.processes_of(id)) recomputed.insert(p->id);
    }
    out.processes = int(recomputed.size());
    QStringList names;
    for (const std::int64_t id : followed) {
        // Mixes named in the plan are already part of the count; just the others are listed by
        // name.
        if (std::find(plan.held.begin(), plan.held.end(), id) != plan.held.end()) continue;
        if (const AirState* s = states_.get(id)) names << s->name;
    }
    const QString failed = out.failed > 0 ? QStringLiteral("；%1 个点同步失败，请查看来源提示").arg(out.failed) : QString();
    const QString mixes = names.isEmpty() ? QString() : QStringLiteral("；混合点 %1 随入口重新求解").arg(names.join(QStringLiteral("、")));
    commit({AirChange::Structure, {},
            QStringLiteral("EPW来源同步完成：更新 %1 个状态点，重算 %2 个关联过程%3%4。").arg(out.updated).arg(out.processes).arg(failed, mixes)});
    return out;
}

// Writes the points, processes, selection and view as json. Values are in SI whatever unit is
// displayed, and a missing selection is written as null. The counterpart is restore().
nlohmann::ordered_json AirHandlingModel::saved(const QString& path_policy) const {
    const auto id_or_null = [](const std::optional<std::int64_t>& id) { return id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(); };
    nlohmann::ordered_json states = nlohmann::ordered_json::array();
    for (const AirState* s : states_.all()) {
        nlohmann::ordered_json meta = s->meta.is_object() ? nlohmann::ordered_json(s->meta) : nlohmann::ordered_json::object();
        // Only a text entry is treated as a path; it is written in the form the path policy asks
        // for, and the model's own metadata is not changed.
        if (meta.contains("file") && meta["file"].is_string()) {
            meta["file"] = as::recorded_path(QString::fromStdString(meta["file"].get<std::string>()), path_policy).toStdString();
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
    for (const Process* p : processes_.all()) {
        processes.push_back({{"id", p->id},
                             {"name", p->name.toStdString()},
                             {"type", p->type.toStdString()},
                             {"from_id", p->from_id},
                             {"to_id", p->to_id},
                             {"air_flow_m3h", p->air_flow_m3h}});
    }
    // The click order is saved beside the single selected point, since with several points
    // selected there is no single one.
    return {{"reference_pressure_kpa", pressure_kpa_},
            {"unit_system", unit_system_.toStdString()},
            {"states", std::move(states)},
            {"processes", std::move(processes)},
            {"selected_state_id", id_or_null(states_.selected_id())},
            {"selected_process_id", id_or_null(processes_.selected_id())},
            {"selection_sequence", selection_},
            {"view",
             {{"labels", view_.labels},
              {"projection", view_.projection},
              {"fit", view_.fit},
              {"arrow", view_.arrow},
              {"line_style", view_.line_style.isEmpty() ? std::string("auto") : view_.line_style.toStdString()},
              {"line_width", view_.line_width}}}};
}

// Replaces all points and processes with the saved ones. They get new ids, so each saved reference
// is translated through a map: if saved points 4 and 9 become 1 and 2, a process from 4 to 9 is
// created from 1 to 2. Rows that cannot be rebuilt are skipped and the rest is still loaded.
void AirHandlingModel::restore(const air_handling_state::SavedSection& section) {
    namespace ahs = air_handling_state;
    processes_.reset_ids();
    states_.reset_ids();
    ahs::IdMap state_ids;
    std::vector<AirState*> restored;
    for (const ahs::SavedState& row : section.states) {
        try {
            // A row without a pressure takes the model's present one, so the reference pressure
            // should be set before restoring.
            AirState& s = states_.create(row.tdb, row.w_gkg, row.name, row.source, row.pressure_kpa.value_or(pressure_kpa_),
                                         row.air_flow_m3h, row.meta);
            // With a repeated saved id the first row keeps it; later rows still become points, but
            // references lead to the first.
            if (row.id) state_ids.try_emplace(*row.id, s.id);
            restored.push_back(&s);
        } catch (const ValueError&) {
            // an impossible moist-air state is skipped, as an unreadable row is
        }
    }
    const auto mapped = [](const ahs::IdMap& ids, std::int64_t saved_id) -> std::optional<std::int64_t> {
        const auto it = ids.find(saved_id);
        return it == ids.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    };
    // Done once all points exist, because a row may name an upstream point that stands further
    // down in the list.
    for (AirState* s : restored) ahs::remap_upstream(s->meta, state_ids);

    ahs::IdMap process_ids;
    for (const ahs::SavedProcess& row : section.processes) {
        const auto from = mapped(state_ids, row.from_id), to = mapped(state_ids, row.to_id);
        // A process whose start or end was skipped has nothing to connect and is left out as well.
        if (!from || !to) continue;
        try {
            const Process& p = processes_.create(*from, *to, row.type, row.name, row.air_flow_m3h);
            // A row saved without any id is entered under its new one.
            if (row.id) process_ids.try_emplace(*row.id, p.id);
            else if (row.id_absent) process_ids.try_emplace(p.id, p.id);
        } catch (const ValueError&) {
            // a kind outside the process kinds is skipped
        }
    }
    std::vector<std::int64_t> selection;
    // A saved selected state is the whole selection: files that kept a click order beside a
    // different selected state showed the state ringed on the chart.
    if (const auto selected = section.selected_state ? mapped(state_ids, *section.selected_state) : std::nullopt) {
        selection.push_back(*selected);
    } else {
        // Keeps the saved click order and drops points that were not restored.
        for (const std::int64_t id : section.selection_sequence) {
            if (const auto m = mapped(state_ids, id)) selection.push_back(*m);
        }
    }
    AirChange change{AirChange::Structure | AirChange::View, {}, {}};
    if (section.unit_system != unit_system_) {
        unit_system_ = section.unit_system;
        change.what |= AirChange::Units;
    }
    const ahs::SavedView& v = section.view;
    view_.labels = v.labels;
    view_.projection = v.projection;
    view_.fit = v.fit;
    view_.arrow = v.arrow;
    // An unknown style leaves the present one in force, and so does a view without a style.
    if (v.line_style) view_.line_style = saved_line_style(*v.line_style).value_or(view_.line_style);
    // Clamped to the limits of the line width box, so a value from a file cannot leave its range.
    if (v.line_width) view_.line_width = std::clamp(*v.line_width, LINE_WIDTH_MIN, LINE_WIDTH_MAX);
    const std::optional<std::int64_t> process = section.selected_process ? mapped(process_ids, *section.selected_process) : std::nullopt;
    // Set directly instead of through commit(), because there an empty process means "leave as it
    // is", while here it has to clear the selection.
    processes_.select(process);
    commit(std::move(change), std::move(selection));
}

// Refreshes results, network issues and findings in that order, since the findings are built from
// the issues just found. The issues are also kept on their own for the calculation book.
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

// The common end of an edit. An absent selection or process leaves the present one alone, whereas
// an empty list of points clears the selection. Selection is added to the change flags whenever
// one is passed in.
void AirHandlingModel::commit(AirChange change, std::optional<std::vector<std::int64_t>> select,
                              std::optional<std::int64_t> process) {
    if (select) {
        selection_.clear();
        for (const std::int64_t id : *select) unique_append(selection_, id);
        change.what |= AirChange::Selection;
    }
    if (process) {
        processes_.select(process);
        change.what |= AirChange::Selection;
    }
    // Before validation and the signal, so that no listener meets an id that was just deleted.
    keep_selection();
    revalidate();
    // Emitted last, so listeners read a model whose selection, results and findings already fit
    // together.
    Q_EMIT changed(change);
}

}  // namespace tavoline
