// PsychroTab: the full draw, the view limits, hover, click selection and the highlights.

#include "tabs/psychro/psychro_tab.h"

#include "tabs/psychro/elided_label.h"
#include "charts/psychro_chart.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"
#include "ui/figure_canvas.h"
#include "ui/guard.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/prompts.h"
#include "ui/steady_size.h"
#include "tabs/psychro/psychro_figure.h"
#include "tabs/psychro/psychro_marks.h"
#include "tabs/psychro/psychro_tables.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QInputEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline {
namespace {

namespace pci = psychro_chart_interaction;


}  // namespace

// Takes one snapshot of the controls for a draw. The plan is made from it and a copy stays in
// _plot_data, so the settings a chart was drawn with remain known after a box is changed.
PsychroControlValues PsychroTab::_control_values() const {
    PsychroControlValues c;
    c.period = _basis.period();
    c.frequency = rb_density->isChecked();
    c.color_by = keyed_combo::current(*map_var, psychro_data::ColourBy::none);
    // An entry without a colour leaves point_color at its default.
    if (const QVariant colour = scatter_color->currentData(); colour.isValid()) c.point_color = plot::Color(colour.toString());
    c.point_size = keyed_combo::current(*point_size, psychro_data::PointSize::automatic);
    c.frequency_share =
        keyed_combo::current(*freq_metric, psychro_data::FrequencyUnit::hours) == psychro_data::FrequencyUnit::share;
    c.frequency_bins = keyed_combo::current(*freq_bins, psychro_data::GridPrecision::automatic);
    c.rh_lines = chk_rh_lines->isChecked();
    c.enthalpy_lines = chk_h_lines->isChecked();
    c.wetbulb_lines = chk_wb_lines->isChecked();
    c.volume_lines = chk_v_lines->isChecked();
    c.line_labels = chk_line_labels->isChecked();
    c.legend = chk_legend->isChecked();
    c.fit = chk_fit->isChecked();
    c.scenarios = chk_pmv->isChecked();
    c.ashrae = chk_ashrae->isChecked();
    c.givoni = chk_givoni->isChecked();
    c.pressure_mode = _basis.pressure_mode();
    c.custom_pressure_kpa = _basis.custom_pressure_kpa();
    return c;
}

// Collects what is laid over the weather data. Strategy keys and scenario markers are worked out
// only when their boxes are on, and stay empty otherwise; marks and highlights are copied each
// time.
PsychroChartExtras PsychroTab::_chart_extras(const PsychroControlValues& controls) const {
    PsychroChartExtras e;
    e.marks = _marks;
    e.analysis_highlight = _analysis_highlight_sources;
    e.analysis_highlight_label = _analysis_highlight_label;
    e.air_state = _air_state_highlight;
    if (controls.givoni) e.strategy_keys = _visible_strategy_keys();
    if (controls.scenarios) e.scenarios = _scenario_markers();
    return e;
}

// Puts the page in the state of having no chart. _ax, _plot_data and the line pointers have to go
// together with the axes: the hover, click and view methods test them and do nothing while they
// are null.
void PsychroTab::_clear_chart() {
    canvas->clear_axes();
    _plot_data.reset();
    _ax = nullptr;
    _sel_marker = nullptr;
    _ch_v = _ch_h = nullptr;
    _hover_cache_key.reset();
    _hover_screen_points.clear();
    _home_xlim.reset();
    _home_ylim.reset();
    _selected_idx.reset();
    _selected_source_idx.reset();
    _selection_status_text.clear();
    _sel_tw.reset();
    _data_status_text = QString::fromUtf16(pci::STATUS_EMPTY_PERIOD);
    hover_lbl->setText(_data_status_text);
    _reset_readout();
    _sync_marked_button();
    // Open tables would otherwise go on listing, and exporting, rows outside the period.
    if (_table_dlg != nullptr) _table_dlg->set_data({}, {}, {}, {}, {}, _period_text());
    canvas->draw();
}

