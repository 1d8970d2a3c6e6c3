// The gallery: one figure of every artist kind written as PNG, SVG and PDF into the build
// folder (plot_gallery/ beside the test program), checked where a file can be checked.

#include "gallery.h"

#include "charts/plot/export.h"
#include "pdf_read_back.h"
#include "support/epw_builder.h"
#include "support/output_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <thread>

namespace tavoline::plot::test {
namespace {

using tavoline::test::read_file;

// The folder is fixed here and callers pass a bare file name with its extension, so two tests that
// use the same name would overwrite each other's output.
QString gallery_file(const QString& name) { return tavoline::test::output_path(QStringLiteral("plot_gallery"), name); }

// Pixel of a data point of an axes in an image rendered at `scale` times the figure's pixels.
QColor pixel_at(const QImage& img, const Axes& ax, QPointF data, double scale = 1.0) {
    // data_to_pixel answers in the figure's own pixels, so an image rendered at twice the
    // resolution needs scale 2. The casts cut the fraction off, which picks the pixel containing
    // the point: 10.7 becomes 10.
    const QPointF p = ax.data_to_pixel(data) * scale;
    return img.pixelColor(int(p.x()), int(p.y()));
}

// Thresholds instead of an exact colour leave room for blending at edges: (255, 70, 255) still
// counts, while a white background fails on green.
bool is_magenta(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() > 200; }

TEST(PlotGallery, PngShowsClippedPolygonOnlyInsideItsClip) {
    ClipProbe probe;
    auto fig = cartesian_gallery(&probe);
    const QString path = gallery_file(QStringLiteral("cartesian.png"));
    // The title lies outside Latin-1, which a plain PNG tEXt chunk cannot hold. Reading it back at
    // the end of the test shows that the encoding survived.
    save_png(*fig, path, {.text = {{QStringLiteral("Title"), QStringLiteral("图表库示例")}}});
    save_png(*polar_gallery(), gallery_file(QStringLiteral("polar.png")));
    save_png(*date_gallery(), gallery_file(QStringLiteral("dates.png")));

    const QImage img(path);
    // A null image gives invalid colours, which are not magenta, so the outside check below would
    // pass for nothing. That is why the test stops here.
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(1200, 900));
    // The two probes belong together: a polygon that was not drawn at all would pass the outside
    // check alone, and an unclipped one would pass the inside check alone.
    EXPECT_TRUE(is_magenta(pixel_at(img, *probe.axes, probe.inside)));
    EXPECT_FALSE(is_magenta(pixel_at(img, *probe.axes, probe.outside)));
    QImageReader reader(path);
    EXPECT_EQ(reader.text(QStringLiteral("Title")), QStringLiteral("图表库示例"));
}

TEST(PlotGallery, PngAtAnotherResolutionScalesEverything) {
    ClipProbe probe;
    auto fig = cartesian_gallery(&probe);
    const QImage img = render_image(*fig, {.dpi = 200});
    EXPECT_EQ(img.size(), QSize(2400, 1800));
    // 200 dots per inch divided by 0.0254 m per inch is 7874.02, stored as a whole number.
    EXPECT_EQ(img.dotsPerMeterX(), 7874);
    // Scale 2 is the ratio of the two widths, 2400 to 1200. A drawing that kept its old size on
    // the larger canvas would miss the inside probe.
    EXPECT_TRUE(is_magenta(pixel_at(img, *probe.axes, probe.inside, 2.0)));
    EXPECT_FALSE(is_magenta(pixel_at(img, *probe.axes, probe.outside, 2.0)));
}

// Filled by read_svg in one pass. The lists keep document order and repeats, so a size counts
// occurrences. clip_ids holds bare ids, while the two lists of used clips hold the whole attribute
// value, url(#id).
struct SvgFacts {
    QString title, desc;
    QStringList clip_ids;             // defined clip paths
    QStringList used_clips;           // clip paths referenced by groups
    QStringList ids;                  // every id
    QStringList clipped_group_clips;  // clips opened inside the clipped polygon's group
    int texts = 0;
};

SvgFacts read_svg(const QByteArray& svg) {
    SvgFacts f;
    QXmlStreamReader xml(svg);
    QStringList clip_stack;
    std::vector<bool> pushed;
    int in_clipped = 0;  // depth inside the clipped polygon's group, 0 outside
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto a = xml.attributes();
            // Copied into a QString because readElementText below moves the reader on, and the
            // checks after it still need this element's name.
            const QString name = xml.name().toString();
            const QString id = a.value(QStringLiteral("id")).toString();
            if (!id.isEmpty()) f.ids << id;
            if (name == QStringLiteral("clipPath")) f.clip_ids << id;
            const QString clip = a.value(QStringLiteral("clip-path")).toString();
            pushed.push_back(!clip.isEmpty());
            if (!clip.isEmpty()) {
                f.used_clips << clip;
                clip_stack << clip;
            }
            // Runs before the group itself is recognised below, so the group starts at depth 1 and
            // a clip on its own tag is not listed. A child makes the depth 2, and the end tags
            // count back to 0. Recognising the group first would make it 2, and its end tag would
            // leave everything after it counted as inside.
            if (in_clipped > 0) {
                ++in_clipped;
                if (!clip.isEmpty()) f.clipped_group_clips << clip;
            }
            if (name == QStringLiteral("g") && id == kClippedId) in_clipped = 1;
            if (name == QStringLiteral("text")) ++f.texts;
            if (name == QStringLiteral("title")) f.title = xml.readElementText();
            if (name == QStringLiteral("desc")) f.desc = xml.readElementText();
            // readElementText has already consumed the end tag of these two elements, so the
            // end-element branch does not see it. The depth and the stacks are therefore unwound
            // here, or they would stay one level too deep.
            if (name == QStringLiteral("title") || name == QStringLiteral("desc")) {
                if (pushed.back()) clip_stack.removeLast();
                pushed.pop_back();
                if (in_clipped > 0) --in_clipped;
            }
        } else if (xml.isEndElement()) {
            if (in_clipped > 0) --in_clipped;
            if (!pushed.empty()) {
                if (pushed.back()) clip_stack.removeLast();
                pushed.pop_back();
            }
        }
    }
    // The loop also ends on malformed XML, because atEnd turns true after an error. Without this
    // check a broken file would look like one with few facts.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return f;
}

