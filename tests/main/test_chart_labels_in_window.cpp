// The labels of the charts that label points, on a whole real year in the real window: with
// every overlay on, each label stands inside its axes and none covers another. The faults this
// guards against: "过渡季工况" covered M3 and the independent PMV point's label covered it and its
// own marker; a winter period drew labels over the humidity axis and the title; a state near
// 60 °C had its label cut at the chart's edge.

#include "main/main_window.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "charts/plot/export.h"
#include "charts/plot/figure.h"
#include "core/epw_io.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/psychro/psychro_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/table_cells.h"
#include "support/output_folder.h"
#include "support/test_data.h"
#include "tabs/air_answering_dialogs.h"
#include "tabs/air_page_chart.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

struct Label {
    QString text;
    QPolygonF box;  // turned with the text
};

Label label_of(const plot::Axes& ax, const plot::Text& t) {
    return {t.text(), plot::text_box_px(ax, t.position(), t.text(), t.options())};
}

// Every pair of labels apart and every label inside the axes (a pixel of antialiasing allowed).
void expect_apart_and_inside(const std::vector<Label>& labels, const QRectF& axes, const std::string& where) {
    const QRectF frame = axes.adjusted(-1, -1, 1, 1);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(frame.contains(labels[i].box.boundingRect())) << where << ": " << labels[i].text.toStdString() << " leaves the axes";
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            const QRectF both = labels[i].box.intersected(labels[j].box).boundingRect();
            EXPECT_FALSE(both.width() > 1.0 && both.height() > 1.0)
                << where << ": " << labels[i].text.toStdString() << " covers " << labels[j].text.toStdString();
        }
    }
}

class ChartLabelsInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        const auto chicago = test::test_data_file(u"chicago.epw"_s);
        if (!chicago) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        window = std::make_unique<MainWindow>();
        test::script(*window);
        auto owned = std::make_unique<test::FakePrompts>();
        prompts = owned.get();
        air().set_prompts(std::move(owned));
        air().set_dialogs(std::make_unique<air_test::AnsweringDialogs>());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_file(*chicago);
        ASSERT_EQ(window->epw->n_rows, 8760);
    }
    AirHandlingTab& air() const { return dynamic_cast<AirHandlingTab&>(*window->air_handling); }
    PsychroTab& psychro() const { return dynamic_cast<PsychroTab&>(*window->psychro); }
    template <class W>
    W* on(QWidget& page, const char* name) const {
        return find_named<W>(page, name);
    }
    std::int64_t add_state(double t, double rh) {
        on<QDoubleSpinBox>(air(), "ed_new_t")->setValue(t);
        on<QDoubleSpinBox>(air(), "ed_new_rh")->setValue(rh);
        on<QPushButton>(air(), "btn_add_state")->click();
        return *air().model().states().selected_id();
    }
    // Clicks state-table rows as a user does, Ctrl held after the first.
    void pick_rows(std::initializer_list<std::int64_t> ids) {
        auto* table = on<QTableView>(air(), "tbl_state");
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        for (const std::int64_t id : ids) {
            const int row = test::row_showing(*table, id);
            ASSERT_GE(row, 0) << id;
            QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, test::cell_rect(*table, row).center());
            modifiers = Qt::ControlModifier;
        }
    }
    void resize(QSize size) {
        window->resize(size);
        QTest::qWait(50);
        QApplication::processEvents();
    }

    std::unique_ptr<MainWindow> window;
    test::FakePrompts* prompts = nullptr;
};

