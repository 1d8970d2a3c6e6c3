#include "tabs/windrose/windrose_chart.h"

#include "charts/plot/colormap.h"
#include "charts/plot/ticker.h"
#include "charts/windrose_plot.h"
#include "core/data_quality.h"
#include "core/text_format.h"
#include "ui/page_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose_chart {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

struct GridMeasures {
    double suptitle_size, suptitle_y;
    double left, right;  // figure fractions of the roses' region
    double label_gap;    // points between a rose's rim and its direction labels
    double title_size;
    double colorbar_bottom;
};

GridMeasures grid_measures(GridVariant variant) {
    if (variant == GridVariant::Pdf) return {20, 0.99, 0.06, 0.94, 6.0, 15, 0.06};
    return {15, 0.985, 0.05, 0.96, 4.0, 11, 0.045};
}

constexpr double kColorbarHeight = 0.018;  // figure fraction
constexpr double kSectorLabelPt = 10.0;    // the bold direction labels of draw_windrose_polar

// One rose of the grid: its axes box (figure fractions) and its title's distance above it (pt).
struct GridCell {
    QRectF rect;
    double title_offset_pt;
};

// The twelve roses laid out in points, so that at any figure size the main title, each month's
// title, the direction labels around each rose and the colour bar keep clear of each other:
// each cell holds its title and a rose whose labels fit inside the cell.
std::array<GridCell, 12> grid_cells(const plot::Figure& figure, const GridMeasures& g) {
    const double width = figure.size_inches().width() * 72.0, height = figure.size_inches().height() * 72.0;
    const double label_h = kSectorLabelPt * 0.75, label_w = kSectorLabelPt * 1.7;  // half sizes of "WNW"
    const double top = height * g.suptitle_y - g.suptitle_size * 1.45 - 4.0;
    const double bottom = height * (g.colorbar_bottom + kColorbarHeight) + 8.0;
    const double left = width * g.left, cell_w = width * (g.right - g.left) / 4.0;
    const double cell_h = std::max(top - bottom, 1.0) / 3.0;
    const double title_band = g.title_size * 1.35 + 5.0;
    // The labels stand outside the rim: a gap, then a whole label.
    const double above = g.label_gap + 2.0 * label_h, beside = g.label_gap + 2.0 * label_w;
    const double r = std::max(std::min((cell_h - title_band) / 2.0 - above, cell_w / 2.0 - beside), 1.0);
    std::array<GridCell, 12> cells;
    for (int k = 0; k < 12; ++k) {
        const double cx = left + cell_w * (k % 4 + 0.5);
        const double cy = top - cell_h * (k / 4) - title_band - above - r;
        cells[std::size_t(k)] = {QRectF((cx - r) / width, (cy - r) / height, 2.0 * r / width, 2.0 * r / height),
                                 above};
    }
    return cells;
}

// Frequency rings in per cent, labelled along the sector boundary (where no direction label
// stands) nearest south-west: the labels run right and up from their ring, into the rose and
// away from the direction labels. The ring at the rim is left unlabelled. Each label sits on a
// pale ground, so that it reads over dark bars as over the light background.
void label_frequency_rings(plot::PolarAxes& axes, int n, BinMode bin_mode, int rings, double size_pt) {
    const double rmax = axes.rmax();
    std::vector<double> radii;
    for (const double v : plot::MaxNLocator(rings).ticks(0.0, rmax, {})) {
        if (v > 0.0 && v <= rmax * (1.0 + 1e-9)) radii.push_back(v);
    }
    axes.set_rgrids(radii, QStringList(qsizetype(radii.size()), QString()));
    const double w = 360.0 / n;
    double best = 0.0;
    for (int k = 0; k < n; ++k) {
        const double a = std::fmod(windrose::sector_center_deg(k, n, bin_mode) + w / 2.0, 360.0);
        if (k == 0 || std::abs(a - 236.0) < std::abs(best - 236.0)) best = a;
    }
    axes.set_rlabel_position(best);
    for (const double v : radii) {
        if (!(v < 0.88 * rmax)) continue;
        axes.text(best * kDeg, v, windrose::fmt_num(v) + u'%',
                  {.font = {.size = size_pt},
                   .color = "#1a1a1a",
                   .ha = plot::HAlign::Left,
                   .va = plot::VAlign::Bottom,
                   .bbox = plot::TextBox{.style = plot::BoxStyle::Round, .pad = 0.15, .facecolor = "white",
                                         .edgecolor = plot::Color::none(), .alpha = 0.75},
                   .zorder = 3.5});
    }
}

