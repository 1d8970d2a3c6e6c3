// The wind-rose page driven as a user would: redraw coalescing, presets, the readout, bad
// input, the legend memory, the statistics dialog and the three files.

#include "charts/climate_report.h"
#include "charts/plot/legend.h"
#include "core/epw_io.h"
#include "tabs/windrose/windrose_export.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"
#include "ui/theme.h"

#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/windrose_choice.h"
#include "tabs/page_host_double.h"
#include "tabs/fake_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QFontMetrics>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::find_named;

using test::FakePrompts;

// A year whose wind turns through every direction, with calm hours and a 9.5 m/s top speed.
test::EpwBuilder windy_year() {
    // The lambda gets a record number and that record's cells, so the wind is a plain function of
    // the number and the expected values below can be worked out by hand.
    return std::move(test::EpwBuilder::common_year().edit([](int record, QStringList& cells) {
        // Cell 20 counted from zero. The step of 7 shares no factor with 360, so 360 records in a
        // row visit each whole degree once: record 1 gives 7, record 52 gives 364 % 360 = 4.
        cells[6 + 14] = QString::number((record * 7) % 360);                              // wind_dir
        // Cell 21 is 0.2 for one record in ten. The rest climb in half steps: record 1 gives 0.5,
        // record 19 gives 9.5, record 20 is back at 0.2.
        cells[6 + 15] = record % 10 == 0 ? u"0.2"_s : QString::number(record % 20 * 0.5); // wind_speed
    }));
}

// Fixture that puts one page in a visible host window. Tests change controls by object name, then
// either wait for the drawn signal or call flush, and read the outcome from the hover label, the
// kept rose or the figure.
class WindrosePageTest : public ::testing::Test {
protected:
    // The fake prompts go in before a test can open a dialog, and the window must be exposed
    // because later tests send mouse positions and measure laid-out widgets. A failed assertion
    // here skips the test body.
    void SetUp() override {
        page = new WindroseTab(host);
        host.windrose = page;
        // The tab widget becomes the page's parent and owner, which is why the fixture holds a
        // bare pointer and does not delete it.
        host.tabs->addTab(page, u"风玫瑰"_s);
        prompts = test::install_prompts(*page);
        prompts->save_path = QString();  // a save dialog the test does not answer is cancelled
        host.window().resize(1366, 768);
        host.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }

    // Hands the data to the host and waits for the redraw it causes. The spy is created before
    // on_data_changed, so a signal sent during that call counts as well as one sent later from the
    // timer.
    void load(EPWData data) {
        test::put_data(host, std::make_shared<EPWData>(std::move(data)));
        QSignalSpy drawn(page, &WindroseTab::drawn);
        page->on_data_changed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn.isEmpty(); }, 60000));
    }
    // Goes through a written file and the parser, not a hand-made EPWData, so the wind columns are
    // read as they would be from a user's file.
    void load_windy() { load(epw_io::parse(windy_year().write(dir))); }
    // Runs the pending redraw now instead of waiting for the timer.
    void flush() {
        // With no redraw pending nothing is drawn, so calling this after a control that did not
        // change leaves the figure as it was. The timer is looked up by object name and has to
        // exist.
        auto* timer = page->findChild<QTimer*>(u"_draw_timer"_s);
        if (timer->isActive()) page->draw_guarded();
    }
    // One label carries the hover text, the idle hint and the messages for refused input, so tests
    // of all three read it here.
    QString readout() const { return find_named<QLabel>(*page, "hover_label")->text(); }
    FigureCanvas* canvas() const { return find_named<MplCanvas>(*page, "canvas")->canvas; }
    // Gives the first polar axes, or null when the figure has none. The twelve-month grid has
    // twelve of them, so this suits the single rose.
    plot::PolarAxes* rose_axes() const {
        for (plot::Axes* a : page->figure().axes()) {
            if (a->is_polar()) return static_cast<plot::PolarAxes*>(a);
        }
        return nullptr;
    }

    // Declared before the host, so it is destroyed after it: the folder is still there while the
    // page and its dialogs are taken down.
    QTemporaryDir dir;
    test::PageHostDouble host;
    WindroseTab* page = nullptr;
    FakePrompts* prompts = nullptr;
};

