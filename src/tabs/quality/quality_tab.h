#pragma once
// The data-quality centre: the quality report of the working data (cards, provenance and the
// issue table), the project's change log and a CSV of both. After each data change the data
// is rechecked on the thread pool; an outcome computed on data that has changed since is
// dropped and the recheck asked for again. The page never changes the data.

#include "core/data_quality.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace tavoline {

class BackgroundTaskController;
class QualityIssueModel;
class TaskProgressPanel;

class QualityTab : public TabPage, public ThemedPage, public ProjectPathPage, public QualityReportEntry {
    Q_OBJECT
public:
    // The inspection the page runs; tests put in their own.
    using Inspection = std::function<QualityReport(const EPWData* data, ProgressSink* progress)>;

    explicit QualityTab(PageHost& main);
    ~QualityTab() override;

    void on_data_changed() override;
    std::string_view data_reader() const override { return "quality"; }
    void on_theme_changed() override;
    void on_project_path_changed() override;

    // Inspects the live data on the GUI thread and shows the report; a running recheck is
    // dropped.
    void refresh_report() override;
    // Redraws the change table from main.change_log, newest first, and the changes card.
    void refresh_change_log();
    // Starts a background recheck; false when none was started.
    bool request_refresh();

    // The report shown last.
    const QualityReport& report() const { return *report_; }

    void set_inspection(Inspection inspection);

private:
    // `digest`: the working digest of the data the report was made of, which is main.epw's.
    void _apply_report(std::shared_ptr<const QualityReport> report, const QString& digest);
    // Where the report's data came from and where the project is kept, as they stand.
    void _show_provenance();
    // Whether the report shown is of main.epw as it stands: a refresh would make the same one.
    bool _report_is_current() const;
    void _accept_quality_result(const std::any& value);
    void _show_quality_failure(const QString& detail);
    void _cancel_quality();
    void _on_discarded();
    void _export();
    void _wire_controller();

    std::shared_ptr<const QualityReport> report_;
    // The dataset (its instance id) and working digest that report_ was made of; 0 for none.
    std::pair<std::uint64_t, QString> report_of_{0, {}};
    BackgroundTaskController* _quality_controller = nullptr;
    Inspection inspection_;

    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_export = nullptr;
    TaskProgressPanel* task_progress = nullptr;
    QLabel* provenance = nullptr;
    // Card key to the card's value label.
    std::map<QString, QLabel*> cards;
    QTabWidget* tabs = nullptr;
    QLabel* issue_note = nullptr;
    QTableView* issue_table = nullptr;
    QualityIssueModel* issue_model = nullptr;
    QPushButton* btn_editor = nullptr;
    QTableWidget* change_table = nullptr;
};

}  // namespace tavoline
