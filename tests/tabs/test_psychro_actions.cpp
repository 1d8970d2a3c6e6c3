// The psychrometric page's chart export and dew-point action, driven through their buttons on
// a test host with the data editor, and the export's file rules on their own.

#include "tabs/psychro/psychro_dewpoint_action.h"
#include "tabs/psychro/psychro_export.h"
#include "tabs/psychro/psychro_tab.h"

#include "charts/pdf_properties.h"
#include "core/errors.h"
#include "core/psychrometrics.h"
#include "page_host_double.h"
#include "psychro_page_on_host.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/psychro_page_controls.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"
#include "tabs/fake_prompts.h"

#include <gtest/gtest.h>

// qpdf's headers read this macro, so it has to be defined before they are included. At 4 they
// leave out the old PointerHolder type and use std::shared_ptr alone.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <string>

namespace tavoline {
namespace {

using test::find_named;

// Publishes edits as the window does, as far as these actions see it.
class EditingHost : public test::PageHostDouble {
public:
    // The double records the change first, then the project is marked dirty, and the page hears of
    // it last. The page pointer is null until a page has been added to the host.
    void data_published(const WeatherDataChange& change) override {
        PageHostDouble::data_published(change);
        mark_project_dirty();
        if (psychro != nullptr) psychro->on_data_changed();
    }
};

// The three filters as the save dialog offers them. The first export test expects these texts
// joined by ";;" in this order, so a change here and in the page must go together.
const QString PNG_FILTER = QStringLiteral("PNG 位图 (*.png)");
const QString SVG_FILTER = QStringLiteral("SVG 矢量图 (*.svg)");
const QString PDF_FILTER = QStringLiteral("PDF 矢量图 (*.pdf)");

using tavoline::test::read_file;

// Reads the document information dictionary. QPDF works on the caller's buffer without copying it,
// which holds because the document is local and the bytes outlive it. Keys keep their slash, as in
// "/Title", and getUTF8Value decodes whichever text encoding the string was stored in.
std::map<std::string, QString> pdf_info(const QByteArray& pdf) {
    QPDF doc;
    doc.processMemoryFile("chart.pdf", pdf.constData(), std::size_t(pdf.size()));
    std::map<std::string, QString> out;
    QPDFObjectHandle info = doc.getTrailer().getKey("/Info");
    for (const std::string& key : info.getKeys()) out[key] = QString::fromStdString(info.getKey(key).getUTF8Value());
    return out;
}

// Holds a shown window with the chart page and the data editor side by side, since the dew-point
// action puts its undo step on the editor's stack. Tests set the prompts' answers beforehand,
// press a button, and then read the boxes that came up.
class PsychroActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdf_properties::install();
        page = test::add_psychro_page(host, dir);
        // The tab widget takes ownership of the editor in addTab, so the fixture's pointer is only
        // for looking at it.
        editor = new EditorTab(host);
        host.editor = editor;
        host.tabs->addTab(editor, QStringLiteral("数据编辑"));
        prompts = test::install_prompts(*page);
        // By default questions are answered with Yes and the save dialog returns no path, as if
        // cancelled. A test that exports or refuses has to set its own answer first.
        prompts->answer = QMessageBox::Yes;
        prompts->save_path = QString();
        host.window().resize(1400, 900);
        host.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    }
    // The environment outlives the test: left set, the variable would point later tests to a
    // settings file in a folder already removed.
    void TearDown() override { qunsetenv(settings_store::SETTINGS_FILE_ENV); }

