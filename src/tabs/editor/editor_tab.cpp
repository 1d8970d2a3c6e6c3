/*
 * Builds the data editor page, a scrolling column of controls beside the hourly table, and handles
 * what happens around a cell edit. The constructor creates all widgets first and connects their
 * signals last, so setting initial states runs no handler. The page exists before any data does:
 * until on_data_changed supplies a model, model_ is empty, and the methods that use it must allow
 * for that. Combo boxes carry field identifiers as item data, and these, not the labels shown, are
 * what the model and the saved project receive. A refused entry leaves a flag that the closing of
 * the cell editor reads and clears to decide whether the cursor moves down.
 */
#include "tabs/editor/editor_tab.h"

#include "tabs/editor/editor_edits.h"
#include "tabs/editor/editor_shared.h"
#include "tabs/editor/editor_table.h"
#include "tabs/editor/editor_view_place.h"
#include "ui/keyed_combo.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace tavoline {

namespace pb = page_builder;

namespace {

// Entry i stands at index i - 1, which is why the filter code adds one to the current index.
QStringList numbered(const char16_t* unit, int count) {
    QStringList items;
    for (int i = 1; i <= count; ++i) items << QString::number(i) + QString::fromUtf16(unit);
    return items;
}

// Shows the label but stores the identifier as item data, which _edit_field and the project state
// read back. The entries follow EDIT_VARS, so an entry's index is also its field's index.
QComboBox* field_combo(const QString& name, QWidget* parent) {
    auto* combo = pb::control<QComboBox>(name, parent);
    for (const editor_shared::EditVar& v : editor_shared::EDIT_VARS) {
        // A string_view need not end in a null character, so its length is passed along.
        combo->addItem(QString::fromUtf16(v.label), QString::fromLatin1(v.field.data(), qsizetype(v.field.size())));
    }
    return combo;
}

// A row indented under its radio button: a caption and the controls made under `row`.
void indented_row(QWidget* row, const QString& caption, std::initializer_list<QWidget*> controls) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(new QLabel(caption, row));
    // Equal stretch factors let the controls divide the width the caption leaves.
    for (QWidget* control : controls) layout->addWidget(control, 1);
}

// Controls side by side, sharing the row: the column holds every control without scrolling on
// the smaller common screen.
template <class Control>
QHBoxLayout* shared_row(std::initializer_list<Control*> controls) {
    // Made without a parent: the layout it is added to with addLayout takes ownership.
    auto* row = new QHBoxLayout;
    for (Control* control : controls) row->addWidget(control, 1);
    return row;
}

// The rows of a group, close together: the theme's padding already gives the frame its room.
QVBoxLayout* group_rows(QGroupBox* group) {
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    return rows;
}

QLabel* muted_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The hint repeats text typed by the user; as plain text, a "<" in it is shown instead of
    // being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(pb::colours::MUTED_TEXT)));
    return label;
}

constexpr char TABLE_STYLE[] =
    "QTableView{background:#1f2330;alternate-background-color:#232838;color:#f0f4fa;gridline-color:#2a2f3e;"
    "selection-background-color:#2d7ff9;}"
    "QHeaderView::section{background:#2a2f3e;color:#cdd3df;padding:6px;border:1px solid #2a2f3e;font-weight:600;}";

}  // namespace

EditorTab::EditorTab(PageHost& main) : TabPage(main) { _build(); }

// Defaulted here and not in the class, because a unique_ptr can delete its object only where the
// full type is known, and the table's header is included above.
EditorTab::~EditorTab() = default;

// The order matters: _connect uses the widgets that the two build steps assign, and the table's
// delegate must already be installed.
void EditorTab::_build() {
    auto* root = new QHBoxLayout(this);
    QScrollArea* scroll = pb::control_scroll(QStringLiteral("editor_controls"), this, 336);
    root->addWidget(scroll);
    _build_controls(scroll->widget());
    // Only the table has a stretch factor, so it takes the width gained when the window grows.
    root->addWidget(_build_table_group(), 1);
    _connect();
}

