#pragma once
// Air-side processes between the states of an AirStateManager and their calculation: loads,
// sensible heat ratio, heat-moisture ratio, the apparatus dew point and bypass factor of a
// cooling coil, engineering warnings, validation issues and the provenance of each result.
// Engineering problems never throw: they become warnings and issues. GUI thread only.

#include "core/air_state.h"
#include "core/air_state_order.h"
#include "core/hvac_process.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline {

struct ValidationIssue {
    QString severity;  // "error" or "warning"
    QString code;
    QString scope;  // empty: none given ("系统" for issues of the whole network)
    QString message;

    friend bool operator==(const ValidationIssue&, const ValidationIssue&) = default;
};

struct ProcessResult {
    double q_sens_kw = 0.0, q_lat_kw = 0.0, q_total_kw = 0.0;  // end minus start
    double moisture_gs = 0.0;
    double delta_T = 0.0, delta_W = 0.0, delta_H = 0.0;  // °C, g/kg, kJ/kg
    double vol_flow_m3h = 0.0;
    QString type_cn;
    std::optional<double> shr;
    std::optional<double> epsilon;  // kJ/kg
    std::optional<double> adp_C, bypass, contact;
    bool valid = true;
    QString warning;  // each warning begins with "⚠ ", one blank between them
    QString note;
    std::vector<ValidationIssue> validation_issues;

    // The provenance record of the result, built when asked: a network of thousands of
    // processes keeps only what the record is made from. An empty object for a result that
    // was never computed.
    nlohmann::ordered_json provenance() const;
    struct Basis {
        MoistAirState from, to;
        double volume_flow_m3h = 0.0, mass_flow_kgs = 0.0;
        QString process_type;
    };
    std::optional<Basis> basis;
};

struct ProcessRow {
    std::int64_t id = 0;
    QString name, type_cn, from_name, to_name;
    double dT = 0.0, dW = 0.0, dH = 0.0, qs = 0.0, ql = 0.0, qt = 0.0, moisture = 0.0;
    std::optional<double> shr, epsilon, adp_C, bypass;
    QString warning;
    double flow_m3h = 0.0;
};

// What a result is computed from: the ends, the kind, the flow and the two states' values.
struct ProcessInputs {
    std::int64_t from_id = 0, to_id = 0;
    QString type;
    double air_flow_m3h = 0.0;
    double t_from = 0.0, w_from = 0.0, p_from = 0.0;
    double t_to = 0.0, w_to = 0.0, p_to = 0.0;

    friend bool operator==(const ProcessInputs&, const ProcessInputs&) = default;
};

class Process {
public:
    // ValueError "未知过程类型: %s" for a kind not in PROC_TYPES. Takes the next id of the
    // counter shared by all processes.
    Process(std::int64_t from_id, std::int64_t to_id, const QString& type = QStringLiteral("CUSTOM"),
            const QString& name = {}, double air_flow_m3h = 0.0);

    ProcessRow as_row(const AirStateManager& states) const;

    std::int64_t id = 0;
    QString name;
    QString type;
    std::int64_t from_id = 0, to_id = 0;
    double air_flow_m3h = 0.0;  // at the start state; 0: computed per 1 kg/s of dry air
    double mass_flow_kgs = 0.0;
    // The dry air (kg/s) the process carries: derived once from the flow it was given, at the
    // inlet it had then. A moved end changes its volume flow through `balance`, never this; 0
    // for a process computed per 1 kg/s.
    double dry_air_kgs = 0.0;
    std::optional<ProcessResult> results;
    std::optional<ProcessInputs> computed_from;  // what `results` was computed from
};

struct MixingResult {
    MoistAirState st_out;
    double m_dot_kgs = 0.0;
    double vol_flow_m3h = 0.0;
    QString note;
};

class ProcessManager;

