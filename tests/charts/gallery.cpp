/*
 * Builds three figures that exercise the plotting library: a grid of nine cartesian panels, a
 * stacked wind rose and a year of hourly values. All data come from formulas and from a noise
 * function that depends on its index alone, so repeated calls plot the same values. Each builder
 * creates its figure, fills the axes obtained from it and hands ownership to the caller. Steps
 * that read limits or measure the layout come after the calls that settle them, and that order has
 * to be kept.
 */
#include "gallery.h"

#include <QDate>
#include <QTimeZone>

#include <cmath>
#include <numbers>
#include <vector>

namespace tavoline::plot::test {

namespace {

// Returns n values and leaves out the end: range(25, 0, 0.5) runs from 0 to 12. Each value is
// computed from its index, so rounding errors do not add up. n must not be negative, as the cast
// would turn it into a huge size.
std::vector<double> range(int n, double start = 0.0, double step = 1.0) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = start + step * i;
    return v;
}

QStringList month_labels() {
    QStringList l;
    for (int m = 1; m <= 12; ++m) l << QStringLiteral("%1月").arg(m);
    return l;
}

// Deterministic pseudo-random values.
double noise(int i) {
    // The large factor moves the digits of the sine that vary most into the fraction, which is
    // what is kept, so results lie between 0 and 1. Callers that need unrelated series pass index
    // ranges that do not overlap.
    const double x = std::sin(i * 12.9898 + 78.233) * 43758.5453;
    return x - std::floor(x);
}

}  // namespace

