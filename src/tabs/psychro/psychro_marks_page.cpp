// PsychroTab: marks, the property tables, and the records other pages ask this page to show.

#include "tabs/psychro/psychro_tab.h"

#include "tabs/psychro/elided_label.h"
#include "ui/prompts.h"
#include "tabs/psychro/psychro_marks.h"
#include "tabs/psychro/psychro_tables.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace tavoline {
namespace {

// Records are counted from 0 inside the program and from 1 in what the user reads, so record 0 is
// shown as number 1. The result is for display and must not be used to index the data.
std::vector<std::int64_t> record_numbers(const std::vector<Eigen::Index>& records) {
    std::vector<std::int64_t> numbers;
    numbers.reserve(records.size());
    for (Eigen::Index r : records) numbers.push_back(std::int64_t(r) + 1);
    return numbers;
}

}  // namespace

void PsychroTab::_sync_mark_controls() {
    btn_add_mark->setEnabled(_selected_source_idx.has_value());
    btn_mark_list->setEnabled(!_marks.empty());
    btn_mark_list->setText(QStringLiteral("标记点比较（%1）").arg(_marks.size()));
    btn_clear_marks->setEnabled(!_marks.empty());
}

void PsychroTab::_sync_marked_button() {
    // All three are needed: the plot data gives the time label, _selected_idx is the position in
    // the plotted arrays and _selected_source_idx is the record in the file. A restored project
    // can hold the two indices before there is a plot to read.
    const bool selected = _plot_data && _selected_idx && _selected_source_idx;
    btn_marked->setEnabled(selected);
    // Pages are built in tab order, after this one: the link is asked for on every change.
    if (main.link<EpwSourceImporter>() != nullptr) {
        btn_send_air->setEnabled(selected);
        btn_send_air->setToolTip(QStringLiteral("将当前选中的真实 EPW 时刻及来源记录发送为空气处理状态点"));
    } else {
        _set_not_yet_available(btn_send_air, QStringLiteral("空气处理页尚不能接收 EPW 时刻。"));
    }
    if (selected) {
        btn_marked->setText(QStringLiteral("已标记点属性参数表"));
        btn_marked->setToolTip(QStringLiteral("%1 · EPW记录 %2\n点击查看该标记点的完整焓湿属性参数。")
                                   .arg(_plot_data->time_labels.value(int(*_selected_idx)))
                                   .arg(*_selected_source_idx + 1));
    } else {
        btn_marked->setText(QStringLiteral("已标记点属性参数表（请先点击选点）"));
        btn_marked->setToolTip(QStringLiteral("先在焓湿图中点击一个逐时数据点；标记成功后，可在此查看该点的完整属性参数。"));
        // An open table would go on showing the values of a point that is no longer selected.
        if (_marked_table_dlg != nullptr && _marked_table_dlg->isVisible()) _marked_table_dlg->hide();
    }
    _sync_mark_controls();
}

void PsychroTab::_add_current_mark() {
    if (!_selected_source_idx) return;
    const Eigen::Index record = *_selected_source_idx;
    // Only a real addition goes past this switch. Duplicate and Full return early, so they neither
    // mark the project as changed nor redraw the chart.
    switch (psychro_marks::add_mark(_marks, record)) {
        case psychro_marks::AddResult::Duplicate:
            hover_lbl->setText(QStringLiteral(" 该数据点已经在持久标记列表中。"));
            return;
        case psychro_marks::AddResult::Full:
            prompts().message(this, QMessageBox::Information, QStringLiteral("标记点上限"),
                              QStringLiteral("最多保留10个持久标记点。"));
            return;
        case psychro_marks::AddResult::Added:
            break;
    }
    main.mark_project_dirty();
    draw();
    // The time label stays empty when no dataset is loaded or the record lies past its last row,
    // which keeps record_time from being asked for a missing row.
    const QString label = main.epw && record < main.epw->n_rows ? psychro_data::record_time(*main.epw, record) : QString();
    // The new mark was appended at the end, so the list size is its number. The message is set
    // after draw() so that text written during the redraw cannot replace it.
    hover_lbl->setText(QStringLiteral(" 已加入 M%1：%2 · EPW记录 %3").arg(_marks.size()).arg(label).arg(record + 1));
    _refresh_marked_compare();
}

