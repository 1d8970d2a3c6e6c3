#pragma once
// The export page: the round-trip check box that projects save. The export jobs and their
// writers join it with the export subsystem.

#include "tabs/tab_page.h"

class QCheckBox;
class QPushButton;

namespace tavoline {

class ExportTab : public TabPage {
    Q_OBJECT
public:
    explicit ExportTab(PageHost& main);

    void on_data_changed() override;
    SimpleControls simple_controls() const override;

private:
    QCheckBox* chk = nullptr;
    QPushButton* btn = nullptr;
};

}  // namespace tavoline
