/*
 * Turns drawing calls into SVG text, held as two growing buffers in State: the body, in drawing
 * order, and the definitions that body elements refer to by id. The helpers at the top turn
 * numbers, colours, paths, strokes and fonts into attribute text, and the drawing methods append
 * finished elements built from them. Clips and named groups open a group element that a later call
 * must close, so calls have to nest properly. document() can be called at any point; it wraps both
 * buffers in a header and footer and leaves the state as it was.
 */
#include "charts/plot/svg_writer.h"

#include "core/text_format.h"

#include <QBuffer>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace tavoline::plot::detail {

namespace tf = tavoline::text_format;

struct SvgBackend::State {
    QByteArray body;
    QByteArray defs;
    QHash<QByteArray, QByteArray> clip_ids;  // path data to clip id
    QHash<int, QByteArray> marker_ids;
    // One counter numbers clips and markers alike, so an id is not repeated within a document.
    int next_id = 0;
    // Clip groups still open. Named groups are not counted, so each begin_group() needs its own
    // end_group().
    int depth = 0;
};

namespace {

// Compact, locale-free coordinates: three decimals, no trailing zeros.
QByteArray num(double v) {
    std::string s = tf::fixed(v, 3);
    // Only text with a point is trimmed, since otherwise the zeros of a whole number such as 100
    // would go too. 2.5 goes from "2.500" to "2.5", and 3 from "3.000" over "3." to "3".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative such as -0.0004 rounds to "-0.000" and is trimmed to "-0", which is written
    // as plain zero.
    if (s == "-0") s = "0";
    return QByteArray::fromStdString(s);
}

// Escapes <, >, & and the double quote, so the result fits both element text and double-quoted
// attributes.
QByteArray esc(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// Gives #rrggbb without the alpha, which the callers write as a separate opacity property.
QByteArray color(const QColor& c) { return c.name(QColor::HexRgb).toLatin1(); }

QByteArray opacity(const QColor& c) { return num(c.alphaF()); }

QByteArray path_data(const QPainterPath& p) {
    QByteArray d;
    d.reserve(p.elementCount() * 16);
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.isMoveTo()) {
            d += 'M' + num(e.x) + ' ' + num(e.y);
        } else if (e.isLineTo()) {
            d += 'L' + num(e.x) + ' ' + num(e.y);
        } else if (e.isCurveTo() && i + 2 < p.elementCount()) {
            // Qt stores a cubic curve as three elements: the first control point, flagged as the
            // curve, then the second control point and the end point. All three go into one C
            // command, and the index then skips the two already used.
            const auto c2 = p.elementAt(i + 1), end = p.elementAt(i + 2);
            d += 'C' + num(e.x) + ' ' + num(e.y) + ' ' + num(c2.x) + ' ' + num(c2.y) + ' ' + num(end.x) + ' ' +
                 num(end.y);
            i += 2;
        }
    }
    return d;
}

QByteArray fill_style(const QColor& fill) {
    // Without an explicit none, SVG would fill the shape black.
    if (fill.alpha() == 0) return "fill:none;";
    QByteArray s = "fill:" + color(fill) + ';';
    if (fill.alpha() < 255) s += "fill-opacity:" + opacity(fill) + ';';
    return s;
}

QByteArray stroke_style(const Stroke* s) {
    // The negated comparison also turns a NaN width into no stroke. draw_path() uses the same
    // conditions to decide whether a path is worth writing.
    if (s == nullptr || !(s->width > 0.0) || s->color.alpha() == 0) return "stroke:none;";
    QByteArray out = "stroke:" + color(s->color) + ";stroke-width:" + num(s->width) + ';';
    if (s->color.alpha() < 255) out += "stroke-opacity:" + opacity(s->color) + ';';
    if (!s->dashes.empty()) {
        out += "stroke-dasharray:";
        // Dash lengths are written as they come, in the same units as the stroke width, so any
        // scaling by the line width has to be done before. The offset has a meaning only with a
        // pattern and is left out otherwise.
        for (std::size_t i = 0; i < s->dashes.size(); ++i) out += (i ? "," : "") + num(s->dashes[i]);
        out += ';';
        if (s->dash_offset != 0.0) out += "stroke-dashoffset:" + num(s->dash_offset) + ';';
    }
    switch (s->cap) {
        case CapStyle::Butt: out += "stroke-linecap:butt;"; break;
        case CapStyle::Round: out += "stroke-linecap:round;"; break;
        // SVG's name for a cap that projects half the line width beyond the end is "square".
        case CapStyle::Projecting: out += "stroke-linecap:square;"; break;
    }
    switch (s->join) {
        case JoinStyle::Miter: out += "stroke-linejoin:miter;"; break;
        case JoinStyle::Round: out += "stroke-linejoin:round;"; break;
        case JoinStyle::Bevel: out += "stroke-linejoin:bevel;"; break;
    }
    return out;
}

