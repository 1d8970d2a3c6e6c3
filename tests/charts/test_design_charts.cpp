/*
 * Tests the degree-day and temperature-bin charts through the objects they draw instead of
 * comparing images. Each test fills or parses its values, draws them into a Figure, then picks
 * bars and labels out of the first Axes by artist type. Positions in data units can be read
 * straight after drawing. The legend test has to render first, because it compares pixel
 * rectangles that depend on layout.
 */
#include "charts/design_charts.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "charts/plot/export.h"
#include "charts/plot/legend.h"
#include "core/design_conditions.h"
#include "core/epw_io.h"
#include "core/not_a_number.h"
#include "support/epw_builder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

// Filters by dynamic type and keeps the order in which the axes list their artists, which the
// tests use to match bars and labels by index. The pointers stay owned by the axes, so the figure
// must outlive them.
template <class T>
std::vector<const T*> artists_of(const plot::Axes& ax) {
    std::vector<const T*> found;
    for (const plot::Artist* a : ax.artists())
        if (const auto* t = dynamic_cast<const T*>(a)) found.push_back(t);
    return found;
}

// Centre of a bar and its height.
std::pair<double, double> bar_at(const plot::Patch& bar) {
    const auto& poly = bar.polygons().front();
    // The top edge equals the height because the bars stand on zero.
    double x0 = poly[0].x(), x1 = x0, top = poly[0].y();
    for (const QPointF& p : poly) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        top = std::max(top, p.y());
    }
    return {(x0 + x1) / 2, top};
}

TEST(DesignChartsTest, MonthsWithoutCompleteDaysHaveNoBarsAndDoNotScaleTheAxis) {
    design_charts::MonthlyValues hdd{}, cdd{};
    hdd.fill(0.0);
    cdd.fill(0.0);
    hdd[0] = hdd[1] = cdd[0] = cdd[1] = NaN;  // a file that starts in March
    hdd[2] = 300.0;
    hdd[3] = 0.3;  // too small for a label
    cdd[6] = 120.0;
    plot::Figure figure(6, 3, 80);
    design_charts::draw_hdd_chart(figure, hdd, cdd, 10.0);
    const plot::Axes& ax = *figure.axes().front();

    const auto bars = artists_of<plot::Patch>(ax);
    // 12 months × 2 series less the 4 NaN values leaves 20. A month of zero still has a bar; a NaN
    // month has none.
    EXPECT_EQ(bars.size(), 20u);
    // Month index is the x position, with the HDD bar 0.2 to its left. February would end near 1.2
    // and March begins at 1.8, so 1.5 separates them.
    for (const plot::Patch* bar : bars) EXPECT_GT(bar_at(*bar).first, 1.5);
    EXPECT_DOUBLE_EQ(ax.ylim().first, 0.0);
    // The limit is 1.35 times the tallest bar, here 405; a NaN taken into that maximum could spoil
    // it.
    EXPECT_DOUBLE_EQ(ax.ylim().second, 1.35 * 300.0);
    EXPECT_EQ(ax.title(), u"月度 HDD/CDD（基准 10.0°C，日平均法）"_s);

    QStringList labels;
    for (const plot::Text* t : artists_of<plot::Text>(ax)) labels << t->text();
    // The zeros and the 0.3 are left unlabelled, and the HDD label comes before the CDD one.
    EXPECT_EQ(labels, (QStringList{u"300"_s, u"120"_s}));
    const auto hdd_label = artists_of<plot::Text>(ax).front();
    EXPECT_DOUBLE_EQ(hdd_label->position().y(), 300.0 + 3.0);
    EXPECT_DOUBLE_EQ(hdd_label->position().x(), 2.0 - 0.2);
}

