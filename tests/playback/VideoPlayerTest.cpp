// Playback of recordings made by the live graph, and of files it cannot play.
#include "capture/VideoRecorder.h"
#include "core/Events.h"
#include "library/RecordingStore.h"
#include "media/VideoFrameGrabber.h"
#include "platform/NativePath.h"
#include "platform/PulseClient.h"
#include "playback/VideoPlayer.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace kiroda {
namespace {

using test::PictureArea;
using test::WaitUntil;

// The dialog's side: counts the graph's notifications.
class NotifyTarget : public QObject {
public:
    int notifications = 0;
    bool event(QEvent* e) override {
        if (e->type() != ToQEventType(EventType::GraphNotify)) return QObject::event(e);
        ++notifications;
        return true;
    }
};

// Whether this process has the file open.
bool HeldOpen(const QString& path) {
    const std::filesystem::path file = std::filesystem::canonical(NativePath(path).constData());
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error) == file) return true;
    return false;
}

class VideoPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::StartSoundWithRealTimeMicrophone());
        files = new QTemporaryDir;
        test::ScopedEnv camera("KIRODA_FAKE_CAMERA", "pattern:smpte");
        PictureArea area;
        VideoRecorder recorder;
        ASSERT_EQ(
            recorder.StartRecording(
                MakeTimestampedFileName(files->path() + QStringLiteral("/"), QStringLiteral(".wmv")), area.Windows()),
            S_OK);
        recording = recorder.RecordingFile();
        // A busy machine's camera starts late: three seconds from its first picture on.
        ASSERT_TRUE(WaitUntil([&] { return recorder.ViewRenderer(View::Whole)->FramesReceived() > 0; }, 20000));
        test::RunFor(3000);
        recorder.ReleaseGraph();
        recordedSeconds = test::Probe(recording).duration;
        ASSERT_GT(recordedSeconds, 2.0);  // room to seek to 1.5 s and play on
    }
    static void TearDownTestSuite() { delete files; }

    // A file written by hand, for the streams the recorder never writes.
    static QString Launch(const QString& name, const QString& pipeline) {
        const QString path = files->path() + QLatin1Char('/') + name;
        test::RunGstLaunch(QStringList{QStringLiteral("-q"), QStringLiteral("-e")} +
                               QString(pipeline).arg(path).split(QLatin1Char(' '), Qt::SkipEmptyParts),
                           30000);
        return path;
    }

    // A file written by ffmpeg's own muxer from its test sources.
    static QString Ffmpeg(const QString& name, const QStringList& arguments) {
        const QString path = files->path() + QLatin1Char('/') + name;
        test::Run(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments +
                      QStringList{path},
                  30000);
        return path;
    }

    // Handles the graph's events as they come until one comes to something.
    GraphOutcome NextOutcome(int ms) {
        GraphOutcome outcome = GraphOutcome::None;
        WaitUntil([&] { return (outcome = player.HandleGraphEvents()) != GraphOutcome::None; }, ms);
        return outcome;
    }

    static QString Truncated() {
        QFile in(recording);
        in.open(QIODevice::ReadOnly);
        const QString path = files->path() + QStringLiteral("/truncated.wmv");
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(in.read(in.size() * 2 / 5));
        return path;
    }

    static QString Garbage() {
        const QString path = files->path() + QStringLiteral("/garbage.wmv");
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(64 * 1024, 'k'));
        return path;
    }

    static QString Folder() {
        const QString path = files->path() + QStringLiteral("/folder.wmv");
        QDir().mkdir(path);
        return path;
    }

    static QString Pipe() {
        const QString path = files->path() + QStringLiteral("/pipe.wmv");
        ::mkfifo(NativePath(path).constData(), 0600);
        return path;
    }

    static inline QTemporaryDir* files = nullptr;
    static inline QString recording;
    static inline double recordedSeconds = 0;
    PictureArea area;
    test::CapturedOutput output;
    NotifyTarget notify;
    VideoPlayer player;
};

