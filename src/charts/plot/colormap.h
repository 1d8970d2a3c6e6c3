#pragma once
// Colour maps and the norms that bring data values onto them.

#include "charts/plot/color.h"

#include <QString>
#include <QStringList>

#include <array>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace tavoline::plot {

// A table of N colours. A position x in [0, 1] takes entry floor(x · N), clamped to the table;
// positions below 0 take the "under" colour, above 1 the "over" colour (the end entries unless
// set), and NaN the "bad" colour (transparent unless set). Cheap to copy.
class Colormap {
public:
    // viridis
    Colormap();

    // A map that runs linearly through evenly spaced colours, sampled into n entries.
    static Colormap from_list(const QString& name, const std::vector<Color>& colors, int n = 256);
    // A map of exactly these colours, one entry each (for discrete bins).
    static Colormap listed(const QString& name, const std::vector<Color>& colors);

    const QString& name() const;
    int size() const;

    Color operator()(double x) const;
    Color entry(int index) const;
    Color bad() const;

    Colormap with_bad(const Color& color) const;
    Colormap with_under(const Color& color) const;
    Colormap with_over(const Color& color) const;

    struct Data;  // internal

private:
    friend class ColormapRegistry;
    explicit Colormap(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> d_;
};

// The named colour map; a name that names none raises KeyError.
const Colormap& get_cmap(QStringView name);
bool has_cmap(QStringView name);
// Every named map, in a fixed order.
QStringList cmap_names();

// Brings data values to map positions in [0, 1].
class Norm {
public:
    // Linear, with limits taken from the data (see autoscaled).
    Norm() = default;
    // Linear from vmin (0) to vmax (1); a NaN limit is taken from the data. Equal limits map
    // every value to 0.
    static Norm linear(double vmin, double vmax);
    // Discrete: a value in bin i of the ascending edges, [e_i, e_i+1) (the last bin closed),
    // takes the middle of entry i of a map with as many entries as bins.
    static Norm boundaries(std::vector<double> edges);

    // This norm with its missing limits set from the finite values (0 and 1 when none).
    Norm autoscaled(std::span<const double> values) const;

    double operator()(double value) const;
    double vmin() const { return vmin_; }
    double vmax() const { return vmax_; }
    bool is_boundaries() const { return !edges_.empty(); }
    const std::vector<double>& edges() const { return edges_; }

private:
    double vmin_ = std::numeric_limits<double>::quiet_NaN();
    double vmax_ = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> edges_;
};

// A colour map with its norm: how an artist turns values into colours.
struct ColorMapping {
    Colormap cmap;
    Norm norm;

    Color operator()(double value) const { return cmap(norm(value)); }
    // The colour to paint with an artist's opacity; the bad colour keeps its own.
    QColor qcolor(double value, double alpha) const;
};

}  // namespace tavoline::plot
