#pragma once
// The air-handling page as one model: states, processes, the selection, the unit system, the
// pressure and the findings of the check, each derived again after every change. Every way of
// changing the page is one call here, and `changed` says what it changed, so that the chart,
// the tables, the inspector, the check line and the book read the model instead of being kept
// up to date by the road that changed it. Qt Core only.

#include "core/air_process.h"
#include "core/air_state.h"
#include "core/hvac_templates.h"
#include "tabs/air_handling/air_handling_sources.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

// What one call changed.
struct AirChange {
    enum What : unsigned {
        Values = 1u << 0,     // states moved or flows changed; nothing was added or removed
        Structure = 1u << 1,  // states or processes added, removed, renamed, reordered or retyped
        Selection = 1u << 2,
        Units = 1u << 3,
        Pressure = 1u << 4,
        View = 1u << 5,  // the chart's view options
    };
    // The chart is drawn again for a change of its structure; a change of values alone moves
    // the items of the moved states, as a drag does.
    AirChange(unsigned what_changed = 0, std::vector<std::int64_t> moved_states = {}, QString said = {})
        : what(what_changed), moved(std::move(moved_states)), note(std::move(said)) {}

    unsigned what = 0;
    std::vector<std::int64_t> moved;  // the states whose values changed, for a partial redraw
    QString note;                     // what the page says of the change; empty: nothing to say

    bool has(What w) const { return (what & w) != 0; }
};

struct AirFindingCounts {
    int errors = 0;
    int warnings = 0;
    friend bool operator==(const AirFindingCounts&, const AirFindingCounts&) = default;
};

inline constexpr double LINE_WIDTH_MIN = 0.5;
inline constexpr double LINE_WIDTH_MAX = 6.0;

// How the chart shows the page.
struct AirViewOptions {
    bool labels = false;      // process names with their kinds
    bool projection = true;   // the year's hours behind the states
    bool fit = false;         // the view fitted to the hours and states, else the whole chart
    bool arrow = true;
    QString line_style;       // empty: each kind's own
    double line_width = 1.8;  // pt, from LINE_WIDTH_MIN to LINE_WIDTH_MAX
    friend bool operator==(const AirViewOptions&, const AirViewOptions&) = default;
};

namespace air_handling_state {
struct SavedSection;
}

// A state a road adds: at a dry bulb and a humidity ratio (g/kg), or a relative humidity (%).
struct NewAirState {
    double tdb = 0.0;
    double w_gkg = 0.0;
    std::optional<double> rh;
    QString name;  // empty: the next default name
    QString source;
    double pressure_kpa = 0.0;
    nlohmann::json meta = nlohmann::json::object();
};

// What a sync would update, as its question counts it.
struct SyncPlan {
    std::vector<std::int64_t> sources;  // stale points that follow the data
    std::vector<std::int64_t> held;     // mixes held by hand, put back onto their inlets
    int processes = 0;                  // the processes of both
    std::size_t points() const { return sources.size() + held.size(); }
    bool empty() const { return points() == 0; }
};

struct SyncOutcome {
    int updated = 0, failed = 0, processes = 0;
};

class AirHandlingModel final : public QObject {
    Q_OBJECT
public:
    explicit AirHandlingModel(QObject* parent = nullptr);

    AirStateManager& states() { return states_; }
    const AirStateManager& states() const { return states_; }
    ProcessManager& processes() { return processes_; }
    const ProcessManager& processes() const { return processes_; }

    // ---- claims, as the model stands
    // Every finding the check and the book report, in the book's order.
    const std::vector<ValidationIssue>& findings() const { return findings_; }
    const std::vector<ValidationIssue>& network_issues() const { return network_issues_; }
    AirFindingCounts counts() const;
    // The check line of the counts.
    QString check_line() const;
    // The click order: the page's one state selection.
    const std::vector<std::int64_t>& selection() const { return selection_; }
    std::optional<std::int64_t> selected_process() const { return processes_.selected_id(); }
    // The one state an action for a single state acts on: the selected state, else the first or
    // last of the click order.
    std::optional<std::int64_t> single_state(bool last) const;
    // Every state's id in display order.
    std::vector<std::int64_t> state_ids() const;
    // The names of the selected states in click order.
    QStringList selected_names() const;
    const QString& unit_system() const { return unit_system_; }
    double pressure_kpa() const { return pressure_kpa_; }
    const AirViewOptions& view() const { return view_; }
    // Values as the page's texts give them, in its unit system with the unit.
    QString shown_temperature(double tdb_c, int decimals = 1) const;
    QString shown_point(double tdb_c, double w_gkg, int t_decimals = 1, int w_decimals = 2) const;
    QString shown_flow(double m3h) const;
    // The points that follow the data and no longer match them.
    int stale_count() const;
    // What a sync of `ids` updates; the page asks before it.
    SyncPlan plan_sync(const std::vector<std::int64_t>& ids) const;
    // The states a sync button acts on: stale source points and held mixes among `ids`.
    int needing_sync(const std::vector<std::int64_t>& ids) const;