    // The edit is applied after parsing, directly to the values in memory, so a test can set ones
    // that the written file never held.
    EPWData year(const std::function<void(EPWData&)>& edit = {}) {
        EPWData data = epw_io::parse(test::EpwBuilder::common_year().write(dir));
        if (edit) edit(data);
        return data;
    }
    // Returns only when the page has drawn the new data. The spy is connected before the page is
    // told, so a draw made at once is counted as well as one made later by a timer; the long limit
    // is for a loaded machine.
    void load(EPWData data) {
        test::put_data(host, std::make_shared<EPWData>(std::move(data)));
        editor->on_data_changed();
        QSignalSpy rendered(find_named<MplCanvas>(*page, "canvas")->canvas, &FigureCanvas::drawn);
        page->on_data_changed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rendered.isEmpty(); }, 60000));
    }
    // Exports through the button and returns the written path ("" when no success box came).
    QString export_as(const QString& name, const QString& filter) {
        // Earlier boxes are cleared so that the one checked below belongs to this export.
        prompts->boxes.clear();
        prompts->save_path = dir.filePath(name);
        prompts->save_filter = filter;
        find_named<QPushButton>(*page, "btn_export")->click();
        // Any other outcome, be it a failure box, no box or several, gives the empty string, which
        // the callers' checks on the path turn into a test failure.
        if (prompts->boxes.size() != 1 || prompts->boxes[0].title != u"完成") return {};
        // The box reads 已导出：<path>, a blank line, then the description. The first section is cut
        // at the blank line and the four characters of the prefix are dropped, which leaves the
        // bare path.
        return prompts->boxes[0].text.section(QStringLiteral("\n\n"), 0, 0).mid(QStringLiteral("已导出：").size());
    }
    // Everything after the first blank line of the last box. It needs a box to be there, and it
    // speaks of the latest export only, so compare it before exporting again.
    QString description() const { return prompts->boxes.back().text.section(QStringLiteral("\n\n"), 1); }
    void apply() {
        // The button stays disabled until the constraint is checked, and a click on a disabled
        // button does nothing, so the order matters.
        find_named<QCheckBox>(*page, "chk_cons")->setChecked(true);
        prompts->boxes.clear();
        find_named<QPushButton>(*page, "btn_apply")->click();
    }

    // Declared first and so destroyed last: the files in it remain until the host and its pages
    // are gone.
    QTemporaryDir dir;
    EditingHost host;
    PsychroTab* page = nullptr;
    EditorTab* editor = nullptr;
    test::FakePrompts* prompts = nullptr;
};

// ---- chart export

