// The calculation book as one UTF-8 HTML file.

#include "charts/hvac_report.h"

#include "charts/html_text.h"
#include "core/file_io.h"

namespace tavoline::hvac_report {

namespace {

// Inserted through fromLatin1, so it must stay plain ASCII. The first three columns are aligned
// left because they hold the id, name and source or type; the numbers after them are aligned
// right.
constexpr char STYLE[] =
    "body{font-family:'Microsoft YaHei','Noto Sans CJK SC',sans-serif;color:#1d2733;margin:28px;}"
    "h1{color:#0d6674;}"
    "h2{border-bottom:2px solid #19a7a5;padding-bottom:5px;}"
    "table{border-collapse:collapse;width:100%;font-size:12px;margin:10px 0 24px;}"
    "th,td{border:1px solid #c8d1da;padding:5px 7px;text-align:right;}"
    "th{background:#eaf3f5;}"
    "th:nth-child(-n+3),td:nth-child(-n+3){text-align:left;}"
    "img.chart{max-width:100%;}"
    "p.note{color:#5b6772;font-size:12px;}"
    // The traceable JSON is one long line without blanks: it wraps anywhere inside the page.
    "pre{white-space:pre-wrap;overflow-wrap:anywhere;font-size:11px;}";

using html_text::escape;

// Headings come from the first row and cells are placed by position, not by key, so rows with
// differing keys or key order would slip under the wrong heading.
QString table(const std::vector<nlohmann::ordered_json>& rows) {
    if (rows.empty()) return QStringLiteral("<p>%1</p>\n").arg(QString::fromUtf16(NO_RECORDS));
    QString html = QStringLiteral("<table>\n<thead><tr>");
    for (const auto& [key, value] : rows.front().items()) {
        html += QStringLiteral("<th>%1</th>").arg(escape(QString::fromStdString(key)));
    }
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const auto& row : rows) {
        html += QStringLiteral("<tr>");
        // Formatting comes before escaping, so whatever text format_cell returns is escaped too.
        for (const auto& [key, value] : row.items()) html += QStringLiteral("<td>%1</td>").arg(escape(format_cell(value)));
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</tbody>\n</table>\n");
}

// Turns a mapping into two-column rows, in its own order, so that table can print it. An empty
// mapping gives no rows and thus the no-records paragraph.
std::vector<nlohmann::ordered_json> pairs(const nlohmann::ordered_json& mapping, const char* left, const char* right) {
    std::vector<nlohmann::ordered_json> rows;
    for (const auto& [key, value] : mapping.items()) {
        nlohmann::ordered_json row;
        row[left] = key;
        row[right] = value;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

QByteArray html_document(const CalculationBook& book, const std::optional<QByteArray>& chart_png) {
    // The style is the only argument, so the percent signs inside it, as in width:100%, are not
    // read as place markers.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>Tavoline空气处理计算书</title>\n<style>%1</style>\n</head>\n<body>\n")
                       .arg(QString::fromLatin1(STYLE));
    html += QStringLiteral("<h1>Tavoline 栖岚｜空气处理计算书</h1>\n");
    if (chart_png) {
        // The picture is embedded as base64, so the document needs no second file beside it. The
        // base64 alphabet holds no quotation mark that could end the attribute.
        html += QStringLiteral("<img class=\"chart\" alt=\"\" src=\"data:image/png;base64,%1\">\n")
                    .arg(QString::fromLatin1(chart_png->toBase64()));
    }
    html += QStringLiteral("<h2>项目与计算基准</h2>\n") + table(pairs(book.context, "项目", "内容"));
    html += QStringLiteral("<h2>系统汇总</h2>\n") + table(pairs(book.summary, "指标", "结果"));
    html += QStringLiteral("<h2>状态点及来源</h2>\n") + table(book.states);
    html += QStringLiteral("<h2>空气处理过程</h2>\n") + table(book.processes);
    html += QStringLiteral("<h2>工程校验</h2>\n") + table(issue_rows(book));
    html += QStringLiteral("<p class=\"note\">符号约定：过程负荷为“终点－起点”；负值表示冷却/放热，正值表示加热/吸热。"
                           "混合支路不计外加冷热量。所有焓湿计算内部采用SI单位，报告可切换显示单位。</p>\n");
    // The JSON is full of quotation marks and may hold angle brackets from names. Escaped, it
    // displays unchanged and can be copied out as valid JSON.
    html += QStringLiteral("<h2>可追溯数据</h2>\n<pre>%1</pre>\n")
                .arg(escape(QString::fromStdString(traceability_json(book))));
    html += QStringLiteral("</body>\n</html>\n");
    // Must stay UTF-8 to match the charset declared in the head.
    return html.toUtf8();
}

void export_html(const QString& path, const CalculationBook& book, const std::optional<QByteArray>& chart_png) {
    // The document is complete in memory before the target is touched.
    file_io::write_file(path, html_document(book, chart_png));
}

}  // namespace tavoline::hvac_report
