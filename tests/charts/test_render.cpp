// What the renderer paints, checked on the pixels.

#include "charts/plot/export.h"
#include "charts/plot/figure.h"
#include "charts/plot/render_context.h"
#include "charts/plot/table.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace tavoline::plot {
namespace {

bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }
bool white(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) > 245; }

int dark_in_row(const QImage& img, int y) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += dark(img, x, y) ? 1 : 0;
    return n;
}

// A bare axes filling the figure, at 72 dpi so that a point is a pixel.
std::pair<std::unique_ptr<Figure>, Axes*> canvas(double w = 2.0, double h = 2.0) {
    auto fig = std::make_unique<Figure>(w, h, 72.0);
    Axes* a = fig->add_axes(QRectF(0, 0, 1, 1));
    a->set_axis_off();
    a->set_xlim(0, 10);
    a->set_ylim(0, 10);
    return {std::move(fig), a};
}

TEST(PlotRender, MarkerSizesArePointAreasAndWidths) {
    auto [fig, a] = canvas();
    a->scatter(std::vector<double>{2.5}, std::vector<double>{5}, {.s = 400, .color = "black", .edgecolor = Color::none()});
    a->plot(std::vector<double>{7.5}, std::vector<double>{5},
            {.color = "black", .linestyle = LineStyle::None, .marker = Marker::Square, .markersize = 12,
             .markeredgewidth = 0});
    const QImage img = render_image(*fig);
    const QPoint c1 = a->data_to_pixel(QPointF(2.5, 5)).toPoint(), c2 = a->data_to_pixel(QPointF(7.5, 5)).toPoint();
    EXPECT_EQ(c1.y(), c2.y());
    int d1 = 0, d2 = 0;
    for (int x = 0; x < 72; ++x) d1 += dark(img, x, c1.y()) ? 1 : 0;
    for (int x = 72; x < 144; ++x) d2 += dark(img, x, c2.y()) ? 1 : 0;
    EXPECT_NEAR(d1, 20, 1);  // area 400 pt² is 20 pt across
    EXPECT_NEAR(d2, 12, 1);
}

TEST(PlotRender, ArtistsStayInsideTheAxesAndTheirClip) {
    Figure fig(3.0, 3.0, 72.0);
    Axes* a = fig.add_axes(QRectF(0.25, 0.25, 0.5, 0.5));
    a->set_axis_off();
    a->set_xlim(0, 10);
    a->set_ylim(0, 10);
    a->plot(std::vector<double>{-10, 20}, std::vector<double>{5, 5}, {.color = "black", .linewidth = 4});
    a->grid(true, {.color = std::optional<Color>("black"), .linewidth = 2});
    const QImage img = render_image(fig);
    const QPointF mid = a->data_to_pixel(QPointF(5, 5));
    EXPECT_TRUE(dark(img, int(mid.x()), int(mid.y())));
    EXPECT_TRUE(white(img, 10, int(mid.y())));   // beyond the axes box
    EXPECT_TRUE(white(img, 205, int(mid.y())));
    // No grid on an axes without axis.
    EXPECT_TRUE(white(img, int(a->data_to_pixel(QPointF(2, 8)).x()), int(a->data_to_pixel(QPointF(2, 8)).y())));

    // A grid clipped to a triangle under the diagonal.
    Figure g(3.0, 3.0, 72.0);
    Axes* b = g.add_axes(QRectF(0.1, 0.1, 0.8, 0.8));
    b->set_xlim(0, 10);
    b->set_ylim(0, 10);
    b->xaxis().set_major_locator(std::make_shared<MultipleLocator>(2));
    b->grid(true, {.axis = AxisSel::X, .color = std::optional<Color>("black"), .linewidth = 1});
    b->xaxis().grid().clip_polygon = {{0, 0}, {10, 0}, {10, 10}};
    const QImage gi = render_image(g);
    const QPointF below = b->data_to_pixel(QPointF(4, 1)), above = b->data_to_pixel(QPointF(4, 9));
    EXPECT_TRUE(dark(gi, int(below.x()), int(below.y())));
    EXPECT_TRUE(white(gi, int(above.x()), int(above.y())));
}