// Each panel is filled in a block of its own, so its short names do not leak into the next. probe
// may be null; otherwise it receives the axes and two points of the clipped polygon in the second
// panel.
std::unique_ptr<Figure> cartesian_gallery(ClipProbe* probe) {
    auto fig = std::make_unique<Figure>(12.0, 9.0, 100.0);
    auto ax = fig->subplots(3, 3);
    fig->suptitle(QStringLiteral("图表库示例 — 全部图元"), {.font = {.size = 14, .weight = FontWeight::Bold}});

    // Lines with a gap, a band, reference lines, twin axes and a "best" legend.
    {
        Axes* a = ax[0];
        std::vector<double> x = range(25, 0, 0.5), y1, y2;
        for (double v : x) {
            y1.push_back(std::sin(v) * 10 - 3);
            y2.push_back(std::cos(v) * 6 + 2);
        }
        // Blanks the sample at x = 3.5. It is set before the band and the line are drawn because
        // both take y1.
        y1[7] = NAN;
        a->fill_between(x, y1, y2, {.facecolor = "#2d7ff9", .alpha = 0.15, .label = QStringLiteral("极小~极大")});
        a->plot(x, y1, {.color = "#d62728", .linewidth = 1.2, .label = QStringLiteral("最大")});
        a->plot(x, y2, {.color = "#2ca02c", .linestyle = LineStyle::Dashed, .marker = Marker::Circle,
                        .markersize = 4, .label = QStringLiteral("最小")});
        a->axhline(0.0, {.color = "#657487", .linewidth = 0.8});
        a->axhspan(-2, 2, {.facecolor = "#52a77a", .alpha = 0.1});
        a->set_title(QStringLiteral("曲线、填充与双轴"));
        a->set_xlabel(QStringLiteral("时间 (h)"));
        a->set_ylabel(QStringLiteral("干球温度 DBT (°C)"));
        a->grid(true, {.linewidth = 0.3, .alpha = 0.4});
        a->legend(LegendOptions{.fontsize = 8, .framealpha = 0.9});
        Axes* t = a->twinx();
        std::vector<double> cdf;
        // Climbs evenly from 4 to 100 over the 25 samples. On the main axes that span would
        // squeeze the curves, which stay between -13 and 8, hence the twin.
        for (std::size_t i = 0; i < x.size(); ++i) cdf.push_back(100.0 * double(i + 1) / double(x.size()));
        t->plot(x, cdf, {.color = "#f5871f", .linestyle = LineStyle::Dotted});
        t->set_ylabel(QStringLiteral("累积 %"), {}, "#f5871f");
    }

    // Scatter coloured by values, a horizontal colour bar, and a polygon under a clip path.
    {
        Axes* a = ax[1];
        std::vector<double> x, y, c;
        for (int i = 0; i < 400; ++i) {
            // The points fill x from -10 to 30 and y from 0 to 20, the limits set below. The
            // offsets 1000 and 2000 exceed the 400 points, so position and colour value share no
            // noise index.
            x.push_back(noise(i) * 40 - 10);
            y.push_back(noise(i + 1000) * 20);
            c.push_back(noise(i + 2000) * 12);
        }
        a->add_polygon({{-5, 2}, {25, 2}, {25, 18}, {-5, 18}},
                       {.facecolor = "#ff00ff", .edgecolor = "#800080", .linewidth = 1.0, .zorder = 0.8,
                        .gid = kClippedId});
        // Takes the polygon back as the last artist of the axes. The cast is unchecked, so nothing
        // may be added between add_polygon and this line.
        Patch* clipped = static_cast<Patch*>(a->artists().back());
        // Keeps the left half of the polygon: x from -5 to 10 out of -5 to 25.
        clipped->set_clip_polygon({{-5, 2}, {10, 2}, {10, 18}, {-5, 18}});
        Scatter* s = a->scatter(x, y, {.s = 18, .c = c, .cmap = get_cmap(u"viridis"), .edgecolor = "#f7faf8",
                                       .linewidth = 0.45, .alpha = 0.8, .zorder = 3});
        a->set_xlim(-10, 30);
        a->set_ylim(0, 20);
        a->set_title(QStringLiteral("散点与裁剪区"));
        fig->colorbar(s->mapping(), a, {.orientation = Orientation::Horizontal, .pad = 0.2, .shrink = 0.6,
                                        .aspect = 32, .label = QStringLiteral("风速 (m/s)"), .label_size = 7.5,
                                        .ticklabel_size = 6.5, .tick_length = 2, .outline_width = 0.6});
        // Both points lie inside the polygon, but only (5, 10) is within the clip path; (20, 10)
        // is beyond its edge at x = 10.
        if (probe != nullptr) *probe = {a, QPointF(5, 10), QPointF(20, 10)};
    }

    // Grouped bars with month labels, rotated texts with boxes.
    {
        Axes* a = ax[2];
        std::vector<double> x = range(12), hdd, cdd;
        for (int m = 0; m < 12; ++m) {
            // The half puts the sample at mid-month, and max() cuts negative sums to zero. January
            // gives about 466 here and 0 for cdd; July gives 0 here and about 270 for cdd.
            hdd.push_back(std::max(0.0, 420 * std::cos((m + 0.5) / 12.0 * 2 * std::numbers::pi) + 60));
            cdd.push_back(std::max(0.0, -300 * std::cos((m + 0.5) / 12.0 * 2 * std::numbers::pi) - 20));
        }
        std::vector<double> xl, xr;
        for (double v : x) {
            // The two series are shifted 0.4 apart, exactly one bar width, so a month's bars touch
            // without overlapping. A new width needs new offsets.
            xl.push_back(v - 0.2);
            xr.push_back(v + 0.2);
        }
        a->bar(xl, hdd, {.width = 0.4, .color = "#2d7ff9", .alpha = 0.85, .label = QStringLiteral("HDD")});
        a->bar(xr, cdd, {.width = 0.4, .color = "#f5871f", .alpha = 0.85, .label = QStringLiteral("CDD")});
        // The twelve positions 0 to 11 pair up with the twelve labels, so both lists must keep the
        // same length.
        a->set_xticks(x, month_labels());
        a->tick_params({.axis = AxisSel::X, .labelsize = 8});
        a->set_ylabel(QStringLiteral("°C·d"));
        a->set_title(QStringLiteral("逐月 HDD/CDD（基准 18.3°C）"), {.font = {.size = 11}});
        a->grid(true, {.axis = AxisSel::Y, .linewidth = 0.3, .alpha = 0.4});
        a->legend(LegendOptions{.fontsize = 8});
        a->text(5.0, 300.0, QStringLiteral("旋转文字"),
                {.font = {.size = 8, .weight = FontWeight::Bold}, .color = "#8a4a00", .ha = HAlign::Center,
                 .va = VAlign::Center, .rotation = 30,
                 .bbox = TextBox{.style = BoxStyle::Round, .pad = 0.25, .facecolor = "#fff4dd",
                                 .edgecolor = "#e0a050", .alpha = 0.92}});
    }

    // Box plot with explanatory legend entries.
    {
        Axes* a = ax[3];
        std::vector<std::vector<double>> data(12);
        for (int m = 0; m < 12; ++m) {
            // The empty vector stays in the list, so June and later months keep their places and
            // labels.
            if (m == 4) continue;  // a month without values shows no box
            // Spreads 60 values up to 8 either side of the month's centre; m * 100 keeps the
            // months' noise indices apart. No centre exceeds 10, so regular values end at 18, well
            // below the added 30 + m.
            for (int i = 0; i < 60; ++i) data[std::size_t(m)].push_back(10 * std::sin(m / 2.0) + 8 * (noise(m * 100 + i) - 0.5) * 2);
            data[std::size_t(m)].push_back(30 + m);  // an outlier
        }
        QStringList labels;
        for (int m = 1; m <= 12; ++m) labels << QString::number(m);
        a->boxplot(data, {.labels = labels, .patch_artist = true, .box_facecolor = "#2d7ff9", .box_alpha = 0.6,
                          .median_color = "#ff7f0e"});
        a->set_xlabel(QStringLiteral("月份"));
        a->set_title(QStringLiteral("月度箱线图"));
        a->grid(true, {.linewidth = 0.3, .alpha = 0.3});
        // These handles are made by hand, so the box colour, its 0.6 opacity and the median colour
        // repeat the values given to boxplot and must change along with them.
        a->legend({{LegendHandle::patch(Color("#2d7ff9"), Color::none(), 0.6), QStringLiteral("盒：中间 50% 数据")},
                   {LegendHandle::line("#ff7f0e", 2), QStringLiteral("盒内横线：中位数")},
                   {LegendHandle::line("grey", 1, LineStyle::Dashed), QStringLiteral("须：正常范围")},
                   {LegendHandle::marker_only(Marker::Circle, 5, Color::none(), "grey"), QStringLiteral("点：异常值")}},
                  {.loc = Loc::UpperRight, .fontsize = 7.5});
    }

    // A colour mesh with empty cells and a vertical colour bar.
    {
        Axes* a = ax[4];
        const int nx = 20, ny = 12;
        // A mesh needs one more edge than cells: 21 edges from -10 to 30 for 20 columns, and 13
        // from 0 to 18 for 12 rows.
        std::vector<double> xe = range(nx + 1, -10, 2), ye = range(ny + 1, 0, 1.5), v;
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                // A bell with its peak of 100 at column 11, row 6, stored row by row with x
                // running fastest. Anything below 3 becomes an empty cell: column 0 of row 6 gives
                // about 0.24 and is left out.
                const double d = std::exp(-((i - 11) * (i - 11) / 20.0 + (j - 6) * (j - 6) / 8.0)) * 100;
                v.push_back(d < 3 ? NAN : d);
            }
        }
        const Colormap freq = Colormap::from_list(QStringLiteral("freq"), {"#ffffff", "#dcefed", "#93c9c4", "#3c8f89",
                                                                          "#0b6777", "#063640"});
        QuadMesh* m = a->pcolormesh(xe, ye, v, {.cmap = freq, .alpha = 0.95});
        a->set_title(QStringLiteral("频率网格"));
        fig->colorbar(m->mapping(), a, {.label = QStringLiteral("出现小时数")});
    }

    // A bilinear image with a colour bar and value labels.
    {
        Axes* a = ax[5];
        std::vector<double> v;
        for (int h = 0; h < 24; ++h) {
            // The hour is the outer loop, so the values form the 24 rows of 12 that imshow is told
            // to expect. The first cosine is lowest in January and the sine peaks at hour 14,
            // which keeps the values between -2 and 32.
            for (int m = 0; m < 12; ++m) v.push_back(15 - 12 * std::cos(m / 12.0 * 2 * std::numbers::pi) + 5 * std::sin((h - 8) / 24.0 * 2 * std::numbers::pi));
        }
        Image* img = a->imshow(v, 24, 12, {.cmap = get_cmap(u"YlOrRd"), .interpolation = Interpolation::Bilinear,
                                           .origin = Origin::Lower});
        a->set_xticks(range(12), month_labels());
        a->tick_params({.axis = AxisSel::X, .labelsize = 7, .labelrotation = 90});
        // Eight ticks, at hours 0, 3 and so on up to 21.
        a->set_yticks(range(8, 0, 3));
        a->set_ylabel(QStringLiteral("小时"));
        a->set_title(QStringLiteral("热力图（月均逐时）"));
        fig->colorbar(img->mapping(), a, {.pad = 0.02, .label = QStringLiteral("干球")});
    }

    // A table in a panel without axes.
    {
        Axes* a = ax[6];
        a->set_axis_off();
        a->set_title(QStringLiteral("区间统计表"), {.font = {.size = 10}});
        // Every row has as many cells as there are column labels. The shares fit a year of 8760
        // hours: 340 hours make 3.9 and 1,204 make 13.7.
        a->table({.cells = {{QStringLiteral("-10~-7"), QStringLiteral("12"), QStringLiteral("0.1")},
                            {QStringLiteral("-7~-4"), QStringLiteral("340"), QStringLiteral("3.9")},
                            {QStringLiteral("-4~-1"), QStringLiteral("1,204"), QStringLiteral("13.7")}},
                  .col_labels = {QStringLiteral("区间"), QStringLiteral("小时"), QStringLiteral("占比%")},
                  .fontsize = 7.5, .row_scale = 1.15});
    }

    // Reversed limits, ticks on the right, minor grid, an annotation.
    {
        Axes* a = ax[7];
        std::vector<double> x = range(50, -20, 1.6), y;
        for (double v : x) y.push_back(0.5 * v + 3 * std::sin(v / 3));
        a->plot(x, y, {.color = "#0b6777", .linewidth = 2.2, .solid_capstyle = CapStyle::Round});
        // The larger limit comes first, which makes x grow to the left. The label's angle further
        // down is measured in pixels and depends on this, so the limits are set before it.
        a->set_xlim(60, -20);
        a->yaxis().set_ticks_position(Side::Right);
        a->yaxis().set_label_position(Side::Right);
        a->xaxis().set_major_locator(std::make_shared<MultipleLocator>(20));
        a->xaxis().set_minor_locator(std::make_shared<MultipleLocator>(5));
        a->yaxis().set_minor_locator(std::make_shared<AutoMinorLocator>());
        a->grid(true, {.which = Which::Major, .color = "#c2cbd5", .linewidth = 0.7});
        a->grid(true, {.which = Which::Minor, .color = "#ebeff3", .linewidth = 0.35});
        a->spine(Side::Left).visible = false;
        a->spine(Side::Top).visible = false;
        a->set_ylabel(QStringLiteral("含湿量 W (g/kg 干空气)"));
        a->set_title(QStringLiteral("反向坐标与右侧刻度"));
        // A label along the curve, turned about its anchor and clipped to the axes.
        const QPointF p0 = a->data_to_pixel(QPointF(40, 0.5 * 40 + 3 * std::sin(40 / 3.0)));
        const QPointF p1 = a->data_to_pixel(QPointF(41.6, 0.5 * 41.6 + 3 * std::sin(41.6 / 3.0)));
        // Direction of the curve between two nearby points on screen. The sign is turned because
        // pixel y grows downwards while the rotation counts anticlockwise.
        const double angle = -std::atan2(p1.y() - p0.y(), p1.x() - p0.x()) * 180 / std::numbers::pi;
        // On the reversed axis the second point lies left of the first, so the angle passes 90
        // degrees and the text would stand on its head. Half a turn keeps it parallel to the
        // curve: 120 becomes -60.
        a->text(40, 0.5 * 40 + 3 * std::sin(40 / 3.0), QStringLiteral("50%"),
                {.font = {.size = 7}, .color = "#0b6777", .ha = HAlign::Center, .va = VAlign::Bottom,
                 .rotation = angle > 90 ? angle - 180 : (angle < -90 ? angle + 180 : angle),
                 .rotation_mode = RotationMode::Anchor, .zorder = 5, .clip_on = true});
        a->annotate(QStringLiteral("M1"), QPointF(10, 8), QPointF(7, 7),
                    {.font = {.size = 8, .weight = FontWeight::Bold}, .color = "#8a4a00",
                     .bbox = TextBox{.style = BoxStyle::Round, .pad = 0.25, .facecolor = "#fff4dd",
                                     .edgecolor = "#e0a050", .alpha = 0.92}});
        // Marks the same point (10, 8) that the annotation names, so the two move together. Its
        // zorder of 10 puts it above the curve's label at 5.
        a->scatter(std::vector<double>{10}, std::vector<double>{8},
                   {.s = 90, .marker = Marker::Diamond, .color = "#ffaa00", .edgecolor = "#b36000", .linewidth = 1.4,
                    .zorder = 10});
    }

    // Large numbers with an offset, markers of every kind.
    {
        Axes* a = ax[8];
        const Marker kinds[] = {Marker::Point, Marker::Circle, Marker::Square, Marker::Diamond, Marker::TriangleUp,
                                Marker::TriangleDown, Marker::Plus, Marker::Cross};
        // The bound must match the length of kinds. Each marker needs its own plot call, as a call
        // takes one marker; the points climb from 2.5e6 to 2e7.
        for (int k = 0; k < 8; ++k) {
            a->plot(std::vector<double>{double(k)}, std::vector<double>{(k + 1) * 2.5e6},
                    {.linestyle = LineStyle::None, .marker = kinds[k], .markersize = 9});
        }
        a->set_title(QStringLiteral("标记与科学计数"));
        a->set_xmargin(0.1);
    }
    // Comes last because it fits the panels around their titles, tick labels and colour bars,
    // which must all exist by then.
    fig->tight_layout();
    return fig;
}

