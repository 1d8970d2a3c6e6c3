// The comfort report as an A4 landscape PDF: the metadata on two pages, the indoor scenarios,
// the hourly UTCI of both radiation scenarios and the period tables. Pages are figures painted
// on the worker thread; no widget is involved.

#include "charts/comfort_report.h"

#include "charts/calendar_axis.h"
#include "charts/plot/export.h"
#include "charts/plot/figure.h"
#include "charts/plot/table.h"
#include "charts/report_table.h"
#include "core/array_ops.h"
#include "core/text_format.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tavoline::comfort_report {

namespace {

// Builds the PDF page by page: write_pdf opens the document, runs the page functions in the order
// their pages appear, and finishes the document last. Each page function makes a fresh figure with
// page(), fills it, hands it to the document and lets it go at the end of its scope, so one page's
// figure is alive at a time. The tables get their cells as finished text from shown_text(), while
// the UTCI page plots numbers prepared by utci_series(). The functions share the document, the
// read-only content and the progress sink.
constexpr double PAGE_W_IN = 11.69, PAGE_H_IN = 8.27;  // A4 landscape
// Goes with the table box in metadata_pages: 0.84 of 8.27 in is about 500 pt, so 28 rows and the
// label row have about 17 pt each. Change the count together with the font size and row scale
// there.
constexpr std::size_t METADATA_ROWS_PER_PAGE = 28;
// The same box height shared by 34 rows and the label row leaves about 14 pt for each.
constexpr std::size_t PERIOD_ROWS_PER_PAGE = 34;
const char* const ACCENT = "#0b6777";

std::unique_ptr<plot::Figure> page() {
    auto fig = std::make_unique<plot::Figure>(PAGE_W_IN, PAGE_H_IN, 100.0);
    fig->set_facecolor("white");
    return fig;
}

void heading(plot::Figure& fig, double x, double y, const QString& text, double size_pt, bool bold,
             plot::Color color = "black") {
    plot::TextOptions o;
    o.font = {size_pt, bold ? plot::FontWeight::Bold : plot::FontWeight::Normal, {}};
    o.color = std::move(color);
    fig.text(x, y, text, o);
}

// Takes a half-open range, so that period_pages can pass one page's slice and scenario_page the
// whole section.
std::vector<QStringList> texts(std::vector<ReportRow>::const_iterator first, std::vector<ReportRow>::const_iterator last) {
    std::vector<QStringList> cells;
    for (auto it = first; it != last; ++it) {
        QStringList line;
        for (const ReportValue& value : *it) line << shown_text(value);
        cells.push_back(std::move(line));
    }
    return cells;
}

// Sets the look the report's tables share; the caller supplies cells, labels, font size and row
// scale. The options come by value because they are completed here and then moved into the axes.
void table(plot::Figure& fig, QRectF box, plot::TableOptions options) {
    plot::Axes* ax = fig.add_axes(box);
    ax->set_axis_off();
    // Widths given by the caller are kept, as for the metadata table; otherwise they are worked
    // out from labels and cells, which must therefore be set before this call.
    if (options.col_widths.empty()) options.col_widths = report_table::column_widths(options.col_labels, options.cells);
    options.loc = plot::Loc::UpperCenter;
    options.cell_align = plot::HAlign::Left;
    options.edgecolor = "#9aa7b4";
    options.col_label_facecolor = "#eef3f7";
    ax->table(std::move(options));
}

void metadata_pages(plot::PdfDocument& doc, const ComfortReportContent& content, ProgressSink* progress) {
    const std::size_t total = content.metadata.size();
    // With 60 rows the pages hold 28, 28 and 4, and the progress reads 8, 18 and 28. Without
    // metadata the loop is not entered, so no page is added and the division by total is never
    // reached.
    for (std::size_t first = 0; first < total; first += METADATA_ROWS_PER_PAGE) {
        progress::report(progress, int(8 + 22.0 * double(first) / double(total)), QStringLiteral("正在生成参数与边界页…"));
        plot::TableOptions t;
        for (std::size_t r = first; r < std::min(total, first + METADATA_ROWS_PER_PAGE); ++r)
            t.cells.push_back({content.metadata[r].first, shown_text(content.metadata[r].second)});
        t.col_labels = {QStringLiteral("项目"), QStringLiteral("记录值")};
        t.col_widths = {0.28, 0.72};
        t.fontsize = 7.2;
        t.row_scale = 1.25;
        auto fig = page();
        heading(*fig, 0.05, 0.95, QStringLiteral("计算参数、数据指纹与方法边界"), 17.0, true, ACCENT);
        table(*fig, QRectF(0.05, 0.05, 0.90, 0.84), std::move(t));
        doc.add_page(*fig);
    }
}

void scenario_page(plot::PdfDocument& doc, const ComfortReportContent& content, ProgressSink* progress) {
    progress::report(progress, 35, QStringLiteral("正在生成室内工况页…"));
    auto fig = page();
    heading(*fig, 0.05, 0.94, QStringLiteral("人体热环境与气候策略分析"), 20.0, true, ACCENT);
    heading(*fig, 0.05, 0.90,
            QStringLiteral("%1 · %2有效小时").arg(content.period, text_format::qgrouped(content.count)), 10.0, false);
    plot::TableOptions t;
    // All scenario rows share one table on one page, under the section's own headers; period_pages
    // splits its rows and uses fixed labels instead.
    t.cells = texts(content.scenarios.rows.begin(), content.scenarios.rows.end());
    t.col_labels = content.scenarios.headers;
    t.fontsize = 7.0;
    t.row_scale = 1.6;
    table(*fig, QRectF(0.04, 0.20, 0.92, 0.62), std::move(t));
    heading(*fig, 0.05, 0.10, QStringLiteral("PMV只使用人工设定室内参数；不代表建筑模拟或实测的全年舒适小时。"), 10.0,
            false, "#8a4a00");
    doc.add_page(*fig);
}

// The UTCI series against the time of year: x is each row's hour as a date number on the
// report's calendar year, and a row that does not follow its predecessor by an hour starts a
// new line, so that no line is drawn across the hours left out of the analysis.
struct UtciSeries {
    // The four vectors stay the same length: a gap adds a NaN to each of them, so an index means
    // the same hour in all.
    std::vector<double> x, shade, sun, delta;
};

UtciSeries utci_series(const ComfortReportContent& c) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double HOUR = 1.0 / 24.0;
    UtciSeries s;
    // The shortest column sets the length, so no index runs past the end of another.
    const Eigen::Index n = std::min({c.utci_sun.size(), c.utci_shade.size(), c.utci_delta.size(), c.months.size(),
                                     c.days.size(), c.hours.size()});
    for (Eigen::Index i = 0; i < n; ++i) {
        // The date uses the report's calendar year. A day that year lacks, such as 29 February in
        // a common year, is invalid and gets NaN as its position.
        const QDate date(c.calendar_year, int(c.months[i]), int(c.days[i]));
        const double x = date.isValid() ? calendar_axis::day_number(date.year(), date.month(), date.day()) +
                                              double(c.hours[i]) * HOUR
                                        : NaN;
        // The half-hour tolerance absorbs rounding in the day fractions. From 10:00 to 11:00 the
        // step is 1/24 day and the line goes on; from 10:00 to 13:00 it is off by 2/24 and a gap
        // is added. The test is written as a negated "less than" because a comparison with NaN is
        // false, so an invalid date on either side also breaks the line.
        if (!s.x.empty() && !(std::abs(x - s.x.back() - HOUR) < 0.5 * HOUR)) {
            for (std::vector<double>* v : {&s.x, &s.shade, &s.sun, &s.delta}) v->push_back(NaN);
        }
        s.x.push_back(x);
        s.shade.push_back(c.utci_shade[i]);
        s.sun.push_back(c.utci_sun[i]);
        s.delta.push_back(c.utci_delta[i]);
    }
    return s;
}

