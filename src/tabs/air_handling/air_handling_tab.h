#pragma once
// The air-handling page as the window uses it: its two tables and the buttons that the
// dirty tracking watches. States, processes, the chart and the calculation book join it with
// the air-handling workspace.

#include "tabs/tab_page.h"

#include <map>

class QPushButton;
class QTableWidget;

namespace tavoline {

class AirHandlingTab : public TabPage, public ProjectStatePage {
    Q_OBJECT
public:
    explicit AirHandlingTab(PageHost& main);

    void on_data_changed() override;
    nlohmann::json project_state() const override;
    void restore_project_state(const nlohmann::json& state) override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override;

private:
    QTableWidget* tbl_state = nullptr;
    QTableWidget* tbl_proc = nullptr;
    // The named buttons by attribute name (btn_import_hour, btn_design_s, ...).
    std::map<QString, QPushButton*> buttons;
};

}  // namespace tavoline
