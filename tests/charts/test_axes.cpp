/*
 * Checks the numbers behind a figure without comparing images: axis limits, data-to-pixel mapping,
 * the space given to subplots and colour bars, box plot statistics and legend placement. Tests
 * build their own Figure, add axes through it and read back limits or pixel rectangles. Two
 * vertical directions meet here: pixel y grows downwards, while figure fractions and data y grow
 * upwards. Legend positions exist once a layout has run, which the legend tests trigger with
 * content_bounds.
 */
#include "charts/plot/figure.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tavoline::plot {
namespace {

constexpr double kPi = std::numbers::pi;

// Compares the coordinates separately so that a failure says which one is off. The tolerance
// absorbs the rounding of the transforms.
void expect_point(QPointF got, QPointF want, double tol = 1e-9) {
    EXPECT_NEAR(got.x(), want.x(), tol);
    EXPECT_NEAR(got.y(), want.y(), tol);
}

TEST(PlotAxes, AutoscaleAddsMarginsButKeepsStickyEdges) {
    Figure fig;
    Axes* a = fig.add_subplot(1, 1, 1);
    EXPECT_EQ(a->xlim(), std::make_pair(0.0, 1.0));  // no data
    // The NaN is left out, so y runs from 2 to 12. A margin of 5% of the span of 10 then adds 0.5
    // at both ends.
    a->plot(std::vector<double>{0, 5, 10}, std::vector<double>{2, NAN, 12});
    EXPECT_EQ(a->xlim(), std::make_pair(-0.5, 10.5));
    EXPECT_EQ(a->ylim(), std::make_pair(1.5, 12.5));

    Axes* b = fig.add_subplot(1, 2, 2);
    b->bar(std::vector<double>{1, 2, 3}, std::vector<double>{4, 10, 6});
    EXPECT_EQ(b->ylim().first, 0.0);  // bars start on the axis
    // The bars reach from 0 to 10. The top gets its 5% margin, 10 + 0.5, while the sticky base at
    // 0 gets none.
    EXPECT_DOUBLE_EQ(b->ylim().second, 10.5);
    b->set_ymargin(0.0);
    EXPECT_EQ(b->ylim(), std::make_pair(0.0, 10.0));

    Axes* c = fig.add_axes(QRectF(0, 0, 1, 1));
    // Two rows by three columns, with cell centres on whole numbers. The cells reach half a unit
    // further, so x runs from -0.5 to 2.5 and y from -0.5 to 1.5.
    c->imshow(std::vector<double>(6, 1.0), 2, 3, {.origin = Origin::Lower});
    EXPECT_EQ(c->xlim(), std::make_pair(-0.5, 2.5));
    EXPECT_EQ(c->ylim(), std::make_pair(-0.5, 1.5));
    Axes* d = fig.add_axes(QRectF(0, 0, 1, 1));
    // Without an origin the y limits come out reversed, so code that reads ylim must not assume
    // that first is the smaller value.
    d->imshow(std::vector<double>(6, 1.0), 2, 3);
    EXPECT_EQ(d->ylim(), std::make_pair(1.5, -0.5));  // row 0 on top

    // A single value is widened instead of giving an empty range.
    Axes* e = fig.add_axes(QRectF(0, 0, 1, 1));
    e->plot(std::vector<double>{5}, std::vector<double>{5});
    EXPECT_LT(e->xlim().first, 5.0);
    EXPECT_GT(e->xlim().second, 5.0);
}

// Limits keep the order in which they were given, and the mapping must be invertible for reversed
// axes too.
TEST(PlotAxes, LimitsAsTypedMapPixelsBothWays) {
    Figure fig(6.0, 4.0, 100.0);
    Axes* a = fig.add_axes(QRectF(0.1, 0.2, 0.8, 0.5));
    const QRectF r = a->pixel_rect();
    // The page is 600 by 400 pixels. The rectangle's second number is its bottom edge as a
    // fraction from below, so the top in pixels is 400 * (1 - 0.2 - 0.5) = 120.
    expect_point(r.topLeft(), QPointF(60, 120));
    EXPECT_DOUBLE_EQ(r.width(), 480);
    EXPECT_DOUBLE_EQ(r.height(), 200);
    a->set_xlim(10, 0);  // reversed as typed
    a->set_ylim(0, 90);
    // The reversed x limits put 10 at the left edge, and the smallest y lands on the bottom, where
    // pixel y is largest.
    expect_point(a->data_to_pixel(QPointF(10, 0)), r.bottomLeft());
    expect_point(a->data_to_pixel(QPointF(0, 90)), r.topRight());
    // The point (-3, 100) lies outside both limits: the mapping has to extrapolate and must not
    // clamp to the axes.
    for (QPointF p : {QPointF(2.5, 30), QPointF(-3, 100), QPointF(7, 0.5)}) {
        expect_point(*a->pixel_to_data(a->data_to_pixel(p)), p);
    }
    EXPECT_EQ(fig.axes_at(r.center()), a);
    // Pixel (5, 5) is in the page margin, left of the axes that start at 60, so a miss gives a
    // null pointer.
    EXPECT_EQ(fig.axes_at(QPointF(5, 5)), nullptr);
    EXPECT_THROW(a->set_xlim(NAN, 1), ValueError);
}

TEST(PlotAxes, PolarNorthClockwiseMapping) {
    Figure fig(4.0, 4.0, 100.0);
    PolarAxes* p = fig.add_polar_axes(QRectF(0.1, 0.1, 0.8, 0.8));
    // Angles are data x in radians and radii are data y. Zero at the top and direction -1 make
    // them run like compass bearings.
    p->set_theta_zero_location(u"N");
    p->set_theta_direction(-1);
    p->set_rlim(0, 10);
    const QPointF c = p->centre_px();
    const double r = p->radius_px();
    // The box is 0.8 * 400 = 320 pixels wide, and the radius is half of that.
    EXPECT_DOUBLE_EQ(r, 160);
    expect_point(p->data_to_pixel(QPointF(0, 10)), c + QPointF(0, -r));          // north at the top
    expect_point(p->data_to_pixel(QPointF(kPi / 2, 10)), c + QPointF(r, 0));     // east to the right
    expect_point(p->data_to_pixel(QPointF(kPi, 5)), c + QPointF(0, r / 2));      // south below
    const auto back = p->pixel_to_data(c + QPointF(-r / 2, 0));                  // west
    // West is three quarters of a turn clockwise, and the inverse gives it as 3π/2, not as -π/2.
    EXPECT_NEAR(back->x(), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(back->y(), 5, 1e-12);
    EXPECT_TRUE(p->contains_pixel(c + QPointF(r - 1, 0)));
    // This corner is 0.8 * √2 = 1.13 radii from the centre: inside the bounding square but outside
    // the circle.
    EXPECT_FALSE(p->contains_pixel(c + QPointF(r * 0.8, r * 0.8)));
    // Bars autoscale the radius from zero.
    Figure f2;
    PolarAxes* q = f2.add_polar_subplot(1, 1, 1);
    // Bottoms of 2 put the bar tops at 5 and 10. The radius still starts at 0, and 5% of 10 on top
    // gives 10.5.
    q->bar(std::vector<double>{0, 1}, std::vector<double>{3, 8}, {.bottoms = {2, 2}});
    EXPECT_EQ(q->ylim().first, 0.0);
    EXPECT_DOUBLE_EQ(q->rmax(), 10.5);
}

TEST(PlotAxes, TwinSharesXAndSitsOnTop) {
    Figure fig;
    Axes* a = fig.add_subplot(1, 1, 1);
    a->plot(std::vector<double>{0, 10}, std::vector<double>{0, 1});
    Axes* t = a->twinx();
    // The shared x range is the union of both data sets, -10 to 10. Its 5% margin is 1, which
    // gives -11 to 11, while y stays separate for each axes.
    t->plot(std::vector<double>{-10, 5}, std::vector<double>{0, 100});
    EXPECT_EQ(a->xlim(), t->xlim());
    EXPECT_EQ(a->xlim(), std::make_pair(-11.0, 11.0));  // both axes' data
    EXPECT_EQ(t->ylim(), std::make_pair(-5.0, 105.0));
    a->set_xlim(0, 4);
    EXPECT_EQ(t->xlim(), std::make_pair(0.0, 4.0));
    EXPECT_EQ(t->pixel_rect(), a->pixel_rect());
    // Both axes cover the same rectangle, so the stacking order decides which one a pointer
    // position finds.
    EXPECT_EQ(fig.axes_at(a->pixel_rect().center()), t);
    // The twin has its y ticks on the second side and hides its x axis, so the shared x axis is
    // not drawn twice.
    EXPECT_TRUE(t->yaxis().tick2());
    EXPECT_FALSE(t->yaxis().tick1());
    EXPECT_FALSE(t->xaxis().visible());
}

// Neither making a twin nor clearing it may reset limits that the other axes still uses. This
// differs from clearing axes without a twin, which go back to autoscaling.
TEST(PlotAxes, TwinAndClearKeepTheSharedLimitsSetBefore) {
    Figure fig;
    Axes* a = fig.add_subplot(1, 1, 1);
    a->set_xlim(2, 8);
    Axes* t = a->twinx();
    EXPECT_EQ(a->xlim(), std::make_pair(2.0, 8.0));
    EXPECT_EQ(t->xlim(), std::make_pair(2.0, 8.0));
    t->clear();
    EXPECT_EQ(a->xlim(), std::make_pair(2.0, 8.0));
}

TEST(PlotAxes, LimitCallbacksFireOnChangeOnly) {
    Figure fig;
    Axes* a = fig.add_subplot(1, 1, 1);
    int calls = 0;
    const int id = a->add_limits_callback([&](Axes&) { ++calls; });
    // The first call counts as a change although axes without data already report 0 to 1.
    // Repeating it does not.
    a->set_xlim(0, 1);
    EXPECT_EQ(calls, 1);
    a->set_xlim(0, 1);
    EXPECT_EQ(calls, 1);
    // The callback runs once for x and once for y, so the count goes from 1 to 3.
    a->set_view({.x0 = 0, .x1 = 2, .y0 = 0, .y1 = 3});
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(a->view(), (View{0, 2, 0, 3}));
    a->remove_limits_callback(id);
    a->set_ylim(5, 6);
    EXPECT_EQ(calls, 3);
}

TEST(PlotAxes, RemoveByTagAndClear) {
    Figure fig;
    Axes* a = fig.add_subplot(1, 1, 1);
    for (int i = 0; i < 3; ++i) a->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1}, {.gid = QStringLiteral("skel-rh")});
    a->text(0.5, 0.5, QStringLiteral("50%"), {.gid = QStringLiteral("skel-label")});
    a->scatter(std::vector<double>{1}, std::vector<double>{1});
    // Three lines and the text carry a matching gid. The scatter has none and must stay.
    EXPECT_EQ(a->remove_if([](const Artist& x) { return x.gid().startsWith(QStringLiteral("skel")); }), 4u);
    EXPECT_EQ(a->artists().size(), 1u);
    a->set_title(QStringLiteral("标题"));
    a->set_xlim(3, 4);
    // Clearing also drops the title and the limits set by hand, so x autoscales again.
    a->clear();
    EXPECT_TRUE(a->artists().empty());
    EXPECT_TRUE(a->title().isEmpty());
    EXPECT_TRUE(a->autoscale_x());
}

