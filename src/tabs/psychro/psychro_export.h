#pragma once
// The psychrometric chart written to a PNG, SVG or PDF file: the file name and format from
// the save dialog's answer, the resolution, the one-line description of what the chart shows,
// and the figure rebuilt from the values of the last draw, so that no widget is read.

#include "charts/plot/axes.h"
#include "charts/plot/figure.h"
#include "tabs/psychro/psychro_figure.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace tavoline {

enum class ChartFileFormat { Png, Svg, Pdf };

struct ChartExportTarget {
    QString path;
    ChartFileFormat format = ChartFileFormat::Png;
};

// What the description tells, read from the page when the export runs.
struct ChartExportFacts {
    QString city;            // empty without data
    QString period;          // of the last draw; empty before any
    std::int64_t hours = 0;  // points of the last draw
    double p_kPa = 101.325;  // of the last draw
    bool density = false;    // the display mode chosen now, drawn or not
};

// The chart as the screen shows it: the figure's size, what the last draw was made of (none
// before any draw) and the view and selection since.
struct ChartExportScene {
    QSizeF size_inches{6.4, 4.8};
    double dpi = 100.0;
    std::optional<PsychroControlValues> controls;
    PsychroChartExtras extras;
    std::optional<plot::View> view;
    std::optional<std::pair<double, double>> selection;  // dry bulb °C, humidity ratio g/kg
};

namespace psychro_export {

inline constexpr char16_t DIALOG_TITLE[] = u"导出焓湿图";
inline constexpr char16_t PROPOSED_NAME[] = u"psychro.png";
inline constexpr char16_t FILTERS[] = u"PNG 位图 (*.png);;SVG 矢量图 (*.svg);;PDF 矢量图 (*.pdf)";
inline constexpr char16_t DOCUMENT_TITLE[] = u"Tavoline 焓湿图";
inline constexpr char16_t DOCUMENT_CREATOR[] = u"Tavoline 栖岚";

// A name ending in .png, .svg or .pdf (any case) keeps its ending, which decides the format;
// any other name gets the chosen filter's extension.
ChartExportTarget resolve_target(const QString& chosen, const QString& filter);

// Dots per inch of the export-quality positions 120, 200 and 300; 200 for any other.
double export_dpi(int quality_index);

// "Tavoline <build> | 站点=… | 时段=… | 有效小时=8,760 | 参考压力=101.325 kPa | 显示模式=散点图".
QString export_description(const ChartExportFacts& facts);

// The chart of the scene over `data`; an empty figure of the scene's size before any draw,
// without data, or when the drawn period no longer has a valid record.
std::unique_ptr<plot::Figure> build_figure(const EPWData* data, const ChartExportScene& scene);

// Writes the figure at `dpi`, cropped to its content (PNG, SVG; a PDF page has the figure's
// size), with the title and the description in the file's metadata. The target is replaced
// only by a complete file; FileError (or ValueError for an image too large) otherwise.
void write_chart(const plot::Figure& figure, const ChartExportTarget& target, double dpi, const QString& description);

}  // namespace psychro_export
}  // namespace tavoline
