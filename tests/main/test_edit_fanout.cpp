// An edit of the working data reaches exactly the pages that depend on its fields; the change
// log is stamped with the local time; and the inputs of the pages saved in a project (and
// only those) make the project dirty.

#include "main/main_window.h"

#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/editor/editor_table.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"

#include "main/recording_pages.h"
#include "main/scripted_prompts.h"
#include "main/status_timer.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include "ui/qt_printers.h"
#include "support/find_named.h"
#include "support/table_cells.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace tavoline {
namespace {

using test::find_named;

// The fixture owns a temporary folder that goes away with each test, so a path from data_file()
// must not outlive the test that asked for it.
class EditFanOutTest : public test::IsolatedSettings {
protected:
    // A few days: every page refreshes on them as on a year, at a fraction of the cost (the
    // coverage box of a part year is answered by the script).
    QString data_file() { return test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(dir); }
    QTemporaryDir dir;
};

using test::status_timeout;

TEST_F(EditFanOutTest, AnEditRefreshesExactlyTheAffectedPagesInTabOrder) {
    // The journal is declared before the window so that it is destroyed after it; the recording
    // pages write to it for as long as they live.
    test::Journal journal;
    MainWindow window(test::recording_pages(journal));
    test::script(window);
    // With no file loaded a commit returns no change, leaves the revision at 0 and reaches no
    // page.
    EXPECT_FALSE(window.commit_epw_edit(QStringList{QStringLiteral("drybulb")}).has_value());
    EXPECT_EQ(window.data_revision, 0);
    EXPECT_TRUE(journal.take().isEmpty());

    window.load_file(data_file());
    // Loading calls the pages too. Those calls are thrown away here, or the first case would count
    // them as its own.
    journal.take();
    struct Case {
        // No list at all and an empty list are different inputs, and both stand for an edit of
        // unknown extent: the last two cases expect every page for either.
        std::optional<QStringList> fields;
        QStringList refreshed;
    };
    // The order matters as well as the names, since the lists are compared element by element.
    const QStringList all{QStringLiteral("overview"), QStringLiteral("windrose"),     QStringLiteral("psychro"),
                          QStringLiteral("comfort"),  QStringLiteral("air_handling"), QStringLiteral("timeseries"),
                          QStringLiteral("editor"),   QStringLiteral("quality"),      QStringLiteral("design"),
                          QStringLiteral("export")};
    // Each field leaves out other pages: drybulb only the wind rose; tot_sky_cover the wind rose,
    // psychro, comfort, air handling and design; wind_dir psychro, comfort and air handling.
    const Case cases[] = {
        {QStringList{QStringLiteral("drybulb")},
         {QStringLiteral("overview"), QStringLiteral("psychro"), QStringLiteral("comfort"), QStringLiteral("air_handling"),
          QStringLiteral("timeseries"), QStringLiteral("editor"), QStringLiteral("quality"), QStringLiteral("design"),
          QStringLiteral("export")}},
        {QStringList{QStringLiteral("tot_sky_cover")},
         {QStringLiteral("overview"), QStringLiteral("timeseries"), QStringLiteral("editor"), QStringLiteral("quality"),
          QStringLiteral("export")}},
        {QStringList{QStringLiteral("wind_dir")},
         {QStringLiteral("overview"), QStringLiteral("windrose"), QStringLiteral("timeseries"), QStringLiteral("editor"),
          QStringLiteral("quality"), QStringLiteral("design"), QStringLiteral("export")}},
        {QStringList{}, all},
        {std::nullopt, all},
    };
    // The load does not count as an edit: the first commit after it must give revision 1, and the
    // five cases end at 5.
    std::int64_t revision = 0;
    for (const Case& c : cases) {
        // Cleared for each case, so that the flag found set below was set by this commit and not
        // by the one before.
        window.project_dirty = false;
        const auto change = window.commit_epw_edit(c.fields, std::vector<std::int64_t>{4, 1, 2, 3, 0});
        ASSERT_TRUE(change.has_value());
        EXPECT_EQ(window.data_revision, ++revision);
        EXPECT_EQ(change->revision(), revision);
        QStringList refreshed;
        // A journal entry starts with the page's name, up to a colon if there is one. Only the
        // name is kept, and repeats are not merged, so a page refreshed twice by one commit fails
        // the comparison.
        for (const QString& call : journal.take()) refreshed << call.section(u':', 0, 0);
        EXPECT_EQ(refreshed, c.refreshed) << (c.fields ? c.fields->join(u',').toStdString() : "none");
        EXPECT_TRUE(window.project_dirty);
        EXPECT_EQ(window.statusBar()->currentMessage(), change->summary());
        EXPECT_EQ(status_timeout(window), 12000);
    }
    // The first case as the user reads it.
    const auto change = window.commit_epw_edit(QStringList{QStringLiteral("drybulb")},
                                               std::vector<std::int64_t>{0, 1, 2, 3, 4}, QString());
    // Five records were passed, hence the 5 in the text, and the nine page titles are the nine
    // pages of the drybulb case above, in the same order. The wind rose is the one missing.
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("EPW数据编辑：干球温度（5条记录）；已更新/失效：概览/气候分区、焓湿图、人体热环境、空气处理、"
                             "时序统计、数据编辑、数据质量、设计参数、导出结果"));
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral(" *")));
}