TEST(PlotLayout, GridCellsFollowParamsAndRatios) {
    Figure fig(10.0, 5.0, 100.0);
    auto ax = fig.subplots(1, 2, {.width_ratios = {2.1, 1.0}});
    // The cells and their gap share 0.985 - 0.07 = 0.915. The gap is 0.03 of the summed widths, so
    // these are 0.915 / 1.03 = 0.888, split 2.1 to 1 into about 0.602 and 0.287.
    fig.subplots_adjust(0.07, 0.12, 0.985, 0.9, 0.06);
    const QRectF l = ax[0]->position(), r = ax[1]->position();
    EXPECT_NEAR(l.left(), 0.07, 1e-12);
    EXPECT_NEAR(r.left() + r.width(), 0.985, 1e-12);
    EXPECT_NEAR(l.width() / r.width(), 2.1, 1e-12);
    // The gap is wspace times the mean cell width.
    EXPECT_NEAR(r.left() - (l.left() + l.width()), 0.06 * (l.width() + r.width()) / 2, 1e-12);
    EXPECT_NEAR(l.top(), 0.12, 1e-12);  // bottom edge, in figure fractions
    EXPECT_NEAR(l.top() + l.height(), 0.9, 1e-12);
    // Cells count from 1, so a 2 by 2 grid ends at 4.
    EXPECT_THROW(fig.add_subplot(2, 2, 5), ValueError);
}

