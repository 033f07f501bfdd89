// The grabber in a graph of its own, fed frames of each layout a camera or a decoder
// delivers.
#include "media/GraphUtils.h"
#include "tests/video/TestFrame.h"
#include "video/SampleGrabber.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace kiroda {
namespace {

using test::Frame;
using test::Yuv;

// Limited-range BT.601 (what a frame of these sizes has by default); BGRx holds the RGB.
struct Colour {
    Yuv yuv;
    int r, g, b;
};
constexpr Colour Red{{81, 90, 240}, 255, 0, 0};
constexpr Colour Green{{145, 54, 34}, 0, 255, 0};
constexpr Colour Blue{{41, 240, 110}, 0, 0, 255};
constexpr Colour White{{235, 128, 128}, 255, 255, 255};

// Red, green (top), blue, white (bottom), split at even places so that no chroma sample
// straddles two quadrants.
Colour QuadrantAt(int x, int y, int width, int height) {
    const bool right = x >= (width / 2 & ~1);
    const bool bottom = y >= (height / 2 & ~1);
    return bottom ? (right ? White : Blue) : (right ? Green : Red);
}

// appsrc ! grabber ! fakesink, playing.
class GrabberGraph {
public:
    GrabberGraph(GstVideoFormat format, int width, int height, int askedWidth, int askedHeight) {
        graph = ElementRef::RefSink(gst_pipeline_new(nullptr));
        source = ElementRef::RefSink(gst_element_factory_make("appsrc", nullptr));
        sink = ElementRef::RefSink(gst_element_factory_make("fakesink", nullptr));
        const CapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                               gst_video_format_to_string(format), "width", G_TYPE_INT, width, "height",
                                               G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr));
        g_object_set(source.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
        g_object_set(sink.get(), "sync", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(graph.get()), source.get(), sink.get(), nullptr);
        added = SampleGrabber::Add(graph.get(), "grabber", askedWidth, askedHeight, grabber);
        linked = SUCCEEDED(added) && gst_element_link_many(source.get(), grabber->Element(), sink.get(), nullptr);
    }
    ~GrabberGraph() {
        gst_element_set_state(graph.get(), GST_STATE_NULL);  // ends a stream's pushes
        if (pusher.joinable()) pusher.join();
    }
    GrabberGraph(const GrabberGraph&) = delete;
    GrabberGraph& operator=(const GrabberGraph&) = delete;

