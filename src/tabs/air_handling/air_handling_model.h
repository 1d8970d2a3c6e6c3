#pragma once
// The air-handling page as one model: states, processes, the selection, the unit system, the
// pressure and the findings of the check, each derived again after every change. Every way of
// changing the page is one call here, and `changed` says what it changed, so that the chart,
// the tables, the inspector, the check line and the book read the model instead of being kept
// up to date by the road that changed it. Qt Core only.

#include "core/air_process.h"
#include "core/air_state.h"
#include "core/hvac_templates.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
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
    // The names of the selected states in click order.
    QStringList selected_names() const;
    const QString& unit_system() const { return unit_system_; }
    double pressure_kpa() const { return pressure_kpa_; }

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
    // A planned system built on its existing outdoor (and return) state; the plan keys mapped to
    // state ids. The supply state becomes the selection. ValueError for a planned state the
    // state model refuses: the states made before it stay.
    std::map<QString, std::int64_t> apply_template(const TemplatePlan& plan);
    // Two streams mixed by volume flow (m³/h) into a new mix with its two branches, which
    // becomes the selection; the new state's id. ValueError for a mix above saturation, with
    // nothing created.
    std::int64_t mix(std::int64_t first, std::int64_t second, double flow_first_m3h, double flow_second_m3h);
    // A mix put back where its inlets put it, as a sync or a share edit does. The ids re-solved.
    std::vector<std::int64_t> resolve_mixes(const std::vector<std::int64_t>& ids);
    // After a road that built its change in the managers itself (a template, a mix, a sync, an
    // import, a restore, a copy or a move): the findings and the selection follow, and the
    // change is announced. `select` replaces the state selection, `process` selects a process.
    void commit(AirChange change, std::optional<std::vector<std::int64_t>> select = std::nullopt,
                std::optional<std::int64_t> process = std::nullopt);

    // The page's rule for a state moved by hand, which needs the data: a syncable point off its
    // source is marked as no longer matching it.
    void set_hand_rule(std::function<void(AirState&)> rule) { hand_rule_ = std::move(rule); }

Q_SIGNALS:
    void changed(const AirChange& change);

private:
    // The rule of a state the hand moved: its source marking, and for a mix of the page, held
    // where the hand put it. The note of what became of it.
    QString moved_by_hand(AirState& state);
    void revalidate();
    void keep_selection();

    AirStateManager states_;
    ProcessManager processes_{states_};
    std::vector<ValidationIssue> network_issues_;
    std::vector<ValidationIssue> findings_;
    std::vector<std::int64_t> selection_;
    QString unit_system_ = QStringLiteral("SI");
    double pressure_kpa_ = hvac_process::P_DEFAULT;
    std::function<void(AirState&)> hand_rule_;
};

}  // namespace tavoline

Q_DECLARE_METATYPE(tavoline::AirChange)