TEST(PlotLayout, ColorbarTakesItsShareOfTheParent) {
    Figure fig(8.0, 5.0, 100.0);
    Axes* a = fig.add_axes(QRectF(0.1, 0.1, 0.8, 0.8));
    const QRectF before = a->pixel_rect();
    Colorbar* cb = fig.colorbar({get_cmap(u"viridis"), Norm::linear(0, 10)}, a,
                                {.orientation = Orientation::Horizontal, .pad = 0.2, .shrink = 0.38, .aspect = 32});
    const QRectF parent = a->pixel_rect(), bar = cb->ax().pixel_rect();
    // The bar takes its default share of 0.15 and the pad 0.2. Of the parent's 400 pixels 260
    // remain, and its bottom edge moves up by 140.
    EXPECT_NEAR(parent.height(), before.height() * (1 - 0.15 - 0.2), 1e-9);
    EXPECT_NEAR(parent.bottom(), before.bottom() - before.height() * 0.35, 1e-9);
    EXPECT_NEAR(bar.width(), before.width() * 0.38, 1e-9);
    // Aspect is the long side over the short one: 0.38 * 640 = 243.2 pixels wide gives a height of
    // 7.6.
    EXPECT_NEAR(bar.width() / bar.height(), 32, 1e-9);
    EXPECT_NEAR(bar.center().x(), before.center().x(), 1e-9);
    EXPECT_NEAR(bar.top() - parent.bottom(), before.height() * 0.2, 1e-9);  // the pad between them
    EXPECT_EQ(cb->ax().xlim(), std::make_pair(0.0, 10.0));

    Axes* b = fig.add_axes(QRectF(0.1, 0.1, 0.8, 0.8));
    Colorbar* v = fig.colorbar({get_cmap(u"viridis"), Norm::linear(0, 1)}, b, {.pad = 0.02});
    EXPECT_NEAR(b->pixel_rect().width(), before.width() * (1 - 0.15 - 0.02), 1e-9);
    // With no shrink or aspect given, a vertical bar is 20 times as high as it is wide.
    EXPECT_NEAR(v->ax().pixel_rect().height() / v->ax().pixel_rect().width(), 20, 1e-9);
    // Discrete bars have their edges as ticks.
    Axes* c = fig.add_axes(QRectF(0.2, 0.05, 0.6, 0.03));
    // This form draws into axes that already exist, so no parent gives up space for it.
    fig.colorbar_in({Colormap::listed(QStringLiteral("b"), {"red", "blue"}), Norm::boundaries({0, 2, 4})}, c,
                    {.orientation = Orientation::Horizontal});
    EXPECT_EQ(c->xlim(), std::make_pair(0.0, 4.0));

    // Removing a parent's colour bars gives its box back and leaves the other bars alone; a
    // twin stands for its parent.
    EXPECT_EQ(fig.remove_colorbars(*a->twinx()), 1u);
    EXPECT_EQ(a->pixel_rect(), before);
    EXPECT_EQ(fig.colorbars().size(), 2u);
    EXPECT_EQ(fig.remove_colorbars(*a), 0u);
    // Removing the bar also removed the axes it was drawn in, while the twin made for the call
    // above stays.
    EXPECT_EQ(fig.axes().size(), 5u);  // a, its twin, b, b's bar, c
}

