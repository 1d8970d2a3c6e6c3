// Two actual years joined as a user joins them (Tokyo's records as 2015, Chicago's as 2016 with
// a 29 February): the time-series 逐日 table, chart and readout give each date its own records,
// the hourly CSV is stamped in the records' years, and the climate reports say that their
// figures are of two complete years.

#include "main/main_window.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "core/data_quality.h"
#include "core/epw_io.h"
#include "core/text_format.h"
#include "tabs/export/export_job.h"
#include "tabs/tab_page.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "ui/analysis_period_widgets.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/pdf_text.h"
#include "support/recording_sink.h"
#include "support/repeated_years.h"
#include "support/test_data.h"
#include "tabs/timeseries_choice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;
using Chart = timeseries_charts::ChartMode;

// Each test gets a fresh fixture, so it starts from its own window with both years loaded and the
// time-series page in front. Expected figures are worked out from the loaded records, not read
// from the page under test.
class ActualYearsInWindowTest : public test::IsolatedSettings {
protected:
    // The order matters: the file is written before it is loaded, and the script is in place
    // before loading, so a message box raised by the load is answered by the script instead of
    // waiting for a person.
    void SetUp() override {
        test::IsolatedSettings::SetUp();
        TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
        TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
        path = test::write_years(dir, {{tokyo, 2015}, {chicago, 2016, true}});
        window.resize(1366, 768);
        window.show();
        prompts = &test::script(window);
        window.load_file(path);
        ASSERT_TRUE(window.epw);
        // 8760 hours of 2015 plus 8784 of leap year 2016 make 17544 rows; the record indexes used
        // in the CSV test rest on this.
        ASSERT_EQ(window.epw->n_rows, 8760 + 8784);
        tab_page::show_page(window, window.timeseries);
    }

    // "mean | min | max" of the dry bulbs of one date over both years, two decimals.
    QString figures_of(int month, int day) const {
        // Pools the hours of one calendar date whatever their year, so 28 February can give up to
        // 48 values and 29 February up to 24. The result has the same form as the rows the daily
        // test builds from the table.
        const EPWData& d = *window.epw;
        const Eigen::ArrayXd tdb = epw_io::clean_values(u"drybulb", d.get(u"drybulb"));
        // Hours that the quality analysis for the time-series page marks invalid are left out of
        // the expected figures.
        const BoolMask valid = data_quality::analysis_quality(d, u"timeseries"_s, u"drybulb"_s).valid;
        std::vector<double> v;
        for (Eigen::Index i = 0; i < d.n_rows; ++i)
            if (d.month[i] == month && d.day[i] == day && valid[i]) v.push_back(tdb[i]);
        // Without this return, an empty date would divide by zero and dereference end iterators
        // below.
        if (v.empty()) return {};
        double sum = 0;
        for (const double x : v) sum += x;
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return text_format::qfixed(sum / double(v.size()), 2) + u" | "_s + text_format::qfixed(*lo, 2) + u" | "_s +
               text_format::qfixed(*hi, 2);
    }

    TimeseriesTab& page() const { return *dynamic_cast<TimeseriesTab*>(window.timeseries); }
    FigureCanvas& canvas() const { return *find_named<MplCanvas>(page(), "canvas")->canvas; }

    // The mean curve of the daily chart, once drawn.
    const plot::Line2D* mean_curve() const {
        // Searches the current figure on each call, so a test asks again after a redraw rather
        // than keeping an old pointer. Gives null when there are no axes, or when no line in the
        // first axes has the mean's label.
        const auto axes = find_named<MplCanvas>(page(), "canvas")->figure.axes();
        if (axes.empty()) return nullptr;
        for (plot::Artist* artist : axes.front()->artists())
            if (const auto* line = dynamic_cast<const plot::Line2D*>(artist); line && line->label() == u"平均"_s)
                return line;
        return nullptr;
    }

