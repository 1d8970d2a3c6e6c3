// The session's opening and saving: an EPW file opened, the project saved and loaded
// back. Every road that replaces the working data stops the background work, shows a busy
// dialog, replaces the data, refreshes the pages with dirty tracking suspended and reports
// in the status bar.

#include "main/project_session.h"

#include "main/main_window.h"

#include "core/errors.h"
#include "core/app_info.h"
#include "core/data_quality.h"
#include "core/epw_reading.h"
#include "core/progress.h"
#include "core/project_io.h"
#include "main/autosave.h"
#include "main/project_state.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/tab_page.h"
#include "ui/guard.h"
#include "ui/off_thread.h"
#include "ui/prompts.h"
#include "ui/status_bar.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace tavoline {
namespace {

using json = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }

// The six pages with a project section; the window is built with pages that offer one.
ProjectStatePage& section_of(TabPage* page) {
    auto* section = dynamic_cast<ProjectStatePage*>(page);
    if (!section)
        throw StateError(QStringLiteral("项目中缺少一个页面的状态段，无法保存或恢复项目：请重新启动程序后再试。"));
    return *section;
}

const json& record_member(const json& record, const char* key) {
    static const json empty = json::object();
    if (!record.is_object()) return empty;
    const auto it = record.find(key);
    return it == record.end() ? empty : *it;
}

// The text of a member; empty when absent or no text.
QString text_member(const json& record, const char* key) {
    const json& value = record_member(record, key);
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}

// A window-modal busy indicator without cancel button; painted at once.
// Also the reader's progress: a large file shows how far it has been read.
class BusyDialog final : public ProgressSink {
public:
    BusyDialog(QWidget* parent, const QString& label, const QString& title)
        : dialog_(std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent)) {
        dialog_->setWindowTitle(title);
        dialog_->setCancelButton(nullptr);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->show();
        QCoreApplication::processEvents();
    }
    // A step of unknown length.
    void relabel(const QString& label) {
        if (!dialog_) return;
        dialog_->setRange(0, 0);
        dialog_->setLabelText(label);
        QCoreApplication::processEvents();
    }
    void close() { dialog_.reset(); }

    void report(int percent, const QString& text) override {
        if (!dialog_) return;
        dialog_->setRange(0, 100);
        dialog_->setValue(percent);
        dialog_->setLabelText(text);
        QCoreApplication::processEvents();
    }
    void check_cancelled() override {}

private:
    std::unique_ptr<QProgressDialog> dialog_;
};

QString current_message() { return guard::exception_messages(std::current_exception()); }

// The recorded source compared with the file its path now names, read where the window keeps
// painting: the path may name a file on a share that hangs or fails. A check that fails in
// itself leaves the source unreadable; the project opens from its snapshot either way.
SourceStatus checked_source(const json& manifest) {
    json source = {{"source_epw", record_member(manifest, "source_epw")}};
    try {
        return off_thread::run([source = std::move(source)] { return project_io::source_status(source); });
    } catch (...) {
        SourceStatus failed;
        failed.state = SourceState::Unreadable;
        failed.verdict = SourceVerdict::ReadFailed;
        failed.path = text_member(record_member(manifest, "source_epw"), "path");
        failed.reason = current_message();
        return failed;
    }
}

}  // namespace

struct ProjectSession::AnalysisCheck {
    std::optional<bool> consistent;
    QStringList mismatches;
    bool recalculated = false;  // a legacy snapshot that differs was recalculated
    QString note;
};

