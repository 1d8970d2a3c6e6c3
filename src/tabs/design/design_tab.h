#pragma once
// The design-conditions page: the two display choices that projects save. The design
// result, degree days and the report join it with the climate pages.

#include "tabs/tab_page.h"

class QComboBox;
class QPushButton;

namespace tavoline {

class DesignTab : public TabPage {
    Q_OBJECT
public:
    explicit DesignTab(PageHost& main);

    void on_data_changed() override;
    SimpleControls simple_controls() const override;

private:
    QComboBox* base_sel = nullptr;
    QComboBox* fmt_sel = nullptr;
    QPushButton* btn_export = nullptr;
};

}  // namespace tavoline
