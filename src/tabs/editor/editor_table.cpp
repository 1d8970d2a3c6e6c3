/*
 * Serves the hourly table to a view: a row number goes through visible_ to a record, a column
 * number past the time columns goes through disp_index_ to a field, and the value is read from the
 * caller's dataset. disp_vars_, disp_index_ and missing_ run in parallel, so a change of the
 * displayed fields goes through refresh_missing before the model reset ends. Typed text takes the
 * reverse path: the delegate commits on Enter, setData checks column and text, and the write
 * callback receives the number.
 */
#include "tabs/editor/editor_table.h"

#include "core/field_masks.h"
#include "core/text_format.h"
#include "tabs/editor/editor_shared.h"

#include <QBrush>
#include <QColor>
#include <QKeyEvent>
#include <QPointer>

namespace tavoline {

namespace {

const QColor MISSING_TEXT(0xd6, 0x27, 0x28);
const QColor MISSING_BACKGROUND(0x4a, 0x15, 0x15);
const QColor EDITABLE_TEXT(0x7e, 0xc3, 0xff);

}  // namespace

const QStringList& EPWTableModel::BASE() {
    static const QStringList base{QStringLiteral("月"), QStringLiteral("日"), QStringLiteral("时段")};
    return base;
}

// Starts with the edit field as the sole field column and with row i showing record i. Only the
// dataset's address is kept, so a change made in place shows at the next read, while the missing
// flags computed here need reset() or values_changed().
EPWTableModel::EPWTableModel(const EPWData& dataset, const QString& var, std::function<bool(Eigen::Index record, double value)> write,
                             QObject* parent)
    : QAbstractTableModel(parent),
      obj_(&dataset),
      var_(var),
      write_(std::move(write)),
      disp_vars_{var},
      filter_(BoolMask::Constant(dataset.n_rows, true)) {
    visible_.resize(std::size_t(dataset.n_rows));
    for (Eigen::Index i = 0; i < dataset.n_rows; ++i) visible_[std::size_t(i)] = i;
    refresh_missing();
}

// Rebuilds visible_ in ascending record order: flags of false, true, true give {1, 2}, so row 0
// then shows record 1. `flags` needs one entry per record, since its positions serve as record
// numbers.
void EPWTableModel::set_filter(const BoolMask& flags) {
    beginResetModel();
    filter_ = flags;
    visible_.clear();
    for (Eigen::Index i = 0; i < filter_.size(); ++i) {
        if (filter_(i)) visible_.push_back(i);
    }
    endResetModel();
}

void EPWTableModel::set_var(const QString& field) {
    beginResetModel();
    var_ = field;
    // The edit field has to stay displayed, or no column would be editable; a field already shown
    // keeps its place.
    if (!disp_vars_.contains(field)) disp_vars_.prepend(field);
    refresh_missing();
    endResetModel();
}

void EPWTableModel::set_disp_vars(const QStringList& fields) {
    beginResetModel();
    disp_vars_ = fields;
    if (!disp_vars_.contains(var_)) disp_vars_.prepend(var_);
    refresh_missing();
    endResetModel();
}

void EPWTableModel::set_show_year(bool shown) {
    if (shown == show_year_) return;
    beginResetModel();
    show_year_ = shown;
    endResetModel();
}

// Keeps filter_ and visible_ as they are and computes only the missing flags again, so a different
// number of records needs set_filter too.
void EPWTableModel::reset() {
    beginResetModel();
    refresh_missing();
    endResetModel();
}

void EPWTableModel::values_changed() {
    refresh_missing();
    if (rowCount() > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void EPWTableModel::refresh_missing() {
    disp_index_.clear();
    for (const QString& field : disp_vars_) disp_index_.push_back(epw_io::require_field_index(field));
    missing_ = epw_io::missing_masks(*obj_, disp_index_);
}

bool EPWTableModel::missing_at(int display_column, Eigen::Index record) const {
    return missing_[std::size_t(display_column)](record);
}

// value() gives an empty string outside the list, so a time column, whose offset is negative, is
// no error here.
QString EPWTableModel::_var_of(int column) const { return disp_vars_.value(column - base_columns()); }

int EPWTableModel::column_of(const QString& field) const {
    const qsizetype at = disp_vars_.indexOf(field);
    return at < 0 ? -1 : int(at) + base_columns();
}

int EPWTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(visible_.size()); }

int EPWTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : base_columns() + int(disp_vars_.size());
}

QVariant EPWTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // With the year shown, section 0 becomes -1 and section 1 becomes 0, the month; without it
    // section 0 is the month already. The first field thus stands at section 4 or 3.
    const int time_column = section - (show_year_ ? 1 : 0);
    if (time_column < 0) return QStringLiteral("年");
    if (time_column < BASE_COLUMNS) return BASE().value(time_column);
    if (section - base_columns() >= int(disp_index_.size())) return {};
    return editor_shared::label(disp_index_[std::size_t(section - base_columns())]);
}

