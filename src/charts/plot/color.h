#pragma once
// Colours as the charts name them.

#include <QColor>
#include <QString>

namespace tavoline::plot {

// A colour given by a chart: "#rrggbb", "#rgb", "#rrggbbaa", a grey level ("0.8"), a named colour
// ("white", "k", "tab:blue"), "none", or "C0" … "C9" (the default colour cycle). A
// default-constructed colour means "not given", so that each artist can pick its own default.
class Color {
public:
    Color() = default;
    // Implicit on purpose: options read best as `.color = "#d62728"`. Throws ValueError.
    Color(const char* color_spec);      // NOLINT(google-explicit-constructor)
    Color(const QString& color_spec);   // NOLINT(google-explicit-constructor)
    Color(const QColor& color);   // NOLINT(google-explicit-constructor)

    static Color none();
    static Color rgb(double r, double g, double b, double a = 1.0);

    bool is_set() const { return kind_ != Kind::Unset; }
    bool is_none() const { return kind_ == Kind::None; }
    // A colour that paints something (given, not "none", not fully transparent).
    bool paints() const { return kind_ == Kind::Rgba && a_ > 0.0; }

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return kind_ == Kind::Rgba ? a_ : 0.0; }

    // This colour, or `fallback` when it was not given.
    Color or_else(const Color& fallback) const { return is_set() ? *this : fallback; }
    Color with_alpha(double a) const;
    // The colour to paint; a finite `alpha` replaces the colour's own opacity (an artist's
    // opacity wins over its colours'). "none" and unset colours give a transparent colour.
    QColor qcolor(double alpha_override = -1.0) const;
    // "#rrggbb" of the colour, ignoring its opacity.
    QString hex() const;

    bool operator==(const Color& other) const = default;

private:
    enum class Kind : unsigned char { Unset, None, Rgba };
    Kind kind_ = Kind::Unset;
    double r_ = 0.0, g_ = 0.0, b_ = 0.0, a_ = 1.0;
};

// Colour number `index` of the default cycle (the ten "tab" colours), as "C0" … "C9" name them.
Color cycle_color(int index);

}  // namespace tavoline::plot