// Direction labels just outside the rim: each is pushed out, in points, by the gap and by its
// own half extent along its direction, so that no label meets the circle however small the
// rose is drawn.
void label_directions(plot::PolarAxes& axes, int n, BinMode bin_mode, double gap_pt) {
    const double rmax = axes.rmax();
    const double pt_per_px = 72.0 / axes.figure().dpi();
    for (int k = 0; k < n; k += std::max(1, n / 16)) {
        const double theta = windrose::sector_center_deg(k, n, bin_mode) * kDeg;
        const plot::TextOptions style{.font = {.size = kSectorLabelPt, .weight = plot::FontWeight::Bold},
                                      .ha = plot::HAlign::Center,
                                      .va = plot::VAlign::Center,
                                      .clip_on = false};
        const QString label = windrose::sector_label(k, n, bin_mode);
        const QRectF box = plot::text_box_px(axes, QPointF(0.0, 0.0), label, style).boundingRect();
        // The direction on the page, counter-clockwise from east as the polar axes turn it.
        const double a = axes.theta_offset() + axes.theta_direction() * theta;
        const double out = gap_pt + 0.5 * pt_per_px * (box.width() * std::abs(std::cos(a)) + box.height() * std::abs(std::sin(a)));
        plot::TextOptions o = style;
        o.offset = QPointF(out * std::cos(a), out * std::sin(a));
        axes.text(theta, rmax, label, o);
    }
}

const plot::Color kTitleColour = "#1a1a1a";

}  // namespace

const QStringList& MONTHS() {
    static const QStringList months = page_builder::month_items();
    return months;
}

const std::array<Season, 4>& SEASONS() {
    static const std::array<Season, 4> seasons = [] {
        const QStringList names = page_builder::season_items();
        std::array<Season, 4> out;
        for (int i = 0; i < 4; ++i) {
            // Spring starts in March; winter wraps from December into January.
            out[std::size_t(i)] = {names[i], {(2 + 3 * i) % 12 + 1, (3 + 3 * i) % 12 + 1, (4 + 3 * i) % 12 + 1}};
        }
        return out;
    }();
    return seasons;
}

std::optional<LegendPlacement> leg_pos(const QString& legend_key) {
    if (legend_key == u"top_left") return LegendPlacement{plot::Loc::UpperLeft, {0.02, 0.95}};
    if (legend_key == u"bottom_left") return LegendPlacement{plot::Loc::LowerLeft, {0.02, 0.08}};
    if (legend_key == u"bottom_right") return LegendPlacement{plot::Loc::LowerRight, {0.98, 0.08}};
    if (legend_key == u"bottom_bar") return std::nullopt;
    return LegendPlacement{plot::Loc::UpperRight, {0.98, 0.95}};
}

const std::vector<PresetItem>& PRESETS() {
    static const std::vector<PresetItem> items = [] {
        using Kind = Preset::Kind;
        std::vector<PresetItem> out{{{Kind::year}, QStringLiteral("全年")}, {{Kind::grid}, QStringLiteral("12个月小玫瑰图")}};
        for (int m = 0; m < 12; ++m) out.push_back({{Kind::month, m}, MONTHS()[m]});
        for (int s = 0; s < 4; ++s) out.push_back({{Kind::season, s}, SEASONS()[std::size_t(s)].name});
        out.push_back({{Kind::custom}, QStringLiteral("自定义")});
        return out;
    }();
    return items;
}

std::optional<Preset> preset_of(const QString& label) {
    for (const PresetItem& item : PRESETS())
        if (item.label == label) return item.preset;
    return std::nullopt;
}

std::optional<std::pair<int, int>> preset_range(Preset preset) {
    static constexpr std::array<std::pair<int, int>, 12> months{{{1, 31},    {32, 59},   {60, 90},   {91, 120},
                                                                 {121, 151}, {152, 181}, {182, 212}, {213, 243},
                                                                 {244, 273}, {274, 304}, {305, 334}, {335, 365}}};
    static constexpr std::array<std::pair<int, int>, 4> seasons{{{60, 151}, {152, 243}, {244, 334}, {1, 365}}};
    switch (preset.kind) {
        case Preset::Kind::year: return std::pair{1, 365};
        case Preset::Kind::month: return months.at(std::size_t(preset.index));
        case Preset::Kind::season: return seasons.at(std::size_t(preset.index));
        case Preset::Kind::grid:
        case Preset::Kind::custom: break;
    }
    return std::nullopt;
}

