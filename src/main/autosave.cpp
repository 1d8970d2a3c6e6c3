/*
 * Saves a window's unsaved work to its recovery file and, at a start, offers the work that earlier
 * sessions left behind. The functions in namespace autosave build texts and names and compare
 * paths; the ProjectSession methods act on the files. offer_recovery claims the orphaned files,
 * describes each from its manifest and loads the one the user accepts; later autosaves then
 * continue in that file, while a file that fails to load is quarantined. autosave and
 * remove_recovery both leave the recovery file alone when it is the open project itself.
 * autosave_failing_ carries the state of a run of failures from one autosave to the next.
 */
#include "main/autosave.h"

#include "core/json_members.h"
#include "core/project_io.h"
#include "main/main_window.h"
#include "main/project_session.h"
#include "main/recovery_files.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace tavoline {
namespace {

void remove_logged(const QString& path) {
    QFile file(path);
    // A file that is already gone counts as removed. A removal that fails is only logged, so
    // callers go on either way.
    if (!file.exists()) return;
    if (!file.remove()) {
        qCWarning(lcMainWindow).noquote() << QStringLiteral("Unable to remove recovery file: %1").arg(file.errorString());
    }
}

// The recovery load's outcome; a failure that escapes the load is one like any other.
nlohmann::json recovery_load(MainWindow& window, const QString& path) {
    try {
        return window.load_project(path, false, true);
    } catch (...) {
        qCCritical(lcMainWindow).noquote() << "Unable to load recovery file\n"
                                           << guard::exception_detail(std::current_exception());
        // The same two members that offer_recovery reads from a load that reports its own failure,
        // so one path there handles both.
        return {{"ok", false}, {"error", guard::exception_message(std::current_exception()).toStdString()}};
    }
}

// A value of another type reads as empty, so a manifest with an odd member is described as not
// recorded instead of raising an error.
QString text_of(const nlohmann::ordered_json& value) {
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}

// The file named by its name, then its folder: the name is what tells one project from another.
QString named_file(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    const QString name = QFileInfo(path).fileName();
    // A path that is nothing but a name is shown once, not repeated in the brackets.
    return name == path ? name : QStringLiteral("%1（%2）").arg(name, native);
}

}  // namespace

