#pragma once
// The data editor: the hourly table of the working dataset with its month/day filter, cell,
// bulk and conditional edits that are validated all or nothing and kept psychrometrically
// consistent, a 30-deep undo, reset to the source file, the structured clipboard, and the
// exports. One class whose members are defined in the files of its companion modules
// (editor_filters, editor_changes, editor_clipboard, editor_export); their pure logic is free
// functions in editor_shared, editor_edits and editor_clipboard_plan.

#include "core/weather_document.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"

#include <QAbstractItemDelegate>
#include <QMessageBox>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPoint;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;

namespace tavoline {

class EPWTableModel;

class EditorTab : public TabPage, public ProjectStatePage {
    Q_OBJECT
public:
    static constexpr std::size_t MAX_UNDO = WeatherDocument::MAX_UNDO;
    // The hint of a table just filled with a dataset: how to work it.
    static inline const QString GUIDANCE =
        QStringLiteral("蓝色文字列可编辑；“管理显示列”增加参考变量。Ctrl+C/V为快捷操作，结构化往返请使用上方按钮。");

    explicit EditorTab(PageHost& main);
    ~EditorTab() override;

    // --- page protocol (editor_filters)
    void on_data_changed() override;
    std::string_view data_reader() const override { return "editor"; }
    nlohmann::ordered_json project_state() const override;
    // Throws ValueError for a filter number that is no whole number.
    void restore_project_state(const nlohmann::ordered_json& state) override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override { return {tab_page::tracked_inputs(*this), {}, {}}; }

    // --- filter and columns (editor_filters, editor_clipboard)
    void _apply_filter();
    BoolMask _get_filter_mask() const;
    // Picks the first field whose label contains `text`; the Ctrl+F dialog asks for it.
    void _search_var(const QString& text);
    // Displays exactly a preset's fields, or the ticked fields of the column menu.
    void apply_column_preset(int preset);
    void toggle_displayed_field(const QString& field);
    // The year column, offered where the records run across a year end and shown there at first.
    void show_year_column(bool shown);
    EPWTableModel* model() const { return model_.get(); }

    // --- edits (editor_changes)
    // Begins an edit of `edited_fields` in `records` (ascending), the cells the consistency
    // step writes included.
    WeatherDocument::Edit _begin_edit(std::vector<Eigen::Index> records, const QStringList& edited_fields);
    // The document's undo stack, whose steps this page's undo puts back.
    const std::deque<EditorUndoSnapshot>& undo_stack() const { return main.document().undo_stack(); }
    // After `edit` wrote `edited_fields` in the records of `changed`: the consistency step,
    // then the edit committed with `log_entry`. False when the edit was refused or given up,
    // and undone.
    bool _after_edit(WeatherDocument::Edit edit, const QString& message, const BoolMask& changed,
                     const QStringList& edited_fields, const std::function<ChangeLogEntry()>& log_entry);
    void apply_transform();
    void apply_condition();
    void preview_transform();
    void preview_condition();
    void undo();
    void reset_source();

    // --- clipboard (editor_clipboard)
    void _copy_selection();
    void _copy_for_excel();
    void _paste();