TEST_F(EditFanOutTest, ChangeLogEntriesCarryTheLocalTimeWithItsOffset) {
    MainWindow window;
    test::script(window);
    // A fixed clock makes the stamp predictable. The zone is 8 * 3600 = 28800 seconds east of UTC,
    // written as +08:00, and the 870 milliseconds are cut off, not rounded: the entry says
    // 14:05:09, not 14:05:10.
    window.clock = [] { return QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 870), QTimeZone(8 * 3600)); };
    window.record_change(QStringLiteral("无数据时"));  // kept, but nothing to mark dirty
    EXPECT_FALSE(window.project_dirty);
    window.load_file(data_file());
    window.record_change(QStringLiteral("批量变换"), QStringLiteral("drybulb"), 24, QStringLiteral("+0"),
                         QStringLiteral("+1.5"), QStringLiteral("1月"));
    ASSERT_EQ(window.change_log.size(), 1u);  // the load emptied the log
    // Only the time is added by the window; the six arguments must come back unchanged and in the
    // order they were given.
    EXPECT_EQ(window.change_log[0], (ChangeLogEntry{QStringLiteral("2026-03-01T14:05:09+08:00"), QStringLiteral("批量变换"),
                                                    QStringLiteral("drybulb"), 24, QStringLiteral("+0"),
                                                    QStringLiteral("+1.5"), QStringLiteral("1月")}));
    EXPECT_TRUE(window.project_dirty);
}

// A time-series page that also carries a chart with its toolbar and a few more inputs.
class ChartedTimeseries : public TimeseriesTab {
public:
    // Every extra widget gets the page as its parent, so the page deletes it and the plain
    // pointers hold for as long as the page does. They all exist before the factory hands the page
    // to the window.
    explicit ChartedTimeseries(PageHost& host) : TimeseriesTab(host) {
        chart = new MplCanvas(this, 100.0, true);
        toggle = new QToolButton(this);
        // setChecked() has no effect on a button that is not checkable, so without this the flip
        // in the test below would change nothing.
        toggle->setCheckable(true);
        date = new QDateEdit(QDate(2001, 1, 1), this);
        line = new QLineEdit(this);
    }
    MplCanvas* chart;
    QToolButton* toggle;
    QDateEdit* date;
    QLineEdit* line;
};