TEST_F(WindrosePageTest, ControlBurstDrawsOnceUnderBusyIndication) {
    load_windy();
    auto* btn = find_named<QPushButton>(*page, "btn_draw");
    // Created after the load, so the load's own drawing is not counted and the burst below has to
    // give exactly one signal.
    QSignalSpy drawn(page, &WindroseTab::drawn);
    const QCursor* cursor_before = QApplication::overrideCursor();
    // The report of the load that started the redraws outlives them.
    host.statusBar()->showMessage(u"项目已恢复"_s);
    test::choose(*find_named<QComboBox>(*page, "n_sec"), 8);
    find_named<QComboBox>(*page, "bm")->setCurrentIndex(1);
    find_named<QCheckBox>(*page, "chk_calm")->setChecked(true);
    // The busy signs are checked before the wait, so they must appear as soon as a control changes
    // and not only when the calculation begins.
    EXPECT_FALSE(btn->isEnabled());
    EXPECT_EQ(btn->text(), u"◔ 正在计算…"_s);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(host.statusBar()->currentMessage(), u"风玫瑰图：正在计算 全年 …"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return btn->isEnabled(); }, 60000));
    EXPECT_EQ(drawn.size(), 1);
    EXPECT_EQ(btn->text(), u"生成 / 刷新 (自动)"_s);
    // Three changes share one redraw, so the wait cursor must be set and restored in balance. One
    // restore too few would leave an override cursor here.
    EXPECT_EQ(QApplication::overrideCursor(), cursor_before);
    EXPECT_EQ(readout(), u" 鼠标移到扇区上查看该扇区的频率和小时数"_s);
    EXPECT_EQ(host.statusBar()->currentMessage(), u"项目已恢复"_s);
    ASSERT_TRUE(page->kept_rose());
    EXPECT_EQ(page->kept_rose()->sector_count, 8);
    // 8760 is 365 days of 24 hours, so the low-speed tenth of the records is part of the total and
    // not dropped from it.
    EXPECT_EQ(page->kept_rose()->hours, 8760);
    // Changing how the rose is shown is not a change to the project, so the host must not be told
    // to mark it unsaved.
    EXPECT_EQ(host.dirty_marks, 0);
}

TEST_F(WindrosePageTest, PresetsFillAndLockTheDayBoxes) {
    auto* preset = find_named<QComboBox>(*page, "preset");
    auto* ds = find_named<QSpinBox>(*page, "ds");
    auto* de = find_named<QSpinBox>(*page, "de");
    EXPECT_FALSE(ds->isEnabled());
    // Months count from zero, so 2 is March: 31 + 28 = 59 days come before it, which gives days 60
    // to 90 in a common year.
    test::choose_preset(*preset, {windrose_chart::Preset::Kind::month, 2});
    EXPECT_EQ(std::pair(ds->value(), de->value()), std::pair(60, 90));
    EXPECT_FALSE(de->isEnabled());
    test::choose_preset(*preset, {windrose_chart::Preset::Kind::custom});
    EXPECT_TRUE(ds->isEnabled());
    EXPECT_EQ(std::pair(ds->value(), de->value()), std::pair(60, 90));  // the month stays as the start
    // For this season the boxes show the full 1 to 365 and drop the days left over from the month.
    test::choose_preset(*preset, {windrose_chart::Preset::Kind::season, 3});
    EXPECT_EQ(std::pair(ds->value(), de->value()), std::pair(1, 365));
}

