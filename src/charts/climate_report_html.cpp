// The climate report as one self-contained HTML page: style sheet, tables, cards, the charts
// as data URLs and the audit JSON in a script element that scripts and tools can read back.

#include "charts/climate_report.h"

#include "charts/climate_report_content.h"
#include "charts/html_text.h"
#include "core/method_ids.h"
#include "core/text_format.h"

#include <QStringList>

#include <array>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::climate_report {

// Adjacent literals that join into one string without line breaks. build_html_report reads it with
// fromLatin1, so keep it to Latin-1 characters: a Chinese font name written in Chinese would come
// out garbled. The class names (hero, wrap, cards, card, fig, foot) are the ones the section
// functions below write into their markup, so rename them in both places.
const char REPORT_CSS[] =
    "*{box-sizing:border-box}"
    "body{font-family:'Microsoft YaHei','PingFang SC',sans-serif;margin:0;background:#f4f6fa;color:#1c2333}"
    ".hero{background:linear-gradient(135deg,#1b3a6b 0%,#2d7ff9 100%);color:#fff;padding:36px 48px}"
    ".hero h1{margin:0 0 6px;font-size:26px;letter-spacing:1px}"
    ".hero .sub{opacity:.85;font-size:13px}"
    ".wrap{max-width:1080px;margin:0 auto;padding:24px 32px 48px}"
    "h2{font-size:17px;color:#1b3a6b;border-left:4px solid #2d7ff9;padding-left:10px;margin:32px 0 12px}"
    "table{border-collapse:collapse;width:100%;background:#fff;box-shadow:0 1px 3px rgba(20,30,60,.08);"
    "border-radius:8px;overflow:hidden;font-size:13px}"
    "th{background:#1b3a6b;color:#fff;padding:8px 10px;text-align:left;font-weight:600}"
    "td{padding:7px 10px;border-bottom:1px solid #e8ecf4}"
    "tr:nth-child(even) td{background:#f8fafd}"
    ".cards{display:flex;flex-wrap:wrap;gap:12px}"
    ".card{flex:1 1 150px;background:#fff;border-radius:10px;padding:14px 16px;"
    "box-shadow:0 1px 3px rgba(20,30,60,.08)}"
    ".card .t{font-size:11px;color:#7a8699;margin-bottom:4px}"
    ".card .v{font-size:20px;font-weight:700;color:#1b3a6b}"
    ".fig{background:#fff;border-radius:10px;padding:14px;margin-top:12px;"
    "box-shadow:0 1px 3px rgba(20,30,60,.08);text-align:center}"
    ".fig img{max-width:100%}"
    ".foot{text-align:center;color:#9aa3b2;font-size:11px;margin-top:40px}";

