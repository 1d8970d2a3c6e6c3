#pragma once
// The wind-rose page's statistics dialog and files: "windrose_stats.csv" of the kept rose,
// "windrose.png" of the chart and the twelve-month grid as "windrose_12.pdf" (or a PNG).

#include "tabs/windrose/windrose_chart.h"

#include <QString>

#include <memory>

namespace tavoline {

class WindroseTab;

namespace windrose_export {

// The statistics dialog of the kept rose, or "请先生成单时段风玫瑰图。" without one.
void show_statistics(WindroseTab& page);
// The page's figure as PNG at 150 dpi, cropped to its content.
void save_image(WindroseTab& page);
// The options dialog, then the grid of the data over the page's parameters.
void export_months(WindroseTab& page);

// The export figure of the grid, calling `progress` after each month.
std::unique_ptr<plot::Figure> export_grid_figure(const EPWData& data, const windrose_chart::RoseParameters& parameters,
                                                 bool show_calm, const windrose_chart::MonthProgress& progress = {});
// A path ending in ".pdf" (any case) gets a one-page PDF of the whole figure, any other a PNG
// cropped to its content on white. Written atomically; FileError on failure.
void write_grid(const plot::Figure& figure, const QString& path);

}  // namespace windrose_export
}  // namespace tavoline
