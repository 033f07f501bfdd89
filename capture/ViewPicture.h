#pragma once

#include <QImage>
#include <QRectF>

#include <gst/video/video.h>

namespace kiroda {

// The formats a view draws from: the cameras' own 8-bit YUV layouts, converted only
// where drawn, and BGRx.
extern const char* const kViewPictureCaps;

// The part `from` of a mapped frame as a picture to draw into a rectangle of size `to`,
// in 32-bit RGB: along an axis the view shrinks or keeps, the frame's pixels nearest to
// the centres of the view's (the picture is as wide as the view); along one it
// magnifies, the pixels under `from` at their own size, for a filtered draw. `within`
// is where `from` lies in the picture. A null image for a format outside the caps.
QImage ViewPicture(const GstVideoFrame& frame, const QRectF& from, const QSize& to, QRectF& within);

}  // namespace kiroda
