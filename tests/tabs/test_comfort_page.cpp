// The comfort page on a test host beside the psychrometric page: the synchronous and the
// background analysis, the cache, stale and cancelled outcomes, the views and the links.

#include "tabs/comfort/comfort_tab.h"

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "comfort_page_on_host.h"
#include "core/epw_io.h"
#include "core/text_format.h"
#include "page_host_double.h"
#include "psychro_page_on_host.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/page_probes.h"
#include "tabs/psychro_page_controls.h"
#include "ui/task_progress.h"
#include "ui/mpl_canvas.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace tavoline {
namespace {

using test::find_named;

// Sanitizer builds on slow machines take long for a year of UTCI; the wait is for a condition.
constexpr int ANALYSIS_WAIT_MS = 240'000;

class ComfortPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        psychro = test::add_psychro_page(host, dir);
        page = test::add_comfort_page(host);
    }
    bool load_chicago() {
        const auto path = test::test_data_file(QStringLiteral("chicago.epw"));
        if (!path) return false;
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(*path)));
        psychro->on_data_changed();
        page->on_data_changed();
        return true;
    }
    QLabel* label(const char* name) { return find_named<QLabel>(*page, name); }
    QString detail() { return page->analysis().notes().range_detail; }
    QString card(const char* key) { return find_named<QLabel>(*page, (QStringLiteral("card_") + QLatin1String(key)).toLatin1().constData())->text(); }
    CollapsibleSection* section_utci() { return find_named<CollapsibleSection>(*page, "section_utci"); }
    bool wait_idle() { return QTest::qWaitFor([this] { return !page->has_running_work(); }, ANALYSIS_WAIT_MS); }

    QTemporaryDir dir;
    test::PageHostDouble host;
    PsychroTab* psychro = nullptr;
    ComfortTab* page = nullptr;
};

