/*
 * Parses colour texts into RGBA values and turns them back into Qt colours and hex strings. The
 * text constructor normalises case and spaces, then tries one notation after another and throws
 * ValueError when none fits. Numeric results go through rgb, which clamps the channels, while
 * cycle numbers and "tab:" names share one ten-entry table through cycle_color.
 */
#include "charts/plot/color.h"

#include "core/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tavoline::plot {

namespace {

// Entry i here and entry i of kTabNames are the same colour, so both must keep the same order:
// "tab:red" is found at index 3 and yields 0xd62728.
constexpr unsigned kCycle[10] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
constexpr const char* kTabNames[10] = {"blue", "orange", "green", "red", "purple",
                                       "brown", "pink", "gray", "olive", "cyan"};

struct Letter {
    char c;
    double r, g, b;
};
constexpr Letter kLetters[] = {{'b', 0, 0, 1},       {'g', 0, 0.5, 0},       {'r', 1, 0, 0},
                               {'c', 0, 0.75, 0.75}, {'m', 0.75, 0, 0.75},   {'y', 0.75, 0.75, 0},
                               {'k', 0, 0, 0},       {'w', 1, 1, 1}};

// Accepts lower-case digits only, which suffices because the constructor lowers the text first; -1
// marks a character that is no hex digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Color from_rgb24(unsigned v) {
    return Color::rgb(((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0);
}

[[noreturn]] void bad_color(const QString& color_spec) {
    throw ValueError(QStringLiteral("无效的颜色：%1").arg(color_spec));
}

}  // namespace

Color::Color(const char* color_spec) : Color(QString::fromUtf8(color_spec)) {}

Color::Color(const QString& spec_in) {
    const QString color_spec = spec_in.trimmed().toLower();
    const std::string s = color_spec.toStdString();
    if (s == "none") {
        kind_ = Kind::None;
        return;
    }
    if (!s.empty() && s[0] == '#') {
        const std::string h = s.substr(1);
        std::vector<int> d;
        for (char c : h) {
            const int v = hex_digit(c);
            if (v < 0) bad_color(spec_in);
            d.push_back(v);
        }
        double ch[4] = {0, 0, 0, 1};
        if (d.size() == 3 || d.size() == 4) {
            // Multiplying by 17 equals writing the digit twice, so "f" becomes 255 and "8" becomes
            // 136 (0x88). Without a fourth digit the alpha stays at its preset 1.
            for (std::size_t i = 0; i < d.size(); ++i) ch[i] = (d[i] * 17) / 255.0;
        } else if (d.size() == 6 || d.size() == 8) {
            for (std::size_t i = 0; i < d.size() / 2; ++i) ch[i] = (d[2 * i] * 16 + d[2 * i + 1]) / 255.0;
        } else {
            bad_color(spec_in);
        }
        *this = rgb(ch[0], ch[1], ch[2], ch[3]);
        return;
    }
    // At least one digit is required, so a lone "c" falls through to the letter table and "cyan"
    // to the named colours.
    if (s.size() >= 2 && s[0] == 'c' && std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int n = 0;
        std::from_chars(s.data() + 1, s.data() + s.size(), n);
        *this = cycle_color(n);
        return;
    }
    if (s.size() == 1) {
        for (const auto& l : kLetters) {
            if (l.c == s[0]) {
                *this = rgb(l.r, l.g, l.b);
                return;
            }
        }
    }
    if (s.rfind("tab:", 0) == 0) {
        for (int i = 0; i < 10; ++i) {
            if (s.substr(4) == kTabNames[i] || (i == 7 && s.substr(4) == "grey")) {
                *this = cycle_color(i);
                return;
            }
        }
        // The prefix commits the text to this table, so an unknown name fails here and is not
        // tried as another notation.
        bad_color(spec_in);
    }
    double grey = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), grey);
    // The whole text must be consumed for it to count as a grey level, so a number with trailing
    // characters goes on to the named colours.
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) {
        // The negated test also rejects NaN, which from_chars accepts as a number.
        if (!(grey >= 0.0 && grey <= 1.0)) bad_color(spec_in);
        *this = rgb(grey, grey, grey);
        return;
    }
    if (!s.empty() && QColor::isValidColorName(color_spec)) {
        *this = Color(QColor::fromString(color_spec));
        return;
    }
    bad_color(spec_in);
}

Color::Color(const QColor& c) {
    if (!c.isValid()) {
        kind_ = Kind::None;
        return;
    }
    kind_ = Kind::Rgba;
    r_ = c.redF();
    g_ = c.greenF();
    b_ = c.blueF();
    a_ = c.alphaF();
}

Color Color::none() {
    Color c;
    c.kind_ = Kind::None;
    return c;
}

Color Color::rgb(double r, double g, double b, double a) {
    Color c;
    c.kind_ = Kind::Rgba;
    c.r_ = std::clamp(r, 0.0, 1.0);
    c.g_ = std::clamp(g, 0.0, 1.0);
    c.b_ = std::clamp(b, 0.0, 1.0);
    c.a_ = std::clamp(a, 0.0, 1.0);
    return c;
}

Color Color::with_alpha(double a) const {
    // Unset and "none" stay as they are, so giving an opacity never turns them into a painting
    // colour.
    if (kind_ != Kind::Rgba) return *this;
    Color c = *this;
    c.a_ = std::clamp(a, 0.0, 1.0);
    return c;
}

QColor Color::qcolor(double alpha_override) const {
    if (kind_ != Kind::Rgba) return QColor(0, 0, 0, 0);
    // A negative, NaN or infinite override means the colour's own opacity, and an override above 1
    // counts as 1.
    const double a = (alpha_override >= 0.0 && std::isfinite(alpha_override)) ? std::min(alpha_override, 1.0) : a_;
    // Rounded like the 8-bit channels of a raster image.
    return QColor(int(std::lround(r_ * 255.0)), int(std::lround(g_ * 255.0)), int(std::lround(b_ * 255.0)),
                  int(std::lround(a * 255.0)));
}

QString Color::hex() const {
    // Unset and "none" carry no channels of their own and come out as "#000000".
    const QColor c = qcolor(1.0);
    return c.name(QColor::HexRgb);
}

Color cycle_color(int index) {
    // The double modulo keeps negative numbers in the table: -1 % 10 is -1, which becomes 9, the
    // last entry; 13 gives 3.
    return from_rgb24(kCycle[((index % 10) + 10) % 10]);
}

}  // namespace tavoline::plot
