// The time-series charts: what each drawing reports and the refusals it must make.

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "charts/plot/export.h"
#include "charts/plot/render_context.h"
#include "charts/timeseries_charts.h"
#include "core/data_quality.h"
#include "core/epw_io.h"
#include "support/epw_builder.h"
#include "support/legend_cover.h"
#include "support/output_folder.h"
#include "support/test_data.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

namespace tch = timeseries_charts;

// Builds a year of 8760 hourly records, writes it as an EPW file and reads it back, so the charts
// get data that went through the real parser. The edit is called with a record number that counts
// from 1 and the record's cells as text; cell 6 is the dry bulb temperature and cell 13 the global
// horizontal radiation. The temporary folder goes away on return, so the parsed data cannot depend
// on the file.
std::shared_ptr<const EPWData> year(const test::EpwBuilder::RecordEdit& edit = {}) {
    QTemporaryDir dir;
    auto b = test::EpwBuilder::common_year();
    if (edit) b.edit(edit);
    return std::make_shared<const EPWData>(epw_io::parse(b.write(dir)));
}

// The mode is the label text, looked up in CHART_MODES, so a misspelt label fails here and not in
// the drawing. View and filtered point to the same data, which stands for a chart with no filter
// set. The label is just the field's key; tests that look at titles or units set their own.
tch::ChartRequest request(const std::shared_ptr<const EPWData>& data, const QString& mode,
                          const QString& field = QStringLiteral("drybulb")) {
    tch::ChartRequest r;
    r.mode = label_key(tch::CHART_MODES, mode).value();
    r.field = field;
    r.label = field;
    r.view = r.filtered = data;
    r.period_text = QStringLiteral("全年");
    return r;
}

TEST(TimeseriesCharts, RangeEdgesAndCounts) {
    // Edges run in whole steps until they reach the upper limit: 50 / 3 needs 17 intervals, hence
    // 18 edges, and the last one is -10 + 17 * 3 = 41, past the 40 asked for.
    const auto edges = tch::range_edges(-10, 40, 3);
    ASSERT_EQ(edges.size(), 18u);
    EXPECT_EQ(edges.front(), -10);
    EXPECT_EQ(edges.back(), 41);
    // 40.5 falls in the last interval, 41.5 in none.
    const auto data = year([](int record, QStringList& cells) {
        cells[6] = record == 1 ? QStringLiteral("40.5") : record == 2 ? QStringLiteral("41.5") : QStringLiteral("0.0");
    });
    plot::Figure fig(10, 6);
    auto r = request(data, QStringLiteral("范围检测"));
    // Only the step is set; the limits keep the request's defaults. The expected start of the last
    // row, 38 = -10 + 16 * 3, fits the edges above.
    r.rng_step = 3;
    const auto out = tch::draw(fig, r);
    ASSERT_TRUE(out.range_rows);
    // Intervals without hours get no row. What remains is -1 to 2 with all the 0.0 values and 38
    // to 41 with the single 40.5.
    ASSERT_EQ(out.range_rows->size(), 2u);
    EXPECT_EQ(out.range_rows->back().lo, 38);
    EXPECT_EQ(out.range_rows->back().hours, 1);
    EXPECT_EQ(out.xfmt, tch::HoverCode::none);
}

// The limits and step ask for 100998 / 0.1 = 1009980 intervals. The refusal is a result that is
// present but has no rows, so code that reads range_rows needs no special case for it.
TEST(TimeseriesCharts, RangeTestRefusesAMillionIntervals) {
    plot::Figure fig(10, 6);
    auto r = request(year(), QStringLiteral("范围检测"));
    r.rng_lo = -999;
    r.rng_hi = 99999;
    r.rng_step = 0.1;
    const auto out = tch::draw(fig, r);
    ASSERT_TRUE(out.range_rows);
    EXPECT_TRUE(out.range_rows->empty());
}

// The limits of a between condition are inclusive and are never swapped: 30 to 25 matches nothing,
// not even 27, and its text keeps the order given. Numbers drop a decimal part that is zero, so
// 25.0 reads 25.
TEST(TimeseriesCharts, ThresholdConditions) {
    EXPECT_EQ(tch::threshold_text(tch::ThresholdCondition::above, 25.0, 30.0), QStringLiteral("> 25"));
    EXPECT_EQ(tch::threshold_text(tch::ThresholdCondition::between, 30.0, 25.5), QStringLiteral("30 ~ 25.5"));
    EXPECT_FALSE(tch::threshold_matches(tch::ThresholdCondition::between, 30, 25, 27));
    EXPECT_TRUE(tch::threshold_matches(tch::ThresholdCondition::between, 25, 30, 30));
    plot::Figure fig(10, 6);
    auto r = request(year(), QStringLiteral("阈值测试"));
    r.thr_cond = tch::ThresholdCondition::between;
    r.thr_lo = 30;
    r.thr_hi = 25;
    // Reversed limits give a result of zero hours and zero share, not a missing result.
    const auto out = tch::draw(fig, r);
    ASSERT_TRUE(out.thr_result);
    EXPECT_EQ(out.thr_result->hours, 0);
    EXPECT_EQ(out.thr_result->share, 0.0);
    EXPECT_EQ(out.xfmt, tch::HoverCode::ts_full);
}

