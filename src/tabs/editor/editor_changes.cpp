// Every write of the editor: validated completely, the cells it may write kept for its undo,
// made in place, kept psychrometrically consistent or rolled back, then published and logged
// as one step.
#include "tabs/editor/editor_tab.h"

#include "core/errors.h"
#include "core/text_format.h"
#include "core/transforms.h"
#include "tabs/editor/editor_edits.h"
#include "tabs/editor/editor_shared.h"
#include "tabs/editor/editor_table.h"
#include "ui/keyed_combo.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace tavoline {

namespace {

using editor_shared::g_text;
using editor_shared::range_text;

}  // namespace

// Opens the edit over the given records and over each column the step may write, so that a cancel
// or an undo can give back the recomputed cells as well as the typed ones. Nothing is changed
// here; the caller writes into edit.data() and then hands the edit to _after_edit.
WeatherDocument::Edit EditorTab::_begin_edit(std::vector<Eigen::Index> records, const QStringList& edited_fields) {
    return main.document().begin_edit(std::move(records), _written_fields(edited_fields));
}

// Turns field names into sorted column indexes without duplicates. With the consistency box
// ticked, an edit of "rh" first lists rh, dewpoint, rh and ends as the two columns; with the box
// clear it stays at one.
std::vector<int> EditorTab::_written_fields(const QStringList& edited_fields) const {
    std::vector<int> fields;
    for (const QString& field : edited_fields) fields.push_back(epw_io::require_field_index(field));
    // The consistency step writes the one of the pair that is not kept.
    if (chk_psy->isChecked()) {
        // Which of the two is recomputed is settled later, in _enforce_psy, after the edit has
        // been opened, so both are covered here whatever field is edited.
        fields.push_back(epw_io::require_field_index(QStringLiteral("dewpoint")));
        fields.push_back(epw_io::require_field_index(QStringLiteral("rh")));
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    return fields;
}

// The choice of what to keep matters only for a dry-bulb edit: for an edit of rh or dewpoint,
// _enforce_psy keeps the edited one itself.
void EditorTab::_on_var_psy() { keep_var->setEnabled(_edit_field() == u"drybulb"); }

// Runs on values already written into the edit and brings the humidity pair back in line for the
// changed records. It can end by recomputing, by leaving some records as they were (left), by
// keeping only the written values (switched_off), by giving up (given_up) or by throwing. It
// neither cancels nor commits: _after_edit does that from the outcome.
EditorTab::PsyOutcome EditorTab::_enforce_psy(WeatherDocument::Edit& edit, const BoolMask& changed,
                                              const QStringList& edited_fields) {
    // The mask has full length from the start, so that _after_edit can combine it with its own
    // mask even after an early return.
    PsyOutcome outcome{BoolMask::Constant(changed.size(), false)};
    if (!chk_psy->isChecked()) return outcome;
    const bool rh = edited_fields.contains(QStringLiteral("rh"));
    const bool dew = edited_fields.contains(QStringLiteral("dewpoint"));
    const bool dry = edited_fields.contains(QStringLiteral("drybulb"));
    if (!rh && !dew && !dry) return outcome;
    if (rh && dew) throw ValueError(QStringLiteral("相对湿度和露点不能在同一次粘贴中同时作为独立输入；请保留其中一列"));
    // An edited member of the pair is kept and the other follows from it. Pasting drybulb and rh
    // together therefore keeps rh and recomputes dewpoint; only when drybulb comes without either
    // does the user's choice in keep_var decide.
    const QString keep = rh ? QStringLiteral("rh") : dew ? QStringLiteral("dewpoint") : keep_var->currentData().toString();
    BoolMask scope = changed;
    EPWData& data = edit.data();
    if (const BoolMask invalid = transforms::psychro_refused(data, keep, changed); invalid.any()) {
        // Records the edit itself made invalid are refused below; those that were invalid
        // before it cannot be mended by it, and the user chooses the way on.
        EditorUndoSnapshot& step = edit.before();
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        bool asked = false;
        {
            // The data as they were before the edit, for the test and in sight while asking.
            step.swap_block(data.data);
            // Swapping a second time puts the edited values back. The guard does it on leaving the
            // block, also when the test or the question throws, and the code after the block
            // relies on data holding the edit again.
            const auto swap_back = qScopeGuard([&] { step.swap_block(data.data); });
            // The question is asked only if each refused record was already refused before the
            // edit. With records 3 and 7 invalid now but only 3 invalid before, 7 remains, asked
            // is false, and the whole scope goes on to enforce_psychro.
            asked = !(invalid && !transforms::psychro_refused(data, keep, changed)).any();
            if (asked) answer = _ask_past_invalid_sources(invalid);
        }
        if (asked) {
            // The written values stay in the edit and nothing is recomputed from them, for the
            // valid records either.
            if (answer == QMessageBox::No) {
                outcome.switched_off = true;
                return outcome;
            }
            // Any answer but a plain Yes or No counts as giving up, so a dismissed box never
            // changes data.
            if (answer != QMessageBox::Yes) {
                outcome.given_up = true;
                return outcome;
            }
            // The refused records get back their earlier values in all data columns, which also
            // takes out the values just written to them.
            for (Eigen::Index r = 0; r < invalid.size(); ++r) {
                if (!invalid(r)) continue;
                for (int f = 0; f < epw_io::N_DATA; ++f) data.data(r, f) = step.before(data.data, r, f);
            }
            outcome.left = invalid;
            // The records put back must not be recomputed either. With 3, 5 and 7 changed and 3
            // invalid, only 5 and 7 are made consistent.
            scope = changed && !invalid;
        }
    }
    transforms::enforce_psychro(data, keep, scope, true);
    return outcome;
}

// Called while the earlier values are swapped in, so the refreshed table shows the data the
// question speaks of. Cancel is the default button, so Enter alone changes nothing.
QMessageBox::StandardButton EditorTab::_ask_past_invalid_sources(const BoolMask& invalid) {
    _refresh_table();
    return prompts().message(
        this, QMessageBox::Question, QStringLiteral("源数据焓湿不一致"),
        QStringLiteral("以下 %1 条记录在本次修改之前焓湿关系就已无效（露点高于干球温度、相对湿度超出 0～100 % 或气压无效），"
                       "修改后仍无法保持焓湿一致：\n\n%2\n\n"
                       "是：这些记录保持原样，其余记录照常修改并保持焓湿一致；\n"
                       "否：本次修改不保持焓湿一致，只写入修改的数值，不重算关联量；\n"
                       "取消：不修改数据。")
            .arg(invalid.count())
            .arg(editor_edits::record_list(*main.epw, invalid)),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
}

// Takes over an edit whose values are already written and ends it on each path, by cancel or by
// commit. Returns true only after a commit. The log entry is passed as a function because it has
// to be built from the final values, after the consistency step has run.
bool EditorTab::_after_edit(WeatherDocument::Edit edit, const QString& message, const BoolMask& edited,
                            const QStringList& edited_fields, const std::function<ChangeLogEntry()>& log_entry) {
    PsyOutcome outcome;
    try {
        outcome = _enforce_psy(edit, edited, edited_fields);
    } catch (const TavolineError& refusal) {
        // The cancel comes before the refresh, so the table shows the restored values, and before
        // the box, so no half-made edit is open while the user reads it.
        edit.cancel();
        _refresh_table();
        _set_hint(QStringLiteral("修改未应用：%1").arg(refusal.message()));
        prompts().message(this, QMessageBox::Warning, QStringLiteral("焓湿关系无效"),
                          refusal.message() + QStringLiteral("\n\n本次修改已完整撤销。"));
        return false;
    }
    if (outcome.given_up) {
        edit.cancel();
        _refresh_table();
        _set_hint(QStringLiteral("修改未应用：已取消"));
        return false;
    }
    // Records left as they were are not reported as changed: edited 3, 5, 7 with 3 left commits 5
    // and 7.
    const BoolMask changed = edited && !outcome.left;
    _refresh_table();
    edit.commit(edited_fields, editor_edits::indices(changed), message, log_entry);
    // The commit gets the plain message; the notes on skipped records and on the switched-off
    // consistency go only into the hint.
    QString shown = message;
    if (outcome.left.any()) {
        shown += QStringLiteral("；%1 条源数据焓湿无效的记录保持原样：%2")
                     .arg(outcome.left.count())
                     .arg(editor_edits::record_list(*main.epw, outcome.left));
    }
    if (outcome.switched_off) shown += QStringLiteral("（本次未保持焓湿一致）");
    _set_hint(shown);
    return true;
}

// Judges a proposed column before any edit is opened, so a refusal has nothing to roll back. The
// caller must stop on false.
bool EditorTab::_validate_candidate(const QString& field, const Eigen::ArrayXd& candidate, const BoolMask& flags) {
    const QStringList failures = editor_edits::candidate_failures(field, candidate, flags);
    if (failures.isEmpty()) return true;
    prompts().message(this, QMessageBox::Warning, QStringLiteral("变更检查未通过"),
                      QStringLiteral("本次没有修改数据：\n\n• ") + failures.join(u"\n• "));
    return false;
}

// Writes one typed value as a single undo step. True means the entry is settled, whether written
// or equal to the old value; false means it was refused, or that another write is still running.
bool EditorTab::_write_cell(Eigen::Index record, double value) {
    // The editor losing its focus to a box this write shows commits the same entry again.
    if (writing_cell_ || main.document().editing()) return false;
    // The flag falls back on every way out, including an exception; otherwise later entries would
    // be turned away.
    const QScopedValueRollback<bool> writing(writing_cell_, true);
    const QString field = _edit_field();
    const int field_index = epw_io::require_field_index(field);
    const double was = main.epw->data(record, field_index);
    // NaN never equals itself, so a NaN typed over a NaN needs its own test to count as unchanged.
    if (was == value || (std::isnan(was) && std::isnan(value))) {
        // The cell's own value typed again: nothing to recompute, publish or log.
        _set_hint(editor_edits::unchanged_hint());
        return true;
    }
    WeatherDocument::Edit edit = _begin_edit({record}, {field});
    edit.data().get(field)(record) = value;
    BoolMask changed = BoolMask::Constant(main.epw->n_rows, false);
    changed(record) = true;
    const QString message = QStringLiteral("已编辑 1 个单元格（Ctrl+Z 可撤销）");
    // The entry expects this edit to be the newest undo step when it is called. Fields and count
    // come from comparing that step with the data, so typing rh can also list a recomputed
    // dewpoint. Records count from 0 and are shown from 1.
    const bool applied = _after_edit(std::move(edit), message, changed, {field}, [&] {
        const EditorUndoSnapshot& step = main.document().undo_stack().back();
        const auto diff = step.edit_change(main.epw->data);
        return ChangeLogEntry{{}, QStringLiteral("编辑单元格"), editor_edits::joined_labels(editor_edits::field_names(diff.fields)),
                              std::int64_t(diff.records.size()), g_text(step.before(main.epw->data, record, field_index)),
                              g_text(main.epw->data(record, field_index)), QStringLiteral("EPW记录%1").arg(record + 1)};
    });
    // Enter stays on a cell whose entry was refused, to retype it.
    if (!applied) entry_refused_ = true;
    return applied;
}

// Preview and apply both take their targets from here, so they agree on which records are meant.
BoolMask EditorTab::_transform_targets() const {
    return editor_edits::present(*main.epw, _edit_field(), _get_filter_mask());
}

// Works on a copy of the column and leaves records outside the targets as they are. The offset
// comes before the factor: 10 with offset 2 and factor 3 gives 36, not 32.
Eigen::ArrayXd EditorTab::_transformed(const BoolMask& targets) const {
    Eigen::ArrayXd column = main.epw->get(_edit_field());
    for (Eigen::Index i = 0; i < column.size(); ++i) {
        if (targets(i)) column(i) = (column(i) + d_offset->value()) * d_scale->value();
    }
    return column;
}

// The tested field is chosen in cvar and may differ from the edited one; _condition_hits then
// narrows the result to records where the edited field can be changed too.
BoolMask EditorTab::_condition_mask() const {
    const QString field = cvar->currentData().toString();
    const BoolMask base = editor_edits::present(*main.epw, field, _get_filter_mask());
    const Eigen::ArrayXd values = main.epw->get(field);
    return editor_edits::compare(values, keyed_combo::current(*cop, editor_edits::Comparison::greater), cval->value(), base);
}

BoolMask EditorTab::_condition_hits() const { return editor_edits::present(*main.epw, _edit_field(), _condition_mask()); }

// The first entry of cmode means adding camt; any other index means multiplying by it.
Eigen::ArrayXd EditorTab::_conditioned(const BoolMask& hits) const {
    const QString mode = cmode->currentIndex() == 0 ? QStringLiteral("offset") : QStringLiteral("scale");
    return transforms::apply_by_condition(main.epw->get(_edit_field()), hits, mode, camt->value());
}

// Common path of both bulk edits: check the candidate, find the values that really differ, then
// write them as one step. The candidate is a full column, and %1 in the message becomes the number
// of changed values, not of targets: doubling 100 values of which 8 are 0 reports 92.
bool EditorTab::_write_column(const Eigen::ArrayXd& candidate, const BoolMask& targets, const QString& message,
                              const std::function<ChangeLogEntry(const BoolMask& changed)>& log_entry) {
    const QString field = _edit_field();
    if (!_validate_candidate(field, candidate, targets)) return false;
    // Has to be taken before the write, while the document still holds the old values to compare
    // with.
    const BoolMask changed = editor_edits::value_changes(main.epw->get(field), candidate, targets);
    if (!changed.any()) {
        _set_hint(editor_edits::unchanged_hint());
        return false;
    }
    const std::vector<std::int64_t> records = editor_edits::indices(changed);
    WeatherDocument::Edit edit = _begin_edit({records.begin(), records.end()}, {field});
    // This sets the whole column although the edit was opened for the changed records only, so
    // outside them the candidate must equal the present data.
    edit.data().set(field, candidate);
    return _after_edit(std::move(edit), message.arg(changed.count()), changed, {field}, [&] { return log_entry(changed); });
}

void EditorTab::apply_transform() {
    if (!main.epw) return;
    const QString field = _edit_field();
    // A copy, because by the time the log entry is built the document already holds the new
    // values.
    const Eigen::ArrayXd before = main.epw->get(field);
    _write_column(_transformed(_transform_targets()), _transform_targets(), QStringLiteral("已变换 %1 行"),
                  [&](const BoolMask& changed) {
                      return ChangeLogEntry{{}, QStringLiteral("批量加/乘"), editor_shared::label(field), changed.count(),
                                            range_text(editor_edits::values_at(before, changed)),
                                            range_text(editor_edits::values_at(main.epw->get(field), changed)),
                                            QStringLiteral("(原值 + %1) × %2").arg(g_text(d_offset->value()), g_text(d_scale->value()))};
                  });
}

void EditorTab::apply_condition() {
    if (!main.epw) return;
    const QString field = _edit_field();
    // The hits are fixed once, before the write: the condition may test the very field being
    // edited, and would then match other records afterwards.
    const BoolMask hits = _condition_hits();
    const Eigen::ArrayXd before = main.epw->get(field);
    _write_column(_conditioned(hits), hits, QStringLiteral("按条件修改命中 %1 行"), [&](const BoolMask& changed) {
        return ChangeLogEntry{{}, QStringLiteral("条件修改"), editor_shared::label(field), changed.count(),
                              range_text(editor_edits::values_at(before, changed)),
                              range_text(editor_edits::values_at(main.epw->get(field), changed)),
                              QStringLiteral("%1 %2 %3；%4 %5")
                                  .arg(cvar->currentText(), cop->currentText(), g_text(cval->value()), cmode->currentText(),
                                       g_text(camt->value()))};
    });
}

// Uses the same helpers as apply_transform but opens no edit. It runs neither the candidate check
// nor the consistency step, so applying may still be refused or change further fields.
void EditorTab::preview_transform() {
    if (!main.epw) return;
    const BoolMask targets = _transform_targets();
    const Eigen::ArrayXd before = editor_edits::values_at(main.epw->get(_edit_field()), targets);
    const Eigen::ArrayXd after = editor_edits::values_at(_transformed(targets), targets);
    prompts().message(this, QMessageBox::Information, QStringLiteral("变更预览"),
                      QStringLiteral("不会立即修改数据。\n\n影响记录：%1\n变更前范围：%2\n变更后范围：%3\n公式：(原值 + %4) × %5")
                          .arg(targets.count())
                          .arg(range_text(before), range_text(after), g_text(d_offset->value()),
                               g_text(d_scale->value())));
}

void EditorTab::preview_condition() {
    if (!main.epw) return;
    const BoolMask hits = _condition_hits();
    const Eigen::ArrayXd before = editor_edits::values_at(main.epw->get(_edit_field()), hits);
    const Eigen::ArrayXd after = editor_edits::values_at(_conditioned(hits), hits);
    prompts().message(this, QMessageBox::Information, QStringLiteral("条件修改预览"),
                      QStringLiteral("不会立即修改数据。\n\n命中记录：%1\n变更前范围：%2\n变更后范围：%3")
                          .arg(hits.count())
                          .arg(range_text(before), range_text(after)));
}

void EditorTab::undo() {
    if (main.document().undo_stack().empty() || !main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("无可撤销操作"));
        return;
    }
    main.document().undo(QStringLiteral("撤销EPW修改"),
                         {{}, QStringLiteral("撤销"), QStringLiteral("全部相关字段"), 0, QStringLiteral("当前工作数据"),
                          QStringLiteral("上一快照"), QStringLiteral("撤销最近一次 EPW 修改")});
    _set_hint(QStringLiteral("已撤销"));
}

// Parses the source into a separate object, so a failed read or a mismatch leaves the working data
// untouched. Unlike the other writes it bypasses _after_edit: the source's values are taken as
// they are, without recomputing the humidity pair.
void EditorTab::reset_source() {
    if (!main.epw || main.epw->source_file.isEmpty()) return;
    EPWData source;
    epw_io::FileDigest read;
    QString refusal;
    try {
        source = epw_io::parse(main.epw->source_file, &read);
        refusal = editor_edits::source_mismatch(*main.epw, source);
    } catch (const TavolineError& e) {
        refusal = e.message();
    }
    if (!refusal.isEmpty()) {
        prompts().message(this, QMessageBox::Critical, QStringLiteral("重置失败"), refusal);
        return;
    }
    // This comparison feeds the question, the published change and the log. The bitwise one
    // further down decides what is written: 0.0 and -0.0, for instance, are equal as numbers but
    // differ in bits.
    const auto diff = editor_edits::changed(main.epw->data, source.data);
    // The same calendar is no proof of the same file: another station's year fits it too.
    if (read.sha256 != main.origin().source_sha256) {
        const auto answer = prompts().message(
            this, QMessageBox::Question, QStringLiteral("重置为源文件"),
            editor_edits::foreign_source_question(*main.epw, source, main.origin().source_sha256, read.sha256, diff),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    // Every cell whose bits differ, for the undo to give back exactly.
    const auto written = editor_edits::changed_bits(main.epw->data, source.data);
    // Equal cells are not enough to stop here, since the kept decimals and weather code texts can
    // differ while the values agree.
    if (written.records.empty() && source.source_decimals == main.epw->source_decimals &&
        source.weather_code_texts == main.epw->weather_code_texts) {
        _set_hint(QStringLiteral("工作数据与源文件一致，无需重置"));
        return;
    }
    WeatherDocument::Edit edit = main.document().begin_edit({written.records.begin(), written.records.end()}, written.fields,
                                                            WeatherDocument::Writes::cells_and_source_texts);
    EPWData& data = edit.data();
    // Writes each listed field in each listed record. Records 2 and 9 with fields 0 and 6 make
    // four cells, and those that already matched simply receive the same value again.
    for (const std::int64_t r : written.records) {
        for (const int f : written.fields) data.data(r, f) = source.data(r, f);
    }
    // What makes a file written from the source's values exact comes with them.
    data.source_decimals = std::move(source.source_decimals);
    // The texts are moved out of source, so nothing after this may read them from it.
    data.weather_code_texts = std::move(source.weather_code_texts);
    _refresh_table();
    edit.commit(editor_edits::field_names(diff.fields), diff.records, QStringLiteral("重置为源EPW"), [&] {
        return ChangeLogEntry{{}, QStringLiteral("重置为源文件"), QStringLiteral("全部字段"), std::int64_t(diff.records.size()),
                              QStringLiteral("当前工作数据"), QStringLiteral("源EPW数据"), main.epw->source_file};
    });
    _set_hint(QStringLiteral("已重置为源文件"));
}

}  // namespace tavoline