TEST_F(WindrosePageTest, HoverReadsTheSectorWithoutRedrawing) {
    load_windy();
    plot::PolarAxes* axes = rose_axes();
    ASSERT_NE(axes, nullptr);
    // Watches the canvas, not the page, from after the load: a hover may change the label but must
    // not cause the figure to be rendered again.
    QSignalSpy rendered(canvas(), &FigureCanvas::drawn);
    // Due east, half way out.
    const QPointF east = axes->data_to_pixel({std::numbers::pi / 2, axes->rmax() / 2});
    QTest::mouseMove(canvas(), east.toPoint());
    // Sixteen sectors are 22.5° wide, so the one centred on 90° runs from 78.75° to 101.25°. Both
    // ends are ties at one decimal and round to the even digit, giving 78.8 and 101.2.
    EXPECT_TRUE(readout().startsWith(u" 扇区 E (78.8°–101.2°): "_s)) << readout().toStdString();
    EXPECT_TRUE(readout().contains(u" h)   |   calm "_s) && readout().endsWith(u'%'));
    // A point in the canvas corner lies outside the rose, so the label must go back to its hint
    // and not keep the last sector.
    QTest::mouseMove(canvas(), QPoint(3, 3));
    EXPECT_EQ(readout(), u" 鼠标移到扇区上查看该扇区的频率和小时数"_s);
    // Lets a render that was only queued happen now. Without this the empty spy would prove
    // nothing about deferred drawing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rendered.isEmpty());
}

TEST_F(WindrosePageTest, BadInputKeepsChartAndKeptRose) {
    load_windy();
    // The result's hash is copied before the bad input and stands for the rose. An equal hash
    // afterwards shows that the kept result is the same one, not merely that some rose exists.
    const std::string kept = page->kept_rose()->provenance["result_sha256"];
    struct Case {
        const char* what;
        std::function<void()> set;
        QString message;
    };
    auto* lo = find_named<QLineEdit>(*page, "spd_lo");
    auto* hi = find_named<QLineEdit>(*page, "spd_hi");
    auto* step = find_named<QComboBox>(*page, "step");
    // The cases run in order on the same widgets, so each first undoes the one before: the second
    // clears the text limit, the third puts the step back to 2. NaN needs its own case because a
    // test such as step <= 0 is false for it.
    const Case cases[] = {
        {"text limit", [&] { lo->setText(u"abc"_s); }, u" 风速范围必须输入数字，或留空使用自动范围"_s},
        {"nan step", [&] { lo->clear(); step->setEditText(u"nan"_s); }, u"扇区数和风速步长必须大于 0"_s},
        {"far limit", [&] { step->setEditText(u"2"_s); hi->setText(u"1e9"_s); }, QString()},
    };
    for (const Case& c : cases) {
        c.set();
        page->draw_guarded();
        // An empty message marks the case checked by a fragment. A top of 1e9 with a step of 2
        // would ask for some 500 million speed bins, and the page must refuse with a message about
        // their number.
        if (!c.message.isEmpty()) EXPECT_EQ(readout(), c.message) << c.what;
        else EXPECT_TRUE(readout().contains(u"风速分档超过"_s)) << c.what << readout().toStdString();
        ASSERT_TRUE(page->kept_rose()) << c.what;
        EXPECT_EQ(page->kept_rose()->provenance["result_sha256"], kept) << c.what;
    }
}

