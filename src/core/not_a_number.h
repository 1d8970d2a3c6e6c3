#pragma once
// The value of a number that cannot be computed: it propagates through arithmetic and is
// shown as "—", never as 0.

#include <limits>

namespace tavoline {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace tavoline
