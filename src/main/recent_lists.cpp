/*
 * Reads, updates and shows the lists of recently opened files and projects. The functions in
 * recent_lists turn a JSON array of paths into a QStringList and back and throw on failure; the
 * ProjectSession methods call them, log what was thrown and go on with an empty or unsaved list. A
 * newly opened path goes through put_first, which reorders the list in memory, writes it to disk
 * and has the window rebuild both submenus. Menu items carry their path as data, so an opening
 * menu can look at the files again without the lists.
 */
#include "main/recent_lists.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_text.h"
#include "main/main_window.h"
#include "main/project_session.h"
#include "main/project_state.h"
#include "ui/guard.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTextDocument>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <utility>

namespace tavoline {
namespace recent_lists {
namespace {

// "recent_files.json" -> "recent_files.tmp".
QString temporary_name_for(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // A name with another ending is kept whole: "list.txt" gives "list.txt.tmp".
    return (name.endsWith(QStringLiteral(".json")) ? name.chopped(5) : name) + QStringLiteral(".tmp");
}

}  // namespace

QString app_data_path() {
    const QString appdata = qEnvironmentVariable("APPDATA");
    const QString base = appdata.isEmpty() ? QDir(QDir::homePath()).filePath(QStringLiteral("AppData/Roaming")) : appdata;
    return QDir(base).filePath(QStringLiteral("Tavoline"));
}

QString recent_store_path() { return QDir(app_data_path()).filePath(QStringLiteral("recent_files.json")); }

QString recent_projects_path() { return QDir(app_data_path()).filePath(QStringLiteral("recent_projects.json")); }

QString legacy_recent_path(const QString& program_dir) {
    // QFileInfo takes the program's folder for an entry in its parent, so dir() gives the folder
    // around it: "C:/Apps/Tavoline" leads to "C:/Apps".
    const QString above = QFileInfo(QDir(program_dir).absolutePath()).dir().absolutePath();
    return QDir(above).filePath(QStringLiteral(".tavoline_recent.json"));
}

QStringList read_list(const QString& path) {
    QByteArray bytes;
    try {
        bytes = file_io::read_file(path, MAX_LIST_BYTES);
    } catch (const file_io::ReadError& e) {
        // A list not yet written is normal on a first start; the other refusals go on to the
        // caller, which logs them.
        if (e.refusal() == file_io::ReadRefusal::Missing) return {};
        throw;
    }
    // The view points into `bytes` without a copy, so `bytes` must live until the parse is done.
    const nlohmann::json value = json_text::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!value.is_array()) throw ValueError(QStringLiteral("不是路径列表"));
    QStringList paths;
    for (const auto& element : value) {
        // Counts the paths kept, not the elements seen: three numbers followed by twelve texts
        // still give ten paths.
        if (paths.size() == MAX_ENTRIES) break;
        if (element.is_string()) paths << QString::fromStdString(element.get_ref<const std::string&>());
    }
    return paths;
}

QStringList read_recent_files(const QString& store_path, const QString& legacy_path) {
    // Existence alone decides. A damaged per-user list throws instead of falling back to the
    // legacy one, and an empty array in it gives an empty list.
    return read_list(QFileInfo::exists(store_path) ? store_path : legacy_path);
}

void write_list(const QString& path, const QStringList& paths) {
    // Starting from array() makes an empty list come out as [], not as null, which read_list would
    // refuse.
    nlohmann::json value = nlohmann::json::array();
    for (const QString& p : paths) value.push_back(p.toStdString());
    const QByteArray text = QByteArray::fromStdString(
        json_text::dump(value, {.layout = json_text::Layout::Indented, .indent = 2}));

    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) throw FileError(QStringLiteral("无法创建文件夹：%1").arg(folder));
    try {
        file_io::write_file(path, text, {.temporary_name = temporary_name_for(path)});
    } catch (const file_io::WriteError& e) {
        throw FileError(e.reason());
    }
}

// The list is taken by value, so put_first can compare the result with the list it passed in. [A,
// B, C] with B gives [B, A, C]; a new path in front of ten drops the last.
QStringList with_first(QStringList list, const QString& path) {
    // Texts are compared exactly: two spellings of one path that differ in case or separators stay
    // two entries.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > MAX_ENTRIES) list.removeLast();
    return list;
}

MenuEntry menu_entry(const QString& path) {
    QString name = QFileInfo(path).fileName();
    name.replace(u'&', QStringLiteral("&&"));  // a single "&" would mark a shortcut
    const bool exists = QFileInfo(path).isFile();
    // The conversion escapes characters such as "<", so that the tooltip does not read the path as
    // markup, and keeps it on one line.
    return {exists ? name : name + QStringLiteral("（文件不存在）"), Qt::convertFromPlainText(path, Qt::WhiteSpaceNoWrap),
            exists};
}

}  // namespace recent_lists

