// The editor's filter, edit field, reaction to data changes and project section.
#include "tabs/editor/editor_tab.h"

#include "core/errors.h"
#include "core/text_format.h"
#include "core/time_model.h"
#include "tabs/editor/editor_shared.h"
#include "tabs/editor/editor_table.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace tavoline {

namespace {

// A saved filter number: a JSON number read as a whole number (a fraction truncated); absent counts as 1.
int whole_number(const nlohmann::json& state, const char* key) {
    // A missing key needs no special care from the caller: 1 less one is the first entry of its
    // combo box.
    if (!state.contains(key)) return 1;
    const nlohmann::json& value = state.at(key);
    // The type is tested first, since get<double>() on a string would throw the JSON library's own
    // error instead of this ValueError.
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
        throw ValueError(QStringLiteral("数据编辑页的项目设置“%1”不是整数").arg(QLatin1String(key)));
    }
    if (value.is_number_integer()) {
        // Clamped while still 64 bits wide, so a saved 5000000000 becomes 1000 instead of wrapping
        // when narrowed to int. The caller's own clamp then brings it to the last combo entry.
        return int(std::clamp<std::int64_t>(value.get<std::int64_t>(), -1000, 1000));
    }
    return int(std::clamp(std::trunc(value.get<double>()), -1000.0, 1000.0));
}

int combo_index_of_data(const QComboBox& combo, const QString& data) { return combo.findData(data); }

}  // namespace

// Switching modes toggles two radio buttons, so this runs twice. It reads the buttons, not the
// signal's argument, so the repeat gives the same result.
void EditorTab::_on_filter_ui() {
    f_month_w->setVisible(rb_month_f->isChecked());
    f_day_w->setVisible(rb_day_f->isChecked());
    _apply_filter();
}

void EditorTab::_apply_filter() {
    if (!main.epw || !model_) return;
    const EPWData& data = *main.epw;
    // With neither month nor day chosen, this all-true mask passes through and every record is
    // shown.
    BoolMask flags = BoolMask::Constant(data.n_rows, true);
    if (rb_month_f->isChecked()) {
        // The combo counts from 0 and the data's months from 1: index 2 selects records whose
        // month is 3.
        flags = data.month == std::int64_t(f_month->currentIndex() + 1);
    } else if (rb_day_f->isChecked()) {
        // The year is not compared, so the same date matches in every year present. A day its
        // month does not have, such as 31 April, simply gives an empty selection.
        flags = data.month == std::int64_t(f_dmonth->currentIndex() + 1) && data.day == std::int64_t(f_day->currentIndex() + 1);
    }
    model_->set_filter(flags);
    _set_hint(QStringLiteral("已筛选 %1 行").arg(flags.count()));
}

BoolMask EditorTab::_get_filter_mask() const {
    // Without a model the mask still has one entry for each loaded record, or none when no file is
    // loaded.
    if (!model_) return BoolMask::Constant(main.epw ? main.epw->n_rows : 0, true);
    return model_->filter();
}

void EditorTab::_on_var() {
    if (model_) model_->set_var(_edit_field());
    lbl_editing->setText(QStringLiteral("当前编辑：") + var->currentText());
}

void EditorTab::on_data_changed() {
    if (!main.epw) return;
    rb_all->setText(QStringLiteral("全部（%1 行）").arg(text_format::qgrouped(main.epw->n_rows)));
    // Compared by address: the same data object means only its values changed, so the model stays,
    // and with it the filter. Another object needs a new model.
    if (model_ && &model_->obj() == main.epw.get()) {
        _refresh_table();
        return;
    }
    // The write runs inside the view's key handling: its failure is reported here, as every
    // other road's is, instead of unwinding through the view.
    auto model = std::make_unique<EPWTableModel>(*main.epw, _edit_field(), [this](Eigen::Index record, double value) {
        // Stays false if _write_cell throws, so the model learns that nothing was written.
        bool written = false;
        guard::guarded(this, [&] { written = _write_cell(record, value); });
        return written;
    });
    connect(model.get(), &EPWTableModel::entry_refused, this,
            guard::guarded_slot(this, [this](const QString& entry, const QString& reason) { _on_entry_refused(entry, reason); }));
    // Where the records run across a year end, a date alone could be any of their years.
    model->set_show_year(time_model::spans_years(main.epw->time_columns()));
    view->setModel(model.get());
    model_.swap(model);  // the old model goes only after the view has let it go
    // Must follow the swap, because the widths depend on whether model_ shows a year.
    _set_time_column_widths();
    // The new model shows every record: so do the filter controls and the hint.
    {
        // Without the blockers each toggle would refilter; the one call after this block does it
        // once, even if rb_all was already checked.
        const QSignalBlocker block_month(rb_month_f), block_day(rb_day_f), block_all(rb_all);
        rb_all->setChecked(true);
    }
    _on_filter_ui();
    // Comes last because _apply_filter has just put its row count in the hint.
    _set_hint(GUIDANCE);
}

