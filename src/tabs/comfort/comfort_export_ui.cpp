/*
 * Takes a comfort report export from the button click to the outcome text on the page. The click
 * asks for a target, a snapshot of the page's result is built, and a background job writes from
 * that snapshot while the page stays usable. The controller's signals and callbacks then report
 * into a strip that the analysis uses too, which is why both controllers are asked before a start
 * or a hide. initialize has to come first: it makes the timer that export_completed later looks up
 * by name.
 */
#include "tabs/comfort/comfort_export_ui.h"

#include "tabs/comfort/comfort_export_jobs.h"
#include "tabs/comfort/comfort_tab.h"

#include "ui/background_task.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/task_progress.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace tavoline {

namespace {

// Milliseconds a finished strip stays readable before the hide timer fires: 2.5 seconds.
constexpr int HIDE_FINISHED_MS = 2500;

// One row per export button. The pointer to member keeps the table constant; the page it applies
// to is given when the clicks are connected.
struct ExportButton {
    QPushButton* ComfortTab::*button;
    const char16_t* title;
    const char16_t* default_name;
    const char16_t* filter;
};

}  // namespace

// Both are needed because the export snapshot reads the EPW as well as the result. The prompt is
// shown here, so a caller just returns on false.
bool ComfortTab::_ensure_result() {
    if (result && main.epw) return true;
    prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先加载EPW并完成分析。"));
    return false;
}

void ComfortExportUi::initialize(ComfortTab& page) {
    BackgroundTaskController* controller = page._export_controller;
    TaskProgressPanel* strip = page.analysis_busy_frame;
    const auto slot = [&page](auto f) { return page_builder::guarded_slot(&page, std::move(f)); };
    QObject::connect(controller, &BackgroundTaskController::progressed, strip, &TaskProgressPanel::update_progress);
    QObject::connect(controller, &BackgroundTaskController::duplicate, strip, &TaskProgressPanel::duplicate);
    // Idle is what enables the run buttons again after a job that did start; export_dialog does it
    // only for a refused start.
    QObject::connect(controller, &BackgroundTaskController::idle, &page, slot([&page] { export_idle(page); }));
    QObject::connect(controller, &BackgroundTaskController::completed, &page,
                     slot([&page](const QString&, double duration) { export_completed(page, duration); }));
    QObject::connect(controller, &BackgroundTaskController::cancelled, &page,
                     slot([&page](const QString&, double) { export_cancelled(page); }));
    QObject::connect(strip, &TaskProgressPanel::cancel_requested, &page, slot([&page] { cancel_export(page); }));

    // No member holds the timer: the page owns it and its object name is the key for findChild, so
    // the two spellings must agree.
    auto* hide_timer = new QTimer(&page);
    hide_timer->setObjectName(QStringLiteral("export_hide_timer"));
    hide_timer->setSingleShot(true);
    hide_timer->setInterval(HIDE_FINISHED_MS);
    QObject::connect(hide_timer, &QTimer::timeout, &page, slot([&page] { hide_finished_progress(page); }));

    static constexpr ExportButton BUTTONS[] = {
        {&ComfortTab::btn_csv, u"导出完整分析", u"tavoline_v86_analysis.csv", u"CSV (*.csv)"},
        {&ComfortTab::btn_xlsx, u"导出完整分析", u"tavoline_v86_analysis.xlsx", u"Excel (*.xlsx)"},
        {&ComfortTab::btn_html, u"导出分析报告", u"tavoline_v86_report.html", u"HTML (*.html)"},
        {&ComfortTab::btn_pdf, u"导出分析报告", u"tavoline_v86_report.pdf", u"PDF (*.pdf)"},
    };
    for (const ExportButton& b : BUTTONS) {
        // The row is copied into the slot; its text pointers refer to literals that live as long
        // as the program.
        QObject::connect(page.*b.button, &QPushButton::clicked, &page, slot([&page, b] {
                             export_dialog(page, QString::fromUtf16(b.title), QString::fromUtf16(b.default_name),
                                           QString::fromUtf16(b.filter));
                         }));
    }
}

