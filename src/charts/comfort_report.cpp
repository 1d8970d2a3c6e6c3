/*
 * Turns a typed report value into text in two ways: value_text keeps the stored content,
 * shown_text gives the form meant for reading and hands the kinds it does not treat itself back to
 * value_text.
 */
#include "charts/comfort_report.h"

#include "core/text_format.h"

#include <cmath>

namespace tavoline::comfort_report {

QString value_text(const ReportValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return QString::number(*integer);
    // Drops the decimals and the sign option: 0.468 meant for two decimals stays "0.468".
    if (const auto* rounded = std::get_if<RoundedReal>(&value)) return value_text(rounded->value);
    if (const auto* worded = std::get_if<WordedText>(&value)) return worded->value;
    // An empty cell, as the workbook leaves one: "nan" would read back as text.
    const double real = std::get<double>(value);
    return std::isfinite(real) ? QString::fromStdString(text_format::py_repr(real)) : QString();
}

QString shown_text(const ReportValue& value) {
    if (const auto* worded = std::get_if<WordedText>(&value)) return worded->shown;
    const auto* real = std::get_if<double>(&value);
    if (real && !std::isfinite(*real)) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    const auto* rounded = std::get_if<RoundedReal>(&value);
    if (!rounded) return value_text(value);
    if (!std::isfinite(rounded->value)) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    // The precision comes from the value itself: 0.468 with two decimals and an explicit sign
    // gives "+0.47".
    return QString::asprintf(rounded->explicit_sign ? "%+.*f" : "%.*f", rounded->decimals, rounded->value);
}

}  // namespace tavoline::comfort_report
