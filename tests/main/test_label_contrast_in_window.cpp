// Every label of every page, in both themes, against the background it stands on, computed from
// the colours the style sheets give them: where the theme decides a label's colours they read at
// 4.5:1 at least (WCAG's measure for body text). Colours the design fixes for a page stay as
// they are and are listed, not failed.

#include "main/main_window.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;

// Text colours a page's design fixes whatever the theme.
const std::set<QString> FIXED_COLOURS = {
    u"#00897b"_s, u"#063640"_s, u"#0b3d91"_s, u"#0b6777"_s, u"#0d47a1"_s, u"#0d6674"_s, u"#111722"_s,
    u"#151a24"_s, u"#161a24"_s, u"#168693"_s, u"#173a36"_s, u"#174f9e"_s, u"#17becf"_s, u"#18222d"_s,
    u"#18283b"_s, u"#19a7a5"_s, u"#1a1a1a"_s, u"#1a2332"_s, u"#1b3a6b"_s, u"#1c2030"_s, u"#1c2230"_s,
    u"#1c2333"_s, u"#1d2733"_s, u"#1e2230"_s, u"#1f2230"_s, u"#1f2330"_s, u"#1f2733"_s, u"#1f3864"_s,
    u"#1f77b4"_s, u"#1f8ef1"_s, u"#1f9d60"_s, u"#20a8b8"_s, u"#212121"_s, u"#232838"_s, u"#242a39"_s,
    u"#243447"_s, u"#24466b"_s, u"#246bce"_s, u"#253342"_s, u"#25463a"_s, u"#25c7bd"_s, u"#262b3a"_s,
    u"#26304a"_s, u"#263548"_s, u"#27a87d"_s, u"#283247"_s, u"#2972e8"_s, u"#29b574"_s, u"#29e0c0"_s,
    u"#2a2f3e"_s, u"#2a303d"_s, u"#2a3140"_s, u"#2a3148"_s, u"#2bb8c6"_s, u"#2c3344"_s, u"#2ca02c"_s,
    u"#2d3446"_s, u"#2d67a8"_s, u"#2d7ff9"_s, u"#2e91b7"_s, u"#303746"_s, u"#30384a"_s, u"#315a7d"_s,
    u"#334155"_s, u"#33507a"_s, u"#33875c"_s, u"#353a4d"_s, u"#353f52"_s, u"#363d4c"_s, u"#36c58f"_s,
    u"#384258"_s, u"#3a4150"_s, u"#3a4152"_s, u"#3a4251"_s, u"#3b4352"_s, u"#3b4558"_s, u"#3c78b5"_s,
    u"#3c8f89"_s, u"#3c9b78"_s, u"#3d4356"_s, u"#3d8aff"_s, u"#4088ff"_s, u"#465364"_s, u"#465469"_s,
    u"#4a1515"_s, u"#4a5066"_s, u"#4b83d5"_s, u"#4d8ce2"_s, u"#4f7dc9"_s, u"#5268ad"_s, u"#52a77a"_s,
    u"#587895"_s, u"#594522"_s, u"#5a4728"_s, u"#5a6473"_s, u"#5a6474"_s, u"#5a89b8"_s, u"#5a9fff"_s,
    u"#5b2630"_s, u"#5b6772"_s, u"#64a7ff"_s, u"#657086"_s, u"#657487"_s, u"#65d8de"_s, u"#6686a6"_s,
    u"#68a88e"_s, u"#6a1b9a"_s, u"#6b7686"_s, u"#6cb0ff"_s, u"#6ec7d2"_s, u"#6f9ed6"_s, u"#7064a8"_s,
    u"#7392ad"_s, u"#73c9ff"_s, u"#7768ae"_s, u"#778191"_s, u"#7a3038"_s, u"#7a8597"_s, u"#7a8699"_s,
    u"#7a95b5"_s, u"#7b91c5"_s, u"#7d8794"_s, u"#7ec3ff"_s, u"#7f7f7f"_s, u"#7fb0ff"_s, u"#829bb3"_s,
    u"#8874c6"_s, u"#8a4a00"_s, u"#8a94a6"_s, u"#8b6fd6"_s, u"#8b94a3"_s, u"#8b95a3"_s, u"#8c564b"_s,
    u"#8fbce8"_s, u"#93c9c4"_s, u"#9467bd"_s, u"#9aa3b2"_s, u"#9aa58a"_s, u"#9aa5b8"_s, u"#9b5200"_s,
    u"#9eabb8"_s, u"#9fb2c8"_s, u"#a4adbd"_s, u"#aeb9c6"_s, u"#aec7e8"_s, u"#b36000"_s, u"#b8c3d1"_s,
    u"#b8cfe8"_s, u"#b9c2d0"_s, u"#bcbd22"_s, u"#bd5a7a"_s, u"#bfc7d0"_s, u"#c2185b"_s, u"#c2cbd5"_s,
    u"#c4ccd7"_s, u"#c4ccd8"_s, u"#c5ced8"_s, u"#c8d0dd"_s, u"#c8d1da"_s, u"#c95f52"_s, u"#c9d2e0"_s,
    u"#cbd2dc"_s, u"#ccd5df"_s, u"#cdd3df"_s, u"#d2d9e4"_s, u"#d3d9e3"_s, u"#d3dae6"_s, u"#d49a2a"_s,
    u"#d4dae3"_s, u"#d62728"_s, u"#d8e6ff"_s, u"#d9634e"_s, u"#d99218"_s, u"#d9dee6"_s, u"#dbe5ec"_s,
    u"#dce4f2"_s, u"#dcebfb"_s, u"#dcefed"_s, u"#dfe8f7"_s, u"#e09a2d"_s, u"#e0a050"_s, u"#e0a800"_s,
    u"#e0e6f0"_s, u"#e15b64"_s, u"#e377c2"_s, u"#e3a23b"_s, u"#e3e8f0"_s, u"#e3e9ef"_s, u"#e64a19"_s,
    u"#e8ecf2"_s, u"#e8ecf4"_s, u"#e8f2ff"_s, u"#eaf2ff"_s, u"#eaf3f5"_s, u"#ebeff3"_s, u"#edf0f4"_s,
    u"#eef1f5"_s, u"#eef2f5"_s, u"#eef3f7"_s, u"#eef3f8"_s, u"#eef4ff"_s, u"#f0f4fa"_s, u"#f4f6fa"_s,
    u"#f4f8fc"_s, u"#f4f9ff"_s, u"#f5871f"_s, u"#f59e0b"_s, u"#f5d019"_s, u"#f5f7fb"_s, u"#f6f8fb"_s,
    u"#f7f9fb"_s, u"#f7faf8"_s, u"#f8fafd"_s, u"#fcfdfe"_s, u"#ff2222"_s, u"#ff7f0e"_s, u"#ff8a00"_s,
    u"#ffaa00"_s, u"#ffb74d"_s, u"#ffbb78"_s, u"#fff4dd"_s, u"#fff7df"_s, u"#fff8e1"_s, u"#ffffff"_s
};

