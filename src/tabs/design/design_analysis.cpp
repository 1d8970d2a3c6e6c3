/*
 * Turns a computed design result and its degree days into the texts the design page shows, without
 * keeping any state. The two tables below tie titles to design keys, decimals and units; the page
 * builds its labels from them once and fills the same labels from them at each update.
 * build_insights flattens the result to JSON and reads it by key through design_tables::value_at,
 * where an absent number becomes NaN and so silences its rule.
 */
#include "tabs/design/design_analysis.h"

#include "core/text_format.h"
#include "tabs/design/design_tables.h"


using namespace Qt::Literals::StringLiterals;

namespace tavoline::design_analysis {
namespace {

using design_conditions::format_value;

// NaN compares false both ways, so an unavailable value satisfies no rule.
bool above(double v, double limit) { return v > limit; }
bool below(double v, double limit) { return v < limit; }

}  // namespace

// The page stores each value label under its title, so titles must stay unique. The radiation sum
// is scaled before formatting: 1,450,000 shows as 1450.
const std::array<CardSpec, 8> EXTREME_CARDS{{
    {u"干球最高", "DB_max", 1, u"°C", "#d62728"},
    {u"干球最低", "DB_min", 1, u"°C", "#2ca02c"},
    {u"露点最高", "DP_max", 1, u"°C", "#d62728"},
    {u"露点最低", "DP_min", 1, u"°C", "#2ca02c"},
    {u"湿球最高", "MCWB_max", 1, u"°C", "#1f77b4"},
    {u"年均相对湿度", "RH_mean", 0, u"%", "#7f7f7f"},
    {u"最大风速", "WS_max", 1, u"m/s", "#ff7f0e"},
    {u"年总辐射", "GHI_sum", 0, u"kWh/m²", "#f5d019", 1.0 / 1000.0, true},
}};

// An empty design_key makes the page show a degree-day total: HDD for st_hdd and CDD for any other
// key. Those two cells have no fixed title because it names the chosen base.
const std::array<CellSpec, 8> OUTDOOR_CELLS{{
    {"st_sum_db", u"夏季空调干球温度（不保证50h）", "gb_summer_ac_db", u"°C", 1},
    {"st_sum_wb", u"夏季空调湿球温度（不保证50h）", "gb_summer_ac_wb", u"°C", 1},
    {"st_sum_hr", u"夏季空调含湿量（伴随）", "gb_summer_ac_hr", u"g/kg", 1},
    {"st_sum_en", u"夏季空调焓值（伴随）", "gb_summer_ac_en", u"kJ/kg", 1},
    {"st_win_ht", u"冬季供暖计算温度（不保证5天）", "gb_winter_heat", u"°C", 1},
    {"st_win_ac", u"冬季空调计算温度（不保证1天）", "gb_winter_ac", u"°C", 1},
    {"st_hdd", u"", "", u"°C·d", 0},
    {"st_cdd", u"", "", u"°C·d", 0},
}};

// The default number format drops trailing zeros, so 10.0 gives "10°C" and 18.3 gives "18.3°C",
// while the cell titles keep one decimal.
QString base_label(double base_c) { return u"%1°C"_s.arg(base_c); }

QString degree_day_summary(const DegreeDayResult& dd) {
    using design_conditions::days_a_year;
    // One arg call fills all six places in a single pass, so a percent sign inside an inserted
    // text is not taken for a place marker.
    return u"HDD %1  |  CDD %2  (基准 %3°C；有效 %4/%5 天%6)"_s.arg(
        format_value(dd.hdd, 0, u"°C·d"_s), format_value(dd.cdd, 0, u"°C·d"_s), text_format::qfixed(dd.base_c, 1),
        days_a_year(double(dd.valid_days), dd.years), days_a_year(double(dd.theoretical_days), dd.years),
        design_conditions::annual_mean_note(dd.years, dd.sample));
}

QString hdd_cell_title(double base_c) { return u"采暖度日 HDD（基准 %1°C）"_s.arg(text_format::qfixed(base_c, 1)); }
QString cdd_cell_title(double base_c) { return u"制冷度日 CDD（基准 %1°C）"_s.arg(text_format::qfixed(base_c, 1)); }

QStringList build_insights(const DesignResult& design) {
    const nlohmann::ordered_json json = design.to_json();
    const auto v = [&json](const char* key) { return design_tables::value_at(json, key); };
    QStringList lines;
    const double hdd = v("HDD_18.3"), cdd = v("CDD_18.3");
    // Both totals must be known. One side dominates only when it exceeds twice the other: 3000
    // against 1000 is heating, 3000 against 1600 is mixed, and so is exactly double. The base is
    // fixed at 18.3 whatever the page has selected.
    if (std::isfinite(hdd) && std::isfinite(cdd)) {
        if (hdd > 2 * cdd) lines << u"供暖主导气候 — 优先考虑保温、气密性、被动太阳能"_s;
        else if (cdd > 2 * hdd) lines << u"制冷主导气候 — 优先考虑遮阳、自然通风、蒸发冷却"_s;
        else lines << u"冷暖混合气候 — 需同时满足供暖与制冷策略"_s;
    }
    const double rh = v("RH_mean");
    if (above(rh, 75)) lines << u"高湿气候 — 需考虑除湿、防霉设计"_s;
    else if (below(rh, 30)) lines << u"干燥气候 — 蒸发冷却潜力大，需加湿策略"_s;
    // NaN survives the division, so neither rule fires on it. A value from 1000 to 1500, both
    // included, adds no line.
    const double ghi_kwh = v("GHI_sum") / 1000.0;
    if (above(ghi_kwh, 1500)) lines << u"太阳能资源丰富 — 适合光伏/光热利用"_s;
    else if (below(ghi_kwh, 1000)) lines << u"太阳能资源一般 — 主动式太阳能收益有限"_s;
    if (above(v("DB_max"), 40)) lines << u"极端高温 >40°C — 设备选型注意裕量"_s;
    if (below(v("DB_min"), -10)) lines << u"极端低温 <-10°C — 管道防冻、基础保温"_s;
    if (above(v("WS_max"), 20)) lines << u"最大风速 >20 m/s — 注意围护结构风荷载与渗风"_s;
    const double hot = v("hot_month"), cold = v("cold_month");
    // The months come back as doubles, and converting NaN to int would be undefined, so both are
    // checked first.
    if (std::isfinite(hot) && std::isfinite(cold))
        lines << u"最热月 %1月 / 最冷月 %2月"_s.arg(int(hot)).arg(int(cold));
    lines << design_conditions::quality_summary_text(&design);
    return lines;
}

QString insight_text(const QStringList& lines) {
    QStringList led;
    for (const QString& line : lines) led << u"· "_s + line;
    return led.join(u"\n\n"_s);
}

}  // namespace tavoline::design_analysis