    bool Play(GstBuffer* frame) {
        if (!linked || gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
        GstBuffer* pushed = gst_buffer_copy(frame);
        GST_BUFFER_PTS(pushed) = 0;
        return gst_app_src_push_buffer(GST_APP_SRC(source.get()), pushed) == GST_FLOW_OK;
    }
    // Frames one after another from a thread of their own until the graph stops, each
    // pushed as soon as the one before has gone through.
    bool Stream(GstBuffer* frame) {
        g_object_set(source.get(), "block", TRUE, "max-buffers", guint64(1), nullptr);
        if (!linked || gst_element_set_state(graph.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
        pusher = std::thread([this, frame = RefMini(frame)] {
            for (GstClockTime at = 0;; at += GST_SECOND / 30) {
                GstBuffer* pushed = gst_buffer_copy(frame.get());
                GST_BUFFER_PTS(pushed) = at;
                if (gst_app_src_push_buffer(GST_APP_SRC(source.get()), pushed) != GST_FLOW_OK) return;
            }
        });
        return true;
    }
    // Polls until the frame has come through; a busy machine's margin.
    bool FrameArrives() {
        int32_t size = 0;
        for (int i = 0; i < 500; ++i) {
            if (grabber->GetCurrentBuffer(size, nullptr) == S_OK) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The format the grabber passed on.
    std::string PassedFormat() const {
        const PadRef pad = PadRef::Adopt(gst_element_get_static_pad(sink.get(), "sink"));
        const CapsRef caps(gst_pad_get_current_caps(pad.get()));
        if (!caps) return {};
        const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
        int width = 0;
        gst_structure_get_int(s, "width", &width);
        return std::string(gst_structure_get_string(s, "format")) + " " + std::to_string(width);
    }

    HRESULT added = E_FAIL;
    bool linked = false;
    std::unique_ptr<SampleGrabber> grabber;

private:
    ElementRef graph, source, sink;
    std::thread pusher;
};

class SampleGrabberTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureMediaFramework(); }
};

// Every layout comes out as the same bottom-up BGR24 bitmap, at the size asked for or
// as it came; the picture itself goes on untouched.
TEST_F(SampleGrabberTest, EveryLayoutGivesABottomUpBgrBitmapOfItsColours) {
    const struct {
        GstVideoFormat format;
        int width, height;  // arriving
        int asked, askedHeight;
        int bitmapWidth, bitmapHeight;
    } cases[] = {
        {GST_VIDEO_FORMAT_YUY2, 320, 240, 0, 0, 320, 240},
        {GST_VIDEO_FORMAT_I420, 320, 240, 0, 0, 320, 240},
        {GST_VIDEO_FORMAT_NV12, 320, 240, 0, 0, 320, 240},
        {GST_VIDEO_FORMAT_BGRx, 320, 240, 0, 0, 320, 240},
        {GST_VIDEO_FORMAT_UYVY, 640, 480, 0, 0, 640, 480},
        // Rows of 3 * 162 = 486 bytes, padded to 488.
        {GST_VIDEO_FORMAT_I420, 162, 122, 0, 0, 162, 122},
        {GST_VIDEO_FORMAT_BGRx, 162, 122, 0, 0, 162, 122},
        // The player's frames: scaled to the size asked for.
        {GST_VIDEO_FORMAT_I420, 640, 480, 320, 240, 320, 240},
        {GST_VIDEO_FORMAT_I420, 320, 240, 320, 240, 320, 240},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(gst_video_format_to_string(c.format)) + " " + std::to_string(c.width) +
                                 "x" + std::to_string(c.height) + " asked " + std::to_string(c.asked);
        SCOPED_TRACE(name);
        const Frame frame(c.format, c.width, c.height, [&](int x, int y) {
            const Colour colour = QuadrantAt(x, y, c.width, c.height);
            return c.format == GST_VIDEO_FORMAT_BGRx ? Yuv{colour.r, colour.g, colour.b} : colour.yuv;
        });
        GrabberGraph graph(c.format, c.width, c.height, c.asked, c.askedHeight);
        ASSERT_EQ(graph.added, S_OK);
        int32_t size = 0;
        BITMAPINFOHEADER header;
        EXPECT_EQ(graph.grabber->GetCurrentBuffer(size, nullptr), VFW_E_WRONG_STATE);
        EXPECT_EQ(graph.grabber->GetConnectedMediaType(header), VFW_E_NOT_CONNECTED);
        ASSERT_TRUE(graph.Play(frame.Buffer()));
        ASSERT_TRUE(graph.FrameArrives());
        EXPECT_EQ(graph.PassedFormat(),
                  std::string(gst_video_format_to_string(c.format)) + " " + std::to_string(c.bitmapWidth));

        ASSERT_EQ(graph.grabber->GetConnectedMediaType(header), S_OK);
        EXPECT_EQ(header.biWidth, c.bitmapWidth);
        EXPECT_EQ(header.biHeight, c.bitmapHeight);
        EXPECT_EQ(header.biBitCount, 24);
        const int row = (c.bitmapWidth * 3 + 3) & ~3;
        EXPECT_EQ(header.biSizeImage, uint32_t(row * c.bitmapHeight));
        ASSERT_EQ(graph.grabber->GetCurrentBuffer(size, nullptr), S_OK);
        ASSERT_EQ(size, row * c.bitmapHeight);
        std::vector<uint8_t> bitmap(size_t(size) + 1, 0x5a);
        int32_t shortSize = size - 1;
        EXPECT_EQ(graph.grabber->GetCurrentBuffer(shortSize, bitmap.data()), E_OUTOFMEMORY);
        ASSERT_EQ(graph.grabber->GetCurrentBuffer(size, bitmap.data()), S_OK);
        EXPECT_EQ(size, row * c.bitmapHeight);
        EXPECT_EQ(bitmap.back(), 0x5a) << "written past its size";

        // Each quadrant's middle, and its pixels next to the edges of the bitmap (the
        // last column, the first and the last row).
        const int w = c.bitmapWidth;
        const int h = c.bitmapHeight;
        for (const auto& [x, y] :
             {std::pair{w / 4, h / 4}, std::pair{3 * w / 4, h / 4}, std::pair{w / 4, 3 * h / 4},
              std::pair{3 * w / 4, 3 * h / 4}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}}) {
            const Colour expected = QuadrantAt(x, y, w, h);
            // The picture's row y is the bitmap's row h - 1 - y.
            const uint8_t* bgr = &bitmap[size_t((h - 1 - y) * row + x * 3)];
            EXPECT_TRUE(std::abs(bgr[0] - expected.b) <= 12 && std::abs(bgr[1] - expected.g) <= 12 &&
                        std::abs(bgr[2] - expected.r) <= 12)
                << "at " << x << "," << y << ": " << int(bgr[2]) << "," << int(bgr[1]) << "," << int(bgr[0]) << " for "
                << expected.r << "," << expected.g << "," << expected.b;
        }
    }
}

// A grabber goes while its graph still streams, as a player's does when it stops: a
// frame being copied at that moment is kept on what the probe still holds, never on
// the grabber's memory.
TEST_F(SampleGrabberTest, GoesWhileFramesStillComeThrough) {
    const Frame frame(GST_VIDEO_FORMAT_I420, 640, 480, 81, 90, 240);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        GrabberGraph graph(GST_VIDEO_FORMAT_I420, 640, 480, 0, 0);
        ASSERT_EQ(graph.added, S_OK);
        ASSERT_TRUE(graph.Stream(frame.Buffer()));
        ASSERT_TRUE(graph.FrameArrives());
        graph.grabber.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // frames still come through
    }
}

}  // namespace
}  // namespace kiroda