const char* bin_mode_name(BinMode mode) { return mode == BinMode::start ? "start" : "centered"; }

WindroseResult compute_windrose(const Eigen::ArrayXd& directions, const Eigen::ArrayXd& speeds,
                                const RoseParameters& p, std::optional<double> speed_lo,
                                std::optional<double> speed_hi) {
    windrose::WindroseOptions options{.n_sectors = p.sector_count,
                                      .speed_step = p.speed_step,
                                      .calm_threshold = p.calm_threshold,
                                      .bin_mode = p.bin_mode};
    if (speed_lo || speed_hi)
        options.speed_edges =
            windrose::make_speed_edges(speeds, p.calm_threshold, p.speed_step, speed_lo, speed_hi).edges;
    return windrose::compute_windrose(directions, speeds, options);
}

WindroseResult compute_windrose_global(const Eigen::ArrayXd& directions, const Eigen::ArrayXd& speeds,
                                       const Eigen::ArrayXd& edges, int sector_count, double calm_threshold,
                                       BinMode bin_mode) {
    const double step = edges.size() >= 2 ? edges[1] - edges[0] : 0.0;
    return windrose::compute_windrose(directions, speeds,
                                      {.n_sectors = sector_count,
                                       .speed_step = step,
                                       .calm_threshold = calm_threshold,
                                       .bin_mode = bin_mode,
                                       .speed_edges = edges});
}

std::vector<plot::Color> bin_colors(const QString& cmap_name, Eigen::Index bins) {
    return windrose::bin_colors(plot::has_cmap(cmap_name) ? cmap_name : u"viridis"_s, bins);
}

plot::Legend* draw_windrose_polar(plot::Figure& figure, plot::PolarAxes& axes, const Eigen::ArrayXXd& frequency,
                                  const Eigen::ArrayXd& edges, int n, BinMode bin_mode, const RoseStyle& style) {
    axes.clear();
    const std::vector<plot::Color> colors = bin_colors(style.cmap_name, frequency.rows());
    axes.set_theta_zero_location(u"N", style.north_offset_deg);
    axes.set_theta_direction(-1);

    const std::vector<plot::LegendHandle> handles = windrose::stacked_sector_bars(axes, frequency, colors, bin_mode);
    std::vector<plot::LegendEntry> entries;
    for (Eigen::Index b = 0; b < frequency.rows(); ++b) entries.push_back({handles[std::size_t(b)], windrose::speed_bin_label(edges, b)});

    // Grid lines at every multiple of the sector width from north: the boundaries of aligned
    // sectors, the centres of centred ones.
    const double w = 360.0 / n;
    std::vector<double> grid;
    for (int k = 0; k < n; ++k) grid.push_back(k * w);
    axes.set_thetagrids(grid, QStringList(qsizetype(n), QString()));
    if (!(axes.rmax() > 0.0)) axes.set_rlim(0.0, 1.0);
    label_directions(axes, n, bin_mode, style.label_gap_pt);
    label_frequency_rings(axes, n, bin_mode, style.rings, style.ring_label_size);

    if (style.no_legend) return nullptr;
    const std::optional<LegendPlacement> placement = leg_pos(style.legend_key);
    if (!placement) {
        add_speed_colorbar(figure, edges, colors, {0.22, 0.04, 0.5, 0.022}, 7, 8);
        return nullptr;
    }
    plot::LegendOptions lo{.loc = placement->corner,
                           .bbox_to_anchor = placement->anchor,
                           .fontsize = 9,
                           .title = u"风速 (m/s)"_s,
                           .title_fontsize = 9,
                           .framealpha = 0.95,
                           .borderpad = 0.4,
                           .labelspacing = 0.35,
                           .handletextpad = 0.6};
    if (style.legend_memory) {
        lo.loc = style.legend_memory->loc;
        lo.bbox_to_anchor = style.legend_memory->anchor;
    }
    return figure.legend(std::move(entries), lo);
}