    // The readout's first two lines with the pointer on point k of the mean curve.
    QString readout_at(std::size_t k) {
        // Needs a drawn chart and a k within the curve; neither is checked here.
        const plot::Line2D* line = mean_curve();
        const QPointF point(line->xdata()[k], line->ydata()[k]);
        const QPointF pixel = find_named<MplCanvas>(page(), "canvas")->figure.axes().front()->data_to_pixel(point);
        // The move is sent straight to the canvas, so the readout does not depend on where the
        // real cursor is.
        QMouseEvent move(QEvent::MouseMove, pixel, canvas().mapToGlobal(pixel), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &move);
        if (!page()._hover_annot) return {};
        // Fields 0 to 1 are the curve's label and the date; the lines after them are dropped.
        return page()._hover_annot->text().section(u'\n', 0, 1);
    }

    // Declared before the window, so it is destroyed after it and the folder outlives the window
    // that loaded a file from it.
    QTemporaryDir dir;
    QString path;
    MainWindow window;
    // Not owned: the window holds the script.
    test::FakePrompts* prompts = nullptr;
};

TEST_F(ActualYearsInWindowTest, TheDailyTableChartAndReadoutGiveEachDateItsOwnRecords) {
    // The spy exists before the mode changes, so a draw made during the change itself is counted
    // too. The wait below tests the count for the same reason.
    QSignalSpy drawn(&canvas(), &FigureCanvas::drawn);
    test::choose_chart_mode(page(), Chart::daily);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn.isEmpty(); }, 60000));

    QTest::mouseClick(find_named<QPushButton>(page(), "btn_stats"), Qt::LeftButton);
    const auto* table = find_named<QTableWidget>(page(), "stats_table");
    // The 365 dates of 2015 and the one extra date of 2016; a date held by both years takes one
    // row.
    ASSERT_EQ(table->rowCount(), 366);
    std::map<QString, QString> rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows[table->item(r, 0)->text()] =
            table->item(r, 1)->text() + u" | "_s + table->item(r, 2)->text() + u" | "_s + table->item(r, 3)->text();
    // 29 February is 2016's day alone; 28 February, 1 March and 31 December hold both years.
    for (const auto& [month, day] : {std::pair{2, 28}, {2, 29}, {3, 1}, {12, 31}}) {
        const QString label = u"%1月%2日"_s.arg(month).arg(day);
        // A label absent from the table reads as empty text here, and so fails against the
        // figures.
        EXPECT_EQ(rows[label].toStdString(), figures_of(month, day).toStdString()) << label.toStdString();
    }

    // The chart draws the same rows, 29 February at day 60 and 31 December last.
    const plot::Line2D* mean = mean_curve();
    ASSERT_TRUE(mean);
    ASSERT_EQ(mean->xdata().size(), 366u);
    // Index 59 is day 60, as 31 days of January and 29 of February end there; index 60 is then 1
    // March.
    EXPECT_EQ(mean->xdata()[59], 60.0);
    EXPECT_EQ(mean->xdata().back(), 366.0);
    EXPECT_EQ(text_format::qfixed(mean->ydata().back(), 2), figures_of(12, 31).section(u" | "_s, 0, 0));
    EXPECT_EQ(readout_at(59), u"平均\n2月29日"_s);
    EXPECT_EQ(readout_at(60), u"平均\n3月1日"_s);

    // March alone holds no 29 February: its days still read as March's.
    auto* selector = find_named<MonthDaySelector>(page(), "ts_sel");
    QListWidget* months = selector->lst_month;
    // Forgets the earlier draws, so that the wait below is met only by one that follows the click
    // on March.
    drawn.clear();
    // Months count from 0, so item 2 is March. The item's rectangle is in viewport coordinates,
    // hence the click on the viewport.
    QTest::mouseClick(months->viewport(), Qt::LeftButton, {}, months->visualItemRect(months->item(2)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn.isEmpty(); }, 60000));
    ASSERT_TRUE(mean_curve());
    ASSERT_EQ(mean_curve()->xdata().size(), 31u);
    EXPECT_EQ(readout_at(0), u"平均\n3月1日"_s);
    EXPECT_EQ(readout_at(30), u"平均\n3月31日"_s);
    QTest::mouseClick(find_named<QPushButton>(page(), "btn_stats"), Qt::LeftButton);
    ASSERT_TRUE(page()._stats_dlg_ts);
    // Searched from the dialog the page now holds, so the rows read are March's.
    const auto* march = find_named<QTableWidget>(*page()._stats_dlg_ts, "stats_table");
    ASSERT_EQ(march->rowCount(), 31);
    EXPECT_EQ(march->item(0, 0)->text(), u"3月1日"_s);
    EXPECT_EQ(march->item(30, 0)->text(), u"3月31日"_s);
}

