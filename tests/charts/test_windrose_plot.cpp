// The one wind rose drawn into figures: bars, labels, legend placements, the colour bar and its
// refusals; each figure is also written as PNG beside the test program (climate_figures/) to
// be looked at.

#include "charts/windrose_plot.h"

#include "charts/plot/colormap.h"
#include "charts/plot/export.h"
#include "charts/plot/legend.h"
#include "charts/plot/render_context.h"
#include "core/design_conditions.h"
#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/output_folder.h"
#include "support/test_data.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using namespace tavoline::windrose;
using test::arr;

// The single rose's box of the page.
constexpr QRectF ROSE_BOX{0.22, 0.12, 0.5, 0.62};

// Keeps the legend's own order, so a comparison with a list also checks that the bins run from the
// slowest to the fastest.
QStringList legend_labels(const plot::Legend& legend) {
    QStringList out;
    for (const plot::LegendEntry& e : legend.entries()) out << e.label;
    return out;
}

// The pointers are borrowed from the axes and stay in the order the artists are held, which the
// callers rely on when they take the first labels by position.
std::vector<const plot::Text*> texts_of(const plot::Axes& axes) {
    std::vector<const plot::Text*> out;
    for (const plot::Artist* a : axes.artists())
        if (const auto* t = dynamic_cast<const plot::Text*>(a)) out.push_back(t);
    return out;
}

// The labels placed at data positions: the directions and the rings ("5%").
QStringList polar_labels(const plot::Axes& axes) {
    // Titles are placed in axes coordinates and so drop out here. What remains is told apart by
    // the percent sign, which ring labels end in and direction labels do not.
    QStringList out;
    for (const plot::Text* t : texts_of(axes))
        if (t->coords() == plot::Coords::Data) out << t->text();
    return out;
}

// Wind from the east only, three speed bins of 0–2, 2–4 and ≥ 4 m/s, plus calm hours.
WindroseResult east_wind() {
    // The hours at 0.2 and 0.1 m/s count as calm, 2 of 7 or 28.57%. The other five fall 2, 2 and 1
    // into the bins, so the east bar stacks 28.57 + 28.57 + 14.29 = 71.43%.
    return compute_windrose(arr({90, 90, 90, 90, 90, 90, 0}), arr({1.0, 1.5, 3.0, 3.5, 5.0, 0.2, 0.1}));
}

// Each channel may differ by up to 7 of 255; a difference of 8 already fails. Alpha is not
// compared.
bool near_colour(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

// Checks the drawing twice: first through the objects held by the figure and its axes, then
// through rendered pixels, which alone show where a bar really lies and in which order its parts
// are stacked.
TEST(WindrosePlot, NorthUpClockwiseStackedFromTheLowestBin) {
    plot::Figure fig(6.0, 5.0, 100.0);
    plot::PolarAxes* ax = fig.add_polar_axes(QRectF(0.08, 0.1, 0.66, 0.7));
    const WindroseResult r = east_wind();
    const plot::Legend* legend = draw_windrose_polar(fig, *ax, r.frequency, r.edges, 16, BinMode::centered);
    add_rose_titles(*ax, u"全年风玫瑰"_s, r.calm);

    // An assertion rather than an expectation, because the legend is dereferenced just below.
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(fig.colorbars().empty());
    EXPECT_EQ(legend_labels(*legend), QStringList({u"0 – 2"_s, u"2 – 4"_s, u"≥ 4"_s}));
    EXPECT_EQ(legend->options().title, u"风速 (m/s)"_s);
    const QStringList labels = polar_labels(*ax);
    // Depends on the directions being added before the rings, starting at north and going
    // clockwise; sixteen sectors are 22.5° apart, so NE comes third.
    EXPECT_EQ(labels.mid(0, 4), (QStringList{u"N"_s, u"NNE"_s, u"NE"_s, u"ENE"_s}));
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](const QString& t) { return !t.endsWith(u'%'); }), 16);
    QStringList titles;
    for (const plot::Text* t : texts_of(*ax))
        if (t->coords() == plot::Coords::Axes) titles << t->text();
    EXPECT_EQ(titles, (QStringList{u"全年风玫瑰"_s, u"(calm 静风 28.57%)"_s}));

    // East lies to the right of the centre; the innermost part of its bar has the first bin's
    // colour (0.15 of viridis), its outer part the last bin's (0.95). The pixels are read 5°
    // off the bar's middle, where the grid line of the sector's centre runs.
    const QImage img = plot::render_image(fig);
    const QPointF c = ax->centre_px();
    // Pixels per percent: the radial axis runs from 0 at the centre to rmax at the rim.
    const double scale = ax->radius_px() / ax->rmax();
    // Takes a radius in percent and reads the pixel there, with side 1.0 for east and -1.0 for
    // west. Image y grows downwards, so the 5° offset falls below the horizontal on both sides.
    const auto at = [&](double radius, double side) {
        const double a = 5.0 * std::numbers::pi / 180.0;
        return img.pixelColor((c + QPointF(side * radius * scale * std::cos(a), radius * scale * std::sin(a))).toPoint());
    };
    // Row is the speed bin and column the sector; column 4 is 4 × 22.5° = 90°, east. Half of the
    // first bin's 28.57 puts the sample at 14.29, the middle of the innermost part.
    const QColor inner = at(0.5 * r.frequency(0, 4), 1.0);
    // Steps back from the bar's tip by half the last bin: 71.43 - 7.14 = 64.29, the middle of the
    // outermost part.
    const QColor outer = at(r.frequency.col(4).sum() - 0.5 * r.frequency(2, 4), 1.0);
    EXPECT_TRUE(near_colour(inner, plot::get_cmap(u"viridis")(0.15).qcolor())) << inner.name().toStdString();
    EXPECT_TRUE(near_colour(outer, plot::get_cmap(u"viridis")(0.95).qcolor())) << outer.name().toStdString();
    // The same radius mirrored to the west, where no wind was counted. It would match the inner
    // colour if the bar were drawn to the wrong side or all round.
    const QColor west = at(0.5 * r.frequency(0, 4), -1.0);
    EXPECT_FALSE(near_colour(west, inner));
    plot::save_png(fig, tavoline::test::output_path(u"climate_figures"_s, u"windrose_east.png"_s));
}

