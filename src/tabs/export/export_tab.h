#pragma once
// The export page: the whole working dataset as EPW (with a read-back check), CSV and XLSX,
// and the climate reports as HTML and PDF. The two quick CSVs are written on the GUI thread;
// the other exports run one at a time as background jobs that replace their target only
// after a complete, uncancelled write.

#include "tabs/tab_page.h"

#include <QString>

#include <memory>
#include <string_view>

class QCheckBox;
class QPushButton;

namespace tavoline {

class BackgroundTaskController;
class TaskProgressPanel;

class ExportTab : public TabPage {
    Q_OBJECT
public:
    explicit ExportTab(PageHost& main);
    ~ExportTab() override;

    // Stops a running export: its outcome no longer fits the data.
    void on_data_changed() override;
    std::string_view data_reader() const override { return "export"; }
    SimpleControls simple_controls() const override;

    void export_epw();
    void export_csv();
    void export_summary();
    void export_xlsx();
    void export_all_csv();
    void export_report();
    void export_pdf_report();

private:
    // The target chosen in a save dialog, or empty when there is no data or the dialog was
    // cancelled (the first also says so).
    QString _choose_target(const QString& title, const QString& proposed, const QString& filter);
    void _quick_csv(const QString& title, const QString& proposed, void (*writer)(const QString&, const EPWData&));
    void _background(const QString& title, const QString& proposed, const QString& filter, const QString& task_name,
                     const char* kind);
    bool _start_background_export(const QString& task_name, const QString& kind, const QString& path,
                                  bool verify_roundtrip = false);
    void _show_failure(const QString& task_name, const QString& target, const QString& detail);
    void _cancel_export();
    void _set_buttons_enabled(bool enabled);
    void _wire_controller();

    BackgroundTaskController* _export_controller = nullptr;
    // The data of the last task the strip tells of: another file makes that news stale.
    std::weak_ptr<const EPWData> _strip_data;

    TaskProgressPanel* task_progress = nullptr;
    QCheckBox* chk = nullptr;
    QPushButton* btn = nullptr;
    QPushButton* btn_c = nullptr;
    QPushButton* btn_s = nullptr;
    QPushButton* btn_x = nullptr;
    QPushButton* btn_all = nullptr;
    QPushButton* btn_r = nullptr;
    QPushButton* btn_pdf = nullptr;
};

}  // namespace tavoline