TEST_F(VideoPlayerTest, PlaysPausesSeeksAndEndsARecording) {
    ASSERT_EQ(player.PlayFile(&notify, area.Windows(), recording), S_OK);
    EXPECT_FALSE(player.Paused());
    EXPECT_TRUE(WaitUntil([&] { return player.ViewRenderer(View::Whole)->FramesReceived() >= 3; }, 15000));
    BITMAPINFOHEADER header;
    ASSERT_TRUE(player.GetBitmapInfoHeader(header));
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 240);
    EXPECT_EQ(player.ViewRenderer(View::Right)->Window()->pos(), QPoint(600, 600));
    double duration = 0;
    ASSERT_TRUE(player.GetDurationSeconds(duration));
    EXPECT_NEAR(duration, recordedSeconds, 0.1);

    ASSERT_EQ(player.Pause(), S_OK);
    EXPECT_TRUE(player.Paused());
    EXPECT_TRUE(player.SeekToSeconds(1.5));
    test::RunFor(300);
    double position = -1;
    ASSERT_TRUE(player.GetPositionSeconds(position));
    EXPECT_NEAR(position, 1.5, 0.5);
    test::RunFor(300);
    double still = -1;
    player.GetPositionSeconds(still);
    EXPECT_DOUBLE_EQ(still, position);

    ASSERT_EQ(player.Run(), S_OK);
    EXPECT_FALSE(player.Paused());
    EXPECT_TRUE(WaitUntil([&] { return notify.notifications > 0 && player.HandleGraphEvents() == GraphOutcome::Ended; },
                          15000));
    // The graph stays after the end: position and duration still answer.
    EXPECT_TRUE(player.GetPositionSeconds(position));
    EXPECT_NEAR(position, duration, 0.3);
    EXPECT_TRUE(player.GetDurationSeconds(duration));

    player.ReleaseGraph();
    EXPECT_FALSE(player.HasGraph());
    EXPECT_EQ(player.HandleGraphEvents(), GraphOutcome::None);
    EXPECT_FALSE(player.GetPositionSeconds(position));
    EXPECT_FALSE(player.SeekToSeconds(1.0));
    EXPECT_EQ(player.ViewRenderer(View::Whole), nullptr);
    EXPECT_TRUE(output.messages.isEmpty());
}

// The tee feeds every view, but a view out of sight converts no frame while the graph
// plays, only the few a start, a pause or a seek lets in until the view has the frame it
// settles on; once in sight it gets every frame, paused and seeked too, and out of sight
// again none.
TEST_F(VideoPlayerTest, AViewOutOfSightConvertsNoFrame) {
    ASSERT_EQ(player.PlayFile(&notify, area.Windows(), recording), S_OK);
    ASSERT_EQ(NextOutcome(int(VideoPlayer::OpenBound.count()) + 10000), GraphOutcome::Opened);
    VideoRenderer* whole = player.ViewRenderer(View::Whole);
    VideoRenderer* right = player.ViewRenderer(View::Right);
    VideoRenderer* left = player.ViewRenderer(View::Left);
    // Past the frames the start let into the hidden views' queues before they settled.
    ASSERT_TRUE(WaitUntil([&] { return whole->FramesReceived() >= 10; }, 15000));
    // What a hidden view converts while playing, the whole shown meanwhile.
    const auto hiddenWhilePlaying = [&](VideoRenderer* hidden) {
        const int shown = whole->FramesReceived();
        const int before = hidden->FramesReceived();
        test::RunFor(600);
        EXPECT_GE(whole->FramesReceived(), shown + 5);
        return hidden->FramesReceived() - before;
    };
    EXPECT_EQ(hiddenWhilePlaying(right), 0);
    EXPECT_EQ(hiddenWhilePlaying(left), 0);

    ASSERT_EQ(right->PlaceVideoWindow(area.right, 0, 0), S_OK);
    ASSERT_TRUE(right->InSight());
    int before = right->FramesReceived();
    EXPECT_TRUE(WaitUntil([&] { return right->FramesReceived() >= before + 5; }, 5000));

    ASSERT_EQ(player.Pause(), S_OK);
    test::RunFor(300);
    before = right->FramesReceived();
    const int leftBefore = left->FramesReceived();
    ASSERT_TRUE(player.SeekToSeconds(0.5));
    EXPECT_TRUE(WaitUntil([&] { return right->FramesReceived() > before; }, 5000));
    test::RunFor(300);
    EXPECT_LE(left->FramesReceived() - leftBefore, 3);  // the seek's, no more: the queue's room

    ASSERT_EQ(right->PlaceVideoWindow(area.right, 600, 600), S_OK);
    ASSERT_FALSE(right->InSight());
    ASSERT_EQ(player.Run(), S_OK);
    test::RunFor(300);  // what the pause let into the view's queue
    EXPECT_EQ(hiddenWhilePlaying(right), 0);
    player.ReleaseGraph();
    EXPECT_TRUE(output.messages.isEmpty());
}

