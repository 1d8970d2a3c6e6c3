// The chart skeleton as line data: families, their geometry at several pressures and views,
// clipping to the view, labels and their boxes, rebuilding, the grid clipped below saturation and
// the humidity-ratio ticks of the styled chart.

#include "charts/psychro_chart.h"

#include "charts/plot/figure.h"
#include "charts/plot_psychro.h"
#include "core/psychrometrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <tuple>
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

struct SkeletonChart {
    std::unique_ptr<Figure> fig = std::make_unique<Figure>(10.0, 7.0, 100.0);
    Axes* ax = fig->add_subplot(1, 1, 1);

    explicit SkeletonChart(const View& v = kFull) { ax->set_view(v); }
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

// The wet bulb of the family a wet-bulb line belongs to, found from its first sample.
std::optional<int> wet_bulb_of(const Line2D& l, double p) {
    for (int twb = -40; twb <= 35; twb += 5) {
        if (std::abs(ps::humidity_ratio(l.xdata()[0], double(twb), p) * 1000.0 - l.ydata()[0]) < 1e-9) return twb;
    }
    return std::nullopt;
}

// The views and pressures the clipping and label checks run over: the widest view, a fitted
// summer, a zoom whose bottom cuts the saturation curve, a winter hour and a raised bottom.
struct ViewCase {
    View v;
    double p;
};
const ViewCase kViews[] = {
    {kFull, 101.325}, {{-20, 38, 0, 30}, 101.325}, {{18, 36, 4, 22}, 101.325}, {{10, 30, 8, 20}, 101.325},
    {{-8, 4, 0.5, 4}, 101.325}, {{-20, 60, 2, 90}, 80.0}, {{0, 40, 0, 40}, 40.0},
};

testing::Message describe(const ViewCase& c) {
    return testing::Message() << c.p << " kPa, view " << c.v.x0 << ".." << c.v.x1 << " x " << c.v.y0 << ".." << c.v.y1;
}

TEST(PsychroSkeleton, LayerSetsChooseTheFamilies) {
    struct Case {
        const char* name;
        std::optional<QStringList> layers;
        int rh, enthalpy, wetbulb;
        bool volume;
    };
    const Case cases[] = {
        {"all by default", std::nullopt, 9, 19, 12, true},
        {"rh only", QStringList{QStringLiteral("rh")}, 9, 0, 0, false},
        {"none", QStringList{}, 0, 0, 0, false},
        {"two, unknown names ignored", QStringList{QStringLiteral("volume"), QStringLiteral("wetbulb"), QStringLiteral("x")},
         0, 0, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletonChart chart;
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
    SkeletonChart chart;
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

TEST(PsychroSkeleton, EnthalpyFamilyCoversEveryEnthalpyInTheView) {
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(describe(c));
        SkeletonChart chart(c.v);
        chart.draw(c.p, QStringList{QStringLiteral("enthalpy")});
        // Enthalpy grows with both coordinates: below saturation the lowest lies on the bottom
        // edge, the highest on the top edge or the saturation curve.
        double h_lo = HUGE_VAL, h_hi = -HUGE_VAL;
        for (int i = 0; i <= 4000; ++i) {
            const double t = c.v.x0 + (c.v.x1 - c.v.x0) * i / 4000.0;
            const double w = std::min(c.v.y1, sat_gkg(t, c.p));
            if (w < c.v.y0) continue;
            h_lo = std::min(h_lo, ps::enthalpy_from_humidity_ratio(t, c.v.y0 / 1000.0));
            h_hi = std::max(h_hi, ps::enthalpy_from_humidity_ratio(t, w / 1000.0));
        }
        std::vector<int> hs, expected;
        for (const Line2D* l : lines(*chart.ax, C_ENTH)) hs.push_back(int(std::lround(dry_air_end(*l) * ps::C_PA)));
        // A line through a corner only touches the view.
        for (int h = -40; h <= std::min(160.0, h_hi - 1e-9); h += 10) {
            if (h > h_lo + 1e-9) expected.push_back(h);
        }
        EXPECT_EQ(hs, expected);
    }
    // The summer hours of the widest view lie up to 85 kJ/kg; the family runs on to its cap.
    SkeletonChart full;
    full.draw(ps::P_DEFAULT, QStringList{QStringLiteral("enthalpy")});
    const auto family = lines(*full.ax, C_ENTH);
    ASSERT_FALSE(family.empty());
    EXPECT_EQ(std::lround(dry_air_end(*family.front()) * ps::C_PA), -20);
    EXPECT_EQ(std::lround(dry_air_end(*family.back()) * ps::C_PA), 160);
}

// Every family, sample by sample, lies where the engine puts it at this pressure and view.
void expect_lines_at_pressure(const Axes& ax, double p, const View& v) {
    const auto sat = lines(ax, C_SAT);
    ASSERT_EQ(sat.size(), 1u);
    for (std::size_t i = 0; i < sat[0]->xdata().size(); ++i) {
        const double x = sat[0]->xdata()[i];
        EXPECT_DOUBLE_EQ(sat[0]->ydata()[i], sat_gkg(x, p)) << x;
    }
    for (const Line2D* l : lines(ax, C_RH)) {
        const double rh = std::round(ps::vapour_pressure_from_humidity_ratio_kPa(l->ydata()[0] / 1000.0, p) /
                                     ps::sat_pressure_kPa(l->xdata()[0]) * 10) / 10;
        for (std::size_t i = 0; i < l->xdata().size(); i += 17) {
            const double x = l->xdata()[i];
            EXPECT_DOUBLE_EQ(l->ydata()[i], ps::humidity_ratio_from_relative_humidity(x, p, rh) * 1000.0);
        }
    }
    for (const Line2D* l : lines(ax, C_WB)) {
        const auto family = wet_bulb_of(*l, p);
        ASSERT_TRUE(family);
        const double twb = *family;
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
            SkeletonChart chart(v);
            chart.draw(p);
            expect_lines_at_pressure(*chart.ax, p, v);
        }
    }
}

TEST(PsychroSkeleton, LowerPressureLiftsAndShiftsTheLines) {
    SkeletonChart standard, low;
    standard.draw(101.325);
    low.draw(80.0);
    // The 50 % line near 20 °C rises with (p − pw) in the ratio of the two pressures.
    const auto rh50 = [](const SkeletonChart& c) { return lines(*c.ax, C_RH)[4]; };
    const auto at20 = [](const Line2D* l) { return std::pair{l->xdata()[80], l->ydata()[80]}; };  // 20.25 °C
    const auto [x_std, w_std] = at20(rh50(standard));
    const auto [x_low, w_low] = at20(rh50(low));
    EXPECT_EQ(x_std, x_low);
    const double pw_x = 0.5 * ps::sat_pressure_kPa(x_std);
    EXPECT_NEAR(w_low / w_std, (101.325 - pw_x) / (80.0 - pw_x), 1e-9);
    EXPECT_GT(w_low / w_std, 1.2);

    // Volume lines move to warmer air at lower pressure: the lowest in view is 0.92 m³/kg, not 0.72.
    const auto lowest_volume = [](const SkeletonChart& c, double p) {
        double lowest = 10;
        for (const Line2D* l : lines(*c.ax, C_VOL)) lowest = std::min(lowest, ps::R_DA * (dry_air_end(*l) + 273.15) / p);
        return lowest;
    };
    EXPECT_NEAR(lowest_volume(standard, 101.325), 0.72, 1e-9);
    EXPECT_NEAR(lowest_volume(low, 80.0), 0.92, 1e-9);

    // Enthalpy lines keep their dry-air ends and meet saturation at lower dry bulbs.
    const auto h40 = [](const SkeletonChart& c) {
        for (const Line2D* l : lines(*c.ax, C_ENTH)) {
            if (std::lround(dry_air_end(*l) * ps::C_PA) == 40) return l->xdata()[0];
        }
        return 0.0;
    };
    EXPECT_LT(h40(low), h40(standard) - 1.0);
}

bool in_view(QPointF q, const View& v) {
    constexpr double e = 1e-9;
    return q.x() >= v.x0 - e && q.x() <= v.x1 + e && q.y() >= v.y0 - e && q.y() <= v.y1 + e;
}

// Whether the segment a–b runs along one of the view's edges.
bool along_an_edge(QPointF a, QPointF b, const View& v) {
    const auto on = [](double p, double q, double edge) { return std::abs(p - edge) < 1e-9 && std::abs(q - edge) < 1e-9; };
    return on(a.x(), b.x(), v.x0) || on(a.x(), b.x(), v.x1) || on(a.y(), b.y(), v.y0) || on(a.y(), b.y(), v.y1);
}

TEST(PsychroSkeleton, EveryLineIsClippedToTheViewNeverClamped) {
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(describe(c));
        SkeletonChart chart(c.v);
        chart.draw(c.p);
        int drawn = 0;
        for (const Artist* a : chart.ax->artists()) {
            if (const auto* l = dynamic_cast<const Line2D*>(a)) {
                ++drawn;
                ASSERT_GE(l->xdata().size(), 2u);
                for (std::size_t i = 0; i < l->xdata().size(); ++i) {
                    const QPointF q(l->xdata()[i], l->ydata()[i]);
                    EXPECT_TRUE(in_view(q, c.v)) << q.x() << ", " << q.y();
                    if (i > 0) {
                        EXPECT_FALSE(along_an_edge({l->xdata()[i - 1], l->ydata()[i - 1]}, q, c.v))
                            << l->options().color.hex().toStdString() << " at " << q.x() << ", " << q.y();
                    }
                }
            }
            if (const auto* f = dynamic_cast<const Patch*>(a)) {
                for (const auto& polygon : f->polygons()) {
                    for (const QPointF& q : polygon) EXPECT_TRUE(in_view(q, c.v)) << q.x() << ", " << q.y();
                }
            }
        }
        EXPECT_GT(drawn, 10);
    }
    // The bottom of this zoom cuts the saturation curve at 10.6 °C: the curve starts there, on
    // the edge, rather than lying along the bottom from 10 °C.
    SkeletonChart zoomed({10, 30, 8, 20});
    zoomed.draw(ps::P_DEFAULT);
    const Line2D& sat = *lines(*zoomed.ax, C_SAT).front();
    EXPECT_NEAR(sat.ydata().front(), 8.0, 1e-9);
    EXPECT_GT(sat.xdata().front(), 10.5);
    EXPECT_NEAR(sat.ydata().back(), 20.0, 1e-9);
    // The fill above saturation covers the columns left of that point from the bottom up.
    const auto* fill = dynamic_cast<const Patch*>(zoomed.ax->artists().front());
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(fill->polygons().size(), 1u);
    const QPolygonF region(QList<QPointF>(fill->polygons()[0].begin(), fill->polygons()[0].end()));
    EXPECT_TRUE(region.containsPoint({10.2, 8.5}, Qt::OddEvenFill));
    EXPECT_TRUE(region.containsPoint({20, 19.5}, Qt::OddEvenFill));
    EXPECT_FALSE(region.containsPoint({20, 9}, Qt::OddEvenFill));

    // A view wholly above saturation is all fill; one wholly below it has none.
    SkeletonChart over({-20, -10, 5, 10}), under({30, 40, 0, 5});
    over.draw(ps::P_DEFAULT);
    under.draw(ps::P_DEFAULT);
    EXPECT_EQ(fills(*over.ax), 1);
    EXPECT_EQ(fills(*under.ax), 0);
    EXPECT_TRUE(lines(*over.ax, C_SAT).empty());
}

TEST(PsychroSkeleton, WetBulbLinesEndWhereTheyMeetDryAir) {
    for (const auto& [v, first, last] : {std::tuple{kFull, -20, 35}, {View{-20, 30, 0, 30}, -20, 25}, {View{-8, 4, 0.5, 4}, -10, 0}}) {
        // The 30 °C line would touch the right edge of the second view in one point only.
        SCOPED_TRACE(testing::Message() << v.x0 << ".." << v.x1);
        SkeletonChart chart(v);
        chart.draw(ps::P_DEFAULT, QStringList{QStringLiteral("wetbulb")});
        std::vector<int> family, expected;
        for (int t = first; t <= last; t += 5) expected.push_back(t);
        for (const Line2D* l : lines(*chart.ax, C_WB)) {
            const auto twb = wet_bulb_of(*l, ps::P_DEFAULT);
            ASSERT_TRUE(twb);
            family.push_back(*twb);
            const double x = l->xdata().back(), y = l->ydata().back();
            if (x >= v.x1 - 1e-9 || y > 1e-9) continue;  // leaves through the right or the raised bottom edge
            // On W = 0, and just where the psychrometric equation reaches it.
            EXPECT_NEAR(y, 0.0, 1e-9);
            EXPECT_GT(ps::humidity_ratio(x - 0.05, double(*twb), ps::P_DEFAULT), 0.0) << *twb;
            EXPECT_EQ(ps::humidity_ratio(x + 0.05, double(*twb), ps::P_DEFAULT), 0.0) << *twb;
        }
        EXPECT_EQ(family, expected);
    }
}

// The line of the label's family that the label's anchor lies on, with the value it carries.
std::optional<double> value_of_line_under(const Text& t, const Axes& ax, double p) {
    const QString s = t.text();
    const char* colour = s.endsWith(u'%') ? C_RH : s.endsWith(QStringLiteral("°C")) ? C_WB : s.contains(u'.') ? C_VOL : C_ENTH;
    for (const Line2D* l : lines(ax, colour)) {
        for (std::size_t i = 1; i < l->xdata().size(); ++i) {
            const QPointF a(l->xdata()[i - 1], l->ydata()[i - 1]), b(l->xdata()[i], l->ydata()[i]), q = t.position();
            const QPointF d = b - a;
            const double f = std::clamp(QPointF::dotProduct(q - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
            const QPointF gap = q - (a + f * d);
            if (std::hypot(gap.x(), gap.y()) > 1e-7) continue;
            if (colour == C_RH) return std::round(ps::relative_humidity_from_humidity_ratio(a.x(), p, a.y() / 1000) * 100);
            if (colour == C_WB) return wet_bulb_of(*l, p);
            if (colour == C_VOL) return ps::R_DA * (dry_air_end(*l) + 273.15) / p;
            return dry_air_end(*l) * ps::C_PA;
        }
    }
    return std::nullopt;
}

TEST(PsychroSkeleton, LabelsSitOnTheirLinesInsideTheAxesAndApart) {
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(describe(c));
        SkeletonChart chart(c.v);
        chart.draw(c.p);
        const auto texts = labels(*chart.ax);
        ASSERT_GE(texts.size(), 8u);
        const QRectF frame = chart.ax->pixel_rect();
        std::vector<QPolygonF> boxes;
        for (const Text* t : texts) {
            const std::string name = t->text().toStdString();
            EXPECT_GE(t->options().font.size, 8.0) << name;
            EXPECT_TRUE(t->options().clip_on);
            EXPECT_EQ(t->options().zorder, 5);
            EXPECT_GE(t->options().rotation, -90.0);
            EXPECT_LE(t->options().rotation, 90.0);
            const auto value = value_of_line_under(*t, *chart.ax, c.p);
            ASSERT_TRUE(value) << name << " lies on no line of its family";
            QString digits = t->text();
            digits.remove(u'%').remove(QStringLiteral("°C"));
            EXPECT_NEAR(*value, digits.toDouble(), 1e-6) << name;

            boxes.push_back(plot::text_box_px(*chart.ax, t->position(), t->text(), t->options()));
            for (const QPointF& q : boxes.back()) EXPECT_TRUE(frame.contains(q)) << name;
            for (const Line2D* sat : lines(*chart.ax, C_SAT)) {
                for (std::size_t i = 0; i < sat->xdata().size(); ++i) {
                    EXPECT_FALSE(boxes.back().containsPoint(chart.ax->data_to_pixel({sat->xdata()[i], sat->ydata()[i]}),
                                                            Qt::OddEvenFill))
                        << name << " lies on the saturation curve";
                }
            }
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(boxes[i].intersects(boxes[j]))
                    << texts[i]->text().toStdString() << " / " << texts[j]->text().toStdString();
            }
        }
    }

    SkeletonChart chart;
    chart.draw(ps::P_DEFAULT);
    const QStringList all = label_texts(*chart.ax);
    for (const char* s : {"10%", "50%", "80%", "20", "40", "80", "160", "0.80", "0.86", "1.00", "10°C", "20°C", "35°C"}) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(s))) << s << " among " << all.join(u' ').toStdString();
    }
    // A winter hour labels the wet bulbs below freezing, and its low enthalpies.
    SkeletonChart winter({-8, 4, 0.5, 4});
    winter.draw(ps::P_DEFAULT);
    const QStringList cold = label_texts(*winter.ax);
    for (const char* s : {"-10°C", "-5°C", "0°C", "0", "10", "0.76"}) {
        EXPECT_TRUE(cold.contains(QString::fromUtf8(s))) << s << " among " << cold.join(u' ').toStdString();
    }
    for (const Text* t : labels(*chart.ax)) {
        if (t->text() != QStringLiteral("50%")) continue;
        EXPECT_EQ(t->options().color.hex(), QStringLiteral("#064db0"));
        // The line rises to the right: so does its label, at its angle on screen.
        EXPECT_GT(t->options().rotation, 10);
    }
    SkeletonChart bare;
    bare.draw(ps::P_DEFAULT, std::nullopt, false);
    EXPECT_TRUE(labels(*bare.ax).empty());

    // A second draw on the same axes places its labels afresh, not against the first draw's.
    const std::size_t first_count = labels(*chart.ax).size();
    remove_skeleton(*chart.ax);
    chart.draw(ps::P_DEFAULT);
    EXPECT_EQ(labels(*chart.ax).size(), first_count);
}

