#include "skin/SkinBitmaps.h"

#include "skin/SkinBitmapFormat.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmapCache>
#include <QResource>

#include <cstring>

namespace kiroda {
namespace {

QImage ReadSkinImage(const QString& path) {
    const QResource resource(path);
    if (!resource.isValid()) return {};
    const QByteArray bytes = resource.uncompressedData();
    SkinBitmapHeader header{};
    if (size_t(bytes.size()) < sizeof header) return {};
    std::memcpy(&header, bytes.constData(), sizeof header);
    // The size must match exactly: a 10 by 20 bitmap needs 800 bytes after the 16-byte header.
    // Four-byte pixels leave no padding between rows, so one copy fills the image.
    const qsizetype pixels = qsizetype(header.width) * qsizetype(header.height) * 4;
    if (header.magic != SkinBitmapMagic || bytes.size() != qsizetype(sizeof header) + pixels) return {};
    QImage image(int(header.width), int(header.height), QImage::Format_ARGB32_Premultiplied);
    std::memcpy(image.bits(), bytes.constData() + sizeof header, size_t(pixels));
    return image;
}

QPixmap LoadSkinBitmapAt(int id, bool sharp) {
    // A face serves several buttons and looks: it is unpacked once.
    const QString path = QStringLiteral(":/skin/%1%2.argb").arg(id).arg(sharp ? QStringLiteral("@2x") : QString());
    QPixmap bitmap;
    if (QPixmapCache::find(path, &bitmap)) return bitmap;
    bitmap = QPixmap::fromImage(ReadSkinImage(path));
    // Set before caching, so that cached copies carry the ratio too; a 140 by 40 pixmap then
    // measures 70 by 20.
    if (sharp) bitmap.setDevicePixelRatio(2.0);
    // A missing or malformed resource is not cached and is read again on the next request.
    if (!bitmap.isNull()) QPixmapCache::insert(path, bitmap);
    return bitmap;
}

}  // namespace

QPixmap LoadSkinBitmap(int id) { return LoadSkinBitmapAt(id, qGuiApp && qGuiApp->devicePixelRatio() > 1.0); }

QIcon LoadSkinIcon(int id) {
    QIcon icon;
    for (bool sharp : {false, true}) icon.addPixmap(LoadSkinBitmapAt(id, sharp));
    // The sizes rendered for the desktop, so a title bar or a task switcher gets a
    // picture drawn at its size rather than one shrunk from 128 pixels.
    const QDir rendered(QStringLiteral(":/skin/icons/%1").arg(id));
    // Read as the PNG files they are: left to guess, the reader would first load every
    // image format plugin there is and ask each, some 10 ms before the window is drawn.
    for (const QString& name : rendered.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        QImageReader reader(rendered.filePath(name), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

QSize SkinBitmapSize(const QPixmap& bitmap) { return bitmap.deviceIndependentSize().toSize(); }

}  // namespace kiroda
