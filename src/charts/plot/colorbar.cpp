/*
 * Draws the colour scale of a mapping in its own axes and forwards label and tick changes to that
 * axes' long axis. The fill artist works in data coordinates, with the norm's values along the
 * long axis and 0 to 1 across it. A discrete norm is painted as one rectangle per bin, any other
 * as a small image stretched over the range.
 */
#include "charts/plot/colorbar.h"

#include "charts/plot/axes.h"
#include "charts/plot/render_context.h"

#include <cmath>

namespace tavoline::plot {

Colorbar::Colorbar(Axes* cax, ColorMapping mapping, Orientation orientation)
    : cax_(cax), mapping_(std::move(mapping)), orientation_(orientation) {}

void Colorbar::set_label(const QString& text, double size_pt) {
    Axis& long_axis = orientation_ == Orientation::Horizontal ? cax_->xaxis() : cax_->yaxis();
    long_axis.label().text = text;
    long_axis.label().font.size = size_pt;
}

void Colorbar::set_ticks(std::vector<double> ticks, std::optional<QStringList> labels) {
    Axis& long_axis = orientation_ == Orientation::Horizontal ? cax_->xaxis() : cax_->yaxis();
    long_axis.set_ticks(std::move(ticks), std::move(labels));
}

namespace detail {

// The colour scale itself, in the bar's data coordinates (the long axis runs over the norm).
class ColorbarFill final : public Artist {
public:
    ColorbarFill(ColorMapping m, bool horizontal) : Artist(0.5, Coords::Data), m_(std::move(m)), h_(horizontal) {
        set_gid(QString());
    }

    void draw(RenderContext& ctx) const override {
        ctx.begin_artist(*this);
        const Norm& norm = m_.norm;
        // The two data corners may map to pixels in either order, hence the normalising, which
        // keeps width and height from being negative.
        auto span_px = [&](double a, double b) {
            const QPointF p0 = h_ ? ctx.to_px(Coords::Data, a, 0.0) : ctx.to_px(Coords::Data, 0.0, a);
            const QPointF p1 = h_ ? ctx.to_px(Coords::Data, b, 1.0) : ctx.to_px(Coords::Data, 1.0, b);
            return QRectF(p0, p1).normalized();
        };
        if (norm.is_boundaries()) {
            const auto& e = norm.edges();
            for (std::size_t i = 0; i + 1 < e.size(); ++i) {
                QPainterPath p;
                p.addRect(span_px(e[i], e[i + 1]));
                // The midpoint lies inside its bin, so the norm assigns it that bin's colour:
                // edges 0, 10, 20 are sampled at 5 and 15.
                ctx.backend().draw_path(p, m_((e[i] + e[i + 1]) / 2.0).qcolor(), nullptr, false);
            }
        } else {
            const int n = m_.cmap.size();
            QImage img(h_ ? n : 1, h_ ? 1 : n, QImage::Format_ARGB32_Premultiplied);
            for (int i = 0; i < n; ++i) {
                // The image format stores premultiplied channels and setPixel writes the value
                // unchanged, so the conversion has to happen here.
                const QRgb c = qPremultiply(m_.cmap.entry(i).qcolor().rgba());
                if (h_) {
                    img.setPixel(i, 0, c);
                } else {
                    // Image row 0 is the top, so the entries go in from the last row upwards and
                    // low values end up at the bottom.
                    img.setPixel(0, n - 1 - i, c);
                }
            }
            const double lo = std::isfinite(norm.vmin()) ? norm.vmin() : 0.0;
            const double hi = std::isfinite(norm.vmax()) ? norm.vmax() : 1.0;
            // Equal limits would give a rectangle without length, so the range is widened by one:
            // 3 and 3 are drawn from 3 to 4.
            ctx.backend().draw_image(img, span_px(lo, hi != lo ? hi : lo + 1.0), false);
        }
        ctx.end_artist(*this);
    }

private:
    ColorMapping m_;
    bool h_;
};

std::unique_ptr<Artist> make_colorbar_fill(const ColorMapping& m, bool horizontal) {
    return std::make_unique<ColorbarFill>(m, horizontal);
}

}  // namespace detail

}  // namespace tavoline::plot
