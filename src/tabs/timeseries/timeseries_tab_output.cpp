// What the time-series page shows and writes: the chart, the statistics dialog, the image and
// CSV files, and the hover readout over the kept chart.

#include "tabs/timeseries/timeseries_tab.h"

#include "tabs/timeseries/timeseries_export.h"
#include "tabs/timeseries/timeseries_filters.h"
#include "tabs/timeseries/timeseries_interaction.h"
#include "tabs/timeseries/timeseries_shared.h"
#include "core/epw_fields.h"
#include "ui/analysis_period_widgets.h"
#include "ui/figure_canvas.h"
#include "ui/guard.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"
#include "ui/table_fill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavoline {

namespace tfil = timeseries_filters;
namespace tch = timeseries_charts;
namespace tex = timeseries_export;
namespace thov = timeseries_interaction;

// Collects the widgets' state into one request: the dataset becomes a view for the field, the
// period a mask over that view, and both together the filtered data. What the drawing returns is
// kept in members for show_stats() and the hover readout.
void TimeseriesTab::draw() {
    if (!main.epw) return;
    // A copy of the pointer: the dataset stays alive for the whole drawing.
    const std::shared_ptr<const EPWData> data = main.epw;
    const QString field = _var_name();
    // Kept for _show_hover(), which derives the unit and the time format from the field that was
    // drawn.
    _time_value_name = field;
    _update_period_summary();
    const auto selection = ts_sel->selection();
    const AnalysisPeriod period = _analysis_period();

    tch::ChartRequest r;
    r.mode = _mode();
    r.field = field;
    r.label = var->currentText();
    r.view = tfil::quality_view(data, field);
    r.mask = tfil::sel_mask(*r.view, selection, period);
    r.filtered = tfil::filtered_obj(r.view, r.mask);
    _days_shown = tfil::day_count(*r.filtered);
    // apply_mode() could only use the previous drawing's day count; the right one is known once
    // the data is filtered.
    mode_hint->setText(timeseries_shared::mode_hint(r.mode, _days_shown));
    r.period_text = tfil::period_text(selection, period);
    r.granularity = tfil::time_granularity(selection);
    r.show_mean = chk_mean->isChecked();
    r.show_max = chk_max->isChecked();
    r.show_min = chk_min->isChecked();
    r.mark_extremes = chk_mark->isChecked();
    r.thr_cond = keyed_combo::current(*thr_cond, tch::ThresholdCondition::above);
    r.thr_lo = thr_lo->value();
    r.thr_hi = thr_hi->value();
    r.rng_lo = rng_lo->value();
    r.rng_hi = rng_hi->value();
    r.rng_step = rng_step->value();
    r.pdf_bins = pdf_bins->value();
    r.field2 = var2->currentData().toString();
    r.label2 = timeseries_shared::var_label(tch::second_field(field, r.field2));

    // Both pointers refer to objects that belong to the figure, so they are dropped before the
    // axes are cleared. With the hover code at none, mouse movement shows no readout should the
    // drawing throw before a new code is stored.
    _hover_annot = nullptr;
    hover_axes_ = nullptr;
    _xfmt_mode = tch::HoverCode::none;
    canvas->clear_axes();
    const tch::ChartOutcome out = tch::draw(canvas->figure, r);
    _xfmt_mode = out.xfmt;
    _xfmt_calendar_year = out.calendar_year;
    // A drawing fills only the results its mode produces. The others keep their earlier values,
    // which is why show_stats() passes the mode along with them.
    if (out.annual_stat) _annual_stat = out.annual_stat;
    if (out.range_rows) _range_table_rows = *out.range_rows;
    if (out.thr_result) _thr_result = out.thr_result;
    canvas->draw();
}

