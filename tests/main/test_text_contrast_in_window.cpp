// Every text a user reads on the ten pages and in the wind rose's statistics stands out from
// what it is drawn on by at least 4.5:1, WCAG 2.x's ratio of relative luminances for body text,
// in both themes: the labels, group-box titles, check and radio boxes and the buttons' texts.
// A few texts keep the colour their page gives them whatever the theme; those are listed, not
// failed. Disabled controls are left out, as WCAG leaves them.
//
// The background is read from the window's own rendering, not guessed from the sheets: the
// widget's rectangle is rendered once as shown and once with its text hidden (nothing else
// changed), so every pixel the text touches has its exact background beside it, whoever
// paints it (a card, a group box, a scroll area's viewport, the label itself). The text's
// colour is the one the sheets resolve into the widget's palette, or a rich text's own; each
// pixel the text fully covers is put down to the candidate colour that explains it.

#include "main/main_window.h"

#include "tabs/windrose/windrose_export.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;

double relative_luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` seen through `colour` at the colour's opacity.
QRgb blended(QColor colour, QRgb over) {
    const double a = colour.alphaF();
    const auto mix = [a](int c, int o) { return int(std::lround(a * c + (1.0 - a) * o)); };
    return qRgb(mix(colour.red(), qRed(over)), mix(colour.green(), qGreen(over)), mix(colour.blue(), qBlue(over)));
}

// How far `seen` lies from the antialiased mixes of `text` over `ground`, and the share of
// text in the nearest mix.
struct Fit {
    double residual;
    double coverage;
};

Fit fit(QRgb seen, QRgb text, QRgb ground) {
    const double d[3] = {double(qRed(text) - qRed(ground)), double(qGreen(text) - qGreen(ground)), double(qBlue(text) - qBlue(ground))};
    const double s[3] = {double(qRed(seen) - qRed(ground)), double(qGreen(seen) - qGreen(ground)), double(qBlue(seen) - qBlue(ground))};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double a = dd > 0 ? std::clamp((s[0] * d[0] + s[1] * d[1] + s[2] * d[2]) / dd, 0.0, 1.0) : 0.0;
    double r = 0;
    for (int i = 0; i < 3; ++i) r += (s[i] - a * d[i]) * (s[i] - a * d[i]);
    return {std::sqrt(r), a};
}

// The colours a rich text names for its runs, beside the widget's own.
std::vector<QColor> text_colours(const QWidget& w) {
    std::vector<QColor> colours{w.palette().color(w.foregroundRole())};
    const auto* label = qobject_cast<const QLabel*>(&w);
    if (!label || !Qt::mightBeRichText(label->text())) return colours;
    QTextDocument document;
    document.setHtml(label->text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            const QBrush brush = run.fragment().charFormat().foreground();
            if (brush.style() != Qt::NoBrush) colours.push_back(brush.color());
        }
    }
    return colours;
}

QString text_of(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w)) return label->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(&w)) return box->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) return button->text();
    return {};
}

// The part of `w` its text is drawn in, in `w`'s pixels.
QRect text_area(const QWidget& w) {
    if (const auto* box = qobject_cast<const QGroupBox*>(&w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    }
    return w.rect();
}

// The class a sheet's selector names `w` by.
QString sheet_type(const QWidget& w) {
    if (qobject_cast<const QLabel*>(&w)) return u"QLabel"_s;
    if (qobject_cast<const QGroupBox*>(&w)) return u"QGroupBox"_s;
    if (qobject_cast<const QCheckBox*>(&w)) return u"QCheckBox"_s;
    if (qobject_cast<const QRadioButton*>(&w)) return u"QRadioButton"_s;
    if (qobject_cast<const QToolButton*>(&w)) return u"QToolButton"_s;
    return u"QPushButton"_s;
}

// The text of `w` in no colour while it lives, the same text in the same font: its size stays,
// so a layout that runs while the window is rendered moves nothing (a label without its text
// shrinks, and the labels below it rise into its place). The widget's own sheet outweighs the
// window's whatever their selectors; a rich text's own colours go too.
class TextHidden {
public:
    explicit TextHidden(QWidget& w) : w_(w), text_(text_of(w)), sheet_(w.styleSheet()) {
        QString selector = sheet_type(w);
        if (!w.objectName().isEmpty()) selector += u'#' + w.objectName();
        QString own = sheet_;
        if (!own.isEmpty() && !own.contains(u'{')) own = selector + u" { "_s + own + u" }"_s;
        own += u'\n' + selector + (qobject_cast<QGroupBox*>(&w) ? u"::title"_s : QString()) + u" { color: transparent; }"_s;
        w.setStyleSheet(own);
        if (auto* label = qobject_cast<QLabel*>(&w); label && Qt::mightBeRichText(text_)) {
            static const QRegularExpression css(uR"(color\s*:\s*[^;'"]+)"_s);
            static const QRegularExpression font(uR"(color\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))"_s);
            QString plain = text_;
            plain.replace(css, u"color:transparent"_s).replace(font, u"color=\"transparent\""_s);
            label->setText(plain);
        }
    }
    ~TextHidden() {
        w_.setStyleSheet(sheet_);
        if (auto* label = qobject_cast<QLabel*>(&w_); label && label->text() != text_) label->setText(text_);
    }
    TextHidden(const TextHidden&) = delete;
    TextHidden& operator=(const TextHidden&) = delete;

private:
    QWidget& w_;
    QString text_;
    QString sheet_;
};

// The colours the pages give their texts whatever the theme: the buttons' white on the accent,
// the cards' accents, the small print's greys, the light sheet's subtitle and the wind rose's
// station line. They are kept where they read faintly; every other colour is the theme's.
const std::set<QString>& fixed_colours() {
    static const std::set<QString> colours{
        u"#ffffff"_s, u"#d9ffffff"_s,                                       // on accents, the banner
        u"#2d7ff9"_s,                                                       // the accent: card values, light group titles
        u"#d9634e"_s, u"#2e91b7"_s, u"#20a8b8"_s, u"#27a87d"_s,             // comfort cards
        u"#e3a23b"_s, u"#e15b64"_s, u"#8b6fd6"_s,                           // quality cards
        u"#d62728"_s, u"#2ca02c"_s, u"#1f77b4"_s, u"#7f7f7f"_s, u"#ff7f0e"_s, u"#f5d019"_s,  // design cards
        u"#f5871f"_s, u"#29e0c0"_s, u"#a4adbd"_s, u"#6cb0ff"_s,             // overview card icons
        u"#7fb0ff"_s,                                                       // wind rose station line
        u"#8b94a3"_s, u"#7a8597"_s, u"#9aa5b8"_s, u"#7a95b5"_s, u"#6b7686"_s,  // small print
        u"#36c58f"_s, u"#ffb74d"_s, u"#73c9ff"_s,                           // status lines
    };
    return colours;
}

// The fixed colour `c` was read as, where antialiasing left no pixel of the text whole.
QColor as_fixed(const QColor& c) {
    for (const QString& name : fixed_colours()) {
        const QColor f = QColor::fromString(name);
        if (f.alpha() == 255 && std::max({std::abs(f.red() - c.red()), std::abs(f.green() - c.green()), std::abs(f.blue() - c.blue())}) <= 20)
            return f;
    }
    return c;
}

// The pixel of `shown` farthest from the one beneath it in `hidden`, and that one.
std::pair<QRgb, QRgb> farthest_from(const QImage& shown, const QImage& hidden) {
    std::pair<QRgb, QRgb> farthest{0, 0};
    int distance = -1;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb s = shown.pixel(x, y) & RGB_MASK;
            const QRgb g = hidden.pixel(x, y) & RGB_MASK;
            const int d = std::abs(qRed(s) - qRed(g)) + std::abs(qGreen(s) - qGreen(g)) + std::abs(qBlue(s) - qBlue(g));
            if (d > distance) distance = d, farthest = {s, g};
        }
    }
    return farthest;
}

// One colour of one text on one background, its lowest contrast.
struct Reading {
    QString where;
    QString text;
    QColor colour;  // as the sheet gives it, opacity and all
    QRgb ground;
    double ratio;
};

// Of every text colour of `w` on every background it is drawn on, the pair of lowest
// contrast; none when the text shows no pixel of its own.
std::optional<Reading> read_contrast(QWidget& w) {
    QWidget& window = *w.window();
    const QRect seen = w.visibleRegion().boundingRect() & text_area(w);
    if (seen.isEmpty()) return std::nullopt;
    const QRect in_window(w.mapTo(&window, seen.topLeft()), seen.size());
    const QImage shown = window.grab(in_window).toImage().convertToFormat(QImage::Format_RGB32);
    QImage hidden;
    {
        const TextHidden hide(w);
        hidden = window.grab(in_window).toImage().convertToFormat(QImage::Format_RGB32);
    }
    if (shown.size() != hidden.size()) return std::nullopt;
    std::vector<QColor> colours = text_colours(w);
    // A state's rule (a checked button, a group's title) colours the text past the palette: the
    // pixel the text covers most, the one farthest from its background, has that colour where
    // none of the others explains it.
    if (const auto [far, ground] = farthest_from(shown, hidden);
        std::none_of(colours.begin(), colours.end(), [&](const QColor& c) { return fit(far, blended(c, ground), ground).residual <= 24; }))
        colours.push_back(as_fixed(QColor(far)));
    // Pixels of the text's core only: an edge pixel's mix says little of which colour it is.
    std::map<std::pair<std::size_t, QRgb>, int> pairs;  // (colour, background) → pixels
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb s = shown.pixel(x, y) & RGB_MASK;
            const QRgb g = hidden.pixel(x, y) & RGB_MASK;
            if (s == g) continue;
            std::size_t best = 0;
            Fit best_fit{1e9, 0};
            for (std::size_t i = 0; i < colours.size(); ++i) {
                const Fit f = fit(s, blended(colours[i], g), g);
                if (f.residual < best_fit.residual) best_fit = f, best = i;
            }
            if (best_fit.coverage >= 0.75 && best_fit.residual <= 24) ++pairs[{best, g}];
        }
    }
    std::optional<Reading> worst;
    for (const auto& [pair, count] : pairs) {
        // A pixel or two over a frame's line is not where the text is read.
        if (count < 3) continue;
        const QColor& colour = colours[pair.first];
        const double r = contrast(blended(colour, pair.second), pair.second);
        if (!worst || r < worst->ratio) worst = Reading{{}, {}, colour, pair.second, r};
    }
    if (worst) {
        worst->where = QString::fromLatin1(w.metaObject()->className()) + u' ' + w.objectName();
        for (QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
            if (!p->objectName().isEmpty() && !p->objectName().startsWith(u"qt_"_s)) {
                worst->where += u" in "_s + p->objectName();
                break;
            }
        worst->text = text_of(w).left(40);
    }
    return worst;
}

bool reads_text(const QWidget& w) {
    if (!w.isVisible() || !w.isEnabled()) return false;  // WCAG leaves inactive controls out
    const bool kind = qobject_cast<const QLabel*>(&w) || qobject_cast<const QGroupBox*>(&w) ||
                      qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QRadioButton*>(&w) ||
                      qobject_cast<const QPushButton*>(&w) || qobject_cast<const QToolButton*>(&w);
    return kind && !text_of(w).trimmed().isEmpty();
}

QString hex(const QColor& c) { return c.name(c.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb); }
QString hex(QRgb c) { return QColor(c).name(); }

// The geometry of every widget under `root`.
std::vector<QRect> geometries(const QWidget& root) {
    std::vector<QRect> out;
    for (const QWidget* w : root.findChildren<QWidget*>()) out.push_back(w->geometry());
    return out;
}

// What a page, a tab or a scroll step has just shown, laid out until nothing moves: a panel
// built with the data lays its rows out over several rounds of events.
void settle(QWidget& root) {
    std::vector<QRect> before;
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::processEvents();
        std::vector<QRect> now = geometries(root);
        if (now == before) return;
        before = std::move(now);
    }
    ADD_FAILURE() << "the page's layout did not settle";
}

class TextContrastInWindowTest : public test::IsolatedSettings {
protected:
    void TearDown() override {
        qApp->setStyleSheet({});
        IsolatedSettings::TearDown();
    }

    // Every text on screen under `root` read into `readings` (the lowest of each widget kept).
    void read_all(QWidget& root, std::map<QWidget*, Reading>& readings) {
        settle(root);
        for (QWidget* w : root.findChildren<QWidget*>()) {
            if (!reads_text(*w)) continue;
            if (const auto r = read_contrast(*w)) {
                auto at = readings.find(w);
                if (at == readings.end() || r->ratio < at->second.ratio) readings[w] = *r;
            }
        }
    }

    // The page at each scroll position of each scroll area and with each inner tab current.
    void read_page(QWidget& page, std::map<QWidget*, Reading>& readings) {
        read_all(page, readings);
        for (QScrollArea* area : page.findChildren<QScrollArea*>()) {
            if (!area->isVisible() || !area->widget()) continue;
            QScrollBar* bar = area->verticalScrollBar();
            for (int v = bar->minimum() + bar->pageStep(); v <= bar->maximum() + bar->pageStep() - 1; v += bar->pageStep()) {
                bar->setValue(std::min(v, bar->maximum()));
                read_all(*area->widget(), readings);
            }
            bar->setValue(bar->minimum());
        }
        for (QTabWidget* inner : page.findChildren<QTabWidget*>()) {
            if (!inner->isVisible()) continue;
            const int was = inner->currentIndex();
            for (int i = 0; i < inner->count(); ++i) {
                inner->setCurrentIndex(i);
                read_all(*inner->currentWidget(), readings);
            }
            inner->setCurrentIndex(was);
        }
    }
};

TEST_F(TextContrastInWindowTest, EveryTextOfEveryPageStandsOutInBothThemes) {
    const auto year = test::test_data_file(u"chicago.epw"_s);
    if (!year) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    theme::apply_theme(*qApp, u"dark"_s);
    MainWindow window;
    test::script(window);
    window.resize(1920, 1080);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.load_file(*year);
    ASSERT_TRUE(window.epw);

    std::vector<Reading> fixed_below;
    for (const char* theme_name : {"dark", "light"}) {
        const QString theme = QString::fromLatin1(theme_name);
        if (theme == u"light"_s) window.toggle_theme();
        ASSERT_EQ(theme::mode_of(window), theme);
        std::map<QWidget*, Reading> readings;
        for (TabPage* page : window.pages()) {
            window.tabs->setCurrentWidget(page);
            if (const auto* work = dynamic_cast<const BackgroundWork*>(page)) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !work->has_running_work(); }, 600000));
            }
            // The wind rose draws after it is shown, its draw button disabled meanwhile.
            if (auto* draw = page->findChild<QPushButton*>(u"btn_draw"_s)) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return draw->isEnabled(); }, 60000));
            }
            read_page(*page, readings);
        }
        // The wind rose's statistics, the one dialog a page keeps open beside it.
        auto& rose = dynamic_cast<WindroseTab&>(*window.windrose);
        windrose_export::show_statistics(rose);
        const QPointer<QDialog> statistics = rose.stats_dialog();
        ASSERT_TRUE(statistics);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(statistics));
        read_all(*statistics, readings);
        statistics->close();
        EXPECT_GT(readings.size(), 100u) << "the pages' texts were not found";
        const auto titles = std::count_if(readings.begin(), readings.end(), [](const auto& r) { return qobject_cast<QGroupBox*>(r.first); });
        EXPECT_GT(titles, 10) << "the group boxes' titles were not read";
        for (const auto& [w, r] : readings) {
            if (r.ratio >= 4.5) continue;
            if (fixed_colours().contains(hex(r.colour))) {
                fixed_below.push_back(r);
                fixed_below.back().where = theme + u": "_s + r.where;
                continue;
            }
            ADD_FAILURE() << theme.toStdString() << ": " << r.where.toStdString() << " “" << r.text.toStdString() << "” "
                          << hex(r.colour).toStdString() << " on " << hex(r.ground).toStdString() << " reads "
                          << r.ratio << ":1";
        }
        std::printf("[%s] %zu texts read, %td of them group-box titles\n", theme_name, readings.size(), titles);
    }
    // One line for each colour on each background, the texts counted.
    std::map<std::tuple<QString, QString, QString>, std::pair<std::vector<QString>, double>> lines;
    for (const Reading& r : fixed_below) {
        auto& [texts, ratio] = lines[{r.where.section(u':', 0, 0), hex(r.colour), hex(r.ground)}];
        texts.push_back(r.where.section(u": "_s, 1) + u" “"_s + r.text.section(u'\n', 0, 0) + u'”');
        ratio = r.ratio;
    }
    std::printf("Fixed colours below 4.5:1:\n");
    for (const auto& [key, entry] : lines) {
        const auto& [theme, colour, ground] = key;
        std::printf("  %s: %s on %s %.2f:1, %zu texts, e.g. %s\n", qPrintable(theme), qPrintable(colour),
                    qPrintable(ground), entry.second, entry.first.size(), qPrintable(entry.first.front()));
    }
}

}  // namespace
}  // namespace tavoline
