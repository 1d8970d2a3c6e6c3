#pragma once
// The psychrometric page placed on a test host, as the page tests build it: its settings go to
// a file in the test's folder, never the user's.

#include "core/settings_store.h"
#include "page_host_double.h"
#include "tabs/psychro/psychro_tab.h"
#include "ui/prompts.h"

#include <QTabWidget>
#include <QTemporaryDir>

namespace tavoline::test {

// Answers every message box with OK and every file dialog with nothing.
class SilentPrompts final : public Prompts {
public:
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        return QMessageBox::Ok;
    }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

inline PsychroTab* add_psychro_page(PageHostDouble& host, const QTemporaryDir& dir) {
    qputenv(settings_store::SETTINGS_FILE_ENV, dir.filePath(QStringLiteral("settings.ini")).toUtf8());
    auto* page = new PsychroTab(host);
    host.psychro = page;
    host.tabs->addTab(page, QStringLiteral("焓湿图"));
    return page;
}

}  // namespace tavoline::test
