#include "charts/psychro_chart.h"

#include "charts/plot/figure.h"

#include "core/array_ops.h"
#include "core/errors.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include <QPainterPath>
#include <QPainterPathStroker>

namespace tavoline::psychro_chart {

namespace ps = psychrometrics;
using detail::linspace;
using plot::Artist;
using plot::Axes;
using plot::Color;
using plot::HAlign;
using plot::VAlign;

namespace {

constexpr double kLabelPt = 8.0;       // readable at 100 dpi
constexpr double kLabelGapPx = 2.0;    // free margin around a label
constexpr double kSatClearancePx = 4.0;  // labels keep this far from the saturation curve
constexpr int kLabelDarken = -30;

QString skel_tag() { return QString::fromUtf16(SKEL_TAG); }

using array_ops::span_of;

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

double sat_w_gkg(double t, double p) { return ps::sat_humidity_ratio(t, p) * 1000.0; }

// Bisection on [a, b] for a predicate false at a and true at b: the last false and first true
// arguments found.
template <class Pred>
std::pair<double, double> bisect(const Pred& pred, double a, double b) {
    for (int i = 0; i < 64 && a < b; ++i) {
        const double m = 0.5 * (a + b);
        if (m <= a || m >= b) break;
        (pred(m) ? b : a) = m;
    }
    return {a, b};
}

// The dry-bulb span within [a, b] on which a monotone curve w(t) stays within [y0, y1]; none
// when it never does. A value that is not a number counts as above every W (the humidity of air
// beyond the boiling point).
template <class W>
std::optional<std::pair<double, double>> visible_span(const W& w, double a, double b, double y0, double y1,
                                                      bool rising) {
    if (!(a < b)) return std::nullopt;
    const auto val = [&](double t) {
        const double v = w(t);
        return std::isnan(v) ? HUGE_VAL : v;
    };
    const auto below = [&](double t) { return val(t) < y0; };
    const auto above = [&](double t) { return val(t) > y1; };
    const auto not_below = [&](double t) { return !below(t); };
    const auto not_above = [&](double t) { return !above(t); };
    double lo = a, hi = b;
    if (rising) {
        if (below(b) || above(a)) return std::nullopt;
        if (below(a)) lo = bisect(not_below, a, b).second;
        if (above(b)) hi = bisect(above, lo, b).first;
    } else {
        if (above(b) || below(a)) return std::nullopt;
        if (above(a)) lo = bisect(not_above, a, b).second;
        if (below(b)) hi = bisect(below, lo, b).first;
    }
    if (!(lo < hi)) return std::nullopt;
    return std::pair{lo, hi};
}

// A sampled curve: n dry bulbs evenly spaced over the span and their W.
template <class W>
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> sample(const W& w, std::pair<double, double> span, Eigen::Index n) {
    Eigen::ArrayXd t = linspace(span.first, span.second, n);
    Eigen::ArrayXd y(n);
    for (Eigen::Index i = 0; i < n; ++i) y[i] = w(t[i]);
    return {std::move(t), std::move(y)};
}

// A place to try for a label: its data anchor and a second point along its line.
struct Spot {
    QPointF at, toward;
};

// One skeleton draw: the axes, the view and pressure, and the elements created so far.
struct Skeleton {
    Axes& ax;
    double p;
    double x0, x1, y0, y1;
    bool labels;
    std::vector<Artist*> made{};
    std::vector<QPolygonF> placed{};  // label boxes of this draw, figure pixels
    QPainterPath sat_band{};         // the saturation curve widened by its clearance, figure pixels

    template <class A>
    A* add(A* artist) {
        artist->set_gid(skel_tag());
        made.push_back(artist);
        return artist;
    }

