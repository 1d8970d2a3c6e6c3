#pragma once
// Line, marker and text styles, and the defaults every chart of the program shares.

#include "charts/plot/color.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

namespace tavoline::plot {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class LineStyle : unsigned char { Solid, Dashed, Dotted, DashDot, None };
enum class CapStyle : unsigned char { Butt, Round, Projecting };
enum class JoinStyle : unsigned char { Miter, Round, Bevel };

// Marker shapes. A line's marker size is the marker's width in points; a scatter's size is the
// marker's area in points squared, so its width grows with the square root of the size.
enum class Marker : unsigned char {
    None, Point, Circle, Square, Diamond, TriangleUp, TriangleDown, Plus, Cross,
};

enum class FontWeight : unsigned char { Normal, Bold };
enum class HAlign : unsigned char { Left, Center, Right };
enum class VAlign : unsigned char { Top, Center, Bottom, Baseline };
// Default: the rotated text's bounding box is aligned; Anchor: the text is aligned, then turned
// about its anchor point.
enum class RotationMode : unsigned char { Default, Anchor };

// Font of one text. A NaN size takes the size its element defaults to.
struct Font {
    double size = kNaN;  // points
    FontWeight weight = FontWeight::Normal;
    QStringList families{};  // empty: the chart font list
};

enum class BoxStyle : unsigned char { Square, Round };

// The box drawn behind a text; pad is in units of the font size.
struct TextBox {
    BoxStyle style = BoxStyle::Square;
    double pad = 0.3;
    Color facecolor = "white";
    Color edgecolor = "black";
    double linewidth = 1.0;  // points
    double alpha = kNaN;
    LineStyle linestyle = LineStyle::Solid;
};

// Dash pattern of a line style in points for a line of width 1 (patterns scale with the width).
std::vector<double> dash_pattern(LineStyle style);

// Defaults shared by every chart of the program.
struct PlotDefaults {
    // Sans-serif preference list, Chinese interface fonts first; the installed ones lead.
    QStringList font_families{};
    // Minus signs in tick labels as U+2212 (false: the ASCII hyphen-minus).
    bool unicode_minus = false;
    double font_size = 10.0;  // points
};

// Sets the chart defaults once for the whole program: the font list "Microsoft YaHei",
// "微软雅黑", "SimHei", "黑体", "SimSun", "宋体", "Arial Unicode MS", "Noto Sans CJK SC",
// "DejaVu Sans" (installed families first, in this order) and the ASCII hyphen-minus in tick
// labels. Safe to call from any thread and more than once; plot_defaults() calls it too.
void init_plot_defaults();
const PlotDefaults& plot_defaults();

}  // namespace tavoline::plot
