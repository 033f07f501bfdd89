/*
 * Decodes an image from a file or a block of bytes and draws it scaled. LoadFile drops the old
 * picture, reads the whole file and passes the bytes to LoadFromBuffer; MeasureFor later replaces
 * the pixel sizes with sizes for a device's resolution. A null image is the sign that there is no
 * picture.
 */
#include "skin/CPicture.h"

#include "platform/MessageBox.h"
#include "platform/NativePath.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>

#include <cerrno>
#include <cstring>
#include <new>

namespace kiroda {
namespace {

constexpr int SystemTextMax = 255;

void PictureError(const QString& text) {
    ShowMessage(nullptr, text, MessageIcon::Error, QCoreApplication::translate("CPicture", "CPicture Error"));
}

}  // namespace

void CPicture::Release() {
    picture = QImage();
    height = 0;
    fileSize = 0;
    width = 0;
}

bool CPicture::LoadFile(const QString& path) {
    Release();
    bool result = false;
    // Opened by its bytes, whatever its name's encoding.
    QFile file;
    if (!OpenNative(file, path, QIODevice::ReadOnly)) {
        PictureError(QString::fromLocal8Bit(std::strerror(errno)).left(SystemTextMax));
    } else {
        const qint64 length = file.size();
        const QByteArray bytes = file.readAll();
        result = !bytes.isEmpty() && LoadFromBuffer(length, bytes.constData());
        // Kept even when decoding fails, so FileSize can be above zero while HasPicture is false.
        fileSize = length;
    }
    if (picture.isNull()) {
        height = width = 0;
        return false;
    }
    height = picture.height();
    width = picture.width();
    return result;
}

// Called directly, this leaves width, height and fileSize as they were, since LoadFile is what
// sets them.
bool CPicture::LoadFromBuffer(qint64 count, const char* bytes) {
    QByteArray block;
    try {
        // A copy, so the caller's bytes need to last only for this call. The stream reads from
        // block, which therefore has to outlive the reader.
        block = QByteArray(bytes, count);
    } catch (const std::bad_alloc&) {
        PictureError(QCoreApplication::translate("CPicture", "Can not allocate enough memory\t"));
        return false;
    }
    QBuffer stream(&block);
    if (!stream.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&stream);
    reader.setAutoTransform(true);  // a camera's photo stands the way it was taken
    // A loader failure (not an image) leaves no picture; LoadFile turns that into false.
    picture = reader.read();
    return true;
}

bool CPicture::Draw(const QRect& target, QPainter* painter) const {
    if (!painter || picture.isNull()) return false;
    // The hint stays set on the caller's painter.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, picture);
    return true;
}

bool CPicture::MeasureFor(const QPaintDevice* device) {
    if (!device || picture.isNull()) {
        height = width = 0;
        return false;
    }
    // Worked out from the picture rather than from the stored sizes, so repeated calls do not
    // compound. At 120 dpi, 400 pixels measure 400 * 120 / 96 = 500.
    height = picture.height() * device->logicalDpiY() / 96;
    width = picture.width() * device->logicalDpiX() / 96;
    return true;
}

QRect AspectFitRect(const QSize& picture, const QRect& area) {
    if (picture.isEmpty() || area.isEmpty()) return area;
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    // A 400 by 300 picture in a 200 by 200 area is fitted to 200 by 150 and starts 25 pixels down.
    return QRect(area.left() + (area.width() - fitted.width()) / 2, area.top() + (area.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

}  // namespace kiroda
