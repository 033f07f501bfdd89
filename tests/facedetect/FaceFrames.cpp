/*
 * Builds the test pictures by scaling a chosen part of an installed photo into a grey RGB888
 * frame, and works out where the face lands with the same scaling, so the expected rectangles
 * follow the pixels at whatever frame size is asked for. The frame makers load their photos afresh
 * on each call, and BottomUpBgr24 then turns a finished picture into the byte layout the detector
 * is fed.
 */
#include "tests/facedetect/FaceFrames.h"

#include <QFile>
#include <QPainter>

namespace kiroda::test {
namespace {

const QString Astronaut = QStringLiteral(KIRODA_SKIMAGE_DATA "/astronaut.png");
const QString Cameraman = QStringLiteral(KIRODA_SKIMAGE_DATA "/camera.png");
// The astronaut's face in her 512 x 512 photo.
const QRect AstronautFace(177, 66, 96, 96);

// Draws the part from of photo into the part to of frame; returns where the part's
// face lands.
QRect Paste(QImage& frame, const QImage& photo, const QRectF& from, const QRectF& to, const QRect& face) {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(to, photo, from);
    // The face goes through the same mapping as the pixels. For OneFaceFrame at 320 x 240 the
    // scale is 320 / 256 = 1.25, so x is (177 - 97) * 1.25 = 100 and the width 96 * 1.25 = 120.
    const double sx = to.width() / from.width(), sy = to.height() / from.height();
    return QRectF(to.x() + (face.x() - from.x()) * sx, to.y() + (face.y() - from.y()) * sy, face.width() * sx,
                  face.height() * sy)
        .toRect();
}

// An unreadable file gives a null image, and drawing that leaves the frame grey, so
// FacePhotosAvailable has to be asked first.
QImage Load(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB888); }

QImage Blank(int width, int height) {
    QImage frame(width, height, QImage::Format_RGB888);
    frame.fill(Qt::gray);
    return frame;
}

}  // namespace

bool FacePhotosAvailable(QString* missing) {
    for (const QString& path : {Astronaut, Cameraman}) {
        if (QFile::exists(path)) continue;
        // Only the first absent photo is reported.
        if (missing) *missing = path + QStringLiteral(" (Debian package python3-skimage)");
        return false;
    }
    return true;
}

FaceFrame OneFaceFrame(int width, int height) {
    FaceFrame frame{Blank(width, height), {}};
    frame.faces.push_back(
        Paste(frame.image, Load(Astronaut), QRectF(97, 16, 256, 192), QRectF(0, 0, width, height), AstronautFace));
    return frame;
}

FaceFrame TwoFacesFrame(int width, int height) {
    FaceFrame frame{Blank(width, height), {}};
    const QImage astronaut = Load(Astronaut);
    const QImage mirrored = astronaut.mirrored(true, false);
    // Flipping moves column x to 511 - x. The face's last column, 272, becomes its first, 239, and
    // its size stays the same.
    const QRect mirroredFace(512 - AstronautFace.right() - 1, AstronautFace.y(), AstronautFace.width(),
                             AstronautFace.height());
    const double half = width / 2.0;
    frame.faces.push_back(
        Paste(frame.image, astronaut, QRectF(97, 6, 224, 336), QRectF(0, 0, half, height), AstronautFace));
    // Pushed after the left face because the tests compare faces by index, left to right.
    frame.faces.push_back(
        Paste(frame.image, mirrored, QRectF(179, 30, 200, 300), QRectF(half, 0, half, height), mirroredFace));
    return frame;
}

FaceFrame NoFaceFrame(int width, int height) {
    FaceFrame frame{Blank(width, height), {}};
    // Paste's result is dropped and faces stays empty, so a detector must report 0 here.
    Paste(frame.image, Load(Cameraman), QRectF(0, 64, 512, 384), QRectF(0, 0, width, height), QRect());
    return frame;
}

std::vector<unsigned char> BottomUpBgr24(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Rounds up to a multiple of 4: 318 pixels take 954 bytes and get 956, while 320 pixels take
    // 960 and need no padding.
    const int stride = (rgb.width() * 3 + 3) & ~3;
    std::vector<unsigned char> frame(static_cast<size_t>(stride) * rgb.height(), 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* from = rgb.constScanLine(y);
        // The top row goes last, at (height - 1) * stride. The source is read through
        // constScanLine because QImage pads its rows itself.
        unsigned char* to = frame.data() + static_cast<size_t>(rgb.height() - 1 - y) * stride;
        for (int x = 0; x < rgb.width(); ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return frame;
}

}  // namespace kiroda::test