// Passes four gates in order: a result exists, no analysis runs, a path was chosen, no export
// runs. Nothing on the page is marked busy until all four are passed.
bool ComfortExportUi::export_dialog(ComfortTab& page, const QString& title, const QString& default_name,
                                    const QString& filter) {
    if (!page._ensure_result()) return false;
    TaskProgressPanel* strip = page.analysis_busy_frame;
    // The strip may have been hidden since its last task, so it is shown again to make the refusal
    // visible.
    const auto refuse = [&](const QString& running) {
        strip->duplicate(running);
        strip->show();
        return false;
    };
    if (page._analysis_controller->active()) return refuse(QStringLiteral("人体热环境分析"));
    // The button's default name decides the format, not what the user types:
    // "tavoline_v86_report.pdf" gives "pdf".
    const QString kind = QFileInfo(default_name).suffix().toLower();
    QString path = page.prompts().save_file_name(&page, title, default_name, filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return false;
    path = comfort_export_jobs::with_suffix(path, kind);
    // Asked after the dialog, because an export may have started while it was open.
    if (page._export_controller->active()) return refuse(QStringLiteral("人体热环境报告导出"));

    // Built before the job starts; the job's function captures this snapshot, the kind and the
    // path, but not the page.
    ComfortExportSnapshot snapshot = comfort_export_jobs::build_snapshot(
        page.result, epw_io::immutable_snapshot(page.main.epw), page.main.origin().file_path,
        page.main.origin().source_sha256, page._independent_result);
    // Set before start, so that the strip has begun its task when the first progress signal
    // arrives.
    set_export_busy(page, true, QStringLiteral("正在后台生成%1；可取消，完成前不会替换目标文件。").arg(default_name));
    TaskCallbacks callbacks;
    callbacks.on_success = [&page, path](const std::any&) {
        page.prompts().message(&page, QMessageBox::Information, QStringLiteral("完成"), QStringLiteral("已导出：%1").arg(path));
    };
    callbacks.on_failure = [&page, path](const QString& message) { export_failed(page, path, message); };
    // An outcome dropped after the target was replaced must not claim that nothing was written.
    callbacks.on_discarded = [&page, controller = page._export_controller] {
        export_discarded(page, controller->last_record().committed, controller->last_record().duration_seconds);
    };
    const bool started = page._export_controller->start(
        QStringLiteral("人体热环境%1导出").arg(kind.toUpper()),
        [kind, path, snapshot = std::move(snapshot)](TaskContext& context) {
            return comfort_export_jobs::run_export_job(context, kind, path, snapshot);
        },
        std::move(callbacks));
    if (!started) set_export_busy(page, false);
    return started;
}

// Leaving the busy state touches the buttons alone; the strip keeps its last text, and the message
// is ignored.
void ComfortExportUi::set_export_busy(ComfortTab& page, bool busy, const QString& message) {
    TaskProgressPanel* strip = page.analysis_busy_frame;
    if (busy) {
        strip->begin(message);
        strip->cancel_button->show();
    }
    page._set_run_buttons_enabled(!busy);
}

void ComfortExportUi::cancel_export(ComfortTab& page) {
    // The text changes only if the controller accepts the request.
    if (page._export_controller->cancel())
        page.analysis_busy_frame->cancelling(QStringLiteral("已请求取消导出；现有目标文件不会被未完成结果替换。"));
}

void ComfortExportUi::export_idle(ComfortTab& page) { set_export_busy(page, false); }

void ComfortExportUi::export_completed(ComfortTab& page, double duration) {
    page.analysis_busy_frame->finish(QStringLiteral("人体热环境报告导出完成"), duration);
    if (auto* timer = page.findChild<QTimer*>(QStringLiteral("export_hide_timer"))) timer->start();
}

void ComfortExportUi::export_cancelled(ComfortTab& page) {
    page.analysis_busy_frame->cancelled(QStringLiteral("导出已取消；现有目标文件保持不变。"));
}

// A committed job has put its file in place, so it is reported as completed, hide timer included.
void ComfortExportUi::export_discarded(ComfortTab& page, bool committed, double duration) {
    if (committed) {
        export_completed(page, duration);
        return;
    }
    page.analysis_busy_frame->cancelled(QStringLiteral("输入或项目已变化，旧导出任务已丢弃。"));
}

void ComfortExportUi::export_failed(ComfortTab& page, const QString& target, const QString& message) {
    const QString left = untouched_target_text(target);
    page.analysis_busy_frame->failed(QStringLiteral("导出失败；%1。").arg(left));
    page.prompts().message(&page, QMessageBox::Critical, QStringLiteral("导出失败"),
                           QStringLiteral("报告未完成；%1。\n\n%2").arg(left, message));
}

// An export or analysis started within the 2.5 seconds owns the strip by now, so it stays.
void ComfortExportUi::hide_finished_progress(ComfortTab& page) {
    if (!page._export_controller->active() && !page._analysis_controller->active()) page.analysis_busy_frame->hide();
}

}  // namespace tavoline