TEST_F(WindrosePageTest, EmptyPeriodAndGridDropTheKeptRose) {
    load_windy();
    test::choose_preset(*find_named<QComboBox>(*page, "preset"), {windrose_chart::Preset::Kind::custom});
    find_named<QSpinBox>(*page, "ds")->setValue(300);
    // A start of 300 after an end of 200 selects nothing; it does not wrap round the new year.
    find_named<QSpinBox>(*page, "de")->setValue(200);
    flush();
    EXPECT_EQ(readout(), u" 所选时间段无有效风向/风速数据"_s);
    // Unlike refused input, an empty period is a valid request with no result, so the former rose
    // must go. Otherwise the statistics would describe a period no longer selected.
    EXPECT_FALSE(page->kept_rose());
    windrose_export::show_statistics(*page);
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, u"请先生成单时段风玫瑰图。"_s);

    find_named<QLineEdit>(*page, "spd_lo")->setText(u"3"_s);  // never reaches the grid
    test::choose_preset(*find_named<QComboBox>(*page, "preset"), {windrose_chart::Preset::Kind::grid});
    flush();
    EXPECT_EQ(readout(), u" 12 个月风玫瑰（统一色标，可导出 PNG/PDF）"_s);
    // Twelve small roses are not one result, so the grid leaves nothing for the statistics dialog
    // to show.
    EXPECT_FALSE(page->kept_rose());
    int polar = 0;
    for (plot::Axes* a : page->figure().axes()) polar += a->is_polar();
    EXPECT_EQ(polar, 12);
    // The twelve roses share one colour scale, hence a single colour bar for the whole figure.
    EXPECT_EQ(page->figure().colorbars().size(), 1u);
}

// The page's rose of a real year and the climate report's rose of the same year come from one
// builder: the same direction and ring labels, the same speed bins, their colours and the
// legend's title.
TEST_F(WindrosePageTest, TheReportDrawsTheYearsRoseAsThePageDoes) {
    const auto path = test::test_data_file(u"chicago.epw"_s);
    if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
    load(epw_io::parse(*path));
    plot::Figure report(5.8, 4.6);
    for (const climate_report::ReportDrawer& d : climate_report::report_drawers(host.epw))
        if (d.key == u"wind") d.draw(report);
    // Reduces a figure to what a reader compares, so two figures of different size and layout can
    // be matched by content.
    const auto rose_of = [](const plot::Figure& figure) {
        struct Rose {
            QStringList labels, bins;
            std::vector<QColor> colours;
            QString legend_title;
        } out;
        for (const plot::Axes* a : figure.axes()) {
            if (!a->is_polar()) continue;
            for (const plot::Artist* artist : a->artists()) {
                const auto* t = dynamic_cast<const plot::Text*>(artist);
                // Text placed in data coordinates is what sits on the rose itself. Titles and
                // other text placed by another coordinate system are left out, as they may differ
                // between page and report.
                if (t != nullptr && t->coords() == plot::Coords::Data) out.labels << t->text();
            }
        }
        // The legend is looked for among the figure's own artists, not those of the axes.
        for (const plot::Artist* artist : figure.artists()) {
            const auto* legend = dynamic_cast<const plot::Legend*>(artist);
            if (legend == nullptr) continue;
            out.legend_title = legend->options().title;
            for (const plot::LegendEntry& e : legend->entries()) {
                out.bins << e.label;
                out.colours.push_back(e.handle.facecolor.qcolor());
            }
        }
        return out;
    };
    const auto on_page = rose_of(page->figure()), in_report = rose_of(report);
    // Sixteen directions and at least two ring labels. The lower bound matters because two empty
    // lists would compare equal and the test would pass without checking anything.
    ASSERT_GE(on_page.labels.size(), 18);
    EXPECT_EQ(on_page.labels.mid(0, 2), (QStringList{u"N"_s, u"NNE"_s}));
    EXPECT_EQ(in_report.labels, on_page.labels);
    ASSERT_GE(on_page.bins.size(), 4);
    EXPECT_EQ(in_report.bins, on_page.bins);
    EXPECT_EQ(in_report.colours, on_page.colours);
    EXPECT_EQ(in_report.legend_title, on_page.legend_title);
}

