#pragma once
// Every number the program shows or writes as text goes through here: locale-free,
// correctly rounded, and in the forms that Python-compatible files and labels expect.

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace tavoline::text_format {

// Shown in place of a value that cannot be computed.
inline constexpr char16_t NOT_AVAILABLE[] = u"—";

// Python's repr()/str() of a float: shortest round trip, "25.0", "1e-05", "1e+16",
// "nan", "inf", "-inf". Exponent form below 1e-4 and from 1e16 in magnitude.
std::string py_repr(double value);

// Fixed decimals, like "%.*f" but correctly rounded from the exact binary value and
// independent of the locale; a negative value that rounds to zero keeps its sign ("-0.00").
// Non-finite values give "nan", "inf" and "-inf".
std::string fixed(double value, int decimals);

// fixed() for a value shown to a reader: one that rounds to zero reads without a sign ("0.00"),
// since the digits shown carry no sign; files that must match "%.*f" keep using fixed().
std::string fixed_shown(double value, int decimals);

// C's "%.*g" (default precision 6), locale-free: "99.9", "1e+09", "0.0001", "nan".
std::string format_g(double value, int precision = 6);

// Plain decimal without exponent and without trailing zeros, shortest round trip:
// 99.9 -> "99.9", 999999999 -> "999999999", 0.999 -> "0.999", 1e-7 -> "0.0000001".
std::string plain_decimal(double value);

// An integer with a comma between groups of three digits: 8760 -> "8,760", -1234567 -> "-1,234,567".
std::string group_thousands(std::int64_t value);

// "1月" … "12月": the month as every page, table and chart names it; `month` from 1.
QString month_label(int month);
const QStringList& month_labels();

// Python's round(value, ndigits): half to even on the decimal value nearest to the double
// (round(2.5) == 2, round(0.125, 2) == 0.12, round(2.675, 2) == 2.67). Non-finite stays as is.
double round_half_even(double value, int ndigits = 0);

// Python's int() of a float: truncation toward zero. The value must be finite and in range.
std::int64_t truncate_to_int(double value);

// QString forms of the text functions, for user-visible texts.
// Whether a shown line may end before text[i]: at blanks and beside CJK characters, never inside
// a run of Latin letters, digits and signs (a number, a unit, a file name), nor between a number
// and the unit after it, nor before closing or after opening punctuation.
bool may_break_before(QStringView text, qsizetype i);

// `text` in lines whose advance is at most `width`, broken greedily where may_break_before
// allows, blanks at the breaks dropped. A piece that has no such point and is wider than a line
// stays whole on a line of its own; the caller decides whether it shrinks.
QStringList wrap_lines(QStringView text, double width, const std::function<double(QStringView)>& advance);

inline QString q(const std::string& ascii) { return QString::fromLatin1(ascii.data(), qsizetype(ascii.size())); }
inline QString qfixed(double value, int decimals) { return q(fixed(value, decimals)); }
inline QString qfixed_shown(double value, int decimals) { return q(fixed_shown(value, decimals)); }
inline QString qgrouped(std::int64_t value) { return q(group_thousands(value)); }
inline QString qplain(double value) { return q(plain_decimal(value)); }
// A value as a page shows it: fixed decimals, NOT_AVAILABLE for one that is not finite.
inline QString qshown(double value, int decimals) {
    return std::isfinite(value) ? qfixed(value, decimals) : QString::fromUtf16(NOT_AVAILABLE);
}
// The same with its unit, which NOT_AVAILABLE goes without: "12.5 °C", "—".
inline QString qshown(double value, int decimals, QStringView unit) {
    return std::isfinite(value) ? qfixed(value, decimals).append(unit) : QString::fromUtf16(NOT_AVAILABLE);
}

}  // namespace tavoline::text_format
