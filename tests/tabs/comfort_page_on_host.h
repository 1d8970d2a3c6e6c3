#pragma once
// The comfort page on a test host, beside the psychrometric page it reads its period from.

#include "page_host_double.h"
#include "psychro_page_on_host.h"
#include "tabs/comfort/comfort_tab.h"

namespace tavoline::test {

inline ComfortTab* add_comfort_page(PageHostDouble& host) {
    auto* page = new ComfortTab(host);
    host.comfort = page;
    host.tabs->addTab(page, QStringLiteral("人体热环境"));
    return page;
}

}  // namespace tavoline::test