TEST(PlotLayout, TightLayoutFitsDecorationsInsideTheFigure) {
    Figure fig(8.0, 6.0, 100.0);
    auto ax = fig.subplots(2, 2);
    for (Axes* a : ax) {
        // Wide tick numbers, together with titles and labels on all four cells, need more room
        // than bare axes would.
        a->plot(std::vector<double>{0, 100000}, std::vector<double>{-1000, 1000});
        a->set_title(QStringLiteral("逐月干球温度"));
        a->set_xlabel(QStringLiteral("干球温度 DBT (°C)"));
        a->set_ylabel(QStringLiteral("含湿量 W (g/kg 干空气)"));
    }
    fig.suptitle(QStringLiteral("12 个月风玫瑰图"), {.font = {.size = 15}});
    fig.tight_layout();
    const QRectF page(QPointF(0, 0), fig.pixel_size());
    const QRectF all = fig.content_bounds();
    // Containment is tested on everything drawn, and the streamed edges show which side sticks
    // out.
    EXPECT_TRUE(page.contains(all)) << all.left() << ' ' << all.top() << ' ' << all.right() << ' ' << all.bottom();
    // Neighbours' decorations do not overlap, and the title stays clear of the super-title.
    const SubplotParams p = fig.subplot_params();
    // The chosen margins are written back to the subplot parameters, so later layout calls start
    // from them.
    EXPECT_GT(p.left, 0.05);
    EXPECT_LT(p.top, 0.9);
    const QRectF left = ax[0]->pixel_rect(), right = ax[1]->pixel_rect();
    EXPECT_GT(right.left() - left.right(), 40.0);  // y label and tick labels of the right column fit between
}