namespace autosave {

QString recovery_description(const QString& recovery_file, const std::optional<ProjectManifest>& manifest,
                             const QString& reason, const QDateTime& saved) {
    using json_members::member;
    QStringList lines;
    if (!manifest) {
        lines << QStringLiteral("内容：无法读取（%1）").arg(reason);
    } else {
        const auto& main = member(member(*manifest, "state"), "main");
        const QString project = text_of(member(main, "project_path"));
        lines << QStringLiteral("项目：") + (project.isEmpty() ? QStringLiteral("尚未保存为项目") : named_file(project));
        const auto& source = member(*manifest, "source_epw");
        const QString source_path = text_of(member(source, "path"));
        const QString source_name = text_of(member(source, "filename"));
        // The path tells more than the bare name, so the recorded file name serves only when there
        // is no path.
        lines << QStringLiteral("源文件：") +
                     (!source_path.isEmpty()   ? named_file(source_path)
                      : !source_name.isEmpty() ? source_name
                                               : QStringLiteral("未记录"));
        const auto& location = member(member(*manifest, "epw_metadata"), "location");
        QStringList station;
        for (const char* key : {"city", "state", "country"}) {
            // Blank parts are left out together with their separator: "Oslo", "" and "NOR" give
            // "Oslo / NOR".
            const QString part = text_of(member(location, key)).trimmed();
            if (!part.isEmpty()) station << part;
        }
        lines << QStringLiteral("站点：") + (station.isEmpty() ? QStringLiteral("未记录") : station.join(QStringLiteral(" / ")));
        lines << QStringLiteral("最后自动保存：") + saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const auto& changes = member(member(main, "recovery"), "unsaved_changes");
        // A count of 3 is shown as such. Zero or less means that only page settings changed, and
        // anything that is not an integer counts as not recorded.
        lines << QStringLiteral("未保存的更改：") +
                     (!changes.is_number_integer()    ? QStringLiteral("未记录")
                      : changes.get<std::int64_t>() > 0 ? QStringLiteral("%1 项").arg(changes.get<std::int64_t>())
                                                        : QStringLiteral("页面设置（无数据编辑记录）"));
    }
    lines << QString() << QStringLiteral("恢复文件：") + QDir::toNativeSeparators(recovery_file);
    return lines.join(u'\n');
}

QString replacing_open_file(const QString& file_path, const QString& project_path) {
    // With both paths set the project is named, since it is what the user has open.
    const bool project = !project_path.isEmpty();
    const QString name = QFileInfo(project ? project_path : file_path).fileName();
    // Both values go in through one arg call: with two chained calls, a "%2" inside the file name
    // would be replaced as well.
    return QStringLiteral("当前窗口已打开 %1。\n选择“是”：关闭 %1，改为载入这份恢复的工作；%1 文件本身不会改动，"
                          "可从“文件 → %2”再次打开。\n选择“否”：保留 %1，这份恢复的工作可以留待下次启动时恢复。\n\n")
        .arg(name, project ? QStringLiteral("最近项目") : QStringLiteral("最近 EPW"));
}

QString quarantine_name(const QString& recovery_file, const QDateTime& stamp, int counter) {
    const QFileInfo info(recovery_file);
    // completeBaseName drops only the last suffix, so "a.b.tvl" keeps "a.b". The counter is padded
    // to two digits: 3 adds "-03".
    QString name = info.completeBaseName() + QStringLiteral(".corrupt-") + stamp.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (counter > 0) name += QStringLiteral("-%1").arg(counter, 2, 10, QLatin1Char('0'));
    return info.dir().filePath(name + QStringLiteral(".tvl"));
}

bool same_file(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    // canonicalFilePath resolves links and relative parts, and is empty for a file that does not
    // exist.
    const QString x = QFileInfo(a).canonicalFilePath();
    const QString y = QFileInfo(b).canonicalFilePath();
#ifdef Q_OS_WIN
    // Without the check for empty, two missing files would count as the same one. Case is ignored
    // here because Windows file names usually differ by more than case.
    return !x.isEmpty() && x.compare(y, Qt::CaseInsensitive) == 0;
#else
    return !x.isEmpty() && x == y;
#endif
}

}  // namespace autosave

QString ProjectSession::recovery_path() const { return recovery_->path(); }

void ProjectSession::autosave() {
    // Nothing is written without loaded data, without changes, or while a restore is under way,
    // when the window's state may be only half in place.
    if (!window_.epw || !window_.project_dirty || restoring()) return;
    // Opened as a project, the recovery file is the user's own: unsaved changes must not
    // reach it behind the user's back.
    if (autosave::same_file(recovery_path(), origin_.project_path)) return;
    // Written without its lock, the file would look abandoned to every other start.
    if (!recovery_->hold()) {
        autosave_failed(QStringLiteral("无法锁定恢复文件"),
                        QStringLiteral("Unable to lock %1").arg(recovery::lock_path(recovery_path())));
        return;
    }
    // A success ends the run of failures, so that the next failure is reported again.
    if (save_to(recovery_path(), true)) autosave_failing_ = false;
}

void ProjectSession::autosave_failed(const QString& message, const QString& detail) {
    // exchange sets the flag and returns its former value: only the first failure of a run is
    // logged and shown, not one at every interval.
    if (std::exchange(autosave_failing_, true)) return;
    qCCritical(lcMainWindow).noquote() << "Autosave failed; the recovery file was not updated\n" << detail;
    window_.statusBar()->showMessage(QStringLiteral("自动保存失败，恢复文件未更新：%1").arg(message));
}

void ProjectSession::remove_recovery() {
    const QString path = recovery_path();
    // A project opened or saved as the recovery file itself is the user's own file.
    if (autosave::same_file(path, origin_.project_path)) return;
    remove_logged(path);
}

