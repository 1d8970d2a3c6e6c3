// The page shells' link points: what the window and the other pages call on them.

#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/overview/overview_tab.h"
#include "ui/widgets.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/tab_page.h"
#include "ui/theme.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"

#include "support/epw_builder.h"
#include "tabs/page_host_double.h"

#include "ui/qt_printers.h"
#include "support/find_named.h"
#include "support/widget_pixels.h"
#include "ui/nav_toolbar.h"
#include "tabs/page_probes.h"
#include "tabs/quality_page_parts.h"
#include "tabs/psychro_page_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLayout>
#include <QLabel>
#include <QScrollArea>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace tavoline {
namespace {

using test::find_named;

// Exercises the calls that the window and neighbouring pages make on the page widgets, with a host
// double in place of the window. A test first sets the host's state, such as data, theme mode or
// the psychro page, and then calls the page's hook, because the page takes that state from the
// host. Results are read back through named child widgets, public accessors, or rendered pixels
// where colours matter. This helper writes a common-year EPW into the temporary folder and parses
// it; each call returns a new dataset object, even though the content is the same.
std::shared_ptr<EPWData> synthetic_year(const QTemporaryDir& dir) {
    return std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir)));
}

// Each test gets a new host and folder. Pages declared as locals in a test body are destroyed when
// the body ends, before the host they refer to.
class PagesTest : public ::testing::Test {
protected:
    test::PageHostDouble host;
    QTemporaryDir dir;
};

TEST_F(PagesTest, EachPageDeclaresExactlyTheOptionalOperationsItOffers) {
    const OverviewTab overview(host);
    const WindroseTab windrose(host);
    // The psychro page must be in the host before the comfort page is built, since the comfort
    // page pulls its overlay boxes from it during construction.
    host.psychro = new PsychroTab(host);
    const ComfortTab comfort(host);
    const AirHandlingTab air(host);
    const TimeseriesTab timeseries(host);
    const EditorTab editor(host);
    const QualityTab quality(host);
    const DesignTab design(host);
    const ExportTab export_tab(host);
    struct Case {
        const TabPage* page;
        bool project_state;
        bool theme;
    };
    // The expected answers are spelled out for both operations, so a page that gains or loses one
    // of the interfaces fails here until its row is updated.
    const Case cases[] = {{&overview, true, true}, {&windrose, false, false}, {host.psychro, true, true},
                          {&comfort, true, false},  {&air, true, false},       {&timeseries, true, false},
                          {&editor, true, false},   {&quality, false, true},   {&design, false, false},
                          {&export_tab, false, false}};
    for (const Case& c : cases) {
        // The operations are separate interfaces beside the page base class, so a dynamic cast
        // across the hierarchy tells whether a page offers one. Comparing with the expected flag
        // also catches an interface that should not be there.
        EXPECT_EQ(dynamic_cast<const ProjectStatePage*>(c.page) != nullptr, c.project_state)
            << c.page->metaObject()->className();
        EXPECT_EQ(dynamic_cast<const ThemedPage*>(c.page) != nullptr, c.theme) << c.page->metaObject()->className();
    }
}

// Records its calls into a shared log; offers the theme operation only when asked to.
class RecordingPage : public TabPage {
public:
    // The log is held by reference and shared between pages, so it must outlive them; the order of
    // its entries is the order of the calls across pages.
    RecordingPage(PageHost& host, QString name, QStringList& log) : TabPage(host), name_(std::move(name)), log_(log) {}
    // A data call leaves its own kind of entry, so it would show up in the exact log comparison if
    // a theme change triggered it.
    void on_data_changed() override { log_ << name_ + QStringLiteral(":data"); }
    std::string_view data_reader() const override { return "overview"; }

protected:
    QString name_;
    QStringList& log_;
};

// Adds the theme interface through a second base class, the same property that the dispatcher has
// to detect from a plain page pointer.
class ThemedRecordingPage : public RecordingPage, public ThemedPage {
public:
    using RecordingPage::RecordingPage;
    void on_theme_changed() override { log_ << name_ + QStringLiteral(":theme"); }
};