TEST(TimeseriesCharts, HourlyCurveMarksTheFirstMaximum) {
    const auto data = year([](int record, QStringList& cells) {
        // Two records share the maximum, so the test tells the first from the last.
        if (record == 4817 || record == 5000) cells[13] = QStringLiteral("1200");  // glob_horiz_rad
    });
    plot::Figure fig(10, 6);
    const auto out = tch::draw(fig, request(data, QStringLiteral("逐时曲线"), QStringLiteral("glob_horiz_rad")));
    ASSERT_TRUE(out.annual_stat);
    // i_max counts from 0 while the records count from 1, so record 4817 is index 4816. That is
    // 200 * 24 + 17, the 17th hour of day 201. Radiation is summed over an hour, so its time reads
    // as a span with a dash, not as a single moment.
    EXPECT_EQ(out.annual_stat->i_max, 4816);
    EXPECT_EQ(out.annual_stat->time_max, epw_io::record_time_text(*data, 4816, "glob_horiz_rad", false));
    EXPECT_TRUE(out.annual_stat->time_max.contains(QStringLiteral("–")));
    EXPECT_EQ(out.annual_stat->hours, 8760);
}

// Cell means just below zero read "0", as their neighbours just above zero do; others keep
// their sign.
TEST(TimeseriesCharts, HeatMapCellsNeverReadMinusZero) {
    // Every day gets the same 24 values, so a cell's mean for an hour and month equals the value
    // written here. Rounded to whole degrees, -0.3 and 0.2 must both read 0, and -2.6 must read
    // -3.
    const auto data = year([](int record, QStringList& cells) {
        const int hour = record % 24;
        cells[6] = hour == 3 ? QStringLiteral("-0.3") : hour == 4 ? QStringLiteral("-2.6") : QStringLiteral("0.2");
    });
    plot::Figure fig(10, 6);
    (void)tch::draw(fig, request(data, QStringLiteral("热力图")));
    // The walk covers all axes of the figure and picks up every text artist in them. The count of
    // 24 hours by 12 months therefore also fails if some other text gets among the cell labels,
    // which would spoil the counts after it.
    QStringList cells;
    for (plot::Axes* a : fig.axes())
        for (plot::Artist* artist : a->artists())
            if (auto* t = dynamic_cast<plot::Text*>(artist)) cells << t->text();
    ASSERT_EQ(cells.size(), 24 * 12);
    EXPECT_FALSE(cells.contains(u"-0"_s));
    // One hour of the 24 reads -3 in each month; the other 23, the one at -0.3 included, read 0.
    EXPECT_EQ(cells.count(u"0"_s), 23 * 12);
    EXPECT_EQ(cells.count(u"-3"_s), 12);
}

TEST(TimeseriesCharts, InvalidRecordTimesBecomeAChartText) {
    // Cell 3 is the hour, which runs from 1 to 24 in an EPW file, so 27 gives the third record no
    // valid time. The parser has to accept the file, since year() runs outside the checks below;
    // it is the drawing that must cope.
    const auto data = year([](int record, QStringList& cells) {
        if (record == 3) cells[3] = QStringLiteral("27");
    });
    for (const char16_t* mode : {u"逐时曲线", u"逐月", u"历时曲线"}) {
        plot::Figure fig(10, 6);
        EXPECT_NO_THROW(tch::draw(fig, request(data, QString::fromUtf16(mode)))) << QString::fromUtf16(mode).toStdString();
    }
}

