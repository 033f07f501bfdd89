// Recordings while the sound server hangs (its daemon stopped, then continued): Solo and
// Video record at once from the rig's microphone, which, like a sound card, loses what the
// frozen server does not read. Each file lasts from Record to Stop, with silence where the
// server gave nothing, and the picture of those seconds is all there.
#include "audio/AudioRecorder.h"
#include "capture/VideoRecorder.h"
#include "core/Events.h"
#include "library/RecordingStore.h"
#include "tests/audio/AudioRig.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestHome.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kiroda {
namespace {

using test::AudioRig;
using test::SoundServer;

// The camera's pictures come 30 a second; a sanitizer build's encoder may fall behind at
// the end, and the graph's start and end take some of Record to Stop.
constexpr double LengthMargin = 1.0;
constexpr double LongestPictureGap = 0.5;

// The sound server hangs from now until Thaw or for at most seconds, whatever the test's
// thread is doing then: the recorders' source watch may be waiting for the server on it.
class Hang {
public:
    explicit Hang(int seconds) {
        SoundServer::Shared().Freeze(true);
        thawer = std::thread([this, seconds] {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return thawed; });
            thawed = true;
            SoundServer::Shared().Freeze(false);
        });
    }
    ~Hang() { Thaw(); }
    // Waits until the server goes on.
    void Wait() {
        if (thawer.joinable()) thawer.join();
    }
    void Thaw() {
        {
            std::lock_guard lock(mutex);
            thawed = true;
        }
        changed.notify_all();
        Wait();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool thawed = false;
    std::thread thawer;
};

class SoundFreezeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioRig::Shared();
        solo.SetNotifyTarget(&target);
        video.SetNotifyTarget(&target);
    }
    void TearDown() override {
        solo.Stop();
        video.ReleaseGraph();
    }

    // Starts both recordings and waits until both files have their first sound.
    void StartBoth() {
        ASSERT_EQ(
            video.StartRecording(MakeTimestampedFileName(folder + QStringLiteral("video-"), QStringLiteral(".wmv")),
                                 area.Windows()),
            S_OK);
        ASSERT_EQ(solo.Start(MakeTimestampedFileName(folder + QStringLiteral("solo-"), QStringLiteral(".wma")), false),
                  S_OK);
        ASSERT_TRUE(test::RecordingBegins(video));
        ASSERT_TRUE(test::WaitUntil([&] { return solo.Started(); }, 15000));
        videoFile = video.RecordingFile();
        soloFile = solo.FileName();
        videoClock.start();
        soloClock.start();
    }

    // Stops both, each timed from its own start to its Stop; returns how long the Stops
    // took. Their files are closed on the media worker, which AwaitClosed waits for.
    double StopBoth() {
        QElapsedTimer stopping;
        stopping.start();
        soloRan = soloClock.elapsed() / 1000.0;
        solo.Stop();
        videoRan = videoClock.elapsed() / 1000.0;
        video.ReleaseGraph();
        return stopping.elapsed() / 1000.0;
    }

    void AwaitClosed() {
        EXPECT_TRUE(test::WaitUntil([&] { return !solo.Closing() && !video.Closing(); }, 30000));
    }

    void ExpectWhole(const char* name, int freezeSeconds, const QString& file, double ran, size_t streams) {
        SCOPED_TRACE(name);
        const test::FileInfo info = test::Probe(file);
        ASSERT_TRUE(info.probed) << file.toStdString();
        ASSERT_EQ(info.streams.size(), streams);
        EXPECT_EQ(info.decodeErrors, QString());
        const test::StreamInfo& sound = info.streams[0];
        std::printf("%s, freeze %d s: Record to Stop %.2f s, file %.2f s, sound ends at %.2f s (longest gap %.2f s)",
                    name, freezeSeconds, ran, info.duration, sound.end, sound.longestGap);
        if (streams == 2)
            std::printf(", picture ends at %.2f s with %d pictures (longest gap %.2f s)", info.streams[1].end,
                        info.streams[1].packets, info.streams[1].longestGap);
        std::printf("\n");
        EXPECT_NEAR(info.duration, ran, LengthMargin);
        EXPECT_NEAR(sound.end, ran, LengthMargin);
        EXPECT_LT(sound.longestGap, LongestPictureGap);
        if (streams < 2) return;
        const test::StreamInfo& picture = info.streams[1];
        EXPECT_NEAR(picture.end, ran, LengthMargin);
        EXPECT_LT(picture.longestGap, LongestPictureGap);
        // Every picture of the recording: the camera makes 30 a second.
        EXPECT_GT(picture.packets, int(ran * 30 * 0.9));
    }

    test::TestHome home;
    QString folder = home.Path() + QStringLiteral("/");
    test::ScopedEnv camera{"KIRODA_FAKE_CAMERA", "pattern:ball"};
    test::PictureArea area;
    test::CapturedOutput output;
    test::EventTarget target{ToQEventType(EventType::RecordingFailed)};
    AudioRecorder solo;
    VideoRecorder video;
    QString soloFile;
    QString videoFile;
    QElapsedTimer soloClock;
    QElapsedTimer videoClock;
    double soloRan = 0;
    double videoRan = 0;
};

// The freeze's length, in seconds.
class FreezeLengths : public SoundFreezeTest, public ::testing::WithParamInterface<int> {};

TEST_P(FreezeLengths, TheFileLastsFromRecordToStopWithThePictureWhole) {
    StartBoth();
    test::RunFor(2000);
    Hang(GetParam()).Wait();
    test::RunFor(3000);
    StopBoth();
    AwaitClosed();
    ExpectWhole("Solo", GetParam(), soloFile, soloRan, 1);
    ExpectWhole("Video", GetParam(), videoFile, videoRan, 2);
    EXPECT_TRUE(target.texts.isEmpty());
    EXPECT_TRUE(output.messages.isEmpty());
}

// A Stop while the server still hangs ends each file within the recorders' bound, with
// all that was recorded until then. (The test's thread sleeps meanwhile, as the window
// would not wait for the server; the graphs' end still waits for the server to go on.)
TEST_F(SoundFreezeTest, AStopWhileTheServerHangsKeepsTheWholeRecording) {
    constexpr int FreezeSeconds = 6;
    StartBoth();
    test::RunFor(2000);
    Hang hang(FreezeSeconds + 8);
    std::this_thread::sleep_for(std::chrono::seconds(FreezeSeconds));
    const double stopTook = StopBoth();
    hang.Thaw();
    AwaitClosed();
    std::printf("Stop while frozen: the Stops took %.2f s\n", stopTook);
    // The window does not wait for the server: both files are closed off the UI thread.
    EXPECT_LT(stopTook, 0.5);
    EXPECT_FALSE(
        output.debug.contains(QStringLiteral("The recording did not end in time; its file is closed as it is")))
        << output.debug.join(QLatin1Char('\n')).toStdString();
    ExpectWhole("Solo", FreezeSeconds, soloFile, soloRan, 1);
    ExpectWhole("Video", FreezeSeconds, videoFile, videoRan, 2);
    EXPECT_TRUE(target.texts.isEmpty());
    EXPECT_TRUE(output.messages.isEmpty());
}

// The short freezes run with the suite; the long ones in a test of their own beside it.
INSTANTIATE_TEST_SUITE_P(Short, FreezeLengths, ::testing::Values(8, 20));
INSTANTIATE_TEST_SUITE_P(Long, FreezeLengths, ::testing::Values(28, 40));

}  // namespace
}  // namespace kiroda
