/*
 * Implements axes whose x is an angle in radians and whose y is a radius. frame() combines the
 * pixel box, the y limits and the angle settings into one mapping, which the coordinate
 * conversions and the hit test build on. When drawing, collect_decor takes the frame from the
 * render context, queues the grid and the outer circle as items to be painted later by z-order,
 * and adds the tick labels to the decorations at once.
 */
#include "charts/plot/axes.h"

#include "core/errors.h"
#include "charts/plot/axes_decor.h"
#include "charts/plot/figure.h"
#include "charts/plot/render_context.h"

#include <cmath>
#include <numbers>

namespace tavoline::plot {

using detail::RenderContext;
using detail::TextLayout;

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
}


// The base constructor cannot reach this class's reset_axes, so the polar defaults are applied
// here.
PolarAxes::PolarAxes(Figure* figure) : Axes(figure) { PolarAxes::reset_axes(); }

void PolarAxes::reset_axes() {
    // Runs first so that the polar settings below are laid over the base defaults.
    Axes::reset_axes();
    std::vector<double> angles;
    // Eight ticks from 0 to 315 degrees; 360 is left out because it would fall on 0.
    for (int d = 0; d < 360; d += 45) angles.push_back(d * kDeg);
    xaxis_.set_ticks(std::move(angles));
    // Ticks are held in radians but shown in degrees. Rounding to a millionth of a degree removes
    // the conversion noise, so the second tick reads 45°.
    xaxis_.set_major_formatter(std::make_shared<FuncFormatter>(
        [](double rad, int) { return format_number(u"%g", std::round(rad / kDeg * 1e6) / 1e6) + QChar(0x00B0); }));
    xaxis_.grid().visible = true;
    yaxis_.grid().visible = true;
    rlabel_position_deg_ = 22.5;
}

// Sets where angle 0 points, as degrees counter-clockwise from the right: "N" with an offset of
// -10 gives 80. The letters must be upper case, and an unknown one throws before theta_offset_ is
// changed.
void PolarAxes::set_theta_zero_location(QStringView where, double offset_deg) {
    double base = 0.0;
    if (where == u"N") base = 90.0;
    else if (where == u"E") base = 0.0;
    else if (where == u"S") base = 270.0;
    else if (where == u"W") base = 180.0;
    else throw ValueError(QStringLiteral("无效的方位：%1").arg(where));
    theta_offset_ = (base + offset_deg) * kDeg;
}

void PolarAxes::set_thetagrids(std::vector<double> angles_deg, QStringList labels) {
    for (double& a : angles_deg) a *= kDeg;
    if (labels.isEmpty()) {
        xaxis_.set_ticks(std::move(angles_deg));
        // The formatter is replaced as well, or the new ticks would go on showing the degree
        // labels set by reset_axes.
        xaxis_.set_major_formatter(std::make_shared<NullFormatter>());
    } else {
        xaxis_.set_ticks(std::move(angles_deg), std::move(labels));
    }
}

void PolarAxes::set_rgrids(std::vector<double> radii, std::optional<QStringList> labels) {
    yaxis_.set_ticks(std::move(radii), std::move(labels));
}

// Uses the largest square centred in the axes box: 300 × 200 pixels give a side of 200 and a
// radius of 100. The angle range is a fixed full turn, while the radial range comes from the y
// limits.
detail::AxesFrame PolarAxes::frame() const {
    detail::AxesFrame f;
    const QRectF r = pixel_rect();
    const double side = std::min(r.width(), r.height());
    f.rect = QRectF(r.center().x() - side / 2.0, r.center().y() - side / 2.0, side, side);
    f.polar = true;
    f.centre = r.center();
    f.radius = side / 2.0;
    f.x0 = 0.0;
    f.x1 = 2.0 * std::numbers::pi;
    std::tie(f.y0, f.y1) = ylim();
    f.theta_offset = theta_offset_;
    f.theta_direction = theta_direction_;
    return f;
}

QPointF PolarAxes::data_to_pixel(QPointF d) const { return frame().data_to_px(d.x(), d.y()); }
std::optional<QPointF> PolarAxes::pixel_to_data(QPointF p) const { return frame().px_to_data(p); }

// Only the disc counts, so the corners of the square around it are outside.
bool PolarAxes::contains_pixel(QPointF p) const {
    const auto f = frame();
    return std::hypot(p.x() - f.centre.x(), p.y() - f.centre.y()) <= f.radius;
}

QPointF PolarAxes::centre_px() const { return frame().centre; }
double PolarAxes::radius_px() const { return frame().radius; }

void PolarAxes::draw_background(RenderContext& ctx) const {
    if (!axis_on_ || !facecolor_.paints()) return;
    ctx.backend().draw_path(ctx.frame().clip_path(), facecolor_.qcolor(), nullptr, true);
}