TEST(PsychroExportRules, TheNameOrElseTheFilterDecidesTheFormat) {
    struct Case {
        const char* chosen;
        QString filter;
        const char* path;
        ChartFileFormat format;
    };
    // A known ending decides in any letter case and leaves the path as typed, even against the
    // filter. Otherwise the filter's ending is added to the whole name, and only the last suffix
    // counts: a.pdf.bak becomes a.pdf.bak.pdf. With no filter the format is PNG.
    const Case cases[] = {
        {"a.pdf", PNG_FILTER, "a.pdf", ChartFileFormat::Pdf},
        {"A.SVG", PDF_FILTER, "A.SVG", ChartFileFormat::Svg},
        {"a.Png", SVG_FILTER, "a.Png", ChartFileFormat::Png},
        {"a", SVG_FILTER, "a.svg", ChartFileFormat::Svg},
        {"a", PDF_FILTER, "a.pdf", ChartFileFormat::Pdf},
        {"a", PNG_FILTER, "a.png", ChartFileFormat::Png},
        {"a.jpg", QString(), "a.jpg.png", ChartFileFormat::Png},
        {"a.pdf.bak", PDF_FILTER, "a.pdf.bak.pdf", ChartFileFormat::Pdf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const ChartExportTarget target = psychro_export::resolve_target(QString::fromLatin1(c.chosen), c.filter);
        EXPECT_EQ(target.path, QString::fromLatin1(c.path));
        EXPECT_EQ(target.format, c.format);
    }
    // Indexes outside the list, here 3 and -1, fall back to 200 dpi, the same as the middle
    // choice.
    const std::pair<int, double> dpis[] = {{0, 120.0}, {1, 200.0}, {2, 300.0}, {3, 200.0}, {-1, 200.0}};
    for (const auto& [index, dpi] : dpis) EXPECT_EQ(psychro_export::export_dpi(index), dpi) << index;
}

TEST(PsychroExportRules, TheFigureFollowsTheViewAndSelectionSinceTheDraw) {
    QTemporaryDir dir;
    const EPWData data = epw_io::parse(test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(dir));
    ChartExportScene scene;
    scene.controls = PsychroControlValues{};
    const auto plain = psychro_export::build_figure(&data, scene);
    ASSERT_EQ(plain->axes().size(), 1U);
    const plot::View drawn = plain->axes()[0]->view();

    // The zoomed view is narrower on all four sides than the drawn one, so the equality below
    // cannot come from the default limits.
    scene.view = plot::View{drawn.x0 + 2.0, drawn.x1 - 2.0, drawn.y0 + 1.0, drawn.y1 - 1.0};
    const auto zoomed = psychro_export::build_figure(&data, scene);
    EXPECT_EQ(zoomed->axes()[0]->view(), *scene.view);
    scene.selection = std::pair{25.0, 12.0};
    const auto selected = psychro_export::build_figure(&data, scene);
    EXPECT_EQ(selected->axes()[0]->artists().size(), zoomed->axes()[0]->artists().size() + 1);  // the ring

    // Without a draw, or without data, the figure is empty but has the screen's size.
    scene.controls.reset();
    // The view and the selection are still set in the scene here; without the controls of a draw
    // they bring no axes back.
    EXPECT_TRUE(psychro_export::build_figure(&data, scene)->axes().empty());
    scene.controls = PsychroControlValues{};
    EXPECT_TRUE(psychro_export::build_figure(nullptr, scene)->axes().empty());
}

TEST_F(PsychroActionsTest, PngAtPrintQualityCarriesTitleDescriptionAndResolution) {
    load(year());
    auto* quality = find_named<QComboBox>(*page, "export_quality");
    quality->setCurrentIndex(2);  // changed after the last draw: the export saves it

    const QString path = export_as(QStringLiteral("chart.png"), PNG_FILTER);
    ASSERT_EQ(path, dir.filePath(QStringLiteral("chart.png")));
    ASSERT_EQ(prompts->dialogs.size(), 1U);
    EXPECT_EQ(prompts->dialogs[0], (test::Dialog{QStringLiteral("导出焓湿图"), QStringLiteral("psychro.png"),
                                                 QStringLiteral("PNG 位图 (*.png);;SVG 矢量图 (*.svg);;PDF 矢量图 (*.pdf)")}));
    // The count 8,760 is 365 days of 24 hours. Version and pressure are matched by their form
    // alone, so a new release or other synthetic weather does not break the test.
    const QString text = description();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tavoline v\\d+_\\d+_\\d+ \\| 站点=Synthetic City \\| 时段=全年 \\| "
                                                  "有效小时=8,760 \\| 参考压力=\\d{2,3}\\.\\d{3} kPa \\| 显示模式=散点图$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.text(QStringLiteral("Title")), QStringLiteral("Tavoline 焓湿图"));
    EXPECT_EQ(reader.text(QStringLiteral("Description")), text);
    const QImage image = reader.read();
    // PNG stores the resolution in dots per metre: 300 / 0.0254 = 11811.02, kept as a whole
    // number.
    EXPECT_EQ(image.dotsPerMeterX(), 11811);
    // Cropped to the chart: no more than the figure at 300 dpi, and most of it.
    const QSizeF figure_px = find_named<MplCanvas>(*page, "canvas")->figure.size_inches() * 300.0;
    // For a figure 10 inches wide the limit would be 3000 pixels, and the image would need more
    // than 2400. The lower bound catches an image made at screen resolution.
    EXPECT_LE(image.width(), std::ceil(figure_px.width()));
    EXPECT_GT(image.width(), figure_px.width() * 0.8);

    // Read through a separate settings object, so the value must have reached the file.
    QSettings ini(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("psychro/export_quality")).toInt(), 2);  // the item's key, as stored now
    EXPECT_EQ(host.data_revision, 0);
}

