#pragma once
// The chart widget of the pages: one figure, the canvas that shows it and, on request, the
// navigation toolbar above it.

#include "charts/plot/figure.h"

#include <QString>
#include <QWidget>

namespace tavoline {

class FigureCanvas;
class NavigationToolbar;

class MplCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MplCanvas(QWidget* parent = nullptr, double dpi = 100.0, bool toolbar = false);

    // The toolbar's object name, by which the theme's style sheets colour it.
    static constexpr char TOOLBAR_NAME[] = "chartToolbar";

    // Renders the figure when the event loop is next idle (requests before then cost one).
    void draw();
    // Clears the whole figure: every axes, colour bar and text. The toolbar's history goes too,
    // since it speaks of the axes that are gone.
    void clear_axes();

    FigureCanvas* const canvas;
    plot::Figure& figure;
    // None when made without toolbar.
    NavigationToolbar* const toolbar;
};

}  // namespace tavoline
