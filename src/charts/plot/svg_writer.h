#pragma once
// The SVG backend (internal): writes what the renderer draws as SVG elements, with real clip
// paths, named groups and text.

#include "charts/plot/render_context.h"

#include <QByteArray>

namespace tavoline::plot::detail {

class SvgBackend final : public Backend {
public:
    SvgBackend();
    ~SvgBackend() override;

    void begin_group(const QString& id) override;
    void end_group() override;
    void push_clip(const QPainterPath& region) override;
    void pop_clip() override;
    void draw_path(const QPainterPath& path, const QColor& fill, const Stroke* stroke, bool antialias) override;
    void draw_markers(Marker marker, std::span<const QPointF> centres, std::span<const double> scales,
                      std::span<const QColor> fills, std::span<const QColor> edges, double edge_width) override;
    void draw_text(const TextRun& run) override;
    void draw_image(const QImage& image, const QRectF& dest, bool smooth) override;
    bool raster() const override { return false; }

    // The document: `view` is the region of figure pixels shown, `size_pt` its size in points.
    QByteArray document(const QRectF& view, QSizeF size_pt, const QString& title, const QString& description) const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace tavoline::plot::detail