TEST_F(PsychroActionsTest, SvgAndPdfCarryTheirMetadata) {
    load(year());
    const QString svg = export_as(QStringLiteral("chart"), SVG_FILTER);
    ASSERT_EQ(svg, dir.filePath(QStringLiteral("chart.svg")));
    const QString svg_text = QString::fromUtf8(read_file(svg));
    EXPECT_TRUE(svg_text.contains(QStringLiteral("<svg")));
    EXPECT_TRUE(svg_text.contains(QStringLiteral("<title>Tavoline 焓湿图</title>")));
    // The description is XML text inside the SVG, so it is compared in its escaped form. This must
    // come before the PDF export, which replaces the box that description() reads.
    EXPECT_TRUE(svg_text.contains(QStringLiteral("<desc>%1</desc>").arg(description().toHtmlEscaped())));
    EXPECT_FALSE(svg_text.contains(QStringLiteral("<image")));  // a vector file

    // The PNG filter with a name ending in .pdf writes a PDF.
    const QString pdf = export_as(QStringLiteral("chart.pdf"), PNG_FILTER);
    ASSERT_EQ(pdf, dir.filePath(QStringLiteral("chart.pdf")));
    const QByteArray bytes = read_file(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // A missing key makes at() throw, which fails the test as a wrong value would.
    const auto info = pdf_info(bytes);
    EXPECT_EQ(info.at("/Title"), QStringLiteral("Tavoline 焓湿图"));
    EXPECT_EQ(info.at("/Subject"), description());
    EXPECT_EQ(info.at("/Creator"), QStringLiteral("Tavoline 栖岚"));
}

TEST_F(PsychroActionsTest, TheFigureIsTheLastDrawWhileTheModeIsTheOneChosenNow) {
    load(year());
    const QString scatter = export_as(QStringLiteral("before.png"), PNG_FILTER);
    ASSERT_FALSE(scatter.isEmpty());
    // No event is handled between the switch and the export: the redraw it asks for waits.
    find_named<QRadioButton>(*page, "rb_density")->setChecked(true);
    const QString pending = export_as(QStringLiteral("after.png"), PNG_FILTER);
    ASSERT_FALSE(pending.isEmpty());
    // The description names the mode chosen now, while the picture is still the last draw. QImage
    // compares pixels and not the texts stored in the file, so the two PNGs are equal despite
    // their different descriptions.
    EXPECT_TRUE(description().endsWith(QStringLiteral("| 显示模式=频率热力图")));
    EXPECT_EQ(QImage(scatter), QImage(pending));

    // With an explicit draw the heat map reaches the export; this also shows that the equality
    // above was not due to two modes that look alike.
    test::click_draw(*page);
    const QString density = export_as(QStringLiteral("density.png"), PNG_FILTER);
    EXPECT_NE(QImage(density), QImage(scatter));
}

TEST_F(PsychroActionsTest, CancelFailureAndExportBeforeAnyDraw) {
    // Before any data: the empty figure, with the description's defaults.
    const QString empty = export_as(QStringLiteral("empty.png"), PNG_FILTER);
    ASSERT_FALSE(empty.isEmpty());
    // With no data the site and period are blank, the count is 0 and the pressure is the standard
    // atmosphere, 101.325 kPa.
    EXPECT_TRUE(description().endsWith(QStringLiteral("| 站点= | 时段= | 有效小时=0 | 参考压力=101.325 kPa | 显示模式=散点图")));
    EXPECT_FALSE(QImage(empty).isNull());

    load(year());
    // An empty path is what a cancelled dialog returns: the export ends without a success or
    // failure box.
    prompts->boxes.clear();
    prompts->save_path = QString();
    find_named<QPushButton>(*page, "btn_export")->click();
    EXPECT_TRUE(prompts->boxes.empty());

    // The successful export at the start of this test may have stored its preferences. They are
    // removed so that a key found at the end could only come from the failed export.
    QSettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat).remove(QStringLiteral("psychro"));
    // The parent folder does not exist, so the file cannot be created.
    const QString unwritable = dir.filePath(QStringLiteral("no_such_folder/chart.png"));
    prompts->save_path = unwritable;
    prompts->save_filter = PNG_FILTER;
    find_named<QPushButton>(*page, "btn_export")->click();
    EXPECT_EQ(prompts->titles(), QStringList{QStringLiteral("导出失败")});
    EXPECT_FALSE(QFile::exists(unwritable));
    // A failed export saves no preferences.
    EXPECT_FALSE(QSettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
                     .contains(QStringLiteral("psychro/export_quality")));
}

// The exported files of a real year, to look at.
TEST_F(PsychroActionsTest, ScreenshotsOfTheExportedFiles) {
    // Runs only when an output folder is named and the weather file is at hand; otherwise it is
    // skipped, not failed.
    const QString out = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "TAVOLINE_SCREENSHOT_DIR not set";
    const auto chicago = test::test_data_file(QStringLiteral("chicago.epw"));
    if (!chicago) GTEST_SKIP() << "chicago.epw not available";
    load(epw_io::parse(*chicago));
    for (const bool density : {false, true}) {
        find_named<QRadioButton>(*page, density ? "rb_density" : "rb_scatter")->setChecked(true);
        test::click_draw(*page);
        for (const char* suffix : {"png", "svg", "pdf"}) {
            const QString name = QStringLiteral("psychro_export_%1.%2")
                                     .arg(density ? QStringLiteral("frequency") : QStringLiteral("points"),
                                          QLatin1String(suffix));
            // Set by hand because export_as writes into the temporary folder, which is deleted
            // after the test. The PNG filter stays for all three names, as the ending decides the
            // format.
            prompts->save_path = QDir(out).filePath(name);
            prompts->save_filter = PNG_FILTER;
            prompts->boxes.clear();
            find_named<QPushButton>(*page, "btn_export")->click();
            EXPECT_EQ(prompts->titles(), QStringList{QStringLiteral("完成")}) << name.toStdString();
        }
    }
}

