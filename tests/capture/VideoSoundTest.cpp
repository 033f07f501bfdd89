// A Video recording's sound from the rig's microphone, which keeps its own time as a
// sound card does: sound and picture of the file follow one clock however the
// microphone runs, and a microphone that goes away ends the recording.
#include "capture/VideoRecorder.h"
#include "core/Events.h"
#include "library/RecordingStore.h"
#include "tests/audio/AudioRig.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/Microphones.h"
#include "tests/support/TestHome.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

namespace kiroda {
namespace {

using test::AudioRig;
using test::Microphones;

// Where the rig's ticks begin in decoded sound, and how far the intervals between them
// stray from the microphone's: sound left out, filled in or repeated shows there.
struct Ticks {
    int count = 0;
    double worstMs = 0;  // the interval furthest from its turn
    double worstAt = 0;  // where it ends, seconds into the file
};

Ticks FindTicks(const std::vector<int16_t>& sound, double pace) {
    constexpr int16_t Loud = 3000;                           // a quarter of a tick
    constexpr size_t Quiet = Microphones::Rate * 30 / 1000;  // between two ticks at the least
    std::vector<size_t> onsets;
    size_t lastLoud = 0;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) < Loud) continue;
        // The file may begin in the middle of a tick.
        if (i - lastLoud > Quiet && i > Quiet) onsets.push_back(i);
        lastLoud = i;
    }
    Ticks ticks;
    ticks.count = int(onsets.size());
    if (onsets.size() < 2) return ticks;
    const auto intervalMs = [&](size_t i) { return double(onsets[i + 1] - onsets[i]) * 1000 / Microphones::Rate; };
    const auto expectedMs = [&](size_t turn) {
        return Microphones::TickIntervalsMs[turn % std::size(Microphones::TickIntervalsMs)] / pace;
    };
    // The first interval tells where in the cycle the file begins.
    size_t turn = 0;
    for (size_t t = 1; t < std::size(Microphones::TickIntervalsMs); ++t)
        if (std::abs(intervalMs(0) - expectedMs(t)) < std::abs(intervalMs(0) - expectedMs(turn))) turn = t;
    for (size_t i = 0; i + 1 < onsets.size(); ++i, ++turn) {
        const double off = std::abs(intervalMs(i) - expectedMs(turn));
        if (off <= ticks.worstMs) continue;
        ticks.worstMs = off;
        ticks.worstAt = double(onsets[i + 1]) / Microphones::Rate;
    }
    return ticks;
}

// Makes the microphone's sound reach the writer in lumps, as some devices and servers
// deliver it: every third piece is held back a while on its way, and the ones the
// source keeps meanwhile follow at once.
void DeliverInLumps(GstElement* graph) {
    const ElementRef microphone = ElementRef::Adopt(gst_bin_get_by_name(GST_BIN(graph), "Audio Capture Filter"));
    ASSERT_TRUE(microphone);
    const PadRef output = PadRef::Adopt(gst_element_get_static_pad(microphone.get(), "src"));
    gst_pad_add_probe(
        output.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer count) {
            if (++*static_cast<int*>(count) % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return GST_PAD_PROBE_OK;
        },
        new int(0), [](gpointer count) { delete static_cast<int*>(count); });
}

// How far apart the streams may end. A sanitizer build handles each piece of sound
// several times slower, and a lump on its way at the end misses the file by that much more;
// its picture encoder also runs behind, and the pictures queued for it when the recording
// stops are still written (up to a quarter of a second on a busy two-core machine).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double EndMargin = 0.3;
#else
constexpr double EndMargin = 0.1;
#endif

class VideoSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioRig::Shared();
        recorder.SetNotifyTarget(&target);
    }
    void TearDown() override {
        recorder.ReleaseGraph();
        Microphones::Shared().SetPace(1.0);
        AudioRig::Shared().RestoreMicrophone();
    }

    test::TestHome home;
    QString folder = home.Path() + QStringLiteral("/");
    test::ScopedEnv camera{"KIRODA_FAKE_CAMERA", "pattern:ball"};
    test::PictureArea area;
    test::CapturedOutput output;
    test::EventTarget target{ToQEventType(EventType::RecordingFailed)};
    VideoRecorder recorder;
};