// Rebuilds the whole chart: read the controls, make a plan, draw it, store what was drawn for the
// mouse methods, then restore selection and open tables. The order matters in several places,
// because the steps share member state.
void PsychroTab::draw() {
    if (!main.epw) return;
    if (drawing_) {  // a box of this draw runs its own event loop: come back afterwards
        _schedule_draw();
        return;
    }
    // Released on each way out, an exception included, so a failed draw does not block later ones.
    const QScopedValueRollback<bool> busy(drawing_, true);
    const EPWData& data = *main.epw;
    // Has to run before the extras are collected: it drops marks and highlights of the former
    // data, which _chart_extras would otherwise copy onto the new chart.
    if (_data_obj_id != data.instance_id()) _adopt_dataset(data);
    const PsychroControlValues controls = _control_values();
    const PsychroChartExtras extras = _chart_extras(controls);
    std::optional<PsychroFigurePlan> plan = psychro_figure::plan(data, controls, extras);
    if (!plan) {
        // A period without valid hours leaves the chart of the same data as it was, with its
        // selection and status line: its title and status line name the period it shows. A
        // chart of other data, or of data changed since, would show records that are no more.
        const bool same_data = _plot_data && _plot_data_of == std::pair{data.instance_id(), main.data_revision};
        if (!same_data) _clear_chart();
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"),
                          QStringLiteral("该时间段无有效干球温度、相对湿度或站压数据。"));
        return;
    }
    const PeriodWeather& period = plan->period;
    // A row number is valid for one period only, so the selection is looked up again before
    // anything below uses _selected_idx.
    _find_selection(period);

    canvas->clear_axes();
    // These pointed into the axes just cleared. _ax stays null until the new chart is complete,
    // and that also makes _on_view_changed ignore limit changes made while drawing.
    _ax = nullptr;
    _sel_marker = nullptr;
    _ch_v = _ch_h = nullptr;
    _hover_cache_key.reset();
    _show_pressure(plan->pressure, *main.epw);
    // Size and visibility at this moment tell _relayout_if_unseen later whether the layout still
    // fits.
    _laid_out_at = canvas->figure.pixel_size();
    _laid_out_unseen = !canvas->canvas->isVisible();
    PsychroFigure figure = psychro_figure::draw(canvas->figure, *plan, extras);
    plot::Axes* ax = figure.ax;
    ax->add_limits_callback([this](plot::Axes& a) { _on_view_changed(a); });

    const double p = plan->pressure.kPa;
    const Eigen::ArrayXd& w = plan->w_gkg;
    _data_status_text = psychro_figure::data_status_text(*plan, controls, extras);
    _plot_data_of = {data.instance_id(), main.data_revision};
    // Hover and click read this copy and not the controls or the file for the plotted values, so
    // they match the points on screen. figure.chart is moved out here and must not be read from
    // figure afterwards.
    _plot_data = PsychroPlotData{period.tdb,         period.rh,      period.pressure,      period.source_indices,
                                 period.time_labels, period.omitted, plan->period_label,  p,
                                 plan->pressure.source, plan->options, plan->marker_area, w,
                                 std::move(figure.chart), controls,           extras};
    // Part of the key in _nearest_plot_point, so pixel positions of an earlier draw are not reused
    // even when view and size are unchanged.
    ++_draw_count;
    // Taken before the user can pan or zoom. _home returns to these limits, and _view_t_low takes
    // the chart's low end from them.
    _home_xlim = ax->xlim();
    _home_ylim = ax->ylim();
    // The toolbar's stored views belong to the chart that was replaced.
    if (canvas->toolbar != nullptr) canvas->toolbar->reset_history();
    _ax = ax;
    plot::LineOptions cross;
    cross.color = plot::Color("#8a94a6");
    cross.linestyle = plot::LineStyle::Dotted;
    cross.linewidth = 0.8;
    cross.zorder = 6.0;
    // The position 0 is a placeholder; the lines stay hidden until _set_crosshair moves and shows
    // them.
    _ch_v = ax->axvline(0.0, cross);
    _ch_h = ax->axhline(0.0, cross);
    for (plot::Line2D* line : {_ch_v, _ch_h}) {
        line->set_visible(false);
        line->set_animated(true);  // painted over the kept figure: hover never redraws it
    }
    if (_selected_idx) {
        _sel_tw = std::pair{period.tdb(*_selected_idx), w(*_selected_idx)};
        // No repaint is asked for here, as the full draw below shows the ring too.
        _show_selected_marker(_sel_tw->first, _sel_tw->second, false);
    }
    _sync_marked_button();
    _reset_readout();
    // Comes after the reset, which would wipe the selected values, and before the label, which
    // needs the status text built here.
    if (_selected_idx) _set_selected_details(*_selected_idx);
    hover_lbl->setText(_selected_idx ? _selection_status_text : _data_status_text);
    // The key stands for what lies under the points, which the canvas can keep between draws. The
    // theme is added because the same plan looks different in another theme; a plan without a key
    // has nothing kept.
    if (std::optional<QByteArray> key = psychro_figure::under_points_key(*plan)) {
        *key += PageHost::theme_key(main.theme_mode).toUtf8();
        canvas->canvas->keep_lower_half(ax, psychro_chart::POINTS_ZORDER, *key);
    } else {
        canvas->canvas->drop_lower_half();
    }
    canvas->draw();

    if (_table_dlg != nullptr && _table_dlg->isVisible()) {
        std::vector<std::int64_t> numbers;
        // Numbered from 1, like the records in the status line.
        for (Eigen::Index i : period.source_indices) numbers.push_back(i + 1);
        _table_dlg->set_data(period.time_labels.all(), numbers, period.tdb, period.rh, period.pressure, plan->period_label, p);
    }
    if (_marked_table_dlg != nullptr && _marked_table_dlg->isVisible()) _refresh_marked_table();
    _refresh_marked_compare();
    // Reached after a completed draw only; a period without valid hours returns earlier and saves
    // nothing.
    _save_chart_settings();
}