TEST_F(WindrosePageTest, DraggedLegendIsRememberedAcrossRedraws) {
    load_windy();
    canvas()->draw();
    // Collected afresh at each call, since a redraw may replace the figure's artists and a pointer
    // kept from before it could dangle.
    auto legends = [&] {
        std::vector<plot::Legend*> out;
        for (plot::Artist* a : page->figure().artists()) {
            if (auto* l = dynamic_cast<plot::Legend*>(a)) out.push_back(l);
        }
        return out;
    };
    ASSERT_EQ(legends().size(), 1u);
    // A click beside the legend leaves it where the combo puts it.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(5, 5));
    test::choose(*find_named<QComboBox>(*page, "leg"), windrose_chart::LegendPlace::bottom_right);
    flush();
    // The combo still decides after a plain click. Had the click been taken for a drag, the legend
    // would be held at a remembered spot.
    EXPECT_EQ(legends()[0]->options().loc, plot::Loc::LowerRight);

    const QRectF start = *legends()[0]->last_extent();
    canvas()->draw();
    const QPoint from = start.center().toPoint();
    // The target is 300 pixels left of and 150 above the legend's centre, well away from the lower
    // right corner.
    const QPoint to = from - QPoint(300, 150);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
    // Built by hand so that it reports the left button as held while no button changes, as in a
    // real drag. Sending it directly means the canvas has handled it before the release follows.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas()->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(canvas(), &move);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    const auto dragged = legends()[0]->options().bbox_to_anchor;
    ASSERT_TRUE(dragged);
    test::choose(*find_named<QComboBox>(*page, "leg"), windrose_chart::LegendPlace::top_left);
    flush();
    // The dragged spot outranks the combo: choosing another corner redraws the figure but the
    // anchor stays. Its location is then the lower left, not the upper left the combo would give.
    EXPECT_EQ(legends()[0]->options().bbox_to_anchor, dragged);
    EXPECT_EQ(legends()[0]->options().loc, plot::Loc::LowerLeft);
}

TEST_F(WindrosePageTest, StatisticsDialogAndCsv) {
    load_windy();
    windrose_export::show_statistics(*page);
    // A guarded pointer, because the dialog deletes itself on closing. It turns null at that
    // moment, which the end of the test waits for.
    QPointer<QDialog> dialog = page->stats_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"风玫瑰统计 — 全年"_s);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    auto* table = find_named<QTableWidget>(*dialog, "table");
    EXPECT_EQ(table->rowCount(), 16);
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), u"0–2"_s);
    // Every cell on one line, whole: its column is as wide as its text.
    const auto cells_fit = [&] {
        // Returns the text of the first cell that is too narrow, or an empty string when all fit,
        // so a failed comparison names the cell. Six pixels of room are asked for beyond the text.
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                const QTableWidgetItem* item = table->item(r, c);
                const int text = QFontMetrics(item->font()).horizontalAdvance(item->text());
                if (table->columnWidth(c) < text + 6) return item->text().toStdString();
            }
        }
        return std::string();
    };
    EXPECT_EQ(cells_fit(), "");
    // The columns reach the table's right edge however wide the dialog is made: no empty strip
    // of header beside the last one.
    const auto columns_fill = [&] { return table->horizontalHeader()->length() >= table->viewport()->width(); };
    // The viewport has its real width only once the window is shown. The fill checks after it
    // wait, because new column widths may arrive with later layout events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(QTest::qWaitFor(columns_fill, 5000));
    dialog->resize(dialog->width() + 240, dialog->height());
    EXPECT_TRUE(QTest::qWaitFor(columns_fill, 5000));
    find_named<QRadioButton>(*dialog, "mode_频率")->setChecked(true);
    EXPECT_TRUE(table->item(0, 2)->text().endsWith(u'%'));
    // Percentages differ in length from hours, so the columns must be fitted again after the
    // switch.
    EXPECT_EQ(cells_fit(), "");
    EXPECT_TRUE(QTest::qWaitFor(columns_fill, 5000));

    // Later drawings leave the open dialog's rose alone.
    test::choose(*find_named<QComboBox>(*page, "n_sec"), 8);
    flush();
    // The page now has 8 sectors pending or drawn, yet the table keeps its 16 rows.
    EXPECT_EQ(table->rowCount(), 16);

    prompts->save_path = dir.filePath(u"windrose_stats.csv"_s);
    QTest::mouseClick(find_named<QPushButton>(*dialog, "btn_csv"), Qt::LeftButton);
    ASSERT_EQ(prompts->boxes.back().title, u"完成"_s);
    QFile file(*prompts->save_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the UTF-8 byte order mark checked above, so the text comparisons
    // start at the title.
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.startsWith(u"风玫瑰统计 — 全年,calm "_s));
    // North is centred on 0°, from -11.25° to 11.25°, and is written in whole degrees as -11–11.
    // Lines end in CR LF.
    EXPECT_TRUE(text.contains(u"\r\nN,-11–11,"_s));
    // The JSON holds commas and quotes, so as a CSV field it is quoted as a whole and each inner
    // quote is doubled.
    EXPECT_TRUE(text.contains(u"计算方法与输入JSON,\"{\"\"algorithm_version\"\""_s));

    // A folder that does not exist: the failure is reported, no success follows.
    prompts->save_path = dir.filePath(u"missing/windrose_stats.csv"_s);
    // The count is taken first so that exactly one new box is allowed; a success message after the
    // failure would make it two.
    const std::size_t before = prompts->boxes.size();
    QTest::mouseClick(find_named<QPushButton>(*dialog, "btn_csv"), Qt::LeftButton);
    ASSERT_EQ(prompts->boxes.size(), before + 1);
    EXPECT_EQ(prompts->boxes.back().title, u"导出失败"_s);

    dialog->close();
    // Deletion on close is deferred to the event loop, so the pointer has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 60000));
}

