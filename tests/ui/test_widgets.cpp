// The collapsible section, the colour-map picker and file text in labels, driven as a user drives them.

#include "ui/cmap_picker.h"
#include "ui/widgets.h"

#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavoline {
namespace {

// Widgets are built in memory, clicked or changed by code, then read back through their text,
// visibility, signals and painted pixels. The section tests put a QSignalSpy on the toggle button,
// which tells a user's click from a change made by code. The picker tests have the item delegate
// paint rows into a QImage and look at single pixels, so those rows need no window. Each test
// makes its own widgets, so none depends on another having run.
TEST(CollapsibleSection, ClickOpensAndClosesAndEmitsTheToggleSignal) {
    CollapsibleSection section(QStringLiteral("焓湿图联动图层"));
    auto* label = new QLabel(QStringLiteral("内容"));
    section.content_layout->addWidget(label);
    section.show();
    // A child's isVisible() is true only while its whole chain of parents is shown, so the checks
    // on the content mean nothing until the window is up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));

    EXPECT_EQ(section.toggle->text(), QStringLiteral("▶  焓湿图联动图层"));
    EXPECT_FALSE(section.isExpanded());
    EXPECT_FALSE(section.content->isVisible());
    EXPECT_EQ(section.title(), QStringLiteral("焓湿图联动图层"));

    QSignalSpy toggled(section.toggle, &QToolButton::toggled);
    QTest::mouseClick(section.toggle, Qt::LeftButton);
    EXPECT_TRUE(section.isExpanded());
    EXPECT_TRUE(section.content->isVisible());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(section.toggle->text(), QStringLiteral("▼  焓湿图联动图层"));

    QTest::mouseClick(section.toggle, Qt::LeftButton);
    EXPECT_FALSE(section.isExpanded());
    EXPECT_FALSE(section.content->isVisible());
    // An ASSERT, because the next lines index both entries of the spy's list.
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_FALSE(toggled[1][0].toBool());
}

TEST(CollapsibleSection, CodeChangesEmitNothingAndKeepTheArrow) {
    CollapsibleSection section(QStringLiteral("导出与报告"), nullptr, true);
    EXPECT_TRUE(section.isExpanded());
    // The section is never shown here, so isVisible() would be false even when open; isHidden()
    // tells the content's own flag.
    EXPECT_FALSE(section.content->isHidden());
    // A QToolButton emits toggled, but not clicked, when code changes its checked state, so the
    // toggled count is the one that would catch a signal leaking out of setExpanded.
    QSignalSpy toggled(section.toggle, &QToolButton::toggled);
    QSignalSpy clicked(section.toggle, &QToolButton::clicked);

    // The title changes while the section is open and the arrow flips afterwards, so each change
    // has to keep what the other one set.
    section.setTitle(QStringLiteral("UTCI室外辐射情景 · 待应用"));
    EXPECT_EQ(section.toggle->text(), QStringLiteral("▼  UTCI室外辐射情景 · 待应用"));
    section.setExpanded(false);
    EXPECT_TRUE(section.content->isHidden());
    EXPECT_EQ(section.toggle->text(), QStringLiteral("▶  UTCI室外辐射情景 · 待应用"));
    section.setExpanded(true);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_EQ(clicked.count(), 0);
}

TEST(CollapsibleSection, PartsCarryTheirStyleNamesAndLayout) {
    CollapsibleSection section(QStringLiteral("t"));
    EXPECT_EQ(section.toggle->objectName(), QStringLiteral("sectionToggle"));
    EXPECT_EQ(section.content->objectName(), QStringLiteral("sectionContent"));
    EXPECT_TRUE(section.toggle->isCheckable());
    EXPECT_EQ(section.toggle->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(section.toggle->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(section.toggle->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(section.toggle->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(section.content_layout->contentsMargins(), QMargins(12, 10, 12, 12));
    EXPECT_EQ(section.content_layout->spacing(), 7);
    EXPECT_EQ(section.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(section.layout()->spacing(), 0);
}

// One drop-down row of the picker, painted by its delegate.
QImage paint_row(const CmapPicker& picker, int row, bool selected) {
    QImage img(200, 32, QImage::Format_ARGB32);
    // Black is neither of the row's background colours, so a pixel the delegate left unpainted
    // cannot pass for background.
    img.fill(Qt::black);
    QPainter p(&img);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 32);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.font = picker.font();
    picker.itemDelegate()->paint(&p, option, picker.model()->index(row, 0));
    return img;
}

// Colours along a gradient mix with their neighbouring stop within half a pixel.
::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2) {
    // Each channel is held to the tolerance by itself: with 2, a red of 68 accepts 66 to 70.
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near " << expected.name().toStdString();
}

TEST(FileText, ALongHeaderTextIsShortenedInTheLabelAndWholeInTheTooltip) {
    const QString emoji = QString::fromUtf16(u"\U0001F30D");  // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString text;
        QString shown;
        bool tooltip;
    };
    const QString fits(FILE_TEXT_CHARS, u'a');
    // The pair fills the last two units within the limit. Keeping FILE_TEXT_CHARS - 1 units, as
    // for the megabyte, would split it, so the expected text drops both halves and ends up one
    // unit under the limit.
    const QString cut_at_pair = QString(FILE_TEXT_CHARS - 2, u'b') + emoji + QStringLiteral("tail");
    const std::vector<Case> cases{
        {"short", QStringLiteral("Chicago <b>Ohare</b>"), QStringLiteral("Chicago <b>Ohare</b>"), false},
        {"exactly the limit", fits, fits, false},
        {"a megabyte", QString(1 << 20, u'x'), QString(FILE_TEXT_CHARS - 1, u'x') + u'…', true},
        {"never half a character", cut_at_pair, QString(FILE_TEXT_CHARS - 2, u'b') + u'…', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel label;
        set_file_text(&label, c.text);
        EXPECT_EQ(label.text(), c.shown);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.toolTip().isEmpty(), !c.tooltip);
        if (c.tooltip) {
            // In the last case these four characters are "tail", which lies beyond the cut, so
            // finding them shows that the tooltip reaches the end of the text.
            EXPECT_TRUE(label.toolTip().contains(c.text.right(4)));
        }
    }
    // Markup in the tooltip of a shortened text stays text.
    QLabel label;
    // The three characters of the tag push the text over the limit; without them it would fit and
    // get no tooltip.
    set_file_text(&label, QStringLiteral("<b>") + QString(FILE_TEXT_CHARS, u'c'));
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("&lt;b&gt;")));
}

TEST(CmapPicker, ListsTheRoseColourMapsAndStartsOnViridis) {
    CmapPicker picker;
    const QStringList expected{QStringLiteral("viridis"), QStringLiteral("plasma"), QStringLiteral("inferno"),
                               QStringLiteral("YlGnBu"),  QStringLiteral("RdYlBu"), QStringLiteral("coolwarm"),
                               QStringLiteral("Blues"),   QStringLiteral("jet")};
    // The loop runs to the picker's count and indexes the expected list, so the two lengths must
    // agree first.
    ASSERT_EQ(picker.count(), expected.size());
    for (int i = 0; i < picker.count(); ++i) {
        EXPECT_EQ(picker.itemText(i), expected[i]);
        EXPECT_EQ(picker.itemData(i, Qt::UserRole + 1).toString(), expected[i]);
    }
    EXPECT_EQ(picker.currentText(), QStringLiteral("viridis"));
    EXPECT_EQ(picker.minimumHeight(), 34);
    EXPECT_EQ(picker.maximumHeight(), 34);
    // As tall as the bar and a line of the name need (NamesStandUnderTheirBarsWithinTheRow).
    EXPECT_EQ(picker.itemDelegate()->sizeHint({}, picker.model()->index(0, 0)).width(), 200);
    picker.setCurrentText(QStringLiteral("jet"));
    EXPECT_EQ(picker.currentText(), QStringLiteral("jet"));
}

TEST(CmapPicker, RowsShowTheMapsGradientOnTheirBackground) {
    CmapPicker picker;
    const QImage viridis = paint_row(picker, 0, false);
    // The first and last of the 20 stops, the map's colours at 0 and 1 cut to whole numbers.
    EXPECT_TRUE(near(viridis.pixelColor(6, 8), QColor(68, 1, 84)));
    EXPECT_TRUE(near(viridis.pixelColor(193, 8), QColor(253, 231, 36)));
    // Background at rows 3 and 14 with colour at row 8 keeps the bar within rows 4 to 13.
    EXPECT_EQ(viridis.pixelColor(100, 3), QColor("#1f2330"));  // above the bar
    EXPECT_EQ(viridis.pixelColor(100, 14), QColor("#1f2330"));  // below it
    EXPECT_EQ(viridis.pixelColor(2, 8), QColor("#1f2330"));
    EXPECT_EQ(viridis.pixelColor(198, 30), QColor("#1f2330"));
    EXPECT_EQ(paint_row(picker, 0, true).pixelColor(198, 30), QColor("#2d7ff9"));
    // Another map paints other colours; a name no map has falls back to viridis.
    EXPECT_FALSE(near(paint_row(picker, 7, false).pixelColor(6, 8), QColor(68, 1, 84)));
    // Only the role changes and the row's text stays "jet", so the gradient must follow the role.
    picker.setItemData(7, QStringLiteral("no-such-map"), CmapPicker::NameRole);
    EXPECT_TRUE(near(paint_row(picker, 7, false).pixelColor(6, 8), QColor(68, 1, 84)));
    EXPECT_TRUE(near(paint_row(picker, 7, false).pixelColor(193, 8), QColor(253, 231, 36)));
}

// Every name stands on its own line under its bar, in the row the delegate asks for: a name
// drawn over a pale end of a map could not be read.
TEST(CmapPicker, NamesStandUnderTheirBarsWithinTheRow) {
    CmapPicker picker;
    QStyleOptionViewItem option;
    option.font = picker.font();
    option.state = QStyle::State_Enabled;
    const QSize size = picker.itemDelegate()->sizeHint(option, picker.model()->index(0, 0));
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::black);
    option.rect = QRect(QPoint(0, 0), size);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&img);
        picker.itemDelegate()->paint(&p, option, picker.model()->index(0, 0));  // viridis: no pale colour
    }
    // The bar's rows, from a column right of any name; the name's pixels are the pale ones.
    int bar_bottom = -1;
    // The last match wins, which leaves the lowest row that is not background, or -1 if there is
    // none.
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(img.width() - 8, y) != QColor("#1f2330")) bar_bottom = y;
    // With no bar found, the comparison with text_top below would pass for nothing.
    ASSERT_GT(bar_bottom, 0);
    // The range starts inside out, so the first pale pixel sets both ends.
    int text_top = img.height(), text_bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // All three channels must be bright. The yellow end of viridis (253, 231, 36) has a
            // minimum of 36 and does not count as text.
            if (std::min({c.red(), c.green(), c.blue()}) > 150) {
                text_top = std::min(text_top, y);
                text_bottom = std::max(text_bottom, y);
            }
        }
    ASSERT_GE(text_bottom, 0) << "no name drawn";
    EXPECT_GT(text_top, bar_bottom);
    // At least one row stays free under the name, so its lowest strokes are not cut off by the
    // row's edge.
    EXPECT_LT(text_bottom, img.height() - 1);
}

}  // namespace
}  // namespace tavoline
