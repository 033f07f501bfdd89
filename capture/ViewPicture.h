#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

#include <gst/video/video.h>

namespace kiroda {

// The formats a view draws from: the cameras' own 8-bit YUV layouts, converted only
// where drawn, and BGRx.
extern const char* const kViewPictureCaps;

// The part `from` of a mapped frame as a picture of size `to`, in 32-bit RGB, to draw
// as it is: along an axis the view shrinks or keeps, the frame's pixels nearest to the
// centres of the view's; along one it magnifies, the frame's pixels under `from`
// filtered bilinearly. A null image for a format outside the caps.
QImage ViewPicture(const GstVideoFrame& frame, const QRectF& from, const QSize& to);

}  // namespace kiroda
