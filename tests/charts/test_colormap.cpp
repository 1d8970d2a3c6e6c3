/*
 * Checks colour parsing, colormap lookup, value norms and plot defaults against exact expected
 * numbers. Colour specs become Color objects, colormaps turn a position between 0 and 1 into one
 * of their entries, and norms turn data values into such positions or into bins. ColorMapping
 * joins the last two, so its test covers the path from a data value to a colour. The defaults test
 * calls init_plot_defaults before it reads plot_defaults, and it depends on the fonts installed on
 * the machine.
 */
#include "charts/plot/colormap.h"
#include "charts/plot/style.h"

#include "core/errors.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <cmath>

namespace tavoline::plot {
namespace {

// The tolerance absorbs floating-point noise but is far below one 8-bit step of 1/255.
void expect_rgb(const Color& c, double r, double g, double b) {
    EXPECT_NEAR(c.red(), r, 1e-12);
    EXPECT_NEAR(c.green(), g, 1e-12);
    EXPECT_NEAR(c.blue(), b, 1e-12);
}

TEST(PlotColor, ParsesEveryNotation) {
    // Short hex doubles each digit, a grey level scales by 255 (0.8 gives 204), and cycle colours
    // wrap after ten, so C10 equals the first one while C1 is the second.
    const struct {
        const char* color_spec;
        int r, g, b, a;
    } cases[] = {
        {"#d62728", 0xd6, 0x27, 0x28, 255}, {"#fff", 255, 255, 255, 255}, {"#FfAa00", 255, 170, 0, 255},
        {"#ff000080", 255, 0, 0, 128},      {"0.8", 204, 204, 204, 255},  {"k", 0, 0, 0, 255},
        {"w", 255, 255, 255, 255},          {"C1", 0xff, 0x7f, 0x0e, 255}, {"C10", 0x1f, 0x77, 0xb4, 255},
        {"tab:green", 0x2c, 0xa0, 0x2c, 255}, {"grey", 128, 128, 128, 255}, {"white", 255, 255, 255, 255},
    };
    for (const auto& c : cases) {
        const QColor q = Color(c.color_spec).qcolor();
        EXPECT_EQ(q, QColor(c.r, c.g, c.b, c.a)) << c.color_spec;
    }
    // "none" is a spec that parses but paints nothing, while a default-constructed Color is not
    // set at all.
    EXPECT_TRUE(Color("none").is_none());
    EXPECT_FALSE(Color("none").paints());
    EXPECT_FALSE(Color().is_set());
    // An artist's opacity replaces the colour's own.
    EXPECT_EQ(Color("#ff000080").qcolor(0.25).alpha(), 64);
    // Bad specs must throw rather than fall back to some colour. The cases include a wrong digit
    // count, non-hex digits, a grey level above 1, a negative cycle index and the empty string.
    for (const char* bad : {"#12345", "#ggg", "1.5", "C-1", "tab:teal", "notacolour", ""}) {
        EXPECT_THROW(Color{bad}, ValueError) << bad;
    }
}

TEST(PlotColormap, LooksUpFloorOfXTimesSize) {
    const Colormap& v = get_cmap(u"viridis");
    ASSERT_EQ(v.size(), 256);
    expect_rgb(v(0.0), 0.267004, 0.004874, 0.329415);
    expect_rgb(v(1.0), 0.993248, 0.906157, 0.143936);
    // 0.5 × 256 is exactly 128, and 127.999 still floors to 127. Position 1.0 would give index
    // 256, so it is held at the last entry.
    EXPECT_EQ(v(0.5), v.entry(128));
    EXPECT_EQ(v(127.999 / 256), v.entry(127));
    EXPECT_EQ(v(128.0 / 256), v.entry(128));
    EXPECT_EQ(v(-0.1), v.entry(0));    // under
    EXPECT_EQ(v(1.1), v.entry(255));   // over
    EXPECT_EQ(v(NAN).alpha(), 0.0);    // bad: transparent
    // Picker colours are channel × 255 cut to whole numbers; the table values make that exact.
    EXPECT_EQ(int(v(0.0).red() * 255), 68);

    const Colormap& t = get_cmap(u"twilight_shifted");
    ASSERT_EQ(t.size(), 510);
    // The index follows the map's own size: 0.5 × 510 = 255.
    EXPECT_EQ(t(0.5), t.entry(255));
    EXPECT_EQ(get_cmap(u"jet")(0.0), Color::rgb(0, 0, 0.5));
    expect_rgb(get_cmap(u"Blues")(0.0), 247 / 255.0, 251 / 255.0, 1.0);
}

TEST(PlotColormap, NamedMapsAndUnknownNames) {
    for (const char16_t* name : {u"viridis", u"plasma", u"inferno", u"YlGnBu", u"RdYlBu", u"coolwarm", u"Blues",
                                 u"jet", u"YlOrRd", u"twilight_shifted", u"magma", u"twilight"}) {
        EXPECT_TRUE(has_cmap(QStringView(name))) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(get_cmap(QStringView(name)).name(), QString::fromUtf16(name));
    }
    EXPECT_EQ(cmap_names().size(), 12);
    // Names are case-sensitive.
    EXPECT_FALSE(has_cmap(u"Viridis"));
    EXPECT_THROW(get_cmap(u"rainbow"), KeyError);
}

TEST(PlotColormap, FromListRunsLinearlyThroughTheStops) {
    const Colormap freq = Colormap::from_list(QStringLiteral("freq"), {"#ffffff", "#dcefed", "#93c9c4", "#3c8f89",
                                                                      "#0b6777", "#063640"});
    ASSERT_EQ(freq.size(), 256);
    EXPECT_EQ(freq.entry(0).qcolor(), QColor(0xff, 0xff, 0xff));
    EXPECT_EQ(freq.entry(255).qcolor(), QColor(0x06, 0x36, 0x40));
    // Entry 51 sits at 51/255 = 0.2, exactly on the second stop.
    EXPECT_EQ(freq.entry(51).qcolor(), QColor(0xdc, 0xef, 0xed));
    // Halfway between the first two stops.
    expect_rgb(Colormap::from_list(QStringLiteral("two"), {"#000000", "#ffffff"}, 3).entry(1), 0.5, 0.5, 0.5);
    EXPECT_THROW(Colormap::from_list(QStringLiteral("empty"), {}), ValueError);
}

TEST(PlotColormap, NormsMapValuesToPositions) {
    // Autoscaling skips the NaN and takes 2 and 6 as limits, so 4 lands at (4 − 2) / (6 − 2) =
    // 0.5.
    const Norm lin = Norm().autoscaled(std::vector<double>{NAN, 2.0, 6.0, 4.0});
    EXPECT_EQ(lin.vmin(), 2.0);
    EXPECT_EQ(lin.vmax(), 6.0);
    EXPECT_EQ(lin(4.0), 0.5);
    EXPECT_TRUE(std::isnan(lin(NAN)));
    // Equal limits leave no span to divide by; the norm then answers 0 for the value.
    EXPECT_EQ(Norm::linear(3, 3)(7.0), 0.0);
    // A NaN limit counts as unset, so autoscaling fills it with the smallest value.
    EXPECT_EQ(Norm::linear(NAN, 10).autoscaled(std::vector<double>{4, 8}).vmin(), 4.0);

    // Discrete bins: [0,2) [2,4) [4,6) [6,8], one colour each.
    const Colormap bins = Colormap::listed(QStringLiteral("bins"), {"#000000", "#ff0000", "#00ff00", "#0000ff"});
    const ColorMapping m{bins, Norm::boundaries({0, 2, 4, 6, 8})};
    EXPECT_EQ(m(3.0), bins.entry(1));
    // An inner edge belongs to the bin above it, but the top edge 8 stays in the last bin. A value
    // below the first edge takes the first colour.
    EXPECT_EQ(m(2.0), bins.entry(1));
    EXPECT_EQ(m(8.0), bins.entry(3));
    EXPECT_EQ(m(-1.0), bins.entry(0));
    EXPECT_THROW(Norm::boundaries({1.0}), ValueError);
    EXPECT_THROW(Norm::boundaries({2.0, 1.0}), ValueError);
}

TEST(PlotDefaults, ChineseFontsFirstAndAsciiMinus) {
    init_plot_defaults();
    const PlotDefaults& d = plot_defaults();
    EXPECT_FALSE(d.unicode_minus);
    EXPECT_EQ(d.font_size, 10.0);
    // The preference list less the families this machine lacks, in its order.
    QStringList installed;
    for (const char16_t* f : {u"Microsoft YaHei", u"微软雅黑", u"SimHei", u"黑体", u"SimSun", u"宋体",
                              u"Arial Unicode MS", u"Noto Sans CJK SC", u"DejaVu Sans"}) {
        if (QFontDatabase::hasFamily(QString::fromUtf16(f))) installed << QString::fromUtf16(f);
    }
    // Without this font the comparison below would say little about the Chinese families, so the
    // test stops here.
    ASSERT_TRUE(installed.contains(QStringLiteral("Noto Sans CJK SC")));  // fonts-noto-cjk
    EXPECT_EQ(d.font_families, installed);
}

}  // namespace
}  // namespace tavoline::plot