// ---- dew-point action

// Records 6, 10 and 13 (1-based) are not usable; record 21 is, but has no dew point at RH 0.
EPWData with_unusable_records(EPWData data) {
    // Every dew point starts at -30.0 so that a record left alone can be told from one rewritten.
    // Indexes are 0-based: index 5 is record 6. Three unusable records leave 8760 - 3 = 8757, and
    // the one at RH 0 leaves 8756 that receive a value.
    data.set("dewpoint", -30.0);
    data.get("rh")(5) = 101.0;
    data.get("pressure")(9) = 50000.0;
    data.get("rh")(12) = 999.0;
    data.get("rh")(20) = 0.0;
    return data;
}

TEST_F(PsychroActionsTest, DewPointsRecomputedAsOneUndoableLoggedEdit) {
    load(with_unusable_records(year()));
    auto* button = find_named<QPushButton>(*page, "btn_apply");
    EXPECT_FALSE(button->isEnabled());
    // A full copy, since the action edits the host's matrix in place and a reference would change
    // with it.
    const DataMatrix before = host.epw->data;
    const std::uint64_t dataset = host.epw->instance_id();
    std::map<std::string, Eigen::ArrayXd> others;
    // The three inputs of the calculation are copied too, to show below that only the dew point
    // was written.
    for (const char* field : {"drybulb", "rh", "pressure"}) others[field] = host.epw->get(field);

    apply();

    ASSERT_EQ(prompts->boxes.size(), 2U);
    const test::Box& question = prompts->boxes[0];
    EXPECT_EQ(question.title, QStringLiteral("确认应用焓湿约束"));
    EXPECT_EQ(question.text, QStringLiteral("将以干球温度、相对湿度和站压为基准，重算全文件 8,757 条有效记录的露点温度。\n\n"
                                            "缺失或无效记录保持原样；该操作会写入当前数据，可在“数据编辑”中撤销。是否继续？"));
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so pressing Enter by mistake does not rewrite the whole file.
    EXPECT_EQ(question.default_button, QMessageBox::No);
    // The count announced is of usable records; the one reported is of records written.
    EXPECT_EQ(prompts->boxes[1].title, QStringLiteral("完成"));
    EXPECT_EQ(prompts->boxes[1].text, QStringLiteral("已重算 8,756 条有效记录的露点温度；相对湿度保持不变。"));

    const EPWData& data = *host.epw;
    EXPECT_EQ(data.instance_id(), dataset);  // edited in place
    const Eigen::ArrayXd dew = data.get("dewpoint");
    EXPECT_TRUE(dew.isFinite().all());
    for (const Eigen::Index kept : {5, 9, 12, 20}) EXPECT_EQ(dew(kept), -30.0) << kept;
    // Together with the four kept records this proves that each other record was written; it
    // relies on no computed dew point being exactly -30.0.
    EXPECT_EQ((dew != -30.0).count(), 8756);
    // The file holds pressure in Pa and humidity in percent, while the function takes kPa and a
    // fraction, hence the divisions by 1000 and 100.
    EXPECT_DOUBLE_EQ(dew(0), psychrometrics::from_Tdb_p_RH(data.get("drybulb")(0), data.get("pressure")(0) / 1000.0,
                                                           data.get("rh")(0) / 100.0)
                                 .tdew_C);
    for (const auto& [field, values] : others) EXPECT_TRUE((Eigen::ArrayXd(data.get(field.c_str())) == values).all()) << field;

    ASSERT_EQ(host.commits.size(), 1U);
    EXPECT_EQ(host.commits[0].fields, QStringList{QStringLiteral("dewpoint")});
    EXPECT_TRUE(host.commits[0].records.empty());  // the whole file
    EXPECT_EQ(host.commits[0].reason, QStringLiteral("焓湿约束重算露点温度"));
    EXPECT_EQ(host.data_revision, 1);
    ASSERT_EQ(host.change_log.size(), 1U);
    const ChangeLogEntry& entry = host.change_log[0];
    EXPECT_EQ(entry.action, QStringLiteral("焓湿约束"));
    EXPECT_EQ(entry.field, QStringLiteral("露点温度"));
    EXPECT_EQ(entry.affected, 8756);
    EXPECT_EQ(entry.before, QStringLiteral("当前露点数据"));
    EXPECT_EQ(entry.after, QStringLiteral("按干球温度/相对湿度/站压重算"));
    EXPECT_EQ(entry.note, QStringLiteral("保持相对湿度不变"));

    // One undo step, taken before the write, that gives back every dew point.
    ASSERT_EQ(editor->undo_stack().size(), 1U);
    // A log length of 0 shows that the step was taken before the change was logged, so undoing it
    // can drop that entry as well.
    EXPECT_EQ(editor->undo_stack().back().log_length(), 0U);
    // The step is first restored into a copy. The host's data stays edited, so the document's own
    // undo below still has something to put back.
    DataMatrix undone = host.epw->data;
    editor->undo_stack().back().restore(undone);
    EXPECT_TRUE((undone == before).all());
    ASSERT_TRUE(host.document().undo(QStringLiteral("撤销EPW修改"), {}));
    EXPECT_TRUE((host.epw->data == before).all());
}

