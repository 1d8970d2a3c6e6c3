#pragma once
// The air-handling page's two modal forms answered without a dialog: the template form with
// its defaults (or another supply temperature), the mixing form with two set flows.

#include "tabs/air_handling/air_handling_tab.h"

#include <optional>
#include <utility>

namespace tavoline::air_test {

class AnsweringDialogs final : public AirHandlingDialogs {
public:
    std::optional<TemplateOptions> template_options(QWidget*, bool, bool, const TemplateOptions& d) override {
        TemplateOptions o = d;
        if (supply_c) o.supply_c = *supply_c;
        return o;
    }
    std::optional<std::pair<double, double>> mixing_flows(QWidget*, const MixingStream&, const MixingStream&,
                                                          double default_flow) override {
        offered_flow = default_flow;
        return flows;
    }
    std::optional<double> supply_c;
    std::optional<std::pair<double, double>> flows = std::pair{1800.0, 1800.0};
    double offered_flow = 0.0;
};

}  // namespace tavoline::air_test