TEST_F(PagesTest, ThemeChangeSkipsPagesWithoutTheOperation) {
    QStringList log;
    RecordingPage a(host, QStringLiteral("a"), log);
    ThemedRecordingPage b(host, QStringLiteral("b"), log);
    RecordingPage c(host, QStringLiteral("c"), log);
    ThemedRecordingPage d(host, QStringLiteral("d"), log);
    // The pages with and without the operation alternate, so the expected log shows both that a
    // and c are skipped and that b comes before d.
    tab_page::call_on_theme_changed({&a, &b, &c, &d});
    EXPECT_EQ(log, (QStringList{QStringLiteral("b:theme"), QStringLiteral("d:theme")}));
}

TEST_F(PagesTest, OverviewShowsWelcomeWithoutDataAndTheStationWithIt) {
    OverviewTab page(host);
    page.on_data_changed();
    // Checks the explicit hidden flag instead of visibility: the page itself is never shown, so
    // its children would count as not visible in either state.
    EXPECT_FALSE(find_named<WelcomeWidget>(page, "welcome")->isHidden());
    EXPECT_TRUE(find_named<QScrollArea>(page, "_data_scroll")->isHidden());

    test::put_data(host, synthetic_year(dir));
    page.on_data_changed();
    EXPECT_TRUE(find_named<WelcomeWidget>(page, "welcome")->isHidden());
    EXPECT_FALSE(find_named<QScrollArea>(page, "_data_scroll")->isHidden());
    EXPECT_EQ(find_named<QLabel>(page, "b_city")->text(), QStringLiteral("Synthetic City, ST, TST"));
    EXPECT_EQ(find_named<QLabel>(page, "b_source")->text(), QStringLiteral("数据源: SYNTHETIC  |  WMO 999001  |  纬度 40.000°  经度 -75.000°  "
                                                    "海拔 100.0 m  时区 -5.0 h"));
    // Stops the test if the count is wrong, because rows 7 and 8 are read by index below.
    ASSERT_EQ(find_named<KeyValuePanel>(page, "file_panel")->row_count(), 9);
    EXPECT_EQ(find_named<KeyValuePanel>(page, "file_panel")->row(0), std::make_pair(QStringLiteral("城市 / 站点"), QStringLiteral("Synthetic City")));
    EXPECT_EQ(find_named<KeyValuePanel>(page, "file_panel")->row(7), std::make_pair(QStringLiteral("时区"), QStringLiteral("-5.0 h")));
    EXPECT_EQ(find_named<KeyValuePanel>(page, "file_panel")->row(8), std::make_pair(QStringLiteral("海拔"), QStringLiteral("100.0 m")));

    // A second refresh reuses the view and replaces the rows.
    page.on_data_changed();
    EXPECT_EQ(find_named<KeyValuePanel>(page, "file_panel")->row_count(), 9);
    // Without an override the key is still saved, with a null value.
    EXPECT_EQ(page.project_state(), (nlohmann::json{{"ashrae_override", nullptr}}));

    // A station name of 60,000 characters is shortened wherever the page shows it.
    test::arrange(host).location->city = QString(60000, u'N');
    page.on_data_changed();
    for (const char* name : {"b_city", "b_source"}) {
        EXPECT_LE(find_named<QLabel>(page, name)->text().size(), FILE_TEXT_CHARS) << name;
    }
    // The tooltip keeps the complete name. Counting the letter works because the rest of the
    // location text contains no capital N.
    EXPECT_EQ(find_named<QLabel>(page, "b_city")->toolTip().count(u'N'), 60000);
    // This cell holds nothing but the city, so its shortened length is exactly the limit, while
    // the labels above are only held to an upper bound.
    EXPECT_EQ(find_named<KeyValuePanel>(page, "file_panel")->row(0).second.size(), FILE_TEXT_CHARS);
}

