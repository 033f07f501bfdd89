// The tracer on the real graphs: the test rig's camera showing faces, the real
// detection library, the live graph's and the player's renderers and windows.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "capture/VideoRecorder.h"
#include "library/RecordingStore.h"
#include "playback/VideoPlayer.h"
#include "tests/capture/VideoTestKit.h"
#include "tests/facedetect/FaceFrames.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestHome.h"
#include "tracing/FaceTracker.h"

namespace kiroda {

std::ostream& operator<<(std::ostream& out, const VideoRect& r) {
    return out << '(' << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ')';
}

namespace {

using test::PictureArea;
using test::ScopedEnv;
using test::WaitUntil;

constexpr VideoRect Full{0, 0, 320, 240};

bool Inside(const QPoint& p, const VideoRect& r) {
    return p.x() >= r.left && p.x() < r.left + r.width && p.y() >= r.top && p.y() < r.top + r.height;
}

// Where a view's window is: in sight in its owner at (0, 0), or out of sight.
bool InSight(IVideoRenderer* renderer, QWidget* owner) {
    QWidget* window = static_cast<VideoRenderer*>(renderer)->Window();
    return window && window->parentWidget() == owner && window->pos() == QPoint(0, 0) && window->isVisible();
}

VideoRect SourceOf(ITracedVideo& video, View view) {
    VideoRect r;
    if (IVideoRenderer* renderer = video.Renderer(view)) renderer->GetSourcePosition(r);
    return r;
}

class TracingEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString missing;
        if (!test::FacePhotosAvailable(&missing)) FAIL() << "missing " << missing.toStdString();
        ASSERT_TRUE(test::StartSoundWithRealTimeMicrophone());
        ASSERT_TRUE(tracker.LoadDetector(qEnvironmentVariable("KIRODA_PROGRAM_DIR") + QLatin1Char('/')));
        shared.windows = area.Windows();
        shared.videoRecorder = &recorder;
        shared.videoPlayer = &player;
    }
    void TearDown() override {
        Stop();
        player.ReleaseGraph();
        recorder.ReleaseGraph();
    }

