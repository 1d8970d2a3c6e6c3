#pragma once
// The hourly rows of a comfort result: the 19 columns that the hourly table and the CSV and
// XLSX reports share, so that a report and the screen cannot disagree. Values stay typed;
// only the table formats them.

#include "core/comfort_calculation.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <variant>

namespace tavoline {

using RowValue = std::variant<QString, std::int64_t, double>;
using RowValues = std::array<RowValue, 19>;

namespace comfort_rows {

extern const std::array<const char16_t*, 19> RESULT_HEADERS;
QStringList result_headers();

// The values of the analysed record at position p.
RowValues result_row_values(const ComfortResult& result, Eigen::Index p);

QString quality_code_text(RecordStatus status);
// What a filter matches: texts as they are, integers in decimal, numbers as their shortest
// round-trip text ("nan" for NaN).
QString text_form(const RowValue& value);
// "—" for a non-finite number, "%.2f" for other numbers.
QString display_text(const RowValue& value);
// Strict weak order: numbers by value with non-finite ones last, texts by code point, and
// values of different kinds by their text forms.
bool value_less(const RowValue& a, const RowValue& b);

}  // namespace comfort_rows
}  // namespace tavoline
