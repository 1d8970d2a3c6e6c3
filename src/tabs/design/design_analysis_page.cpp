// The design page's data arrival, recomputation and display.

#include "charts/design_charts.h"
#include "core/errors.h"
#include "tabs/design/design_analysis.h"
#include "tabs/design/design_tab.h"
#include "tabs/design/design_tables.h"
#include "ui/guard.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"

#include <QComboBox>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {

void DesignTab::on_data_changed() {
    // A postponed refresh leaves the kept result and the display as they are.
    if (postpone_data_refresh()) return;
    if (main.epw) recompute();
}

// The result is stored before anything is drawn because _update_display returns at once without
// it. The frequency chart is drawn here and not there, since it depends on neither combo box.
void DesignTab::recompute() {
    if (!main.epw) return;
    try {
        design = design_conditions::compute_design(main.epw);
        _design_error.clear();
        _draw_bin_chart(*main.epw);
        _update_display();
    } catch (...) {
        // A refusal must neither stop the window's refresh of the other pages nor leave the
        // previous file's numbers on show.
        design.reset();
        // The reason is kept as well as shown: _export_report repeats it when there is no result
        // to export.
        _design_error = u"设计参数不可计算：%1"_s.arg(guard::exception_message(std::current_exception()));
        _reset_display(_design_error);
    }
}

double DesignTab::_sel_base() const { return base_sel->currentData().toDouble(); }

// Runs after a computation and on every combo change. It takes the design values from the kept
// result and computes only the degree days anew, for the chosen base.
void DesignTab::_update_display() {
    if (!design || !main.epw) return;
    const double base = _sel_base();
    const DegreeDayResult dd = design_conditions::degree_days(main.epw, base);
    hdd_w->setText(design_analysis::degree_day_summary(dd));
    // Kept so that _redraw_charts_after_layout can draw the chart again without computing the
    // degree days.
    _hdds = dd.monthly_hdd;
    _cdds = dd.monthly_cdd;
    _draw_hdd_chart(base);

    if (keyed_combo::current(*fmt_sel, design_analysis::Standard::ashrae) == design_analysis::Standard::gb)
        _fill_gb_table(*design);
    else _fill_ashrae_table(*design);

    const nlohmann::ordered_json json = design->to_json();
    const QString yearly_note = design_conditions::annual_note(json);
    for (const auto& def : design_analysis::EXTREME_CARDS) {
        // The constructor registered these titles from the same table. A title it did not register
        // would get a null label from operator[].
        ext_labels[QString::fromUtf16(def.title)]->setText(
            design_conditions::format_value(design_tables::value_at(json, def.key) * def.scale, def.decimals,
                                            QString::fromUtf16(def.unit)) +
            (def.yearly_sum ? yearly_note : QString()));
    }
    for (const auto& def : design_analysis::OUTDOOR_CELLS) {
        const ValueCell& cell = st_labels[QString::fromLatin1(def.key)];
        // Tests the first character of the key, so an empty key selects a degree-day total.
        const double value = *def.design_key ? design_tables::value_at(json, def.design_key)
                             : QLatin1String(def.key) == QLatin1String("st_hdd") ? dd.hdd
                                                                                    : dd.cdd;
        cell.value->setText(design_conditions::format_value(value, def.decimals, cell.unit));
    }
    st_titles[u"st_hdd"_s]->setText(design_analysis::hdd_cell_title(base));
    st_titles[u"st_cdd"_s]->setText(design_analysis::cdd_cell_title(base));
    insight_lbl->setText(design_analysis::insight_text(design_analysis::build_insights(*design)));
}

void DesignTab::_redraw_charts_after_layout() {
    // Cleared before the early return, so that a later show can queue a redraw even if this one
    // draws nothing.
    _layout_redraw_pending = false;
    if (!main.epw || !design) return;
    _draw_bin_chart(*main.epw);
    _draw_hdd_chart(_sel_base());
}

void DesignTab::_draw_hdd_chart(double base_c) {
    // The monthly values are absent before the first display and after _reset_display.
    if (!_hdds || !_cdds) return;
    design_charts::draw_hdd_chart(hdd_canvas->figure, *_hdds, *_cdds, base_c);
    hdd_canvas->draw();
}

void DesignTab::_draw_bin_chart(const EPWData& data) {
    design_charts::draw_bin_chart(bin_canvas->figure, design_conditions::temperature_histogram(data));
    bin_canvas->draw();
}

}  // namespace tavoline
