// The air-handling page on a real X server at the two common screen sizes, walked in SI and in
// IP: a summer all-air system built from a template, its mix and coil outlet dragged, a row
// typed, synced, the units switched, saved and reopened, as the screen shows it after each step,
// and its book in each unit system.
// The pictures are kept for a reader to look at; the test checks that the EPW-import hour box
// shows its item whole.

#include "main/main_window.h"

#include "charts/hvac_report.h"
#include "core/air_process.h"
#include "core/hvac_units.h"
#include "main/project_session.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/table_cells.h"
#include "support/test_data.h"
#include "tabs/air_page_chart.h"
#include "xserver/x_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QImage>
#include <QSignalSpy>
#include <QTabWidget>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

// One session on the air-handling page is played through a real MainWindow, with a picture saved
// after each stage. DefaultForms and the queued FakePrompts answers stand in for the user wherever
// the page asks something. shoot holds the whole walk, and the tests call it for each window size
// and starting unit system. Its steps build on each other: the template works on the two selected
// states, the drags move states that the template made, and the sync undoes the held mix that a
// drag left. States are followed by id, since their values change on the way.
class DefaultForms final : public AirHandlingDialogs {
public:
    // The offered options go back unchanged, as if the form were accepted as it opened.
    std::optional<TemplateOptions> template_options(QWidget*, bool, bool, const TemplateOptions& d) override { return d; }
    std::optional<std::pair<double, double>> mixing_flows(QWidget*, const MixingStream&, const MixingStream&, double) override {
        return std::nullopt;
    }
};

