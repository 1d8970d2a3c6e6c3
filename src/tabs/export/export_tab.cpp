/*
 * Builds the export page and sends each button down one of two routes. The quick CSVs are written
 * at once from the live data and end in a prompt. The other exports pass through
 * _start_background_export, which gathers everything the job needs on the GUI thread and hands the
 * controller a closure free of the page. From then on the controller's signals move the progress
 * strip and give the buttons back, while the task callbacks show the prompts. A change of the data
 * invalidates a running job, and the record's committed flag decides whether the strip reports a
 * finished file or an untouched one.
 */
#include "tabs/export/export_tab.h"

#include "core/errors.h"
#include "core/export_writers.h"
#include "tabs/export/export_job.h"
#include "tabs/tab_page.h"
#include "ui/background_task.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/task_progress.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

namespace pb = page_builder;
using pb::guarded_slot;

// Wide enough for the longest text, narrow enough that a button reads as one control.
constexpr int GROUP_WIDTH = 520;

// The controls were created as children of the page; here they move into the box, which then owns
// them. The list order is the order from top to bottom.
QGroupBox* group(const QString& title, std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        layout->addWidget(widget);
    }
    return box;
}

}  // namespace

ExportTab::ExportTab(PageHost& main)
    : TabPage(main),
      _export_controller(new BackgroundTaskController(this, u"export"_s)) {
    // Keeps the strip's own object name: its style sheet addresses it by that name.
    task_progress = new TaskProgressPanel(this);

    chk = pb::check(u"chk"_s, u"导出前自动校验往返一致性（推荐）"_s, true, this);
    btn = pb::button(u"btn"_s, u"选择保存位置并导出 EPW"_s, this);
    auto* note = new QLabel(u"保留常见源数据精度后写出，并校验表头、时间字段、标志串与逐时数值。"_s, this);
    note->setWordWrap(true);
    btn_c = pb::button(u"btn_c"_s, u"导出全部逐时数据 (CSV)"_s, this);
    btn_s = pb::button(u"btn_s"_s, u"导出年度/月度统计摘要 (CSV)"_s, this);
    btn_x = pb::button(u"btn_x"_s, u"导出逐时数据 (Excel .xlsx)"_s, this);
    btn_all = pb::button(u"btn_all"_s, u"导出全部变量 CSV（批量）"_s, this);
    btn_r = pb::button(u"btn_r"_s, u"生成并保存分析报告 (HTML)"_s, this);
    btn_pdf = pb::button(u"btn_pdf"_s, u"生成综合气候报告 (PDF)"_s, this);

    // The three groups side by side, top-aligned, each no wider than reads well.
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    for (QGroupBox* box : {group(u"导出 EPW（格式化 + 自动往返校验）"_s, {chk, btn, note}, this),
                           group(u"导出 CSV"_s, {btn_c, btn_s, btn_x, btn_all}, this),
                           group(u"分析报告"_s, {btn_r, btn_pdf}, this)}) {
        box->setMaximumWidth(GROUP_WIDTH);
        // Equal stretch shares the row until the boxes reach their limit, together at most 3 × 520
        // = 1560 pixels plus gaps. Without the top alignment the shorter groups would be drawn out
        // to the height of the tallest.
        row->addWidget(box, 1, Qt::AlignTop);
    }
    row->addStretch(0);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 10);
    root->setSpacing(10);
    root->addWidget(task_progress);
    root->addLayout(row);
    root->addStretch(1);

    // Ties a button to a member function. The inner lambda takes no argument, so the checked flag
    // that clicked carries is dropped.
    const auto on_click = [this](QPushButton* button, void (ExportTab::*action)()) {
        connect(button, &QPushButton::clicked, this, guarded_slot(this, [this, action] { (this->*action)(); }));
    };
    on_click(btn, &ExportTab::export_epw);
    on_click(btn_c, &ExportTab::export_csv);
    on_click(btn_s, &ExportTab::export_summary);
    on_click(btn_x, &ExportTab::export_xlsx);
    on_click(btn_all, &ExportTab::export_all_csv);
    on_click(btn_r, &ExportTab::export_report);
    on_click(btn_pdf, &ExportTab::export_pdf_report);
    connect(task_progress, &TaskProgressPanel::cancel_requested, this, guarded_slot(this, [this] { _cancel_export(); }));
    _wire_controller();
    main.register_background_controller(_export_controller);
}

// The body runs before the QObject base deletes the page's children, so the strip and the buttons
// still exist during the shutdown.
ExportTab::~ExportTab() {
    // An outcome that arrives after the page is gone must find nothing to call.
    _export_controller->shutdown();
}

SimpleControls ExportTab::simple_controls() const { return {{u"chk"_s, chk}}; }