// Carries the selection over to a new period. _selected_source_idx names the record in the file
// and lasts across periods, while _selected_idx is its row in the current one: with source records
// 98, 100 and 105, record 100 is row 1. A record outside the period loses its selection
// completely, so the two indices are never left disagreeing.
void PsychroTab::_find_selection(const PeriodWeather& period) {
    if (!_selected_source_idx) return;
    const auto it = std::find(period.source_indices.begin(), period.source_indices.end(), *_selected_source_idx);
    if (it != period.source_indices.end()) {
        _selected_idx = Eigen::Index(it - period.source_indices.begin());
        return;
    }
    _selected_idx.reset();
    _selected_source_idx.reset();
    _selection_status_text.clear();
    _sel_tw.reset();
}

// Marks, selection and highlights are held as record numbers, which would point at unrelated hours
// in another data set. They are therefore dropped as soon as the instance id differs.
void PsychroTab::_adopt_dataset(const EPWData& data) {
    _data_obj_id = data.instance_id();
    _selected_idx.reset();
    _selected_source_idx.reset();
    _selection_status_text.clear();
    _sel_tw.reset();
    _marks.clear();
    _analysis_highlight_sources.clear();
    _analysis_highlight_label.clear();
    btn_clear_analysis_highlight->hide();
    _refresh_marked_compare();  // nothing is marked: its window closes
}

double PsychroTab::_view_t_low() const {
    // The drawn chart widened its range for severe cold: pans and zooms may go as far.
    return std::min(psychro_chart::VIEW_T.first, _home_xlim ? _home_xlim->first : psychro_chart::VIEW_T.first);
}