TEST_F(EditFanOutTest, TheSavedPagesInputsMakeTheProjectDirtyAndNothingElseDoes) {
    PageFactory factory;
    // Only the time-series page is replaced; the others are those the default factory makes. The
    // cast to ChartedTimeseries below relies on this line.
    factory.timeseries = [](PageHost& host) { return new ChartedTimeseries(host); };
    MainWindow window(factory);
    test::script(window);
    auto* ts = static_cast<ChartedTimeseries*>(window.timeseries);
    // The changes are mostly relative to the present state because the whole table is run three
    // times: without data, with data and during a load. A fixed value would emit no signal the
    // second time.
    const auto flip = [](QAbstractButton* b) { b->setChecked(!b->isChecked()); };
    // Wraps round at the end: with 5 entries, index 4 goes to 0. The box must not be empty, as the
    // remainder by a count of 0 is undefined, and it takes two entries for the index to move.
    const auto next = [](QComboBox* c) { c->setCurrentIndex((c->currentIndex() + 1) % c->count()); };
    QToolButton* pan = nullptr;
    for (auto* button : ts->chart->toolbar->findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->isCheckable()) pan = button;
    }
    // The case that clicks this button uses the pointer unchecked, so the test stops here if the
    // toolbar offers no checkable action.
    ASSERT_NE(pan, nullptr);

    // The dirty member is what is expected once a file is loaded; the passes without data and
    // during a load expect a clean project whatever it says.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool dirty;
    };
    // Counts up across the three passes, so the names typed are 改名1, 改名2 and 改名3 and each differs
    // from the last.
    int renames = 0;
    const Case cases[] = {
        {"time-series combo", [&] { next(find_named<QComboBox>(*ts, "cat")); }, true},
        {"time-series spin box", [&] { find_named<QSpinBox>(*ts, "pdf_bins")->setValue(find_named<QSpinBox>(*ts, "pdf_bins")->value() + 10); }, true},
        {"time-series double spin box", [&] { find_named<QDoubleSpinBox>(*ts, "thr_lo")->setValue(find_named<QDoubleSpinBox>(*ts, "thr_lo")->value() + 1); }, true},
        {"time-series check box", [&] { flip(find_named<QCheckBox>(*ts, "chk_mean")); }, true},
        {"line edit inside a spin box", [&] { Q_EMIT find_named<QSpinBox>(*ts, "pdf_bins")->findChild<QLineEdit*>()->editingFinished(); }, true},
        {"date edit", [&] { ts->date->setDate(ts->date->date().addDays(1)); }, true},
        {"finished line edit", [&] { Q_EMIT ts->line->editingFinished(); }, true},
        {"line edit still being typed", [&] { ts->line->setText(QStringLiteral("3")); }, false},
        {"checkable tool button", [&] { flip(ts->toggle); }, true},
        {"chart toolbar's pan", [&] { pan->click(); }, false},
        {"plain push button", [&] { find_named<QPushButton>(*ts, "btn_draw")->click(); }, false},
        {"psychrometric overlay", [&] { flip(find_named<QCheckBox>(*window.psychro, "chk_pmv")); }, true},
        {"psychrometric send button",
         [&] {
             find_named<QPushButton>(*window.psychro, "btn_send_air")->setEnabled(true);  // as while a chart point is selected
             // click() does nothing on a disabled button, which is why the line above enables it
             // first.
             find_named<QPushButton>(*window.psychro, "btn_send_air")->click();
         },
         true},
        {"comfort layer", [&] { flip(find_named<QCheckBox>(*window.comfort, "chk_reference_layer")); }, true},
        {"comfort apply button", [&] { find_named<QPushButton>(*window.comfort, "btn_apply")->click(); }, true},
        {"comfort report button",
         [&] {
             // The page asks through prompts of its own; a cancelled dialog writes nothing.
             auto page_prompts = std::make_unique<test::FakePrompts>();
             page_prompts->files.push_back(QString());
             window.comfort->set_prompts(std::move(page_prompts));
             find_named<QPushButton>(*window.comfort, "btn_csv")->click();
         },
         false},
        {"editor filter",
         [&] { (find_named<QRadioButton>(*window.editor, "rb_month_f")->isChecked() ? find_named<QRadioButton>(*window.editor, "rb_all") : find_named<QRadioButton>(*window.editor, "rb_month_f"))->setChecked(true); },
         true},
        {"air-handling button", [&] { find_named<QPushButton>(*window.air_handling, "btn_clear_all")->click(); }, true},
        {"air-handling state table", [&] {
             // A name typed into the row of a state, which then leaves without a trace (a
             // page with states asks before it is cleared).
             auto& air = dynamic_cast<AirHandlingTab&>(*window.air_handling);
             const std::int64_t id = air.model().states().create(20.0, 8.0).id;
             // The new state is committed before the typing so that the table has a row 0 to type
             // into.
             air.model().commit({AirChange::Structure});
             test::commit_entry(*find_named<QTableView>(air, "tbl_state"), 0, 1, QStringLiteral("改名%1").arg(++renames));
             air.model().states().remove(id);
             air.model().commit({AirChange::Structure});
         }, true},
        {"wind-rose combo", [&] { next(find_named<QComboBox>(*window.windrose, "preset")); }, false},
        {"wind-rose spin box", [&] { find_named<QDoubleSpinBox>(*window.windrose, "calm")->setValue(1.0); }, false},
        {"design combo", [&] { next(find_named<QComboBox>(*window.design, "base_sel")); }, false},
        {"export check box", [&] { flip(find_named<QCheckBox>(*window.export_tab, "chk")); }, false},
    };

    // Without data nothing is marked.
    for (const Case& c : cases) c.change();
    EXPECT_FALSE(window.project_dirty);

    window.load_file(data_file());
    for (const Case& c : cases) {
        // Cleared before each change, so that a mark left by one case cannot pass for the next
        // one's, and a failure names the case at fault.
        window.project_dirty = false;
        c.change();
        EXPECT_EQ(window.project_dirty, c.dirty) << c.what;
    }
    // Nor during a load.
    window.project_dirty = false;
    {
        // The guard lasts for this block only. The flag is read after it has ended, so neither the
        // changes made under it nor its end may mark the project.
        const ProjectSession::Restoring restoring(window.session());
        for (const Case& c : cases) c.change();
    }
    EXPECT_FALSE(window.project_dirty);
}

