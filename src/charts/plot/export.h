#pragma once
// Writing figures to files: PNG (with text chunks), SVG (our own writer, with clip paths, ids,
// title and description) and PDF (one or more pages, every image lossless). Each shows the
// figure as its canvas does, animated artists over the rest. Every file goes to a temporary file
// beside the target that replaces it only after a complete write; a failure raises FileError.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace tavoline::plot {

class Figure;

struct RasterOptions {
    double dpi = 0.0;  // 0: the figure's dpi
    // Crop to the drawn content plus pad_inches on each side (content beyond the figure edge
    // is kept), on the figure's background.
    bool crop_to_content = false;
    double pad_inches = 0.1;
};

struct PngOptions {
    double dpi = 0.0;
    bool crop_to_content = false;
    double pad_inches = 0.1;
    // Text chunks, e.g. {"Title", …}, {"Description", …}.
    QList<QPair<QString, QString>> text{};
};

// The figure as an image (ARGB32 premultiplied) at a resolution, with its dots per metre set.
QImage render_image(const Figure& figure, const RasterOptions& options = {});
QByteArray png_bytes(const Figure& figure, const PngOptions& options = {});
void save_png(const Figure& figure, const QString& path, const PngOptions& options = {});

struct SvgOptions {
    QString title{};
    QString description{};
    bool crop_to_content = false;
    double pad_inches = 0.1;
};

QByteArray svg_bytes(const Figure& figure, const SvgOptions& options = {});
void save_svg(const Figure& figure, const QString& path, const SvgOptions& options = {});

// Document properties of a PDF. Qt writes title and creator itself; subject, keywords and
// author go in through the properties hook.
struct PdfProperties {
    QString title{};
    QString creator{};
    QString author{};
    QString subject{};
    QString keywords{};
};

// Receives the finished PDF in memory and returns it with the properties set (a qpdf step).
// Installed once at start-up; without it subject, keywords and author are not written.
using PdfPropertiesHook = std::function<QByteArray(const QByteArray& pdf, const PdfProperties& properties)>;
void set_pdf_properties_hook(PdfPropertiesHook hook);
bool has_pdf_properties_hook();

// A PDF of one page per figure, each page of its figure's size.
class PdfDocument {
public:
    PdfDocument(QString path, PdfProperties properties);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void add_page(const Figure& figure);
    // A page cropped to the figure's drawn content plus pad_inches on each side.
    void add_cropped_page(const Figure& figure, double pad_inches = 0.1);
    int page_count() const;
    // Ends the document, mends its text layer (pdf_text_layer), applies the properties hook
    // and writes the file; a document that is destroyed without finish() writes nothing.
    void finish();
    // finish() into memory instead of a file.
    QByteArray finish_to_bytes();

private:
    void add_region(const Figure& figure, const QRectF& region);
    struct State;
    std::unique_ptr<State> s_;
};

void save_pdf(const Figure& figure, const QString& path, const PdfProperties& properties = {});

}  // namespace tavoline::plot
