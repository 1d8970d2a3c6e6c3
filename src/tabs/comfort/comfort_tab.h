#pragma once
// The human thermal environment page as the window and the psychrometric page use it: the
// result and the running analysis, the overlay layers mirrored with the psychrometric chart,
// the strategy choice and the buttons that the dirty tracking watches. The analysis itself,
// its views and reports join it with the comfort workspace.

#include "tabs/page_links.h"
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

class ComfortTab : public TabPage,
                   public ProjectStatePage,
                   public ThemedPage,
                   public BackgroundWork,
                   public ComfortChartContent,
                   public ComfortAnalysisEntry {
    Q_OBJECT
public:
    explicit ComfortTab(PageHost& main);

    void on_data_changed() override;
    nlohmann::json project_state() const override;
    void restore_project_state(const nlohmann::json& state) override;
    void on_theme_changed() override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override;

    // The running analysis.
    bool has_running_work() const override { return _analysis_worker != nullptr; }
    void cancel_work() override { _cancel_analysis(); }

    // Copies the psychrometric page's overlay switches into this page's layer boxes, with
    // their signals blocked, so that the copy starts nothing.
    void sync_overlays_from_psychro() override;
    void request_analysis(bool show_message = false, bool force = false);
    void refresh_analysis(bool show_message = false, bool force = false) override;
    // Whether a result has been computed for the current data.
    bool has_result() const { return result.has_value(); }
    // The analysis snapshot of the current result; an empty record without a result or
    // while an analysis runs.
    nlohmann::json result_snapshot() const;

    // None while the strategy choice shows all strategies; else the chosen strategy's key.
    std::optional<QStringList> visible_strategy_keys() const override;
    std::optional<SourceScenario> scenario_for_source(Eigen::Index record) const override;
    std::vector<ScenarioPoint> applied_scenario_points() const override;

private:
    // Labels that share a style name, for the page's tests.
    friend struct ComfortTabProbe;

    // Asks a running analysis to stop; false when nothing runs.
    bool _cancel_analysis();
    // Pushes this page's layer boxes to the psychrometric page's partners.
    void _push_overlays_to_psychro();
    void _show_no_data();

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
};

}  // namespace tavoline
