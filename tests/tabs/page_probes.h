#pragma once
// The few widgets of the comfort and quality pages that tests cannot find by name: their
// object name is a style name that several labels share.

#include "tabs/comfort/comfort_tab.h"
#include "tabs/quality/quality_tab.h"

#include <QLabel>

namespace tavoline {

struct ComfortTabProbe {
    const ComfortTab& page;
    QLabel* range_detail() const { return page.range_detail; }
};

struct QualityTabProbe {
    const QualityTab& page;
    QLabel* issue_note() const { return page.issue_note; }
};

}  // namespace tavoline
