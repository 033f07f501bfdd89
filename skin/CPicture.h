#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QPaintDevice;

namespace kiroda {

// Holds one picture loaded from a file or from bytes and draws it stretched into any
// rectangle. Failures are told in error boxes captioned "CPicture Error".
class CPicture {
public:
    bool LoadFile(const QString& path);
    bool LoadFromBuffer(qint64 count, const char* bytes);
    bool Draw(const QRect& target, QPainter* painter) const;
    bool MeasureFor(const QPaintDevice* device);

    bool HasPicture() const { return !picture.isNull(); }
    int Width() const { return width; }
    int Height() const { return height; }
    qint64 FileSize() const { return fileSize; }

private:
    void Release();

    QImage picture;
    int height = 0;
    qint64 fileSize = 0;
    int width = 0;
};

// The largest rectangle of the picture's own proportions centred in area, so a photo
// shown in the picture area is not distorted.
QRect AspectFitRect(const QSize& picture, const QRect& area);

}  // namespace kiroda
