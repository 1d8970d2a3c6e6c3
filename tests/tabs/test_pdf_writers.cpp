// Every PDF the program writes, read back as a reader searches and copies it: the ideographs the
// pages show, never the CJK radicals whose glyphs they share (干 read as ⼲, 月 as ⽉).

#include "charts/climate_report.h"
#include "charts/comfort_report.h"
#include "charts/hvac_report.h"
#include "charts/plot/axes.h"
#include "charts/plot/figure.h"
#include "core/air_process.h"
#include "core/epw_io.h"
#include "tabs/psychro/psychro_export.h"
#include "tabs/timeseries/timeseries_export.h"
#include "tabs/windrose/windrose_export.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"

#include "support/epw_builder.h"
#include "support/pdf_text.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

// The CJK radicals supplement and the Kangxi radicals.
QString radicals_in(const QString& text) {
    // One unbroken range covers both blocks: the supplement is U+2E80 to U+2EFF and the Kangxi
    // radicals U+2F00 to U+2FDF. All lie in the BMP, so looking at single QChars misses none. The
    // radical ⽉ (U+2F49) is kept, the ideograph 月 (U+6708) is dropped, and an empty result means
    // the text holds no radical.
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) out += c;
    return out;
}

// A chart whose texts hold 干, 大, 小 and 月, each of which shares its glyph with a radical.
void words_chart(plot::Figure& figure) {
    // The series label reaches the page only through the legend, so legend() is needed for 最大小时值
    // to be found. The layout comes last, when every text it has to fit is in place.
    plot::Axes* axes = figure.add_subplot(1, 1, 1);
    const std::vector<double> x{1, 2, 3}, y{-3.0, 1.5, 0.5};
    axes->plot(x, y, {.label = u"最大小时值"_s});
    axes->set_title(u"干球温度"_s);
    axes->set_xlabel(u"月份"_s);
    axes->set_ylabel(u"干球温度 (°C)"_s);
    axes->legend();
    figure.tight_layout();
}

// Builds a new figure on each call and hands it to the caller, so the chart writers that use it
// share no state.
std::unique_ptr<plot::Figure> words_figure() {
    auto figure = std::make_unique<plot::Figure>(6.0, 4.0, 100.0);
    words_chart(*figure);
    return figure;
}

// Fills the report by hand with 48 hours, without computing any comfort index. The count, the date
// columns and the UTCI series must all keep that one length.
ComfortReportContent comfort_content() {
    ComfortReportContent c;
    c.metadata = {{u"分析时段"_s, u"全年"_s}, {u"有效小时"_s, std::int64_t(48)}};
    c.scenarios = {{u"室内工况"_s, u"PMV"_s}, {{u"办公"_s, RoundedReal{0.25, 2, true}}}};
    c.point = {{u"Ta°C"_s}, {}};
    c.strategy_periods.headers = {u"策略"_s};
    c.utci_periods.headers = {u"风险情景"_s};
    c.hourly_headers = {u"月-日 时刻"_s};
    c.period = u"全年"_s;
    c.count = 48;
    c.months = IntColumn(48);
    c.days = IntColumn::Constant(48, 1);
    c.hours = IntColumn(48);
    // Two whole days, one in January and one in July: index 23 is month 1, hour 24, and index 24
    // is month 7, hour 1. Hours run from 1 to 24, never 0.
    for (Eigen::Index i = 0; i < 48; ++i) {
        c.months[i] = i < 24 ? 1 : 7;
        c.hours[i] = i % 24 + 1;
    }
    c.utci_shade = Eigen::ArrayXd::LinSpaced(48, -5.0, 30.0);
    c.utci_sun = c.utci_shade + 3.0;
    c.utci_delta = c.utci_sun - c.utci_shade;
    return c;
}

CalculationBook calculation_book() {
    // The process manager is built on the state manager, so the states are declared first and
    // destroyed last.
    AirStateManager states;
    ProcessManager processes{states};
    // A process names its two ends by id, so both states must exist before it is created.
    const auto outdoor = states.create(34.0, 20.0, u"室外大气"_s).id;
    const auto supply = states.create(16.0, 10.0, u"送风"_s).id;
    processes.create(outdoor, supply, u"COOLING_DEHUMIDIFICATION"_s, u"表冷"_s, 3600.0);
    return hvac_report::collect(states.all(), processes.all(), hvac_units::SI, {},
                                air_process::validate_network(states, processes));
}

TEST(PdfWriters, EveryPdfReadsBackWithItsIdeographs) {
    QTemporaryDir dir;
    // Ten days from 1 July are enough for every writer here. The wind-rose grid must still show
    // the titles of months without records, such as 1月 and 12月.
    auto data = std::make_shared<const EPWData>(epw_io::parse(test::EpwBuilder::days(QDate(2001, 7, 1), 10).write(dir)));
    MplCanvas canvas(nullptr, 100.0, true);
    words_chart(canvas.figure);
    const nlohmann::ordered_json classification = {
        {"china", {{"code", "2"}, {"name", "寒冷地区"}}},
        {"ashrae", {{"code", 5}, {"letter", "A"}, {"zone", "5A"}, {"name", "Cool (5)"}, {"user_supplied", false}}},
        {"moisture_screening", {{"status", "screened"}}}};

    // One row for each writer, all brought to the same call with a path. The lambdas that capture
    // by reference use the canvas, the data and the classification above, which outlive the loop.
    const struct {
        const char* writer;
        std::function<void(const QString&)> write;
        QStringList words;  // as the pages show them
    } writers[] = {
        {"the toolbar's save", [&](const QString& path) { canvas.toolbar->save_figure_to(path); },
         {u"干球温度"_s, u"月份"_s, u"最大小时值"_s}},
        {"the psychrometric chart export",
         [](const QString& path) {
             psychro_export::write_chart(*words_figure(), {path, ChartFileFormat::Pdf}, 120.0, u"焓湿图"_s);
         },
         {u"干球温度"_s, u"月份"_s}},
        {"the time-series chart export", [](const QString& path) { timeseries_export::save_chart(*words_figure(), path); },
         {u"干球温度"_s, u"月份"_s}},
        {"the twelve-month wind roses",
         [&](const QString& path) { windrose_export::write_grid(*windrose_export::export_grid_figure(*data, {}, true), path); },
         {u"12个月风玫瑰图"_s, u"1月"_s, u"12月"_s, u"风速"_s}},
        {"the climate report", [&](const QString& path) { climate_report::write_pdf_report(path, data, classification); },
         {u"干球温度"_s, u"月份"_s}},
        {"the comfort report", [](const QString& path) { comfort_report::write_pdf(path, comfort_content()); },
         {u"月份"_s, u"有效小时"_s}},
        {"the calculation book", [](const QString& path) { hvac_report::export_pdf(path, calculation_book()); },
         {u"室外大气"_s, u"干球"_s}},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        // The writer's label becomes the file name, so labels must differ from each other and be
        // valid in a path.
        const QString path = dir.filePath(QString::fromLatin1(w.writer) + u".pdf"_s);
        w.write(path);
        const QString text = test::pdf_text(path);
        // A PDF whose text cannot be read at all would pass this check with an empty string; the
        // search for the words below is what catches it.
        EXPECT_EQ(radicals_in(text), QString()) << text.left(300).toStdString();
        const QString compacted = test::compact(text);
        for (const QString& word : w.words)
            EXPECT_TRUE(compacted.contains(word)) << word.toStdString() << " in " << compacted.left(400).toStdString();
    }
}

}  // namespace
}  // namespace tavoline
