/*
 * Checks how one mapped video frame becomes the picture a view draws: its colours, its size and
 * the wanted rectangle inside it. Each test builds frames in memory, with no pipeline, and hands
 * them to ViewPicture with a source rectangle and a target size. One test goes through the pixel
 * layouts and a format that gives no picture; the other through equal, shrinking and magnifying
 * sizes. GStreamer is initialised before each test.
 */
#include "capture/ViewPicture.h"
#include "media/GstRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace kiroda {
namespace {

// One frame of a format, every pixel the same YUV triple (BGRx: its RGB), mapped.
class Frame {
public:
    Frame(GstVideoFormat format, int width, int height, int y, int u, int v) {
        gst_video_info_set_format(&info, format, width, height);
        buffer.reset(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr));
        gst_video_frame_map(&frame, &info, buffer.get(), GST_MAP_READWRITE);
        const GstVideoFormatInfo* finfo = info.finfo;
        const int values[] = {y, u, v};
        const int comps[] = {GST_VIDEO_COMP_Y, GST_VIDEO_COMP_U, GST_VIDEO_COMP_V};
        // Sizes and strides are taken per component, so subsampled and interleaved layouts fill
        // alike: an 8x6 I420 frame has 4x3 chroma samples, and in NV12 those of one component lie
        // two bytes apart.
        for (int c = 0; c < 3 && GST_VIDEO_FORMAT_INFO_IS_YUV(finfo); ++c) {
            auto* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, comps[c]));
            const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, comps[c]);
            const int columns = GST_VIDEO_FRAME_COMP_WIDTH(&frame, comps[c]);
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                    data[row * GST_VIDEO_FRAME_COMP_STRIDE(&frame, comps[c]) +
                         column * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, comps[c])] = uint8_t(values[c]);
        }
        // The bytes lie in memory as B, G, R, x, so the arguments y, u, v land as red, green,
        // blue; the fourth byte is left unset.
        if (format == GST_VIDEO_FORMAT_BGRx) {
            auto* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column) {
                    uint8_t* pixel = data + row * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0) + column * 4;
                    pixel[0] = uint8_t(v);
                    pixel[1] = uint8_t(u);
                    pixel[2] = uint8_t(y);
                }
        }
    }
    // Runs before the members go, so the buffer is still there while it is unmapped.
    ~Frame() { gst_video_frame_unmap(&frame); }
    // A copy would unmap the same mapping twice.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    const GstVideoFrame& Mapped() const { return frame; }

private:
    GstVideoInfo info;
    BufferRef buffer;
    GstVideoFrame frame;
};

class ViewPictureTest : public ::testing::Test {
protected:
    void SetUp() override { gst_init(nullptr, nullptr); }
};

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
        {16, 128, 128, qRgb(0, 0, 0)},     {235, 128, 128, qRgb(255, 255, 255)}, {126, 128, 128, qRgb(128, 128, 128)},
        {81, 90, 240, qRgb(255, 0, 0)},    {145, 54, 34, qRgb(0, 255, 0)},       {41, 240, 110, qRgb(0, 0, 255)},
    };
    for (GstVideoFormat format : formats)
        for (const auto& c : colours) {
            const Frame frame(format, 8, 6, c.y, c.u, c.v);
            QRectF within;
            const QImage picture = ViewPicture(frame.Mapped(), {0, 0, 8, 6}, {8, 6}, within);
            ASSERT_EQ(picture.size(), QSize(8, 6)) << gst_video_format_to_string(format);
            for (QPoint at : {QPoint(0, 0), QPoint(7, 5), QPoint(3, 2)})
                EXPECT_TRUE(Near(picture.pixel(at), c.rgb))
                    << gst_video_format_to_string(format) << " " << c.y << "," << c.u << "," << c.v << " gave "
                    << QColor(picture.pixel(at)).name().toStdString();
        }
    const Frame bgrx(GST_VIDEO_FORMAT_BGRx, 4, 4, 10, 20, 30);
    QRectF within;
    EXPECT_EQ(ViewPicture(bgrx.Mapped(), {0, 0, 4, 4}, {4, 4}, within).pixel(1, 1), qRgb(10, 20, 30));
    // GRAY8 is not flagged as YUV, so neither fill touches its bytes; the null picture is what
    // counts.
    const Frame grey(GST_VIDEO_FORMAT_GRAY8, 4, 4, 10, 20, 30);
    EXPECT_TRUE(ViewPicture(grey.Mapped(), {0, 0, 4, 4}, {4, 4}, within).isNull());
}

// Shrunk or kept, the picture is the view's size; magnified, the part at its own size
// with the wanted rectangle inside it, for the painter to filter.
TEST_F(ViewPictureTest, APictureIsTheViewsSizeUnlessItMagnifies) {
    const Frame frame(GST_VIDEO_FORMAT_I420, 64, 48, 126, 128, 128);
    // The third case magnifies: 10.5 to 18.5 touches pixels 10 to 18, nine columns, and the wanted
    // part starts 0.5 into them. The fourth is wider but lower, so its width stays 16 while its
    // height shrinks from 48 to 24.
    const struct {
        QRectF from;
        QSize to;
        QSize picture;
        QRectF within;
    } cases[] = {
        {{0, 0, 64, 48}, {64, 48}, {64, 48}, {0, 0, 64, 48}},
        {{0, 0, 64, 48}, {32, 20}, {32, 20}, {0, 0, 32, 20}},
        {{10.5, 4, 8, 6}, {40, 30}, {9, 6}, {0.5, 0, 8, 6}},
        {{0, 0, 16, 48}, {40, 24}, {16, 24}, {0, 0, 16, 24}},  // wider only
    };
    for (const auto& c : cases) {
        QRectF within;
        const QImage picture = ViewPicture(frame.Mapped(), c.from, c.to, within);
        EXPECT_EQ(picture.size(), c.picture);
        EXPECT_EQ(within, c.within);
    }
}

}  // namespace
}  // namespace kiroda
