// The overview page on a window double: real stations, drops, refusals and its look.

#include "tabs/overview/overview_tab.h"

#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/fake_prompts.h"
#include "tabs/page_host_double.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

// Runs the real OverviewTab inside a window double and checks what its widgets end up showing. The
// fixture adds the page to the host's tabs and replaces its dialogs with fake prompts. Tests put
// an EPWData, or null, into the host and then call on_data_changed, so the data has to be in place
// before that call. Widgets are found by object name and their texts compared. Input is either a
// station file from the test data folder or a synthetic year written to the temporary folder.
class OverviewPageTest : public ::testing::Test {
protected:
    // The tab widget takes ownership of the page through addTab, so the raw pointer is never
    // deleted here.
    void SetUp() override {
        page = new OverviewTab(host);
        host.tabs->addTab(page, u"概览 / 气候分区"_s);
        prompts = test::install_prompts(*page);
        prompts->open_path = QString();  // a dialog no file is queued for is cancelled
        prompts->save_path = QString();
    }
    // Returns false, with the host untouched, when the test data file is not available; callers
    // turn that into a skip or a failure. The data and its file path are both set before the page
    // refreshes, so the page never sees one station's data with another's path.
    bool load(const char* name) {
        const auto path = test::test_data_file(QString::fromLatin1(name));
        if (!path) return false;
        test::put_data(host, std::make_shared<EPWData>(epw_io::parse(*path)));
        host.data_origin.file_path = *path;
        page->on_data_changed();
        return true;
    }
    QString button() const { return find_named<QPushButton>(*page, "ashrae_source_btn")->text(); }
    KeyValuePanel& panel(const char* name) const { return *find_named<KeyValuePanel>(*page, name); }
    // Sends the drag-enter before the drop, as Qt does, and expects the welcome widget to accept
    // it. sendEvent is synchronous, so the mime data on the stack outlives both events.
    void drop(const QList<QUrl>& urls) {
        auto* welcome = find_named<WelcomeWidget>(*page, "welcome");
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(welcome, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(welcome, &event);
    }

    test::PageHostDouble host;
    QTemporaryDir dir;
    OverviewTab* page = nullptr;
    test::FakePrompts* prompts = nullptr;
};

TEST_F(OverviewPageTest, RealStationsShowZonesCardsPreviewAndMissingValues) {
    struct Case {
        const char* epw;
        const char16_t* button;
        const char16_t* china;
    };
    // tokyo.stat beside tokyo.epw is the report of another station: its zone is not taken.
    for (const Case& c : {Case{"chicago.epw", u"区号来源：配套STAT · 5A（点击修改）", u"第 2 区"},
                          Case{"tokyo.epw", u"区号来源：综合推定 · ", u"第 3 区"}}) {
        SCOPED_TRACE(c.epw);
        // The skip leaves the whole test, including the manual override part after the loop.
        if (!load(c.epw)) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        const bool stat = std::string_view(c.epw) == "chicago.epw";
        EXPECT_TRUE(button().startsWith(QString::fromUtf16(c.button))) << button().toStdString();
        EXPECT_EQ(panel("cn_panel").row(0).second, QString::fromUtf16(c.china));
        ASSERT_EQ(panel("cn_panel").row_count(), 7);
        // Eleven rows are the base; tokyo gets a twelfth, which explains why the STAT beside it
        // was not used. Row 9 is the zone source in both cases.
        ASSERT_EQ(panel("us_panel").row_count(), stat ? 11 : 12);
        EXPECT_EQ(panel("us_panel").row(9).second.startsWith(u"配套EnergyPlus STAT："_s), stat);
        if (!stat) {
            EXPECT_EQ(panel("us_panel").row(11).first, u"配套STAT"_s);
            EXPECT_TRUE(panel("us_panel").row(11).second.startsWith(u"配套STAT属于其他站点：TOKYO HYAKURI - JPN，WMO 477150"_s))
                << panel("us_panel").row(11).second.toStdString();
        }
        for (auto* card : page->findChildren<SparkCard*>()) {
            EXPECT_NE(card->value_text(), u"—") << card->objectName().toStdString();
            // The row-count card has no monthly series, so it is left out before spark_data is
            // dereferenced; the other cards need one value per month.
            if (card->objectName() != u"card_rows") {
                EXPECT_EQ(card->spark_data()->size(), 12u);
            }
        }
        // 365 days of 24 hours give 8760 rows.
        EXPECT_EQ(find_named<SparkCard>(*page, "card_rows")->value_text(), u"8760 行");
        auto* preview = find_named<QLabel>(*page, "_dc_preview");
        EXPECT_FALSE(preview->isHidden());
        EXPECT_EQ(preview->text().split(u'\n').size(), 6);
        EXPECT_FALSE(find_named<QLabel>(*page, "val_lbl")->text().isEmpty());
    }

    // A manual choice holds for the next station too.
    page->set_ashrae_override(overview_state::manual_override(u"3C"_s, u"业主表"_s, u"2025"_s));
    // The station loaded last was tokyo, so this is a real change of station. Chicago's own STAT
    // would give 5A, and the override 3C must win over it.
    ASSERT_TRUE(load("chicago.epw"));
    EXPECT_EQ(button(), u"区号来源：人工指定 · 3C（点击修改）");
    EXPECT_EQ(panel("us_panel").row(9).second, u"业主表（2025）");
}

TEST_F(OverviewPageTest, DropAndOpenButtonReachTheWindow) {
    page->on_data_changed();
    // One remote address and one local file: only the local one may reach the window, and its
    // upper-case extension must still count as an EPW.
    drop({QUrl(u"https://example.org/a.epw"_s), QUrl::fromLocalFile(u"/tmp/A.EPW"_s)});
    EXPECT_EQ(host.loaded, QStringList{u"/tmp/A.EPW"_s});

    // Only one file is queued. The first click uses it up, and the second falls back to the null
    // open_path, which stands for a cancelled dialog.
    prompts->files = {u"/tmp/c.epw"_s};
    QTest::mouseClick(find_named<QPushButton>(*page, "open_button"), Qt::LeftButton);
    EXPECT_EQ(prompts->dialog_titles(), QStringList{u"打开 EPW"_s});
    EXPECT_EQ(host.loaded.back(), u"/tmp/c.epw");
    QTest::mouseClick(find_named<QPushButton>(*page, "open_button"), Qt::LeftButton);  // cancelled
    // One entry from the drop and one from the first dialog; the cancelled dialog adds nothing.
    EXPECT_EQ(host.loaded.size(), 2);
}

TEST_F(OverviewPageTest, RefusedClassificationAndDesignLeaveTheRestFilled) {
    // January and February only: no twelve monthly means for the zones.
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::days(QDate(2001, 1, 1), 59).write(dir))));
    page->on_data_changed();
    EXPECT_EQ(button(), u"设置区号来源 / 导入CSV…");
    // The first row of the panel carries the refusal message in place of a zone code.
    EXPECT_EQ(panel("cn_panel").row(0).second, u"气候分区需要12个月均有有效干球温度记录");
    EXPECT_EQ(find_named<QLabel>(*page, "b_city")->text(), u"Synthetic City, ST, TST");
    // 59 days of 24 hours give 1416 rows, so the count is still shown although the classification
    // was refused.
    EXPECT_EQ(find_named<SparkCard>(*page, "card_rows")->value_text(), u"1416 行");
    EXPECT_FALSE(find_named<QLabel>(*page, "val_lbl")->text().isEmpty());

    // No valid dry bulb at all: the preview says why and stays visible.
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(
        test::EpwBuilder::common_year().edit([](int, QStringList& cells) { cells[6] = u"99.9"_s; }).write(dir))));
    page->on_data_changed();
    auto* preview = find_named<QLabel>(*page, "_dc_preview");
    EXPECT_EQ(preview->text(), u"设计参数不可计算：当前EPW没有可用于设计参数的有效干球温度记录");
    EXPECT_FALSE(preview->isHidden());
    EXPECT_EQ(find_named<SparkCard>(*page, "card_drybulb")->value_text(), u"—");

    test::put_data(host, nullptr);
    page->on_data_changed();
    // isHidden reads the widget's own hidden state, so these checks hold whether or not the host
    // window is on screen. Without data the welcome area replaces the scroll area.
    EXPECT_FALSE(find_named<WelcomeWidget>(*page, "welcome")->isHidden());
    EXPECT_TRUE(find_named<QScrollArea>(*page, "_data_scroll")->isHidden());
}

