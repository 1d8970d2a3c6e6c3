/*
 * Rebuilds the psychrometric chart from stored values and writes it to an image or document file.
 * The caller links the steps: the dialog's answer becomes a path and a format, the quality
 * position a resolution, the scene a fresh figure, and write_chart passes that figure and its
 * description to the saver of the chosen format. Building goes through the same plan and draw
 * steps of psychro_figure, then adds the view and the selection, which are held apart from the
 * control values.
 */
#include "tabs/psychro/psychro_export.h"

#include "charts/plot/export.h"
#include "charts/psychro_chart.h"
#include "core/app_info.h"
#include "core/text_format.h"

#include <array>

namespace tavoline::psychro_export {
namespace {

struct FormatSuffix {
    const char* suffix;
    ChartFileFormat format;
};
constexpr std::array<FormatSuffix, 3> SUFFIXES{
    {{".png", ChartFileFormat::Png}, {".svg", ChartFileFormat::Svg}, {".pdf", ChartFileFormat::Pdf}}};

constexpr std::array<double, 3> QUALITY_DPI{120.0, 200.0, 300.0};
constexpr double FALLBACK_DPI = 200.0;

}  // namespace

// A known ending outranks the filter: "a.PDF" under the PNG filter is written as PDF. An unknown
// one is kept as part of the name, so "v1.2" under the SVG filter becomes "v1.2.svg".
ChartExportTarget resolve_target(const QString& chosen, const QString& filter) {
    for (const FormatSuffix& s : SUFFIXES) {
        if (chosen.endsWith(QLatin1String(s.suffix), Qt::CaseInsensitive)) return {chosen, s.format};
    }
    // The filter is matched case-sensitively: its texts are ours.
    if (filter.contains(u"SVG")) return {chosen + QStringLiteral(".svg"), ChartFileFormat::Svg};
    if (filter.contains(u"PDF")) return {chosen + QStringLiteral(".pdf"), ChartFileFormat::Pdf};
    // PNG is also the answer for an empty or unfamiliar filter text.
    return {chosen + QStringLiteral(".png"), ChartFileFormat::Png};
}

double export_dpi(int quality_index) {
    // The range is tested before the cast, so -1, the index of a combo box without a current item,
    // gets the fallback instead of an access outside the array.
    return quality_index >= 0 && quality_index < int(QUALITY_DPI.size()) ? QUALITY_DPI[std::size_t(quality_index)]
                                                                         : FALLBACK_DPI;
}

QString export_description(const ChartExportFacts& facts) {
    // One arg() call with all the texts replaces the places in a single pass, so a "%1" inside a
    // city name is not taken for a place to fill.
    return QStringLiteral("Tavoline %1 | 站点=%2 | 时段=%3 | 有效小时=%4 | 参考压力=%5 kPa | 显示模式=%6")
        .arg(QString::fromLatin1(APP_BUILD), facts.city, facts.period, text_format::qgrouped(facts.hours),
             text_format::qfixed(facts.p_kPa, 3),
             facts.density ? QStringLiteral("频率热力图") : QStringLiteral("散点图"));
}

// The figure is made before the checks, so each early return hands back a blank figure of the
// right size and never a null pointer.
std::unique_ptr<plot::Figure> build_figure(const EPWData* data, const ChartExportScene& scene) {
    auto figure = std::make_unique<plot::Figure>(scene.size_inches.width(), scene.size_inches.height(), scene.dpi);
    if (data == nullptr || !scene.controls) return figure;
    // The plan is made anew from the data as they are now, which may have changed since the last
    // draw.
    const std::optional<PsychroFigurePlan> plan = psychro_figure::plan(*data, *scene.controls, scene.extras);
    if (!plan) return figure;
    const PsychroFigure drawn = psychro_figure::draw(*figure, *plan, scene.extras);
    plot::Axes& ax = *drawn.ax;
    if (scene.view && !(*scene.view == ax.view())) {
        // Zooms and pans since the draw: the skeleton and the grid follow the view as on screen.
        const plot::View& v = *scene.view;
        // The view is set first, so that the skeleton and the grid are redone on axes that already
        // have it.
        ax.set_view(v);
        psychro_chart::redraw_skeleton(ax, plan->pressure.kPa, drawn.chart.skeleton, std::pair{v.x0, v.x1},
                                       std::pair{v.y0, v.y1});
        psychro_chart::reclip_grid(ax, plan->pressure.kPa);
    }
    // The selection is not part of the plan, so its ring is added here, on top of what draw()
    // made.
    if (scene.selection) psychro_figure::selection_ring(ax, scene.selection->first, scene.selection->second);
    return figure;
}

// Only PNG uses dpi. The description goes into a text entry for PNG, the description for SVG and
// the subject for PDF.
void write_chart(const plot::Figure& figure, const ChartExportTarget& target, double dpi, const QString& description) {
    const QString title = QString::fromUtf16(DOCUMENT_TITLE);
    switch (target.format) {
    case ChartFileFormat::Png:
        plot::save_png(figure, target.path,
                       {.dpi = dpi,
                        .crop_to_content = true,
                        .text = {{QStringLiteral("Title"), title}, {QStringLiteral("Description"), description}}});
        return;
    case ChartFileFormat::Svg:
        plot::save_svg(figure, target.path, {.title = title, .description = description, .crop_to_content = true});
        return;
    case ChartFileFormat::Pdf:
        plot::save_pdf(figure, target.path,
                       {.title = title, .creator = QString::fromUtf16(DOCUMENT_CREATOR), .subject = description});
        return;
    }
}

}  // namespace tavoline::psychro_export