// The day buttons offer 29 February whatever the year; a common year's February still gets its axis.
TEST(TimeseriesCharts, FebruaryOfACommonYearEndsOnTheFirstOfMarch) {
    const auto data = year();
    // The cases are the whole month, a range that runs over the end of February, and the 29th
    // alone, for which the data hold no hour at all.
    for (const auto& [kind, first, last] : {std::tuple{tch::Granularity::Kind::month, 1, 29},
                                            std::tuple{tch::Granularity::Kind::month, 27, 29},
                                            std::tuple{tch::Granularity::Kind::day, 29, 29}}) {
        for (const char16_t* mode : {u"逐时曲线", u"阈值测试"}) {
            tch::ChartRequest r = request(data, QString::fromUtf16(mode));
            r.granularity = {.kind = kind, .month = 2, .first_day = first, .last_day = last, .months = {2}};
            plot::Figure fig(10, 6);
            ASSERT_NO_THROW(tch::draw(fig, r)) << first << "–" << last;
            ASSERT_FALSE(fig.axes().empty());
            const auto [lo, hi] = fig.axes().front()->xlim();
            // The expected position is in 2001, so the chart has to place its hours in that year
            // whatever the file says.
            const double feb28 = plot::date_to_num(QDateTime(QDate(2001, 2, 28), QTime(0, 0), Qt::UTC));
            // The axis must start no later than 28 February and end no later than midnight on 1
            // March. The lower bound of 30 days leaves room for the whole month, which starts 27
            // days before the 28th, but catches an axis that falls back to an earlier month or to
            // 1970. For the 29th alone this means that the axis still shows a day that exists.
            EXPECT_LE(lo, feb28) << first << "–" << last;
            EXPECT_GT(lo, feb28 - 30.0) << first << "–" << last;
            EXPECT_LE(hi, feb28 + 1.0) << first << "–" << last;
        }
    }
}

// The result box stands where the curve and the legend are not: chicago's January minima
// (−22.8 °C) sit in the corner a fixed box took, at any size the canvas gives the chart.
TEST(TimeseriesCharts, TheThresholdResultKeepsClearOfTheCurveAndTheLegend) {
    const auto path = test::test_data_file(u"chicago.epw"_s);
    if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    const auto data = std::make_shared<const EPWData>(epw_io::parse(*path));
    for (const QSizeF size : {QSizeF(12.0, 5.5), QSizeF(8.0, 4.0)}) {
        plot::Figure fig(size.width(), size.height());
        auto r = request(data, u"阈值测试"_s);
        r.label = u"干球温度 (°C)"_s;
        r.thr_cond = tch::ThresholdCondition::below;
        r.thr_lo = -10.0;
        ASSERT_TRUE(tch::draw(fig, r).thr_result);
        const plot::Axes& ax = *fig.axes().front();
        QRectF scratch;
        // The extent backend lets the artists be measured in pixels without painting an image.
        // scratch is declared first so that it outlives the backend, which is given its address.
        auto backend = plot::detail::make_extent_backend(&scratch);
        plot::detail::RenderContext ctx(fig, *backend, true);
        ctx.set_axes(&ax);
        std::optional<QRectF> box, legend;
        plot::detail::Obstacles data_points;
        for (const plot::Artist* a : ax.artists()) {
            // Each artist fills a fresh set of obstacles, so what it adds can be sorted by its
            // type: the result box, known by its opening words, the legend, or the data. From all
            // other artists only the points are kept.
            plot::detail::Obstacles o;
            a->legend_obstacles(ctx, o);
            if (const auto* t = dynamic_cast<const plot::Text*>(a); t && t->text().startsWith(u"满足条件"_s)) {
                box = o.boxes.front();
            } else if (dynamic_cast<const plot::Legend*>(a)) {
                legend = o.boxes.front();
            } else {
                data_points.points.insert(data_points.points.end(), o.points.begin(), o.points.end());
            }
        }
        ASSERT_TRUE(box && legend);
        // The year's curve alone has 8760 hours. Without this check the count below would be zero,
        // and the test would pass, if no points had been collected.
        EXPECT_GT(data_points.points.size(), 8760u);
        // QRectF::contains counts points on the edge as inside, so a curve that merely touches the
        // box fails too.
        const auto inside = std::count_if(data_points.points.begin(), data_points.points.end(),
                                          [&](const QPointF& p) { return box->contains(p); });
        EXPECT_EQ(inside, 0) << "box at " << box->x() << ", " << box->y();
        EXPECT_FALSE(box->intersects(*legend));
        EXPECT_TRUE(fig.axes_rect_px(ax).contains(*box));
        // The checks above do not stop the test, so the picture is written even when one of them
        // fails and can be looked at. The size goes into the name, as in
        // threshold_chicago_12x5.5.png.
        plot::save_png(fig, test::output_path(u"climate_figures"_s,
                                              u"threshold_chicago_%1x%2.png"_s.arg(size.width()).arg(size.height())));
    }
}

// The monthly box plot's legend stands where it covers no box, whisker or outlier: on chicago's
// year a fixed upper right corner covered November and December.
TEST(TimeseriesCharts, TheBoxPlotLegendCoversNoMonth) {
    const auto path = test::test_data_file(u"chicago.epw"_s);
    if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    const auto data = std::make_shared<const EPWData>(epw_io::parse(*path));
    for (const char* field : {"drybulb", "rh", "glob_horiz_rad"}) {
        for (const QSizeF size : {QSizeF(12.0, 5.5), QSizeF(8.0, 4.0)}) {
            // Three variables by two sizes run through the same lines, so the trace tells which
            // chart failed.
            SCOPED_TRACE(std::string(field) + " " + std::to_string(size.width()));
            plot::Figure fig(size.width(), size.height());
            tch::draw(fig, request(data, u"箱线图"_s, QString::fromLatin1(field)));
            test::expect_legend_covers_no_data(fig, *fig.axes().front(), 12);
        }
    }
}