// What a page shows in text: its labels and its tables' cells, in widget order.
QStringList shown_texts(const QWidget& page) {
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) texts << label->text();
    for (const QTableWidget* table : page.findChildren<QTableWidget*>()) {
        for (int r = 0; r < table->rowCount(); ++r) {
            // A cell without an item adds an empty string, so that every cell keeps its position
            // in the list and two lists can be compared one to one.
            for (int c = 0; c < table->columnCount(); ++c) texts << (table->item(r, c) ? table->item(r, c)->text() : QString());
        }
    }
    return texts;
}

// Until the work the last step started, in the background too, has ended.
void settle(const MainWindow& window) {
    // Work that is still only queued has to start first; otherwise the wait below could find no
    // task active and return at once.
    QApplication::processEvents();
    // Waits up to 120000 ms, two minutes. A failed ASSERT leaves only this function, so the
    // calling test records the failure and carries on.
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.background_tasks_active(); }, 120000));
    // A finished task may still have queued events for the widgets, and handling these can queue
    // more, hence several turns.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A page out of sight when a cell is edited shows the edit once it is shown, exactly as a
// refresh in plain sight shows it: on a whole year, through the editor as the user edits.
TEST_F(EditFanOutTest, APageHiddenDuringAnEditShowsItWhenShownAsAnEagerRefreshDoes) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    MainWindow window;
    test::script(window);
    window.resize(1366, 768);
    window.show();
    window.load_file(chicago);
    struct Seen {
        TabPage* page;
        std::function<void()> refresh;  // in plain sight
        bool in_text;                   // the edit shows in its texts, not only in its chart
        QStringList before;
    };
    // The quality page is refreshed through its change log, the others through on_data_changed().
    // The time-series page is marked false because its texts need not differ after the edit.
    std::vector<Seen> pages{{window.overview, [&] { window.overview->on_data_changed(); }, true, {}},
                            {window.timeseries, [&] { window.timeseries->on_data_changed(); }, false, {}},
                            {window.design, [&] { window.design->on_data_changed(); }, true, {}},
                            {window.quality, [&] { window.quality->refresh_change_log(); }, true, {}}};
    // Records the texts of each page before the edit. Every page has then been shown once, and the
    // switch to the editor afterwards puts all four out of sight.
    for (Seen& seen : pages) {
        window.tabs->setCurrentWidget(seen.page);
        settle(window);
        seen.before = shown_texts(*seen.page);
    }
    auto& editor = *static_cast<EditorTab*>(window.editor);
    window.tabs->setCurrentWidget(&editor);
    auto* var = find_named<QComboBox>(editor, "var");
    var->setCurrentIndex(var->findData(QStringLiteral("drybulb")));
    EPWTableModel& model = *editor.model();
    // The search starts after the base columns and has no upper limit, so drybulb must be among
    // the model's columns, which is why it is selected first.
    int column = EPWTableModel::BASE_COLUMNS;
    while (model._var_of(column) != u"drybulb") ++column;
    ASSERT_TRUE(model.setData(model.index(4500, column), QStringLiteral("45.5")));
    settle(window);
    // Confirms that table row 4500 is record 4500 of the data and that the value arrived. An exact
    // comparison is sound, as 45.5 has an exact binary form.
    ASSERT_EQ(window.epw->get("drybulb")(4500), 45.5);

    for (Seen& seen : pages) {
        SCOPED_TRACE(seen.page->metaObject()->className());
        window.tabs->setCurrentWidget(seen.page);
        settle(window);
        // What the page shows by merely becoming visible, taken before the explicit refresh below.
        const QStringList shown = shown_texts(*seen.page);
        // Without this check a page that never updated could pass unnoticed up to the refresh; it
        // applies only where the edit is expected to alter the text.
        if (seen.in_text) {
            EXPECT_NE(shown, seen.before);
        }
        seen.refresh();
        settle(window);
        // The refresh in plain sight must change nothing more: any difference means that showing
        // the page had left part of it out of date.
        EXPECT_EQ(shown_texts(*seen.page), shown);
    }
}

}  // namespace
}  // namespace tavoline
