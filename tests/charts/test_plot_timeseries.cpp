// Summary curves of one field; every kind is also written as PNG beside the test program
// (climate_figures/) to be looked at.

#include "charts/plot_timeseries.h"

#include "charts/plot/export.h"
#include "support/epw_builder.h"
#include "support/output_folder.h"
#include "support/test_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using namespace tavoline::plot_timeseries;
using test::EpwBuilder;
using ::testing::ElementsAre;

// Laid out as a page lays out its figure, then written to be looked at.
void save(plot::Figure& fig, const QString& name) {
    // Layout comes before the export because it sets the axes rectangle that the image is drawn
    // with.
    fig.tight_layout();
    plot::save_png(fig, tavoline::test::output_path(u"climate_figures"_s, name));
}

// Picks the curves out of the artists in the order the axes hold them, so index 0 is the first
// line added. The pointers belong to the axes; after another plot_summary on them the list has to
// be fetched again.
std::vector<const plot::Line2D*> lines_of(const plot::Axes& axes) {
    std::vector<const plot::Line2D*> out;
    for (const plot::Artist* a : axes.artists())
        if (const auto* l = dynamic_cast<const plot::Line2D*>(a)) out.push_back(l);
    return out;
}

// The two lists run in parallel: labels[i] is the text of the tick at at[i].
struct Ticks {
    std::vector<double> at;
    QStringList labels;
};

Ticks x_ticks(const plot::Axes& axes) {
    const plot::Axis& x = axes.xaxis();
    Ticks t;
    // The huge range stands in for the view limits, so the locator returns its whole set of ticks
    // and not a part chosen by the current view.
    t.at = x.major_locator()->ticks(-1e9, 1e9, {});
    t.labels = x.major_formatter()->labels(t.at);
    return t;
}

class SummaryCurves : public ::testing::Test {
protected:
    // Writes the built weather file into dir and parses it back, so the curves are fed by the real
    // reader and not by arrays filled in by hand.
    EPWData parse(const EpwBuilder& b) { return epw_io::parse(b.write(dir)); }
    QTemporaryDir dir;
    plot::Figure fig{9.0, 4.0, 100.0};
    // Has to be declared after fig, since members are initialised in order and the axes are
    // created by the figure.
    plot::Axes* ax = fig.add_subplot(1, 1, 1);
};

