// The chart skeleton as line data: families, their geometry at several pressures and views,
// labels and their spacing, rebuilding, and the grid clipped below saturation.

#include "charts/psychro_chart.h"

#include "charts/plot/figure.h"
#include "core/psychrometrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace tavoline::psychro_chart {
namespace {

namespace ps = psychrometrics;
using plot::Artist;
using plot::Axes;
using plot::Color;
using plot::Figure;
using plot::Line2D;
using plot::Patch;
using plot::Text;
using plot::View;

const View kFull{-20, 60, 0, 90};

struct Chart {
    std::unique_ptr<Figure> fig = std::make_unique<Figure>(10.0, 7.0, 100.0);
    Axes* ax = fig->add_subplot(1, 1, 1);

    explicit Chart(const View& v = kFull) { ax->set_view(v); }
    std::vector<Artist*> draw(double p, const std::optional<QStringList>& layers = std::nullopt, bool labels = true) {
        const View v = ax->view();
        return draw_skeleton(*ax, p, {v.x0, v.x1}, {v.y0, v.y1}, nullptr, {layers.value_or(all_layers()), labels});
    }
};

bool tagged(const Artist& a) { return a.gid() == QString::fromUtf16(SKEL_TAG); }

std::vector<const Line2D*> lines(const Axes& ax, const char* colour) {
    std::vector<const Line2D*> out;
    for (const Artist* a : ax.artists()) {
        const auto* l = dynamic_cast<const Line2D*>(a);
        if (l != nullptr && tagged(*l) && l->options().color == Color(colour)) out.push_back(l);
    }
    return out;
}

std::vector<const Text*> labels(const Axes& ax) {
    std::vector<const Text*> out;
    for (const Artist* a : ax.artists()) {
        const auto* t = dynamic_cast<const Text*>(a);
        if (t != nullptr && tagged(*t)) out.push_back(t);
    }
    return out;
}

QStringList label_texts(const Axes& ax) {
    QStringList out;
    for (const Text* t : labels(ax)) out << t->text();
    return out;
}

int fills(const Axes& ax) {
    int n = 0;
    for (const Artist* a : ax.artists()) {
        const auto* p = dynamic_cast<const Patch*>(a);
        n += p != nullptr && tagged(*p) && p->options().facecolor == Color(C_OVER) ? 1 : 0;
    }
    return n;
}

// Where a straight line, extended, meets W = 0.
double dry_air_end(const Line2D& l) {
    const double x0 = l.xdata()[0], y0 = l.ydata()[0], x1 = l.xdata()[1], y1 = l.ydata()[1];
    return x0 - y0 * (x1 - x0) / (y1 - y0);
}

bool strictly_inside(double x, double y, const View& v) { return x > v.x0 && x < v.x1 && y > v.y0 && y < v.y1; }

double sat_gkg(double t, double p) { return ps::sat_humidity_ratio(t, p) * 1000.0; }

TEST(PsychroSkeleton, LayerSetsChooseTheFamilies) {
    struct Case {
        const char* name;
        std::optional<QStringList> layers;
        int rh, enthalpy, wetbulb;
        bool volume;
    };
    const Case cases[] = {
        {"all by default", std::nullopt, 9, 8, 8, true},
        {"rh only", QStringList{QStringLiteral("rh")}, 9, 0, 0, false},
        {"none", QStringList{}, 0, 0, 0, false},
        {"two, unknown names ignored", QStringList{QStringLiteral("volume"), QStringLiteral("wetbulb"), QStringLiteral("x")},
         0, 0, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        const auto made = chart.draw(ps::P_DEFAULT, c.layers);
        EXPECT_EQ(fills(*chart.ax), 1);
        EXPECT_EQ(lines(*chart.ax, C_SAT).size(), 1u);
        EXPECT_EQ(lines(*chart.ax, C_RH).size(), std::size_t(c.rh));
        EXPECT_EQ(lines(*chart.ax, C_ENTH).size(), std::size_t(c.enthalpy));
        EXPECT_EQ(lines(*chart.ax, C_WB).size(), std::size_t(c.wetbulb));
        EXPECT_EQ(!lines(*chart.ax, C_VOL).empty(), c.volume);
        // Every element created is returned and tagged, nothing else is.
        EXPECT_EQ(made.size(), chart.ax->artists().size());
        for (const Artist* a : made) EXPECT_TRUE(tagged(*a));
    }
}

TEST(PsychroSkeleton, StylesOfTheFamilies) {
    Chart chart;
    chart.draw(ps::P_DEFAULT);
    const Line2D& sat = *lines(*chart.ax, C_SAT).front();
    EXPECT_EQ(sat.options().linewidth, 2.2);
    EXPECT_EQ(sat.options().zorder, 4);
    EXPECT_EQ(sat.options().solid_capstyle, plot::CapStyle::Round);
    EXPECT_EQ(sat.xdata().size(), 220u);
    const Line2D& rh = *lines(*chart.ax, C_RH).front();
    EXPECT_EQ(rh.xdata().size(), 160u);
    EXPECT_EQ(rh.options().alpha, 0.9);
    EXPECT_EQ(rh.options().zorder, 1);
    const Line2D& wb = *lines(*chart.ax, C_WB).front();
    EXPECT_EQ(wb.options().linestyle, plot::LineStyle::Dashed);
    EXPECT_EQ(wb.xdata().size(), 80u);
    for (const Line2D* l : lines(*chart.ax, C_ENTH)) EXPECT_EQ(l->xdata().size(), 2u);
    for (const Artist* a : chart.ax->artists()) {
        if (const auto* p = dynamic_cast<const Patch*>(a)) {
            EXPECT_EQ(p->options().alpha, 0.09);
            EXPECT_EQ(p->options().zorder, 0);
        }
    }
}

TEST(PsychroSkeleton, EnthalpyLinesStopNearTheRightEdge) {
    for (const auto& [x1, last] : {std::pair{60.0, 70}, {43.0, 50}, {-14.0, -1}}) {
        Chart chart({-20, x1, 0, 30});
        chart.draw(ps::P_DEFAULT, QStringList{QStringLiteral("enthalpy")});
        std::vector<int> hs;
        for (const Line2D* l : lines(*chart.ax, C_ENTH)) hs.push_back(int(std::lround(dry_air_end(*l) * ps::C_PA)));
        if (last < 0) {
            EXPECT_TRUE(hs.empty());
            continue;
        }
        ASSERT_FALSE(hs.empty()) << x1;
        EXPECT_EQ(hs.front(), 0);
        EXPECT_EQ(hs.back(), last) << x1;
    }
}

// Every family, sample by sample, lies where the engine puts it at this pressure and view.
void expect_lines_at_pressure(const Axes& ax, double p, const View& v) {
    const auto sat = lines(ax, C_SAT);
    ASSERT_EQ(sat.size(), 1u);
    for (std::size_t i = 0; i < sat[0]->xdata().size(); ++i) {
        const double x = sat[0]->xdata()[i];
        EXPECT_DOUBLE_EQ(sat[0]->ydata()[i], std::clamp(sat_gkg(x, p), v.y0, 1.02 * v.y1)) << x;
    }
    for (const Line2D* l : lines(ax, C_RH)) {
        const double rh = std::round(ps::vapour_pressure_from_humidity_ratio_kPa(l->ydata()[0] / 1000.0, p) /
                                     ps::sat_pressure_kPa(l->xdata()[0]) * 10) / 10;
        EXPECT_DOUBLE_EQ(l->xdata().front(), v.x0);
        EXPECT_DOUBLE_EQ(l->xdata().back(), v.x1);
        for (std::size_t i = 0; i < l->xdata().size(); i += 17) {
            const double x = l->xdata()[i];
            EXPECT_DOUBLE_EQ(l->ydata()[i], ps::humidity_ratio_from_relative_humidity(x, p, rh) * 1000.0);
        }
    }
    for (const Line2D* l : lines(ax, C_WB)) {
        const double twb = l->xdata()[0];
        EXPECT_EQ(std::fmod(twb, 5.0), 0.0);
        EXPECT_DOUBLE_EQ(l->xdata().back(), v.x1);
        for (std::size_t i = 0; i < l->xdata().size(); i += 9) {
            EXPECT_DOUBLE_EQ(l->ydata()[i], ps::humidity_ratio(l->xdata()[i], twb, p) * 1000.0);
        }
    }
    // Straight lines end on W = 0 at their dry-air state and, where their upper end is not
    // clipped, start on the saturation curve at their property's value.
    for (const Line2D* l : lines(ax, C_ENTH)) {
        const double h = dry_air_end(*l) * ps::C_PA;
        EXPECT_NEAR(h, std::round(h / 10) * 10, 1e-9);
        const double x = l->xdata()[0], y = l->ydata()[0];
        if (!strictly_inside(x, y, v)) continue;
        EXPECT_NEAR(y, sat_gkg(x, p), 1e-9);
        EXPECT_NEAR(ps::enthalpy_from_humidity_ratio(x, y / 1000.0), h, 0.05) << h;
    }
    for (const Line2D* l : lines(ax, C_VOL)) {
        const double vol = ps::R_DA * (dry_air_end(*l) + 273.15) / p;
        EXPECT_NEAR(vol * 50, std::round(vol * 50), 1e-9);
        const double x = l->xdata()[0], y = l->ydata()[0];
        if (!strictly_inside(x, y, v)) continue;
        EXPECT_NEAR(y, sat_gkg(x, p), 1e-9);
        EXPECT_NEAR(ps::spec_volume_from_humidity_ratio(x, y / 1000.0, p), vol, 1e-4);
    }
}

TEST(PsychroSkeleton, LinesFollowThePressureAndTheView) {
    // 40 kPa lies below the pressure at which water boils inside the tabulated domain.
    for (double p : {101.325, 80.0, 40.0}) {
        for (const View& v : {kFull, View{10, 35, 0, 25}, View{-5, 20, 2, 12}}) {
            SCOPED_TRACE(testing::Message() << p << " kPa, view " << v.x0 << ".." << v.x1 << " x " << v.y0 << ".." << v.y1);
            Chart chart(v);
            chart.draw(p);
            expect_lines_at_pressure(*chart.ax, p, v);
        }
    }
}

TEST(PsychroSkeleton, LowerPressureLiftsAndShiftsTheLines) {
    Chart standard, low;
    standard.draw(101.325);
    low.draw(80.0);
    // The 50 % line near 20 °C rises with (p − pw) in the ratio of the two pressures.
    const auto rh50 = [](const Chart& c) { return lines(*c.ax, C_RH)[4]; };
    const auto at20 = [](const Line2D* l) { return std::pair{l->xdata()[80], l->ydata()[80]}; };  // 20.25 °C
    const auto [x_std, w_std] = at20(rh50(standard));
    const auto [x_low, w_low] = at20(rh50(low));
    EXPECT_EQ(x_std, x_low);
    const double pw_x = 0.5 * ps::sat_pressure_kPa(x_std);
    EXPECT_NEAR(w_low / w_std, (101.325 - pw_x) / (80.0 - pw_x), 1e-9);
    EXPECT_GT(w_low / w_std, 1.2);

    // Volume lines move to warmer air at lower pressure: the lowest in view is 0.92 m³/kg, not 0.72.
    const auto lowest_volume = [](const Chart& c, double p) {
        double lowest = 10;
        for (const Line2D* l : lines(*c.ax, C_VOL)) lowest = std::min(lowest, ps::R_DA * (dry_air_end(*l) + 273.15) / p);
        return lowest;
    };
    EXPECT_NEAR(lowest_volume(standard, 101.325), 0.72, 1e-9);
    EXPECT_NEAR(lowest_volume(low, 80.0), 0.92, 1e-9);

    // Enthalpy lines keep their dry-air ends and meet saturation at lower dry bulbs.
    const auto h40 = [](const Chart& c) {
        for (const Line2D* l : lines(*c.ax, C_ENTH)) {
            if (std::lround(dry_air_end(*l) * ps::C_PA) == 40) return l->xdata()[0];
        }
        return 0.0;
    };
    EXPECT_LT(h40(low), h40(standard) - 1.0);
}

TEST(PsychroSkeleton, LabelsKeep22PixelsApartFirstComeFirstServed) {
    Chart chart;
    chart.draw(ps::P_DEFAULT);
    const auto texts = labels(*chart.ax);
    ASSERT_GT(texts.size(), 20u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const QPointF a = chart.ax->data_to_pixel(texts[i]->position()), b = chart.ax->data_to_pixel(texts[j]->position());
            EXPECT_GE(std::hypot(a.x() - b.x(), a.y() - b.y()), 22.0)
                << texts[i]->text().toStdString() << " / " << texts[j]->text().toStdString();
        }
    }

    const QStringList all = label_texts(*chart.ax);
    for (const char* s : {"10%", "50%", "80%", "0", "20", "40", "0.74", "0.86", "20°C"}) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(s))) << s;
    }
    EXPECT_FALSE(all.contains(QStringLiteral("10")));    // enthalpy labels on multiples of 20 only
    EXPECT_FALSE(all.contains(QStringLiteral("0.72")));  // volume labels on every second value
    // The 0 °C wet-bulb label falls on the dry-air end of the 0.86 line, which came first.
    EXPECT_FALSE(all.contains(QStringLiteral("0°C")));
    Chart without_volume;
    without_volume.draw(ps::P_DEFAULT,
                        QStringList{QStringLiteral("rh"), QStringLiteral("enthalpy"), QStringLiteral("wetbulb")});
    EXPECT_TRUE(label_texts(*without_volume.ax).contains(QStringLiteral("0°C")));

    for (const Text* t : texts) {
        EXPECT_GE(t->options().rotation, -90.0);
        EXPECT_LE(t->options().rotation, 90.0);
        EXPECT_TRUE(t->options().clip_on);
        EXPECT_EQ(t->options().zorder, 5);
        if (t->text() == QStringLiteral("50%")) {
            EXPECT_EQ(t->options().color.hex(), QStringLiteral("#064db0"));
            EXPECT_EQ(t->options().font.size, 7);
            // The line rises to the right: so does its label, at its angle on screen.
            const Line2D* l = lines(*chart.ax, C_RH)[4];
            const QPointF a = chart.ax->data_to_pixel({l->xdata()[147], l->ydata()[147]});
            const QPointF b = chart.ax->data_to_pixel({l->xdata()[148], l->ydata()[148]});
            EXPECT_NEAR(t->options().rotation, std::atan2(a.y() - b.y(), b.x() - a.x()) * 180 / std::numbers::pi, 1e-9);
            EXPECT_GT(t->options().rotation, 10);
        }
    }
    Chart bare;
    bare.draw(ps::P_DEFAULT, std::nullopt, false);
    EXPECT_TRUE(labels(*bare.ax).empty());

    // A second draw on the same axes spaces its labels afresh, not against the first draw's.
    const std::size_t first_count = texts.size();
    remove_skeleton(*chart.ax);
    chart.draw(ps::P_DEFAULT);
    EXPECT_EQ(labels(*chart.ax).size(), first_count);
}