namespace air_process {

inline constexpr std::array<const char16_t*, 8> PROC_TYPES{
    u"HEATING", u"SENSIBLE_COOLING", u"COOLING_DEHUMIDIFICATION", u"HUMIDIFICATION",
    u"DEHUMIDIFICATION", u"MIXING", u"REHEAT", u"CUSTOM"};

bool is_proc_type(const QString& code);
// The Chinese name of a kind; the code itself for an unknown one.
QString proc_type_cn(const QString& code);

struct ProcStyle {
    QString color;      // "#rrggbb"
    QString linestyle;  // "-", "--" or ":"
};
ProcStyle proc_style(const QString& code);

// A default kind from the dry bulbs and humidity ratios of the two ends.
QString auto_identify(const AirState& start, const AirState& end);

// Computes the process between its two states, stores the result and the mass flow in it and
// returns the stored result.
const ProcessResult& compute_process(Process& process, const AirState& start, const AirState& end);
// The stored result while its inputs are those of now; computed anew otherwise.
const ProcessResult& current_result(Process& process, const AirState& start, const AirState& end);

// Mixes two streams given by volume flow (m³/h; not above 0 counts as 1 kg/s of dry air).
MixingResult compute_mixing(const AirState& a, const AirState& b, double flow_a_m3h, double flow_b_m3h);

// The adiabatic mix of the MIXING processes into a state, each branch carrying its dry air
// (when no branch carries any, 1 kg/s each); none for fewer than two branches or a missing
// inlet. At the pressure of the state.
std::optional<MixingResult> mix_of_inlets(const AirStateManager& states, const ProcessManager& processes,
                                          std::int64_t state_id);

// Duplicate edges (warnings), at most one cycle (error), each mixing point whose dry air,
// moisture or enthalpy does not balance that of its branches, and each process whose dry air
// differs from the stream arriving at its inlet (errors), of the whole network. Dry air is read
// from each process's volume flow at its inlet as the states stand.
std::vector<ValidationIssue> validate_network(const AirStateManager& states, const ProcessManager& processes);

// The stream that ends at a state, as the model stands: the chain of single processes back to a
// mixing point with its branches, or to a state nothing enters.
struct StreamBasis {
    std::int64_t reference = 0;  // the mixing point, or the state the chain starts at
    bool mixed = false;
    double dry_air_kgs = 0.0;      // entering the chain: the branches' sum, or the first process's
    double volume_flow_m3h = 0.0;  // that dry air at the reference state
    std::optional<double> first_branch_share;  // of the branch from the mix's first upstream state
    bool one_mass = false;  // every process of the chain carries that dry air
};
// None where no process ends at the state or a chain runs into a split or a cycle.
std::optional<StreamBasis> stream_to(const AirStateManager& states, const ProcessManager& processes, std::int64_t state_id);

// Every finding the page's check and the calculation book report, in the book's order: the
// network's, each stale source state's, then each process's validation issues and the warnings
// of its row that no issue carries.
std::vector<ValidationIssue> all_findings(const std::vector<AirState*>& states, const std::vector<Process*>& processes,
                                          const std::vector<ValidationIssue>& network_issues);

// A mix the page made (role MIXED_AIR) follows its inlets, unless the user put it elsewhere by
// hand: then it is held there (meta MIX_HELD) and is no longer their mix, until a sync or a share
// edit of one of its branches re-solves it.
inline constexpr char MIX_HELD[] = "mix_held";
bool is_mixed_air(const AirState& state);
bool is_held_mix(const AirState& state);

// The message of the stale-source finding of a state.
QString stale_message(const AirState& state);

}  // namespace air_process

// The processes of one air-handling page in calculation-book order.
class ProcessManager {
public:
    explicit ProcessManager(AirStateManager& states) : states_(states) {}

    AirStateManager& states() const { return states_; }

    // ValueError "过程端点状态不存在" when an end is missing; no kind: auto_identify's.
    Process& create(std::int64_t from_id, std::int64_t to_id, const std::optional<QString>& type = std::nullopt,
                    const QString& name = {}, double air_flow_m3h = 0.0);
    std::optional<Process> remove(std::int64_t id);  // "delete"
    Process* get(std::int64_t id);
    const Process* get(std::int64_t id) const;
    std::vector<Process*> all() const;
    std::size_t size() const { return procs_.size(); }
    Process* copy(std::int64_t id);
    bool move(std::int64_t id, int offset);
    std::vector<Process*> processes_of(std::int64_t state_id) const;
    void delete_processes_of(std::int64_t state_id);
    // Recomputes the processes at the state whose two ends both exist.
    void recompute_of(std::int64_t state_id);
    // One dry-air mass flow along every stream, after any change of a state or a flow. Down
    // each stream: a mix the page made (role MIXED_AIR) moves to the mix of its branches, and
    // the one process leaving a state that one stream (or only mixing branches) enters carries
    // what enters; a state that claims a flow carries it too. Each process's volume flow then
    // follows from its dry air at its own inlet and changed results are recomputed. With an
    // `anchor`, whose dry air was just set, the streams it continues take its dry air first,
    // the branches of a mix each keeping its share. Splits, cycles and processes computed per
    // 1 kg/s bound the streams. A `held` state, just put where it stands by hand, is not moved
    // back onto its branches, nor is a mix held by hand. The ids of the moved mixes, in the order they moved.
    std::vector<std::int64_t> balance(std::optional<std::int64_t> anchor = std::nullopt,
                                      std::optional<std::int64_t> held = std::nullopt);
    // Sets a process's volume flow at its present inlet (at least 0) and balances with it as the
    // anchor; a flow of 0 leaves it computed per 1 kg/s and the streams as they are. A new share
    // of a mixing branch releases a mix held by hand, which moves back onto its branches.
    void set_flow(std::int64_t id, double air_flow_m3h);
    std::optional<std::int64_t> select(std::optional<std::int64_t> id);
    Process* selected();
    std::optional<std::int64_t> selected_id() const { return selected_id_; }
    // Removes everything and restarts the process id counter at 1.
    void reset_ids();
    void clear();

private:
    AirStateManager& states_;
    air_state_order::Items<Process> procs_;
    std::optional<std::int64_t> selected_id_;
};

}  // namespace tavoline
