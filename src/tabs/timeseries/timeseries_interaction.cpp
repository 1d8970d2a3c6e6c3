/*
 * Finds the data point the pointer refers to and builds its readout text. nearest_point chooses a
 * candidate by x within each curve, then compares the candidates by height. The x of the resulting
 * Snap goes through fmt_x, which words it for the kind of axis, and readout_text joins that with
 * the label and the value.
 */
#include "tabs/timeseries/timeseries_interaction.h"

#include "charts/plot/ticker.h"
#include "core/text_format.h"
#include "tabs/timeseries/timeseries_shared.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace tavoline::timeseries_interaction {

namespace {

// Expects ascending x. The median keeps a few wide gaps in filtered data from inflating the
// result: gaps of 1, 1, 1 and 700 give 1, where the mean would be about 176. Fewer than two points
// give 0.
double median_spacing(const std::vector<double>& sorted_x) {
    if (sorted_x.size() < 2) return 0.0;
    std::vector<double> d(sorted_x.size() - 1);
    for (std::size_t i = 0; i + 1 < sorted_x.size(); ++i) d[i] = sorted_x[i + 1] - sorted_x[i];
    std::sort(d.begin(), d.end());
    const std::size_t n = d.size();
    return n % 2 ? d[n / 2] : (d[n / 2 - 1] + d[n / 2]) / 2;
}

}  // namespace

std::optional<Snap> nearest_point(const std::vector<Curve>& curves, QPointF pointer, double x_range,
                                  double y_range) {
    // Written as !(range > 0) so that NaN is turned away along with zero and negative ranges;
    // y_range is a divisor further down.
    if (!(x_range > 0) || !(y_range > 0) || !std::isfinite(x_range) || !std::isfinite(y_range)) return std::nullopt;
    std::optional<Snap> best;
    double best_distance = 0;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        std::vector<std::pair<double, double>> pts;
        const Curve& curve = curves[c];
        // Pairs only up to the shorter of the two arrays and skips non-finite points, so the
        // pointer cannot snap to a gap in the curve.
        for (std::size_t i = 0; i < std::min(curve.x.size(), curve.y.size()); ++i)
            if (std::isfinite(curve.x[i]) && std::isfinite(curve.y[i])) pts.emplace_back(curve.x[i], curve.y[i]);
        if (pts.empty()) continue;
        // The binary search and the median spacing both need ascending x, which a curve such as a
        // scatter need not have. The stable sort keeps points of equal x in their given order.
        std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<double> xs(pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) xs[i] = pts[i].first;
        const auto after = std::size_t(std::lower_bound(xs.begin(), xs.end(), pointer.x()) - xs.begin());
        std::size_t k = std::min(after, pts.size() - 1);
        // after is the first x not left of the pointer and may lie one past the end. The left
        // neighbour wins when it is as near or nearer: for x of 1, 2, 3 and a pointer at 2.4,
        // after is 2, and 0.4 ≤ 0.6 selects the point at 2.
        if (after > 0 && (after == pts.size() || pointer.x() - xs[after - 1] <= xs[after] - pointer.x())) k = after - 1;
        const double spacing = pts.size() == 1 ? x_range : median_spacing(xs);
        // The larger limit applies. Hourly points over a year: 0.75/24 ≈ 0.03 days against 0.015 ×
        // 365 ≈ 5.5, so the range decides. Over a single day it is 0.031 against 0.015, and the
        // spacing decides. A lone point has no spacing and uses the x range instead.
        const double tolerance = std::max(0.75 * spacing, 0.015 * x_range);
        if (std::abs(xs[k] - pointer.x()) > tolerance) continue;
        const double distance = std::abs(pts[k].second - pointer.y()) / y_range;
        if (!best || distance < best_distance) {
            best = Snap{c, pts[k].first, pts[k].second};
            best_distance = distance;
        }
    }
    return best;
}

QString fmt_x(HoverCode code, double x, bool interval, bool leap) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    if ((code == HoverCode::ts_full || code == HoverCode::ts_day || code == HoverCode::ts_hour) && std::isfinite(x)) {
        // Hours are fractions of a day that doubles cannot hold exactly. Without rounding to the
        // nearest whole hour, a stamp just below 10:00 would read as hour 9.
        const QDateTime stamp = plot::num_to_date(std::round(x * 24.0) / 24.0);
        const QDate date = stamp.date();
        const int hour = stamp.time().hour();
        const auto dated = [&](const QDate& d, const QString& rest) {
            if (code == HoverCode::ts_hour) return rest;
            const QString day = code == HoverCode::ts_full ? QStringLiteral("%1月%2日").arg(two(d.month()), two(d.day()))
                                                           : QStringLiteral("%1日").arg(two(d.day()));
            return day + u' ' + rest;
        };
        // The date is taken from the start of the hour, and an end at midnight is written as 24. A
        // stamp of 2 January 00:00 reads "01月01日 23–24时", not an hour ending at 0 on the next day.
        if (interval) {
            const QDateTime start = stamp.addSecs(-3600);
            const int end = hour == 0 ? 24 : hour;
            return dated(start.date(), QStringLiteral("%1–%2时").arg(two(start.time().hour()), two(end)));
        }
        // For a momentary value midnight closes the day before: 2 January 00:00 reads "01月01日
        // 24时".
        if (hour == 0) return dated(date.addDays(-1), QStringLiteral("24时"));
        return dated(date, QStringLiteral("%1时").arg(two(hour)));
    }
    // The time codes get this far only when x is not finite; they then fall back to the plain
    // number.
    if (code == HoverCode::val || code == HoverCode::none || code == HoverCode::ts_full || code == HoverCode::ts_day ||
        code == HoverCode::ts_hour)
        return text_format::q(text_format::format_g(x));
    // The remaining codes stand for whole numbers. Week and rank positions count from 0 and are
    // shown plus one, while month, hour and day of year are used as they are.
    const int n = int(text_format::round_half_even(x));
    switch (code) {
    case HoverCode::month: return text_format::month_label(n);
    case HoverCode::hour: return QStringLiteral("%1时").arg(n);
    case HoverCode::week: return QStringLiteral("第%1周").arg(n + 1);
    case HoverCode::doy: {
        const auto [m, d] = timeseries_shared::doy_to_md(n, leap);
        return QStringLiteral("%1月%2日").arg(m).arg(d);
    }
    case HoverCode::rankh: return QStringLiteral("第%1小时").arg(n + 1);
    default: return text_format::q(text_format::format_g(x));
    }
}

QString readout_text(const QString& label, const QString& x_text, double y, const QString& unit) {
    QString text;
    if (!label.isEmpty() && !label.startsWith(u'_')) text = label + u'\n';
    text += x_text + u'\n' + text_format::qfixed(y, 2);
    if (!unit.isEmpty()) text += u' ' + unit;
    return text;
}

}  // namespace tavoline::timeseries_interaction
