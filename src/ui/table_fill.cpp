#include "ui/table_fill.h"

#include <QEvent>
#include <QHeaderView>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVariant>

#include <algorithm>

namespace tavoline::table_fill {
namespace {

// A section that fits its contents is measured again, every row of it, whenever the header
// lays itself out: a theme switch does that several times over for every table of the program,
// shown or not. The sections built to fit are held instead at a width fitted once: at a fill,
// at a change of one of their items, and once after a change of style or font, when the table
// is in sight (a table out of sight is fitted when it is shown).
constexpr char FITTED[] = "tavoline_fitted_sections";

std::vector<int> fitted_sections(const QHeaderView& header) {
    std::vector<int> sections;
    const QList<int> held = header.property(FITTED).value<QList<int>>();
    for (int s = 0; s < header.count(); ++s)
        if (header.sectionResizeMode(s) == QHeaderView::ResizeToContents || held.contains(s)) sections.push_back(s);
    return sections;
}

bool is_fitted(const QHeaderView& header, int section) {
    return header.sectionResizeMode(section) == QHeaderView::ResizeToContents ||
           header.property(FITTED).value<QList<int>>().contains(section);
}

// The width (height) a section's head and cells need.
int needed_size(const QTableWidget& table, const QHeaderView& header, int section) {
    // Public on the item view; the table's override measures the rows as its header does.
    const auto& view = static_cast<const QAbstractItemView&>(table);
    const int cells = header.orientation() == Qt::Horizontal ? view.sizeHintForColumn(section) : view.sizeHintForRow(section);
    return std::max(header.sectionSizeHint(section), cells);
}

void fit(const QTableWidget& table, QHeaderView& header, int section) {
    header.resizeSection(section, std::max(header.minimumSectionSize(), needed_size(table, header, section)));
}

// The fitted sections of a header stay as they are until fit_all fits them.
void hold_fitted(QHeaderView& header) {
    QList<int> held;
    for (int s : fitted_sections(header)) {
        header.setSectionResizeMode(s, QHeaderView::Interactive);
        held.push_back(s);
    }
    if (!held.isEmpty()) header.setProperty(FITTED, QVariant::fromValue(held));
}

// Fitted, the width a section's head and texts need; otherwise its present width.
int fitted_width(const QTableWidget& table, int section) {
    const QHeaderView& header = *table.horizontalHeader();
    if (!is_fitted(header, section)) return header.sectionSize(section);
    return needed_size(table, header, section);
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
    if (header.stretchLastSection() && last >= 1 && is_fitted(header, last)) {
        const int need = fitted_width(table, last);
        bool others_as_wide = true;
        for (int c = 0; c < last && others_as_wide; ++c)
            others_as_wide = is_fitted(header, c) && header.sectionSize(c) >= need;  // just fitted
        if (others_as_wide) smallest = std::max(base, need);
    }
    if (header.minimumSectionSize() != smallest) header.setMinimumSectionSize(smallest);
}

void fit_all(QTableWidget& table) {
    table.ensurePolished();
    for (QHeaderView* header : {table.verticalHeader(), table.horizontalHeader()})
        for (int s : fitted_sections(*header)) fit(table, *header, s);
    keep_last_column_whole(table);
}

// Fits a filled table again once its measures may have changed: after a change of style or
// font (many in a row coalesce), when it is shown after such a change or a fill out of sight,
// and an item changed after the fill fits its own column and row.
class Refitter : public QObject {
public:
    explicit Refitter(QTableWidget& table) : QObject(&table), table_(table) {
        setObjectName(QLatin1String(NAME));
        table.installEventFilter(this);
        connect(&table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            if (filling) return;
            for (QHeaderView* header : {table_.horizontalHeader(), table_.verticalHeader()}) {
                const int section = header->orientation() == Qt::Horizontal ? item->column() : item->row();
                if (is_fitted(*header, section)) fit(table_, *header, section);
            }
        });
    }
    static Refitter& of(QTableWidget& table) {
        // Named, as a class without its own meta-object cannot be told apart by its type.
        QObject* found = table.findChild<QObject*>(QLatin1String(NAME), Qt::FindDirectChildrenOnly);
        return found ? *static_cast<Refitter*>(found) : *new Refitter(table);
    }
    // Now when the table is in sight, else when it is shown.
    void refit() {
        stale_ = true;
        if (!table_.isVisible() || queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(this, [this] { fit_if_stale(); }, Qt::QueuedConnection);
    }
    bool filling = false;
    void fit_now() {
        stale_ = false;
        fit_all(table_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &table_) {
            const QEvent::Type type = event->type();
            if (type == QEvent::StyleChange || type == QEvent::FontChange) refit();
            else if (type == QEvent::Show && stale_) fit_now();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr char NAME[] = "tavoline_table_refitter";
    void fit_if_stale() {
        queued_ = false;
        if (stale_ && table_.isVisible()) fit_now();
    }
    QTableWidget& table_;
    bool stale_ = false;
    bool queued_ = false;
};

}  // namespace

void fill(QTableWidget& table, int rows, const std::function<Row(int row)>& make_row) {
    const bool sorting = table.isSortingEnabled();
    // Updates may be off only because a parent has them off (a tab widget changing pages
    // while a page catches up on being shown); written back, that would become the table's
    // own, and nothing would lift it when the parent's updates return.
    const bool pause_updates = table.updatesEnabled();
    table.setSortingEnabled(false);
    if (pause_updates) table.setUpdatesEnabled(false);
    table.setRowCount(0);
    hold_fitted(*table.horizontalHeader());
    hold_fitted(*table.verticalHeader());
    // Each item set is a change of the table's data; the fill fits the table once at its end.
    Refitter& refitter = Refitter::of(table);
    refitter.filling = true;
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
    refitter.filling = false;
    if (table.isVisible()) refitter.fit_now();
    else refitter.refit();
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