    // ---- roads; each revalidates what it changed and emits `changed` once
    void select(std::vector<std::int64_t> ids);
    // A process chosen in its table or on the chart selects its end state too.
    void select_process(std::optional<std::int64_t> id);
    // A state the user let go after dragging it from `origin`.
    void release_drag(std::int64_t id, QPointF origin);
    // A typed dry bulb (°C) and relative humidity (%); a pair that is no moist-air state changes
    // nothing. False when nothing changed.
    bool set_state_values(std::int64_t id, double tdb_c, double rh_pct);
    bool rename_state(std::int64_t id, const QString& name);
    bool rename_process(std::int64_t id, const QString& name);
    // A volume flow at the process's inlet (SI); a mixing branch's share re-solves its mix.
    void set_process_flow(std::int64_t id, double flow_m3h);
    void delete_states(const std::vector<std::int64_t>& ids);
    void delete_processes(const std::vector<std::int64_t>& ids);
    // Everything removed, ids restart at 1.
    void clear();
    void set_unit_system(const QString& system);
    void set_pressure(double kpa);
    void set_view(const AirViewOptions& view);
    // A state added where a road puts it (typed, picked, an EPW hour, a design point, a DDY day),
    // which becomes the selection; `said` gives the page's note of it. ValueError for a state the
    // state model refuses, with nothing changed.
    std::int64_t add_state(const NewAirState& state, const std::function<QString(const AirState&)>& said = {});
    // A process from the first to the second state; an absent type is recognised from the two.
    // It continues a stream and carries its air. It becomes the selected process.
    std::int64_t add_process(std::int64_t from, std::int64_t to, const std::optional<QString>& type, double flow_m3h);
    // A copy becomes the selection; none for an id that does not exist.
    std::optional<std::int64_t> copy_state(std::int64_t id);
    std::optional<std::int64_t> copy_process(std::int64_t id);
    // One place up (-1) or down (+1) in the display order; false at either end.
    bool move_state(std::int64_t id, int offset);
    bool move_process(std::int64_t id, int offset);
    // New working data (or none): the page pressure follows them, and every point that follows
    // the data and no longer matches them is marked stale, never moved.
    void follow_data(std::shared_ptr<air_handling_sources::AirSources> sources);
    // The plan's points updated from the data and its held mixes re-solved; `stamp` is what each
    // synced point records of the data (revision, time).
    SyncOutcome sync(const SyncPlan& plan, const nlohmann::json& stamp);
    // The model as a project saves it; a file a state names is recorded under `path_policy`.
    nlohmann::ordered_json saved(const QString& path_policy = {}) const;
    // A saved section, whole, with fresh ids from 1 that every saved reference follows.
    void restore(const air_handling_state::SavedSection& section);
    // A planned system built on its existing outdoor (and return) state; the plan keys mapped to
    // state ids. The supply state becomes the selection. ValueError for a planned state the
    // state model refuses: the states made before it stay.
    std::map<QString, std::int64_t> apply_template(const TemplatePlan& plan);
    // Two streams mixed by volume flow (m³/h) into a new mix with its two branches, which
    // becomes the selection; the new state's id. ValueError for a mix above saturation, with
    // nothing created.
    std::int64_t mix(std::int64_t first, std::int64_t second, double flow_first_m3h, double flow_second_m3h);
    // After the managers were changed directly, as fixtures build a model: the findings and the
    // selection follow, and the change is announced. Every road ends here. `select` replaces
    // the state selection, `process` selects a process.
    void commit(AirChange change, std::optional<std::vector<std::int64_t>> select = std::nullopt,
                std::optional<std::int64_t> process = std::nullopt);

Q_SIGNALS:
    void changed(const AirChange& change);

private:
    // A mix put back where its inlets put it, as a sync or a share edit does. The ids re-solved.
    std::vector<std::int64_t> resolve_mixes(const std::vector<std::int64_t>& ids);
    // The rule of a state the hand moved: its source marking, and for a mix of the page, held
    // where the hand put it. The note of what became of it.
    QString moved_by_hand(AirState& state);
    // A point that follows the data marked against them (`by_hand`: because the hand moved it);
    // true when it no longer matches.
    bool mark_against_source(AirState& state, bool by_hand);
    void revalidate();
    void keep_selection();

    AirStateManager states_;
    ProcessManager processes_{states_};
    std::vector<ValidationIssue> network_issues_;
    std::vector<ValidationIssue> findings_;
    std::vector<std::int64_t> selection_;
    QString unit_system_ = QStringLiteral("SI");
    double pressure_kpa_ = hvac_process::P_DEFAULT;
    AirViewOptions view_;
    std::shared_ptr<air_handling_sources::AirSources> sources_;
};

}  // namespace tavoline

Q_DECLARE_METATYPE(tavoline::AirChange)
