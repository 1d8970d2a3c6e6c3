#pragma once
// The human thermal environment page as the window and the psychrometric page use it: the
// result and the running analysis, the overlay layers mirrored with the psychrometric chart,
// the strategy choice and the buttons that the dirty tracking watches. The analysis itself,
// its views and reports join it with the comfort workspace.

#include "tabs/tab_page.h"

#include <Eigen/Core>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tavoline {

class BackgroundTask;
class CollapsibleSection;

// One indoor scenario point drawn on the psychrometric chart.
struct ScenarioPoint {
    QString name;
    double tdb = 0.0;  // °C
    double rh = 0.0;   // %
    double pmv = 0.0;
    double ppd = 0.0;  // %
    bool comfortable = false;
    // The independent point's further entries (tr, air_speed, met, clo, operative, state).
    nlohmann::json extra = nlohmann::json::object();
};

// The scenario that covers one analysed record; PMV and PPD are NaN when none does.
struct SourceScenario {
    QString name;
    double pmv = 0.0;
    double ppd = 0.0;
};

class ComfortTab : public TabPage, public ProjectStatePage, public ThemedPage {
    Q_OBJECT
public:
    explicit ComfortTab(PageHost& main);

    void on_data_changed() override;
    nlohmann::json project_state() const override;
    void restore_project_state(const nlohmann::json& state) override;
    void on_theme_changed() override;

    // Copies the psychrometric page's overlay switches into this page's layer boxes, with
    // their signals blocked, so that the copy starts nothing.
    void sync_overlays_from_psychro();
    void request_analysis(bool show_message = false, bool force = false);
    void refresh_analysis(bool show_message = false, bool force = false);
    // The analysis snapshot of the current result; an empty record without a result or
    // while an analysis runs.
    nlohmann::json result_snapshot() const;
    // Asks a running analysis to stop; false when nothing runs.
    bool _cancel_analysis();

    // None while the strategy choice shows all strategies; else the chosen strategy's key.
    std::optional<QStringList> visible_strategy_keys() const;
    std::optional<SourceScenario> scenario_for_source(Eigen::Index record) const;
    std::vector<ScenarioPoint> applied_scenario_points() const;

    // The current analysis result; none when none has been computed for the current data.
    std::optional<nlohmann::json> result;
    // The running analysis task; none while nothing runs.
    std::shared_ptr<BackgroundTask> _analysis_worker;

    // The left column's sections; projects save which are open.
    CollapsibleSection* section_utci = nullptr;
    CollapsibleSection* section_layers = nullptr;
    CollapsibleSection* section_pmv = nullptr;
    CollapsibleSection* section_export = nullptr;

    QLabel* range_label = nullptr;
    QLabel* range_detail = nullptr;
    QPushButton* btn_sync = nullptr;
    QPushButton* btn_chart_top = nullptr;
    QCheckBox* chk_pmv_layer = nullptr;
    QCheckBox* chk_reference_layer = nullptr;
    QCheckBox* chk_strategy_layer = nullptr;
    QComboBox* strategy_layer_choice = nullptr;
    QPushButton* btn_chart = nullptr;
    QPushButton* btn_apply = nullptr;
    QPushButton* btn_apply_utci = nullptr;
    QPushButton* btn_reset = nullptr;
    QPushButton* btn_add_scenario = nullptr;
    QPushButton* btn_copy_scenario = nullptr;
    QPushButton* btn_delete_scenario = nullptr;
    QPushButton* btn_default_scenarios = nullptr;
    QPushButton* btn_point_save = nullptr;
    QPushButton* btn_point_mark = nullptr;
    QPushButton* btn_csv = nullptr;
    QPushButton* btn_xlsx = nullptr;
    QPushButton* btn_html = nullptr;
    QPushButton* btn_pdf = nullptr;

private:
    // Pushes this page's layer boxes to the psychrometric page's partners.
    void _push_overlays_to_psychro();
    void _show_no_data();
};

}  // namespace tavoline
