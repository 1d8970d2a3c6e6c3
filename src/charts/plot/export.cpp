/*
 * Renders figures to raster images, PNG, SVG and multi-page PDF, in memory first and then to a
 * path through file_io. Each format picks the region to show, whole or cropped to the content, and
 * draws the figure followed by its animated artists. A PDF document opens its writer with the
 * first page, takes further pages until it is finished, and then passes its bytes through the text
 * layer and an optional process-wide hook guarded by a mutex.
 */
#include "charts/plot/export.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "charts/pdf_text_layer.h"
#include "charts/plot/figure.h"
#include "charts/plot/svg_writer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <mutex>

namespace tavoline::plot {

namespace {

// No chart image needs more; a runaway size must fail instead of exhausting memory.
constexpr double kMaxPixels = 20000.0 * 20000.0;

// A saved figure shows what its canvas shows: the figure, then its animated artists (the
// states and labels a page moves, a hover mark) over it, as the canvas paints them.
void paint_shown(const Figure& fig, QPainter& painter, const QRectF& target) {
    fig.render(painter, target);
    fig.render_animated(painter, target);
}

// The region of figure pixels an export shows.
QRectF export_region(const Figure& fig, bool crop, double pad_inches) {
    QRectF region(QPointF(0, 0), fig.pixel_size());
    if (crop) {
        QRectF b = fig.content_bounds();
        // Animated artists are painted into the export as well, so a crop that ignored their boxes
        // could cut them off.
        for (const QRectF& box : fig.animated_extents()) b = b.united(box);
        // A figure without content has no box to crop to and keeps its whole area.
        if (!b.isNull() && b.isValid()) {
            // Padding is given in inches and the region in figure pixels: 0.1 inch at 100 dpi adds
            // 10 pixels on each side.
            const double pad = pad_inches * fig.dpi();
            region = b.adjusted(-pad, -pad, pad, pad);
        }
    }
    return region;
}

std::mutex g_hook_mutex;
PdfPropertiesHook g_hook;

}  // namespace

QImage render_image(const Figure& fig, const RasterOptions& o) {
    const double dpi = o.dpi > 0.0 ? o.dpi : fig.dpi();
    // Output pixels per figure pixel: a 100 dpi figure exported at 200 dpi is drawn at twice its
    // size.
    const double scale = dpi / fig.dpi();
    const QRectF region = export_region(fig, o.crop_to_content, o.pad_inches);
    const double wf = region.width() * scale, hf = region.height() * scale;
    // Written as a negation so that a NaN size fails too, and tested before the image is
    // allocated.
    if (!(wf * hf <= kMaxPixels)) throw ValueError(QStringLiteral("图像尺寸过大"));
    // A whole figure has exactly its size in pixels; a cropped one rounds up to keep its edges.
    const int w = std::max(1, int(o.crop_to_content ? std::ceil(wf - 1e-6) : std::lround(wf)));
    // The small subtraction absorbs floating-point noise, so a height of 300.0000001 stays 300
    // rows instead of gaining an empty one.
    const int h = std::max(1, int(o.crop_to_content ? std::ceil(hf - 1e-6) : std::lround(hf)));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // An inch is 0.0254 metres, so 300 dpi is stored as 11811 dots per metre.
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(fig.facecolor().qcolor());
    QPainter p(&img);
    const QSizeF px = fig.pixel_size();
    // The target is the whole figure, shifted so that the region's corner falls on pixel 0, 0;
    // whatever lies outside the region is clipped by the image edge.
    paint_shown(fig, p, QRectF(-region.left() * scale, -region.top() * scale, px.width() * scale, px.height() * scale));
    p.end();
    return img;
}

QByteArray png_bytes(const Figure& fig, const PngOptions& o) {
    QImage img = render_image(fig, {.dpi = o.dpi, .crop_to_content = o.crop_to_content, .pad_inches = o.pad_inches});
    // The alpha channel is dropped only over a fully opaque background; otherwise the transparency
    // has to survive in the file.
    if (fig.facecolor().paints() && fig.facecolor().alpha() >= 1.0) img = img.convertToFormat(QImage::Format_RGB32);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "png");
    for (const auto& [key, value] : o.text) writer.setText(key, value);
    if (!writer.write(img)) throw FileError(QStringLiteral("无法生成 PNG 图像：%1").arg(writer.errorString()));
    return out;
}

void save_png(const Figure& fig, const QString& path, const PngOptions& o) {
    // Encoding is complete before the file is touched, so a failure while rendering leaves the
    // path alone.
    file_io::write_file(path, png_bytes(fig, o));
}

QByteArray svg_bytes(const Figure& fig, const SvgOptions& o) {
    const QRectF region = export_region(fig, o.crop_to_content, o.pad_inches);
    detail::SvgBackend backend;
    detail::RenderContext ctx(fig, backend);
    // Reuses the painter-independent part of the renderer.
    const QSizeF size_pt(region.width() / fig.dpi() * 72.0, region.height() / fig.dpi() * 72.0);
    // The backend collects the drawing, so both passes must run before document is called, with
    // the animated artists second to lie on top. The region stays in figure pixels, while the page
    // size is in points: 640 pixels at 100 dpi are 460.8 points.
    fig.render_to(ctx);
    fig.render_animated_to(ctx);
    return backend.document(region, size_pt, o.title, o.description);
}