QByteArray font_family(const QStringList& families) {
    QByteArray s;
    // Names stand in single quotes because the whole style sits in a double-quoted attribute. An
    // empty list leaves just the generic sans-serif, which otherwise ends the list as the last
    // fallback.
    for (const QString& f : families) s += '\'' + esc(f) + "',";
    return s + "sans-serif";
}

}  // namespace

SvgBackend::SvgBackend() : s_(std::make_unique<State>()) {}
// Defined here, where State is complete, since the unique_ptr must be able to delete it.
SvgBackend::~SvgBackend() = default;

void SvgBackend::begin_group(const QString& id) { s_->body += "<g id=\"" + esc(id) + "\">\n"; }
void SvgBackend::end_group() { s_->body += "</g>\n"; }

void SvgBackend::push_clip(const QPainterPath& region) {
    const QByteArray d = path_data(region);
    // Clips are looked up by their path text, so regions that agree to three decimals share one
    // definition. An empty id means that this region has not been seen yet.
    QByteArray id = s_->clip_ids.value(d);
    if (id.isEmpty()) {
        id = "clip" + QByteArray::number(s_->next_id++);
        s_->clip_ids.insert(d, id);
        s_->defs += "<clipPath id=\"" + id + "\"><path d=\"" + d + "\"/></clipPath>\n";
    }
    s_->body += "<g clip-path=\"url(#" + id + ")\">\n";
    ++s_->depth;
}

void SvgBackend::pop_clip() {
    // A pop without a matching push writes nothing, as a stray closing tag would end a group
    // opened by someone else.
    if (s_->depth == 0) return;
    --s_->depth;
    s_->body += "</g>\n";
}

void SvgBackend::draw_path(const QPainterPath& path, const QColor& fill, const Stroke* stroke, bool antialias) {
    const bool has_stroke = stroke != nullptr && stroke->width > 0.0 && stroke->color.alpha() > 0;
    // A path with neither visible fill nor visible stroke adds nothing to the document.
    if ((fill.alpha() == 0 && !has_stroke) || path.isEmpty()) return;
    QByteArray e = "<path d=\"" + path_data(path) + "\" style=\"" + fill_style(fill) + stroke_style(stroke) + '"';
    // SVG fills by the nonzero rule unless told otherwise, so the odd-even rule must be named or
    // holes in the shape could be filled in.
    if (path.fillRule() == Qt::OddEvenFill && fill.alpha() > 0) e += " fill-rule=\"evenodd\"";
    if (!antialias) e += " shape-rendering=\"crispEdges\"";
    s_->body += e + "/>\n";
}

// Writes one element for each visible centre in the cheapest form that fits: a circle element for
// round markers, a reference to one shared shape when all have the same size, or else a path of
// its own. The scales, fills and edges each hold either one value for all centres or one for each
// centre; fills and edges may also be empty for none.
void SvgBackend::draw_markers(Marker marker, std::span<const QPointF> centres, std::span<const double> scales,
                              std::span<const QColor> fills, std::span<const QColor> edges, double edge_width) {
    if (centres.empty() || scales.empty() || marker == Marker::None) return;
    const bool line_marker = marker_is_line(marker);
    const QColor none(0, 0, 0, 0);
    auto style = [&](std::size_t i) {
        // Markers made of lines alone have no area, so they get no fill whatever colours are
        // passed.
        const QColor f = line_marker || fills.empty() ? none : fills[fills.size() == 1 ? 0 : i];
        const QColor e = edges.empty() ? none : edges[edges.size() == 1 ? 0 : i];
        Stroke s;
        s.color = e;
        s.width = edge_width;
        s.join = JoinStyle::Miter;
        return fill_style(f) + stroke_style(edge_width > 0 ? &s : nullptr);
    };
    // When one style serves all markers it goes on a surrounding group and the elements inherit
    // it, which keeps large scatters small.
    const bool shared_style = fills.size() <= 1 && edges.size() <= 1;
    const bool shared_size = scales.size() == 1;
    const bool circle = marker == Marker::Circle || marker == Marker::Point;
    // A scale is a diameter, and a Point is half as wide as a Circle: scale 6 gives a radius of 3
    // for a Circle and 1.5 for a Point.
    const double cscale = marker == Marker::Point ? 0.5 : 1.0;
    QByteArray href;
    if (!circle && shared_size) {
        href = "m" + QByteArray::number(s_->next_id++);
        // The shape is scaled before it is stored, so each reference only moves it. A scaling
        // transform on the reference would thicken the edge as well.
        s_->defs += "<path id=\"" + href + "\" d=\"" +
                    path_data(QTransform::fromScale(scales[0], scales[0]).map(marker_path(marker))) + "\"/>\n";
    }
    QByteArray& b = s_->body;
    if (shared_style) b += "<g style=\"" + style(0) + "\">\n";
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const QByteArray st = shared_style ? QByteArray() : " style=\"" + style(i) + '"';
        if (!shared_style) {
            const QColor f = line_marker || fills.empty() ? none : fills[fills.size() == 1 ? 0 : i];
            const QColor e = edges.empty() ? none : edges[edges.size() == 1 ? 0 : i];
            // With separate styles, a marker that would show neither fill nor edge is skipped.
            if (f.alpha() == 0 && (e.alpha() == 0 || edge_width <= 0)) continue;
        }
        const double s = scales[shared_size ? 0 : i];
        if (circle) {
            b += "<circle cx=\"" + num(centres[i].x()) + "\" cy=\"" + num(centres[i].y()) + "\" r=\"" +
                 num(s * cscale / 2.0) + '"' + st + "/>\n";
        } else if (shared_size) {
            b += "<use xlink:href=\"#" + href + "\" x=\"" + num(centres[i].x()) + "\" y=\"" + num(centres[i].y()) +
                 '"' + st + "/>\n";
        } else {
            QTransform t;
            // Qt applies the later call first, so the shape is scaled about its own origin and
            // then moved to the centre. Mapping the points, instead of writing a transform
            // attribute, keeps the edge width as given.
            t.translate(centres[i].x(), centres[i].y());
            t.scale(s, s);
            b += "<path d=\"" + path_data(t.map(marker_path(marker))) + '"' + st + "/>\n";
        }
    }
    if (shared_style) b += "</g>\n";
}

