#pragma once
// The wind-rose page: its control column with the controls that projects save, the site
// line and the chart column. The rose itself joins it with the climate pages.

#include "tabs/tab_page.h"
#include "ui/cmap_picker.h"

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavoline {

class WindroseTab : public TabPage {
    Q_OBJECT
public:
    explicit WindroseTab(PageHost& main);

    void on_data_changed() override;
    SimpleControls simple_controls() const override;

private:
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
    QLabel* hover_label = nullptr;
};

}  // namespace tavoline