// Moves the axes inside the limits and returns the limits now in force, which _refresh_view needs
// for its curves.
std::pair<std::pair<double, double>, std::pair<double, double>> PsychroTab::_clamp_view(plot::Axes& axes) {
    const plot::View before = axes.view();
    const plot::View v = pci::clamp_view(before, _view_t_low());
    // A view already inside is not set again. When it is set, the flag keeps the limits callback
    // from starting another refresh.
    if (!(v == before)) {
        const QScopedValueRollback<bool> quiet(_redrawing, true);
        axes.set_view(v);
    }
    return {{v.x0, v.x1}, {v.y0, v.y1}};
}

// Adapts the drawn chart to a changed view without a new plan. Clamping comes first, since the
// skeleton and the grid clipping must be built for the final limits and not for those the user
// asked for.
void PsychroTab::_refresh_view() {
    if (_ax == nullptr || !_plot_data) return;
    const auto [xlim, ylim] = _clamp_view(*_ax);
    const QScopedValueRollback<bool> quiet(_redrawing, true);
    psychro_chart::redraw_skeleton(*_ax, _plot_data->p_kPa, _plot_data->chart.skeleton, xlim, ylim);
    psychro_chart::reclip_grid(*_ax, _plot_data->p_kPa);
    _hover_cache_key.reset();
    // The ring is replaced without an overlay repaint, because the whole canvas is drawn next.
    if (_sel_tw) _show_selected_marker(_sel_tw->first, _sel_tw->second, false);
    canvas->canvas->draw();
}

void PsychroTab::_on_view_changed(plot::Axes& axes) {
    // Ignores changes the page makes itself, and callbacks from axes that are not the current
    // ones.
    if (_redrawing || !_plot_data || &axes != _ax) return;
    // The methods called below set this flag too. Each restores the value it found, so it stays
    // true until this scope ends.
    const QScopedValueRollback<bool> busy(_redrawing, true);
    try {
        _refresh_view();
    } catch (const std::exception&) {
        // The chart stays as it was.
    }
}

void PsychroTab::_home() {
    // The view of the last draw, whatever wheel zooms and pans came since.
    if (_ax == nullptr || !_home_xlim || !_home_ylim) return;
    {
        // Set for this block alone: _on_view_changed below returns at once while the flag is true.
        const QScopedValueRollback<bool> quiet(_redrawing, true);
        _ax->set_view({_home_xlim->first, _home_xlim->second, _home_ylim->first, _home_ylim->second});
    }
    _on_view_changed(*_ax);
}

void PsychroTab::_on_scroll(const ChartMouseEvent& event) {
    // Without Ctrl the event is not accepted here, so an ordinary wheel turn can still scroll what
    // surrounds the chart.
    if (_ax == nullptr || event.inaxes != _ax || !event.data || !(event.modifiers & Qt::ControlModifier)) return;
    const auto zoomed = pci::wheel_zoom(_ax->view(), *event.data, event.step, _view_t_low());
    // Accepted even when the zoom is refused, so that Ctrl+wheel at a limit does not start
    // scrolling the surroundings.
    if (event.gui_event != nullptr) event.gui_event->accept();
    if (!zoomed) return;
    {
        const QScopedValueRollback<bool> quiet(_redrawing, true);
        _ax->set_view(*zoomed);
    }
    // wheel_zoom has checked the spans but not the position, so the clamping in here completes the
    // zoom.
    _refresh_view();
}

// Watches for the canvas being shown and passes the event on, so its normal handling still takes
// place.
bool PsychroTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas->canvas && event->type() == QEvent::Show) {
        guard::guarded(this, [this] { _relayout_if_unseen(); });
    }
    return TabPage::eventFilter(watched, event);
}

void PsychroTab::_relayout_if_unseen() {
    // Labels, margins and ticks are placed in the pixels the figure had when it was drawn; a
    // hidden canvas has not been given its size yet (the page drawn on loading, before its tab
    // is first chosen), so the chart is drawn once more at the size it shows at.
    if (!_laid_out_unseen || !_plot_data) return;
    // Cleared before drawing, because draw sets it anew from the visibility it finds. An unchanged
    // size needs no second draw.
    _laid_out_unseen = false;
    if (QSizeF(canvas->canvas->size()) != _laid_out_at) draw();
}