void PsychroTab::_remove_mark_source(Eigen::Index record) {
    // Erasing moves the later marks up by one: with M1, M2 and M3, removing M2 turns the old M3
    // into M2. The chart and the comparison are both rebuilt for that reason. A record that is not
    // marked changes nothing.
    const auto it = std::find(_marks.begin(), _marks.end(), record);
    if (it == _marks.end()) return;
    _marks.erase(it);
    main.mark_project_dirty();
    draw();
    _refresh_marked_compare();
}

void PsychroTab::_clear_all_marks() {
    if (_marks.empty()) return;
    _marks.clear();
    main.mark_project_dirty();
    if (_marked_compare_dlg != nullptr) _marked_compare_dlg->hide();
    draw();
    _sync_mark_controls();
}

void PsychroTab::_refresh_marked_compare() {
    // A hidden or not yet created dialog is not filled, only the buttons are updated. Code that
    // opens the dialog must therefore show it first and refresh it afterwards.
    if (_marked_compare_dlg == nullptr || !_marked_compare_dlg->isVisible()) {
        _sync_mark_controls();
        return;
    }
    const auto data = psychro_marks::mark_data(main.epw.get(), _marks);
    // No data means that no dataset is loaded or that none of the marks is usable in it. The marks
    // themselves stay in the list, so they can reappear with another dataset.
    if (!data) {
        _marked_compare_dlg->hide();
    } else {
        // The dialog gets each record's station pressure as well as the chart's reference
        // pressure; before anything is plotted, standard atmospheric pressure, 101.325 kPa, takes
        // the reference's place.
        _marked_compare_dlg->set_marked_data(data->labels, data->time_labels, record_numbers(data->records), data->tdb,
                                             data->rh, data->pressure_pa, _plot_data ? _plot_data->p_kPa : 101.325);
    }
    _sync_mark_controls();
}

void PsychroTab::_show_marked_compare() {
    if (_marks.empty()) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"),
                          QStringLiteral("请先把当前选中点加入标记列表。"));
        return;
    }
    if (_marked_compare_dlg == nullptr) {
        _marked_compare_dlg = new MarkedPointsDialog(
            this, prompts(),
            {[this](Eigen::Index r) { _locate_mark_source(r); }, [this](Eigen::Index r) { _remove_mark_source(r); },
             [this] { _clear_all_marks(); }});
        _marked_compare_dlg->setObjectName(QStringLiteral("_marked_compare_dlg"));
    }
    // Showing comes before refreshing because _refresh_marked_compare skips a dialog that is not
    // visible; in the other order it would open with old or empty rows.
    _marked_compare_dlg->show();
    _refresh_marked_compare();
    _marked_compare_dlg->raise();
    _marked_compare_dlg->activateWindow();
}

void PsychroTab::_locate_mark_source(Eigen::Index record) {
    if (!main.epw) return;
    // The whole year is chosen so that the record is not left out merely because it lies outside
    // the current period.
    if (!rb_year->isChecked()) rb_year->setChecked(true);
    draw();
    // The search must follow draw(), which renews the plotted list. A record missing from that
    // list, for example because its values are not usable, ends the call before the selection is
    // touched.
    if (!_plot_data || _plot_data->source_indices.empty()) return;
    const auto& plotted = _plot_data->source_indices;
    const auto it = std::find(plotted.begin(), plotted.end(), record);
    if (it == plotted.end()) return;
    // The two indices differ as soon as the plotted list omits a record: if two records before
    // record 205 are missing, it sits at position 203. Both have to be set together, since the
    // details are read by position and marks are stored by record.
    _selected_idx = Eigen::Index(it - plotted.begin());
    _selected_source_idx = record;
    const auto [tdb, w] = _set_selected_details(*_selected_idx);
    _show_selected_marker(tdb, w, true);
    hover_lbl->setText(_selection_status_text);
    _sync_marked_button();
}