TEST_F(PagesTest, OverviewInfoCardFollowsTheTheme) {
    OverviewTab page(host);
    page.on_theme_changed();  // before the card exists: nothing to restyle
    host.theme_mode = PageHost::Theme::light;
    test::put_data(host, synthetic_year(dir));
    page.on_data_changed();  // built in the light theme
    auto* card = find_named<KeyValuePanel>(page, "file_panel");
    auto* group = find_named<QGroupBox>(page, "station_group");
    // A fixed size leaves an empty strip at the right edge, where the sampled pixel has to fall on
    // background and not on text.
    group->resize(480, 400);
    // The lightness in the right margin, beside the rows, once the layouts have settled.
    const auto lightness = [](QWidget& w) {
        // The first rendering triggers layout work that Qt posts as events. Delivering them and
        // rendering again gives an image of the settled layout; an image of 480 by 400 is then
        // sampled at x 474, y 200.
        test::rendered(w);
        QCoreApplication::sendPostedEvents();
        const QImage image = test::rendered(w);
        return image.pixelColor(image.width() - 6, image.height() / 2).lightness();
    };
    EXPECT_GT(lightness(*card), 230);
    EXPECT_GT(lightness(*group), 230);
    const auto value_lightness = [&] {
        // The second label in the card is the value of the first row, after its key. Polishing it
        // first matters because a widget that was never shown may not have its style sheet colours
        // in its palette yet.
        QLabel* value = card->findChildren<QLabel*>().at(1);
        value->ensurePolished();
        return value->palette().color(QPalette::WindowText).lightness();
    };
    EXPECT_LT(value_lightness(), 100);  // dark text on the light card

    // The mode is set before the hook runs, since the hook carries no theme argument and the page
    // has to ask its host.
    host.theme_mode = PageHost::Theme::dark;
    page.on_theme_changed();
    EXPECT_LT(lightness(*card), 60);
    EXPECT_LT(lightness(*group), 60);
    EXPECT_GT(value_lightness(), 200);
    // Rows written later take the card's current colours.
    page.on_data_changed();
    EXPECT_GT(value_lightness(), 200);
}

// Drops reach a widget only after the platform's drag machinery; call the handlers directly.
class DropTarget : public WelcomeWidget {
public:
    using WelcomeWidget::WelcomeWidget;
    // The event stores only a pointer to the MIME data, so the data must live until the handler
    // returns. The result is the accepted flag that the handler left on the event.
    bool enter(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dragEnterEvent(&event);
        return event.isAccepted();
    }
    void drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dropEvent(&event);
    }
};

TEST_F(PagesTest, WelcomeDropOpensTheFirstEpwOnly) {
    DropTarget welcome(host);
    EXPECT_TRUE(welcome.acceptDrops());
    // Entering with a text file is accepted; the choice by file type is made at the drop.
    EXPECT_TRUE(welcome.enter({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}));
    // Three files are dropped together: the text file is passed over, the upper-case suffix of
    // b.EPW counts, and c.epw is not loaded because one file was already found.
    welcome.drop({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.EPW")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/c.epw"))});
    EXPECT_EQ(host.loaded, QStringList{QStringLiteral("/tmp/b.EPW")});
    // Neither item may load: the first has another suffix, and the second ends in .epw but is a
    // web address and not a local file. The count therefore stays at 1.
    welcome.drop({QUrl::fromLocalFile(QStringLiteral("/tmp/a.tvl")), QUrl(QStringLiteral("https://example.org/x.epw"))});
    EXPECT_EQ(host.loaded.size(), 1);
}

