// The comfort report as one self-contained HTML document on a single line.

#include "charts/comfort_report.h"

#include "charts/html_text.h"
#include "core/file_io.h"

namespace tavoline::comfort_report {

namespace {

// Builds the whole report as one string: html_document starts from HEAD, appends one titled table
// per part of the content through section(), and returns UTF-8, which write_html hands to file_io.
// Text from the content passes through cell(), where it is escaped, while header_row() and rows()
// wrap such cells in table rows. The functions keep no state, so the order of the appends in
// html_document is the order of the report.
constexpr char16_t HEAD[] =
    u"<!doctype html><html lang='zh-CN'><meta charset='utf-8'><title>Tavoline人体热环境报告</title><style>"
    u"body{font-family:'Microsoft YaHei',sans-serif;color:#263548;margin:32px;line-height:1.5}h1{color:#0b6777}"
    u"table{border-collapse:collapse;width:100%;margin-bottom:24px}th,td{border:1px solid #ccd5df;padding:6px 8px}"
    u"th{background:#eef3f7}.note{border-left:4px solid #d49a2a;background:#fff7df;padding:12px}</style>"
    u"<h1>人体热环境与气候策略分析</h1><div class='note'>PMV为人工室内工况；UTCI为EPW开阔场地无遮挡日照/遮挡直射工程筛选情景。</div>";

// Line breaks inside a value become character references: the document stays on one line
// and the value reads back unchanged.
QString cell(const char* tag, const QString& text) {
    // Escaping has to come before the line break replacement: the references added there contain
    // an ampersand, which a later escape would itself escape, and the reader would see the
    // reference as text.
    QString escaped = html_text::escape(text);
    escaped.replace(u'\n', QStringLiteral("&#10;")).replace(u'\r', QStringLiteral("&#13;"));
    // Both arguments are filled in one call, so a %1 or %2 inside the value stays as text; chained
    // arg() calls would replace it.
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), escaped);
}

QString header_row(std::initializer_list<const char16_t*> labels) {
    QString html = QStringLiteral("<tr>");
    for (const char16_t* label : labels) html += cell("th", QString::fromUtf16(label));
    return html + QStringLiteral("</tr>");
}

// A section without rows gives an empty string, so its table shows the header row alone.
QString rows(const std::vector<ReportRow>& rows) {
    QString html;
    for (const ReportRow& row : rows) {
        html += QStringLiteral("<tr>");
        for (const ReportValue& value : row) html += cell("td", shown_text(value));
        html += QStringLiteral("</tr>");
    }
    return html;
}

QString section(const char16_t* heading, const QString& body) {
    // The body already holds escaped cells and goes in as it is; escaping it again would show the
    // tags as text.
    return QStringLiteral("<h2>%1</h2><table>%2</table>").arg(QString::fromUtf16(heading), body);
}

}  // namespace

QByteArray html_document(const ComfortReportContent& content) {
    QString html = QString::fromUtf16(HEAD);
    QString metadata;
    for (const auto& [label, value] : content.metadata)
        metadata += QStringLiteral("<tr>") + cell("th", label) + cell("td", shown_text(value)) + QStringLiteral("</tr>");
    html += section(u"参数与范围", metadata);
    html += section(u"室内工况", header_row({u"工况", u"月份", u"日期段", u"每日占用", u"小时", u"Ta", u"MRT", u"RH",
                                              u"v", u"met", u"clo", u"PMV", u"PPD", u"结果", u"输入适用性"}) +
                                     rows(content.scenarios.rows));
    // The placeholder's colspan of 10 equals the number of labels in this table's header; a column
    // added there needs the same change here.
    const QString point = content.point.rows.empty()
                              ? QStringLiteral("<tr><td colspan='10'>本次未计算独立状态点</td></tr>")
                              : rows(content.point.rows);
    html += section(u"独立PMV状态点",
                    header_row({u"Ta", u"MRT", u"RH", u"v", u"met", u"clo", u"PMV", u"PPD", u"操作温度", u"评价"}) + point);
    html += section(u"Givoni-Milne策略完整时段",
                    header_row({u"策略", u"开始", u"结束", u"小时", u"起始记录", u"结束记录"}) +
                        rows(content.strategy_periods.rows));
    html += section(u"UTCI连续冷热风险时段",
                    header_row({u"风险情景", u"开始", u"结束", u"小时", u"起始记录", u"结束记录"}) +
                        rows(content.utci_periods.rows));
    // The head and body tags are never written, since HTML lets both be left out, so html is the
    // one outer element to close.
    html += QStringLiteral("</html>");
    return html.toUtf8();
}

void write_html(const QString& path, const ComfortReportContent& content, ProgressSink* progress) {
    progress::report(progress, 20, QStringLiteral("正在整理报告表格…"));
    progress::report(progress, 65, QStringLiteral("正在生成HTML报告…"));
    file_io::write_file(path, html_document(content));
}

}  // namespace tavoline::comfort_report
