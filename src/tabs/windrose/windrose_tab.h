#pragma once
// The wind-rose page: the rose of a chosen period (or the grid of twelve monthly roses),
// redrawn 250 ms after the last control change, the sector readout under the pointer, and
// the kept rose that the statistics and exports read.

#include "charts/windrose_plot.h"
#include "tabs/tab_page.h"
#include "tabs/windrose/windrose_chart.h"
#include "tabs/windrose/windrose_stats.h"
#include "ui/cmap_picker.h"
#include "ui/status_bar.h"

#include <QDialog>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace tavoline {

class MplCanvas;
struct ChartMouseEvent;

// The last single rose drawn, with what the statistics and its CSV need.
struct KeptRose {
    WindroseResult rose;
    int sector_count = 16;
    windrose::BinMode bin_mode = windrose::BinMode::centered;
    std::int64_t hours = 0;  // valid records of the period
    QString title;           // the preset text
    nlohmann::json provenance;
};

class WindroseTab : public TabPage {
    Q_OBJECT
public:
    explicit WindroseTab(PageHost& main);
    ~WindroseTab() override;

    void on_data_changed() override;
    std::string_view data_reader() const override { return "windrose"; }
    SimpleControls simple_controls() const override;

    windrose_chart::RoseParameters current_parameters() const;
    // The statistics display the radio buttons choose.
    windrose_stats::StatMode stat_mode() const;
    const std::optional<KeptRose>& kept_rose() const { return last_; }
    plot::Figure& figure() const;
    bool show_calm() const;
    // The statistics dialog opened last, while it is open.
    QDialog* stats_dialog() const { return stats_dlg_; }
    void set_stats_dialog(QDialog* dialog) { stats_dlg_ = dialog; }

    // Draws now, inside the busy indication (the draw button's action).
    void draw_guarded();
    // Draws now when a redraw of changed controls still waits, so that what an action takes
    // (the statistics, the saved image) is the rose of the controls the user sees.
    void draw_pending();

Q_SIGNALS:
    // After every drawing that reached the canvas.
    void drawn();

private:
    void build_controls();
    void connect_controls();
    void schedule_draw();
    void show_busy();
    void hide_busy();
    windrose_chart::Preset current_preset() const;
    double speed_step() const;
    void preset_changed();
    void draw();
    void draw_rose(const std::shared_ptr<const EPWData>& data);
    void draw_grid(const EPWData& data);
    void hover(const ChartMouseEvent& event);
    void legend_released();
    void set_readout(const QString& text);

    QLabel* lbl_site = nullptr;
    QComboBox* preset = nullptr;
    QSpinBox* ds = nullptr;
    QSpinBox* de = nullptr;
    QComboBox* n_sec = nullptr;
    QComboBox* step = nullptr;
    QDoubleSpinBox* calm = nullptr;
    CmapPicker* cmap = nullptr;
    QComboBox* bm = nullptr;
    QLineEdit* spd_lo = nullptr;
    QLineEdit* spd_hi = nullptr;
    QLabel* lbl_data_range = nullptr;
    QComboBox* leg = nullptr;
    QCheckBox* chk_calm = nullptr;
    QRadioButton* rb_both = nullptr;
    QRadioButton* rb_freq = nullptr;
    QRadioButton* rb_hours = nullptr;
    QButtonGroup* disp_group = nullptr;
    QPushButton* btn_draw = nullptr;
    QPushButton* btn_stats = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_export = nullptr;
    MplCanvas* canvas = nullptr;
    QLabel* hover_label = nullptr;

    QTimer* draw_timer_ = nullptr;
    bool busy_cursor_active_ = false;
    // The busy text over the window's message: a load's report must outlive the redraw it
    // starts, but not its own time.
    status_bar::Cover busy_status_;
    std::vector<int> doy_;
    std::optional<windrose::LegendPlacement> legend_state_;
    plot::Legend* legend_ = nullptr;  // of the rose on the canvas; null when it has none
    std::optional<QPointF> legend_drawn_anchor_;
    std::optional<KeptRose> last_;
    QPointer<QDialog> stats_dlg_;
};

}  // namespace tavoline
