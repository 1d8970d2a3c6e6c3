#include "charts/psychro_chart.h"

#include "core/errors.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavoline::psychro_chart {

namespace ps = psychrometrics;
using detail::linspace;
using plot::Artist;
using plot::Axes;
using plot::Color;
using plot::HAlign;
using plot::VAlign;

namespace {

constexpr double kLabelSpacingPx = 22.0;
constexpr int kLabelDarken = -30;

QString skel_tag() { return QString::fromUtf16(SKEL_TAG); }

std::span<const double> span_of(const Eigen::ArrayXd& a) { return {a.data(), std::size_t(a.size())}; }

bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// One skeleton draw: the axes, the view and pressure, and the elements created so far.
struct Skeleton {
    Axes& ax;
    double p;
    double x0, x1, y0, y1;
    bool labels;
    std::vector<Artist*> made{};
    std::vector<QPointF> placed{};  // label pixels of this draw

    template <class A>
    A* add(A* artist) {
        artist->set_gid(skel_tag());
        made.push_back(artist);
        return artist;
    }

    bool in_view(QPointF q) const { return inside(q.x(), x0, x1) && inside(q.y(), y0, y1); }
};

// A label at (x, y) along the direction toward (x2, y2), unless an earlier label of this draw
// lies within 22 px of it. Turned to follow the line on screen, never upside down.
void label_along(Skeleton& s, const QString& text, QPointF at, QPointF toward, double size, const char* family_color,
                 HAlign ha = HAlign::Center, VAlign va = VAlign::Bottom) {
    const QPointF px = s.ax.data_to_pixel(at);
    if (finite(px)) {
        for (const QPointF& q : s.placed) {
            if (std::hypot(q.x() - px.x(), q.y() - px.y()) < kLabelSpacingPx) return;
        }
        s.placed.push_back(px);
    }
    double angle = std::atan2(toward.y() - at.y(), toward.x() - at.x()) * 180.0 / std::numbers::pi;
    const QPointF px2 = s.ax.data_to_pixel(toward);
    if (finite(px) && finite(px2) && px2 != px) {
        angle = std::atan2(-(px2.y() - px.y()), px2.x() - px.x()) * 180.0 / std::numbers::pi;  // screen y runs down
    }
    if (angle > 90.0) angle -= 180.0;
    if (angle < -90.0) angle += 180.0;
    s.add(s.ax.text(at.x(), at.y(), text,
                    {.font = {.size = size},
                     .color = detail::darken(Color(family_color), kLabelDarken),
                     .ha = ha,
                     .va = va,
                     .rotation = angle,
                     .rotation_mode = plot::RotationMode::Anchor,
                     .zorder = 5,
                     .clip_on = true}));
}

Eigen::ArrayXd sat_w_gkg(const Eigen::ArrayXd& t, double p) { return ps::sat_humidity_ratio(t, p) * 1000.0; }

void oversat_zone(Skeleton& s) {
    const Eigen::ArrayXd t = linspace(s.x0, s.x1, 200);
    const Eigen::ArrayXd w = array_ops::nan_clip(sat_w_gkg(t, s.p), s.y0, s.y1);
    s.add(s.ax.fill_between(span_of(t), span_of(w), s.y1, {.facecolor = C_OVER, .alpha = 0.09, .zorder = 0}));
}

void rh_lines(Skeleton& s) {
    const Eigen::ArrayXd t = linspace(s.x0, s.x1, 160);
    constexpr Eigen::Index kLabelSample = 147;  // 92 % along the range, never the last sample
    for (int rh = 10; rh <= 90; rh += 10) {
        const Eigen::ArrayXd w = ps::humidity_ratio_from_relative_humidity(t, s.p, rh / 100.0) * 1000.0;
        if (!((w >= s.y0) && (w <= s.y1)).any()) continue;
        s.add(s.ax.plot(span_of(t), span_of(w), {.color = C_RH, .linewidth = 0.85, .alpha = 0.9, .zorder = 1}));
        const QPointF at(t[kLabelSample], w[kLabelSample]);
        if (s.labels && s.in_view(at)) {
            label_along(s, text_format::qfixed(rh, 0) + u'%', at, QPointF(t[kLabelSample + 1], w[kLabelSample + 1]),
                        7.0, C_RH);
        }
    }
}

// A straight line from its saturation point to its dry-air point, clipped to the view.
std::optional<std::pair<QPointF, QPointF>> straight_line(Skeleton& s, double t_sat, double t_dry,
                                                         const char* color, double width) {
    const double w_sat = ps::sat_humidity_ratio(t_sat, s.p) * 1000.0;
    if (!std::isfinite(w_sat) || !std::isfinite(t_dry)) return std::nullopt;
    auto seg = detail::clip_seg(t_sat, w_sat, t_dry, 0.0, s.x0, s.x1, s.y0, s.y1);
    if (!seg) return std::nullopt;
    const double x[2] = {seg->first.x(), seg->second.x()}, y[2] = {seg->first.y(), seg->second.y()};
    s.add(s.ax.plot(x, y, {.color = color, .linewidth = width, .alpha = 0.75, .zorder = 1}));
    return seg;
}

void enthalpy_lines(Skeleton& s, const detail::SaturationTable& table) {
    // Up to the last multiple of 10 not above the dry-air enthalpy at the right edge plus 10.
    const double h_max = std::min(160.0, std::trunc(ps::C_PA * s.x1) + 10.0);
    for (int h = 0; h <= h_max; h += 10) {
        const auto t_sat = table.t_at_sat_h(h);
        if (!t_sat) continue;
        const auto seg = straight_line(s, *t_sat, h / ps::C_PA, C_ENTH, 0.7);
        if (!seg || !s.labels || h % 20 != 0) continue;
        if (std::abs(seg->first.x() - *t_sat) < 1e-6 && s.in_view(seg->first)) {
            label_along(s, text_format::qfixed(h, 0), seg->first, seg->second, 6.5, C_ENTH, HAlign::Left,
                        VAlign::Bottom);
        }
    }
}

void volume_lines(Skeleton& s, const detail::SaturationTable& table) {
    for (int i = 0; i < 20; ++i) {
        const double v = text_format::round_half_even(0.70 + 0.02 * i, 4);
        const auto t_sat = table.t_at_sat_v(v);
        if (!t_sat) continue;
        const auto seg = straight_line(s, *t_sat, ps::dry_bulb_from_spec_volume_humidity_ratio(v, 0.0, s.p), C_VOL, 0.65);
        if (!seg || !s.labels || i % 2 != 0) continue;
        if (std::abs(seg->second.y()) < 1e-6 && s.in_view(seg->second)) {
            label_along(s, text_format::qfixed(v, 2), seg->second, seg->first, 6.5, C_VOL, HAlign::Right, VAlign::Top);
        }
    }
}

void wetbulb_lines(Skeleton& s) {
    for (int twb = 0; twb <= 35; twb += 5) {
        if (!inside(twb, s.x0, s.x1)) continue;
        const Eigen::ArrayXd t = linspace(twb, s.x1, 80);
        const Eigen::ArrayXd w = ps::humidity_ratio(t, double(twb), s.p) * 1000.0;
        std::vector<Eigen::Index> valued;
        for (Eigen::Index i = 0; i < w.size(); ++i) {
            if (std::isfinite(w[i])) valued.push_back(i);
        }
        if (valued.empty()) continue;
        s.add(s.ax.plot(span_of(t), span_of(w),
                        {.color = C_WB, .linewidth = 0.7, .linestyle = plot::LineStyle::Dashed, .alpha = 0.8,
                         .zorder = 1}));
        if (!s.labels || valued.size() <= 6) continue;
        const std::size_t mid = valued.size() / 2;
        const Eigen::Index k = valued[mid], next = valued[mid + 1];
        if (inside(w[k], s.y0, s.y1)) {
            label_along(s, text_format::qfixed(twb, 0) + QStringLiteral("°C"), QPointF(t[k], w[k]), QPointF(t[next], w[next]), 6.5,
                        C_WB);
        }
    }
}

void sat_curve(Skeleton& s) {
    const double lo = std::max(s.x0, DOMAIN_T.first), hi = std::min(s.x1, DOMAIN_T.second);
    if (!(lo < hi)) return;
    const Eigen::ArrayXd t = linspace(lo, hi, 220);
    // Clamped a little above the top, so that the curve leaves the view through its top edge.
    const Eigen::ArrayXd w = array_ops::nan_clip(sat_w_gkg(t, s.p), s.y0, 1.02 * s.y1);
    s.add(s.ax.plot(span_of(t), span_of(w),
                    {.color = C_SAT, .linewidth = 2.2, .solid_capstyle = plot::CapStyle::Round, .zorder = 4}));
}

// Linear interpolation of ys over ascending xs, clamped to the end values.
double interp(double x, const std::vector<double>& xs, const std::vector<double>& ys) {
    if (x <= xs.front()) return ys.front();
    if (x >= xs.back()) return ys.back();
    const auto it = std::upper_bound(xs.begin(), xs.end(), x);
    const std::size_t j = std::size_t(it - xs.begin());
    const double f = (x - xs[j - 1]) / (xs[j] - xs[j - 1]);
    return ys[j - 1] + f * (ys[j] - ys[j - 1]);
}

}  // namespace

