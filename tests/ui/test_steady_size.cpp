// Texts that change at every pointer move: the widget holds a fixed size that fits every text it
// was given, and never shrinks, whatever the digits.

#include "ui/steady_size.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

namespace tavoline {
namespace {

template <class W>
void expect_fits_each(W& widget) {
    // Numbers of one shape with narrow and wide digits, signs, and longer shapes; a shorter
    // text after a longer one must not shrink the widget.
    const QStringList texts{QStringLiteral("DBT 11.11°C"),   QStringLiteral("DBT 88.88°C"),
                            QStringLiteral("DBT 40.00°C"),   QStringLiteral("DBT -7.47°C"),
                            QStringLiteral("DBT 111.11°C"),  QStringLiteral("DBT 1.0°C"),
                            QStringLiteral("DBT 5.00°C"),    QStringLiteral("DBT —°C"),
                            QStringLiteral("x=1.1 y=1.1"),   QStringLiteral("x=100.000 y=0.008")};
    QSize before(0, 0);  // a widget never shown starts at a default size of no meaning
    for (const QString& text : texts) {
        set_steady_text(widget, text);
        EXPECT_EQ(widget.text(), text);
        EXPECT_EQ(widget.minimumSize(), widget.maximumSize()) << text.toStdString();
        EXPECT_GE(widget.width(), widget.sizeHint().width()) << text.toStdString();
        EXPECT_GE(widget.height(), widget.sizeHint().height()) << text.toStdString();
        EXPECT_GE(widget.width(), before.width()) << text.toStdString();
        before = widget.size();
    }
}

TEST(SteadyText, TheHeldSizeFitsEveryTextAndNeverShrinks) {
    QLabel label;
    expect_fits_each(label);
    QToolButton button;
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    expect_fits_each(button);
}

TEST(SteadyText, ALargerFontIsMeasuredAgain) {
    QLabel label;
    set_steady_text(label, QStringLiteral("W 12.34 g/kg"));
    const int small = label.width();
    QFont big = label.font();
    big.setPointSizeF(big.pointSizeF() * 3);
    label.setFont(big);
    set_steady_text(label, QStringLiteral("W 56.78 g/kg"));
    EXPECT_GT(label.width(), small);
    EXPECT_GE(label.width(), label.sizeHint().width());
}

}  // namespace
}  // namespace tavoline
