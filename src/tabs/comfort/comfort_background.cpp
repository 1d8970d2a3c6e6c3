// The comfort page's analysis runner: building requests, the background task with progress
// and cancellation, the stale test at acceptance and the busy state.

#include "tabs/comfort/comfort_tab.h"

#include "tabs/comfort/comfort_result_model.h"

#include "core/errors.h"
#include "core/text_format.h"
#include "ui/background_task.h"
#include "ui/guard.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/task_progress.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tavoline {
namespace {

using text_format::qgrouped;

const QString NO_VALID_RECORD = QStringLiteral("所选时段没有可用于人体热环境分析的有效记录。");

}  // namespace

ComfortCacheKey ComfortTab::_make_cache_key(const BoolMask& mask, double pressure_kpa) const {
    const auto* source = main.link<AnalysisPeriodSource>();
    return comfort_calculation::make_cache_key(main.epw->instance_id(), _data_revision, source->_period_text(), mask,
                                               pressure_kpa, _applied_specs, _applied_utci);
}

void ComfortTab::_clear_result() {
    result.reset();
    result_model->set_result(nullptr);
    // The scenario rows must not keep hours of a result that is gone.
    _update_scenarios();
}

std::optional<AnalysisRequest> ComfortTab::_build_analysis_request(bool force) {
    const auto* source = main.link<AnalysisPeriodSource>();
    if (!main.epw || !source) {
        _clear_result();
        range_label->setText(QStringLiteral("尚未载入 EPW"));
        range_detail->setText(QStringLiteral("请先打开气象文件。"));
        return std::nullopt;
    }
    BoolMask mask = source->_get_mask(*main.epw);
    if (!mask.any()) {
        // The old result's range texts would describe records that are no longer chosen.
        _clear_result();
        _show_no_result(NO_VALID_RECORD);
        range_label->setText(QStringLiteral("焓湿图当前范围：%1").arg(source->_period_text()));
        range_detail->setText(NO_VALID_RECORD);
        return std::nullopt;
    }
    const ReferencePressure pressure = source->_reference_pressure(*main.epw);
    ComfortCacheKey key = _make_cache_key(mask, pressure.kPa);
    if (!force && !_dirty && result && _cache_key == key) return std::nullopt;

    std::vector<IndoorScenario> scenarios;
    try {
        scenarios = comfort_inputs::scenarios_from_specs(_applied_specs);
    } catch (const TavolineError& error) {
        // Stored scenarios are not validated on load; one that fails stops the request here.
        _dirty = true;
        range_detail->setText(QStringLiteral("参数待检查：%1").arg(error.message()));
        section_pmv->setTitle(QStringLiteral("室内PMV人工设定工况 · 待应用"));
        return std::nullopt;
    }
    AnalysisRequest request;
    request.revision = _data_revision;
    request.epw_id = main.epw->instance_id();
    request.period = key.period;
    request.scenario_signature = key.defs;
    request.cache_key = std::move(key);
    request.pressure_kpa = pressure.kPa;
    request.pressure_source = pressure.source;
    request.period_mask = std::move(mask);
    request.epw = epw_io::immutable_snapshot(main.epw);
    request.scenarios = std::move(scenarios);
    request.scenario_inputs = _applied_specs;
    request.utci_settings = _applied_utci;
    return request;
}

AnalysisPresent ComfortTab::_analysis_present() const {
    AnalysisPresent present;
    present.revision = _data_revision;
    if (main.epw) present.epw_id = main.epw->instance_id();
    if (const auto* source = main.link<AnalysisPeriodSource>()) present.period = source->_period_text();
    present.utci_settings = _applied_utci;
    present.scenario_signature = comfort_inputs::signature_text(comfort_inputs::scenarios_to_json(_applied_specs));
    return present;
}