TEST(PsychroSkeleton, LabelsGiveWayToTheLabelsPlacedBefore) {
    // Wet-bulb labels, placed last, drawn alone take spots that earlier labels hold in the whole chart.
    SkeletonChart alone, both;
    alone.draw(ps::P_DEFAULT, QStringList{QStringLiteral("wetbulb")});
    both.draw(ps::P_DEFAULT);
    const auto position_of = [](const Axes& ax, const QString& s) -> std::optional<QPointF> {
        for (const Text* t : labels(ax)) {
            if (t->text() == s) return t->position();
        }
        return std::nullopt;
    };
    int moved = 0;
    for (const Text* t : labels(*alone.ax)) {
        const auto other = position_of(*both.ax, t->text());
        moved += !other || *other != t->position() ? 1 : 0;
    }
    EXPECT_GT(moved, 0);
    // The relative-humidity labels, placed first, stand where they stand alone.
    SkeletonChart rh_only;
    rh_only.draw(ps::P_DEFAULT, QStringList{QStringLiteral("rh")});
    for (const Text* t : labels(*rh_only.ax)) EXPECT_EQ(position_of(*both.ax, t->text()), t->position());
}

TEST(PsychroSkeleton, RedrawReplacesTheSkeletonWithTheGivenChoices) {
    SkeletonChart chart;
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
    // The axes' current view: the curve leaves it through the top edge, before 30 °C.
    EXPECT_NEAR(lines(*chart.ax, C_SAT).front()->ydata().back(), 20.0, 1e-9);
    EXPECT_LT(lines(*chart.ax, C_SAT).front()->xdata().back(), 30.0);

    // Given limits, and the default choices: every family with its labels.
    const auto given = redraw_skeleton(*chart.ax, ps::P_DEFAULT, {}, std::pair{5.0, 25.0}, std::pair{-3.0, 15.0});
    EXPECT_DOUBLE_EQ(lines(*chart.ax, C_SAT).front()->xdata().front(), 5.0);
    EXPECT_FALSE(lines(*chart.ax, C_ENTH).empty());
    EXPECT_FALSE(labels(*chart.ax).empty());
    EXPECT_EQ(remove_skeleton(*chart.ax), given.size());
    EXPECT_EQ(chart.ax->artists().size(), 1u);
}