// The psychrometric chart with the comfort scenarios, the independent PMV point, the reference
// zone, the strategy zones, three marks and an air-handling state near 60 °C, for a summer and
// a winter period at both window sizes: its labels (point labels, zone names, line labels).
TEST_F(ChartLabelsInWindowTest, PsychrometricLabelsStayInsideAndApart) {
    window->tabs->setCurrentWidget(window->comfort);
    on<QPushButton>(*window->comfort, "btn_point_mark")->click();
    window->tabs->setCurrentWidget(window->air_handling);
    add_state(58.0, 8.0);
    on<QPushButton>(air(), "btn_locate_chart")->click();
    ASSERT_EQ(window->tabs->currentWidget(), window->psychro);
    for (const char* name : {"chk_pmv", "chk_ashrae", "chk_givoni"}) on<QCheckBox>(psychro(), name)->setChecked(true);
    PsychroTab& page = psychro();
    ASSERT_TRUE(page.air_state_highlight());
    const ChartHighlight located = *page.air_state_highlight();
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        resize(size);
        // The whole year too, whose points spread under every zone at once.
        for (const auto& [season, records] : std::vector<std::pair<QString, std::vector<Eigen::Index>>>{
                 {u"夏"_s, {4700, 4950, 5200}}, {u"冬"_s, {100, 8500, 900}}, {u"全年"_s, {100, 4700, 8500}}}) {
            const std::string where = std::to_string(size.width()) + " " + season.toStdString();
            const bool year = season == u"全年"_s;
            const auto choose_period = [&] {
                on<QRadioButton>(page, year ? "rb_year" : "rb_season")->setChecked(true);
                for (QPushButton* button : test::row_buttons(page, "season_row")) {
                    if (!year && button->isChecked() != (button->text() == season)) button->click();
                }
            };
            choose_period();
            test::restore_marks(page, records);
            ASSERT_EQ(page.marks(), records);
            // The air-handling state just inside the view's hot edge, where its label once was cut.
            const plot::View view = page.chart_axes()->view();
            AirState moved(view.x1 - 0.02 * (view.x1 - view.x0), view.y0 + 0.3 * (view.y1 - view.y0), located.name);
            moved.id = located.state_id;
            page.show_air_handling_state(moved);  // shown over the year
            choose_period();
            test::click_draw(page);
            if (!year) {
                ASSERT_LE(page.plot_data()->tdb.size(), 92 * 24) << "a season, not the year";
            }
            plot::Axes* ax = page.chart_axes();
            ASSERT_NE(ax, nullptr);
            const plot::Figure& fig = ax->figure();
            const QRectF axes = fig.axes_rect_px(*ax);
            std::vector<Label> labels;
            for (const plot::Artist* a : ax->artists()) {
                const auto* t = dynamic_cast<const plot::Text*>(a);
                if (t == nullptr || !t->visible() || t->text().isEmpty() || t->coords() != plot::Coords::Data) continue;
                // A label clipped with its point out of view is not shown.
                if (t->clip_on() && !axes.contains(ax->data_to_pixel(t->position()))) continue;
                labels.push_back(label_of(*ax, *t));
            }
            const auto has = [&](const QString& part) {
                return std::any_of(labels.begin(), labels.end(), [&](const Label& l) { return l.text.contains(part); });
            };
            // A winter view ends below the indoor points, whose labels go out of view with them.
            for (const QString& shown : {u"M3"_s, u"空气处理："_s}) EXPECT_TRUE(has(shown)) << where << " " << shown.toStdString();
            if (season == u"夏"_s) {
                EXPECT_TRUE(has(u"独立PMV点"_s)) << where;
            }
            expect_apart_and_inside(labels, axes, where);
            plot::save_png(fig, test::output_path(u"chart_labels"_s, u"psychro_%1_%2.png"_s.arg(size.width())
                                                                         .arg(year ? u"year"_s : season == u"夏"_s ? u"summer"_s : u"winter"_s)));
        }
    }
}

// The air-handling chart of a winter all-air system and a point near 60 °C, at both window
// sizes: the state labels apart, and every state and process label inside the axes.
TEST_F(ChartLabelsInWindowTest, AirHandlingLabelsStayInsideAndApart) {
    window->tabs->setCurrentWidget(window->air_handling);
    on<QPushButton>(air(), "btn_design_w")->click();
    const std::int64_t outdoor = *air().model().states().selected_id();
    const std::int64_t back = add_state(20.0, 40.0);
    pick_rows({outdoor, back});
    auto* templates = on<QComboBox>(air(), "cb_template");
    templates->setCurrentIndex(templates->findData(u"winter_all_air"_s));
    on<QPushButton>(air(), "btn_apply_template")->click();
    add_state(58.0, 8.0);
    add_state(57.0, 9.0);
    add_state(21.0, 42.0);
    const AirPageChart probe{air()};
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        resize(size);
        air().model().commit({AirChange::Structure});
        const plot::Figure& fig = probe.ax()->figure();
        std::vector<Label> states, all;
        for (const AirState* s : air().model().states().all()) states.push_back(label_of(*probe.ax(), *probe.label_of(s->id)));
        all = states;
        for (const Process* p : air().model().processes().all()) all.push_back(label_of(*probe.ax(), *probe.process_label_of(p->id)));
        EXPECT_GE(air().model().processes().size(), 4u);
        const std::string where = std::to_string(size.width());
        expect_apart_and_inside(states, fig.axes_rect_px(*probe.ax()), where);
        plot::save_png(fig, test::output_path(u"chart_labels"_s, u"air_handling_%1.png"_s.arg(size.width())));
        const QRectF frame = fig.axes_rect_px(*probe.ax()).adjusted(-1, -1, 1, 1);
        for (const Label& l : all) EXPECT_TRUE(frame.contains(l.box.boundingRect())) << where << ": " << l.text.toStdString();
    }
}

}  // namespace
}  // namespace tavoline