bool ComfortTab::_accept_analysis_result(std::shared_ptr<const ComfortResult> outcome, const AnalysisRequest& request,
                                         bool show_message) {
    if (comfort_calculation::analysis_request_is_stale(request, _analysis_present())) {
        _dirty = true;
        range_detail->setText(QStringLiteral("计算期间数据或筛选范围发生变化，本次旧结果已丢弃；请重新分析。"));
        return false;
    }
    if (!outcome) {
        _clear_result();
        _show_no_result(NO_VALID_RECORD);
        _dirty = true;
        range_label->setText(QStringLiteral("焓湿图当前范围：%1").arg(request.period));
        range_detail->setText(NO_VALID_RECORD);
        return false;
    }
    result = std::move(outcome);
    _cache_key = request.cache_key;
    _dirty = false;
    range_label->setText(QStringLiteral("焓湿图当前范围：%1").arg(result->period));
    range_detail->setText(QStringLiteral("有效 %1 小时 · 排除 %2 · 参考压力 %3 kPa（%4）")
                              .arg(qgrouped(result->count), qgrouped(result->omitted),
                                   text_format::qfixed(result->pressure_kpa, 3), result->pressure_source));
    _update_all_results();
    if (show_message) {
        if (result->indoor.conflict_hours > 0) {
            prompts().message(this, QMessageBox::Warning, QStringLiteral("工况时段冲突"),
                              QStringLiteral("当前范围有 %1 小时同时属于多个工况，已排除PMV。")
                                  .arg(qgrouped(result->indoor.conflict_hours)));
        } else {
            scenario_note->setText(QStringLiteral("已应用工况并完成分析；重复进入本页将直接使用缓存。"));
        }
    }
    return true;
}

bool ComfortTab::request_analysis(bool show_message, bool force) {
    if (_export_controller->active()) {
        analysis_busy_frame->duplicate(QStringLiteral("人体热环境报告导出"));
        analysis_busy_frame->show();
        return false;
    }
    if (!window()->isVisible()) {
        refresh_analysis(show_message, force);
        return false;
    }
    std::optional<AnalysisRequest> built = _build_analysis_request(force);
    if (!built) return false;
    built->show_message = show_message;
    if (_analysis_controller->active())
        _queue_analysis(*std::move(built));
    else
        _start_analysis(*std::move(built));
    return true;
}

void ComfortTab::_start_analysis(AnalysisRequest request) {
    _analysis_request = std::move(request);
    TaskCallbacks callbacks;
    callbacks.on_success = [this](const std::any& value) {
        _background_analysis_succeeded(std::any_cast<std::shared_ptr<const ComfortResult>>(value));
    };
    callbacks.on_failure = [this](const QString& description) { _background_analysis_failed(description); };
    callbacks.on_cancelled = [this] { _background_analysis_cancelled(); };
    callbacks.on_discarded = [this] { _end_background_analysis(); };
    // The job owns its copy of the request; the page keeps its own for the stale test.
    const bool started = _analysis_controller->start(
        QStringLiteral("人体热环境分析"),
        [request = *_analysis_request](TaskContext& context) mutable {
            request._task_context = &context;
            std::shared_ptr<const ComfortResult> outcome = comfort_calculation::calculate_analysis_request(request);
            context.check_cancelled();
            return outcome;
        },
        std::move(callbacks));
    if (!started) {  // the page is going
        _analysis_request.reset();
        return;
    }
    _set_analysis_busy(true, QStringLiteral("正在后台计算 UTCI、PMV 与气候策略；可取消并保留现有结果。"));
    utci_apply_note->setText(QStringLiteral("正在后台计算，完成后将自动更新图表与连续风险时段。"));
}

void ComfortTab::_queue_analysis(AnalysisRequest request) {
    const auto join = [&request](AnalysisRequest& into) {
        if (!(into.cache_key == request.cache_key)) return false;
        into.show_message = into.show_message || request.show_message;
        return true;
    };
    if (_waiting_request ? join(*_waiting_request) : _analysis_request && join(*_analysis_request)) return;
    // Other inputs: the result under way is no longer wanted.
    if (_waiting_request) request.show_message = request.show_message || _waiting_request->show_message;
    _waiting_request = std::move(request);
    _analysis_controller->cancel();
    analysis_busy_frame->label->setText(QStringLiteral("输入已变化，正在停止上一次分析并按最新输入重新分析…"));
}