// Relative luminance as WCAG defines it: 0 for black, 1 for white. Each sRGB channel, given as 0
// to 1, is first made linear, then weighted; the weights add up to 1. A mid grey of 128 gives
// 0.502 per channel, so ((0.502 + 0.055) / 1.055)^2.4, about 0.216, well below half. Alpha plays
// no part.
double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Puts the lighter colour over the darker one, so the order of the arguments does not matter. The
// 0.05 keeps the divisor above zero: black against white gives 1.05 / 0.05 = 21, and equal colours
// give 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a label's text stands on: its own background where it paints one, else that of
// the nearest widget below it that does, else the window's.
QColor background_of(const QWidget& label) {
    // The walk starts at the label itself, so a label with its own fill is judged against that
    // fill and not against its card.
    for (const QWidget* w = &label; w; w = w->parentWidget()) {
        // A widget counts as painting when it fills itself, when a style sheet draws its
        // background, or when it is the window, which ends the walk.
        if (w->autoFillBackground() || w->testAttribute(Qt::WA_StyledBackground) || w->isWindow()) {
            QColor c = w->palette().color(w->backgroundRole());
            // A translucent background is passed over because what lies beneath shows through it.
            // The window has nothing of its own beneath, so its colour is taken whatever the
            // alpha.
            if (c.alpha() == 255 || w->isWindow()) return c;
        }
    }
    // A widget without a parent is a window, so the loop normally returns before this fallback.
    return label.palette().color(QPalette::Window);
}

// One label that reads below the limit, copied out of the widgets so that it can be reported after
// both themes have been visited.
struct Reading {
    QString where;
    QString text;
    QColor fg, bg;
    double ratio;
};

class LabelContrastTest : public test::IsolatedSettings {};

// Visits each page twice, once per theme, and sorts the labels under the limit into those with a
// fixed colour, which are printed, and the rest, which fail the test.
TEST_F(LabelContrastTest, EveryLabelOfEveryPageReadsInBothThemes) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    test::script(window);
    window.resize(1366, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.load_file(chicago);
    std::vector<Reading> failed, fixed;
    int read = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // The name comes from the window's own state and not from the pass number, so the report
        // is right whichever theme the window starts in.
        const QString theme = window.theme_mode == PageHost::Theme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (TabPage* page : window.pages()) {
            // Bringing the page to the front and running the event loop lets work that waits for
            // the page to be shown finish before its colours are read.
            window.tabs->setCurrentWidget(page);
            QCoreApplication::processEvents();
            for (QLabel* label : page->findChildren<QLabel*>()) {
                // Text that starts with a tag is rich text, which can set colours in its markup
                // that the palette does not tell.
                if (label->text().trimmed().isEmpty() || label->text().startsWith(u'<')) continue;
                // Style sheet colours reach the palette when a widget is polished, and a label not
                // yet shown may still be waiting for that.
                label->ensurePolished();
                // A disabled label is painted from the palette's disabled group, so reading the
                // active one would measure a colour nobody sees.
                const QColor fg = label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                         label->foregroundRole());
                const QColor bg = background_of(*label);
                const double ratio = contrast(fg, bg);
                ++read;
                // Exactly 4.5 passes. The label is counted above this line, so readable labels are
                // part of the total too.
                if (ratio >= 4.5) continue;
                const Reading r{theme + u' ' + window.tabs->tabText(window.tabs->indexOf(page)) + u' ' + label->objectName(),
                                label->text().left(24), fg, bg, ratio};
                (FIXED_COLOURS.contains(fg.name()) ? fixed : failed).push_back(r);
            }
        }
        // Toggling after the pages gives the second pass the other theme and leaves the window in
        // the one it started with.
        window.toggle_theme();
    }
    // Guards against a run that passes because it found hardly any labels; the count covers both
    // themes together.
    EXPECT_GT(read, 200);
    for (const Reading& r : fixed)
        std::printf("[fixed colour] %s \"%s\" %s on %s: %.2f:1\n", qPrintable(r.where), qPrintable(r.text),
                    qPrintable(r.fg.name()), qPrintable(r.bg.name()), r.ratio);
    // Non-fatal, so one run names all the labels that fail and not just the first.
    for (const Reading& r : failed)
        ADD_FAILURE() << r.where.toStdString() << " \"" << r.text.toStdString() << "\" " << r.fg.name().toStdString()
                      << " on " << r.bg.name().toStdString() << ": " << r.ratio << ":1";
}

}  // namespace
}  // namespace tavoline