plot::Colorbar* add_speed_colorbar(plot::Figure& figure, const Eigen::ArrayXd& edges,
                                   const std::vector<plot::Color>& colors, QRectF rect, double tick_size,
                                   double label_size) {
    plot::Axes* cax = figure.add_axes(rect);
    std::vector<double> bounds(edges.begin(), edges.end());
    QStringList labels;
    for (const double e : bounds) labels << windrose::fmt_num(e);
    plot::Colorbar* bar =
        figure.colorbar_in({plot::Colormap::listed(u"windrose_bins"_s, colors), plot::Norm::boundaries(bounds)}, cax,
                           {.orientation = plot::Orientation::Horizontal,
                            .ticks = bounds,
                            .ticklabel_size = tick_size,
                            .outline_width = 0.5});
    bar->set_ticks(bounds, labels);
    plot::TextOptions side{.font = {.size = label_size, .weight = plot::FontWeight::Bold}, .va = plot::VAlign::Center};
    bar->ax().text(1.012, 0.5, u"m/s"_s, side, plot::Coords::Axes);
    side.ha = plot::HAlign::Right;
    bar->ax().text(-0.012, 0.5, u"风速"_s, side, plot::Coords::Axes);
    return bar;
}

Eigen::ArrayXd draw_monthly_grid(plot::Figure& figure, const EPWData& data, const RoseParameters& p, bool show_calm,
                                 GridVariant variant, const MonthProgress& progress) {
    const GridMeasures g = grid_measures(variant);
    const QualityMask quality = data_quality::analysis_quality(data, u"windrose"_s);
    const auto dir = data.get(u"wind_dir");
    const auto spd = data.get(u"wind_speed");
    std::vector<Eigen::Index> valid;
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        if (quality.valid[i]) valid.push_back(i);
    }
    const auto pick = [&](const std::vector<Eigen::Index>& rows, const auto& column) {
        Eigen::ArrayXd out(Eigen::Index(rows.size()));
        for (std::size_t k = 0; k < rows.size(); ++k) out[Eigen::Index(k)] = column[rows[k]];
        return out;
    };
    const Eigen::ArrayXd edges = compute_windrose(pick(valid, dir), pick(valid, spd), p).edges;
    const std::vector<plot::Color> colors = bin_colors(p.cmap_name, edges.size() - 1);

    figure.clear();
    const QString city = data.location ? data.location->city : QString();
    figure.suptitle(u"12 个月风玫瑰图 — "_s + city,
                    {.font = {.size = g.suptitle_size, .weight = plot::FontWeight::Bold},
                     .ha = plot::HAlign::Center,
                     .va = plot::VAlign::Top},
                    g.suptitle_y);
    const std::array<GridCell, 12> cells = grid_cells(figure, g);
    for (int m = 1; m <= 12; ++m) {
        std::vector<Eigen::Index> rows;
        for (const Eigen::Index i : valid) {
            if (data.month[i] == m) rows.push_back(i);
        }
        const WindroseResult rose = compute_windrose_global(pick(rows, dir), pick(rows, spd), edges, p.sector_count,
                                                            p.calm_threshold, p.bin_mode);
        const GridCell& cell = cells[std::size_t(m - 1)];
        plot::PolarAxes* axes = figure.add_polar_axes(cell.rect);
        draw_windrose_polar(figure, *axes, rose.frequency, edges, p.sector_count, p.bin_mode,
                            {.cmap_name = p.cmap_name,
                             .no_legend = true,
                             .label_gap_pt = g.label_gap,
                             .ring_label_size = 7.0,
                             .rings = 2});
        QString title = MONTHS()[m - 1];
        if (show_calm) title += u" (calm "_s + text_format::qfixed(rose.calm, 1) + u"%)"_s;
        axes->text(0.5, 1.0, title,
                   {.font = {.size = g.title_size, .weight = plot::FontWeight::Bold},
                    .color = kTitleColour,
                    .ha = plot::HAlign::Center,
                    .va = plot::VAlign::Bottom,
                    .offset = {0.0, cell.title_offset_pt}},
                   plot::Coords::Axes);
        if (progress) progress(m, MONTHS()[m - 1]);
    }
    add_speed_colorbar(figure, edges, colors, {0.19, g.colorbar_bottom, 0.62, kColorbarHeight}, 9, 11);
    return edges;
}

}  // namespace tavoline::windrose_chart
