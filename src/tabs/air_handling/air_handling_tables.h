#pragma once
// The state and process tables of the air-handling page and its process inspector: built,
// filled from the model in display units and read back, without widgets of the page.

#include "core/air_process.h"
#include "core/air_state.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class QTableView;
class QWidget;

namespace tavoline::air_handling_tables {

inline constexpr int STATE_COLUMNS = 10;
inline constexpr int PROCESS_COLUMNS = 16;
enum StateColumn { S_ID = 0, S_NAME = 1, S_SOURCE = 2, S_TDB = 3, S_RH = 4 };
enum ProcessColumn { P_ID = 0, P_NAME = 1, P_SENSIBLE = 7, P_LATENT = 8, P_FLOW = 15 };
inline constexpr char STALE_COLOR[] = "#e3a23b";

// The table label of a source; the code itself for an unknown one.
QString source_cn(const QString& source);

// The rows of one table: the ids of its states or processes in display order, each cell
// formatted from the managers only when it is shown, so that a network of many thousands of
// states keeps no text of its own. An entry reaches the page as `edited`; the cells keep
// showing the managers' values, which the page changes and then refills.
class AirTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The process table when `processes` is given, the state table otherwise.
    AirTableModel(const AirStateManager& states, const ProcessManager* processes, QObject* owner);

    void set_rows(std::vector<std::int64_t> ids, const QString& system);
    std::optional<std::int64_t> id_at(int row) const;
    int row_of(std::int64_t id) const;  // -1 for an id without a row

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An entry equal to the cell's text changes nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void edited(int row, int column, const QString& text);

private:
    QString state_text(const AirState& state, int column) const;
    QString process_text(const Process& process, int column) const;
    QVariant cell(int row, int column, int role) const;

    const AirStateManager& states_;
    const ProcessManager* processes_;
    std::vector<std::int64_t> ids_;
    std::unordered_map<std::int64_t, int> rows_;  // the first row of each id
    QString system_ = QStringLiteral("SI");
    QStringList headers_;  // in the units of system_; made once, not on every header paint
};

QTableView* create_state_table(QWidget* parent, const AirStateManager& states);
QTableView* create_process_table(QWidget* parent, const ProcessManager& processes);
AirTableModel& model_of(const QTableView& table);

// Refill; neither the managers nor the page hear of it. The selection is the caller's to set again.
void populate_state_table(QTableView& table, const std::vector<AirState*>& states, const QString& system);
void populate_process_table(QTableView& table, const std::vector<Process*>& processes, const QString& system);

// The id of a row; none for a row that is not there.
std::optional<std::int64_t> row_id(const QTableView& table, int row);
int row_of(const QTableView& table, std::int64_t id);

// The click order after the selection became `selected`: ids no longer selected leave it,
// newly selected ones are appended in ascending order.
void update_click_order(std::vector<std::int64_t>& order, std::vector<std::int64_t> selected);

// A cell entry as a number: trimmed, C locale; none for anything else.
std::optional<double> parse_number(const QString& text);

// The rich text of the inspector; names are escaped, since they come from users and files.
QString inspector_html(const Process* process, const AirStateManager& states, const QString& system);

}  // namespace tavoline::air_handling_tables