bool PsychroTab::_toolbar_active() const {
    // A page without a toolbar counts as inactive, so clicks still select.
    return canvas->toolbar != nullptr && canvas->toolbar->mode() != NavMode::None;
}

void PsychroTab::_show_readout(const std::array<QString, 7>& texts) {
    for (std::size_t i = 0; i < 7; ++i) {
        set_steady_text(*_ro.at(QString::fromLatin1(pci::READOUT_KEYS[i])), texts[i]);
    }
}

void PsychroTab::_reset_readout() { _show_readout(pci::readout_texts(nullptr)); }

void PsychroTab::_set_readout(const MoistAirState& state) { _show_readout(pci::readout_texts(&state)); }

void PsychroTab::_set_invalid_readout(double tdb, double w_gkg) {
    _show_readout(pci::invalid_readout_texts(tdb, w_gkg));
}

void PsychroTab::_set_crosshair(double tdb, double w_gkg, bool visible) {
    if (_ch_v == nullptr || _ch_h == nullptr) return;
    // The second coordinate of the vertical line, and the first of the horizontal one, are
    // fractions of the axes: 0..1 spans the full height or width at any zoom. Nothing is painted
    // here; callers follow with draw_overlay.
    _ch_v->set_data({tdb, tdb}, {0.0, 1.0});
    _ch_h->set_data({0.0, 1.0}, {w_gkg, w_gkg});
    _ch_v->set_visible(visible);
    _ch_h->set_visible(visible);
}

// Searches in pixels, so the reach is the same at any zoom and on both axes. The projection of all
// points is cached and redone when the key changes, which leaves just the distance search for most
// mouse moves.
std::optional<Eigen::Index> PsychroTab::_nearest_plot_point(const ChartMouseEvent& event, double max_px) {
    if (!_plot_data || _ax == nullptr) return std::nullopt;
    const plot::View v = _ax->view();
    const QSize size = canvas->canvas->size();
    // Width and height share one number: 800 by 600 gives 80000600. This is unambiguous while the
    // height stays below 100000.
    const std::array<double, 7> key{double(_draw_count), v.x0, v.x1, v.y0, v.y1,
                                    double(size.width()) * 100000.0 + double(size.height()),
                                    double(_plot_data->source_indices.size())};
    if (_hover_cache_key != key) {
        _hover_screen_points.resize(std::size_t(_plot_data->tdb.size()));
        for (Eigen::Index i = 0; i < _plot_data->tdb.size(); ++i) {
            const double w = _plot_data->w_gkg(i);
            // A row without a humidity ratio keeps its place far outside the canvas. Leaving it
            // out would shift later indices away from the rows of _plot_data.
            _hover_screen_points[std::size_t(i)] =
                std::isfinite(w) ? _ax->data_to_pixel({_plot_data->tdb(i), w}) : QPointF(1e12, 1e12);
        }
        _hover_cache_key = key;
    }
    return pci::nearest_point(_hover_screen_points, event.pixel, max_px);
}

double PsychroTab::_hover_snap_radius() const {
    return pci::hover_snap_radius(_plot_data ? _plot_data->marker_area : 5.0);
}

// Needs _plot_data and a valid row, which _nearest_plot_point provides. The state is computed at
// the pressure of the drawn chart, while the status line shows the recorded humidity.
void PsychroTab::_show_actual_point_hover(Eigen::Index index) {
    const PsychroPlotData& d = *_plot_data;
    const double w = d.w_gkg(index);
    const MoistAirState state = hvac_process::state_from_TW(d.tdb(index), w, d.p_kPa);
    _set_readout(state);
    _set_crosshair(d.tdb(index), w, true);
    hover_lbl->setText(pci::actual_point_status(d.time_labels.value(int(index)), d.source_indices[std::size_t(index)],
                                                d.tdb(index), w, d.rh(index), state.H));
}

