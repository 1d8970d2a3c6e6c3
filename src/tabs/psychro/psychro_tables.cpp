/*
 * Shows moist-air states in dialogs with a table that can be filtered, sorted, copied and written
 * to CSV. A dialog computes the derived properties at one pressure and hands the model typed
 * columns, each with a cell format; a proxy between model and view does the filtering and sorting.
 * The model gives each cell twice, as formatted text for reading and as a raw value for sorting.
 * Copy and export take the formatted text through the proxy, so they follow its rows and order.
 * The dialog for marked points fills the same table first, then adds a second one with the
 * differences from the first mark.
 */
#include "tabs/psychro/psychro_tables.h"

#include "charts/plot_psychro.h"
#include "core/csv_io.h"
#include "core/file_io.h"
#include "core/text_format.h"
#include "ui/prompts.h"
#include "tabs/psychro/psychro_chart_interaction.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <string>

namespace tavoline {
namespace psychro_tables {

// The order is tied to the column and format lists in set_data, which match it by position. The
// record number must stay at index 1, where _selected_source_index reads it back.
const QStringList TABLE_COLUMNS{
    QStringLiteral("月-日 时刻"),   QStringLiteral("EPW记录"),      QStringLiteral("干球温度 (°C)"),
    QStringLiteral("含湿量 (g/kg)"), QStringLiteral("湿球温度 (°C)"), QStringLiteral("相对湿度 (%)"),
    QStringLiteral("焓 (kJ/kg)"),    QStringLiteral("露点温度 (°C)"), QStringLiteral("比容 (m³/kg)"),
    QStringLiteral("EPW站压 (kPa)"), QStringLiteral("图表参考压力 (kPa)")};

// Same order as the columns set_marked_data passes to the delta model.
const QStringList DELTA_HEADERS{QStringLiteral("比较"),       QStringLiteral("ΔDBT (°C)"),  QStringLiteral("ΔW (g/kg)"),
                                QStringLiteral("ΔRH (%)"),    QStringLiteral("Δh (kJ/kg)"), QStringLiteral("ΔDPT (°C)")};

// The row must lie within a numeric column, which is read unchecked here; a text column gives an
// empty string past its end. The Text kind is handled before the finite test, so a NaN in such a
// column is written out as a number would be, while the other kinds show the not-available text.
QString format_cell(const Column& column, int row, const CellFormat& f) {
    if (const auto* texts = std::get_if<QStringList>(&column)) return texts->value(row);
    const double v = std::get<Eigen::ArrayXd>(column)(row);
    if (f.kind == CellFormat::Kind::Text) return text_format::q(text_format::py_repr(v));
    if (!std::isfinite(v)) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    switch (f.kind) {
        case CellFormat::Kind::Integer:
            return QString::fromStdString(std::to_string(text_format::truncate_to_int(v)));
        case CellFormat::Kind::SignedFixed:
            return psychro_chart_interaction::signed_num(v, f.decimals);
        default:
            return text_format::qfixed(v, f.decimals);
    }
}

// Cells are joined without quoting, so they must hold no tab or line break. Headings a, b and one
// row 1, 2 give "a⇥b", a line break and "1⇥2", with no break at the end.
QString clipboard_text(const QStringList& headers, const std::vector<QStringList>& rows) {
    QStringList lines{headers.join(u'\t')};
    for (const QStringList& row : rows) lines << row.join(u'\t');
    return lines.join(u'\n');
}

QByteArray csv_bytes(const QStringList& headers, const std::vector<QStringList>& rows) {
    // Every cell is the program's own text: labels, record numbers and formatted numbers.
    csv_io::Writer csv;
    csv.add_row(headers);
    for (const QStringList& row : rows) csv.add_row(row);
    return csv.bytes();
}

QString with_csv_suffix(const QString& path) {
    // The case is ignored, so "a.CSV" stays as it is, while "a.txt" becomes "a.txt.csv".
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".csv");
}

}  // namespace psychro_tables

using psychro_tables::CellFormat;
using psychro_tables::Column;

StateTableModel::StateTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

// Replaces the whole content at once. The row count is the length of the first column, so the
// others must be at least as long. Headings change only when given.
void StateTableModel::set_columns(std::vector<Column> columns, std::vector<CellFormat> formats,
                                  std::optional<QStringList> headers) {
    // The reset pair has to enclose every change to columns and row count: views and the proxy
    // drop their old indexes and read the new sizes afterwards.
    beginResetModel();
    columns_ = std::move(columns);
    formats_ = std::move(formats);
    // A short format list is filled up with default formats, so data() can index formats_ with any
    // valid column.
    formats_.resize(columns_.size());
    if (headers) headers_ = std::move(*headers);
    rows_ = 0;
    if (!columns_.empty()) {
        rows_ = std::visit([](const auto& c) { return int(c.size()); }, columns_.front());
    }
    endResetModel();
}