TEST(PlotGallery, SvgHasClipPathsIdsTitleAndDescription) {
    auto fig = cartesian_gallery();
    const QString path = gallery_file(QStringLiteral("cartesian.svg"));
    // The description carries <, > and &, which XML must escape. The reader resolves the escapes
    // again, so equal strings show a correct round trip.
    save_svg(*fig, path, {.title = QStringLiteral("Tavoline 焓湿图"), .description = QStringLiteral("站点=<北京> & 时段=全年")});
    save_svg(*polar_gallery(), gallery_file(QStringLiteral("polar.svg")));
    save_svg(*date_gallery(), gallery_file(QStringLiteral("dates.svg")));
    const SvgFacts f = read_svg(read_file(path));
    EXPECT_EQ(f.title, QStringLiteral("Tavoline 焓湿图"));
    EXPECT_EQ(f.desc, QStringLiteral("站点=<北京> & 时段=全年"));
    EXPECT_TRUE(f.ids.contains(kClippedId));
    EXPECT_GE(f.clip_ids.size(), 10);  // one per axes box at least, and the polygon's own clip
    for (const QString& used : f.used_clips) {
        // Five characters, url(#, are cut in front and one bracket behind: url(#ab) has 8
        // characters, and mid(5, 2) leaves ab.
        const QString id = used.mid(5, used.size() - 6);  // url(#…)
        EXPECT_TRUE(f.clip_ids.contains(id)) << used.toStdString();
    }
    // The clipped polygon's group holds the axes clip and, inside it, the polygon's own clip.
    ASSERT_EQ(f.clipped_group_clips.size(), 2);
    EXPECT_NE(f.clipped_group_clips[0], f.clipped_group_clips[1]);
    EXPECT_GT(f.texts, 50);
}