TEST_F(ComfortPageTest, HiddenWindowAnalysesAtOnceAndFillsTheViews) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    EXPECT_FALSE(page->request_analysis());  // hidden: computed synchronously, nothing started
    EXPECT_FALSE(page->has_running_work());
    ASSERT_TRUE(page->analysis().result());
    EXPECT_EQ(label("range_label")->text(), QStringLiteral("焓湿图当前范围：全年"));
    const double kpa = psychro->_reference_pressure(*host.epw).kPa;
    EXPECT_EQ(detail(), QStringLiteral("有效 8,760 小时 · 排除 0 · 参考压力 %1 kPa（EPW 全年有效站压中位数）")
                            .arg(text_format::qfixed(kpa, 3)));
    for (const char* key : {"valid", "heat", "strategy", "pmv"}) EXPECT_TRUE(card(key).contains(QStringLiteral(" / "))) << key;

    const auto& result = *page->analysis().result();
    EXPECT_EQ(card("heat"), comfort_views::hours_percent(result.outdoor.summary.heat_stress_sun_hours, 8760));
    const auto scenario = page->scenario_for_source(0);
    ASSERT_TRUE(scenario);
    EXPECT_EQ(scenario->name, QStringLiteral("供暖工况"));
    EXPECT_NEAR(scenario->pmv, -0.16, 0.005);

    const nlohmann::json snapshot = page->analysis_snapshot(false);
    EXPECT_EQ(snapshot.at("analysis_schema"), 3);
    EXPECT_EQ(snapshot.at("source_indices").size(), 8760u);
    EXPECT_EQ(nlohmann::json::parse(snapshot.dump()).at("reference_pressure_kpa"), snapshot.at("reference_pressure_kpa"));

    // The current tab renders at once; the others on first display, once per result.
    EXPECT_NE(find_named<QLabel>(*page, "utci_note")->text(), QStringLiteral("UTCI采用10m风速范围0.5–17m/s；默认超界返回N/A，不静默截断。"));
    auto* tabs = find_named<QTabWidget>(*page, "result_tabs");
    auto* strategies = find_named<QTableWidget>(*page, "strategy_table");
    EXPECT_EQ(strategies->rowCount(), 0);
    tabs->setCurrentIndex(1);
    ASSERT_EQ(strategies->rowCount(), 8);
    EXPECT_EQ(strategies->item(7, 0)->text(), QStringLiteral("全部被动策略并集（去重）"));
    strategies->setItem(0, 0, new QTableWidgetItem(QStringLiteral("marker")));
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(strategies->item(0, 0)->text(), QStringLiteral("marker"));  // not rendered again

    // Double-clicking a strategy highlights its records on the chart and shows that page.
    Q_EMIT strategies->cellDoubleClicked(7, 0);
    EXPECT_EQ(psychro->analysis_highlight().size(), std::size_t(result.strategy_union_hours));
    EXPECT_EQ(host.tabs->currentWidget(), psychro);

    // The hourly table: count, filter and the located record of a filtered row.
    auto* search = find_named<QLineEdit>(*page, "search");
    auto* table = find_named<QTableView>(*page, "result_table");
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), QStringLiteral("01月01日 01:00"));
    search->setText(QStringLiteral("07月04日 1"));
    QStringList counts;
    for (const QLabel* muted : page->findChildren<QLabel*>(QStringLiteral("muted")))
        if (muted->text().endsWith(QStringLiteral(" 行"))) counts.append(muted->text());
    EXPECT_EQ(counts, QStringList{QStringLiteral("10 行")});
    Q_EMIT table->doubleClicked(table->model()->index(1, 0));
    // Row 1 reads 07月04日 11:00: EPW hour 11, the 11th record of the day.
    EXPECT_EQ(psychro->selected_record(), std::optional<Eigen::Index>(24 * 184 + 10));

    // The selected record stays selected through every sort: its row moves, not the mark.
    search->clear();
    const QString picked = table->model()->index(5, 0).data().toString();
    table->selectRow(5);
    for (const auto& [column, order] : {std::pair{1, Qt::DescendingOrder}, std::pair{3, Qt::AscendingOrder},
                                        std::pair{0, Qt::DescendingOrder}}) {
        SCOPED_TRACE(column);
        table->sortByColumn(column, order);
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.front().data().toString(), picked);
        EXPECT_EQ(table->currentIndex().row(), rows.front().row());
    }
    EXPECT_NE(table->selectionModel()->selectedRows().front().row(), 5);

    // A data change drops the result; a strategy double-click then does nothing.
    psychro->clear_analysis_highlight();
    page->on_data_changed();
    Q_EMIT strategies->cellDoubleClicked(7, 0);
    EXPECT_TRUE(psychro->analysis_highlight().empty());
    EXPECT_FALSE(page->analysis().result());
    EXPECT_EQ(page->analysis_snapshot(false), nlohmann::json::object());
}

// A chart period without a valid record: the result views show no chart of the last result,
// but say why in the plots, and hold no numbers of it.
TEST_F(ComfortPageTest, APeriodWithoutValidRecordsLeavesNoChartOfTheLastResult) {
    // No valid dry bulb in January, nor in the days either side that its hours may reach.
    const auto dry_january = [](int record, QStringList& cells) {
        if (record < 32 * 24 || record >= 364 * 24) cells[6] = QStringLiteral("99.9");
    };
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().edit(dry_january).write(dir))));
    psychro->on_data_changed();
    page->on_data_changed();
    page->refresh_analysis(false, true);
    ASSERT_TRUE(page->analysis().result());
    const auto texts = [&](const char* canvas) {
        QStringList out;
        for (plot::Axes* a : find_named<MplCanvas>(*page, canvas)->figure.axes())
            for (plot::Artist* artist : a->artists())
                if (auto* t = dynamic_cast<plot::Text*>(artist)) out << t->text();
        return out;
    };
    const QString reason = QStringLiteral("所选时段没有可用于人体热环境分析的有效记录。");
    ASSERT_FALSE(texts("utci_canvas").contains(reason));

    find_named<QRadioButton>(*psychro, "rb_month")->setChecked(true);
    find_named<QComboBox>(*psychro, "month_sel")->setCurrentIndex(0);  // January: no valid dry bulb
    page->refresh_analysis(false, true);
    EXPECT_FALSE(page->analysis().result());
    for (const char* canvas : {"utci_canvas", "strategy_canvas"}) {
        SCOPED_TRACE(canvas);
        EXPECT_EQ(texts(canvas), QStringList{reason});
        EXPECT_EQ(find_named<MplCanvas>(*page, canvas)->figure.axes().size(), 1u);
    }
    for (const char* table : {"utci_table", "utci_period_table", "strategy_table", "period_table"})
        EXPECT_EQ(find_named<QTableWidget>(*page, table)->rowCount(), 0) << table;
    EXPECT_EQ(card("valid"), QStringLiteral("—"));
    EXPECT_EQ(detail(), reason);
}