// Leaves in place what the steps before a failing one replaced.
ProjectSession::AnalysisCheck ProjectSession::restore(const ProjectLoadResult& loaded, const SourceStatus& source_file,
                                                      const QString& path, bool recovering) {
    MainWindow& w = window_;
    const json& manifest = loaded.manifest;
    const json& state = record_member(manifest, "state");
    const json& main = record_member(state, "main");
    const json& source = record_member(manifest, "source_epw");

    // Kept until the pages have refreshed: until then they still show it (see load_file).
    const auto log = manifest.find("change_log");
    const std::shared_ptr<const EPWData> previous = w.document().replace(
        loaded.epw, project_state::change_log_from_json(log == manifest.end() ? json::array() : *log), w.project_dirty);
    origin_.file_path = text_member(source, "path");
    origin_.project_path = recovering ? text_member(main, "project_path") : project_state::absolute_path(path);
    origin_.source_sha256 = text_member(source, "sha256");
    // Projects saved before sizes were recorded get the size of the file that matched.
    origin_.source_size = source_file.expected_size ? source_file.expected_size
                    : source_file.state == SourceState::Match ? source_file.actual_size
                                                              : std::nullopt;
    status_bar::new_data(*w.statusBar());
    w.show_loaded_data();
    // The page the project shows is in sight before the pages refresh: the others, the
    // overview the window started on among them, catch up when shown instead of computing now
    // what nobody sees.
    const auto tab = main.contains("active_tab") ? project_state::whole_number(main.at("active_tab")) : std::nullopt;
    const int active_tab = int(std::clamp<std::int64_t>(tab.value_or(0), 0, w.tabs->count() - 1));
    w.tabs->setCurrentIndex(active_tab);
    w.refresh_all();

    const std::pair<TabPage*, const char*> sections[] = {
        {w.psychro, "psychrometric"}, {w.comfort, "comfort"},       {w.air_handling, "air_handling"},
        {w.editor, "editor"},         {w.timeseries, "timeseries"}, {w.overview, "climate_zone"}};
    for (const auto& [page, key] : sections) {
        const auto it = state.find(key);
        section_of(page).restore_project_state(it == state.end() ? json::object() : *it);
    }
    const json& controls = record_member(state, "tab_controls");
    const std::pair<TabPage*, const char*> captured[] = {{w.overview, "overview"},     {w.windrose, "windrose"},
                                                         {w.timeseries, "timeseries"}, {w.design, "design"},
                                                         {w.export_tab, "export"}};
    for (const auto& [page, key] : captured) {
        const auto it = controls.find(key);
        if (it != controls.end()) project_state::restore_simple_controls(page->simple_controls(), *it);
        page->on_data_changed();
    }

    const std::optional<PageHost::Theme> theme = PageHost::theme_of_key(text_member(main, "theme"));
    if (theme && *theme != w.theme_mode) {
        w.theme_mode = *theme;
        w.apply_theme({w.psychro, w.comfort, w.air_handling, w.quality});
    }

    AnalysisCheck check;
    const json& saved = record_member(record_member(manifest, "analysis_snapshot"), "comfort_and_strategy");
    auto* analysis = w.link<AnalysisSnapshotPage>();
    if (!saved.empty() && analysis) {
        const auto comparison = project_state::compare_analysis_snapshot(saved, analysis->recalculated_snapshot());
        check.consistent = comparison.consistent;
        check.mismatches = comparison.mismatches;
        if (comparison.legacy && !comparison.mismatches.isEmpty()) {
            check.recalculated = true;
            check.note = QStringLiteral(" · 旧版分析摘要已按项目参数重新计算");
        }
    }
    w.quality->refresh_report();
    return check;
}

// ---------------------------------------------------------------------------------------
// The unsaved-changes question and the file dialogs

bool ProjectSession::confirm_replace_current() {
    if (!window_.project_dirty) return true;
    const auto answer = window_.prompts().message(&window_, QMessageBox::Warning, QStringLiteral("未保存的项目"),
                                          QStringLiteral("当前项目有未保存更改。是否先保存？"),
                                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                          QMessageBox::Save);
    if (answer == QMessageBox::Save) return save();
    if (answer == QMessageBox::Discard) {
        remove_recovery();
        return true;
    }
    return false;
}

