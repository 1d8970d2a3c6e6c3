/*
 * Lays out a grid of texts inside an axes and draws it cell by cell. layout() works out all
 * rectangles and wrapped texts afresh from the options and the current axes frame, and keeps
 * nothing between calls. Drawing and the reporting of the space to be kept free of a legend both
 * go through it, so the two agree on where the table stands.
 */
#include "charts/plot/table.h"

#include "charts/plot/render_context.h"
#include "core/text_format.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace tavoline::plot {

using detail::RenderContext;

// The base class takes zorder before the options are moved into o_; from then on only o_ may be
// read. Clipping is off because a table can be larger than its axes.
Table::Table(TableOptions options) : Artist(options.zorder, Coords::Axes), o_(std::move(options)) {
    set_gid(o_.gid);
    set_clip_on(false);
}

namespace {

constexpr double LINE_STEP = 1.2;  // in font sizes, as a text of several lines steps

// The longest row decides, header included. Shorter rows are filled up with empty cells in
// layout().
int column_count(const TableOptions& o) {
    qsizetype n = o.col_labels.size();
    for (const auto& row : o.cells) n = std::max(n, row.size());
    return int(n);
}

// `text` in lines no wider than `width`; a number, a unit or a file name is never broken (it may
// take the cell's pad instead).
QStringList wrap_lines(const QString& text, double width, const detail::FontMetrics& fm) {
    return text_format::wrap_lines(text, width, [&fm](QStringView line) { return fm.advance(line.toString()); });
}

// The frame around every cell of a laid-out table, or none for a table without cells.
std::optional<QRectF> outer_rect(const std::vector<std::vector<TableCell>>& rows) {
    // The first and last cells are enough, since the cells adjoin without gaps and together form a
    // rectangle.
    if (rows.empty() || rows.front().empty() || rows.back().empty()) return std::nullopt;
    return rows.front().front().rect.united(rows.back().back().rect);
}

}  // namespace

double Table::text_pad_px(const RenderContext& ctx) const { return 0.5 * ctx.pt(o_.fontsize); }

// Runs in two passes: texts and row heights come first, as the position of the table depends on
// its total size, and only then are the rectangles filled in.
std::vector<std::vector<TableCell>> Table::layout(const RenderContext& ctx) const {
    const int ncols = column_count(o_);
    const QRectF ax = ctx.frame().rect;
    std::vector<double> widths;
    for (int c = 0; c < ncols; ++c) {
        // Widths are fractions of the axes width. A column without a given width takes an equal
        // share of the whole, not of what is left: four columns with only 0.4 given come to 0.4 +
        // 3 * 0.25 = 1.15 axes widths.
        widths.push_back((std::size_t(c) < o_.col_widths.size() ? o_.col_widths[std::size_t(c)] : 1.0 / std::max(ncols, 1)) *
                         ax.width());
    }
    std::vector<QStringList> rows;
    // The header, when there is one, becomes row 0, and draw() relies on that to tell it apart.
    if (!o_.col_labels.isEmpty()) rows.push_back(o_.col_labels);
    rows.insert(rows.end(), o_.cells.begin(), o_.cells.end());

    const double size = ctx.pt(o_.fontsize);
    const detail::FontMetrics fm = detail::font_metrics(ctx.families(Font{.size = o_.fontsize}), false, size);
    const double pad = text_pad_px(ctx);
    std::vector<std::vector<TableCell>> out(rows.size());
    std::vector<double> heights;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int lines = 1;
        for (int c = 0; c < ncols; ++c) {
            // value() gives an empty text past the end of a short row, so each row ends up with
            // exactly ncols cells.
            QString text = rows[r].value(c);
            if (o_.wrap) {
                // The pad is taken off on both sides, so wrapped lines keep clear of the cell's
                // edges.
                const QStringList broken = wrap_lines(text, widths[std::size_t(c)] - 2.0 * pad, fm);
                lines = std::max(lines, int(broken.size()));
                text = broken.join(QLatin1Char('\n'));
            }
            out[r].push_back({QRectF(), std::move(text)});
        }
        // The row scale stretches only the share of the first line; each further line adds a fixed
        // step. At a size of 10 pixels and scale 1, three lines need 16 + 2 * 12 = 40 pixels.
        heights.push_back(1.6 * size * o_.row_scale + (lines - 1) * LINE_STEP * size);
    }

    const QSizeF total(std::accumulate(widths.begin(), widths.end(), 0.0), std::accumulate(heights.begin(), heights.end(), 0.0));
    // The table starts out centred both ways. Each switch below then moves it along one direction,
    // and places it does not name keep the centre.
    double x0 = ax.center().x() - total.width() / 2.0, y = ax.center().y() - total.height() / 2.0;
    switch (o_.loc) {
        case Loc::UpperLeft: case Loc::CenterLeft: case Loc::LowerLeft: x0 = ax.left(); break;
        case Loc::UpperRight: case Loc::Right: case Loc::CenterRight: case Loc::LowerRight:
            x0 = ax.right() - total.width();
            break;
        default: break;
    }
    switch (o_.loc) {
        case Loc::UpperLeft: case Loc::UpperRight: case Loc::UpperCenter: y = ax.top(); break;
        case Loc::LowerLeft: case Loc::LowerRight: case Loc::LowerCenter: y = ax.bottom() - total.height(); break;
        default: break;
    }
    // Rows run downwards from y, header first. Each cell starts where the one before it ended,
    // which outer_rect() depends on.
    for (std::size_t r = 0; r < out.size(); ++r) {
        double x = x0;
        for (int c = 0; c < ncols; ++c) {
            out[r][std::size_t(c)].rect = QRectF(x, y, widths[std::size_t(c)], heights[r]);
            x += widths[std::size_t(c)];
        }
        y += heights[r];
    }
    return out;
}

