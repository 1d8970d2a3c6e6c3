#pragma once
// The hourly table over the working dataset: rows are the records of the current filter,
// columns the year where shown, the month, the day, the hour interval and the displayed fields. Cells are read from
// the dataset when asked for; only the missing flags of the displayed columns are kept.

#include "core/epw_io.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QStringList>

#include <functional>
#include <vector>

namespace tavoline {

class EPWTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The month, day and hour columns; the year column, where shown, stands before them.
    static constexpr int BASE_COLUMNS = 3;
    static const QStringList& BASE();

    // `dataset` belongs to the caller and must outlive the model. `write` writes a typed value
    // into `record` of the edit field; false when it does not.
    EPWTableModel(const EPWData& dataset, const QString& var, std::function<bool(Eigen::Index record, double value)> write,
                  QObject* parent = nullptr);

    const EPWData& obj() const { return *obj_; }
    const QString& var() const { return var_; }
    const QStringList& disp_vars() const { return disp_vars_; }
    const BoolMask& filter() const { return filter_; }
    bool shows_year() const { return show_year_; }
    // The columns before the first field.
    int base_columns() const { return BASE_COLUMNS + (show_year_ ? 1 : 0); }
    // Record index of each row.
    const std::vector<Eigen::Index>& visible() const { return visible_; }

    void set_filter(const BoolMask& flags);
    void set_var(const QString& field);
    void set_disp_vars(const QStringList& fields);
    void set_show_year(bool shown);
    // After the dataset changed in place.
    void reset();
    // After values changed in place while a view may be committing into the model: every
    // cell is repainted, and no editor or place of the view is lost.
    void values_changed();

    // The field of column `column` (from base_columns() on).
    QString _var_of(int column) const;
    // The column of a displayed field, or -1.
    int column_of(const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // A typed entry the field's rules refuse: the text as typed (trimmed) and why.
    void entry_refused(const QString& entry, const QString& reason);

private:
    void refresh_missing();
    bool missing_at(int display_column, Eigen::Index record) const;

    const EPWData* obj_;
    QString var_;
    std::function<bool(Eigen::Index record, double value)> write_;
    QStringList disp_vars_;
    bool show_year_ = false;
    std::vector<int> disp_index_;  // field index of each displayed field
    BoolMask filter_;
    std::vector<Eigen::Index> visible_;
    std::vector<BoolMask> missing_;  // per displayed field
};

// Commits a cell on Enter at once rather than a turn of the event loop later, as Qt's own
// delegates do: a key pressed right after Enter finds the entry written.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

}  // namespace tavoline
