#include "core/settings_store.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tavoline::settings_store {
namespace {

QString named_file() {
    const QString file = qEnvironmentVariable(SETTINGS_FILE_ENV).trimmed();
    return file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

// Whether the named file is something other than a regular file: a pipe would block the
// settings reader for ever, a device or a folder holds no settings. A missing file is fine.
bool unusable(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The stand-in for a file that cannot be used: an empty INI file of this process, so that
// every store object reads the defaults and sees what the others wrote, and nothing reaches
// the named file.
QString stand_in_file() {
    static const QTemporaryDir folder;
    return folder.isValid() ? folder.filePath(QStringLiteral("defaults.ini")) : QString();
}

}  // namespace

std::unique_ptr<QSettings> app_settings() {
    const QString file = named_file();
    if (!file.isEmpty()) {
        return std::make_unique<QSettings>(unusable(file) ? stand_in_file() : file, QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QStringLiteral("Tavoline"), QStringLiteral("Tavoline"));
}

QString notice() {
    const QString file = named_file();
    if (file.isEmpty() || !unusable(file)) return {};
    return QStringLiteral("设置文件不是普通文件，本次使用默认设置，更改不会保存：%1").arg(file);
}

}  // namespace tavoline::settings_store