TEST(PsychroSkeleton, LabelsOnlyWhereTheirEndSurvivesTheView) {
    // Every dry-air end is cut away when the view starts above W = 0.
    Chart raised({-20, 60, 2, 90});
    raised.draw(ps::P_DEFAULT);
    for (const QString& s : label_texts(*raised.ax)) EXPECT_FALSE(s.startsWith(QStringLiteral("0."))) << s.toStdString();
    EXPECT_FALSE(lines(*raised.ax, C_VOL).empty());

    // The 40 kJ/kg line meets saturation left of this view (14.3 °C): drawn, but not labelled.
    Chart zoomed({20, 40, 0, 8});
    zoomed.draw(ps::P_DEFAULT);
    bool has40 = false;
    for (const Line2D* l : lines(*zoomed.ax, C_ENTH)) has40 |= std::lround(dry_air_end(*l) * ps::C_PA) == 40;
    EXPECT_TRUE(has40);
    EXPECT_FALSE(label_texts(*zoomed.ax).contains(QStringLiteral("40")));

    // Wet bulbs beyond the view's right edge draw nothing.
    Chart cool({-20, 30, 0, 30});
    cool.draw(ps::P_DEFAULT);
    std::vector<double> wetbulbs;
    for (const Line2D* l : lines(*cool.ax, C_WB)) wetbulbs.push_back(l->xdata()[0]);
    EXPECT_EQ(wetbulbs, (std::vector<double>{0, 5, 10, 15, 20, 25, 30}));
}

