#pragma once
// The human thermal environment page: one comfort analysis over the psychrometric chart's
// period (run in the background, cached by its inputs), the cards and result tabs that show
// it, and the overlay layers mirrored with the psychrometric chart. The analysis state is one
// ComfortAnalysisModel; the page's controls write it and its views read it after each change.
// Implementation: comfort_tab.cpp (layout, linkage, page operations), comfort_background.cpp
// (the runner), comfort_results.cpp (the result views), comfort_pages.cpp (the tab builders),
// comfort_input_actions.cpp (apply, settings, project), comfort_scenario_actions.cpp (the
// scenario editor and the independent point) and comfort_export_ui.cpp (the exports).

#include "tabs/comfort/comfort_scenario_form.h"
#include "tabs/comfort/comfort_settings.h"
#include "tabs/comfort/comfort_views.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"

#include "core/comfort_analysis_model.h"
#include "core/comfort_calculation.h"
#include "core/comfort_inputs.h"

#include <Eigen/Core>

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QTableWidget;
class QTabWidget;

namespace tavoline {

class BackgroundTask;
class BackgroundTaskController;
class CollapsibleSection;
class ComfortResultModel;
class MplCanvas;
class PointForm;
class TaskProgressPanel;
class UtciForm;

class ComfortTab : public TabPage,
                   public ProjectStatePage,
                   public AnalysisSnapshotPage,
                   public BackgroundWork,
                   public ComfortChartContent,
                   public ComfortAnalysisEntry {
    Q_OBJECT
public:
    explicit ComfortTab(PageHost& main);
    ~ComfortTab() override;

    void on_data_changed() override;
    std::string_view data_reader() const override { return "comfort"; }
    nlohmann::ordered_json project_state() const override;
    void restore_project_state(const nlohmann::ordered_json& state) override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override;

    bool has_running_work() const override;
    void cancel_work() override;

    nlohmann::ordered_json analysis_snapshot(bool refresh) override;
    nlohmann::ordered_json recalculated_snapshot() override;

    // The analysis state the page shows.
    const ComfortAnalysisModel& analysis() const { return *analysis_; }
    // What the window and the chart hold now, as the analysis reads it.
    ComfortBasis basis() const;

    // Copies the psychrometric page's overlay switches into this page's layer boxes, with
    // their signals blocked, so that the copy starts nothing.
    void sync_overlays_from_psychro() override;
    // Starts the background analysis when one is due; true when it started one or joined the
    // run under way. Requests during a run coalesce: the same inputs join it, other inputs
    // stop it and run once it has stopped, the latest of them only.
    bool request_analysis(bool show_message = false, bool force = false);
    // The analysis on the GUI thread, for the project load and save that need its result now.
    void refresh_analysis(bool show_message = false, bool force = false);

    std::optional<QStringList> visible_strategy_keys() const override;
    std::optional<SourceScenario> scenario_for_source(Eigen::Index record) const override;
    std::vector<ScenarioPoint> applied_scenario_points() const override;

private:
    friend struct ComfortExportUi;

    // --- layout (comfort_tab.cpp, comfort_pages.cpp)
    void _build_layout();
    QWidget* _build_cards();
    void _build_result_tabs();
    // Each fills its result tab's page.
    void _build_utci_page(QWidget* page);
    void _build_strategy_page(QWidget* page);
    void _build_indoor_page(QWidget* page);
    void _build_hourly_page(QWidget* page);
    void _build_method_page(QWidget* page);
    void _wire();

    // --- linkage (comfort_tab.cpp)
    bool _cancel_analysis();
    void _push_overlays_to_psychro();
    void _strategy_layer_changed();
    void _show_psychro();

    // --- export (comfort_export_ui.cpp)
    // False, after telling the user, when there is nothing to export.
    bool _ensure_result();

    // --- inputs (comfort_input_actions.cpp)
    void _apply_utci_settings();
    void _apply_scenarios();
    void _restore_defaults();
    void _load_settings();
    void _save_settings() const;
    void _save_section_state(const QString& name, bool expanded) const;
    std::optional<QString> _strategy_choice() const;
    void _select_strategy(const std::optional<QString>& key);
    // The four left-column sections with the names their stored states go by.
    std::array<std::pair<CollapsibleSection*, const char*>, 4> _named_sections() const;

    // --- scenario editor and independent point (comfort_scenario_actions.cpp)
    void _wire_scenarios();
    void _update_scenarios();
    // The bar chart of the edited scenarios.
    void _draw_scenario_bars();
    // Rebuilds the choice list silently and loads `preferred` (default the form's scenario;
    // the first when absent) into the form.
    void _sync_scenario_choice(const std::optional<QString>& preferred = std::nullopt);
    void _load_editor(const QString& key);
    void _scenario_form_edited(ScenarioField field);
    void _scenario_choice_changed(int index);
    void _scenario_table_changed(int row, int column);
    void _scenario_table_clicked(int row);
    // The table's current row, else the form's scenario.
    QString _selected_scenario_key() const;
    void _insert_scenario(ScenarioSpec def);
    void _add_scenario();
    void _copy_scenario();
    void _delete_scenario();
    void _default_scenarios();
    // The model's edited set with `edit` done to the scenario `key`; false when it holds none.
    bool _edit_definition(const QString& key, const std::function<void(ScenarioSpec&)>& edit);
    void _update_psychro_parameter_hint();
    IndependentPointResult _calculate_independent_point();
    void _save_independent_point();
    void _mark_independent_point();
    void _copy_independent_point();

    // --- runner (comfort_background.cpp)
    // The warning of the last accepted request with messages, when its scenarios conflict.
    void _warn_of_conflicts();
    void _set_analysis_busy(bool busy, const QString& message = {});
    // The nine buttons that start work; off while an analysis or an export runs.
    void _set_run_buttons_enabled(bool enabled);
    void _background_analysis_progress(int percent, const QString& text);
    void _background_analysis_succeeded(std::shared_ptr<const ComfortResult> outcome);
    void _background_analysis_failed(const QString& description);
    void _background_analysis_cancelled();
    // Starts the request that waited for the last run, else ends the busy state.
    void _end_background_analysis();
    void _start_analysis(const AnalysisRequest& request);

    // --- result views (comfort_results.cpp)
    // Every view that reads the analysis model, after each of its changes.
    void _show_analysis();
    void _update_all_results();
    // The result views without a result: the charts say why, tables and cards are empty.
    void _show_no_result(const QString& reason);
    void _render_result_tab(int index);
    void _update_utci();
    void _update_strategies();
    void _show_strategy_profile(int row);
    void _highlight_strategy_row(int row);
    void _locate_period(int row);
    void _locate_utci_period(int row);
    void _locate_result_row(const QModelIndex& index);
    void _locate_record(Eigen::Index record);

    // --- state
    ComfortAnalysisModel* analysis_ = nullptr;
    // What the result views and the scenario views were last drawn from.
    std::shared_ptr<const ComfortResult> shown_result_;
    bool shown_no_record_ = false;
    ScenarioSpecs drawn_specs_;
    std::vector<StrategyRow> _strategy_rows;
    std::vector<Eigen::Index> _period_sources;
    std::vector<UtciRiskProfile> _utci_risk_profiles;
    std::vector<Eigen::Index> _utci_period_sources;
    std::set<int> _rendered_result_tabs;
    std::optional<IndependentPointResult> _independent_result;
    bool _independent_marked = false;
    QString _editing_key = QStringLiteral("heating");
    std::map<std::pair<int, int>, QString> _invalid_scenario_cells;
    bool _updating_scenario_table = false;
    // Loads and restores select a strategy choice without writing the user's settings.
    bool _restoring = false;
    BackgroundTaskController* _analysis_controller = nullptr;
    BackgroundTaskController* _export_controller = nullptr;
    std::map<QString, QLabel*> cards;

    // --- widgets
    CollapsibleSection* section_utci = nullptr;
    CollapsibleSection* section_layers = nullptr;
    CollapsibleSection* section_pmv = nullptr;
    CollapsibleSection* section_export = nullptr;
    TaskProgressPanel* analysis_busy_frame = nullptr;
    QScrollArea* control_scroll = nullptr;

    QLabel* range_label = nullptr;
    QLabel* range_detail = nullptr;
    QLabel* utci_apply_note = nullptr;
    UtciForm* utci_form = nullptr;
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
    QPushButton* btn_point_calculate = nullptr;
    QPushButton* btn_point_save = nullptr;
    QPushButton* btn_point_mark = nullptr;
    QPushButton* btn_point_copy = nullptr;
    QPushButton* btn_manage_pmv = nullptr;
    ScenarioForm* scenario_form = nullptr;
    PointForm* point_form = nullptr;
    QPushButton* btn_csv = nullptr;
    QPushButton* btn_xlsx = nullptr;
    QPushButton* btn_html = nullptr;
    QPushButton* btn_pdf = nullptr;

    QTabWidget* result_tabs = nullptr;
    MplCanvas* utci_canvas = nullptr;
    QTableWidget* utci_table = nullptr;
    QTableWidget* utci_period_table = nullptr;
    QLabel* utci_note = nullptr;
    QTableWidget* strategy_table = nullptr;
    MplCanvas* strategy_canvas = nullptr;
    QTableWidget* period_table = nullptr;
    QTableWidget* method_strategy_table = nullptr;
    QWidget* indoor_page = nullptr;
    QTabWidget* indoor_tabs = nullptr;
    QTableWidget* scenario_table = nullptr;
    MplCanvas* scenario_canvas = nullptr;
    QLabel* scenario_note = nullptr;
    QLabel* point_result_label = nullptr;
    QLabel* point_boundary_note = nullptr;
    QLineEdit* search = nullptr;
    QLabel* detail_count = nullptr;
    QTableView* result_table = nullptr;
    ComfortResultModel* result_model = nullptr;
};

}  // namespace tavoline