TEST_F(VideoSoundTest, SoundAndPictureFollowOneClockHoweverTheMicrophoneRuns) {
    // Long enough for half a percent to come to more than the margins.
    constexpr int RecordMs = 25000;
    const struct {
        const char* name;
        double pace;
        bool lumps;
    } cases[] = {{"half a percent fast", 1.005, false}, {"half a percent slow", 0.995, false}, {"in lumps", 1.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Microphones::Shared().SetPace(c.pace);
        ASSERT_EQ(recorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows()),
                  S_OK);
        ASSERT_TRUE(test::RecordingBegins(recorder));
        if (c.lumps) DeliverInLumps(recorder.Graph());
        const QString file = recorder.RecordingFile();
        QElapsedTimer clock;
        clock.start();
        test::RunFor(RecordMs);
        recorder.ReleaseGraph();
        const double ran = clock.elapsed() / 1000.0;
        ASSERT_TRUE(test::RecordingClosed(recorder));

        const test::FileInfo info = test::Probe(file);
        ASSERT_TRUE(info.probed) << file.toStdString();
        ASSERT_EQ(info.streams.size(), 2u);
        EXPECT_EQ(info.decodeErrors, QString());
        const std::vector<int16_t> sound = test::DecodeSound(file);
        const double soundEnd = info.streams[0].start + double(sound.size()) / Microphones::Rate;
        const Ticks ticks = FindTicks(sound, c.pace);
        std::printf(
            "%s: ran %.3f s; picture ends at %.3f s, sound at %.3f s (packets) and %.3f s (decoded); "
            "%d ticks, the furthest off by %.1f ms at %.2f s\n",
            c.name, ran, info.streams[1].end, info.streams[0].end, soundEnd, ticks.count, ticks.worstMs, ticks.worstAt);
        // The recording lasts from Record to Stop, the graph's start and end taking some.
        EXPECT_NEAR(info.streams[1].end, ran, 0.5);
        EXPECT_NEAR(info.streams[0].end, info.streams[1].end, EndMargin);
        // Decoded, the sound is shorter by the encoder's priming and its last, partial
        // frame, which it leaves out: up to two frames of 46 ms.
        EXPECT_NEAR(soundEnd, info.streams[1].end, EndMargin + 0.05);
        // A tick every 120 ms on the average, each in its turn.
        EXPECT_GT(ticks.count, RecordMs / 120 * 9 / 10);
        EXPECT_LT(ticks.worstMs, 50);
        EXPECT_TRUE(target.texts.isEmpty());
    }
    EXPECT_TRUE(output.messages.isEmpty());
}

TEST_F(VideoSoundTest, AMicrophoneThatGoesAwayEndsTheRecordingAndKeepsTheFile) {
    ASSERT_EQ(recorder.StartRecording(MakeTimestampedFileName(folder, QStringLiteral(".wmv")), area.Windows()), S_OK);
    ASSERT_TRUE(test::RecordingBegins(recorder));
    const QString file = recorder.RecordingFile();
    QElapsedTimer clock;
    clock.start();
    test::RunFor(2000);
    AudioRig::Shared().RemoveMicrophone();
    const double captured = clock.elapsed() / 1000.0;
    EXPECT_TRUE(test::WaitUntil([&] { return !target.texts.isEmpty(); }, 5000));
    EXPECT_EQ(target.texts, QStringList{QStringLiteral("Microphone device is not detected.!")});
    EXPECT_FALSE(recorder.Running());
    EXPECT_TRUE(recorder.RecordingFile().isEmpty());

    const test::FileInfo info = test::Probe(file);
    ASSERT_TRUE(info.probed) << file.toStdString();
    EXPECT_EQ(info.decodeErrors, QString());
    EXPECT_EQ(info.streams.size(), 2u);
    // What was recorded until then, and no more than the watch takes to notice.
    EXPECT_GT(info.duration, captured - 0.5);
    EXPECT_LT(info.duration, captured + 1.0);
    // The dialog tells the user.
    EXPECT_TRUE(output.messages.isEmpty());
}

}  // namespace
}  // namespace kiroda