TEST_F(SummaryCurves, MonthlyCurvesInStyleOrderWithAGapForAnEmptyMonth) {
    EPWData data = parse(EpwBuilder::common_year());
    // Setting each March hour to 99.9, the missing code of this field, leaves the month without
    // usable values. Its mean must then be NaN, at index 2, while April at index 3 stays finite.
    for (Eigen::Index i = 0; i < data.n_rows; ++i)
        if (data.month[i] == 3) data.get("drybulb")[i] = 99.9;
    plot_summary(fig, *ax, data, u"drybulb"_s, {.mode = SummaryMode::monthly, .ylabel = u"干球温度 (°C)"_s});

    const auto lines = lines_of(*ax);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->options().label, u"最大"_s);
    EXPECT_EQ(lines[0]->options().color.qcolor().name(), u"#d62728"_s);
    EXPECT_EQ(lines[1]->options().label, u"最小"_s);
    EXPECT_EQ(lines[2]->options().label, u"平均"_s);
    EXPECT_EQ(lines[2]->options().linewidth, 1.4);
    // The empty month keeps its place on the axis. Dropping it would join February to April with a
    // straight line, whereas a NaN value breaks the curve.
    EXPECT_THAT(lines[2]->xdata(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    EXPECT_TRUE(std::isnan(lines[2]->ydata()[2]));
    EXPECT_TRUE(std::isfinite(lines[2]->ydata()[3]));
    EXPECT_LT(lines[1]->ydata()[0], lines[2]->ydata()[0]);
    EXPECT_LT(lines[2]->ydata()[0], lines[0]->ydata()[0]);

    // With no title given, the title is built from ylabel. The weekly test gives neither and gets
    // the field name, and the July test shows that an explicit title wins.
    EXPECT_EQ(ax->title(), u"干球温度 (°C) 时序统计"_s);
    EXPECT_EQ(ax->xaxis().label().text, u"月份"_s);
    ASSERT_NE(ax->current_legend(), nullptr);
    EXPECT_EQ(ax->current_legend()->options().fontsize, 8.0);
    const Ticks t = x_ticks(*ax);
    EXPECT_EQ(t.labels.size(), 12);
    EXPECT_EQ(t.labels.first(), u"1月"_s);
    save(fig, u"summary_monthly.png"_s);
}

TEST_F(SummaryCurves, WeeklyPointsStandAtTheirWeekAndTicksKeepToThem) {
    const EPWData year = parse(EpwBuilder::common_year());
    plot_summary(fig, *ax, year, u"drybulb"_s, {.mode = SummaryMode::weekly});
    EXPECT_EQ(lines_of(*ax).front()->xdata().size(), 52u);
    Ticks t = x_ticks(*ax);
    // Each position matches the days before the month divided by 7 and rounded: 31 / 7 = 4.4 gives
    // 4 for February, 90 / 7 = 12.9 gives 13 for April, and 334 / 7 = 47.7 gives 48 for December.
    EXPECT_EQ(t.at, std::vector<double>({0, 4, 8, 13, 17, 22, 26, 30, 35, 39, 43, 48}));
    EXPECT_EQ(t.labels.last(), u"12月"_s);
    EXPECT_EQ(ax->xaxis().label().text, u"月份（周）"_s);
    EXPECT_EQ(ax->title(), u"drybulb 时序统计"_s);
    save(fig, u"summary_weekly.png"_s);

    // 2001 begins on a Monday: six whole ISO weeks from 1 January.
    plot_summary(fig, *ax, parse(EpwBuilder::days(QDate(2001, 1, 1), 42)), u"drybulb"_s, {.mode = SummaryMode::weekly});
    t = x_ticks(*ax);
    // Six weeks stand at 0 to 5, so the January and February ticks fit and the March tick at 8
    // falls away.
    EXPECT_EQ(t.at, std::vector<double>({0, 4}));
    EXPECT_EQ(t.labels, QStringList({u"1月"_s, u"2月"_s}));

    // Weeks 27 to 32 of a summer period stand at 26 to 31 and keep the July and August ticks.
    plot_summary(fig, *ax, parse(EpwBuilder::days(QDate(2001, 7, 2), 42)), u"drybulb"_s, {.mode = SummaryMode::weekly});
    EXPECT_EQ(lines_of(*ax).front()->xdata().front(), 26.0);
    t = x_ticks(*ax);
    EXPECT_EQ(t.at, std::vector<double>({26, 30}));
    EXPECT_EQ(t.labels, QStringList({u"7月"_s, u"8月"_s}));
}

TEST_F(SummaryCurves, DailyRangeSpansTheDaysSelected) {
    // July alone: days 182 to 212 of the year, no empty January to June before them.
    const EPWData summer = parse(EpwBuilder::days(QDate(2001, 7, 1), 31));
    plot_summary(fig, *ax, summer, u"drybulb"_s, {.mode = SummaryMode::daily, .title = u"七月"_s, .color = u"#9467bd"_s});
    // In a common year 181 days come before 1 July, so July runs from 181 + 1 = 182 to 181 + 31 =
    // 212.
    EXPECT_EQ(ax->xlim(), std::make_pair(182.0, 212.0));
    EXPECT_EQ(ax->title(), u"七月"_s);
    EXPECT_EQ(lines_of(*ax).back()->options().color.qcolor().name(), u"#9467bd"_s);
    EXPECT_EQ(x_ticks(*ax).at.front(), 182.0);
    save(fig, u"summary_daily_july.png"_s);
}

TEST_F(SummaryCurves, AllSwitchesOffLeaveAFramedEmptyChart) {
    plot_summary(fig, *ax, parse(EpwBuilder::days(QDate(2001, 7, 1), 3)), u"drybulb"_s,
                 {.mode = SummaryMode::daily, .mean = false, .max = false, .min = false});
    EXPECT_TRUE(lines_of(*ax).empty());
    EXPECT_EQ(ax->current_legend(), nullptr);
    // With no curve to take a range from, the axis falls back to the whole year, although the data
    // covers three days of July.
    EXPECT_EQ(ax->xlim(), std::make_pair(1.0, 365.0));
    EXPECT_TRUE(ax->xaxis().grid().visible);
    EXPECT_EQ(x_ticks(*ax).labels.size(), 12);
    EXPECT_FALSE(ax->title().isEmpty());
}

// Pixels of `color` inside the axes: what a curve leaves on the image.
int pixels_of(const plot::Figure& fig, const plot::Axes& ax, const QColor& color) {
    const QImage image = plot::render_image(fig);
    // The inset of 2 pixels on each side keeps the frame of the axes out of the count.
    const QRect inside = fig.axes_rect_px(ax).toRect().adjusted(2, 2, -2, -2);
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added, which lets slightly blended pixels count:
            // 10 off in each channel gives 30 and passes, 15 off in each gives 45 and does not.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 40)
                ++n;
        }
    return n;
}