TEST(PsychroSkeleton, RedrawReplacesTheSkeletonWithTheGivenChoices) {
    Chart chart;
    EXPECT_EQ(remove_skeleton(*chart.ax), 0u);
    const double dot[1] = {10.0};
    chart.ax->scatter(dot, dot, {.color = "red"});  // not the skeleton's
    const SkeletonChoices rh_bare{{QStringLiteral("rh")}, false};
    const auto first = chart.draw(ps::P_DEFAULT, rh_bare.layers, rh_bare.labels);
    chart.ax->set_view({0, 30, 0, 20});
    redraw_skeleton(*chart.ax, ps::P_DEFAULT, rh_bare);
    const auto again = redraw_skeleton(*chart.ax, ps::P_DEFAULT, rh_bare);
    EXPECT_EQ(chart.ax->artists().size(), again.size() + 1);
    EXPECT_EQ(again.size(), first.size());  // the fill, 9 lines, the curve
    EXPECT_TRUE(lines(*chart.ax, C_ENTH).empty());
    EXPECT_TRUE(labels(*chart.ax).empty());
    EXPECT_DOUBLE_EQ(lines(*chart.ax, C_SAT).front()->xdata().back(), 30.0);  // the axes' current view

    // Given limits, and the default choices: every family with its labels.
    const auto given = redraw_skeleton(*chart.ax, ps::P_DEFAULT, {}, std::pair{5.0, 25.0}, std::pair{-3.0, 15.0});
    EXPECT_DOUBLE_EQ(lines(*chart.ax, C_SAT).front()->xdata().front(), 5.0);
    EXPECT_FALSE(lines(*chart.ax, C_ENTH).empty());
    EXPECT_FALSE(labels(*chart.ax).empty());
    EXPECT_EQ(remove_skeleton(*chart.ax), given.size());
    EXPECT_EQ(chart.ax->artists().size(), 1u);
}

