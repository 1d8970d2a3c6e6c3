#pragma once
// The psychrometric page as the other pages and the window use it: the three overlay check
// boxes that the comfort workspace mirrors, the send-to-air-handling and open-comfort
// buttons, the period the chart stands on and the analysis highlight. The chart, its
// controls and the property tables join it with the psychrometric workspace.

#include "core/time_model.h"
#include "tabs/tab_page.h"

#include <QString>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tavoline {

class PsychroTab : public TabPage, public ProjectStatePage, public ThemedPage {
    Q_OBJECT
public:
    explicit PsychroTab(PageHost& main);

    void on_data_changed() override;
    nlohmann::json project_state() const override;
    void restore_project_state(const nlohmann::json& state) override;
    void on_theme_changed() override;

    // One flag per record of `dataset` for the chart's current period.
    BoolMask _get_mask(const EPWData& dataset) const;
    // The chart period as text ("全年", a month, a day, ...).
    QString _period_text() const;
    // Fits the controls' states to the current modes; draws nothing.
    void _update_ui();
    // Redraws the chart now; nothing while no data is loaded.
    void draw();
    // Restarts the 200 ms redraw timer.
    void _schedule_draw();
    // Keeps the 0-based record indices (without repeats) and the label as the analysis
    // highlight and shows the clear button when any index is given.
    void set_analysis_highlight(const std::vector<Eigen::Index>& indices, const QString& label);
    void clear_analysis_highlight();
    // Shows one record of the whole year on the chart; nothing while no data is loaded.
    void _locate_mark_source(Eigen::Index index);

    const std::vector<Eigen::Index>& analysis_highlight() const { return highlight_indices_; }
    const QString& analysis_highlight_label() const { return highlight_label_; }

    QCheckBox* chk_pmv = nullptr;
    QLabel* pmv_hint = nullptr;
    QCheckBox* chk_ashrae = nullptr;
    QCheckBox* chk_givoni = nullptr;
    QPushButton* btn_open_comfort = nullptr;
    QPushButton* btn_clear_analysis_highlight = nullptr;
    QPushButton* btn_send_air = nullptr;

private:
    void _open_comfort_analysis();

    QTimer* draw_timer_ = nullptr;
    std::vector<Eigen::Index> highlight_indices_;
    QString highlight_label_;
};

}  // namespace tavoline
