/*
 * Fits a raster image into the pixel box of its axes and hands the centred rectangle to the
 * backend.
 */
#include "charts/plot/picture.h"

#include "charts/plot/render_context.h"

#include <algorithm>
#include <utility>

namespace tavoline::plot {

Picture::Picture(QImage image, double zorder) : Artist(zorder, Coords::Axes), image_(std::move(image)) {
    set_clip_on(false);
}

void Picture::draw(detail::RenderContext& ctx) const {
    if (image_.isNull()) return;
    const QRectF box = QRectF(ctx.to_px(Coords::Axes, 0.0, 1.0), ctx.to_px(Coords::Axes, 1.0, 0.0)).normalized();
    // The smaller ratio keeps both sides inside: a 200 × 100 image in a 300 × 300 box scales by
    // 1.5 to 300 × 150.
    const double scale = std::min(box.width() / image_.width(), box.height() / image_.height());
    // Written this way round to reject NaN too.
    if (!(scale > 0.0)) return;
    QRectF dest(0.0, 0.0, image_.width() * scale, image_.height() * scale);
    dest.moveCenter(box.center());
    ctx.begin_artist(*this);
    ctx.backend().draw_image(image_, dest, true);
    ctx.end_artist(*this);
}

}  // namespace tavoline::plot