TEST_F(OverviewPageTest, StationTextIsNeverMarkup) {
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir))));
    // The city is changed after put_data and before the refresh, so the page builds its labels
    // from the text with tags. The override's source below brings in a second tagged text.
    test::arrange(host).location->city = u"<img src=x><b>City</b>"_s;
    page->set_ashrae_override(overview_state::manual_override(u"4A"_s, u"<a href=x>s</a>"_s, u"e"_s));
    page->on_data_changed();
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text().contains(u'<')) {
            // A QLabel left on its default format guesses from the text and would render such
            // tags, so a label holding a '<' has to be set to plain text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
}

TEST_F(OverviewPageTest, SparkLineDrawsOneLineAndItsFill) {
    test::put_data(host, std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir))));
    page->on_data_changed();
    auto* card = find_named<SparkCard>(*page, "card_drybulb");
    const auto axes = card->chart()->figure.axes();
    ASSERT_EQ(axes.size(), 1u);
    EXPECT_FALSE(axes[0]->axis_on());
    const auto [lo, hi] = axes[0]->ylim();
    const auto& y = *card->spark_data();
    // Plain min and max are enough because the built year has values in all months; a NaN would
    // upset these comparisons.
    const double mn = *std::min_element(y.begin(), y.end()), mx = *std::max_element(y.begin(), y.end());
    // The margin is 15 % of the span on each side: values from 0 to 10 would give limits of -1.5
    // and 11.5.
    EXPECT_NEAR(lo, mn - 0.15 * (mx - mn), 1e-9);
    EXPECT_NEAR(hi, mx + 0.15 * (mx - mn), 1e-9);
    EXPECT_EQ(axes[0]->artists().size(), 2u);
    // The row-count card has no series to draw, so its figure stays without axes.
    EXPECT_TRUE(find_named<SparkCard>(*page, "card_rows")->chart()->figure.axes().empty());
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(OverviewPageTest, Screenshots) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    for (const char* station : {"chicago.epw", "tokyo.epw"}) {
        if (!load(station)) GTEST_SKIP() << "test data not available";
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            host.window().resize(size);
            host.window().show();
            for (const char* mode : {"dark", "light"}) {
                // The application theme and the host's mode are both switched before the page is
                // told, so that it restyles itself with the new values.
                theme::apply_theme(*app, QString::fromLatin1(mode));
                host.theme_mode = *PageHost::theme_of_key(QString::fromLatin1(mode));
                page->on_theme_changed();
                // The second pass handles events posted while the first one ran, so the grab below
                // shows the settled page.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                // The station name is cut at its first dot, giving names such as
                // overview_chicago_1366x768_dark.png. Two stations, two sizes and two themes make
                // eight pictures.
                host.window().grab().save(u"%1/overview_%2_%3x%4_%5.png"_s.arg(out, QString::fromLatin1(station).section(u'.', 0, 0))
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(QLatin1String(mode)));
            }
        }
    }
}

}  // namespace
}  // namespace tavoline
