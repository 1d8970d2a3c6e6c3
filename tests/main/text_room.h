#pragma once
// Finds the texts a window shows without the room to show them: each visible label, button,
// check box, radio button, group title, tab, header section, spin box, combo box and line edit
// is measured with its own font against the rectangle its style paints the text in.
//
// A text that its widget shortens on purpose, ending in an ellipsis and carrying the whole
// text in a tooltip, has the room it needs.

#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace tavoline::test {

struct CutText {
    QString widget;  // class, object name and the named ancestors that tell where it sits
    QString part;    // which text of the widget: "text", "item 3", "section 2", "tab 1", ...
    QString text;
    QSize needed;
    QSize room;
};

// Every cut text under `root` that is visible on screen.
std::vector<CutText> cut_texts(const QWidget& root);

// One line per cut text, for a failure message.
QString describe(const CutText& cut);

// The class, the object name and the names of the nearest named ancestors: where a widget sits.
QString widget_name(const QWidget& widget);

}  // namespace tavoline::test