// A released graph stops on a thread of its own: the views leave the picture area at
// once, the same file plays again straight after, and the file is let go by itself or,
// for a Delete, as soon as asked.
TEST_F(VideoPlayerTest, AReleasedGraphLeavesTheViewsAtOnceAndLetsGoOfItsFile) {
    const QString copy = files->path() + QStringLiteral("/copy.wmv");
    ASSERT_TRUE(QFile::copy(recording, copy));
    auto play = [&] {
        ASSERT_EQ(player.PlayFile(&notify, area.Windows(), copy), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return player.ViewRenderer(View::Whole)->FramesReceived() > 2; }, 15000));
        EXPECT_TRUE(HeldOpen(copy));
    };
    auto release = [&] {
        const QPointer<QWidget> window = player.ViewRenderer(View::Whole)->Window();
        player.ReleaseGraph();
        EXPECT_FALSE(player.HasGraph());
        EXPECT_EQ(player.ViewRenderer(View::Whole), nullptr);
        for (QWidget* owner : {area.whole, area.right, area.left})
            for (const QWidget* child : owner->findChildren<QWidget*>()) EXPECT_EQ(FramesPaintedBy(child), -1);
        return window;
    };

    play();
    release();
    play();
    const QPointer<QWidget> stopping = release();
    player.ReleaseGraph();  // as a mode change does after Stop, while the graph stops
    EXPECT_TRUE(WaitUntil([&] { return stopping.isNull(); }, 10000));
    EXPECT_FALSE(HeldOpen(copy));

    play();
    const QPointer<QWidget> deleting = release();
    player.AwaitReleased();
    EXPECT_TRUE(deleting.isNull());
    EXPECT_FALSE(HeldOpen(copy));
    EXPECT_TRUE(QFile::remove(copy));
    EXPECT_TRUE(output.messages.isEmpty());
}

