/*
 * Turns the results behind the current chart into a table of ready-made strings and writes that
 * table as CSV, or a figure as PDF or PNG. stats_for_mode picks one table builder by mode. The
 * hourly, range and threshold tables draw on results already stored in the input, while the
 * profile and summary tables are computed here from the filtered dataset. Cells are formatted
 * before they reach the CSV writer, so the CSV holds rounded text and not full-precision numbers.
 * stats_csv and save_stats_csv share csv_of, which keeps bytes and saved file alike.
 */
#include "tabs/timeseries/timeseries_export.h"

#include "charts/plot/export.h"
#include "charts/plot_timeseries.h"
#include "core/csv_io.h"
#include "core/errors.h"
#include "core/stats.h"
#include "core/text_format.h"
#include "core/time_model.h"
#include "ui/analysis_period_widgets.h"

#include <QDate>

#include <cmath>

namespace tavoline::timeseries_export {

namespace tf = text_format;
using timeseries_charts::ChartMode;
using timeseries_charts::unit_of;

namespace {

QString dash() { return QString::fromUtf16(tf::NOT_AVAILABLE); }

// Two decimals, then a space and the unit; a variable without a unit gets no trailing space.
QString with_unit(double v, const QString& unit) {
    return unit.isEmpty() ? tf::qfixed(v, 2) : tf::qfixed(v, 2) + u' ' + unit;
}

// Reads the unfiltered view together with the mask, not the filtered copy, so index i means the
// same record in the values, the mask and the time text. Without annual_stat the table has headers
// only, and the view is not touched.
StatsTable hourly_table(const StatsInput& in) {
    StatsTable t{{QStringLiteral("时刻"), QStringLiteral("数值"), QStringLiteral("统计")}, {}};
    if (!in.annual_stat) return t;
    const auto& st = *in.annual_stat;
    const QString unit = unit_of(in.label);
    // A statistic that is NaN or infinite shows as the dash, without a unit.
    const auto value = [&](double v) { return std::isfinite(v) ? with_unit(v, unit) : dash(); };
    t.rows.push_back({QStringLiteral("── 概览 ──"), {}, {}});
    t.rows.push_back({QStringLiteral("最大值"), value(st.max), st.time_max});
    t.rows.push_back({QStringLiteral("最小值"), value(st.min), st.time_min});
    t.rows.push_back({QStringLiteral("平均值"), value(st.mean), dash()});
    t.rows.push_back({QStringLiteral("统计时段"), st.period, QStringLiteral("%1 小时").arg(st.hours)});
    const Eigen::ArrayXd v = epw_io::clean_values(in.field, in.view->get(in.field));
    // The records are collected apart from the table because the heading row above them states
    // their number, which is known only after masking and dropping non-finite values.
    std::vector<QStringList> records;
    // Decided once from the whole view, not from the masked records, so all rows write their time
    // in the same form.
    const bool with_year = time_model::spans_years(in.view->time_columns());
    for (Eigen::Index i = 0; i < v.size(); ++i)
        if ((!in.mask || (*in.mask)[i]) && std::isfinite(v[i]))
            records.push_back(
                {epw_io::record_time_text(*in.view, i, in.field, false, with_year), with_unit(v[i], unit), {}});
    t.rows.push_back({QStringLiteral("── 逐时数据（%1 条） ──").arg(records.size()), {}, {}});
    t.rows.insert(t.rows.end(), records.begin(), records.end());
    return t;
}

// Only formats the rows left by the range drawing; with none stored the table has headers and no
// rows.
StatsTable range_table(const StatsInput& in) {
    StatsTable t{{QStringLiteral("区间"), QStringLiteral("小时数"), QStringLiteral("占比%")}, {}};
    for (const auto& r : in.range_rows)
        t.rows.push_back({tf::q(tf::format_g(r.lo)) + u'~' + tf::q(tf::format_g(r.hi)), QString::number(r.hours),
                          tf::qfixed(r.share, 1)});
    return t;
}

// The three rows are there even without a stored result; their result cells then show the dash.
StatsTable threshold_table(const StatsInput& in) {
    const auto& r = in.thr_result;
    return {{QStringLiteral("项目"), QStringLiteral("结果")},
            {{QStringLiteral("阈值条件"), r ? r->condition : dash()},
             {QStringLiteral("满足小时数"), r ? QStringLiteral("%1 h").arg(r->hours) : dash()},
             {QStringLiteral("占所选时段比例"), r ? tf::qfixed(r->share, 1) + QStringLiteral(" %") : dash()}}};
}

// One row per month and one column per hour, headed "00–01" for h = 0 up to "23–24" for h = 23.
// Months without data keep their row, filled with dashes, so the table is 12 by 24. Needs
// in.filtered to be set.
StatsTable profile_table(const StatsInput& in) {
    StatsTable t{{QStringLiteral("月份")}, {}};
    for (int h = 0; h < 24; ++h)
        t.headers << QStringLiteral("%1–%2").arg(h, 2, 10, QChar(u'0')).arg(h + 1, 2, 10, QChar(u'0'));
    const Eigen::ArrayXXd p = stats::hourly_profile_by_month(*in.filtered, in.field);
    for (int m = 0; m < 12; ++m) {
        QStringList row{MONTH_NAMES[m]};
        for (int h = 0; h < 24; ++h) row << (std::isfinite(p(m, h)) ? tf::qfixed(p(m, h), 2) : dash());
        t.rows.push_back(row);
    }
    return t;
}

QStringList stat_cells(const QString& label, double mean, double mn, double mx) {
    return {label, tf::qfixed(mean, 2), tf::qfixed(mn, 2), tf::qfixed(mx, 2)};
}

// Weekly and daily modes have their own branch; any other mode that arrives here gets the monthly
// table. in.filtered is dereferenced at once and must not be null.
StatsTable summary_table(const StatsInput& in) {
    StatsTable t{{QStringLiteral("月份/时段"), QStringLiteral("均值"), QStringLiteral("最小"), QStringLiteral("最大")}, {}};
    const EPWData& data = *in.filtered;
    const auto cell = [](const ProfileTable& p, Eigen::Index r, ProfileStatistic s) {
        return p.column(s)[r];
    };
    using S = ProfileStatistic;
    if (in.mode == ChartMode::weekly) {
        const ProfileTable p = stats::weekly_profile(data, in.field);
        for (Eigen::Index r = 0; r < Eigen::Index(p.index.size()); ++r) {
            // A week is assigned to a month by its fourth day, 7 × (n − 1) + 4: week 5 gives 4 × 7
            // + 4 = 32. The loop keeps the last month whose start is not beyond that day, which
            // relies on the start days ascending.
            const int n = int(r) + 1;
            int month = 1;
            for (int m = 0; m < 12; ++m)
                if (plot_timeseries::MONTH_START_DAYS[std::size_t(m)] <= 7 * (n - 1) + 4) month = m + 1;
            t.rows.push_back(stat_cells(QStringLiteral("%1·第%2周").arg(MONTH_NAMES[month - 1]).arg(n), cell(p, r, S::mean),
                                        cell(p, r, S::min), cell(p, r, S::max)));
        }
        return t;
    }
    if (in.mode == ChartMode::daily) {
        const ProfileTable p = stats::daily_profile(data, in.field);
        for (Eigen::Index r = 0; r < Eigen::Index(p.index.size()); ++r) {
            const QDate date = p.day_date(p.index[std::size_t(r)]);
            t.rows.push_back(stat_cells(QStringLiteral("%1月%2日").arg(date.month()).arg(date.day()), cell(p, r, S::mean),
                                        cell(p, r, S::min), cell(p, r, S::max)));
        }
        return t;
    }
    // The monthly figures are gathered directly from the cleaned values, with one pass over the
    // records per month.
    const Eigen::ArrayXd v = epw_io::clean_values(in.field, data.get(in.field));
    for (int m = 1; m <= 12; ++m) {
        double sum = 0, mn = 0, mx = 0;
        int n = 0;
        for (Eigen::Index i = 0; i < v.size(); ++i) {
            if (data.month[i] != m || !std::isfinite(v[i])) continue;
            // The first finite value of the month (n still 0) sets both extremes. Otherwise the
            // starting zeros would take part: values from 5 to 9 would report a minimum of 0.
            mn = n ? std::min(mn, v[i]) : v[i];
            mx = n ? std::max(mx, v[i]) : v[i];
            sum += v[i];
            ++n;
        }
        // A month without finite values gets no row, which also avoids dividing by zero.
        if (n) t.rows.push_back(stat_cells(MONTH_NAMES[m - 1], sum / n, mn, mx));
    }
    return t;
}

}  // namespace

// A ValueError from the hourly, profile or summary builder becomes a one-column table holding its
// message; rows built up to then are dropped with the builder's local table. Other exceptions pass
// through to the caller.
StatsTable stats_for_mode(const StatsInput& in) {
    if (in.mode == ChartMode::range_test) return range_table(in);
    if (in.mode == ChartMode::threshold_test) return threshold_table(in);
    try {
        if (in.mode == ChartMode::hourly) return hourly_table(in);
        if (in.mode == ChartMode::hourly_profile) return profile_table(in);
        return summary_table(in);
    } catch (const ValueError& e) {
        return {{QStringLiteral("提示")}, {{e.message()}}};
    }
}

namespace {

csv_io::Writer csv_of(const StatsTable& table) {
    csv_io::Writer w;
    w.add_row(table.headers);
    for (const QStringList& row : table.rows) w.add_row(row);
    return w;
}

}  // namespace

QByteArray stats_csv(const StatsTable& table) { return csv_of(table).bytes(); }

void save_stats_csv(const StatsTable& table, const QString& path) { csv_of(table).save(path); }

// The ending alone decides the format, in upper or lower case: "a.PDF" gives a PDF, and a name
// with another ending or none gets PNG data.
void save_chart(const plot::Figure& figure, const QString& path) {
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        plot::PdfDocument pdf(path, {});
        pdf.add_cropped_page(figure);
        pdf.finish();
        return;
    }
    plot::save_png(figure, path, {.dpi = 150, .crop_to_content = true});
}

}  // namespace tavoline::timeseries_export
