// The chart canvas with its toolbar and the shared widgets as they look under both themes,
// written as PNG into the build folder (ui_screens/ beside the test program) for review.

#include "ui/analysis_period_widgets.h"
#include "support/output_folder.h"
#include "ui/chart_dialogs.h"
#include "ui/cmap_picker.h"
#include "ui/figure_canvas.h"
#include "ui/i18n.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include "charts/gallery.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavoline {
namespace {

// A toolbar over a canvas showing `figure`, as MplCanvas lays them out.
struct ChartPanel {
    // Takes over the figure and hands it to the canvas. The pixel size is read first, because the
    // pointer is empty once it has been moved.
    explicit ChartPanel(std::unique_ptr<plot::Figure> figure) {
        const QSizeF px = figure->pixel_size();
        canvas = new FigureCanvas(std::move(figure), &widget);
        toolbar = new NavigationToolbar(canvas, &widget);
        toolbar->setObjectName(QString::fromLatin1(MplCanvas::TOOLBAR_NAME));
        auto* layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(toolbar);
        layout->addWidget(canvas);
        // The toolbar's preferred height is added to the figure's, so the canvas below it is left
        // with about the figure's own pixel size.
        widget.resize(int(px.width()), int(px.height()) + toolbar->sizeHint().height());
    }
    // Parent of the canvas and the toolbar, which are deleted with it; the two pointers own
    // nothing.
    QWidget widget;
    FigureCanvas* canvas = nullptr;
    NavigationToolbar* toolbar = nullptr;
};

// Runs each test once per theme, with the theme's mode name as the parameter.
class UiScreens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { theme::apply_theme(*qApp, QString::fromLatin1(GetParam())); }
    // Style sheet and language belong to the whole application, so they are put back here. This
    // also happens when an ASSERT leaves the test body early, so later tests do not inherit a
    // theme or English texts.
    void TearDown() override {
        qApp->setStyleSheet(QString());
        i18n::set_language(QStringLiteral("zh"));
    }
    // Joins the picture's name and the theme so the two runs do not overwrite each other:
    // "chart_zh" under "dark" becomes chart_zh_dark.png.
    QString name(const char* what) const {
        return test::output_path(QStringLiteral("ui_screens"),
                                 QStringLiteral("%1_%2.png").arg(QString::fromLatin1(what), QString::fromLatin1(GetParam())));
    }
};

TEST_P(UiScreens, ChartCanvasWithToolbarAndHoverOverlay) {
    // Declared before the panel, so it is destroyed after the figure that was built with its
    // address.
    plot::test::ClipProbe probe;
    ChartPanel panel(plot::test::cartesian_gallery(&probe));
    panel.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.widget));
    // A crosshair over the first axes, as a page's hover draws it, and the readout beside it.
    plot::Axes* ax = panel.canvas->figure().axes().front();
    const QPointF centre = ax->pixel_rect().center();
    const std::optional<QPointF> d = ax->pixel_to_data(centre);
    // The conversion gives an optional, which must hold a value before the crosshair lines below
    // read x and y from it.
    ASSERT_TRUE(d);
    for (plot::Line2D* l : {ax->axvline(d->x(), {.color = "#8a94a6", .linestyle = plot::LineStyle::Dotted}),
                            ax->axhline(d->y(), {.color = "#8a94a6", .linestyle = plot::LineStyle::Dotted})}) {
        l->set_animated(true);
    }
    // Qt drops a move to where the pointer already is (the previous theme's run).
    QTest::mouseMove(panel.canvas, centre.toPoint() + QPoint(3, 3));
    QTest::mouseMove(panel.canvas, centre.toPoint());
    EXPECT_TRUE(panel.toolbar->coordinates()->text().startsWith(u"x="));
    EXPECT_FALSE(panel.toolbar->coordinates()->isCheckable());
    // Grabbed after the pointer moves, so the picture holds the coordinate text they produced.
    const QImage img = panel.widget.grab().toImage();
    ASSERT_TRUE(img.save(name("chart_zh")));
    // The toolbar follows the theme.
    EXPECT_EQ(img.pixelColor(img.width() - 3, 3), QColor(GetParam() == std::string("dark") ? "#161a24" : "#eef2f5"));

    // Switched before the second panel is built, so its toolbar is created under English; TearDown
    // sets Chinese again.
    i18n::set_language(QStringLiteral("en"));
    ChartPanel english(plot::test::date_gallery());
    english.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&english.widget));
    ASSERT_TRUE(english.widget.grab().save(name("chart_en")));
}

