#pragma once
// The psychrometric page: the valid hours of one chosen period on the psychrometric chart at
// one reference pressure, with a live readout, hover and click selection, marks, property
// tables, chart preferences, a project section, the chart export and the dew-point action. One
// class whose members are defined in the files of its companion modules (tabs/psychro/psychro_controls,
// psychro_data, psychro_chart_interaction, psychro_marks, psychro_tables, psychro_state,
// psychro_actions); their pure logic is free functions there.

#include "core/time_model.h"
#include "tabs/analysis_basis.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"
#include "tabs/psychro/psychro_chart_interaction.h"
#include "tabs/psychro/psychro_data.h"
#include "tabs/psychro/psychro_figure.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTimer;
class QWidget;

namespace tavoline {

struct ChartMouseEvent;
class ElidedLabel;
class MarkedPointsDialog;
class MplCanvas;
class StateTableDialog;

namespace plot {
class Axes;
class Line2D;
class Scatter;
}  // namespace plot

// The record of the last completed draw.
struct PsychroPlotData {
    Eigen::ArrayXd tdb, rh, pressure;  // pressure: station Pa
    std::vector<Eigen::Index> source_indices;
    PeriodTimeLabels time_labels;
    std::int64_t omitted = 0;
    QString period;
    double p_kPa = 101.325;
    QString pressure_source;
    PsychroPlotOptions plot_kw;
    double marker_area = 5.0;
    Eigen::ArrayXd w_gkg;  // humidity ratio at p_kPa
    PsychroChartState chart;  // read by the rebuild after a zoom or pan and by the hover
    // What the draw was made of, so that an export shows this chart whatever the controls say now.
    PsychroControlValues controls;
    PsychroChartExtras extras;
};

class PsychroTab : public TabPage,
                   public ProjectStatePage,
                   public ThemedPage,
                   public AnalysisPeriodSource,
                   public ComfortOverlaySwitches,
                   public ChartHighlights {
    Q_OBJECT
public:
    explicit PsychroTab(PageHost& main);
    ~PsychroTab() override;

    // --- page operations
    void on_data_changed() override;
    std::string_view data_reader() const override { return "psychro"; }
    nlohmann::ordered_json project_state() const override;
    void restore_project_state(const nlohmann::ordered_json& state) override;
    void on_theme_changed() override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override;

    // --- links (psychro_data, psychro_tab, psychro_chart_interaction, psychro_marks)
    const AnalysisBasis& analysis_basis() const override { return _basis; }
    ComfortOverlays comfort_overlays() const override;
    void set_comfort_overlays(const ComfortOverlays& overlays) override;
    void on_comfort_overlays_toggled(QObject* context, std::function<void()> handler) override;
    void redraw_comfort_overlays() override;
    void set_pmv_hint(const QString& text) override;
    // Keeps the sorted distinct records and the label; shows the clear button when any is given.
    void set_analysis_highlight(const std::vector<Eigen::Index>& records, const QString& label) override;
    void clear_analysis_highlight() override;
    void _locate_mark_source(Eigen::Index record) override;
    void show_air_handling_state(const AirState& state) override;

    // --- what the chart shows, read-only
    // The last completed draw; none before the first or when the period has no valid hour.
    const std::optional<PsychroPlotData>& plot_data() const { return _plot_data; }
    plot::Axes* chart_axes() const { return _ax; }
    // Completed draws; a new count is a new figure.
    std::uint64_t draw_count() const { return _draw_count; }
    // The marked records, in the order of their labels M1, M2, …
    const std::vector<Eigen::Index>& marks() const { return _marks; }
    std::optional<Eigen::Index> selected_record() const { return _selected_source_idx; }
    // The air-handling state drawn on the chart that is no record of the file.
    const std::optional<ChartHighlight>& air_state_highlight() const { return _air_state_highlight; }
    // The records the comfort page highlights, sorted and distinct, and what they are.
    const std::vector<Eigen::Index>& analysis_highlight() const { return _analysis_highlight_sources; }
    const QString& analysis_highlight_label() const { return _analysis_highlight_label; }

private:
    // --- period and pressure (psychro_data)
    PeriodControls _period_from_controls() const;
    // Writes the date and pressure controls into the basis: the one writer of `_basis`.
    void _write_basis();
    PeriodWeather _weather_for_current_period(const EPWData& dataset) const;
    std::vector<int> _valid_days_for_month(int month) const;
    void _set_day_combo(QComboBox* combo, int month);

    // --- controls (psychro_controls)
    void _update_ui();
    // A button whose action has not been built yet: disabled, saying why.
    static void _set_not_yet_available(QPushButton* button, const QString& reason);
    void _schedule_draw();
    void _apply_date_preset(int first_month, int first_day, int last_month, int last_day);
    void _on_date_mode_toggled(bool on);
    void _on_season_click(QPushButton* button);
    void _refresh_day_options();
    void _refresh_hour_day_options();
    void _home();

    // --- chart (psychro_chart_interaction)
    // The chart controls and what the chart shows besides them, read once per draw.
    PsychroControlValues _control_values() const;
    PsychroChartExtras _chart_extras(const PsychroControlValues& controls) const;
    void draw();
    double _view_t_low() const;
    std::pair<std::pair<double, double>, std::pair<double, double>> _clamp_view(plot::Axes& axes);
    void _refresh_view();
    void _on_view_changed(plot::Axes& axes);
    void _on_scroll(const ChartMouseEvent& event);
    void _on_hover(const ChartMouseEvent& event);
    void _on_click(const ChartMouseEvent& event);
    bool _toolbar_active() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void _relayout_if_unseen();
    void _show_readout(const std::array<QString, 7>& texts);
    void _reset_readout();
    void _set_readout(const MoistAirState& state);
    void _set_invalid_readout(double tdb, double w_gkg);
    void _set_crosshair(double tdb, double w_gkg, bool visible = true);
    std::optional<Eigen::Index> _nearest_plot_point(const ChartMouseEvent& event, double max_px);
    double _hover_snap_radius() const;
    void _show_actual_point_hover(Eigen::Index index);
    bool _show_frequency_hover(double tdb, double w_gkg);
    void _pick_point(const ChartMouseEvent& event);
    std::pair<double, double> _set_selected_details(Eigen::Index index);
    void _show_selected_marker(double tdb, double w_gkg, bool redraw = true);
    void _clear_selection(bool silent = false);
    // The selected record's place among the period's points; no selection when it is not one.
    void _find_selection(const PeriodWeather& period);
    // The selection, marks and highlight of the last dataset end with it.
    void _adopt_dataset(const EPWData& data);
    // The chart, its selection, view and status line gone: nothing of a dataset is shown.
    void _clear_chart();
    void _open_comfort_analysis();

    // --- marks and tables (psychro_marks)
    // The comfort workspace's applied indoor scenarios; none without a comfort page.
    std::vector<ScenarioMarker> _scenario_markers() const;
    void _sync_marked_button();
    void _sync_mark_controls();
    void _send_selected_to_air();
    void _add_current_mark();
    void _remove_mark_source(Eigen::Index record);
    void _clear_all_marks();
    void _refresh_marked_compare();
    void _show_marked_compare();
    void _refresh_marked_table(bool show = false);
    void _show_marked_state_table() { _refresh_marked_table(true); }
    void _show_state_table();

    // --- chart export and dew-point action (psychro_export, psychro_dewpoint_action)
    QString export_description() const;
    void export_chart();
    void apply_constraint();

    // --- preferences and project section (psychro_state)
    void _load_chart_settings();
    void _save_chart_settings();
    void _restore_defaults();
    void _start_pressure_mode(bool fresh);
    psychro_data::PressureMode _chosen_pressure_mode() const;
    void _show_pressure(const ReferencePressure& pressure, const EPWData& dataset);
    std::vector<std::pair<const char*, QComboBox*>> _setting_combos() const;
    std::vector<std::pair<const char*, QCheckBox*>> _setting_checks() const;

    // The scatter colours by name, in the combo's order.
    static const std::vector<std::pair<QString, QString>>& color_map();
    // The check boxes and combo boxes the project section stores, by attribute name, in order.
    std::vector<std::pair<QString, QCheckBox*>> section_checks() const;
    std::vector<std::pair<QString, QComboBox*>> section_combos() const;

    // --- fields
    // The period and pressure the controls stand for, which every reader reads.
    AnalysisBasis _basis;
    std::vector<Eigen::Index> _marks;
    StateTableDialog* _table_dlg = nullptr;
    StateTableDialog* _marked_table_dlg = nullptr;
    MarkedPointsDialog* _marked_compare_dlg = nullptr;
    std::vector<Eigen::Index> _analysis_highlight_sources;
    QString _analysis_highlight_label;
    std::optional<std::uint64_t> _data_obj_id;
    std::optional<PsychroPlotData> _plot_data;
    // The dataset (instance id) and the data revision _plot_data was drawn from.
    std::pair<std::uint64_t, std::int64_t> _plot_data_of{0, -1};
    std::optional<Eigen::Index> _selected_idx;
    std::optional<Eigen::Index> _selected_source_idx;
    QString _selection_status_text;
    std::optional<ChartHighlight> _air_state_highlight;
    plot::Axes* _ax = nullptr;
    std::optional<std::pair<double, double>> _sel_tw;
    plot::Scatter* _sel_marker = nullptr;
    plot::Line2D* _ch_v = nullptr;
    plot::Line2D* _ch_h = nullptr;
    std::optional<std::array<double, 7>> _hover_cache_key;
    std::vector<QPointF> _hover_screen_points;
    bool _redrawing = false;
    std::optional<std::pair<double, double>> _home_xlim, _home_ylim;
    // The figure's size at the last draw, and whether that draw was made on a hidden canvas.
    QSizeF _laid_out_at;
    bool _laid_out_unseen = false;
    QString _data_status_text;
    std::map<QString, QLabel*> _ro;
    QTimer* _debounce = nullptr;
    // Completed draws; part of the hover cache key, so a new figure never meets old pixels.
    std::uint64_t _draw_count = 0;

    // --- widgets, by their stable attribute names
    QScrollArea* control_scroll = nullptr;
    QWidget* ro_bar = nullptr;
    QLabel* ro_hint = nullptr;
    MplCanvas* canvas = nullptr;
    ElidedLabel* hover_lbl = nullptr;

    QWidget* g_date = nullptr;
    QRadioButton* rb_year = nullptr;
    QRadioButton* rb_month = nullptr;
    QRadioButton* rb_day = nullptr;
    QRadioButton* rb_hour = nullptr;
    QRadioButton* rb_season = nullptr;
    QRadioButton* rb_custom = nullptr;
    QButtonGroup* rb_group = nullptr;
    QComboBox* month_sel = nullptr;
    QWidget* day_row = nullptr;
    QComboBox* day_month = nullptr;
    QComboBox* day_sel = nullptr;
    QWidget* hour_row = nullptr;
    QComboBox* hour_month = nullptr;
    QComboBox* hour_day = nullptr;
    QComboBox* hour_h = nullptr;
    QWidget* season_row = nullptr;
    std::vector<std::pair<QString, QPushButton*>> season_btns;
    QWidget* custom_row = nullptr;
    QDateEdit* date_start = nullptr;
    QDateEdit* date_end = nullptr;
    QWidget* custom_preset_row = nullptr;
    std::vector<QPushButton*> custom_preset_buttons;

    QWidget* g_disp = nullptr;
    QRadioButton* rb_scatter = nullptr;
    QRadioButton* rb_density = nullptr;
    QButtonGroup* disp_group = nullptr;
    QComboBox* map_var = nullptr;
    QComboBox* scatter_color = nullptr;
    QComboBox* point_size = nullptr;
    QCheckBox* chk_snap = nullptr;
    QCheckBox* chk_snap_only = nullptr;
    QWidget* freq_controls = nullptr;
    QComboBox* freq_metric = nullptr;
    QComboBox* freq_bins = nullptr;
    QCheckBox* chk_rh_lines = nullptr;
    QCheckBox* chk_h_lines = nullptr;
    QCheckBox* chk_wb_lines = nullptr;
    QCheckBox* chk_v_lines = nullptr;
    QCheckBox* chk_line_labels = nullptr;
    QCheckBox* chk_legend = nullptr;
    QCheckBox* chk_fit = nullptr;

    QWidget* g_comfort = nullptr;
    QCheckBox* chk_pmv = nullptr;
    QLabel* pmv_hint = nullptr;
    QCheckBox* chk_ashrae = nullptr;
    QCheckBox* chk_givoni = nullptr;
    QPushButton* btn_open_comfort = nullptr;
    QPushButton* btn_clear_analysis_highlight = nullptr;

    QWidget* g_pressure = nullptr;
    QComboBox* pressure_mode = nullptr;
    QDoubleSpinBox* custom_pressure = nullptr;
    QLabel* pressure_info = nullptr;
    QLabel* pressure_warning = nullptr;
    // The mode stands as the page started a new file in (see _start_pressure_mode), not as chosen.
    bool _pressure_started = false;
    std::optional<std::uint64_t> _pressure_data_id;

    QWidget* g_ctrl = nullptr;
    QPushButton* btn_draw = nullptr;
    QComboBox* export_quality = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_table = nullptr;
    QPushButton* btn_marked = nullptr;
    QPushButton* btn_send_air = nullptr;
    QPushButton* btn_add_mark = nullptr;
    QPushButton* btn_mark_list = nullptr;
    QPushButton* btn_clear_marks = nullptr;
    QCheckBox* chk_cons = nullptr;
    QPushButton* btn_apply = nullptr;
    QPushButton* btn_reset = nullptr;

    void _build_controls();
    void _build_chart_column(QWidget* right);
    void _wire_controls();
    // Whether a draw is under way (a message box inside it runs a nested event loop).
    bool drawing_ = false;
    // The cross-page parts of a selection text: scenario, reference zone, strategies.
    QString _comfort_context(Eigen::Index record, double tdb, double rh, int month, double p_kPa) const;
    std::optional<QStringList> _visible_strategy_keys() const;
};

}  // namespace tavoline