void SvgBackend::draw_text(const TextRun& run) {
    QByteArray e = "<text x=\"" + num(run.origin.x()) + "\" y=\"" + num(run.origin.y()) + "\" style=\"font-size:" +
                   num(run.size_px) + "px;font-family:" + font_family(run.families) + ';';
    if (run.bold) e += "font-weight:bold;";
    e += "fill:" + color(run.color) + ';';
    if (run.color.alpha() < 255) e += "fill-opacity:" + opacity(run.color) + ';';
    e += '"';
    if (run.rotation_deg != 0.0) {
        // SVG's positive angles turn clockwise on a y axis that points down, so the sign is
        // flipped: a rotation of 90 is written as -90 and reads upwards. The origin is the pivot
        // and stays in place.
        e += " transform=\"rotate(" + num(-run.rotation_deg) + ' ' + num(run.origin.x()) + ' ' + num(run.origin.y()) + ")\"";
    }
    // Without the preserve attribute, viewers would collapse runs of spaces in the text.
    s_->body += e + " xml:space=\"preserve\">" + esc(run.text) + "</text>\n";
}

void SvgBackend::draw_image(const QImage& image, const QRectF& dest, bool smooth) {
    QImage img = image;
    // Viewers smooth images or not as they like (few honour image-rendering), so a small image
    // is resampled here, bilinear or nearest, at twice its drawn size.
    if (dest.width() > img.width() || dest.height() > img.height()) {
        // A 10 pixel wide image drawn 100 wide becomes 200 pixels wide. The clamp keeps at least
        // one pixel for an empty destination and limits the size of the embedded data.
        const int w = std::clamp(int(std::ceil(dest.width() * 2)), 1, 4096);
        const int h = std::clamp(int(std::ceil(dest.height() * 2)), 1, 4096);
        img = img.scaled(w, h, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    // The PNG is embedded as base64 text, so the document needs no other file.
    img.save(&buf, "PNG");
    s_->body += "<image x=\"" + num(dest.x()) + "\" y=\"" + num(dest.y()) + "\" width=\"" + num(dest.width()) +
                "\" height=\"" + num(dest.height()) + "\" preserveAspectRatio=\"none\"" +
                (smooth ? QByteArray() : QByteArray(" image-rendering=\"optimizeSpeed\" style=\"image-rendering:pixelated\"")) +
                " xlink:href=\"data:image/png;base64," + png.toBase64() + "\"/>\n";
}

QByteArray SvgBackend::document(const QRectF& view, QSizeF size_pt, const QString& title,
                                const QString& description) const {
    // Coordinates in the body stay in figure pixels; the viewBox maps that region onto the size in
    // points, so nothing has to be converted.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "version=\"1.1\" width=\"" + num(size_pt.width()) + "pt\" height=\"" + num(size_pt.height()) +
                     "pt\" viewBox=\"" + num(view.x()) + ' ' + num(view.y()) + ' ' + num(view.width()) + ' ' +
                     num(view.height()) + "\">\n";
    if (!title.isEmpty()) out += "<title>" + esc(title) + "</title>\n";
    if (!description.isEmpty()) out += "<desc>" + esc(description) + "</desc>\n";
    out += "<defs>\n" + s_->defs + "</defs>\n";
    out += s_->body;
    // Closes clip groups that are still open, so the markup stays balanced; the count itself is
    // left alone.
    for (int i = 0; i < s_->depth; ++i) out += "</g>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace tavoline::plot::detail