// No sound server to play the sound on, or one that does not answer: the picture plays
// alone, in time, to the end, and the call does not wait for the server.
TEST_F(VideoPlayerTest, WithoutASoundServerThePicturePlaysSilently) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<void>()> without;  // the server gone while held
    } cases[] = {
        {"none",
         [] {
             auto none = std::make_shared<test::ScopedEnv>("PULSE_SERVER", "unix:/nonexistent/native");
             // The process's connection is made again, as at a start without a server.
             PulseClient::Shared().Disconnect();
             return none;
         }},
        {"not answering",
         [] {
             // Thawed after a while in any case, so that a player that waits fails the
             // test and does not hang it.
             struct Frozen {
                 Frozen() { test::SoundServer::Shared().Freeze(true); }
                 ~Frozen() { thaw.join(); }
                 std::thread thaw{[] {
                     std::this_thread::sleep_for(std::chrono::seconds(10));
                     test::SoundServer::Shared().Freeze(false);
                 }};
             };
             return std::make_shared<Frozen>();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<void> gone = c.without();
        output.debug.clear();
        notify.notifications = 0;
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(player.PlayFile(&notify, area.Windows(), recording), S_OK);
        EXPECT_LT(clock.elapsed(), 5000);  // a sanitizer build on a busy machine is slow to build the graph
        EXPECT_TRUE(output.debug.contains(QStringLiteral("No sound server: the video plays without its sound")));
        EXPECT_TRUE(WaitUntil([&] { return player.ViewRenderer(View::Whole)->FramesReceived() >= 3; }, 15000));
        EXPECT_TRUE(WaitUntil(
            [&] { return notify.notifications > 0 && player.HandleGraphEvents() == GraphOutcome::Ended; }, 10000));
        double position = -1;
        EXPECT_TRUE(player.GetPositionSeconds(position));
        EXPECT_NEAR(position, recordedSeconds, 0.3);
        EXPECT_GT(clock.elapsed(), (recordedSeconds - 0.5) * 1000);
        EXPECT_GT(player.ViewRenderer(View::Whole)->FramesReceived(), 30);
        player.ReleaseGraph();
        player.AwaitReleased();
        EXPECT_TRUE(output.messages.isEmpty());
    }
}

// A recording whose name is not UTF-8 plays by its bytes.
TEST_F(VideoPlayerTest, ANameThatIsNotUtf8Plays) {
    const QString path = files->path() + QStringLiteral("/") + PathFromNative("\xff\xfe bad.wmv");
    QFile in(recording);
    QFile out;
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const int fd = ::open(NativePath(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_TRUE(out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    out.write(in.readAll());
    out.close();
    ASSERT_EQ(player.PlayFile(&notify, area.Windows(), path), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return player.ViewRenderer(View::Whole)->FramesReceived() >= 3; }, 15000));
    player.ReleaseGraph();
    EXPECT_TRUE(output.messages.isEmpty());
}

// Files other programs wrote, beside ours: each plays (the picture shows, the position
// moves, the list gets its thumbnail) or fails, at once or by the graph's events within
// the bound, but never sits latched with nothing playing.
TEST_F(VideoPlayerTest, FilesOfOtherWritersPlayOrFail) {
    const QStringList testSources{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                  QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25:duration=3"),
                                  QStringLiteral("-f"), QStringLiteral("lavfi"),
                                  QStringLiteral("-i"), QStringLiteral("sine=duration=3")};
    const QStringList codecs{QStringLiteral("-c:v"), QStringLiteral("wmv2"), QStringLiteral("-c:a"),
                             QStringLiteral("wmav2")};
    const QStringList soundFirst{QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"),
                                 QStringLiteral("0:v")};
    // The video encoder stamps its pictures from 1000 hours on and the muxer writes them
    // so, past the length in the header: the demuxer drops every picture.
    const QString launchAsf = QStringLiteral(
        "audiotestsrc num-buffers=%1 ! audioconvert ! avenc_wmav2 ! m.audio_0 videotestsrc num-buffers=%2 "
        "! video/x-raw,width=320,height=240,framerate=25/1 ! avenc_wmv2 ! m.video_0 asfmux name=m "
        "! filesink location=%3");
    const struct {
        const char* name;
        QString path;
        bool plays;
    } cases[] = {
        {"ours", recording, true},
        {"ffmpeg, sound first", Ffmpeg(QStringLiteral("ffmpeg-sound-first.wmv"), testSources + soundFirst + codecs),
         true},
        // Its picture stream comes first.
        {"ffmpeg", Ffmpeg(QStringLiteral("ffmpeg.wmv"), testSources + codecs), false},
        // The views then wait for a picture that never comes and hold up the sound.
        {"gst-launch asfmux, sound first", Launch(QStringLiteral("asfmux.wmv"), launchAsf.arg(130).arg(75)), false},
        // Short enough for the demuxer to reach the end first: the picture ends without one.
        {"gst-launch asfmux, half a second", Launch(QStringLiteral("asfmux-short.wmv"), launchAsf.arg(20).arg(10)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::exists(c.path));
        output.debug.clear();
        const HRESULT hr = player.PlayFile(&notify, area.Windows(), c.path);
        const GraphOutcome outcome =
            FAILED(hr) ? GraphOutcome::OpenFailed : NextOutcome(int(VideoPlayer::OpenBound.count()) + 10000);
        if (c.plays) {
            ASSERT_EQ(hr, S_OK);
            ASSERT_EQ(outcome, GraphOutcome::Opened) << qPrintable(output.debug.join(QLatin1Char('\n')));
            double first = -1, later = -1;
            EXPECT_TRUE(player.GetPositionSeconds(first));
            EXPECT_TRUE(WaitUntil([&] { return player.ViewRenderer(View::Whole)->FramesPainted() >= 10; }, 15000));
            EXPECT_TRUE(player.GetPositionSeconds(later));
            EXPECT_GT(later, first + 0.2);
            EXPECT_FALSE(VideoFrameGrabber().Grab(c.path).isNull());
        } else {
            EXPECT_EQ(outcome, GraphOutcome::OpenFailed) << std::hex << hr;
        }
        player.ReleaseGraph();
        player.AwaitReleased();
        EXPECT_TRUE(output.messages.isEmpty());
    }
}

TEST_F(VideoPlayerTest, FilesItCannotPlayFailOrEndWithoutHanging) {
    const QString video =
        QStringLiteral("videotestsrc num-buffers=60 ! video/x-raw,width=320,height=240 ! avenc_wmv2 ! ");
    const QString audio = QStringLiteral("audiotestsrc num-buffers=60 ! audioconvert ! avenc_wmav2 ! ");
    const struct {
        const char* name;
        QString path;
        bool mayPlay;  // a file cut short plays what it has
    } cases[] = {
        {"no sound", Launch(QStringLiteral("silent.wmv"), video + QStringLiteral("asfmux ! filesink location=%1")),
         false},
        {"video first",
         Launch(QStringLiteral("videofirst.wmv"), video + QStringLiteral("m.video_0 ") + audio +
                                                      QStringLiteral("m.audio_0 asfmux name=m ! filesink location=%1")),
         false},
        {"cut short", Truncated(), true},
        {"not a recording", Garbage(), false},
        {"missing", files->path() + QStringLiteral("/missing.wmv"), false},
        {"a folder", Folder(), false},
        {"a pipe", Pipe(), false},
    };
    // A pipe's reader waits in open() for a writer. One comes once a call has taken twice
    // the bound below, so that a player that waits fails the test and does not hang it.
    constexpr qint64 boundMs = 4000;
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        for (int waited = 0; !done; waited += 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (waited < 2 * boundMs) continue;
            const int fd =
                ::open(NativePath(files->path() + QStringLiteral("/pipe.wmv")).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.path == files->path() + QStringLiteral("/missing.wmv") || QFile::exists(c.path));
        QElapsedTimer call;
        call.start();
        const HRESULT hr = player.PlayFile(&notify, area.Windows(), c.path);
        EXPECT_LT(call.elapsed(), boundMs);
        if (c.mayPlay && SUCCEEDED(hr))
            EXPECT_TRUE(WaitUntil([&] { return player.HandleGraphEvents() == GraphOutcome::Ended; }, 10000));
        else
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        player.ReleaseGraph();
    }
    done = true;
    rescue.join();
}

}  // namespace
}  // namespace kiroda