class AirPageOnScreen : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        if (!test::on_own_x_server()) GTEST_SKIP() << "Xvfb or openbox is not installed";
        year = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!year) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or chicago.epw missing";
    }
    void TearDown() override {
        // qApp outlives the test, so a style sheet left on it would carry over into the tests that
        // follow.
        qApp->setStyleSheet({});
        IsolatedSettings::TearDown();
    }

    void shoot(QSize size, const char* units) {
        theme::apply_theme(*qApp, QStringLiteral("dark"));
        MainWindow window;
        test::script(window);
        auto& air = dynamic_cast<AirHandlingTab&>(*window.air_handling);
        auto page_prompts = std::make_unique<test::FakePrompts>();
        // The reference is taken before the page receives the pointer, so the walk can still queue
        // answers later.
        test::FakePrompts& prompts = *page_prompts;
        air.set_prompts(std::move(page_prompts));
        air.set_dialogs(std::make_unique<DefaultForms>());
        window.resize(size);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.load_file(*year);
        window.tabs->setCurrentWidget(window.air_handling);
        auto* unit_box = find_named<QComboBox>(air, "cb_units");
        // The system is looked up by item data, so the wording shown in the box does not matter.
        const auto use_units = [&](const QString& system) { unit_box->setCurrentIndex(unit_box->findData(system)); };
        const QString first = QString::fromLatin1(units);
        const QString second = first == u"SI"_s ? u"IP"_s : u"SI"_s;
        use_units(first);
        const auto button = [&](const char* name) { find_named<QPushButton>(air, name)->click(); };
        button("btn_design_s");
        // The walk counts on the button leaving its new state selected; that is how the id is
        // learned.
        const std::int64_t outdoor = *air.model().states().selected_id();
        // The box takes numbers in the page's current units, so 26 °C has to be entered as 78.8 °F
        // in IP. Relative humidity is the same number in both.
        find_named<QDoubleSpinBox>(air, "ed_new_t")->setValue(hvac_units::temperature(26.0, first));
        find_named<QDoubleSpinBox>(air, "ed_new_rh")->setValue(60.0);
        button("btn_add_state");
        const std::int64_t back = *air.model().states().selected_id();
        auto* states = find_named<QTableView>(air, "tbl_state");
        const auto click_row = [&](std::int64_t id, Qt::KeyboardModifiers keys) {
            QTest::mouseClick(states->viewport(), Qt::LeftButton, keys, test::cell_rect(*states, test::row_showing(*states, id)).center());
        };
        // The plain click replaces the earlier selection and the Ctrl click adds to it, leaving
        // exactly these two rows for the template.
        click_row(outdoor, Qt::NoModifier);
        click_row(back, Qt::ControlModifier);
        auto* templates = find_named<QComboBox>(air, "cb_template");
        templates->setCurrentIndex(templates->findData(u"summer_all_air"_s));
        button("btn_apply_template");
        // front() and at(2) are read from this list further down, so a shorter one must stop the
        // walk here.
        ASSERT_EQ(air.model().processes().size(), 4u);

        FigureCanvas* fc = find_named<MplCanvas>(air, "canvas")->canvas;
        const QString dir = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR", QDir::tempPath());
        const QString screen = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const auto snap = [&](const QString& step) {
            // The wait lets pending repaints reach the screen, since the grab copies the screen's
            // pixels and does not render the widget. A file is named like
            // air_1366x768_SI_1_template.png.
            QTest::qWait(300);
            const QPoint at = air.mapToGlobal(QPoint(0, 0));
            air.screen()->grabWindow(0, at.x(), at.y(), air.width(), air.height()).toImage().save(
                dir + QStringLiteral("/air_%1_%2_%3.png").arg(screen, first, step));
        };
        snap(u"1_template"_s);
        const AirPageChart probe{air};
        const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons bs) {
            // sendEvent delivers at once, so each event has been handled before the next one is
            // built.
            QMouseEvent e(type, at, fc->mapToGlobal(at), b, bs, Qt::NoModifier);
            QApplication::sendEvent(fc, &e);
        };
        // The mix dragged off its mixing line, then the coil outlet: the mix stays where it was put.
        const auto drag = [&](std::int64_t id, double dt, double dw) {
            // A copy from before the press: the target is the starting point plus the offset,
            // whatever the drag does to the state meanwhile.
            const AirState s = *air.model().states().get(id);
            const QPointF to = probe.pixel_at(s.dry_bulb + dt, s.humidity_ratio + dw);
            mouse(QEvent::MouseButtonPress, probe.pixel_of(s), Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        };
        // The first process ends in the mix and the third in the coil outlet.
        const std::int64_t mixed = air.model().processes().all().front()->to_id;
        const std::int64_t coil = air.model().processes().all().at(2)->to_id;
        drag(mixed, 2.0, -0.6);
        snap(u"2_drag_mix"_s);
        drag(coil, 1.0, -0.3);
        snap(u"3_drag_coil"_s);

        // The return air's humidity typed with the outdoor row selected.
        click_row(outdoor, Qt::NoModifier);
        // The row is found by the id of the return air, so the edit has to land in the typed
        // cell's row and not in the selected one.
        ASSERT_TRUE(test::type_into_cell(*states, test::row_showing(*states, back), 4, u"48"_s)) << "no cell editor opened";
        snap(u"4_edit_row"_s);

        // Queued before the click, because the click runs the sync, question included, before it
        // returns.
        prompts.answers.push_back(QMessageBox::Yes);
        button("btn_sync_all_sources");
        EXPECT_FALSE(air_process::is_held_mix(*air.model().states().get(mixed))) << "the sync puts the mix back onto its inlets";
        snap(u"5_sync"_s);

        // The other unit system, both tables, and the book in the units of each.
        air.export_calculation_to(dir + QStringLiteral("/book_%1_%2.pdf").arg(screen, first));
        use_units(second);
        for (const int tab : {0, 1}) {
            find_named<QTabWidget>(air, "tables")->setCurrentIndex(tab);
            snap(QStringLiteral("6_%1_tab%2").arg(second).arg(tab));
        }
        find_named<QTabWidget>(air, "tables")->setCurrentIndex(0);
        air.export_calculation_to(dir + QStringLiteral("/book_%1_%2.pdf").arg(screen, second));

        // The folder is deleted at the end of shoot, so the project file lasts just long enough to
        // be reopened.
        QTemporaryDir saved;
        const QString project = saved.filePath(u"walk.tvl"_s);
        ASSERT_TRUE(window.session().save_to(project));
        window.load_project(project, false);
        // snap grabs the area where the page stands, so the page must be the current tab again.
        window.tabs->setCurrentWidget(window.air_handling);
        snap(u"7_reopen"_s);

        // The hour box shows its whole item on this screen.
        auto* hour = find_named<QComboBox>(air, "cb_hour");
        hour->setCurrentIndex(14);
        QStyleOptionComboBox option;
        option.initFrom(hour);
        option.currentText = hour->currentText();
        // The style works out how much of the box is left for text beside the arrow and frame; the
        // box's full width would hide a cut item.
        const QRect field = hour->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, hour);
        EXPECT_GE(field.width(), hour->fontMetrics().horizontalAdvance(u"23:00"_s)) << screen.toStdString();
        std::printf("[ figures ] %s hour box %d px wide, text field %d px, \"23:00\" needs %d px\n", qPrintable(screen),
                    hour->width(), field.width(), hour->fontMetrics().horizontalAdvance(u"23:00"_s));
    }

    // Set in SetUp; when the file is missing the test is skipped, so shoot may dereference it
    // unchecked.
    std::optional<QString> year;
};

TEST_F(AirPageOnScreen, At1366) {
    // A failed ASSERT returns from shoot alone, so the other unit system still gets its walk, in a
    // new MainWindow.
    for (const char* units : {"SI", "IP"}) shoot({1366, 768}, units);
}
TEST_F(AirPageOnScreen, At1920) {
    for (const char* units : {"SI", "IP"}) shoot({1920, 1080}, units);
}

}  // namespace
}  // namespace tavoline
