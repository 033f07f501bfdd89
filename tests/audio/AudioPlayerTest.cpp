// The player on real files through the test program's sound server.
#include "audio/AudioPlayer.h"
#include "core/Events.h"
#include "core/MediaTime.h"
#include "platform/NativePath.h"
#include "tests/audio/AudioRig.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SoundServer.h"
#include "tests/support/StallingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiroda::test {
namespace {

class AudioPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AudioRig::Shared();
        dir = new QTemporaryDir;
        wma = MakeWmaFile(dir->filePath(QStringLiteral("tone.wma")), 6.0);
    }
    static void TearDownTestSuite() { delete dir; }

    // Handles the graph's events as they come until one comes to something.
    GraphOutcome NextOutcome(int ms = 10000) {
        GraphOutcome outcome = GraphOutcome::None;
        WaitUntil([&] { return (outcome = player.HandleGraphEvents()) != GraphOutcome::None; }, ms);
        return outcome;
    }

    // The longest the UI thread may wait on the player, with a loaded machine's margin.
    static constexpr qint64 UiWaitMs = 1000;
    static inline QTemporaryDir* dir = nullptr;
    static inline QString wma;
    EventTarget notify{ToQEventType(EventType::GraphNotify)};
    AudioPlayer player;
};

TEST_F(AudioPlayerTest, PlaysSeeksPausesAndRunsToTheEnd) {
    ASSERT_EQ(player.PlayFile(wma, &notify), S_OK);
    EXPECT_FALSE(player.Paused());
    ASSERT_EQ(NextOutcome(), GraphOutcome::Opened);
    double duration = 0;
    ASSERT_TRUE(player.GetDurationSeconds(duration));
    EXPECT_NEAR(duration, 6.0, 0.1);

    EXPECT_TRUE(player.SeekToSeconds(3.0));
    RunFor(300);
    double position = 0;
    ASSERT_TRUE(player.GetPositionSeconds(position));
    EXPECT_NEAR(position, 3.2, 0.3);

    ASSERT_EQ(player.Pause(), S_OK);
    EXPECT_TRUE(player.Paused());
    player.GetPositionSeconds(position);
    RunFor(300);
    double still = 0;
    player.GetPositionSeconds(still);
    EXPECT_NEAR(still, position, 0.05);
    player.SeekToSeconds(5.5);  // a paused file seeks (to a key frame) and stays paused
    RunFor(200);
    player.GetPositionSeconds(still);
    EXPECT_NEAR(still, 5.5, 0.3);
    // The seeks' prerolls come to nothing.
    EXPECT_EQ(player.HandleGraphEvents(), GraphOutcome::None);

    ASSERT_EQ(player.Run(), S_OK);
    EXPECT_FALSE(player.Paused());
    EXPECT_EQ(NextOutcome(), GraphOutcome::Ended);
    EXPECT_GE(notify.count, 1);
    EXPECT_EQ(player.HandleGraphEvents(), GraphOutcome::None);  // drained
    // The graph stays after the end: position and duration still answer.
    EXPECT_TRUE(player.GetDurationSeconds(duration));
}

// Sound files other programs wrote play as the recorder's do: they open, the position
// moves and they run to their end.
TEST_F(AudioPlayerTest, SoundFilesOfOtherWritersPlay) {
    auto ffmpeg = [](const QString& path, const QString& codec) {
        test::Run(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=3"),
                   QStringLiteral("-c:a"), codec, path},
                  30000);
        return path;
    };
    const struct {
        const char* name;
        QString path;
        double seconds;
    } cases[] = {
        {"gst-launch asfmux", wma, 6.0},
        {"ffmpeg wmav2", ffmpeg(dir->filePath(QStringLiteral("ffmpeg.wma")), QStringLiteral("wmav2")), 3.0},
        {"ffmpeg wmav1", ffmpeg(dir->filePath(QStringLiteral("ffmpeg-v1.wma")), QStringLiteral("wmav1")), 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::exists(c.path));
        ASSERT_EQ(player.PlayFile(c.path, &notify), S_OK);
        ASSERT_EQ(NextOutcome(), GraphOutcome::Opened);
        double duration = 0, first = -1, later = -1;
        EXPECT_TRUE(player.GetDurationSeconds(duration));
        EXPECT_NEAR(duration, c.seconds, 0.1);
        EXPECT_TRUE(player.GetPositionSeconds(first));
        WaitUntil([&] { return player.GetPositionSeconds(later) && later >= first + 0.5; }, 5000);
        EXPECT_GE(later, first + 0.5);
        EXPECT_TRUE(player.SeekToSeconds(c.seconds - 1.0));
        EXPECT_EQ(NextOutcome(), GraphOutcome::Ended);
        player.ReleaseGraph();
    }
}

