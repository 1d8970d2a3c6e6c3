/*
 * Keeps the state around a comfort analysis without running the analysis itself: edited and
 * applied inputs, the last result, one running and one waiting request, and the steps that notes()
 * turns into text. request() checks the applied inputs and builds a request, submit() starts,
 * joins or queues it, and a run's end comes back through one of the run_ methods. A successful run
 * is judged against the inputs of that moment before its result replaces the old one.
 * start_waiting() then promotes the queued request. Staleness rests on the revision, the cache key
 * and the present recorded with the result, which are stored and dropped together with it.
 */
#include "core/comfort_analysis_model.h"

#include "core/errors.h"
#include "core/text_format.h"

#include <utility>

namespace tavoline {
namespace {

using text_format::qgrouped;

const QString NO_VALID_RECORD = QStringLiteral("所选时段没有可用于人体热环境分析的有效记录。");
const QString UTCI_TITLE = QStringLiteral("UTCI室外辐射情景 · %1");
const QString RANGE_LABEL = QStringLiteral("焓湿图当前范围：%1");

}  // namespace

// applied_specs_ is copied from the member edited_specs_, so edited_specs_ must be declared first:
// members are initialised in declaration order, not in the order of this list.
ComfortAnalysisModel::ComfortAnalysisModel(QObject* parent)
    : QObject(parent), edited_specs_(comfort_inputs::default_specs()), applied_specs_(edited_specs_) {}

// ---------------------------------------------------------------------------------------
// Inputs

void ComfortAnalysisModel::set_edited_specs(ScenarioSpecs specs) {
    // Only the edited copy moves. dirty_ stays as it is, because keys, requests and signatures are
    // built from applied_specs_.
    edited_specs_ = std::move(specs);
    Q_EMIT changed();
}

void ComfortAnalysisModel::apply_specs() {
    applied_specs_ = edited_specs_;
    dirty_ = true;
    // The specs that failed have been replaced, so the invalid step is lifted. request() keeps the
    // old result when it meets invalid inputs, so there may still be one to show. Other steps stay
    // untouched.
    if (range_step_ == RangeStep::invalid_inputs) range_step_ = result_ ? RangeStep::result : RangeStep::awaiting;
    Q_EMIT changed();
}

void ComfortAnalysisModel::set_draft_utci(const UtciSettings& draft) {
    draft_utci_ = draft;
    // Once set from the form, the draft no longer counts as restored from a project; notes() words
    // the two cases differently.
    draft_restored_ = false;
    Q_EMIT changed();
}

void ComfortAnalysisModel::apply_utci() {
    applied_utci_ = draft_utci_;
    dirty_ = true;
    // Stays submitted until an outcome is judged or the run ends otherwise; notes() shows it as
    // being analysed only while a run or a waiting request counts as busy.
    utci_step_ = UtciStep::submitted;
    Q_EMIT changed();
}

void ComfortAnalysisModel::load_inputs(ScenarioSpecs edited, ScenarioSpecs applied, const UtciSettings& applied_utci,
                                       const UtciSettings& draft, InputsFrom from) {
    edited_specs_ = std::move(edited);
    applied_specs_ = std::move(applied);
    applied_utci_ = applied_utci;
    draft_utci_ = draft;
    draft_restored_ = from == InputsFrom::project;
    utci_step_ = from == InputsFrom::project ? UtciStep::restored : UtciStep::applied;
    dirty_ = true;
    scenarios_confirmed_ = false;
    // A project's inputs were not those of the result on show; the defaults are analysed at once.
    if (from == InputsFrom::project) {
        drop_result();
        // Loading inputs brings no weather data, so no_data must survive it.
        if (range_step_ != RangeStep::no_data) range_step_ = RangeStep::awaiting;
    }
    Q_EMIT changed();
}

void ComfortAnalysisModel::data_changed(bool has_data) {
    // The revision goes into the cache key and into AnalysisPresent, which ties requests and
    // results to the data they were made from.
    ++revision_;
    dirty_ = true;
    drop_result();
    scenarios_confirmed_ = false;
    // What the last run came to was about the data that is gone.
    utci_step_ = UtciStep::applied;
    range_step_ = has_data ? RangeStep::awaiting : RangeStep::no_data;
    Q_EMIT changed();
}

// The key and the present describe result_ and must not outlive it. No signal is sent here:
// callers first move range_step_ to a step that needs no result, then emit.
void ComfortAnalysisModel::drop_result() {
    result_.reset();
    cache_key_.reset();
    made_from_.reset();
}

// ---------------------------------------------------------------------------------------
// Requests

ComfortCacheKey ComfortAnalysisModel::key_of(const ComfortBasis& basis) const {
    // Dereferences basis.epw, so callers check it first. An absent period becomes an empty string.
    return comfort_calculation::make_cache_key(basis.epw->instance_id(), revision_, basis.period.value_or(QString()),
                                               basis.mask, basis.pressure_kpa, applied_specs_, applied_utci_);
}

// Unlike key_of(), this accepts a basis without weather data. The signature comes from the applied
// specs, so edits not yet applied do not make a running request stale.
AnalysisPresent ComfortAnalysisModel::present_of(const ComfortBasis& basis) const {
    AnalysisPresent present;
    present.revision = revision_;
    if (basis.epw) present.epw_id = basis.epw->instance_id();
    present.period = basis.period;
    present.utci_settings = applied_utci_;
    present.scenario_signature = comfort_inputs::signature_text(comfort_inputs::scenarios_to_json(applied_specs_));
    return present;
}

// Gives nothing in four cases: no data, no selected record, a result that is already up to date,
// or invalid scenarios. The up-to-date case alone changes no state and emits nothing; the others
// set a range step that explains the refusal. A request that is returned is not yet registered as
// running; submit() does that.
std::optional<AnalysisRequest> ComfortAnalysisModel::request(const ComfortBasis& basis, bool force) {
    if (!basis.epw || !basis.period) {
        drop_result();
        range_step_ = RangeStep::no_data;
        Q_EMIT changed();
        return std::nullopt;
    }
    if (!basis.mask.any()) {
        // The old result's range texts would describe records that are no longer chosen.
        drop_result();
        range_step_ = RangeStep::no_record;
        // With the result dropped, the label can no longer take the period from it, so the period
        // is stored separately.
        range_period_ = *basis.period;
        Q_EMIT changed();
        return std::nullopt;
    }
    ComfortCacheKey key = key_of(basis);
    // Both tests are needed. dirty_ forces a new run even for an equal key, for example after a
    // cancelled one; the key catches a changed mask, period or pressure, which arrive with the
    // basis and pass through no setter here.
    if (!force && !dirty_ && result_ && cache_key_ == key) return std::nullopt;

    std::vector<IndoorScenario> scenarios;
    try {
        scenarios = comfort_inputs::scenarios_from_specs(applied_specs_);
    } catch (const TavolineError& error) {
        // Stored scenarios are not validated on load; one that fails stops the request here.
        dirty_ = true;
        // The previous result is kept, so the range label can still name its period while the
        // detail gives the reason.
        range_step_ = RangeStep::invalid_inputs;
        invalid_reason_ = error.message();
        Q_EMIT changed();
        return std::nullopt;
    }
    AnalysisRequest request;
    request.revision = revision_;
    request.epw_id = basis.epw->instance_id();
    // The period and the signature are copied out of the key before it is moved into the request;
    // moving it first would leave them unspecified.
    request.period = key.period;
    request.scenario_signature = key.defs;
    request.cache_key = std::move(key);
    request.pressure_kpa = basis.pressure_kpa;
    request.pressure_source = basis.pressure_source;
    request.period_mask = basis.mask;
    request.epw = epw_io::immutable_snapshot(basis.epw);
    request.scenarios = std::move(scenarios);
    request.scenario_inputs = applied_specs_;
    request.utci_settings = applied_utci_;
    return request;
}

// At most one request runs and one waits. On start the caller must launch the run; on joined or
// waits there is nothing to launch yet.
ComfortAnalysisModel::Submitted ComfortAnalysisModel::submit(AnalysisRequest request) {
    if (!running_) {
        running_ = std::move(request);
        cancelling_ = false;
        abandoned_ = false;
        Q_EMIT changed();
        return Submitted::start;
    }
    // Joining only merges the message flag, so a message wanted by either request is still shown.
    // Where a request waits, the new one is compared with that one alone: with A running and B
    // waiting, a new A replaces B rather than joining the running A.
    const auto join = [&request](AnalysisRequest& into) {
        if (!(into.cache_key == request.cache_key)) return false;
        into.show_message = into.show_message || request.show_message;
        return true;
    };
    // A run that ends unheard cannot be joined.
    if (waiting_ ? join(*waiting_) : !abandoned_ && join(*running_)) return Submitted::joined;
    // Other inputs: the result under way is no longer wanted.
    if (waiting_) request.show_message = request.show_message || waiting_->show_message;
    // The newest inputs win: an earlier waiting request is overwritten, and only its wish for a
    // message carries over.
    waiting_ = std::move(request);
    Q_EMIT changed();
    return Submitted::waits;
}

// Overwrites running_ without a check, so call it after the previous run has ended. The caller
// gets a copy, while running_ stays for later joins and for judging the outcome.
std::optional<AnalysisRequest> ComfortAnalysisModel::start_waiting() {
    if (!waiting_) return std::nullopt;
    running_ = std::move(waiting_);
    // Moving from an optional leaves it engaged with a moved-from value; without the reset,
    // waiting_ would still test true.
    waiting_.reset();
    cancelling_ = false;
    abandoned_ = false;
    Q_EMIT changed();
    return running_;
}

// ---------------------------------------------------------------------------------------
// Outcomes

bool ComfortAnalysisModel::accept(std::shared_ptr<const ComfortResult> outcome, const AnalysisRequest& request,
                                  const ComfortBasis& present, bool show_message) {
    // The outcome given here takes the place of the run under way, so that run is abandoned first
    // and cannot be judged over it later. Its waiting request goes with it.
    if (running_) abandon_run();
    return judge(std::move(outcome), request, present, show_message);
}

// Returns true only when the outcome becomes the result. A stale outcome is refused and leaves the
// old result in place; a null outcome that is not stale means no usable record and drops the old
// result.
bool ComfortAnalysisModel::judge(std::shared_ptr<const ComfortResult> outcome, const AnalysisRequest& request,
                                 const ComfortBasis& present, bool show_message) {
    const AnalysisPresent now = present_of(present);
    conflict_warning_ = 0;
    if (comfort_calculation::analysis_request_is_stale(request, now)) {
        // The result on show already matches the present inputs, so a late stale outcome changes
        // neither it nor the range texts.
        if (result_ && made_from_ == now) return false;
        dirty_ = true;
        range_step_ = RangeStep::discarded;
        range_period_ = present.period.value_or(QString());
        Q_EMIT changed();
        return false;
    }
    if (!outcome) {
        drop_result();
        dirty_ = true;
        range_step_ = RangeStep::no_record;
        range_period_ = request.period;
        Q_EMIT changed();
        return false;
    }
    result_ = std::move(outcome);
    cache_key_ = request.cache_key;
    made_from_ = now;
    // A request that waits for the run under way and would only repeat this result, or one
    // made from inputs that have moved on, is not wanted any more.
    if (waiting_ && (waiting_->cache_key == request.cache_key || comfort_calculation::analysis_request_is_stale(*waiting_, now)))
        waiting_.reset();
    dirty_ = false;
    range_step_ = RangeStep::result;
    // Other steps stay as they are here, since an outcome may arrive through accept() with no UTCI
    // submission behind it.
    if (utci_step_ == UtciStep::submitted) utci_step_ = UtciStep::done;
    scenarios_confirmed_ = false;
    if (show_message) {
        // Scenario conflicts replace the confirmation: a message reports either the conflicting
        // hours or success.
        if (result_->indoor.conflict_hours > 0) conflict_warning_ = result_->indoor.conflict_hours;
        else scenarios_confirmed_ = true;
    }
    Q_EMIT changed();
    return true;
}

// An outcome is judged only when nothing waits and the run was not abandoned; otherwise it is
// dropped unheard. The running slot is freed either way.
void ComfortAnalysisModel::run_succeeded(std::shared_ptr<const ComfortResult> outcome, const ComfortBasis& present) {
    // A run that finished as it was being stopped for newer inputs: they follow at once.
    if (running_ && !waiting_ && !abandoned_) {
        // A copy, because judge() emits changed() and a listener could alter running_ meanwhile.
        const AnalysisRequest request = *running_;
        // Superseded means that a result for the present inputs arrived by another way while this
        // run went on. judge() then refuses quietly, and the UTCI step is left alone too.
        const bool superseded = result_ && made_from_ == present_of(present) &&
                                comfort_calculation::analysis_request_is_stale(request, present_of(present));
        // Read before the move, which leaves outcome null.
        const bool had_outcome = outcome != nullptr;
        if (judge(std::move(outcome), request, present, request.show_message))
            utci_step_ = UtciStep::done;
        else if (!superseded)
            utci_step_ = !had_outcome && range_step_ == RangeStep::no_record ? UtciStep::no_record : UtciStep::discarded;
    }
    end_run();
}

void ComfortAnalysisModel::run_failed() {
    // Without this, the next request with an unchanged key would be skipped as up to date. The old
    // result stays.
    dirty_ = true;
    if (!abandoned_) utci_step_ = UtciStep::failed;
    end_run();
}

void ComfortAnalysisModel::run_cancelled() {
    dirty_ = true;
    // Cancelled to make room for newer inputs: those run next and say what they come to.
    if (!waiting_ && !abandoned_) utci_step_ = UtciStep::cancelled;
    end_run();
}

// Frees the slot without setting dirty_ or touching either step.
void ComfortAnalysisModel::run_discarded() { end_run(); }

void ComfortAnalysisModel::cancel_requested() {
    waiting_.reset();
    // Only a flag: the run keeps its slot until one of the run_ methods reports its end.
    if (running_) cancelling_ = true;
    Q_EMIT changed();
}

void ComfortAnalysisModel::abandon_run() {
    waiting_.reset();
    // The run still occupies the slot, so a new request waits rather than starts, but its outcome,
    // failure or cancellation no longer reaches the notes.
    if (running_) abandoned_ = true;
    Q_EMIT changed();
}

// waiting_ is left in place for start_waiting().
void ComfortAnalysisModel::end_run() {
    running_.reset();
    cancelling_ = false;
    abandoned_ = false;
    Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------
// Reads

bool ComfortAnalysisModel::result_is_current(const ComfortBasis& present) const {
    // The null checks must come before key_of(), which dereferences epw. dirty_ is not consulted:
    // after a cancelled run with the same inputs, the kept result still counts as current.
    return result_ && cache_key_ && present.epw && present.period && key_of(present) == *cache_key_;
}

QString ComfortAnalysisModel::current_range_label() const {
    if (result_) return RANGE_LABEL.arg(result_->period);
    if (running_) return RANGE_LABEL.arg(running_->period);
    return QStringLiteral("已载入数据 · 进入本页后同步焓湿图范围");
}

ComfortNotes ComfortAnalysisModel::notes() const {
    ComfortNotes notes;
    switch (range_step_) {
    case RangeStep::no_data:
        notes.range_label = QStringLiteral("尚未载入 EPW");
        notes.range_detail = QStringLiteral("请先打开气象文件。");
        break;
    case RangeStep::awaiting:
        notes.range_label = current_range_label();
        notes.range_detail = QStringLiteral("分析结果尚未计算。");
        break;
    case RangeStep::result:
        notes.range_label = current_range_label();
        // result_ is dereferenced unchecked. This holds because the result step is set only while
        // a result exists, and whoever drops the result moves away from that step.
        notes.range_detail = QStringLiteral("有效 %1 小时 · 排除 %2 · 参考压力 %3 kPa（%4）")
                                 .arg(qgrouped(result_->count), qgrouped(result_->omitted),
                                      text_format::qfixed(result_->pressure_kpa, 3), result_->pressure_source);
        break;
    case RangeStep::no_record:
        notes.range_label = RANGE_LABEL.arg(range_period_);
        notes.range_detail = NO_VALID_RECORD;
        break;
    case RangeStep::discarded:
        // A refused outcome may leave an older result on show; the label then names that result's
        // period, not the one at the time of the refusal.
        notes.range_label = result_ ? current_range_label() : RANGE_LABEL.arg(range_period_);
        notes.range_detail = QStringLiteral("计算期间数据或筛选范围发生变化，本次旧结果已丢弃；请重新分析。");
        break;
    case RangeStep::invalid_inputs:
        notes.range_label = current_range_label();
        notes.range_detail = QStringLiteral("参数待检查：%1").arg(invalid_reason_);
        break;
    }

    struct Shown {
        const char16_t* state;
        const char16_t* note;
    };
    // Indexed by the numeric value of UtciStep, so the rows must keep the order of its
    // enumerators, and a new step needs a row at its own position.
    static constexpr Shown UTCI_SHOWN[] = {
        {u"已应用", u"参数已应用"},
        {u"已应用", u"参数已应用；UTCI与连续风险时段使用此设置。"},
        {u"已应用", u"参数已应用"},  // submitted, once nothing runs for it
        {u"已应用", u"分析完成；UTCI、遮阳改善与连续风险时段已更新。"},
        {u"待重新分析", u"输入已变化，本次旧结果未应用。"},
        {u"待重新分析", u"所选时段没有可用于人体热环境分析的有效记录。"},
        {u"分析失败", u"分析失败；原有结果未被覆盖。"},
        {u"待重新分析", u"分析已取消；上一次完整结果仍保留，可修改参数后重新分析。"},
    };
    const Shown& shown = UTCI_SHOWN[static_cast<int>(utci_step_)];
    QString state = QString::fromUtf16(shown.state);
    notes.utci_note = QString::fromUtf16(shown.note);
    // An abandoned run does not count as busy, but a request waiting behind it does.
    const bool busy = (running_ && !abandoned_) || waiting_;
    if (utci_step_ == UtciStep::submitted && busy) state = QStringLiteral("正在分析");
    if (cancelling_ && !abandoned_) notes.utci_note = QStringLiteral("已请求取消；正在结束当前计算阶段，原有结果不会被覆盖。");
    else if (busy) notes.utci_note = QStringLiteral("正在后台计算，完成后将自动更新图表与连续风险时段。");
    // A draft in the form stays pending whatever the last run did: its values are not those
    // of the result on show.
    if (draft_utci_ != applied_utci_) {
        state = QStringLiteral("待应用");
        notes.utci_note = draft_restored_ ? QStringLiteral("已恢复尚未应用的参数草稿；当前结果仍使用上一次已应用设置。")
                                          : QStringLiteral("参数已修改；当前图表仍使用上一次已应用设置。");
    }
    notes.utci_title = UTCI_TITLE.arg(state);

    // Invalid inputs count as pending even when edited and applied specs are equal, since the
    // applied ones could not be used.
    const bool pmv_pending = edited_specs_ != applied_specs_ || range_step_ == RangeStep::invalid_inputs;
    notes.pmv_title = pmv_pending ? QStringLiteral("室内PMV人工设定工况 · 待应用")
                                  : QStringLiteral("室内PMV人工设定工况 · %1套 · 已应用").arg(applied_specs_.size());
    return notes;
}

// Gives an empty object when there is no current result, or while a run is under way unless
// ignore_running is set.
nlohmann::ordered_json ComfortAnalysisModel::snapshot(const ComfortBasis& present, bool ignore_running) const {
    // A snapshot stands for the inputs it was made from: once the period, the pressure or an
    // applied input has moved on, a recalculation from the saved inputs could not reproduce it.
    if (!result_ || (running_ && !ignore_running) || !result_is_current(present)) return nlohmann::ordered_json::object();
    const ComfortResult& r = *result_;
    // Turns row positions into source record indices; a null mask takes every row. With source
    // indices 0, 5, 9 and a mask holding rows 1 and 2, the output is 5, 9.
    const auto indices = [&r](const BoolMask* mask) {
        std::vector<std::int64_t> out;
        for (Eigen::Index p = 0; p < r.count; ++p)
            if (!mask || (*mask)[p]) out.push_back(r.source_indices[p]);
        return out;
    };
    nlohmann::ordered_json strategies = nlohmann::ordered_json::object();
    for (const auto& [key, mask] : r.strategy_masks)
        strategies[key.toStdString()] = {{"hours", std::int64_t(mask.count())}, {"source_indices", indices(&mask)}};
    // The pressure passes through text to round it to six decimals, so 101.3250004 is stored as
    // 101.325.
    return {{"analysis_schema", 3},
            {"methods", r.method_manifest},
            {"period", r.period.toStdString()},
            {"reference_pressure_kpa", text_format::qfixed(r.pressure_kpa, 6).toDouble()},
            {"pressure_source", r.pressure_source.toStdString()},
            {"source_indices", indices(nullptr)},
            {"strategies", std::move(strategies)},
            {"strategy_union_hours", r.strategy_union_hours},
            {"utci_sun_valid_hours", r.outdoor.summary.valid_sun_hours},
            {"indoor_comfortable_hours", r.indoor.comfortable_hours}};
}

}  // namespace tavoline
