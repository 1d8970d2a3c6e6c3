#pragma once
// The statistics table of the current chart mode, its CSV bytes, and the chart's image file.

#include "charts/timeseries_charts.h"
#include "core/epw_io.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tavoline::plot {
class Figure;
}

namespace tavoline::timeseries_export {

struct StatsTable {
    QStringList headers;
    std::vector<QStringList> rows;
};

// What the table is computed from: the views and mask of the current variable and what the
// last drawings of the three remembering modes left.
struct StatsInput {
    timeseries_charts::ChartMode mode = timeseries_charts::ChartMode::hourly;
    QString field;
    QString label;
    std::shared_ptr<const EPWData> view;
    std::shared_ptr<const EPWData> filtered;
    std::optional<BoolMask> mask;
    std::optional<timeseries_charts::AnnualStat> annual_stat;
    std::vector<timeseries_charts::RangeRow> range_rows;
    std::optional<timeseries_charts::ThresholdResult> thr_result;
};

// A dataset whose record times cannot be indexed gives one row with the reason.
StatsTable stats_for_mode(const StatsInput& input);

// UTF-8 with BOM, CR LF, quoted only where needed.
QByteArray stats_csv(const StatsTable& table);
void save_stats_csv(const StatsTable& table, const QString& path);

// PNG at 150 dpi cropped to the drawn content, or a cropped PDF when the name ends in ".pdf".
void save_chart(const plot::Figure& figure, const QString& path);

}  // namespace tavoline::timeseries_export
