// Build-time tool: renders the skin's SVG sources into the bitmaps the program loads,
// at their own pixel size (N.argb) and at twice that size for 2x screens (N@2x.argb).
// The bitmaps are kept as plain pixels, so the program shows them without decoding.
#include "skin/SkinBitmapFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

using kiroda::SkinBitmapHeader;
using kiroda::SkinBitmapMagic;

namespace {

bool Render(QSvgRenderer& renderer, const QSize& size, const QString& path) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const SkinBitmapHeader header{SkinBitmapMagic, uint32_t(size.width()), uint32_t(size.height()), 0};
    return file.write(reinterpret_cast<const char*>(&header), sizeof header) == sizeof header &&
           file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) == image.sizeInBytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: RenderSkin OUTPUT_FOLDER FILE.svg...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(source);
        const QSize size = renderer.defaultSize();
        const QString base = folder + QLatin1Char('/') + QFileInfo(source).completeBaseName();
        if (!renderer.isValid() || size.isEmpty() || !Render(renderer, size, base + QStringLiteral(".argb")) ||
            !Render(renderer, size * 2, base + QStringLiteral("@2x.argb"))) {
            std::fprintf(stderr, "RenderSkin: cannot render %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