void utci_page(plot::PdfDocument& doc, const ComfortReportContent& content, ProgressSink* progress) {
    progress::report(progress, 48, QStringLiteral("正在生成UTCI逐时情景页…"));
    auto fig = page();
    const std::vector<plot::Axes*> axes = fig->subplots(2, 1, {.height_ratios = {2.0, 1.0}, .sharex = true});
    const UtciSeries series = utci_series(content);
    const std::vector<double>& x = series.x;
    std::vector<int> months;
    for (const std::int64_t m : content.months) months.push_back(int(m));

    plot::Axes& upper = *axes[0];
    upper.axhspan(9.0, 26.0, {.facecolor = "#52a77a", .alpha = 0.1, .zorder = 0.5});
    upper.plot(x, series.shade, {.color = "#2e91b7", .linewidth = 0.45, .label = QStringLiteral("遮挡直射")});
    upper.plot(x, series.sun,
               {.color = "#d9634e", .linewidth = 0.45, .alpha = 0.8, .label = QStringLiteral("无遮挡日照")});
    upper.set_ylabel(QStringLiteral("UTCI (°C)"));
    upper.set_title(QStringLiteral("室外UTCI逐时情景 · %1").arg(content.period));
    upper.legend();
    upper.grid(true, {.alpha = 0.2});

    plot::Axes& lower = *axes[1];
    lower.fill_between(x, series.delta, 0.0, {.facecolor = "#2e91b7", .alpha = 0.55});
    lower.axhline(1.0, {.color = "#7768ae", .linewidth = 0.8, .linestyle = plot::LineStyle::Dashed});
    lower.set_ylabel(QStringLiteral("ΔUTCI (°C)"));
    // Both panels over the months; the month names once, under the lower one.
    for (plot::Axes* ax : axes) calendar_axis::set_month_axis(*ax, months, content.calendar_year);
    // Has to follow the loop, which sets up the month axis on both panels, the upper one included.
    upper.tick_params({.axis = plot::AxisSel::X, .labelbottom = false});
    lower.set_xlabel(QStringLiteral("月份"));
    lower.set_title(QStringLiteral("遮阳改善 ΔUTCI = 无遮挡 − 遮挡直射"));
    lower.grid(true, {.alpha = 0.2});
    // Comes after the titles and axis labels, so that the layout can make room for them.
    fig->tight_layout();
    doc.add_page(*fig);
}