TEST(TimeseriesCharts, ScatterSubstitutesTheSameVariable) {
    // The second argument is the variable asked for and the first the one it is plotted against.
    // It changes only when the two are equal: to radiation, or to the dry bulb temperature if
    // radiation is already the first.
    EXPECT_EQ(tch::second_field(QStringLiteral("drybulb"), QStringLiteral("drybulb")), QStringLiteral("glob_horiz_rad"));
    EXPECT_EQ(tch::second_field(QStringLiteral("glob_horiz_rad"), QStringLiteral("glob_horiz_rad")), QStringLiteral("drybulb"));
    EXPECT_EQ(tch::second_field(QStringLiteral("rh"), QStringLiteral("drybulb")), QStringLiteral("drybulb"));
    // "aaa bbb" fills the width of 7 exactly and stays on one line; the space at the break is
    // dropped.
    EXPECT_EQ(tch::wrap_text(QStringLiteral("aaa bbb ccc"), 7), (QStringList{QStringLiteral("aaa bbb"), QStringLiteral("ccc")}));

    // The page names the substituted variable; the title must carry that name, not the field's.
    tch::ChartRequest r = request(year(), QStringLiteral("散点相关"));
    // Equal fields make the drawing substitute radiation for the second variable, while label2
    // already holds the name of the substitute. A title built from the field would show the key
    // glob_horiz_rad.
    r.field2 = r.field;
    r.label2 = QStringLiteral("全球水平辐射 (Wh/m²)");
    plot::Figure fig(10, 6);
    tch::draw(fig, r);
    ASSERT_FALSE(fig.axes().empty());
    EXPECT_TRUE(fig.axes().front()->title().contains(QStringLiteral("全球水平辐射"))) << fig.axes().front()->title().toStdString();
    EXPECT_FALSE(fig.axes().front()->title().contains(QStringLiteral("glob_horiz_rad")));
}

// The note under a statistics chart keeps clear of the x-axis title and stays in the figure,
// on the canvas of a small window (1366 × 768), a low one and a large one (1920 × 1080).
TEST(TimeseriesCharts, TheNoteUnderAChartLeavesTheAxisTitleClear) {
    const auto data = year();
    const QSizeF sizes[] = {{10.4, 6.3}, {10.4, 4.8}, {15.9, 9.6}};
    for (const QString& mode : {QStringLiteral("箱线图"), QStringLiteral("PDF/CDF 曲线"), QStringLiteral("历时曲线"),
                                QStringLiteral("散点相关")}) {
        for (const QSizeF& inches : sizes) {
            SCOPED_TRACE(mode.toStdString() + " " + std::to_string(inches.height()));
            plot::Figure fig(inches.width(), inches.height());
            auto r = request(data, mode);
            // The second variable is set for every mode so that one request serves all four
            // charts; it differs from the first, so the scatter plot substitutes nothing.
            r.field2 = QStringLiteral("glob_horiz_rad");
            r.label2 = QStringLiteral("全球水平辐射 (Wh/m²)");
            tch::draw(fig, r);
            ASSERT_FALSE(fig.axes().empty());
            const plot::Axes& ax = *fig.axes().front();
            QRectF scratch;
            auto backend = plot::detail::make_extent_backend(&scratch);
            plot::detail::RenderContext ctx(fig, *backend, true);
            const QRectF decorations = ax.decorations_px(ctx);
            const QRectF frame = fig.axes_rect_px(ax);
            const QRectF figure(QPointF(0, 0), fig.pixel_size());
            int notes = 0;
            for (const plot::Artist* artist : ax.artists()) {
                const auto* text = dynamic_cast<const plot::Text*>(artist);
                // The note is a text drawn with a box around it; plain texts are passed over.
                if (!text || !text->options().bbox) continue;
                plot::detail::Obstacles o;
                text->legend_obstacles(ctx, o);
                ASSERT_FALSE(o.boxes.empty());
                const QRectF box = o.boxes.front();
                // Pixel y grows downwards, so a centre above the lower edge of the frame has the
                // smaller value.
                if (box.center().y() < frame.bottom()) continue;  // inside the axes (a readout)
                ++notes;
                EXPECT_FALSE(box.intersects(decorations)) << "note " << box.top() << " axes decorations end " << decorations.bottom();
                EXPECT_TRUE(figure.contains(box)) << box.bottom() << " of " << figure.bottom();
            }
            // The checks above run only for notes that were found, so a chart that lost its note
            // would pass without this count. A second boxed text below the axes fails as well.
            EXPECT_EQ(notes, 1);
        }
    }
}

}  // namespace
}  // namespace tavoline
