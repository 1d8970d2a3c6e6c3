#pragma once
// The two style sheets. Both style the same widget classes with the same sizes
// and differ in colours; the light one leaves a few states to the platform style. Pages that
// paint their own cards or charts pick matching colours from the window's theme_mode.

#include <QSet>
#include <QString>

class QApplication;
class QWidget;

namespace tavoline::theme {

inline constexpr char ACCENT[] = "#2d7ff9";
inline constexpr char ACCENT2[] = "#29e0c0";

extern const QString QSS_DARK;
extern const QString QSS_LIGHT;

// The application carries both sheets at once and each window the theme it is styled by:
// changing the theme restyles each widget once, where a new application sheet would restyle a
// widget once for every widget above it.
//
// Every window follows QSS_DARK for exactly "dark" mode, QSS_LIGHT for any other; windows
// opened later follow it too. switch_theme leaves the widgets of the trees under `later` as
// they are until restyle(root) brings them up to date; nothing in between may show them. A
// page a stack (a tab widget's, for one) keeps out of sight in a window on screen is
// restyled by itself when it is next shown.
void apply_theme(QApplication& app, const QString& mode = QStringLiteral("dark"));
void switch_theme(QApplication& app, const QString& mode, const QSet<QWidget*>& later);
void restyle(QWidget& root);

// "dark" or "light": the theme `widget`'s window is styled by; empty before it is polished.
QString mode_of(const QWidget& widget);

}  // namespace tavoline::theme
