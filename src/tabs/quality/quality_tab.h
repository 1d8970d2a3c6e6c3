#pragma once
// The data-quality centre as the window uses it: the report refresh, the change-log view
// and the theme-dependent cards. The inspection and its background recheck join it with
// the data-quality subsystem.

#include "tabs/page_links.h"
#include "tabs/tab_page.h"

#include <map>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tavoline {

class QualityTab : public TabPage, public ThemedPage, public QualityReportEntry {
    Q_OBJECT
public:
    explicit QualityTab(PageHost& main);

    void on_data_changed() override;
    void on_theme_changed() override;

    // Inspects the current data on the GUI thread and shows the report.
    void refresh_report();
    // Redraws the change table from main.change_log, newest first, and the changes card.
    void refresh_change_log();

private:
    // Labels that share a style name, for the page's tests.
    friend struct QualityTabProbe;

    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_export = nullptr;
    QLabel* provenance = nullptr;
    // Card key to the card's value label.
    std::map<QString, QLabel*> cards;
    QTabWidget* tabs = nullptr;
    QLabel* issue_note = nullptr;
    QTableWidget* issue_table = nullptr;
    QPushButton* btn_editor = nullptr;
    QTableWidget* change_table = nullptr;
};

}  // namespace tavoline
