#pragma once
// The modal forms of the air-handling workflows as Qt dialogs.

#include "tabs/air_handling/air_handling_tab.h"

#include <memory>

namespace tavoline {

std::unique_ptr<AirHandlingDialogs> make_qt_air_handling_dialogs();

// The ratio line of the mixing form; flows in the unit of `system`.
QString mixing_ratio_text(const QString& first, const QString& second, double flow_1, double flow_2,
                          const QString& system = QStringLiteral("SI"));

}  // namespace tavoline
