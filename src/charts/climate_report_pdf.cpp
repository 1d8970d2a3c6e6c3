// The climate report as a six-page PDF: an A4 portrait summary laid out by page fractions,
// then one A4 landscape page per chart. The audit JSON goes in the document Subject, which
// QPdfWriter cannot set, through qpdf.

#include "charts/climate_report.h"

#include "charts/climate_report_summary.h"
#include "charts/pdf_properties.h"
#include "charts/plot/export.h"
#include "core/file_io.h"
#include "core/text_format.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::climate_report {
namespace {

constexpr double A4_SHORT_IN = 8.3, A4_LONG_IN = 11.7;
constexpr double PAGE_DPI = 100.0;
// One line, as a fraction of the page height: the five sections take 27.5 steps from 0.87,
// and at 0.031 their last line would fall below the footer at 0.03.
constexpr double STEP = 0.029;
constexpr double BODY_X = 0.082, SECTION_X = 0.07, FIRST_SECTION_Y = 0.87;
constexpr int CHART_PAGES = 5;
constexpr double FOOTER_BAND = 0.035;
const char* const NAVY = "#1b3a6b";
const char* const FOOT_GREY = "#9aa3b2";

std::unique_ptr<plot::Figure> page(double width_in, double height_in) {
    auto fig = std::make_unique<plot::Figure>(width_in, height_in, PAGE_DPI);
    fig->set_facecolor("white");
    return fig;
}

void centred(plot::Figure& fig, double y, const QString& text, double size_pt, plot::Color color, bool bold = false) {
    fig.text(0.5, y, text,
             {.font = {.size = size_pt, .weight = bold ? plot::FontWeight::Bold : plot::FontWeight::Normal},
              .color = std::move(color),
              .ha = plot::HAlign::Center});
}

// Writes sections top-down: a title, then its lines one step apart, then half a step of space.
class SummaryWriter {
public:
    explicit SummaryWriter(plot::Figure& fig) : fig_(fig) {}

    void section(const QString& title, const QStringList& lines, const QStringList& families = {}) {
        fig_.text(SECTION_X, y_, title, {.font = {.size = 12.5, .weight = plot::FontWeight::Bold}, .color = NAVY});
        double y = y_ - 1.3 * STEP;
        for (const QString& line : lines) {
            fig_.text(BODY_X, y, line, {.font = {.size = 9.5, .families = families}});
            y -= STEP;
        }
        y_ = y - 0.5 * STEP;
    }

private:
    plot::Figure& fig_;
    double y_ = FIRST_SECTION_Y;
};

// A row label and twelve values right-aligned in fields of seven; set in a monospaced face in
// which a Chinese character takes two columns, so that the columns line up under each other.
QString month_line(const QString& label, const std::function<QString(int)>& value) {
    QString line = label;
    for (int m = 1; m <= 12; ++m) line += value(m).rightJustified(7);
    return line;
}

}  // namespace

