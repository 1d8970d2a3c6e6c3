#pragma once
// The published colour-map tables, generated from data/colormaps/ (internal to the plot module).

#include <QStringView>

namespace tavoline::plot::detail {

struct ColormapTable {
    const char16_t* name;
    const double* rgb;  // size * 3 values: r, g, b of each entry, in 0 … 1
    int size;
};

extern const ColormapTable kColormapTables[];
extern const int kColormapTableCount;

}  // namespace tavoline::plot::detail