TEST_F(PagesTest, ComfortMirrorsTheOverlayBoxesWithoutEchoes) {
    host.psychro = new PsychroTab(host);
    // Ticked before the comfort page exists, so the tick can reach that page only through the pull
    // in its constructor.
    find_named<QCheckBox>(*host.psychro, "chk_givoni")->setChecked(true);
    ComfortTab comfort(host);
    host.comfort = &comfort;
    EXPECT_TRUE(find_named<QCheckBox>(comfort, "chk_strategy_layer")->isChecked());  // pulled at construction

    // Pull: this page's boxes follow with their signals blocked.
    QSignalSpy own_toggles(find_named<QCheckBox>(comfort, "chk_pmv_layer"), &QCheckBox::toggled);
    find_named<QCheckBox>(*host.psychro, "chk_pmv")->setChecked(true);
    comfort.sync_overlays_from_psychro();
    EXPECT_TRUE(find_named<QCheckBox>(comfort, "chk_pmv_layer")->isChecked());
    EXPECT_EQ(own_toggles.count(), 0);

    // Push: a user toggle here sets the partner with its signals blocked.
    QSignalSpy partner_toggles(find_named<QCheckBox>(*host.psychro, "chk_ashrae"), &QCheckBox::toggled);
    // A click goes the way of a user toggle, so this page's handler runs and writes the state to
    // the partner box.
    find_named<QCheckBox>(comfort, "chk_reference_layer")->click();
    EXPECT_TRUE(find_named<QCheckBox>(*host.psychro, "chk_ashrae")->isChecked());
    EXPECT_EQ(partner_toggles.count(), 0);
}

TEST_F(PagesTest, ComfortStrategyChoiceAndEmptyResults) {
    host.psychro = new PsychroTab(host);
    ComfortTab comfort(host);
    EXPECT_EQ(find_named<QComboBox>(comfort, "strategy_layer_choice")->count(), 8);
    // The first choice means no restriction and is reported as an empty optional, which is
    // different from a list without keys. The other choices tested give a list with one key.
    EXPECT_EQ(comfort.visible_strategy_keys(), std::nullopt);
    find_named<QComboBox>(comfort, "strategy_layer_choice")->setCurrentIndex(3);
    EXPECT_EQ(comfort.visible_strategy_keys(), QStringList{QStringLiteral("natural_ventilation")});
    // Index 7 is the last of the eight entries, so together with index 3 this guards the order of
    // the list against its keys.
    find_named<QComboBox>(comfort, "strategy_layer_choice")->setCurrentIndex(7);
    EXPECT_EQ(comfort.visible_strategy_keys(), QStringList{QStringLiteral("dehumidification")});

    EXPECT_EQ(comfort.analysis_snapshot(false), nlohmann::json::object());
    // With no analysis run, asking for a source row must give an empty result and not fail.
    EXPECT_FALSE(comfort.scenario_for_source(0).has_value());
    EXPECT_EQ(comfort.applied_scenario_points().size(), 3u);  // the applied defaults
    EXPECT_FALSE(comfort.has_running_work());
    comfort.cancel_work();  // nothing runs: nothing happens

    // The page is not current: a data change leaves the entry texts.
    test::put_data(host, synthetic_year(dir));
    // The hook only updates the entry texts here; the analysis note still says that nothing was
    // computed.
    comfort.on_data_changed();
    EXPECT_EQ(find_named<QLabel>(comfort, "range_label")->text(), QStringLiteral("已载入数据 · 进入本页后同步焓湿图范围"));
    EXPECT_EQ(comfort.analysis().notes().range_detail, QStringLiteral("分析结果尚未计算。"));
    test::put_data(host, nullptr);
    // Refreshing after the data is gone replaces both texts with the prompt to open a file, so
    // nothing from the earlier dataset stays on the page.
    comfort.refresh_analysis();
    EXPECT_EQ(find_named<QLabel>(comfort, "range_label")->text(), QStringLiteral("尚未载入 EPW"));
    EXPECT_EQ(comfort.analysis().notes().range_detail, QStringLiteral("请先打开气象文件。"));
}