TEST(PlotRender, FrameLinesAreCrispPixelColumns) {
    Figure fig(6.4, 4.8, 100.0);
    Axes* a = fig.add_subplot(1, 1, 1);
    a->set_xlim(0, 1);
    const QImage img = render_image(fig);
    const QRectF r = a->pixel_rect();  // left edge at 80 px
    const int y = int(r.center().y());
    EXPECT_TRUE(dark(img, 80, y));
    EXPECT_TRUE(white(img, 78, y));
    EXPECT_TRUE(white(img, 81, y));
}

TEST(PlotRender, TextIsDrawnAsWideAsItIsMeasured) {
    Figure fig(8.0, 1.0, 100.0);
    const QString s = QStringLiteral("最大 35.21（7/21 15:00）　　最小 -24.80　　共 8,560 小时");
    fig.text(0.02, 0.5, s, {.font = {.size = 9}, .va = VAlign::Center});
    const QRectF measured = fig.content_bounds();
    const QImage img = render_image(fig);
    int left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(img.pixel(x, y)) < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Ink lies within the advance box, short of it only by the glyphs' side bearings.
    EXPECT_GE(left, int(measured.left()) - 1);
    EXPECT_LE(right, int(measured.right()) + 1);
    EXPECT_GT(right, measured.right() - 8);
    EXPECT_NEAR(measured.width(), 9 * 100.0 / 72.0 * 26.6, 40);  // about 26.6 em
}

// A text wider than its column wraps within it: every line fits between the cell's pads, the
// row grows for the lines, and no ink lands in the empty columns beside it. Latin words and
// numbers break at their spaces, a CJK run anywhere.
TEST(PlotRender, TableTextsWrapInsideTheirColumns) {
    const QString long_text = QStringLiteral("⚠ 出风点偏离 进风→机器露点 连线 (ΔW=0.35 g/kg)，ADP/BF 仅供参考；过程线穿越饱和边界，中间状态将发生凝结");
    Figure fig(8.0, 3.0, 100.0);
    fig.set_facecolor("white");
    Axes* ax = fig.add_axes(QRectF(0, 0, 1, 1));
    ax->set_axis_off();
    Table* table = ax->table({.cells = {{QString(), QString(), long_text}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
                              .col_widths = {0.35, 0.35, 0.15},
                              .loc = Loc::UpperLeft,
                              .fontsize = 8.0,
                              .cell_align = HAlign::Center,
                              .wrap = true,
                              .edgecolor = Color::none()});
    QRectF scratch;
    const auto backend = detail::make_extent_backend(&scratch);
    detail::RenderContext ctx(fig, *backend, true);
    ctx.set_axes(ax);
    const auto rows = table->layout(ctx);
    ASSERT_EQ(rows.size(), 2u);
    const TableCell& cell = rows[0][2];
    const QStringList lines = cell.text.split(QLatin1Char('\n'));
    EXPECT_GE(lines.size(), 3);
    const detail::FontMetrics fm = detail::font_metrics(ctx.families(Font{}), false, ctx.pt(8.0));
    for (const QString& line : lines) EXPECT_LE(fm.advance(line), cell.rect.width() - 2 * table->text_pad_px(ctx)) << line.toStdString();
    const auto spaceless = [](QString t) { return t.remove(QLatin1Char(' ')); };
    EXPECT_EQ(spaceless(lines.join(QString())), spaceless(long_text));  // only blanks at the breaks go
    for (const QString& word : {QStringLiteral("(ΔW=0.35"), QStringLiteral("ADP/BF")}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(word); }))
            << word.toStdString() << " broken: " << cell.text.toStdString();
    }
    for (const TableCell& c : rows[0]) EXPECT_DOUBLE_EQ(c.rect.height(), cell.rect.height());
    EXPECT_GT(cell.rect.height(), 2.5 * rows[1][2].rect.height());
    EXPECT_DOUBLE_EQ(rows[0][1].rect.right(), cell.rect.left());
    EXPECT_DOUBLE_EQ(rows[0][2].rect.bottom(), rows[1][2].rect.top());

    const QImage img = render_image(fig);
    const QRect own = cell.rect.toAlignedRect().adjusted(-1, -1, 1, 1);
    int ink = 0;
    for (int y = 0; y <= own.bottom() && y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(img.pixel(x, y)) >= 200) continue;
            ++ink;
            ASSERT_TRUE(own.contains(x, y)) << x << "," << y << " outside " << own.left() << "-" << own.right();
        }
    }
    EXPECT_GT(ink, 200);
}

