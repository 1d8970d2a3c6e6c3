#pragma once
// The hourly linkage table's model: one row per analysed record of a result, formatted only
// when a cell is shown. Filtering starts again from the analysis order; sorting is stable and
// a descending sort is the reverse of the ascending one.

#include "core/comfort_calculation.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace tavoline {

class ComfortResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ComfortResultModel(QObject* owner);

    void set_result(std::shared_ptr<const ComfortResult> result);
    const std::shared_ptr<const ComfortResult>& result() const { return result_; }
    void setFilterFixedString(const QString& text);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The view shows this model directly.
    QModelIndex mapToSource(const QModelIndex& index) const { return index; }

    // The EPW record (0-based) of each listed row, in display order.
    const std::vector<Eigen::Index>& source_indices() const { return source_indices_; }

private:
    void _list(std::vector<Eigen::Index> order);

    std::shared_ptr<const ComfortResult> result_;
    std::vector<Eigen::Index> order_;
    std::vector<Eigen::Index> source_indices_;
};

}  // namespace tavoline