// Rebuilds the view, mask and filtered data from the current widgets in the same way as draw(),
// but takes the annual, range and threshold results from the last drawing instead of computing
// them again.
void TimeseriesTab::show_stats() {
    if (!main.epw) return;
    const std::shared_ptr<const EPWData> data = main.epw;
    const auto selection = ts_sel->selection();
    const AnalysisPeriod period = _analysis_period();
    tex::StatsInput in;
    in.mode = _mode();
    in.field = _var_name();
    in.label = var->currentText();
    in.view = tfil::quality_view(data, in.field);
    in.mask = tfil::sel_mask(*in.view, selection, period);
    in.filtered = tfil::filtered_obj(in.view, in.mask);
    in.annual_stat = _annual_stat;
    in.range_rows = _range_table_rows;
    in.thr_result = _thr_result;
    const tex::StatsTable table = tex::stats_for_mode(in);

    auto* dlg = new QDialog(this);
    dlg->setObjectName(QStringLiteral("stats_dialog"));
    // Every click opens another dialog; each frees itself when closed.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(
        QStringLiteral("统计 — %1 · %2 · %3").arg(in.label, tch::mode_label(in.mode), tfil::period_text(selection, period)));
    dlg->setMinimumSize(620, 460);
    auto* box = new QVBoxLayout(dlg);
    auto* grid = new QTableWidget(0, int(table.headers.size()), dlg);
    grid->setObjectName(QStringLiteral("stats_table"));
    grid->setHorizontalHeaderLabels(table.headers);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_fill::fill_texts(*grid, table.rows);
    // Both headers and the cells take the window's theme.
    box->addWidget(grid);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), dlg);
    close->setObjectName(QStringLiteral("btn_close"));
    auto* csv = new QPushButton(QStringLiteral("导出 CSV"), dlg);
    csv->setObjectName(QStringLiteral("btn_csv"));
    buttons->addWidget(close);
    buttons->addWidget(csv);
    box->addLayout(buttons);
    connect(close, &QPushButton::clicked, dlg, &QDialog::close);
    // The table is captured by copy: this function has returned by the time of a click, and the
    // file then holds what the dialog shows even if the page has changed since. With dlg as
    // context, the connection ends with the dialog.
    connect(csv, &QPushButton::clicked, dlg, [this, dlg, table] {
        const QString path =
            prompts().save_file_name(dlg, QStringLiteral("导出"), QStringLiteral("timeseries_stats.csv"), QStringLiteral("CSV (*.csv)"));
        // An empty path means the user cancelled, which is not reported.
        if (path.isEmpty()) return;
        try {
            tex::save_stats_csv(table, path);
        } catch (const std::exception&) {
            prompts().message(dlg, QMessageBox::Critical, QStringLiteral("导出失败"),
                              guard::exception_message(std::current_exception()));
            return;
        }
        prompts().message(dlg, QMessageBox::Information, QStringLiteral("完成"), QStringLiteral("已导出：") + path);
    });
    // Points to the newest dialog only, and turns null by itself when that dialog is deleted.
    _stats_dlg_ts = dlg;
    // show() does not block, so the page stays usable and several tables can be compared side by
    // side.
    dlg->show();
}

// Writes the figure as last drawn, without drawing it again. Unlike draw() and show_stats(), it
// tells the user when no file is open.
void TimeseriesTab::export_img() {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先打开 EPW 文件。"));
        return;
    }
    const QString path = prompts().save_file_name(this, QStringLiteral("导出图片"), QStringLiteral("timeseries.png"),
                                                  QStringLiteral("PNG (*.png);;PDF (*.pdf)"));
    if (path.isEmpty()) return;
    try {
        tex::save_chart(canvas->figure, path);
    } catch (const std::exception&) {
        prompts().message(this, QMessageBox::Critical, QStringLiteral("导出失败"),
                          guard::exception_message(std::current_exception()));
        return;
    }
    prompts().message(this, QMessageBox::Information, QStringLiteral("完成"), QStringLiteral("已导出：") + path);
}