    // The saturation curve's visible span, shared by the curve, the fill and the label clearance.
    std::optional<std::pair<double, double>> sat_span() const {
        const double lo = std::max(x0, DOMAIN_T.first), hi = std::min(x1, DOMAIN_T.second);
        return visible_span([this](double t) { return sat_w_gkg(t, p); }, lo, hi, y0, y1, true);
    }
};

double screen_angle(const Axes& ax, QPointF at, QPointF toward) {
    double angle = std::atan2(toward.y() - at.y(), toward.x() - at.x()) * 180.0 / std::numbers::pi;
    const QPointF a = ax.data_to_pixel(at), b = ax.data_to_pixel(toward);
    if (finite(a) && finite(b) && a != b) {
        angle = std::atan2(-(b.y() - a.y()), b.x() - a.x()) * 180.0 / std::numbers::pi;  // screen y runs down
    }
    if (angle > 90.0) angle -= 180.0;
    if (angle < -90.0) angle += 180.0;
    return angle;
}

// Whether a label box may stand: wholly inside the axes, clear of the saturation curve and of
// every label placed before it in this draw.
bool fits(const Skeleton& s, const QPolygonF& box) {
    const QRectF frame = s.ax.pixel_rect();
    for (const QPointF& q : box) {
        if (!finite(q) || !frame.contains(q)) return false;
    }
    QPainterPath path;
    path.addPolygon(box);
    if (!s.sat_band.isEmpty() && s.sat_band.intersects(path)) return false;
    QPainterPathStroker grow;
    grow.setWidth(2.0 * kLabelGapPx);
    const QPainterPath padded = grow.createStroke(path).united(path);
    for (const QPolygonF& other : s.placed) {
        QPainterPath o;
        o.addPolygon(other);
        if (padded.intersects(o)) return false;
    }
    return true;
}

// Labels a line at the first of its spots where the label fits, turned to follow the line on
// screen and never upside down; no label when none fits.
void label_line(Skeleton& s, const QString& text, const std::vector<Spot>& spots, const char* family_color) {
    for (const Spot& spot : spots) {
        if (!finite(spot.at) || !finite(spot.toward)) continue;
        const plot::TextOptions o{.font = {.size = kLabelPt},
                                  .color = detail::darken(Color(family_color), kLabelDarken),
                                  .ha = HAlign::Center,
                                  .va = VAlign::Bottom,
                                  .rotation = screen_angle(s.ax, spot.at, spot.toward),
                                  .rotation_mode = plot::RotationMode::Anchor,
                                  .zorder = 5,
                                  .clip_on = true};
        const QPolygonF box = plot::text_box_px(s.ax, spot.at, text, o);
        if (!fits(s, box)) continue;
        s.placed.push_back(box);
        s.add(s.ax.text(spot.at.x(), spot.at.y(), text, o));
        return;
    }
}

// Spots on a straight segment at the given fractions of its length from its first point.
std::vector<Spot> spots_on(QPointF a, QPointF b, std::initializer_list<double> fractions) {
    std::vector<Spot> out;
    const QPointF d = b - a;
    for (double f : fractions) out.push_back({a + f * d, b});
    return out;
}

// Spots on a sampled curve at the given sample indices, each toward its next sample.
std::vector<Spot> spots_on(const Eigen::ArrayXd& t, const Eigen::ArrayXd& w, std::initializer_list<Eigen::Index> at) {
    std::vector<Spot> out;
    for (Eigen::Index i : at) {
        if (i + 1 < t.size()) out.push_back({{t[i], w[i]}, {t[i + 1], w[i + 1]}});
    }
    return out;
}

void oversat_zone(Skeleton& s) {
    // The region above the curve: whole columns left of where it enters the view, the top edge
    // right of where it leaves.
    std::vector<double> x, w;
    const auto span = s.sat_span();
    if (!span) {
        // The curve misses the view, which lies wholly above saturation or wholly below it.
        if (!(sat_w_gkg(s.x1, s.p) < s.y0)) return;
        x = {s.x0, s.x1};
        w = {s.y0, s.y0};
    } else {
        if (span->first > s.x0) {
            x.push_back(s.x0);
            w.push_back(s.y0);
        }
        const auto [t, y] = sample([&](double v) { return sat_w_gkg(v, s.p); }, *span, 200);
        x.insert(x.end(), t.begin(), t.end());
        w.insert(w.end(), y.begin(), y.end());
        if (span->second < s.x1) {
            x.push_back(s.x1);
            w.push_back(s.y1);
        }
    }
    s.add(s.ax.fill_between(x, w, s.y1, {.facecolor = C_OVER, .alpha = 0.09, .zorder = 0}));
}

void rh_lines(Skeleton& s) {
    for (int rh = 10; rh <= 90; rh += 10) {
        const auto w = [&](double t) { return ps::humidity_ratio_from_relative_humidity(t, s.p, rh / 100.0) * 1000.0; };
        const auto span = visible_span(w, s.x0, s.x1, s.y0, s.y1, true);
        if (!span) continue;
        const auto [t, y] = sample(w, *span, 160);
        s.add(s.ax.plot(span_of(t), span_of(y), {.color = C_RH, .linewidth = 0.85, .alpha = 0.9, .zorder = 1}));
        if (s.labels) {
            label_line(s, text_format::qfixed(rh, 0) + u'%', spots_on(t, y, {147, 135, 120, 100, 80, 60, 40, 20}), C_RH);
        }
    }
}

// A straight line from its saturation point to its dry-air point, clipped to the view.
std::optional<std::pair<QPointF, QPointF>> straight_line(Skeleton& s, double t_sat, double t_dry,
                                                         const char* color, double width) {
    const double w_sat = sat_w_gkg(t_sat, s.p);
    if (!std::isfinite(w_sat) || !std::isfinite(t_dry)) return std::nullopt;
    auto seg = detail::clip_seg(t_sat, w_sat, t_dry, 0.0, s.x0, s.x1, s.y0, s.y1);
    if (!seg || seg->first == seg->second) return std::nullopt;
    const double x[2] = {seg->first.x(), seg->second.x()}, y[2] = {seg->first.y(), seg->second.y()};
    s.add(s.ax.plot(x, y, {.color = color, .linewidth = width, .alpha = 0.75, .zorder = 1}));
    return seg;
}

void enthalpy_lines(Skeleton& s, const detail::SaturationTable& table) {
    for (int h = -40; h <= 160; h += 10) {
        const auto t_sat = table.t_at_sat_h(h);
        if (!t_sat) continue;
        const auto seg = straight_line(s, *t_sat, h / ps::C_PA, C_ENTH, 0.7);
        if (!seg || !s.labels) continue;
        // Near the saturation end, where a reader looks for it.
        label_line(s, text_format::qfixed(h, 0), spots_on(seg->first, seg->second, {0.08, 0.18, 0.3, 0.45, 0.6, 0.75, 0.9}),
                   C_ENTH);
    }
}

void volume_lines(Skeleton& s, const detail::SaturationTable& table) {
    for (int i = 0; i < 20; ++i) {
        const double v = text_format::round_half_even(0.70 + 0.02 * i, 4);
        const auto t_sat = table.t_at_sat_v(v);
        if (!t_sat) continue;
        const auto seg = straight_line(s, *t_sat, ps::dry_bulb_from_spec_volume_humidity_ratio(v, 0.0, s.p), C_VOL, 0.65);
        if (!seg || !s.labels) continue;
        // Near the dry-air end, low on the chart.
        label_line(s, text_format::qfixed(v, 2), spots_on(seg->second, seg->first, {0.06, 0.15, 0.28, 0.42, 0.56, 0.7, 0.84}),
                   C_VOL);
    }
}

void wetbulb_lines(Skeleton& s) {
    for (int twb = -40; twb <= 35; twb += 5) {
        const auto w = [&](double t) { return ps::humidity_ratio(t, double(twb), s.p) * 1000.0; };
        if (!(w(twb) > 0.0)) continue;
        // The psychrometric equation is floored at W = 0: the line ends where it first meets it.
        double t_dry = twb + 1.0;
        while (w(t_dry) > 0.0 && t_dry < ps::MAX_T_C) t_dry = twb + 2.0 * (t_dry - twb);
        t_dry = bisect([&](double t) { return !(w(t) > 0.0); }, double(twb), t_dry).second;
        const auto span = visible_span(w, std::max(double(twb), s.x0), std::min(t_dry, s.x1), s.y0, s.y1, false);
        if (!span) continue;
        const auto [t, y] = sample(w, *span, 80);
        s.add(s.ax.plot(span_of(t), span_of(y),
                        {.color = C_WB, .linewidth = 0.7, .linestyle = plot::LineStyle::Dashed, .alpha = 0.8,
                         .zorder = 1}));
        if (s.labels) {
            label_line(s, text_format::qfixed(twb, 0) + QStringLiteral("°C"),
                       spots_on(t, y, {40, 30, 50, 20, 60, 10, 70, 4}), C_WB);
        }
    }
}

void sat_curve(Skeleton& s, const std::optional<std::pair<double, double>>& span) {
    if (!span) return;
    const auto [t, w] = sample([&](double v) { return sat_w_gkg(v, s.p); }, *span, 220);
    s.add(s.ax.plot(span_of(t), span_of(w),
                    {.color = C_SAT, .linewidth = 2.2, .solid_capstyle = plot::CapStyle::Round, .zorder = 4}));
}

// The saturation curve on screen, widened by its own half width and the labels' clearance.
QPainterPath sat_band(const Skeleton& s, const std::optional<std::pair<double, double>>& span) {
    if (!span) return {};
    const auto [t, w] = sample([&](double v) { return sat_w_gkg(v, s.p); }, *span, 60);
    QPolygonF line;
    for (Eigen::Index i = 0; i < t.size(); ++i) line << s.ax.data_to_pixel({t[i], w[i]});
    QPainterPath path;
    path.addPolygon(line);
    QPainterPathStroker band;
    band.setWidth(s.ax.figure().px(2.2) + 2.0 * kSatClearancePx);
    return band.createStroke(path);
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

double chart_pressure_kpa(const ChartPressure& pressure) {
    struct Resolve {
        double operator()(const StandardPressure&) const { return ps::P_DEFAULT; }
        double operator()(const ChosenPressureKPa& c) const { return c.kPa; }
        double operator()(const StationPressuresPa& s) const { return reference_pressure_kpa(span_of(s.Pa)); }
    };
    return std::visit(Resolve{}, pressure);
}

double view_t_low(double lowest_tdb) {
    if (!std::isfinite(lowest_tdb) || lowest_tdb > VIEW_T.first) return VIEW_T.first;
    // Strictly below: a point on the edge would be cut in half.
    return std::max(ps::MIN_T_C, T_TICK_STEP * (std::ceil(lowest_tdb / T_TICK_STEP) - 1.0));
}

plot::View compute_view(const array_ops::Values& tdb, std::optional<array_ops::Values> rh,
                        const ChartPressure& pressure, bool fit_range) {
    if (rh) detail::require_parallel(tdb.size(), rh->size(), QStringLiteral("干球温度"), QStringLiteral("相对湿度"));
    const double p = chart_pressure_kpa(pressure);
    double t_min = HUGE_VAL, t_max = -HUGE_VAL;
    for (Eigen::Index i = 0; i < tdb.size(); ++i) {
        if (std::isnan(tdb[i])) continue;
        t_min = std::min(t_min, tdb[i]);
        t_max = std::max(t_max, tdb[i]);
    }
    const double t_low = view_t_low(t_min);
    double lo = t_low, hi = VIEW_T.second;
    const bool fitted = fit_range && t_min <= t_max;
    if (fitted) {
        lo = std::max(t_low, t_min - 5.0);
        hi = std::min(VIEW_T.second, t_max + 5.0);
        if (hi - lo < 12.0) {
            const double m = (lo + hi) / 2.0;
            lo = std::max(t_low, m - 6.0);
            hi = std::min(VIEW_T.second, m + 6.0);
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

std::int64_t count_outside(const plot::View& view, const array_ops::Values& tdb, const array_ops::Values& w_gkg) {
    detail::require_parallel(tdb.size(), w_gkg.size(), QStringLiteral("干球温度"), QStringLiteral("含湿量"));
    std::int64_t n = 0;
    for (Eigen::Index i = 0; i < tdb.size(); ++i) {
        const double t = tdb[i], w = w_gkg[i];
        if (std::isnan(t) || std::isnan(w)) continue;
        if (t < view.x0 || t > view.x1 || w < view.y0 || w > view.y1) ++n;
    }
    return n;
}

std::vector<Artist*> draw_skeleton(Axes& ax, double p_kPa, std::pair<double, double> xlim,
                                   std::pair<double, double> ylim, std::vector<Artist*>* out,
                                   const SkeletonChoices& choices) {
    Skeleton s{ax, p_kPa, xlim.first, xlim.second, ylim.first, ylim.second, choices.labels};
    const auto span = s.sat_span();
    if (s.labels) {
        s.sat_band = sat_band(s, span);
        // Line labels give way to the texts already written: names and labels of points.
        for (const Artist* a : ax.artists()) {
            const auto* t = dynamic_cast<const plot::Text*>(a);
            if (t == nullptr || !t->visible() || t->gid() == skel_tag() || t->options().loc) continue;
            if (t->coords() != plot::Coords::Data) continue;
            s.placed.push_back(plot::text_box_px(ax, t->position(), t->text(), t->options()));
        }
    }
    const auto on = [&](const char16_t* layer) { return choices.layers.contains(QString::fromUtf16(layer)); };
    oversat_zone(s);
    if (on(LAYER_RH)) rh_lines(s);
    if (on(LAYER_ENTHALPY) || on(LAYER_VOLUME)) {
        const detail::SaturationTable table(p_kPa);
        if (on(LAYER_ENTHALPY)) enthalpy_lines(s, table);
        if (on(LAYER_VOLUME)) volume_lines(s, table);
    }
    if (on(LAYER_WETBULB)) wetbulb_lines(s);
    sat_curve(s, span);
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
    const Eigen::ArrayXd w = ps::sat_humidity_ratio(t, p_kPa) * 1000.0;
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

namespace {

// 1-2-5 steps from 5 units: a tall view keeps the handbook's 5 °C / 5 g/kg, a narrow one still
// gets four labelled ticks, a short axis thins its labels.
class ChartStepLocator final : public plot::Locator {
public:
    std::vector<double> ticks(double vmin, double vmax, const plot::TickSpace& space) const override {
        if (!(vmax > vmin) || !std::isfinite(vmin) || !std::isfinite(vmax)) return {};
        // Steps 1-2-5 times a power of ten, index 2 being 5.
        const auto step = [](int k) {
            static constexpr double kMantissa[] = {1.0, 2.0, 5.0};
            const int decade = k >= 0 ? k / 3 : -((2 - k) / 3);
            return kMantissa[k - 3 * decade] * std::pow(10.0, decade);
        };
        const auto at = [&](int k) { return plot::MultipleLocator(step(k)).ticks(vmin, vmax, space); };
        const double tol = (vmax - vmin) * 1e-10;
        const auto inside = [&](const std::vector<double>& t) {
            return std::count_if(t.begin(), t.end(), [&](double v) { return v >= vmin - tol && v <= vmax + tol; });
        };
        int k = 2;
        // Two label sizes apart at least: a label's height upright, about its width ("-15") across.
        if (space.axis_length_pt > 0.0) {
            const double min_step = (vmax - vmin) * 2.0 * space.label_size_pt / space.axis_length_pt;
            while (step(k) < min_step) ++k;
        }
        // Four labelled ticks matter more than the spacing of a short axis.
        while (inside(at(k)) < kMinTicks && step(k - 1) > (vmax - vmin) * 1e-6) --k;
        return at(k);
    }

private:
    static constexpr std::ptrdiff_t kMinTicks = 4;
};

}  // namespace

void set_chart_ticks(Axes& ax) {
    for (plot::Axis* axis : {&ax.xaxis(), &ax.yaxis()}) {
        axis->set_major_locator(std::make_shared<ChartStepLocator>());
        axis->set_minor_locator(std::make_shared<plot::AutoMinorLocator>());
    }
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
    if (t_.empty() || !(h >= h_.front() && h <= h_.back())) return std::nullopt;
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
