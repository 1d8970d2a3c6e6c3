/*
 * Turns states, cursor positions and view rectangles into colours, label placements and new views,
 * keeping nothing between calls. Zooming and clamping are separate steps: zoom_view scales about
 * the cursor and can return a view past the chart limits, which clamp_view then shifts back. The
 * upper limits are constants but the lower ones are arguments, so a caller has to pass the same
 * t_low throughout for views and points to agree.
 */
#include "tabs/air_handling/air_handling_chart.h"

#include "core/psychrometrics.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tavoline::air_handling_chart {

QString source_color(const QString& source) {
    if (source == u"EPW") return QStringLiteral("#1f77b4");
    if (source == u"DESIGN_CONDITION") return QStringLiteral("#d99218");
    if (source == u"CALCULATED") return QStringLiteral("#9467bd");
    if (source == u"HVAC_SYSTEM") return QStringLiteral("#2ca02c");
    return QStringLiteral("#ff7f0e");
}

QString abbr(const QString& name) {
    // Anchored at the start only, so text after the hour is ignored: "EPW_7月21日15时" becomes
    // "E7·21·15".
    static const QRegularExpression epw_hour(QStringLiteral("^EPW_(\\d+)月(\\d+)日(\\d+)时"));
    if (const auto m = epw_hour.match(name); m.hasMatch()) {
        return QStringLiteral("E%1·%2·%3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    if (name.contains(u"夏季设计")) return QStringLiteral("夏");
    if (name.contains(u"冬季设计")) return QStringLiteral("冬");
    if (name.contains(u"混合")) return QStringLiteral("混");
    return name.left(2);
}

LabelPlacement label_offset_for(QPointF at, const std::vector<QPointF>& others) {
    QPointF sum;
    for (const QPointF& o : others) {
        const QPointF d = o - at;
        const double len = std::hypot(d.x(), d.y());
        // Written as a negation so that a NaN length is skipped too, along with a neighbour lying
        // on the point itself.
        if (!(len >= 1e-9)) continue;
        sum += d / len;
    }
    // Directions that cancel, or no neighbours at all, leave no side to prefer, so a fixed
    // upper-right place is used.
    if (std::abs(sum.x()) < 1e-6 && std::abs(sum.y()) < 1e-6) return {{7.0, 8.0}, HAnchor::Left, VAnchor::Bottom};
    const QPointF away = -sum;
    LabelPlacement p;
    p.offset_pt.setX(away.x() >= 0 ? 9.0 : -9.0);
    p.ha = away.x() >= 0 ? HAnchor::Left : HAnchor::Right;
    p.offset_pt.setY(away.y() >= 0 ? 9.0 : -9.0);
    p.va = away.y() >= 0 ? VAnchor::Bottom : VAnchor::Top;
    return p;
}

std::optional<plot::View> fitted_view(const std::vector<QPointF>& states, double t_low) {
    if (states.empty()) return std::nullopt;
    double t_lo = states.front().x(), t_hi = t_lo, w_hi = states.front().y();
    for (const QPointF& s : states) {
        t_lo = std::min(t_lo, s.x());
        t_hi = std::max(t_hi, s.x());
        w_hi = std::max(w_hi, s.y());
    }
    double left = std::max(t_low, t_lo - 8.0);
    double right = std::min(VIEW_T_HI, t_hi + 8.0);
    // Near a limit the widened range can still end up under 15: a lone state at 58 gives 50 to 60,
    // then 47.5 to 60 once the right side is capped.
    if (right - left < 15.0) {
        const double m = (left + right) / 2.0;
        left = std::max(t_low, m - 7.5);
        right = std::min(VIEW_T_HI, m + 7.5);
    }
    const double top = std::min(VIEW_W_TOP, std::max(1.3 * w_hi, 12.0));
    return plot::View{left, right, 0.0, top};
}

plot::View clamp_view(const plot::View& view, double t_low, double w_low) {
    plot::View v = view;
    if (v.x0 < t_low) {
        // Moving the far edge by the same amount keeps the span: -30 to 10 with t_low -20 becomes
        // -20 to 20.
        v.x1 += t_low - v.x0;
        v.x0 = t_low;
    }
    if (v.x1 > VIEW_T_HI) {
        v.x0 = std::max(t_low, v.x0 - (v.x1 - VIEW_T_HI));
        v.x1 = VIEW_T_HI;
    }
    if (v.y0 < w_low) {
        v.y1 += w_low - v.y0;
        v.y0 = w_low;
    }
    if (v.y1 > VIEW_W_TOP) {
        v.y0 = std::max(w_low, VIEW_W_TOP - (v.y1 - v.y0));
        v.y1 = VIEW_W_TOP;
    }
    return v;
}

std::optional<plot::View> zoom_view(const plot::View& view, QPointF at, bool zoom_in, double t_low, double w_low) {
    const double f = zoom_in ? 1.0 / ZOOM_STEP : ZOOM_STEP;
    const double width = (view.x1 - view.x0) * f;
    const double height = (view.y1 - view.y0) * f;
    if (width > VIEW_T_HI - t_low || height > VIEW_W_TOP || width < 2.0 || height < 2.0) return std::nullopt;
    // Scaling each side's distance from the cursor by f keeps the value under the cursor in place,
    // unless w_low cuts the bottom.
    return plot::View{at.x() - (at.x() - view.x0) * f, at.x() + (view.x1 - at.x()) * f,
                      std::max(w_low, at.y() - (at.y() - view.y0) * f), at.y() + (view.y1 - at.y()) * f};
}

QPointF clamp_point(double tdb, double w_gkg, double p_kPa, double t_low) {
    const double t = std::clamp(tdb, t_low, VIEW_T_HI);
    double w = std::clamp(w_gkg, 0.0, VIEW_W_TOP);
    // Saturation is taken at the already clamped temperature, and a non-finite result leaves just
    // the chart's own limit.
    const double ws = psychrometrics::sat_humidity_ratio(t, p_kPa) * 1000.0;
    if (std::isfinite(ws)) w = std::min(w, ws);
    return {t, w};
}

QPointF process_label_offset(QPointF from, QPointF to) {
    const double dt = to.x() - from.x();
    const double dw = to.y() - from.y();
    double len = std::hypot(dt, dw);
    // Coincident ends then give a zero offset instead of a division by zero.
    if (len == 0.0) len = 1.0;
    return QPointF(-dw, dt) / len * 12.0;
}

}  // namespace tavoline::air_handling_chart
