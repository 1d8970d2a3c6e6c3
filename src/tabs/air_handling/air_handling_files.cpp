// The calculation book of the page: the chart as shown, the model and the context rows handed
// to the book's writers, chosen by the file's extension.

#include "tabs/air_handling/air_handling_tab.h"

#include "charts/hvac_report.h"
#include "charts/plot/artist.h"
#include "charts/plot/axes.h"
#include "charts/plot/export.h"
#include "core/app_info.h"
#include "core/errors.h"
#include "core/hvac_units.h"
#include "core/project_io.h"
#include "core/text_format.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QStringList>


namespace tavoline {
namespace {

// One line per generated template whose stream still carries one dry-air mass flow: the flow
// at the state it is stated at, that dry air, and the outdoor share; read from the model as it
// stands, so that a line that no longer holds (a mix deleted, a process off the stream's mass)
// is not printed and the check's error says why.
QString template_flow_basis(const AirStateManager& sm, const ProcessManager& pm, const QString& system) {
    namespace as = air_handling_sources;
    QStringList lines;
    for (const AirState* s : sm.all()) {
        // Only points that a template marked as its supply air produce a line; a point without a
        // template key is passed over even if it has that role.
        if (!as::meta_equals(s->meta, "role", "SUPPLY_AIR") || !s->meta.contains("template_key")) continue;
        const std::optional<air_process::StreamBasis> b = air_process::stream_to(sm, pm, s->id);
        if (!b || !b->one_mass) continue;
        // The key is tested first because reading a missing key from a const json object is not
        // allowed; null then leads to the general template name in the line below.
        const nlohmann::json& name = s->meta.contains("template_name") ? s->meta["template_name"] : nlohmann::json();
        // The share is a fraction, so 0.3 is printed as 30.0 %. Without a first branch share, the
        // clause is left out altogether.
        const QString share = b->first_branch_share
                                  ? QStringLiteral("，新风占 %1%（按干空气质量）").arg(text_format::qfixed(100.0 * *b->first_branch_share, 1))
                                  : QString();
        // The point by its id: its default name is "送风" itself.
        lines << QStringLiteral("%1（送风点 S%2）：总风量 %3 %4 按%5状态计 = 干空气 %6 %7%8，各过程沿程相同")
                     .arg(name.is_string() ? QString::fromStdString(name.get<std::string>()) : QStringLiteral("系统模板"),
                          QString::number(s->id), text_format::qfixed(hvac_units::flow(b->volume_flow_m3h, system), 0),
                          hvac_units::labels(system).flow, b->mixed ? QStringLiteral("混合风") : QStringLiteral("室外新风"),
                          text_format::qfixed(hvac_units::dry_air(b->dry_air_kgs, system), hvac_units::normalize(system) == u"IP" ? 1 : 4),
                          hvac_units::dry_air_unit(system), share);
    }
    // With no line collected, the result is an empty string, which the report context takes as "no
    // entry".
    return lines.join(QStringLiteral("；"));
}

// A suffix already in the path wins over the filter. Otherwise the filter text decides: "book"
// with the Excel filter becomes "book.xlsx", and a filter naming neither Excel nor PDF gives
// ".html".
QString with_default_suffix(const QString& path, const QString& filter) {
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    if (filter.contains(u"Excel")) return path + QStringLiteral(".xlsx");
    if (filter.contains(u"PDF")) return path + QStringLiteral(".pdf");
    return path + QStringLiteral(".html");
}

}  // namespace

// Gathers the rows that describe where the numbers come from. Basics such as the EPW file and the
// site are written even when no data is loaded; rows about the template flow, the data hash, DDY
// and STAT appear only when there is something to say.
nlohmann::ordered_json AirHandlingTab::_report_context() const {
    namespace as = air_handling_sources;
    // An ordered object keeps the keys in the order they are assigned, so moving a line below
    // moves its row in the book.
    ReportContext ctx = nlohmann::ordered_json::object();
    ctx["Tavoline版本"] = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(APP_VERSION), QString::fromUtf8(APP_BUILD)).toStdString();
    const QString& source = main.origin().file_path;
    // Just the file name goes into the book, not the folder it was read from.
    ctx["EPW文件"] = source.isEmpty() ? std::string("未加载") : QFileInfo(source).fileName().toStdString();
    // Both the data and its location can be absent; either way, the site stays an empty string.
    ctx["站点"] = main.epw && main.epw->location ? main.epw->location->city.toStdString() : std::string();
    const QString& system = model_.unit_system();
    ctx["参考压力"] = QStringLiteral("%1 %2")
                          .arg(text_format::qfixed(hvac_units::pressure(model_.pressure_kpa(), system), 3), hvac_units::pressure_unit(system))
                          .toStdString();
    ctx["显示单位"] = model_.unit_system().toStdString();
    if (const QString basis = template_flow_basis(sm, pm, model_.unit_system()); !basis.isEmpty()) {
        ctx["模板风量基准"] = basis.toStdString();
    }
    // Computed from the data held in memory, not from the file named above.
    if (main.epw) ctx["工作数据SHA-256"] = project_io::working_sha256(*main.epw).toStdString();
    if (_ddy_bundle) {
        ctx["DDY文件"] = QFileInfo(_ddy_bundle->path).fileName().toStdString();
        // The comparison text has up to two parts, the compared rows with their largest dry-bulb
        // difference and the rows left out; with neither, the entry is dropped.
        const as::ComparisonSpread spread = as::comparison_spread(_ddy_comparison);
        QStringList comparison;
        if (spread.rows > 0) comparison << QStringLiteral("%1项，最大干球差 %2°C").arg(spread.rows).arg(text_format::qfixed(spread.max_abs_delta, 2));
        if (const QString omitted = as::omission_text(spread); !omitted.isEmpty()) comparison << omitted;
        if (!comparison.isEmpty()) ctx["DDY-EPW对照"] = comparison.join(QStringLiteral("；")).toStdString();
    }
    if (_stat_bundle) ctx["STAT文件"] = QFileInfo(_stat_bundle->path).fileName().toStdString();
    return ctx;
}

