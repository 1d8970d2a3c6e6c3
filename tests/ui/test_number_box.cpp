// The number boxes every page makes keep an out-of-range number as typed and refuse it in view;
// what they always refused (a letter, a decimal too many) they still refuse at the keystroke.

#include "ui/number_box.h"
#include "ui/page_builder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace tavoline {
namespace {

namespace pb = page_builder;

// Types into the box as a user does after selecting its number.
void type(QAbstractSpinBox& box, const QString& text) {
    // The selection makes the first key replace the old number; a suffix such as " °C" is not part
    // of it and stays in the box.
    box.selectAll();
    QTest::keyClicks(&box, text);
}

// A box that has never had the property set yields an invalid QVariant, which reads as false, so
// it counts as unmarked.
bool marked(const QWidget& box) { return box.property(number_box::OUT_OF_RANGE).toBool(); }

TEST(NumberBox, TypedTextOutsideTheRangeIsKeptAndMarked) {
    struct Case {
        const char* what;
        bool whole;
        // The shown text includes the suffix, because text() returns it along with the number.
        QString typed, shown;
        bool out;
    };
    // With two decimals, "24.567" loses only its 7, while "4.5" in a whole-number box loses its
    // point and becomes 45, which lies within 1 to 366.
    const Case cases[] = {
        {"above the top", false, QStringLiteral("150"), QStringLiteral("150 °C"), true},
        {"below the bottom", false, QStringLiteral("-50"), QStringLiteral("-50 °C"), true},
        {"inside", false, QStringLiteral("35.5"), QStringLiteral("35.5 °C"), false},
        {"a decimal too many, dropped as always", false, QStringLiteral("24.567"), QStringLiteral("24.56 °C"), false},
        {"a letter, dropped as always", false, QStringLiteral("2x4"), QStringLiteral("24 °C"), false},
        {"whole above the top", true, QStringLiteral("400"), QStringLiteral("400"), true},
        {"whole with a decimal point, dropped", true, QStringLiteral("4.5"), QStringLiteral("45"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new parent and box for each case keep a mark or leftover text from reaching the next
        // one.
        QWidget parent;
        QAbstractSpinBox* box = nullptr;
        if (c.whole) {
            box = pb::spin(QStringLiteral("days"), {.minimum = 1, .maximum = 366, .value = 100}, &parent);
        } else {
            box = pb::double_spin(QStringLiteral("t"), {-20.0, 60.0, 26.0, 1.0, 2, QStringLiteral(" °C")}, &parent);
        }
        type(*box, c.typed);
        // Enter has not been pressed, so this is the text as it stands during editing.
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(marked(*box), c.out);
    }
}

TEST(NumberBox, EnterKeepsTheHeldValueAndSaysSoUntilTheValueChanges) {
    QWidget parent;
    QDoubleSpinBox* box = pb::double_spin(QStringLiteral("t"), {-20.0, 60.0, 26.0, 1.0, 2, QStringLiteral(" °C")}, &parent);
    box->setToolTip(QStringLiteral("干球温度"));
    // The spy must exist before the typing so that the zero count below covers both the keystrokes
    // and Enter.
    const QSignalSpy changed(box, &QDoubleSpinBox::valueChanged);
    type(*box, QStringLiteral("150"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("超出范围：-20.00 – 60.00 °C"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->value(), 26.0);
    EXPECT_EQ(box->text(), QStringLiteral("26.00 °C"));
    EXPECT_EQ(changed.count(), 0);
    // The mark outlasts the return to 26.00, although the text in view is within range again.
    EXPECT_TRUE(marked(*box));
    EXPECT_EQ(box->toolTip(), QStringLiteral("已拒绝 150：超出范围 -20.00 – 60.00 °C，保留 26.00 °C"));
    // The cast is unchecked at run time and relies on double_spin building a NumberBox.
    EXPECT_EQ(static_cast<NumberBox*>(box)->range_note(), box->toolTip());

    // 30 is in range and differs from the held 26, so Enter changes the value and ends the refusal
    // note.
    type(*box, QStringLiteral("30"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->value(), 30.0);
    EXPECT_FALSE(marked(*box));
    EXPECT_EQ(box->toolTip(), QStringLiteral("干球温度"));  // its own again
    EXPECT_TRUE(static_cast<NumberBox*>(box)->range_note().isEmpty());
}

}  // namespace
}  // namespace tavoline
