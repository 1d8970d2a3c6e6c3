#include "charts/calendar_axis.h"

#include "charts/plot/ticker.h"
#include "core/text_format.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace tavoline::calendar_axis {

double day_number(int year, int month, int day) {
    return plot::date_to_num(QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC));
}

void set_month_axis(plot::Axes& axes, std::vector<int> months, int year) {
    for (int& m : months) m = std::clamp(m, 1, 12);
    std::sort(months.begin(), months.end());
    months.erase(std::unique(months.begin(), months.end()), months.end());
    if (months.empty())
        for (int m = 1; m <= 12; ++m) months.push_back(m);
    std::vector<double> ticks;
    QStringList labels;
    for (int m = months.front(); m <= months.back(); ++m) {
        ticks.push_back(day_number(year, m, 1));
        labels << text_format::month_label(m);
    }
    const int end_month = months.back() == 12 ? 1 : months.back() + 1;
    ticks.push_back(day_number(months.back() == 12 ? year + 1 : year, end_month, 1));
    labels << QString();
    axes.set_xmargin(0.0);
    axes.set_xlim(ticks.front(), ticks.back());
    axes.set_xticks(ticks, labels);
}

}  // namespace tavoline::calendar_axis
