/*
 * Computes wind roses, draws the grid of twelve monthly ones, and lists the period presets with
 * their day ranges. draw_monthly_grid() selects the valid rows, derives the speed edges from all
 * of them, and then computes each month's rose with those same edges and places it in a cell from
 * grid_cells(). Sharing the edges makes a colour mean the same speed in all twelve roses, so one
 * colour bar serves them all. The month, season and preset lists are built on first use and kept.
 */
#include "tabs/windrose/windrose_chart.h"

#include "charts/windrose_plot.h"
#include "core/data_quality.h"
#include "core/text_format.h"
#include "ui/page_builder.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose_chart {
namespace {

// The units are mixed: the two sizes are in points, while suptitle_y and colorbar_bottom are
// figure fractions like left and right.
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

// One rose of the grid: its axes box (figure fractions) and its title's distance above it (pt).
struct GridCell {
    QRectF rect;
    double title_offset_pt;
};

// The twelve roses laid out in points, so that at any figure size the main title, each month's
// title, the direction labels around each rose and the colour bar keep clear of each other:
// each cell holds its title and a rose whose labels fit inside the cell.
std::array<GridCell, 12> grid_cells(const plot::Figure& figure, const GridMeasures& g) {
    // Inches times 72 gives points, the unit of the font sizes; the rectangles are turned back
    // into figure fractions at the end.
    const double width = figure.size_inches().width() * 72.0, height = figure.size_inches().height() * 72.0;
    const double label_h = windrose::SECTOR_LABEL_PT * 0.75, label_w = windrose::SECTOR_LABEL_PT * 1.7;  // half sizes of "WNW"
    // A figure 720 pt high with the values 0.985 and 15 gives 709.2 - 21.75 - 4 = 683.45 for the
    // top of the grid.
    const double top = height * g.suptitle_y - g.suptitle_size * 1.45 - 4.0;
    const double bottom = height * (g.colorbar_bottom + kColorbarHeight) + 8.0;
    const double left = width * g.left, cell_w = width * (g.right - g.left) / 4.0;
    // The lower limit of 1 keeps the cell height positive when the figure is too low for its title
    // and colour bar.
    const double cell_h = std::max(top - bottom, 1.0) / 3.0;
    const double title_band = g.title_size * 1.35 + 5.0;
    // The labels stand outside the rim: a gap, then a whole label.
    const double above = g.label_gap + 2.0 * label_h, beside = g.label_gap + 2.0 * label_w;
    // The tighter of the two directions sets the radius: the cell height less the title band, or
    // the cell width, each less the room for labels on both sides. It never falls below 1 pt, so a
    // rose always has a valid box.
    const double r = std::max(std::min((cell_h - title_band) / 2.0 - above, cell_w / 2.0 - beside), 1.0);
    std::array<GridCell, 12> cells;
    for (int k = 0; k < 12; ++k) {
        const double cx = left + cell_w * (k % 4 + 0.5);
        // Cells fill row by row from the top, and y grows upwards, so later rows subtract more.
        // For k = 5, June, k % 4 = 1 and k / 4 = 1: second column, second row. Below a cell's top
        // come the title band, the upper labels and then the rim.
        const double cy = top - cell_h * (k / 4) - title_band - above - r;
        cells[std::size_t(k)] = {QRectF((cx - r) / width, (cy - r) / height, 2.0 * r / width, 2.0 * r / height),
                                 above};
    }
    return cells;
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
        // For i = 0 the formula gives 3, 4, 5; for i = 3 it gives 12, 1, 2.
        for (int i = 0; i < 4; ++i) {
            // Spring starts in March; winter wraps from December into January.
            out[std::size_t(i)] = {names[i], {(2 + 3 * i) % 12 + 1, (3 + 3 * i) % 12 + 1, (4 + 3 * i) % 12 + 1}};
        }
        return out;
    }();
    return seasons;
}


const std::vector<PresetItem>& PRESETS() {
    static const std::vector<PresetItem> items = [] {
        using Kind = Preset::Kind;
        std::vector<PresetItem> out{{{Kind::year}, QStringLiteral("全年")}, {{Kind::grid}, QStringLiteral("12个月小玫瑰图")}};
        // Month and season indexes start at 0, as preset_range() uses them directly as array
        // positions.
        for (int m = 0; m < 12; ++m) out.push_back({{Kind::month, m}, MONTHS()[m]});
        for (int s = 0; s < 4; ++s) out.push_back({{Kind::season, s}, SEASONS()[std::size_t(s)].name});
        out.push_back({{Kind::custom}, QStringLiteral("自定义")});
        return out;
    }();
    return items;
}

// Finds the first preset with exactly this text, so the labels must stay distinct. An unknown
// label gives nullopt.
std::optional<Preset> preset_of(const QString& label) {
    for (const PresetItem& item : PRESETS())
        if (item.label == label) return item.preset;
    return std::nullopt;
}