TEST(PlotRender, MeshesAndImagesKeepTheirRowOrder) {
    auto [fig, a] = canvas();
    a->set_xlim(0, 2);
    a->set_ylim(0, 2);
    // Row 0 spans y 0…1: only its first cell has a value.
    a->pcolormesh(std::vector<double>{0, 1, 2}, std::vector<double>{0, 1, 2}, std::vector<double>{1, NAN, NAN, NAN},
                  {.cmap = Colormap::listed(QStringLiteral("k"), {"black"})});
    const QImage img = render_image(*fig);
    EXPECT_TRUE(dark(img, 36, 108));   // lower left
    EXPECT_TRUE(white(img, 108, 36));  // upper right: NaN cells are transparent
    EXPECT_TRUE(white(img, 36, 36));

    for (Origin o : {Origin::Lower, Origin::Upper}) {
        Figure f(2.0, 2.0, 72.0);
        Axes* b = f.add_axes(QRectF(0, 0, 1, 1));
        b->set_axis_off();
        b->imshow(std::vector<double>{1, NAN, NAN, NAN}, 2, 2,
                  {.cmap = Colormap::listed(QStringLiteral("k"), {"black"}), .origin = o});
        const QImage im = render_image(f);
        EXPECT_EQ(dark(im, 36, 108), o == Origin::Lower);
        EXPECT_EQ(dark(im, 36, 36), o == Origin::Upper);
    }
}

TEST(PlotRender, AnimatedArtistsAreLeftToTheOverlay) {
    auto [fig, a] = canvas();
    Scatter* ring = a->scatter(std::vector<double>{5}, std::vector<double>{5}, {.s = 400, .color = "black"});
    ring->set_animated(true);
    // The background a canvas keeps: render leaves the ring out (a saved image does not).
    QImage background(fig->pixel_size().toSize(), QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::white);
    QPainter b(&background);
    fig->render(b, QRectF(QPointF(0, 0), fig->pixel_size()));
    b.end();
    EXPECT_TRUE(white(background, 72, 72));
    EXPECT_TRUE(dark(render_image(*fig), 72, 72));
    QImage overlay = background;
    QPainter p(&overlay);
    fig->render_animated(p, QRectF(QPointF(0, 0), fig->pixel_size()));
    p.end();
    EXPECT_TRUE(dark(overlay, 72, 72));
    // The canvas moves the ring without redrawing the figure.
    ring->set_offsets({2}, {2});
    QImage moved = background;
    QPainter q(&moved);
    fig->render_animated(q, QRectF(QPointF(0, 0), fig->pixel_size()));
    q.end();
    EXPECT_TRUE(white(moved, 72, 72));
    const QPointF at = a->data_to_pixel(QPointF(2, 2));
    EXPECT_TRUE(dark(moved, int(at.x()), int(at.y())));
}