void save_svg(const Figure& fig, const QString& path, const SvgOptions& o) {
    file_io::write_file(path, svg_bytes(fig, o));
}

void set_pdf_properties_hook(PdfPropertiesHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

bool has_pdf_properties_hook() {
    std::lock_guard lock(g_hook_mutex);
    return bool(g_hook);
}

// The order of the members matters: they are destroyed in reverse, so the painter goes before the
// writer it paints on, the writer before its buffer, and the buffer before the bytes it fills.
struct PdfDocument::State {
    QString path;
    PdfProperties props;
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    int pages = 0;
    bool finished = false;
};

PdfDocument::PdfDocument(QString path, PdfProperties properties) : s_(std::make_unique<State>()) {
    s_->path = std::move(path);
    s_->props = std::move(properties);
}

PdfDocument::~PdfDocument() {
    // A document dropped without finish ends its painter here, and nothing is written to its path.
    if (s_->painter && s_->painter->isActive()) s_->painter->end();
}

void PdfDocument::add_page(const Figure& fig) { add_region(fig, QRectF(QPointF(0, 0), fig.pixel_size())); }

void PdfDocument::add_cropped_page(const Figure& fig, double pad_inches) {
    add_region(fig, export_region(fig, true, pad_inches));
}

// Adds one page whose size is that of the region, so pages of one document may differ in size.
void PdfDocument::add_region(const Figure& fig, const QRectF& region) {
    if (s_->finished) throw ValueError(QStringLiteral("PDF 文档已经结束"));
    const QSizeF in = region.size() / fig.dpi();
    // ExactMatch stops Qt from replacing the size with a standard paper size close to it, and zero
    // margins let the figure reach the page edges.
    const QPageLayout layout(QPageSize(in, QPageSize::Inch, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0));
    if (!s_->writer) {
        s_->buffer.open(QIODevice::WriteOnly);
        s_->writer = std::make_unique<QPdfWriter>(&s_->buffer);
        s_->writer->setTitle(s_->props.title);
        s_->writer->setCreator(s_->props.creator);
        // The layout has to be in place before begin, which starts the first page.
        s_->writer->setPageLayout(layout);
        s_->painter = std::make_unique<QPainter>();
        if (!s_->painter->begin(s_->writer.get())) throw FileError(QStringLiteral("无法开始 PDF 文档"));
        // Without it the PDF engine stores opaque images as JPEG, which shifts a heat map's
        // colours and blurs its cell edges.
        s_->painter->setRenderHint(QPainter::LosslessImageRendering, true);
    } else {
        // The new layout applies from the next page on, so it is set before newPage is called.
        s_->writer->setPageLayout(layout);
        if (!s_->writer->newPage()) throw FileError(QStringLiteral("无法添加 PDF 页面"));
    }
    // Device units per figure pixel; the region's corner goes to the page's corner.
    const double scale = s_->writer->resolution() / fig.dpi();
    const QSizeF whole = fig.pixel_size() * scale;
    // The whole figure is drawn at full scale with a negative offset, and the page edge cuts off
    // what lies outside the region.
    paint_shown(fig, *s_->painter, QRectF(-region.topLeft() * scale, whole));
    ++s_->pages;
}

int PdfDocument::page_count() const { return s_->pages; }

QByteArray PdfDocument::finish_to_bytes() {
    if (s_->finished) throw ValueError(QStringLiteral("PDF 文档已经结束"));
    if (s_->pages == 0) throw ValueError(QStringLiteral("PDF 文档没有页面"));
    // Set before the steps that can fail, so a failed document accepts neither more pages nor a
    // second attempt.
    s_->finished = true;
    // Ending the painter completes the PDF in the buffer, so it must come before the writer is
    // destroyed and the bytes are read.
    if (!s_->painter->end()) throw FileError(QStringLiteral("无法完成 PDF 文档"));
    s_->writer.reset();
    s_->buffer.close();
    // Every PDF reads back with the ideographs its pages show.
    QByteArray pdf = pdf_text_layer::mend(s_->bytes);
    PdfPropertiesHook hook;
    {
        std::lock_guard lock(g_hook_mutex);
        // The hook is copied under the lock and called after its release, so a slow hook does not
        // block other threads and may itself replace the hook without a deadlock.
        hook = g_hook;
    }
    // The hook comes last and receives the bytes with the text layer already mended.
    if (hook) pdf = hook(pdf, s_->props);
    return pdf;
}

void PdfDocument::finish() { file_io::write_file(s_->path, finish_to_bytes()); }

void save_pdf(const Figure& fig, const QString& path, const PdfProperties& properties) {
    PdfDocument doc(path, properties);
    doc.add_page(fig);
    doc.finish();
}

}  // namespace tavoline::plot
