// Every page and every tab inside a page, on a real X server with a window manager, shows on
// the screen what it paints itself: after a whole year is opened, after an edit, after a theme
// switch, on the two common screen sizes. A widget's own rendering paints what the screen may
// not (a view whose updates stay off keeps the pixels of the page shown before it).

#include "main/main_window.h"

#include "tabs/comfort/comfort_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/windrose/windrose_export.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/mpl_canvas.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "xserver/on_screen.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tavoline {
namespace {

using test::find_named;

// Of the pixels of two pictures of one size, the share that differ by more than anti-aliasing.
double differing_share(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
            differing += d > 24;
        }
    }
    return double(differing) / (double(a.width()) * a.height());
}

class PagesOnScreen : public test::OnScreenTest {
protected:
    void SetUp() override {
        OnScreenTest::SetUp();
        if (IsSkipped()) return;
        year = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!year) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or chicago.epw missing";
    }

    // The window of `size` on the screen, with the year open.
    void open(MainWindow& window, QSize size) {
        test::script(window);
        window.resize(size);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.load_file(*year);
        ASSERT_TRUE(window.epw);
        ASSERT_EQ(window.epw->n_rows, 8760);
    }

    // The screen's pixels where `widget` stands equal its own rendering; the screen is given
    // time to take what was painted, and a view that is never painted keeps differing.
    void expect_on_screen(QWidget& widget, const QString& view) {
        SCOPED_TRACE(view.toStdString());
        QImage own;
        QImage seen;
        double share = 1.0;
        const bool same = QTest::qWaitFor(
            [&] {
                QTest::qWait(20);
                // Rendered through the window, whose sheet gives the page its background.
                own = widget.window()->grab(QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()))
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
                const QPoint at = widget.mapToGlobal(QPoint(0, 0));
                seen = widget.screen()->grabWindow(0, at.x(), at.y(), widget.width(), widget.height()).toImage().convertToFormat(QImage::Format_RGB32);
                share = differing_share(own, seen);
                return share <= 0.002;
            },
            3000);
        const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QString name = view;
            name.replace(u' ', u'_').replace(u'/', u'_');
            seen.save(shots + u'/' + name + QStringLiteral("_screen.png"));
            if (!same) own.save(shots + u'/' + name + QStringLiteral("_own.png"));
        }
        EXPECT_TRUE(same) << "of the pixels " << share * 100 << "% differ";
    }

    // Every page in tab order and every tab inside each, chosen as a click on its tab does.
    void expect_every_view_on_screen(MainWindow& window, const QString& moment) {
        for (TabPage* page : window.pages()) {
            window.tabs->setCurrentWidget(page);
            const QString name = moment + u' ' + QString::number(window.tabs->currentIndex());
            expect_on_screen(*page, name);
            for (QTabWidget* inner : page->findChildren<QTabWidget*>()) {
                if (!inner->isVisible()) continue;
                const int was = inner->currentIndex();
                for (int i = 0; i < inner->count(); ++i) {
                    inner->setCurrentIndex(i);
                    expect_on_screen(*page, name + u' ' + inner->objectName() + u' ' + QString::number(i));
                }
                inner->setCurrentIndex(was);
            }
        }
        window.tabs->setCurrentIndex(0);
    }

    // One degree more on every dry-bulb value, through the editor as a user applies it.
    void edit(MainWindow& window) {
        window.tabs->setCurrentWidget(window.editor);
        auto* field = find_named<QComboBox>(*window.editor, "var");
        field->setCurrentIndex(field->findData(QStringLiteral("drybulb")));
        find_named<QDoubleSpinBox>(*window.editor, "d_offset")->setValue(1.0);
        const std::size_t log = window.change_log.size();
        QTest::mouseClick(find_named<QPushButton>(*window.editor, "btn_tf"), Qt::LeftButton);
        ASSERT_GT(window.change_log.size(), log);
        window.tabs->setCurrentIndex(0);
    }

    // Opened in the dark theme: after the load, the edit and a switch to light; the year
    // opened again in the light theme, then a switch back to dark.
    void expect_views_on_screen(QSize size) {
        const QString screen = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        theme::apply_theme(*qApp, QStringLiteral("dark"));
        MainWindow window;
        ASSERT_NO_FATAL_FAILURE(open(window, size));
        expect_every_view_on_screen(window, screen + QStringLiteral(" dark loaded"));
        ASSERT_NO_FATAL_FAILURE(edit(window));
        expect_every_view_on_screen(window, screen + QStringLiteral(" dark edited"));
        window.toggle_theme();
        expect_every_view_on_screen(window, screen + QStringLiteral(" light switched"));
        window.load_file(*year);
        expect_every_view_on_screen(window, screen + QStringLiteral(" light loaded"));
        window.toggle_theme();
        expect_every_view_on_screen(window, screen + QStringLiteral(" dark switched"));
    }

    std::optional<QString> year;
};

