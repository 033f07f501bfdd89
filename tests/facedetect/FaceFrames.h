#pragma once

#include <QImage>
#include <QRect>
#include <vector>

namespace kiroda::test {

// A camera-sized picture made from the photos Debian's python3-skimage ships, and
// where its frontal faces are, left to right.
struct FaceFrame {
    QImage image;
    std::vector<QRect> faces;
};

// False, with the reason, when the photos are not installed.
bool FacePhotosAvailable(QString* missing = nullptr);

FaceFrame OneFaceFrame(int width = 320, int height = 240);
// The right-hand face is mirrored, smaller and higher than the left one.
FaceFrame TwoFacesFrame(int width = 320, int height = 240);
// A man whose face is turned to his camera's eyepiece: no frontal face.
FaceFrame NoFaceFrame(int width = 320, int height = 240);

// The picture as the grabber hands it on: BGR24 rows, bottom row first, each padded
// to a multiple of 4 bytes.
std::vector<unsigned char> BottomUpBgr24(const QImage& image);

}  // namespace kiroda::test