const plot::Colormap& CMAP_FREQ() {
    static const plot::Colormap cmap = plot::Colormap::from_list(
        QStringLiteral("freq"), {"#ffffff", "#dcefed", "#93c9c4", "#3c8f89", "#0b6777", "#063640"});
    return cmap;
}

QStringList all_layers() {
    return {QString::fromUtf16(LAYER_RH), QString::fromUtf16(LAYER_ENTHALPY), QString::fromUtf16(LAYER_VOLUME),
            QString::fromUtf16(LAYER_WETBULB)};
}

double reference_pressure_kpa(std::span<const double> station_pa, double default_kpa) {
    std::vector<double> kept;
    for (double v : station_pa) {
        if (std::isfinite(v) && v > 50000.0 && v < 120000.0) kept.push_back(v);
    }
    if (kept.empty()) return default_kpa;
    return array_ops::median(Eigen::Map<const Eigen::ArrayXd>(kept.data(), Eigen::Index(kept.size()))) / 1000.0;
}

double standard_pressure_from_elevation_kpa(double elevation_m) {
    const double z = std::isnan(elevation_m) ? 0.0 : std::clamp(elevation_m, -500.0, 10000.0);
    return 101.325 * std::pow(1.0 - 2.25577e-05 * z, 5.2559);
}

