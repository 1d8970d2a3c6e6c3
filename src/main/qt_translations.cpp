#include "main/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tavoline::qt_translations {

bool install(QCoreApplication& app) {
    // Owned by the application, so it lives exactly as long as the texts it translates.
    if (app.findChild<QTranslator*>(QStringLiteral("qtbase_translator")) != nullptr) return true;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(QStringLiteral("qtbase_translator"));
    // The interface is Chinese whatever the system's locale.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace tavoline::qt_translations
