#pragma once
// The time-series page: one variable in one of twelve chart modes over one analysis period
// (days of any months and a daily hour range), with a statistics table, CSV and image export
// and a hover readout.

#include "charts/timeseries_charts.h"
#include "core/analysis_period.h"
#include "tabs/tab_page.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string_view>

class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tavoline {

class DailyHourRangeSlider;
class MonthDaySelector;
class MplCanvas;
struct ChartMouseEvent;
namespace plot {
class Axes;
class Text;
}  // namespace plot

class TimeseriesTab : public TabPage, public ProjectStatePage {
    Q_OBJECT
public:
    explicit TimeseriesTab(PageHost& main);
    ~TimeseriesTab() override;

    void on_data_changed() override;
    std::string_view data_reader() const override { return "timeseries"; }
    SimpleControls simple_controls() const override;
    nlohmann::ordered_json project_state() const override;
    void restore_project_state(const nlohmann::ordered_json& state) override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override { return {tab_page::tracked_inputs(*this), {}, {}}; }

    // The field identifier of the current variable.
    QString _var_name() const;
    AnalysisPeriod _analysis_period() const;
    void _update_period_summary();
    // Redraws the chart of the current mode; nothing without data.
    void draw();
    void show_stats();
    void export_img();

    MplCanvas* canvas = nullptr;
    // Kept by the drawings for the table and the readout.
    timeseries_charts::HoverCode _xfmt_mode = timeseries_charts::HoverCode::none;
    int _xfmt_calendar_year = 2001;
    QString _time_value_name;
    std::optional<timeseries_charts::AnnualStat> _annual_stat;
    std::int64_t _days_shown = 365;  // the calendar days the last drawing showed
    std::vector<timeseries_charts::RangeRow> _range_table_rows;
    std::optional<timeseries_charts::ThresholdResult> _thr_result;
    plot::Text* _hover_annot = nullptr;
    QPointer<QDialog> _stats_dlg_ts;

private:
    void build_time_group(QWidget* parent);
    void _on_cat();
    void _on_mode();
    timeseries_charts::ChartMode _mode() const;
    void apply_mode(timeseries_charts::ChartMode mode);
    void _on_cross_midnight(bool on);
    void _reset_hours();
    void _on_hour_preview(int start, int end);
    void _on_period_committed();
    void _on_hover(const ChartMouseEvent& event);
    void _clear_hover();
    void _show_hover(plot::Axes& axes, double x, double y, const QString& label);

    QComboBox* var = nullptr;
    QComboBox* cat = nullptr;
    QComboBox* mode = nullptr;
    QLabel* mode_hint = nullptr;
    QCheckBox* chk_mean = nullptr;
    QCheckBox* chk_max = nullptr;
    QCheckBox* chk_min = nullptr;
    QCheckBox* chk_cross_midnight = nullptr;
    QComboBox* thr_cond = nullptr;
    QDoubleSpinBox* thr_lo = nullptr;
    QDoubleSpinBox* thr_hi = nullptr;
    QCheckBox* chk_mark = nullptr;
    QDoubleSpinBox* rng_lo = nullptr;
    QDoubleSpinBox* rng_hi = nullptr;
    QDoubleSpinBox* rng_step = nullptr;
    QSpinBox* pdf_bins = nullptr;
    QComboBox* var2 = nullptr;
    QPushButton* btn_draw = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_stats = nullptr;

    QGroupBox* g_time = nullptr;
    MonthDaySelector* ts_sel = nullptr;
    DailyHourRangeSlider* hour_slider = nullptr;
    QPushButton* btn_all_hours = nullptr;
    QLabel* lbl_hour = nullptr;
    QLabel* lbl_period_summary = nullptr;
    QWidget* stat_row_w = nullptr;
    QWidget* thr_box = nullptr;
    QLabel* thr_hi_lbl = nullptr;
    QFormLayout* thr_rows_ = nullptr;  // holds the upper threshold's row, shown for "介于" only
    QWidget* rng_box = nullptr;
    QWidget* pdf_box = nullptr;
    QWidget* var2_row = nullptr;
    plot::Axes* hover_axes_ = nullptr;
};

}  // namespace tavoline