std::optional<QString> ProjectSession::quarantine_recovery(const QString& path, const QString& reason) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    // Read once, so that the candidates differ in their counter alone.
    const QDateTime stamp = window_.clock();
    // The plain name is tried first, then "-01" to "-99".
    for (int counter = 0; counter <= 99; ++counter) {
        const QString candidate = autosave::quarantine_name(path, stamp, counter);
        if (QFileInfo::exists(candidate)) continue;
        QFile file(path);
        // A name taken since the check above makes the rename fail. The method then gives up
        // without trying the next counter, and the damaged file stays where it was.
        if (!file.rename(candidate)) {  // never replaces an existing file
            qCCritical(lcMainWindow).noquote()
                << QStringLiteral("Unable to quarantine recovery file %1: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        qCCritical(lcMainWindow).noquote()
            << QStringLiteral("Corrupt recovery file preserved as %1; reason: %2").arg(candidate, reason);
        return candidate;
    }
    qCCritical(lcMainWindow).noquote() << QStringLiteral("Unable to choose a quarantine name for %1").arg(path);
    return std::nullopt;
}

void ProjectSession::offer_recovery() {
    MainWindow& w = window_;
    // Held until the end of the offer: a window starting meanwhile offers none of these. What
    // is not recovered or discarded here stays for the next start.
    std::vector<recovery::Claim> orphans = recovery::claim_orphans(recovery::folder());
    // A window that holds data already (opened from the command line) keeps it unless asked,
    // and the question says what a yes does to it.
    const QMessageBox::StandardButton recover_default = w.epw ? QMessageBox::No : QMessageBox::Yes;
    // Empty in a window without data, where the question needs no warning about a replaced file.
    const QString open_now =
        w.epw ? autosave::replacing_open_file(origin_.file_path, origin_.project_path) : QString();
    for (recovery::Claim& orphan : orphans) {
        const QString path = orphan.path();
        std::optional<ProjectManifest> manifest;
        QString unreadable;
        try {
            // Only the description needs the manifest. If it cannot be read the user is still
            // asked, and the full load decides whether the file is usable.
            manifest = project_io::read_manifest(path);
        } catch (...) {
            unreadable = guard::exception_message(std::current_exception());
        }
        // The file's modification time stands for the time of the last autosave.
        const QString description =
            autosave::recovery_description(path, manifest, unreadable, QFileInfo(path).lastModified());
        const auto answer = w.prompts().message(
            &w, QMessageBox::Question, QStringLiteral("恢复未保存项目"),
            QStringLiteral("检测到上次会话的自动保存。是否恢复未保存的工作？\n\n") + open_now + description,
            QMessageBox::Yes | QMessageBox::No, recover_default);
        // Whatever is not a yes, closing the dialog included, leads to the second question. Its
        // default is No, so a hasty Enter deletes nothing.
        if (answer != QMessageBox::Yes) {
            const auto discard = w.prompts().message(
                &w, QMessageBox::Question, QStringLiteral("删除恢复文件"),
                QStringLiteral("是否永久删除这份未保存的工作？删除后无法找回。\n选择“否”则保留它，下次启动时再次提示。\n\n") +
                    description,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (discard == QMessageBox::Yes) remove_logged(path);
            continue;
        }
        const nlohmann::json result = recovery_load(w, path);
        // A result without "ok" counts as a failure.
        if (result.value("ok", false)) {
            // The recovered work is this window's now: its autosaves go on in that file.
            recovery_->adopt(std::move(orphan));
            // The window can take over one recovered work, so the offer ends here and the
            // remaining files are not asked about.
            return;
        }
        const std::string error = result.value("error", std::string());
        const QString reason = error.empty() ? QStringLiteral("未知错误") : QString::fromStdString(error);
        // Moved before the message is shown, so that the message can say where the file went. The
        // loop then continues with the next orphan.
        const std::optional<QString> moved = quarantine_recovery(path, reason);
        box(QMessageBox::Critical, QStringLiteral("自动保存恢复失败"),
             QStringLiteral("自动保存项目已损坏，未继续载入其中的内容。\n原因：") + reason +
                 (moved ? QStringLiteral("\n\n损坏文件已保留为：\n") + QDir::toNativeSeparators(*moved)
                        : QStringLiteral("\n\n未能移动损坏文件；下次启动可能再次提示恢复。")));
    }
}

}  // namespace tavoline