void EditorTab::_build_controls(QWidget* column) {
    column->setFixedWidth(320);
    auto* controls = new QVBoxLayout(column);
    controls->setContentsMargins(4, 4, 4, 4);
    controls->setSpacing(4);

    auto* filter = new QGroupBox(QStringLiteral("日期筛选"), column);
    auto* filter_layout = group_rows(filter);
    // The text holds until on_data_changed replaces it with the record count.
    rb_all = pb::radio(QStringLiteral("rb_all"), QStringLiteral("全部（未加载）"), filter);
    rb_month_f = pb::radio(QStringLiteral("rb_month_f"), QStringLiteral("按月筛选"), filter);
    rb_day_f = pb::radio(QStringLiteral("rb_day_f"), QStringLiteral("按日筛选"), filter);
    _fg = pb::named<QButtonGroup>(QStringLiteral("_fg"), this);
    f_month_w = pb::named<QWidget>(QStringLiteral("f_month_w"), filter);
    // The combo is a child of f_month_w, so hiding that row hides the caption and the combo
    // together; f_day_w works the same way.
    f_month = pb::combo(QStringLiteral("f_month"), numbered(u"月", 12), f_month_w);
    indented_row(f_month_w, QStringLiteral("月份:"), {f_month});
    f_day_w = pb::named<QWidget>(QStringLiteral("f_day_w"), filter);
    f_dmonth = pb::combo(QStringLiteral("f_dmonth"), numbered(u"月", 12), f_day_w);
    // Offers 31 days whatever the month; a date that does not exist just matches no record.
    f_day = pb::combo(QStringLiteral("f_day"), numbered(u"日", 31), f_day_w);
    indented_row(f_day_w, QStringLiteral("日期:"), {f_dmonth, f_day});
    btn_filter = pb::button(QStringLiteral("btn_filter"), QStringLiteral("应用筛选"), filter);
    int id = 0;
    // The ids follow the list: 0 for all, 1 for month, 2 for day.
    for (QRadioButton* rb : {rb_all, rb_month_f, rb_day_f}) _fg->addButton(rb, id++);
    rb_all->setChecked(true);
    filter_layout->addLayout(shared_row({rb_all, rb_month_f, rb_day_f}));
    // The list type is spelled out because the widgets have different pointer types, from which it
    // could not be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{f_month_w, f_day_w, btn_filter}) filter_layout->addWidget(w);
    // Hidden by hand to match the "all" choice, since the toggle signal that would do it is not
    // connected yet.
    f_month_w->hide();
    f_day_w->hide();
    controls->addWidget(filter);

    auto* g_sel = pb::named<QGroupBox>(QStringLiteral("g_sel"), QStringLiteral("编辑变量"), column);
    auto* sel_layout = group_rows(g_sel);
    var = field_combo(QStringLiteral("var"), g_sel);
    sel_layout->addWidget(var);
    controls->addWidget(g_sel);

    auto* g_tf = pb::named<QGroupBox>(QStringLiteral("g_tf"), QStringLiteral("批量变换（仅作用于筛选行）"), column);
    auto* tf = group_rows(g_tf);
    auto* arith = new QHBoxLayout;
    d_offset = pb::double_spin(QStringLiteral("d_offset"), {-100.0, 100.0, 0.0, 1.0, 2}, g_tf);
    d_scale = pb::double_spin(QStringLiteral("d_scale"), {-10.0, 10.0, 1.0, 0.1, 3}, g_tf);
    arith->addWidget(new QLabel(QStringLiteral("加:"), g_tf));
    arith->addWidget(d_offset, 1);
    arith->addWidget(new QLabel(QStringLiteral("×:"), g_tf));
    arith->addWidget(d_scale, 1);
    tf->addLayout(arith);
    btn_tf = pb::button(QStringLiteral("btn_tf"), QStringLiteral("对筛选行应用 加/乘"), g_tf);
    btn_preview_tf = pb::button(QStringLiteral("btn_preview_tf"), QStringLiteral("预览本次变换"), g_tf);
    tf->addLayout(shared_row({btn_tf, btn_preview_tf}));
    tf->addWidget(new QLabel(QStringLiteral("按条件修改（筛选行内）:"), g_tf));
    // A field choice separate from var: changing it neither switches the edited variable nor runs
    // a handler connected here.
    cvar = field_combo(QStringLiteral("cvar"), g_tf);
    cvar->setMinimumWidth(150);
    cop = pb::control<QComboBox>(QStringLiteral("cop"), g_tf);
    keyed_combo::fill(*cop, editor_edits::COMPARISONS);
    cop->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cval = pb::double_spin(QStringLiteral("cval"), {-100.0, 100.0, 0.0, 1.0, 2}, g_tf);
    cval->setMinimumWidth(80);
    cmode = pb::combo(QStringLiteral("cmode"), {QStringLiteral("加"), QStringLiteral("乘")}, g_tf);
    cmode->setMinimumWidth(60);
    camt = pb::double_spin(QStringLiteral("camt"), {-100.0, 100.0, 0.0, 1.0, 2}, g_tf);
    camt->setMinimumWidth(80);
    // The field takes a line of its own: its longest names need the column's whole width.
    tf->addWidget(cvar);
    auto* condition = new QHBoxLayout;
    condition->addWidget(cop);
    condition->addWidget(cval, 1);
    tf->addLayout(condition);
    auto* amount = new QHBoxLayout;
    amount->addWidget(cmode);
    amount->addWidget(camt, 1);
    tf->addLayout(amount);
    btn_cond = pb::button(QStringLiteral("btn_cond"), QStringLiteral("按条件应用（筛选行）"), g_tf);
    btn_preview_cond = pb::button(QStringLiteral("btn_preview_cond"), QStringLiteral("预览条件修改"), g_tf);
    tf->addLayout(shared_row({btn_cond, btn_preview_cond}));
    controls->addWidget(g_tf);

    auto* psy_box = pb::named<QWidget>(QStringLiteral("psy_box"), column);
    auto* psy = new QVBoxLayout(psy_box);
    psy->setContentsMargins(0, 0, 0, 0);
    psy->setSpacing(4);
    chk_psy = pb::check(QStringLiteral("chk_psy"), QStringLiteral("编辑后保持焓湿一致（自动重算关联量）"), true, psy_box);
    keep_var = pb::control<QComboBox>(QStringLiteral("keep_var"), psy_box);
    // The identifier behind each entry is what the project saves, so the wording can change
    // without breaking saved projects. The first entry added becomes the initial choice.
    keep_var->addItem(QStringLiteral("水汽量（露点不变，推荐）"), QStringLiteral("dewpoint"));
    keep_var->addItem(QStringLiteral("相对湿度（同时改变水汽量）"), QStringLiteral("rh"));
    auto* keep = new QHBoxLayout;
    keep->addWidget(new QLabel(QStringLiteral("保持不变:"), psy_box));
    keep->addWidget(keep_var, 1);
    psy->addWidget(chk_psy);
    psy->addLayout(keep);
    auto* tip = muted_label(QStringLiteral("仅作用于 干球/相对湿度/露点 三个热力学变量；风速、风向、辐射等其它变量不受焓湿约束，可独立修改"),
                            psy_box);
    // Setting a style sheet replaces the earlier one, so the muted colour is carried over and the
    // size appended.
    tip->setStyleSheet(tip->styleSheet() + QStringLiteral("font-size:9px;"));
    psy->addWidget(tip);
    controls->addWidget(psy_box);

    btn_undo = pb::button(QStringLiteral("btn_undo"), QStringLiteral("撤销 (Ctrl+Z)"), column);
    btn_quality = pb::button(QStringLiteral("btn_quality"), QStringLiteral("打开数据质量中心"), column);
    btn_reset = pb::button(QStringLiteral("btn_reset"), QStringLiteral("重置为源文件"), column);
    btn_csv = pb::button(QStringLiteral("btn_csv"), QStringLiteral("导出当前变量为 CSV"), column);
    btn_epw = pb::button(QStringLiteral("btn_epw"), QStringLiteral("导出为 EPW 文件"), column);
    btn_epw->setStyleSheet(QStringLiteral(
        "QPushButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #29b574,stop:1 #1f9d60);"
        "color:white;font-weight:bold;}"));
    controls->addLayout(shared_row({btn_undo, btn_quality}));
    controls->addLayout(shared_row({btn_reset, btn_csv}));
    controls->addWidget(btn_epw);
    // Takes the spare height at the bottom, so the groups stay together at the top instead of
    // spreading out.
    controls->addStretch(1);
    // Buttons a little lower than the theme's: with the rows close together, the whole column
    // stands in a window of the smaller common screen.
    for (QPushButton* button : column->findChildren<QPushButton*>()) button->setProperty("compact", true);
}