TEST(PsychroSkeleton, GridIsClippedBelowTheSaturationCurveOfTheCurrentView) {
    Chart chart;
    chart.ax->grid(true, {.which = plot::Which::Both});
    reclip_grid(*chart.ax, ps::P_DEFAULT);
    const auto& clip = chart.ax->xaxis().grid(plot::Which::Major).clip_polygon;
    ASSERT_EQ(clip.size(), 262u);
    EXPECT_EQ(chart.ax->yaxis().grid(plot::Which::Major).clip_polygon, clip);
    EXPECT_TRUE(chart.ax->xaxis().grid(plot::Which::Minor).clip_polygon.empty());
    EXPECT_EQ(clip.front(), QPointF(-20, sat_gkg(-20, ps::P_DEFAULT)));
    EXPECT_EQ(clip[259], QPointF(60, 90));  // clamped to the top
    EXPECT_EQ(clip[260], QPointF(60, 0));
    EXPECT_EQ(clip[261], QPointF(-20, 0));

    // After a zoom the region is built for the new view.
    chart.ax->set_view({10, 30, 0, 20});
    reclip_grid(*chart.ax, 80.0);
    const auto& zoomed = chart.ax->xaxis().grid(plot::Which::Major).clip_polygon;
    EXPECT_EQ(zoomed.front(), QPointF(10, sat_gkg(10, 80.0)));
    for (const QPointF& q : zoomed) EXPECT_LE(q.y(), 20.0);
    EXPECT_EQ(zoomed.back(), QPointF(10, 0));
}

}  // namespace
}  // namespace tavoline::psychro_chart
