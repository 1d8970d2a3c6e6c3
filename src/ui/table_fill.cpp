#include "ui/table_fill.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace tavoline::table_fill {
namespace {

// The sections of a header that fit their contents keep their sizes while it lives, and fit
// their contents again when it goes.
class HeldFitting {
public:
    explicit HeldFitting(QHeaderView& header) : header_(header) {
        for (int s = 0; s < header.count(); ++s)
            if (header.sectionResizeMode(s) == QHeaderView::ResizeToContents) sections_.push_back(s);
        for (int s : sections_) header.setSectionResizeMode(s, QHeaderView::Interactive);
    }
    ~HeldFitting() {
        // One mode for the whole header fits it in one pass; section by section, each change
        // would measure every section given back before it again.
        if (!sections_.empty() && int(sections_.size()) == header_.count()) {
            header_.setSectionResizeMode(QHeaderView::ResizeToContents);
            return;
        }
        for (int s : sections_) header_.setSectionResizeMode(s, QHeaderView::ResizeToContents);
    }
    HeldFitting(const HeldFitting&) = delete;
    HeldFitting& operator=(const HeldFitting&) = delete;

private:
    QHeaderView& header_;
    std::vector<int> sections_;
};

// Fitted, the width a section's head and texts need; otherwise its present width.
int fitted_width(const QTableWidget& table, int section) {
    const QHeaderView& header = *table.horizontalHeader();
    if (header.sectionResizeMode(section) != QHeaderView::ResizeToContents) return header.sectionSize(section);
    // Public on the item view; the table's override measures the rows as its header does.
    const int cells = static_cast<const QAbstractItemView&>(table).sizeHintForColumn(section);
    return std::max(header.sectionSizeHint(section), cells);
}

// A stretched last column gets the room the others leave, however little: its head was cut to
// its first characters where the table was narrow. Where every other column is at least as
// wide as the last one needs, the header's smallest section may be that width without
// changing any other column, and the table scrolls to it instead.
void keep_last_column_whole(QTableWidget& table) {
    QHeaderView& header = *table.horizontalHeader();
    // The header's own smallest section, kept from before the first fill raised it.
    static constexpr char BASE[] = "tavoline_base_minimum_section";
    if (!header.property(BASE).isValid()) header.setProperty(BASE, header.minimumSectionSize());
    const int base = header.property(BASE).toInt();
    const int last = table.columnCount() - 1;
    int smallest = base;
    if (header.stretchLastSection() && last >= 1 && header.sectionResizeMode(last) == QHeaderView::ResizeToContents) {
        const int need = fitted_width(table, last);
        bool others_as_wide = true;
        for (int c = 0; c < last && others_as_wide; ++c)
            others_as_wide = header.sectionResizeMode(c) == QHeaderView::ResizeToContents && fitted_width(table, c) >= need;
        if (others_as_wide) smallest = std::max(base, need);
    }
    if (header.minimumSectionSize() != smallest) header.setMinimumSectionSize(smallest);
}

}  // namespace

void fill(QTableWidget& table, int rows, const std::function<Row(int row)>& make_row) {
    const bool sorting = table.isSortingEnabled();
    // Updates may be off only because a parent has them off (a tab widget changing pages
    // while a page catches up on being shown); written back, that would become the table's
    // own, and nothing would lift it when the parent's updates return.
    const bool pause_updates = table.updatesEnabled();
    table.setSortingEnabled(false);
    if (pause_updates) table.setUpdatesEnabled(false);
    // The old rows go before the sections are held, so that giving them back measures the new
    // rows alone.
    table.setRowCount(0);
    {
        const HeldFitting columns(*table.horizontalHeader());
        const HeldFitting row_heights(*table.verticalHeader());
        table.setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            const Row items = make_row(r);
            for (int c = 0; c < int(items.size()); ++c) {
                if (c < table.columnCount()) {
                    if (items[std::size_t(c)] != nullptr) table.setItem(r, c, items[std::size_t(c)]);
                } else {
                    delete items[std::size_t(c)];
                }
            }
        }
    }
    keep_last_column_whole(table);
    if (pause_updates) table.setUpdatesEnabled(true);
    table.setSortingEnabled(sorting);
}

void fill_texts(QTableWidget& table, const std::vector<QStringList>& rows) {
    fill(table, int(rows.size()), [&rows](int r) {
        Row items;
        for (const QString& text : rows[std::size_t(r)]) items.push_back(new QTableWidgetItem(text));
        return items;
    });
}

}  // namespace tavoline::table_fill
