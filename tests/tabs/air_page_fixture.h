/*
 * Puts a real AirHandlingTab into a shown host window and works it through its widgets, as a user
 * would. SetUp first installs answering prompts and dialogs, so that later clicks find their
 * answers ready. Tests then add states, pick table rows and press buttons, and
 * template_system_on_chicago chains these steps into a complete system. For the chart, rendered
 * waits for a drawing, and mouse and wheel send events straight to the canvas.
 */
#pragma once
// The air-handling page on a test host, with its boxes, file dialogs and modal forms answered.

#include "core/epw_io.h"
#include "tabs/air_answering_dialogs.h"
#include "tabs/air_page_chart.h"
#include "page_host_double.h"
#include "support/find_named.h"
#include "support/table_cells.h"
#include "support/test_data.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "tabs/fake_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tavoline {

namespace air_test {

using test::find_named;

// Records what the page asks the psychrometric chart to show.
class ChartDouble final : public TabPage, public ChartHighlights {
public:
    using TabPage::TabPage;
    void on_data_changed() override {}
    std::string_view data_reader() const override { return "psychro"; }
    void set_analysis_highlight(const std::vector<Eigen::Index>&, const QString&) override {}
    void clear_analysis_highlight() override {}
    void _locate_mark_source(Eigen::Index) override {}
    // The one call that leaves a trace: the names are kept in the order they were shown, repeats
    // included.
    void show_air_handling_state(const AirState& state) override { shown.push_back(state.name); }
    QStringList shown;
};

// The fixture's page, prompts and dialogs pointers are plain views for the tests to use; the
// fixture deletes none of them itself.
class AirPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = new AirHandlingTab(host);
        host.air_handling = page;
        host.tabs->addTab(page, QStringLiteral("空气处理"));
        prompts = test::install_prompts(*page);
        // Questions are agreed to unless a test sets another answer.
        prompts->answer = QMessageBox::Yes;
        auto d = std::make_unique<AnsweringDialogs>();
        // The pointer is taken before ownership moves to the page, so that a test can still change
        // the answers or read the offered flow. It is good only while the page keeps this object.
        dialogs = d.get();
        page->set_dialogs(std::move(d));
        page->model().states().reset_ids();  // ids are shared by every state made so far: names start at S1
        page->model().processes().reset_ids();
        host.window().resize(1400, 900);
        host.window().show();
        // Clicks and drawings need a window that is really on screen, so the set-up stops here
        // when it is not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }

    template <class W>
    W* w(const char* name) {
        return find_named<W>(*page, name);
    }
    void click(const char* button) { QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton); }
    QString hint() { return w<QLabel>("proc_hint")->text(); }
    QTableView* states() { return w<QTableView>("tbl_state"); }
    QTableView* procs() { return w<QTableView>("tbl_proc"); }
    FigureCanvas* fc() { return w<MplCanvas>("canvas")->canvas; }

    // Enters the values in the page's own boxes and presses the button, so the page's handling of
    // new states runs too. The id is read from the selection, which relies on the page selecting
    // the state it has just added; with nothing selected there would be no value to read.
    std::int64_t add(double t, double rh) {
        w<QDoubleSpinBox>("ed_new_t")->setValue(t);
        w<QDoubleSpinBox>("ed_new_rh")->setValue(rh);
        click("btn_add_state");
        return *page->model().states().selected_id();
    }
    // Clicks state-table rows as a user does, Ctrl held after the first.
    void pick_rows(std::initializer_list<std::int64_t> ids) {
        // The plain first click drops any earlier selection, and the Ctrl clicks extend it in the
        // order of the ids. A missing row ends only this helper, not the calling test, because the
        // assertion returns from the function it stands in.
        bool first = true;
        for (const std::int64_t id : ids) {
            const int row = test::row_showing(*states(), id);
            ASSERT_GE(row, 0);
            const QRect cell = test::cell_rect(*states(), row);
            QTest::mouseClick(states()->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier, cell.center());
            first = false;
        }
    }
    // chicago.epw with an outdoor hour and a return state under the page's template; false
    // without the file.
    bool template_system_on_chicago() {
        const auto path = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!path) return false;
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(*path)));
        // The page is told of the new dataset directly, before an hour is imported from it.
        page->on_data_changed();
        // An EXPECT, since a fatal assertion cannot stand in a function that returns a value.
        EXPECT_TRUE(page->import_epw_source_index(4935, false));
        // Read before add is called, which moves the selection to the return state.
        const auto outdoor = *page->model().states().selected_id();
        const auto ret = add(26, 50);
        pick_rows({outdoor, ret});
        click("btn_apply_template");
        return true;
    }
    void rendered() {
        // The spy starts counting here, so a drawing that finished earlier does not satisfy the
        // wait. Call this while a redraw is still to come, or it fails after 60 seconds.
        QSignalSpy spy(fc(), &FigureCanvas::drawn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 60000));
    }
    // `at` is in canvas coordinates. `button` is the one that caused the event and `buttons` those
    // held once it has happened: a left press passes Qt::LeftButton for `buttons`, its release
    // Qt::NoButton. The event has been handled when the call returns.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(type, at, fc()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(fc(), &e);
    }
    // `delta` turns the wheel vertically, 120 for one notch.
    void wheel(QPointF at, Qt::KeyboardModifiers modifiers, int delta) {
        QWheelEvent e(at, fc()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(fc(), &e);
    }

    // Declared before the host and so destroyed after it: the folder is still there while the host
    // is torn down.
    QTemporaryDir dir;
    test::PageHostDouble host;
    AirHandlingTab* page = nullptr;
    test::FakePrompts* prompts = nullptr;
    AnsweringDialogs* dialogs = nullptr;
};

}  // namespace air_test
}  // namespace tavoline