void EditorTab::_set_time_column_widths() {
    // The year column shifts the others by one: with it columns 0 to 3 get 46, 34, 34 and 92,
    // without it columns 0 to 2 get 34, 34 and 92.
    const int year = model_ && model_->shows_year() ? 1 : 0;
    if (year) view->setColumnWidth(0, 46);
    view->setColumnWidth(year, 34);
    view->setColumnWidth(year + 1, 34);
    view->setColumnWidth(year + 2, 92);
}

void EditorTab::_search_var(const QString& text) {
    if (text.isEmpty()) return;
    int first = -1;
    int matches = 0;
    for (int i = 0; i < var->count(); ++i) {
        if (var->itemText(i).contains(text, Qt::CaseInsensitive)) {
            if (first < 0) first = i;
            ++matches;
        }
    }
    if (first < 0) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("未找到"),
                          QStringLiteral("未找到包含 \"%1\" 的变量。").arg(text));
        return;
    }
    // A change of entry emits currentTextChanged, which brings the model and the label along
    // through _on_var.
    var->setCurrentIndex(first);
    _set_hint(QStringLiteral("搜索「%1」→ %2（共 %3 个匹配）").arg(text, var->itemText(first)).arg(matches));
}

// Month and day are saved counting from 1, so July, index 6, is written as 7;
// restore_project_state subtracts the one again.
nlohmann::ordered_json EditorTab::project_state() const {
    const char* mode = rb_month_f->isChecked() ? "month" : rb_day_f->isChecked() ? "day" : "all";
    nlohmann::ordered_json display = nlohmann::ordered_json::array();
    if (model_) {
        for (const QString& field : model_->disp_vars()) display.push_back(field.toStdString());
    }
    return {
        {"filter_mode", mode},
        {"filter_month", f_month->currentIndex() + 1},
        {"filter_day_month", f_dmonth->currentIndex() + 1},
        {"filter_day", f_day->currentIndex() + 1},
        {"variable", _edit_field().toStdString()},
        {"display_variables", display},
        {"psychrometric_consistency", chk_psy->isChecked()},
        {"keep_variable", keep_var->currentData().toString().toStdString()},
    };
}

void EditorTab::restore_project_state(const nlohmann::ordered_json& state) {
    if (!state.is_object()) return;
    // All three numbers are read before any control is touched, so a ValueError leaves the page as
    // it was.
    const int month = whole_number(state, "filter_month");
    const int day_month = whole_number(state, "filter_day_month");
    const int day = whole_number(state, "filter_day");
    const auto text = [&](const char* key) {
        const auto it = state.find(key);
        // Text is read leniently, unlike the numbers: a missing or non-string entry gives an empty
        // string, and an empty mode selects "all".
        return it != state.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const QString mode = text("filter_mode");
    // The radio toggles refilter; one filter at the end is enough.
    {
        const QSignalBlocker block_month(rb_month_f), block_day(rb_day_f), block_all(rb_all);
        (mode == u"month" ? rb_month_f : mode == u"day" ? rb_day_f : rb_all)->setChecked(true);
    }
    // The blocked toggles did not reach _on_filter_ui, so the rows are shown or hidden here.
    f_month_w->setVisible(rb_month_f->isChecked());
    f_day_w->setVisible(rb_day_f->isChecked());
    // Out-of-range numbers go to the nearest entry: 0 gives January, 13 gives December.
    f_month->setCurrentIndex(std::clamp(month - 1, 0, 11));
    f_dmonth->setCurrentIndex(std::clamp(day_month - 1, 0, 11));
    f_day->setCurrentIndex(std::clamp(day - 1, 0, 30));
    // A field the combo does not know leaves the present choice alone.
    if (const int at = combo_index_of_data(*var, text("variable")); at >= 0) var->setCurrentIndex(at);
    const auto psy = state.find("psychrometric_consistency");
    // Absent means on and null means off; a value of another type that is not a boolean also
    // counts as on.
    chk_psy->setChecked(psy == state.end() || (psy->is_boolean() ? psy->get<bool>() : !psy->is_null()));
    if (const int at = combo_index_of_data(*keep_var, text("keep_variable")); at >= 0) keep_var->setCurrentIndex(at);
    _apply_filter();
    const auto display = state.find("display_variables");
    // The columns belong to the model, so without one the saved list is not applied.
    if (display == state.end() || !display->is_array() || !model_) return;
    QStringList fields;
    for (const auto& entry : *display) {
        if (!entry.is_string()) continue;
        const QString field = QString::fromStdString(entry.get<std::string>());
        // Unknown names and repeats are dropped and the order is kept: rh, foo, rh becomes rh
        // alone.
        if (epw_io::field_index(field) >= 0 && !fields.contains(field)) fields << field;
    }
    // If nothing usable remains, the model keeps the columns it has.
    if (!fields.isEmpty()) model_->set_disp_vars(fields);
}

}  // namespace tavoline