// ---------------------------------------------------------------------------------------
// The window's recent lists

namespace {

// Sets text, tooltip and state afresh from the path, so the note for a missing file comes and goes
// with the file.
void show_entry(QAction* action, const QString& path) {
    const recent_lists::MenuEntry entry = recent_lists::menu_entry(path);
    action->setText(entry.text);
    action->setToolTip(entry.tooltip);
    action->setEnabled(entry.enabled);
}

// The files are looked at again whenever the menu opens: one renamed away since the menu was
// filled shows as gone, whichever place it holds.
void recheck_when_shown(QMenu* menu) {
    static constexpr char RECHECKED[] = "tavoline_recent_rechecked";
    // fill_menu comes here on each rebuild. Without this mark every rebuild would add a
    // connection, and one opening would check the files several times.
    if (menu->property(RECHECKED).toBool()) return;
    menu->setProperty(RECHECKED, true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* action : menu->actions()) {
            // The placeholder of an empty list has no path as data and is left as it is.
            if (const QString path = action->data().toString(); !path.isEmpty()) show_entry(action, path);
        }
    });
}

void fill_menu(QMenu* menu, const QStringList& paths, const std::function<void(const QString&)>& open) {
    recheck_when_shown(menu);
    // The item being chosen may be the one that rebuilds the menu: old items go later.
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        old->deleteLater();
    }
    menu->setToolTipsVisible(true);
    if (paths.isEmpty()) {
        menu->addAction(QStringLiteral("(无)"))->setEnabled(false);
        return;
    }
    for (const QString& path : paths) {
        QAction* action = menu->addAction(QString());
        action->setData(path);
        show_entry(action, path);
        // The lambda holds its own copies of `open` and `path`, since both references end with
        // this call while the item lives on.
        QObject::connect(action, &QAction::triggered, menu, [open, path] { open(path); });
    }
}

}  // namespace

QStringList ProjectSession::read_recent_files() {
    const QString store = recent_lists::recent_store_path();
    const QString legacy = recent_lists::legacy_recent_path(QCoreApplication::applicationDirPath());
    try {
        return recent_lists::read_recent_files(store, legacy);
    } catch (...) {
        // Names the file by the same existence test that chose the one to read.
        qCWarning(lcMainWindow).noquote() << QStringLiteral("Unable to read recent-file history from %1: %2")
                                                 .arg(QFileInfo::exists(store) ? store : legacy,
                                                      guard::exception_message(std::current_exception()));
        return {};
    }
}

QStringList ProjectSession::read_recent_list(const QString& path) {
    try {
        return recent_lists::read_list(path);
    } catch (...) {
        qCWarning(lcMainWindow).noquote() << QStringLiteral("Unable to read recent history from %1: %2")
                                                 .arg(path, guard::exception_message(std::current_exception()));
        return {};
    }
}

// Opening what is already first in its list writes no file.
void ProjectSession::put_first(QStringList& list, const QString& entry, const QString& store, const char* what) {
    QStringList moved = recent_lists::with_first(list, entry);
    // An unchanged list is still written when the store is missing. That is how a list read from
    // the legacy file reaches the per-user folder even if its first entry is opened again.
    if (moved == list && QFileInfo::exists(store)) return;
    // Memory is updated before the write, so after a failed save the new order still holds for
    // this run and the menus below show it.
    list = std::move(moved);
    try {
        recent_lists::write_list(store, list);
    } catch (...) {
        qCWarning(lcMainWindow).noquote() << QStringLiteral("Unable to save %1 to %2: %3")
                                                 .arg(QLatin1String(what), store,
                                                      guard::exception_message(std::current_exception()));
    }
    window_.show_recent_lists();
}

void ProjectSession::add_recent_file(const QString& path) {
    put_first(recent_files_, path, recent_lists::recent_store_path(), "recent-file history");
}

void ProjectSession::add_recent_project(const QString& path) {
    // The project path passes through absolute_path before it is compared and stored;
    // add_recent_file stores its path as given.
    put_first(recent_projects_, project_state::absolute_path(path), recent_lists::recent_projects_path(),
              "recent history");
}

void MainWindow::show_recent_lists() {
    // An entry is loaded only after confirm_replace_current has agreed, since loading replaces
    // what is open.
    fill_menu(recent_menu_, session_->recent_files(), guard::guarded_slot(this, [this](const QString& path) {
                  if (session_->confirm_replace_current()) load_file(path);
              }));
    fill_menu(recent_project_menu_, session_->recent_projects(), guard::guarded_slot(this, [this](const QString& path) {
                  if (session_->confirm_replace_current()) load_project(path);
              }));
}

}  // namespace tavoline