// Connects the outcomes that end on the strip alone. Failure is not among them: it arrives through
// the on_failure callback, because its text needs the task name and the target.
void ExportTab::_wire_controller() {
    BackgroundTaskController* c = _export_controller;
    connect(c, &BackgroundTaskController::progressed, this,
            guarded_slot(this, [this](int percent, const QString& text) { task_progress->update_progress(percent, text); }));
    // The buttons return on idle and not in each outcome's handler, so a new outcome needs no code
    // for them.
    connect(c, &BackgroundTaskController::idle, this, guarded_slot(this, [this] { _set_buttons_enabled(true); }));
    // A failed read-back check also arrives here, because the job returns normally in that case;
    // only the committed flag tells the two apart.
    connect(c, &BackgroundTaskController::completed, this, guarded_slot(this, [this, c](const QString&, double seconds) {
                // A job that ends without replacing its target is one whose check failed.
                if (c->last_record().committed)
                    task_progress->finish(u"导出完成"_s, seconds);
                else
                    task_progress->cancelled(u"往返校验未通过；现有目标文件保持不变。"_s);
            }));
    connect(c, &BackgroundTaskController::cancelled, this, guarded_slot(this, [this] {
                task_progress->cancelled(u"导出已取消；现有目标文件保持不变。"_s);
            }));
    connect(c, &BackgroundTaskController::discarded, this, guarded_slot(this, [this, c](const QString&, double seconds) {
                // Once the target was replaced the file is whole and written, whatever changed since.
                if (c->last_record().committed)
                    task_progress->finish(u"导出完成"_s, seconds);
                else
                    task_progress->cancelled(u"数据或项目已变化，旧导出任务已丢弃。"_s);
            }));
}

// The two quick CSV buttons are in the list too, so they also wait while a background job runs.
void ExportTab::_set_buttons_enabled(bool enabled) {
    for (QPushButton* button : {btn, btn_c, btn_s, btn_x, btn_all, btn_r, btn_pdf}) button->setEnabled(enabled);
}

// With no job to stop, the strip is hidden only if it speaks of another dataset. The test compares
// objects, not contents: data edited in place keeps its news, while a dataset already freed locks
// to null and differs from the newly loaded one.
void ExportTab::on_data_changed() {
    if (_export_controller->invalidate(true))
        task_progress->cancelling(u"输入数据已变化，正在停止旧导出；旧任务不会覆盖目标文件。"_s);
    else if (_strip_data.lock() != main.epw)
        task_progress->hide();
}

// The data is tested before the dialog opens, so nobody picks a name for nothing. Callers treat an
// empty path as the end of the export and say no more.
QString ExportTab::_choose_target(const QString& title, const QString& proposed, const QString& filter) {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, u"提示"_s, u"请先打开 EPW 文件。"_s);
        return {};
    }
    return prompts().save_file_name(this, title, proposed, filter);
}

// Works on the live data without a snapshot, since the GUI thread is busy until the writer
// returns; there is no progress and no cancelling. Only TavolineError becomes a prompt here, other
// exceptions pass on to the caller.
void ExportTab::_quick_csv(const QString& title, const QString& proposed,
                           void (*writer)(const QString&, const EPWData&)) {
    const QString path = _choose_target(title, proposed, u"CSV (*.csv)"_s);
    if (path.isEmpty()) return;
    try {
        writer(path, *main.epw);
    } catch (const TavolineError& error) {
        prompts().message(this, QMessageBox::Critical, u"导出失败"_s, error.message());
        return;
    }
    prompts().message(this, QMessageBox::Information, u"完成"_s, u"已导出："_s + path);
}

void ExportTab::export_csv() { _quick_csv(u"导出 CSV"_s, u"epw_hourly.csv"_s, &export_writers::write_hourly_csv); }

void ExportTab::export_summary() {
    _quick_csv(u"导出统计摘要"_s, u"epw_summary.csv"_s, &export_writers::write_summary_csv);
}

void ExportTab::export_epw() {
    const QString path =
        _choose_target(u"导出 EPW"_s, tab_page::epw_export_proposal(main, u"modified.epw"_s), u"EPW (*.epw)"_s);
    tab_page::remember_epw_export(main, path);
    // The check box is read here and its value passed on, because the background job must not
    // touch a widget.
    if (!path.isEmpty()) _start_background_export(u"导出并校验EPW"_s, QLatin1StringView(export_job::KIND_EPW), path,
                                                   chk->isChecked());
}

// The shared route of the exports without a read-back check: verify_roundtrip keeps its default of
// false. An empty path ends it quietly, as _choose_target has already spoken if there was no data.
void ExportTab::_background(const QString& title, const QString& proposed, const QString& filter,
                            const QString& task_name, const char* kind) {
    const QString path = _choose_target(title, proposed, filter);
    if (!path.isEmpty()) _start_background_export(task_name, QLatin1StringView(kind), path);
}

