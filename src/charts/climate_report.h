#pragma once
// The climate report of one dataset in two forms, a self-contained HTML page and a six-page
// PDF, and the five charts both show. Every number comes from one validated climate snapshot
// at the degree-day base 18.3 °C; the report only formats, draws and stamps it, and carries
// the snapshot's canonical audit JSON so that each value can be traced. Runs on any thread.

#include "charts/plot/figure.h"
#include "core/epw_io.h"
#include "core/progress.h"
#include "core/report_snapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline::climate_report {

inline constexpr double REPORT_BASE_C = 18.3;
inline constexpr double FIGURE_DPI = 110.0;

// "1月" … "12月".
extern const QStringList MONTHS;

extern const char REPORT_CSS[];

// Draws one chart into the (empty) figure it is given.
using Drawer = std::function<void(plot::Figure&)>;

struct ReportDrawer {
    QString key;    // "month", "hdd", "bin", "wind", "psy"
    QString label;  // the progress label, e.g. "逐月温度图"
    Drawer draw;
    double width_in;  // the HTML figure size
    double height_in;
};

// The five charts in report order, drawing from `snapshot` once validated against `data`, or
// from a snapshot computed for it. Fails with the core's message when neither is possible.
std::vector<ReportDrawer> report_drawers(const std::shared_ptr<const EPWData>& data,
                                         const std::optional<ReportSnapshot>& snapshot = std::nullopt);

// The PNG of `draw` on a new white figure of that size at 110 dpi, cropped to what was drawn
// with a small margin, as Base64 (ASCII).
QByteArray figure_base64(const Drawer& draw, double width_in = 8.6, double height_in = 3.2);

struct ReportFigure {
    QString key;
    QByteArray base64_png;
};

// The five charts rendered one after another, each preceded by a progress report (and so a
// cancellation point).
std::vector<ReportFigure> report_figures(const std::shared_ptr<const EPWData>& data,
                                         const std::optional<ReportSnapshot>& snapshot = std::nullopt,
                                         ProgressSink* progress = nullptr);

// The complete HTML page; the caller writes it as UTF-8 without a byte-order mark.
QString build_html_report(const std::shared_ptr<const EPWData>& data, const nlohmann::ordered_json& classification,
                          const std::optional<ReportSnapshot>& snapshot = std::nullopt, ProgressSink* progress = nullptr);

// Writes the PDF to `path` (the job's part file) and returns its page count.
int write_pdf_report(const QString& path, const std::shared_ptr<const EPWData>& data,
                     const nlohmann::ordered_json& classification,
                     const std::optional<ReportSnapshot>& snapshot = std::nullopt, ProgressSink* progress = nullptr);

// The site's ASHRAE zone with the evidence behind it, e.g. "4A Mixed (4)（当前EPW公开判据筛查；
// 非官方站点值）"; `separator` stands between the code and the zone name.
QString ashrae_report_text(const nlohmann::ordered_json& classification, QStringView separator = u" ");

}  // namespace tavoline::climate_report
