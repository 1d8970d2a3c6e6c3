/*
 * Widens the value axis through set_ylim, and leaves the axes as they are for an empty range.
 */
#include "charts/legend_room.h"

namespace tavoline::legend_room {

void make_room(plot::Axes& ax, double lo, double hi, double headroom) {
    // Written as a negation so that a NaN bound returns here too.
    if (!(lo < hi)) return;
    const double span = hi - lo;
    // With lo 0, hi 10 and headroom 0.3 the axis runs from -0.5 to 13.
    ax.set_ylim(lo - 0.05 * span, hi + headroom * span);
}

}  // namespace tavoline::legend_room