TEST(PlotBoxplot, TukeyStatistics) {
    const std::vector<double> v = {1, 2, 3, 4, 5, 6, 7, 8, 9, NAN};
    BoxStats s = boxplot_stats(v);
    EXPECT_EQ(s.count, 9u);
    // Quartiles skip the NaN. With nine values the first one sits at index 0.25 * 8 = 2, which is
    // the value 3.
    EXPECT_EQ(s.q1, 3);
    EXPECT_EQ(s.median, 5);
    EXPECT_EQ(s.q3, 7);
    EXPECT_EQ(s.whislo, 1);
    EXPECT_EQ(s.whishi, 9);
    EXPECT_TRUE(s.fliers.empty());
    std::vector<double> w = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, -50};
    s = boxplot_stats(w);
    // Eleven sorted values put the first quartile at index 2.5, between 2 and 3. The box is 5
    // high, so the fences are -5 and 15, and the whiskers stop at 1 and 9, the last data inside
    // them.
    EXPECT_EQ(s.q1, 2.5);  // linear interpolation
    EXPECT_EQ(s.q3, 7.5);
    EXPECT_EQ(s.whislo, 1);
    EXPECT_EQ(s.whishi, 9);
    EXPECT_EQ(s.fliers, (std::vector<double>{-50, 100}));
    EXPECT_EQ(boxplot_stats(std::vector<double>{NAN}).count, 0u);

    Figure fig;
    Axes* a = fig.add_subplot(1, 1, 1);
    const BoxplotResult r = a->boxplot({{1, 2, 3}, {}, {4, 5, 6, 40}});
    EXPECT_EQ(r.boxes.size(), 2u);  // the empty month has no box
    // In the third group the quartiles are 4.75 and 14.5, so the upper fence is 29.125 and 40 lies
    // beyond it.
    EXPECT_EQ(r.fliers.size(), 1u);
    // The empty group keeps its position: the limits span places 1 to 3 with half a unit on both
    // sides.
    EXPECT_EQ(a->xlim(), std::make_pair(0.5, 3.5));
}

TEST(PlotLegend, BestPlacementAvoidsTheData) {
    Figure fig(6.0, 4.0, 100.0);
    Axes* a = fig.add_subplot(1, 1, 1);
    std::vector<double> x, y;
    for (int i = 0; i <= 100; ++i) {
        x.push_back(i);
        y.push_back(i);  // a diagonal through lower left and upper right
    }
    a->plot(x, y, {.label = QStringLiteral("平均")});
    Legend* l = a->legend();
    ASSERT_NE(l, nullptr);
    fig.content_bounds();  // lays the legend out
    // The diagonal leaves upper left and lower right free, and upper left is the one expected to
    // win.
    EXPECT_EQ(l->last_loc(), Loc::UpperLeft);
    ASSERT_TRUE(l->last_extent());
    EXPECT_TRUE(a->pixel_rect().contains(*l->last_extent()));

    // Nothing labelled: no legend.
    Axes* b = fig.add_axes(QRectF(0, 0, 0.1, 0.1));
    // A label that starts with an underscore counts as unlabelled, so legend returns null and
    // callers must check for it.
    b->plot(x, y, {.label = QStringLiteral("_hidden")});
    EXPECT_EQ(b->legend(), nullptr);

    EXPECT_EQ(parse_loc(u"center left"), Loc::CenterLeft);
    EXPECT_EQ(loc_name(Loc::UpperRight), QStringLiteral("upper right"));
    EXPECT_THROW(parse_loc(u"upper middle"), ValueError);
}

TEST(PlotLegend, FigureLegendCornerSitsAtItsAnchor) {
    Figure fig(8.0, 6.0, 100.0);
    Legend* l = fig.legend({{LegendHandle::patch("red"), QStringLiteral("0–2")}},
                           {.loc = Loc::CenterLeft, .bbox_to_anchor = QPointF(0.82, 0.5), .fontsize = 8});
    fig.content_bounds();
    const QRectF e = *l->last_extent();
    // The legend keeps half its font size away from the anchor. Its left edge is 0.82 * 800 = 656
    // pixels plus that pad, and its middle is at half of 600.
    const double pad = 0.5 * fig.px(8);  // borderaxespad
    EXPECT_NEAR(e.left(), 0.82 * 800 + pad, 1e-9);
    EXPECT_NEAR(e.center().y(), 300, 1e-9);
}

}  // namespace
}  // namespace tavoline::plot
