#pragma once
// The psychrometric page's dew-point action: the dew point of every usable record of the whole
// working file recomputed from dry bulb, relative humidity and station pressure, as one edit
// that the editor can undo, the window publishes and the change log records.

#include "core/epw_io.h"
#include "tabs/page_host.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace tavoline {

class Prompts;

namespace psychro_dewpoint_action {

// Records whose dew point the action may recompute: dry bulb, relative humidity and station
// pressure present, 0 <= RH <= 100 % and 50,000 Pa < pressure < 120,000 Pa.
std::int64_t constraint_record_count(const EPWData& dataset);

// Rewrites the dew points of `dataset` in place, and nothing else, and returns how many it wrote.
using Recompute = std::function<std::int64_t(EPWData&)>;
std::int64_t recompute_dew_points(EPWData& dataset);

// Asks first, then recomputes through `recompute` and publishes the edit through `host`. A
// failure of the recomputation puts the data back as they were, leaves no undo entry, commits
// nothing and is shown; nothing happens without data.
void apply_constraint(PageHost& host, Prompts& prompts, QWidget* parent,
                      const Recompute& recompute = recompute_dew_points);

}  // namespace psychro_dewpoint_action
}  // namespace tavoline
