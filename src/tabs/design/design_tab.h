#pragma once
// The design-conditions page: empirical design conditions of the loaded data, degree days of
// a chosen base, extremes, the outdoor design cells, the frequency chart, insights and the
// report export. Only the two combo boxes are saved; their changes redraw from the kept
// result without recomputing it.

#include "core/design_conditions.h"
#include "tabs/tab_page.h"

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTabWidget;

namespace tavoline {

class MplCanvas;

class DesignTab : public TabPage {
    Q_OBJECT
public:
    explicit DesignTab(PageHost& main);
    ~DesignTab() override;

    void on_data_changed() override;
    std::string_view data_reader() const override { return "design"; }
    SimpleControls simple_controls() const override;

    // --- design_analysis
    void recompute();
    double _sel_base() const;
    void _update_display();
    void _redraw_charts_after_layout();
    // --- design_charts
    void _draw_hdd_chart(double base_c);
    void _draw_bin_chart(const EPWData& data);
    // --- design_tables
    void _fill_ashrae_table(const DesignResult& result);
    void _fill_gb_table(const DesignResult& result);
    static QTableWidgetItem* _item(const QString& text, bool bold);
    // --- design_export
    void _export_report();

    // None until the first computation, and again after a refused one.
    std::optional<DesignResult> design;
    std::optional<std::array<double, 12>> _hdds;
    std::optional<std::array<double, 12>> _cdds;
    bool _layout_redraw_pending = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Every value "—", the tables and charts empty; `message` in the note and the insights.
    void _reset_display(const QString& message);

    struct ValueCell {
        QLabel* value;
        QString unit;
    };

    QComboBox* base_sel = nullptr;
    QComboBox* fmt_sel = nullptr;
    QPushButton* btn_export = nullptr;
    QLabel* hdd_w = nullptr;
    MplCanvas* hdd_canvas = nullptr;
    MplCanvas* bin_canvas = nullptr;
    QLabel* std_note = nullptr;
    QTableWidget* ashrae_table = nullptr;
    QTabWidget* side_tabs = nullptr;
    QLabel* insight_lbl = nullptr;
    std::map<QString, QLabel*> ext_labels;
    std::map<QString, ValueCell> st_labels;
    std::map<QString, QLabel*> st_titles;
    // Why the last computation was refused; empty after a successful one.
    QString _design_error;
};

}  // namespace tavoline
