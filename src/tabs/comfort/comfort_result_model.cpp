/*
 * Presents a shared, read-only result as a table through a list of positions, order_, instead of
 * copying rows. Setting a result, filtering and sorting each work out a new order and hand it to
 * _list, which rebuilds source_indices_ beside it so that both have one entry per visible row. A
 * cell request maps its row through order_ and builds the values from the result at that moment.
 * Order changes have to stay inside the reset or layout signals, or attached views would hold
 * stale rows.
 */
#include "tabs/comfort/comfort_result_model.h"

#include "tabs/comfort/comfort_result_rows.h"

#include <algorithm>
#include <numeric>

namespace tavoline {
namespace {

// Columns 0 and 13 to 16 hold texts; the rest are numbers and are centred.
bool left_aligned(int column) { return column == 0 || (column >= 13 && column <= 16); }

}  // namespace

ComfortResultModel::ComfortResultModel(QObject* owner) : QAbstractTableModel(owner) {}

// Needs a non-null result_ and positions within it; the callers check for the result first.
// Position p of the result becomes the EPW record source_indices[p].
void ComfortResultModel::_list(std::vector<Eigen::Index> order) {
    order_ = std::move(order);
    source_indices_.clear();
    source_indices_.reserve(order_.size());
    for (const Eigen::Index p : order_) source_indices_.push_back(Eigen::Index(result_->source_indices[p]));
}

void ComfortResultModel::set_result(std::shared_ptr<const ComfortResult> result) {
    beginResetModel();
    result_ = std::move(result);
    order_.clear();
    source_indices_.clear();
    if (result_) {
        std::vector<Eigen::Index> all(std::size_t(result_->count));
        std::iota(all.begin(), all.end(), Eigen::Index(0));
        _list(std::move(all));
    }
    endResetModel();
}

// Searches all 19 columns in their text_form, not as displayed: a value of 23.456 is shown as
// 23.46 but matches "23.456" and not "23.46". A blank text lists every record.
void ComfortResultModel::setFilterFixedString(const QString& text) {
    const QString needle = text.trimmed().toCaseFolded();
    beginResetModel();
    if (result_) {
        std::vector<Eigen::Index> listed;
        for (Eigen::Index p = 0; p < result_->count; ++p) {
            if (!needle.isEmpty()) {
                const RowValues values = comfort_rows::result_row_values(*result_, p);
                const bool hit = std::any_of(values.begin(), values.end(), [&needle](const RowValue& value) {
                    return comfort_rows::text_form(value).toCaseFolded().contains(needle);
                });
                if (!hit) continue;
            }
            listed.push_back(p);
        }
        _list(std::move(listed));
    }
    endResetModel();
}

void ComfortResultModel::sort(int column, Qt::SortOrder order) {
    if (!result_ || column < 0 || column >= 19) return;
    // Each key is built once here, because a comparator that built rows itself would repeat that
    // work for every comparison.
    std::vector<std::pair<RowValue, Eigen::Index>> keyed;
    keyed.reserve(order_.size());
    for (const Eigen::Index p : order_)
        keyed.emplace_back(comfort_rows::result_row_values(*result_, p)[std::size_t(column)], p);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return comfort_rows::value_less(a.first, b.first); });
    std::vector<Eigen::Index> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed) sorted.push_back(entry.second);
    // Reversing also turns round ties and non-finite values: 1, NaN, 2 sorts to 1, 2, NaN
    // ascending and to NaN, 2, 1 descending.
    if (order == Qt::DescendingOrder) std::reverse(sorted.begin(), sorted.end());
    // Selection models may save their state as persistent indexes on this signal, so the list of
    // those is read after it.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current cell follow their records to the rows they sort into.
    const QModelIndexList before = persistentIndexList();
    std::vector<Eigen::Index> records;
    records.reserve(std::size_t(before.size()));
    // Rows are turned into record positions while order_ is still the old one; after _list the
    // same row would name another record.
    for (const QModelIndex& index : before) records.push_back(order_[std::size_t(index.row())]);
    _list(std::move(sorted));
    // The inverse of order_, sized for the whole result because a filter may have left records
    // out: with 4 records and order_ {2, 0} it becomes {1, -1, 0, -1}. Sorting keeps the same set
    // of records, so no saved index meets a -1.
    std::vector<int> row_of(std::size_t(result_->count), -1);
    for (std::size_t row = 0; row < order_.size(); ++row) row_of[std::size_t(order_[row])] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(row_of[std::size_t(records[std::size_t(i)])], before[i].column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ComfortResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !result_ ? 0 : int(order_.size());
}

int ComfortResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 19; }

QVariant ComfortResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !result_ || index.row() >= int(order_.size())) return {};
    // Answered before any row is built, since the lines below assemble all 19 values to show one
    // cell.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(left_aligned(index.column()) ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    const RowValues values = comfort_rows::result_row_values(*result_, order_[std::size_t(index.row())]);
    return comfort_rows::display_text(values[std::size_t(index.column())]);
}

QVariant ComfortResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < 19 ? QString::fromUtf16(comfort_rows::RESULT_HEADERS[std::size_t(section)])
                                            : QVariant();
    // Numbers the rows as displayed, from 1; this is not the EPW record number, which is column 1.
    return QString::number(section + 1);
}

}  // namespace tavoline
