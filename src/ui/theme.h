#pragma once
// The two application style sheets. Both style the same widget classes with the same sizes
// and differ in colours; the light one leaves a few states to the platform style. Pages that
// paint their own cards or charts pick matching colours from the window's theme_mode.

#include <QString>

class QApplication;

namespace tavoline::theme {

inline constexpr char ACCENT[] = "#2d7ff9";
inline constexpr char ACCENT2[] = "#29e0c0";

extern const QString QSS_DARK;
extern const QString QSS_LIGHT;

// QSS_DARK for exactly "dark", QSS_LIGHT for any other mode.
void apply_theme(QApplication& app, const QString& mode = QStringLiteral("dark"));

}  // namespace tavoline::theme
