#pragma once
// Room for a legend over the data: the value axis reaches above the highest value by a share
// of the range, and a legend at plot::Loc::Best then finds a place there that covers no data
// where every corner of the axes holds some.

#include "charts/plot/axes.h"

namespace tavoline::legend_room {

// The y range over [lo, hi] with `headroom` of the span above hi and a twentieth below lo;
// nothing for a range without span.
void make_room(plot::Axes& ax, double lo, double hi, double headroom);

}  // namespace tavoline::legend_room