TEST(WindrosePlot, LegendPlacementsAndTheSpeedColourBar) {
    const WindroseResult r = east_wind();
    struct Case {
        RoseStyle style;
        plot::Loc loc;
        QPointF anchor;
    };
    // The empty style gives the upper left corner, and a key that is not known, "sideways", lands
    // where top_right does instead of being refused.
    const Case cases[] = {
        {{}, plot::Loc::UpperLeft, {0.02, 0.95}},
        {{.legend_key = u"top_right"_s}, plot::Loc::UpperRight, {0.98, 0.95}},
        {{.legend_key = u"bottom_left"_s}, plot::Loc::LowerLeft, {0.02, 0.08}},
        {{.legend_key = u"bottom_right"_s}, plot::Loc::LowerRight, {0.98, 0.08}},
        {{.legend_key = u"sideways"_s}, plot::Loc::UpperRight, {0.98, 0.95}},
        // A dragged placement wins over the key, even over the colour bar's.
        {{.legend_key = u"bottom_bar"_s, .legend_at = LegendPlacement{plot::Loc::LowerLeft, {0.4, 0.3}}},
         plot::Loc::LowerLeft,
         {0.4, 0.3}},
    };
    // Each case gets its own figure, so the colour bar check counts what this one call added. For
    // the last case it shows that a dragged placement turns the bottom bar back into a legend.
    for (const Case& c : cases) {
        plot::Figure fig;
        const plot::Legend* legend =
            draw_windrose_polar(fig, *fig.add_polar_axes(ROSE_BOX), r.frequency, r.edges, 16, BinMode::centered, c.style);
        ASSERT_NE(legend, nullptr) << c.style.legend_key.toStdString();
        EXPECT_EQ(legend->options().loc, c.loc) << c.style.legend_key.toStdString();
        EXPECT_EQ(legend->options().bbox_to_anchor, c.anchor) << c.style.legend_key.toStdString();
        EXPECT_TRUE(fig.colorbars().empty());
    }

    // With no_legend the null result means that nothing explains the colours, so the colour bars
    // must be empty too; with bottom_bar the same null result means that a bar took the legend's
    // place.
    plot::Figure none;
    EXPECT_EQ(draw_windrose_polar(none, *none.add_polar_axes(ROSE_BOX), r.frequency, r.edges, 16, BinMode::centered,
                                  {.no_legend = true}),
              nullptr);
    EXPECT_TRUE(none.colorbars().empty());

    plot::Figure fig(6.0, 6.0, 100.0);
    plot::PolarAxes* bar_ax = fig.add_polar_axes(ROSE_BOX);
    EXPECT_EQ(draw_windrose_polar(fig, *bar_ax, r.frequency, r.edges, 16, BinMode::centered,
                                  {.cmap_name = u"YlGnBu"_s, .legend_key = u"bottom_bar"_s}),
              nullptr);
    ASSERT_EQ(fig.colorbars().size(), 1u);
    const plot::Colorbar& bar = *fig.colorbars().front();
    // Three bins need four edges. The last bin is open in the legend (≥ 4) but closes at 6 on the
    // bar, which needs a finite end.
    EXPECT_EQ(bar.mapping().norm.edges(), std::vector<double>({0, 2, 4, 6}));
    EXPECT_EQ(bar.mapping().cmap.size(), 3);
    // The bar's map holds just the three bin colours, so its value at 0.0 is the first bin's
    // colour, taken at 0.15 of the full map as in the rose.
    EXPECT_TRUE(near_colour(bar.mapping().cmap(0.0).qcolor(), plot::get_cmap(u"YlGnBu")(0.15).qcolor()));
    plot::save_png(fig, tavoline::test::output_path(u"climate_figures"_s, u"windrose_bottom_bar.png"_s));

    // A colour map the plotting library lacks (from an old settings file) reads as viridis.
    EXPECT_EQ(bin_colors(u"nope"_s, 3), bin_colors(u"viridis"_s, 3));
    // The frequencies have 16 columns, so 12 sectors do not fit them. In the next call two edges
    // bound one bin while there are three rows. Both must be refused rather than drawn wrongly.
    EXPECT_THROW(draw_windrose_polar(fig, *bar_ax, r.frequency, r.edges, 12, BinMode::centered), ValueError);
    EXPECT_THROW(draw_windrose_polar(fig, *bar_ax, r.frequency, arr({0, 2}), 16, BinMode::centered), ValueError);
}