TEST_F(PagesTest, PsychroHighlightKeepsIndicesOnceAndShowsTheClearButton) {
    PsychroTab page(host);
    // The input is unsorted and repeats 5 and 3, so the stored list must come out as 3, 5, 9.
    page.set_analysis_highlight({5, 3, 5, 9, 3}, QStringLiteral("热应激"));
    EXPECT_EQ(page.analysis_highlight(), (std::vector<Eigen::Index>{3, 5, 9}));  // sorted, distinct
    EXPECT_EQ(page.analysis_highlight_label(), QStringLiteral("热应激"));
    EXPECT_FALSE(find_named<QPushButton>(page, "btn_clear_analysis_highlight")->isHidden());
    find_named<QPushButton>(page, "btn_clear_analysis_highlight")->click();
    EXPECT_TRUE(page.analysis_highlight().empty());
    EXPECT_TRUE(find_named<QPushButton>(page, "btn_clear_analysis_highlight")->isHidden());

    test::put_data(host, synthetic_year(dir));
    const BoolMask mask = page._get_mask(*host.epw);
    // A common year has 365 × 24 = 8760 hourly rows. With the default period the mask covers the
    // whole year, so each entry is set.
    EXPECT_EQ(mask.size(), 8760);
    EXPECT_TRUE(mask.all());
    EXPECT_EQ(page._period_text(), QStringLiteral("全年"));
    EXPECT_FALSE(find_named<QPushButton>(page, "btn_send_air")->isEnabled());
}

TEST_F(PagesTest, EditorUndoStackHoldsThirtyAndBelongsToOneDataset) {
    EditorTab page(host);
    EXPECT_TRUE(page.undo_stack().empty());

    test::put_data(host, synthetic_year(dir));
    page.on_data_changed();
    EXPECT_EQ(find_named<QRadioButton>(page, "rb_all")->text(), QStringLiteral("全部（8,760 行）"));
    // Starts the cell at a known 0, so that the old value held by each undo step equals the loop
    // index of its edit.
    test::arrange(host).data(0, 0) = 0.0;
    for (int i = 0; i < 32; ++i) {
        WeatherDocument::Edit edit = host.document().begin_edit({0}, {0});
        edit.data().data(0, 0) = i + 1.0;
        // Committing turns the edit into one undo step and one log entry, with the entry made by
        // the callback.
        edit.commit({}, std::vector<std::int64_t>{0}, {}, [] { return ChangeLogEntry{{}, QStringLiteral("编辑单元格"), {}, 0, {}, {}, {}}; });
    }
    ASSERT_EQ(page.undo_stack().size(), EditorTab::MAX_UNDO);
    // Edit i replaces the value i with i + 1. After 32 edits with room for 30, steps 0 and 1 are
    // gone, so the oldest remaining step restores 2 and the newest restores 31.
    EXPECT_EQ(page.undo_stack().front().before(host.epw->data, 0, 0), 2.0);  // the two oldest were dropped
    EXPECT_EQ(page.undo_stack().back().before(host.epw->data, 0, 0), 31.0);
    // A step remembers how long the change log was before its own entry: 0 for the first edit and
    // 31 for the thirty-second.
    EXPECT_EQ(page.undo_stack().back().log_length(), 31u);

    page.on_data_changed();  // the same dataset object: the stack stays
    EXPECT_EQ(page.undo_stack().size(), EditorTab::MAX_UNDO);
    // This dataset has the same content but is another object. The stack is cleared because
    // identity decides; old steps must not be applied to data they were not recorded on.
    test::put_data(host, synthetic_year(dir));  // another dataset object
    page.on_data_changed();
    EXPECT_TRUE(page.undo_stack().empty());
}