// A flat table: cells have no children, so a valid parent has no rows, and likewise no columns.
int StateTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int StateTableModel::columnCount(const QModelIndex& parent) const {
    // The larger of the two counts keeps the headings visible while there are no columns. With 11
    // headings and no data the answer is 11, and data() returns nothing for them.
    return parent.isValid() ? 0 : int(std::max<std::size_t>(columns_.size(), std::size_t(headers_.size())));
}

QVariant StateTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.column()) >= columns_.size() || index.row() >= rows_) return {};
    const Column& column = columns_[std::size_t(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return psychro_tables::format_cell(column, index.row(), formats_[std::size_t(index.column())]);
        // The raw value, which StateTableProxy::lessThan sorts by. It keeps full precision where
        // the display text is rounded.
        case Qt::UserRole:
            if (const auto* texts = std::get_if<QStringList>(&column)) return texts->value(index.row());
            return std::get<Eigen::ArrayXd>(column)(index.row());
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return {};
    }
}

QVariant StateTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The header view asks for this when a new heading is clicked, so the first click on a column
    // sorts upwards.
    if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return headers_.value(section);
    return section + 1;
}

bool StateTableProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Raw values rather than text: 9.5 comes before 10.2, whereas as text "10.2" would come first.
    const QVariant a = sourceModel()->data(left, Qt::UserRole);
    const QVariant b = sourceModel()->data(right, Qt::UserRole);
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // NaN counts as greater than any number. Testing the left side first makes two NaNs equal,
        // as neither is then less than the other; a sort needs that consistency.
        if (std::isnan(x)) return false;  // not computed: last
        if (std::isnan(y)) return true;
        return x < y;
    }
    return a.toString() < b.toString();
}