// A paint of the overlay that measures where it painted finds the boxes a measuring pass finds:
// the canvas wipes them on the next frame, so a box missed there leaves a ghost behind.
TEST(PlotRender, AnOverlayPaintMeasuresWhatItPaints) {
    auto [fig, a] = canvas(3.0, 2.0);
    a->set_xlim(0, 10);
    std::vector<Artist*> animated{a->scatter(std::vector<double>{2, 5}, std::vector<double>{2, 5}, {.s = 100, .color = "black"}),
                                  a->plot(std::vector<double>{1, 12}, std::vector<double>{1, 9}, {.color = "red", .linewidth = 3}),
                                  a->text(9.5, 5, QStringLiteral("标签 label"), {})};
    for (Artist* art : animated) art->set_animated(true);
    const std::vector<QRectF> measured = fig->animated_extents();
    QImage overlay(fig->pixel_size().toSize(), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::white);
    QPainter p(&overlay);
    std::vector<QRectF> painted;
    fig->render_animated(p, QRectF(QPointF(0, 0), fig->pixel_size()), &painted);
    p.end();
    ASSERT_EQ(painted.size(), measured.size());
    ASSERT_GE(painted.size(), 3u);
    for (std::size_t i = 0; i < painted.size(); ++i) {
        // Raster snapping may move an edge by half a pixel; the canvas adds a margin of two.
        for (const double d : {painted[i].left() - measured[i].left(), painted[i].right() - measured[i].right(),
                               painted[i].top() - measured[i].top(), painted[i].bottom() - measured[i].bottom()}) {
            EXPECT_LE(std::abs(d), 1.0) << i;
        }
    }
    // The line runs out of the axes: both passes keep to its clip.
    EXPECT_LE(painted[1].right(), fig->pixel_size().width() + 1.0);
}