std::unique_ptr<plot::Figure> summary_figure(const ReportContent& c) {
    auto fig = page(A4_SHORT_IN, A4_LONG_IN);
    const Location& s = c.site;
    centred(*fig, 0.955, u"Tavoline 栖岚 — 综合气候分析报告"_s, 17.0, NAVY, true);
    centred(*fig, 0.918,
            u"%1 · %2 · %3 | WMO %4 | 纬度 %5° 经度 %6° 海拔 %7 m | %8"_s.arg(
                s.city, s.state, s.country, s.wmo, text_format::qfixed(s.latitude, 2),
                text_format::qfixed(s.longitude, 2), text_format::qfixed(s.elevation, 0), c.generated),
            9.5, "#5a6474");

    const QString dd = u"°C·d"_s;
    const auto v = [&c](const char* key, int precision = 1, const QString& unit = u"°C"_s) {
        return c.value(key, precision, unit);
    };
    const auto level = [&c](const char* kind, double pct, const char* suffix, const QString& unit = u"°C"_s) {
        return c.value(design_key(kind, pct, suffix).c_str(), 1, unit);
    };
    SummaryWriter w(*fig);
    w.section(u"气候分区"_s, {u"中国 GB 50176：%1 — %2"_s.arg(c.china_code, c.china_name),
                              u"ASHRAE 169："_s + c.ashrae,
                              u"数据源：%1 | 数据行数：%2"_s.arg(s.source, QString::number(c.records))});
    // The sample the national items were derived from: one year, or several complete years.
    const QString sample = c.years() > 1 ? u"%1个完整自然年"_s.arg(c.years()) : u"单年"_s;
    w.section(u"室外计算参数（GB 50176，%1 EPW 近似）"_s.arg(sample),
              {u"夏季空调干球 %1（不保证50h） | 夏季空调湿球 %2（不保证50h）"_s.arg(v("gb_summer_ac_db"), v("gb_summer_ac_wb")),
               u"夏季通风 %1（最热月14时平均）"_s.arg(v("gb_summer_vent")),
               u"冬季供暖 %1（日平均不保证5天） | 冬季空调 %2（日平均不保证1天）"_s.arg(v("gb_winter_heat"), v("gb_winter_ac")),
               u"冬季通风 %1（最冷月平均）"_s.arg(v("gb_winter_vent"))});
    w.section(u"当前EPW经验设计条件（非官方长期值）"_s,
              {u"供冷 0.4%：DB %1 | MCWB %2 | DP %3 | 含湿量 %4"_s.arg(
                   level("cool", 0.4, "DB"), level("cool", 0.4, "MCWB"), level("cool", 0.4, "DP"),
                   level("cool", 0.4, "HR", u"g/kg"_s)),
               // One run of text per line, parts parted as on every other line: a wide gap
               // would read as a column break, and the next line's start between the two.
               u"供冷 1%：DB %1 | MCWB %2 | 供冷 2%：DB %3 | MCWB %4"_s.arg(
                   level("cool", 1.0, "DB"), level("cool", 1.0, "MCWB"), level("cool", 2.0, "DB"),
                   level("cool", 2.0, "MCWB")),
               u"供暖 99.6%：DB %1 | 供暖 99%：DB %2"_s.arg(level("heat", 99.6, "DB"), level("heat", 99.0, "DB"))});
    w.section(u"极值与年度汇总"_s,
              {u"干球 最高 %1 / 最低 %2 / 年均 %3 | 湿球最高 %4 | 露点最高 %5"_s.arg(
                   v("DB_max"), v("DB_min"), v("DB_mean"), v("MCWB_max"), v("DP_max")),
               u"年均相对湿度 %1 | 最大风速 %2 | 年总辐射 %3"_s.arg(v("RH_mean", 0, u"%"_s), v("WS_max", 1, u"m/s"_s),
                                                                   c.annual_radiation()),
               u"HDD(18.3°C) %1 | CDD(18.3°C) %2 | 最热月 %3 | 最冷月 %4"_s.arg(
                   v("HDD_18.3", 0, dd), v("CDD_18.3", 0, dd), v("hot_month", 0, u"月"_s), v("cold_month", 0, u"月"_s)),
               c.quality_summary()});
    w.section(u"逐月干球温度统计（°C）与度日（°C·d）"_s,
              {month_line(u"月份   "_s, [](int m) { return QString::number(m); }),
               month_line(u"平均   "_s, [&c](int m) { return c.monthly(m, "mean"); }),
               month_line(u"最小   "_s, [&c](int m) { return c.monthly(m, "minimum"); }),
               month_line(u"最大   "_s, [&c](int m) { return c.monthly(m, "maximum"); }),
               month_line(u"HDD    "_s, [&c](int m) { return c.degree_days(m, "monthly_hdd"); }),
               month_line(u"CDD    "_s, [&c](int m) { return c.degree_days(m, "monthly_cdd"); })},
              {u"Noto Sans Mono CJK SC"_s, u"DejaVu Sans Mono"_s});
    centred(*fig, 0.03, u"Tavoline · 结果快照 "_s + c.snapshot_id.left(16) + u" · 完整溯源见PDF文档属性"_s, 8.0,
            FOOT_GREY);
    return fig;
}

namespace {

// The drawers lay their charts out to the page edge; the page footer needs the lowest band.
void keep_clear_of_footer(plot::Figure& fig) {
    plot::SubplotParams params = fig.subplot_params();
    params.bottom += FOOTER_BAND;
    fig.set_subplot_params(params);
}

}  // namespace

int write_pdf_report(const QString& path, const std::shared_ptr<const EPWData>& data,
                     const nlohmann::ordered_json& classification, const std::optional<ReportSnapshot>& snapshot,
                     ProgressSink* progress) {
    progress::report(progress, 3, u"正在建立可追溯分析快照…"_s);
    ReportContent c = gather(data, classification, snapshot, u" — ");
    c.generated = generation_time();
    progress::report(progress, 18, u"正在编排PDF摘要页…"_s);

    plot::PdfDocument doc(path, {.title = u"Tavoline 栖岚 — 综合气候分析报告"_s, .creator = u"Tavoline"_s});
    doc.add_page(*summary_figure(c));
    const std::vector<ReportDrawer> drawers = report_drawers(data, c.snapshot);
    for (int i = 0; i < CHART_PAGES; ++i) {
        const int p = i + 2;
        progress::report(progress, 24 + 68 * i / CHART_PAGES, u"正在写入PDF图表页：%1 / %2"_s.arg(i + 1).arg(CHART_PAGES));
        auto fig = page(A4_LONG_IN, A4_SHORT_IN);
        drawers[std::size_t(i)].draw(*fig);
        keep_clear_of_footer(*fig);
        centred(*fig, 0.015, u"Tavoline 栖岚 · %1 — 第 %2 页"_s.arg(c.site.city, QString::number(p)), 8.0, FOOT_GREY);
        doc.add_page(*fig);
    }
    const int pages = doc.page_count();
    const QByteArray pdf = pdf_properties::apply(
        doc.finish_to_bytes(),
        {.subject = QString::fromStdString(c.audit_json), .keywords = u"Tavoline snapshot "_s + c.snapshot_id});
    file_io::write_file(path, pdf);
    progress::report(progress, 100, u"PDF报告生成完成。"_s);
    return pages;
}

}  // namespace tavoline::climate_report
