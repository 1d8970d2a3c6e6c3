// The psychrometric page's status strip at 1366×768 holds a selected point's whole line: what
// does not fit ends in an ellipsis, and pointing at the strip shows the whole text.

#include "main/main_window.h"

#include "core/hvac_process.h"
#include "tabs/psychro/elided_label.h"
#include "tabs/psychro/psychro_chart_interaction.h"
#include "tabs/tab_page.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
namespace pci = psychro_chart_interaction;

class PsychroStripTest : public test::IsolatedSettings {};

TEST_F(PsychroStripTest, ASelectedPointsWholeLineIsShownOnHoverAt1366) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    test::script(window);
    window.resize(1366, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.load_file(chicago);
    window.tabs->setCurrentWidget(window.psychro);
    auto* strip = test::find_named<ElidedLabel>(*window.psychro, "hover_lbl");
    // The line of a selected point, as long as the page makes it.
    const QString line = pci::selection_status(u"07月21日 14:00"_s, 4837, hvac_process::state_from_TRH(33.3, 45.0, 99.1), 45.0) +
                         u"  |  "_s + pci::scenario_text(std::nullopt, 0.0, 0.0) + u"  |  参考区外  |  策略：遮阳、自然通风"_s;
    strip->setText(line);
    QCoreApplication::processEvents();
    ASSERT_NE(strip->shown_text(), line) << "the line fits at this size; the case needs a longer one";
    EXPECT_TRUE(strip->shown_text().endsWith(u'…'));
    EXPECT_LE(strip->fontMetrics().horizontalAdvance(strip->shown_text()), strip->contentsRect().width());

    const QPoint at(strip->width() / 2, strip->height() / 2);
    QHelpEvent hover(QEvent::ToolTip, at, strip->mapToGlobal(at));
    QCoreApplication::sendEvent(strip, &hover);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), line);
    QToolTip::hideText();
}

}  // namespace
}  // namespace tavoline