namespace {

using html_text::escape;
using Row = QStringList;
using Card = std::pair<QString, QString>;

// Headings and cells are escaped here, so callers pass plain text; markup in a cell would appear
// as literal characters. Row lengths are not compared with the headings, so each caller must
// supply matching cells itself. With no rows the result is a heading line over an empty body.
QString table(const QStringList& headings, const std::vector<Row>& rows) {
    QString html = u"<table><thead><tr>"_s;
    for (const QString& h : headings) html += u"<th>"_s + escape(h) + u"</th>"_s;
    html += u"</tr></thead><tbody>"_s;
    for (const Row& row : rows) {
        html += u"<tr>"_s;
        for (const QString& cell : row) html += u"<td>"_s + escape(cell) + u"</td>"_s;
        html += u"</tr>"_s;
    }
    return html + u"</tbody></table>"_s;
}

// Escapes both title and value, as table does, so the section functions must not escape them
// beforehand or an ampersand would show as its entity.
QString cards(const std::vector<Card>& items) {
    QString html = u"<div class='cards'>"_s;
    for (const auto& [title, value] : items)
        html += u"<div class='card'><div class='t'>"_s + escape(title) + u"</div><div class='v'>"_s + escape(value) +
                u"</div></div>"_s;
    return html + u"</div>"_s;
}

// Unlike the sections built on table and cards, this one writes its own markup and so escapes each
// site text itself. All eight values go into a single arg call, which fills the placeholders in
// one pass: a "%1" inside a city name stays as it is, where chained calls could replace it. That
// form takes only strings, hence the numbers are formatted first.
QString hero(const ReportContent& c) {
    const Location& s = c.site;
    return u"<div class='hero'><h1>气象数据分析报告</h1><div class='sub'>%1 · %2 · %3 &nbsp;|&nbsp; WMO %4 &nbsp;|&nbsp; "
           u"纬度 %5° 经度 %6° 海拔 %7 m &nbsp;|&nbsp; 生成时间 %8</div></div>"_s
        .arg(escape(s.city), escape(s.state), escape(s.country), escape(s.wmo), text_format::qfixed(s.latitude, 2),
             text_format::qfixed(s.longitude, 2), text_format::qfixed(s.elevation, 0), escape(c.generated));
}

QString site_section(const ReportContent& c) {
    return u"<h2>1. 站点与气候分区</h2>"_s +
           cards({{u"中国 GB 50176"_s, c.china_code + u' ' + c.china_name},
                  {u"ASHRAE 169"_s, c.ashrae},
                  {u"数据源"_s, c.site.source},
                  {u"时区"_s, text_format::qfixed(c.site.timezone, 1) + u" h"_s},
                  {u"数据行数"_s, u"%1 行"_s.arg(c.records)}});
}

// What the national items were derived from: one year of records, or several complete years
// with the hours and days they may miss counted a year.
QString outdoor_basis(std::int64_t years) {
    // Zero or a negative count also takes the single-year wording; a count of 3 takes the sentence
    // below, with 3 as the number of complete years.
    if (years <= 1) return u"注：由单年 EPW 逐时数据按规范规则近似推导；"_s;
    return u"注：由 EPW 中%1个完整自然年的逐时数据按规范规则近似推导（不保证的小时数与天数均按每年计）；"_s.arg(years);
}

QString outdoor_section(const ReportContent& c) {
    // Reads one item of the content by its key, with one decimal and the unit in the cell, because
    // the value column heading names no unit. The rule text is only shown beside the value; it
    // does not affect the calculation.
    const auto row = [&c](const QString& item, const char* key, const QString& rule) {
        return Row{item, c.value(key, 1, u"°C"_s), rule};
    };
    return u"<h2>2. 室外计算参数（GB 50176，暖通负荷计算取值）</h2>"_s +
           table({u"项目"_s, u"数值"_s, u"取值规则"_s},
                 {row(u"夏季空调室外计算干球温度"_s, "gb_summer_ac_db", u"不保证 50 小时"_s),
                  row(u"夏季空调室外计算湿球温度"_s, "gb_summer_ac_wb", u"不保证 50 小时"_s),
                  row(u"夏季通风室外计算温度"_s, "gb_summer_vent", u"最热月 14 时平均"_s),
                  row(u"冬季供暖室外计算温度"_s, "gb_winter_heat", u"日平均不保证 5 天"_s),
                  row(u"冬季空调室外计算温度"_s, "gb_winter_ac", u"日平均不保证 1 天"_s),
                  row(u"冬季通风室外计算温度"_s, "gb_winter_vent", u"最冷月平均"_s)}) +
           u"<p style='font-size:11px;color:#7a8699'>"_s + outdoor_basis(c.years()) +
           u"正式工程设计应采用当地气象部门多年统计数据。</p>"_s;
}

QString empirical_section(const ReportContent& c) {
    // The key string from design_key is a temporary that lives until the call to value has
    // finished, so its c_str() is valid there but must not be stored. No unit is passed because
    // the column headings carry the units.
    const auto v = [&c](const char* kind, double level, const char* suffix, int precision = 1) {
        return c.value(design_key(kind, level, suffix).c_str(), precision);
    };
    const QString none = QString::fromUtf16(text_format::NOT_AVAILABLE);
    std::vector<Row> rows;
    // The number goes into the key and the text into the table, so the two must be changed
    // together. Only the first pair is spelled out as std::pair: it fixes the element type that
    // the braced pairs after it convert to.
    for (const auto& [level, label] : {std::pair{0.4, u"0.4%"_s}, {1.0, u"1%"_s}, {2.0, u"2%"_s}})
        rows.push_back({u"供冷"_s, label, v("cool", level, "DB"), v("cool", level, "MCWB"), v("cool", level, "DP"),
                        v("cool", level, "HR"), v("cool", level, "EN"), v("cool", level, "WS"),
                        v("cool", level, "WD", 0)});
    // Heating rows show no dew point, humidity ratio or enthalpy. The three placeholders keep each
    // row at nine cells, so that wind speed and direction stay under the eighth and ninth
    // headings, as in the cooling rows.
    for (const auto& [level, label] : {std::pair{99.6, u"99.6%"_s}, {99.0, u"99%"_s}})
        rows.push_back({u"供暖"_s, label, v("heat", level, "DB"), v("heat", level, "MCWB"), none, none, none,
                        v("heat", level, "WS"), v("heat", level, "WD", 0)});
    return u"<h2>3. 当前EPW经验设计条件（ASHRAE统计口径，非官方长期值）</h2>"_s +
           table({u"类别"_s, u"保证率"_s, u"干球(°C)"_s, u"伴随湿球(°C)"_s, u"伴随露点(°C)"_s, u"伴随含湿量(g/kg)"_s,
                  u"伴随焓(kJ/kg)"_s, u"风速(m/s)"_s, u"风向(°)"_s},
                 rows);
}

// Here the unit goes with each value, since a card has no column heading to carry it. Relative
// humidity and degree days are shown without decimals, the other values requested here with one.
QString extremes_section(const ReportContent& c) {
    const QString deg = u"°C"_s, dd = u"°C·d"_s;
    return u"<h2>4. 极值与年度汇总</h2>"_s +
           cards({{u"干球最高"_s, c.value("DB_max", 1, deg)},
                  {u"干球最低"_s, c.value("DB_min", 1, deg)},
                  {u"年均干球"_s, c.value("DB_mean", 1, deg)},
                  {u"湿球最高"_s, c.value("MCWB_max", 1, deg)},
                  {u"露点最高"_s, c.value("DP_max", 1, deg)},
                  {u"年均相对湿度"_s, c.value("RH_mean", 0, u"%"_s)},
                  {u"最大风速"_s, c.value("WS_max", 1, u"m/s"_s)},
                  {u"年总辐射"_s, c.annual_radiation()},
                  {u"HDD 18.3"_s, c.value("HDD_18.3", 0, dd)},
                  {u"CDD 18.3"_s, c.value("CDD_18.3", 0, dd)}});
}

// Months are numbered from 1 to 12, both in the label and in the lookups. The table has twelve
// rows whatever the data covers.
QString monthly_section(const ReportContent& c) {
    std::vector<Row> rows;
    for (int m = 1; m <= 12; ++m)
        rows.push_back({u"%1月"_s.arg(m), c.monthly(m, "mean"), c.monthly(m, "minimum"), c.monthly(m, "maximum"),
                        c.degree_days(m, "monthly_hdd"), c.degree_days(m, "monthly_cdd")});
    return u"<h2>5. 逐月干球温度统计</h2>"_s +
           table({u"月份"_s, u"平均(°C)"_s, u"最小(°C)"_s, u"最大(°C)"_s, u"HDD(°C·d)"_s, u"CDD(°C·d)"_s}, rows);
}

// The JSON stays readable as JSON; only "<" is written as its escape, so that no text in it
// can end the script element.
QString embedded_json(const std::string& json) {
    // In valid JSON a "<" can stand only inside a string, where the escape decodes to the same
    // character, so a parser gets the text back unchanged. The HTML escape would not do: a browser
    // does not decode entities inside a script element, and they would end up in the data.
    return QString::fromStdString(json).replace(u'<', u"\\u003c"_s);
}

// The design method as a reader names it; its identifier stays in the embedded JSON.
QString design_method_label(const QString& method_id) {
    // An empty identifier reads as not available, while an unfamiliar one gets a general label, so
    // a new method needs its own case here to be named.
    if (method_id == QLatin1StringView(method_ids::DESIGN_METHOD_ID)) return u"当前EPW逐时数据经验设计条件统计"_s;
    return method_id.isEmpty() ? QString::fromUtf16(text_format::NOT_AVAILABLE) : u"其他设计参数方法"_s;
}

QString quality_section(const ReportContent& c) {
    std::vector<Row> audit;
    const std::vector<AuditRow> rows = report_snapshot::audit_rows(c.snapshot);
    // Shows at most the first five audit rows: of seven, those at index 0 to 4. The order
    // audit_rows returns therefore decides what readers see.
    for (std::size_t i = 0; i < rows.size() && i < 5; ++i) audit.push_back({rows[i].label, audit_text(rows[i].value)});
    // The script type is not one a browser executes, so the element only carries data. Its id is
    // what readers look it up by and has to stay stable.
    return u"<h2>6. 数据质量与方法</h2>"_s +
           table({u"项目"_s, u"内容"_s}, {{u"有效数据摘要"_s, c.quality_summary()},
                                          {u"设计参数方法"_s, design_method_label(c.provenance("method_id"))},
                                          {u"算法版本"_s, c.provenance("algorithm_version")},
                                          {u"适用边界"_s, c.provenance("applicability")}}) +
           table({u"追溯信息"_s, u"内容"_s}, audit) +
           u"<script type='application/json' id='tavoline-result'>"_s + embedded_json(c.audit_json) + u"</script>"_s;
}

// Base64 uses only ASCII letters, digits and a few signs, none of them a quote, so fromLatin1
// loses nothing and the data fits the quoted attribute without escaping. An empty list leaves the
// heading alone.
QString figures_section(const std::vector<ReportFigure>& figures) {
    QString html = u"<h2>7. 图表</h2>"_s;
    for (const ReportFigure& f : figures)
        html += u"<div class='fig'><img src='data:image/png;base64,"_s + QString::fromLatin1(f.base64_png) +
                u"'></div>"_s;
    return html;
}

}  // namespace