void ProjectSession::open_file() {
    if (!confirm_replace_current()) return;
    const QString path = window_.prompts().open_file_name(&window_, QStringLiteral("打开 EPW 气象文件"), QString(),
                                                  QStringLiteral("EPW Files (*.epw);;All Files (*)"));
    if (!path.isEmpty()) window_.load_file(path);
}

void ProjectSession::open_project() {
    if (!confirm_replace_current()) return;
    const QString path = window_.prompts().open_file_name(&window_, QStringLiteral("打开 Tavoline 项目"), QString(),
                                                  QStringLiteral("Tavoline Projects (*.tvl)"));
    if (!path.isEmpty()) window_.load_project(path);
}

void ProjectSession::reload_source() {
    const QString& file_path = origin_.file_path;
    if (file_path.isEmpty() || !QFileInfo(file_path).isFile()) {
        box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("源 EPW 文件不存在。"));
        return;
    }
    if (confirm_replace_current()) window_.load_file(file_path);
}

// ---------------------------------------------------------------------------------------
// Opening an EPW file

void ProjectSession::load_file(const QString& requested) {
    const QString path = requested;  // may be the recorded file_path itself, which changes below
    MainWindow& w = window_;
    w.stop_background_tasks(false);
    Restoring restoring(*this);
    BusyDialog busy(&w, QStringLiteral("正在解析 EPW 文件…"), QStringLiteral("加载中"));
    std::shared_ptr<EPWData> parsed;
    epw_io::FileDigest read;
    try {
        parsed = std::make_shared<EPWData>(epw_io::parse_with_progress(path, busy, &read));
    } catch (...) {
        const QString message = current_message();
        busy.close();
        restoring.release();
        box(QMessageBox::Critical, QStringLiteral("打开失败"), QStringLiteral("无法解析文件：\n") + message);
        return;
    }
    // Pages still show the old data until they refresh, and the busy dialog lets them paint
    // before that: it lives until the end of the load.
    const std::shared_ptr<const EPWData> previous = w.document().replace(std::move(parsed), {}, false);
    busy.relabel(QStringLiteral("数据校验与计算中…"));

    // Of the bytes parsed, so that the digest names the file the data came from however the
    // file changes after.
    origin_ = {project_state::absolute_path(path), {}, read.sha256, read.size};
    unsaved_changes_ = 0;
    // The unsaved changes went with the old data: the title says so before any box of this
    // load stands under it.
    w.update_title();
    status_bar::new_data(*w.statusBar());
    w.show_loaded_data();
    std::exception_ptr refresh_failure;
    try {
        w.refresh_all();
    } catch (...) {
        refresh_failure = std::current_exception();
    }
    restoring.release();
    busy.close();
    // The data is open; the pages that could refresh did, and the one failure is told once,
    // as a notice: nothing failed to open.
    if (refresh_failure) {
        box(QMessageBox::Warning, QStringLiteral("页面刷新提示"),
             guard::exception_messages(refresh_failure));
    }

    // Every cell read as missing for something else than its code is told, field by field;
    // the quality page lists them record by record.
    if (const QString missing = data_quality::read_as_missing_text(data_quality::read_as_missing(*w.epw));
        !missing.isEmpty())
        w.statusBar()->showMessage(missing + QStringLiteral("（详见“数据质量”页）"));
    QStringList coverage;
    for (const epw_io::CoverageIssue& issue : epw_io::coverage_issues(*w.epw)) {
        if (issue.kind != epw_io::CoverageKind::field_count) {
            coverage << issue.text;
            continue;
        }
        // Values that moved to other fields are no matter of coverage: told on their own.
        box(QMessageBox::Warning, QStringLiteral("EPW 字段错位提示"), QStringLiteral("文件已打开，但") + issue.text + u'。');
    }
    if (!coverage.isEmpty()) {
        box(QMessageBox::Warning, QStringLiteral("EPW 年度覆盖提示"),
             QStringLiteral("该文件可以继续打开，但以下项目可能影响年度统计：\n\n• ") +
                 coverage.join(QStringLiteral("\n• ")));
    }
    if (const QStringList odd = w.epw->location ? epw_io::implausible_location_values(*w.epw->location) : QStringList();
        !odd.isEmpty()) {
        box(QMessageBox::Warning, QStringLiteral("EPW 站点信息提示"),
             QStringLiteral("文件已打开，但表头 LOCATION 行的以下数值超出物理范围，依赖它们的结果（如太阳位置）不可信，"
                            "焓湿图也不按此海拔取参考压力；请核对源文件：\n\n• ") +
                 odd.join(QStringLiteral("\n• ")));
    }
    add_recent_file(path);
}

