#pragma once
// The wind-rose page's preset box chosen by the preset meant: its items carry their place in
// PRESETS.

#include "tabs/windrose/windrose_chart.h"

#include "support/choose.h"

#include <QComboBox>

namespace tavoline::test {

inline void choose_preset(QComboBox& box, windrose_chart::Preset preset) {
    const auto& presets = windrose_chart::PRESETS();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].preset == preset) return choose(box, int(i));
    }
    throw std::runtime_error("no such preset");
}

}  // namespace tavoline::test