namespace {

// A read-only table of states. The last column takes the spare width, so that the header is
// sections from edge to edge and no bare header background shows past them: the theme styles
// the sections, not the header behind them.
QTableView* new_state_view(QWidget* parent, QAbstractItemModel* model) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setAlternatingRowColors(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

}  // namespace

// Not modal, so the main window stays usable while the table is open, and kept on top so that a
// click there does not cover it.
StateTableDialog::StateTableDialog(QWidget* parent, Prompts& prompts, const QString& first_tab)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), prompts_(prompts) {
    setWindowTitle(QStringLiteral("数据点属性"));
    resize(1080, 600);
    setModal(false);
    auto* root = new QVBoxLayout(this);
    auto* filter_row = new QHBoxLayout();
    filter_row->addWidget(new QLabel(QStringLiteral("筛选:"), this));
    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("search"));
    search->setPlaceholderText(QStringLiteral("输入月日时、EPW记录号或属性值…"));
    filter_row->addWidget(search, 1);
    root->addLayout(filter_row);

    model = new StateTableModel(psychro_tables::TABLE_COLUMNS, this);
    proxy = new StateTableProxy(this);
    proxy->setSourceModel(model);
    // With -1 the filter looks in all columns, and a row stays when any of its cells matches.
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    table = new_state_view(this, proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Enabling sorting sorts at once by the column the indicator is on. Setting it to none first
    // keeps the rows in the order they were given until a heading is clicked.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    tabs = new QTabWidget(this);
    tabs->addTab(table, first_tab);
    root->addWidget(tabs, 1);

    auto* bottom = new QHBoxLayout();
    cnt = new QLabel(QStringLiteral("—"), this);
    cnt->setStyleSheet(QStringLiteral("color: #7a8597; font-size: 11px;"));
    bottom->addWidget(cnt);
    bottom->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("复制当前页到剪贴板"), this);
    auto* csv = new QPushButton(QStringLiteral("导出当前页 CSV"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {copy, csv, close}) {
        // Buttons in a QDialog are auto-default, so without this Enter in the filter field would
        // press one of them.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    root->addLayout(bottom);

    // A fixed string, never a pattern: "(" or "." in the filter mean themselves.
    connect(search, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);
    // Slots run in the order they were connected; placed earlier, this one would count the rows of
    // the previous filter text.
    connect(search, &QLineEdit::textChanged, this, &StateTableDialog::_show_count);  // after the filter
    connect(copy, &QPushButton::clicked, this, &StateTableDialog::_copy);
    connect(csv, &QPushButton::clicked, this, &StateTableDialog::_export_csv);
    // Hiding keeps the dialog with its data and filter text, ready to be shown or filled again.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

// All arrays must have one entry per time label, as the labels set the row count. Station pressure
// comes in Pa, the reference pressure in kPa; without the latter it is derived from the station
// pressures.
void StateTableDialog::set_data(const QStringList& time_labels, const std::vector<std::int64_t>& record_numbers,
                                const Eigen::ArrayXd& tdb, const Eigen::ArrayXd& rh, const Eigen::ArrayXd& pressure_pa,
                                const QString& period_text, std::optional<double> p_kPa) {
    setWindowTitle(QStringLiteral("数据点属性 — %1").arg(period_text));
    const double p = p_kPa ? *p_kPa
                           : psychro_chart::reference_pressure_kpa(
                                 std::span<const double>(pressure_pa.data(), std::size_t(pressure_pa.size())));
    // One pressure serves all rows, so the derived values belong to the chart's reference pressure
    // and not to each hour's station pressure. The last two columns show both for comparison, for
    // example 101325 Pa as 101.325 kPa.
    const StateTableColumns props = psychro_chart::compute_state_table(tdb, rh, ChosenPressureKPa{p});
    // Numeric columns are arrays of doubles, so the record numbers are converted; the Integer
    // format shows them without decimals.
    Eigen::ArrayXd records(Eigen::Index(record_numbers.size()));
    for (std::size_t i = 0; i < record_numbers.size(); ++i) records(Eigen::Index(i)) = double(record_numbers[i]);
    const CellFormat f2{CellFormat::Kind::Fixed, 2};
    const CellFormat f3{CellFormat::Kind::Fixed, 3};
    model->set_columns({time_labels, records, tdb, props.W_gkg, props.WBT, rh, props.H, props.DPT, props.Volume,
                        Eigen::ArrayXd(pressure_pa / 1000.0), Eigen::ArrayXd::Constant(tdb.size(), p)},
                       {CellFormat{}, CellFormat{CellFormat::Kind::Integer}, f2, f2, f2, f2, f2, f2, f3, f3, f3});
    table->resizeColumnsToContents();
    _set_count_text(QStringLiteral(" 个有效小时 · ") + period_text);
}

// The text after the number is stored, because each change of the filter writes the whole label
// anew.
void StateTableDialog::_set_count_text(const QString& after_count) {
    count_text_ = after_count;
    _show_count();
}

// With 8760 rows and no filter the label gives the total alone; with 120 of them left it gives
// both numbers. This also replaces a notice left by a copy or an export.
void StateTableDialog::_show_count() {
    const int all = model->rowCount();
    const int shown = proxy->rowCount();
    const QString count = shown == all ? text_format::qgrouped(all)
                                       : QStringLiteral("筛选出 %1 / %2").arg(text_format::qgrouped(shown), text_format::qgrouped(all));
    cnt->setText(count + count_text_);
}

// The model counts its headings even without columns, so an empty table still yields a full
// heading row.
QStringList StateTableDialog::headers() const {
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c) out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

std::vector<QStringList> StateTableDialog::displayed_rows() const {
    std::vector<QStringList> rows;
    rows.reserve(std::size_t(proxy->rowCount()));
    // Going through the proxy gives just the rows that pass the filter, in their sorted order and
    // as formatted text, so the values carry the table's rounding.
    for (int r = 0; r < proxy->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < proxy->columnCount(); ++c) cells << proxy->index(r, c).data().toString();
        rows.push_back(std::move(cells));
    }
    return rows;
}

void StateTableDialog::_copy() {
    const std::vector<QStringList> rows = displayed_rows();
    QApplication::clipboard()->setText(psychro_tables::clipboard_text(headers(), rows));
    cnt->setText(QStringLiteral("已复制 %1 行到剪贴板").arg(rows.size()));
}

void StateTableDialog::_export_csv() {
    QString path = prompts_.save_file_name(this, QStringLiteral("导出属性表"), QStringLiteral("psychrometric_properties.csv"),
                                           QStringLiteral("CSV (*.csv)"));
    // No path chosen: nothing is written and the count label stays.
    if (path.isEmpty()) return;
    path = psychro_tables::with_csv_suffix(path);
    const std::vector<QStringList> rows = displayed_rows();
    try {
        file_io::write_file(path, psychro_tables::csv_bytes(headers(), rows));
    } catch (const file_io::WriteError& e) {
        prompts_.message(this, QMessageBox::Warning, QStringLiteral("导出失败"),
                         QStringLiteral("无法写入文件：%1\n%2").arg(path, e.reason()));
        // Leaves before the success text below, so a failed write never reports exported rows.
        return;
    }
    // The path is filled in last: a "%1" within a file name would otherwise be taken for a
    // placeholder by a later arg().
    cnt->setText(QStringLiteral("已导出 %1 行：%2").arg(rows.size()).arg(path));
}

MarkedPointsDialog::MarkedPointsDialog(QWidget* parent, Prompts& prompts, Actions actions)
    : StateTableDialog(parent, prompts, QStringLiteral("标记点属性")), actions_(std::move(actions)) {
    delta_model = new StateTableModel(psychro_tables::DELTA_HEADERS, this);
    delta_table = new_state_view(this, delta_model);
    tabs->addTab(delta_table, QStringLiteral("相对 M1 变化量"));

    auto* actions_row = new QHBoxLayout();
    auto* remove = new QPushButton(QStringLiteral("删除表中选中标记"), this);
    auto* clear = new QPushButton(QStringLiteral("清除全部标记"), this);
    for (QPushButton* b : {remove, clear}) {
        b->setAutoDefault(false);
        actions_row->addWidget(b);
    }
    actions_row->addStretch(1);
    // The cast holds because the base constructor installs a QVBoxLayout on the dialog; a
    // different layout there has to be followed here.
    static_cast<QVBoxLayout*>(layout())->addLayout(actions_row);

    // The view shows the proxy, so this is a row in filtered and sorted order, which _locate_row
    // expects.
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { _locate_row(index.row()); });
    connect(remove, &QPushButton::clicked, this, &MarkedPointsDialog::_remove_selected);
    connect(clear, &QPushButton::clicked, this, [this] {
        // Each action may be left empty; calling an empty std::function would throw.
        if (actions_.clear) actions_.clear();
    });
}

