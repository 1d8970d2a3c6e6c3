#pragma once
// The air-handling page: states and processes drawn on a psychrometric chart at the page
// pressure, edited in two tables and by mouse, with system templates, mixing and validation.
// The page class holds the fields; its behaviour lives in the companion files named after
// their share (controls, tables, chart, workflow), and the pure rules in air_handling_chart.h
// and air_handling_tables.h.

#include "core/air_process.h"
#include "core/air_state.h"
#include "core/hvac_templates.h"
#include "core/weather_aux.h"
#include "tabs/air_handling/air_handling_chart.h"
#include "tabs/air_handling/air_handling_model.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"

#include <QPointF>

#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class QTabWidget;

namespace tavoline {

class MplCanvas;
struct CalculationBook;
struct DesignResult;
struct MoistAirState;
struct ChartMouseEvent;

namespace air_handling_state {
struct SavedSection;
}

namespace plot {
class Axes;
class Line2D;
class Patch;
class Scatter;
class Text;
}  // namespace plot

// The two modal forms of the workflows, replaceable so that tests can answer them.
class AirHandlingDialogs {
public:
    virtual ~AirHandlingDialogs() = default;
    // None when cancelled. `all_air` and `summer` choose the rows shown.
    virtual std::optional<TemplateOptions> template_options(QWidget* parent, bool all_air, bool summer,
                                                            const TemplateOptions& defaults) = 0;
    struct MixingStream {
        QString name;
        double tdb = 0.0, w_gkg = 0.0;
    };
    // The two flows in m³/h; none when cancelled.
    virtual std::optional<std::pair<double, double>> mixing_flows(QWidget* parent, const MixingStream& first,
                                                                  const MixingStream& second, double default_flow) = 0;
    // The display units the forms speak (values in and out stay SI); the page sets it before each.
    QString unit_system = QStringLiteral("SI");
};

class AirHandlingTab : public TabPage, public ProjectStatePage, public EpwSourceImporter {
    Q_OBJECT
public:
    explicit AirHandlingTab(PageHost& main);
    ~AirHandlingTab() override;

    void on_data_changed() override;
    std::string_view data_reader() const override { return "air_handling"; }
    nlohmann::ordered_json project_state() const override;
    void restore_project_state(const nlohmann::ordered_json& state) override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override;
    bool import_epw_source_index(Eigen::Index record, bool switch_tab = true) override;

    void set_dialogs(std::unique_ptr<AirHandlingDialogs> dialogs);

    // ---- the page's model, which every view of the page reads
    AirHandlingModel& model() { return model_; }
    const AirHandlingModel& model() const { return model_; }

    // ---- what the chart shows, read-only
    plot::Axes* chart_axes() const { return _ax; }
    // The states drawn with the selection ring, ascending.
    std::vector<std::int64_t> ringed_states() const;
    // A state's or a process's label on the chart; none without one.
    const plot::Text* state_label(std::int64_t id) const;
    const plot::Text* process_label(std::int64_t id) const;

    // ---- chart
    void redraw();
    // The chart's bottom and top margins at a canvas `height` pixels high: the fixed fractions,
    // or more where a low canvas would cut the tick labels and the axis title beneath the axes
    // or press the chart's title against the top edge.
    void fit_chart_margins(double height);

    // ---- workflows
    // The check's counts; with a message, the box of 校验系统 lists the findings.
    AirFindingCounts _run_validation(bool show_message = false);

    // ---- sources (air_handling_sources.cpp)
    std::optional<DdyBundle> import_ddy_from(const QString& path, bool interactive = false);
    std::optional<StatBundle> import_stat_from(const QString& path, bool interactive = false);
    const std::optional<DdyBundle>& ddy_bundle() const { return _ddy_bundle; }
    const std::optional<StatBundle>& stat_bundle() const { return _stat_bundle; }

    // ---- calculation book (air_handling_files.cpp); writer failures reach the caller
    CalculationBook export_calculation_to(const QString& path);
    nlohmann::ordered_json _report_context() const;

private:
    // A chart item set of one state: its point among the markers, label and the selection
    // ring when selected.
    struct StateArtists {
        std::size_t point = 0;  // in `_markers`
        plot::Text* label = nullptr;
        plot::Scatter* ring = nullptr;
        air_handling_chart::LabelPlacement place;  // the side away from the state's processes
    };
    // A process arrow: shaft, head (none without arrows) and label.
    struct ProcessArtists {
        plot::Line2D* shaft = nullptr;
        plot::Patch* head = nullptr;
        plot::Text* label = nullptr;
    };

    // controls (air_handling_controls.cpp)
    // The scrolled control groups over the hint line.
    QWidget* build_air_handling_control_panel();
    void connect_controls();

    // chart (air_handling_chart_page.cpp)
    void _on_view_changed();
    void _on_scroll(const ChartMouseEvent& event);
    void _refresh_skeleton();
    std::optional<std::int64_t> _nearest_state(const ChartMouseEvent& event, double limit_px = 28.0) const;
    void _on_press(const ChartMouseEvent& event);
    void _refresh_selection_rings();
    void _on_motion(const ChartMouseEvent& event);
    void _on_release(const ChartMouseEvent& event);
    void _update_overlay_positions(const AirState& state);
    void _blit_overlay();
    void place_process(std::int64_t process_id);
    void place_process_label(plot::Text& label, QPointF from, QPointF to);
    void fit_state_label(StateArtists& items);
    double view_w_low(const plot::View& view) const;
    void add_ring(const AirState& state);