// Many markers of one size are stamped from pre-drawn images; they must look as those drawn
// one at a time do, at any device-pixel ratio, and keep to the axes' clip.
TEST(PlotRender, StampedMarkersMatchMarkersDrawnOneByOne) {
    std::vector<double> x, y;
    std::vector<Color> colors;
    for (int i = 0; i < 300; ++i) {
        x.push_back(-1.0 + 12.0 * std::fmod(i * 0.6180339887, 1.0));  // some beyond the limits
        y.push_back(-1.0 + 12.0 * std::fmod(i * 0.4142135623, 1.0));
        colors.emplace_back(i % 3 == 0 ? "#1f77b4" : "#d62728");
    }
    const auto figure = [&](bool one_by_one, Marker marker) {
        auto fig = std::make_unique<Figure>(3.0, 2.5, 72.0);
        Axes* a = fig->add_axes(QRectF(0.1, 0.15, 0.8, 0.7));
        a->set_axis_off();
        a->set_xlim(0, 10);
        a->set_ylim(0, 10);
        const ScatterOptions o{.s = 30, .marker = marker, .edgecolor = Color("black"), .linewidth = 0.6, .alpha = 0.7};
        if (!one_by_one) {
            ScatterOptions all = o;
            all.colors = colors;
            a->scatter(x, y, all);
        }
        for (std::size_t i = 0; one_by_one && i < x.size(); ++i) {
            ScatterOptions single = o;
            single.color = colors[i];
            a->scatter(std::vector<double>{x[i]}, std::vector<double>{y[i]}, single);
        }
        return fig;
    };
    const auto render = [](const Figure& fig, double dpr) {
        const QSizeF px = fig.pixel_size();
        QImage img(int(px.width() * dpr), int(px.height() * dpr), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        QPainter p(&img);
        fig.render(p, QRectF(QPointF(0, 0), px));
        return img;
    };
    for (const Marker marker : {Marker::Circle, Marker::Square, Marker::Plus}) {
        for (const double dpr : {1.0, 2.0}) {
            const QImage stamped = render(*figure(false, marker), dpr);
            const QImage drawn = render(*figure(true, marker), dpr);
            ASSERT_EQ(stamped.size(), drawn.size());
            long total = 0;
            int worst = 0, differing = 0, inked = 0;
            for (int r = 0; r < drawn.height(); ++r) {
                for (int c = 0; c < drawn.width(); ++c) {
                    const QRgb a = stamped.pixel(c, r), b = drawn.pixel(c, r);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    total += d;
                    worst = std::max(worst, d);
                    differing += d > 8 ? 1 : 0;
                    inked += qGray(b) < 250 ? 1 : 0;
                }
            }
            const std::string what = "marker " + std::to_string(int(marker)) + " dpr " + std::to_string(dpr);
            EXPECT_GT(inked, 1000) << what;
            EXPECT_LE(worst, 72) << what;  // an eighth of a pixel at a full-contrast edge, and rounding
            // Small markers are nearly all edge, so most of their pixels differ a little.
            EXPECT_LT(double(differing) / inked, 0.7) << what;
            EXPECT_LT(double(total) / double(drawn.width() * drawn.height()), 2.0) << what;
            // Nothing beyond the axes box.
            const QImage& clip_check = stamped;
            const int left_edge = int(0.1 * drawn.width()) - 2;
            for (int r = 0; r < clip_check.height(); r += 3) {
                ASSERT_GT(qGray(clip_check.pixel(left_edge, r)), 245) << what << " row " << r;
            }
        }
    }
}

// A render cut in two at a zorder of one axes: the lower half and then the upper half painted
// over it must give the whole render's pixels, wherever the cut lies, at any pixel ratio.
TEST(PlotRender, TheHalvesOfACutRenderMakeTheWholeRender) {
    Figure fig(3.0, 2.0, 72.0);
    std::vector<Axes*> ax = fig.subplots(1, 2);
    for (Axes* a : ax) {
        a->set_xlim(0, 10);
        a->set_ylim(0, 10);
        a->grid(true, {.color = std::optional<Color>("#c0c0c0"), .zorder = 0});
    }
    Axes* cut_axes = ax[0];
    // Overlapping, half-transparent artists on both sides of every cut below.
    cut_axes->fill_between(std::vector<double>{0, 10}, std::vector<double>{0, 6}, 0.0,
                           {.facecolor = "#3060c0", .alpha = 0.5, .zorder = 1});
    cut_axes->plot(std::vector<double>{0, 10}, std::vector<double>{10, 0}, {.color = "#c03020", .linewidth = 3, .zorder = 2});
    cut_axes->scatter(std::vector<double>{3, 5, 7}, std::vector<double>{4, 5, 6},
                      {.s = 200, .color = "#208040", .alpha = 0.6, .zorder = 3.2});
    cut_axes->text(5, 5, QStringLiteral("焓湿"), {.font = {.size = 14}, .zorder = 5});
    ax[1]->plot(std::vector<double>{0, 10}, std::vector<double>{0, 10}, {.color = "black", .linewidth = 2});
    fig.text(0.5, 0.5, QStringLiteral("over both"), {.font = {.size = 16}, .color = "#8000ff", .zorder = 4});

    const auto render = [&](double dpr, const std::function<void(QPainter&, const QRectF&)>& paint) {
        const QSizeF px = fig.pixel_size();
        QImage img(int(px.width() * dpr), int(px.height() * dpr), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint(p, QRectF(QPointF(0, 0), px));
        return img;
    };
    for (const double dpr : {1.0, 2.0}) {
        const QImage whole = render(dpr, [&](QPainter& p, const QRectF& t) { fig.render(p, t); });
        for (const double z : {-1.0, 0.0, 1.5, 2.5, 3.0, 4.5, 100.0}) {
            const RenderCut cut{cut_axes, z};
            const QImage halves = render(dpr, [&](QPainter& p, const QRectF& t) {
                fig.render_lower(p, t, cut);
                fig.render_upper(p, t, cut);
            });
            EXPECT_EQ(halves, whole) << "cut at " << z << ", pixel ratio " << dpr;
        }
    }
    // Below the lowest zorder the lower half is the background alone: the other axes is
    // painted after the cut one.
    const QImage lower = render(1.0, [&](QPainter& p, const QRectF& t) { fig.render_lower(p, t, {cut_axes, -1.0}); });
    const QImage whole = render_image(fig);
    const QPoint in_right = ax[1]->data_to_pixel({5, 5}).toPoint();
    EXPECT_TRUE(white(lower, in_right.x(), in_right.y()));
    EXPECT_TRUE(dark(whole, in_right.x(), in_right.y()));
    const QPoint on_points = cut_axes->data_to_pixel({3, 4}).toPoint();
    EXPECT_TRUE(white(lower, on_points.x(), on_points.y()));
    EXPECT_FALSE(white(whole, on_points.x(), on_points.y()));
    // An axes of another figure: the lower half is the whole render, the upper half nothing.
    Figure elsewhere(1.0, 1.0, 72.0);
    const RenderCut stranger{elsewhere.add_subplot(1, 1, 1), 0.0};
    EXPECT_EQ(render(1.0, [&](QPainter& p, const QRectF& t) { fig.render_lower(p, t, stranger); }),
              render(1.0, [&](QPainter& p, const QRectF& t) { fig.render(p, t); }));
    const QImage upper = render(1.0, [&](QPainter& p, const QRectF& t) { fig.render_upper(p, t, stranger); });
    EXPECT_EQ(upper.pixel(in_right), 0u);
    EXPECT_EQ(upper.pixel(on_points), 0u);
}

TEST(PlotRender, RenderIntoATargetRectangle) {
    auto [fig, a] = canvas();
    a->scatter(std::vector<double>{5}, std::vector<double>{5}, {.s = 100, .color = "black"});
    QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    fig->render(p, QRectF(100, 50, 144, 144));
    p.end();
    EXPECT_TRUE(dark(img, 100 + 72, 50 + 72));
    EXPECT_TRUE(white(img, 72, 72));
}

TEST(PlotRender, KeepsThePaintersOwnTransformAndClip) {
    auto [fig, a] = canvas();
    a->scatter(std::vector<double>{5}, std::vector<double>{5}, {.s = 100, .color = "black"});
    QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(100, 50);  // a canvas that paints below a toolbar
    p.setClipRect(QRect(0, 0, 70, 300));
    fig->render(p, QRectF(QPointF(0, 0), fig->pixel_size()));
    p.end();
    EXPECT_TRUE(white(img, 100 + 72, 50 + 72));  // outside the painter's clip
    EXPECT_TRUE(dark(img, 100 + 68, 50 + 72));   // the dot's left part, inside it
}

TEST(PlotRender, CropToContentKeepsWhatIsDrawn) {
    Figure fig(4.0, 4.0, 100.0);
    fig.text(0.5, 0.5, QStringLiteral("焓湿图"), {.font = {.size = 20}, .ha = HAlign::Center, .va = VAlign::Center});
    fig.text(1.0, 0.2, QStringLiteral("超出右边"), {.font = {.size = 12}});  // beyond the figure's right edge
    const QRectF c = fig.content_bounds();
    EXPECT_GT(c.right(), 400.0);
    const QImage img = render_image(fig, {.crop_to_content = true, .pad_inches = 0.1});
    EXPECT_EQ(img.width(), int(std::ceil(c.width() + 20 - 1e-6)));
    EXPECT_EQ(img.height(), int(std::ceil(c.height() + 20 - 1e-6)));
    // The text beyond the edge is in the picture.
    bool ink_right = false;
    for (int y = 0; y < img.height(); ++y) ink_right = ink_right || dark(img, img.width() - 15, y);
    EXPECT_TRUE(ink_right);
    EXPECT_EQ(dark_in_row(img, 0), 0);  // the pad stays blank
}

}  // namespace
}  // namespace tavoline::plot
