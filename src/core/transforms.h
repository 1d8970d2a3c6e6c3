#pragma once
// Whole-field edit operators of the data editor, and the psychrometric consistency step that
// makes dry bulb, dew point and relative humidity of each record one moist-air state. Both run
// on the GUI thread over the working dataset; the caller publishes the change.

#include "core/epw_io.h"
#include "core/time_model.h"

#include <QAnyStringView>

#include <Eigen/Core>

#include <cstdint>
#include <optional>

namespace tavoline::transforms {

// The values with `amount` added (mode "offset") or multiplied in (mode "scale") where the
// mask is true; any other mode gives an unchanged copy. The mask decides alone: missing codes
// change like any value. ValueError when the mask's length differs from the values'.
Eigen::ArrayXd apply_by_condition(const Eigen::ArrayXd& values, const BoolMask& mask, QAnyStringView mode,
                                  double amount);

// Records whose dew point can be recomputed from dry bulb, relative humidity and station
// pressure: all three present, 0 <= RH <= 100 % and 50,000 Pa < pressure < 120,000 Pa.
BoolMask rh_base_usable(const EPWData& dataset);

// Recomputes `dewpoint` from relative humidity (keep "rh") or `rh` from dew point (keep
// "dewpoint") in place, over the records of `mask` (every record without one), and returns
// how many records it wrote. A record with a missing input is left alone and never reported;
// an invalid one is skipped, or in strict mode refused with the first five record numbers
// before anything is written. A record the engine gives no finite value for keeps its stored
// value, so the file never receives a value its writer cannot write.
// Refusals (ValueError) leave the dataset unchanged: a mask of the wrong length, an unknown
// keep value, and in strict mode any invalid record.
std::int64_t enforce_psychro(EPWData& dataset, QAnyStringView keep = u"rh",
                             const std::optional<BoolMask>& mask = std::nullopt, bool strict = false);

// The records of `mask` (every record without one) that enforce_psychro in strict mode refuses:
// all inputs present, but no valid moist-air state. ValueError as enforce_psychro.
BoolMask psychro_refused(const EPWData& dataset, QAnyStringView keep, const std::optional<BoolMask>& mask = std::nullopt);

}  // namespace tavoline::transforms
