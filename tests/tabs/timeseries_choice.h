#pragma once
// The time-series page's chart mode chosen as a user does: its category first, then the mode
// itself, each by its item.

#include "tabs/timeseries/timeseries_shared.h"

#include "support/choose.h"
#include "support/find_named.h"

#include <QComboBox>

namespace tavoline::test {

inline void choose_chart_mode(const QObject& page, timeseries_charts::ChartMode mode) {
    const auto& groups = timeseries_shared::MODE_GROUPS();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const timeseries_charts::ChartMode m : groups[g].modes) {
            if (m != mode) continue;
            choose(*find_named<QComboBox>(page, "cat"), int(g));
            choose(*find_named<QComboBox>(page, "mode"), mode);
            return;
        }
    }
    throw std::runtime_error("no category holds the mode");
}

}  // namespace tavoline::test
