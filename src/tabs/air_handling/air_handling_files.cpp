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

#include <cmath>

namespace tavoline {
namespace {

// One line per generated template: the flow it was given, at which state, and the dry air
// that every process of its stream carries.
QString template_flow_basis(const std::vector<AirState*>& states, const QString& system) {
    namespace as = air_handling_sources;
    QStringList lines;
    for (const AirState* s : states) {
        // A restored project may hold any JSON here: only a complete basis is stated.
        if (!as::meta_equals(s->meta, "role", "SUPPLY_AIR") || !s->meta.contains("flow_basis")) continue;
        const nlohmann::json& basis = s->meta["flow_basis"];
        const auto number = [&basis](const char* key) {
            return basis.is_object() && basis.contains(key) && basis[key].is_number() ? basis[key].get<double>() : std::nan("");
        };
        const double flow = number("flow_m3h"), mass = number("mass_flow_kgs");
        if (!std::isfinite(flow) || !std::isfinite(mass)) continue;
        const nlohmann::json name = s->meta.contains("template_name") ? s->meta["template_name"] : nlohmann::json();
        // The point by its id: its default name is "送风" itself.
        lines << QStringLiteral("%1（送风点 S%2）：总风量 %3 %4 按%5状态计 = 干空气 %6 kg/s，各过程沿程相同")
                     .arg(name.is_string() ? QString::fromStdString(name.get<std::string>()) : QStringLiteral("系统模板"),
                          QString::number(s->id),
                          text_format::qfixed(hvac_units::flow(flow, system), 0), hvac_units::labels(system).flow,
                          as::meta_equals(basis, "reference", "mixed") ? QStringLiteral("混合风") : QStringLiteral("室外新风"),
                          text_format::qfixed(mass, 4));
    }
    return lines.join(QStringLiteral("；"));
}

QString with_default_suffix(const QString& path, const QString& filter) {
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    if (filter.contains(u"Excel")) return path + QStringLiteral(".xlsx");
    if (filter.contains(u"PDF")) return path + QStringLiteral(".pdf");
    return path + QStringLiteral(".html");
}

}  // namespace

nlohmann::ordered_json AirHandlingTab::_report_context() const {
    namespace as = air_handling_sources;
    ReportContext ctx = nlohmann::ordered_json::object();
    ctx["Tavoline版本"] = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(APP_VERSION), QString::fromUtf8(APP_BUILD)).toStdString();
    ctx["EPW文件"] = main.file_path.isEmpty() ? std::string("未加载") : QFileInfo(main.file_path).fileName().toStdString();
    ctx["站点"] = main.epw && main.epw->location ? main.epw->location->city.toStdString() : std::string();
    ctx["参考压力"] = QStringLiteral("%1 kPa").arg(text_format::qfixed(_p_kPa, 3)).toStdString();
    ctx["显示单位"] = _unit_system.toStdString();
    if (const QString basis = template_flow_basis(sm.all(), _unit_system); !basis.isEmpty()) {
        ctx["模板风量基准"] = basis.toStdString();
    }
    if (main.epw) ctx["工作数据SHA-256"] = project_io::working_sha256(*main.epw).toStdString();
    if (_ddy_bundle) {
        ctx["DDY文件"] = QFileInfo(_ddy_bundle->path).fileName().toStdString();
        const as::ComparisonSpread spread = as::comparison_spread(_ddy_comparison);
        QStringList comparison;
        if (spread.rows > 0) comparison << QStringLiteral("%1项，最大干球差 %2°C").arg(spread.rows).arg(text_format::qfixed(spread.max_abs_delta, 2));
        if (const QString omitted = as::omission_text(spread); !omitted.isEmpty()) comparison << omitted;
        if (!comparison.isEmpty()) ctx["DDY-EPW对照"] = comparison.join(QStringLiteral("；")).toStdString();
    }
    if (_stat_bundle) ctx["STAT文件"] = QFileInfo(_stat_bundle->path).fileName().toStdString();
    return ctx;
}

CalculationBook AirHandlingTab::export_calculation_to(const QString& path) {
    _run_validation(false);
    std::optional<QByteArray> png;
    if (_ax != nullptr) png = plot::png_bytes(canvas->figure, {.dpi = 150.0, .crop_to_content = true});
    CalculationBook book = hvac_report::collect(sm.all(), pm.all(), _unit_system, _report_context(), _network_issues);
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
    if (choice.path.isEmpty()) return;
    const QString path = with_default_suffix(choice.path, choice.filter);
    try {
        export_calculation_to(path);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Critical, QStringLiteral("导出失败"), e.message());
        return;
    }
    prompts().message(this, QMessageBox::Information, QStringLiteral("导出完成"), QStringLiteral("空气处理计算书已保存：\n%1").arg(path));
}

}  // namespace tavoline
