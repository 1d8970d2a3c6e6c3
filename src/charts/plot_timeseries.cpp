/*
 * Draws the maximum, minimum and mean of a weather field as lines over an axis labelled with month
 * names. plot_summary clears the axes and builds one table of statistics, from which each
 * switched-on curve is taken, so the curves share their x positions. The axis is set last, because
 * weekly ticks and daily limits depend on those positions, and the daily ones also on whether a
 * curve was drawn.
 */
#include "charts/plot_timeseries.h"

#include "core/stats.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::plot_timeseries {
namespace {

using text_format::month_label;

struct Curve {
    ProfileStatistic statistic;
    bool on;
    plot::Color color;
    double linewidth;
    double alpha;
    QString label;
};

// x holds one position for each key of the table's index, in the same order, so it pairs with a
// column.
struct Profile {
    ProfileTable table;
    std::vector<double> x;
};

// Positions come from the keys the table holds. Week 1 lands on 0 and week 53 on 52.
Profile profile_of(const EPWData& ds, const QString& field, SummaryMode mode) {
    Profile p;
    switch (mode) {
        case SummaryMode::monthly: p.table = stats::monthly_profile(ds, field); break;
        case SummaryMode::weekly: p.table = stats::weekly_profile(ds, field); break;
        case SummaryMode::daily: p.table = stats::daily_profile(ds, field); break;
    }
    // Months and days of year are their own positions; an ISO week w stands at w − 1.
    for (const int key : p.table.index) p.x.push_back(mode == SummaryMode::weekly ? key - 1 : key);
    return p;
}

// Whether a finite value has no finite neighbour: a line through it draws nothing.
bool has_lone_point(const Eigen::ArrayXd& y) {
    // An index off either end counts as not finite, so a single finite value by itself is a lone
    // point.
    const auto finite = [&](Eigen::Index i) { return i >= 0 && i < y.size() && std::isfinite(y[i]); };
    for (Eigen::Index i = 0; i < y.size(); ++i)
        if (finite(i) && !finite(i - 1) && !finite(i + 1)) return true;
    return false;
}

void set_month_axis(plot::Axes& axes, SummaryMode mode, const std::vector<double>& x, bool drew) {
    std::vector<double> ticks;
    QStringList labels;
    switch (mode) {
        case SummaryMode::monthly:
            for (int m = 1; m <= 12; ++m) {
                ticks.push_back(m);
                labels << month_label(m);
            }
            axes.set_xlabel(u"月份"_s);
            break;
        case SummaryMode::weekly: {
            // With x empty both iterators are the end iterator; the loop condition keeps them from
            // being read.
            const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
            for (int m = 1; m <= 12 && !x.empty(); ++m) {
                // The month's first day in weeks, rounded: February starts on day 32, so 31 / 7 =
                // 4.43 gives position 4.
                const auto week = double(std::lround((MONTH_START_DAYS[std::size_t(m - 1)] - 1) / 7.0));
                if (week < *lo || week > *hi) continue;
                ticks.push_back(week);
                labels << month_label(m);
            }
            axes.set_xlabel(u"月份（周）"_s);
            break;
        }
        case SummaryMode::daily: {
            // The axis spans the days drawn: July alone leaves no empty half year before it.
            double lo = 1.0, hi = 365.0;
            if (drew && !x.empty()) {
                const auto [min, max] = std::minmax_element(x.begin(), x.end());
                lo = *min;
                hi = *max;
            }
            // One day alone would give limits of zero width; day 200 becomes 199.5 to 200.5.
            if (hi - lo < 1.0) {
                lo -= 0.5;
                hi += 0.5;
            }
            for (int m = 1; m <= 12; ++m) {
                const double start = MONTH_START_DAYS[std::size_t(m - 1)];
                if (start < lo || start > hi) continue;
                ticks.push_back(start);
                labels << month_label(m);
            }
            if (ticks.empty()) {  // days within one month, past its first: that month names them
                // For days 40 to 50, 32 is not past 40, so the month moves to 2; 60 is past it, so
                // February labels the middle, 45.
                int month = 1;
                while (month < 12 && MONTH_START_DAYS[std::size_t(month)] <= lo) ++month;
                ticks.push_back((lo + hi) / 2.0);
                labels << month_label(month);
            }
            axes.set_xlim(lo, hi);
            axes.set_xlabel(u"月份"_s);
            break;
        }
    }
    axes.set_xticks(std::move(ticks), std::move(labels));
}

}  // namespace

plot::Axes& plot_summary([[maybe_unused]] plot::Figure& figure, plot::Axes& axes, const EPWData& dataset,
                         const QString& field, const SummaryOptions& o) {
    // Clearing comes before the statistics, so an error they throw leaves the axes empty.
    axes.clear();
    const Profile p = profile_of(dataset, field, o.mode);
    const Curve curves[] = {
        {ProfileStatistic::max, o.max, "#d62728", 0.8, 0.7, u"最大"_s},
        {ProfileStatistic::min, o.min, "#2ca02c", 0.8, 0.7, u"最小"_s},
        {ProfileStatistic::mean, o.mean, o.color, 1.4, 1.0, u"平均"_s},
    };
    // Set by a switched-on curve even if its values are all missing; without one there is no
    // legend and the days run from 1 to 365.
    bool drew = false;
    for (const Curve& c : curves) {
        if (!c.on) continue;
        const Eigen::ArrayXd y = p.table.column(c.statistic);
        // A single month, week or day (or months apart) would leave the axes empty.
        const plot::Marker marker = has_lone_point(y) ? plot::Marker::Circle : plot::Marker::None;
        axes.plot(p.x, std::vector<double>(y.begin(), y.end()),
                  {.color = c.color, .linewidth = c.linewidth, .marker = marker, .markersize = 5.0, .alpha = c.alpha,
                   .label = c.label});
        drew = true;
    }
    const QString ylabel = o.ylabel.isEmpty() ? field : o.ylabel;
    axes.set_ylabel(ylabel);
    axes.set_title(o.title.isEmpty() ? u"%1 时序统计"_s.arg(ylabel) : o.title);
    axes.grid(true, {.linewidth = 0.3, .alpha = 0.4});
    if (drew) axes.legend({.loc = plot::Loc::Best, .fontsize = 8, .framealpha = 0.9});
    set_month_axis(axes, o.mode, p.x, drew);
    return axes;
}

}  // namespace tavoline::plot_timeseries
