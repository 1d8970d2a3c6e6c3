#include "core/text_format.h"

#include "core/errors.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace tavoline::text_format {

namespace {

// Doubles need at most 309 integer digits; a fixed text adds the decimals, sign and point.
std::string to_chars_fixed(double value, int decimals) {
    std::string buffer(static_cast<std::size_t>(320 + decimals), '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}

std::string non_finite_text(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

double from_text(std::string_view text) {
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

// Rounds the exact decimal text of a value (optional '-', digits, '.', digits) to a multiple
// of 10^places, ties to even: Python's round() with a negative ndigits.
std::string round_integer_places(const std::string& text, int places) {
    const bool negative = text.front() == '-';
    const std::string body = text.substr(negative ? 1 : 0);
    const auto point = body.find('.');
    const std::string int_part = body.substr(0, point);
    const std::string frac_part = point == std::string::npos ? std::string() : body.substr(point + 1);
    if (static_cast<std::size_t>(places) > int_part.size()) return "0";

    const std::size_t keep = int_part.size() - static_cast<std::size_t>(places);
    std::string kept = int_part.substr(0, keep);
    const std::string dropped = int_part.substr(keep) + frac_part;
    const bool rest_zero = dropped.find_first_not_of('0', 1) == std::string::npos;
    const bool last_odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    const bool up = dropped[0] > '5' || (dropped[0] == '5' && (!rest_zero || last_odd));
    if (up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    if (kept.empty()) kept.push_back('0');
    return (negative ? "-" : "") + kept + std::string(static_cast<std::size_t>(places), '0');
}

}  // namespace

std::string py_repr(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    // Both notations of to_chars give the shortest round-trip digits; its scientific form
    // already writes the exponent as Python does ("1e-05", "1e+16").
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    int exponent = 0;
    const std::string_view exponent_text = sci.substr(sci.find('e') + 1);
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    if (exponent < -4 || exponent >= 16) return std::string(sci);

    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string out(buffer, result.ptr);
    if (out.find('.') == std::string::npos) out.append(".0");
    return out;
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return non_finite_text(value);
    return to_chars_fixed(value, decimals < 0 ? 0 : decimals);
}

std::string fixed_shown(double value, int decimals) {
    std::string text = fixed(value, decimals);
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

std::string format_g(double value, int precision) {
    if (!std::isfinite(value)) return non_finite_text(value);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      precision < 1 ? 1 : precision);
    return std::string(buffer, result.ptr);
}

std::string plain_decimal(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string group_thousands(std::int64_t value) {
    // Through the unsigned magnitude, so that the most negative value has no overflow.
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

QString month_label(int month) { return QStringLiteral("%1月").arg(month); }

const QStringList& month_labels() {
    static const QStringList labels = [] {
        QStringList out;
        for (int m = 1; m <= 12; ++m) out << month_label(m);
        return out;
    }();
    return labels;
}

double round_half_even(double value, int ndigits) {
    if (!std::isfinite(value) || value == 0.0) return value;
    // Past these, every double is already integral to the asked place, or rounds to zero.
    if (ndigits > 323) return value;
    if (ndigits < -308) return std::copysign(0.0, value);
    if (ndigits == 0) {
        // To whole numbers the tie is exact on the binary value: no decimal text needed, which
        // matters to the file writer's millions of calls.
        const double floor = std::floor(value);
        const double diff = value - floor;  // exact
        const bool up = diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0);
        return std::copysign(up ? floor + 1.0 : floor, value);
    }
    if (ndigits >= 0) return std::copysign(from_text(to_chars_fixed(value, ndigits)), value);
    // The exact decimal expansion of a double ends within 1074 places.
    const std::string exact = to_chars_fixed(value, 1074);
    return std::copysign(from_text(round_integer_places(exact, -ndigits)), value);
}

std::int64_t truncate_to_int(double value) {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    const double t = std::trunc(value);
    if (!std::isfinite(t) || t >= limit || t < -limit) {
        throw ValueError(QStringLiteral("数值超出整数范围：%1").arg(q(py_repr(value))));
    }
    return static_cast<std::int64_t>(t);
}

namespace {

bool wide(QChar c) { return c.unicode() >= 0x1100; }
// Signs a line never starts with, and ones it never ends with.
bool closing(QChar c) { return QStringView(u"，。、；：！？）」』】》％℃,.;:!?)]}%").contains(c); }
bool opening(QChar c) { return QStringView(u"（「『【《([{").contains(c); }
bool starts_unit(QChar c) { return (c.isLetter() && !wide(c)) || QStringView(u"°%µ℃％").contains(c); }

}  // namespace

bool may_break_before(QStringView text, qsizetype i) {
    if (i <= 0 || i >= text.size()) return false;
    const QChar before = text[i - 1], at = text[i];
    if (at.isLowSurrogate()) return false;
    if (before.isSpace() || at.isSpace()) {
        // The blanks between a number and its unit hold them together.
        qsizetype first = i - 1, last = i;
        while (first >= 0 && text[first].isSpace()) --first;
        while (last < text.size() && text[last].isSpace()) ++last;
        return !(first >= 0 && last < text.size() && text[first].isDigit() && starts_unit(text[last]));
    }
    if (closing(at) || opening(before)) return false;
    return wide(before) || wide(at);
}

QStringList wrap_lines(QStringView text, double width, const std::function<double(QStringView)>& advance) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (true) {
        while (start < n && text[start].isSpace()) ++start;
        if (start >= n && !lines.isEmpty()) return lines;
        const QStringView rest = text.mid(start);
        if (start >= n || advance(rest.trimmed()) <= width) {
            lines << rest.trimmed().toString();
            return lines;
        }
        qsizetype end = n;
        bool found = false;
        for (qsizetype b = start + 1; b < n; ++b) {
            if (!may_break_before(text, b)) continue;
            const bool fits = advance(text.mid(start, b - start).trimmed()) <= width;
            if (!fits && found) break;
            end = b;
            found = true;
            if (!fits) break;  // the first piece alone is wider than a line
        }
        lines << text.mid(start, end - start).trimmed().toString();
        if (end >= n) return lines;
        start = end;
    }
}

}  // namespace tavoline::text_format
