// Build-time tool: renders the skin's SVG sources into the bitmaps the program loads,
// at their own pixel size (N.png) and at twice that size for 2x screens (N@2x.png).
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool Render(QSvgRenderer& renderer, const QSize& size, const QString& path) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image.save(path, "PNG");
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
        if (!renderer.isValid() || size.isEmpty() || !Render(renderer, size, base + QStringLiteral(".png")) ||
            !Render(renderer, size * 2, base + QStringLiteral("@2x.png"))) {
            std::fprintf(stderr, "RenderSkin: cannot render %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
