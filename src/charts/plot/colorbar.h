#pragma once
// Colour bars: the colour scale of a mapping in an axes of its own.

#include "charts/plot/colormap.h"
#include "charts/plot/style.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tavoline::plot {

class Axes;

enum class Orientation : unsigned char { Vertical, Horizontal };

struct ColorbarOptions {
    Orientation orientation = Orientation::Vertical;
    // Space taken from the parent axes, as fractions of its box: the bar's share (fraction) and
    // the gap (pad; NaN: 0.05 vertical, 0.15 horizontal). The bar is shrink times the parent's
    // length, centred, and its length is aspect times its thickness.
    double fraction = 0.15;
    double pad = kNaN;
    // Or the gap in points, the same at every size of the parent (what stands in it, the
    // parent's tick labels and axis label, keeps its size too); NaN: pad.
    double pad_points = kNaN;
    double shrink = 1.0;
    double aspect = 20.0;
    // Or inside the parent: the bar's box in the parent's axes fractions (left, bottom, width,
    // height). The parent then keeps its whole box; fraction, pad, shrink and aspect are unused.
    std::optional<QRectF> inset{};
    std::optional<std::vector<double>> ticks{};  // default: automatic, or the edges of a discrete norm
    QString label{};
    double label_size = kNaN;  // points; NaN: 10
    double ticklabel_size = kNaN;  // points; NaN: 10
    double tick_length = kNaN;  // points; NaN: 3.5
    double outline_width = 0.8;  // points
};

class Colorbar {
public:
    // The axes the bar is drawn in: style its ticks, label and texts there.
    Axes& ax() const { return *cax_; }
    const ColorMapping& mapping() const { return mapping_; }
    Orientation orientation() const { return orientation_; }
    // The long axis (x for a horizontal bar).
    void set_label(const QString& text, double size_pt = kNaN);
    void set_ticks(std::vector<double> ticks, std::optional<QStringList> labels = std::nullopt);

private:
    friend class Figure;
    Colorbar(Axes* cax, ColorMapping mapping, Orientation orientation);
    Axes* cax_;
    ColorMapping mapping_;
    Orientation orientation_;
};

}  // namespace tavoline::plot
