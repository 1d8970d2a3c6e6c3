/*
 * Turns plot geometry into figure pixels and sends it to a Backend that paints it, measures it or
 * does both. An AxesFrame maps between data, axes or figure coordinates and pixels; RenderContext
 * uses its copy of the current frame to build clips, strokes and text layouts, then calls the
 * backend. PainterBackend draws with a QPainter, ExtentBackend reports bounding boxes to a
 * callback, and MeasuringBackend forwards each drawing call to both kinds. Clips and groups nest,
 * so each opening call needs its matching close under unchanged conditions. Text is painted and
 * measured with the same reference font, scaled to size, so measured boxes follow the painted
 * text.
 */
#include "charts/plot/render_context.h"

#include "charts/plot/axes.h"
#include "charts/plot/figure.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <unordered_map>

namespace tavoline::plot::detail {

// ---------------------------------------------------------------- frames

QPointF AxesFrame::data_to_px(double x, double y) const {
    // In polar axes x is an angle in radians and y a radial value. With y0 = 0, y1 = 10 and radius
    // 200, y = 5 lies 100 px from the centre. The sine is subtracted because pixel y grows
    // downward.
    if (polar) {
        const double span = y1 - y0;
        const double rr = span != 0.0 ? (y - y0) / span * radius : 0.0;
        const double a = theta_offset + theta_direction * x;
        return {centre.x() + rr * std::cos(a), centre.y() - rr * std::sin(a)};
    }
    // An axis whose limits coincide has no scale, so the fraction becomes 0 and the point lands on
    // the left or bottom edge instead of dividing by zero.
    const double fx = x1 != x0 ? (x - x0) / (x1 - x0) : 0.0;
    const double fy = y1 != y0 ? (y - y0) / (y1 - y0) : 0.0;
    return {rect.left() + fx * rect.width(), rect.bottom() - fy * rect.height()};
}

// Inverts data_to_px, or returns nullopt where the frame has no extent to invert. Pixels outside
// the frame are not rejected: they give extrapolated values, so callers that need a hit test must
// check the bounds themselves.
std::optional<QPointF> AxesFrame::px_to_data(QPointF px) const {
    if (polar) {
        // The negated comparison also rejects a NaN radius, which a plain test for radius <= 0
        // would let through.
        if (!(radius > 0.0)) return std::nullopt;
        const double dx = px.x() - centre.x(), dy = centre.y() - px.y();
        const double rr = std::hypot(dx, dy) / radius;
        // Multiplying by theta_direction undoes the multiplication in data_to_px as long as the
        // direction is +1 or -1, since each of these is its own inverse.
        double theta = (std::atan2(dy, dx) - theta_offset) * theta_direction;
        const double two_pi = 2.0 * std::numbers::pi;
        theta = std::fmod(theta, two_pi);
        // fmod keeps the sign of its input, so an angle of -0.5 stays negative and needs one full
        // turn added to reach the range from 0 to two pi.
        if (theta < 0) theta += two_pi;
        return QPointF(theta, y0 + rr * (y1 - y0));
    }
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0) || x1 == x0 || y1 == y0) return std::nullopt;
    const double fx = (px.x() - rect.left()) / rect.width();
    const double fy = (rect.bottom() - px.y()) / rect.height();
    return QPointF(x0 + fx * (x1 - x0), y0 + fy * (y1 - y0));
}

QPointF AxesFrame::to_px(Coords coords, double x, double y, QSizeF fig) const {
    switch (coords) {
        case Coords::Data: return data_to_px(x, y);
        case Coords::Axes: return {rect.left() + x * rect.width(), rect.bottom() - y * rect.height()};
        case Coords::Figure: return {x * fig.width(), fig.height() - y * fig.height()};
        // Mixed coordinates take one pixel component from data_to_px and the other from the axes
        // rectangle. The data coordinate that is not wanted is filled with the lower limit, and
        // its result is dropped.
        case Coords::XAxesYData: return {rect.left() + x * rect.width(), data_to_px(x0, y).y()};
        case Coords::XDataYAxes: return {data_to_px(x, y0).x(), rect.bottom() - y * rect.height()};
    }
    return {};
}

QPainterPath AxesFrame::clip_path() const {
    QPainterPath p;
    if (polar) {
        p.addEllipse(centre, radius, radius);
    } else {
        p.addRect(rect);
    }
    return p;
}

// ---------------------------------------------------------------- fonts

namespace {

constexpr double kRefSize = 100.0;

QImage& measure_device() {
    // A fixed-resolution image serves as paint device for the metrics, so measuring does not
    // depend on a screen. Each thread has its own, like the font cache that measures through it.
    thread_local QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(2835);
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return device;
}

// Fonts are made at a fixed pixel size and scaled by the painter: font engines round pixel
// sizes to whole pixels, which would make a 9-point text at 100 dpi 4 % too wide.
// Scripts that need no shaping are not shaped: a PDF names each glyph's character through the
// font's character map, and a CJK face shapes Latin digits into glyphs that the map does not
// reach, so "WMO 725300" would read back as "WMO". Scripts that need shaping are still shaped.
QFont make_font(const QStringList& families, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(int(kRefSize));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferNoShaping));
    return f;
}

}  // namespace

// Needs a FontMetrics that came from font_metrics: in a default-constructed one ref is null.
double FontMetrics::advance(const QString& text) const { return ref->horizontalAdvance(text) * scale; }