    // --- exports (editor_export)
    void show_quality();
    void _export_csv();
    void _export_epw();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    // Fills the control column.
    void _build_controls(QWidget* column);
    QWidget* _build_table_group();
    void _connect();
    void _on_filter_ui();
    void _on_var();
    void _on_var_psy();
    // A typed value written into `record`, kept consistent, committed and published before
    // it returns, so that no edit stays open past the entry. False when it was refused.
    bool _write_cell(Eigen::Index record, double value);
    // What the consistency step did: the records it left as they were (their state was no
    // valid moist-air state before the edit either), or that the user switched it off for this
    // edit or gave the edit up.
    struct PsyOutcome {
        BoolMask left;
        bool switched_off = false;
        bool given_up = false;
    };
    PsyOutcome _enforce_psy(WeatherDocument::Edit& edit, const BoolMask& changed, const QStringList& edited_fields);
    // Asks how to go on past records whose moist-air state was invalid before the edit, with
    // the data shown as they were until the answer.
    QMessageBox::StandardButton _ask_past_invalid_sources(const BoolMask& invalid);
    bool _validate_candidate(const QString& field, const Eigen::ArrayXd& candidate, const BoolMask& flags);
    BoolMask _condition_mask() const;
    BoolMask _transform_targets() const;
    BoolMask _condition_hits() const;
    Eigen::ArrayXd _transformed(const BoolMask& targets) const;
    Eigen::ArrayXd _conditioned(const BoolMask& hits) const;
    // Validates, snapshots and writes a new column of the edit field, then publishes it with
    // the log entry made of the records whose value changed. False when the edit was refused
    // or changed no value. `message` takes their count.
    bool _write_column(const Eigen::ArrayXd& candidate, const BoolMask& targets, const QString& message,
                       const std::function<ChangeLogEntry(const BoolMask& changed)>& log_entry);
    // The fields a write of `edited_fields` may change, the consistency step's included; ascending.
    std::vector<int> _written_fields(const QStringList& edited_fields) const;
    void _header_menu(const QPoint& pos);
    void _show_columns_button_menu();
    void _show_columns_menu(const QPoint& global_pos);
    void _ask_search_var();
    void _set_hint(const QString& text);
    void _set_time_column_widths();
    // Resets the model after the data changed in place, keeping the view's place.
    void _refresh_table();
    void _on_entry_refused(const QString& entry, const QString& reason);
    // Enter commits a cell and goes one row down, so that a column can be typed in.
    void _on_editor_closed(QAbstractItemDelegate::EndEditHint hint);
    QString _edit_field() const;

    std::unique_ptr<EPWTableModel> model_;
    // Raised while a typed value is written: the view is still committing into the model,
    // which then takes the new values without a reset.
    bool writing_cell_ = false;

    QButtonGroup* _fg = nullptr;
    QRadioButton* rb_all = nullptr;
    QRadioButton* rb_month_f = nullptr;
    QRadioButton* rb_day_f = nullptr;
    QWidget* f_month_w = nullptr;
    QComboBox* f_month = nullptr;
    QWidget* f_day_w = nullptr;
    QComboBox* f_dmonth = nullptr;
    QComboBox* f_day = nullptr;
    QPushButton* btn_filter = nullptr;
    QComboBox* var = nullptr;
    QDoubleSpinBox* d_offset = nullptr;
    QDoubleSpinBox* d_scale = nullptr;
    QPushButton* btn_tf = nullptr;
    QPushButton* btn_preview_tf = nullptr;
    QComboBox* cvar = nullptr;
    QComboBox* cop = nullptr;
    QDoubleSpinBox* cval = nullptr;
    QComboBox* cmode = nullptr;
    QDoubleSpinBox* camt = nullptr;
    QPushButton* btn_cond = nullptr;
    QPushButton* btn_preview_cond = nullptr;
    QCheckBox* chk_psy = nullptr;
    QComboBox* keep_var = nullptr;
    QPushButton* btn_undo = nullptr;
    QPushButton* btn_quality = nullptr;
    QPushButton* btn_reset = nullptr;
    QPushButton* btn_csv = nullptr;
    QPushButton* btn_epw = nullptr;
    QPushButton* btn_columns = nullptr;
    QPushButton* btn_copy_excel = nullptr;
    QPushButton* btn_paste_excel = nullptr;
    QLabel* lbl_editing = nullptr;
    QCheckBox* chk_allow_missing_paste = nullptr;
    QTableView* view = nullptr;
    QLabel* hint = nullptr;
    bool entry_refused_ = false;  // the entry being committed was refused: Enter stays on its cell
};

}  // namespace tavoline