// The statistics and the image are of the controls shown, even when they are asked for within
// the moment a redraw of changed controls waits: neither says there is no rose, neither shows
// the one before.
TEST_F(WindrosePageTest, ActionsWhileARedrawWaitsTakeTheRoseOfTheControlsShown) {
    load_windy();
    test::choose(*find_named<QComboBox>(*page, "n_sec"), 8);
    // A disabled button shows that the redraw is still pending. If it had already run, the rest of
    // the test would pass without testing the wait.
    ASSERT_FALSE(find_named<QPushButton>(*page, "btn_draw")->isEnabled()) << "the redraw does not wait";
    windrose_export::show_statistics(*page);
    QPointer<QDialog> dialog = page->stats_dialog();
    ASSERT_TRUE(dialog);
    // Eight rows mean the pending redraw was carried out before the dialog was filled; sixteen
    // would be the former rose.
    EXPECT_EQ(find_named<QTableWidget>(*dialog, "table")->rowCount(), 8);
    EXPECT_TRUE(prompts->boxes.empty());
    dialog->close();

    load_windy();
    test::choose(*find_named<QComboBox>(*page, "n_sec"), 12);
    prompts->save_path = dir.filePath(u"windrose.png"_s);
    windrose_export::save_image(*page);
    ASSERT_TRUE(page->kept_rose());
    // Saving, too, has to bring the rose up to the 12 sectors chosen a moment before, and not
    // write the one from the load.
    EXPECT_EQ(page->kept_rose()->sector_count, 12);
    ASSERT_FALSE(prompts->boxes.empty());
    EXPECT_EQ(prompts->boxes.back().text, u"已保存："_s + *prompts->save_path);
}