// Returns the page as a string and writes no file. The tables and the charts both draw on the
// snapshot held by the gathered content, not on the optional argument, so they describe the same
// analysis.
QString build_html_report(const std::shared_ptr<const EPWData>& data, const nlohmann::ordered_json& classification,
                          const std::optional<ReportSnapshot>& snapshot, ProgressSink* progress) {
    progress::report(progress, 4, u"正在建立可追溯分析快照…"_s);
    ReportContent c = gather(data, classification, snapshot, u" ");
    progress::report(progress, 22, u"正在整理报告表格与方法信息…"_s);
    const std::vector<ReportFigure> figures = report_figures(data, c.snapshot, progress);
    // Must be set before hero is called below, which prints it.
    c.generated = generation_time();

    // The hero stays outside the wrap element so that its background spans the window, while the
    // sections keep to the limited width. The last closing tag ends wrap, so new sections belong
    // before it.
    const QString body = hero(c) + u"<div class='wrap'>"_s + site_section(c) + outdoor_section(c) +
                         empirical_section(c) + extremes_section(c) + monthly_section(c) + quality_section(c) +
                         figures_section(figures) +
                         u"<div class='foot'>由 Tavoline 栖岚 生成 · 算法基于 ASHRAE Handbook Fundamentals / GB 50176 "
                         u"公开标准</div>"_s +
                         u"</div>"_s;
    // The head declares UTF-8, so the caller must encode the string that way when saving it. The
    // city is escaped again here because the title is built apart from the hero.
    const QString html = u"<!DOCTYPE html><html lang='zh'><head><meta charset='utf-8'><meta name='viewport' "
                         u"content='width=device-width,initial-scale=1'><title>Tavoline 栖岚 气象数据分析报告 — "_s +
                         escape(c.site.city) + u"</title><style>"_s + QString::fromLatin1(REPORT_CSS) +
                         u"</style></head><body>"_s + body + u"</body></html>"_s;
    progress::report(progress, 100, u"HTML报告生成完成。"_s);
    return html;
}

}  // namespace tavoline::climate_report
