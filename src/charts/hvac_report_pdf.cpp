// The calculation book as a multi-page PDF: a title page with the chart and the key figures,
// the state and process tables in pages of up to 18 rows, and the issues. The document Subject,
// which QPdfWriter cannot set, goes in through qpdf.

#include "charts/hvac_report.h"

#include "charts/pdf_properties.h"
#include "charts/report_table.h"
#include "charts/plot/export.h"
#include "charts/plot/figure.h"
#include "charts/plot/picture.h"
#include "charts/plot/table.h"
#include "core/errors.h"
#include "core/file_io.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

namespace tavoline::hvac_report {

namespace {

using Row = nlohmann::ordered_json;

constexpr double PAGE_W_IN = 11.69, PAGE_H_IN = 8.27;  // A4 landscape
constexpr int ROWS_PER_PAGE = 18;
constexpr int MAX_TITLE_PAGE_LINES = 20;
constexpr int TITLE_LINE_COLUMNS = 52;  // display columns left of the chart at TITLE_FONT_PT
constexpr double TITLE_FONT_PT = 10.0;
constexpr int WRAP_COLUMNS = 130;  // display columns; a CJK character takes two
const char* const ACCENT = "#0d6674";

std::unique_ptr<plot::Figure> page() {
    auto fig = std::make_unique<plot::Figure>(PAGE_W_IN, PAGE_H_IN, 100.0);
    fig->set_facecolor("white");
    return fig;
}

void title(plot::Figure& fig, const QString& text, double size_pt, bool bold) {
    plot::TextOptions o;
    o.font = {size_pt, bold ? plot::FontWeight::Bold : plot::FontWeight::Normal, {}};
    o.color = ACCENT;
    fig.text(0.04, 0.95, text, o);
}

void title_page(plot::PdfDocument& doc, const CalculationBook& book, const std::optional<QByteArray>& chart_png) {
    auto fig = page();
    title(*fig, QStringLiteral("Tavoline 栖岚｜空气处理计算书"), 20.0, true);
    if (chart_png) {
        QImage chart;
        if (!chart.loadFromData(*chart_png, "PNG")) throw FileError(QStringLiteral("无法写入 PDF 计算书：图表不是有效的 PNG 图像"));
        plot::Axes* ax = fig->add_axes(QRectF(0.42, 0.12, 0.55, 0.76));
        ax->set_axis_off();
        ax->add_artist(std::make_unique<plot::Picture>(std::move(chart)));
    }
    int line = 0;
    const auto add_lines = [&](const Row& mapping) {
        for (const auto& [label, value] : mapping.items()) {
            const QString text = QStringLiteral("%1：%2").arg(QString::fromStdString(label), format_cell(value));
            // Long values (the data digest) go on further lines rather than under the chart; a
            // file name or a digest wider than a line is set smaller rather than cut.
            for (const QString& piece : report_table::wrap(text, TITLE_LINE_COLUMNS)) {
                if (line >= MAX_TITLE_PAGE_LINES) return;
                plot::TextOptions o;
                o.font.size = TITLE_FONT_PT * std::min(1.0, double(TITLE_LINE_COLUMNS) / std::max(1, report_table::display_width(piece)));
                fig->text(0.05, 0.88 - 0.04 * line, piece, o);
                ++line;
            }
        }
    };
    add_lines(book.context);
    add_lines(book.summary);
    doc.add_cropped_page(*fig);
}

void table_pages(plot::PdfDocument& doc, const QString& heading, const std::vector<Row>& rows) {
    QStringList labels;
    if (!rows.empty()) {
        for (const auto& [key, value] : rows.front().items()) labels << QString::fromStdString(key);
    } else {
        labels << QString::fromUtf16(NO_RECORDS);
    }
    // The page of rows [start, end), and whether its table ends above the page's lower margin.
    const auto table_page = [&](std::size_t start, std::size_t end) {
        std::vector<QStringList> cells;
        for (std::size_t r = start; r < end; ++r) {
            QStringList line;
            for (const auto& [key, value] : rows[r].items()) line << format_cell(value);
            cells.push_back(std::move(line));
        }
        auto fig = page();
        title(*fig, heading, 16.0, false);
        plot::Axes* ax = fig->add_axes(QRectF(0.02, 0.04, 0.96, 0.86));
        ax->set_axis_off();
        plot::TableOptions t;
        t.col_widths = report_table::column_widths(labels, cells);
        t.cells = std::move(cells);
        t.col_labels = labels;
        t.loc = plot::Loc::UpperCenter;
        t.fontsize = 6.5;
        t.row_scale = 1.4;
        t.cell_align = plot::HAlign::Center;
        t.wrap = true;  // a long check text stays in its column
        t.col_label_facecolor = "#eaf3f5";
        t.edgecolor = "#c8d1da";
        ax->table(std::move(t));
        const bool fits = fig->content_bounds().bottom() <= fig->axes_rect_px(*ax).bottom();
        return std::pair{std::move(fig), fits};
    };
    std::size_t start = 0;
    do {
        // Rows of wrapped texts are taller: fewer of them go on a page where all would not fit.
        std::size_t end = std::min(rows.size(), start + ROWS_PER_PAGE);
        auto [fig, fits] = table_page(start, end);
        while (!fits && end > start + 1) std::tie(fig, fits) = table_page(start, --end);
        doc.add_cropped_page(*fig);
        start = end;
    } while (start < rows.size());
}

void issues_page(plot::PdfDocument& doc, const CalculationBook& book) {
    QStringList lines;
    const std::vector<Row> rows = issue_rows(book);
    for (const Row& r : rows) {
        lines << report_table::wrap(QStringLiteral("[%1] %2：%3")
                          .arg(QString::fromStdString(r["级别"].get<std::string>()),
                               QString::fromStdString(r["范围"].get<std::string>()),
                               QString::fromStdString(r["说明"].get<std::string>())),
                      WRAP_COLUMNS);
    }
    if (rows.empty()) lines << QStringLiteral("未发现过程方向、饱和边界或网络拓扑异常。");
    lines << QString() << QStringLiteral("符号约定：终点－起点；负全热表示冷却，正全热表示加热。")
          << QStringLiteral("混合支路不计外加冷热量；结果不替代盘管选型、风管阻力或建筑负荷模拟。");
    auto fig = page();
    title(*fig, QStringLiteral("工程校验与方法边界"), 16.0, false);
    plot::TextOptions o;
    o.font.size = 10.0;
    o.va = plot::VAlign::Top;
    o.linespacing = 1.5;
    fig->text(0.04, 0.90, lines.join(u'\n'), o);
    doc.add_cropped_page(*fig);
}

}  // namespace

void export_pdf(const QString& path, const CalculationBook& book, const std::optional<QByteArray>& chart_png) {
    plot::PdfDocument doc(path, {.title = QStringLiteral("Tavoline空气处理计算书"), .creator = QStringLiteral("Tavoline")});
    title_page(doc, book, chart_png);
    table_pages(doc, QStringLiteral("状态点及来源"), book.states);
    table_pages(doc, QStringLiteral("空气处理过程"), book.processes);
    issues_page(doc, book);
    // The Subject is set here rather than through the installed hook, so that it never
    // depends on start-up having installed one.
    const QByteArray pdf = pdf_properties::apply(
        doc.finish_to_bytes(), {.subject = QString::fromStdString(traceability_json(book))});
    file_io::write_file(path, pdf);
}

}  // namespace tavoline::hvac_report