double chart_pressure_kpa(const ChartPressure& pressure) {
    struct Resolve {
        double operator()(const StandardPressure&) const { return ps::P_DEFAULT; }
        double operator()(const ChosenPressureKPa& c) const { return c.kPa; }
        double operator()(const StationPressuresPa& s) const { return reference_pressure_kpa(span_of(s.Pa)); }
    };
    return std::visit(Resolve{}, pressure);
}

plot::View compute_view(const array_ops::Values& tdb, std::optional<array_ops::Values> rh,
                        const ChartPressure& pressure, bool fit_range) {
    if (rh) detail::require_parallel(tdb.size(), rh->size(), QStringLiteral("干球温度"), QStringLiteral("相对湿度"));
    const double p = chart_pressure_kpa(pressure);
    double lo = VIEW_T.first, hi = VIEW_T.second;
    bool fitted = false;
    if (fit_range) {
        double t_min = HUGE_VAL, t_max = -HUGE_VAL;
        for (Eigen::Index i = 0; i < tdb.size(); ++i) {
            if (std::isnan(tdb[i])) continue;
            t_min = std::min(t_min, tdb[i]);
            t_max = std::max(t_max, tdb[i]);
        }
        if (t_min <= t_max) {
            fitted = true;
            lo = std::max(VIEW_T.first, t_min - 5.0);
            hi = std::min(VIEW_T.second, t_max + 5.0);
            if (hi - lo < 12.0) {
                const double m = (lo + hi) / 2.0;
                lo = std::max(VIEW_T.first, m - 6.0);
                hi = std::min(VIEW_T.second, m + 6.0);
            }
        }
    }
    double top = std::fmax(ps::sat_humidity_ratio(hi, p) * 1000.0, 5.0);
    if (fitted && rh) {
        const Eigen::ArrayXd w = ps::humidity_ratio_from_relative_humidity(Eigen::ArrayXd(tdb), p,
                                                                           Eigen::ArrayXd(*rh / 100.0)) * 1000.0;
        double w_max = -HUGE_VAL;
        for (double v : w) {
            if (!std::isnan(v)) w_max = std::max(w_max, v);
        }
        if (w_max == -HUGE_VAL) w_max = 5.0;
        top = std::fmax(top, 1.18 * w_max);
    }
    return {lo, hi, 0.0, std::min(top, VIEW_W_TOP)};
}

std::vector<Artist*> draw_skeleton(Axes& ax, double p_kPa, std::pair<double, double> xlim,
                                   std::pair<double, double> ylim, std::vector<Artist*>* out,
                                   const SkeletonChoices& choices) {
    Skeleton s{ax, p_kPa, xlim.first, xlim.second, ylim.first, ylim.second, choices.labels};
    const auto on = [&](const char16_t* layer) { return choices.layers.contains(QString::fromUtf16(layer)); };
    oversat_zone(s);
    if (on(LAYER_RH)) rh_lines(s);
    if (on(LAYER_ENTHALPY) || on(LAYER_VOLUME)) {
        const detail::SaturationTable table(p_kPa);
        if (on(LAYER_ENTHALPY)) enthalpy_lines(s, table);
        if (on(LAYER_VOLUME)) volume_lines(s, table);
    }
    if (on(LAYER_WETBULB)) wetbulb_lines(s);
    sat_curve(s);
    if (out != nullptr) out->insert(out->end(), s.made.begin(), s.made.end());
    return std::move(s.made);
}

