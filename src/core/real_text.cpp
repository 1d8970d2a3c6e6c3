/*
 * Turns a text into a double in two steps: a regular expression decides whether the trimmed text
 * is a number at all, then std::from_chars converts the part after the sign. Results outside the
 * range of doubles are settled separately.
 */
#include "core/real_text.h"

#include <QRegularExpression>

#include <charconv>
#include <limits>
#include <string>

namespace tavoline::real_text {
namespace {

const QRegularExpression& grammar() {
    // Captures: sign, magnitude, exponent sign.
    static const QRegularExpression re(
        QStringLiteral(R"(^([+-]?)((?:\d+\.?\d*|\.\d+)(?:[eE]([+-]?)\d+)?|nan|inf|infinity)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

std::optional<double> parse(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 4096) return std::nullopt;
    const QRegularExpressionMatch m = grammar().match(trimmed);
    if (!m.hasMatch()) return std::nullopt;
    // The sign is kept apart because from_chars takes no leading plus; it is put back at the end,
    // so "-0" gives -0.0.
    const bool negative = m.capturedView(1) == u"-";
    const std::string magnitude = m.capturedView(2).toLatin1().toStdString();

    double value = 0.0;
    const char* first = magnitude.data();
    const char* last = first + magnitude.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The exponent's sign tells underflow from overflow; without one, a whole part of zeros.
        const std::size_t point = magnitude.find('.');
        const bool has_exponent = magnitude.find_first_of("eE") != std::string::npos;
        // Without an exponent, "0." followed by 400 zeros and a 1 has its first nonzero digit
        // after the point and underflows, while a 1 with 400 zeros has no point (npos) and
        // overflows.
        const bool underflow = has_exponent ? m.capturedView(3) == u"-"
                                            : magnitude.find_first_not_of('0') >= point;
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace tavoline::real_text
