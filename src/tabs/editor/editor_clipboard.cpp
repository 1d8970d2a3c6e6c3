// The editor's keys, column menu and clipboard: quick copy, structured copy and the checked,
// previewed paste.
#include "tabs/editor/editor_tab.h"

#include "tabs/editor/editor_clipboard_plan.h"
#include "tabs/editor/editor_edits.h"
#include "tabs/editor/editor_shared.h"
#include "tabs/editor/editor_table.h"
#include "core/text_format.h"
#include "core/time_model.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>

#include <algorithm>
#include <set>

namespace tavoline {

namespace {

// Caps the problems listed in the box, so that a badly shaped paste does not produce an endless
// message.
constexpr int MAX_LISTED_ERRORS = 12;

// Anything but "structured" is shown as the quick single-column mode.
QString mode_text(const QString& mode) {
    return mode == u"structured" ? QStringLiteral("结构化多列") : QStringLiteral("快速单列");
}

QString fingerprint_text(const QString& status) {
    if (status == u"match") return QStringLiteral("已校验，与当前EPW工作数据一致");
    if (status == u"legacy") return QStringLiteral("旧格式无指纹；已校验记录号与月日");
    return QStringLiteral("快速单列粘贴，不适用");
}

}  // namespace

// Handles the table's own shortcuts and passes everything else to the base class. The keypad flag
// is masked out, so Ctrl with a keypad key still counts as Ctrl alone.
bool EditorTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl alone: Ctrl+Shift+Z is the usual redo key, and there is no redo to run.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            // Only the default branch clears this, so a recognised key is consumed even if its
            // action found nothing to do, and the table does not act on it a second time.
            bool handled = true;
            guard::guarded(this, [&] {
                switch (key->key()) {
                    case Qt::Key_V: _paste(); break;
                    case Qt::Key_C: _copy_selection(); break;
                    case Qt::Key_Z: undo(); break;
                    case Qt::Key_F: _ask_search_var(); break;
                    default: handled = false;
                }
            });
            if (handled) return true;
        }
    }
    return TabPage::eventFilter(watched, event);
}

void EditorTab::_ask_search_var() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("搜索变量"), QStringLiteral("输入变量关键词（如 温度、辐射）:"),
                                               QLineEdit::Normal, {}, &ok);
    // ok tells a cancelled box from an empty entry; an empty text that was confirmed is still
    // passed on.
    if (ok) _search_var(text);
}

void EditorTab::_header_menu(const QPoint& pos) { _show_columns_menu(view->horizontalHeader()->mapToGlobal(pos)); }

void EditorTab::_show_columns_button_menu() { _show_columns_menu(btn_columns->mapToGlobal(btn_columns->rect().bottomLeft())); }

// Built anew on each opening, so the ticks follow the model's present state. The header and the
// button share it and differ only in the position they pass. exec blocks until the menu closes, so
// the menu can live on the stack.
void EditorTab::_show_columns_menu(const QPoint& global_pos) {
    if (!model_) return;
    QMenu menu(this);
    QMenu* presets = menu.addMenu(QStringLiteral("常用列预设"));
    for (std::size_t p = 0; p < editor_shared::COLUMN_PRESETS.size(); ++p) {
        presets->addAction(QString::fromUtf16(editor_shared::COLUMN_PRESETS[p].name), this,
                           [this, p] { apply_column_preset(int(p)); });
    }
    menu.addSeparator();
    // The year entry appears only when the records span several years.
    if (time_model::spans_years(model_->obj().time_columns())) {
        QAction* year = menu.addAction(QStringLiteral("年份"));
        year->setCheckable(true);
        year->setChecked(model_->shows_year());
        connect(year, &QAction::triggered, this, [this](bool shown) { show_year_column(shown); });
    }
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        const QString field = epw_io::field_name(k);
        const bool editing = field == model_->var();
        QAction* action = menu.addAction(editor_shared::label(k) + (editing ? QStringLiteral("（编辑中）") : QString()));
        action->setCheckable(true);
        action->setChecked(model_->disp_vars().contains(field));
        // The edited variable's column cannot be hidden, so its entry is ticked but disabled;
        // toggle_displayed_field refuses it as well.
        action->setEnabled(!editing);
        connect(action, &QAction::triggered, this, [this, field] { toggle_displayed_field(field); });
    }
    menu.exec(global_pos);
}