// The ranges are inclusive days of a 365-day year, counted from 1, so February is 32 to 59. Winter
// runs over the year's end and cannot be one rising range, so it gets the whole year; its months
// are listed in SEASONS(). An index outside the tables makes at() throw.
std::optional<std::pair<int, int>> preset_range(Preset preset) {
    static constexpr std::array<std::pair<int, int>, 12> months{{{1, 31},    {32, 59},   {60, 90},   {91, 120},
                                                                 {121, 151}, {152, 181}, {182, 212}, {213, 243},
                                                                 {244, 273}, {274, 304}, {305, 334}, {335, 365}}};
    static constexpr std::array<std::pair<int, int>, 4> seasons{{{60, 151}, {152, 243}, {244, 334}, {1, 365}}};
    switch (preset.kind) {
        case Preset::Kind::year: return std::pair{1, 365};
        case Preset::Kind::month: return months.at(std::size_t(preset.index));
        case Preset::Kind::season: return seasons.at(std::size_t(preset.index));
        // Neither of these stands for a single fixed range, so both end in nullopt.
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
    // Edges are built here only when at least one speed limit is given; otherwise speed_edges
    // stays unset and the step alone is passed on.
    if (speed_lo || speed_hi)
        options.speed_edges =
            windrose::make_speed_edges(speeds, p.calm_threshold, p.speed_step, speed_lo, speed_hi).edges;
    return windrose::compute_windrose(directions, speeds, options);
}

WindroseResult compute_windrose_global(const Eigen::ArrayXd& directions, const Eigen::ArrayXd& speeds,
                                       const Eigen::ArrayXd& edges, int sector_count, double calm_threshold,
                                       BinMode bin_mode) {
    // The step is read back from the first two edges, so edges of 1, 3, 5 give 2. With fewer than
    // two edges there is no width to read, and it is 0.
    const double step = edges.size() >= 2 ? edges[1] - edges[0] : 0.0;
    return windrose::compute_windrose(directions, speeds,
                                      {.n_sectors = sector_count,
                                       .speed_step = step,
                                       .calm_threshold = calm_threshold,
                                       .bin_mode = bin_mode,
                                       .speed_edges = edges});
}

Eigen::ArrayXd draw_monthly_grid(plot::Figure& figure, const EPWData& data, const RoseParameters& p, bool show_calm,
                                 GridVariant variant, const MonthProgress& progress) {
    const GridMeasures g = grid_measures(variant);
    const QualityMask quality = data_quality::analysis_quality(data, u"windrose"_s);
    const auto dir = data.get(u"wind_dir");
    const auto spd = data.get(u"wind_speed");
    // The row numbers that pass the quality check are collected once, so the shared edges and the
    // monthly roses rest on the same rows.
    std::vector<Eigen::Index> valid;
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        if (quality.valid[i]) valid.push_back(i);
    }
    // Direction and speed are picked with the same row list, so entry k of both belongs to the
    // same hour. An empty list gives an empty array.
    const auto pick = [&](const std::vector<Eigen::Index>& rows, const auto& column) {
        Eigen::ArrayXd out(Eigen::Index(rows.size()));
        for (std::size_t k = 0; k < rows.size(); ++k) out[Eigen::Index(k)] = column[rows[k]];
        return out;
    };
    // Only the edges of this rose over the whole dataset are used; taking them month by month
    // would give each rose its own colour scale.
    const Eigen::ArrayXd edges = compute_windrose(pick(valid, dir), pick(valid, spd), p).edges;
    // Edges enclose the bins, so there is one colour fewer than there are edges.
    const std::vector<plot::Color> colors = windrose::bin_colors(p.cmap_name, edges.size() - 1);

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
        windrose::draw_windrose_polar(figure, *axes, rose.frequency, edges, p.sector_count, p.bin_mode,
                            {.cmap_name = p.cmap_name,
                             .no_legend = true,
                             .label_gap_pt = g.label_gap,
                             .ring_label_size = 7.0,
                             .rings = 2});
        QString title = MONTHS()[m - 1];
        if (show_calm) title += u" (calm "_s + text_format::qfixed(rose.calm, 1) + u"%)"_s;
        // The anchor is the middle of the top side of the rose's box; the offset in points lifts
        // the title over the direction labels.
        axes->text(0.5, 1.0, title,
                   {.font = {.size = g.title_size, .weight = plot::FontWeight::Bold},
                    .color = kTitleColour,
                    .ha = plot::HAlign::Center,
                    .va = plot::VAlign::Bottom,
                    .offset = {0.0, cell.title_offset_pt}},
                   plot::Coords::Axes);
        // Reported after the month's rose is drawn, with months counted from 1. The callback may
        // be empty.
        if (progress) progress(m, MONTHS()[m - 1]);
    }
    // A left edge of 0.19 and a width of 0.62 end at 0.81, which centres the bar in the figure.
    windrose::add_speed_colorbar(figure, edges, colors, {0.19, g.colorbar_bottom, 0.62, kColorbarHeight}, 9, 11);
    return edges;
}

}  // namespace tavoline::windrose_chart