void Table::draw(RenderContext& ctx) const {
    // Leaves before begin_artist(), so that begin and end stay paired.
    if (column_count(o_) == 0) return;
    ctx.begin_artist(*this);
    const double pad = text_pad_px(ctx);
    const detail::Stroke edge = ctx.stroke(o_.edgecolor, kNaN, o_.linewidth, LineStyle::Solid, {}, CapStyle::Butt,
                                           JoinStyle::Miter);
    const std::vector<std::vector<TableCell>> rows = layout(ctx);
    if (const std::optional<QRectF> box = outer_rect(rows)) {
        // The box is noted under the first header text, or under the first cell's text when there
        // is no header.
        ctx.note_framed_box(!o_.col_labels.isEmpty() ? o_.col_labels.front()
                            : o_.cells.empty()       ? QString()
                                                     : o_.cells.front().value(0),
                            *box);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool header = !o_.col_labels.isEmpty() && r == 0;
        for (const TableCell& cell : rows[r]) {
            QPainterPath p;
            p.addRect(cell.rect);
            const Color& face = header ? o_.col_label_facecolor : o_.cell_facecolor;
            // Each cell is filled and outlined by itself, so an inner edge is stroked by both of
            // its neighbours. An edge colour that paints nothing drops the outline.
            ctx.backend().draw_path(p, face.qcolor(), o_.edgecolor.paints() ? &edge : nullptr, true);
            if (cell.text.isEmpty()) continue;
            const HAlign ha = header ? o_.col_label_align : o_.cell_align;
            // The anchor lies one pad inside the edge the text is aligned to, or in the middle for
            // centred text. Vertically the whole block of lines is centred.
            const double tx = ha == HAlign::Left ? cell.rect.left() + pad : ha == HAlign::Right ? cell.rect.right() - pad
                                                                                                 : cell.rect.center().x();
            ctx.draw_text(cell.text, Font{.size = o_.fontsize}, o_.fontsize, QPointF(tx, cell.rect.center().y()), ha,
                          VAlign::Center, QColor(0, 0, 0), 0.0, RotationMode::Default, nullptr, -1.0, LINE_STEP);
        }
    }
    ctx.end_artist(*this);
}

void Table::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    // Reports the outer frame as one box; a table without cells reports nothing.
    if (const std::optional<QRectF> box = outer_rect(layout(ctx))) out.boxes.push_back(*box);
}

}  // namespace tavoline::plot