TEST(WindrosePlot, ManySectorsLabelEveryOtherOneAndTheRingsBelow) {
    // Three bins by 36 sectors of 10° each. The values add up to 108%, which the drawing accepts,
    // since only the shape is checked against the edges and sectors.
    const Eigen::ArrayXXd freq = Eigen::ArrayXXd::Constant(3, 36, 1.0);
    plot::Figure fig;
    plot::PolarAxes* ax = fig.add_polar_axes(ROSE_BOX);
    const plot::Legend* legend =
        draw_windrose_polar(fig, *ax, freq, arr({0, 0.5, 1, 1.5}), 36, BinMode::centered);
    const QStringList labels = polar_labels(*ax);
    // 36 sectors labelled at every other one give 18 directions. More than 18 labels means that
    // rings follow, without which the loop over the rest would pass with nothing to check.
    ASSERT_GT(labels.size(), 18);
    EXPECT_EQ(labels.mid(0, 3), (QStringList{u"0°"_s, u"20°"_s, u"40°"_s}));
    for (const QString& ring : labels.mid(18)) EXPECT_TRUE(ring.endsWith(u'%')) << ring.toStdString();
    ASSERT_NE(legend, nullptr);
    // The last edge, 1.5, appears in no label because the last bin is open upwards.
    EXPECT_EQ(legend_labels(*legend), (QStringList{u"0 – 0.5"_s, u"0.5 – 1"_s, u"≥ 1"_s}));
}

// How far the nearest point of `box` lies from `centre`.
double nearest_distance(const QRectF& box, QPointF centre) {
    // Zero while the centre lies within the box's span on this axis, otherwise the gap to the
    // nearer side. For a box from 10 to 20 and a centre at 4 this is max(6, 0, -16) = 6. A centre
    // inside the box gives a distance of 0.
    const double dx = std::max({box.left() - centre.x(), 0.0, centre.x() - box.right()});
    const double dy = std::max({box.top() - centre.y(), 0.0, centre.y() - box.bottom()});
    return std::hypot(dx, dy);
}