FontMetrics font_metrics(const QStringList& families, bool bold, double size_px) {
    // Measured once per font at a reference size (no hinting, so sizes scale linearly); the
    // cache is per thread because font objects belong to the thread that uses them.
    thread_local std::unordered_map<std::u16string, QFontMetricsF> cache;
    // The separator keeps family lists apart that would otherwise join to the same text, such as
    // the two families A and B against one family AB. The suffix separates bold from normal.
    const QString key = families.join(QChar(0x1f)) + (bold ? QStringLiteral("|b") : QStringLiteral("|n"));
    const std::u16string k(reinterpret_cast<const char16_t*>(key.utf16()), std::size_t(key.size()));
    auto it = cache.find(k);
    if (it == cache.end()) {
        it = cache.emplace(k, QFontMetricsF(make_font(families, bold), &measure_device())).first;
    }
    FontMetrics out;
    // The pointer stays good when the cache grows, because unordered_map does not move its
    // elements on a rehash and nothing is erased here. It ends with the thread, so a FontMetrics
    // must not outlive the thread that made it.
    out.ref = &it->second;
    // A size of 12.5 px gives a scale of 0.125, so an ascent of 90 at the reference size becomes
    // 11.25.
    out.scale = size_px / kRefSize;
    out.ascent = it->second.ascent() * out.scale;
    out.descent = it->second.descent() * out.scale;
    return out;
}

// ---------------------------------------------------------------- markers

QPainterPath marker_path(Marker marker) {
    QPainterPath p;
    // Half the diagonal of a unit square. The diamond is thus the unit square turned by 45
    // degrees, with sides of length 1 and about 1.41 from corner to corner.
    const double h = std::numbers::sqrt2 / 2.0;
    switch (marker) {
        case Marker::Point: p.addEllipse(QPointF(0, 0), 0.25, 0.25); break;
        case Marker::Circle: p.addEllipse(QPointF(0, 0), 0.5, 0.5); break;
        case Marker::Square: p.addRect(QRectF(-0.5, -0.5, 1.0, 1.0)); break;
        case Marker::Diamond:
            p.moveTo(0, -h);
            p.lineTo(h, 0);
            p.lineTo(0, h);
            p.lineTo(-h, 0);
            p.closeSubpath();
            break;
        case Marker::TriangleUp:
            p.moveTo(0, -0.5);
            p.lineTo(0.5, 0.5);
            p.lineTo(-0.5, 0.5);
            p.closeSubpath();
            break;
        case Marker::TriangleDown:
            p.moveTo(0, 0.5);
            p.lineTo(-0.5, -0.5);
            p.lineTo(0.5, -0.5);
            p.closeSubpath();
            break;
        case Marker::Plus:
            p.moveTo(-0.5, 0);
            p.lineTo(0.5, 0);
            p.moveTo(0, -0.5);
            p.lineTo(0, 0.5);
            break;
        case Marker::Cross:
            p.moveTo(-0.5, -0.5);
            p.lineTo(0.5, 0.5);
            p.moveTo(-0.5, 0.5);
            p.lineTo(0.5, -0.5);
            break;
        case Marker::None: break;
    }
    return p;
}

bool marker_is_line(Marker marker) { return marker == Marker::Plus || marker == Marker::Cross; }

QPainterPath rounded_box(const QRectF& rect, double radius) {
    QPainterPath p;
    // The radius is limited to half of the shorter side so that opposite corners cannot overlap: a
    // 10 by 4 box with radius 5 gets 2. A radius that ends at zero or below gives a plain
    // rectangle.
    const double r = std::min({radius, rect.width() / 2.0, rect.height() / 2.0});
    if (r > 0.0) {
        p.addRoundedRect(rect, r, r);
    } else {
        p.addRect(rect);
    }
    return p;
}

// ---------------------------------------------------------------- painter backend

