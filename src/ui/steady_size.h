#pragma once
// Widgets whose text changes at every pointer move keep a size that only ever grows: a widget
// whose minimum and maximum sizes are equal does not ask its layout to run again when its text
// changes, so a new text repaints that widget alone instead of moving its neighbours.

class QAbstractButton;
class QLabel;
class QString;
class QWidget;

namespace tavoline {

// Fixes the widget's size to its size hint when that is larger than the size it holds.
void hold_size(QWidget& widget);

// Sets the text and holds a size that fits it. Measuring a text costs more than showing it, so
// a widget is measured once per shape of text: its digits taken as the font's widest digit,
// which fits every number of that shape.
void set_steady_text(QLabel& label, const QString& text);
void set_steady_text(QAbstractButton& button, const QString& text);

}  // namespace tavoline
