/*
 * Adapts the page builder's number field for the comfort forms.
 */
#include "tabs/comfort/comfort_form_controls.h"

#include <QDoubleSpinBox>

namespace tavoline::comfort_forms {

QDoubleSpinBox* finished_spin(const char* name, const page_builder::DoubleSpinRange& range, QWidget* parent) {
    QDoubleSpinBox* box = page_builder::double_spin(QString::fromLatin1(name), range, parent);
    // With tracking on, typing 26 could report 2 first.
    box->setKeyboardTracking(false);
    return box;
}

}  // namespace tavoline::comfort_forms
