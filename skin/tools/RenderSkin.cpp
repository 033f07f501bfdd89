// Build-time tool: renders the skin's SVG sources into the bitmaps the program loads,
// at their own pixel size (N.argb) and at twice that size for 2x screens (N@2x.argb).
// The bitmaps are kept as plain pixels, so the program shows them without decoding.
// With --icon it renders one source as square PNG icons (SIZE.png) for the desktop's
// icon theme and the window's icon at small sizes.
#include "skin/SkinBitmapFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using kiroda::SkinBitmapHeader;
using kiroda::SkinBitmapMagic;

namespace {

QImage Rendered(QSvgRenderer& renderer, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

bool Render(QSvgRenderer& renderer, const QSize& size, const QString& path) {
    const QImage image = Rendered(renderer, size);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const SkinBitmapHeader header{SkinBitmapMagic, uint32_t(size.width()), uint32_t(size.height()), 0};
    return file.write(reinterpret_cast<const char*>(&header), sizeof header) == sizeof header &&
           file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) == image.sizeInBytes();
}

// RenderSkin --icon OUTPUT_FOLDER FILE.svg SIZE...
int RenderIcons(int argc, char** argv) {
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[3]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "RenderSkin: cannot read %s\n", argv[3]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString path = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/%1.png").arg(size);
        if (size <= 0 || !Rendered(renderer, QSize(size, size)).save(path, "PNG")) {
            std::fprintf(stderr, "RenderSkin: cannot render %s at %s\n", argv[3], argv[i]);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool icons = argc > 1 && std::strcmp(argv[1], "--icon") == 0;
    if (argc < 3 || (icons && argc < 5)) {
        std::fprintf(stderr,
                     "usage: RenderSkin OUTPUT_FOLDER FILE.svg...\n"
                     "       RenderSkin --icon OUTPUT_FOLDER FILE.svg SIZE...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (icons) return RenderIcons(argc, argv);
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
