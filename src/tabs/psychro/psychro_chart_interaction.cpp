/*
 * Works out view limits, pointer hits and display texts from plain values, and keeps no state
 * between calls. A zoom goes through wheel_zoom, which judges the new spans, and then through
 * clamp_view, which moves the result back inside the chart, so the two belong together in that
 * order. Pointer lookups return an empty optional when nothing is hit, and the caller then falls
 * back to another display. The text builders show a value that is not finite as a dash or a reset
 * text, so no "nan" reaches the labels.
 */
#include "tabs/psychro/psychro_chart_interaction.h"

#include "charts/psychro_chart.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavoline::psychro_chart_interaction {
namespace {

// Shifts [lo, hi] into [min, max] with its span; a wider span becomes the range.
std::pair<double, double> clamp_axis(double lo, double hi, double min, double max) {
    // The span is taken before either end moves. In the range 0..30, -5..10 becomes 0..15, while
    // -5..40 first becomes 0..45 and then 0..30.
    const double span = hi - lo;
    if (lo < min) {
        lo = min;
        hi = min + span;
    }
    if (hi > max) {
        hi = max;
        lo = std::max(max - span, min);
    }
    return {lo, hi};
}

}  // namespace

QString signed_num(double value, int decimals) {
    if (!std::isfinite(value)) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    QString text = text_format::qfixed(value, decimals);
    // The sign is read from the formatted text, so a plus is added just where the text has no
    // minus of its own: 1.5 with two decimals gives +1.50.
    return text.startsWith(u'-') ? text : QStringLiteral("+") + text;
}

QString num(double value, int decimals) {
    return std::isfinite(value) ? text_format::qfixed(value, decimals) : QString::fromUtf16(text_format::NOT_AVAILABLE);
}

plot::View clamp_view(const plot::View& view, double t_low) {
    const auto [x0, x1] = clamp_axis(view.x0, view.x1, t_low, psychro_chart::VIEW_T.second);
    // The humidity axis has a fixed low end of 0; the temperature axis takes its low end from the
    // caller, as a chart for severe cold starts lower.
    const auto [y0, y1] = clamp_axis(view.y0, view.y1, 0.0, psychro_chart::VIEW_W_TOP);
    return {x0, x1, y0, y1};
}

std::optional<plot::View> wheel_zoom(const plot::View& view, QPointF c, double step, double t_low) {
    // Without this return a zero step would count as a zoom out below.
    if (step == 0.0) return std::nullopt;
    const double f = step > 0 ? 1.0 / ZOOM_FACTOR : ZOOM_FACTOR;
    // Both distances from c are scaled by the same factor, so the point under the pointer stays in
    // place. Zooming out at x = 20 in 10..40 gives 8.8..42.4, a span of 33.6 = 30 · 1.12.
    plot::View v{c.x() - (c.x() - view.x0) * f, c.x() + (view.x1 - c.x()) * f, c.y() - (c.y() - view.y0) * f,
                 c.y() + (view.y1 - c.y()) * f};
    const double xs = v.x1 - v.x0;
    const double ys = v.y1 - v.y0;
    const double x_max = psychro_chart::VIEW_T.second - t_low;
    // One axis out of limits refuses the whole step, so the axes never zoom separately. Spans are
    // tested here, not positions: the caller still has to clamp the view.
    if (xs < MIN_SPAN || xs > x_max || ys < MIN_SPAN || ys > psychro_chart::VIEW_W_TOP) return std::nullopt;
    // Cuts the part below zero instead of shifting the view: -1.2..21.2 becomes 0..21.2, where
    // clamp_view would have given 0..22.4.
    v.y0 = std::max(v.y0, 0.0);
    return v;
}

double hover_snap_radius(double marker_area) {
    // An area of 16 gives 10 px; 0 is raised from 4 to 8 and 100 is cut from 19 to 18. A negative
    // area counts as 0, which keeps the root defined.
    return std::clamp(4.0 + 1.5 * std::sqrt(std::max(marker_area, 0.0)), 8.0, 18.0);
}

std::optional<Eigen::Index> nearest_point(const std::vector<QPointF>& points, QPointF at, double max_px) {
    double best = std::numeric_limits<double>::infinity();
    Eigen::Index best_i = -1;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].x() - at.x();
        const double dy = points[i].y() - at.y();
        const double d2 = dx * dx + dy * dy;
        // The strict comparison keeps the first of equal points and passes over a point with a NaN
        // coordinate, whose distance compares false.
        if (d2 < best) {
            best = d2;
            best_i = Eigen::Index(i);
        }
    }
    if (best_i < 0 || std::sqrt(best) > max_px) return std::nullopt;
    return best_i;
}

std::optional<FrequencyCell> frequency_cell(const FrequencyGrid& grid, double x, double y) {
    // Finds the last edge not above v, so edges must ascend. With edges 0, 2, 4 the value 2 gives
    // cell 1, -1 gives -1, and 4 gives 2, one past the last cell.
    const auto cell_of = [](const Eigen::ArrayXd& edges, double v) -> Eigen::Index {
        const double* end = edges.data() + edges.size();
        return Eigen::Index(std::upper_bound(edges.data(), end, v) - edges.data()) - 1;
    };
    const Eigen::Index nx = grid.x_edges.size() - 1;
    const Eigen::Index ny = grid.y_edges.size() - 1;
    const Eigen::Index ix = cell_of(grid.x_edges, x);
    const Eigen::Index iy = cell_of(grid.y_edges, y);
    // Has to come before the edge reads below, which use ix + 1 and iy + 1.
    if (!std::isfinite(x) || !std::isfinite(y) || ix < 0 || iy < 0 || ix >= nx || iy >= ny) return std::nullopt;
    FrequencyCell cell{ix, iy, grid.x_edges(ix), grid.x_edges(ix + 1), grid.y_edges(iy), grid.y_edges(iy + 1)};
    cell.count = std::int64_t(grid.counts(ix, iy));
    // The divisor is at least 1, so an empty grid gives 0 % and no division by zero. 3 hours of
    // 240 give 1.25.
    cell.share = double(cell.count) / double(std::max<std::int64_t>(1, grid.total)) * 100.0;
    return cell;
}