Qt::ItemFlags EPWTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.isValid() && index.column() >= base_columns() && _var_of(index.column()) == var_) flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant EPWTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(visible_.size())) return {};
    const Eigen::Index record = visible_[std::size_t(index.row())];
    const int column = index.column() - (show_year_ ? 1 : 0);
    if (column < 0) {
        if (role == Qt::DisplayRole) return QString::number(obj_->year(record));
        if (role == Qt::ToolTipRole) return QStringLiteral("年份（EPW记录%1）").arg(record + 1);
        return {};
    }
    if (column < BASE_COLUMNS) {
        if (role == Qt::DisplayRole) {
            if (column == 0) return QString::number(obj_->month(record));
            if (column == 1) return QString::number(obj_->day(record));
            return editor_shared::hour_interval_text(obj_->hour(record));
        }
        if (role == Qt::ToolTipRole) {
            if (column == 0) return QStringLiteral("月份 (1-12)");
            if (column == 1) return QStringLiteral("日期 (1-31)");
            return QStringLiteral("%1（EPW原始小时=%2）")
                .arg(editor_shared::hour_interval_text(obj_->hour(record)))
                .arg(obj_->hour(record));
        }
        return {};
    }
    const int display = column - BASE_COLUMNS;
    if (display >= int(disp_index_.size())) return {};
    const int field = disp_index_[std::size_t(display)];
    const double value = obj_->data(record, field);
    const bool missing = missing_at(display, record);
    switch (role) {
        case Qt::DisplayRole:
            return editor_shared::shown_text(value);
        case Qt::EditRole:
            return QString();  // the cell editor opens empty
        case Qt::ToolTipRole: {
            QString tip = QStringLiteral("%1 = %2").arg(editor_shared::label(field), editor_shared::shown_text(value));
            if (missing) tip += QStringLiteral("\n⚠ EPW缺失值代码");
            if (disp_vars_[display] != var_) tip += QStringLiteral("\n（只读列；编辑请切换左侧「编辑变量」）");
            return tip;
        }
        case Qt::ForegroundRole:
            // Missing goes before editable, so a missing value in the edit column takes the
            // missing colour.
            if (missing) return QBrush(MISSING_TEXT);
            if (disp_vars_[display] == var_) return QBrush(EDITABLE_TEXT);
            return {};
        case Qt::BackgroundRole:
            if (missing) return QBrush(MISSING_BACKGROUND);
            return {};
        default:
            return {};
    }
}

// Refuses a cell outside the edit column, then empty text, then text the field's rules reject; of
// these only the last emits entry_refused. When the callback returns false, no flag is set here
// and no dataChanged goes out.
bool EPWTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= int(visible_.size())) return false;
    if (index.column() < base_columns() || _var_of(index.column()) != var_) return false;
    const QString entry = value.toString().trimmed();
    if (entry.isEmpty()) return false;  // an editor closed with nothing typed changes nothing
    const editor_shared::Verdict verdict = editor_shared::validate_editor_text(var_, entry);
    if (!verdict.ok) {
        Q_EMIT entry_refused(entry, verdict.reason);
        return false;
    }
    const double number = *editor_shared::parse_number(entry);
    const Eigen::Index record = visible_[std::size_t(index.row())];
    if (!write_ || !write_(record, number)) return false;
    const int display = index.column() - base_columns();
    // One flag is updated in place from the typed number; a write that reaches further cells needs
    // values_changed().
    missing_[std::size_t(display)](record) = editor_shared::is_missing(var_, number);
    Q_EMIT dataChanged(index, index);
    return true;
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A slot of commitData may delete the editor; the guarded pointer then turns null and
            // closeEditor is not sent for it.
            const QPointer<QWidget> open(editor);
            Q_EMIT commitData(editor);
            if (open) Q_EMIT closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
            // Taking the key keeps the base class from committing the same editor a second time.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace tavoline
