/*
 * Turns the program's folder into an ordered list of "logos" folders and returns the first regular
 * file of the wanted name in them, so a picture beside the program wins over one further up. A
 * picture found in none of them gives nullopt.
 */
#include "main/logos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavoline::logos {
namespace {

QStringList program_folders() { return candidate_folders(QCoreApplication::applicationDirPath()); }

}  // namespace

QStringList candidate_folders(const QString& program_dir) {
    const QDir dir(program_dir);
    const QString parent = QFileInfo(dir.absolutePath()).dir().absolutePath();
    return {dir.absoluteFilePath(QStringLiteral("logos")), QDir(parent).absoluteFilePath(QStringLiteral("logos")),
            QDir(parent).absoluteFilePath(QStringLiteral("Tavoline/logos"))};
}

std::optional<QString> find_in(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        const QString path = QDir(folder).absoluteFilePath(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

std::optional<QString> _find_logo() { return find_in(program_folders(), QString::fromUtf16(LOGO_FILE)); }

// completeBaseName() drops the last suffix only: "a.b.png" gives "a.b.ico" in the same folder.
// Whether that file exists is not checked.
QString icon_twin(const QString& logo_path) {
    const QFileInfo info(logo_path);
    return info.dir().absoluteFilePath(info.completeBaseName() + QStringLiteral(".ico"));
}

std::optional<QString> app_icon() { return find_in(program_folders(), QString::fromUtf16(APP_ICON_FILE)); }

}  // namespace tavoline::logos