void TimeseriesTab::_on_hover(const ChartMouseEvent& event) {
    // Covers a pointer outside the axes and charts whose drawing returned no hover code; a readout
    // left from before is taken away.
    if (!event.inaxes || !event.data || _xfmt_mode == tch::HoverCode::none) return _clear_hover();
    plot::Axes& axes = *event.inaxes;
    std::vector<thov::Curve> curves;
    for (plot::Artist* artist : axes.artists()) {
        const auto* line = dynamic_cast<const plot::Line2D*>(artist);
        // Reference lines span the axes in axes fractions and carry no readout.
        if (!line || line->coords() != plot::Coords::Data || !line->visible()) continue;
        if (artist == static_cast<plot::Artist*>(_hover_annot)) continue;
        // Skipped artists leave no entry, so snap->curve below counts within this list and not
        // within the artists of the axes.
        curves.push_back({line->xdata(), line->ydata(), line->options().label});
    }
    const auto [x0, x1] = axes.xlim();
    const auto [y0, y1] = axes.ylim();
    // The absolute value keeps the spans positive when an axis runs backwards.
    const auto snap = thov::nearest_point(curves, *event.data, std::abs(x1 - x0), std::abs(y1 - y0));
    if (!snap) return _clear_hover();
    _show_hover(axes, snap->x, snap->y, curves[snap->curve].label);
}

// Keeps one annotation and moves it from point to point. A new one is made only when none exists
// or the pointer has entered other axes.
void TimeseriesTab::_show_hover(plot::Axes& axes, double x, double y, const QString& label) {
    // Day 60 is 29 February in a leap year and 1 March otherwise, so the formatter is told which
    // kind of year was drawn.
    const bool leap = QDate::isLeapYear(_xfmt_calendar_year);
    const QString text = thov::readout_text(
        label, thov::fmt_x(_xfmt_mode, x, epw_io::is_interval_value(_time_value_name), leap), y,
        tch::unit_of(timeseries_shared::var_label(_time_value_name)));
    if (!_hover_annot || hover_axes_ != &axes) {
        // The old readout is removed from the axes that hold it; otherwise it would remain there
        // beside the new one.
        if (_hover_annot && hover_axes_) hover_axes_->remove(_hover_annot);
        plot::TextOptions t;
        t.font.size = 8;
        t.color = "#111";
        t.va = plot::VAlign::Bottom;
        t.bbox = plot::TextBox{.style = plot::BoxStyle::Round, .pad = 0.3, .facecolor = "#fff8e1", .edgecolor = "#e0a800",
                               .alpha = 0.95};
        t.zorder = 10;
        _hover_annot = axes.annotate(text, QPointF(x, y), QPointF(10, 10), t);
        // Painted over the kept chart: hovering never redraws the figure.
        _hover_annot->set_animated(true);
        hover_axes_ = &axes;
    } else {
        _hover_annot->set_text(text);
        _hover_annot->set_position(QPointF(x, y));
    }
    // The readout opens towards the middle of the axes, so that near the right or the top
    // edge it is not cut off by the canvas.
    const auto [x0, x1] = axes.xlim();
    const auto [y0, y1] = axes.ylim();
    // With x limits of 0 to 365, x = 300 lies at 0.82, so the text is right-aligned and set 10 to
    // the left. With y limits of -10 to 40, y = 30 lies at 0.8, so it hangs below the point. The
    // differences keep their signs, so the fractions also hold on a reversed axis.
    const bool right_half = (x - x0) / (x1 - x0) > 0.5;
    const bool top_part = (y - y0) / (y1 - y0) > 0.7;
    plot::TextOptions& o = _hover_annot->options();
    o.ha = right_half ? plot::HAlign::Right : plot::HAlign::Left;
    o.va = top_part ? plot::VAlign::Top : plot::VAlign::Bottom;
    o.offset = QPointF(right_half ? -10.0 : 10.0, top_part ? -10.0 : 10.0);
    canvas->canvas->draw_overlay();
}

void TimeseriesTab::_clear_hover() {
    // Without a readout there is nothing to repaint, so moving the pointer over empty space costs
    // no overlay drawing.
    if (!_hover_annot) return;
    if (hover_axes_) hover_axes_->remove(_hover_annot);
    _hover_annot = nullptr;
    hover_axes_ = nullptr;
    canvas->canvas->draw_overlay();
}

}  // namespace tavoline