    // The camera's pictures, at the camera's default 640 x 480 (the graph takes 320 x 240).
    QString Still(const char* name, const QImage& image) {
        const QString path = home.Path() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Pictures shown one after the other for the given seconds, then again from the start.
    QString Scenes(const std::vector<std::pair<QString, int>>& scenes) {
        QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
        QString filter;
        for (size_t i = 0; i < scenes.size(); ++i) {
            args << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-framerate")
                 << QStringLiteral("10") << QStringLiteral("-t") << QString::number(scenes[i].second)
                 << QStringLiteral("-i") << scenes[i].first;
            filter += QStringLiteral("[%1:v]").arg(i);
        }
        filter += QStringLiteral("concat=n=%1:v=1:a=0,format=yuvj420p[v]").arg(scenes.size());
        const QString path = home.Path() + QStringLiteral("/scenes.avi");
        args << QStringLiteral("-filter_complex") << filter << QStringLiteral("-map") << QStringLiteral("[v]")
             << QStringLiteral("-c:v") << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QStringLiteral("2")
             << path;
        const test::RunResult ffmpeg = test::Run(QStringLiteral("ffmpeg"), args, 60000);
        EXPECT_TRUE(ffmpeg.exitCode == 0) << ffmpeg.err.constData();
        return path;
    }

    void Start(bool playback) {
        shared.traceRun = true;
        (playback ? shared.playbackTraceDone : shared.liveTraceDone) = false;
        worker = std::thread([this, playback] {
            if (playback)
                tracker.PlaybackWorker(shared);
            else
                tracker.LiveWorker(shared);
        });
    }
    void Stop() {
        shared.traceRun = false;
        if (worker.joinable()) worker.join();
    }

    test::TestHome home;
    PictureArea area;
    FaceTracker tracker;
    TraceShared shared;
    VideoRecorder recorder;
    VideoPlayer player;
    std::thread worker;
};

// One face, then two, then nobody, in front of the camera: the Whole view zooms onto
// the face about 2.25 s after the start, the views split onto the two faces, and after
// a while without a face everything shows the whole picture again.
TEST_F(TracingEndToEndTest, LiveViewFollowsTheFaces) {
    const test::FaceFrame one = test::OneFaceFrame(640, 480);
    const test::FaceFrame two = test::TwoFacesFrame(640, 480);
    ScopedEnv camera{"KIRODA_FAKE_CAMERA", Scenes({{Still("one", one.image), 8},
                                                   {Still("two", two.image), 7},
                                                   {Still("none", test::NoFaceFrame(640, 480).image), 25}})
                                               .toUtf8()};
    ASSERT_EQ(recorder.StartPreview(area.Windows(), false), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return recorder.ViewRenderer(View::Whole)->FramesReceived() > 0; }, 10000));
    // The faces in the 320 x 240 frames the tracer sees.
    const QPoint face = one.faces.at(0).center() / 2;
    const QPoint leftFace = two.faces.at(0).center() / 2, rightFace = two.faces.at(1).center() / 2;

    QElapsedTimer clock;
    clock.start();
    Start(false);
    ASSERT_TRUE(WaitUntil([&] { return !(SourceOf(recorder, View::Whole) == Full); }, 5000));
    const qint64 zoomed = clock.elapsed();
    EXPECT_GE(zoomed, 2250);
    EXPECT_LT(zoomed, 3500);

    // Settled on the face, before the two faces come.
    std::optional<VideoRect> zoom;
    WaitUntil(
        [&] {
            const VideoRect r = SourceOf(recorder, View::Whole);
            if (InSight(recorder.Renderer(View::Right), area.right)) return true;
            if (r.width < 200 && Inside(face, r)) zoom = r;
            return false;
        },
        12000);
    ASSERT_TRUE(zoom) << "the Whole view never closed in on the face at " << face.x() << "," << face.y();

    // Split: Right, in the left half, shows the left face; Left the right one.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return InSight(recorder.Renderer(View::Right), area.right) &&
                   InSight(recorder.Renderer(View::Left), area.left) &&
                   Inside(leftFace, SourceOf(recorder, View::Right)) &&
                   Inside(rightFace, SourceOf(recorder, View::Left)) && SourceOf(recorder, View::Right).width < 160;
        },
        12000))
        << SourceOf(recorder, View::Right) << " " << SourceOf(recorder, View::Left);
    EXPECT_FALSE(InSight(recorder.Renderer(View::Whole), area.whole));

    // Nobody: back to the whole picture in every view, the Whole one in sight.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return InSight(recorder.Renderer(View::Whole), area.whole) && SourceOf(recorder, View::Whole) == Full &&
                   SourceOf(recorder, View::Right) == Full && SourceOf(recorder, View::Left) == Full;
        },
        20000))
        << SourceOf(recorder, View::Whole);
    EXPECT_FALSE(InSight(recorder.Renderer(View::Right), area.right));
    Stop();
    EXPECT_TRUE(shared.liveTraceDone.load());
}

// A recording made in front of two faces splits the views again when it plays.
TEST_F(TracingEndToEndTest, PlaybackIsTracedTheSameWay) {
    const test::FaceFrame two = test::TwoFacesFrame(640, 480);
    {
        ScopedEnv camera{"KIRODA_FAKE_CAMERA", Still("two", two.image).toUtf8()};
        ASSERT_EQ(recorder.StartRecording(
                      MakeTimestampedFileName(home.Path() + QLatin1Char('/'), QStringLiteral(".wmv")), area.Windows()),
                  S_OK);
        // Long enough to play while a sanitizer build on a busy machine detects and steps.
        test::RunFor(10000);
    }
    const QString file = recorder.RecordingFile();
    recorder.ReleaseGraph();

    QObject dialog;  // takes the graph's notifications
    ASSERT_EQ(player.PlayFile(&dialog, area.Windows(), file), S_OK);
    Start(true);
    const QPoint leftFace = two.faces.at(0).center() / 2, rightFace = two.faces.at(1).center() / 2;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return InSight(player.Renderer(View::Right), area.right) &&
                   InSight(player.Renderer(View::Left), area.left) && Inside(leftFace, SourceOf(player, View::Right)) &&
                   Inside(rightFace, SourceOf(player, View::Left)) && SourceOf(player, View::Right).width < 300;
        },
        9000))
        << SourceOf(player, View::Right) << " " << SourceOf(player, View::Left);
    EXPECT_FALSE(InSight(player.Renderer(View::Whole), area.whole));
    Stop();
    EXPECT_TRUE(shared.playbackTraceDone.load());
}

}  // namespace
}  // namespace kiroda