// Draws the rose as four rings of sixteen bars, each ring standing on the sum of those before it.
// The axes, the colour bar and the legend get fixed places in the figure, so no layout pass
// follows.
std::unique_ptr<Figure> polar_gallery() {
    auto fig = std::make_unique<Figure>(8.0, 6.0, 100.0);
    PolarAxes* a = fig->add_polar_axes(QRectF(0.18, 0.16, 0.5, 0.68));
    a->set_theta_zero_location(u"N");
    // With zero at north and angles running clockwise, sector i points at i * 22.5 degrees on the
    // compass: sector 4 is east, in step with the order of dirs.
    a->set_theta_direction(-1);
    const int n = 16;
    const double w = 2 * std::numbers::pi / n;
    const std::vector<double> edges = {0, 2, 4, 6, 8};
    const Colormap& cmap = get_cmap(u"viridis");
    std::vector<Color> colors;
    std::vector<double> bottom(n, 0.0);
    std::vector<LegendEntry> entries;
    for (int b = 0; b < 4; ++b) {
        // Spreads the four colours evenly from 0.15 to 0.95 of the map, leaving out its two ends.
        colors.push_back(cmap(0.15 + (0.95 - 0.15) * b / 3.0));
        std::vector<double> theta, h;
        for (int i = 0; i < n; ++i) {
            theta.push_back(i * w);
            // The bracket is never below 0.5, so every bar has a positive height. The factor falls
            // from 2.4 to 0.6 with b, which makes the outer rings thinner.
            h.push_back((1.5 + std::cos(i * w - 0.8) + noise(b * 50 + i)) * (4 - b) * 0.6);
        }
        const BarContainer bars = a->bar(theta, h, {.width = 0.95 * w, .bottoms = bottom, .color = colors.back(),
                                                    .edgecolor = "white", .linewidth = 0.3});
        // Raised only after the ring is drawn; done earlier, each ring would float above the last
        // by its own height.
        for (int i = 0; i < n; ++i) bottom[std::size_t(i)] += h[std::size_t(i)];
        // One handle stands for the whole ring, since its bars share a style. The labels read 0–2,
        // 2–4, 4–6 and ≥ 6; the last edge, 8, serves only the colour bar.
        entries.push_back({*bars.bars.front()->legend_handle(),
                           b < 3 ? QStringLiteral("%1–%2").arg(edges[std::size_t(b)]).arg(edges[std::size_t(b) + 1])
                                 : QStringLiteral("≥ %1").arg(edges[std::size_t(b)])});
    }
    std::vector<double> grid;
    // In degrees, unlike the bar angles, and shifted by half a sector so that the lines run
    // between the bars.
    for (int i = 0; i < n; ++i) grid.push_back(i * 22.5 + 11.25);
    a->set_thetagrids(grid);
    const char* dirs[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    // Read once all rings are stacked, so that the direction names at 1.1 times this radius clear
    // the longest bar.
    const double r = a->rmax();
    for (int i = 0; i < n; ++i) {
        a->text(i * w, r * 1.1, QString::fromLatin1(dirs[i]),
                {.font = {.size = 8}, .ha = HAlign::Center, .va = VAlign::Center});
    }
    a->set_title(QStringLiteral("全年风玫瑰\n(calm 3.2%)"), {.font = {.size = 11}, .pad = 22});
    fig->legend(entries, {.loc = Loc::CenterLeft, .bbox_to_anchor = QPointF(0.82, 0.5), .fontsize = 8,
                          .title = QStringLiteral("风速 (m/s)"), .title_fontsize = 8, .framealpha = 0.95,
                          .borderpad = 0.5, .labelspacing = 0.35, .handletextpad = 0.6});
    // Has the same left edge and width as the polar axes and sits below them.
    Axes* cax = fig->add_axes(QRectF(0.18, 0.06, 0.5, 0.03));
    // Five edges bound four bins, one for each colour collected in the loop.
    Colorbar* cb = fig->colorbar_in({Colormap::listed(QStringLiteral("bins"), colors), Norm::boundaries(edges)}, cax,
                                    {.orientation = Orientation::Horizontal, .ticklabel_size = 7, .tick_length = 2,
                                     .outline_width = 0.6});
    // Axes fractions just below 0 and just above 1 put the two texts beside the ends of the bar.
    cb->ax().text(-0.015, 0.5, QStringLiteral("风速"), {.font = {.size = 8}, .ha = HAlign::Right, .va = VAlign::Center},
                  Coords::Axes);
    cb->ax().text(1.015, 0.5, QStringLiteral("m/s"), {.font = {.size = 8}, .va = VAlign::Center}, Coords::Axes);
    return fig;
}

std::unique_ptr<Figure> date_gallery() {
    auto fig = std::make_unique<Figure>(10.0, 4.0, 100.0);
    Axes* a = fig->add_subplot(1, 1, 1);
    // UTC has no clock changes, so the hours stay evenly spaced. The first value is at 01:00, and
    // the 8760th falls on midnight of 1 January 2002, the upper x limit.
    const QDateTime start(QDate(2001, 1, 1), QTime(1, 0), QTimeZone::utc());
    std::vector<double> t, v;
    for (int h = 0; h < 8760; ++h) {
        t.push_back(date_to_num(start.addSecs(3600LL * h)));
        const double day = h / 24.0;
        // A yearly wave of 14, lowest at the start of the year, a daily wave of 5 and noise of at
        // most 1.5 either way.
        v.push_back(12 - 14 * std::cos(day / 365.0 * 2 * std::numbers::pi) + 5 * std::sin((h % 24 - 9) / 24.0 * 2 * std::numbers::pi) +
                    3 * (noise(h) - 0.5));
    }
    for (int h = 3000; h < 3200; ++h) v[std::size_t(h)] = NAN;  // a gap
    a->plot(t, v, {.color = "#2d7ff9", .linewidth = 0.7, .alpha = 0.9});
    a->set_xlim(date_to_num(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())),
                date_to_num(QDateTime(QDate(2002, 1, 1), QTime(0, 0), QTimeZone::utc())));
    a->xaxis().set_major_locator(std::make_shared<MonthLocator>());
    // Month names, the tick at the right end left blank.
    const double end = a->xlim().second;
    // end is captured by value because the formatter outlives this function. Without the blank,
    // the tick at the end of the axis would name January a second time.
    a->xaxis().set_major_formatter(std::make_shared<FuncFormatter>([end](double t, int) {
        return t >= end ? QString() : QStringLiteral("%1月").arg(num_to_date(t).date().month());
    }));
    a->set_ylabel(QStringLiteral("干球温度 (°C)"));
    a->set_xlabel(QStringLiteral("月份"));
    a->set_title(QStringLiteral("逐时曲线 — 干球温度 (°C)（全年）"));
    a->grid(true, {.linewidth = 0.3, .alpha = 0.3});
    a->spine(Side::Top).visible = false;
    a->spine(Side::Right).visible = false;
    // The caption is fixed text. Its count equals the 8760 hours less the 200 blanked above, so a
    // change to the gap has to be made here too.
    a->text(0.5, -0.3, QStringLiteral("最大 35.21（7/21 15:00）　　最小 -24.80（1/12 06:00）　　平均 11.97　　共 8,560 小时"),
            {.font = {.size = 9}, .ha = HAlign::Center, .va = VAlign::Top,
             .bbox = TextBox{.style = BoxStyle::Round, .pad = 0.4, .facecolor = "#eef4ff", .edgecolor = "#2d7ff9",
                             .alpha = 0.9}},
            Coords::Axes);
    // The bottom 0.3 makes room for the caption. The axes are 0.6 of the figure high, so a text at
    // -0.3 of that height starts at 0.12 of the figure.
    fig->subplots_adjust(0.07, 0.3, 0.98, 0.9);
    return fig;
}

}  // namespace tavoline::plot::test