void ExportTab::export_xlsx() {
    _background(u"导出 Excel"_s, u"epw_data.xlsx"_s, u"Excel (*.xlsx)"_s, u"导出Excel工作簿"_s, export_job::KIND_XLSX);
}

void ExportTab::export_all_csv() {
    _background(u"批量导出 CSV"_s, u"epw_all_variables.csv"_s, u"CSV (*.csv)"_s, u"导出全部变量CSV"_s,
                export_job::KIND_ALL_CSV);
}

void ExportTab::export_report() {
    _background(u"导出报告"_s, u"tavoline_report.html"_s, u"HTML (*.html)"_s, u"生成HTML分析报告"_s,
                export_job::KIND_HTML);
}

void ExportTab::export_pdf_report() {
    _background(u"导出 PDF 报告"_s, u"climate_report.pdf"_s, u"PDF (*.pdf)"_s, u"生成PDF综合报告"_s,
                export_job::KIND_PDF);
}

// Returns true only when the controller took the job. The tests and the classification come before
// the strip and the buttons change, so an early return has nothing to undo.
bool ExportTab::_start_background_export(const QString& task_name, const QString& kind, const QString& path,
                                         bool verify_roundtrip) {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, u"提示"_s, u"请先打开 EPW 文件。"_s);
        return false;
    }
    // A second request leaves the running job as it is and is only noted on the strip.
    if (_export_controller->active()) {
        task_progress->duplicate(task_name);
        return false;
    }
    // The job reads this snapshot, so later edits of the working data cannot reach a half-written
    // file.
    std::shared_ptr<const EPWData> snapshot = epw_io::immutable_snapshot(main.epw);
    std::optional<nlohmann::ordered_json> classification;
    if (kind == QLatin1StringView(export_job::KIND_HTML) || kind == QLatin1StringView(export_job::KIND_PDF)) {
        try {
            // Done here and not in the job, because it reads the host and another page. Only the
            // resulting JSON crosses to the worker.
            classification = export_job::climate_classification(main, *main.epw);
        } catch (const TavolineError& refusal) {
            prompts().message(this, QMessageBox::Critical, u"导出失败"_s, refusal.message());
            return false;
        }
    }
    const bool verify = verify_roundtrip && kind == QLatin1StringView(export_job::KIND_EPW);
    task_progress->begin(u"正在后台"_s + task_name + u"；可取消，完成前不会替换目标文件。"_s);
    // Held weakly, so the strip does not keep a closed dataset in memory.
    _strip_data = main.epw;
    _set_buttons_enabled(false);

    TaskCallbacks callbacks;
    callbacks.on_success = [this](const std::any& value) {
        // The cast must name exactly the type the job lambda below returns; any_cast throws on any
        // other, and the compiler cannot notice a mismatch.
        const auto& result = std::any_cast<const ExportJobResult&>(value);
        if (export_job::warns(result))
            prompts().message(this, QMessageBox::Warning, u"往返校验未通过"_s, export_job::_success_text(result));
        else
            prompts().message(this, QMessageBox::Information, u"完成"_s, export_job::_success_text(result));
    };
    callbacks.on_failure = [this, task_name, path](const QString& detail) { _show_failure(task_name, path, detail); };
    // The job captures values only and never `this`, so it does not depend on the page's lifetime.
    // The snapshot and the classification are moved in and are empty here afterwards.
    const bool started = _export_controller->start(
        task_name,
        [kind, path, snapshot = std::move(snapshot), classification = std::move(classification),
         verify](TaskContext& context) {
            return export_job::run_export_job(context, kind, path, snapshot, classification, verify);
        },
        std::move(callbacks));
    // A refused start leaves no job whose end would give the buttons back, so it is done here.
    if (!started) _set_buttons_enabled(true);
    return started;
}

void ExportTab::_show_failure(const QString& task_name, const QString& target, const QString& detail) {
    // One phrase serves both the prompt and the strip, so the two agree on the state of the
    // target.
    const QString left = untouched_target_text(target);
    // The prompts have no detail pane; the detail follows the text.
    prompts().message(this, QMessageBox::Critical, u"导出失败"_s,
                      task_name + u"未完成；"_s + left + u"。\n\n"_s + detail);
    task_progress->failed(u"导出失败；"_s + left + u"。"_s);
}

// This is a request only: the buttons stay disabled until the controller is idle, and a job that
// has already committed its file still ends as done.
void ExportTab::_cancel_export() {
    if (!_export_controller->active()) return;
    _export_controller->cancel();
    task_progress->cancelling(u"已请求取消导出；现有目标文件不会被未完成结果替换。"_s);
}

}  // namespace tavoline
