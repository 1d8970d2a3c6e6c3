#include "main/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace tavoline::qt_translations {
namespace {

// Texts of Qt's own widgets that the installed Chinese catalogue lacks: it still files the
// file dialog's type names under a context Qt 6 no longer uses.
class Supplement final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        struct Entry {
            const char* context;
            const char* source;
            const char16_t* text;
        };
        static constexpr Entry ENTRIES[] = {
            {"QAbstractFileIconProvider", "Folder", u"文件夹"},
            {"QAbstractFileIconProvider", "File Folder", u"文件夹"},
            {"QAbstractFileIconProvider", "Drive", u"驱动器"},
        };
        if (!context || !source) return {};
        for (const Entry& e : ENTRIES)
            if (std::strcmp(context, e.context) == 0 && std::strcmp(source, e.source) == 0) return QString::fromUtf16(e.text);
        return {};
    }
};

const QLocale& chinese() {
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

}  // namespace

bool install(QCoreApplication& app) {
    // Dates and numbers in Qt's widgets follow the interface, not the system's locale.
    QLocale::setDefault(chinese());
    // Owned by the application, so they live exactly as long as the texts they translate.
    if (app.findChild<QTranslator*>(QStringLiteral("qtbase_translator")) != nullptr) return true;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(QStringLiteral("qtbase_translator"));
    // The widgets in use are all Qt base's: its catalogue holds every text they show.
    if (!translator->load(chinese(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator)) return false;
    // Installed later, so asked first; it answers only what the catalogue cannot.
    auto* supplement = new Supplement(translator);
    supplement->setObjectName(QStringLiteral("qtbase_supplement"));
    QCoreApplication::installTranslator(supplement);
    return true;
}

void follow_language(QCoreApplication& app, bool chinese) {
    // The catalogue first and its supplement after it, so that the supplement is asked first.
    for (const char* name : {"qtbase_translator", "qtbase_supplement"}) {
        auto* translator = app.findChild<QTranslator*>(QString::fromLatin1(name));
        if (translator == nullptr) continue;
        QCoreApplication::removeTranslator(translator);
        if (chinese) QCoreApplication::installTranslator(translator);
    }
}

}  // namespace tavoline::qt_translations
