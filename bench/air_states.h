#pragma once
// A saved air-handling section of many states, as benchmarks of restoring one build it.

#include <nlohmann/json.hpp>

#include <string>

namespace tavoline::bench {

// `count` states, one in `joined` joined to the state before it by a process and every other
// state in the selection, so that each state is looked up by the tables, the chart and the
// selection. Their source is the one a state without a saved source takes.
inline nlohmann::json many_air_states(int count, int joined = 2) {
    nlohmann::json states = nlohmann::json::array(), processes = nlohmann::json::array(), selection = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        states.push_back({{"id", 10 + i},
                          {"name", "S" + std::to_string(i)},
                          {"tdb", 10.0 + (i % 250) * 0.1},
                          {"w_gkg", 4.0 + (i % 97) * 0.05}});
        if (i % joined == 1) processes.push_back({{"id", i}, {"from_id", 10 + i - 1}, {"to_id", 10 + i}, {"type", "HEATING"}});
        if (i % 2 == 0) selection.push_back(10 + i);
    }
    return {{"states", std::move(states)},
            {"processes", std::move(processes)},
            {"selected_state_id", 10},
            {"selection_sequence", std::move(selection)}};
}

}  // namespace tavoline::bench
