#pragma once
// The comfort page's analysis as one state: the edited and applied inputs, the run under way
// and the one waiting for it, the accepted result with what it was made from, and what the
// last step of each road came to. The page's controls and the window change it only through
// its calls; the page's notes, cards and tabs read it after every `changed`.

#include "core/comfort_calculation.h"
#include "core/comfort_inputs.h"
#include "core/epw_io.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace tavoline {

// What the window and the chart hold at one moment: the data, the chart's period and its
// reference pressure.
struct ComfortBasis {
    std::shared_ptr<const EPWData> epw;  // none without data
    std::optional<QString> period;       // none without the chart page
    BoolMask mask;
    double pressure_kpa = 101.325;
    QString pressure_source;
};

// The texts of the page's left column, each a function of the model's state.
struct ComfortNotes {
    QString range_label;
    QString range_detail;
    QString utci_title;
    QString utci_note;
    QString pmv_title;
};

class ComfortAnalysisModel : public QObject {
    Q_OBJECT
public:
    explicit ComfortAnalysisModel(QObject* parent = nullptr);

    // --- inputs
    const ScenarioSpecs& edited_specs() const { return edited_specs_; }
    const ScenarioSpecs& applied_specs() const { return applied_specs_; }
    const UtciSettings& applied_utci() const { return applied_utci_; }
    const UtciSettings& draft_utci() const { return draft_utci_; }
    void set_edited_specs(ScenarioSpecs specs);
    // The edited set becomes the applied one; the caller has validated it.
    void apply_specs();
    // The UTCI form's values.
    void set_draft_utci(const UtciSettings& draft);
    void apply_utci();
    // Inputs from the settings store, the defaults or a project: nothing is pending but a
    // draft that differs from `applied_utci`, and no result stands.
    enum class InputsFrom { settings, defaults, project };
    void load_inputs(ScenarioSpecs edited, ScenarioSpecs applied, const UtciSettings& applied_utci,
                     const UtciSettings& draft, InputsFrom from);
    // The window's data changed (or is gone): the result and its key go.
    void data_changed(bool has_data);

    // --- requests
    // The request due for `basis`; none when the current result stands or nothing can run,
    // which the notes then say.
    std::optional<AnalysisRequest> request(const ComfortBasis& basis, bool force);
    // A background run asked for: whether it starts now, joins the run (or the waiting
    // request) of the same inputs, or waits for the run under way, which the caller stops.
    enum class Submitted { start, joined, waits };
    Submitted submit(AnalysisRequest request);
    const std::optional<AnalysisRequest>& running() const { return running_; }
    bool has_waiting() const { return waiting_.has_value(); }
    // The waiting request becomes the run under way; none when none waited.
    std::optional<AnalysisRequest> start_waiting();

    // --- outcomes
    // Judges an outcome of `request` computed on the calling thread against `present`; true
    // when it became the result. The run under way was asked for before it and ends unheard:
    // it could only repeat or contradict this outcome.
    bool accept(std::shared_ptr<const ComfortResult> outcome, const AnalysisRequest& request,
                const ComfortBasis& present, bool show_message);
    // The end of the run under way, whatever its outcome; the caller accepts a success first.
    void run_succeeded(std::shared_ptr<const ComfortResult> outcome, const ComfortBasis& present);
    void run_failed();
    void run_cancelled();
    void run_discarded();
    // Asked to stop the run under way; the waiting request is dropped.
    void cancel_requested();
    // The window replaces the data or the project: the run under way ends unheard, whatever
    // it comes to, and the waiting request is dropped.
    void abandon_run();
    bool cancelling() const { return cancelling_; }

    // --- reads
    const std::shared_ptr<const ComfortResult>& result() const { return result_; }
    // The chosen period holds no record the analysis can use.
    bool no_valid_record() const { return range_step_ == RangeStep::no_record; }
    // Whether the result was made from the data, period, pressure and applied inputs of `present`.
    bool result_is_current(const ComfortBasis& present) const;
    // The indoor conflict hours the last accepted request with messages has to warn of, once:
    // the warning is taken.
    std::int64_t take_conflict_warning() { return std::exchange(conflict_warning_, 0); }
    // Whether the last acceptance confirmed an application of the scenarios.
    bool scenarios_confirmed() const { return scenarios_confirmed_; }
    ComfortNotes notes() const;
    // The result's record for a project; empty without a current result and, unless
    // `ignore_running`, while a run is under way.
    nlohmann::ordered_json snapshot(const ComfortBasis& present, bool ignore_running = false) const;

Q_SIGNALS:
    void changed();

private:
    enum class RangeStep { no_data, awaiting, result, no_record, discarded, invalid_inputs };
    enum class UtciStep { applied, restored, submitted, done, discarded, no_record, failed, cancelled };

    // A run's outcome that arrives after the result on show already fits `present` is dropped
    // without a word: it could only repeat or contradict what is current.
    bool judge(std::shared_ptr<const ComfortResult> outcome, const AnalysisRequest& request,
               const ComfortBasis& present, bool show_message);
    ComfortCacheKey key_of(const ComfortBasis& basis) const;
    AnalysisPresent present_of(const ComfortBasis& basis) const;
    void drop_result();
    void end_run();
    QString current_range_label() const;

    ScenarioSpecs edited_specs_;
    ScenarioSpecs applied_specs_;
    UtciSettings applied_utci_;
    UtciSettings draft_utci_;
    bool draft_restored_ = false;

    std::int64_t revision_ = 0;
    bool dirty_ = true;
    std::shared_ptr<const ComfortResult> result_;
    std::optional<ComfortCacheKey> cache_key_;
    std::optional<AnalysisPresent> made_from_;

    std::optional<AnalysisRequest> running_;
    std::optional<AnalysisRequest> waiting_;
    bool cancelling_ = false;
    bool abandoned_ = false;

    RangeStep range_step_ = RangeStep::no_data;
    QString range_period_;   // the period a range note names
    QString invalid_reason_;
    UtciStep utci_step_ = UtciStep::applied;
    std::int64_t conflict_warning_ = 0;
    bool scenarios_confirmed_ = false;
};

}  // namespace tavoline