std::vector<Artist*> redraw_skeleton(Axes& ax, double p_kPa, const SkeletonChoices& choices,
                                     std::optional<std::pair<double, double>> xlim,
                                     std::optional<std::pair<double, double>> ylim) {
    remove_skeleton(ax);
    const auto x = xlim.value_or(ax.xlim());
    auto y = ylim.value_or(ax.ylim());
    y.first = std::max(y.first, 0.0);
    return draw_skeleton(ax, p_kPa, x, y, nullptr, choices);
}

std::size_t remove_skeleton(Axes& ax) {
    const QString tag = skel_tag();
    return ax.remove_if([&](const Artist& a) { return a.gid().startsWith(tag); });
}

std::optional<std::vector<QPointF>> grid_clip_path(const Axes& ax, double p_kPa) {
    const auto [x0, x1] = ax.xlim();
    const auto [y0, y1] = ax.ylim();
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return std::nullopt;
    const Eigen::ArrayXd t = linspace(x0, x1, 260);
    const Eigen::ArrayXd w = sat_w_gkg(t, p_kPa);
    std::vector<QPointF> region;
    region.reserve(262);
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        // Above the boiling point at this pressure no humidity saturates: the region reaches the top.
        region.emplace_back(t[i], std::isnan(w[i]) ? y1 : std::clamp(w[i], y0, y1));
    }
    region.emplace_back(x1, y0);
    region.emplace_back(x0, y0);
    return region;
}

void reclip_grid(Axes& ax, double p_kPa) {
    auto region = grid_clip_path(ax, p_kPa);
    if (!region) return;
    ax.xaxis().grid(plot::Which::Major).clip_polygon = *region;
    ax.yaxis().grid(plot::Which::Major).clip_polygon = std::move(*region);
}

namespace detail {

Eigen::ArrayXd linspace(double a, double b, Eigen::Index n) {
    Eigen::ArrayXd out(n);
    const double step = n > 1 ? (b - a) / double(n - 1) : 0.0;
    for (Eigen::Index i = 0; i < n; ++i) out[i] = a + double(i) * step;
    if (n > 1) out[n - 1] = b;
    return out;
}

std::optional<std::pair<QPointF, QPointF>> clip_seg(double t1, double w1, double t2, double w2, double x0,
                                                    double x1, double y0, double y1) {
    const double dx = t2 - t1, dy = w2 - w1;
    double lower = 0.0, upper = 1.0;
    const double edges[4][2] = {{-dx, t1 - x0}, {dx, x1 - t1}, {-dy, w1 - y0}, {dy, y1 - w1}};
    for (const auto& [p, q] : edges) {
        if (std::abs(p) < 1e-12) {
            if (q < 0.0) return std::nullopt;
            continue;
        }
        const double r = q / p;
        if (p < 0.0) {
            if (r > upper) return std::nullopt;
            lower = std::max(lower, r);
        } else {
            if (r < lower) return std::nullopt;
            upper = std::min(upper, r);
        }
    }
    return std::pair{QPointF(t1 + lower * dx, w1 + lower * dy), QPointF(t1 + upper * dx, w1 + upper * dy)};
}

SaturationTable::SaturationTable(double p_kPa) {
    const Eigen::ArrayXd t = linspace(DOMAIN_T.first, DOMAIN_T.second, 500);
    const Eigen::ArrayXd ws = ps::sat_humidity_ratio(t, p_kPa);
    const Eigen::ArrayXd h = ps::enthalpy_from_humidity_ratio(t, ws);
    const Eigen::ArrayXd v = ps::spec_volume_from_humidity_ratio(t, ws, p_kPa);
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        if (!(std::isfinite(h[i]) && std::isfinite(v[i]))) continue;
        t_.push_back(t[i]);
        h_.push_back(h[i]);
        v_.push_back(v[i]);
    }
}

std::optional<double> SaturationTable::t_at_sat_h(double h) const {
    if (t_.empty() || std::isnan(h)) return std::nullopt;
    return interp(h, h_, t_);
}

std::optional<double> SaturationTable::t_at_sat_v(double v) const {
    if (t_.empty() || !(v >= v_.front() && v <= v_.back())) return std::nullopt;
    return interp(v, v_, t_);
}

void require_parallel(Eigen::Index n_a, Eigen::Index n_b, const QString& name_a, const QString& name_b) {
    if (n_a == n_b) return;
    throw ValueError(QStringLiteral("%1与%2的数组长度不一致（%3 与 %4）")
                         .arg(name_a, name_b, text_format::qgrouped(n_a), text_format::qgrouped(n_b)));
}

Color darken(const Color& color, int offset) {
    const QColor c = color.qcolor();
    const auto channel = [offset](int v) { return std::clamp((v + offset) / 255.0, 0.0, 1.0); };
    return Color::rgb(channel(c.red()), channel(c.green()), channel(c.blue()));
}

}  // namespace detail
}  // namespace tavoline::psychro_chart
