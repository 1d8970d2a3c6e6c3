#include "charts/plot/table.h"

#include "charts/plot/render_context.h"

#include <algorithm>

namespace tavoline::plot {

using detail::RenderContext;

Table::Table(TableOptions options) : Artist(options.zorder, Coords::Axes), o_(std::move(options)) {
    set_gid(o_.gid);
    set_clip_on(false);
}

namespace {

int column_count(const TableOptions& o) {
    qsizetype n = o.col_labels.size();
    for (const auto& row : o.cells) n = std::max(n, row.size());
    return int(n);
}

}  // namespace

QRectF Table::box_px(const RenderContext& ctx) const {
    const QRectF ax = ctx.frame().rect;
    const int ncols = column_count(o_);
    const int nrows = int(o_.cells.size()) + (o_.col_labels.isEmpty() ? 0 : 1);
    double frac = 0.0;
    for (int c = 0; c < ncols; ++c) {
        frac += std::size_t(c) < o_.col_widths.size() ? o_.col_widths[std::size_t(c)] : 1.0 / std::max(ncols, 1);
    }
    const double row_h = 1.6 * ctx.pt(o_.fontsize) * o_.row_scale;
    const QSizeF size(frac * ax.width(), nrows * row_h);
    double x = ax.center().x() - size.width() / 2.0, y = ax.center().y() - size.height() / 2.0;
    switch (o_.loc) {
        case Loc::UpperLeft: case Loc::CenterLeft: case Loc::LowerLeft: x = ax.left(); break;
        case Loc::UpperRight: case Loc::Right: case Loc::CenterRight: case Loc::LowerRight:
            x = ax.right() - size.width();
            break;
        default: break;
    }
    switch (o_.loc) {
        case Loc::UpperLeft: case Loc::UpperRight: case Loc::UpperCenter: y = ax.top(); break;
        case Loc::LowerLeft: case Loc::LowerRight: case Loc::LowerCenter: y = ax.bottom() - size.height(); break;
        default: break;
    }
    return {QPointF(x, y), size};
}

void Table::draw(RenderContext& ctx) const {
    const int ncols = column_count(o_);
    if (ncols == 0) return;
    ctx.begin_artist(*this);
    const QRectF box = box_px(ctx);
    ctx.note_framed_box(!o_.col_labels.isEmpty() ? o_.col_labels.front() : o_.cells.empty() ? QString() : o_.cells.front().value(0), box);
    const QRectF ax = ctx.frame().rect;
    const double row_h = 1.6 * ctx.pt(o_.fontsize) * o_.row_scale;
    const double pad = 0.5 * ctx.pt(o_.fontsize);
    const detail::Stroke edge = ctx.stroke(o_.edgecolor, kNaN, o_.linewidth, LineStyle::Solid, {}, CapStyle::Butt,
                                           JoinStyle::Miter);
    std::vector<QStringList> rows;
    if (!o_.col_labels.isEmpty()) rows.push_back(o_.col_labels);
    rows.insert(rows.end(), o_.cells.begin(), o_.cells.end());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool header = !o_.col_labels.isEmpty() && r == 0;
        double x = box.left();
        for (int c = 0; c < ncols; ++c) {
            const double w = (std::size_t(c) < o_.col_widths.size() ? o_.col_widths[std::size_t(c)] : 1.0 / ncols) * ax.width();
            const QRectF cell(x, box.top() + double(r) * row_h, w, row_h);
            QPainterPath p;
            p.addRect(cell);
            const Color& face = header ? o_.col_label_facecolor : o_.cell_facecolor;
            ctx.backend().draw_path(p, face.qcolor(), o_.edgecolor.paints() ? &edge : nullptr, true);
            const QString text = rows[r].value(c);
            if (!text.isEmpty()) {
                const HAlign ha = header ? o_.col_label_align : o_.cell_align;
                const double tx = ha == HAlign::Left ? cell.left() + pad : ha == HAlign::Right ? cell.right() - pad
                                                                                               : cell.center().x();
                ctx.draw_text(text, Font{.size = o_.fontsize}, o_.fontsize, QPointF(tx, cell.center().y()), ha,
                              VAlign::Center, QColor(0, 0, 0));
            }
            x += w;
        }
    }
    ctx.end_artist(*this);
}

void Table::legend_obstacles(const RenderContext& ctx, detail::Obstacles& out) const {
    out.boxes.push_back(box_px(ctx));
}

}  // namespace tavoline::plot