// The overview, wind-rose, psychrometric and comfort pages with the views their engineers look
// at: the wind rose's statistics, the psychrometric chart coloured by month, the comfort page's
// UTCI results, in both themes. What the figures lay out is checked where pixels say little;
// the screen's pixels are kept for review where TAVOLINE_SCREENSHOT_DIR names a folder.
class FourPagesOnScreen : public PagesOnScreen {
protected:
    // The screen's pixels of `widget`, once painted, kept under `name`.
    static void shoot(QWidget& widget, const QString& name) {
        QTest::qWait(300);
        const QPoint at = widget.mapToGlobal(QPoint(0, 0));
        const QImage seen = widget.screen()->grabWindow(0, at.x(), at.y(), widget.width(), widget.height()).toImage();
        EXPECT_FALSE(seen.isNull()) << name.toStdString();
        const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
        if (!shots.isEmpty()) seen.save(shots + u'/' + name + QStringLiteral(".png"));
    }

    void shoot_four_pages(QSize size) {
        for (const char* theme_key : {"dark", "light"}) {
            const QString theme = QString::fromLatin1(theme_key);
            const QString tag = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(theme);
            SCOPED_TRACE(tag.toStdString());
            theme::apply_theme(*qApp, QStringLiteral("dark"));
            MainWindow window;
            ASSERT_NO_FATAL_FAILURE(open(window, size));
            if (theme == u"light") window.toggle_theme();

            window.tabs->setCurrentWidget(window.overview);
            shoot(window, tag + QStringLiteral("_overview"));

            auto& rose = dynamic_cast<WindroseTab&>(*window.windrose);
            window.tabs->setCurrentWidget(&rose);
            // Shown, the rose draws; its draw button comes back when the drawing is done.
            auto* draw = find_named<QPushButton>(rose, "btn_draw");
            ASSERT_TRUE(QTest::qWaitFor([&] { return draw->isEnabled(); }, 60000));
            shoot(window, tag + QStringLiteral("_windrose"));
            windrose_export::show_statistics(rose);
            QPointer<QDialog> dialog = rose.stats_dialog();
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            auto* table = find_named<QTableWidget>(*dialog, "table");
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return table->horizontalHeader()->length() >= table->viewport()->width(); }, 5000));
            shoot(*dialog, tag + QStringLiteral("_windrose_statistics"));
            dialog->close();

            auto& psychro = dynamic_cast<PsychroTab&>(*window.psychro);
            window.tabs->setCurrentWidget(&psychro);
            auto* colour_by = find_named<QComboBox>(psychro, "map_var");
            colour_by->setCurrentIndex(colour_by->findText(QStringLiteral("月份")));
            ASSERT_GT(colour_by->currentIndex(), 0);
            const plot::Figure& figure = find_named<MplCanvas>(psychro, "canvas")->figure;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !figure.colorbars().empty(); }, 20000));
            shoot(window, tag + QStringLiteral("_psychro_by_month"));
            // The bar stands beside the axes: below its x label, no band of nothing between.
            // In pixels from the figure's top.
            const QRectF axes = figure.axes().front()->pixel_rect();
            const QRectF bar = figure.colorbars().front()->ax().pixel_rect();
            const double gap_px = bar.top() - axes.bottom();
            std::printf("[%s] colour bar gap %.0f px of %.0f\n", qPrintable(tag), gap_px, figure.pixel_size().height());
            EXPECT_LE(gap_px, figure.px(48.0)) << "an empty band between the axes and the colour bar";

            window.tabs->setCurrentWidget(window.comfort);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.comfort->analysis().result() && !window.comfort->has_running_work(); },
                                        600000));
            find_named<QTabWidget>(*window.comfort, "result_tabs")->setCurrentIndex(0);
            shoot(window, tag + QStringLiteral("_comfort_utci"));
        }
    }

};

TEST_F(FourPagesOnScreen, At1366) { shoot_four_pages({1366, 768}); }
TEST_F(FourPagesOnScreen, At1920) { shoot_four_pages({1920, 1080}); }

class PagesOnScreen1366 : public PagesOnScreen {};
class PagesOnScreen1920 : public PagesOnScreen {};

TEST_F(PagesOnScreen1366, EveryViewShowsWhatItPaints) { expect_views_on_screen({1366, 768}); }
TEST_F(PagesOnScreen1920, EveryViewShowsWhatItPaints) { expect_views_on_screen({1920, 1080}); }

}  // namespace
}  // namespace tavoline
