#include "ui/table_fill.h"

#include <QEvent>
#include <QHeaderView>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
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

// The fitted sections of a header stay as they are until they are fitted again.
void hold_fitted(QHeaderView& header) {
    QList<int> held;
    for (int s : fitted_sections(header)) {
        header.setSectionResizeMode(s, QHeaderView::Interactive);
        held.push_back(s);
    }
    if (!held.isEmpty()) header.setProperty(FITTED, QVariant::fromValue(held));
}

// A stretched last column gets the room the others leave, however little: its head was cut to
// its first characters where the table was narrow. Where every other column is at least as
// wide as the last one needs, the header's smallest section may be that width without
// changing any other column, and the table scrolls to it instead. `last_need` is the width the
// last section's head and texts need, just measured.
void keep_last_column_whole(QTableWidget& table, int last_need) {
    QHeaderView& header = *table.horizontalHeader();
    // The header's own smallest section, kept from before the first fill raised it.
    static constexpr char BASE[] = "tavoline_base_minimum_section";
    if (!header.property(BASE).isValid()) header.setProperty(BASE, header.minimumSectionSize());
    const int base = header.property(BASE).toInt();
    const int last = table.columnCount() - 1;
    int smallest = base;
    if (header.stretchLastSection() && last >= 1 && is_fitted(header, last)) {
        bool others_as_wide = true;
        for (int c = 0; c < last && others_as_wide; ++c)
            others_as_wide = is_fitted(header, c) && header.sectionSize(c) >= last_need;  // just fitted
        if (others_as_wide) smallest = std::max(base, last_need);
    }
    if (header.minimumSectionSize() != smallest) header.setMinimumSectionSize(smallest);
}

// What each fitted section needs, in the order of fitted_sections.
struct Needs {
    std::vector<int> rows;
    std::vector<int> columns;
};

Needs measure(QTableWidget& table) {
    table.ensurePolished();
    Needs needs;
    // A row's height may depend on its columns' widths: measured before they change.
    for (int s : fitted_sections(*table.verticalHeader())) needs.rows.push_back(needed_size(table, *table.verticalHeader(), s));
    for (int s : fitted_sections(*table.horizontalHeader()))
        needs.columns.push_back(needed_size(table, *table.horizontalHeader(), s));
    return needs;
}

void resize_to(QHeaderView& header, const std::vector<int>& needs) {
    const std::vector<int> sections = fitted_sections(header);
    for (std::size_t k = 0; k < sections.size() && k < needs.size(); ++k)
        header.resizeSection(sections[k], std::max(header.minimumSectionSize(), needs[k]));
}

// Each section measured once: the last one's need also decides the smallest section.
void apply(QTableWidget& table, const Needs& needs) {
    resize_to(*table.verticalHeader(), needs.rows);
    resize_to(*table.horizontalHeader(), needs.columns);
    keep_last_column_whole(table, needs.columns.empty() ? 0 : needs.columns.back());
}

// Everything the measure of the same items reads besides them: the fonts, the room the style
// leaves around a cell's text and a head's, and what the headers show.
QString measures(const QTableWidget& table) {
    QStyleOptionViewItem cell;
    cell.initFrom(&table);
    cell.features = QStyleOptionViewItem::HasDisplay;
    const QSize cell_room = table.style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), &table);
    QString key = table.font().key() + u'|' + QString::number(cell_room.width()) + u'x' +
                  QString::number(cell_room.height()) + u'|' + QString::number(int(table.showGrid()));
    for (const QHeaderView* header : {table.horizontalHeader(), table.verticalHeader()}) {
        QStyleOptionHeader head;
        head.initFrom(header);
        head.orientation = header->orientation();
        const QSize head_room = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &head, QSize(), header);
        key += u'|' + header->font().key() + u'|' + QString::number(head_room.width()) + u'x' +
               QString::number(head_room.height()) + u'|' +
               QString::number(int(header->isSortIndicatorShown())) + u'|' + QString::number(header->count());
    }
    return key;
}

// The needs measured under one set of measures.
struct Measured {
    QString measures;
    Needs needs;
};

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
            fits_.clear();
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
    void forget_fits() { fits_.clear(); }
    // A theme switch and its way back change a table's measures and restore them: what the same
    // items measured under the same measures is taken up again rather than measured anew.
    void fit_now() {
        stale_ = false;
        // Rows fitted to their texts depend on the columns' widths as well.
        if (!fitted_sections(*table_.verticalHeader()).empty()) {
            apply(table_, measure(table_));
            return;
        }
        QString now = measures(table_);
        const auto known = std::find_if(fits_.begin(), fits_.end(), [&](const Measured& m) { return m.measures == now; });
        if (known != fits_.end()) {
            apply(table_, known->needs);
            return;
        }
        // One for each theme.
        if (fits_.size() == 2) fits_.erase(fits_.begin());
        fits_.push_back({std::move(now), measure(table_)});
        apply(table_, fits_.back().needs);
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
    std::vector<Measured> fits_;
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
    refitter.forget_fits();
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
