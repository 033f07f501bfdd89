#include "tests/video/TestFrame.h"
#include "video/ViewPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace kiroda {
namespace {

using test::Frame;
using test::Yuv;

class ViewPictureTest : public ::testing::Test {
protected:
    void SetUp() override { gst_init(nullptr, nullptr); }
};

// A picture from a maker of its own.
QImage Picture(const GstVideoFrame& frame, const QRectF& from, const QSize& to) {
    return ViewPicture().Make(frame, from, to);
}

bool Near(QRgb seen, QRgb expected) {
    return std::abs(qRed(seen) - qRed(expected)) <= 1 && std::abs(qGreen(seen) - qGreen(expected)) <= 1 &&
           std::abs(qBlue(seen) - qBlue(expected)) <= 1;
}

// Limited-range BT.601 (what a frame of this size has by default) to RGB, each colour
// in every layout the views take.
TEST_F(ViewPictureTest, EveryLayoutGivesTheColourItHolds) {
    const GstVideoFormat formats[] = {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV12,
                                      GST_VIDEO_FORMAT_NV21, GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY,
                                      GST_VIDEO_FORMAT_YVYU};
    const struct {
        int y, u, v;
        QRgb rgb;
    } colours[] = {
        {16, 128, 128, qRgb(0, 0, 0)},  {235, 128, 128, qRgb(255, 255, 255)}, {126, 128, 128, qRgb(128, 128, 128)},
        {81, 90, 240, qRgb(255, 0, 0)}, {145, 54, 34, qRgb(0, 255, 0)},       {41, 240, 110, qRgb(0, 0, 255)},
    };
    for (GstVideoFormat format : formats)
        for (const auto& c : colours) {
            const Frame frame(format, 8, 6, c.y, c.u, c.v);
            const QImage picture = Picture(frame.Mapped(), {0, 0, 8, 6}, {8, 6});
            ASSERT_EQ(picture.size(), QSize(8, 6)) << gst_video_format_to_string(format);
            for (QPoint at : {QPoint(0, 0), QPoint(7, 5), QPoint(3, 2)})
                EXPECT_TRUE(Near(picture.pixel(at), c.rgb))
                    << gst_video_format_to_string(format) << " " << c.y << "," << c.u << "," << c.v << " gave "
                    << QColor(picture.pixel(at)).name().toStdString();
        }
    const Frame bgrx(GST_VIDEO_FORMAT_BGRx, 4, 4, 10, 20, 30);
    EXPECT_EQ(Picture(bgrx.Mapped(), {0, 0, 4, 4}, {4, 4}).pixel(1, 1), qRgb(10, 20, 30));
    const Frame grey(GST_VIDEO_FORMAT_GRAY8, 4, 4, 10, 20, 30);
    EXPECT_TRUE(Picture(grey.Mapped(), {0, 0, 4, 4}, {4, 4}).isNull());
}

const GstVideoFormat Layouts[] = {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV12,
                                  GST_VIDEO_FORMAT_NV21, GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY,
                                  GST_VIDEO_FORMAT_YVYU, GST_VIDEO_FORMAT_BGRx};

// Shrunk, kept or magnified, the picture is the view's size, to draw as it is.
TEST_F(ViewPictureTest, APictureIsTheViewsSize) {
    const Frame frame(GST_VIDEO_FORMAT_I420, 64, 48, 126, 128, 128);
    const struct {
        QRectF from;
        QSize to;
    } cases[] = {
        {{0, 0, 64, 48}, {64, 48}},  {{0, 0, 64, 48}, {32, 20}},
        {{10.5, 4, 8, 6}, {40, 30}}, {{0, 0, 16, 48}, {40, 24}},  // wider only
        {{60, 40, 4, 8}, {5, 17}},                                // at the corner, taller only
    };
    for (const auto& c : cases) EXPECT_EQ(Picture(frame.Mapped(), c.from, c.to).size(), c.to) << c.to.width();
}

int (*const Channels[])(QRgb) = {qRed, qGreen, qBlue};

// Where the view's pixel `i` of `view` takes its colour along an axis, in the frame's
// pixels: between two of those under [start, start + length) (clamped to them) where
// the view magnifies; else the one nearest, whole.
struct Place {
    int near, far;
    double weight;
};

Place Along(double start, double length, int view, int frame, int i) {
    if (view <= length) {
        const int at = std::clamp(int(start + (i + 0.5) * length / view), 0, frame - 1);
        return {at, at, 0};
    }
    const int low = std::clamp(int(std::floor(start)), 0, frame - 1);
    const int high = std::clamp(int(std::ceil(start + length)), low + 1, frame) - 1;
    const double at = std::clamp(start + (i + 0.5) * length / view - 0.5, double(low), double(high));
    const int near = int(std::floor(at));
    return {near, std::min(near + 1, high), at - near};
}

// A gradient in every direction, with chroma changing too and every colour inside the
// RGB cube.
Yuv Gradient(int x, int y) {
    return Yuv{60 + (x * 37 + y * 53) % 121, 108 + (x * 7) % 41, 108 + (y * 11 + x * 3) % 41};
}

// Each layout's gradient in every direction, with chroma changing too and every colour
// inside the RGB cube, magnified (or magnified along one axis and shrunk along the
// other) against a bilinear filter of the same frame drawn 1:1.
TEST_F(ViewPictureTest, AMagnifiedPartIsFilteredBilinearly) {
    const struct {
        QRectF from;
        QSize to;
    } cases[] = {
        {{0, 0, 9, 7}, {31, 23}},      // the whole odd-sized frame
        {{2.5, 1.25, 3, 3}, {11, 9}},  // a part starting between pixels
        {{6, 4, 3, 3}, {10, 10}},      // at the bottom right edge
        {{0, 0, 2, 2}, {7, 5}},        // at the top left edge
        {{1, 0, 4, 7}, {13, 3}},       // wider, and lower
        {{0, 2, 9, 2}, {4, 9}},        // taller, and narrower
    };
    for (GstVideoFormat format : Layouts) {
        const Frame frame(format, 9, 7, Gradient);
        const QImage whole = Picture(frame.Mapped(), {0, 0, 9, 7}, {9, 7});
        ASSERT_EQ(whole.size(), QSize(9, 7));
        for (const auto& c : cases) {
            const QImage picture = Picture(frame.Mapped(), c.from, c.to);
            ASSERT_EQ(picture.size(), c.to);
            int worst = 0;
            for (int row = 0; row < c.to.height(); ++row)
                for (int column = 0; column < c.to.width(); ++column) {
                    const Place x = Along(c.from.x(), c.from.width(), c.to.width(), 9, column);
                    const Place y = Along(c.from.y(), c.from.height(), c.to.height(), 7, row);
                    const auto channel = [&](int (*of)(QRgb)) {
                        const auto line = [&](int at) {
                            return of(whole.pixel(x.near, at)) * (1 - x.weight) + of(whole.pixel(x.far, at)) * x.weight;
                        };
                        return line(y.near) * (1 - y.weight) + line(y.far) * y.weight;
                    };
                    const QRgb seen = picture.pixel(column, row);
                    for (int (*of)(QRgb) : Channels)
                        worst = std::max(worst, int(std::lround(std::abs(of(seen) - channel(of)))));
                }
            EXPECT_LE(worst, 2) << gst_video_format_to_string(format) << " " << c.to.width() << "x" << c.to.height();
        }
    }
}

// Where the view keeps or shrinks an axis its pixels are the frame's own, whether they
// lie side by side (read in place or doubled from half-width chroma, from an even or an
// odd column) or are picked apart: exactly the whole picture's at those places.
TEST_F(ViewPictureTest, AKeptOrShrunkPartHasTheFramesOwnPixels) {
    const struct {
        QRectF from;
        QSize to;
    } cases[] = {
        {{1, 1, 5, 4}, {5, 4}},  // side by side from an odd column
        {{2, 0, 6, 7}, {6, 7}},  // from an even one
        {{0, 0, 9, 7}, {4, 3}},  // every other pixel
        {{1, 0, 8, 7}, {3, 7}},  // picked apart along one axis only
        {{3, 2, 1, 5}, {1, 5}},  // one column
        {{8, 0, 1, 7}, {1, 2}},  // the last column, rows picked apart
    };
    for (GstVideoFormat format : Layouts) {
        const Frame frame(format, 9, 7, Gradient);
        const QImage whole = Picture(frame.Mapped(), {0, 0, 9, 7}, {9, 7});
        for (const auto& c : cases) {
            const QImage picture = Picture(frame.Mapped(), c.from, c.to);
            ASSERT_EQ(picture.size(), c.to);
            int wrong = 0;
            for (int row = 0; row < c.to.height(); ++row)
                for (int column = 0; column < c.to.width(); ++column) {
                    const Place x = Along(c.from.x(), c.from.width(), c.to.width(), 9, column);
                    const Place y = Along(c.from.y(), c.from.height(), c.to.height(), 7, row);
                    wrong += picture.pixel(column, row) != whole.pixel(x.near, y.near);
                }
            EXPECT_EQ(wrong, 0) << gst_video_format_to_string(format) << " from " << c.from.x() << "," << c.from.y()
                                << " to " << c.to.width() << "x" << c.to.height();
        }
    }
}

// One maker, given frame after frame, gives each picture a maker of its own would: when
// only the frame's samples change, and when its layout, its size or the rectangles do.
TEST_F(ViewPictureTest, OneMakerGivesEachPictureAsAFreshOneWould) {
    const Frame first(GST_VIDEO_FORMAT_I420, 9, 7, Gradient);
    const Frame second(GST_VIDEO_FORMAT_I420, 9, 7, [](int x, int y) { return Gradient(y + 3, x + 1); });
    const Frame packed(GST_VIDEO_FORMAT_YUY2, 9, 7, Gradient);
    const Frame larger(GST_VIDEO_FORMAT_I420, 12, 10, Gradient);
    const Frame bgrx(GST_VIDEO_FORMAT_BGRx, 9, 7, Gradient);
    const Frame grey(GST_VIDEO_FORMAT_GRAY8, 9, 7, Gradient);
    const struct {
        const Frame& frame;
        QRectF from;
        QSize to;
    } steps[] = {
        {first, {0, 0, 9, 7}, {20, 15}},  {second, {0, 0, 9, 7}, {20, 15}}, {first, {1, 1, 4, 4}, {20, 15}},
        {first, {1, 1, 4, 4}, {3, 2}},    {packed, {1, 1, 4, 4}, {3, 2}},   {larger, {1, 1, 4, 4}, {3, 2}},
        {grey, {0, 0, 9, 7}, {9, 7}},     {bgrx, {0, 0, 9, 7}, {9, 7}},     {second, {0, 0, 9, 7}, {9, 7}},
        {second, {2.5, 0, 3, 7}, {9, 7}},
    };
    ViewPicture maker;
    int step = 0;
    for (const auto& s : steps) {
        const QImage made = maker.Make(s.frame.Mapped(), s.from, s.to);
        EXPECT_EQ(made, Picture(s.frame.Mapped(), s.from, s.to)) << "step " << step;
        ++step;
    }
}

// Made in another's memory, a picture fills its rectangle there and nothing around it.
TEST_F(ViewPictureTest, APictureMadeInAnImageOfItsOwnFillsOnlyItsRectangle) {
    const Frame frame(GST_VIDEO_FORMAT_NV12, 9, 7, Gradient);
    const QRgb around = qRgb(1, 2, 3);
    const struct {
        QRectF from;
        QSize to;
    } cases[] = {{{0, 0, 9, 7}, {20, 15}}, {{1, 1, 5, 4}, {5, 4}}, {{0, 0, 9, 7}, {4, 3}}};
    for (const auto& c : cases) {
        QImage memory(c.to + QSize(5, 3), QImage::Format_RGB32);
        memory.fill(around);
        QImage into(memory.bits() + 1 * memory.bytesPerLine() + 2 * 4, c.to.width(), c.to.height(),
                    memory.bytesPerLine(), QImage::Format_RGB32);
        ViewPicture maker;
        ASSERT_TRUE(maker.Fill(frame.Mapped(), c.from, into));
        EXPECT_EQ(memory.copy(QRect(QPoint(2, 1), c.to)), Picture(frame.Mapped(), c.from, c.to));
        int outside = 0;
        for (int y = 0; y < memory.height(); ++y)
            for (int x = 0; x < memory.width(); ++x)
                outside += !QRect(QPoint(2, 1), c.to).contains(x, y) && memory.pixel(x, y) != around;
        EXPECT_EQ(outside, 0) << c.to.width() << "x" << c.to.height();
    }
    const Frame grey(GST_VIDEO_FORMAT_GRAY8, 9, 7, Gradient);
    QImage untouched(4, 4, QImage::Format_RGB32);
    untouched.fill(around);
    EXPECT_FALSE(ViewPicture().Fill(grey.Mapped(), {0, 0, 9, 7}, untouched));
    EXPECT_EQ(untouched.pixel(1, 1), around);
}

}  // namespace
}  // namespace kiroda