// A text of the document information: a literal string, UTF-16BE after its byte-order mark.
int pdf_pages(const QByteArray& pdf) {
    // The lookahead keeps the page tree node, /Type /Pages, out of the count and accepts /Type
    // /Page with or without blanks between.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // Latin-1 maps one byte to one character, so binary streams in the file cannot upset the
    // decoding.
    return int(QString::fromLatin1(pdf).count(page));
}

TEST(PlotGallery, PdfHasOnePagePerFigureAndItsTitle) {
    const QString path = gallery_file(QStringLiteral("gallery.pdf"));
    {
        // The inner scope ends the document's life before the file is read below.
        PdfDocument doc(path, {.title = QStringLiteral("Tavoline 栖岚 图表"), .creator = QStringLiteral("Tavoline 栖岚")});
        doc.add_page(*cartesian_gallery());
        doc.add_page(*polar_gallery());
        doc.add_page(*date_gallery());
        EXPECT_EQ(doc.page_count(), 3);
        doc.finish();
    }
    const QByteArray pdf = read_file(path);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pdf_pages(pdf), 3);
    // Read as a reader does: the finished document may hold its information in any form.
    const tavoline::test::PdfReadBack back = tavoline::test::read_pdf(path);
    EXPECT_EQ(back.title, QStringLiteral("Tavoline 栖岚 图表"));
    EXPECT_EQ(back.creator, QStringLiteral("Tavoline 栖岚"));
}

TEST(PlotGallery, PdfPropertiesHookReceivesTheDocument) {
    PdfProperties seen;
    set_pdf_properties_hook([&](const QByteArray& pdf, const PdfProperties& p) {
        seen = p;
        // A line starting with % is a comment in PDF. As a suffix it shows that finish_to_bytes
        // returns what the hook returned, not the bytes handed to it.
        return pdf + "%hooked\n";
    });
    PdfDocument doc(QString(), {.title = QStringLiteral("t"), .subject = QStringLiteral("{\"a\":1}"),
                                .keywords = QStringLiteral("Tavoline snapshot ABC")});
    doc.add_page(*date_gallery());
    const QByteArray bytes = doc.finish_to_bytes();
    // The hook refers to the local variable seen, so it must be taken out before this test
    // returns. It would also mark documents that later tests finish.
    set_pdf_properties_hook({});
    EXPECT_TRUE(bytes.endsWith("%hooked\n"));
    EXPECT_EQ(seen.subject, QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(seen.keywords, QStringLiteral("Tavoline snapshot ABC"));
    EXPECT_FALSE(has_pdf_properties_hook());
}

TEST(PlotGallery, WorkerThreadRendersTheSameOutput) {
    const QImage gui = render_image(*cartesian_gallery());
    const QByteArray gui_svg = svg_bytes(*polar_gallery());
    // The worker writes these variables and this thread reads them after join, so they need no
    // lock.
    QImage worker, worker_polar;
    QByteArray worker_svg, worker_pdf;
    std::thread t([&] {
        // Built and written on the worker thread alone, as a report job does.
        worker = render_image(*cartesian_gallery());
        worker_polar = render_image(*polar_gallery());
        worker_svg = svg_bytes(*polar_gallery());
        PdfDocument doc(QString(), {.title = QStringLiteral("报告")});
        doc.add_page(*date_gallery());
        doc.add_page(*polar_gallery());
        worker_pdf = doc.finish_to_bytes();
    });
    t.join();
    EXPECT_EQ(gui, worker);
    EXPECT_EQ(render_image(*polar_gallery()), worker_polar);
    EXPECT_EQ(gui_svg, worker_svg);
    // The PDF is compared by its page count and not byte for byte, since a PDF can record its time
    // of creation.
    EXPECT_EQ(pdf_pages(worker_pdf), 2);
}

}  // namespace
}  // namespace tavoline::plot::test
