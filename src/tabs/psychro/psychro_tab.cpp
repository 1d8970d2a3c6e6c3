// PsychroTab: construction, the data change, and the links to the comfort and air-handling pages.

#include "tabs/psychro/psychro_tab.h"

#include "core/comfort_analysis.h"
#include "core/psychrometrics.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"
#include "tabs/psychro/psychro_marks.h"
#include "tabs/psychro/psychro_tables.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabWidget>

#include <cmath>

namespace tavoline {

PsychroTab::PsychroTab(PageHost& main) : TabPage(main), prompts_(std::make_unique<QtPrompts>()) {
    _data_status_text = QString::fromUtf16(psychro_chart_interaction::STATUS_INITIAL);
    _build_controls();
    auto* right = new QWidget(this);
    _build_chart_column(right);
    _wire_controls();
    _update_ui();
    _load_chart_settings();
    auto* root = new QHBoxLayout(this);
    root->addWidget(control_scroll);
    root->addWidget(right, 1);
    on_theme_changed();
}

PsychroTab::~PsychroTab() = default;

void PsychroTab::set_prompts(std::unique_ptr<Prompts> prompts) { prompts_ = std::move(prompts); }

void PsychroTab::on_data_changed() {
    if (!main.epw) return;
    _refresh_day_options();
    _refresh_hour_day_options();
    draw();
}

std::optional<QStringList> PsychroTab::_visible_strategy_keys() const {
    return main.comfort ? main.comfort->visible_strategy_keys() : std::nullopt;
}

QString PsychroTab::_comfort_context(Eigen::Index record, double tdb, double rh, int month, double p_kPa) const {
    std::optional<QString> name;
    double pmv = NAN;
    double ppd = NAN;
    if (main.comfort) {
        if (const auto scenario = main.comfort->scenario_for_source(record)) {
            name = scenario->name;
            pmv = scenario->pmv;
            ppd = scenario->ppd;
        }
    }
    Eigen::ArrayXd t(1), r(1);
    t << tdb;
    r << rh;
    IntColumn months(1);
    months << month;
    const ClimateScreeningResult screening = comfort_analysis::analyze_climate(t, r, p_kPa, months);
    const bool inside = screening.reference_union.size() > 0 && screening.reference_union(0);
    return QStringLiteral("  |  %1  |  %2  |  策略：%3")
        .arg(psychro_chart_interaction::scenario_text(name, pmv, ppd),
             inside ? QStringLiteral("舒适参考区") : QStringLiteral("参考区外"),
             comfort_analysis::matching_strategy_names(screening, 0));
}

std::vector<ScenarioMarker> PsychroTab::_scenario_markers() const {
    std::vector<ScenarioMarker> out;
    if (!main.comfort) return out;
    for (const ScenarioPoint& point : main.comfort->applied_scenario_points()) {
        out.push_back({point.name, point.tdb, point.rh, point.pmv, point.comfortable});
    }
    return out;
}

void PsychroTab::_send_selected_to_air() {
    if (!_selected_source_idx) return;
    if (auto* importer = dynamic_cast<EpwSourceImporter*>(main.air_handling)) {
        importer->import_epw_source_index(*_selected_source_idx, true);
    }
}

void PsychroTab::_open_comfort_analysis() {
    if (!main.comfort || !main.tabs) return;
    main.comfort->sync_overlays_from_psychro();
    main.comfort->refresh_analysis(false, false);
    main.tabs->setCurrentWidget(main.comfort);
}

}  // namespace tavoline
