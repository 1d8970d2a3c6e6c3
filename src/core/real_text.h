#pragma once
// Numbers in the text files that come with weather data (design-day files, station lists),
// read the way those files' own tools read them.

#include <QStringView>

#include <optional>

namespace tavoline::real_text {

// A real number as Python's float() reads it: blanks around it ignored, an optional sign,
// decimals with an optional exponent, or "nan", "inf", "infinity" in any case. Beyond the
// range of doubles it overflows to infinity and underflows to zero. None for any other text,
// an empty one included. Digit separators ("1_0") are not accepted.
std::optional<double> parse(QStringView text);

}  // namespace tavoline::real_text