// Returns the finished group for _build to place; the tab is already its parent.
QWidget* EditorTab::_build_table_group() {
    auto* g_tbl = pb::named<QGroupBox>(QStringLiteral("g_tbl"), QStringLiteral("逐时数据（安全编辑与Excel往返）"), this);
    auto* layout = new QVBoxLayout(g_tbl);
    auto* actions = new QHBoxLayout;
    btn_columns = pb::button(QStringLiteral("btn_columns"), QStringLiteral("管理显示列…"), g_tbl);
    btn_copy_excel = pb::button(QStringLiteral("btn_copy_excel"), QStringLiteral("复制到 Excel"), g_tbl);
    btn_paste_excel = pb::button(QStringLiteral("btn_paste_excel"), QStringLiteral("从 Excel 粘贴"), g_tbl);
    // Agrees with var, which starts on the first field, drybulb. From the first change on, _on_var
    // writes this text.
    lbl_editing = pb::named<QLabel>(QStringLiteral("lbl_editing"), QStringLiteral("当前编辑：干球温度"), g_tbl);
    lbl_editing->setTextFormat(Qt::PlainText);
    lbl_editing->setStyleSheet(QStringLiteral("color:#73c9ff;font-weight:600;"));
    actions->addWidget(btn_columns);
    actions->addWidget(btn_copy_excel);
    actions->addWidget(btn_paste_excel);
    actions->addStretch(1);
    actions->addWidget(lbl_editing);
    layout->addLayout(actions);
    // project_state does not save this choice, so restoring a project never switches it on.
    chk_allow_missing_paste =
        pb::check(QStringLiteral("chk_allow_missing_paste"), QStringLiteral("允许粘贴EPW缺失编码（高级）"), false, g_tbl);
    chk_allow_missing_paste->setToolTip(
        QStringLiteral("默认关闭。开启后，达到各字段EPW缺失阈值的数值会作为缺失值写入，并在应用前单独统计。"));
    layout->addWidget(chk_allow_missing_paste);
    view = pb::named<QTableView>(QStringLiteral("view"), g_tbl);
    // Interactive sections keep the widths set by _set_time_column_widths and still let the user
    // drag them; the last one stretches to fill the view.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    // With this policy the header emits customContextMenuRequested, which _connect leads to
    // _header_menu. Under the default policy the signal would not come.
    view->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view does not take ownership of a delegate, so the view is given as its parent to have
    // it deleted along with it.
    view->setItemDelegate(new CellDelegate(view));
    view->setAlternatingRowColors(true);
    view->setStyleSheet(QString::fromLatin1(TABLE_STYLE));
    // The tab's eventFilter sees the view's events before the view itself does.
    view->installEventFilter(this);
    layout->addWidget(view, 1);
    hint = muted_label(GUIDANCE, g_tbl);
    // muted_label takes no object name, so it is set afterwards.
    hint->setObjectName(QStringLiteral("hint"));
    layout->addWidget(hint);
    return g_tbl;
}

