#include "ui/mpl_canvas.h"

#include "ui/figure_canvas.h"
#include "ui/nav_toolbar.h"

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
