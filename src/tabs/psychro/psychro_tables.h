#pragma once
// The property tables of the psychrometric page: a column model that formats a cell only
// when the view asks for it, the non-modal table dialog with its fixed-string filter, sorting,
// clipboard copy and CSV export, and the mark comparison with its differences to M1.

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <Eigen/Core>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace tavoline {

class Prompts;

namespace psychro_tables {

// How a column shows its values: as text, "%d", or fixed decimals.
struct CellFormat {
    enum class Kind : unsigned char { Text, Integer, Fixed, SignedFixed } kind = Kind::Text;
    int decimals = 2;
};
using Column = std::variant<QStringList, Eigen::ArrayXd>;

// The display text of a value; "—" for a value that does not fit its format (not finite).
QString format_cell(const Column& column, int row, const CellFormat& format);

extern const QStringList TABLE_COLUMNS;
extern const QStringList DELTA_HEADERS;

// Header line and rows joined by tabs, lines by LF, no final line end.
QString clipboard_text(const QStringList& headers, const std::vector<QStringList>& rows);
// UTF-8 with a byte-order mark, commas, quotes only where needed, CR LF after every row.
QByteArray csv_bytes(const QStringList& headers, const std::vector<QStringList>& rows);
// The path with ".csv" appended unless it ends in it, in any case.
QString with_csv_suffix(const QString& path);

}  // namespace psychro_tables

class StateTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StateTableModel(QStringList headers, QObject* parent = nullptr);

    // Resets the model; replaces the headers only when given.
    void set_columns(std::vector<psychro_tables::Column> columns, std::vector<psychro_tables::CellFormat> formats,
                     std::optional<QStringList> headers = std::nullopt);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the formatted text; Qt::UserRole: the raw value (a number, NaN kept, or text).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    std::vector<psychro_tables::Column> columns_;
    std::vector<psychro_tables::CellFormat> formats_;
    int rows_ = 0;
};

// Sorts numbers by value (not computed last) and texts by text; filters by a fixed string.
class StateTableProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

class StateTableDialog : public QDialog {
    Q_OBJECT
public:
    StateTableDialog(QWidget* parent, Prompts& prompts, const QString& first_tab = QStringLiteral("逐时数据"));

    // One row per record; the properties at p_kPa, or at the reference of the station
    // pressures when none is given.
    void set_data(const QStringList& time_labels, const std::vector<std::int64_t>& record_numbers,
                  const Eigen::ArrayXd& tdb, const Eigen::ArrayXd& rh, const Eigen::ArrayXd& pressure_pa,
                  const QString& period_text, std::optional<double> p_kPa = std::nullopt);

    // The header and the rows as displayed (after filter and sort).
    std::vector<QStringList> displayed_rows() const;
    QStringList headers() const;

    void _copy();
    void _export_csv();

    QLineEdit* search = nullptr;
    QTabWidget* tabs = nullptr;
    StateTableModel* model = nullptr;
    StateTableProxy* proxy = nullptr;
    QTableView* table = nullptr;
    QLabel* cnt = nullptr;

protected:
    // The count line: the rows the filter lets through, of all rows, then `after_count`.
    void _set_count_text(const QString& after_count);
    Prompts& prompts_;

private:
    void _show_count();
    QString count_text_;
};

class MarkedPointsDialog : public StateTableDialog {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(Eigen::Index)> locate;
        std::function<void(Eigen::Index)> remove;
        std::function<void()> clear;
    };
    MarkedPointsDialog(QWidget* parent, Prompts& prompts, Actions actions);

    void set_marked_data(const QStringList& labels, const QStringList& time_labels,
                         const std::vector<std::int64_t>& record_numbers, const Eigen::ArrayXd& tdb,
                         const Eigen::ArrayXd& rh, const Eigen::ArrayXd& pressure_pa, double p_kPa);

    // The 0-based record of a displayed row, or of the first selected row without one.
    std::optional<Eigen::Index> _selected_source_index(std::optional<int> row = std::nullopt) const;
    void _locate_row(int row);
    void _remove_selected();

    StateTableModel* delta_model = nullptr;
    QTableView* delta_table = nullptr;

private:
    Actions actions_;
};

}  // namespace tavoline
