#pragma once
// A table of texts drawn in an axes.

#include "charts/plot/artist.h"
#include "charts/plot/legend.h"

#include <QStringList>

namespace tavoline::plot {

struct TableOptions {
    std::vector<QStringList> cells{};  // rows of cell texts
    QStringList col_labels{};  // header row; empty for none
    std::vector<double> col_widths{};  // fractions of the axes width; empty: equal widths filling it
    Loc loc = Loc::Center;  // where the table sits in the axes (Best counts as Center)
    double fontsize = 10.0;  // points
    double row_scale = 1.0;  // stretch of the row height
    HAlign cell_align = HAlign::Right;
    // Texts wider than their column break onto further lines, and their row grows to hold them;
    // otherwise a text keeps one line and may run over its neighbours.
    bool wrap = false;
    HAlign col_label_align = HAlign::Center;
    Color edgecolor = "black";
    double linewidth = 0.5;  // points
    Color cell_facecolor = "white";
    Color col_label_facecolor = "white";
    double zorder = 3.0;
    QString gid{};
};

// One cell as drawn: its rectangle in figure pixels and its text, lines joined by '\n'.
struct TableCell {
    QRectF rect;
    QString text;
};

class Table : public Artist {
public:
    explicit Table(TableOptions options);
    const TableOptions& options() const { return o_; }
    // The cells row by row, the header row first.
    std::vector<std::vector<TableCell>> layout(const detail::RenderContext& ctx) const;
    // The space a cell's text may take inside its rectangle, either side.
    double text_pad_px(const detail::RenderContext& ctx) const;
    void draw(detail::RenderContext& ctx) const override;
    void legend_obstacles(const detail::RenderContext& ctx, detail::Obstacles& out) const override;

private:
    TableOptions o_;
};

}  // namespace tavoline::plot