// Returns false before touching the display when there is no grid or no cell here, so _on_hover
// can go on to its other kinds of hover.
bool PsychroTab::_show_frequency_hover(double tdb, double w_gkg) {
    if (_ax == nullptr || !_plot_data) return false;
    const std::optional<FrequencyGrid>& grid = _plot_data->chart.frequency;
    if (!grid) return false;
    const auto cell = pci::frequency_cell(*grid, tdb, w_gkg);
    if (!cell) return false;
    // A cell can reach across the saturation curve, so the pointer may be at an impossible state
    // inside a counted cell. The cell is still reported, with dry bulb and humidity ratio alone in
    // the readout.
    if (hvac_process::is_valid_TW(tdb, w_gkg, _plot_data->p_kPa)) {
        _set_readout(hvac_process::state_from_TW(tdb, w_gkg, _plot_data->p_kPa));
    } else {
        _set_invalid_readout(tdb, w_gkg);
    }
    _set_crosshair(tdb, w_gkg, true);
    hover_lbl->setText(pci::frequency_status(*cell));
    return true;
}

// Tries the displays in order: frequency cell, nearest record, the notice that none is near, then
// the free coordinate. The first that applies returns, and each repaints the overlay itself,
// because the crosshair is not part of the full draw.
void PsychroTab::_on_hover(const ChartMouseEvent& event) {
    if (_ax == nullptr || !_plot_data) return;
    if (event.inaxes != _ax || !event.data) {
        _set_crosshair(0.0, 0.0, false);
        canvas->canvas->draw_overlay();
        hover_lbl->setText(_selected_idx ? _selection_status_text : _data_status_text);
        return;
    }
    try {
        const double tdb = event.data->x();
        const double w = event.data->y();
        // No state has a negative humidity ratio; the display keeps what it showed.
        if (w < 0) return;
        if (rb_density->isChecked() && _show_frequency_hover(tdb, w)) {
            canvas->canvas->draw_overlay();
            return;
        }
        if (chk_snap->isChecked()) {
            if (const auto hit = _nearest_plot_point(event, _hover_snap_radius())) {
                _show_actual_point_hover(*hit);
                canvas->canvas->draw_overlay();
                return;
            }
            // Counts only while snapping is on and no record was near; otherwise the free
            // coordinate below is shown.
            if (chk_snap_only->isChecked()) {
                _reset_readout();
                _set_crosshair(tdb, w, false);
                hover_lbl->setText(QString::fromUtf16(pci::STATUS_SNAP_ONLY));
                canvas->canvas->draw_overlay();
                return;
            }
        }
        const double p = _plot_data->p_kPa;
        // Tested before the state is computed, since a point beyond saturation has no valid state
        // to show.
        if (!hvac_process::is_valid_TW(tdb, w, p)) {
            _set_invalid_readout(tdb, w);
            _set_crosshair(tdb, w, true);
            canvas->canvas->draw_overlay();
            hover_lbl->setText(QString::fromUtf16(pci::STATUS_BEYOND_SATURATION));
            return;
        }
        const MoistAirState state = hvac_process::state_from_TW(tdb, w, p);
        _set_readout(state);
        _set_crosshair(tdb, w, true);
        canvas->canvas->draw_overlay();
        hover_lbl->setText(pci::free_coordinate_status(state));
    } catch (const std::exception&) {
        // A move that cannot be shown leaves the display as it was.
    }
}

void PsychroTab::_on_click(const ChartMouseEvent& event) {
    // While pan or zoom is chosen in the toolbar, a click belongs to that tool and must not change
    // the selection.
    if (_ax == nullptr || event.inaxes != _ax || !event.data || _toolbar_active()) return;
    if (event.button != Qt::LeftButton) return;
    _pick_point(event);
}

