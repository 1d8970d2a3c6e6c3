/*
 * Serves the rows of a shared, read-only report to a table view and sorts them without moving any
 * issue. order_ maps a displayed row to a report row, and report_row applies that map wherever a
 * row number comes in from the view. A new report and a header click both end in sort_rows, so a
 * chosen sort column outlives a change of report. Sorting first reduces the column to one integer
 * per row, so comparisons never touch the texts.
 */
#include "tabs/quality/quality_issue_model.h"

#include "tabs/quality/quality_view.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tavoline {
namespace {

using namespace quality_view;

// One number per row that orders `column` as the table sorts it.
std::vector<std::uint64_t> sort_keys(const QualityRows& issues, int column) {
    std::vector<std::uint64_t> keys(issues.size());
    switch (column) {
        case SEVERITY:
            for (std::size_t i = 0; i < issues.size(); ++i)
                keys[i] = std::uint64_t(data_quality::severity_rank(issues.text(i, &QualityIssue::severity)));
            return keys;
        // Clamping at 0 keeps a negative number from turning into a huge unsigned key.
        case COUNT:
            // Counts are never negative.
            for (std::size_t i = 0; i < issues.size(); ++i) keys[i] = std::uint64_t(std::max<std::int64_t>(issues.count(i), 0));
            return keys;
        case FIRST:
        case RECORDS:
            // By the first record; a row without records last.
            for (std::size_t i = 0; i < issues.size(); ++i) {
                const RecordIndices indices = issues.indices(i);
                // The largest key puts rows without records at the end in ascending order;
                // descending order brings them to the top.
                keys[i] = indices.empty() ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(indices.front());
            }
            return keys;
        default: {
            // Texts in code-point order, as the report orders them.
            const std::vector<std::uint32_t> ranks = issues.text_ranks(issue_text_member(column));
            // Widens the 32-bit ranks to the common key type.
            return {ranks.begin(), ranks.end()};
        }
    }
}

}  // namespace

// Starts with an empty report, so report_ is never null and the other methods read it unchecked.
QualityIssueModel::QualityIssueModel(QObject* parent)
    : QAbstractTableModel(parent), report_(std::make_shared<const QualityReport>()) {}

// A null report is shown as an empty one. The order is rebuilt inside the reset, because the old
// order_ may hold row numbers that the new report does not have.
void QualityIssueModel::set_report(std::shared_ptr<const QualityReport> report) {
    beginResetModel();
    report_ = report ? std::move(report) : std::make_shared<const QualityReport>();
    sort_rows();
    endResetModel();
}

// The row must be a displayed row of the current report; it is not checked here.
QualityIssue QualityIssueModel::issue(int row) const { return report_->issues[report_row(row)]; }

// A valid parent has no children, as Qt expects of a flat table.
int QualityIssueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(report_->issues.size());
}

int QualityIssueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ISSUE_COLUMNS; }

QVariant QualityIssueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ISSUE_COLUMNS) return {};
    const QualityRows& rows = report_->issues;
    const std::size_t row = report_row(index.row());
    switch (role) {
        case Qt::DisplayRole: return issue_cell_text(rows, row, index.column());
        case Qt::ToolTipRole: return literal_tooltip(issue_cell_text(rows, row, index.column()));
        case Qt::ForegroundRole:
            if (index.column() == SEVERITY) return severity_colour(rows.text(row, &QualityIssue::severity));
            return {};
        case Qt::TextAlignmentRole:
            // Columns up to COUNT are centred, so this depends on the order of the column
            // constants.
            return int(index.column() <= COUNT ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant QualityIssueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ISSUE_COLUMNS)
        return issue_headers()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Follows Qt's layout-change protocol: announce, reorder, move the persistent indices, announce
// again. Selection and current cell thus stay on the same issue, not on the same line of the
// table.
void QualityIssueModel::sort(int column, Qt::SortOrder order) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<std::size_t> held;  // report rows of the persistent indices
    held.reserve(std::size_t(persistent.size()));
    // Must be read before sort_rows replaces order_, while displayed rows still translate by the
    // old order.
    for (const QModelIndex& index : persistent) held.push_back(report_row(index.row()));

    // A column past the end counts as none, and sort_rows takes a negative column as report order.
    sort_column_ = column < ISSUE_COLUMNS ? column : -1;
    sort_order_ = order;
    sort_rows();

    if (!persistent.isEmpty()) {
        // The inverse of order_: with order_ {2, 0, 1}, shown_at is {1, 2, 0}, so an index held on
        // report row 0 moves to displayed row 1.
        std::vector<int> shown_at(report_->issues.size());
        for (int row = 0; row < rowCount(); ++row) shown_at[report_row(row)] = row;
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i)
            moved << index(shown_at[held[std::size_t(i)]], persistent[i].column());
        changePersistentIndexList(persistent, moved);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void QualityIssueModel::sort_rows() {
    // An empty order_ makes report_row return its argument, so report order needs no table.
    order_.clear();
    if (sort_column_ < 0) return;
    const auto& issues = report_->issues;
    const std::vector<std::uint64_t> keys = sort_keys(issues, sort_column_);
    struct Entry {
        std::uint64_t key;
        std::uint32_t row;
    };
    std::vector<Entry> entries(issues.size());
    for (std::size_t i = 0; i < issues.size(); ++i) entries[i] = {keys[i], std::uint32_t(i)};
    // Ties keep report order in either direction.
    const bool descending = sort_order_ == Qt::DescendingOrder;
    // std::sort is not stable, so the row number decides ties. Keys {7, 3, 7} give rows 1, 0, 2
    // ascending and 0, 2, 1 descending.
    std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
        return a.row < b.row;
    });
    order_.resize(issues.size());
    for (std::size_t i = 0; i < entries.size(); ++i) order_[i] = entries[i].row;
}

}  // namespace tavoline