void PsychroTab::_refresh_marked_table(bool show) {
    // The bound check keeps a position beyond the current plotted list from being used to read the
    // arrays below.
    const bool selected = _plot_data && _selected_idx && _selected_source_idx &&
                          *_selected_idx < Eigen::Index(_plot_data->source_indices.size());
    if (!selected) {
        // With show false this is a quiet refresh: without a selection it returns without a
        // message.
        if (show) {
            prompts().message(this, QMessageBox::Information, QStringLiteral("提示"),
                              QStringLiteral("请先在焓湿图中点击并标记一个逐时数据点。"));
        }
        return;
    }
    if (_marked_table_dlg == nullptr) {
        _marked_table_dlg = new StateTableDialog(this, prompts(), QStringLiteral("已标记点"));
        _marked_table_dlg->setObjectName(QStringLiteral("_marked_table_dlg"));
    }
    const PsychroPlotData& d = *_plot_data;
    const Eigen::Index i = *_selected_idx;
    const QString label = d.time_labels.value(int(i));
    const std::int64_t number = std::int64_t(*_selected_source_idx) + 1;
    // The dialog takes whole tables, so the single point is passed as arrays of length one. The
    // values come from the plotted arrays by position, while the number shown is the record in the
    // file plus one.
    _marked_table_dlg->set_data({label}, {number}, Eigen::ArrayXd::Constant(1, d.tdb(i)),
                                Eigen::ArrayXd::Constant(1, d.rh(i)), Eigen::ArrayXd::Constant(1, d.pressure(i)),
                                QStringLiteral("已标记点"), d.p_kPa);
    _marked_table_dlg->setWindowTitle(QStringLiteral("已标记点属性参数 — %1 — EPW记录 %2").arg(label).arg(number));
    _marked_table_dlg->cnt->setText(QStringLiteral("当前标记：%1 · EPW记录 %2").arg(label).arg(number));
    if (show) {
        _marked_table_dlg->show();
        _marked_table_dlg->raise();
        _marked_table_dlg->activateWindow();
    }
}

void PsychroTab::_show_state_table() {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先加载 EPW 文件。"));
        return;
    }
    // The table is built from the period the controls choose now, not from the last plot; only the
    // reference pressure is taken from the plot.
    const PeriodWeather period = _weather_for_current_period(*main.epw);
    if (period.empty()) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("该时间段无有效数据。"));
        return;
    }
    if (_table_dlg == nullptr) {
        _table_dlg = new StateTableDialog(this, prompts());
        _table_dlg->setObjectName(QStringLiteral("_table_dlg"));
    }
    _table_dlg->set_data(period.time_labels.all(), record_numbers(period.source_indices), period.tdb, period.rh,
                         period.pressure, _period_text(), _plot_data ? _plot_data->p_kPa : 101.325);
    _table_dlg->show();
    _table_dlg->raise();
    _table_dlg->activateWindow();
}

void PsychroTab::show_air_handling_state(const AirState& state) {
    const auto index = state.meta.find("source_index");
    // A state that comes from an EPW record and carries a whole source_index is shown as an
    // ordinary selection of that record. Anything else, including an EPW state without such an
    // index, is drawn as a free point from its own dry bulb and humidity ratio.
    if (state.source == u"EPW" && index != state.meta.end() && index->is_number_integer()) {
        // The old highlight is dropped before locating, because locating redraws the chart and
        // would otherwise draw it again beside the selection.
        _air_state_highlight.reset();
        _locate_mark_source(Eigen::Index(index->get<std::int64_t>()));
        return;
    }
    _air_state_highlight = ChartHighlight{state.name, state.dry_bulb, state.humidity_ratio, state.id};
    if (!rb_year->isChecked()) rb_year->setChecked(true);
    draw();
}

}  // namespace tavoline