TEST_F(WindrosePageTest, ImageAndTwelveMonthFiles) {
    prompts->save_path = dir.filePath(u"empty.png"_s);
    windrose_export::save_image(*page);  // before any data: an empty figure
    EXPECT_EQ(prompts->boxes.back().title, u"完成"_s);
    load_windy();
    prompts->save_path = dir.filePath(u"windrose.png"_s);
    windrose_export::save_image(*page);
    EXPECT_EQ(prompts->boxes.back().text, u"已保存："_s + *prompts->save_path);
    // Reading the file back as an image shows that it holds a picture, which the success message
    // alone does not.
    EXPECT_FALSE(QImage(*prompts->save_path).isNull());

    struct Case {
        QString name;
        QByteArray magic;
    };
    // The ending is matched without regard to case, so .PDF gives a PDF. An ending such as .jpg
    // gets PNG content under the name as given, which the first bytes show.
    const Case cases[] = {{u"windrose_12.PDF"_s, "%PDF"}, {u"windrose_12.jpg"_s, "\x89PNG"}};
    for (const Case& c : cases) {
        prompts->save_path = dir.filePath(c.name);
        // Queued before the export because the options dialog is modal and blocks in its own event
        // loop. The callback runs inside that loop and accepts the dialog; the name check keeps it
        // from accepting another.
        QTimer::singleShot(0, page, [] {
            auto* options = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (options && options->objectName() == u"months_options") options->accept();
        });
        windrose_export::export_months(*page);
        EXPECT_EQ(prompts->boxes.back().text, u"已导出："_s + *prompts->save_path);
        QFile file(*prompts->save_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(4).startsWith(c.magic)) << c.name.toStdString();
    }
    // The recorded line is split at the bars and its second field is the name offered to the user:
    // a lower-case PDF name, not the ending used last.
    EXPECT_EQ(prompts->dialog_lines().back().section(u'|', 1, 1), u"windrose_12.pdf"_s);
}

// Screenshots for review: written only when TAVOLINE_SCREENSHOT_DIR names a folder.
TEST_F(WindrosePageTest, Screenshots) {
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    const auto path = test::test_data_file(u"chicago.epw"_s);
    if (!path) GTEST_SKIP() << "chicago.epw not available";
    load(epw_io::parse(*path));
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    // Two sizes, two themes and two presets give eight page pictures.
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host.window().resize(size);
        for (const char* mode : {"dark", "light"}) {
            theme::apply_theme(*app, QString::fromLatin1(mode));
            for (const auto kind : {windrose_chart::Preset::Kind::year, windrose_chart::Preset::Kind::grid}) {
                test::choose_preset(*find_named<QComboBox>(*page, "preset"), {kind});
                flush();
                // Rendered explicitly, since flush does nothing when the preset was already the
                // chosen one and a theme change must still reach the picture.
                canvas()->draw();
                QCoreApplication::processEvents();
                // For example windrose_1366x768_dark_year.png, so no combination overwrites
                // another.
                page->grab().save(u"%1/windrose_%2x%3_%4_%5.png"_s.arg(out)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(QLatin1String(mode), QLatin1String(kind == windrose_chart::Preset::Kind::grid ? "grid" : "year")));
            }
        }
    }
    // The loop ends on the grid, which keeps no single rose, so the yearly preset must be back
    // before the statistics are shown.
    test::choose_preset(*find_named<QComboBox>(*page, "preset"), {windrose_chart::Preset::Kind::year});
    flush();
    find_named<QLineEdit>(*page, "spd_lo")->setFocus();
    prompts->save_path = out + u"/windrose.png"_s;
    windrose_export::save_image(*page);
    // Has to be queued ahead of export_months, which otherwise would sit waiting in its options
    // dialog.
    QTimer::singleShot(0, page, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
    });
    prompts->save_path = out + u"/windrose_12.pdf"_s;
    windrose_export::export_months(*page);

    windrose_export::show_statistics(*page);
    QPointer<QDialog> dialog = page->stats_dialog();
    ASSERT_TRUE(dialog);
    dialog->show();
    QCoreApplication::processEvents();
    dialog->grab().save(u"%1/windrose_stats_%2x%3.png"_s.arg(out).arg(dialog->width()).arg(dialog->height()));
    dialog->close();
}

}  // namespace
}  // namespace tavoline