TEST_F(PagesTest, QualityShowsWhatTheWindowKnows) {
    QualityTab page(host);
    page.on_data_changed();
    EXPECT_EQ(find_named<QLabel>(page, "provenance")->text(), QStringLiteral("尚未载入数据。"));
    EXPECT_EQ(test::quality_issue_note(page).text(), QStringLiteral("尚未载入 EPW。"));
    test::put_data(host, synthetic_year(dir));
    // Nothing is written at this path, so the provenance text reports the checksum as unavailable
    // instead of showing one.
    host.data_origin.file_path = QStringLiteral("/data/Beijing.epw");
    page.on_data_changed();
    EXPECT_TRUE(find_named<QLabel>(page, "provenance")
                    ->text()
                    .startsWith(QStringLiteral("项目：尚未保存为 .tvl\n源EPW：/data/Beijing.epw\n源文件 SHA-256：源文件不存在/未记录\n")));
    EXPECT_EQ(find_named<QLabel>(page, "card_total")->text(), QStringLiteral("8,760"));
    EXPECT_EQ(find_named<QLabel>(page, "card_core_missing")->text(), QStringLiteral("0"));
}

TEST_F(PagesTest, QualityChangeLogNewestFirstWithTooltips) {
    QualityTab page(host);
    host.record_change(QStringLiteral("批量变换"), QStringLiteral("drybulb"), 12, QStringLiteral("1"),
                       QStringLiteral("2"), QStringLiteral("加 1"));
    // Recorded with the action alone; the omitted row count must appear in the table as 0 and not
    // as a blank cell.
    host.record_change(QStringLiteral("撤销"));
    page.refresh_change_log();
    // The row count is asserted first, because asking the table for an item in a missing row
    // returns a null pointer.
    ASSERT_EQ(find_named<QTableWidget>(page, "change_table")->rowCount(), 2);
    EXPECT_EQ(find_named<QTableWidget>(page, "change_table")->item(0, 1)->text(), QStringLiteral("撤销"));
    EXPECT_EQ(find_named<QTableWidget>(page, "change_table")->item(0, 3)->text(), QStringLiteral("0"));
    EXPECT_EQ(find_named<QTableWidget>(page, "change_table")->item(1, 3)->text(), QStringLiteral("12"));
    EXPECT_EQ(find_named<QTableWidget>(page, "change_table")->item(1, 6)->toolTip(), QStringLiteral("加 1"));
    EXPECT_EQ(find_named<QLabel>(page, "card_changes")->text(), QStringLiteral("2"));

    // Card and provenance backgrounds, sampled above their text on the shown page.
    host.tabs->addTab(&page, QStringLiteral("数据质量"));
    host.window().resize(1200, 800);
    host.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    QWidget* total = &test::quality_card(page, QStringLiteral("total"));
    // Samples three pixels below the top edge in the middle of the widget, where there is
    // background and no text.
    const auto card = [total] { return test::rendered_color(*total, {total->width() / 2, 3}); };
    auto* shown_provenance = find_named<QLabel>(page, "provenance");
    const auto provenance = [&] { return test::rendered_color(*shown_provenance, {shown_provenance->width() / 2, 3}); };
    // As the window switches: the application's theme, then the page's own.
    const auto switch_to = [&](const QString& mode) {
        theme::apply_theme(*qApp, mode);
        // The key lookup returns an optional that is dereferenced directly, so this helper may be
        // called only with known theme keys.
        host.theme_mode = *PageHost::theme_of_key(mode);
        page.on_theme_changed();
    };
    switch_to(QStringLiteral("light"));
    EXPECT_TRUE(test::same_color(card(), QColor(0xff, 0xff, 0xff))) << card().name().toStdString();
    EXPECT_TRUE(test::same_color(provenance(), QColor(0xf4, 0xf8, 0xfc))) << provenance().name().toStdString();
    switch_to(QStringLiteral("dark"));
    EXPECT_TRUE(test::same_color(card(), QColor(0x24, 0x2a, 0x39))) << card().name().toStdString();
    EXPECT_TRUE(test::same_color(provenance(), QColor(0x15, 0x1a, 0x24))) << provenance().name().toStdString();
    // The application object is shared by the tests in this process; without this reset the dark
    // style sheet would carry over into later ones.
    qApp->setStyleSheet({});
}

