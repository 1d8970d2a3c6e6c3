// PsychroTab: construction, the data change, and the links to the comfort and air-handling pages.

#include "tabs/psychro/psychro_tab.h"

#include "core/comfort_analysis.h"
#include "core/psychrometrics.h"
#include "tabs/psychro/psychro_marks.h"
#include "tabs/psychro/psychro_tables.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>

#include <array>
#include <cmath>
#include <utility>

namespace tavoline {

// The widget pointers start as null in the header, so the build steps come before everything that
// uses a control, the layout at the end included. The chart column has stretch 1 and takes the
// spare width, while the control column has none.
PsychroTab::PsychroTab(PageHost& main) : TabPage(main) {
    _data_status_text = QString::fromUtf16(psychro_chart_interaction::STATUS_INITIAL);
    _build_controls();
    auto* right = new QWidget(this);
    _build_chart_column(right);
    _wire_controls();
    _update_ui();
    _sync_marked_button();
    _load_chart_settings();
    auto* root = new QHBoxLayout(this);
    root->addWidget(control_scroll);
    root->addWidget(right, 1);
    on_theme_changed();
}

PsychroTab::~PsychroTab() = default;

// The stored dataset id starts empty and so differs from every real id: the first dataset is
// adopted like any later one. An edit that keeps the instance id leaves selection and marks alone
// and leads just to a redraw.
void PsychroTab::on_data_changed() {
    if (!main.epw) return;
    _start_pressure_mode(false);
    _refresh_day_options();
    _refresh_hour_day_options();
    // A new dataset ends the last one's selection and marks at once; the chart, as after an
    // edit of the drawn data, is drawn when the page is next shown.
    if (_data_obj_id != main.epw->instance_id()) _adopt_dataset(*main.epw);
    // A true result means the draw is put off, with the lambda kept for later; drawing here as
    // well would do the work twice.
    if (postpone_until_shown(Postponed::data, [this] { draw(); })) return;
    draw();
}

DirtyTrackedWidgets PsychroTab::dirty_tracked_widgets() const {
    return {tab_page::tracked_inputs(*this), {btn_send_air}, {}};
}

ComfortOverlays PsychroTab::comfort_overlays() const {
    return {chk_pmv->isChecked(), chk_ashrae->isChecked(), chk_givoni->isChecked()};
}

void PsychroTab::set_comfort_overlays(const ComfortOverlays& overlays) {
    // The pairing matches comfort_overlays(): reference belongs to chk_ashrae and strategy to
    // chk_givoni. Change both places together, or a value read and written back would move to
    // another box.
    const std::array<std::pair<QCheckBox*, bool>, 3> boxes{{
        {chk_pmv, overlays.pmv},
        {chk_ashrae, overlays.reference},
        {chk_givoni, overlays.strategy},
    }};
    bool changed = false;
    for (const auto& [box, on] : boxes) {
        if (box->isChecked() == on) continue;
        // Blocked until the end of this pass, so the toggled handlers stay quiet. Three changed
        // boxes thus cost one draw after the loop, and a listener that sets the overlays from its
        // own handler is not called back.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
        changed = true;
    }
    // With the signals blocked nothing else brings the dependent controls up to date.
    _update_ui();
    if (changed && main.epw) draw();
}

void PsychroTab::on_comfort_overlays_toggled(QObject* context, std::function<void()> handler) {
    // The handler is connected once per box and is not told which one changed, so it has to read
    // comfort_overlays(). The connections end when context is destroyed.
    for (QCheckBox* box : {chk_pmv, chk_ashrae, chk_givoni}) connect(box, &QCheckBox::toggled, context, handler);
}

void PsychroTab::redraw_comfort_overlays() {
    if (main.epw) draw();
}

void PsychroTab::set_pmv_hint(const QString& text) { pmv_hint->setText(text); }

// Empty both without a comfort page and when that page itself gives no list. An empty list is a
// different answer and is passed on as it is.
std::optional<QStringList> PsychroTab::_visible_strategy_keys() const {
    const auto* comfort = main.link<ComfortChartContent>();
    return comfort ? comfort->visible_strategy_keys() : std::nullopt;
}

QString PsychroTab::_comfort_context(Eigen::Index record, double tdb, double rh, int month, double p_kPa) const {
    std::optional<QString> name;
    double pmv = NAN;
    double ppd = NAN;
    if (const auto* comfort = main.link<ComfortChartContent>()) {
        if (const auto scenario = comfort->scenario_for_source(record)) {
            name = scenario->name;
            pmv = scenario->pmv;
            ppd = scenario->ppd;
        }
    }
    // The climate analysis works on whole series, so the one state goes in as arrays of length 1
    // and its result is read at index 0.
    Eigen::ArrayXd t(1), r(1);
    t << tdb;
    r << rh;
    IntColumn months(1);
    months << month;
    const ClimateScreeningResult screening = comfort_analysis::analyze_climate(t, r, p_kPa, months);
    // The size test comes first because index 0 of an empty result must not be read; an empty
    // result counts as outside the reference zone.
    const bool inside = screening.reference_union.size() > 0 && screening.reference_union(0);
    return QStringLiteral("  |  %1  |  %2  |  策略：%3")
        .arg(psychro_chart_interaction::scenario_text(name, pmv, ppd),
             inside ? QStringLiteral("舒适参考区") : QStringLiteral("参考区外"),
             comfort_analysis::matching_strategy_names(screening, 0));
}

std::vector<ScenarioMarker> PsychroTab::_scenario_markers() const {
    std::vector<ScenarioMarker> out;
    const auto* comfort = main.link<ComfortChartContent>();
    if (!comfort) return out;
    for (const ScenarioPoint& point : comfort->applied_scenario_points()) {
        out.push_back({point.name, point.tdb, point.rh, point.pmv, point.comfortable});
    }
    return out;
}

void PsychroTab::_send_selected_to_air() {
    if (!_selected_source_idx) return;
    if (auto* importer = main.link<EpwSourceImporter>()) {
        importer->import_epw_source_index(*_selected_source_idx, true);
    }
}

void PsychroTab::_open_comfort_analysis() {
    auto* comfort = main.link<ComfortAnalysisEntry>();
    if (!comfort || !main.tabs) return;
    // The sync comes before the page change, so an analysis started by entering the page begins
    // after it.
    comfort->sync_overlays_from_psychro();
    // Entering the comfort page starts its analysis in the background when one is due.
    tab_page::show_page_of(main, comfort);
}

}  // namespace tavoline
