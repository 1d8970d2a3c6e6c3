#pragma once
// The two application style sheets. Both style the same widget classes with the same sizes
// and differ in colours; the light one leaves a few states to the platform style. Pages that
// paint their own cards or charts pick matching colours from the window's theme_mode.

#include <QString>

class QApplication;
class QWidget;

namespace tavoline::theme {

inline constexpr char ACCENT[] = "#2d7ff9";
inline constexpr char ACCENT2[] = "#29e0c0";

extern const QString QSS_DARK;
extern const QString QSS_LIGHT;

// QSS_DARK for exactly "dark", QSS_LIGHT for any other mode.
void apply_theme(QApplication& app, const QString& mode = QStringLiteral("dark"));

// A new application sheet restyles every widget the sheet ever styled, seen or not. Set aside
// before the sheet changes, the widgets of `root` in its window (not its open dialogs) are
// left out until restyle(root) styles them by the sheet of that moment; nothing in between
// may show them.
void set_aside(QWidget& root);
void restyle(QWidget& root);

}  // namespace tavoline::theme