void MarkedPointsDialog::set_marked_data(const QStringList& labels, const QStringList& time_labels,
                                         const std::vector<std::int64_t>& record_numbers, const Eigen::ArrayXd& tdb,
                                         const Eigen::ArrayXd& rh, const Eigen::ArrayXd& pressure_pa, double p_kPa) {
    QStringList rows;
    // A missing time label becomes an empty string, so there is one row per mark whatever the
    // length of time_labels.
    for (int i = 0; i < labels.size(); ++i) rows << QStringLiteral("%1 · %2").arg(labels[i], time_labels.value(i));
    set_data(rows, record_numbers, tdb, rh, pressure_pa, QStringLiteral("标记点比较"), p_kPa);
    // Title and count text are set after set_data, which writes its own versions of both.
    setWindowTitle(QStringLiteral("标记点属性与比较（%1）").arg(labels.size()));
    _set_count_text(QStringLiteral(" 个持久标记 · 双击一行可在图中定位"));
    const Eigen::Index n = tdb.size();
    // The differences need a first entry, and v(0) must not be read from an empty array. Clearing
    // the columns leaves the headings in place.
    if (n == 0) {
        delta_model->set_columns({}, {});
        return;
    }
    const StateTableColumns props = psychro_chart::compute_state_table(tdb, rh, ChosenPressureKPa{p_kPa});
    QStringList names;
    for (const QString& label : labels) names << QStringLiteral("%1 − M1").arg(label);
    // Subtracts the first mark's value from each entry: 20 and 26.5 give 0 and 6.5. If the first
    // value is NaN the whole column becomes NaN and shows as not available. The explicit ArrayXd
    // evaluates the result at once, since a column stores an array and not an Eigen expression.
    const auto delta = [](const Eigen::ArrayXd& v) { return Eigen::ArrayXd(v - v(0)); };
    const CellFormat s2{CellFormat::Kind::SignedFixed, 2};
    delta_model->set_columns({names, delta(tdb), delta(props.W_gkg), delta(rh), delta(props.H), delta(props.DPT)},
                             {CellFormat{}, s2, s2, s2, s2, s2});
    delta_table->resizeColumnsToContents();
}

// Takes a row of the proxy, or the selected row when none is given, and returns the zero-based
// record. It reads the number back from the cell, so it stays right under any sort or filter: a
// row showing 25 gives record 24.
std::optional<Eigen::Index> MarkedPointsDialog::_selected_source_index(std::optional<int> row) const {
    if (!row) {
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        if (selected.isEmpty()) return std::nullopt;
        row = selected.front().row();
    }
    bool ok = false;
    const int number = proxy->index(*row, 1).data().toString().toInt(&ok);
    // A row outside the table yields empty text, which fails to parse and ends here, so no action
    // runs.
    if (!ok) return std::nullopt;
    return Eigen::Index(number) - 1;
}

void MarkedPointsDialog::_locate_row(int row) {
    if (const auto record = _selected_source_index(row); record && actions_.locate) actions_.locate(*record);
}

void MarkedPointsDialog::_remove_selected() {
    if (const auto record = _selected_source_index(); record && actions_.remove) actions_.remove(*record);
}

}  // namespace tavoline
