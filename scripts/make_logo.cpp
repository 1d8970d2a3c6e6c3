// Draws the program's logo and window icons into a folder (the repository's logos/ by
// default): "03_栖岚_Tavoline.png", its ".ico" twin and "app_icon.ico". Run through
// scripts/make_logo.sh; the pictures are committed, so the build never draws them.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cstdio>

namespace {

const QStringList FONT_FAMILIES{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                                QStringLiteral("Source Han Sans SC"), QStringLiteral("sans-serif")};

QFont font(int pixel_size, QFont::Weight weight) {
    QFont f;
    f.setFamilies(FONT_FAMILIES);
    f.setPixelSize(pixel_size);
    f.setWeight(weight);
    return f;
}

// The accent tile: a rounded square filled with the two accent colours, with a light ridge
// line across it for the mountain mist the name speaks of.
void paint_tile(QPainter& p, const QRectF& r) {
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0.0, QColor(0x2d, 0x7f, 0xf9));
    fill.setColorAt(1.0, QColor(0x29, 0xe0, 0xc0));
    QPainterPath tile;
    tile.addRoundedRect(r, r.width() * 0.2, r.height() * 0.2);
    p.fillPath(tile, fill);

    p.save();
    p.setClipPath(tile);
    QPainterPath ridge;
    const double w = r.width(), h = r.height(), x = r.left(), y = r.top();
    ridge.moveTo(x, y + h * 0.78);
    ridge.cubicTo(x + w * 0.25, y + h * 0.62, x + w * 0.40, y + h * 0.70, x + w * 0.55, y + h * 0.66);
    ridge.cubicTo(x + w * 0.72, y + h * 0.61, x + w * 0.85, y + h * 0.68, x + w, y + h * 0.60);
    ridge.lineTo(x + w, y + h);
    ridge.lineTo(x, y + h);
    ridge.closeSubpath();
    p.fillPath(ridge, QColor(255, 255, 255, 46));
    p.restore();
}

QImage logo(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF tile(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    paint_tile(p, tile);
    p.setPen(Qt::white);
    p.setFont(font(int(size * 0.30), QFont::Bold));
    p.drawText(QRectF(tile.left(), tile.top() + size * 0.12, tile.width(), size * 0.40), Qt::AlignCenter,
               QStringLiteral("栖岚"));
    p.setFont(font(int(size * 0.105), QFont::DemiBold));
    p.drawText(QRectF(tile.left(), tile.top() + size * 0.54, tile.width(), size * 0.16), Qt::AlignCenter,
               QStringLiteral("Tavoline"));
    return image;
}

QImage mark(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF tile(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    paint_tile(p, tile);
    p.setPen(Qt::white);
    p.setFont(font(int(size * 0.56), QFont::Bold));
    p.drawText(tile.adjusted(0, -size * 0.04, 0, -size * 0.04), Qt::AlignCenter, QStringLiteral("栖"));
    return image;
}

bool save(const QImage& image, const QString& path, const char* format) {
    if (image.save(path, format)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const QDir out(args.size() > 1 ? args.at(1) : QStringLiteral("logos"));
    if (!out.exists() && !QDir().mkpath(out.path())) return 1;

    const bool ok = save(logo(512), out.filePath(QStringLiteral("03_栖岚_Tavoline.png")), "PNG") &&
                    save(logo(256), out.filePath(QStringLiteral("03_栖岚_Tavoline.ico")), "ICO") &&
                    save(mark(256), out.filePath(QStringLiteral("app_icon.ico")), "ICO");
    return ok ? 0 : 1;
}
