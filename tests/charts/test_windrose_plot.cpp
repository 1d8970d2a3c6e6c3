// The wind rose drawn into figures; each figure is also written as PNG beside the test program
// (climate_figures/) to be looked at.

#include "charts/windrose_plot.h"

#include "charts/plot/colormap.h"
#include "charts/plot/export.h"
#include "core/design_conditions.h"
#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"
#include "support/output_folder.h"
#include "support/test_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using namespace tavoline::windrose;
using test::arr;

QStringList legend_labels(const plot::Legend& legend) {
    QStringList out;
    for (const plot::LegendEntry& e : legend.entries()) out << e.label;
    return out;
}

std::vector<const plot::Text*> texts_of(const plot::Axes& axes) {
    std::vector<const plot::Text*> out;
    for (const plot::Artist* a : axes.artists())
        if (const auto* t = dynamic_cast<const plot::Text*>(a)) out.push_back(t);
    return out;
}

// Wind from the east only, three speed bins of 0–2, 2–4 and ≥ 4 m/s, plus calm hours.
WindroseResult east_wind() {
    return compute_windrose(arr({90, 90, 90, 90, 90, 90, 0}), arr({1.0, 1.5, 3.0, 3.5, 5.0, 0.2, 0.1}));
}

bool near_colour(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

TEST(WindrosePlot, NorthUpClockwiseStackedFromTheLowestBin) {
    plot::Figure fig(6.0, 5.0, 100.0);
    plot::PolarAxes* ax = fig.add_polar_axes(QRectF(0.08, 0.1, 0.66, 0.75));
    const WindroseResult r = east_wind();
    const RoseLegend legend = plot_windrose(fig, *ax, r.frequency, r.edges, r.calm, 16, u"全年风玫瑰"_s);

    ASSERT_NE(legend.legend, nullptr);
    EXPECT_EQ(legend.colorbar, nullptr);
    EXPECT_EQ(legend_labels(*legend.legend), QStringList({u"0 – 2"_s, u"2 – 4"_s, u"≥ 4"_s}));
    EXPECT_EQ(legend.legend->options().title, u"风速 (m/s)"_s);
    EXPECT_EQ(ax->title(), u"全年风玫瑰\n(静风 28.6%)"_s);
    EXPECT_EQ(texts_of(*ax).size(), 16u);

    // East lies to the right of the centre; the innermost part of its bar has the first bin's
    // colour (0.15 of viridis), its outer part the last bin's (0.95).
    const QImage img = plot::render_image(fig);
    const QPointF c = ax->centre_px();
    const double rad = ax->radius_px();
    const double scale = rad / ax->rmax();
    const QColor inner = img.pixelColor((c + QPointF(0.5 * r.frequency(0, 4) * scale, 0)).toPoint());
    const QColor outer = img.pixelColor(
        (c + QPointF((r.frequency.col(4).sum() - 0.5 * r.frequency(2, 4)) * scale, 0)).toPoint());
    EXPECT_TRUE(near_colour(inner, plot::get_cmap(u"viridis")(0.15).qcolor())) << inner.name().toStdString();
    EXPECT_TRUE(near_colour(outer, plot::get_cmap(u"viridis")(0.95).qcolor())) << outer.name().toStdString();
    const QColor west = img.pixelColor((c - QPointF(0.5 * r.frequency(0, 4) * scale, 0)).toPoint());
    EXPECT_FALSE(near_colour(west, inner));
    plot::save_png(fig, tavoline::test::output_path(u"climate_figures"_s, u"windrose_east.png"_s));
}

TEST(WindrosePlot, LegendPlacementsAndTheSpeedColourBar) {
    const WindroseResult r = east_wind();
    struct Case {
        PlotOptions options;
        plot::Loc loc;
        QPointF anchor;
    };
    const Case cases[] = {
        {{.leg_orient = u"left"_s}, plot::Loc::CenterRight, {0.18, 0.5}},
        {{.leg_orient = u"top"_s}, plot::Loc::LowerCenter, {0.5, 0.92}},
        {{.leg_orient = u"bottom"_s}, plot::Loc::UpperCenter, {0.5, 0.08}},
        {{.leg_orient = u"sideways"_s}, plot::Loc::CenterLeft, {0.82, 0.5}},
        {{.legend_state = LegendState{u"lower left"_s, {0.1, 0.2}, 2}}, plot::Loc::LowerLeft, {0.1, 0.2}},
    };
    for (const Case& c : cases) {
        plot::Figure fig;
        const RoseLegend out = plot_windrose(fig, *fig.add_polar_subplot(1, 1, 1), r.frequency, r.edges, r.calm, 16,
                                             {}, c.options);
        ASSERT_NE(out.legend, nullptr);
        EXPECT_EQ(out.legend->options().loc, c.loc);
        EXPECT_EQ(out.legend->options().bbox_to_anchor, c.anchor);
    }

    plot::Figure none;
    plot::PolarAxes* ax = none.add_polar_subplot(1, 1, 1);
    const RoseLegend hidden = plot_windrose(none, *ax, r.frequency, r.edges, r.calm, 16, {}, {.no_legend = true});
    EXPECT_EQ(hidden.legend, nullptr);
    EXPECT_EQ(hidden.colorbar, nullptr);
    EXPECT_TRUE(ax->title().isEmpty());

    plot::Figure fig(6.0, 6.0, 100.0);
    plot::PolarAxes* bar_ax = fig.add_polar_axes(QRectF(0.1, 0.2, 0.8, 0.68));
    const RoseLegend bar = plot_windrose(fig, *bar_ax, r.frequency, r.edges, r.calm, 16, u"全年风玫瑰"_s,
                                         {.cmap_name = u"YlGnBu"_s, .leg_orient = u"bottom_bar"_s});
    ASSERT_NE(bar.colorbar, nullptr);
    EXPECT_EQ(bar.legend, nullptr);
    EXPECT_EQ(bar.colorbar->mapping().norm.edges(), std::vector<double>({0, 2, 4, 6}));
    EXPECT_EQ(bar.colorbar->mapping().cmap.size(), 3);
    EXPECT_NEAR(bar.colorbar->ax().position().left(), 0.18, 1e-12);
    plot::save_png(fig, tavoline::test::output_path(u"climate_figures"_s, u"windrose_bottom_bar.png"_s));

    EXPECT_THROW(plot_windrose(fig, *bar_ax, r.frequency, r.edges, r.calm, 12, {}), ValueError);
    EXPECT_THROW(plot_windrose(fig, *bar_ax, r.frequency, r.edges, r.calm, 16, {}, {.cmap_name = u"nope"_s}), KeyError);
}

TEST(WindrosePlot, ManySectorsLabelEveryOtherOne) {
    const WindroseResult r = compute_windrose(arr({5, 95, 185, 275}), arr({3, 3, 3, 3}), {.n_sectors = 36});
    plot::Figure fig;
    plot::PolarAxes* ax = fig.add_polar_subplot(1, 1, 1);
    plot_windrose(fig, *ax, r.frequency, r.edges, r.calm, 36, {}, {.no_legend = true});
    const auto texts = texts_of(*ax);
    ASSERT_EQ(texts.size(), 18u);
    EXPECT_EQ(texts[1]->text(), u"20°"_s);
}

// The annual rose of a real file, and a twelve-month grid sharing one set of edges.
TEST(WindrosePlot, RealFileAnnualAndMonthlyRoses) {
    const auto path = test::test_data_file(u"chicago.epw"_s);
    if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    const EPWData data = epw_io::parse(*path);
    const WindSeries wind = design_conditions::wind_series(data);

    plot::Figure annual(7.0, 6.0, 100.0);
    plot::PolarAxes* ax = annual.add_polar_axes(QRectF(0.08, 0.08, 0.66, 0.78));
    const WindroseResult year = compute_windrose(wind.valid.select(wind.direction, NaN),
                                                 wind.valid.select(wind.speed, NaN));
    EXPECT_NEAR(year.frequency.sum() + year.calm, 100.0, 1e-9);
    plot_windrose(annual, *ax, year.frequency, year.edges, year.calm, 16, u"全年风玫瑰"_s);
    plot::save_png(annual, tavoline::test::output_path(u"climate_figures"_s, u"windrose_chicago.png"_s));

    const Eigen::ArrayXd speeds = wind.valid.select(wind.speed, NaN);
    const SpeedEdges shared = make_speed_edges(speeds, DEFAULT_CALM_THRESHOLD, 2.0);
    plot::Figure grid(12.0, 9.5, 100.0);
    grid.set_subplot_params({.left = 0.03, .bottom = 0.2, .right = 0.97, .top = 0.93, .wspace = 0.35, .hspace = 0.55});
    for (int m = 1; m <= 12; ++m) {
        const BoolMask in_month = wind.valid && (data.month == std::int64_t(m));
        const WindroseResult month = compute_windrose(in_month.select(wind.direction, NaN),
                                                      in_month.select(wind.speed, NaN),
                                                      {.speed_edges = shared.edges});
        EXPECT_EQ(month.edges.size(), shared.edges.size());
        plot_windrose(grid, *grid.add_polar_subplot(3, 4, m), month.frequency, month.edges, month.calm, 16,
                      u"%1月"_s.arg(m),
                      {.leg_orient = u"bottom_bar"_s, .no_legend = m != 12, .title_fontsize = 9, .title_pad = 14});
    }
    plot::save_png(grid, tavoline::test::output_path(u"climate_figures"_s, u"windrose_chicago_12.png"_s));
}

}  // namespace
