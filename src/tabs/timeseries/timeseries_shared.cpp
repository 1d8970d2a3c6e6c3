/*
 * Supplies labels, mode groups and hint texts from fixed tables, and converts a day of year to
 * month and day. The group and hint lists are built on first use and kept for the rest of the run.
 * Hints are found by the numeric value of the mode, so their order is tied to the ChartMode enum.
 */
#include "tabs/timeseries/timeseries_shared.h"

#include <algorithm>

namespace tavoline::timeseries_shared {

QString var_label(const QString& field) {
    for (const auto& v : VAR_LABELS)
        if (field == QLatin1StringView(v.field)) return QString::fromUtf16(v.label);
    return field;
}

const std::vector<ModeGroup>& MODE_GROUPS() {
    using enum ChartMode;
    // Static because callers receive a reference to it. The order of groups and of modes within
    // them is the order modes_of returns.
    static const std::vector<ModeGroup> groups{
        {QStringLiteral("时序曲线"), {hourly, hourly_profile, monthly, weekly, daily}},
        {QStringLiteral("时空分布"), {heatmap}},
        {QStringLiteral("统计分析"), {boxplot, pdf_cdf, duration, scatter}},
        {QStringLiteral("范围与阈值"), {range_test, threshold_test}},
    };
    return groups;
}

QStringList modes_of(const QString& category) {
    QStringList labels;
    for (const ModeGroup& g : MODE_GROUPS())
        if (g.category == category)
            for (ChartMode m : g.modes) labels << timeseries_charts::mode_label(m);
    return labels;
}

QString mode_hint(ChartMode mode, std::int64_t days) {
    // In the order of the modes.
    static const QStringList hints{
        QStringLiteral("逐时数据直接连线；默认全年，可在下方按 月份+日期 多选任意时段；仅选单月时横轴自动变为日期"),
        QStringLiteral("12 条月均线 + 年平均，看一天内逐时变化规律"),
        QStringLiteral("12 个月的统计曲线（均值/极值，可选显示）"),
        QStringLiteral("52 周统计曲线（均值/极值，可选显示）"),
        QStringLiteral("%1 天逐日统计走势（均值/极值，可选显示）"),
        QStringLiteral("X=月份 Y=小时，颜色=数值，看时空分布；可筛选月份"),
        QStringLiteral("12 个月数据分布：盒=中间50%数据，线=中位数，须=正常范围，点=异常值"),
        QStringLiteral("PDF=数值出现的密集程度；CDF=小于某值的累计百分比"),
        QStringLiteral("数值从大到小排序，横轴=小时序号；可读出超过某值的小时占比（保证率）"),
        QStringLiteral("每个点=一小时；看该变量与太阳辐射（或温度）是否相关（点越呈斜线越相关）"),
        QStringLiteral("按步长把数值分段，统计每段出现的小时数与占比，可自定义上下限/步长，并可筛选时段"),
        QStringLiteral("统计并高亮 大于/小于/介于 阈值的小时，给出总小时数"),
    };
    // value() gives an empty string for a mode beyond the list. Only the daily hint has a place
    // for a number, so arg() is applied to that one alone.
    const QString hint = hints.value(qsizetype(mode));
    return mode == ChartMode::daily ? hint.arg(days) : hint;
}

// Subtracts month lengths until the rest fits. Day 60 leaves 29 after January: in a leap year that
// is 29 February, otherwise 29 − 28 = 1 gives 1 March.
std::pair<int, int> doy_to_md(int doy, bool leap) {
    const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int rest = std::max(doy, 1);
    for (int m = 0; m < 12; ++m) {
        if (rest <= lengths[m]) return {m + 1, rest};
        rest -= lengths[m];
    }
    return {12, 31};
}

}  // namespace tavoline::timeseries_shared
