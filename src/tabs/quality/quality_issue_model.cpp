#include "tabs/quality/quality_issue_model.h"

#include "tabs/quality/quality_view.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tavoline {
namespace {

using namespace quality_view;

// The stored text of a text column.
const QString& text_of(const QualityIssue& issue, int column) {
    switch (column) {
        case SEVERITY: return issue.severity;
        case CATEGORY: return issue.category;
        case VARIABLE: return issue.variable;
        case FIRST: return issue.first;
        case REASON: return issue.reason;
        default: return issue.handling;
    }
}

// Negative, zero or positive as `a` sorts before, with or after `b` in `column`.
int compare_cells(const QualityIssue& a, const QualityIssue& b, int column) {
    const auto three_way = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto first_record = [](const QualityIssue& issue) {
        return issue.indices.empty() ? std::numeric_limits<std::int64_t>::max() : issue.indices.front();
    };
    switch (column) {
        case SEVERITY: return three_way(data_quality::severity_rank(a.severity), data_quality::severity_rank(b.severity));
        case COUNT: return three_way(a.count, b.count);
        case FIRST:
        case RECORDS: return three_way(first_record(a), first_record(b));
        default: return text_of(a, column).compare(text_of(b, column));
    }
}

}  // namespace

QualityIssueModel::QualityIssueModel(QObject* parent)
    : QAbstractTableModel(parent), report_(std::make_shared<const QualityReport>()) {}

void QualityIssueModel::set_report(std::shared_ptr<const QualityReport> report) {
    beginResetModel();
    report_ = report ? std::move(report) : std::make_shared<const QualityReport>();
    sort_rows();
    endResetModel();
}

const QualityIssue& QualityIssueModel::issue(int row) const { return report_->issues[report_row(row)]; }

int QualityIssueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(report_->issues.size());
}

int QualityIssueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ISSUE_COLUMNS; }

QVariant QualityIssueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ISSUE_COLUMNS) return {};
    const QualityIssue& row = issue(index.row());
    switch (role) {
        case Qt::DisplayRole: return issue_cell_text(row, index.column());
        case Qt::ToolTipRole: return literal_tooltip(issue_cell_text(row, index.column()));
        case Qt::ForegroundRole:
            if (index.column() == SEVERITY) return severity_colour(row.severity);
            return {};
        case Qt::TextAlignmentRole:
            return int(index.column() <= COUNT ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant QualityIssueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ISSUE_COLUMNS)
        return issue_headers()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void QualityIssueModel::sort(int column, Qt::SortOrder order) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<std::size_t> held;  // report rows of the persistent indices
    held.reserve(std::size_t(persistent.size()));
    for (const QModelIndex& index : persistent) held.push_back(report_row(index.row()));

    sort_column_ = column < ISSUE_COLUMNS ? column : -1;
    sort_order_ = order;
    sort_rows();

    if (!persistent.isEmpty()) {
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
    order_.clear();
    if (sort_column_ < 0) return;
    const auto& issues = report_->issues;
    order_.resize(issues.size());
    std::iota(order_.begin(), order_.end(), std::uint32_t(0));
    const int column = sort_column_;
    const bool descending = sort_order_ == Qt::DescendingOrder;
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare_cells(issues[a], issues[b], column);
        return descending ? c > 0 : c < 0;
    });
}

}  // namespace tavoline
