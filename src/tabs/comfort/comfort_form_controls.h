#pragma once
// The number field the comfort forms share.

#include "ui/page_builder.h"

namespace tavoline::comfort_forms {

// A spin box that reports its value once, when typing ends, not on every keystroke.
QDoubleSpinBox* finished_spin(const char* name, const page_builder::DoubleSpinRange& range, QWidget* parent);

}  // namespace tavoline::comfort_forms
