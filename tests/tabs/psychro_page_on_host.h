#pragma once
// The psychrometric page placed on a test host, as the page tests build it: its settings go to
// a file in the test's folder, never the user's.

#include "core/settings_store.h"
#include "page_host_double.h"
#include "tabs/psychro/psychro_tab.h"

#include <QTabWidget>
#include <QTemporaryDir>

namespace tavoline::test {

inline PsychroTab* add_psychro_page(PageHostDouble& host, const QTemporaryDir& dir) {
    qputenv(settings_store::SETTINGS_FILE_ENV, dir.filePath(QStringLiteral("settings.ini")).toUtf8());
    auto* page = new PsychroTab(host);
    host.psychro = page;
    host.tabs->addTab(page, QStringLiteral("焓湿图"));
    return page;
}

}  // namespace tavoline::test