TEST_F(ComfortPageTest, BackgroundAnalysisIsCachedForcedAndCancelled) {
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    host.window().resize(1366, 768);
    host.window().show();
    host.tabs->setCurrentWidget(page);
    ASSERT_TRUE(page->request_analysis());
    auto* apply_utci = find_named<QPushButton>(*page, "btn_apply_utci");
    EXPECT_FALSE(apply_utci->isEnabled());
    EXPECT_EQ(apply_utci->text(), QStringLiteral("正在后台分析…"));
    EXPECT_FALSE(find_named<QPushButton>(*page, "btn_sync")->isEnabled());
    EXPECT_TRUE(page->request_analysis());  // the same inputs join the run under way
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(page->analysis().result());
    EXPECT_EQ(section_utci()->title(), QStringLiteral("UTCI室外辐射情景 · 已应用"));
    EXPECT_TRUE(apply_utci->isEnabled());
    EXPECT_FALSE(find_named<TaskProgressPanel>(*page, "analysis_busy_frame")->isVisible());

    EXPECT_FALSE(page->request_analysis());  // unchanged inputs: the cached result stands
    find_named<QPushButton>(*page, "btn_sync")->click();
    EXPECT_TRUE(page->has_running_work());  // forced
    find_named<QPushButton>(*page, "btn_cancel_analysis")->click();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(section_utci()->title(), QStringLiteral("UTCI室外辐射情景 · 待重新分析"));
    EXPECT_EQ(find_named<QLabel>(*page, "utci_apply_note")->text(),
              QStringLiteral("分析已取消；上一次完整结果仍保留，可修改参数后重新分析。"));
    EXPECT_TRUE(page->analysis().result());

    // A data change while a run is under way makes its outcome stale.
    ASSERT_TRUE(page->request_analysis());
    test::advance_revision(host, host.data_revision + 1);
    host.tabs->setCurrentWidget(psychro);
    page->on_data_changed();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(detail(), QStringLiteral("计算期间数据或筛选范围发生变化，本次旧结果已丢弃；请重新分析。"));
    EXPECT_EQ(section_utci()->title(), QStringLiteral("UTCI室外辐射情景 · 待重新分析"));
    EXPECT_FALSE(page->analysis().result());
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(ComfortPageTest, Screenshots) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    if (!load_chicago()) GTEST_SKIP() << "chicago.epw not available";
    page->refresh_analysis();
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    host.window().show();
    host.tabs->setCurrentWidget(page);
    // The scenario editor open beside the result tabs.
    find_named<CollapsibleSection>(*page, "section_pmv")->setExpanded(true);
    find_named<QPushButton>(*page, "btn_point_calculate")->click();
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host.window().resize(size);
        for (const char* mode : {"dark", "light"}) {
            theme::apply_theme(*app, QString::fromLatin1(mode));
            host.theme_mode = *PageHost::theme_of_key(QString::fromLatin1(mode));
            for (int tab : {0, 1, 2, 3, 5}) {
                // 5: the independent point, the inner page of tab 2.
                find_named<QTabWidget>(*page, "result_tabs")->setCurrentIndex(tab == 5 ? 2 : tab);
                find_named<QTabWidget>(*page, "indoor_tabs")->setCurrentIndex(tab == 5 ? 1 : 0);
                // Beside the scenario pages the left column shows the scenario form.
                auto* column = find_named<QScrollArea>(*page, "control_scroll");
                column->verticalScrollBar()->setValue(tab >= 2 && tab != 3 ? find_named<CollapsibleSection>(*page, "section_pmv")->y() : 0);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                page->grab().save(QStringLiteral("%1/comfort_%2x%3_%4_tab%5.png")
                                      .arg(out).arg(size.width()).arg(size.height()).arg(QLatin1String(mode)).arg(tab));
            }
        }
    }
}

}  // namespace
}  // namespace tavoline
