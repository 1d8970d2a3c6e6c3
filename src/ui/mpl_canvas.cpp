#include "ui/mpl_canvas.h"

#include "ui/figure_canvas.h"
#include "ui/nav_toolbar.h"

#include <QVBoxLayout>

namespace tavoline {

const QString MplCanvas::TOOLBAR_STYLE = QStringLiteral(
    "QToolBar{background:#161a24;border:0;padding:2px;spacing:4px;}"
    "QToolButton{background:transparent;color:#cdd3df;border-radius:4px;padding:3px;}"
    "QToolButton:hover{background:#2a2f3e;}");

MplCanvas::MplCanvas(QWidget* parent, double dpi, bool toolbar)
    : QWidget(parent),
      canvas(new FigureCanvas(std::make_unique<plot::Figure>(6.4, 4.8, dpi), this)),
      figure(canvas->figure()),
      toolbar(toolbar ? new NavigationToolbar(canvas, this) : nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (this->toolbar != nullptr) {
        this->toolbar->setStyleSheet(TOOLBAR_STYLE);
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
