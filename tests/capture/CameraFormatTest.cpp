// Which of a camera's formats the Video modes capture in.
#include "capture/CameraGraph.h"
#include "media/GraphUtils.h"

#include <gtest/gtest.h>

namespace kiroda {
namespace {

// Hands LiveCaptureCaps lists of camera formats, written as GStreamer caps strings, and checks
// which one it picks and what it reports about the pick. Choose turns a list into a Chosen, which
// pairs the picked caps as text with the LiveFormat filled in by the same call, and SameCaps then
// compares that text with the expected caps. A second table sets formats on a bare capsfilter and
// checks what CheckPictureIsRaw answers. Neither test opens a camera.
struct Chosen {
    std::string caps;  // empty: none
    LiveFormat live;
};

Chosen Choose(const char* offered) {
    // GStreamer has to be initialised before any caps string is parsed.
    EnsureMediaFramework();
    const CapsRef all(gst_caps_from_string(offered));
    Chosen chosen;
    const CapsRef caps = LiveCaptureCaps(all.get(), chosen.live);
    // When nothing was chosen there are no caps to print, so the text stays null. The string
    // GStreamer allocates is held by the CharsRef, hence the copy on the next line.
    const CharsRef text(caps ? gst_caps_to_string(caps.get()) : nullptr);
    // Building a std::string from a null pointer is undefined, so null becomes an empty string.
    chosen.caps = text ? text.get() : "";
    return chosen;
}

// Compares parsed caps, not text, because GStreamer prints field types, as in width=(int)1280,
// which the tables leave out. A string that does not parse counts as different.
bool SameCaps(const std::string& a, const char* b) {
    const CapsRef left(gst_caps_from_string(a.c_str()));
    const CapsRef right(gst_caps_from_string(b));
    return left && right && gst_caps_is_equal(left.get(), right.get());
}

// A default of 320 x 240 or smaller wins even when 1280 x 720 is offered. Otherwise slow modes and
// those above 720p drop out first, then size decides, and raw beats JPEG only at equal size: raw
// 800 x 600 at 25 wins over JPEG 640 x 480 at 30.
TEST(CameraFormatTest, TheViewsTakeTheLargestFormatUpTo720pAtVideoRateRawBeforeJpeg) {
    const struct {
        const char* name;
        const char* offered;  // the default first
        // Holds one fixed rate even where a list or range is offered. From { 60/1, 15/1 } it is
        // 60: 15 lies closer to 30 but is below video rate.
        const char* chosen;
        int width, height;
        // Does not follow from width and height alone: 320 x 240 is expected with true when the
        // camera's default was 640 x 480, and with false when it was the default itself.
        bool downscaled;
        bool jpeg = false;
    } cases[] = {
        {"the rig's camera at 720p",
         "video/x-raw,format=I420,width=1280,height=720,framerate=30/1; "
         "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1; "
         "video/x-raw,format=I420,width=640,height=480,framerate=30/1",
         "video/x-raw,format=I420,width=1280,height=720,framerate=30/1", 1280, 720, true},
        {"a webcam whose large modes are slow or compressed",
         "image/jpeg,width=1920,height=1080,framerate=30/1; "
         "video/x-raw,format=YUY2,width=1920,height=1080,framerate={ 5/1 }; "
         "video/x-raw,format=YUY2,width=1280,height=720,framerate={ 10/1, 5/1 }; "
         "video/x-raw,format=YUY2,width=800,height=600,framerate={ 30/1, 15/1 }; "
         "video/x-raw,format=YUY2,width=640,height=480,framerate={ 30/1, 15/1 }",
         "video/x-raw,format=YUY2,width=800,height=600,framerate=30/1", 800, 600, true},
        {"a fast mode is taken at its rate nearest 30",
         "video/x-raw,format=YUY2,width=1280,height=720,framerate={ 60/1, 15/1 }",
         "video/x-raw,format=YUY2,width=1280,height=720,framerate=60/1", 1280, 720, true},
        {"a range of rates", "video/x-raw,format=NV12,width=960,height=720,framerate=[ 1/1, 60/1 ]",
         "video/x-raw,format=NV12,width=960,height=720,framerate=30/1", 960, 720, true},
        {"pictures in other memory are left out",
         "video/x-raw(memory:DMABuf),format=NV12,width=1280,height=720,framerate=30/1; "
         "video/x-raw,format=NV12,width=640,height=480,framerate=30/1",
         "video/x-raw,format=NV12,width=640,height=480,framerate=30/1", 640, 480, true},
        // A common USB webcam: raw 720p comes at 10 frames a second only.
        {"a webcam whose 720p comes at video rate as JPEG only",
         "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1; "
         "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1; "
         "image/jpeg,width=1280,height=720,framerate=30/1",
         "image/jpeg,width=1280,height=720,framerate=30/1", 1280, 720, true, true},
        {"raw is taken over JPEG of the same size",
         "image/jpeg,width=1280,height=720,framerate={ 30/1, 15/1 }; "
         "video/x-raw,format=YUY2,width=1280,height=720,framerate={ 30/1, 15/1 }",
         "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1", 1280, 720, true},
        {"and a larger raw one over a smaller JPEG one",
         "image/jpeg,width=640,height=480,framerate=30/1; "
         "video/x-raw,format=YUY2,width=800,height=600,framerate=25/1",
         "video/x-raw,format=YUY2,width=800,height=600,framerate=25/1", 800, 600, true},
        {"slow JPEG modes are left out too",
         "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1; "
         "image/jpeg,width=1280,height=720,framerate=15/1",
         "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", 640, 480, true},
        {"a camera of JPEG only is decoded", "image/jpeg,width=1280,height=720,framerate=30/1",
         "image/jpeg,width=1280,height=720,framerate=30/1", 1280, 720, true, true},
        {"without a mode at video rate the default at 320 x 240",
         "video/x-raw,format=YUY2,width=640,height=480,framerate=15/1",
         "video/x-raw,format=YUY2,width=320,height=240,framerate=15/1", 320, 240, true},
        {"a 320 x 240 camera keeps its default",
         "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1; "
         "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1",
         "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", 320, 240, false},
        {"and so does a smaller one", "video/x-raw,format=YUY2,width=176,height=144,framerate=15/1",
         "video/x-raw,format=YUY2,width=176,height=144,framerate=15/1", 176, 144, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Chosen chosen = Choose(c.offered);
        // Prints the caps actually chosen when the comparison fails.
        EXPECT_TRUE(SameCaps(chosen.caps, c.chosen)) << chosen.caps;
        EXPECT_EQ(chosen.live.width, c.width);
        EXPECT_EQ(chosen.live.height, c.height);
        EXPECT_EQ(chosen.live.downscaled, c.downscaled);
        EXPECT_EQ(chosen.live.jpeg, c.jpeg);
    }
}

// One raw entry among the caps is enough, even after a JPEG one; caps holding only compressed
// formats are refused.
TEST(CameraFormatTest, OnlyARawPictureFeedsTheViews) {
    EnsureMediaFramework();
    const struct {
        const char* format;  // null: the capture format holds none
        HRESULT result;
    } cases[] = {
        {nullptr, S_OK},
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", S_OK},
        {"video/x-raw,format=NV12,width=1280,height=720", S_OK},
        {"image/jpeg,width=320,height=240,framerate=30/1", VFW_E_CANNOT_CONNECT},
        {"image/jpeg,width=320,height=240; video/x-raw,format=YUY2,width=320,height=240", S_OK},
        {"video/x-h264,width=640,height=480", VFW_E_CANNOT_CONNECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "no format");
        // A new element comes with a floating reference; sinking it makes this ElementRef the
        // owner.
        const ElementRef filter = ElementRef::RefSink(gst_element_factory_make("capsfilter", nullptr));
        ASSERT_TRUE(filter);
        // Without this step the capsfilter keeps its default caps, which allow anything, and the
        // expected answer is S_OK.
        if (c.format) {
            const CapsRef caps(gst_caps_from_string(c.format));
            // The filter takes its own reference to the caps, so the local one may go at the end
            // of the block.
            g_object_set(filter.get(), "caps", caps.get(), nullptr);
        }
        EXPECT_EQ(CheckPictureIsRaw(filter.get()), c.result);
    }
    // No filter at all is an error, unlike a filter on which no format was set.
    EXPECT_EQ(CheckPictureIsRaw(nullptr), E_POINTER);
}

}  // namespace
}  // namespace kiroda
