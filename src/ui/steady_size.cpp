#include "ui/steady_size.h"

#include <QWidget>

namespace tavoline {

void hold_size(QWidget& widget) {
    const QSize held = widget.minimumSize();
    const QSize wanted = widget.sizeHint().expandedTo(held);
    if (wanted != held || widget.maximumSize() != held) widget.setFixedSize(wanted);
}

}  // namespace tavoline
