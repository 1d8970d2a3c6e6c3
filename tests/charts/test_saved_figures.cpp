// Saved figures: what a PNG, SVG or PDF holds against what the canvas shows, and the images a
// PDF embeds.

#include "charts/plot/export.h"
#include "charts/plot/figure.h"
#include "support/pdf_text.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavoline::plot {
namespace {

// What a page moves over a kept background: a state's ring and its name, animated as a page
// that drags them keeps them.
struct AnimatedFigure {
    AnimatedFigure() : fig(3.0, 2.0, 72.0) {
        ax = fig.add_axes(QRectF(0.1, 0.1, 0.8, 0.8));
        ax->set_xlim(0, 10);
        ax->set_ylim(0, 10);
        ring = ax->scatter(std::vector<double>{5}, std::vector<double>{5}, {.s = 400, .color = "black"});
        ring->set_animated(true);
        // Its name runs past the axes, as a label at a chart's edge does.
        name = ax->text(9.0, 5, QStringLiteral("S1 送风"), {.font = {.size = 12}});
        name->set_animated(true);
    }
    Figure fig;
    Axes* ax = nullptr;
    Artist* ring = nullptr;
    Artist* name = nullptr;
};

QString run(const QString& program, const QStringList& arguments) {
    const QString tool = QStandardPaths::findExecutable(program);
    if (tool.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " not found: install poppler-utils (scripts/install-deps.sh)";
        return {};
    }
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A saved image shows what the canvas shows: the animated artists too, in every format and
// cropped or not.
TEST(SavedFigures, HoldTheAnimatedArtists) {
    AnimatedFigure f;
    const QImage img = render_image(f.fig);
    EXPECT_LT(qGray(img.pixel(f.ax->data_to_pixel(QPointF(5, 5)).toPoint())), 64) << "the ring";

    const QString svg = QString::fromUtf8(svg_bytes(f.fig));
    EXPECT_TRUE(svg.contains(QStringLiteral("S1 送风"))) << "the state's name in the SVG";

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("f.pdf"));
    save_pdf(f.fig, pdf);
    EXPECT_TRUE(test::compact(test::pdf_text(pdf)).contains(QStringLiteral("S1送风")));

    // A cropped image keeps the name beyond the axes; a hidden one is no more in the file than
    // on the canvas.
    const QImage cropped = render_image(f.fig, {.crop_to_content = true, .pad_inches = 0.0});
    f.name->set_visible(false);
    EXPECT_FALSE(QString::fromUtf8(svg_bytes(f.fig)).contains(QStringLiteral("S1 送风")));
    EXPECT_GT(cropped.width(), render_image(f.fig, {.crop_to_content = true, .pad_inches = 0.0}).width());
}

// A PDF embeds its images losslessly: no JPEG, and every cell of a heat map and its colour bar
// has the colour the PNG shows.
TEST(SavedFigures, PdfImagesAreLossless) {
    Figure fig(4.0, 3.0, 72.0);
    Axes* ax = fig.add_axes(QRectF(0.1, 0.1, 0.6, 0.8));
    const std::vector<Color> colours{"#008080", "#e6550d", "#31a354", "#756bb1", "#fdd0a2", "#3182bd"};
    const std::vector<double> values{0, 1, 2, 3, 4, 5};
    Image* heat = ax->imshow(values, 2, 3, {.cmap = Colormap::listed(QStringLiteral("six"), colours)});
    fig.colorbar(heat->mapping(), ax);
    const QImage png = render_image(fig);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("heat.pdf"));
    save_pdf(fig, pdf);
    const QStringList listed = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GT(listed.size(), 2) << "no image in the PDF";
    for (const QString& line : listed.mid(2)) {
        const QStringList columns = line.simplified().split(u' ');
        ASSERT_GT(columns.size(), 8) << line.toStdString();
        EXPECT_NE(columns[8], QStringLiteral("jpeg")) << line.toStdString();
    }

    run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("img"))});
    QImage cells;
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("img-*.png")})) {
        const QImage image(dir.filePath(name));
        if (image.width() == 3 && image.height() == 2) cells = image;
    }
    ASSERT_FALSE(cells.isNull()) << "the heat map's 3 x 2 image";
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QPoint at = ax->data_to_pixel(QPointF(col, row)).toPoint();
            EXPECT_EQ(QColor(cells.pixel(col, row)).name(), QColor(png.pixel(at)).name()) << row << " " << col;
            EXPECT_EQ(QColor(cells.pixel(col, row)).name(), colours[std::size_t(row * 3 + col)].qcolor().name());
        }
    }
}

}  // namespace
}  // namespace tavoline::plot
