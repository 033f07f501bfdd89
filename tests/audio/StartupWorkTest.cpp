// What the sound objects leave for after the window's first paint: they are made with
// the window, and neither the media framework (its plugin registry) nor the codec
// library with the hundred libraries it opens may hold up that paint. The encoders are
// still loaded ahead of the first recording, once the window has been drawn.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "core/StartupWork.h"
#include "tests/support/ProcessMaps.h"
#include "tests/support/Wait.h"

namespace kiroda::test {
namespace {

constexpr const char* CodecPlugin = "/libgstlibav.so";

// In a process of its own: no other test has set up the framework or loaded a codec.
TEST(StartupWorkTest, RecorderAndPlayerLoadNothingBeforeTheWindowIsDrawn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (gst_is_initialized() || IsMapped(CodecPlugin)) std::exit(2);
            // The objects go (and join what they started) before the process ends.
            const int code = [] {
                AudioRecorder recorder;
                AudioPlayer player;
                // However long the window takes to be made and drawn, the UI's loop not yet running.
                std::this_thread::sleep_for(std::chrono::seconds(3));
                if (gst_is_initialized()) return 3;
                if (IsMapped(CodecPlugin)) return 4;
                // Once the UI runs, the encoders come, in good time for a Record.
                return WaitUntil([] { return IsMapped(CodecPlugin); }, 30000) ? 0 : 5;
            }();
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kiroda::test