// With a null `items` only the labels are collected, and nothing is queued for painting.
void PolarAxes::collect_decor(RenderContext& ctx, std::vector<DrawItem>* items, Decor& decor) const {
    if (!axis_on_) return;
    const detail::AxesFrame& f = ctx.frame();
    const TickSet tt = ticks(xaxis_, true, f), rt = ticks(yaxis_, false, f);
    const double r_span = f.y1 - f.y0;
    std::vector<double> circles;
    for (double r : rt.major) {
        // Drops circles at the centre, which would have no size, and at the rim, where the outline
        // runs. The tolerance scales with the range: limits 0 to 1 with ticks 0, 0.5 and 1 leave
        // only 0.5.
        if (r > f.y0 + r_span * 1e-9 && r < f.y1 - r_span * 1e-9) circles.push_back(r);
    }
    if (items != nullptr) {
        const GridStyle gt = xaxis_.grid(), gr = yaxis_.grid();
        if (gt.visible) {
            std::vector<double> angles = tt.major;
            // The item runs after this function has returned, so styles and ticks are captured by
            // value. `ctx` is captured by reference and must outlive the items.
            items->push_back({gt.zorder, [&ctx, gt, angles] {
                const detail::AxesFrame& fr = ctx.frame();
                QPainterPath path;
                for (double t : angles) {
                    path.moveTo(fr.data_to_px(t, fr.y0));
                    path.lineTo(fr.data_to_px(t, fr.y1));
                }
                const detail::Stroke s = ctx.stroke(gt.color, gt.alpha, gt.linewidth, gt.linestyle);
                ctx.begin_clip(true, gt.clip_polygon);
                ctx.backend().draw_path(path, QColor(0, 0, 0, 0), &s, true);
                ctx.end_clip(true, gt.clip_polygon);
            }});
        }
        if (gr.visible) {
            items->push_back({gr.zorder, [&ctx, gr, circles] {
                const detail::AxesFrame& fr = ctx.frame();
                QPainterPath path;
                for (double r : circles) {
                    // Maps the radius linearly: with limits 0 to 4 and a frame radius of 100
                    // pixels, r = 1 gives 25.
                    const double rr = (r - fr.y0) / (fr.y1 - fr.y0) * fr.radius;
                    path.addEllipse(fr.centre, rr, rr);
                }
                const detail::Stroke s = ctx.stroke(gr.color, gr.alpha, gr.linewidth, gr.linestyle);
                ctx.begin_clip(true, gr.clip_polygon);
                ctx.backend().draw_path(path, QColor(0, 0, 0, 0), &s, true);
                ctx.end_clip(true, gr.clip_polygon);
            }});
        }
        // The left spine's style serves for the whole outer circle.
        const Spine sp = spines_[static_cast<int>(Side::Left)];
        if (sp.visible && sp.linewidth > 0) {
            items->push_back({2.5, [&ctx, sp] {
                const detail::AxesFrame& fr = ctx.frame();
                QPainterPath path;
                path.addEllipse(fr.centre, fr.radius, fr.radius);
                const detail::Stroke s = ctx.stroke(sp.color, kNaN, sp.linewidth, LineStyle::Solid);
                ctx.backend().draw_path(path, QColor(0, 0, 0, 0), &s, true);
            }});
        }
    }
    // Angle labels outside the circle, radius labels along one angle.
    if (xaxis_.visible() && xaxis_.label1()) {
        const TickStyle& st = xaxis_.major();
        const double size = std::isfinite(st.labelsize) ? st.labelsize : plot_defaults().font_size;
        // The labels are centred on this distance, so 0.6 of the font size keeps roughly half a
        // line of text clear of the rim and the pad.
        const double dist = f.radius + ctx.pt(st.pad) + ctx.pt(size) * 0.6;
        for (std::size_t i = 0; i < tt.major.size(); ++i) {
            // value() gives an empty string past the end, so a label list shorter than the ticks
            // just leaves the rest unlabelled.
            const QString& text = tt.major_labels.value(qsizetype(i));
            if (text.isEmpty()) continue;
            const double a = f.theta_offset + f.theta_direction * tt.major[i];
            // The sine is subtracted because pixel y grows downwards while angles turn
            // counter-clockwise.
            const QPointF p(f.centre.x() + dist * std::cos(a), f.centre.y() - dist * std::sin(a));
            decor.add(ctx.layout_text(text, Font{}, size, p, HAlign::Center, VAlign::Center), st.labelcolor.qcolor());
        }
    }
    if (yaxis_.visible() && yaxis_.label1()) {
        const TickStyle& st = yaxis_.major();
        const double size = std::isfinite(st.labelsize) ? st.labelsize : plot_defaults().font_size;
        for (std::size_t i = 0; i < rt.major.size(); ++i) {
            const QString& text = rt.major_labels.value(qsizetype(i));
            // Unlike the circles, a tick at the rim keeps its label; only those at or below the
            // inner limit are skipped.
            if (text.isEmpty() || !(rt.major[i] > f.y0 + r_span * 1e-9)) continue;
            const QPointF p = f.data_to_px(rlabel_position_deg_ * kDeg, rt.major[i]);
            decor.add(ctx.layout_text(text, Font{}, size, p, HAlign::Left, VAlign::Bottom), st.labelcolor.qcolor());
        }
    }
}

}  // namespace tavoline::plot