// The direction labels keep off the rim however small the canvas draws the rose (their
// distance is in points, not in radii), and the ring labels stand on a pale ground that
// reads over dark bars.
TEST(WindrosePlot, LabelsKeepOffTheRimAndRingLabelsHaveAGround) {
    // Equal bars in all 16 sectors, each 3 × 2 = 6% long, so no direction has a shorter bar that
    // would leave its label more room.
    const Eigen::ArrayXXd freq = Eigen::ArrayXXd::Constant(3, 16, 2.0);
    const Eigen::ArrayXd edges = arr({0, 2, 4, 6});
    for (const QSizeF size : {QSizeF(7.4, 5.6), QSizeF(9.4, 6.6), QSizeF(14.0, 9.5)}) {
        plot::Figure fig(size.width(), size.height());
        auto* axes = fig.add_polar_axes(ROSE_BOX);
        draw_windrose_polar(fig, *axes, freq, edges, 16, BinMode::centered);
        // The backend is given a pointer to this rectangle, so it is declared first and outlives
        // the backend.
        QRectF scratch;
        auto backend = plot::detail::make_extent_backend(&scratch);
        plot::detail::RenderContext ctx(fig, *backend, true);
        ctx.set_axes(axes);
        // Both are counted so that the checks in the loop cannot pass merely because no label was
        // found.
        int directions = 0, rings = 0;
        for (const plot::Artist* a : axes->artists()) {
            const auto* t = dynamic_cast<const plot::Text*>(a);
            if (!t) continue;
            // Fresh for each text, so that the first box in it belongs to this text and not to one
            // measured earlier.
            plot::detail::Obstacles o;
            t->legend_obstacles(ctx, o);
            if (t->text().endsWith(u'%')) {
                ++rings;
                ASSERT_TRUE(t->options().bbox);
                EXPECT_TRUE(t->options().bbox->facecolor.paints());
                continue;
            }
            ++directions;
            // The label's nearest point, not its middle, must clear the rim by more than 2 points,
            // converted to pixels for this figure. The distance is measured from the rose's
            // centre, so one test serves all directions.
            EXPECT_GT(nearest_distance(o.boxes.front(), axes->centre_px()), axes->radius_px() + fig.px(2.0))
                << t->text().toStdString() << " at " << size.width() << " in";
        }
        EXPECT_EQ(directions, 16);
        EXPECT_GE(rings, 2);
    }
}

// The annual rose of a real file, and twelve monthly roses sharing one set of edges.
TEST(WindrosePlot, RealFileAnnualAndMonthlyRoses) {
    const auto path = test::test_data_file(u"chicago.epw"_s);
    if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    const EPWData data = epw_io::parse(*path);
    const WindSeries wind = design_conditions::wind_series(data);

    plot::Figure annual(7.0, 6.0, 100.0);
    plot::PolarAxes* ax = annual.add_polar_axes(QRectF(0.08, 0.08, 0.62, 0.7));
    // Hours that are not valid become NaN in both arrays, which keeps the two the same length and
    // the hours paired.
    const WindroseResult year = compute_windrose(wind.valid.select(wind.direction, NaN),
                                                 wind.valid.select(wind.speed, NaN));
    // Holds only if the NaN hours are left out of the total as well as out of the bins; otherwise
    // the sum would fall short of 100 whenever hours are missing.
    EXPECT_NEAR(year.frequency.sum() + year.calm, 100.0, 1e-9);
    draw_windrose_polar(annual, *ax, year.frequency, year.edges, 16, BinMode::centered,
                        {.legend_at = LegendPlacement{plot::Loc::CenterLeft, {0.8, 0.5}}});
    add_rose_titles(*ax, u"全年风玫瑰"_s, year.calm);
    plot::save_png(annual, tavoline::test::output_path(u"climate_figures"_s, u"windrose_chicago.png"_s));

    const Eigen::ArrayXd speeds = wind.valid.select(wind.speed, NaN);
    // Made once from the whole year, before the months are split, so that a colour means the same
    // speeds in all twelve roses and one colour bar can serve them.
    const SpeedEdges shared = make_speed_edges(speeds, DEFAULT_CALM_THRESHOLD, 2.0);
    plot::Figure grid(12.0, 9.5, 100.0);
    grid.set_subplot_params({.left = 0.03, .bottom = 0.2, .right = 0.97, .top = 0.93, .wspace = 0.35, .hspace = 0.55});
    // Months and subplot positions both count from 1, so the month number places its rose directly
    // in the 3 by 4 grid.
    for (int m = 1; m <= 12; ++m) {
        // Combines the year's validity with the month, so the arrays keep their full length and
        // the other months' hours are NaN like the missing ones.
        const BoolMask in_month = wind.valid && (data.month == std::int64_t(m));
        const WindroseResult month = compute_windrose(in_month.select(wind.direction, NaN),
                                                      in_month.select(wind.speed, NaN),
                                                      {.speed_edges = shared.edges});
        // A month without strong winds must still keep the upper bins, empty, or its colours would
        // no longer match the shared bar.
        EXPECT_EQ(month.edges.size(), shared.edges.size());
        draw_windrose_polar(grid, *grid.add_polar_subplot(3, 4, m), month.frequency, month.edges, 16,
                            BinMode::centered,
                            {.legend_key = u"bottom_bar"_s, .no_legend = m != 12, .ring_label_size = 7, .rings = 2});
    }
    // Only the twelfth rose is drawn without no_legend, so the bar appears once for the whole page
    // and not twelve times.
    EXPECT_EQ(grid.colorbars().size(), 1u);
    plot::save_png(grid, tavoline::test::output_path(u"climate_figures"_s, u"windrose_chicago_12.png"_s));
}

}  // namespace