TEST_F(PsychroActionsTest, NoDataANoAnswerAndAFileWithoutUsableRecordsChangeNothing) {
    // Without data the action ends silently, before any question is asked.
    find_named<QCheckBox>(*page, "chk_cons")->setChecked(true);
    find_named<QPushButton>(*page, "btn_apply")->click();
    EXPECT_TRUE(prompts->boxes.empty());

    load(year());
    const DataMatrix before = host.epw->data;
    // The answer stays No for the rest of the test. In the last case the single box is therefore
    // the warning itself: the check for usable records comes before the question.
    prompts->answer = QMessageBox::No;
    apply();
    EXPECT_EQ(prompts->titles(), QStringList{QStringLiteral("确认应用焓湿约束")});
    EXPECT_TRUE((host.epw->data == before).all());
    EXPECT_TRUE(editor->undo_stack().empty());

    load(year([](EPWData& d) { d.set("pressure", 999999.0); }));  // the draw says the period is empty
    const DataMatrix without_pressure = host.epw->data;
    apply();
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(prompts->boxes[0].title, QStringLiteral("无法应用"));
    EXPECT_EQ(prompts->boxes[0].text, QStringLiteral("文件中没有可用于重算露点的有效记录。"));
    EXPECT_TRUE((host.epw->data == without_pressure).all());

    // Checked once at the end, these cover the refusal and the file without usable records alike.
    EXPECT_TRUE(editor->undo_stack().empty());
    EXPECT_TRUE(host.commits.empty());
    EXPECT_TRUE(host.change_log.empty());
}

// A failure half-way through the write puts the data back, with the editor's undo stack or
// without an editor, and leaves nothing behind.
TEST_F(PsychroActionsTest, AFailedRecomputationRestoresTheDataAndCommitsNothing) {
    load(year());
    const DataMatrix before = host.epw->data;
    // Writes 99.0 into the first 100 dew points and then throws, so the data is really half
    // changed when the action has to restore it.
    const auto failing = [](EPWData& data) -> std::int64_t {
        data.get("dewpoint").head(100) = 99.0;
        throw ValueError(QStringLiteral("露点计算失败"));
    };
    for (const bool with_editor : {true, false}) {
        SCOPED_TRACE(with_editor);
        // The null editor takes away the undo stack, so the action has to restore the data by
        // another way.
        host.editor = with_editor ? editor : nullptr;
        prompts->boxes.clear();
        // Called directly and not through the button, because only this way can the failing
        // calculation be passed in.
        psychro_dewpoint_action::apply_constraint(host, *prompts, page, failing);
        EXPECT_TRUE((host.epw->data == before).all());
        // The question, answered Yes by the fixture's default, and then the error, whose text ends
        // with the message of the exception.
        ASSERT_EQ(prompts->boxes.size(), 2U);
        EXPECT_EQ(prompts->boxes[1].icon, QMessageBox::Critical);
        EXPECT_EQ(prompts->boxes[1].title, QStringLiteral("应用失败"));
        EXPECT_TRUE(prompts->boxes[1].text.endsWith(QStringLiteral("露点计算失败")));
    }
    // The editor must not keep a step for an edit that never took effect, or the next undo would
    // appear to do nothing.
    EXPECT_TRUE(editor->undo_stack().empty());
    EXPECT_TRUE(host.commits.empty());
    EXPECT_TRUE(host.change_log.empty());
    EXPECT_EQ(host.data_revision, 0);
}

}  // namespace
}  // namespace tavoline
