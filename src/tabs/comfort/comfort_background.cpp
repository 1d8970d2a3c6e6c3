// The comfort page's analysis runner: the requests the model hands out, the background task
// with progress and cancellation, the synchronous road and the busy state.

#include "tabs/comfort/comfort_tab.h"

#include "core/text_format.h"
#include "ui/background_task.h"
#include "ui/prompts.h"
#include "ui/task_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tavoline {

// Without a dataset or a period source, the basis comes back with its other fields at their
// defaults. The mask and the pressure are both computed from the same dataset that is stored here.
ComfortBasis ComfortTab::basis() const {
    ComfortBasis basis;
    basis.epw = main.epw;
    const auto* source = main.link<AnalysisPeriodSource>();
    if (!basis.epw || !source) return basis;
    basis.period = source->_period_text();
    basis.mask = source->_get_mask(*basis.epw);
    const ReferencePressure pressure = source->_reference_pressure(*basis.epw);
    basis.pressure_kpa = pressure.kPa;
    basis.pressure_source = pressure.source;
    return basis;
}

void ComfortTab::_warn_of_conflicts() {
    if (const std::int64_t hours = analysis_->take_conflict_warning(); hours > 0) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("工况时段冲突"),
                          QStringLiteral("当前范围有 %1 小时同时属于多个工况，已排除PMV。").arg(text_format::qgrouped(hours)));
    }
}

// True means that a background run was started, joined or queued. False does not mean that nothing
// happened: with a hidden window the analysis is done within this call and false is still
// returned.
bool ComfortTab::request_analysis(bool show_message, bool force) {
    if (_export_controller->active()) {
        // An export holds the page, so the request is not queued; the busy frame tells the user
        // what is running.
        analysis_busy_frame->duplicate(QStringLiteral("人体热环境报告导出"));
        analysis_busy_frame->show();
        return false;
    }
    if (!window()->isVisible()) {
        refresh_analysis(show_message, force);
        return false;
    }
    std::optional<AnalysisRequest> built = analysis_->request(basis(), force);
    if (!built) return false;
    built->show_message = show_message;
    // The model decides between the three cases, and only start launches a task here; a joined
    // request is served by the run already under way.
    switch (analysis_->submit(*std::move(built))) {
    case ComfortAnalysisModel::Submitted::start:
        _start_analysis(*analysis_->running());
        break;
    case ComfortAnalysisModel::Submitted::joined:
        break;
    case ComfortAnalysisModel::Submitted::waits:
        // The new request stays with the model. When the cancelled run reports its end,
        // _end_background_analysis fetches it and starts it.
        _analysis_controller->cancel();
        analysis_busy_frame->label->setText(QStringLiteral("输入已变化，正在停止上一次分析并按最新输入重新分析…"));
        break;
    }
    return true;
}

// Expects the model to have marked the request as running. Each of the four callbacks tells the
// model how the run ended and then reaches _end_background_analysis, which starts a waiting
// request or ends the busy state.
void ComfortTab::_start_analysis(const AnalysisRequest& request) {
    TaskCallbacks callbacks;
    callbacks.on_success = [this](const std::any& value) {
        // any_cast needs the exact type, so the job declares its outcome as a pointer to const; a
        // pointer to a plain ComfortResult would throw here.
        _background_analysis_succeeded(std::any_cast<std::shared_ptr<const ComfortResult>>(value));
    };
    callbacks.on_failure = [this](const QString& description) { _background_analysis_failed(description); };
    callbacks.on_cancelled = [this] { _background_analysis_cancelled(); };
    callbacks.on_discarded = [this] {
        analysis_->run_discarded();
        _end_background_analysis();
    };
    // The job owns its copy of the request; the model keeps its own for the stale test.
    const bool started = _analysis_controller->start(
        QStringLiteral("人体热环境分析"),
        [request = request](TaskContext& context) mutable {
            // The context goes into the job's own copy, which is why the lambda is mutable.
            request._task_context = &context;
            std::shared_ptr<const ComfortResult> outcome = comfort_calculation::calculate_analysis_request(request);
            // A cancel that arrives late in the calculation is still noticed before the result is
            // handed back.
            context.check_cancelled();
            return outcome;
        },
        std::move(callbacks));
    if (!started) {  // the page is going
        // No callback will follow a refused start, so the model is told here that its run is over.
        analysis_->run_discarded();
        return;
    }
    _set_analysis_busy(true, QStringLiteral("正在后台计算 UTCI、PMV 与气候策略；可取消并保留现有结果。"));
}