TEST_P(UiScreens, SectionsPickerAndPeriodWidgets) {
    // In a main window, whose background the sheets paint as the pages show it.
    QMainWindow window;
    auto* panel_widget = new QWidget();
    QWidget& panel = *panel_widget;
    window.setCentralWidget(panel_widget);
    auto* layout = new QVBoxLayout(&panel);
    // The third argument opens this section. The next one leaves it out and must stay closed, so
    // its check box, labelled as not to be shown, is missing from the picture.
    auto* open = new CollapsibleSection(QStringLiteral("焓湿图联动图层"), &panel, true);
    open->content_layout->addWidget(new QCheckBox(QStringLiteral("标出人工室内PMV工况点"), open->content));
    open->content_layout->addWidget(new CmapPicker(open->content));
    auto* closed = new CollapsibleSection(QStringLiteral("导出与报告"), &panel);
    closed->content_layout->addWidget(new QCheckBox(QStringLiteral("不应显示"), closed->content));
    auto* selector = new MonthDaySelector({}, &panel);
    selector->set_selection({{1, {5, 6, 7, 8, 9}}, {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {7, {4}}}, 1, false);
    auto* slider = new DailyHourRangeSlider(&panel);
    slider->setValues(6, 22);
    slider->setCrossMidnight(true);
    for (QWidget* w : std::initializer_list<QWidget*>{open, closed, selector, slider}) layout->addWidget(w);
    layout->addStretch(1);
    window.resize(360, 660);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage img = window.grab().toImage();
    ASSERT_TRUE(img.save(name("widgets")));
    EXPECT_FALSE(closed->content->isVisible());
    // The label joins runs of days and cuts the list short: January 5 to 9 and March 1 to 10 are
    // written out, while July 4 is reduced to the ellipsis.
    EXPECT_EQ(selector->lbl_sel->text(), QStringLiteral("1月5~9日、3月1~10日…"));
}

TEST_P(UiScreens, ToolbarDialogs) {
    // Declared before both dialogs, which are given its canvas, axes and toolbar, so it outlives
    // them.
    MplCanvas canvas(nullptr, 100, true);
    plot::Axes* ax = canvas.figure.add_subplot(1, 1, 1);
    ax->set_title(QStringLiteral("逐时干球温度"));
    ax->set_xlabel(QStringLiteral("时间"));
    ax->set_ylabel(QStringLiteral("干球温度 (°C)"));
    SubplotAdjustDialog subplots(canvas.canvas);
    AxisRangeDialog axes(ax, canvas.canvas, canvas.toolbar);
    // The casts give both pointers one type; a braced list of two different dialog types could not
    // be looped over.
    for (QDialog* d : {static_cast<QDialog*>(&subplots), static_cast<QDialog*>(&axes)}) {
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    }
    ASSERT_TRUE(subplots.grab().save(name("subplot_dialog")));
    ASSERT_TRUE(axes.grab().save(name("axis_dialog")));
}

// The last argument names each run after its theme, giving test names that end in /dark or /light
// instead of /0 or /1.
INSTANTIATE_TEST_SUITE_P(Themes, UiScreens, ::testing::Values("dark", "light"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Paints the rows straight through the picker's item delegate, without opening the drop-down list.
// It stands outside the themed fixture and so runs once.
TEST(UiScreensCmap, DropDownRows) {
    CmapPicker picker;
    QImage img(200, 32 * picker.count(), QImage::Format_ARGB32);
    // A QImage of a given size starts with undefined pixels, so it is filled before the delegate
    // paints over it.
    img.fill(Qt::black);
    QPainter p(&img);
    for (int row = 0; row < picker.count(); ++row) {
        QStyleOptionViewItem option;
        // Rows are stacked 32 pixels apart, matching the image height: row 2 covers y 64 to 95.
        // That row alone is drawn as selected, so one picture shows both states.
        option.rect = QRect(0, 32 * row, 200, 32);
        option.state = QStyle::State_Enabled | (row == 2 ? QStyle::State_Selected : QStyle::State_None);
        option.font = picker.font();
        picker.itemDelegate()->paint(&p, option, picker.model()->index(row, 0));
    }
    // Painting has to be finished before the image is saved, while the painter would otherwise
    // stay active until the end of the test.
    p.end();
    ASSERT_TRUE(img.save(test::output_path(QStringLiteral("ui_screens"), QStringLiteral("cmap_rows.png"))));
}

}  // namespace
}  // namespace tavoline
