/*
 * Forwards to the page's own members and methods through a borrowed reference, so a probe copies
 * no page state and must not outlive its page. Several accessors hand out mutable references: a
 * test that writes through them changes the page directly, and no page method runs as a result, so
 * it has to call draw() itself when it wants the figure to follow.
 */
#pragma once
// What the psychrometric page's tests observe of its state that no widget shows: the last
// draw, the figure, the redraw timer, the hover cache, marks, selection and dialogs.

#include "tabs/psychro/psychro_marks.h"
#include "tabs/psychro/psychro_tab.h"

namespace tavoline {

struct PsychroTabProbe {
    PsychroTab& page;

    // The optional itself is returned, not its content, so a test can see that it is empty, or
    // empty it.
    std::optional<PsychroPlotData>& plot_data() { return page._plot_data; }
    plot::Axes* ax() { return page._ax; }
    MplCanvas* canvas() { return page.canvas; }
    plot::Line2D* ch_v() { return page._ch_v; }
    std::uint64_t draw_count() const { return page.draw_count; }
    QTimer* debounce() { return page._debounce; }
    std::vector<Eigen::Index>& marks() { return page._marks; }
    std::optional<Eigen::Index>& selected_source_idx() { return page._selected_source_idx; }
    std::optional<ChartHighlight>& air_state_highlight() { return page._air_state_highlight; }
    std::map<QString, QLabel*>& ro() { return page._ro; }
    StateTableDialog* table_dlg() { return page._table_dlg; }
    StateTableDialog* marked_table_dlg() { return page._marked_table_dlg; }
    MarkedPointsDialog* marked_compare_dlg() { return page._marked_compare_dlg; }
    const std::vector<std::pair<QString, QPushButton*>>& season_btns() { return page.season_btns; }
    const std::vector<QPushButton*>& custom_preset_buttons() { return page.custom_preset_buttons; }
    const std::vector<Eigen::Index>& analysis_highlight() const { return page._analysis_highlight_sources; }
    const QString& analysis_highlight_label() const { return page._analysis_highlight_label; }

    void draw() { page.draw(); }
    double hover_snap_radius() const { return page._hover_snap_radius(); }
    // Supplies the page's current marks to the free function in psychro_marks; the records,
    // temperatures, humidities and pressure come from the test, so they need not match what was
    // last drawn.
    std::vector<MarkedPoint> marked_points_for_plot(const std::vector<Eigen::Index>& records, const Eigen::ArrayXd& tdb,
                                                    const Eigen::ArrayXd& rh, double p_kPa) const {
        return psychro_marks::marked_points_for_plot(page._marks, records, tdb, rh, p_kPa);
    }
    void remove_mark_source(Eigen::Index record) { page._remove_mark_source(record); }
    void send_selected_to_air() { page._send_selected_to_air(); }
};

}  // namespace tavoline