// ---------------------------------------------------------------------------------------
// Saving

bool ProjectSession::save() {
    if (!window_.epw) {
        box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先打开 EPW 或 .tvl 项目。"));
        return false;
    }
    return origin_.project_path.isEmpty() ? save_as() : save_to(origin_.project_path);
}

bool ProjectSession::save_as() {
    if (!window_.epw) {
        box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先打开 EPW 或 .tvl 项目。"));
        return false;
    }
    const QString& file_path = origin_.file_path;
    const QString stem = file_path.isEmpty() ? QStringLiteral("Tavoline") : QFileInfo(file_path).completeBaseName();
    const QString chosen = window_.prompts().save_file_name(&window_, QStringLiteral("项目另存为"), stem + QStringLiteral(".tvl"),
                                                    QStringLiteral("Tavoline Projects (*.tvl)"));
    if (chosen.isEmpty()) return false;
    // The dialog confirmed the name it was given; the project goes to that name with ".tvl",
    // which may be another existing file.
    const QString target = project_state::project_file_target(chosen);
    if (target != chosen && QFileInfo::exists(target)) {
        const auto answer = window_.prompts().message(&window_, QMessageBox::Question, QStringLiteral("项目另存为"),
                                              QStringLiteral("项目将保存为：\n%1\n该文件已存在，是否替换？").arg(target),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return false;
    }
    return save_to(chosen);
}

bool ProjectSession::confirm_overwrite_changed(const QString& path) {
    const QString target = project_state::project_file_target(path);
    if (!project_file_seen_ || !autosave::same_file(target, project_file_seen_->path) ||
        !disk_stamp::changed(*project_file_seen_))
        return true;
    const auto answer = window_.prompts().message(
        &window_, QMessageBox::Warning, QStringLiteral("项目文件已被更改"),
        QStringLiteral("本窗口上次打开或保存项目之后，项目文件已被其他窗口或程序改写：\n%1\n\n覆盖将丢失那些更改。是否仍要覆盖？")
            .arg(QDir::toNativeSeparators(target)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool ProjectSession::save_to(const QString& path, bool autosave) {
    MainWindow& w = window_;
    if (!w.epw || path.isEmpty()) return false;
    if (!autosave && !confirm_overwrite_changed(path)) return false;
    project_io::SaveResult saved;
    try {
        project_io::SaveOptions options;
        options.state = collect_state();
        if (autosave) options.state["main"]["recovery"] = recovery_record(options.state);
        options.change_log = project_state::change_log_to_json(w.change_log);
        options.analysis_snapshot = analysis_snapshot(autosave);
        options.source_path = origin_.file_path;
        if (!origin_.source_sha256.isEmpty()) {
            options.source_sha256 = origin_.source_sha256;
            options.source_size = origin_.source_size;
        }
        options.app_version = QString::fromLatin1(APP_VERSION);
        options.app_build = QString::fromLatin1(APP_BUILD);
        options.autosave = autosave;
        options.path_policy = w.project_path_policy;
        saved = project_io::save(path, w.epw.get(), options);
    } catch (...) {
        const QString detail = guard::exception_detail(std::current_exception());
        if (autosave) {
            autosave_failed(current_message(), detail);
        } else {
            qCCritical(lcMainWindow).noquote() << "Unable to save project\n" << detail;
            box(QMessageBox::Critical, QStringLiteral("保存失败"), QStringLiteral("无法保存项目：\n") + current_message());
        }
        return false;
    }
    if (autosave) return true;
    const QString& project_path = origin_.project_path = project_state::absolute_path(saved.path);
    project_file_seen_ = disk_stamp::take(project_path);
    w.project_dirty = false;
    unsaved_changes_ = 0;
    w.update_title();
    w.show_loaded_data();
    tab_page::call_on_project_path_changed(w.pages());
    add_recent_project(project_path);
    remove_recovery();
    const QString saved_text = QStringLiteral("项目已保存：%1").arg(project_path);
    w.statusBar()->showMessage(saved.notice.isEmpty() ? saved_text : saved_text + QStringLiteral("（%1）").arg(saved.notice),
                             8000);
    return true;
}

json ProjectSession::recovery_record(const json& state) const {
    // Only beside a project path that the project keeps: the stamp names the file.
    const bool keeps_project = record_member(record_member(state, "main"), "project_path").is_string();
    return {{"unsaved_changes", unsaved_changes_},
            {"project_file", keeps_project && project_file_seen_ ? json(disk_stamp::to_json(*project_file_seen_)) : json()}};
}

void ProjectSession::take_recovery_record(const json& state) {
    const json& record = record_member(record_member(state, "main"), "recovery");
    const json& changes = record_member(record, "unsaved_changes");
    unsaved_changes_ = changes.is_number_integer() ? std::max<std::int64_t>(changes.get<std::int64_t>(), 0) : 0;
    project_file_seen_.reset();
    const QString& project_path = origin_.project_path;
    if (project_path.isEmpty()) return;
    // The work began from the file as it was then: a save asks when another has written it
    // since. A recovery file of an earlier version did not record it; the file as it is now
    // is the nearest it can know.
    std::optional<disk_stamp::Stamp> seen = disk_stamp::from_json(record_member(record, "project_file"));
    project_file_seen_ = seen && project_state::absolute_path(seen->path) == project_state::absolute_path(project_path)
                             ? std::move(seen)
                             : disk_stamp::take(project_path);
}

json ProjectSession::collect_state() const {
    const MainWindow& w = window_;
    const QString& project_path = origin_.project_path;
    const bool keep_path = !project_path.isEmpty() && w.project_path_policy != u"filename";
    json state = json::object();
    state["main"] = {{"theme", utf8(PageHost::theme_key(w.theme_mode))},
                     {"active_tab", w.tabs->currentIndex()},
                     {"project_path", keep_path ? json(utf8(project_path)) : json()}};
    state["psychrometric"] = section_of(w.psychro).project_state();
    state["comfort"] = section_of(w.comfort).project_state();
    state["air_handling"] = section_of(w.air_handling).project_state();
    state["editor"] = section_of(w.editor).project_state();
    state["timeseries"] = section_of(w.timeseries).project_state();
    state["climate_zone"] = section_of(w.overview).project_state();
    json controls = json::object();
    const std::pair<TabPage*, const char*> captured[] = {{w.overview, "overview"},     {w.windrose, "windrose"},
                                                         {w.timeseries, "timeseries"}, {w.design, "design"},
                                                         {w.export_tab, "export"}};
    for (const auto& [page, key] : captured)
        controls[key] = project_state::capture_simple_controls(page->simple_controls());
    state["tab_controls"] = std::move(controls);
    return state;
}

json ProjectSession::analysis_snapshot(bool autosave) {
    const auto& epw = window_.epw;
    // A recalculation every 60 s would stall the window; the autosave takes what there is.
    auto* analysis = window_.link<AnalysisSnapshotPage>();
    return {{"comfort_and_strategy", analysis ? analysis->analysis_snapshot(!autosave) : json::object()},
            {"working_sha256", epw ? json(utf8(project_io::working_sha256(*epw))) : json()}};
}

// ---------------------------------------------------------------------------------------
// Loading a project

nlohmann::json ProjectSession::load_project(const QString& path, bool interactive, bool recovering) {
    MainWindow& w = window_;
    w.stop_background_tasks(false);
    Restoring restoring(*this);
    std::optional<BusyDialog> busy;
    if (interactive) busy.emplace(&w, QStringLiteral("正在校验并恢复 .tvl 项目…"), QStringLiteral("打开项目"));
    const auto fail = [&](const QString& title, const QString& text, const QString& message) {
        busy.reset();
        if (interactive) box(QMessageBox::Critical, title, text);
        return json{{"ok", false}, {"error", utf8(message)}};
    };

    ProjectLoadResult loaded;
    try {
        loaded = project_io::load(path);
    } catch (...) {
        const QString message = current_message();
        restoring.release();
        return fail(QStringLiteral("打开失败"), message, message);
    }
    const SourceStatus source = checked_source(loaded.manifest);

    AnalysisCheck check;
    try {
        check = restore(loaded, source, path, recovering);
    } catch (...) {
        const QString message = current_message();
        qCCritical(lcMainWindow).noquote() << "Unable to restore project state\n"
                                           << guard::exception_detail(std::current_exception());
        restoring.release();
        // Half restored: never under the opened file's name, where Ctrl+S would overwrite
        // the good project.
        origin_.project_path.clear();
        w.project_dirty = true;
        w.update_title();
        return fail(QStringLiteral("恢复失败"), QStringLiteral("项目状态无法完整恢复：\n") + message, message);
    }

    restoring.release();
    w.project_dirty = recovering;
    if (recovering) {
        take_recovery_record(record_member(loaded.manifest, "state"));
    } else {
        project_file_seen_ = disk_stamp::take(path);
        unsaved_changes_ = 0;
    }
    w.update_title();
    busy.reset();
    if (!recovering) add_recent_project(path);

    const QString source_text = project_state::source_text(source);
    const QString result_text = !check.consistent ? check.note
                                : *check.consistent ? QStringLiteral(" · 分析结果复算一致")
                                                    : QStringLiteral(" · 分析结果复算不一致");
    w.statusBar()->showMessage(QStringLiteral("项目已恢复 · %1%2").arg(source_text, result_text), 12000);
    if (interactive && source.state != SourceState::Match) {
        box(QMessageBox::Warning, QStringLiteral("源 EPW 校验提示"),
             source_text + QStringLiteral("\n\n项目分析不会改用外部文件，因此保存结果仍可复现。\n源路径：") +
                 (source.path.isEmpty() ? QStringLiteral("未记录") : source.path));
    }
    if (interactive && check.consistent == false) {
        QStringList labels;
        for (const QString& key : check.mismatches) labels << project_state::mismatch_label(key);
        box(QMessageBox::Warning, QStringLiteral("分析复现校验未通过"),
             QStringLiteral("当前版本复算结果与项目保存摘要不一致。\n不一致项目：%1\n")
                     .arg(labels.isEmpty() ? QStringLiteral("未识别") : labels.join(u"、")) +
                 QStringLiteral("工作数据仍已通过 SHA-256 校验；请在数据质量中心查看来源，并重新确认计算版本。"));
    }

    json mismatches = json::array();
    for (const QString& key : check.mismatches) mismatches.push_back(utf8(key));
    return {{"ok", true},
            {"source_status", utf8(source.status())},
            {"working_sha256", utf8(loaded.working_sha256)},
            {"analysis_consistent", check.consistent ? json(*check.consistent) : json()},
            {"analysis_mismatches", std::move(mismatches)},
            {"analysis_recalculated", check.recalculated}};
}

}  // namespace tavoline
