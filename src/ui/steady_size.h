#pragma once
// Widgets whose text changes at every pointer move keep a size that only ever grows: a widget
// whose minimum and maximum sizes are equal does not ask its layout to run again when its text
// changes, so a new text repaints that widget alone instead of moving its neighbours.

class QWidget;

namespace tavoline {

// Fixes the widget's size to its size hint when that is larger than the size it holds.
void hold_size(QWidget& widget);

}  // namespace tavoline