// Whatever month stands tallest (a cold, a hot and a mild year), the legend covers no bar label.
TEST(DesignChartsTest, LegendLeavesEveryBarLabelFree) {
    // A list shorter than twelve leaves the remaining months at zero.
    const auto months = [](std::initializer_list<double> v) {
        design_charts::MonthlyValues out{};
        std::copy(v.begin(), v.end(), out.begin());
        return out;
    };
    struct Case {
        const char* name;
        design_charts::MonthlyValues hdd, cdd;
    };
    const Case cases[] = {
        {"cold", months({1000, 850, 700, 400, 150, 20, 0, 0, 60, 300, 600, 950}),
         months({0, 0, 0, 0, 20, 90, 160, 140, 40, 0, 0, 0})},
        {"hot", months({40, 20, 0, 0, 0, 0, 0, 0, 0, 0, 10, 30}),
         months({200, 240, 330, 400, 480, 520, 560, 550, 500, 420, 300, 220})},
        {"mild", months({300, 280, 250, 200, 150, 100, 100, 150, 200, 250, 280, 300}),
         months({100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot::Figure figure(6.4, 3.0, 100);
        design_charts::draw_hdd_chart(figure, c.hdd, c.cdd, 18.0);
        (void)plot::render_image(figure);
        const plot::Axes& ax = *figure.axes().front();
        // The legend's extent exists once the figure has been rendered, so the render above must
        // come before this check.
        ASSERT_TRUE(ax.current_legend() && ax.current_legend()->last_extent());
        const QRectF legend = *ax.current_legend()->last_extent();
        int labels = 0;
        for (const plot::Text* t : artists_of<plot::Text>(ax)) {
            const QRectF box = plot::text_box_px(ax, t->position(), t->text(), t->options()).boundingRect();
            EXPECT_FALSE(legend.intersects(box)) << t->text().toStdString() << " at x " << t->position().x();
            ++labels;
        }
        // Guards against a loop that passes because it found too few labels; the cold year, with
        // the fewest, has 15 non-zero values.
        EXPECT_GT(labels, 12);
    }
}

TEST(DesignChartsTest, NoCompleteDayLeavesAnEmptyUnitAxis) {
    design_charts::MonthlyValues none{};
    none.fill(NaN);
    plot::Figure figure(6, 3, 80);
    design_charts::draw_hdd_chart(figure, none, none, 18.3);
    const plot::Axes& ax = *figure.axes().front();
    EXPECT_TRUE(artists_of<plot::Patch>(ax).empty());
    // With no value to scale by, the peak is taken as 1, so the axis keeps a usable height.
    EXPECT_DOUBLE_EQ(ax.ylim().second, 1.35);
}

TEST(DesignChartsTest, FrequencyBarsSitOnTheirLowerEdgeColouredByRange) {
    // Dry bulbs from −3.4 to 2.2 °C over one day, then a hot afternoon.
    QTemporaryDir dir;
    const auto path = test::EpwBuilder::days(QDate(2001, 1, 1), 1)
                          .edit([](int record, QStringList& cells) {
                              // Records count from 1, so the first gives −3.4 and the 24th gives
                              // −3.4 + 5.6 × 23 / 23 = 2.2.
                              cells[6] = QString::number(-3.4 + (5.6 * (record - 1)) / 23.0, 'f', 2);
                          })
                          .write(dir);
    const EPWData data = epw_io::parse(path);
    plot::Figure figure(5, 3, 80);
    design_charts::draw_bin_chart(figure, design_conditions::temperature_histogram(data));
    const auto bars = artists_of<plot::Patch>(*figure.axes().front());
    // Flooring −3.4 gives −4 and flooring 2.2 gives 2, so one-degree bins from −4 to 2 make seven
    // bars.
    ASSERT_EQ(bars.size(), 7u);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double lower = -4.0 + double(i);
        EXPECT_DOUBLE_EQ(bar_at(*bars[i]).first, lower);
        EXPECT_EQ(bars[i]->options().facecolor, plot::Color(lower < 0 ? "#2d7ff9" : "#2ca02c")) << lower;
    }
    // The colour changes between the bins starting at 26 and 27.
    EXPECT_STREQ(design_charts::bin_color(26.0), "#2ca02c");
    EXPECT_STREQ(design_charts::bin_color(27.0), "#f5871f");
}

}  // namespace
}  // namespace tavoline