// Calculates on the calling thread and returns when the result is in. One basis serves both the
// request and its acceptance, so the two are judged on the same inputs.
void ComfortTab::refresh_analysis(bool show_message, bool force) {
    const ComfortBasis present = basis();
    std::optional<AnalysisRequest> request = analysis_->request(present, force);
    if (!request) return;
    analysis_->accept(comfort_calculation::calculate_analysis_request(*request), *request, present, show_message);
    // The model heard the last of the run under way; its work is not wanted either.
    _analysis_controller->invalidate(true);
    _warn_of_conflicts();
}

// A refresh needs an earlier result, so taking a snapshot never sets off the first analysis.
nlohmann::ordered_json ComfortTab::analysis_snapshot(bool refresh) {
    // A recalculation every 60 s would stall the window; the autosave takes what there is.
    if (refresh && analysis_->result()) refresh_analysis(false, false);
    return analysis_->snapshot(basis());
}

// Unlike analysis_snapshot, this forces the calculation even when no result exists yet.
nlohmann::ordered_json ComfortTab::recalculated_snapshot() {
    refresh_analysis(false, true);
    return analysis_->snapshot(basis(), true);
}

void ComfortTab::_set_analysis_busy(bool busy, const QString& message) {
    if (busy) {
        analysis_busy_frame->show();
        if (!message.isEmpty()) analysis_busy_frame->label->setText(message);
        analysis_busy_frame->progress->setRange(0, 100);
        analysis_busy_frame->progress->setValue(0);
    } else {
        analysis_busy_frame->hide();
    }
    // The run and export buttons and the cancel button are opposites: while a task runs,
    // cancelling is the one action left among them.
    _set_run_buttons_enabled(!busy);
    btn_apply_utci->setText(busy ? QStringLiteral("正在后台分析…") : QStringLiteral("应用UTCI参数并分析"));
    QPushButton* cancel = analysis_busy_frame->cancel_button;
    cancel->setEnabled(busy);
    cancel->setVisible(busy);
    if (busy) cancel->setText(QStringLiteral("取消分析"));
}

// Null buttons are skipped, so this can be called when some of them do not exist.
void ComfortTab::_set_run_buttons_enabled(bool enabled) {
    for (QPushButton* button :
         {btn_apply_utci, btn_apply, btn_sync, btn_reset, btn_csv, btn_xlsx, btn_html, btn_pdf, btn_chart})
        if (button) button->setEnabled(enabled);
}

void ComfortTab::_background_analysis_progress(int percent, const QString& text) {
    // While a request waits, the label speaks of the restart, and late progress from the old run
    // must not overwrite it.
    if (!_analysis_controller->active() || analysis_->has_waiting()) return;
    analysis_busy_frame->progress->setRange(0, 100);
    analysis_busy_frame->progress->setValue(percent);
    if (!text.isEmpty()) analysis_busy_frame->label->setText(text);
}

// When a waiting request follows, the busy state carries over to it and the buttons stay disabled
// between the two runs.
void ComfortTab::_end_background_analysis() {
    if (const std::optional<AnalysisRequest> next = analysis_->start_waiting())
        _start_analysis(*next);
    else
        _set_analysis_busy(false);
}

void ComfortTab::_background_analysis_succeeded(std::shared_ptr<const ComfortResult> outcome) {
    // The basis is read again at this point, since the inputs may have changed while the task ran.
    analysis_->run_succeeded(std::move(outcome), basis());
    // Shown while the busy state is still on.
    _warn_of_conflicts();
    _end_background_analysis();
}

void ComfortTab::_background_analysis_failed(const QString& description) {
    analysis_->run_failed();
    // The run is closed before the message opens, so a waiting request need not wait for the user
    // to answer it.
    _end_background_analysis();
    prompts().detailed_message(this, QMessageBox::Critical, QStringLiteral("人体热环境分析失败"),
                               MessageTexts{QStringLiteral("后台分析未完成，原有结果仍保留。"),
                                            QStringLiteral("请检查输入参数，或导出诊断信息后重试。"), description});
}

// This is also the path by which a changed input gets its new run, after request_analysis has
// cancelled the old one.
void ComfortTab::_background_analysis_cancelled() {
    analysis_->run_cancelled();
    _end_background_analysis();
}

}  // namespace tavoline