void EditorTab::_connect() {
    // Wraps a member function without parameters in a guarded slot, so each button connection
    // below needs only to name its method.
    const auto slot = [this](auto member) { return pb::guarded_slot(this, [this, member] { (this->*member)(); }); };
    for (QRadioButton* rb : {rb_all, rb_month_f, rb_day_f}) {
        connect(rb, &QRadioButton::toggled, this, pb::guarded_slot(this, [this](bool) { _on_filter_ui(); }));
    }
    // The month and day combos have no connections of their own: a new choice there takes effect
    // through this button or the next change of mode.
    connect(btn_filter, &QPushButton::clicked, this, slot(&EditorTab::_apply_filter));
    // One slot for both steps fixes their order: the model has the new field before _on_var_psy
    // runs. Choosing the entry that is already current emits nothing.
    connect(var, &QComboBox::currentTextChanged, this, pb::guarded_slot(this, [this] {
                _on_var();
                _on_var_psy();
            }));
    connect(btn_tf, &QPushButton::clicked, this, slot(&EditorTab::apply_transform));
    connect(btn_preview_tf, &QPushButton::clicked, this, slot(&EditorTab::preview_transform));
    connect(btn_cond, &QPushButton::clicked, this, slot(&EditorTab::apply_condition));
    connect(btn_preview_cond, &QPushButton::clicked, this, slot(&EditorTab::preview_condition));
    connect(btn_undo, &QPushButton::clicked, this, slot(&EditorTab::undo));
    connect(btn_quality, &QPushButton::clicked, this, slot(&EditorTab::show_quality));
    connect(btn_reset, &QPushButton::clicked, this, slot(&EditorTab::reset_source));
    connect(btn_csv, &QPushButton::clicked, this, slot(&EditorTab::_export_csv));
    connect(btn_epw, &QPushButton::clicked, this, slot(&EditorTab::_export_epw));
    connect(btn_columns, &QPushButton::clicked, this, slot(&EditorTab::_show_columns_button_menu));
    connect(btn_copy_excel, &QPushButton::clicked, this, slot(&EditorTab::_copy_for_excel));
    connect(btn_paste_excel, &QPushButton::clicked, this, slot(&EditorTab::_paste));
    // Needs the delegate installed by _build_table_group; a delegate set later would not be
    // connected.
    connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            pb::guarded_slot(this, [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) { _on_editor_closed(hint); }));
    connect(view->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            pb::guarded_slot(this, [this](const QPoint& pos) { _header_menu(pos); }));
    // Run once by hand, because the initial choice of var was made before its signal was
    // connected.
    _on_var_psy();
}