TEST_F(AudioPlayerTest, AfterReleaseNothingAnswers) {
    ASSERT_EQ(player.PlayFile(wma, &notify), S_OK);
    player.SeekToSeconds(5.9);
    RunFor(500);
    player.ReleaseGraph();
    player.ReleaseGraph();
    EXPECT_FALSE(player.HasGraph());
    double position = 42, duration = 42;
    EXPECT_FALSE(player.GetPositionSeconds(position));
    EXPECT_FALSE(player.GetDurationSeconds(duration));
    EXPECT_EQ(position, 42);
    EXPECT_EQ(duration, 42);
    // An end of stream still queued when the graph went is not reported.
    QCoreApplication::sendPostedEvents(&notify);
    EXPECT_EQ(player.HandleGraphEvents(), GraphOutcome::None);
    EXPECT_FALSE(player.SeekToSeconds(1.0));
    EXPECT_EQ(player.Pause(), E_POINTER);
}

TEST_F(AudioPlayerTest, FilesThatDoNotPlayFail) {
    const QString empty = dir->filePath(QStringLiteral("empty.wma"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString noise = dir->filePath(QStringLiteral("noise.wma"));
    QFile n(noise);
    n.open(QIODevice::WriteOnly);
    for (int i = 0; i < 4096; ++i) n.putChar(static_cast<char>((i * 7919) & 0xff));
    n.close();
    const QString truncated = dir->filePath(QStringLiteral("truncated.wma"));
    QFile::copy(wma, truncated);
    QFile(truncated).resize(300);  // part of the header only
    const QString text = dir->filePath(QStringLiteral("notes.wma"));
    QFile t(text);
    t.open(QIODevice::WriteOnly);
    t.write("not a recording\n");
    t.close();
    const QString video = MakeVideoOnlyFile(dir->filePath(QStringLiteral("silent.wmv")));
    const QString folder = dir->filePath(QStringLiteral("folder.wma"));
    QDir().mkdir(folder);
    // A pipe's reader waits in open() for a writer. One comes when a call has taken
    // twice the bound below, so that a player that waits fails the test and does not
    // hang it.
    const QString pipe = dir->filePath(QStringLiteral("pipe.wma"));
    ASSERT_EQ(mkfifo(NativePath(pipe).constData(), 0600), 0);
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> callStarted{0};  // 0: no call under way
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        for (; !done; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
            const Clock::rep started = callStarted;
            if (started == 0 ||
                Clock::now() - Clock::time_point(Clock::duration(started)) < std::chrono::milliseconds(2 * UiWaitMs))
                continue;
            const int fd = open(NativePath(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
    });

    for (const QString& path :
         {empty, noise, truncated, text, video, folder, pipe, dir->filePath(QStringLiteral("missing.wma"))}) {
        SCOPED_TRACE(path.toStdString());
        // One that cannot even be opened fails at once; the others once they are read.
        // Either way the call returns without waiting for the file.
        QElapsedTimer call;
        call.start();
        callStarted = Clock::now().time_since_epoch().count();
        const HRESULT started = player.PlayFile(path, &notify);
        callStarted = 0;
        EXPECT_LT(call.elapsed(), UiWaitMs);
        if (SUCCEEDED(started)) {
            EXPECT_EQ(NextOutcome(), GraphOutcome::OpenFailed);
            player.ReleaseGraph();
        }
        EXPECT_FALSE(player.HasGraph());
    }
    done = true;
    rescue.join();
}

// A file whose sound never comes (the rig's stalling decoder holds its first data) is
// reported as not opening once the bound has passed, not before; the graph that hangs
// goes at once.
TEST_F(AudioPlayerTest, AFileThatNeverPrerollsFailsAfterTheBound) {
    const QString stalled = dir->filePath(QStringLiteral("stalled.wma"));
    ASSERT_TRUE(MakeStallingFile(stalled));

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(player.PlayFile(stalled, &notify), S_OK);
    EXPECT_LT(clock.elapsed(), UiWaitMs);
    const std::chrono::milliseconds bound = AudioPlayer::PrerollBound;
    // A coarse timer may fire up to 5 % early; a loaded machine lets it fire late.
    EXPECT_EQ(NextOutcome(int(bound.count()) + 10000), GraphOutcome::OpenFailed);
    EXPECT_GE(clock.elapsed(), bound.count() * 94 / 100);
    EXPECT_LT(clock.elapsed(), bound.count() + 10000);
    EXPECT_TRUE(player.HasGraph());  // the graph stays until the owner releases it
    EXPECT_EQ(player.HandleGraphEvents(), GraphOutcome::None);

    clock.restart();
    player.ReleaseGraph();
    EXPECT_LT(clock.elapsed(), UiWaitMs);
    EXPECT_FALSE(player.HasGraph());
    // The watchdog does not fire for a graph already gone.
    RunFor(300);
    EXPECT_EQ(player.HandleGraphEvents(), GraphOutcome::None);
}

// A sound server that hangs fails the file at once instead of holding the caller until
// the server comes back (here: when a thread thaws it, should the player wait).
TEST_F(AudioPlayerTest, ASoundServerThatDoesNotAnswerFailsAtOnce) {
    SoundServer::Shared().Freeze(true);
    std::thread thaw([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * UiWaitMs));
        SoundServer::Shared().Freeze(false);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(player.PlayFile(wma, &notify), E_FAIL);
    EXPECT_LT(clock.elapsed(), UiWaitMs);
    EXPECT_FALSE(player.HasGraph());
    thaw.join();
    // Once it answers again, the file plays.
    ASSERT_EQ(player.PlayFile(wma, &notify), S_OK);
    EXPECT_EQ(NextOutcome(), GraphOutcome::Opened);
}

// A stop while the sound plays and the server hangs returns at once; the sound output
// stops whenever the server answers again, and the next file plays.
TEST_F(AudioPlayerTest, AStopWhileTheServerHangsReturnsAtOnce) {
    ASSERT_EQ(player.PlayFile(wma, &notify), S_OK);
    ASSERT_EQ(NextOutcome(), GraphOutcome::Opened);
    RunFor(300);
    {
        ServerHang hang(std::chrono::seconds(5));
        QElapsedTimer clock;
        clock.start();
        player.ReleaseGraph();
        EXPECT_LT(clock.elapsed(), 100);
        EXPECT_FALSE(player.HasGraph());
    }
    ASSERT_EQ(player.PlayFile(wma, &notify), S_OK);
    EXPECT_EQ(NextOutcome(), GraphOutcome::Opened);
}

TEST(MediaTimeTest, SecondsTruncateToMediaTime) {
    EXPECT_EQ(SecondsToMediaTime(2.00000009), 20'000'000);
    EXPECT_EQ(SecondsToMediaTime(45.0), 450'000'000);
    EXPECT_EQ(SecondsToMediaTime(-0.00000009), 0);
    EXPECT_DOUBLE_EQ(MediaTimeToSeconds(900'000'000), 90.0);
    EXPECT_EQ(MediaTimeToNanoseconds(SecondsToMediaTime(1.5)), 1'500'000'000);
}

}  // namespace
}  // namespace kiroda::test