void PsychroTab::_pick_point(const ChartMouseEvent& event) {
    if (!_plot_data) return;
    const auto hit = _nearest_plot_point(event, pci::CLICK_RADIUS_PX);
    if (!hit) {
        // A click away from the points clears a selection; with none, the status line is left
        // alone.
        if (_selected_source_idx) _clear_selection();
        return;
    }
    // The row serves the current chart, the record number lets _find_selection recover the point
    // after a redraw.
    _selected_idx = *hit;
    _selected_source_idx = _plot_data->source_indices[std::size_t(*hit)];
    // Also writes _selection_status_text, so it has to run before the label is set.
    const auto [tdb, w] = _set_selected_details(*hit);
    _show_selected_marker(tdb, w, true);
    hover_lbl->setText(_selection_status_text);
    _sync_marked_button();
    if (_marked_table_dlg != nullptr && _marked_table_dlg->isVisible()) _refresh_marked_table();
}

// Fills the readout, the status text and _sel_tw for one row of _plot_data, for a click as well as
// for a redraw that keeps the selection. The label itself is left to the caller.
std::pair<double, double> PsychroTab::_set_selected_details(Eigen::Index index) {
    const PsychroPlotData& d = *_plot_data;
    const double tdb = d.tdb(index);
    const double rh = d.rh(index);
    const double w = d.w_gkg(index);
    const MoistAirState state = hvac_process::state_from_TW(tdb, w, d.p_kPa);
    _sel_tw = std::pair{tdb, w};
    _set_readout(state);
    const Eigen::Index record = d.source_indices[std::size_t(index)];
    // A record beyond the loaded file counts as January, so the month array is not read past its
    // end.
    const int month = main.epw && record < main.epw->n_rows ? int(main.epw->month(record)) : 1;
    _selection_status_text = pci::selection_status(d.time_labels.value(int(index)), record, state, rh) +
                             _comfort_context(record, tdb, rh, month, d.p_kPa);
    return *_sel_tw;
}

void PsychroTab::_show_selected_marker(double tdb, double w_gkg, bool redraw) {
    if (_ax == nullptr) return;
    // The former ring goes first, so at most one is shown. After the axes are cleared the pointer
    // is null, and no ring of old axes is removed from new ones.
    if (_sel_marker != nullptr) _ax->remove(_sel_marker);
    _sel_marker = psychro_figure::selection_ring(*_ax, tdb, w_gkg);
    _sel_marker->set_animated(true);  // a click repaints the overlay only
    if (redraw) canvas->canvas->draw_overlay();
}

// With silent set, the status label and the overlay are left to the caller; the stored selection
// and the ring are dropped either way.
void PsychroTab::_clear_selection(bool silent) {
    _selected_idx.reset();
    _selected_source_idx.reset();
    _selection_status_text.clear();
    _sel_tw.reset();
    if (_sel_marker != nullptr && _ax != nullptr) _ax->remove(_sel_marker);
    _sel_marker = nullptr;
    _sync_marked_button();
    if (!silent) {
        hover_lbl->setText(_data_status_text);
        canvas->canvas->draw_overlay();
    }
}

void PsychroTab::set_analysis_highlight(const std::vector<Eigen::Index>& records, const QString& label) {
    // The set removes duplicates and sorts: records 7, 3, 7 are kept as 3, 7.
    const std::set<Eigen::Index> distinct(records.begin(), records.end());
    _analysis_highlight_sources.assign(distinct.begin(), distinct.end());
    _analysis_highlight_label = label;
    btn_clear_analysis_highlight->setVisible(!_analysis_highlight_sources.empty());
    // The highlight reaches the chart through _chart_extras in a full draw. Without a loaded file
    // it is just stored.
    if (main.epw) draw();
}

// The empty list also hides the clear button and redraws a loaded chart.
void PsychroTab::clear_analysis_highlight() { set_analysis_highlight({}, {}); }

}  // namespace tavoline