void period_pages(plot::PdfDocument& doc, const QString& title, const QString& first_label, int base,
                  const ReportSection& section, ProgressSink* progress) {
    const std::size_t total = section.rows.size();
    // A section without rows adds no page. With 40 rows there are two pages, of 34 and 6 rows.
    for (std::size_t first = 0; first < total; first += PERIOD_ROWS_PER_PAGE) {
        // Each section moves up to 20 points from its base: 100 rows from base 60 report 60, 66
        // and 73. The cap of 94 matters for base 76, which could otherwise come close to 96.
        const double at = base + 20.0 * double(first) / double(std::max<std::size_t>(1, total));
        progress::report(progress, int(std::min(94.0, at)), QStringLiteral("正在生成%1…").arg(title));
        const auto begin = section.rows.begin() + std::ptrdiff_t(first);
        plot::TableOptions t;
        t.cells = texts(begin, begin + std::ptrdiff_t(std::min(PERIOD_ROWS_PER_PAGE, total - first)));
        t.col_labels = {first_label,           QStringLiteral("开始"),     QStringLiteral("结束"),
                        QStringLiteral("小时"), QStringLiteral("起始记录"), QStringLiteral("结束记录")};
        t.fontsize = 7.0;
        t.row_scale = 1.25;
        auto fig = page();
        heading(*fig, 0.05, 0.95, title, 16.0, true);
        table(*fig, QRectF(0.04, 0.05, 0.92, 0.84), std::move(t));
        doc.add_page(*fig);
    }
}

}  // namespace

void write_pdf(const QString& path, const ComfortReportContent& content, ProgressSink* progress) {
    plot::PdfDocument doc(path, {.title = QStringLiteral("Tavoline人体热环境与气候策略分析"), .creator = QStringLiteral("Tavoline")});
    metadata_pages(doc, content, progress);
    scenario_page(doc, content, progress);
    utci_page(doc, content, progress);
    period_pages(doc, QStringLiteral("UTCI连续冷热风险时段"), QStringLiteral("风险情景"), 60, content.utci_periods, progress);
    period_pages(doc, QStringLiteral("Givoni-Milne简化气候策略筛选完整连续时段"), QStringLiteral("策略"), 76,
                 content.strategy_periods, progress);
    // Reached when all pages have been added; an exception from a page function leaves write_pdf
    // before this call.
    doc.finish();
}

}  // namespace tavoline::comfort_report