// Writes the book and returns what was written. The order matters: validation first, so that the
// issues collected are current, then the chart, then the book. Errors are not caught here; the
// caller has to show them.
CalculationBook AirHandlingTab::export_calculation_to(const QString& path) {
    _run_validation(false);
    // A chart that lags behind the model is redrawn before it is turned into a picture, or the
    // book would show older points beside new tables.
    if (_chart_behind) redraw();
    // Stays empty when there are no axes; the writers then get a book without a picture.
    std::optional<QByteArray> png;
    if (_ax != nullptr) png = plot::png_bytes(canvas->figure, {.dpi = 150.0, .crop_to_content = true});
    CalculationBook book = hvac_report::collect(sm.all(), pm.all(), model_.unit_system(), _report_context(), model_.network_issues());
    // Lower case, so that "Report.PDF" selects the PDF writer too. Any suffix other than xlsx and
    // pdf ends up with the HTML writer.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx") {
        hvac_report::export_xlsx(path, book, png);
    } else if (suffix == u"pdf") {
        hvac_report::export_pdf(path, book, png);
    } else {
        hvac_report::export_html(path, book, png);
    }
    return book;
}

void AirHandlingTab::_export_calculation_book() {
    const SaveChoice choice = prompts().save_file_choice(this, QStringLiteral("导出空气处理计算书"),
                                                         QStringLiteral("Tavoline_空气处理计算书.html"),
                                                         QStringLiteral("HTML (*.html);;Excel (*.xlsx);;PDF (*.pdf)"));
    // An empty path means the user cancelled, which needs no message.
    if (choice.path.isEmpty()) return;
    const QString path = with_default_suffix(choice.path, choice.filter);
    // Errors of the program's own type become a message box and end the export, so the success
    // message below is reached only after the file was written. Other exceptions pass through.
    try {
        export_calculation_to(path);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Critical, QStringLiteral("导出失败"), e.message());
        return;
    }
    prompts().message(this, QMessageBox::Information, QStringLiteral("导出完成"), QStringLiteral("空气处理计算书已保存：\n%1").arg(path));
}

}  // namespace tavoline
