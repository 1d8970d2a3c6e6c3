#include "ui/mpl_canvas.h"

#include "ui/figure_canvas.h"
#include "ui/nav_toolbar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace tavoline {

MplCanvas::MplCanvas(QWidget* parent, double dpi, bool toolbar)
    : QWidget(parent),
      canvas(new FigureCanvas(std::make_unique<plot::Figure>(6.4, 4.8, dpi), this)),
      figure(canvas->figure()),
      toolbar(toolbar ? new NavigationToolbar(canvas, this) : nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (this->toolbar != nullptr) {
        this->toolbar->setObjectName(QString::fromLatin1(TOOLBAR_NAME));
        // The toolbar took its margins and spacing before it had its name; the sheet's rules
        // for the name reach them only through a polish and a style change, as a theme switch
        // sends them.
        this->toolbar->style()->polish(this->toolbar);
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(this->toolbar, &change);
        layout->addWidget(this->toolbar);
    }
    layout->addWidget(canvas);
}

void MplCanvas::draw() { canvas->draw_idle(); }

void MplCanvas::clear_axes() {
    figure.clear();
    if (toolbar != nullptr) toolbar->reset_history();
}

}  // namespace tavoline
