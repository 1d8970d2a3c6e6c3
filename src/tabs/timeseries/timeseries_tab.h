#pragma once
// The time-series page: its control column with the controls that projects save. The
// period selector, the charts and the statistics join it with the climate pages.

#include "tabs/tab_page.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tavoline {

class TimeseriesTab : public TabPage, public ProjectStatePage {
    Q_OBJECT
public:
    explicit TimeseriesTab(PageHost& main);

    void on_data_changed() override;
    SimpleControls simple_controls() const override;
    nlohmann::json project_state() const override;
    void restore_project_state(const nlohmann::json& state) override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override { return {tab_page::tracked_inputs(*this), {}, {}}; }

private:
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
};

}  // namespace tavoline
