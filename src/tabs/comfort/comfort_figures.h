#pragma once
// The comfort result charts drawn into a figure: the three UTCI panels and the month-by-hour
// grid of one strategy row, and the PMV bars of the edited indoor scenarios.

#include "core/comfort_inputs.h"
#include "tabs/comfort/comfort_views.h"

#include "charts/plot/figure.h"

namespace tavoline::comfort_figures {

// Monthly means, the heat-stress hours grid and the ΔUTCI grid, side by side.
void draw_utci(plot::Figure& figure, const UtciAggregates& aggregates, const TimingProfile& heat);
void draw_strategy_profile(plot::Figure& figure, const StrategyRow& row);
// One bar per scenario, coloured by its own criterion, over the ±0.5 band.
void draw_scenarios(plot::Figure& figure, const ScenarioSpecs& defs);

}  // namespace tavoline::comfort_figures
