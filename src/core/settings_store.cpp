#include "core/settings_store.h"

#include <QFileInfo>
#include <QString>

namespace tavoline::settings_store {

std::unique_ptr<QSettings> app_settings() {
    const QString file = qEnvironmentVariable(SETTINGS_FILE_ENV).trimmed();
    if (!file.isEmpty()) {
        return std::make_unique<QSettings>(QFileInfo(file).absoluteFilePath(), QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QStringLiteral("Tavoline"), QStringLiteral("Tavoline"));
}

}  // namespace tavoline::settings_store