// A curve of one point (one month, one week or one day chosen) is a line of no length: only
// its markers show it, and a curve of months apart needs them as much. Longer runs stay lines.
TEST_F(SummaryCurves, ASinglePointIsDrawnAsAMarker) {
    EPWData january_and_july = parse(EpwBuilder::common_year());
    // Leaves two months with values and five empty months between them, so neither point has a
    // neighbour to be joined to.
    for (Eigen::Index i = 0; i < january_and_july.n_rows; ++i)
        if (january_and_july.month[i] != 1 && january_and_july.month[i] != 7) january_and_july.get("drybulb")[i] = 99.9;
    const EPWData july = parse(EpwBuilder::days(QDate(2001, 7, 1), 31));
    const EPWData one_day = parse(EpwBuilder::days(QDate(2001, 7, 2), 1));
    const struct {
        const char* name;
        const EPWData& data;
        SummaryMode mode;
        // Counts the empty places as well: July by month still has 12 points, one of them with a
        // value. July by week has 6, from 1 day in the week ending on the 1st, 4 whole weeks and 2
        // days in the last.
        std::size_t points;
        bool markers;
    } cases[] = {
        {"July by month", july, SummaryMode::monthly, 12, true},
        {"January and July by month", january_and_july, SummaryMode::monthly, 12, true},
        {"one day by week", one_day, SummaryMode::weekly, 1, true},
        {"one day by day", one_day, SummaryMode::daily, 1, true},
        {"July by week", july, SummaryMode::weekly, 6, false},  // 1 July 2001 is a Sunday
        {"July by day", july, SummaryMode::daily, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plot_summary(fig, *ax, c.data, u"drybulb"_s, {.mode = c.mode, .ylabel = u"干球温度 (°C)"_s});
        const auto lines = lines_of(*ax);
        ASSERT_EQ(lines.size(), 3u);
        for (const plot::Line2D* line : lines) {
            EXPECT_EQ(line->xdata().size(), c.points);
            EXPECT_EQ(line->options().marker != plot::Marker::None, c.markers) << line->options().label.toStdString();
        }
    }

    // On the image: July's three points of one month, each in its colour (over white at its
    // alpha), inside the axes.
    plot_summary(fig, *ax, july, u"drybulb"_s, {.mode = SummaryMode::monthly, .ylabel = u"干球温度 (°C)"_s});
    fig.tight_layout();
    for (const plot::Line2D* line : lines_of(*ax)) {
        // NaN means that no alpha was set, and the curve then counts as opaque.
        const double alpha = std::isnan(line->options().alpha) ? 1.0 : line->options().alpha;
        const QColor c = line->options().color.qcolor();
        // Gives the channel value that remains on a white ground: a channel of 100 at alpha 0.8
        // becomes 80 + 51 = 131. Searching for the pure colour would miss a translucent marker.
        const auto over_white = [&](int v) { return int(std::lround(alpha * v + (1.0 - alpha) * 255.0)); };
        EXPECT_GT(pixels_of(fig, *ax, QColor(over_white(c.red()), over_white(c.green()), over_white(c.blue()))), 12)
            << line->options().label.toStdString();
    }
    save(fig, u"summary_one_month.png"_s);
}

TEST_F(SummaryCurves, RealFileEveryKind) {
    const auto path = test::test_data_file(u"tokyo.epw"_s);
    if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    const EPWData data = epw_io::parse(*path);
    plot_summary(fig, *ax, data, u"drybulb"_s, {.mode = SummaryMode::daily, .ylabel = u"干球温度 (°C)"_s});
    save(fig, u"summary_tokyo_daily.png"_s);
    plot_summary(fig, *ax, data, u"wind_speed"_s, {.mode = SummaryMode::weekly, .ylabel = u"风速 (m/s)"_s});
    save(fig, u"summary_tokyo_weekly.png"_s);
    plot_summary(fig, *ax, data, u"rh"_s, {.mode = SummaryMode::monthly, .ylabel = u"相对湿度 (%)"_s});
    save(fig, u"summary_tokyo_monthly.png"_s);
    // Three plots were drawn on the same axes, so a count of 3 also shows that each one replaced
    // the curves before it.
    EXPECT_EQ(lines_of(*ax).size(), 3u);
}

}  // namespace
