#pragma once
// A finished raster picture (a rendered chart, a logo) placed in an axes box, scaled to fit
// with its aspect ratio kept and centred.

#include "charts/plot/artist.h"

#include <QImage>

namespace tavoline::plot {

class Picture : public Artist {
public:
    explicit Picture(QImage image, double zorder = 1.0);

    const QImage& image() const { return image_; }
    void draw(detail::RenderContext& ctx) const override;

private:
    QImage image_;
};

}  // namespace tavoline::plot