TEST_F(PagesTest, EachPageDeclaresTheWidgetsWhoseChangesMakeTheProjectDirty) {
    const OverviewTab overview(host);
    const WindroseTab windrose(host);
    host.psychro = new PsychroTab(host);
    const ComfortTab comfort(host);
    const AirHandlingTab air(host);
    const TimeseriesTab timeseries(host);
    const EditorTab editor(host);
    const QualityTab quality(host);
    const DesignTab design(host);
    const ExportTab export_tab(host);
    using Names = std::vector<std::string>;
    // Generic because inputs, clicks and tables are lists of different widget types. The order is
    // kept, so the comparisons below also fix the order of the declared widgets.
    const auto names = [](const auto& widgets) {
        Names out;
        for (const QObject* widget : widgets) out.push_back(widget->objectName().toStdString());
        return out;
    };

    // These pages declare nothing to track, so their widgets cannot mark the project as changed by
    // this route.
    for (const TabPage* page : std::initializer_list<const TabPage*>{&overview, &windrose, &quality, &design, &export_tab}) {
        const DirtyTrackedWidgets tracked = page->dirty_tracked_widgets();
        EXPECT_TRUE(tracked.inputs.empty() && tracked.clicks.empty() && tracked.tables.empty())
            << page->metaObject()->className();
    }
    // The complete list is compared, so adding a button that changes the project, or removing one,
    // requires an update here.
    EXPECT_EQ(names(air.dirty_tracked_widgets().clicks),
              Names({"btn_import_hour", "btn_design_s", "btn_design_w", "btn_add_state", "btn_copy_state",
                           "btn_del_state", "btn_clear_all", "btn_create_proc", "btn_mix", "btn_del_proc",
                           "btn_import_ddy", "btn_import_stat", "btn_add_design_condition", "btn_apply_template",
                           "btn_copy_proc", "btn_state_up", "btn_state_down", "btn_proc_up", "btn_proc_down"}));
    EXPECT_EQ(names(air.dirty_tracked_widgets().tables), Names({"tbl_state", "tbl_proc"}));
    EXPECT_EQ(names(comfort.dirty_tracked_widgets().clicks),
              Names({"btn_apply", "btn_apply_utci", "btn_reset", "btn_add_scenario", "btn_copy_scenario",
                           "btn_delete_scenario", "btn_default_scenarios", "btn_point_save", "btn_point_mark"}));
    EXPECT_EQ(names(host.psychro->dirty_tracked_widgets().clicks), Names({"btn_send_air"}));

    // Inputs: every kind of input the page holds, but no plain push button and no chart
    // toolbar view mode.
    const Names psychro_inputs = names(host.psychro->dirty_tracked_widgets().inputs);
    // One sample for each kind of input: a radio button, a check box, and the pressure and date
    // fields. Only their presence is checked, so the page may gain inputs freely.
    for (const char* name : {"rb_month", "chk_pmv", "pressure_mode", "custom_pressure", "date_start"}) {
        EXPECT_NE(std::find(psychro_inputs.begin(), psychro_inputs.end(), name), psychro_inputs.end()) << name;
    }
    for (const TabPage* page : std::initializer_list<const TabPage*>{host.psychro, &comfort, &timeseries, &editor}) {
        const auto inputs = page->dirty_tracked_widgets().inputs;
        EXPECT_FALSE(inputs.empty()) << page->metaObject()->className();
        for (const QWidget* input : inputs) {
            const auto* button = qobject_cast<const QAbstractButton*>(input);
            // The cast gives null for inputs that are not buttons, and these pass. A button must
            // be checkable, which admits radio buttons and check boxes but not a plain push
            // button.
            EXPECT_TRUE(!button || button->isCheckable()) << input->objectName().toStdString();
            // Walks from the input itself up through its parents, so a control nested at any depth
            // inside a chart toolbar is found.
            for (const QWidget* w = input; w; w = w->parentWidget()) {
                EXPECT_FALSE(qobject_cast<const NavigationToolbar*>(w)) << input->objectName().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace tavoline