std::array<QString, 7> readout_texts(const MoistAirState* s) {
    // An empty string marks a value that was not computed. The unit brings its own leading space
    // where one is wanted.
    const auto field = [](const char* key, double value, int decimals, const char* unit_sep) {
        return std::isfinite(value) ? QStringLiteral("%1 %2%3").arg(QLatin1String(key), text_format::qfixed(value, decimals),
                                                                     QString::fromUtf8(unit_sep))
                                    : QString();
    };
    // The order here, in texts below and in READOUT_KEYS must match, since the page pairs them by
    // index.
    const std::array<QString, 7> reset{QStringLiteral("DBT —°C"),  QStringLiteral("W —g/kg"),
                                       QStringLiteral("WBT —°C"),  QStringLiteral("RH —%"),
                                       QStringLiteral("h —kJ/kg"), QStringLiteral("DPT —°C"),
                                       QStringLiteral("v —m³/kg")};
    if (s == nullptr) return reset;
    const std::array<QString, 7> texts{field("DBT", s->Tdb, 2, "°C"),      field("W", s->W_gkg, 2, " g/kg"),
                                       field("WBT", s->Twb, 2, "°C"),      field("RH", s->RH, 1, "%"),
                                       field("h", s->H, 2, " kJ/kg"),      field("DPT", s->DPT, 2, "°C"),
                                       field("v", s->Volume, 3, " m³/kg")};
    std::array<QString, 7> out;
    // The fallback is made value by value, so one missing result leaves the other six shown.
    for (std::size_t i = 0; i < 7; ++i) out[i] = texts[i].isEmpty() ? reset[i] : texts[i];
    return out;
}

std::array<QString, 7> invalid_readout_texts(double tdb, double w_gkg) {
    std::array<QString, 7> out = readout_texts(nullptr);
    if (std::isfinite(tdb)) out[0] = QStringLiteral("DBT %1°C").arg(text_format::qfixed(tdb, 2));
    if (std::isfinite(w_gkg)) out[1] = QStringLiteral("W %1 g/kg").arg(text_format::qfixed(w_gkg, 2));
    return out;
}

QString free_coordinate_status(const MoistAirState& s) {
    return QStringLiteral(" ◇ 自由焓湿坐标  |  干球 %1°C  |  含湿量 %2 g/kg  |  相对湿度 %3%  |  焓 %4 kJ/kg  |  "
                          "湿球 %5°C  |  露点 %6°C  |  比容 %7 m³/kg")
        .arg(num(s.Tdb, 1), num(s.W_gkg, 2), num(s.RH, 0), num(s.H, 1), num(s.Twb, 1), num(s.DPT, 1),
             num(s.Volume, 3));
}

QString actual_point_status(const QString& label, Eigen::Index record, double tdb, double w_gkg, double rh, double h) {
    return QStringLiteral(" ● 实际EPW数据点  |  %1  |  EPW记录 %2  |  干球 %3°C  |  含湿量 %4 g/kg  |  RH %5%  |  焓 %6 kJ/kg")
        .arg(label)
        .arg(record + 1)
        .arg(num(tdb, 2), num(w_gkg, 2), num(rh, 1), num(h, 2));
}

QString frequency_status(const FrequencyCell& c) {
    return QStringLiteral(" ■ 频率网格  |  DBT %1–%2°C  |  W %3–%4 g/kg  |  %5 小时  |  占所选时段 %6%")
        .arg(num(c.x0, 2), num(c.x1, 2), num(c.y0, 2), num(c.y1, 2))
        .arg(c.count)
        .arg(num(c.share, 3));
}

// rh is passed beside the state so that the line can show the recorded humidity, not the one
// derived from s.
QString selection_status(const QString& label, Eigen::Index record, const MoistAirState& s, double rh) {
    return QStringLiteral(" ★ %1  |  EPW记录 %2  |  干球 %3°C  |  含湿量 %4 g/kg  |  相对湿度 %5%  |  焓 %6 kJ/kg  |  "
                          "湿球 %7°C  |  露点 %8°C  |  比容 %9 m³/kg")
        .arg(label)
        .arg(record + 1)
        .arg(num(s.Tdb, 2), num(s.W_gkg, 2), num(rh, 1), num(s.H, 2), num(s.Twb, 2), num(s.DPT, 2),
             num(s.Volume, 3));
}

QString scenario_text(const std::optional<QString>& name, double pmv, double ppd) {
    if (!name) return QStringLiteral("室内PMV尚未映射");
    if (!std::isfinite(pmv)) return QStringLiteral("%1：未分配").arg(*name);
    return QStringLiteral("%1 PMV %2 / PPD %3%").arg(*name, signed_num(pmv, 2), num(ppd, 1));
}

}  // namespace tavoline::psychro_chart_interaction