// preset must be a valid index into COLUMN_PRESETS, as the menu's loop supplies it; it is not
// checked here. The hint counts the columns the model ends up showing, not the length of the
// preset.
void EditorTab::apply_column_preset(int preset) {
    if (!model_) return;
    const editor_shared::ColumnPreset& chosen = editor_shared::COLUMN_PRESETS[std::size_t(preset)];
    model_->set_disp_vars(editor_shared::preset_fields(chosen));
    _set_hint(QStringLiteral("已应用“%1”列预设：%2个变量")
                  .arg(QString::fromUtf16(chosen.name))
                  .arg(model_->disp_vars().size()));
}

void EditorTab::show_year_column(bool shown) {
    if (!model_) return;
    model_->set_show_year(shown);
    // The widths are set again because the year column has just been added or removed.
    _set_time_column_widths();
    _set_hint(shown ? QStringLiteral("已显示年份列") : QStringLiteral("已隐藏年份列"));
}

// Rebuilds the list by walking all fields in file order, so the columns keep that order whatever
// the order of ticking.
void EditorTab::toggle_displayed_field(const QString& field) {
    if (!model_ || field == model_->var()) return;
    QStringList shown;
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        const QString name = epw_io::field_name(k);
        // The second comparison flips the state for the toggled field only: shown and toggled
        // gives false, hidden and toggled gives true, and other fields keep their state.
        const bool ticked = model_->disp_vars().contains(name) != (name == field);
        if (ticked || name == model_->var()) shown << name;
    }
    model_->set_disp_vars(shown);
    _set_hint(QStringLiteral("显示列：%1 个变量").arg(model_->disp_vars().size()));
}

// Copies the cells as displayed, as tab-separated lines. Unlike _copy_for_excel it adds no record
// information.
void EditorTab::_copy_selection() {
    if (!main.epw || !model_) return;
    const QModelIndexList selected = view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList{};
    if (selected.isEmpty()) {
        _set_hint(QStringLiteral("请先选中要复制的单元格/列"));
        return;
    }
    // The sets sort rows and columns and drop duplicates, since the selection comes in no fixed
    // order.
    std::set<int> rows, columns;
    std::set<std::pair<int, int>> cells;
    for (const QModelIndex& index : selected) {
        rows.insert(index.row());
        columns.insert(index.column());
        cells.insert({index.row(), index.column()});
    }
    QStringList lines;
    for (const int r : rows) {
        QStringList line;
        for (const int c : columns) {
            // Cells inside the rows and columns but not selected stay empty, which keeps the grid
            // aligned. Selecting (2,1) and (4,3) gives two lines of two columns with the other two
            // cells blank.
            line << (cells.count({r, c}) ? model_->index(r, c).data().toString() : QString());
        }
        lines << line.join(u'\t');
    }
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    _set_hint(QStringLiteral("已复制 %1 行 × %2 列（可粘贴到 Excel 编辑）").arg(rows.size()).arg(columns.size()));
}

// Copies whole records with the chosen variables, in the form _paste recognises as structured. A
// selected cell in any column picks its row, but only cells in value columns pick a variable.
void EditorTab::_copy_for_excel() {
    if (!main.epw || !model_) return;
    const QModelIndexList selected = view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList{};
    std::set<int> rows, columns;
    for (const QModelIndex& index : selected) {
        rows.insert(index.row());
        if (index.column() >= model_->base_columns()) columns.insert(index.column());
    }
    std::vector<Eigen::Index> records;
    // Without a selection all visible records are copied.
    if (rows.empty()) {
        records = model_->visible();
    } else {
        // A table row is a position among the visible records, not a record number, so it has to
        // be looked up.
        for (const int r : rows) records.push_back(model_->visible()[std::size_t(r)]);
    }
    QStringList fields;
    for (const int c : columns) fields << model_->_var_of(c);
    // A selection lying only in the leading time columns names no variable, so all displayed ones
    // are copied.
    if (fields.isEmpty()) fields = model_->disp_vars();
    QGuiApplication::clipboard()->setText(editor_clipboard::structured_table(*main.epw, records, fields));
    _set_hint(QStringLiteral("已复制结构化表格：%1行、%2个变量；可在Excel排序后原样粘贴回来").arg(records.size()).arg(fields.size()));
}