TEST_F(ActualYearsInWindowTest, TheHourlyCsvIsStampedInTheRecordsYearsAndTheReportsSayTwoYears) {
    tab_page::show_page(window, window.export_tab);
    const QString csv_path = dir.filePath(u"epw_hourly.csv"_s);
    // The export page asks through prompts of its own.
    test::FakePrompts* asked = test::install_prompts(*window.export_tab);
    // Queued before the click, because the file dialog takes its answer from this list.
    asked->files.push_back(csv_path);
    QTest::mouseClick(find_named<QPushButton>(*window.export_tab, "btn_c"), Qt::LeftButton);
    // The export is over once a box appears; the title then tells success from failure, and a
    // failure prints the box's text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked->boxes.empty(); }, 60000));
    ASSERT_EQ(asked->last().title, u"完成"_s) << asked->last().text.toStdString();
    const QStringList lines = QString::fromUtf8(test::read_file(csv_path)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 8760 + 8784);
    // Takes a record counted from 0 and skips the header line. Joins the stamp with the last four
    // cells: year, month, day and hour. Hours run from 1 to 24 while stamps give the hour's start,
    // so hour 24 is stamped 23:00.
    const auto stamp_and_date = [&](qsizetype record) {
        const QStringList cells = lines[record + 1].split(u',');
        return cells.first() + u" "_s + cells.mid(cells.size() - 4).join(u'-');
    };
    EXPECT_EQ(stamp_and_date(0), u"2015-01-01 00:00:00 2015-1-1-1"_s);
    EXPECT_EQ(stamp_and_date(8759), u"2015-12-31 23:00:00 2015-12-31-24"_s);
    // 31 + 28 = 59 whole days of 2016 come before 29 February, so its first hour is record 8760 +
    // 1416 = 10176.
    EXPECT_EQ(stamp_and_date(8760 + 59 * 24), u"2016-02-29 00:00:00 2016-2-29-1"_s);
    EXPECT_EQ(stamp_and_date(8760 + 8783), u"2016-12-31 23:00:00 2016-12-31-24"_s);

    const auto classification = export_job::climate_classification(window, *window.epw);
    // Both reports are made from the same data and classification; the kind also serves as the
    // file's extension.
    for (const char* kind : {export_job::KIND_HTML, export_job::KIND_PDF}) {
        SCOPED_TRACE(kind);
        const QString target = dir.filePath(u"report."_s + QLatin1StringView(kind));
        test::RecordingSink sink;
        ASSERT_NO_THROW(export_job::run_export_job(sink, QLatin1StringView(kind), target, window.epw, classification));
        // Kept for review where TAVOLINE_SCREENSHOT_DIR names a folder.
        if (const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR"); !shots.isEmpty())
            QFile::copy(target, shots + u"/years2_report."_s + QLatin1StringView(kind));
        const bool html = std::string_view(kind) == export_job::KIND_HTML;
        // The PDF's text and the phrase sought in it both go through the same compacting, so they
        // are compared in one form.
        const QString text = html ? QString::fromUtf8(test::read_file(target)) : test::compact(test::pdf_text(target));
        const QString said = html ? u"注：由 EPW 中2个完整自然年的逐时数据按规范规则近似推导（不保证的小时数与天数均按每年计）；"_s
                                  : test::compact(u"室外计算参数（GB 50176，2个完整自然年 EPW 近似）"_s);
        EXPECT_TRUE(text.contains(said)) << said.toStdString();
        // Stating two years is not enough: wording for a single year must not remain elsewhere in
        // the report.
        EXPECT_FALSE(text.contains(u"单年"_s));
    }
}

}  // namespace
}  // namespace tavoline