namespace {

Qt::PenCapStyle qt_cap(CapStyle c) {
    switch (c) {
        case CapStyle::Butt: return Qt::FlatCap;
        case CapStyle::Round: return Qt::RoundCap;
        case CapStyle::Projecting: return Qt::SquareCap;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle qt_join(JoinStyle j) {
    switch (j) {
        case JoinStyle::Miter: return Qt::MiterJoin;
        case JoinStyle::Round: return Qt::RoundJoin;
        case JoinStyle::Bevel: return Qt::BevelJoin;
    }
    return Qt::RoundJoin;
}

QPen make_pen(const Stroke& s) {
    QPen pen(s.color, s.width);
    pen.setCapStyle(qt_cap(s.cap));
    pen.setJoinStyle(qt_join(s.join));
    if (s.join == JoinStyle::Miter) pen.setMiterLimit(10.0);
    // QPen measures dashes in multiples of the pen width, while Stroke holds them in figure
    // pixels. A width of 2 with dashes 6 and 3 becomes the pattern 3 and 1.5; a zero width is
    // excluded because it would divide by zero.
    if (!s.dashes.empty() && s.width > 0.0) {
        QList<qreal> pattern;
        // The small lower bound keeps each entry positive even when a dash or gap has length zero.
        for (double d : s.dashes) pattern << std::max(d / s.width, 1e-3);
        // QPen expects on/off pairs, so an odd pattern repeats its last entry: 4, 2, 1 becomes 4,
        // 2, 1, 1.
        if (pattern.size() % 2 == 1) pattern << pattern.back();
        pen.setDashPattern(pattern);
        pen.setDashOffset(s.dash_offset / s.width);
    }
    return pen;
}

// Decides for the painter and the extent backend alike whether a stroke shows, so that both agree.
// RenderContext::stroke relies on the width test: it expresses LineStyle::None as width 0.
bool strokes(const Stroke* s) { return s != nullptr && s->width > 0.0 && s->color.alpha() > 0; }

class PainterBackend final : public Backend {
public:
    // The figure's transform goes before whatever transform the painter already has.
    PainterBackend(QPainter& p, const QTransform& t) : p_(p), base_(t * p.worldTransform()) {
        // Paired with the restore in the destructor, which gives the caller its painter back as it
        // was. The painter is only referenced and must outlive this backend.
        p_.save();
        p_.setTransform(base_);
        p_.setRenderHint(QPainter::Antialiasing, true);
        p_.setRenderHint(QPainter::TextAntialiasing, true);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    ~PainterBackend() override {
        while (depth_ > 0) pop_clip();
        p_.restore();
    }

    void begin_group(const QString&) override {}
    void end_group() override {}

    void push_clip(const QPainterPath& region) override {
        p_.save();
        // Counts the saves made for clips, apart from the constructor's own save. The destructor
        // uses it to undo clips that are still open before it restores the caller's state.
        ++depth_;
        // Intersects with a clip the painter already has (it replaces when there is none).
        p_.setClipPath(region, Qt::IntersectClip);
    }
    void pop_clip() override {
        // Without this guard a surplus pop would restore the constructor's save and lose the
        // figure transform for all later drawing.
        if (depth_ == 0) return;
        --depth_;
        p_.restore();
    }

    void draw_path(const QPainterPath& path, const QColor& fill, const Stroke* stroke, bool antialias) override {
        const bool f = fill.alpha() > 0;
        const bool s = strokes(stroke);
        if ((!f && !s) || path.isEmpty()) return;
        p_.setRenderHint(QPainter::Antialiasing, antialias);
        p_.setBrush(f ? QBrush(fill) : Qt::NoBrush);
        p_.setPen(s ? make_pen(*stroke) : QPen(Qt::NoPen));
        p_.drawPath(path);
        // The other drawing methods count on antialiasing being on, so a path drawn without it
        // must switch it back.
        p_.setRenderHint(QPainter::Antialiasing, true);
    }

    void draw_markers(Marker kind, std::span<const QPointF> centres, std::span<const double> scales,
                      std::span<const QColor> fills, std::span<const QColor> edges, double edge_width) override {
        if (centres.empty() || scales.empty() || kind == Marker::None) return;
        // The stamping path either paints all the markers and returns true, or returns false
        // before it has painted anything, so falling through here never draws a marker twice.
        if (stamp_markers(kind, centres, scales, fills, edges, edge_width)) return;
        const bool circle = kind == Marker::Circle || kind == Marker::Point;
        const double circle_scale = kind == Marker::Point ? 0.5 : 1.0;
        const bool line_marker = marker_is_line(kind);
        const QPainterPath marker = marker_path(kind);
        // The path itself is scaled rather than the painter, because scaling the painter would
        // scale the edge width too.
        const QPainterPath scaled = QTransform::fromScale(scales[0], scales[0]).map(marker);
        QRgb last_fill = 0, last_edge = 0;
        bool have_state = false;
        p_.setPen(Qt::NoPen);
        p_.setBrush(Qt::NoBrush);
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const MarkerPaint m = marker_paint(fills, edges, i, line_marker, edge_width);
            if (!m.fill && !m.edge) continue;
            const QColor& fc = *m.colour_fill;
            const QColor& ec = *m.colour_edge;
            const bool f = m.fill, e = m.edge;
            const QRgb fr = f ? fc.rgba() : 0, er = e ? ec.rgba() : 0;
            // Brush and pen are changed only when the colours differ from the marker before, which
            // saves work on long runs of one colour. have_state forces the first setup, since the
            // initial zeros could equal a real key.
            if (!have_state || fr != last_fill || er != last_edge) {
                p_.setBrush(f ? QBrush(fc) : Qt::NoBrush);
                if (e) {
                    QPen pen(ec, edge_width);
                    pen.setJoinStyle(Qt::MiterJoin);
                    p_.setPen(pen);
                } else {
                    p_.setPen(Qt::NoPen);
                }
                last_fill = fr;
                last_edge = er;
                have_state = true;
            }
            const double s = scales[scales.size() == 1 ? 0 : i];
            const QPointF c = centres[i];
            if (circle) {
                // A Point has half the diameter of a Circle, as in marker_path: a scale of 8 gives
                // a radius of 8 * 0.5 / 2 = 2 px here, against 4 for a Circle.
                p_.drawEllipse(c, s * circle_scale / 2.0, s * circle_scale / 2.0);
            } else {
                const QPainterPath* path = &scaled;
                QPainterPath own;
                if (scales.size() != 1) {
                    own = QTransform::fromScale(s, s).map(marker);
                    path = &own;
                }
                p_.translate(c);
                p_.drawPath(*path);
                p_.translate(-c);
            }
        }
    }

    void draw_text(const TextRun& run) override {
        p_.save();
        p_.setFont(make_font(run.families, run.bold));
        p_.setPen(run.color);
        p_.translate(run.origin);
        // The sign changes because a positive QPainter rotation turns clockwise on a downward y
        // axis, while TextRun counts counter-clockwise.
        if (run.rotation_deg != 0.0) p_.rotate(-run.rotation_deg);
        // make_font sets the reference pixel size, so this scale produces the real one. It comes
        // after translate and rotate, so the origin itself is not scaled.
        p_.scale(run.size_px / kRefSize, run.size_px / kRefSize);
        p_.drawText(QPointF(0, 0), run.text);
        p_.restore();
    }

    void draw_image(const QImage& image, const QRectF& dest, bool smooth) override {
        // Applies when at least one side is enlarged. A 100 by 100 image shown at 300 by 200 is
        // resampled to 600 by 400 and then placed in the same rectangle.
        if (smooth && !raster() && (dest.width() > image.width() || dest.height() > image.height())) {
            // Vector viewers need not interpolate: resample here, at twice the figure's pixels.
            const QImage big = image.scaled(std::max(1, int(std::ceil(dest.width() * 2))),
                                            std::max(1, int(std::ceil(dest.height() * 2))), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
            p_.drawImage(dest, big);
            return;
        }
        p_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p_.drawImage(dest, image);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    bool raster() const override {
        const auto type = p_.paintEngine() != nullptr ? p_.paintEngine()->type() : QPaintEngine::Raster;
        return type == QPaintEngine::Raster || type == QPaintEngine::OpenGL2 || type == QPaintEngine::X11;
    }

private:
    // Many markers of one size on a raster device are stamped from small images drawn once
    // for each colour pair and quarter-pixel offset: each stamp is a blit instead of an
    // antialiased fill and stroke. They land within an eighth of a device pixel of their place.
    bool stamp_markers(Marker kind, std::span<const QPointF> centres, std::span<const double> scales,
                       std::span<const QColor> fills, std::span<const QColor> edges, double edge_width) {
        constexpr std::size_t kFewest = 64;
        constexpr int kPhases = 4;
        const QTransform device = p_.deviceTransform();
        // Stamps are drawn without scaling or turning, so they need one marker size and a
        // transform with no rotation or shear. Below the minimum count the direct path is taken
        // instead.
        if (centres.size() < kFewest || scales.size() != 1 || !raster() || device.type() > QTransform::TxScale) {
            return false;
        }
        const double sx = device.m11(), sy = device.m22();
        // One device-space shape serves both directions only if the scale is positive and equal in
        // x and y. The tolerance is relative, so it absorbs rounding at large and small scales
        // alike.
        if (!(sx > 0) || std::abs(sx - sy) > 1e-9 * sx) return false;
        // The marker as draw_markers paints it, in device pixels.
        const bool line_marker = marker_is_line(kind);
        QPainterPath shape;
        if (kind == Marker::Circle || kind == Marker::Point) {
            const double r = scales[0] * (kind == Marker::Point ? 0.5 : 1.0) / 2.0;
            shape.addEllipse(QPointF(0, 0), r, r);
        } else {
            shape = QTransform::fromScale(scales[0], scales[0]).map(marker_path(kind));
        }
        shape = QTransform::fromScale(sx, sx).map(shape);
        // Sprites are painted without the painter's transform, so shape and pen width must both be
        // in device pixels already.
        const double pen_px = edge_width * sx;
        const QRectF box = shape.boundingRect();
        // For a circle 8 device pixels wide with a 1 px edge this is 4 + 0.5 = 4.5; half becomes 5
        // + 2 = 7 and the sprite 14 by 14 pixels.
        const double reach = std::max({-box.left(), box.right(), -box.top(), box.bottom()}) + pen_px / 2.0;
        // One pixel for antialiasing and one for the offset.
        const int half = int(std::ceil(reach)) + 2;
        // Limits a sprite to 128 pixels a side; larger markers go back to the direct path in
        // draw_markers.
        if (half > 64) return false;
        struct Key {
            QRgb fill, edge;
            int phase;
            bool operator==(const Key&) const = default;
        };
        struct KeyHash {
            std::size_t operator()(const Key& k) const {
                return (std::size_t(k.fill) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.edge) << 7) ^ std::size_t(k.phase);
            }
        };
        std::unordered_map<Key, QImage, KeyHash> sprites;
        const auto sprite = [&](const MarkerPaint& m, int px, int py) -> const QImage& {
            // The two phases, each 0 to 3, pack into one number from 0 to 15, so a colour pair
            // needs at most 16 sprites. An absent fill or edge counts as 0.
            const Key key{m.fill ? m.colour_fill->rgba() : 0, m.edge ? m.colour_edge->rgba() : 0, px * kPhases + py};
            auto it = sprites.find(key);
            if (it != sprites.end()) return it->second;
            QImage img(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter q(&img);
            q.setRenderHint(QPainter::Antialiasing, true);
            q.setBrush(m.fill ? QBrush(*m.colour_fill) : Qt::NoBrush);
            if (m.edge) {
                QPen pen(*m.colour_edge, pen_px);
                pen.setJoinStyle(Qt::MiterJoin);
                q.setPen(pen);
            } else {
                q.setPen(Qt::NoPen);
            }
            // Puts the marker's centre at the sprite's middle plus the quarter-pixel phase; the
            // caller places the sprite at ix - half, which cancels half again.
            q.translate(half + double(px) / kPhases, half + double(py) / kPhases);
            q.drawPath(shape);
            q.end();
            return sprites.emplace(key, std::move(img)).first->second;
        };
        p_.save();
        // With W as world transform and V as the rest of the device transform, inverse(W V) times
        // W leaves inverse(V), which cancels V. One unit is then one device pixel, and the
        // surrounding save and restore brings W back.
        p_.setWorldTransform(device.inverted() * p_.worldTransform());  // device pixels from here
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const MarkerPaint m = marker_paint(fills, edges, i, line_marker, edge_width);
            if (!m.fill && !m.edge) continue;
            const QPointF d = device.map(centres[i]);
            // Must come before the conversions to int below, which have no defined result for NaN
            // or infinity.
            if (!std::isfinite(d.x()) || !std::isfinite(d.y())) continue;
            // For x = 10.6: gx = round(42.4) = 42, ix = 10 and px = 2, so the marker lands at
            // 10.5. Using floor keeps the phase in 0 to 3 for negative positions too: -0.3 gives
            // gx = -1, ix = -1, px = 3, which is -0.25.
            const double gx = std::round(d.x() * kPhases), gy = std::round(d.y() * kPhases);
            const double ix = std::floor(gx / kPhases), iy = std::floor(gy / kPhases);
            const int px = int(gx - ix * kPhases), py = int(gy - iy * kPhases);
            p_.drawImage(QPointF(ix - half, iy - half), sprite(m, px, py));
        }
        p_.restore();
        return true;
    }

    // Marker i's colours, and whether it is filled and edged.
    struct MarkerPaint {
        // These point into the caller's spans or at the shared transparent colour, so a
        // MarkerPaint must not outlive the draw call that made it.
        const QColor* colour_fill;
        const QColor* colour_edge;
        bool fill, edge;
    };
    static MarkerPaint marker_paint(std::span<const QColor> fills, std::span<const QColor> edges, std::size_t i,
                                    bool line_marker, double edge_width) {
        // An empty span means no paint and a single entry is shared; otherwise the span needs an
        // entry for each centre. Both marker paths take their colours from here, so stamped and
        // directly drawn markers agree.
        const QColor& fc = fills.empty() ? transparent() : fills[fills.size() == 1 ? 0 : i];
        const QColor& ec = edges.empty() ? transparent() : edges[edges.size() == 1 ? 0 : i];
        return {&fc, &ec, fc.alpha() > 0 && !line_marker, ec.alpha() > 0 && edge_width > 0.0};
    }

    static const QColor& transparent() {
        static const QColor c(0, 0, 0, 0);
        return c;
    }
    QPainter& p_;
    QTransform base_;
    int depth_ = 0;
};

// ---------------------------------------------------------------- extent backend

class ExtentBackend final : public Backend {
public:
    explicit ExtentBackend(std::function<void(const QRectF&)> sink) : sink_(std::move(sink)) {}

    void begin_group(const QString&) override {}
    void end_group() override {}
    void push_clip(const QPainterPath& region) override {
        const QRectF r = region.boundingRect();
        // Each entry is already intersected with the one below it, so add needs only the top one.
        // Regions are reduced to their bounding rectangles, so a circular polar clip counts as its
        // enclosing square.
        clips_.push_back(clips_.empty() ? r : clips_.back().intersected(r));
    }
    void pop_clip() override {
        if (!clips_.empty()) clips_.pop_back();
    }
    void draw_path(const QPainterPath& path, const QColor& fill, const Stroke* stroke, bool) override {
        const bool s = strokes(stroke);
        if ((fill.alpha() == 0 && !s) || path.isEmpty()) return;
        QRectF r = path.boundingRect();
        if (s) {
            // Half of the stroke lies outside the path, so the box grows by half the width on each
            // side.
            const double h = stroke->width / 2.0;
            r.adjust(-h, -h, h, h);
        }
        add(r);
    }
    void draw_markers(Marker, std::span<const QPointF> centres, std::span<const double> scales,
                      std::span<const QColor> fills, std::span<const QColor> edges, double edge_width) override {
        if (centres.empty() || scales.empty() || (fills.empty() && edges.empty())) return;
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const double h = scales[scales.size() == 1 ? 0 : i] / 2.0 + edge_width / 2.0;
            // The running value must be the first argument: std::min and std::max return their
            // first argument when the second is NaN, so a NaN coordinate leaves the bounds
            // unchanged.
            x0 = std::min(x0, centres[i].x() - h);
            x1 = std::max(x1, centres[i].x() + h);
            y0 = std::min(y0, centres[i].y() - h);
            y1 = std::max(y1, centres[i].y() + h);
        }
        // The whole call yields one box, not one for each marker. If no centre had a usable
        // coordinate, the bounds are still inverted and nothing is reported.
        if (x0 <= x1) add(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    }
    void draw_text(const TextRun& run) override {
        const FontMetrics m = font_metrics(run.families, run.bold, run.size_px);
        // The run's origin lies on the baseline, so the box reaches up by the ascent and down by
        // the descent. The transform below repeats the translate and rotate of the painter's
        // draw_text.
        const QRectF local(0, -m.ascent, m.advance(run.text), m.ascent + m.descent);
        QTransform t;
        t.translate(run.origin.x(), run.origin.y());
        t.rotate(-run.rotation_deg);
        add(t.mapRect(local));
    }
    void draw_image(const QImage&, const QRectF& dest, bool) override { add(dest.normalized()); }
    bool raster() const override { return false; }

private:
    void add(QRectF r) {
        if (!clips_.empty()) r = r.intersected(clips_.back());
        // Drops a box only if neither side is positive, which is what remains when the clip misses
        // it.
        if (r.isEmpty() && r.width() <= 0 && r.height() <= 0) return;
        sink_(r);
    }
    std::function<void(const QRectF&)> sink_;
    std::vector<QRectF> clips_;
};

class MeasuringBackend final : public Backend {
public:
    MeasuringBackend(Backend& inner, std::vector<QRectF>* boxes)
        : inner_(inner), extents_([boxes](const QRectF& r) { boxes->push_back(r); }) {}

    void begin_group(const QString& id) override { inner_.begin_group(id); }
    void end_group() override { inner_.end_group(); }
    void push_clip(const QPainterPath& region) override {
        // Both backends keep their own clip stack, so pushes and pops must reach both, or the
        // measured boxes would be cut by the wrong region.
        inner_.push_clip(region);
        extents_.push_clip(region);
    }
    void pop_clip() override {
        inner_.pop_clip();
        extents_.pop_clip();
    }
    void draw_path(const QPainterPath& path, const QColor& fill, const Stroke* stroke, bool antialias) override {
        inner_.draw_path(path, fill, stroke, antialias);
        extents_.draw_path(path, fill, stroke, antialias);
    }
    void draw_markers(Marker marker, std::span<const QPointF> centres, std::span<const double> scales,
                      std::span<const QColor> fills, std::span<const QColor> edges, double edge_width) override {
        inner_.draw_markers(marker, centres, scales, fills, edges, edge_width);
        extents_.draw_markers(marker, centres, scales, fills, edges, edge_width);
    }
    void draw_text(const TextRun& run) override {
        inner_.draw_text(run);
        extents_.draw_text(run);
    }
    void draw_image(const QImage& image, const QRectF& dest, bool smooth) override {
        inner_.draw_image(image, dest, smooth);
        extents_.draw_image(image, dest, smooth);
    }
    // Answers for the real target rather than the extents, so that RenderContext snaps lines as it
    // would without measuring.
    bool raster() const override { return inner_.raster(); }

private:
    // Only referenced, so the wrapped backend must outlive this one, as must the vector of boxes.
    Backend& inner_;
    ExtentBackend extents_;
};

}  // namespace

std::unique_ptr<Backend> make_measuring_backend(Backend& inner, std::vector<QRectF>* boxes) {
    return std::make_unique<MeasuringBackend>(inner, boxes);
}

std::unique_ptr<Backend> make_painter_backend(QPainter& painter, const QTransform& transform) {
    return std::make_unique<PainterBackend>(painter, transform);
}

std::unique_ptr<Backend> make_extent_backend(QRectF* bounds) {
    // A null rectangle counts as nothing drawn yet and is replaced; any other value is extended.
    // Callers therefore start from a default QRectF, which must stay alive as long as the backend.
    return std::make_unique<ExtentBackend>([bounds](const QRectF& r) { *bounds = bounds->isNull() ? r : bounds->united(r); });
}

std::unique_ptr<Backend> make_extents_backend(std::vector<QRectF>* boxes) {
    return std::make_unique<ExtentBackend>([boxes](const QRectF& r) { boxes->push_back(r); });
}

// ---------------------------------------------------------------- context

RenderContext::RenderContext(const Figure& figure, Backend& backend, bool measure_only)
    : figure_(figure), backend_(backend), measure_only_(measure_only) {}

double RenderContext::dpi() const { return figure_.dpi(); }
QSizeF RenderContext::figure_px() const { return figure_.pixel_size(); }
// There are 72 points to an inch, so 9 points at 100 dpi are 12.5 px.
double RenderContext::pt(double points) const { return points * figure_.dpi() / 72.0; }

void RenderContext::set_axes(const Axes* axes) {
    axes_ = axes;
    // The frame is held by value: if the axes change their frame later, set_axes has to be called
    // again. Null axes reset it to a default frame, so an old frame cannot leak into figure
    // artists.
    frame_ = axes != nullptr ? axes->frame() : AxesFrame{};
}

QPolygonF RenderContext::polygon_px(Coords coords, const std::vector<QPointF>& v, bool closed) const {
    QPolygonF out;
    // Also protects the edge count below, where n - 1 would wrap around for an empty polygon.
    if (v.empty()) return out;
    const bool follow = frame_.polar && coords == Coords::Data;
    out.reserve(qsizetype(v.size()));
    const std::size_t n = v.size();
    const std::size_t edges = closed ? n : n - 1;
    out << to_px(coords, v[0]);
    for (std::size_t i = 0; i < edges; ++i) {
        const QPointF a = v[i], b = v[(i + 1) % n];
        if (follow) {
            // One step covers at most half a degree of angle. An edge spanning 0.1 rad gives
            // 11.46, hence 12 steps and 11 points in between; a purely radial edge stays one
            // straight step.
            const int steps = std::max(1, int(std::ceil(std::abs(b.x() - a.x()) / (std::numbers::pi / 360.0))));
            for (int k = 1; k < steps; ++k) {
                const double t = double(k) / steps;
                out << to_px(coords, a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
            }
        }
        // The closing edge ends at the first vertex, which is already in the output, so it is left
        // out and the caller has to close the outline.
        if (!closed || i + 1 < n) out << to_px(coords, b);
    }
    return out;
}

// The group opens before the clips and end_artist closes it after them, so the two nest properly.
// Axes and the artist's clip settings must not change in between, because end_artist evaluates the
// same conditions again to know how many clips to pop.
void RenderContext::begin_artist(const Artist& a) {
    if (!a.gid().isEmpty()) backend_.begin_group(a.gid());
    begin_clip(a.clip_on() && axes_ != nullptr, a.clip_polygon());
}

void RenderContext::end_artist(const Artist& a) {
    end_clip(a.clip_on() && axes_ != nullptr, a.clip_polygon());
    if (!a.gid().isEmpty()) backend_.end_group();
}

void RenderContext::begin_clip(bool clip_to_axes, const std::vector<QPointF>& data_polygon) {
    if (clip_to_axes && axes_ != nullptr) backend_.push_clip(frame_.clip_path());
    // A data polygon can only be mapped through the frame of some axes, so it is ignored for
    // figure artists. It is pushed on top of the axes clip, and both then apply together.
    if (!data_polygon.empty() && axes_ != nullptr) {
        QPainterPath p;
        p.addPolygon(polygon_px(Coords::Data, data_polygon, true));
        p.closeSubpath();
        backend_.push_clip(p);
    }
}

void RenderContext::end_clip(bool clip_to_axes, const std::vector<QPointF>& data_polygon) {
    if (!data_polygon.empty() && axes_ != nullptr) backend_.pop_clip();
    if (clip_to_axes && axes_ != nullptr) backend_.pop_clip();
}

Stroke RenderContext::stroke(const Color& color, double alpha, double width_pt, LineStyle style,
                             const std::vector<double>& custom_dashes, CapStyle cap, JoinStyle join) const {
    Stroke s;
    s.color = color.qcolor(alpha);
    s.width = style == LineStyle::None ? 0.0 : pt(width_pt);
    const std::vector<double> pattern = custom_dashes.empty() ? dash_pattern(style) : custom_dashes;
    // Pattern entries are multiples of the line width. At 144 dpi a 1.5 pt line is 3 px wide and
    // an entry of 4 becomes 6 pt, or 12 px; make_pen divides by the width and gets 4 again.
    for (double d : pattern) s.dashes.push_back(pt(d * std::max(width_pt, 0.0)));
    // Dashed lines use butt caps whatever was asked for, because round or projecting caps would
    // lengthen each dash into its gaps.
    s.cap = pattern.empty() ? cap : CapStyle::Butt;
    s.join = join;
    return s;
}

double RenderContext::snap(double v, double width_px) const {
    if (!backend_.raster()) return v;
    const double s = device_scale_;
    const long w = std::lround(width_px * s);
    // A line an odd number of device pixels wide is sharp when centred on a pixel, an even one
    // when centred on a pixel boundary. At scale 1, v = 10.3 becomes 10.5 for width 1 and 10 for
    // width 2; at scale 2 a width of 1 is two device pixels and gives 10.5.
    const double offset = (w % 2 == 1 || w == 0) ? 0.5 : 0.0;
    return (std::round(v * s - offset) + offset) / s;
}

double RenderContext::snap_width(double width_px) const {
    if (!backend_.raster() || !(width_px > 0.0)) return width_px;
    // Lines thinner than a pixel keep their width (one pixel column at partial cover).
    const double s = device_scale_;
    // At scale 2 a width of 1.4 is 2.8 device pixels, which rounds to 3 and returns 1.5. Rounding
    // a thinner line could make it vanish or look heavier.
    return width_px * s < 1.0 ? width_px : std::round(width_px * s) / s;
}

QStringList RenderContext::families(const Font& font) const {
    return font.families.isEmpty() ? plot_defaults().font_families : font.families;
}

TextLayout RenderContext::layout_text(const QString& text, const Font& font, double default_size_pt, QPointF anchor,
                                      HAlign ha, VAlign va, double rotation_deg, RotationMode mode,
                                      double linespacing, double box_pad_pt) const {
    TextLayout out;
    // A size that is not finite means that the font leaves it open, and the caller's default
    // applies.
    const double size_pt = std::isfinite(font.size) ? font.size : default_size_pt;
    const double size = pt(size_pt);
    out.size_px = size;
    const QStringList fam = families(font);
    const bool bold = font.weight == FontWeight::Bold;
    const FontMetrics m = font_metrics(fam, bold, size);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const double step = linespacing * size;
    std::vector<double> widths;
    double w = 0.0;
    for (const QString& l : lines) {
        widths.push_back(m.advance(l));
        w = std::max(w, widths.back());
    }
    const double n = double(lines.size());
    // Line spacing is a multiple of the font size, not of ascent plus descent. With ascent 10,
    // descent 3, size 12 and spacing 1.2, two lines are 13 + 14.4 = 27.4 high. Empty text still
    // splits into one line, so n is at least 1.
    const double h = m.ascent + m.descent + (n - 1.0) * step;
    // Local frame: the block's top left at the origin, y downward.
    const double ax = ha == HAlign::Left ? 0.0 : ha == HAlign::Center ? w / 2.0 : w;
    double ay = 0.0;
    switch (va) {
        case VAlign::Top: ay = 0.0; break;
        case VAlign::Center: ay = h / 2.0; break;
        case VAlign::Bottom: ay = h; break;
        // The anchor is the baseline of the last line: 10 + 14.4 = 24.4 below the top in the
        // example above.
        case VAlign::Baseline: ay = m.ascent + (n - 1.0) * step; break;
    }
    const double pad = pt(box_pad_pt);
    // The pad extends the box outward from the text block. Alignment uses w and h alone, so adding
    // a pad does not move the text.
    const QRectF local_box(-pad, -pad, w + 2 * pad, h + 2 * pad);
    QTransform rot;
    rot.rotate(-rotation_deg);
    QTransform t;
    // The alignment point of the unrotated block is pinned to the anchor and the block turns about
    // it. The calls apply to a point in reverse order: shift by -ax, -ay, then rotate, then move
    // to the anchor.
    if (mode == RotationMode::Anchor || rotation_deg == 0.0) {
        t.translate(anchor.x(), anchor.y());
        t.rotate(-rotation_deg);
        t.translate(-ax, -ay);
    } else {
        // Rotate the block, then align its bounding box (without the box pad).
        const QRectF rb = rot.mapRect(QRectF(0, 0, w, h));
        // A block 40 by 10 turned by 90 degrees spans x from 0 to 10 and y from -40 to 0. Right
        // and top alignment then take bx = 10 and by = -40, so its upper right corner meets the
        // anchor.
        double bx = ha == HAlign::Left ? rb.left() : ha == HAlign::Center ? rb.center().x() : rb.right();
        double by = va == VAlign::Top ? rb.top() : va == VAlign::Center ? rb.center().y() : rb.bottom();
        t.translate(anchor.x() - bx, anchor.y() - by);
        t.rotate(-rotation_deg);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Shorter lines are aligned within the widest one by the same horizontal alignment that
        // places the block.
        const double lx = ha == HAlign::Left ? 0.0 : ha == HAlign::Center ? (w - widths[std::size_t(i)]) / 2.0
                                                                           : w - widths[std::size_t(i)];
        const double ly = m.ascent + double(i) * step;
        TextRun run;
        run.text = lines[i];
        run.families = fam;
        run.size_px = size;
        run.bold = bold;
        run.origin = t.map(QPointF(lx, ly));
        run.rotation_deg = rotation_deg;
        out.runs.push_back(std::move(run));
    }
    out.box = t.map(QPolygonF(local_box));
    out.bounds = out.box.boundingRect();
    return out;
}

void RenderContext::draw_text(const TextLayout& layout, const QColor& color) const {
    // Each run is copied because the layout stays uncoloured and can be drawn again. Skipping an
    // empty line leaves no gap error, since the origins of the other lines are already fixed.
    for (TextRun run : layout.runs) {
        if (run.text.isEmpty()) continue;
        run.color = color;
        backend_.draw_text(run);
    }
}

TextLayout RenderContext::draw_text(const QString& text, const Font& font, double default_size_pt, QPointF anchor,
                                    HAlign ha, VAlign va, const QColor& color, double rotation_deg,
                                    RotationMode mode, const TextBox* box, double box_alpha,
                                    double linespacing) const {
    const double size_pt = std::isfinite(font.size) ? font.size : default_size_pt;
    // The pad is a multiple of the font size: 0.4 at 10 pt is 4 pt, which layout_text converts to
    // pixels.
    TextLayout layout = layout_text(text, font, default_size_pt, anchor, ha, va, rotation_deg, mode, linespacing,
                                    box != nullptr ? box->pad * size_pt : 0.0);
    if (box != nullptr) {
        // A negative box_alpha, the default, means that the box uses its own alpha.
        const double a = box_alpha >= 0.0 ? box_alpha : box->alpha;
        // The box in its unrotated frame, turned like the text.
        const QPolygonF& poly = layout.box;
        // The layout's polygon starts at the text's top left and goes on to top right and bottom
        // right, so these two edges give the unrotated width and height, and the first gives the
        // angle.
        const double wdt = QLineF(poly[0], poly[1]).length(), hgt = QLineF(poly[1], poly[2]).length();
        const double angle = std::atan2(poly[1].y() - poly[0].y(), poly[1].x() - poly[0].x()) * 180.0 / std::numbers::pi;
        QTransform t;
        t.translate(poly[0].x(), poly[0].y());
        t.rotate(angle);
        // The corner radius equals the pad, and rounded_box reduces it if the box is too small.
        const double radius = box->style == BoxStyle::Round ? pt(box->pad * size_pt) : 0.0;
        const QPainterPath path = t.map(rounded_box(QRectF(0, 0, wdt, hgt), radius));
        const Stroke s = stroke(box->edgecolor, a, box->linewidth, box->linestyle, {}, CapStyle::Butt, JoinStyle::Miter);
        // The box goes out before the text, which would otherwise be covered by the fill.
        backend_.draw_path(path, box->facecolor.qcolor(a), box->edgecolor.paints() ? &s : nullptr, true);
        note_framed_box(text, layout.bounds);
    }
    draw_text(layout, color);
    return layout;
}

}  // namespace tavoline::plot::detail
