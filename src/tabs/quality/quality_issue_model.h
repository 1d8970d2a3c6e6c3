#pragma once
// The issue table's model: a view over the shown report's rows, which it shares and never
// copies. The largest damaged file gives about three million rows, so cells are made when
// the view asks for them, and sorting permutes row numbers only.

#include "core/data_quality.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavoline {

class QualityIssueModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QualityIssueModel(QObject* parent = nullptr);

    // Shows `report` in report order (or in the current sort order when one is set).
    void set_report(std::shared_ptr<const QualityReport> report);
    // The issue shown in `row`, made as it is asked for.
    QualityIssue issue(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column below 0 restores report order. Equal cells keep report order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void sort_rows();
    std::size_t report_row(int row) const { return order_.empty() ? std::size_t(row) : order_[std::size_t(row)]; }

    std::shared_ptr<const QualityReport> report_;
    std::vector<std::uint32_t> order_;  // empty: report order
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace tavoline