// Runs in stages: find the start cell, build a plan, refuse or preview it, and only after a Yes
// open the edit and write. Up to that point each return leaves the data unchanged, and the write
// goes through _after_edit, so it is one undo step.
void EditorTab::_paste() {
    if (!main.epw || !model_) return;
    const QString text = QGuiApplication::clipboard()->text();
    const QModelIndexList selected = view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList{};
    // A structured table says itself which records it belongs to, so only a quick paste needs a
    // selected start cell; otherwise start_row stays 0.
    const bool structured = editor_clipboard::clipboard_is_structured(text);
    int start_row = 0;
    if (!structured) {
        if (selected.isEmpty()) {
            prompts().message(this, QMessageBox::Information, QStringLiteral("提示"),
                              QStringLiteral("快速单列粘贴前，请先选中当前编辑变量列的起始单元格。"));
            return;
        }
        // The start is the topmost selected cell and, within that row, the leftmost: (2,5) comes
        // before (3,1).
        const QModelIndex first = *std::min_element(selected.begin(), selected.end(), [](const auto& a, const auto& b) {
            return std::pair(a.row(), a.column()) < std::pair(b.row(), b.column());
        });
        if (model_->_var_of(first.column()) != model_->var() || first.column() < model_->base_columns()) {
            prompts().message(this, QMessageBox::Information, QStringLiteral("提示"),
                              QStringLiteral("快速单列粘贴必须从蓝色的当前编辑变量列开始。"));
            return;
        }
        start_row = first.row();
    }
    const editor_clipboard::ClipboardPastePlan plan = editor_clipboard::build_clipboard_plan(
        text, *main.epw, model_->var(), model_->visible(), start_row, chk_allow_missing_paste->isChecked());
    // A single error stops the whole paste, so it is never applied in part.
    if (!plan.errors.isEmpty()) {
        QString message = QStringLiteral("为避免部分写入，本次未修改任何数据。\n");
        for (qsizetype i = 0; i < std::min<qsizetype>(plan.errors.size(), MAX_LISTED_ERRORS); ++i) {
            message += QStringLiteral("\n• ") + plan.errors[i];
        }
        // Compares the total count, not the length of the list: 30 errors show 12 and then "18
        // more".
        if (plan.error_count > MAX_LISTED_ERRORS) {
            message += QStringLiteral("\n……另有%1项").arg(plan.error_count - MAX_LISTED_ERRORS);
        }
        prompts().message(this, QMessageBox::Warning, QStringLiteral("粘贴检查未通过"), message);
        return;
    }
    // Separates values that all equal the present data from a paste that held no usable value.
    if (plan.changes.empty()) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("粘贴预览"),
                          plan.unchanged > 0
                              ? QStringLiteral("粘贴的 %1 个数值与当前数据相同，没有需要修改的单元格。").arg(text_format::qgrouped(plan.unchanged))
                              : QStringLiteral("没有可应用的数值。"));
        return;
    }
    // The pasted fields, sorted by identifier; each change's field as its position among them.
    QSet<QString> distinct;
    for (const auto& change : plan.changes) distinct.insert(change.field);
    QStringList fields(distinct.begin(), distinct.end());
    // QSet has no fixed order; sorting makes the preview, the log and the positions below the same
    // each time.
    fields.sort();
    // Refused before the preview, so the user does not confirm something that fails afterwards. It
    // applies even with the consistency box clear, whereas _enforce_psy makes its test only when
    // the box is ticked.
    if (fields.contains(QStringLiteral("rh")) && fields.contains(QStringLiteral("dewpoint"))) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("粘贴检查未通过"),
                          QStringLiteral("相对湿度和露点不能在同一次粘贴中同时作为独立输入。\n请删除其中一列后重试，Tavoline会自动计算另一项。"));
        return;
    }
    QHash<QString, int> position;
    for (qsizetype f = 0; f < fields.size(); ++f) position.insert(fields[f], int(f));
    std::vector<int> field_of;
    field_of.reserve(plan.changes.size());
    for (const auto& change : plan.changes) field_of.push_back(position.value(change.field));
    // The fields' live columns, looked up once per field.
    const auto columns = [&fields]<class Data>(Data& data) {
        // The element type follows from the data passed in: the read-only document gives columns
        // to read, the edit's data gives columns that can be written through. Entry i belongs to
        // fields[i].
        std::vector<decltype(data.get(fields[0]))> views;
        for (const QString& field : fields) views.push_back(data.get(field));
        return views;
    };
    // Per field: the cells' current and pasted values.
    std::vector<std::pair<std::vector<double>, std::vector<double>>> per_field(std::size_t(fields.size()));
    // One flag per record, so a record with several pasted fields counts once and the list built
    // from the flags comes out in ascending order.
    std::vector<bool> pasted_record(std::size_t(main.epw->n_rows), false);
    {
        const auto current = columns(*main.epw);
        for (std::size_t i = 0; i < plan.changes.size(); ++i) {
            const auto& change = plan.changes[i];
            auto& [old_values, new_values] = per_field[std::size_t(field_of[i])];
            // The current values are copied out now; they are needed for the preview and, after
            // the write has replaced them, for the log.
            old_values.push_back(current[std::size_t(field_of[i])](change.record));
            new_values.push_back(change.value);
            pasted_record[std::size_t(change.record)] = true;
        }
    }
    std::vector<Eigen::Index> records;
    for (std::size_t r = 0; r < pasted_record.size(); ++r) {
        if (pasted_record[r]) records.push_back(Eigen::Index(r));
    }
    // Maps the vector's memory without copying it, so the vector has to outlive the call.
    const auto range = [](const std::vector<double>& values) {
        return editor_shared::range_text(Eigen::Map<const Eigen::ArrayXd>(values.data(), Eigen::Index(values.size())));
    };
    const QString mode = mode_text(plan.mode);
    QStringList preview{QStringLiteral("模式：%1").arg(mode), QStringLiteral("数据指纹：%1").arg(fingerprint_text(plan.fingerprint_status)),
                        QStringLiteral("匹配记录：%1").arg(text_format::qgrouped(std::int64_t(records.size()))), QStringLiteral("修改单元格：%1").arg(text_format::qgrouped(std::int64_t(plan.changes.size()))),
                        QStringLiteral("数值未变：%1").arg(text_format::qgrouped(plan.unchanged)),
                        QStringLiteral("变量：%1").arg(editor_edits::joined_labels(fields)),
                        QStringLiteral("空白跳过：%1").arg(plan.skipped), QStringLiteral("写入缺失编码：%1").arg(plan.missing_values),
                        QString(), QStringLiteral("逐变量预览：")};
    std::vector<double> all_old;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        const auto& values = per_field[std::size_t(f)];
        preview << QStringLiteral("• %1：%2格，%3 → %4")
                       .arg(editor_shared::label(fields[f]))
                       .arg(values.first.size())
                       .arg(range(values.first), range(values.second));
        all_old.insert(all_old.end(), values.first.begin(), values.first.end());
    }
    preview << QString() << QStringLiteral("确认应用？");
    // No is the default button, so Enter alone does not apply the paste.
    if (prompts().message(this, QMessageBox::Question, QStringLiteral("粘贴预览"), preview.join(u'\n'),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // Opened only after the confirmation, so no edit stands open while the preview is on screen.
    WeatherDocument::Edit edit = _begin_edit(records, fields);
    {
        auto target = columns(edit.data());
        for (std::size_t i = 0; i < plan.changes.size(); ++i)
            target[std::size_t(field_of[i])](plan.changes[i].record) = plan.changes[i].value;
    }
    BoolMask changed = BoolMask::Constant(main.epw->n_rows, false);
    // The mask marks records, not cells: three pasted fields in one record give one mark.
    for (const Eigen::Index r : records) changed(r) = true;
    const QString message = QStringLiteral("已安全粘贴%1个单元格（%2条记录）").arg(plan.changes.size()).arg(records.size());
    // The log's old range covers the values from before the paste, while the new range is read
    // back from the document once the step is final.
    _after_edit(std::move(edit), message, changed, fields, [&] {
        // The consistency step may have recomputed some of the cells.
        const auto written = columns(*main.epw);
        std::vector<double> now;
        now.reserve(plan.changes.size());
        for (std::size_t i = 0; i < plan.changes.size(); ++i)
            now.push_back(written[std::size_t(field_of[i])](plan.changes[i].record));
        return ChangeLogEntry{{}, QStringLiteral("Excel粘贴"), editor_edits::joined_labels(fields), std::int64_t(records.size()),
                              range(all_old), range(now),
                              QStringLiteral("%1；修改%2个单元格；空白跳过%3").arg(mode).arg(plan.changes.size()).arg(plan.skipped)};
    });
}

}  // namespace tavoline
