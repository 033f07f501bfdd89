#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

#include <gst/video/video.h>

#include <memory>

namespace kiroda {

// The formats a view draws from: the cameras' own 8-bit YUV layouts, converted only
// where drawn, and BGRx.
extern const char* const ViewPictureCaps;

// Makes the part `from` of mapped frames into pictures of size `to`, in 32-bit RGB, to
// draw as they are: along an axis the view shrinks or keeps, the frame's pixels nearest
// to the centres of the view's; along one it magnifies, the frame's pixels under `from`
// filtered bilinearly. A view makes one for each frame it paints; while the frames'
// layout and the rectangles stay, each is made from the same plan in the memory of the
// last.
class ViewPicture {
public:
    ViewPicture();
    ~ViewPicture();
    ViewPicture(const ViewPicture&) = delete;
    ViewPicture& operator=(const ViewPicture&) = delete;

    // The picture of frame, valid until the next call; a null image for a format
    // outside the caps or an empty rectangle.
    const QImage& Make(const GstVideoFrame& frame, const QRectF& from, const QSize& to);
    // The picture of frame made in `into`, an image of 32-bit pixels that may lie in
    // another's memory (a painter's own), at its size; false, leaving it as it was, for a
    // format outside the caps or an empty rectangle.
    bool Fill(const GstVideoFrame& frame, const QRectF& from, QImage& into);

private:
    class Plan;
    std::unique_ptr<Plan> plan;
    QImage picture;
};

}  // namespace kiroda