bool ComfortTab::_start_waiting_analysis() {
    if (!_waiting_request) return false;
    AnalysisRequest request = *std::move(_waiting_request);
    _waiting_request.reset();
    _start_analysis(std::move(request));
    return true;
}

void ComfortTab::refresh_analysis(bool show_message, bool force) {
    std::optional<AnalysisRequest> request = _build_analysis_request(force);
    if (!request) return;
    _accept_analysis_result(comfort_calculation::calculate_analysis_request(*request), *request, show_message);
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
    _set_run_buttons_enabled(!busy);
    btn_apply_utci->setText(busy ? QStringLiteral("正在后台分析…") : QStringLiteral("应用UTCI参数并分析"));
    QPushButton* cancel = analysis_busy_frame->cancel_button;
    cancel->setEnabled(busy);
    cancel->setVisible(busy);
    if (busy) cancel->setText(QStringLiteral("取消分析"));
}

void ComfortTab::_set_run_buttons_enabled(bool enabled) {
    for (QPushButton* button :
         {btn_apply_utci, btn_apply, btn_sync, btn_reset, btn_csv, btn_xlsx, btn_html, btn_pdf, btn_chart})
        if (button) button->setEnabled(enabled);
}

void ComfortTab::_background_analysis_progress(int percent, const QString& text) {
    if (!_analysis_controller->active() || _waiting_request) return;
    analysis_busy_frame->progress->setRange(0, 100);
    analysis_busy_frame->progress->setValue(percent);
    if (!text.isEmpty()) analysis_busy_frame->label->setText(text);
}

void ComfortTab::_end_background_analysis() {
    _analysis_request.reset();
    if (!_start_waiting_analysis()) _set_analysis_busy(false);
}

void ComfortTab::_background_analysis_succeeded(std::shared_ptr<const ComfortResult> outcome) {
    // A run that finished as it was being stopped for newer inputs: they follow at once.
    if (_analysis_request && !_waiting_request) {
        const AnalysisRequest request = *_analysis_request;
        // A period without valid records is no change of the inputs.
        const bool no_record =
            !outcome && !comfort_calculation::analysis_request_is_stale(request, _analysis_present());
        if (_accept_analysis_result(std::move(outcome), request, request.show_message)) {
            _show_utci_state(QStringLiteral("已应用"), QStringLiteral("分析完成；UTCI、遮阳改善与连续风险时段已更新。"));
        } else {
            _show_utci_state(QStringLiteral("待重新分析"),
                             no_record ? NO_VALID_RECORD : QStringLiteral("输入已变化，本次旧结果未应用。"));
        }
    }
    _end_background_analysis();
}

void ComfortTab::_background_analysis_failed(const QString& description) {
    _end_background_analysis();
    _dirty = true;
    _show_utci_state(QStringLiteral("分析失败"), QStringLiteral("分析失败；原有结果未被覆盖。"));
    prompts().detailed_message(this, QMessageBox::Critical, QStringLiteral("人体热环境分析失败"),
                               MessageTexts{QStringLiteral("后台分析未完成，原有结果仍保留。"),
                                            QStringLiteral("请检查输入参数，或导出诊断信息后重试。"), description});
}

void ComfortTab::_background_analysis_cancelled() {
    _dirty = true;
    _analysis_request.reset();
    if (_start_waiting_analysis()) return;
    _set_analysis_busy(false);
    _show_utci_state(QStringLiteral("待重新分析"), QStringLiteral("分析已取消；上一次完整结果仍保留，可修改参数后重新分析。"));
}

}  // namespace tavoline