// Returns the identifier, such as "drybulb", and not the label with its unit.
QString EditorTab::_edit_field() const { return var->currentData().toString(); }

void EditorTab::_set_hint(const QString& text) { hint->setText(text); }

void EditorTab::_refresh_table() {
    if (!model_) return;
    // While a single cell is being written, the view is still busy with that cell's editor. A
    // model reset would clear the current index, which _on_editor_closed needs right afterwards,
    // so only the values are announced as changed.
    if (writing_cell_) {
        model_->values_changed();
        return;
    }
    // Must be made before the reset, since it takes the place from the view as it stands;
    // restoring comes after, when the model is ready again.
    const TablePlace place(*view);
    model_->reset();
    place.restore(*view);
}

void EditorTab::_on_entry_refused(const QString& entry, const QString& reason) {
    // Remembered until the editor closes, so that Enter on a refused entry leaves the cursor on
    // the cell to be corrected.
    entry_refused_ = true;
    const int field = epw_io::require_field_index(model_->var());
    // All four texts go in with one arg call, so a "%2" typed by the user is not taken for a
    // placeholder. Typing 150 for rh gives the reason "高于允许上限 100" followed by the label and
    // "允许范围：0～100".
    _set_hint(QStringLiteral("未写入“%1”：%2（%3，%4）；单元格保持原值")
                  .arg(entry, reason, editor_shared::label(field), editor_shared::range_rule(field)));
}

// Moves the cursor one row down after an accepted Enter, so that a column can be typed in from top
// to bottom.
void EditorTab::_on_editor_closed(QAbstractItemDelegate::EndEditHint hint) {
    // Read and cleared before any return: a refusal followed by Escape must not hold back the
    // cursor after the next accepted entry.
    const bool refused = std::exchange(entry_refused_, false);
    // The delegate closes with "submit" on Enter alone; Tab, Escape and a click elsewhere
    // give other hints.
    if (hint != QAbstractItemDelegate::SubmitModelCache || refused || !model_) return;
    const QModelIndex current = view->currentIndex();
    // On the last row the cursor stays: with 24 rows, row 23 gives 24 >= 24. An empty table has no
    // valid current index and also ends here.
    if (!current.isValid() || current.row() + 1 >= model_->rowCount()) return;
    view->setCurrentIndex(model_->index(current.row() + 1, current.column()));
}

}  // namespace tavoline
