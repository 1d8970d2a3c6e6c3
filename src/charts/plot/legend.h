#pragma once
// Legends of an axes or of a figure.

#include "charts/plot/artist.h"

#include <optional>

namespace tavoline::plot {

enum class Loc : unsigned char {
    Best, UpperRight, UpperLeft, LowerLeft, LowerRight, Right,
    CenterLeft, CenterRight, LowerCenter, UpperCenter, Center,
};

// "best", "upper right", … "center"; unknown names raise ValueError.
Loc parse_loc(QStringView name);
QString loc_name(Loc loc);

struct LegendOptions {
    // Best is for axes legends only; a figure legend takes it as UpperRight.
    Loc loc = Loc::Best;
    // The point (in axes fractions for an axes legend, figure fractions for a figure legend) on
    // which the legend's `loc` corner is placed; unset: the corner of the axes or figure.
    std::optional<QPointF> bbox_to_anchor{};
    int ncol = 1;
    double fontsize = kNaN;  // points; NaN: 10
    QString title{};
    double title_fontsize = kNaN;  // NaN: the font size
    bool frameon = true;
    double framealpha = 0.8;
    Color facecolor = "white";
    Color edgecolor = "0.8";
    bool fancybox = true;  // rounded frame corners
    // Spacings in units of the font size.
    double borderpad = 0.4;
    double labelspacing = 0.5;
    double handlelength = 2.0;
    double handleheight = 0.7;
    double handletextpad = 0.8;
    double borderaxespad = 0.5;
    double columnspacing = 2.0;
    double zorder = 5.0;
    QString gid{};
};

namespace detail {
// The rectangle a box of `size` takes at `loc` of `parent`, `pad` inside its edges. Best: the
// corner where it meets the fewest data, texts and legends of the axes being drawn, `self` left
// out, and texts placed by corner left out too, so that a legend never waits on a text that
// waits on it. `chosen` gets the corner taken.
QRectF place_box(const RenderContext& ctx, const Artist* self, Loc loc, const QRectF& parent, QSizeF size, double pad,
                 Loc* chosen = nullptr);
}  // namespace detail

class Legend : public Artist {
public:
    Legend(std::vector<LegendEntry> entries, LegendOptions options, bool figure_legend);

    const std::vector<LegendEntry>& entries() const { return entries_; }
    const LegendOptions& options() const { return o_; }
    // Places the legend's `loc` corner on a point (a canvas moves a dragged legend this way).
    void set_placement(Loc loc, std::optional<QPointF> anchor);
    // Where the legend was drawn last, in figure pixels; empty before the first drawing.
    std::optional<QRectF> last_extent() const { return extent_; }
    // The corner `loc` would take for "best" resolved at the last drawing.
    Loc last_loc() const { return last_loc_; }

    void draw(detail::RenderContext& ctx) const override;
    // Its frame, so that a text placed by corner keeps clear of it.
    void legend_obstacles(const detail::RenderContext& ctx, detail::Obstacles& out) const override;

private:
    struct Layout;
    Layout layout(const detail::RenderContext& ctx) const;

    std::vector<LegendEntry> entries_;
    LegendOptions o_;
    bool figure_legend_;
    mutable std::optional<QRectF> extent_;
    mutable Loc last_loc_ = Loc::UpperRight;
};

}  // namespace tavoline::plot