    // tables (air_handling_tables_page.cpp)
    void _fill_tables();
    void _fill_inspectors();
    void _sync_table_selection();
    void _on_state_row();
    void _on_proc_row();
    void _on_state_item_edited(int row, int column, const QString& entry);
    void _on_proc_item_edited(int row, int column, const QString& entry);
    const std::vector<std::int64_t>& _selected_state_ids() const { return model_.selection(); }
    // Every view of the page after a change of the model: the chart (again, or only the moved
    // items), the tables, the inspector, the check line, the selection and the hint.
    void _on_model_changed(const AirChange& change);
    void show_check_line();
    // redraw, or when the page is out of sight, when it is next shown.
    void _redraw_when_seen();

    // sources (air_handling_sources_page.cpp)
    // The sources of the data of now; none without data.
    air_handling_sources::WorkingDataSources* data_sources();
    void _import_epw_hour();
    void _import_design(bool summer);
    void _add_selected_design_condition();
    void _refresh_import_days();
    void _sync_selected_epw_states();
    void _sync_all_epw_states();
    void _update_source_sync_actions();
    void _choose_ddy();
    void _choose_stat();
    void _populate_ddy_controls();
    std::vector<DdyComparisonRow> _compare_ddy_to_current();
    void _show_aux_status();
    // Asks for what a sync of `ids` updates, naming `scope`, then syncs it.
    void _confirm_and_sync(const std::vector<std::int64_t>& ids, const QString& scope);
    bool _create_epw_state(Eigen::Index record, int month, int day, int hour);
    void _update_design_tooltips();
    // The hint's notice of the data: a contradicting station pressure, and `stale` points that
    // no longer match the data; it replaces the notice shown before, or clears it.
    void _show_data_notice(int stale);
    void connect_source_controls();

    // project section (air_handling_state_page.cpp): the controls of a restored section
    void restore_controls(const air_handling_state::SavedSection& section);

    // calculation book (air_handling_files.cpp)
    void _export_calculation_book();

    // workflows (air_handling_workflow.cpp)
    void _on_pick_toggled(bool on);
    void _add_custom_state();
    void _create_proc_from_selection();
    double _flow_si() const;
    void _change_unit_system();
    // The inputs in the model's unit system, converted from the one they spoke.
    void _show_units();
    // The view controls written into the model, and shown from it.
    void _change_view();
    void _show_view();
    void _move_selected_state(int offset);
    void _move_selected_process(int offset);
    void _copy_state();
    void _copy_process();
    std::vector<std::int64_t> _selected_template_states();
    void _apply_template();
    void _locate_selected_on_psychro();
    void _delete_state();
    void _delete_process();
    void _clear_all();
    void _mix_selected();
    void hint(const QString& text);

    AirHandlingModel model_;
    // The model's managers, as the page's code names them.
    AirStateManager& sm = model_.states();
    ProcessManager& pm = model_.processes();
    std::unique_ptr<AirHandlingDialogs> dialogs_;

    // page fields
    bool _pick_mode = false;
    std::optional<std::int64_t> _drag_id;
    QPointF _drag_origin;  // the dragged state's dry bulb and humidity ratio at the press
    plot::Axes* _ax = nullptr;
    double _t_low = 0.0;  // the chart's low dry-bulb limit, °C; set by every draw
    bool _data_notice_shown = false;  // the hint holds the notice of a contradicting station pressure
    bool _redrawing = false;
    QString _units_shown = QStringLiteral("SI");  // what the inputs speak
    // A data change or restore out of sight has not been drawn yet.
    bool _chart_behind = false;
    std::vector<int> _view_cids;
    double _chart_depth_px = 0.0;  // what the chart draws beneath its axes
    double _chart_rise_px = 0.0;   // and above them (the title)
    // Whether the canvas holds the chart without its overlay: the drag frames paint over it.
    bool _bg_cache = false;
    std::map<std::int64_t, ProcessArtists> _proc_artists;
    std::map<std::int64_t, StateArtists> _state_artists;
    // Every state's marker, in display order: one collection draws and keeps far less than a
    // marker artist per state.
    plot::Scatter* _markers = nullptr;
    std::shared_ptr<air_handling_sources::WorkingDataSources> sources_;
    std::optional<DdyBundle> _ddy_bundle;
    std::optional<StatBundle> _stat_bundle;
    std::vector<DdyComparisonRow> _ddy_comparison;
    // The chart choices of the latest full redraw, which the skeleton refresh repeats.
    bool _projection_drawn = false;

    // widgets
    MplCanvas* canvas = nullptr;
    QTabWidget* tables = nullptr;
    QTableView* tbl_state = nullptr;
    QTableView* tbl_proc = nullptr;
    QCheckBox* chk_pick = nullptr;
    QComboBox* cb_month = nullptr;
    QComboBox* cb_day = nullptr;
    QComboBox* cb_hour = nullptr;
    QDoubleSpinBox* ed_new_t = nullptr;
    QDoubleSpinBox* ed_new_rh = nullptr;
    QCheckBox* chk_labels = nullptr;
    QComboBox* cb_design_condition = nullptr;
    QLabel* lbl_aux_status = nullptr;
    QCheckBox* chk_projection = nullptr;
    QCheckBox* chk_fit_view = nullptr;
    QComboBox* cb_units = nullptr;
    QComboBox* cb_template = nullptr;
    QComboBox* cb_ptype = nullptr;
    QDoubleSpinBox* sp_flow = nullptr;
    QComboBox* cb_ls = nullptr;
    QDoubleSpinBox* sp_lw = nullptr;
    QCheckBox* chk_arrow = nullptr;
    QLabel* proc_hint = nullptr;
    QLabel* lbl_validation = nullptr;
    QLabel* ins_proc = nullptr;
    // The named buttons by attribute name (btn_import_hour, btn_design_s, ...).
    std::map<QString, QPushButton*> buttons;
};

}  // namespace tavoline