TEST(PsychroSkeleton, GridIsClippedBelowTheSaturationCurveOfTheCurrentView) {
    SkeletonChart chart;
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

// The ticks of the styled chart as the axes lays them out: a low or narrow view still gets four
// labelled ticks, a tall or wide one keeps the 5-unit step, a short axis thins its labels.
TEST(PsychroSkeleton, AxesKeepEnoughLabelledTicksInEveryView) {
    struct Case {
        bool vertical;
        double v0, v1, fig_in, step;
    };
    const Case cases[] = {
        {true, 0, 5, 7, 1},    {true, 0, 2, 7, 0.5},  {true, 0, 30, 7, 5},    {true, 0, 50, 7, 5},
        {true, 0, 90, 7, 5},   {true, 8, 20, 7, 2},   {true, 0, 90, 3, 10},   {true, 0, 0.4, 7, 0.1},
        {false, -20, 60, 10, 5}, {false, 2, 40, 10, 5}, {false, -18, -7, 10, 2}, {false, 20, 23, 10, 1}, {false, 20, 22, 10, 0.5},
        {false, -20, 60, 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.vertical ? "y " : "x ") << c.v0 << ".." << c.v1 << ", figure "
                                        << c.fig_in << " in");
        Figure fig(c.vertical ? 10.0 : c.fig_in, c.vertical ? c.fig_in : 7.0, 100.0);
        Axes* ax = fig.add_subplot(1, 1, 1);
        plot_psychro(fig, *ax, Eigen::ArrayXd(), {.rh = Eigen::ArrayXd(), .title = QStringLiteral("焓湿图")});
        ax->set_view(c.vertical ? View{-20, 60, c.v0, c.v1} : View{c.v0, c.v1, 0, 30});
        const plot::Axis& axis = c.vertical ? ax->yaxis() : ax->xaxis();
        const double length_px = c.vertical ? ax->pixel_rect().height() : ax->pixel_rect().width();
        plot::TickSpace space{.axis_length_pt = length_px * 72.0 / fig.dpi(),
                              .label_size_pt = axis.major().labelsize,
                              .vertical = c.vertical};
        std::vector<double> major;
        for (double t : axis.major_locator()->ticks(c.v0, c.v1, space)) {
            if (t >= c.v0 - 1e-9 && t <= c.v1 + 1e-9) major.push_back(t);
        }
        ASSERT_GE(major.size(), 4u);
        EXPECT_NEAR(major.front(), std::ceil(c.v0 / c.step - 1e-9) * c.step, 1e-9);
        for (std::size_t i = 1; i < major.size(); ++i) EXPECT_NEAR(major[i] - major[i - 1], c.step, 1e-9);
        EXPECT_GT(major.back() + c.step, c.v1);
        // Labels of a fine step must not round into each other ("0", "0", "1").
        QStringList texts = axis.major_formatter()->labels(major);
        EXPECT_EQ(texts.removeDuplicates(), 0) << texts.join(u' ').toStdString();
    }
}

}  // namespace
}  // namespace tavoline::psychro_chart
