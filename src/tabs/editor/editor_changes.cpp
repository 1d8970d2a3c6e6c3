// Every write of the editor: validated completely, snapshotted, made in place, kept
// psychrometrically consistent or rolled back, then published and logged.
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

namespace tavoline {

namespace {

using editor_shared::g_text;
using editor_shared::range_text;

}  // namespace

void EditorTab::_snapshot() {
    if (!main.epw) return;  // callers only push while data is loaded
    undo_stack_.push_back({main.epw->data, main.change_log.size()});
    while (undo_stack_.size() > MAX_UNDO) undo_stack_.pop_front();
}

bool EditorTab::_revert_snapshot() {
    if (undo_stack_.empty() || !main.epw) return false;
    main.epw->data = std::move(undo_stack_.back().data);
    undo_stack_.pop_back();
    return true;
}

void EditorTab::_on_var_psy() { keep_var->setEnabled(_edit_field() == u"drybulb"); }

void EditorTab::_enforce_psy(const BoolMask& changed, const QStringList& edited_fields) {
    if (!chk_psy->isChecked()) return;
    const bool rh = edited_fields.contains(QStringLiteral("rh"));
    const bool dew = edited_fields.contains(QStringLiteral("dewpoint"));
    const bool dry = edited_fields.contains(QStringLiteral("drybulb"));
    if (!rh && !dew && !dry) return;
    if (rh && dew) throw ValueError(QStringLiteral("相对湿度和露点不能在同一次粘贴中同时作为独立输入；请保留其中一列"));
    const QString keep = rh ? QStringLiteral("rh") : dew ? QStringLiteral("dewpoint") : keep_var->currentData().toString();
    transforms::enforce_psychro(*main.epw, keep, changed, true);
}

bool EditorTab::_after_edit(const QString& message, const BoolMask& changed, const QStringList& edited_fields) {
    try {
        _enforce_psy(changed, edited_fields);
    } catch (const TavolineError& refusal) {
        _revert_snapshot();
        if (model_) model_->reset();
        _set_hint(QStringLiteral("修改未应用：%1").arg(refusal.message()));
        prompts().message(this, QMessageBox::Warning, QStringLiteral("焓湿关系无效"),
                          refusal.message() + QStringLiteral("\n\n本次修改已完整撤销。"));
        return false;
    }
    if (model_) model_->reset();
    QStringList fields = edited_fields;
    if (!undo_stack_.empty()) {
        const auto diff = editor_edits::changed(undo_stack_.back().data, main.epw->data);
        for (const QString& field : editor_edits::field_names(diff.fields)) {
            if (!fields.contains(field)) fields << field;
        }
    }
    main.commit_epw_edit(fields, editor_edits::indices(changed), message);
    _set_hint(message);
    return true;
}

bool EditorTab::_validate_candidate(const QString& field, const Eigen::ArrayXd& candidate, const BoolMask& flags) {
    const QStringList failures = editor_edits::candidate_failures(field, candidate, flags);
    if (failures.isEmpty()) return true;
    prompts().message(this, QMessageBox::Warning, QStringLiteral("变更检查未通过"),
                      QStringLiteral("本次没有修改数据：\n\n• ") + failures.join(u"\n• "));
    return false;
}

void EditorTab::_on_cell_edited(const QModelIndex& top_left, const QModelIndex& bottom_right) {
    if (!main.epw || !model_ || top_left.model() != model_.get()) return;
    if (top_left.column() < EPWTableModel::BASE_COLUMNS || bottom_right.column() < EPWTableModel::BASE_COLUMNS) return;
    if (top_left.row() >= int(model_->visible().size()) || undo_stack_.empty()) return;
    const Eigen::Index record = model_->visible()[std::size_t(top_left.row())];
    const QString field = _edit_field();
    const int field_index = epw_io::require_field_index(field);
    BoolMask changed = BoolMask::Constant(main.epw->n_rows, false);
    changed(record) = true;
    const QString message = QStringLiteral("已编辑 1 个单元格（Ctrl+Z 可撤销）");
    if (!_after_edit(message, changed, {field})) return;
    const DataMatrix& before = undo_stack_.back().data;
    const auto diff = editor_edits::changed(before, main.epw->data);
    main.record_change(QStringLiteral("编辑单元格"), editor_edits::joined_labels(editor_edits::field_names(diff.fields)),
                       std::int64_t(diff.records.size()), g_text(before(record, field_index)),
                       g_text(main.epw->data(record, field_index)), QStringLiteral("EPW记录%1").arg(record + 1));
}

BoolMask EditorTab::_transform_targets() const {
    return editor_edits::present(*main.epw, _edit_field(), _get_filter_mask());
}

Eigen::ArrayXd EditorTab::_transformed(const BoolMask& targets) const {
    Eigen::ArrayXd column = main.epw->get(_edit_field());
    for (Eigen::Index i = 0; i < column.size(); ++i) {
        if (targets(i)) column(i) = (column(i) + d_offset->value()) * d_scale->value();
    }
    return column;
}

BoolMask EditorTab::_condition_mask() const {
    const QString field = cvar->currentData().toString();
    const BoolMask base = editor_edits::present(*main.epw, field, _get_filter_mask());
    const Eigen::ArrayXd values = main.epw->get(field);
    return editor_edits::compare(values, keyed_combo::current(*cop, editor_edits::Comparison::greater), cval->value(), base);
}

BoolMask EditorTab::_condition_hits() const { return editor_edits::present(*main.epw, _edit_field(), _condition_mask()); }

Eigen::ArrayXd EditorTab::_conditioned(const BoolMask& hits) const {
    const QString mode = cmode->currentIndex() == 0 ? QStringLiteral("offset") : QStringLiteral("scale");
    return transforms::apply_by_condition(main.epw->get(_edit_field()), hits, mode, camt->value());
}

bool EditorTab::_write_column(const Eigen::ArrayXd& candidate, const BoolMask& targets, const QString& message) {
    const QString field = _edit_field();
    if (!_validate_candidate(field, candidate, targets)) return false;
    _snapshot();
    main.epw->set(field, candidate);
    return _after_edit(message, targets, {field});
}

void EditorTab::apply_transform() {
    if (!main.epw) return;
    const QString field = _edit_field();
    const BoolMask targets = _transform_targets();
    const Eigen::ArrayXd old_values = editor_edits::values_at(main.epw->get(field), targets);
    const Eigen::ArrayXd candidate = _transformed(targets);
    const auto count = targets.count();
    if (!_write_column(candidate, targets, QStringLiteral("已变换 %1 行").arg(count))) return;
    main.record_change(QStringLiteral("批量加/乘"), editor_shared::label(field), count, range_text(old_values),
                       range_text(editor_edits::values_at(main.epw->get(field), targets)),
                       QStringLiteral("(原值 + %1) × %2").arg(g_text(d_offset->value()), g_text(d_scale->value())));
}

void EditorTab::apply_condition() {
    if (!main.epw) return;
    const QString field = _edit_field();
    const BoolMask hits = _condition_hits();
    const Eigen::ArrayXd old_values = editor_edits::values_at(main.epw->get(field), hits);
    const auto count = hits.count();
    if (!_write_column(_conditioned(hits), hits, QStringLiteral("按条件修改命中 %1 行").arg(count))) return;
    main.record_change(QStringLiteral("条件修改"), editor_shared::label(field), count, range_text(old_values),
                       range_text(editor_edits::values_at(main.epw->get(field), hits)),
                       QStringLiteral("%1 %2 %3；%4 %5")
                           .arg(cvar->currentText(), cop->currentText(), g_text(cval->value()), cmode->currentText(),
                                g_text(camt->value())));
}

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
    if (undo_stack_.empty() || !main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("无可撤销操作"));
        return;
    }
    const DataMatrix before = main.epw->data;
    _revert_snapshot();
    if (model_) model_->reset();
    const auto diff = editor_edits::changed(before, main.epw->data);
    main.commit_epw_edit(editor_edits::field_names(diff.fields), diff.records, QStringLiteral("撤销EPW修改"));
    _set_hint(QStringLiteral("已撤销"));
    main.record_change(QStringLiteral("撤销"), QStringLiteral("全部相关字段"), 0, QStringLiteral("当前工作数据"),
                       QStringLiteral("上一快照"), QStringLiteral("撤销最近一次 EPW 修改"));
}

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
    const auto diff = editor_edits::changed(main.epw->data, source.data);
    // The same calendar is no proof of the same file: another station's year fits it too.
    if (read.sha256 != main.source_sha256) {
        const auto answer = prompts().message(
            this, QMessageBox::Question, QStringLiteral("重置为源文件"),
            editor_edits::foreign_source_question(*main.epw, source, main.source_sha256, read.sha256, diff),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    _snapshot();
    main.epw->data = std::move(source.data);
    if (model_) model_->reset();
    main.commit_epw_edit(editor_edits::field_names(diff.fields), diff.records, QStringLiteral("重置为源EPW"));
    _set_hint(QStringLiteral("已重置为源文件"));
    main.record_change(QStringLiteral("重置为源文件"), QStringLiteral("全部字段"), std::int64_t(diff.records.size()),
                       QStringLiteral("当前工作数据"), QStringLiteral("源EPW数据"), main.epw->source_file);
}

}  // namespace tavoline
