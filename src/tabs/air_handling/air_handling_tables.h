#pragma once
// The state and process tables of the air-handling page and its process inspector: built,
// filled from the model in display units and read back, without widgets of the page.

#include "core/air_process.h"
#include "core/air_state.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QTableWidget;
class QWidget;

namespace tavoline::air_handling_tables {

inline constexpr int STATE_COLUMNS = 10;
inline constexpr int PROCESS_COLUMNS = 16;
enum StateColumn { S_ID = 0, S_NAME = 1, S_SOURCE = 2, S_TDB = 3, S_RH = 4 };
enum ProcessColumn { P_ID = 0, P_NAME = 1, P_SENSIBLE = 7, P_LATENT = 8, P_FLOW = 15 };
inline constexpr char STALE_COLOR[] = "#e3a23b";

// The table label of a source; the code itself for an unknown one.
QString source_cn(const QString& source);

QTableWidget* create_state_table(QWidget* parent);
QTableWidget* create_process_table(QWidget* parent);

// Refill without signals; they change neither the model nor its selection.
void populate_state_table(QTableWidget& table, const std::vector<AirState*>& states, const QString& system);
void populate_process_table(QTableWidget& table, const std::vector<Process*>& processes,
                            const AirStateManager& states, const QString& system);

// The id in column 0 of a row; none for an empty row.
std::optional<std::int64_t> row_id(const QTableWidget& table, int row);
int row_of(const QTableWidget& table, std::int64_t id);

// The click order after the selection became `selected`: ids no longer selected leave it,
// newly selected ones are appended in ascending order.
void update_click_order(std::vector<std::int64_t>& order, std::vector<std::int64_t> selected);

// A cell entry as a number: trimmed, C locale; none for anything else.
std::optional<double> parse_number(const QString& text);

// The rich text of the inspector; names are escaped, since they come from users and files.
QString inspector_html(const Process* process, const AirStateManager& states, const QString& system);

}  // namespace tavoline::air_handling_tables
